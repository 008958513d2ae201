#include "worker/service/ReaderService.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

TLoadResult LoadItemInWorker(const fs::path& path, const TLoadOptions& options,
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
// reading's socket and document as 3 and 4, lets go of every other descriptor, ends with the
// template, confines itself further, says it has started, answers its request and exits.
[[noreturn]] void RunReading(pid_t parent, int socket, int document, const TReadings& readings) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Out of the way of 3 and 4 first, then in place.
  const int movedSocket = fcntl(socket, F_DUPFD_CLOEXEC, 16);
  const int movedDocument = document >= 0 ? fcntl(document, F_DUPFD_CLOEXEC, 16) : -1;
  if (movedSocket < 0 || (document >= 0 && movedDocument < 0) ||
      dup3(movedSocket, kSocket, 0) < 0 ||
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
  TFrameWriter started(TFrame::Started);
  Send(kSocket, started);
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
constexpr size_t kMaxReadings = 1024;
TReading g_readings[kMaxReadings];

// Sends the end of a reading (Ended: its wait status, or why it could not be made) on its socket
// and lets go of the socket. Safe in a signal handler.
void SendEnded(int socket, int status, int error) {
  char frame[13] = {9, 0, 0, 0, static_cast<char>(TFrame::Ended)};
  std::memcpy(frame + 5, &status, 4);
  std::memcpy(frame + 9, &error, 4);
  (void)!send(socket, frame, sizeof frame, MSG_NOSIGNAL | MSG_DONTWAIT);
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

// Receives one order of the pool (Fork) with its descriptors; false when the pool is gone or sent
// what is not an order.
bool ReceiveOrder(int& socket, int& document) {
  char bytes[6];
  iovec into{bytes, sizeof bytes};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &into;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  while ((got = recvmsg(kTemplateSocket, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL)) < 0 &&
         errno == EINTR) {
  }
  socket = document = -1;
  int descriptors[2] = {-1, -1};
  size_t count = 0;
  for (cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr; header;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    count = std::min<size_t>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int), 2);
    std::memcpy(descriptors, CMSG_DATA(header), count * sizeof(int));
  }
  const uint32_t length = 2;
  const bool order = got == sizeof bytes && std::memcmp(bytes, &length, 4) == 0 &&
                     static_cast<TFrame>(bytes[4]) == TFrame::Fork && count == 1u + (bytes[5] != 0);
  if (!order) {
    for (size_t i = 0; i < count; ++i) close(descriptors[i]);
    return false;
  }
  socket = descriptors[0];
  document = count > 1 ? descriptors[1] : -1;
  return true;
}

}  // namespace

int RunReaderWorker(const TReadings& readings) {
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
  TFrameWriter ready(TFrame::Ready);
  Send(kTemplateSocket, ready);
  const pid_t self = getpid();
  int socket, document;
  // Each order makes a process that reads one document and ends: none reads another.
  while (ReceiveOrder(socket, document)) {
    sigprocmask(SIG_BLOCK, &childEnds, &before);
    TReading* free = std::find_if(std::begin(g_readings), std::end(g_readings),
                                  [](const TReading& reading) { return reading.Pid == 0; });
    const pid_t pid = free == std::end(g_readings) ? (errno = EAGAIN, -1) : fork();
    if (pid == 0) RunReading(self, socket, document, readings);
    if (pid < 0) SendEnded(socket, 0, errno);
    else *free = {pid, socket};
    if (document >= 0) close(document);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  return 0;
}
