#include "workspace/BrowserPage.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include "corpus/ListRules.h"

bool OpensInPlace(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("about") && url.path() == QLatin1String("blank");
}

bool IsOverlongAddress(const QUrl& url) {
  return url.toEncoded().size() > qsizetype(kMaxWebAddressLength);
}

QString WithWebScheme(const QString& typed) {
  if (typed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
      typed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
    return typed;
  return QStringLiteral("http://") + typed;
}

TBrowserPage::TBrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
  // PDF pages open in the browser's own viewer, as a page that completes loading, so that they
  // reach the capture (and from there the download) like any other page.
  settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
  settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            const QUrl url = request.requestedUrl();
            if (OpensInPlace(url)) load(url);
          });
}

bool TBrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  if (!isMainFrame) return true;
  if (IsOverlongAddress(url)) {
    emit NavigationRefused(url);
    return false;
  }
  emit NavigationStarting(url);
  return true;
}
