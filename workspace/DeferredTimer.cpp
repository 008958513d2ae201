/*
 * Turns a QTimer into a deferred call that runs OnTimer once, or on every tick when repeating.
 */
#include "workspace/DeferredTimer.h"

TDeferredTimer::TDeferredTimer(QObject* parent, const QString& name, int intervalMs, bool repeating)
    : QObject(parent), repeating_(repeating) {
  setObjectName(name);
  timer_.setInterval(intervalMs);
  timer_.setSingleShot(false);
  connect(&timer_, &QTimer::timeout, this, &TDeferredTimer::Fire);
}

void TDeferredTimer::SetEnabled(bool on) {
  if (on && !timer_.isActive()) timer_.start();
  else if (!on) timer_.stop();
}

void TDeferredTimer::Fire() {
  // Stopped before the handler runs, so the handler can enable the timer again.
  if (!repeating_) timer_.stop();
  if (OnTimer) OnTimer();
}
