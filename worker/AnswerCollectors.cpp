/*
 * Each collector's Take reads one frame of an answer into its own fields and returns true only for
 * the frame that ends the answer, throwing EProtocol on any kind the request does not expect.
 * Lines frames only add to what is held and return false; a Failure frame ends any answer but a
 * metadata one, whose single Metadata frame always ends it.
 */
#include "worker/AnswerCollectors.h"

#include <utility>

using namespace reader_protocol;

bool TLoadCollector::Take(TFrame kind, TFrameReader& frame) {
  switch (kind) {
    case TFrame::Lines: ReadLines(frame, Result.Lines); return false;
    case TFrame::Failure: Failure = ReadFailure(frame); return true;
    case TFrame::LoadResult: ReadLoadResult(frame, Result); return true;
    default: throw EProtocol("not a load's answer");
  }
}

bool TMetadataCollector::Take(TFrame kind, TFrameReader& frame) {
  if (kind != TFrame::Metadata) throw EProtocol("not metadata");
  Cells = ReadMetadata(frame);
  return true;
}

bool TPageCollector::Take(TFrame kind, TFrameReader& frame) {
  switch (kind) {
    case TFrame::Lines: ReadLines(frame, Text.Lines); return false;
    case TFrame::PageResult: ReadPageResult(frame, Text); return true;
    case TFrame::Failure: Failure = ReadFailure(frame); return true;
    default: throw EProtocol("not a page's answer");
  }
}

bool TWorkbookCollector::Take(TFrame kind, TFrameReader& frame) {
  switch (kind) {
    // Used goes to every ReadSheet call, so the workbook's caps count across all its sheets.
    case TFrame::Sheet: Sheets.push_back(ReadSheet(frame, Used)); return false;
    case TFrame::SheetsEnd: return true;
    case TFrame::Failure: Failure = ReadFailure(frame); return true;
    default: throw EProtocol("not a workbook's answer");
  }
}

bool TSitemapCollector::Take(TFrame kind, TFrameReader& frame) {
  switch (kind) {
    case TFrame::Lines: ReadLines(frame, Lines); return false;
    case TFrame::SitemapResult: Locs = ReadSitemapAnswer(frame, std::move(Lines)); return true;
    case TFrame::Failure: Failure = ReadFailure(frame); return true;
    default: throw EProtocol("not a site map's answer");
  }
}
