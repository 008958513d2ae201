// The page of the embedded browser: reports each main-frame navigation as it starts, refuses one
// to an address longer than kMaxWebAddressLength (a link, a redirect, a script) and reports that
// instead, and opens a link that asks for a new window in the same view, for web addresses and
// the blank page only.
#pragma once

#include <QUrl>
#include <QWebEnginePage>

// True for http, https (scheme in any case) and about:blank.
bool OpensInPlace(const QUrl& url);
// True when the address, as it is sent, is longer than kMaxWebAddressLength.
bool IsOverlongAddress(const QUrl& url);

// The address typed into the address bar, with "http://" in front when it starts with neither
// "http://" nor "https://" (in any case).
QString WithWebScheme(const QString& typed);

class TBrowserPage : public QWebEnginePage {
  Q_OBJECT
 public:
  TBrowserPage(QWebEngineProfile* profile, QObject* parent);

 signals:
  void NavigationStarting(const QUrl& url);
  void NavigationRefused(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
