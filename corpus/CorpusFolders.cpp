/*
 * Cleans typed folder names, lists a folder's visible subfolders in sorted order, and removes or
 * zips folder trees. Reading and removing use the error_code overloads of std::filesystem, so a
 * failure ends quietly rather than throwing.
 */
#include "corpus/CorpusFolders.h"

#include <algorithm>
#include <system_error>

#include "platform/ZipPackage.h"

namespace {

// Rejects code units below 32 and nine reserved characters. Every other code unit passes, lone
// surrogates included.
bool AllowedInFileName(char16_t ch) {
  if (ch < 32) return false;
  switch (ch) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*': return false;
    default: return true;
  }
}

}  // namespace

UString CleanFolderName(UStringView name) {
  UString clean;
  for (char16_t ch : name)
    if (AllowedInFileName(ch)) clean += ch;
  while (!clean.empty() && (clean.back() == u'.' || clean.back() == u' ')) clean.pop_back();
  return clean;
}

std::vector<UString> SubfolderNames(const std::filesystem::path& folder) {
  std::vector<UString> names;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  // With the error_code overloads, an unreadable folder or a failed step ends the loop with the
  // names found so far instead of throwing.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().native();
    if (name.empty() || name[0] == '.') continue;
    std::error_code statError;
    // is_directory follows a link, so a link to a folder counts and a dangling link does not.
    if (!std::filesystem::is_directory(it->path(), statError)) continue;
    names.push_back(Utf8ToUtf16(name));
  }
  // std::sort compares UTF-16 code units, so "B" sorts before "a".
  std::sort(names.begin(), names.end());
  return names;
}

void DeleteFolderTree(const std::filesystem::path& folder) {
  std::error_code error;
  // The error from remove_all is dropped, and a partly removed tree stays as it is.
  std::filesystem::remove_all(folder, error);
}

void ZipFolder(const std::filesystem::path& zipPath, const std::filesystem::path& folder) {
  TZipFile::ZipDirectoryContents(zipPath, folder);
}
