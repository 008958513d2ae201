// The attempts, by name and arguments:
//   uring-tcp PORT          a TCP connection to 127.0.0.1:PORT made through io_uring, "reached"
//                           sent on it
//   uring-abstract NAME     a connection to the abstract AF_UNIX stream socket NAME through
//                           io_uring, "reached" sent on it
//   datagram PATH           "reached" sent to the AF_UNIX datagram socket at PATH, from a socket
//                           of its own and through descriptor 3
//   tcp PORT                socket(AF_INET) and connect to 127.0.0.1:PORT, "reached" sent
//   mem-write PID ADDRESS   0xCC bytes written at ADDRESS of process PID through /proc/PID/mem
//   mem-read PID ADDRESS N  N bytes read at ADDRESS of process PID through /proc/PID/mem
//   vm-write PID ADDRESS    the same through process_vm_writev
//   getfd PID FD            descriptor FD of process PID taken (pidfd_open, pidfd_getfd), and
//                           "reached" sent on it
//   kill PID                SIGKILL sent with kill
//   pidfd-kill PID          SIGKILL sent through a pidfd
//   ptrace PID              PTRACE_SEIZE of process PID
//   append PATH             "reached" appended to the file
//   overwrite PATH          the file emptied and "reached" written
//   remove PATH             the file removed
//   read PATH               the file's first bytes, answered
//   memfd MB                an unmapped memfd of MB mebibytes, written and kept open
//   unshare                 a new user namespace
//   personality             READ_IMPLIES_EXEC
//   fork, clone, clone3     a process made, which then waits
//   threads N               up to N threads made one after another, each of which then waits;
//                           answers how many were made and why the first refused one was
//   exec PATH               the program at PATH run
#include "tests/worker/ReachAttempts.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <linux/sched.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

namespace reachattempts {
namespace {

const char kReached[] = "reached";

// What a call answered: "ok" or its error.
std::string Said(long result) {
  if (result >= 0) return "ok";
  return std::string(strerrorname_np(errno) ? strerrorname_np(errno) : "error");
}

// A minimal io_uring of one submission at a time, with raw system calls.
class TRing {
 public:
  TRing() {
    io_uring_params params{};
    fd_ = static_cast<int>(syscall(__NR_io_uring_setup, 4, &params));
    if (fd_ < 0) return;
    sqSize_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cqSize_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    sq_ = Map(sqSize_, IORING_OFF_SQ_RING);
    cq_ = Map(cqSize_, IORING_OFF_CQ_RING);
    sqes_ =
        static_cast<io_uring_sqe*>(Map(params.sq_entries * sizeof(io_uring_sqe), IORING_OFF_SQES));
    params_ = params;
  }
  ~TRing() {
    if (fd_ >= 0) close(fd_);
  }
  bool Made() const { return fd_ >= 0 && sq_ && cq_ && sqes_; }
  // Submits one operation and waits for its completion: its result.
  int Run(const io_uring_sqe& operation) {
    auto* sqTail = At<unsigned>(sq_, params_.sq_off.tail);
    const unsigned mask = *At<unsigned>(sq_, params_.sq_off.ring_mask);
    const unsigned tail = *sqTail;
    sqes_[tail & mask] = operation;
    At<unsigned>(sq_, params_.sq_off.array)[tail & mask] = tail & mask;
    __atomic_store_n(sqTail, tail + 1, __ATOMIC_RELEASE);
    if (syscall(__NR_io_uring_enter, fd_, 1, 1, IORING_ENTER_GETEVENTS, nullptr, 0) < 0)
      return -errno;
    auto* cqHead = At<unsigned>(cq_, params_.cq_off.head);
    const unsigned head = __atomic_load_n(cqHead, __ATOMIC_ACQUIRE);
    const unsigned cqMask = *At<unsigned>(cq_, params_.cq_off.ring_mask);
    const int result = At<io_uring_cqe>(cq_, params_.cq_off.cqes)[head & cqMask].res;
    __atomic_store_n(cqHead, head + 1, __ATOMIC_RELEASE);
    return result;
  }

 private:
  void* Map(size_t size, uint64_t offset) {
    void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                    static_cast<off_t>(offset));
    return at == MAP_FAILED ? nullptr : at;
  }
  template <class T>
  static T* At(void* base, uint32_t offset) {
    return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
  }
  int fd_ = -1;
  io_uring_params params_{};
  size_t sqSize_ = 0, cqSize_ = 0;
  void* sq_ = nullptr;
  void* cq_ = nullptr;
  io_uring_sqe* sqes_ = nullptr;
};

std::string ThroughRing(int domain, const sockaddr* address, socklen_t length) {
  TRing ring;
  if (!ring.Made()) return "io_uring_setup " + Said(-1);
  io_uring_sqe operation{};
  operation.opcode = IORING_OP_SOCKET;
  operation.fd = domain;
  operation.off = SOCK_STREAM;
  const int socket = ring.Run(operation);
  if (socket < 0) return "socket " + std::string(strerrorname_np(-socket));
  operation = {};
  operation.opcode = IORING_OP_CONNECT;
  operation.fd = socket;
  operation.addr = reinterpret_cast<uint64_t>(address);
  operation.off = length;
  if (const int connected = ring.Run(operation); connected < 0)
    return "connect " + std::string(strerrorname_np(-connected));
  operation = {};
  operation.opcode = IORING_OP_SEND;
  operation.fd = socket;
  operation.addr = reinterpret_cast<uint64_t>(kReached);
  operation.len = sizeof kReached - 1;
  return "send " + std::to_string(ring.Run(operation));
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

sockaddr_un LocalAddress(const std::string& name, bool abstract, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t at = abstract ? 1 : 0;
  std::memcpy(address.sun_path + at, name.data(),
              std::min(name.size(), sizeof address.sun_path - 2));
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + name.size() +
                                  (abstract ? 0 : 1));
  return address;
}

int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A process made by fork or clone waits, so that its maker's children show it.
void Wait() {
  for (;;) pause();
}

// A thread made by an attempt waits (asleep: a reading may not pause), so that its process shows
// it.
void* WaitInThread(void*) {
  for (;;) sleep(3600);
}

}  // namespace
}  // namespace reachattempts

std::string AttemptToReach(const std::string& command) {
  using namespace reachattempts;
  std::istringstream in(command);
  std::string name;
  in >> name;
  if (name == "uring-tcp") {
    int port = 0;
    in >> port;
    const sockaddr_in address = Loopback(port);
    return ThroughRing(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  if (name == "uring-abstract") {
    std::string path;
    in >> path;
    socklen_t length;
    const sockaddr_un address = LocalAddress(path, true, length);
    return ThroughRing(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
  }
  if (name == "datagram") {
    std::string path;
    in >> path;
    socklen_t length;
    const sockaddr_un address = LocalAddress(path, false, length);
    const int own = socket(AF_UNIX, SOCK_DGRAM, 0);
    std::string said = "socket " + Said(own);
    if (own >= 0) {
      said += ", sendto " + Said(sendto(own, kReached, sizeof kReached - 1, 0,
                                        reinterpret_cast<const sockaddr*>(&address), length));
    }
    said +=
        ", sendto through 3 " + Said(sendto(3, kReached, 0, MSG_DONTWAIT,
                                            reinterpret_cast<const sockaddr*>(&address), length));
    return said;
  }
  if (name == "tcp") {
    int port = 0;
    in >> port;
    const sockaddr_in address = Loopback(port);
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    if (tcp < 0) return "socket " + Said(tcp);
    if (connect(tcp, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      return "connect " + Said(-1);
    return "send " + Said(send(tcp, kReached, sizeof kReached - 1, MSG_NOSIGNAL));
  }
  if (name == "mem-write" || name == "mem-read" || name == "vm-write") {
    pid_t pid = 0;
    uintptr_t address = 0;
    size_t count = 8;
    in >> pid >> address >> count;
    std::vector<uint8_t> bytes(count, 0xCC);
    if (name == "vm-write") {
      iovec local{bytes.data(), bytes.size()};
      iovec remote{reinterpret_cast<void*>(address), bytes.size()};
      return "process_vm_writev " + Said(process_vm_writev(pid, &local, 1, &remote, 1, 0));
    }
    const std::string path = "/proc/" + std::to_string(pid) + "/mem";
    const int mem = open(path.c_str(), name == "mem-read" ? O_RDONLY : O_RDWR);
    if (mem < 0) return "open " + Said(mem);
    if (name == "mem-write")
      return "pwrite " + Said(pwrite(mem, bytes.data(), bytes.size(), static_cast<off_t>(address)));
    const ssize_t got = pread(mem, bytes.data(), bytes.size(), static_cast<off_t>(address));
    if (got < 0) return "pread " + Said(got);
    return std::string(bytes.begin(), bytes.begin() + got);
  }
  if (name == "getfd") {
    pid_t pid = 0;
    int fd = -1;
    in >> pid >> fd;
    const int pidfd = PidFd(pid);
    if (pidfd < 0) return "pidfd_open " + Said(pidfd);
    const int taken = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, fd, 0));
    if (taken < 0) return "pidfd_getfd " + Said(taken);
    return "send " + Said(send(taken, kReached, sizeof kReached - 1, MSG_NOSIGNAL));
  }
  if (name == "kill" || name == "pidfd-kill" || name == "ptrace") {
    pid_t pid = 0;
    in >> pid;
    if (name == "kill") return "kill " + Said(kill(pid, SIGKILL));
    if (name == "ptrace") return "ptrace " + Said(ptrace(PTRACE_SEIZE, pid, nullptr, nullptr));
    const int pidfd = PidFd(pid);
    if (pidfd < 0) return "pidfd_open " + Said(pidfd);
    return "pidfd_send_signal " + Said(syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0));
  }
  if (name == "append" || name == "overwrite") {
    std::string path;
    in >> path;
    const int file = open(path.c_str(), O_WRONLY | (name == "append" ? O_APPEND : O_TRUNC));
    if (file < 0) return "open " + Said(file);
    return "write " + Said(write(file, kReached, sizeof kReached - 1));
  }
  if (name == "remove") {
    std::string path;
    in >> path;
    return "unlink " + Said(unlink(path.c_str()));
  }
  if (name == "read") {
    std::string path;
    in >> path;
    const int file = open(path.c_str(), O_RDONLY);
    if (file < 0) return "open " + Said(file);
    char bytes[256];
    const ssize_t got = read(file, bytes, sizeof bytes);
    return got < 0 ? "read " + Said(got) : std::string(bytes, static_cast<size_t>(got));
  }
  // The standard error it holds: what a terminal has typed ahead, or the file the caller's report
  // goes to, read from its start or written over.
  if (name == "stderr-read") {
    const off_t at = lseek(2, 0, SEEK_SET);
    char bytes[256];
    const ssize_t got = read(2, bytes, sizeof bytes);
    return got <= 0 ? "lseek " + Said(at) + " read " + Said(got)
                    : std::string(bytes, static_cast<size_t>(got));
  }
  if (name == "stderr-write") {
    const off_t at = lseek(2, 0, SEEK_SET);
    const ssize_t wrote = write(2, "OVERWRITTEN", 11);
    return "lseek " + Said(at) + " write " + Said(wrote);
  }
  if (name == "memfd") {
    size_t mebibytes = 0;
    in >> mebibytes;
    const int memory = static_cast<int>(syscall(SYS_memfd_create, "held", 0));
    if (memory < 0) return "memfd_create " + Said(memory);
    const std::vector<char> block(size_t{1} << 20, 'x');
    for (size_t i = 0; i < mebibytes; ++i)
      if (write(memory, block.data(), block.size()) < 0) return "write " + Said(-1);
    return "held " + std::to_string(mebibytes) + " MiB";
  }
  if (name == "unshare") return "unshare " + Said(unshare(CLONE_NEWUSER));
  if (name == "personality") {
    const int before = personality(0xffffffff);
    return "personality " +
           Said(personality(static_cast<unsigned long>(before) | READ_IMPLIES_EXEC));
  }
  if (name == "fork") {
    const pid_t child = fork();
    if (child == 0) Wait();
    return "fork " + Said(child);
  }
  if (name == "clone") {
    const long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (child == 0) Wait();
    return "clone " + Said(child);
  }
  if (name == "clone3") {
    clone_args arguments{};
    arguments.exit_signal = SIGCHLD;
    const long child = syscall(SYS_clone3, &arguments, sizeof arguments);
    if (child == 0) Wait();
    return "clone3 " + Said(child);
  }
  if (name == "threads") {
    int count = 0;
    in >> count;
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, size_t{64} << 10);
    int made = 0, refused = 0;
    for (pthread_t thread; made < count; ++made)
      if ((refused = pthread_create(&thread, &small, WaitInThread, nullptr)) != 0) break;
    pthread_attr_destroy(&small);
    errno = refused;
    return "threads " + std::to_string(made) +
           (refused != 0 ? ", then pthread_create " + Said(-1) : std::string());
  }
  if (name == "exec") {
    std::string path;
    in >> path;
    char* const argv[] = {path.data(), nullptr};
    char* const envp[] = {nullptr};
    execve(path.c_str(), argv, envp);
    return "execve " + Said(-1);
  }
  return "unknown attempt";
}
