#include "workspace/WebRequests.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <memory>

#include "platform/Numbers.h"

QString TWebResponse::Message() const {
  QString reason = Error;
  if (reason.isEmpty()) reason = QStringLiteral("The server answered with status %1.").arg(Status);
  return QStringLiteral("There was a problem loading this file.\n\n") + reason;
}

TWebRequests::TWebRequests(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

void TWebRequests::Get(const QUrl& url, const QString& userAgent, qint64 maxBytes,
                       std::function<void(const TWebResponse&)> done) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  if (!userAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
  request.setTransferTimeout(TimeoutMs);
  QNetworkReply* reply = manager_->get(request);
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::downloadProgress, reply,
          [reply, maxBytes, tooLarge](qint64 received, qint64 total) {
            if (*tooLarge || (received <= maxBytes && total <= maxBytes)) return;
            *tooLarge = true;
            reply->abort();
          });
  connect(reply, &QNetworkReply::finished, this, [reply, maxBytes, tooLarge, done] {
    reply->deleteLater();
    TWebResponse response;
    response.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (*tooLarge) {
      const std::string cap = WholeUnitSize(uint64_t(std::max<qint64>(maxBytes, 0)));
      response.Error =
          QStringLiteral("The file is larger than %1.").arg(QString::fromStdString(cap));
    } else if (reply->error() != QNetworkReply::NoError && response.Status == 0) {
      response.Error = reply->errorString();
    } else if (response.Status == 200) {
      response.Body = reply->readAll();
      if (reply->error() != QNetworkReply::NoError) response.Error = reply->errorString();
    }
    done(response);
  });
}
