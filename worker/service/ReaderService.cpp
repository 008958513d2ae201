#include "worker/service/ReaderService.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corpus/DownloadedPdf.h"
#include "corpus/ListMetadata.h"
#include "corpus/PageText.h"
#include "docconv/base/ReaderOptions.h"
#include "platform/Exceptions.h"
#include "platform/OnDemandLibraries.h"
#include "platform/Stream.h"
#include "readers/DocumentReaders.h"
#include "worker/ReaderProtocol.h"
#include "worker/service/ReaderSandbox.h"
#include "worker/workbook/WorkbookReader.h"

namespace fs = std::filesystem;
using namespace reader_protocol;

namespace {

// The socket the pool gave the worker.
constexpr int kSocket = 3;

void Send(int fd, TFrameWriter& frame) {
  // The pool is gone: nobody waits for the answer.
  if (!SendAll(fd, frame.Bytes())) _exit(0);
}

// The program of an installed font, asked of the pool: the worker opens no file.
std::optional<std::vector<uint8_t>> FontFromPool(UStringView family) {
  if (family.size() > kMaxFontFamilyUnits) return std::nullopt;
  TFrameWriter ask(TFrame::FontRequest);
  WriteFontRequest(ask, family);
  Send(kSocket, ask);
  std::string frame;
  // The pool is gone: nobody waits for the answer.
  if (!ReceiveFrame(kSocket, frame) || static_cast<TFrame>(frame[0]) != TFrame::Font) _exit(2);
  TFrameReader answer(std::string_view(frame).substr(1));
  return ReadFont(answer);
}

// Whether this worker loaded libzip and libcrypto at its start (the pool asked it to).
bool g_librariesLoaded = false;

// A reading that needed a library this worker could not load (it loads no code once it reads)
// ends the request and the worker: the pool has it done again by a worker that loads them at its
// start. What was read of it is not sent.
void EndIfLibrariesWereNeeded() {
  if (g_librariesLoaded || !OnDemandLibraryMissed()) return;
  TFrameWriter frame(TFrame::NeedsLibraries);
  Send(kSocket, frame);
  _exit(0);
}

void SendFailure(int fd, const UString& message) {
  EndIfLibrariesWereNeeded();
  TFrameWriter frame(TFrame::Failure);
  WriteFailure(frame, message);
  Send(fd, frame);
}

// The file a request names, read from the descriptor that came with it.
struct TRequestFile {
  TRequestFile(TGivenFileName name, int& passed)
      : Name(std::move(name)), Given(Name.Path, std::exchange(passed, -1), Name.OpenError) {}
  TGivenFileName Name;
  TGivenFile Given;
};

void AnswerLoad(TFrameReader& request, int& passed, const TLoadHandler& load) {
  TLoadRequest asked = ReadLoadRequest(request);
  // Installed fonts are read by the pool, which may open files.
  asked.Options.InstalledFont = &FontFromPool;
  const TRequestFile file(asked.File, passed);
  TLineSender lines(kSocket);
  const TLoadResult result = load(file.Name.Path, asked.Options, lines);
  EndIfLibrariesWereNeeded();
  TFrameWriter frame(TFrame::LoadResult);
  WriteLoadResult(frame, result);
  // A failed load has no lines (one of no text keeps its blank ones): what is still kept of the
  // lines given while it was read is not sent.
  if (!result.Ok && !result.NoText) lines.DropKept();
  // The lines given while the file was read are the result's first ones: the rest follow them.
  const size_t given = std::min(lines.Given(), result.Lines.size());
  lines.End(std::span(result.Lines).subspan(given), frame);
}

void AnswerMetadata(TFrameReader& request, int& passed) {
  const TRequestFile file(ReadGivenFile(request), passed);
  const TListMetadata cells = ReadListMetadata(file.Name.Path);
  EndIfLibrariesWereNeeded();
  TFrameWriter frame(TFrame::Metadata);
  WriteMetadata(frame, cells);
  Send(kSocket, frame);
}

void SendPage(const TPageText& text) {
  EndIfLibrariesWereNeeded();
  TFrameWriter frame(TFrame::PageResult);
  WritePageResult(frame, text);
  TLineSender(kSocket).End(text.Lines, frame);
}

void AnswerDownloadedPdf(TFrameReader& request) {
  const TPdfRequest pdf = ReadPdfRequest(request);
  SendPage(ConvertDownloadedPdf(pdf.Bytes, pdf.Options, &FontFromPool));
}

void AnswerPageText(TFrameReader& request) {
  const TPageRequest page = ReadPageRequest(request);
  SendPage(ExtractPageText(page.Html, page.Domain, page.Blocked, page.MaxChars));
}

void AnswerSitemap(TFrameReader& request, const TSitemapHandler& read) {
  TFrameWriter frame(TFrame::SitemapResult);
  const std::vector<UString> lines = WriteSitemapAnswer(frame, read(ReadSitemapRequest(request)));
  TLineSender(kSocket).End(lines, frame);
}

void AnswerWorkbook(TFrameReader& request, int& passed) {
  const TRequestFile file(ReadGivenFile(request), passed);
  const std::vector<TSheet> sheets = ReadWorkbookFile(file.Name.Path);
  EndIfLibrariesWereNeeded();
  for (const TSheet& sheet : sheets) {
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

int RunReaderWorker(const TLoadHandler& load, const TSitemapHandler& sitemap) {
  // Most readings need neither library, and loading them costs a start more than the rest of it:
  // a worker loads them only when the pool has found that its documents need them.
  // One that cannot load them when asked fails those readings as in process.
  if (std::getenv(kLoadLibrariesVariable)) {
    g_librariesLoaded = true;
    LoadOnDemandLibrariesNow();
  }
  std::string failed;
  if (!PrepareForConfinement(failed) || !ConfineReader(failed)) {
    std::cerr << "quorlin-reader: the reader cannot be confined: " << failed << "\n";
    return 3;
  }
  InitializeDocumentReaders();
  TFrameWriter ready(TFrame::Ready);
  Send(kSocket, ready);
  std::string frame;
  int passed = -1;
  while (ReceiveFrame(kSocket, frame, &passed)) {
    const TFrame kind = static_cast<TFrame>(frame[0]);
    TFrameReader request(std::string_view(frame).substr(1));
    try {
      switch (kind) {
        case TFrame::LoadItem: AnswerLoad(request, passed, load); break;
        case TFrame::ListMetadata: AnswerMetadata(request, passed); break;
        case TFrame::DownloadedPdf: AnswerDownloadedPdf(request); break;
        case TFrame::PageText: AnswerPageText(request); break;
        case TFrame::Workbook: AnswerWorkbook(request, passed); break;
        case TFrame::SitemapLocs: AnswerSitemap(request, sitemap); break;
        default: return 2;
      }
    } catch (const EProtocol&) {
      return 2;
    } catch (const EHtException& e) {
      SendFailure(kSocket, e.Message());
    } catch (const std::exception& e) {
      SendFailure(kSocket, Utf8ToUtf16(e.what()));
    }
    // A descriptor that came with a request that takes none.
    if (passed >= 0) close(std::exchange(passed, -1));
  }
  FinalizeDocumentReaders();
  return 0;
}
