// The page of the embedded browser: reports each main-frame navigation as it starts, refuses one
// to an address longer than kMaxWebAddressLength (a link, a redirect, a script) and reports that
// instead, and opens a link that asks for a new window in the same view, for web addresses and
// the blank page only. What the page asks of the user (its alerts, questions and prompts, a file
// to upload, a user name and password, a permission) never opens a window while Unattended says
// so: it is answered no at once, and told by PageRequestAnswered.
#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <functional>

// True for http, https (scheme in any case) and about:blank.
bool OpensInPlace(const QUrl& url);
// True when the address, as it is sent, is longer than kMaxWebAddressLength.
bool IsOverlongAddress(const QUrl& url);

// The address typed into the address bar, with "http://" in front when it starts with neither
// "http://" nor "https://" (in any case).
QString WithWebScheme(const QString& typed);

// What is told of a page's request that was answered without a window: `what` it asked, with
// the page's own words (quoted, on one line, cut at kQuotedPageWords characters) when it gave any.
inline constexpr qsizetype kQuotedPageWords = 120;
QString PageRequestNote(const QString& what, const QString& pageWords);

class TBrowserPage : public QWebEnginePage {
  Q_OBJECT
 public:
  TBrowserPage(QWebEngineProfile* profile, QObject* parent);
  // True while nobody is there to answer the page (a list run drives the browser). Unset: the
  // page's alerts, questions, prompts and file choosers show as the view shows them.
  std::function<bool()> Unattended;

 signals:
  void NavigationStarting(const QUrl& url);
  void NavigationRefused(const QUrl& url);
  // A request of the page answered without a window, as PageRequestNote words it.
  void PageRequestAnswered(const QString& note);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;

 private:
  bool IsUnattended() const { return Unattended && Unattended(); }
};
