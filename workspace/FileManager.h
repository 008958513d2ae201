// Showing files in the desktop's file manager, behind an interface so that tests record what
// would be shown instead of opening windows.
#pragma once

#include <QString>
#include <QStringList>

// Shows files in the file manager: the folder of the first path opens with those of the paths
// that lie in that same folder selected.
class IFileManager {
 public:
  virtual ~IFileManager() = default;
  virtual void RevealInFileManager(const QStringList& paths) = 0;
};

// The freedesktop file-manager service over D-Bus ("ShowItems"); without that service the
// folder is opened with the desktop's default handler, selecting nothing.
class TDesktopFileManager : public IFileManager {
 public:
  void RevealInFileManager(const QStringList& paths) override;
};

// The paths of `paths` that lie in the folder of the first one, in order; empty for none.
QStringList PathsInFirstFolder(const QStringList& paths);
