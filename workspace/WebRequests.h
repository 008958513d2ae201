// HTTP GET for the site maps and downloaded PDFs. Redirects are not followed (a redirect is an
// answer like any other status), the user agent is the browser's, a body larger than the cap
// ends the request, and every request ends with exactly one call of its completion, on the UI
// thread, whatever happened.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

struct TWebResponse {
  int Status = 0;   // the HTTP status; 0 without an answer
  QByteArray Body;  // complete only with status 200 and no error
  QString Error;    // what went wrong when there is no answer, or the answer was too large
  bool Ok() const { return Status == 200 && Error.isEmpty(); }
  // "There was a problem loading this file." with the reason after an empty line.
  QString Message() const;
};

class TWebRequests : public QObject {
  Q_OBJECT
 public:
  explicit TWebRequests(QObject* parent = nullptr);

  int TimeoutMs = 30000;
  void Get(const QUrl& url, const QString& userAgent, qint64 maxBytes,
           std::function<void(const TWebResponse&)> done);

 private:
  QNetworkAccessManager* manager_;
};
