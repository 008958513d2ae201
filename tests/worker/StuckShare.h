// A share whose read never answers, as a dead network share (NFS, SMB, sshfs) leaves a reader: a
// FUSE file system served by a thread of the test's own, spoken to over /dev/fuse, holding one
// file whose lookup, attributes and open are answered and whose reads are not, so that a process
// reading it sleeps in the system, and stays asleep when killed. Ending the share aborts its
// connection: the read fails then, and the process goes.
#pragma once

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace stuck_share {

class TStuckShare {
 public:
  // Mounts the share at `dir` (made), holding the file `name` of `size` bytes. Refused() says
  // why the machine did not let it be mounted (not root, no /dev/fuse, a container's policy).
  TStuckShare(const std::filesystem::path& dir, std::string name, uint64_t size)
      : dir_(dir), name_(std::move(name)), size_(size) {
    std::filesystem::create_directories(dir_);
    fuse_ = open("/dev/fuse", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fuse_ < 0) {
      refused_ = std::string("/dev/fuse: ") + std::strerror(errno);
      return;
    }
    const std::string options = "fd=" + std::to_string(fuse_) +
                                ",rootmode=40000,user_id=" + std::to_string(geteuid()) +
                                ",group_id=" + std::to_string(getegid());
    if (mount("quorlin-stuck", dir_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      refused_ = std::string("mount: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    wake_ = eventfd(0, EFD_CLOEXEC);
    serve_ = std::thread([this] { Serve(); });
  }
  ~TStuckShare() {
    if (serve_.joinable()) {
      const uint64_t one = 1;
      (void)!write(wake_, &one, sizeof one);
      serve_.join();
    }
    // The connection's last descriptor closed aborts it: every read waiting fails.
    if (fuse_ >= 0) close(fuse_);
    if (wake_ >= 0) close(wake_);
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  TStuckShare(const TStuckShare&) = delete;
  TStuckShare& operator=(const TStuckShare&) = delete;

  const std::string& Refused() const { return refused_; }
  std::filesystem::path File() const { return dir_ / name_; }

 private:
  void Reply(const fuse_in_header& in, int error, const void* body = nullptr, size_t size = 0) {
    std::vector<char> out(sizeof(fuse_out_header) + size);
    fuse_out_header header{};
    header.len = static_cast<uint32_t>(out.size());
    header.error = -error;
    header.unique = in.unique;
    std::memcpy(out.data(), &header, sizeof header);
    if (size > 0) std::memcpy(out.data() + sizeof header, body, size);
    (void)!write(fuse_, out.data(), out.size());
  }
  fuse_attr Attributes(uint64_t node) const {
    fuse_attr attr{};
    attr.ino = node;
    attr.nlink = node == FUSE_ROOT_ID ? 2 : 1;
    attr.mode = node == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    attr.size = node == FUSE_ROOT_ID ? 0 : size_;
    attr.blocks = (attr.size + 511) / 512;
    attr.blksize = 4096;
    attr.uid = geteuid();
    attr.gid = getegid();
    return attr;
  }
  void Serve() {
    constexpr uint64_t kFile = 2;
    std::vector<char> buffer(size_t{1} << 20 | 4096);
    for (;;) {
      pollfd pollers[2] = {{fuse_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(pollers, 2, -1) < 0 && errno != EINTR) return;
      if (pollers[1].revents != 0) return;
      const ssize_t n = read(fuse_, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
      if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
      fuse_in_header in;
      std::memcpy(&in, buffer.data(), sizeof in);
      const char* const body = buffer.data() + sizeof in;
      switch (in.opcode) {
        case FUSE_INIT: {
          fuse_init_in asked{};
          const size_t got = static_cast<size_t>(n) - sizeof in;
          std::memcpy(&asked, body, sizeof asked < got ? sizeof asked : got);
          fuse_init_out init{};
          init.major = FUSE_KERNEL_VERSION;
          init.minor =
              asked.minor < FUSE_KERNEL_MINOR_VERSION ? asked.minor : FUSE_KERNEL_MINOR_VERSION;
          init.max_readahead = asked.max_readahead;
          init.max_write = 4096;
          init.max_background = 16;
          init.congestion_threshold = 12;
          Reply(in, 0, &init, sizeof init);
          break;
        }
        case FUSE_LOOKUP: {
          if (in.nodeid != FUSE_ROOT_ID || name_ != body) {
            Reply(in, ENOENT);
            break;
          }
          fuse_entry_out entry{};
          entry.nodeid = kFile;
          entry.attr = Attributes(kFile);
          Reply(in, 0, &entry, sizeof entry);
          break;
        }
        case FUSE_GETATTR: {
          fuse_attr_out attr{};
          attr.attr = Attributes(in.nodeid);
          Reply(in, 0, &attr, sizeof attr);
          break;
        }
        case FUSE_OPEN: {
          // Read directly, each read a request of the reader's own, never the page cache's.
          fuse_open_out opened{};
          opened.fh = 1;
          opened.open_flags = FOPEN_DIRECT_IO;
          Reply(in, 0, &opened, sizeof opened);
          break;
        }
        case FUSE_STATFS: {
          fuse_statfs_out statfs{};
          statfs.st.bsize = statfs.st.frsize = 4096;
          statfs.st.namelen = 255;
          Reply(in, 0, &statfs, sizeof statfs);
          break;
        }
        case FUSE_FLUSH:
        case FUSE_RELEASE: Reply(in, 0); break;
        // Never answered: the reads, and what a killed reader's interrupt asks.
        case FUSE_READ:
        case FUSE_INTERRUPT:
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET: break;
        default: Reply(in, ENOSYS); break;
      }
    }
  }

  const std::filesystem::path dir_;
  const std::string name_;
  const uint64_t size_;
  int fuse_ = -1;
  int wake_ = -1;
  bool mounted_ = false;
  std::string refused_;
  std::thread serve_;
};

}  // namespace stuck_share
