#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

// The process's umask, read without setting it: setting it, even back at once, changes it for
// every thread meanwhile. Only where the system does not tell it is it read the old way.
mode_t CurrentUmask() {
  if (FILE* status = ::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && ::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    ::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Creates the temporary file beside `target`, with the mode the finished file is to have.
int CreateBeside(const std::filesystem::path& target, std::string& temp) {
  // A short name of its own, not the target's name lengthened: a target named as long as the
  // file system allows has room for its temporary file too.
  temp = (target.parent_path() / ".quorlin-XXXXXX").native();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EFileWrite(EFileWrite::TStep::Create, errno);
  // mkstemp creates the file for the owner only; the finished file is an ordinary document. The
  // file replaced is the one of that name: a symbolic link is replaced itself, as the rename
  // does, and its target, wherever it is, is neither written nor asked for its mode.
  struct stat existing {};
  mode_t mode = 0;
  if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    mode = existing.st_mode & 07777;
  else mode = 0666 & ~CurrentUmask();
  ::fchmod(fd, mode);
  return fd;
}

// The temporary file's bytes reach the disk before its name replaces the old file's: after a
// crash the name holds the old file or the new one whole.
void SyncFile(const std::string& temp, int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    throw EFileWrite(EFileWrite::TStep::Write, error);
  }
}

[[noreturn]] void Fail(const std::string& temp, EFileWrite::TStep step, int error) {
  ::unlink(temp.c_str());
  throw EFileWrite(step, error);
}

TFileWriteOutcome MoveIntoPlace(const std::string& temp, const std::filesystem::path& target,
                                TExistingFile existing) {
  if (existing == TExistingFile::Replace) {
    if (::rename(temp.c_str(), target.c_str()) != 0) Fail(temp, EFileWrite::TStep::Move, errno);
    return TFileWriteOutcome::Written;
  }
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return TFileWriteOutcome::Written;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (::link(temp.c_str(), target.c_str()) == 0) {
      ::unlink(temp.c_str());
      return TFileWriteOutcome::Written;
    }
    error = errno;
  }
  ::unlink(temp.c_str());
  if (error == EEXIST) return TFileWriteOutcome::NameTaken;
  throw EFileWrite(EFileWrite::TStep::Move, error);
}

}  // namespace

EFileWrite::EFileWrite(TStep step, int error)
    : std::runtime_error(std::generic_category().message(error)), Step(step), Error(error) {}

TFileWriteOutcome WriteFileBeside(const std::filesystem::path& target, std::string_view bytes,
                                  TExistingFile existing) {
  std::string temp;
  const int fd = CreateBeside(target, temp);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      Fail(temp, EFileWrite::TStep::Write, error);
    }
    done += static_cast<size_t>(wrote);
  }
  SyncFile(temp, fd);
  if (::close(fd) != 0) Fail(temp, EFileWrite::TStep::Write, errno);
  return MoveIntoPlace(temp, target, existing);
}

TFileWriteOutcome WriteFileBeside(const std::filesystem::path& target,
                                  const std::function<void(const std::filesystem::path&)>& write,
                                  TExistingFile existing) {
  std::string temp;
  ::close(CreateBeside(target, temp));
  try {
    write(temp);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(temp, EFileWrite::TStep::Write, errno);
  SyncFile(temp, fd);
  ::close(fd);
  return MoveIntoPlace(temp, target, existing);
}
