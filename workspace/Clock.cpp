/*
 * Supplies system time as epoch seconds and the local UTC offset at an instant.
 */
#include "workspace/Clock.h"

#include <QDateTime>

int64_t TSystemClock::NowSeconds() const { return QDateTime::currentSecsSinceEpoch(); }

int TSystemClock::OffsetSeconds(int64_t epochSeconds) const {
  return QDateTime::fromSecsSinceEpoch(epochSeconds).offsetFromUtc();
}
