#include "worker/Worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>

#include "worker/ReaderPool.h"
#include "worker/WorkerProcess.h"
#include "worker/WorkerTemplate.h"

using namespace reader_protocol;
using TClock = std::chrono::steady_clock;

UString ReadingEndCause(TReadingEnd stop, UStringView detail) {
  switch (stop) {
    case TReadingEnd::None: break;
    case TReadingEnd::Limit: return u"it needs more work than its size allows";
    case TReadingEnd::Timeout: return u"its reader did not answer in time";
    case TReadingEnd::Stalled: return u"its reader stopped answering";
    case TReadingEnd::ByCaller: return u"stopped by the user";
    case TReadingEnd::Stopped: return u"its reader stopped (" + UString(detail) + u")";
    case TReadingEnd::NoStart: return u"its reader could not be started (" + UString(detail) + u")";
  }
  return {};
}

UString ReadingEndReason(TReadingEnd stop, UStringView detail) {
  if (stop == TReadingEnd::None) return {};
  return u"The document could not be read: " + ReadingEndCause(stop, detail);
}

namespace {

// A descriptor closed with its holder.
class TDescriptor {
 public:
  explicit TDescriptor(int fd = -1) : fd_(fd) {}
  ~TDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The frames a reading's socket brings, each from one process: the reading's, or the template's
// word of how that ended. A frame's length is weighed before any room is made for it, and a
// frame is handed on only while what the answer holds, the frame and what reading it makes stay
// within the answer's bound.
class TIncomingFrames {
 public:
  struct TFrameIn {
    TFrame Kind = TFrame::Ready;
    std::string_view Payload;
    pid_t From = 0;
  };
  enum class TNext { Frame, Wait, Over, Unreadable };

  TIncomingFrames(int fd, int64_t bound) : fd_(fd), bound_(bound) {}

  // The next whole frame received; Over when it would pass the bound, Wait when it is not whole.
  // A frame handed on stays readable until the next call.
  TNext Next(TFrameIn& frame) {
    Release();
    if (filled_ - read_ < 4) return TNext::Wait;
    uint32_t length;
    std::memcpy(&length, buffer_.get() + read_, 4);
    if (length == 0 || length > kMaxFrameBytes) return TNext::Unreadable;
    const int64_t bytes = 4 + int64_t{length};
    if (held_ + bytes > bound_) return TNext::Over;
    if (filled_ - read_ < static_cast<size_t>(bytes)) {
      wanted_ = static_cast<size_t>(bytes);
      return TNext::Wait;
    }
    const std::string_view whole(buffer_.get() + read_ + 4, length);
    frame.Kind = static_cast<TFrame>(whole[0]);
    frame.Payload = whole.substr(1);
    frame.From = from_;
    const int64_t made = MemoryMadeByReading(frame.Kind, frame.Payload);
    if (held_ + bytes + made > bound_) return TNext::Over;
    held_ += made;
    read_ += static_cast<size_t>(bytes);
    return TNext::Frame;
  }

  // Whether bytes past the frames handed on were received.
  bool HoldsMore() const { return filled_ > read_; }

  // Receives what the socket holds now; false at its end or on an error.
  bool Receive() {
    Release();
    constexpr size_t kChunk = size_t{256} << 10;
    // Room for the frame waited for, exactly, or for a chunk.
    const size_t room = std::max(wanted_, read_ + kChunk);
    if (room > capacity_) {
      std::unique_ptr<char[]> larger(new char[room]);
      if (filled_ > read_) std::memcpy(larger.get(), buffer_.get() + read_, filled_ - read_);
      filled_ -= read_;
      wanted_ = wanted_ > read_ ? wanted_ - read_ : 0;
      read_ = 0;
      buffer_ = std::move(larger);
      capacity_ = room;
    }
    // Nothing a reading sends is a descriptor of this process's: any that comes is closed.
    const TReceived got =
        ReceiveWithDescriptors(fd_, {buffer_.get() + filled_, capacity_ - filled_}, MSG_DONTWAIT);
    if (got.Bytes < 0) return errno == EAGAIN;
    if (got.Bytes == 0) return false;
    const pid_t from = got.From;
    // Bytes of another process end the stream of the one before: what it left of a frame is not
    // a frame.
    if (from != from_ && filled_ > read_) {
      std::memmove(buffer_.get() + read_, buffer_.get() + filled_, static_cast<size_t>(got.Bytes));
      filled_ = read_;
      wanted_ = 0;
    }
    from_ = from;
    filled_ += static_cast<size_t>(got.Bytes);
    return true;
  }

 private:
  // Lets go of the frames handed on, and of the room a large one took.
  void Release() {
    if (read_ == 0) return;
    std::memmove(buffer_.get(), buffer_.get() + read_, filled_ - read_);
    filled_ -= read_;
    wanted_ = wanted_ > read_ ? wanted_ - read_ : 0;
    read_ = 0;
    constexpr size_t kKept = size_t{1} << 20;
    if (capacity_ > kKept && filled_ <= kKept / 2) {
      std::unique_ptr<char[]> smaller(new char[kKept]);
      if (filled_ > 0) std::memcpy(smaller.get(), buffer_.get(), filled_);
      buffer_ = std::move(smaller);
      capacity_ = kKept;
    }
  }

  const int fd_;
  const int64_t bound_;
  int64_t held_ = 0;  // what the frames handed on made
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t filled_ = 0;  // bytes of buffer_ received
  size_t read_ = 0;    // of those, bytes handed on
  size_t wanted_ = 0;  // the length of the frame waited for, when it does not fit
  pid_t from_ = -1;    // the process the bytes from read_ on came from
};

// Reads a small /proc file of `pid` into `bytes`; its size, or -1 with errno.
ssize_t ReadProcFile(pid_t pid, const char* name, char (&bytes)[1024]) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t size;
  while ((size = ::read(fd, bytes, sizeof bytes - 1)) < 0 && errno == EINTR) {
  }
  const int error = errno;
  close(fd);
  errno = error;
  return size;
}

}  // namespace

int ReadProcessState(pid_t pid, TProcessState& state) {
  char bytes[1024];
  const ssize_t size = ReadProcFile(pid, "stat", bytes);
  if (size < 0) return errno;
  if (size == 0) return ESRCH;
  const std::string_view line(bytes, static_cast<size_t>(size));
  // The fields after the program's name, which stands in parentheses and may hold anything.
  const size_t name = line.rfind(')');
  if (name == std::string_view::npos) return ESRCH;
  std::string_view rest = line.substr(name + 1);
  int64_t user = 0, system = 0, pages = 0;
  for (int index = 0; index <= 21; ++index) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return ESRCH;
    rest.remove_prefix(start);
    const std::string_view field = rest.substr(0, rest.find(' '));
    rest.remove_prefix(field.size());
    if (index == 0) {
      state.State = field.empty() ? '?' : field[0];
      // Ended, not yet waited for.
      if (state.State == 'Z' || state.State == 'X') return ESRCH;
    }
    int64_t* value = index == 11 ? &user : index == 12 ? &system : index == 21 ? &pages : nullptr;
    if (value &&
        std::from_chars(field.data(), field.data() + field.size(), *value).ec != std::errc())
      return ESRCH;
  }
  static const int64_t ticks = sysconf(_SC_CLK_TCK);
  static const int64_t pageSize = sysconf(_SC_PAGESIZE);
  state.CpuMillis = (user + system) * 1000 / ticks;
  state.ResidentBytes = pages * pageSize;
  state.BytesRead = state.WaitedNanos = -1;
  return 0;
}

void ReadProcessProgress(pid_t pid, TProcessState& state) {
  char bytes[1024];
  if (const ssize_t n = ReadProcFile(pid, "io", bytes); n > 0) {
    const std::string_view io(bytes, static_cast<size_t>(n));
    if (const size_t at = io.find("rchar: "); at != std::string_view::npos) {
      const std::string_view value = io.substr(at + 7);
      std::from_chars(value.data(), value.data() + value.size(), state.BytesRead);
    }
  }
  if (const ssize_t n = ReadProcFile(pid, "schedstat", bytes); n > 0) {
    const std::string_view times(bytes, static_cast<size_t>(n));
    const size_t at = times.find(' ');
    if (at != std::string_view::npos)
      std::from_chars(times.data() + at + 1, times.data() + times.size(), state.WaitedNanos);
  }
}

TReadingWatch::TReadingWatch(const TReadingLimits& limits, int64_t inputSize,
                             std::chrono::steady_clock::time_point start, TWatchNotice* notice)
    : notice_(notice),
      limits_(limits),
      inputSize_(inputSize),
      deadline_(start + std::chrono::milliseconds(limits.DeadlineMillisFor(inputSize))),
      every_(std::chrono::milliseconds(limits.WatchMillis)),
      stall_(std::chrono::milliseconds(limits.StallMillisOrDefault())) {}

void TReadingWatch::Begin(pid_t pid, std::chrono::steady_clock::time_point now) {
  pid_ = pid;
  TProcessState base;
  // A reading quick enough to have ended already is no sign that /proc cannot be read.
  if (const int error = ReadProcessState(pid, base);
      error != 0 && ((error != ENOENT && error != ESRCH) || access("/proc/self/stat", R_OK) != 0))
    notice_ ? notice_->CannotWatch(pid, error) : TWatchNotice().CannotWatch(pid, error);
  ReadProcessProgress(pid, base);
  cpuBound_ = base.CpuMillis + limits_.CpuMillisFor(inputSize_);
  memoryBound_ = base.ResidentBytes + limits_.MemoryBytesFor(inputSize_);
  last_ = base;
  lastProgress_ = now;
  next_ = now + every_;
  // The kernel holds the processor time too, where /proc cannot be read as well: a little past
  // the watch's bound it signals the process (SIGXCPU), and a second later kills it.
  const rlim_t seconds = static_cast<rlim_t>(cpuBound_ / 1000 + 2);
  const rlimit cpu{seconds, seconds + 1};
  prlimit(pid, RLIMIT_CPU, &cpu, nullptr);
}

TReadingEnd TReadingWatch::Check(std::chrono::steady_clock::time_point now) {
  if (now >= deadline_) return TReadingEnd::Timeout;
  if (pid_ <= 0 || now < next_) return TReadingEnd::None;
  next_ = now + every_;
  TProcessState state;
  // Ended (the template's word of how follows), or not to be watched here.
  if (ReadProcessState(pid_, state) != 0) return TReadingEnd::None;
  if (state.CpuMillis > cpuBound_ || state.ResidentBytes > memoryBound_) return TReadingEnd::Limit;
  // Running or waiting to run, waiting on a disk, using the processor, reading, or kept from
  // running: it works. Stopped by a signal, or blocked on nothing that moves, it does not.
  // What it read and how long it waited for a processor are read only when its state and time
  // do not already say it works; otherwise what was last read of them stands.
  const bool stopped = state.State == 'T' || state.State == 't';
  bool works =
      !stopped && (state.State == 'R' || state.State == 'D' || state.CpuMillis != last_.CpuMillis);
  if (!works && !stopped) {
    ReadProcessProgress(pid_, state);
    works = state.BytesRead != last_.BytesRead || state.WaitedNanos != last_.WaitedNanos;
  } else {
    state.BytesRead = last_.BytesRead;
    state.WaitedNanos = last_.WaitedNanos;
  }
  last_ = state;
  if (works) lastProgress_ = now;
  else if (now - lastProgress_ >= stall_) return TReadingEnd::Stalled;
  return TReadingEnd::None;
}

void TWatchNotice::CannotWatch(pid_t pid, int error) {
  // Said once a process on standard error, and once a pool to its owner: a machine without /proc
  // says the same for every reading.
  static std::atomic<bool> said{false};
  const bool say = !said.exchange(true);
  const bool tell = tell_ && !told_.exchange(true);
  if (!say && !tell) return;
  const std::string sentence = "the readers' memory and stalls cannot be watched here: /proc/" +
                               std::to_string(pid) + "/stat cannot be read (" +
                               std::strerror(error) +
                               "); their processor time and the wall clock still bound them";
  if (say) std::cerr << "quorlin: " << sentence << "\n";
  if (tell) tell_(Utf8ToUtf16(sentence));
}

namespace {

// The reading's process, killed by its pidfd where the kernel has them, so that no other process
// that took its id can be hit. It is killed when its holder ends, whatever ended the reading (its
// answer included: a reading that has answered is never left to run), and its pidfd handed to
// `last`, where its place waits for it to be gone.
class TReadingProcess {
 public:
  explicit TReadingProcess(int& last) : last_(last) {}
  ~TReadingProcess() {
    if (pidfd_ >= 0) syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    else if (pid_ > 0) kill(pid_, SIGKILL);
    last_ = pidfd_;
  }
  void Open(pid_t pid) {
    pid_ = pid;
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  }

 private:
  int& last_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// What a reading writes on its standard output and error: a pipe of its own, drained while it
// reads and, once it has ended, of what the pipe still holds (never waited on: a process that
// will not end may hold its end), up to the bound of one reading's output.
class TReadingOutput {
 public:
  explicit TReadingOutput(int fd) : fd_(fd) {}
  ~TReadingOutput() {
    Drain();
    lines_.End();
    if (fd_ >= 0) close(fd_);
  }
  // The descriptor to wait on, -1 once the pipe has ended.
  int Fd() const { return open_ ? fd_ : -1; }
  // Takes what the pipe holds now.
  void Drain() {
    char bytes[4096];
    while (open_) {
      const ssize_t n = read(fd_, bytes, sizeof bytes);
      if (n > 0) lines_.Take(std::string_view(bytes, static_cast<size_t>(n)));
      else if (n < 0 && errno == EINTR) continue;
      else if (n < 0 && errno == EAGAIN) break;
      else open_ = false;
    }
  }

 private:
  const int fd_;
  bool open_ = true;
  TReaderOutput lines_;
};

}  // namespace

TReadingPlace::~TReadingPlace() {
  if (lastReading_ >= 0) close(lastReading_);
}

void TReadingPlace::WaitForLastReading(std::chrono::steady_clock::time_point deadline) {
  if (lastReading_ < 0) return;
  if (!WaitUntilGone(lastReading_, deadline)) SayLeftBehind();
  close(lastReading_);
  lastReading_ = -1;
}

namespace {

using TOutcome = TReadingPlace::TOutcome;

// One reading's run, from its order to its end, in named steps: the frames received (the
// template's word of how the reading ended, the reading's Started, its font requests and its
// answer), the request and the fonts lent sent, and the wait for what comes next under the watch.
// Its members end in this order: the reading's process killed, then what it wrote drained, then
// its socket closed.
class TReadingRun {
 public:
  TReadingRun(int socket, int output, TReadingTemplate& from, int64_t answerBytes,
              TReadingWatch& watch, int& lastReading, std::atomic<pid_t>& running,
              TFontLender& fonts, const TReadingPlace::TCollector& collect, TReadingStop* stop,
              std::string_view request)
      : socket_(socket),
        output_(output),
        incoming_(socket, answerBytes),
        process_(lastReading),
        from_(from),
        watch_(watch),
        running_(running),
        fonts_(fonts),
        collect_(collect),
        stop_(stop),
        unsent_(request) {}

  // Takes what comes until the reading ends, and says how it ended.
  TOutcome Run() {
    for (;;) {
      if (std::optional<TOutcome> end = TakeFrames()) return *end;
      SendRequest();
      if (std::optional<TOutcome> end = WaitAndReceive()) return *end;
    }
  }

 private:
  static TOutcome Unreadable() { return {TReadingEnd::Stopped, u"it sent what cannot be read"}; }

  // Every whole frame received; the reading's end when one ends it.
  std::optional<TOutcome> TakeFrames() {
    TIncomingFrames::TFrameIn frame;
    for (TIncomingFrames::TNext next;
         (next = incoming_.Next(frame)) != TIncomingFrames::TNext::Wait;) {
      if (next == TIncomingFrames::TNext::Over) return TOutcome{TReadingEnd::Limit, {}};
      if (next == TIncomingFrames::TNext::Unreadable) return Unreadable();
      TFrameReader payload(frame.Payload);
      try {
        if (std::optional<TOutcome> end = TakeFrame(frame, payload)) return end;
      } catch (const EProtocol&) {
        return Unreadable();
      }
    }
    return std::nullopt;
  }

  std::optional<TOutcome> TakeFrame(const TIncomingFrames::TFrameIn& frame, TFrameReader& payload) {
    if (frame.From == from_.Pid()) return TemplateSaidEnded(frame, payload);
    if (reading_ < 0) return Started(frame, payload);
    if (frame.From != reading_) return Unreadable();
    if (frame.Kind == TFrame::FontRequest) return LendFont(payload);
    if (frame.Kind == TFrame::Started || frame.Kind == TFrame::Ended) return Unreadable();
    watch_.Progressed(TClock::now());
    if (!collect_(frame.Kind, payload)) return std::nullopt;
    // Nothing may follow the frame that ends the answer.
    if (incoming_.HoldsMore() || !unsent_.empty()) return Unreadable();
    return TOutcome{};
  }

  // The template's word that the reading's process ended (or could not be made).
  static TOutcome TemplateSaidEnded(const TIncomingFrames::TFrameIn& frame, TFrameReader& payload) {
    if (frame.Kind != TFrame::Ended) return Unreadable();
    const TEnded ended = ReadEnded(payload);
    // The template could make no process (no place, or the system had no room): a new template
    // may.
    if (ended.Error != 0)
      return {TReadingEnd::NoStart, Utf8ToUtf16(std::strerror(ended.Error)), true};
    // The kernel's limit of processor time.
    if (WIFSIGNALED(ended.Status) && WTERMSIG(ended.Status) == SIGXCPU)
      return {TReadingEnd::Limit, {}};
    return {TReadingEnd::Stopped, Utf8ToUtf16(EndedBy(ended.Status))};
  }

  // The reading's first frame: its process, known by the sender's credentials, is watched.
  std::optional<TOutcome> Started(const TIncomingFrames::TFrameIn& frame, TFrameReader& payload) {
    if (frame.Kind != TFrame::Started || frame.From <= 0) return Unreadable();
    ReadStarted(payload);
    reading_ = frame.From;
    process_.Open(reading_);
    running_ = reading_;
    watch_.Begin(reading_, TClock::now());
    return std::nullopt;
  }

  // Asked only once the reading has its whole request, one at a time. Lending is no sign of
  // life: the reading's clock runs on.
  std::optional<TOutcome> LendFont(TFrameReader& payload) {
    constexpr int kMaxFontRequests = 256;
    if (!unsent_.empty()) return Unreadable();
    const UString family = ReadFontRequest(payload);
    lent_ = ++fontsAsked_ <= kMaxFontRequests ? fonts_.Lend(family) : TFontLender::None();
    unsent_ = *lent_;
    return std::nullopt;
  }

  // The request, or the font lent, goes as fast as the reading takes it.
  void SendRequest() {
    while (!unsent_.empty()) {
      const ssize_t sent =
          send(socket_.Get(), unsent_.data(), unsent_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent > 0) {
        unsent_.remove_prefix(static_cast<size_t>(sent));
        if (unsent_.empty()) lent_.reset();
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (sent < 0 && errno == EAGAIN) {
        break;
      } else {
        // The reading ended before it took its request: the template's word of how is read.
        unsent_ = {};
      }
    }
  }

  // Checks the watch, waits for the socket, the caller's stop or the output pipe until the
  // watch's next look, drains the output and receives what came.
  std::optional<TOutcome> WaitAndReceive() {
    const auto now = TClock::now();
    if (const TReadingEnd why = watch_.Check(now); why != TReadingEnd::None)
      return TOutcome{why, {}};
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(watch_.NextCheck() - now).count();
    pollfd pollers[3] = {
        {socket_.Get(), static_cast<short>(POLLIN | (unsent_.empty() ? 0 : POLLOUT)), 0},
        {stop_ ? stop_->Fd() : -1, POLLIN, 0},
        {output_.Fd(), POLLIN, 0}};
    const int ready = poll(pollers, 3, static_cast<int>(std::clamp<int64_t>(wait, 1, 1000)));
    if (pollers[2].revents != 0) output_.Drain();
    if (ready < 0 && errno != EINTR)
      return TOutcome{TReadingEnd::Stopped, Utf8ToUtf16(std::strerror(errno))};
    if (stop_ && stop_->Stopped()) return TOutcome{TReadingEnd::ByCaller, {}};
    if (ready <= 0 || !(pollers[0].revents & (POLLIN | POLLHUP | POLLERR))) return std::nullopt;
    if (incoming_.Receive()) return std::nullopt;
    // Its end without the template's word: the template itself ended, before it made the
    // reading's process (the order was lost with it: the reading may be made again), or with it.
    if (reading_ < 0) return TOutcome{TReadingEnd::NoStart, u"its template ended", true};
    return TOutcome{TReadingEnd::Stopped, u"SIGKILL"};
  }

  const TDescriptor socket_;
  // Drained last: after the reading's process was killed, what it wrote before is all there.
  TReadingOutput output_;
  TIncomingFrames incoming_;
  // Killed when the reading ends, however it ends.
  TReadingProcess process_;
  TReadingTemplate& from_;
  TReadingWatch& watch_;
  std::atomic<pid_t>& running_;
  TFontLender& fonts_;
  const TReadingPlace::TCollector& collect_;
  TReadingStop* const stop_;
  std::string_view unsent_;
  // A font lent, while it is sent; how many the reading asked for.
  std::shared_ptr<const std::string> lent_;
  int fontsAsked_ = 0;
  pid_t reading_ = -1;
};

// The reading's socket, each frame coming with the id of the process that sent it, and its
// output pipe, the caller's ends not blocking: 0, or the errno of why they could not be made.
int MakeReadingEnds(int (&socket)[2], int (&output)[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket) != 0) return errno;
  const int on = 1;
  setsockopt(socket[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  fcntl(socket[0], F_SETFL, fcntl(socket[0], F_GETFL) | O_NONBLOCK);
  if (pipe2(output, O_CLOEXEC) != 0) {
    const int error = errno;
    close(socket[0]);
    close(socket[1]);
    return error;
  }
  fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
  return 0;
}

}  // namespace

TReadingPlace::TOutcome TReadingPlace::Run(TReadingTemplate& from, const std::string& request,
                                           int document, int64_t inputSize,
                                           const TReadingLimits& limits, const TCollector& collect,
                                           TReadingStop* stop) {
  // The last reading's process, killed with its answer, is counted until it is gone: it ends
  // while this reading is made and reads, and is waited for once this one has ended, so that a
  // place holds at most one process besides its reading's and no reading waits for another's exit.
  struct TLast {
    TReadingPlace& Place;
    int Pidfd;
    ~TLast() {
      std::swap(Place.lastReading_, Pidfd);
      Place.WaitForLastReading(TClock::now() + std::chrono::milliseconds(kGoneMillis));
      Place.lastReading_ = Pidfd;
    }
  } last{*this, std::exchange(lastReading_, -1)};
  const auto start = TClock::now();
  struct TTimed {
    TReadingPlace& Place;
    TClock::time_point Start;
    ~TTimed() {
      Place.took_ = TClock::now() - Start;
      Place.pid_ = -1;
    }
  } timed{*this, start};
  // Stopped before it began: nothing was sent.
  if (stop && stop->Stopped()) return {TReadingEnd::ByCaller, {}};
  int socket[2], output[2];
  if (const int error = MakeReadingEnds(socket, output); error != 0)
    return {TReadingEnd::NoStart, Utf8ToUtf16(std::strerror(error))};
  TReadingWatch watch(limits, inputSize, start, &notice_);
  TReadingRun run(socket[0], output[0], from, limits.AnswerBytesFor(inputSize), watch, lastReading_,
                  pid_, fonts_, collect, stop, request);
  const int ordered = from.Fork(socket[1], output[1], document);
  close(socket[1]);
  close(output[1]);
  if (ordered != 0) return {TReadingEnd::NoStart, Utf8ToUtf16(std::strerror(ordered)), true};
  return run.Run();
}
