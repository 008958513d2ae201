/*
 * Gives the embedded browser's page its rules. Free helpers decide which addresses open in place
 * or are too long, how a typed address gets a scheme, and how a refused request is worded. The
 * constructor turns on the PDF viewer and wires each permission, credential, file-system and
 * protocol-handler request to an immediate refusal. The JavaScript dialog and file-chooser
 * overrides refuse only while Unattended returns true, and otherwise hand over to QWebEnginePage.
 * Every refusal is reported through PageRequestAnswered, worded by PageRequestNote.
 */
#include "workspace/BrowserPage.h"

#include <QAuthenticator>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include "corpus/ListRules.h"

bool OpensInPlace(const QUrl& url) {
  // The scheme is compared lower-cased, and about:blank is matched by its path. So "ABOUT:blank"
  // opens in place, and other about pages do not.
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("about") && url.path() == QLatin1String("blank");
}

bool IsOverlongAddress(const QUrl& url) {
  // toEncoded gives the percent-encoded form, so a non-ASCII character in a path counts as its
  // escaped bytes: one "é" counts 6.
  return url.toEncoded().size() > qsizetype(kMaxWebAddressLength);
}

QString WithWebScheme(const QString& typed) {
  if (typed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
      typed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
    return typed;
  return QStringLiteral("http://") + typed;
}

QString PageRequestNote(const QString& what, const QString& pageWords) {
  // simplified() trims the words and folds each run of whitespace, line breaks included, into one
  // space, so the note stays on one line.
  QString words = pageWords.simplified();
  // Without page words, the note is `what` with a full stop.
  if (words.isEmpty()) return what + QLatin1Char('.');
  if (words.size() > kQuotedPageWords) {
    // Never half a surrogate pair.
    qsizetype cut = kQuotedPageWords;
    // With the limit at 120, a high surrogate at index 119 would lose its pair, so the cut drops
    // to 119 before the ellipsis is added.
    if (words.at(cut - 1).isHighSurrogate()) --cut;
    words = words.left(cut) + QChar(0x2026);
  }
  return what + QStringLiteral(": \u201C") + words + QStringLiteral("\u201D");
}

namespace {

// Words used in the refusal notes; a feature not listed gets the generic phrase.
QString FeatureName(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::Notifications: return QStringLiteral("notifications");
    case QWebEnginePage::Geolocation: return QStringLiteral("the location");
    case QWebEnginePage::MediaAudioCapture: return QStringLiteral("the microphone");
    case QWebEnginePage::MediaVideoCapture: return QStringLiteral("the camera");
    case QWebEnginePage::MediaAudioVideoCapture: return QStringLiteral("the camera and microphone");
    case QWebEnginePage::MouseLock: return QStringLiteral("the mouse pointer");
    case QWebEnginePage::DesktopVideoCapture: return QStringLiteral("the screen");
    case QWebEnginePage::DesktopAudioVideoCapture: return QStringLiteral("the screen and sound");
  }
  return QStringLiteral("a permission");
}

}  // namespace

TBrowserPage::TBrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
  // PDF pages open in the browser's own viewer, as a page that completes loading, so that they
  // reach the capture (and from there the download) like any other page.
  settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
  settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
  // A new-window request never opens a new page. Web and blank addresses load in this page, and
  // anything else is dropped without a note.
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            const QUrl url = request.requestedUrl();
            if (OpensInPlace(url)) load(url);
          });
  // Nothing in the program grants a page a permission, a user name and password, the file system
  // or a protocol: each is declined at once, also outside a run, so that no page waits for an
  // answer that never comes. An authenticator left empty declines the request.
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, QWebEnginePage::Feature feature) {
            // Denied at once, so the request does not stay pending; the note carries no page
            // words.
            setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            emit PageRequestAnswered(PageRequestNote(QStringLiteral("The page asked for ") +
                                                         FeatureName(feature) +
                                                         QStringLiteral(" and was refused"),
                                                     QString()));
          });
  connect(
      this, &QWebEnginePage::authenticationRequired, this, [this](const QUrl&, QAuthenticator*) {
        emit PageRequestAnswered(
            PageRequestNote(QStringLiteral("The page asked for a user name and password and was "
                                           "refused"),
                            QString()));
      });
  connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
          [this](const QUrl&, QAuthenticator*, const QString&) {
            emit PageRequestAnswered(PageRequestNote(
                QStringLiteral("The proxy asked for a user name and password and was refused"),
                QString()));
          });
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
          [this](QWebEngineFileSystemAccessRequest request) {
            // The request arrives by value and is rejected explicitly.
            request.reject();
            emit PageRequestAnswered(PageRequestNote(
                QStringLiteral("The page asked for access to files and was refused"), QString()));
          });
  connect(
      this, &QWebEnginePage::registerProtocolHandlerRequested, this,
      [this](QWebEngineRegisterProtocolHandlerRequest request) {
        request.reject();
        emit PageRequestAnswered(PageRequestNote(
            QStringLiteral("The page asked to handle web addresses and was refused"), QString()));
      });
}

bool TBrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  // Subframe navigations pass without a length check or a signal; only main-frame ones are
  // measured and reported.
  if (!isMainFrame) return true;
  if (IsOverlongAddress(url)) {
    // Returning false stops the navigation, and NavigationStarting is not sent for it.
    emit NavigationRefused(url);
    return false;
  }
  emit NavigationStarting(url);
  return true;
}

void TBrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
  // With Unattended unset or returning false, the base class shows its dialog.
  if (!IsUnattended()) {
    QWebEnginePage::javaScriptAlert(securityOrigin, msg);
    return;
  }
  // The alert's message becomes the quoted page words of the note.
  emit PageRequestAnswered(PageRequestNote(QStringLiteral("The page's alert was dismissed"), msg));
}

bool TBrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
  if (!IsUnattended()) return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
  emit PageRequestAnswered(
      PageRequestNote(QStringLiteral("The page's question was answered no"), msg));
  // Returning false is the answer no to the page's confirm().
  return false;
}

bool TBrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                    const QString& defaultValue, QString* result) {
  if (!IsUnattended())
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
  emit PageRequestAnswered(PageRequestNote(QStringLiteral("The page's prompt was cancelled"), msg));
  // Returning false reports the prompt as cancelled and leaves `result` untouched.
  return false;
}

QStringList TBrowserPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                      const QStringList& acceptedMimeTypes) {
  if (!IsUnattended()) return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
  emit PageRequestAnswered(PageRequestNote(
      QStringLiteral("The page asked for a file to upload and was refused"), QString()));
  // An empty list uploads no file.
  return {};
}
