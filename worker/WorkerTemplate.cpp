#include "worker/WorkerTemplate.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>

#include "worker/ReaderProtocol.h"
#include "worker/WorkerProcess.h"

using namespace reader_protocol;

namespace {

// How long a template may take to say it is ready.
constexpr int kStartMillis = 60'000;

// The name each line of a worker's output is written after.
constexpr std::string_view kWorkerName = "quorlin-reader: ";

}  // namespace

std::unique_ptr<TWorkerTemplate> TWorkerTemplate::Start(const std::vector<std::string>& command,
                                                        UString& failure) {
  std::unique_ptr<TWorkerTemplate> started(new TWorkerTemplate);
  started->command_ = command;
  if (const int error = started->Launch(); error != 0) {
    failure = Utf8ToUtf16(std::strerror(error));
    return nullptr;
  }
  return started;
}

int TWorkerTemplate::Launch() {
  startedAt_ = std::chrono::steady_clock::now();
  TWorkerProcess process;
  if (const int error = StartWorkerProcess(command_, process); error != 0) return error;
  pid_ = process.Pid;
  socket_ = process.Socket;
  drain_ = std::thread([this, output = process.Output] { DrainOutput(output); });
  return 0;
}

TWorkerTemplate::~TWorkerTemplate() {
  if (socket_ >= 0) close(socket_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (drain_.joinable()) drain_.join();
}

UString TWorkerTemplate::Ready() {
  std::lock_guard lock(mutex_);
  if (waited_) return notReady_;
  waited_ = true;
  int status = 0;
  notReady_ = WaitUntilReady(status);
  // A template that found what it does in its namespaces refused is started once more, without
  // them (worker/WorkerProcess.h).
  if (!notReady_.empty() && RefusedItsNamespaces(status)) {
    close(socket_);
    socket_ = -1;
    if (drain_.joinable()) drain_.join();
    if (const int error = Launch(); error != 0)
      return notReady_ = Utf8ToUtf16(std::strerror(error));
    notReady_ = WaitUntilReady(status);
  }
  return notReady_;
}

UString TWorkerTemplate::WaitUntilReady(int& status) {
  // Ready is a frame of its kind alone, weighed as its bytes come.
  char frame[4 + kReadyFrameBytes];
  size_t got = 0;
  const auto deadline = startedAt_ + std::chrono::milliseconds(kStartMillis);
  while (got < sizeof frame) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd poller{socket_, POLLIN, 0};
    if (left <= 0 || poll(&poller, 1, static_cast<int>(left)) == 0) break;
    const ssize_t n = recv(socket_, frame + got, sizeof frame - got, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const uint32_t length = kReadyFrameBytes;
  if (got == sizeof frame && std::memcmp(frame, &length, 4) == 0 &&
      static_cast<TFrame>(frame[4]) == TFrame::Ready) {
    startTook_ = std::chrono::steady_clock::now() - startedAt_;
    return {};
  }
  // How it ended, once it has.
  kill(pid_, SIGKILL);
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return u"it did not start: " + Utf8ToUtf16(EndedBy(status));
}

int TWorkerTemplate::Fork(int socket, int document) {
  const char order[6] = {2, 0, 0, 0, static_cast<char>(TFrame::Fork), document >= 0 ? '\1' : '\0'};
  const int descriptors[2] = {socket, document};
  const size_t count = document >= 0 ? 2 : 1;
  iovec data{const_cast<char*>(order), sizeof order};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(count * sizeof(int));
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(count * sizeof(int));
  std::memcpy(CMSG_DATA(header), descriptors, count * sizeof(int));
  std::lock_guard lock(mutex_);
  ssize_t sent;
  while ((sent = sendmsg(socket_, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (sent == static_cast<ssize_t>(sizeof order)) return 0;
  return sent < 0 ? errno : EPIPE;
}

bool TWorkerTemplate::Ended() {
  pollfd poller{socket_, POLLIN, 0};
  return poll(&poller, 1, 0) != 0;
}

void TWorkerTemplate::DrainOutput(int output) {
  size_t written = 0;
  bool cut = false;
  std::string line;
  char bytes[4096];
  const auto writeLine = [&](std::string_view text) {
    if (cut) return;
    if (written + text.size() > kOutputBytes) {
      std::cerr << kWorkerName << "what the reader writes past " << kOutputBytes / 1024
                << " KB is dropped\n";
      cut = true;
      return;
    }
    written += text.size();
    std::string out;
    if (text.substr(0, kWorkerName.size()) != kWorkerName) out = kWorkerName;
    out += text;
    out += '\n';
    std::cerr << out << std::flush;
  };
  for (;;) {
    const ssize_t n = read(output, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (std::string_view rest(bytes, static_cast<size_t>(n)); !rest.empty();) {
      const size_t end = rest.find('\n');
      // A line longer than the bound is cut there: nothing waits for its end.
      const size_t take = std::min(end == std::string_view::npos ? rest.size() : end,
                                   kOutputBytes + 1 - std::min(line.size(), kOutputBytes + 1));
      line.append(rest.substr(0, take));
      rest.remove_prefix(take);
      if (end != std::string_view::npos && take == end) {
        rest.remove_prefix(1);
        writeLine(line);
        line.clear();
      } else if (line.size() > kOutputBytes) {
        writeLine(line);
        line.clear();
      }
    }
  }
  if (!line.empty()) writeLine(line);
  close(output);
}
