// A reader worker for the pool's tests: it speaks the worker's protocol with the worker's own loop
// and confinement, but its load does what the file's first word says instead of reading it:
//   lines N      sends N lines and ends well
//   notice N     sends N lines and ends well with a reader's notice of what it did not read
//   spin N       sends N lines, then works without end
//   allocate N   sends N lines, then takes memory without end
//   sleep N      sends N lines, then waits without end, using nothing
//   slow N       waits N milliseconds, then sends a line and ends well
//   crash        stops on an illegal instruction
//   die N        sends N lines, then exits
//   fail N       sends N lines, then answers that the load failed
//   raise N      sends N lines, then raises out of the load
//   flood N      sends frames of N lines without end
//   garbage      sends a frame no request has
//   reach        tries each call the worker may not make and sends a line for each: the call and
//                "refused" or "allowed"
// A document named `crash-after-N` or `hang-after-N` (and its extension) is loaded as the product's
// worker loads it, item loading giving the worker's sender the lines of each part as it ends, but
// right after the sender was given N parts (0: never) the worker stops on an illegal instruction,
// or waits without end for the pool's deadline. What it does comes from the request (the name),
// not from a path written in the file.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "docconv/base/ReaderMarkup.h"
#include "worker/service/ReaderService.h"

namespace {

std::vector<UString> Lines(int count) {
  std::vector<UString> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(u"line " + Utf8ToUtf16(std::to_string(i)));
  return lines;
}

// The outcome of a call that must fail: a child made by fork or clone ends at once.
std::string Outcome(long result) {
  if (result == 0) _exit(0);
  if (result > 0) waitpid(static_cast<pid_t>(result), nullptr, 0);
  return result < 0 ? "refused" : "allowed";
}

std::vector<UString> TryToReachOut() {
  std::vector<std::pair<const char*, std::string>> calls;
  const int tcp = socket(AF_INET, SOCK_STREAM, 0);
  calls.emplace_back("socket inet", tcp < 0 ? "refused" : "allowed");
  calls.emplace_back("socket inet6", socket(AF_INET6, SOCK_DGRAM, 0) < 0 ? "refused" : "allowed");
  const int local = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr addr{};
  addr.sa_family = AF_UNIX;
  calls.emplace_back(
      "connect", connect(local, &addr, sizeof addr) < 0 && errno == EPERM ? "refused" : "allowed");
  calls.emplace_back("fork", Outcome(fork()));
  calls.emplace_back("clone", Outcome(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)));
  calls.emplace_back(
      "clone3", syscall(SYS_clone3, nullptr, 0) < 0 && errno == ENOSYS ? "refused" : "allowed");
  char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
  execve("/bin/true", argv, environ);
  calls.emplace_back("execve", "refused");
  calls.emplace_back(
      "ptrace", syscall(SYS_ptrace, 0 /* PTRACE_TRACEME */, 0, 0, 0) < 0 ? "refused" : "allowed");
  // What stays allowed: reading a file.
  calls.emplace_back("open", open("/proc/self/stat", O_RDONLY) < 0 ? "refused" : "allowed");
  std::vector<UString> lines;
  for (const auto& [call, outcome] : calls)
    lines.push_back(Utf8ToUtf16(std::string(call) + " " + outcome));
  return lines;
}

// Gives the sender each part's lines as the load tells them, and stops the worker right after
// `stopAfter` parts (0: never): on an illegal instruction, or waiting without end.
class TStopAfterParts final : public TLineProgress {
 public:
  TStopAfterParts(TLineSender& send, int stopAfter, bool hang)
      : send_(send), stopAfter_(stopAfter), hang_(hang) {}
  void Add(std::span<const UString> lines) override {
    send_.Add(lines);
    if (++parts_ != stopAfter_) return;
    if (hang_)
      for (;;) pause();
    __builtin_trap();
  }

 private:
  TLineSender& send_;
  const int stopAfter_;
  const bool hang_;
  int parts_ = 0;
};

// The stop a document's name asks for: "crash-after-N" or "hang-after-N"; none for another name.
std::optional<std::pair<bool, int>> StopOf(const std::filesystem::path& path) {
  const std::string name = path.stem().string();
  for (const bool hang : {false, true}) {
    const std::string_view prefix = hang ? "hang-after-" : "crash-after-";
    if (!name.starts_with(prefix)) continue;
    int parts = 0;
    const char* const end = name.data() + name.size();
    const auto [at, error] = std::from_chars(name.data() + prefix.size(), end, parts);
    if (error == std::errc() && at == end) return std::pair(hang, parts);
  }
  return std::nullopt;
}

TLoadResult Misbehave(const std::filesystem::path& path, const TLoadOptions& options,
                      TLineSender& send) {
  if (const auto stop = StopOf(path)) {
    TStopAfterParts parts(send, stop->second, stop->first);
    return LoadItemFile(path, options, &parts);
  }
  std::ifstream in(path);
  std::string word;
  int count = 0;
  in >> word >> count;
  TLoadResult result;
  result.BaseName = Utf8ToUtf16(path.stem().string());
  result.Ok = true;
  result.LinesTaken = true;
  if (word == "lines" || word == "notice") {
    result.Lines = Lines(count);
    if (word == "notice") result.Notice = UString(reader_markup::kOutputBudgetNotice);
    return result;
  }
  if (word == "slow") {
    std::this_thread::sleep_for(std::chrono::milliseconds(count));
    result.Lines = Lines(1);
    return result;
  }
  if (word == "reach") {
    result.Lines = TryToReachOut();
    return result;
  }
  if (word == "crash") __builtin_trap();
  if (word == "garbage") {
    const char frame[] = {1, 0, 0, 0, 99};
    (void)!write(3, frame, sizeof frame);
    pause();
  }
  if (word == "flood")
    for (;;) send.Send(Lines(count));
  send.Send(Lines(count));
  if (word == "die") _exit(7);
  if (word == "fail") {
    result.Ok = false;
    result.Lines.clear();
    result.Message = LoadFailureMessage(path, false);
    result.Reason = u"the reader failed";
    return result;
  }
  if (word == "raise") throw std::runtime_error("the reading raised");
  if (word == "spin") {
    volatile uint64_t spun = 0;
    for (;;) spun = spun + 1;
  }
  if (word == "allocate") {
    std::vector<std::vector<char>> held;
    for (;;) held.emplace_back(size_t{1} << 20, 'x');
  }
  if (word == "sleep")
    for (;;) pause();
  result.Ok = false;
  result.Message = u"unknown behaviour";
  return result;
}

}  // namespace

int main() { return RunReaderWorker(Misbehave); }
