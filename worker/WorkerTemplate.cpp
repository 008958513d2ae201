/*
 * Starts the template process, waits once for its ready frame, sends it fork orders with
 * descriptors, and copies its output to standard error. Launch starts the process and a thread
 * that drains its output pipe until the pipe ends or an eventfd wakes it. Ready and Fork share one
 * mutex, so waiting for readiness and fork orders never overlap on the socket. TReaderOutput cuts
 * the drained bytes into lines, escapes control and malformed bytes, and writes whole lines until
 * the output bound is passed, dropping all after it.
 */
#include "worker/WorkerTemplate.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "worker/ReaderProtocol.h"
#include "worker/WorkerProcess.h"

using namespace reader_protocol;

namespace {

// How long a template may take to say it is ready.
constexpr int kStartMillis = 60'000;

// The name each line of the template's or a reading's output is written after.
constexpr std::string_view kReaderName = "quorlin-reader: ";

}  // namespace

std::unique_ptr<TReadingTemplate> TReadingTemplate::Start(const std::vector<std::string>& command,
                                                          UString& failure) {
  std::unique_ptr<TReadingTemplate> started(new TReadingTemplate);
  started->command_ = command;
  // A start that fails gives no template, only the errno's text in `failure`.
  if (const int error = started->Launch(); error != 0) {
    failure = Utf8ToUtf16(std::strerror(error));
    return nullptr;
  }
  return started;
}

int TReadingTemplate::Launch() {
  startedAt_ = std::chrono::steady_clock::now();
  TTemplateProcess process;
  if (const int error = StartTemplateProcess(command_, process); error != 0) return error;
  pid_ = process.Pid;
  socket_ = process.Socket;
  // The eventfd lets StopDrain wake the drain thread's poll; the output is made non-blocking so
  // its reads end with EAGAIN instead of blocking, and the thread can then look at both.
  drainWake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  fcntl(process.Output, F_SETFL, fcntl(process.Output, F_GETFL) | O_NONBLOCK);
  drain_ = std::thread(
      [this, output = process.Output, wake = drainWake_] { DrainOutput(output, wake); });
  return 0;
}

// The process is ended before the drain is stopped, so the thread can still take what the process
// wrote before it went.
TReadingTemplate::~TReadingTemplate() {
  if (socket_ >= 0) close(socket_);
  if (pid_ > 0)
    EndChild(pid_, std::chrono::steady_clock::now() + std::chrono::milliseconds(kGoneMillis));
  StopDrain();
}

// Writing 1 to the eventfd wakes the thread, which reads on until EAGAIN and stops; a second call
// finds the eventfd at -1 and the thread already joined.
void TReadingTemplate::StopDrain() {
  if (drainWake_ >= 0) {
    const uint64_t one = 1;
    (void)!write(drainWake_, &one, sizeof one);
  }
  if (drain_.joinable()) drain_.join();
  if (drainWake_ >= 0) close(drainWake_);
  drainWake_ = -1;
}

UString TReadingTemplate::Ready() {
  std::lock_guard lock(mutex_);
  // Only the first call waits; later calls give the same answer, empty when ready.
  if (waited_) return notReady_;
  waited_ = true;
  int status = 0;
  notReady_ = WaitUntilReady(status);
  // A template that found what it does in its namespaces refused is started once more, without
  // them (worker/WorkerProcess.h).
  if (!notReady_.empty() && RefusedItsNamespaces(status)) {
    close(socket_);
    socket_ = -1;
    StopDrain();
    if (const int error = Launch(); error != 0)
      return notReady_ = Utf8ToUtf16(std::strerror(error));
    notReady_ = WaitUntilReady(status);
  }
  return notReady_;
}

UString TReadingTemplate::WaitUntilReady(int& status) {
  // Ready is a frame of its kind alone, weighed as its bytes come.
  TReadyFrame frame;
  size_t got = 0;
  // The deadline counts from the launch, so time passed before Ready was called counts against it.
  const auto deadline = startedAt_ + std::chrono::milliseconds(kStartMillis);
  while (got < frame.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd poller{socket_, POLLIN, 0};
    // A timeout ends the wait; a recv of 0 bytes, the template having closed its end, ends it
    // below.
    if (left <= 0 || poll(&poller, 1, static_cast<int>(left)) == 0) break;
    const ssize_t n = recv(socket_, frame.data() + got, frame.size() - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got == frame.size() && ReadReady(frame)) {
    startTook_ = std::chrono::steady_clock::now() - startedAt_;
    return {};
  }
  // How it ended, once it has.
  kill(pid_, SIGKILL);
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // With pid_ at -1 the destructor does not try to end the reaped process again.
  pid_ = -1;
  return u"it did not start: " + Utf8ToUtf16(EndedBy(status));
}

int TReadingTemplate::Fork(int socket, int output, int document) {
  // The order says whether a document descriptor goes along; the span takes the first
  // order.Descriptors() of socket, output and document.
  const TForkOrder order{document >= 0};
  const TForkFrame frame = WriteFork(order);
  const int descriptors[kMaxForkDescriptors] = {socket, output, document};
  std::lock_guard lock(mutex_);
  return SendWithDescriptors(socket_, {frame.data(), frame.size()},
                             std::span(descriptors, order.Descriptors()));
}

bool TReadingTemplate::Ended() {
  pollfd poller{socket_, POLLIN, 0};
  // Data, hangup or error all count as ended, and so does a failing poll (-1); the zero timeout
  // means it never waits.
  return poll(&poller, 1, 0) != 0;
}

void TReadingTemplate::DrainOutput(int output, int wake) {
  TReaderOutput lines;
  char bytes[4096];
  bool stopping = false;
  for (;;) {
    const ssize_t n = read(output, bytes, sizeof bytes);
    if (n > 0) {
      lines.Take(std::string_view(bytes, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The end of the pipe, or nothing more now once stopped.
    if (n == 0 || errno != EAGAIN || stopping) break;
    pollfd pollers[2] = {{output, POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(pollers, 2, -1) < 0 && errno != EINTR) break;
    stopping = pollers[1].revents != 0;
  }
  lines.End();
  close(output);
}

// Tab and printable ASCII pass, other ASCII controls and DEL become \xHH; valid UTF-8 passes
// except C1 controls, whose bytes are escaped, so C2 85 gives "\xc2\x85". A malformed sequence
// escapes one byte and resumes after it: overlong E0 80 80 decodes to 0, below 0x800, giving
// "\xe0\x80\x80".
std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](std::string_view bytes) {
    for (const char byte : bytes) {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto value = static_cast<unsigned char>(byte);
      out += "\\x";
      out += kHex[value >> 4];
      out += kHex[value & 15];
    }
  };
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\t') || lead == 0x7F) escape(text.substr(at, 1));
      else out += text[at];
      ++at;
      continue;
    }
    // A UTF-8 sequence: its length from its first byte, then each byte after it, the code point
    // in its shortest form, no surrogate, at most U+10FFFF.
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    uint32_t point = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool whole = length > 0 && at + length <= text.size();
    for (size_t i = 1; whole && i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      whole = (next & 0xC0) == 0x80;
      point = point << 6 | (next & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    whole =
        whole && point >= kLeast[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
    if (!whole) {
      escape(text.substr(at, 1));
      ++at;
      continue;
    }
    if (point <= 0x9F) escape(text.substr(at, length));
    else out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

void TReaderOutput::Take(std::string_view bytes) {
  constexpr size_t kBound = TReadingTemplate::kOutputBytes;
  for (std::string_view rest = bytes; !rest.empty();) {
    const size_t end = rest.find('\n');
    // A line gets at most kBound + 1 bytes; a longer run without a newline is written in pieces of
    // that size, each of which passes the bound in WriteLine.
    const size_t take = std::min(end == std::string_view::npos ? rest.size() : end,
                                 kBound + 1 - std::min(line_.size(), kBound + 1));
    line_.append(rest.substr(0, take));
    rest.remove_prefix(take);
    // take equals end only when the newline was reached; when room ran out first, the newline
    // stays for the next pass.
    if (end != std::string_view::npos && take == end) {
      rest.remove_prefix(1);
      WriteLine(line_);
      line_.clear();
    } else if (line_.size() > kBound) {
      WriteLine(line_);
      line_.clear();
    }
  }
}

void TReaderOutput::End() {
  // A last line without a newline is still written.
  if (!line_.empty()) WriteLine(line_);
  line_.clear();
}

void TReaderOutput::WriteLine(std::string_view text) {
  if (cut_) return;
  std::string out(kReaderName);
  // The bound counts the raw bytes of each line, before escaping; the first line past it is
  // replaced by a note and sets cut_, so every later line is dropped.
  if (written_ + text.size() > TReadingTemplate::kOutputBytes) {
    out += "what the reader writes past " + std::to_string(TReadingTemplate::kOutputBytes / 1024) +
           " KB is dropped\n";
    cut_ = true;
  } else {
    written_ += text.size();
    // The reader's own prefix is removed so it does not appear twice.
    if (text.starts_with(kReaderName)) text.remove_prefix(kReaderName.size());
    out += EscapeControls(text);
    out += '\n';
  }
  // Whole lines, one writer at a time: the lines of several processes never mix within a line.
  static std::mutex writing;
  std::lock_guard lock(writing);
  // Short writes are continued; an error or a write of 0 bytes gives up on the line.
  for (std::string_view rest = out; !rest.empty();) {
    const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}
