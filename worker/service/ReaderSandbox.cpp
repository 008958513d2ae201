#include "worker/service/ReaderSandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "worker/WorkerProcess.h"

#if defined(__aarch64__)
// Where the C library keeps the stack canary on this architecture (RenewStackCanary).
extern "C" uintptr_t __stack_chk_guard;
#endif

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

// Whether a refused call names itself on the worker's standard error before it fails with EPERM
// (NameRefusedCalls): a sanitizer build's workers and the tests' do.
bool g_nameRefusedCalls = kSanitized;

// The names of the architecture's calls by number, filled before the filters are loaded: the
// handler of a refused call allocates nothing.
constexpr int kCallNames = 1024;
char g_callNames[kCallNames][32];

void FillCallNames() {
  for (int call = 0; call < kCallNames; ++call) {
    char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
    for (size_t at = 0; name && name[at] != 0 && at + 1 < sizeof g_callNames[call]; ++at)
      g_callNames[call][at] = name[at];
    std::free(name);
  }
}

// Appends `text` to `line` at `at`, within `size`.
void Append(char* line, size_t size, size_t& at, const char* text) {
  for (; *text && at < size; ++text) line[at++] = *text;
}

// A call a filter trapped (SIGSYS): written with its number and name to standard error, which the
// pool drains, then failed with EPERM as the filter's refusal would. Only write(2) is called.
void NameRefusedCall(int, siginfo_t* info, void* context) {
  const int saved = errno;
  const int call = info->si_syscall;
  char number[16];
  size_t digits = 0;
  for (unsigned rest = static_cast<unsigned>(call); digits == 0 || rest != 0; rest /= 10)
    number[digits++] = static_cast<char>('0' + rest % 10);
  char line[128];
  size_t at = 0;
  Append(line, sizeof line, at, "quorlin-reader: a refused call: ");
  while (digits > 0 && at < sizeof line) line[at++] = number[--digits];
  if (call >= 0 && call < kCallNames && g_callNames[call][0] != 0) {
    Append(line, sizeof line, at, " (");
    Append(line, sizeof line, at, g_callNames[call]);
    Append(line, sizeof line, at, ")");
  }
  Append(line, sizeof line, at, "\n");
  (void)!write(2, line, at);
  auto& registers = static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  registers.gregs[REG_RAX] = -EPERM;
#elif defined(__aarch64__)
  registers.regs[0] = static_cast<unsigned long long>(-EPERM);
#endif
  errno = saved;
}

// Whether refused calls are trapped and named (the handler in place), else refused with EPERM.
bool TrapRefusedCalls() { return g_nameRefusedCalls; }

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
  TEmptyRootStep step;
  if (const int error = EmptyTheRootSteps(false, step); error != 0) {
    static constexpr const char* kFailures[] = {"the worker's mounts could not be made its own",
                                                "an empty root could not be mounted",
                                                "the empty root could not be entered"};
    return Failed(failed, kFailures[static_cast<int>(step)], error);
  }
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

// The calls only the template makes: waiting for its readings' processes, and what such a process
// does before it reads (its descriptors put in place, its end tied to the template's, its own
// filter stacked). The template's filter allows them (with the first argument named, where one
// is); a reading's refuses them all.
struct TTemplateCall {
  long Call;
  long FirstArgument;  // -1: any
};
constexpr TTemplateCall kTemplateOnlyCalls[] = {
    {SYS_wait4, -1},
    {SYS_dup3, -1},
    {SYS_close_range, -1},
#ifdef SYS_dup2
    {SYS_dup2, -1},
#endif
    {SYS_prctl, PR_SET_PDEATHSIG},
    {SYS_seccomp, SECCOMP_SET_MODE_FILTER},
};

// The system calls the template and its readings may make; every other fails with EPERM (named
// first where refused calls are: NameRefusedCall). A
// reading's process stacks its own filter on this one (AllowOnlyOneReadingsCalls).
bool AllowOnlyReadersCalls(std::string& failed) {
  const std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(
      seccomp_init(TrapRefusedCalls() ? SCMP_ACT_TRAP : SCMP_ACT_ERRNO(EPERM)), seccomp_release);
  if (!filter) return Failed(failed, "seccomp: the filter could not be made", ENOMEM);
  bool added = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1) == 0;
  const auto allow = [&](int call, auto... conditions) {
    added &= seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, sizeof...(conditions),
                              conditions...) == 0;
  };
  // Descriptors the process holds: its sockets, its output, the documents it was given. A
  // reading's own filter narrows which.
  for (int call :
       {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(write), SCMP_SYS(writev),
        SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(recvfrom), SCMP_SYS(recvmsg)})
    allow(call);
  // The C library's fstat names the descriptor with an empty path.
  allow(SCMP_SYS(newfstatat), Argument(3, SCMP_CMP_EQ, AT_EMPTY_PATH));
  // Sending on a socket it holds, to no address.
  allow(SCMP_SYS(sendto), Argument(4, SCMP_CMP_EQ, 0));
  allow(SCMP_SYS(sendmsg));
  for (int command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC})
    allow(SCMP_SYS(fcntl), Argument(1, SCMP_CMP_EQ, static_cast<scmp_datum_t>(command)));
  // Memory, never executable.
  allow(SCMP_SYS(mmap), Argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  allow(SCMP_SYS(mprotect), Argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  for (int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk)})
    allow(call);
  // Threads of this process, and (the template's) a process for a reading: a copy of this one,
  // in no namespace of its own and with no memory shared.
  constexpr scmp_datum_t kNamespaces = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS |
                                       CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWCGROUP;
  allow(SCMP_SYS(clone), Argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD | kNamespaces, CLONE_THREAD));
  allow(SCMP_SYS(clone), Argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD | CLONE_VM | kNamespaces, 0));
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
  // Signals: handlers and masks, and signals to processes of its own (a reading's filter allows
  // only its own).
  for (int call : {SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),
                   SCMP_SYS(sigaltstack), SCMP_SYS(tgkill), SCMP_SYS(kill)})
    allow(call);
  // What it may know of itself and the machine; limits read, not set.
  for (int call : {SCMP_SYS(getpid), SCMP_SYS(getppid), SCMP_SYS(gettid), SCMP_SYS(getrandom),
                   SCMP_SYS(getrusage), SCMP_SYS(sysinfo)})
    allow(call);
  allow(SCMP_SYS(prlimit64), Argument(2, SCMP_CMP_EQ, 0));
  for (const TTemplateCall& only : kTemplateOnlyCalls) {
    if (only.FirstArgument < 0) allow(static_cast<int>(only.Call));
    else
      allow(static_cast<int>(only.Call),
            Argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(only.FirstArgument)));
  }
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

// A small classic BPF program, built with labels: the filter a reading's process stacks on the
// template's. It only narrows: a call it lets through is still decided by the template's filter.
// It is written by hand, where the template's filter is made with libseccomp, because it is built
// anew in every reading's process, right after the fork and before anything is read: there it
// takes a fixed array and a few microseconds, allocates nothing, and compares what only that
// process knows (its own id).
class TFilterProgram {
 public:
  enum TLabel : uint8_t {
    kNext,
    kAllow,
    kRefuse,
    kFdFromSocket,
    kFdOutput,
    kFdSocket,
    kClone,
    kSelf,
    kLabels
  };
  void Load(uint32_t offset) { Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
  void Return(uint32_t action) { Add(BPF_STMT(BPF_RET | BPF_K, action)); }
  // To `whenTrue` when the value loaded passes the test with `k` (BPF_JEQ, BPF_JGE, BPF_JSET),
  // else to `whenFalse`; kNext: the instruction that follows.
  void Jump(uint16_t test, uint32_t k, TLabel whenTrue, TLabel whenFalse = kNext) {
    jumps_[size_] = {whenTrue, whenFalse};
    Add(BPF_JUMP(BPF_JMP | test | BPF_K, k, 0, 0));
  }
  void Goto(TLabel label) { Jump(BPF_JEQ, 0, label, label); }
  void Mark(TLabel label) { labels_[label] = size_; }
  // Fills in the jumps; false when one is too long or the program too large.
  bool Link() {
    if (size_ >= kMaxSize) return false;
    for (uint16_t at = 0; at < size_; ++at) {
      for (auto [label, offset] : {std::pair{jumps_[at].WhenTrue, &program_[at].jt},
                                   std::pair{jumps_[at].WhenFalse, &program_[at].jf}}) {
        if (label == kNext) continue;
        const int distance = static_cast<int>(labels_[label]) - at - 1;
        if (distance < 0 || distance > 255) return false;
        *offset = static_cast<uint8_t>(distance);
      }
    }
    return true;
  }
  sock_fprog Program() { return {size_, program_}; }

 private:
  static constexpr uint16_t kMaxSize = 128;
  struct TJump {
    TLabel WhenTrue = kNext;
    TLabel WhenFalse = kNext;
  };
  void Add(sock_filter instruction) {
    if (size_ < kMaxSize) program_[size_++] = instruction;
  }
  sock_filter program_[kMaxSize] = {};
  TJump jumps_[kMaxSize] = {};
  uint16_t labels_[kLabels] = {};
  uint16_t size_ = 0;
};

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "the reading's filter names the architecture's calls"
#endif

// The low 32 bits of argument `arg` (descriptors, process ids and flags are 32-bit).
constexpr uint32_t ArgumentLow(unsigned arg) {
  return static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * arg);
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
  // Without namespaces, any capability it was started with (a caller running as root) is let go
  // of.
  if (getpid() != 1) return DropCapabilities(failed);
  if (kSanitized ? DropCapabilities(failed) : EmptyTheRoot(failed)) return true;
  // The machine gave the namespaces but refuses what is done in them: the pool starts the worker
  // again without them.
  const std::string said = "quorlin-reader: the machine refuses the worker's namespaces (" +
                           failed + "): it is started without them\n";
  (void)!write(2, said.data(), said.size());
  _exit(kNamespacesRefusedStatus);
}

void NameRefusedCalls() { g_nameRefusedCalls = true; }

bool ConfineReader(std::string& failed) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return Failed(failed, "no new privileges could not be set", errno);
  if (TrapRefusedCalls()) {
    // The handler is the template's and, as fork keeps it, each reading's.
    FillCallNames();
    struct sigaction trap {};
    trap.sa_sigaction = NameRefusedCall;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    if (sigaction(SIGSYS, &trap, nullptr) != 0)
      return Failed(failed, "the handler of refused calls could not be set", errno);
  }
  return CloseFileSystem(failed) && AllowOnlyReadersCalls(failed);
}

bool ConfineReading(std::string& failed) {
  using TLabel = TFilterProgram::TLabel;
  TFilterProgram filter;
  filter.Load(offsetof(seccomp_data, arch));
  filter.Jump(BPF_JEQ, kAuditArch, TLabel::kNext, TLabel::kRefuse);
  filter.Load(offsetof(seccomp_data, nr));
#if defined(__x86_64__)
  // The x32 calls.
  filter.Jump(BPF_JGE, 0x40000000u, TLabel::kRefuse);
#endif
  // Reading and seeking: the socket, the document and their copies (every descriptor from 3 on:
  // the process can open or make none), never standard input.
  for (long call : {SYS_read, SYS_readv, SYS_pread64, SYS_preadv, SYS_preadv2, SYS_lseek,
                    SYS_recvfrom, SYS_recvmsg, SYS_recvmmsg})
    filter.Jump(BPF_JEQ, static_cast<uint32_t>(call), TLabel::kFdFromSocket);
  // Writing: the socket and the output the pool drains.
  for (long call : {SYS_write, SYS_writev, SYS_pwrite64, SYS_pwritev, SYS_pwritev2})
    filter.Jump(BPF_JEQ, static_cast<uint32_t>(call), TLabel::kFdOutput);
  for (long call : {SYS_sendto, SYS_sendmsg, SYS_sendmmsg})
    filter.Jump(BPF_JEQ, static_cast<uint32_t>(call), TLabel::kFdSocket);
  // No thread and no process: no reader makes either.
  filter.Jump(BPF_JEQ, SYS_clone, TLabel::kClone);
  // Signals to itself only.
  filter.Jump(BPF_JEQ, SYS_kill, TLabel::kSelf);
  filter.Jump(BPF_JEQ, SYS_tgkill, TLabel::kSelf);
  // What only the template needed, whatever its arguments.
  for (const TTemplateCall& only : kTemplateOnlyCalls)
    filter.Jump(BPF_JEQ, static_cast<uint32_t>(only.Call), TLabel::kRefuse);
  // Any other call: the template's filter decides.
  filter.Return(SECCOMP_RET_ALLOW);
  // The conditions on arguments; every jump goes forward.
  filter.Mark(TLabel::kFdFromSocket);
  filter.Load(ArgumentLow(0));
  filter.Jump(BPF_JGE, 3, TLabel::kAllow, TLabel::kRefuse);
  filter.Mark(TLabel::kFdOutput);
  filter.Load(ArgumentLow(0));
  // Standard output and error (the pool's pipe) and the socket; the sanitizers' runtime also
  // writes to a pipe of its own (its check of memory).
  if (!kSanitized) filter.Jump(BPF_JGE, 4, TLabel::kRefuse);
  filter.Jump(BPF_JGE, 1, TLabel::kAllow, TLabel::kRefuse);
  filter.Mark(TLabel::kFdSocket);
  filter.Load(ArgumentLow(0));
  filter.Jump(BPF_JEQ, 3, TLabel::kAllow, TLabel::kRefuse);
  // A thread is refused with EPERM even where refused calls are named: the C library makes one with
  // every signal blocked, and the trapped call would end the process instead of failing.
  filter.Mark(TLabel::kClone);
  filter.Load(ArgumentLow(0));
  filter.Jump(BPF_JSET, CLONE_THREAD, TLabel::kNext, TLabel::kRefuse);
  filter.Return(SECCOMP_RET_ERRNO | EPERM);
  filter.Mark(TLabel::kSelf);
  filter.Load(ArgumentLow(0));
  filter.Jump(BPF_JEQ, static_cast<uint32_t>(getpid()), TLabel::kAllow, TLabel::kRefuse);
  filter.Mark(TLabel::kAllow);
  filter.Return(SECCOMP_RET_ALLOW);
  filter.Mark(TLabel::kRefuse);
  filter.Return(TrapRefusedCalls() ? SECCOMP_RET_TRAP : SECCOMP_RET_ERRNO | EPERM);
  if (!filter.Link())
    return Failed(failed, "seccomp: the reading's filter could not be built", EINVAL);
  sock_fprog program = filter.Program();
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
    return Failed(failed, "seccomp: the reading's filter could not be loaded", errno);
  return true;
}

// The glibc convention kept: the canary's lowest byte is zero, so that a string copied over it
// ends before it is matched. Not protected itself: its own frame, made before the change, would
// fail the check on its return.
__attribute__((no_stack_protector, noinline)) bool RenewStackCanary(std::string& failed) {
  uintptr_t canary = 0;
  long drawn;
  while ((drawn = syscall(SYS_getrandom, &canary, sizeof canary, 0)) < 0 && errno == EINTR) {
  }
  if (drawn != static_cast<long>(sizeof canary))
    return Failed(failed, "the stack canary could not be drawn", drawn < 0 ? errno : EIO);
  canary &= ~uintptr_t{0xff};
#if defined(__x86_64__)
  // The C library keeps it in the thread's control block, which %fs points at.
  asm volatile("movq %0, %%fs:0x28" : : "r"(canary) : "memory");
#elif defined(__aarch64__)
  // A global of the dynamic loader's, read-only once the program has started: its page is made
  // writable for the change.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  void* const at =
      reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&__stack_chk_guard) & ~(page - 1));
  if (mprotect(at, page, PROT_READ | PROT_WRITE) != 0)
    return Failed(failed, "the stack canary could not be made writable", errno);
  *static_cast<volatile uintptr_t*>(&__stack_chk_guard) = canary;
  mprotect(at, page, PROT_READ);
#endif
  return true;
}
