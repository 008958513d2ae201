#include "worker/service/ReaderSandbox.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace {

// A condition on argument `arg` of a call: `op` with `a` (and, for a masked comparison, the mask
// `a` and the value `b`).
scmp_arg_cmp Argument(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
  return {arg, op, a, b};
}

// Names the step that failed, and why; answers false.
bool Failed(std::string& failed, const char* step, int error) {
  failed = std::string(step) + ": " + std::strerror(error);
  return false;
}

// The kernel's Landlock interface (its system calls and the bits of what a ruleset handles), as
// the kernel documents it; the C library has no wrappers and the system headers name only its
// first versions.
namespace landlock {

constexpr long kCreateRuleset = 444;
constexpr long kRestrictSelf = 446;
constexpr uint32_t kCreateRulesetVersion = 1u << 0;

struct TRulesetAttr {
  uint64_t HandledAccessFs = 0;
  uint64_t HandledAccessNet = 0;
  uint64_t Scoped = 0;
};

// Every access to files of ABI 1: execute, write, read a file, read a folder, remove and make
// every kind of entry.
constexpr uint64_t kAccessFsAbi1 = (uint64_t{1} << 13) - 1;
constexpr uint64_t kAccessFsRefer = uint64_t{1} << 13;           // ABI 2
constexpr uint64_t kAccessFsTruncate = uint64_t{1} << 14;        // ABI 3
constexpr uint64_t kAccessFsIoctlDev = uint64_t{1} << 15;        // ABI 5
constexpr uint64_t kAccessNetBindTcp = uint64_t{1} << 0;         // ABI 4
constexpr uint64_t kAccessNetConnectTcp = uint64_t{1} << 1;      // ABI 4
constexpr uint64_t kScopeAbstractUnixSocket = uint64_t{1} << 0;  // ABI 6
constexpr uint64_t kScopeSignal = uint64_t{1} << 1;              // ABI 6

}  // namespace landlock

// Whether this build carries the sanitizers' runtime, which reads the program's own files to
// write its reports.
#ifdef QUORLIN_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Lets go of every capability the worker holds in its own user namespace.
bool DropCapabilities(std::string& failed) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, none) != 0)
    return Failed(failed, "the worker's capabilities could not be dropped", errno);
  return true;
}

// Makes the root of the worker's own mount namespace an empty folder that cannot be written, and
// lets go of the capabilities the worker holds in its own user namespace.
bool EmptyTheRoot(std::string& failed) {
  // Nothing done here reaches the mounts of the namespace it was copied from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Failed(failed, "the worker's mounts could not be made its own", errno);
  // An empty file system over a folder every system has, then that folder as the root.
  if (mount("quorlin-reader", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY,
            "mode=0555") != 0)
    return Failed(failed, "an empty root could not be mounted", errno);
  if (chroot("/proc") != 0 || chdir("/") != 0)
    return Failed(failed, "the empty root could not be entered", errno);
  return DropCapabilities(failed);
}

// Closes the file system (and, as the ABI allows, TCP, signals and abstract sockets) to the
// worker. A kernel without Landlock offers nothing to put in place.
bool CloseFileSystem(std::string& failed) {
  using namespace landlock;
  const int abi = LandlockAbi();
  if (abi <= 0) return true;
  TRulesetAttr ruleset;
  ruleset.HandledAccessFs = kAccessFsAbi1;
  if (abi >= 2) ruleset.HandledAccessFs |= kAccessFsRefer;
  if (abi >= 3) ruleset.HandledAccessFs |= kAccessFsTruncate;
  if (abi >= 5) ruleset.HandledAccessFs |= kAccessFsIoctlDev;
  if (abi >= 4) ruleset.HandledAccessNet = kAccessNetBindTcp | kAccessNetConnectTcp;
  if (abi >= 6) ruleset.Scoped = kScopeAbstractUnixSocket | kScopeSignal;
  // A kernel takes the part of the structure its ABI knows.
  const size_t size = abi >= 6   ? sizeof ruleset
                      : abi >= 4 ? offsetof(TRulesetAttr, Scoped)
                                 : offsetof(TRulesetAttr, HandledAccessNet);
  const int fd = static_cast<int>(syscall(kCreateRuleset, &ruleset, size, 0));
  if (fd < 0) return Failed(failed, "Landlock: the ruleset could not be made", errno);
  if (kSanitized) {
    // The sanitizers' reports read the worker's own maps and program: those may be read, nothing
    // else.
    constexpr long kAddRule = 445;
    constexpr int kRulePathBeneath = 1;
    constexpr uint64_t kReadFile = uint64_t{1} << 2, kReadDir = uint64_t{1} << 3;
    for (const auto& [path, access] :
         {std::pair{"/proc/self", kReadFile | kReadDir}, std::pair{"/proc/self/exe", kReadFile}}) {
      struct {
        uint64_t AllowedAccess;
        int32_t ParentFd;
      } __attribute__((packed)) beneath{access, open(path, O_PATH | O_CLOEXEC)};
      syscall(kAddRule, fd, kRulePathBeneath, &beneath, 0);
      if (beneath.ParentFd >= 0) close(beneath.ParentFd);
    }
  }
  const long restricted = syscall(kRestrictSelf, fd, 0);
  const int error = errno;
  close(fd);
  if (restricted != 0) return Failed(failed, "Landlock: the worker could not be restricted", error);
  return true;
}

// The system calls the worker may make once it reads; every other fails with EPERM.
bool AllowOnlyReadersCalls(std::string& failed) {
  const std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)),
                                                                seccomp_release);
  if (!filter) return Failed(failed, "seccomp: the filter could not be made", ENOMEM);
  bool added = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1) == 0;
  const auto allow = [&](int call, auto... conditions) {
    added &= seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, sizeof...(conditions),
                              conditions...) == 0;
  };
  const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
  // Descriptors the worker holds: its socket, standard error, the documents it was given.
  for (int call :
       {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(write), SCMP_SYS(writev),
        SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(recvfrom), SCMP_SYS(recvmsg)})
    allow(call);
  // The C library's fstat names the descriptor with an empty path.
  allow(SCMP_SYS(newfstatat), Argument(3, SCMP_CMP_EQ, AT_EMPTY_PATH));
  // Sending on the socket it holds, to no address.
  allow(SCMP_SYS(sendto), Argument(4, SCMP_CMP_EQ, 0));
  for (int command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC})
    allow(SCMP_SYS(fcntl), Argument(1, SCMP_CMP_EQ, static_cast<scmp_datum_t>(command)));
  // Memory, never executable.
  allow(SCMP_SYS(mmap), Argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  allow(SCMP_SYS(mprotect), Argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  for (int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk)})
    allow(call);
  // Threads of this process only.
  allow(SCMP_SYS(clone), Argument(0, SCMP_CMP_MASKED_EQ,
                                  CLONE_THREAD | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET |
                                      CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWCGROUP,
                                  CLONE_THREAD));
  added &= seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  for (int call : {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq),
                   SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(exit),
                   SCMP_SYS(exit_group), SCMP_SYS(restart_syscall)})
    allow(call);
  // Clocks, sleeping, and the work meter's timers of processor time.
  for (int call : {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
                   SCMP_SYS(time), SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep),
                   SCMP_SYS(timer_create), SCMP_SYS(timer_settime), SCMP_SYS(timer_gettime),
                   SCMP_SYS(timer_getoverrun), SCMP_SYS(timer_delete)})
    allow(call);
  // Signals: handlers and masks, and signals to itself only.
  for (int call : {SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),
                   SCMP_SYS(sigaltstack)})
    allow(call);
  allow(SCMP_SYS(tgkill), Argument(0, SCMP_CMP_EQ, self));
  allow(SCMP_SYS(kill), Argument(0, SCMP_CMP_EQ, self));
  // What it may know of itself and the machine; limits read, not set.
  for (int call : {SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getrandom), SCMP_SYS(getrusage),
                   SCMP_SYS(sysinfo)})
    allow(call);
  allow(SCMP_SYS(prlimit64), Argument(2, SCMP_CMP_EQ, 0));
  if (kSanitized) {
    // The sanitizers' runtime reads the program and its maps for its reports, and writes memory
    // to a pipe of its own to learn whether it can be read (the check of an object's type).
    allow(SCMP_SYS(openat), Argument(2, SCMP_CMP_MASKED_EQ, O_ACCMODE | O_CREAT | O_TRUNC, 0));
    for (int call : {SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getdents64), SCMP_SYS(pipe),
                     SCMP_SYS(pipe2)})
      allow(call);
  }
  if (!added) return Failed(failed, "seccomp: a rule could not be added", EINVAL);
  const int loaded = seccomp_load(filter.get());
  if (loaded != 0) return Failed(failed, "seccomp: the filter could not be loaded", -loaded);
  return true;
}

}  // namespace

int LandlockAbi() {
  const long abi = syscall(landlock::kCreateRuleset, nullptr, 0, landlock::kCreateRulesetVersion);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

bool PrepareForConfinement(std::string& failed) {
  // The pool set TZ: the zone is read once here, and never looked for again.
  tzset();
  // Process 1 of its own PID namespace: the pool started the worker in namespaces of its own. A
  // sanitizer build keeps its root, whose files the sanitizers' reports read.
  if (getpid() != 1) return true;
  return kSanitized ? DropCapabilities(failed) : EmptyTheRoot(failed);
}

bool ConfineReader(std::string& failed) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return Failed(failed, "no new privileges could not be set", errno);
  return CloseFileSystem(failed) && AllowOnlyReadersCalls(failed);
}
