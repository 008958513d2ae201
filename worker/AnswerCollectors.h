// What the pool makes of an answer's frames, one collector per kind of request: each takes the
// frames of one answer in order (Take: true when the frame ends the answer; EProtocol on a frame
// the request does not expect) and holds what they read. The pool (worker/ReaderPool.cpp) and the
// fuzz target of the answers read frames through these, so that what a frame makes here is what
// the target weighs against its charge (reader_protocol::MemoryMadeByReading).
#pragma once

#include <optional>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/ListMetadata.h"
#include "corpus/PageText.h"
#include "corpus/SiteMapParse.h"
#include "platform/UString.h"
#include "worker/ReaderProtocol.h"
#include "worker/workbook/WorkbookReader.h"

// A document's load: lines, then the load's result or the reading's failure.
struct TLoadCollector {
  TLoadResult Result;
  std::optional<UString> Failure;
  bool Take(reader_protocol::TFrame kind, reader_protocol::TFrameReader& frame);
};

// The list's metadata of a file.
struct TMetadataCollector {
  TListMetadata Cells;
  bool Take(reader_protocol::TFrame kind, reader_protocol::TFrameReader& frame);
};

// A page's text (a downloaded PDF, a captured page): lines, then the metadata and notice, or the
// reading's failure.
struct TPageCollector {
  TPageText Text;
  std::optional<UString> Failure;
  bool Take(reader_protocol::TFrame kind, reader_protocol::TFrameReader& frame);
};

// A list workbook: its sheets, within the workbook's caps over all of them, then their end, or
// the reading's failure.
struct TWorkbookCollector {
  std::vector<TSheet> Sheets;
  reader_protocol::TWorkbookUse Used;
  std::optional<UString> Failure;
  bool Take(reader_protocol::TFrame kind, reader_protocol::TFrameReader& frame);
};

// A site map's addresses: lines, then the rest of the result, or the reading's failure.
struct TSitemapCollector {
  std::vector<UString> Lines;
  TSitemapLocs Locs;
  std::optional<UString> Failure;
  bool Take(reader_protocol::TFrame kind, reader_protocol::TFrameReader& frame);
};
