/*
 * Implements the corpus folder helpers: names are filtered character by character, subfolders are
 * listed through QDir, and trees are deleted or zipped through std::filesystem paths. Revealing
 * files keeps those in the first path's folder and asks the freedesktop file-manager service on
 * the session D-Bus to select them. Without that service, it opens the folder with the default
 * handler.
 */
#include "workspace/CorpusFolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "platform/ZipPackage.h"

namespace {

// Built from UTF-16 so std::filesystem converts the name to the native encoding.
std::filesystem::path FsPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

bool AllowedInFileName(QChar ch) {
  if (ch.unicode() < 32) return false;
  switch (ch.unicode()) {
    case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|': case u'?':
    case u'*':
      return false;
    default:
      return true;
  }
}

}  // namespace

// Folders are compared as absolute path strings, so [/a/x, /b/y, /a/z] gives [/a/x, /a/z].
QStringList PathsInFirstFolder(const QStringList& paths) {
  QStringList selected;
  if (paths.isEmpty()) return selected;
  const QString folder = QFileInfo(paths.first()).absolutePath();
  for (const QString& path : paths)
    if (QFileInfo(path).absolutePath() == folder) selected << path;
  return selected;
}

void TDesktopFileManager::RevealInFileManager(const QStringList& paths) {
  const QStringList selected = PathsInFirstFolder(paths);
  if (selected.isEmpty()) return;
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  QDBusConnection bus = QDBusConnection::sessionBus();
  // A service that is activatable but not yet running also counts, since the call starts it.
  if (bus.isConnected() && bus.interface() &&
      (bus.interface()->isServiceRegistered(service).value() ||
       bus.interface()->activatableServiceNames().value().contains(service))) {
    QStringList uris;
    for (const QString& path : selected) uris << QUrl::fromLocalFile(path).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service,
        QStringLiteral("ShowItems"));
    call << uris << QString();
    // Waits up to 5000 ms; any reply other than an error counts as shown, and an error falls
    // through to opening the folder.
    if (bus.call(call, QDBus::Block, 5000).type() != QDBusMessage::ErrorMessage) return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(selected.first()).absolutePath()));
}

QString CleanFolderName(const QString& name) {
  QString clean;
  for (QChar ch : name)
    if (AllowedInFileName(ch)) clean += ch;
  while (!clean.isEmpty() && (clean.back() == u'.' || clean.back() == u' ')) clean.chop(1);
  return clean;
}

QStringList SubfolderNames(const QString& folder) {
  return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void DeleteFolderTree(const QString& folder) {
  // The error_code overload keeps a failed removal from throwing, and the error is then ignored.
  std::error_code error;
  std::filesystem::remove_all(FsPath(folder), error);
}

void ZipFolder(const QString& zipPath, const QString& folder) {
  TZipFile::ZipDirectoryContents(FsPath(zipPath), FsPath(folder));
}
