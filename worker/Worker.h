// A pool's place for a reading (TReadingPlace; worker/ReaderPool.h), which runs in the caller's
// process and holds no process of its own: a request sent to a process the template made for
// it alone (worker/WorkerTemplate.h), and the answer that process sends back, taken frame by frame
// while the process is watched. Its parts, each on its own:
// - the incoming frames (TIncomingFrames, in Worker.cpp): what the reading's socket brings, each
//   frame weighed before room is made for it and charged, with what reading it makes, against the
//   answer's bound; which process sent it (the reading's, or the template saying how that ended);
// - the watch (TReadingWatch, in Worker.cpp): the reading's processor time, memory, progress and
//   deadline, and the caller's stop;
// - the run (TReadingRun, in Worker.cpp): one reading from its order to its end, in named steps
//   (the frames taken, Started, a font lent, the request sent, the wait under the watch);
// - the font lender (TFontLender, FontLender.h): installed fonts read once per pool, lent on the
//   reading's ask.
// A reading's process ends with its answer: once the answer has ended, or the reading passed a
// limit, stopped, or was stopped by its caller, its process is killed, and its place waits for it
// to be gone by the end of its next reading (the template ends nothing itself).
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/UString.h"
#include "worker/FontLender.h"
#include "worker/ReaderProtocol.h"

class TReadingStop;
class TReadingTemplate;
struct TReadingLimits;

// How a reading ended when it did not end with its answer.
enum class TReadingEnd : uint8_t {
  None,      // the answer ended
  Limit,     // killed past a limit: processor time, memory or the answer's size
  Timeout,   // killed at the deadline, the answer not ended
  Stalled,   // killed after using no processor time for the stall bound, the answer not ended
  Stopped,   // ended by itself (a crash, an exit) or sent what cannot be read
  NoStart,   // could not be started
  ByCaller,  // killed because the caller stopped the reading (TReadingStop)
};

// What /proc says of a process: its processor time, resident memory and state ('R' running or
// waiting to run, 'S' sleeping, 'D' waiting on a disk, 'T' stopped…), the bytes it has read and
// how long it has waited for a processor (-1 where /proc does not tell).
struct TProcessState {
  int64_t CpuMillis = 0;
  int64_t ResidentBytes = 0;
  char State = '?';
  int64_t BytesRead = -1;
  int64_t WaitedNanos = -1;
};
// Reads its processor time, memory and state (`/proc/PID/stat`); 0, or the errno of why not (ESRCH
// once the process has ended). BytesRead and WaitedNanos are left -1.
int ReadProcessState(pid_t pid, TProcessState& state);
// Reads what it has read and how long it has waited for a processor (`/proc/PID/io`,
// `/proc/PID/schedstat`), where /proc tells.
void ReadProcessProgress(pid_t pid, TProcessState& state);

// Who hears that a pool's readings cannot be watched on this machine (/proc cannot be read): the
// caller's standard error, once a process, and what the pool's owner gave it (the window, which
// shows it), once a pool, with the sentence without the program's name. The owner's part is called
// on a reading's thread: it must only hand the sentence on, never wait.
class TWatchNotice {
 public:
  using TTell = std::function<void(const UString& sentence)>;
  explicit TWatchNotice(TTell tell = {}) : tell_(std::move(tell)) {}
  // Says why the reading `pid` cannot be watched (`error`, of reading its /proc/PID/stat).
  void CannotWatch(pid_t pid, int error);

 private:
  const TTell tell_;
  std::atomic<bool> told_{false};
};

// The watch over a reading's process: its processor time and memory against their limits, the
// deadline, and whether it has stopped answering. A reading that runs or waits to run, waits on a
// disk, uses the processor, reads, or sends a frame works, however slowly; one stopped by a signal,
// or blocked on nothing that moves, for the stall bound has stopped answering. Where /proc cannot
// be read, the kernel's limit of processor time and the deadline still hold, and `notice` (or
// standard error alone) is told why the rest cannot.
class TReadingWatch {
 public:
  TReadingWatch(const TReadingLimits& limits, int64_t inputSize,
                std::chrono::steady_clock::time_point start, TWatchNotice* notice = nullptr);
  // The reading's process has started: its limits count from what it holds now.
  void Begin(pid_t pid, std::chrono::steady_clock::time_point now);
  // The reading sent a frame of its answer.
  void Progressed(std::chrono::steady_clock::time_point now) { lastProgress_ = now; }
  // Whether the reading must end now, and why.
  TReadingEnd Check(std::chrono::steady_clock::time_point now);
  // When Check has something to look at next.
  std::chrono::steady_clock::time_point NextCheck() const {
    return pid_ > 0 ? std::min(next_, deadline_) : deadline_;
  }

 private:
  TWatchNotice* const notice_;
  const TReadingLimits& limits_;
  const int64_t inputSize_;
  const std::chrono::steady_clock::time_point deadline_;
  const std::chrono::steady_clock::duration every_;
  const std::chrono::steady_clock::duration stall_;
  pid_t pid_ = -1;
  int64_t cpuBound_ = 0, memoryBound_ = 0;
  TProcessState last_;
  std::chrono::steady_clock::time_point lastProgress_, next_;
};

// A pool's place for one reading at a time, in the caller's process: it orders the reading's
// process from the template, sends it its request, lends it fonts, drains its output, watches it
// and takes its answer's frames, and kills it once the reading has ended.
class TReadingPlace {
 public:
  struct TOutcome {
    TReadingEnd Stop = TReadingEnd::None;
    UString Detail;
    // The order for a process could not be carried out: the template had ended, or could make no
    // process (a new template may).
    bool TemplateEnded = false;
  };
  // Takes each frame of the answer (its kind and payload); true when it ends the answer. Raises
  // EProtocol on a frame the request does not expect.
  using TCollector =
      std::function<bool(reader_protocol::TFrame kind, reader_protocol::TFrameReader& payload)>;

  TReadingPlace(TFontLender& fonts, TWatchNotice& notice) : fonts_(fonts), notice_(notice) {}
  ~TReadingPlace();
  TReadingPlace(const TReadingPlace&) = delete;
  TReadingPlace& operator=(const TReadingPlace&) = delete;

  // Reads `request` (with `document`, the descriptor of what it reads, or -1) in a process the
  // template makes for it, handing the answer's frames to `collect` until one ends it.
  TOutcome Run(TReadingTemplate& from, const std::string& request, int document, int64_t inputSize,
               const TReadingLimits& limits, const TCollector& collect, TReadingStop* stop);

  // The process reading now (-1 when none is).
  pid_t Pid() const { return pid_.load(); }
  // How long the last reading took, from its order to its end.
  std::chrono::steady_clock::duration Took() const { return took_; }
  // Waits until the last reading's process (killed at its end) is gone, until `deadline` at most;
  // one still there then sleeps in the system (in a read the kernel does not interrupt, on a
  // share that does not answer) and is let go of, said once on standard error. Run waits so for the
  // reading before its own, once its own has ended; the pool, when it ends.
  void WaitForLastReading(std::chrono::steady_clock::time_point deadline);

 private:
  TFontLender& fonts_;
  TWatchNotice& notice_;
  // The pidfd of the last reading's process, until it is gone (-1: none, or gone).
  int lastReading_ = -1;
  std::atomic<pid_t> pid_{-1};
  std::chrono::steady_clock::duration took_{};
};

// Why a reading ended before its answer, as a clause: "its reader stopped (SIGSEGV)".
UString ReadingEndCause(TReadingEnd stop, UStringView detail);
// The reason a load or a reading gives when its process ended before answering: "The document
// could not be read: " and the cause.
UString ReadingEndReason(TReadingEnd stop, UStringView detail);
