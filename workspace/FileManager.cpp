/*
 * Shows files in the desktop's file manager. It keeps only the paths that lie in the folder of the
 * first one, then asks the freedesktop FileManager1 service on the session bus to show them
 * selected. When that service is missing or its call fails, it opens the folder through
 * QDesktopServices instead.
 */
#include "workspace/FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

QStringList PathsInFirstFolder(const QStringList& paths) {
  QStringList selected;
  if (paths.isEmpty()) return selected;
  // Paths are compared by their absolute folder. For example, {"/a/x", "/b/y", "/a/z"} gives
  // {"/a/x", "/a/z"}.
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
  // A service that is only activatable, not yet registered, also counts as present.
  if (bus.isConnected() && bus.interface() &&
      (bus.interface()->isServiceRegistered(service).value() ||
       bus.interface()->activatableServiceNames().value().contains(service))) {
    QStringList uris;
    for (const QString& path : selected) uris << QUrl::fromLocalFile(path).toString();
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                       service, QStringLiteral("ShowItems"));
    // ShowItems takes the list of file URIs and a startup id, which is sent empty.
    call << uris << QString();
    // Waits at most 5000 ms. Any reply that is not an error ends here; an error or a timeout falls
    // through to opening the folder.
    if (bus.call(call, QDBus::Block, 5000).type() != QDBusMessage::ErrorMessage) return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(selected.first()).absolutePath()));
}
