// The corpus folder tree on disk: cleaning a typed folder name, listing, creating and deleting
// corpus and category folders, packing one into a ZIP file, and showing files in the desktop's
// file manager. The file manager sits behind an interface so that tests record what would be
// shown instead of opening windows.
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

// A typed folder name with the characters that file names cannot hold removed (control
// characters and < > : " / \ | ? *), and trailing dots and spaces dropped, which some file
// systems cannot keep. "." and ".." become empty: they name existing folders, not new ones.
QString CleanFolderName(const QString& name);

// Sorted names of the subfolders of `folder` (links to folders included, as the file manager
// shows them).
QStringList SubfolderNames(const QString& folder);

// Removes `folder` with everything in it; links inside are removed, never followed. Errors are
// left for the caller to see in the refreshed lists.
void DeleteFolderTree(const QString& folder);

// Packs every file below `folder` into `zipPath`, named relative to the folder with "/"; links
// are not followed and the ZIP file itself is never packed. A failed pack leaves no partial
// ZIP file; raises EHtOfficeException with the reason.
void ZipFolder(const QString& zipPath, const QString& folder);
