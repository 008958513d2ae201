// The meter and the allocation functions that charge it. They live in one object file on
// purpose: whatever program can put a meter in place (a scope referenced by the reader base) links
// this file, and with it the replaced operator new and delete, so no meter goes uncharged.
//
// Every form of operator new allocates with malloc (aligned_alloc for over-aligned types) and
// every operator delete frees with free, so memory allocated in one place and freed in another
// (a library compiled without these definitions, a sanitizer's runtime) still agrees; the size
// charged is malloc_usable_size's, the same on both sides. A thread with no meter in place pays
// one thread-local load and a branch.
#include "platform/WorkMeter.h"

#include <atomic>

#include <malloc.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <new>

constinit thread_local TWorkMeter* TWorkMeterScope::current_ = nullptr;

std::chrono::nanoseconds ThreadProcessorTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

namespace {

int64_t ThreadNanos() { return ThreadProcessorTime().count(); }

int64_t Saturated(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// What the signal handler of the thread's timer reads: the meter the timer is set for (null while
// it is not set), and the hook to call when that meter runs out of time. Plain pointers, so that
// the handler touches no thread-local object that needs construction.
using TTimeUpHook = void (*)();
constinit thread_local TWorkMeter* volatile t_timedMeter = nullptr;
constinit thread_local volatile TTimeUpHook t_onTimeUp = nullptr;

// A real-time signal no other part of the program uses.
int MeterSignal() { return SIGRTMAX - 4; }

// After the first signal, the timer signals again at this interval of processor time while the
// meter stays in place: a signal that came while the meter was being set again is not the last.
constexpr long kTimerRepeatNanos = 10'000'000;

}  // namespace

// The timer of one thread's processor time, made the first time a meter with a time bound is put
// in place on the thread and deleted with the thread.
struct TMeterTimer {
  timer_t Id{};
  bool Made = false;
  bool Failed = false;

  TMeterTimer() = default;
  TMeterTimer(const TMeterTimer&) = delete;
  TMeterTimer& operator=(const TMeterTimer&) = delete;
  ~TMeterTimer() {
    t_timedMeter = nullptr;
    if (Made) timer_delete(Id);
  }

  static void OnSignal(int, siginfo_t* info, void*) {
    if (info->si_code != SI_TIMER) return;
    TWorkMeter* meter = t_timedMeter;
    // A late signal of a timer set for a bound since raised or a meter since taken away.
    if (meter == nullptr || meter->UsedNanos() <= meter->maxNanos_) return;
    meter->MarkStopped();
    if (const TTimeUpHook hook = t_onTimeUp) hook();
  }

  // Whether the timer exists (the system may refuse one: the clock read at the checks remains).
  bool Ready() {
    if (Made || Failed) return Made;
    static const bool installed = [] {
      struct sigaction action {};
      action.sa_sigaction = OnSignal;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&action.sa_mask);
      return sigaction(MeterSignal(), &action, nullptr) == 0;
    }();
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = MeterSignal();
    event._sigev_un._tid = gettid();
    Made = installed && timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &Id) == 0;
    Failed = !Made;
    return Made;
  }

  void Set(TWorkMeter* meter, int64_t nanos) {
    if (!Ready()) return;
    t_timedMeter = meter;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    struct itimerspec when {};
    when.it_value.tv_sec = static_cast<time_t>(nanos / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    when.it_interval.tv_nsec = kTimerRepeatNanos;
    timer_settime(Id, 0, &when, nullptr);
  }

  void Clear() {
    if (t_timedMeter == nullptr) return;
    t_timedMeter = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    struct itimerspec none {};
    timer_settime(Id, 0, &none, nullptr);
  }
};

namespace {

thread_local TMeterTimer t_timer;

}  // namespace

TWorkTimeUpHook::TWorkTimeUpHook(void (*onTimeUp)()) : previous_(t_onTimeUp) {
  t_onTimeUp = onTimeUp;
}

TWorkTimeUpHook::~TWorkTimeUpHook() { t_onTimeUp = previous_; }

void TWorkMeter::Reset(int64_t maxBytes, int64_t maxUnits, int64_t maxNanos) {
  static std::atomic<uint64_t> loads{0};
  load_ = ++loads;
  held_ = 0;
  peak_ = 0;
  units_ = 0;
  limitBytes_ = maxBytes;
  limitUnits_ = maxUnits;
  limitNanos_ = maxNanos;
  const bool inPlace = resumedAt_ >= 0;
  if (inPlace) t_timer.Clear();
  SetBounds(maxBytes, maxUnits, maxNanos);
  usedNanos_ = 0;
  if (inPlace) resumedAt_ = ThreadNanos();
  countdown_ = kUnitsPerClock;
  stop_ = false;
  refused_ = false;
  state_ = TState::Reading;
  if (inPlace) ArmTimer();
}

int64_t TWorkMeter::UsedNanos() const {
  return resumedAt_ < 0 ? usedNanos_ : usedNanos_ + (ThreadNanos() - resumedAt_);
}

void TWorkMeter::ReadClock() {
  countdown_ = kUnitsPerClock;
  if (UsedNanos() > maxNanos_) MarkStopped();
}

void TWorkMeter::ArmTimer() {
  if (maxNanos_ == INT64_MAX) return;
  const int64_t left = maxNanos_ - UsedNanos();
  t_timer.Set(this, left > 0 ? left : 1);
}

void TWorkMeter::Resume() {
  resumedAt_ = ThreadNanos();
  ArmTimer();
}

void TWorkMeter::Pause() {
  t_timer.Clear();
  usedNanos_ = UsedNanos();
  resumedAt_ = -1;
}

void TWorkMeter::SetBounds(int64_t maxBytes, int64_t maxUnits, int64_t maxNanos) {
  maxBytes_ = maxBytes;
  hardBytes_ = maxBytes > INT64_MAX / kHardMemoryFactor ? INT64_MAX : maxBytes * kHardMemoryFactor;
  maxUnits_ = maxUnits;
  maxNanos_ = maxNanos;
}

void TWorkMeter::Stop() {
  // The meter stays run out, so every later check raises.
  MarkStopped();
  if (state_ == TState::Reading) state_ = TState::Cut;
  if (state_ == TState::Closing) state_ = TState::Spent;
}

void TWorkMeter::Overrun() {
  Stop();
  throw EWorkSpent{};
}

bool TWorkMeter::BeginClosing() {
  if (state_ != TState::Cut) return false;
  state_ = TState::Closing;
  const bool inPlace = resumedAt_ >= 0;
  if (inPlace) t_timer.Clear();
  // As much again as the bounds allowed, from here.
  SetBounds(Saturated(held_ > 0 ? held_ : 0, limitBytes_), Saturated(units_, limitUnits_),
            Saturated(UsedNanos(), limitNanos_));
  countdown_ = kUnitsPerClock;
  stop_ = false;
  if (inPlace) ArmTimer();
  return true;
}

// ---- The allocation functions.

bool MayTake(size_t size) {
  TWorkMeter* meter = TWorkMeterScope::Current();
  if (meter != nullptr && !meter->MayAllocate(size)) {
    meter->Refuse();
    return false;
  }
  return true;
}

void ChargeTaken(void* block) {
  if (TWorkMeter* meter = TWorkMeterScope::Current(); meter != nullptr && block != nullptr)
    meter->Allocated(malloc_usable_size(block));
}

void ChargeGiven(void* block) {
  if (TWorkMeter* meter = TWorkMeterScope::Current()) meter->Freed(malloc_usable_size(block));
}

namespace {

// Inlined into each allocation function: the alignment is then known where it is made, and an
// allocation makes one call (malloc's) where nothing is refused.
[[gnu::always_inline]] inline void* Take(size_t size, size_t alignment) {
  if (size == 0) size = 1;
  if (!MayTake(size)) return nullptr;
  void* p;
  if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
    p = std::malloc(size);
  } else {
    // aligned_alloc wants a multiple of the alignment.
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    p = rounded < size ? nullptr : std::aligned_alloc(alignment, rounded);
  }
  ChargeTaken(p);
  return p;
}

[[gnu::always_inline]] inline void* TakeOrThrow(size_t size, size_t alignment) {
  for (;;) {
    if (void* p = Take(size, alignment)) return p;
    // Refused by the meter: the reading is over, without asking the new handler. The meter's own
    // exception, not std::bad_alloc, so that a handler that takes any std::exception for a
    // damaged part (a chapter, a picture) lets it pass to the reader base, which ends the output.
    TWorkMeter* meter = TWorkMeterScope::Current();
    if (meter != nullptr && !meter->MayAllocate(size)) throw EWorkSpent{};
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

[[gnu::always_inline]] inline void Give(void* p) noexcept {
  if (p == nullptr) return;
  ChargeGiven(p);
  std::free(p);
}

constexpr size_t kPlain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void* operator new(size_t size) { return TakeOrThrow(size, kPlain); }
void* operator new[](size_t size) { return TakeOrThrow(size, kPlain); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Take(size, kPlain); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Take(size, kPlain); }
void* operator new(size_t size, std::align_val_t alignment) {
  return TakeOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return TakeOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Take(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Take(size, static_cast<size_t>(alignment));
}

void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Give(p); }
