#include "worker/service/ReaderService.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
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

// The socket the pool gave the reading.
constexpr int kSocket = 3;

void Send(int fd, std::string_view frame) {
  // The pool is gone: nobody waits for the answer.
  if (!SendAll(fd, frame)) _exit(0);
}

void Send(int fd, TFrameWriter& frame) { Send(fd, frame.Bytes()); }

template <size_t Size>
void Send(int fd, const std::array<char, Size>& frame) {
  Send(fd, std::string_view(frame.data(), frame.size()));
}

// The program of an installed font, asked of the pool: a reading opens no file.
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

void SendFailure(int fd, const UString& message) {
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
  TFrameWriter frame(TFrame::Metadata);
  WriteMetadata(frame, cells);
  Send(kSocket, frame);
}

void SendPage(const TPageText& text) {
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

void AnswerWorkbook(TFrameReader& request, int& passed, const TWorkbookHandler& read) {
  const TRequestFile file(ReadGivenFile(request), passed);
  const std::vector<TSheet> sheets = read(file.Name.Path);
  for (const TSheet& sheet : sheets) {
    TFrameWriter frame(TFrame::Sheet);
    WriteSheet(frame, sheet);
    Send(kSocket, frame);
  }
  TFrameWriter end(TFrame::SheetsEnd);
  Send(kSocket, end);
}

}  // namespace

TLoadResult LoadItemInReading(const fs::path& path, const TLoadOptions& options,
                              TLineSender& lines) {
  return LoadItemFile(path, options, &lines);
}

namespace {

// The socket the template reads its orders on: the pool's.
constexpr int kTemplateSocket = 3;
// The descriptor of the document a reading's process was given.
constexpr int kDocument = 4;

// Answers the one request of a reading's process: reads it from the socket, reads what it names
// (the document given, `document`, when not -1) and sends the answer.
void AnswerRequest(int document, const TReadings& readings) {
  std::string frame;
  // The pool is gone: nobody waits for the answer.
  if (!ReceiveFrame(kSocket, frame)) _exit(0);
  int passed = document;
  const TFrame kind = static_cast<TFrame>(frame[0]);
  TFrameReader request(std::string_view(frame).substr(1));
  try {
    switch (kind) {
      case TFrame::LoadItem: AnswerLoad(request, passed, readings.Load); break;
      case TFrame::ListMetadata: AnswerMetadata(request, passed); break;
      case TFrame::DownloadedPdf: AnswerDownloadedPdf(request); break;
      case TFrame::PageText: AnswerPageText(request); break;
      case TFrame::Workbook: AnswerWorkbook(request, passed, readings.Workbook); break;
      case TFrame::SitemapLocs: AnswerSitemap(request, readings.Sitemap); break;
      default: _exit(2);
    }
  } catch (const EProtocol&) {
    _exit(2);
  } catch (const EHtException& e) {
    SendFailure(kSocket, e.Message());
  } catch (const std::exception& e) {
    SendFailure(kSocket, Utf8ToUtf16(e.what()));
  }
}

// The process of one reading, just made by the template (whose id is `parent`): takes the
// reading's socket and document as 3 and 4 and its own output pipe as standard output and error,
// lets go of every other descriptor (the template's output among them), ends with the template,
// confines itself further, says it has started, answers its request and exits.
[[noreturn]] void RunReading(pid_t parent, int socket, int output, int document,
                             const TReadings& readings) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Out of the way of 3 and 4 first, then in place.
  const int movedSocket = fcntl(socket, F_DUPFD_CLOEXEC, 16);
  const int movedOutput = fcntl(output, F_DUPFD_CLOEXEC, 16);
  const int movedDocument = document >= 0 ? fcntl(document, F_DUPFD_CLOEXEC, 16) : -1;
  if (movedSocket < 0 || movedOutput < 0 || (document >= 0 && movedDocument < 0) ||
      dup3(movedSocket, kSocket, 0) < 0 || dup3(movedOutput, STDOUT_FILENO, 0) < 0 ||
      dup3(movedOutput, STDERR_FILENO, 0) < 0 ||
      (movedDocument >= 0 && dup3(movedDocument, kDocument, 0) < 0))
    _exit(3);
  syscall(SYS_close_range, movedDocument >= 0 ? kDocument + 1 : kDocument, ~0u, 0u);
  // The template's end ends the reading too.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(3);
  std::string failed;
  if (!ConfineReading(failed) || !RenewStackCanary(failed)) {
    std::cerr << "quorlin-reader: the reading cannot be confined: " << failed << "\n";
    _exit(3);
  }
  Send(kSocket, WriteStarted());
  AnswerRequest(movedDocument >= 0 ? kDocument : -1, readings);
  _exit(0);
}

// The readings in progress, each the template's child: its process id and the template's copy
// of its socket, on which the template says how it ended. Touched with SIGCHLD blocked, or in its
// handler.
struct TReading {
  pid_t Pid = 0;
  int Socket = -1;
};
TReading g_readings[kMaxReadings];

// Sends the end of a reading (Ended: its wait status, or why it could not be made) on its socket
// and lets go of the socket. Safe in a signal handler.
void SendEnded(int socket, int status, int error) {
  const TEndedFrame frame = WriteEnded({status, error});
  (void)!send(socket, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close(socket);
}

void ReapReadings(int) {
  const int saved = errno;
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    for (TReading& reading : g_readings) {
      if (reading.Pid != pid) continue;
      SendEnded(reading.Socket, status, 0);
      reading = {};
      break;
    }
  }
  errno = saved;
}

// Receives one order of the pool (Fork) with its descriptors: the reading's socket, its output
// pipe and its document; false when the pool is gone or sent what is not an order (descriptors
// other than the order names among them, or cut short).
bool ReceiveOrder(int& socket, int& output, int& document) {
  TForkFrame frame;
  int descriptors[kMaxForkDescriptors] = {-1, -1, -1};
  const TReceived got = ReceiveWithDescriptors(kTemplateSocket, frame, MSG_WAITALL, descriptors);
  const std::optional<TForkOrder> order =
      got.Bytes == static_cast<ssize_t>(frame.size()) && !got.Cut ? ReadFork(frame) : std::nullopt;
  socket = output = document = -1;
  if (!order || got.Descriptors != order->Descriptors()) {
    for (size_t i = 0; i < std::min(got.Descriptors, kMaxForkDescriptors); ++i)
      close(descriptors[i]);
    return false;
  }
  socket = descriptors[0];
  output = descriptors[1];
  document = order->WithDocument ? descriptors[2] : -1;
  return true;
}

}  // namespace

int RunTemplate(const TReadings& readings) {
  // The template loads libzip and libcrypto once, for every reading it makes: a reading's process
  // may load no code. One that cannot load them fails those readings as in process.
  LoadOnDemandLibrariesNow();
  std::string failed;
  if (!PrepareForConfinement(failed) || !ConfineReader(failed)) {
    std::cerr << "quorlin-reader: the reader cannot be confined: " << failed << "\n";
    return 3;
  }
  InitializeDocumentReaders();
  struct sigaction reap {};
  reap.sa_handler = ReapReadings;
  reap.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&reap.sa_mask);
  sigaction(SIGCHLD, &reap, nullptr);
  sigset_t childEnds, before;
  sigemptyset(&childEnds);
  sigaddset(&childEnds, SIGCHLD);
  Send(kTemplateSocket, WriteReady());
  const pid_t self = getpid();
  int socket, output, document;
  // Each order makes a process that reads one document and ends: none reads another.
  while (ReceiveOrder(socket, output, document)) {
    sigprocmask(SIG_BLOCK, &childEnds, &before);
    TReading* const places = std::begin(g_readings) + std::min(readings.Places, kMaxReadings);
    TReading* free = std::find_if(std::begin(g_readings), places,
                                  [](const TReading& reading) { return reading.Pid == 0; });
    const pid_t pid = free == places ? (errno = EAGAIN, -1) : fork();
    if (pid == 0) RunReading(self, socket, output, document, readings);
    if (pid < 0) SendEnded(socket, 0, errno);
    else *free = {pid, socket};
    close(output);
    if (document >= 0) close(document);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  // The pool is gone. The template ends as its readings do, without the C library's exit work:
  // what would run there (a sanitizer build's leak check, which stops the process to scan it)
  // makes calls its filter refuses, and a confined process has nothing to flush or free.
  _exit(0);
}
