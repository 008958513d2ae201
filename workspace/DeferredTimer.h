// A timer used as a deferred call: the caller sets Tag (and TagString where text is needed) and
// enables it; when it fires, it disables itself and runs its handler once with those values.
// Only a repeating timer (the clipboard poll) stays enabled across its ticks.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class TDeferredTimer : public QObject {
  Q_OBJECT
 public:
  TDeferredTimer(QObject* parent, const QString& name, int intervalMs, bool repeating = false);

  int Tag = 0;
  QString TagString;
  // Runs on the UI thread after the timer has disabled itself; the owner guards it.
  std::function<void()> OnTimer;

  bool Enabled() const { return timer_.isActive(); }
  // Enabling an enabled timer changes nothing; switching it off and on restarts its interval.
  void SetEnabled(bool on);
  int Interval() const { return timer_.interval(); }
  void SetInterval(int ms) { timer_.setInterval(ms); }

 private:
  void Fire();
  QTimer timer_;
  bool repeating_;
};
