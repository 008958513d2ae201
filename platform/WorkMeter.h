// The work meter: how much memory and work a reader may spend on one document, beside the output
// budget (platform/OutputBudget.h), which counts what it writes. The output budget cannot see work
// that writes nothing — a part copied or decoded again and again, a stack of states that only
// grows — so the meter counts that work where it is done:
// - memory where it is taken: the allocation functions (WorkMeter.cpp replaces the global
//   operator new and delete) charge the bytes allocated, and credit the bytes freed, to the meter
//   of the document whose reading runs on this thread;
// - work in units, counted, not timed, so that where a reading is cut depends on the file alone
//   and never on how busy the machine is: a unit for every check (CheckWork) the readers make at
//   the head of every loop whose count comes from the file and at every charge of the output
//   budget, a unit for every allocation, and a unit for every 4 KB it takes (a block is filled,
//   copied or decoded into, at a cost that grows with its size);
// - processor time of the thread, as a backstop only: its bound lies far above the time the unit
//   bound allows (several times the slowest time a unit took over the documents measured), so it
//   cuts nothing but a loop that works without charging. It does not wait for a loop to charge:
//   while the meter is in place a timer of the thread's processor time marks it run out when the
//   bound passes (and the clock is read every 4096 units besides), so the next check raises,
//   also the check that charges nothing (CheckWorkStop) made in the inner loops of work that is
//   charged once for many steps.
//
// An allocation cannot raise where it is made (destructors and code that must not throw
// allocate too): past a bound the meter only marks itself run out, and the next check raises
// EWorkSpent; every check after it raises again, so a handler of damaged parts that swallowed the
// first cannot keep the reader going. Far past the memory bound (kHardMemoryFactor times it) an
// allocation fails: operator new raises EWorkSpent (not std::bad_alloc, which the handlers of
// damaged parts take as any std::exception), the nothrow forms give null. The reader base catches
// EWorkSpent as it catches EOutputSpent: the document keeps what was written and says that the rest
// was not read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

// The processor time the calling thread has used (not the wall clock: what else the machine does
// does not count). The meter's time bound and the HTML parse deadline count it.
std::chrono::nanoseconds ThreadProcessorTime();

// Raised by a check when the meter has run out. Deliberately no EHtException (as EOutputSpent).
struct EWorkSpent {};

class TWorkMeter {
 public:
  // Past this many times the memory bound an allocation fails (EWorkSpent).
  static constexpr int64_t kHardMemoryFactor = 2;

  TWorkMeter() = default;
  TWorkMeter(const TWorkMeter&) = delete;
  TWorkMeter& operator=(const TWorkMeter&) = delete;

  // A fresh meter (a document's new load): `maxBytes` of memory held at once, `maxUnits` units of
  // work and, as a backstop, `maxNanos` of processor time.
  void Reset(int64_t maxBytes, int64_t maxUnits, int64_t maxNanos);

  // Called by the allocation functions: whether `bytes` more may be taken at all (false past the
  // hard bound), and the bytes taken and given back.
  bool MayAllocate(size_t bytes) const {
    // Held may be below 0 (memory taken before the meter was put in place, given back since).
    const int64_t held = held_ > 0 ? held_ : 0;
    return held <= hardBytes_ && bytes <= static_cast<uint64_t>(hardBytes_ - held);
  }
  void Allocated(size_t bytes) {
    held_ += static_cast<int64_t>(bytes);
    if (held_ > peak_) peak_ = held_;
    if (held_ > maxBytes_) MarkStopped();
    Spend(1 + static_cast<int64_t>(bytes >> kBytesPerUnitShift));
  }
  void Freed(size_t bytes) { held_ -= static_cast<int64_t>(bytes); }

  // Raises EWorkSpent when a bound was passed (or the meter ran out before).
  void Check() {
    Spend(1);
    if (Stopped()) Overrun();
  }
  // Work done outside the allocation functions and the checks (a library's own allocator),
  // charged without a check.
  void Charge(int64_t units) { Spend(units); }
  // A bound was passed: raises EWorkSpent.
  [[noreturn]] void Overrun();
  // As Overrun, without raising: the next check raises.
  void Stop();
  // Run out, and not yet caught by a check (or caught and swallowed).
  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
  // The meter ran out: the output holds what was written before.
  bool Cut() const { return state_ != TState::Reading; }
  // Once, after the meter ran out: a further allowance of both bounds for what closes the output.
  // False when it was given already (or the meter has not run out).
  bool BeginClosing();

  // Memory held now and at most since Reset (bytes allocated less bytes freed while metered), the
  // units of work spent and the processor time used; for the fuzz targets' checks and for
  // measuring.
  // Which load the meter counts: a number no other load of any meter has had.
  uint64_t Load() const { return load_; }
  int64_t HeldBytes() const { return held_; }
  int64_t PeakBytes() const { return peak_; }
  int64_t UsedUnits() const { return units_; }
  int64_t UsedNanos() const;
  // The bounds given to Reset.
  int64_t LimitBytes() const { return limitBytes_; }
  int64_t LimitUnits() const { return limitUnits_; }
  int64_t LimitNanos() const { return limitNanos_; }
  // An allocation failed at the hard bound: no check stopped the reading before it.
  bool Refused() const { return refused_; }
  // Called by the allocation functions when they refuse an allocation; the next check raises.
  void Refuse() {
    refused_ = true;
    Stop();
  }

 private:
  friend class TWorkMeterScope;
  friend struct TMeterTimer;
  enum class TState : uint8_t { Reading, Cut, Closing, Spent };
  // Units between two readings of the clock.
  static constexpr int32_t kUnitsPerClock = 4096;
  // An allocation costs a unit per 4 KB it takes, on top of its own.
  static constexpr int kBytesPerUnitShift = 12;

  void Spend(int64_t units) {
    units_ += units;
    if (units_ > maxUnits_) MarkStopped();
    countdown_ -= units > kUnitsPerClock ? kUnitsPerClock : static_cast<int32_t>(units);
    if (countdown_ <= 0) ReadClock();
  }
  // Also called by the signal handler of the thread's timer: a relaxed store the checks load.
  void MarkStopped() { stop_.store(true, std::memory_order_relaxed); }
  // Reads the processor time and marks the meter run out past its bound.
  void ReadClock();
  // Sets the thread's timer to the processor time left to the bound (none when unbounded).
  void ArmTimer();
  // The meter begins or ends being in place on this thread: its clock runs only in between.
  void Resume();
  void Pause();
  void SetBounds(int64_t maxBytes, int64_t maxUnits, int64_t maxNanos);

  uint64_t load_ = 0;
  int64_t held_ = 0;
  int64_t peak_ = 0;
  int64_t units_ = 0;
  int64_t limitBytes_ = INT64_MAX;  // the bounds given to Reset
  int64_t limitUnits_ = INT64_MAX;
  int64_t limitNanos_ = INT64_MAX;
  int64_t maxBytes_ = INT64_MAX;  // the bounds in force (raised for closing)
  int64_t hardBytes_ = INT64_MAX;
  int64_t maxUnits_ = INT64_MAX;
  int64_t maxNanos_ = INT64_MAX;
  int64_t usedNanos_ = 0;   // processor time of the spans the meter was in place, ended
  int64_t resumedAt_ = -1;  // processor time of the thread when the current span began
  int32_t countdown_ = kUnitsPerClock;
  std::atomic<bool> stop_ = false;
  bool refused_ = false;
  TState state_ = TState::Reading;
};

// The meter charged on this thread while the scope lives. A document read inside another's (an
// embedded object, a picture that is a document of its own) finds the outer meter in place and
// leaves it there: the whole reading shares one meter.
class TWorkMeterScope {
 public:
  explicit TWorkMeterScope(TWorkMeter& meter) : previous_(current_) {
    if (current_ == nullptr) {
      current_ = &meter;
      meter.Resume();
    }
  }
  ~TWorkMeterScope() {
    if (current_ != previous_) {
      if (current_ != nullptr) current_->Pause();
      if (previous_ != nullptr) previous_->Resume();
    }
    current_ = previous_;
  }
  TWorkMeterScope(const TWorkMeterScope&) = delete;
  TWorkMeterScope& operator=(const TWorkMeterScope&) = delete;

  // The meter charged on this thread; null when none is.
  static TWorkMeter* Current() { return current_; }

 protected:
  // Takes whatever meter is in place off this thread while it lives (TUnmeteredWork).
  struct TNone {};
  explicit TWorkMeterScope(TNone) : previous_(current_) {
    if (current_ != nullptr) current_->Pause();
    current_ = nullptr;
  }

 private:
  static constinit thread_local TWorkMeter* current_;
  TWorkMeter* previous_;
};

// Nothing done on this thread is metered while it lives: for the reader base's own bookkeeping
// once the meter has run out (ending the output, adding the notice).
class TUnmeteredWork : public TWorkMeterScope {
 public:
  TUnmeteredWork() : TWorkMeterScope(TNone{}) {}
};

// The check a reader makes at the head of every loop whose count comes from the file: raises
// EWorkSpent when the meter of this thread has run out.
inline void CheckWork() {
  if (TWorkMeter* meter = TWorkMeterScope::Current()) meter->Check();
}

// The check that charges nothing, for the inner steps of work charged once for all of them (the
// codes of a string whose showing was charged): raises EWorkSpent when the meter of this thread
// has run out, the processor time bound included, which its timer marks whether or not anything
// is charged.
inline void CheckWorkStop() {
  if (TWorkMeter* meter = TWorkMeterScope::Current(); meter != nullptr && meter->Stopped())
    meter->Overrun();
}

// While it lives, `onTimeUp` is called on this thread from the signal handler of the meter's
// timer when the meter in place runs out of processor time, after the meter is marked run out:
// for a library that cannot check the meter itself (the HTML parser jumps out of its work). It
// runs in a signal handler: only what is safe there.
class TWorkTimeUpHook {
 public:
  explicit TWorkTimeUpHook(void (*onTimeUp)());
  ~TWorkTimeUpHook();
  TWorkTimeUpHook(const TWorkTimeUpHook&) = delete;
  TWorkTimeUpHook& operator=(const TWorkTimeUpHook&) = delete;

 private:
  void (*previous_)();
};

// The allocation functions' charges, for memory a component keeps to use again rather than give
// back to malloc (HtDocument.cpp's nodes), so that its blocks are charged as theirs are. Whether
// the meter of this thread lets `size` bytes more be taken (past its hard bound it refuses them,
// and the next check raises); a block of malloc's taken or given back, charged or credited with
// its usable size.
bool MayTake(size_t size);
void ChargeTaken(void* block);
void ChargeGiven(void* block);
