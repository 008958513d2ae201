#include "worker/service/ReaderService.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "corpus/DownloadedPdf.h"
#include "corpus/ListMetadata.h"
#include "corpus/PageText.h"
#include "platform/Exceptions.h"
#include "readers/DocumentReaders.h"
#include "worker/ReaderProtocol.h"
#include "worker/service/ReaderSandbox.h"
#include "workspace/workbook/WorkbookReader.h"

namespace fs = std::filesystem;
using namespace reader_protocol;

namespace {

// The socket the pool gave the worker.
constexpr int kSocket = 3;

void Send(int fd, TFrameWriter& frame) {
  // The pool is gone: nobody waits for the answer.
  if (!SendAll(fd, frame.Bytes())) _exit(0);
}

void SendFailure(int fd, const UString& message) {
  TFrameWriter frame(TFrame::Failure);
  frame.Text(message);
  Send(fd, frame);
}

fs::path PathOf(TFrameReader& request) {
  const std::string_view bytes = request.Bytes();
  return fs::path(std::string(bytes));
}

void AnswerLoad(TFrameReader& request, const TLoadHandler& load) {
  const fs::path path = PathOf(request);
  const TLoadOptions options = ReadLoadOptions(request);
  TLineSender lines(kSocket);
  const TLoadResult result = load(path, options, lines);
  TFrameWriter frame(TFrame::LoadResult);
  frame.Bool(result.Ok)
      .Bool(result.LinesTaken)
      .Text(result.BaseName)
      .Text(result.Message)
      .Text(result.Notice)
      .Text(result.Reason)
      .Bool(result.NoText);
  // A failed load has no lines (one of no text keeps its blank ones): what is still kept of the
  // lines given while it was read is not sent.
  if (!result.Ok && !result.NoText) lines.DropKept();
  // The lines given while the file was read are the result's first ones: the rest follow them.
  const size_t given = std::min(lines.Given(), result.Lines.size());
  lines.End(std::span(result.Lines).subspan(given), frame);
}

void AnswerMetadata(TFrameReader& request) {
  const TListMetadata cells = ReadListMetadata(PathOf(request));
  TFrameWriter frame(TFrame::Metadata);
  frame.Text(cells.Text).Text(cells.Producer);
  Send(kSocket, frame);
}

void SendPage(const TPageText& text) {
  TFrameWriter frame(TFrame::PageResult);
  frame.Text(text.TextMetadata).Text(text.ProducerMetadata).Text(text.Notice);
  TLineSender(kSocket).End(text.Lines, frame);
}

void AnswerDownloadedPdf(TFrameReader& request) {
  const std::string_view bytes = request.Bytes();
  const TPdfWalkOptions options = ReadPdfOptions(request);
  SendPage(ConvertDownloadedPdf({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                options));
}

void AnswerPageText(TFrameReader& request) {
  const UString html = request.Text();
  const UString domain = request.Text();
  TWebSkipKeys blocked;
  for (uint32_t count = request.U32(); count > 0; --count) blocked.insert(request.Text());
  const int64_t maxChars = request.I64();
  SendPage(ExtractPageText(html, domain, blocked, maxChars));
}

void AnswerWorkbook(TFrameReader& request) {
  for (const TSheet& sheet : ReadWorkbookFile(PathOf(request))) {
    TFrameWriter frame(TFrame::Sheet);
    WriteSheet(frame, sheet);
    Send(kSocket, frame);
  }
  TFrameWriter end(TFrame::SheetsEnd);
  Send(kSocket, end);
}

}  // namespace

TLoadResult LoadItemInWorker(const fs::path& path, const TLoadOptions& options,
                             TLineSender& lines) {
  return LoadItemFile(path, options, &lines);
}

int RunReaderWorker(const TLoadHandler& load) {
  if (!ForbidReachingOut()) {
    std::cerr << "quorlin-reader: the reader cannot be confined: " << std::strerror(errno) << "\n";
    return 3;
  }
  InitializeDocumentReaders();
  TFrameWriter ready(TFrame::Ready);
  Send(kSocket, ready);
  std::string frame;
  while (ReceiveFrame(kSocket, frame)) {
    const TFrame kind = static_cast<TFrame>(frame[0]);
    TFrameReader request(std::string_view(frame).substr(1));
    try {
      switch (kind) {
        case TFrame::LoadItem: AnswerLoad(request, load); break;
        case TFrame::ListMetadata: AnswerMetadata(request); break;
        case TFrame::DownloadedPdf: AnswerDownloadedPdf(request); break;
        case TFrame::PageText: AnswerPageText(request); break;
        case TFrame::Workbook: AnswerWorkbook(request); break;
        default: return 2;
      }
    } catch (const EProtocol&) {
      return 2;
    } catch (const EHtException& e) {
      SendFailure(kSocket, e.Message());
    } catch (const std::exception& e) {
      SendFailure(kSocket, Utf8ToUtf16(e.what()));
    }
  }
  FinalizeDocumentReaders();
  return 0;
}
