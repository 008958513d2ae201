// One reading of the pool (worker/ReaderPool.h): a request sent to a process the template made for
// it alone (worker/WorkerTemplate.h), and the answer that process sends back, taken frame by frame
// while the process is watched. Its parts, each on its own:
// - the incoming frames (TIncomingFrames, in Worker.cpp): what the reading's socket brings, each
//   frame weighed before room is made for it and charged, with what reading it makes, against the
//   answer's bound; which process sent it (the reading's, or the template saying how that ended);
// - the watch (TReadingWatch, in Worker.cpp): the reading's processor time, memory, progress and
//   deadline, and the caller's stop;
// - the font lender (TFontLender): installed fonts read once per pool, lent on the reading's ask.
// A reading that passes a limit, stops, or is stopped by its caller has its process killed; the
// template has ended nothing else.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/UString.h"
#include "worker/ReaderProtocol.h"

class TReadingStop;
class TWorkerTemplate;
struct TWorkerLimits;

// How a reading ended when it did not end with its answer.
enum class TWorkerStop : uint8_t {
  None,      // the answer ended
  Limit,     // killed past a limit: processor time, memory or the answer's size
  Timeout,   // killed at the deadline, the answer not ended
  Stalled,   // killed after using no processor time for the stall bound, the answer not ended
  Stopped,   // ended by itself (a crash, an exit) or sent what cannot be read
  NoStart,   // could not be started
  ByCaller,  // killed because the caller stopped the reading (TReadingStop)
};

// The installed fonts lent to a pool's readings: the program of a family's font is read once
// per pool (the frame that carries it kept), whichever reading asks.
class TFontLender {
 public:
  // The Font frame of the family's installed font (or of none).
  std::shared_ptr<const std::string> Lend(const UString& family);
  // The Font frame of no font (a reading that asked for too many).
  static std::shared_ptr<const std::string> None();

 private:
  std::mutex mutex_;
  std::map<UString, std::shared_ptr<const std::string>> lent_;
  size_t lentBytes_ = 0;
};

class TWorker {
 public:
  struct TOutcome {
    TWorkerStop Stop = TWorkerStop::None;
    UString Detail;
    // The order for a process could not be given: the template had ended.
    bool TemplateEnded = false;
  };
  // Takes each frame of the answer (its kind and payload); true when it ends the answer. Raises
  // EProtocol on a frame the request does not expect.
  using TCollector =
      std::function<bool(reader_protocol::TFrame kind, reader_protocol::TFrameReader& payload)>;

  explicit TWorker(TFontLender& fonts) : fonts_(fonts) {}

  // Reads `request` (with `document`, the descriptor of what it reads, or -1) in a process the
  // template makes for it, handing the answer's frames to `collect` until one ends it.
  TOutcome Run(TWorkerTemplate& from, const std::string& request, int document, int64_t inputSize,
               const TWorkerLimits& limits, const TCollector& collect, TReadingStop* stop);

  // The process reading now (-1 when none is).
  pid_t Pid() const { return pid_.load(); }
  // How long the last reading took, from its order to its end.
  std::chrono::steady_clock::duration Took() const { return took_; }

 private:
  TFontLender& fonts_;
  std::atomic<pid_t> pid_{-1};
  std::chrono::steady_clock::duration took_{};
};

// Why a reading ended before its answer, as a clause: "its reader stopped (SIGSEGV)".
UString WorkerStopCause(TWorkerStop stop, UStringView detail);
// The reason a load or a reading gives when its worker ended before answering: "The document
// could not be read: " and the cause.
UString WorkerStopReason(TWorkerStop stop, UStringView detail);
// How a process ended, from its wait status: "SIGSEGV", "exit status 3".
std::string EndedBy(int status);
