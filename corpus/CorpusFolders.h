// The corpus folder tree on disk: cleaning a typed folder name, listing, deleting and packing
// corpus and category folders.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/UString.h"

// A typed folder name with the characters that file names cannot hold removed (control
// characters and < > : " / \ | ? *), and trailing dots and spaces dropped, which some file
// systems cannot keep. "." and ".." become empty: they name existing folders, not new ones.
UString CleanFolderName(UStringView name);

// Sorted names of the subfolders of `folder` (links to folders included, as the file manager
// shows them; hidden folders, whose names start with a dot, left out). Empty when the folder
// cannot be read.
std::vector<UString> SubfolderNames(const std::filesystem::path& folder);

// Removes `folder` with everything in it; links inside are removed, never followed. Errors are
// left for the caller to see in the refreshed lists.
void DeleteFolderTree(const std::filesystem::path& folder);

// Packs every file below `folder` into `zipPath`, named relative to the folder with "/"; links
// are not followed and the ZIP file itself is never packed. A failed pack leaves no partial
// ZIP file; raises EHtOfficeException with the reason.
void ZipFolder(const std::filesystem::path& zipPath, const std::filesystem::path& folder);
