// The wall clock the list reads for its start times and domain waits, behind an interface so
// that tests set the time.
#pragma once

#include <cstdint>

class IClock {
 public:
  virtual ~IClock() = default;
  // Seconds since 1970-01-01 UTC.
  virtual int64_t NowSeconds() const = 0;
  // The local offset from UTC in seconds at that instant.
  virtual int OffsetSeconds(int64_t epochSeconds) const = 0;
};

// The system clock and the local time zone.
class TSystemClock : public IClock {
 public:
  int64_t NowSeconds() const override;
  int OffsetSeconds(int64_t epochSeconds) const override;
};
