/*
 * Sends GET requests through one network manager and keeps at most one live reply for each request
 * kind in current_. Whatever happens to a reply ends up as a single TWebResponse passed to its
 * completion. Get cancels the previous reply of the same kind, then gives the new reply a
 * single-shot deadline timer and a size watch. Each of these stores its reason in a shared TEnd
 * before aborting. The finished handler can then tell a size cap, a deadline and a cancel apart
 * from Qt's own transfer timeout.
 */
#include "workspace/WebRequests.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "platform/Numbers.h"

namespace {

// Why a request was ended from this side.
enum class TEnd { None, TooLarge, Deadline, Cancelled };

// Rounds up to whole seconds, never below 1: 1500 ms gives "2" and 0 gives "1".
QString Seconds(int ms) { return QString::number(std::max(1, (ms + 999) / 1000)); }

}  // namespace

QString TWebResponse::Message() const {
  QString reason = Error;
  // With no error text the status becomes the reason, so a 404 reads "The server answered with
  // status 404."
  if (reason.isEmpty()) reason = QStringLiteral("The server answered with status %1.").arg(Status);
  return QStringLiteral("There was a problem loading this file.\n\n") + reason;
}

TWebRequests::TWebRequests(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

bool TWebRequests::Pending(TWebRequestKind kind) const {
  return !current_[static_cast<size_t>(kind)].isNull();
}

void TWebRequests::Cancel(TWebRequestKind kind) {
  QPointer<QNetworkReply>& current = current_[static_cast<size_t>(kind)];
  // The QPointer becomes null once the reply is destroyed. It is cleared before abort so Pending
  // is already false, and the property lets the finished handler report Cancelled.
  if (QNetworkReply* reply = current) {
    current.clear();
    reply->setProperty("cancelled", true);
    reply->abort();
  }
}

void TWebRequests::Get(TWebRequestKind kind, const QUrl& url, const QString& userAgent,
                       qint64 maxBytes, std::function<void(const TWebResponse&)> done,
                       int deadlineMs) {
  // Any older reply of this kind finishes with Cancelled set before the new one starts.
  Cancel(kind);
  QNetworkRequest request(url);
  // A 3xx answer comes back as its own status, with an empty Body, because the body is read only
  // for 200.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  if (!userAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
  // Qt aborts the transfer after TimeoutMs without data, and the reply then finishes with
  // OperationCanceledError.
  request.setTransferTimeout(TimeoutMs);
  QNetworkReply* reply = manager_->get(request);
  current_[static_cast<size_t>(kind)] = reply;
  auto end = std::make_shared<TEnd>(TEnd::None);
  const int deadline = deadlineMs > 0 ? deadlineMs : DeadlineMs;
  // The timer is parented to the reply, so it is destroyed with it.
  auto* clock = new QTimer(reply);
  clock->setSingleShot(true);
  connect(clock, &QTimer::timeout, reply, [reply, end] {
    // Only the first reason to end a request is recorded.
    if (*end != TEnd::None) return;
    *end = TEnd::Deadline;
    reply->abort();
  });
  clock->start(deadline);
  connect(reply, &QNetworkReply::downloadProgress, reply,
          [reply, maxBytes, end](qint64 received, qint64 total) {
            // total is -1 while the size is unknown, so the received byte count alone can trip the
            // cap.
            if (*end != TEnd::None || (received <= maxBytes && total <= maxBytes)) return;
            *end = TEnd::TooLarge;
            reply->abort();
          });
  // Copied here so the message names the silence this request actually ran with.
  const int silence = TimeoutMs;
  connect(reply, &QNetworkReply::finished, this,
          [this, kind, reply, maxBytes, end, deadline, silence, done] {
            // Deleted later rather than at once, because this handler runs inside the reply's own
            // signal.
            reply->deleteLater();
            QPointer<QNetworkReply>& current = current_[static_cast<size_t>(kind)];
            // A newer request of this kind may already occupy the slot, and it must not be
            // cleared.
            if (current == reply) current.clear();
            if (*end == TEnd::None && reply->property("cancelled").toBool()) *end = TEnd::Cancelled;
            TWebResponse response;
            response.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (*end == TEnd::TooLarge) {
              const std::string cap = WholeUnitSize(uint64_t(std::max<qint64>(maxBytes, 0)));
              response.Error =
                  QStringLiteral("The file is larger than %1.").arg(QString::fromStdString(cap));
            } else if (*end == TEnd::Deadline) {
              response.TimedOut = true;
              response.Error = QStringLiteral(
                                   "The server took too long: the answer did not arrive within %1 "
                                   "seconds.")
                                   .arg(Seconds(deadline));
            } else if (*end == TEnd::Cancelled) {
              response.Cancelled = true;
              response.Error = QStringLiteral("The download was stopped.");
            } else if (reply->error() == QNetworkReply::OperationCanceledError) {
              // Only the transfer timeout cancels a request that this side did not end.
              response.TimedOut = true;
              response.Error =
                  QStringLiteral("The server timed out: nothing arrived for %1 seconds.")
                      .arg(Seconds(silence));
            } else if (reply->error() != QNetworkReply::NoError && response.Status == 0) {
              response.Error = reply->errorString();
            } else if (response.Status == 200) {
              response.Body = reply->readAll();
              if (reply->error() != QNetworkReply::NoError) response.Error = reply->errorString();
            }
            // Whatever was received before a timeout or stop is dropped, not passed on as partial
            // data.
            if (response.TimedOut || response.Cancelled) response.Body.clear();
            done(response);
          });
}
