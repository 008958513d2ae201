/*
 * Reads the system wall clock as whole epoch seconds, and gives the local UTC offset at an instant
 * through localtime_r.
 */
#include "corpus/Clock.h"

#include <chrono>
#include <ctime>

int64_t TSystemClock::NowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int TSystemClock::OffsetSeconds(int64_t epochSeconds) const {
  const std::time_t at = static_cast<std::time_t>(epochSeconds);
  std::tm local{};
  // A failed conversion gives an offset of 0, the same as UTC.
  if (!localtime_r(&at, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff);
}
