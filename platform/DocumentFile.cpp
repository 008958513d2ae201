#include "platform/DocumentFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace {

// File systems whose files the kernel makes up as they are read: what they give is the state of
// the system (a process's memory, a device's registers), never a document, and reading one may
// not end or may change something. Magic numbers of <linux/magic.h>; the few it does not hold are
// the kernel's own.
struct TKernelFileSystem {
  uint32_t Magic;
  const char* Name;
};

constexpr uint32_t kConfigFsMagic = 0x62656570;
constexpr uint32_t kFuseControlMagic = 0x65735543;
constexpr uint32_t kMqueueMagic = 0x19800202;

constexpr TKernelFileSystem kKernelFileSystems[] = {
    {PROC_SUPER_MAGIC, "/proc"},
    {SYSFS_MAGIC, "/sys"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {SELINUX_MAGIC, "selinuxfs"},
    {SMACK_MAGIC, "smackfs"},
    {AAFS_MAGIC, "apparmorfs"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {RDTGROUP_SUPER_MAGIC, "resctrl"},
    {BPF_FS_MAGIC, "bpf"},
    {kConfigFsMagic, "configfs"},
    {PSTOREFS_MAGIC, "pstore"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {DEVPTS_SUPER_MAGIC, "devpts"},
    {NSFS_MAGIC, "nsfs"},
    {PIPEFS_MAGIC, "pipefs"},
    {SOCKFS_MAGIC, "sockfs"},
    {ANON_INODE_FS_MAGIC, "anon inodes"},
    {BINFMTFS_MAGIC, "binfmt_misc"},
    {kFuseControlMagic, "fusectl"},
    {HUGETLBFS_MAGIC, "hugetlbfs"},
    {kMqueueMagic, "mqueue"},
    {BINDERFS_SUPER_MAGIC, "binderfs"},
    {BDEVFS_MAGIC, "bdev"},
    {DMA_BUF_MAGIC, "dmabuf"},
    {DEVMEM_MAGIC, "devmem"},
    {SECRETMEM_MAGIC, "secretmem"},
    {USBDEVICE_SUPER_MAGIC, "usbfs"},
    {XENFS_SUPER_MAGIC, "xenfs"},
    {OPENPROM_SUPER_MAGIC, "openpromfs"},
};

constexpr std::string_view kNotADocument = "it is not a document file (";

std::string Refused(std::string_view what) {
  return std::string(kNotADocument) + std::string(what) + ")";
}

// Why a file of the file system `system` is not a document file, or empty.
std::string FileSystemRefusal(const struct statfs& system) {
  const auto magic = static_cast<uint32_t>(system.f_type);
  for (const TKernelFileSystem& kernel : kKernelFileSystems)
    if (kernel.Magic == magic) return Refused(std::string("a file of the kernel's ") + kernel.Name);
  return {};
}

// What a file is, by its descriptor (fd >= 0) or its path; false, errno set, when it cannot be
// told.
bool Describe(int fd, const std::filesystem::path& path, struct stat& info, struct statfs& system) {
  for (;;) {
    const bool told =
        fd >= 0 ? ::fstat(fd, &info) == 0 && ::fstatfs(fd, &system) == 0
                : ::stat(path.c_str(), &info) == 0 && ::statfs(path.c_str(), &system) == 0;
    if (told || errno != EINTR) return told;
  }
}

std::string RefusalOf(const struct stat& info, const struct statfs& system) {
  std::string refusal = DocumentKindRefusal(info);
  return refusal.empty() ? FileSystemRefusal(system) : refusal;
}

}  // namespace

std::string CannotOpenFileMessage(const std::filesystem::path& path, std::string_view reason) {
  return "Cannot open file \"" + path.string() + "\": " + std::string(reason);
}

std::string DocumentKindRefusal(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return Refused("a folder");
  if (S_ISFIFO(info.st_mode)) return Refused("a FIFO");
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return Refused("a device");
  if (S_ISSOCK(info.st_mode)) return Refused("a socket");
  return Refused("not a regular file");
}

TDocumentFile::TDocumentFile(const std::filesystem::path& path) : path_(path) {
  struct stat info {};
  struct statfs system {};
  // What the path names is looked at before it is opened, since opening some kinds does
  // something (a device's driver acts on it) or cannot be done (a socket). One that cannot be
  // looked at is left for the opening to tell why.
  if (Describe(-1, path, info, system)) {
    refusal_ = RefusalOf(info, system);
    if (!refusal_.empty()) return;
  }
  // O_NONBLOCK: a FIFO put in the path's place meanwhile opens at once instead of waiting for a
  // writer. What was opened is what counts, so it is looked at again.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    openError_ = errno;
    return;
  }
  if (!Describe(fd, path, info, system)) openError_ = errno;
  else refusal_ = RefusalOf(info, system);
  if (openError_ != 0 || !refusal_.empty()) {
    ::close(fd);
    return;
  }
  // A regular file is read as any other: the flag that kept the opening from waiting goes.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<int64_t>(info.st_size);
}

TDocumentFile::~TDocumentFile() {
  if (fd_ >= 0) ::close(fd_);
}

int TDocumentFile::Release() { return std::exchange(fd_, -1); }

std::string TDocumentFile::Failure() const {
  if (!refusal_.empty()) return CannotOpenFileMessage(path_, refusal_);
  if (openError_ == 0) return {};
  return CannotOpenFileMessage(path_, std::generic_category().message(openError_));
}
