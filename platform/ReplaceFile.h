// Writing a file beside its final name and moving it into place, so that a failed or abandoned
// write never leaves a half-written file under that name.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

enum class TExistingFile {
  Replace,  // an existing file of that name is replaced
  Keep,     // an existing file of that name is left alone and nothing is written
};

enum class TFileWriteOutcome { Written, NameTaken };

// The step of a failed write, and the system error behind it.
class EFileWrite : public std::runtime_error {
 public:
  enum class TStep { Create, Write, Move };
  EFileWrite(TStep step, int error);
  TStep Step;
  int Error;  // errno value
};

// Writes through a temporary file in the target's folder (".quorlin-XXXXXX"), then renames it onto
// `target`, its bytes synced to the disk first. The new file has the mode of the file it replaces,
// or else the mode a newly created file gets (0666 less the umask). A symbolic link of that name
// is replaced itself, like any file; what it points to is left as it is. The temporary file is
// removed on every failure and when the name is taken (TExistingFile::Keep), in which case
// NameTaken is returned. Throws EFileWrite.
TFileWriteOutcome WriteFileBeside(const std::filesystem::path& target, std::string_view bytes,
                                  TExistingFile existing = TExistingFile::Replace);

// The same for a writer that needs a path: `write` fills the temporary file it is given (created
// empty) and throws on failure; what it throws is passed on after the temporary file is removed.
TFileWriteOutcome WriteFileBeside(const std::filesystem::path& target,
                                  const std::function<void(const std::filesystem::path&)>& write,
                                  TExistingFile existing = TExistingFile::Replace);
