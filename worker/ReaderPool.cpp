#include "worker/ReaderPool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "docconv/base/ReaderLimits.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/Exceptions.h"
#include "platform/Fonts.h"
#include "platform/TextLines.h"
#include "readers/DocumentFormats.h"
#include "worker/ReaderProtocol.h"
#include "worker/WorkerProcess.h"
#include "worker/workbook/WorkbookReader.h"

namespace fs = std::filesystem;
using namespace reader_protocol;

int64_t TWorkerLimits::CpuMillisFor(int64_t inputSize) const {
  if (CpuMillis > 0) return CpuMillis;
  return 2 * TReaderLimits().WorkNanosFor(inputSize) / 1'000'000;
}

int64_t TWorkerLimits::MemoryBytesFor(int64_t inputSize) const {
  if (MemoryBytes > 0) return MemoryBytes;
  return 3 * TReaderLimits().WorkBytesFor(inputSize);
}

int64_t TWorkerLimits::DeadlineMillisFor(int64_t inputSize) const {
  if (DeadlineMillis > 0) return DeadlineMillis;
  return 2 * CpuMillisFor(inputSize);
}

int64_t TWorkerLimits::AnswerBytesFor(int64_t inputSize) const {
  if (AnswerBytes > 0) return AnswerBytes;
  return MemoryBytesFor(inputSize);
}

UString WorkerStopCause(TWorkerStop stop, UStringView detail) {
  switch (stop) {
    case TWorkerStop::None: break;
    case TWorkerStop::Limit: return u"it needs more work than its size allows";
    case TWorkerStop::Timeout: return u"its reader did not answer in time";
    case TWorkerStop::Stalled: return u"its reader stopped answering";
    case TWorkerStop::ByCaller: return u"stopped by the user";
    case TWorkerStop::Stopped: return u"its reader stopped (" + UString(detail) + u")";
    case TWorkerStop::NoStart: return u"its reader could not be started (" + UString(detail) + u")";
  }
  return {};
}

UString WorkerStopReason(TWorkerStop stop, UStringView detail) {
  if (stop == TWorkerStop::None) return {};
  return u"The document could not be read: " + WorkerStopCause(stop, detail);
}

namespace {

// What a request that ended part way says of the lines it keeps.
UString PartialNotice(TWorkerStop stop, UStringView detail) {
  if (stop == TWorkerStop::Limit) return UString(reader_markup::kWorkMeterNotice);
  return WorkerStopCause(stop, detail) + u": the rest was not read";
}

std::string SignalName(int signal) {
  if (const char* name = sigabbrev_np(signal)) return std::string("SIG") + name;
  return "signal " + std::to_string(signal);
}

// A file a request reads, opened here and handed to the worker with the request: the worker
// opens no path. Its descriptor is closed with it.
struct TOpenedFile {
  explicit TOpenedFile(const fs::path& path) {
    Name.Path = path;
    do {
      Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (Fd < 0 && errno == EINTR);
    if (Fd < 0) Name.OpenError = errno;
    struct stat info {};
    if (Fd >= 0 && fstat(Fd, &info) == 0 && S_ISREG(info.st_mode)) Size = info.st_size;
  }
  ~TOpenedFile() {
    if (Fd >= 0) close(Fd);
  }
  TOpenedFile(const TOpenedFile&) = delete;
  TOpenedFile& operator=(const TOpenedFile&) = delete;

  TGivenFileName Name;
  int Fd = -1;
  int64_t Size = 0;
};

}  // namespace

// One worker process and its end of the socket. Used by one request at a time.
class TReaderPool::TWorker {
 public:
  struct TOutcome {
    TWorkerStop Stop = TWorkerStop::None;
    UString Detail;
  };
  // Takes each frame of the answer (its kind and payload); true when it ends the request. Raises
  // EProtocol on a frame the request does not expect.
  using TAnswer = std::function<bool(TFrame kind, TFrameReader& payload)>;
  // A worker's processor time and resident memory, as /proc has them.
  struct TUsage {
    int64_t CpuMillis = 0;
    int64_t ResidentBytes = 0;
  };

  TWorker(TReaderPool& pool, const std::vector<std::string>& command)
      : pool_(pool), command_(command) {}
  ~TWorker() { Kill(); }

  pid_t Pid() const { return pid_.load(); }

  // Sends the request (with `passed`, the descriptor of the file it reads, when not -1) and hands
  // the answer's frames on until one ends it. A worker that was not running is started first; one
  // that fails is killed, to be started afresh by the next request. A worker that had answered
  // before and is found to have ended before it took this request (while it waited, or as the
  // request was sent) costs the request nothing: a fresh worker takes it.
  TOutcome Run(const std::string& request, int passed, int64_t inputSize,
               const TWorkerLimits& limits, const TAnswer& answer,
               const std::function<void()>& restart, TReadingStop* stop = nullptr) {
    requestTook_ = {};
    // Stopped before it began: nothing was sent.
    if (stop && stop->Stopped()) return {TWorkerStop::ByCaller, {}};
    if (pid_ > 0 && ready_ && EndedWhileWaiting()) Kill();
    for (int attempt = 0;; ++attempt) {
      if (attempt > 0 && restart) restart();
      requestWarm_ = ready_ && pid_ > 0;
      requestSettled_ = requestWarm_ && answers_ >= kSettlingAnswers;
      if (pid_ < 0 || !ready_) {
        if (UString failure = Start(); !failure.empty()) return {TWorkerStop::NoStart, failure};
      }
      const auto start = std::chrono::steady_clock::now();
      pool_.Answering(start, inputSize, requestWarm_ ? decltype(startTook_){} : startTook_);
      bool taken = true, librariesNeeded = false;
      TOutcome outcome =
          Answer(request, passed, inputSize, limits, answer, start, taken, librariesNeeded, stop);
      requestTook_ = std::chrono::steady_clock::now() - start;
      requestBytes_ = inputSize;
      ++answers_;
      // The reading needed the libraries this worker had not loaded: from now on the pool's
      // workers load them at their start, and one does this reading again.
      if (librariesNeeded) pool_.loadLibraries_ = true;
      if (attempt == 0 && librariesNeeded) continue;
      if (taken || !requestWarm_ || attempt > 0) return outcome;
    }
  }

  // How long the last request took once its worker was ready (nothing when it never was), the
  // size of what it read, and whether the worker had answered kSettlingAnswers before (a new
  // worker's first answers cost more: its code and libraries are brought in as it reads).
  std::chrono::steady_clock::duration RequestTook() const { return requestTook_; }
  int64_t RequestBytes() const { return requestBytes_; }
  bool RequestSettled() const { return requestSettled_; }

 private:
  // Whether a worker that waits for its next request has ended or broken: an idle worker sends
  // nothing, so its socket reads neither data nor its end.
  bool EndedWhileWaiting() const {
    pollfd poller{fd_, POLLIN, 0};
    return poll(&poller, 1, 0) != 0;
  }

  // `taken`: whether the request was the worker's when it ended (false: it ended before the request
  // reached it, or without taking it up).
  TOutcome Answer(const std::string& request, int passed, int64_t inputSize,
                  const TWorkerLimits& limits, const TAnswer& answer,
                  std::chrono::steady_clock::time_point start, bool& taken, bool& librariesNeeded,
                  TReadingStop* stop) {
    const auto deadline = start + std::chrono::milliseconds(limits.DeadlineMillisFor(inputSize));
    const auto watch = std::chrono::milliseconds(limits.WatchMillis);
    TUsage before;
    if (!ReadUsage(before)) {
      // Gone before the request was sent.
      taken = false;
      return Ended();
    }
    const int64_t cpuBound = before.CpuMillis + limits.CpuMillisFor(inputSize);
    const int64_t memoryBound = before.ResidentBytes + limits.MemoryBytesFor(inputSize);
    const int64_t answerBound = limits.AnswerBytesFor(inputSize);
    int64_t answered = 0;
    // What a large answer left of the buffer is let go.
    if (buffer_.size() > (size_t{4} << 20)) std::string().swap(buffer_);
    std::string_view unsent = request;
    // An answer of the pool's own to the worker (an installed font), sent once the request is.
    std::string reply;
    int fontRequests = 0;
    size_t filled = 0;  // bytes of buffer_ received
    size_t read = 0;    // of those, bytes handed on
    auto nextWatch = start + watch;
    // When the worker last used processor time or sent something: a reading always does both now
    // and then, so a worker that does neither for the stall bound has stopped answering.
    int64_t lastCpu = before.CpuMillis;
    auto lastProgress = start;
    const auto stallBound = std::chrono::milliseconds(limits.StallMillisOrDefault());
    for (;;) {
      // Every whole frame received.
      while (filled - read >= 4) {
        uint32_t length;
        std::memcpy(&length, buffer_.data() + read, 4);
        if (length == 0 || length > kMaxFrameBytes) return Unreadable();
        // A frame that would pass the answer's bound is not waited for, nor its room made.
        if (answered + 4 + int64_t{length} > answerBound) return KilledForLimit();
        if (filled - read - 4 < length) break;
        const std::string_view frame(buffer_.data() + read + 4, length);
        read += 4 + length;
        // An answer past its bound is cut before the frame that passes it.
        answered += HeldFor(frame);
        if (answered > answerBound) return KilledForLimit();
        try {
          TFrameReader payload(frame.substr(1));
          const TFrame kind = static_cast<TFrame>(frame[0]);
          if (kind == TFrame::NeedsLibraries) {
            librariesNeeded = true;
            Kill();
            return {TWorkerStop::Stopped, u"its reader needed libraries it could not load"};
          }
          if (kind == TFrame::FontRequest) {
            // Asked only once the worker has the whole request, one at a time.
            if (!unsent.empty() || !reply.empty()) return Unreadable();
            reply = FontAnswer(ReadFontRequest(payload), ++fontRequests);
            unsent = reply;
            // The worker waited for this answer, and used nothing meanwhile.
            lastProgress = std::chrono::steady_clock::now();
            continue;
          }
          if (answer(kind, payload)) {
            // Nothing may follow the frame that ends the request.
            if (read != filled || !unsent.empty()) return Unreadable();
            return {};
          }
        } catch (const EProtocol&) {
          return Unreadable();
        }
      }
      if (read > 0) {
        std::memmove(buffer_.data(), buffer_.data() + read, filled - read);
        filled -= read;
        read = 0;
      }
      // The request goes as fast as the worker takes it, the file's descriptor with its first
      // bytes.
      while (!unsent.empty()) {
        const ssize_t sent = SendPassing(fd_, unsent, passed, MSG_DONTWAIT);
        if (sent > 0) {
          unsent.remove_prefix(static_cast<size_t>(sent));
          passed = -1;
          if (unsent.empty()) reply.clear();
        } else if (sent < 0 && errno == EINTR) {
          continue;
        } else if (sent < 0 && errno == EAGAIN) {
          break;
        } else {
          // The worker had gone before the request reached it.
          taken = answered > 0;
          return Ended();
        }
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        Kill();
        return {TWorkerStop::Timeout, {}};
      }
      if (now >= nextWatch) {
        TUsage usage;
        if (!ReadUsage(usage)) return Ended();
        if (usage.CpuMillis > cpuBound || usage.ResidentBytes > memoryBound)
          return KilledForLimit();
        if (usage.CpuMillis != lastCpu) {
          lastCpu = usage.CpuMillis;
          lastProgress = now;
        } else if (now - lastProgress >= stallBound) {
          Kill();
          return {TWorkerStop::Stalled, {}};
        }
        nextWatch = now + watch;
      }
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, nextWatch) - now)
              .count();
      pollfd pollers[2] = {{fd_, static_cast<short>(POLLIN | (unsent.empty() ? 0 : POLLOUT)), 0},
                           {stop ? stop->Fd() : -1, POLLIN, 0}};
      const int ready = poll(pollers, 2, static_cast<int>(std::max<int64_t>(wait, 1)));
      if (ready < 0 && errno != EINTR) return Ended();
      if (stop && stop->Stopped()) {
        Kill();
        return {TWorkerStop::ByCaller, {}};
      }
      const pollfd& poller = pollers[0];
      if (ready <= 0 || !(poller.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // Room for a large read; the buffer keeps its size from one request to the next.
      constexpr size_t kChunk = size_t{256} << 10;
      if (buffer_.size() - filled < kChunk) buffer_.resize(filled + kChunk);
      const ssize_t got = recv(fd_, buffer_.data() + filled, buffer_.size() - filled, 0);
      if (got > 0) {
        filled += static_cast<size_t>(got);
        lastProgress = std::chrono::steady_clock::now();
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // A worker that ends with bytes of the request still unread leaves its reset, not its
        // end, to this side: it never took the request up.
        taken = !(got < 0 && errno == ECONNRESET && answered == 0);
        return Ended();
      }
    }
  }

  // The pool's answer to a worker's FontRequest: the program of the installed font of the family,
  // read here, where files may be opened. A reading asks for a few families at most; past
  // kMaxFontRequests it is answered as if none were installed.
  static std::string FontAnswer(const UString& family, int asked) {
    constexpr int kMaxFontRequests = 256;
    std::optional<std::vector<uint8_t>> font;
    if (asked <= kMaxFontRequests && family.size() <= kMaxFontFamilyUnits)
      font = InstalledFontData(family);
    TFrameWriter frame(TFrame::Font);
    WriteFont(frame, font);
    return frame.Take();
  }

  // How long a worker may take to start.
  static constexpr int kStartSeconds = 60;

 public:
  // Starts the worker (when Spawn did not already) and waits until it says it is ready; answers
  // why it could not start, or nothing.
  UString Start() {
    if (pid_ < 0) {
      if (UString failure = Spawn(); !failure.empty()) return failure;
    }
    // The worker's start (its readers registered) is charged to no request: the limits of the
    // first count from what it holds once it says it is ready.
    timeval wait{kStartSeconds, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string frame;
    if (!ReceiveFrame(fd_, frame) || frame != std::string(1, static_cast<char>(TFrame::Ready))) {
      const std::string ended = Kill();
      return u"it did not start: " + Utf8ToUtf16(ended);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    ready_ = true;
    startTook_ = std::chrono::steady_clock::now() - spawnedAt_;
    return {};
  }

  // Starts the worker process (worker/WorkerProcess.h) without waiting for it to be ready;
  // answers why it could not be started, or nothing.
  UString Spawn() {
    const auto spawning = std::chrono::steady_clock::now();
    TWorkerProcess started;
    if (const int failed = StartWorkerProcess(command_, pool_.loadLibraries_.load(), started);
        failed != 0)
      return Utf8ToUtf16(std::strerror(failed));
    fd_ = started.Socket;
    pid_ = started.Pid;
    ready_ = false;
    answers_ = 0;
    spawnedAt_ = spawning;
    return {};
  }

 private:
  // What a frame of the answer takes in this process once taken: its bytes, and for lines a
  // string for each line its count names.
  static int64_t HeldFor(std::string_view frame) {
    int64_t held = 4 + static_cast<int64_t>(frame.size());
    if (frame.size() >= 5 && static_cast<TFrame>(frame[0]) == TFrame::Lines) {
      uint32_t count;
      std::memcpy(&count, frame.data() + 1, 4);
      held += int64_t{count} * static_cast<int64_t>(sizeof(UString));
    }
    return held;
  }

  // The worker's processor time and resident memory, from /proc; false when it is gone or has
  // ended and is not yet waited for. Read at every request and every watch, so without streams.
  bool ReadUsage(TUsage& usage) const {
    const std::string path = "/proc/" + std::to_string(pid_.load()) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char bytes[1024];
    ssize_t size;
    while ((size = ::read(fd, bytes, sizeof bytes - 1)) < 0 && errno == EINTR) {
    }
    close(fd);
    if (size <= 0) return false;
    const std::string_view line(bytes, static_cast<size_t>(size));
    // The fields after the program's name, which stands in parentheses and may hold anything.
    const size_t name = line.rfind(')');
    if (name == std::string_view::npos) return false;
    std::string_view rest = line.substr(name + 1);
    int64_t user = 0, system = 0, pages = 0;
    for (int index = 0; index <= 21; ++index) {
      const size_t start = rest.find_first_not_of(' ');
      if (start == std::string_view::npos) return false;
      rest.remove_prefix(start);
      const std::string_view field = rest.substr(0, rest.find(' '));
      rest.remove_prefix(field.size());
      if (index == 0 && (field == "Z" || field == "X")) return false;
      int64_t* value = index == 11 ? &user : index == 12 ? &system : index == 21 ? &pages : nullptr;
      if (value &&
          std::from_chars(field.data(), field.data() + field.size(), *value).ec != std::errc())
        return false;
    }
    static const int64_t ticks = sysconf(_SC_CLK_TCK);
    static const int64_t pageSize = sysconf(_SC_PAGESIZE);
    usage.CpuMillis = (user + system) * 1000 / ticks;
    usage.ResidentBytes = pages * pageSize;
    return true;
  }

  TOutcome KilledForLimit() {
    Kill();
    return {TWorkerStop::Limit, {}};
  }
  TOutcome Unreadable() {
    Kill();
    return {TWorkerStop::Stopped, u"it sent what cannot be read"};
  }
  // The worker closed its socket or went away: how it ended.
  TOutcome Ended() { return {TWorkerStop::Stopped, Utf8ToUtf16(Kill())}; }

  // Ends the worker (a worker that ended already is only waited for); answers how it ended.
  std::string Kill() {
    const pid_t pid = pid_.load();
    if (pid < 0) return {};
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(fd_);
    fd_ = -1;
    pid_ = -1;
    ready_ = false;
    if (WIFSIGNALED(status)) return SignalName(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }

  TReaderPool& pool_;
  const std::vector<std::string>& command_;
  std::atomic<pid_t> pid_{-1};
  bool ready_ = false;  // said it is ready
  std::chrono::steady_clock::time_point spawnedAt_;
  std::chrono::steady_clock::duration startTook_{};  // from its spawn until it was ready
  std::chrono::steady_clock::duration requestTook_{};
  int64_t requestBytes_ = 0;
  bool requestWarm_ = false;
  bool requestSettled_ = false;
  int answers_ = 0;  // since it started
  // The answers a new worker gives before its times stand for the work (see RequestSettled).
  static constexpr int kSettlingAnswers = 3;
  int fd_ = -1;
  std::string buffer_;
};

class TReaderPool::TLease {
 public:
  explicit TLease(TReaderPool& pool) : pool_(pool), worker_(pool.Take()) {}
  ~TLease() { pool_.Give(std::move(worker_)); }
  TLease(const TLease&) = delete;
  TLease& operator=(const TLease&) = delete;
  TWorker* operator->() { return worker_.get(); }

 private:
  TReaderPool& pool_;
  std::unique_ptr<TWorker> worker_;
};

TReaderPool::TReaderPool(std::vector<std::string> command, size_t workers, TWorkerLimits limits)
    : command_(std::move(command)), limits_(limits) {
  for (size_t i = 0; i < std::max<size_t>(workers, 1); ++i) {
    idleWorkers_.push_back(std::make_unique<TWorker>(*this, command_));
    all_.push_back(idleWorkers_.back().get());
  }
}

TReaderPool::~TReaderPool() = default;

// How a request gets a worker, rule by rule (Take; WorthStarting weighs rules 2 to 5):
// 1. A worker that runs and waits goes to the request that has waited longest: requests are
//    served in the order they came, so none waits behind later ones.
// 2. When no worker runs or is being started, one is started.
// 3. Until the first worker is ready, the other requests wait for it.
// 4. A request that has waited for busy workers longer than five starts starts one, however
//    quick the answers so far: a quick document does not wait long behind a slow one.
// 5. Otherwise one more is started only when what is left to read would keep the workers taken
//    busy for longer than five starts each. What is left is reckoned two ways from the answers of
//    workers that had answered before, and the smaller taken: the requests to come at their mean
//    time, and the bytes to come at the time a byte took (the first weighs out a batch of small
//    files after one large one, the second one of large pictures after one small file). Until
//    such an answer comes, it is the time the first request has taken so far, so that one more
//    worker starts only for a long first document.
// A batch of a few small files is so read by one worker, not by as many new ones (starting a
// process costs more than reading a small document, and several starting at once cost each more
// than one alone), and a long batch has every worker running soon after the first answers.
bool TReaderPool::WorthStarting(std::chrono::steady_clock::time_point now,
                                std::chrono::steady_clock::time_point waitingSince,
                                bool runningIdle) const {
  using namespace std::chrono;
  // Rule 2; a worker that runs and waits is the first request's.
  if (leased_ == 0) return !runningIdle;
  // Rule 3.
  if (!firstAnswering_) return false;
  // Rule 4.
  if (now - std::max(waitingSince, *firstAnswering_) > 5 * startCost_) return true;
  // Rule 5.
  duration<double> left = now - *firstAnswering_;
  if (warm_.Answers > 0) {
    const duration<double> took(warm_.Time);
    const double requests = static_cast<double>(
        expected_.Requests >= 0 ? expected_.Requests : static_cast<int64_t>(waiting_.size()));
    left = took / static_cast<double>(warm_.Answers) * requests;
    if (expected_.Bytes >= 0) {
      left = std::min(left, took * (static_cast<double>(expected_.Bytes) /
                                    static_cast<double>(std::max<int64_t>(warm_.Bytes, 1))));
    }
  }
  return left > 5.0 * duration<double>(startCost_) * static_cast<double>(leased_);
}

void TReaderPool::Answering(std::chrono::steady_clock::time_point since, int64_t bytes,
                            std::chrono::steady_clock::duration startTook) {
  std::lock_guard lock(mutex_);
  if (startTook > decltype(startTook)::zero()) startCost_ = startTook;
  if (expected_.Requests > 0) --expected_.Requests;
  if (expected_.Bytes >= 0) expected_.Bytes = std::max<int64_t>(expected_.Bytes - bytes, 0);
  if (!firstAnswering_) firstAnswering_ = since;
}

std::unique_ptr<TReaderPool::TWorker> TReaderPool::Take() {
  std::unique_lock lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  waiting_.insert(ticket);
  const auto waitingSince = std::chrono::steady_clock::now();
  const auto running = [](const std::unique_ptr<TWorker>& w) { return w->Pid() > 0; };
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    auto taken = idleWorkers_.end();
    // Rule 1.
    const auto runningIdle = std::find_if(idleWorkers_.begin(), idleWorkers_.end(), running);
    if (*waiting_.begin() == ticket) taken = runningIdle;
    if (taken == idleWorkers_.end()) {
      const auto stopped = std::find_if_not(idleWorkers_.begin(), idleWorkers_.end(), running);
      if (stopped != idleWorkers_.end() &&
          WorthStarting(now, waitingSince, runningIdle != idleWorkers_.end()))
        taken = stopped;
    }
    if (taken != idleWorkers_.end()) {
      const bool starting = (*taken)->Pid() <= 0;
      std::unique_ptr<TWorker> worker = std::move(*taken);
      idleWorkers_.erase(taken);
      waiting_.erase(ticket);
      ++leased_;
      if (starting && leased_ > 1 && whenStarting_) whenStarting_();
      // The request now first in line may take a worker in turn, and the others weigh starting
      // one more.
      if (!waiting_.empty()) idle_.notify_all();
      return worker;
    }
    // Woken when a worker comes back, and now and then to weigh starting another.
    if (idleWorkers_.empty()) idle_.wait(lock);
    else
      idle_.wait_for(lock, std::max<std::chrono::steady_clock::duration>(
                               startCost_, std::chrono::milliseconds(1)));
  }
}

void TReaderPool::Give(std::unique_ptr<TWorker> worker) {
  {
    std::lock_guard lock(mutex_);
    if (worker->RequestSettled() && worker->RequestTook() > decltype(warm_.Time)::zero()) {
      warm_.Time += worker->RequestTook();
      warm_.Bytes += worker->RequestBytes();
      ++warm_.Answers;
    }
    idleWorkers_.push_back(std::move(worker));
    --leased_;
  }
  idle_.notify_all();
}

void TReaderPool::WhenStarting(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  whenStarting_ = std::move(call);
}

void TReaderPool::Expect(int64_t requests, int64_t bytes) {
  std::lock_guard lock(mutex_);
  expected_ = {requests, bytes};
}

void TReaderPool::StartOne() {
  std::lock_guard lock(mutex_);
  for (const std::unique_ptr<TWorker>& worker : idleWorkers_)
    if (worker->Pid() > 0) return;
  if (leased_ == 0 && !idleWorkers_.empty()) idleWorkers_.front()->Spawn();
}

std::vector<pid_t> TReaderPool::RunningWorkers() {
  std::vector<pid_t> pids;
  std::lock_guard lock(mutex_);
  for (const TWorker* worker : all_)
    if (worker->Pid() > 0) pids.push_back(worker->Pid());
  return pids;
}

TLoadResult TReaderPool::LoadItem(const fs::path& path, const TLoadOptions& options,
                                  TReadingStop* stop) {
  const TOpenedFile file(path);
  TFrameWriter request(TFrame::LoadItem);
  WriteLoadRequest(request, file.Name, options);
  TLoadResult result;
  std::optional<UString> failure;
  const TWorker::TOutcome outcome = TLease(*this)->Run(
      request.Bytes(), file.Fd, file.Size, limits_,
      [&](TFrame kind, TFrameReader& frame) {
        if (kind == TFrame::Lines) {
          ReadLines(frame, result.Lines);
          return false;
        }
        if (kind == TFrame::Failure) {
          failure = ReadFailure(frame);
          return true;
        }
        if (kind != TFrame::LoadResult) throw EProtocol("not a load's answer");
        ReadLoadResult(frame, result);
        return true;
      },
      [&] {
        result = {};
        failure.reset();
      },
      stop);
  if (outcome.Stop == TWorkerStop::None) {
    // A reading that raised in the worker fails as one that raises in item loading does.
    if (failure) {
      result = {};
      result.BaseName = Utf8ToUtf16(path.stem().string());
      result.Message = LoadFailureMessage(path, false);
      result.Reason = std::move(*failure);
    }
    // A failed load gives no lines, whatever the worker sent before it failed; a document of no
    // text keeps its blank lines, as in process.
    if (!result.Ok && !result.NoText) std::vector<UString>().swap(result.Lines);
    return result;
  }
  TLoadResult stopped;
  stopped.BaseName = Utf8ToUtf16(path.stem().string());
  // A reading the user stopped keeps nothing of what it had read.
  if (!HoldsNoText(result.Lines) && outcome.Stop != TWorkerStop::ByCaller) {
    stopped.Ok = true;
    stopped.LinesTaken = true;
    stopped.Lines = std::move(result.Lines);
    stopped.Notice = PartialNotice(outcome.Stop, outcome.Detail);
  } else {
    stopped.Message = LoadFailureMessage(path, false);
    stopped.Reason = WorkerStopReason(outcome.Stop, outcome.Detail);
    // A worker that could not start fails every item alike: that is no item's own failure.
    stopped.ReaderStopped = outcome.Stop != TWorkerStop::NoStart;
  }
  return stopped;
}

TListMetadata TReaderPool::ListMetadata(const fs::path& path) {
  const TDocumentFormat* format = FindDocumentFormat(FileTypeOf(path));
  if (!format || !format->ReadProperties) return {};
  const TOpenedFile file(path);
  TFrameWriter request(TFrame::ListMetadata);
  WriteGivenFile(request, file.Name);
  TListMetadata cells;
  const TWorker::TOutcome outcome = TLease(*this)->Run(request.Bytes(), file.Fd, file.Size, limits_,
                                                       [&](TFrame kind, TFrameReader& frame) {
                                                         if (kind != TFrame::Metadata)
                                                           throw EProtocol("not metadata");
                                                         cells = ReadMetadata(frame);
                                                         return true;
                                                       },
                                                       {});
  return outcome.Stop == TWorkerStop::None ? cells : TListMetadata{};
}

namespace {

// The answer to a request that gives a page's text: lines, then the metadata and notice, or the
// reading's failure.
struct TPageAnswer {
  TPageText Text;
  bool Failed = false;
  UString Failure;

  bool Take(TFrame kind, TFrameReader& frame) {
    switch (kind) {
      case TFrame::Lines: ReadLines(frame, Text.Lines); return false;
      case TFrame::PageResult: ReadPageResult(frame, Text); return true;
      case TFrame::Failure:
        Failed = true;
        Failure = ReadFailure(frame);
        return true;
      default: throw EProtocol("not a page's answer");
    }
  }
};

}  // namespace

// Runs a request answered with a page's text.
static TPageText PageAnswerOf(TWorkerStop stop, const UString& detail, TPageAnswer answer) {
  if (stop == TWorkerStop::None) {
    if (answer.Failed) throw EHtException(answer.Failure);
    return std::move(answer.Text);
  }
  if (HoldsNoText(answer.Text.Lines)) throw EHtException(WorkerStopReason(stop, detail));
  TPageText partial;
  partial.Lines = std::move(answer.Text.Lines);
  partial.Notice = PartialNotice(stop, detail);
  return partial;
}

TPageText TReaderPool::DownloadedPdf(std::span<const uint8_t> bytes,
                                     const TPdfWalkOptions& options) {
  TFrameWriter request(TFrame::DownloadedPdf);
  WritePdfRequest(request, bytes, options);
  TPageAnswer answer;
  const TWorker::TOutcome outcome = TLease(*this)->Run(
      request.Bytes(), -1, static_cast<int64_t>(bytes.size()), limits_,
      [&](TFrame kind, TFrameReader& frame) { return answer.Take(kind, frame); },
      [&] { answer = {}; });
  return PageAnswerOf(outcome.Stop, outcome.Detail, std::move(answer));
}

TPageText TReaderPool::PageText(UStringView html, UStringView domain, const TWebSkipKeys& blocked,
                                int64_t maxChars) {
  TFrameWriter request(TFrame::PageText);
  WritePageRequest(request, html, domain, blocked, maxChars);
  TPageAnswer answer;
  const TWorker::TOutcome outcome = TLease(*this)->Run(
      request.Bytes(), -1, static_cast<int64_t>(html.size()), limits_,
      [&](TFrame kind, TFrameReader& frame) { return answer.Take(kind, frame); },
      [&] { answer = {}; });
  return PageAnswerOf(outcome.Stop, outcome.Detail, std::move(answer));
}

std::vector<TSheet> TReaderPool::Workbook(const fs::path& path) {
  const TOpenedFile file(path);
  TFrameWriter request(TFrame::Workbook);
  WriteGivenFile(request, file.Name);
  std::vector<TSheet> sheets;
  std::optional<UString> failure;
  const TWorker::TOutcome outcome = TLease(*this)->Run(
      request.Bytes(), file.Fd, file.Size, limits_,
      [&](TFrame kind, TFrameReader& frame) {
        switch (kind) {
          case TFrame::Sheet: sheets.push_back(ReadSheet(frame)); return false;
          case TFrame::SheetsEnd: return true;
          case TFrame::Failure: failure = ReadFailure(frame); return true;
          default: throw EProtocol("not a workbook's answer");
        }
      },
      [&] {
        sheets.clear();
        failure.reset();
      });
  if (outcome.Stop != TWorkerStop::None)
    throw EHtException(WorkerStopReason(outcome.Stop, outcome.Detail));
  if (failure) throw EHtException(*failure);
  return sheets;
}

TSitemapLocs TReaderPool::SitemapLocs(std::span<const uint8_t> bytes) {
  TFrameWriter request(TFrame::SitemapLocs);
  WriteSitemapRequest(request, bytes);
  std::vector<UString> lines;
  TSitemapLocs locs;
  std::optional<UString> failure;
  const TWorker::TOutcome outcome = TLease(*this)->Run(
      request.Bytes(), -1, static_cast<int64_t>(bytes.size()), limits_,
      [&](TFrame kind, TFrameReader& frame) {
        switch (kind) {
          case TFrame::Lines: ReadLines(frame, lines); return false;
          case TFrame::SitemapResult:
            locs = ReadSitemapAnswer(frame, std::move(lines));
            return true;
          case TFrame::Failure: failure = ReadFailure(frame); return true;
          default: throw EProtocol("not a site map's answer");
        }
      },
      [&] {
        lines.clear();
        failure.reset();
      });
  if (outcome.Stop == TWorkerStop::None && !failure) return locs;
  // Nothing of a site map whose reading did not end is kept: its answer ends with the split of
  // its lines.
  TSitemapLocs failed;
  if (failure) {
    failed.Error = Utf16ToUtf8(*failure);
  } else {
    failed.Error = Utf16ToUtf8(WorkerStopCause(outcome.Stop, outcome.Detail));
    // A worker that could not start fails every site map alike: that is no site map's own stop.
    failed.ReaderStopped = outcome.Stop != TWorkerStop::NoStart;
  }
  return failed;
}

TReadingStop::TReadingStop() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TReadingStop::~TReadingStop() {
  if (fd_ >= 0) close(fd_);
}

void TReadingStop::Stop() {
  stopped_ = true;
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
}

bool LoadsThroughPool(const fs::path& path) {
  const TDocumentFormat* format = FindDocumentFormat(FileTypeOf(path));
  return format && IsReaderRoad(format->Road);
}

TLoadResult LoadItemThroughPool(TReaderPool& pool, const fs::path& path,
                                const TLoadOptions& options, TReadingStop* stop) {
  if (LoadsThroughPool(path)) return pool.LoadItem(path, options, stop);
  return LoadItemFile(path, options);
}

std::vector<std::string> DefaultReaderCommand() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return {(self.parent_path() / "quorlin-reader").string()};
}
