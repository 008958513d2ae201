// HTTP GET for the site maps and downloaded PDFs. Redirects are not followed (a redirect is an
// answer like any other status), the user agent is the browser's, a body larger than the cap
// ends the request, and every request ends with exactly one call of its completion, on the UI
// thread, whatever happened. A request ends when nothing arrives for TimeoutMs (the silence) or
// when the whole answer has not arrived within its deadline; it can be stopped, and a newer
// request of its kind stops it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <array>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

struct TWebResponse {
  int Status = 0;   // the HTTP status; 0 without an answer
  QByteArray Body;  // complete only with status 200 and no error
  QString Error;    // what went wrong when there is no answer, or the answer was too large
  // Stopped by Cancel or by a newer request of its kind: nobody waits for this answer any more.
  bool Cancelled = false;
  bool TimedOut = false;  // the silence or the deadline ended it
  bool Ok() const { return Status == 200 && Error.isEmpty(); }
  // "There was a problem loading this file." with the reason after an empty line.
  QString Message() const;
};

// The requests that stand for one another: a newer one of a kind stops the older.
enum class TWebRequestKind { Sitemap, Pdf };

class TWebRequests : public QObject {
  Q_OBJECT
 public:
  explicit TWebRequests(QObject* parent = nullptr);

  // Longest silence within an answer.
  int TimeoutMs = 30000;
  // Longest time for a whole answer, when the request names none of its own.
  int DeadlineMs = 120000;
  // Starts a request of `kind`, stopping the unfinished one of that kind first. `deadlineMs`
  // above 0 replaces DeadlineMs for this request.
  void Get(TWebRequestKind kind, const QUrl& url, const QString& userAgent, qint64 maxBytes,
           std::function<void(const TWebResponse&)> done, int deadlineMs = 0);
  // Stops the unfinished request of `kind`, if any; its completion runs with Cancelled set.
  void Cancel(TWebRequestKind kind);
  bool Pending(TWebRequestKind kind) const;

 private:
  QNetworkAccessManager* manager_;
  std::array<QPointer<QNetworkReply>, 2> current_;
};
