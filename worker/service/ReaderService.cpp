#include "worker/service/ReaderService.h"

#include <unistd.h>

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
  TLoadResult result = load(path, options, lines);
  lines.Send(result.Lines);
  TFrameWriter frame(TFrame::LoadResult);
  frame.Bool(result.Ok)
      .Bool(result.LinesTaken)
      .Text(result.BaseName)
      .Text(result.Message)
      .Text(result.Notice)
      .Text(result.Reason)
      .Bool(result.NoText);
  Send(kSocket, frame);
}

void AnswerMetadata(TFrameReader& request) {
  const TListMetadata cells = ReadListMetadata(PathOf(request));
  TFrameWriter frame(TFrame::Metadata);
  frame.Text(cells.Text).Text(cells.Producer);
  Send(kSocket, frame);
}

void SendPage(const TPageText& text) {
  TLineSender(kSocket).Send(text.Lines);
  TFrameWriter frame(TFrame::PageResult);
  frame.Text(text.TextMetadata).Text(text.ProducerMetadata).Text(text.Notice);
  Send(kSocket, frame);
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

void TLineSender::Send(std::span<const UString> lines) {
  while (!lines.empty()) {
    size_t count = 0, bytes = 0;
    while (count < lines.size() && (count == 0 || bytes < reader_protocol::kLinesFrameBytes))
      bytes += 4 + lines[count++].size() * sizeof(char16_t);
    TFrameWriter frame(TFrame::Lines);
    frame.U32(static_cast<uint32_t>(count));
    for (const UString& line : lines.first(count)) frame.Text(line);
    ::Send(fd_, frame);
    lines = lines.subspan(count);
  }
}

TLoadResult LoadItemInWorker(const fs::path& path, const TLoadOptions& options, TLineSender&) {
  return LoadItemFile(path, options);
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
