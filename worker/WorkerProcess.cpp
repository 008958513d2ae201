#include "worker/WorkerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "worker/ReaderProtocol.h"

namespace {

// The variables a worker's environment holds (see the header), as the caller's environment has
// them now.
std::vector<std::string> TemplateEnvironment() {
  std::vector<std::string> variables;
  const char* zone = std::getenv("TZ");
  variables.push_back(std::string("TZ=") + (zone ? zone : ":/etc/localtime"));
  std::vector<const char*> names = {"LC_ALL", "LC_TIME", "LANG"};
#ifdef QUORLIN_SANITIZED
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) names.push_back(name);
#endif
  for (const char* name : names)
    if (const char* value = std::getenv(name)) variables.push_back(std::string(name) + "=" + value);
  return variables;
}

// Whether workers start in namespaces: not tried yet, yes, or refused by the system.
enum class TNamespaces : int { Untried, Made, Refused };
std::atomic<TNamespaces> g_namespaces{TNamespaces::Untried};

constexpr int kNamespaceFlags =
    CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC;

// The step of a start at which the child failed: putting its namespaces in place (a machine that
// refuses them, answered by starting without them), its descriptors and folder, or running the
// worker's program (one that could not be run, whatever the namespaces).
enum class TStep : int { None, Namespaces, Process, Program };

// What the child of one start needs, prepared by the parent before the child runs: the child
// shares the parent's memory until it runs the worker's program (CLONE_VM | CLONE_VFORK), so it
// allocates nothing and calls nothing but the system.
struct TChildPlan {
  const char* Program;
  char* const* Argv;
  char* const* Envp;
  int Socket;       // the child's end, to become descriptor 3
  int Output;       // the pipe's end, to become standard output and error
  bool Namespaces;  // started in new namespaces: map its user to the caller's first
  char UidMap[32];  // "0 <uid> 1"
  char GidMap[32];  // "0 <gid> 1"
  int HighestFd;    // where closing descriptors one by one ends, without close_range
  // The step that failed and its errno; the parent reads them once the child is gone.
  TStep FailedStep = TStep::None;
  int Failure = 0;
};

int WriteFile(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const ssize_t written = write(fd, text, std::strlen(text));
  const int error = written < 0 ? errno : 0;
  close(fd);
  return error;
}

// Runs in the child, on a stack of its own, until the worker's program replaces it.
__attribute__((no_sanitize_address)) int ChildMain(void* argument) {
  TChildPlan& plan = *static_cast<TChildPlan*>(argument);
  TStep step = TStep::Namespaces;
  const auto fail = [&](int error) {
    plan.FailedStep = step;
    plan.Failure = error != 0 ? error : EINVAL;
    _exit(127);
  };
  // The parent's handlers would run on the parent's memory: every signal goes back to its default
  // before any is let through.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &byDefault, nullptr);
  if (plan.Namespaces) {
    // The worker is root of its own user namespace only, as the caller's user outside it.
    if (int error = WriteFile("/proc/self/setgroups", "deny")) fail(error);
    if (int error = WriteFile("/proc/self/uid_map", plan.UidMap)) fail(error);
    if (int error = WriteFile("/proc/self/gid_map", plan.GidMap)) fail(error);
    // What the worker does in its namespaces before it confines itself (it empties its root:
    // worker/service/ReaderSandbox.h), tried here, where a machine that gives user namespaces but
    // refuses what is done in them (a policy that strips their capabilities, a container's filter)
    // is still answered by starting the worker without them.
    TEmptyRootStep failedStep;
    if (const int error = EmptyTheRootSteps(true, failedStep); error != 0) fail(error);
  }
  step = TStep::Process;
  // Descriptors: the socket, the pipe and /dev/null out of the way of 0 to 3 first, then put in
  // place.
  const int socket = fcntl(plan.Socket, F_DUPFD, 10);
  const int output = fcntl(plan.Output, F_DUPFD, 10);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (socket < 0 || output < 0 || null < 0) fail(errno);
  const int null10 = fcntl(null, F_DUPFD, 10);
  if (null10 < 0 || dup2(null10, 0) < 0) fail(errno);
  if (dup2(output, 1) < 0 || dup2(output, 2) < 0 || dup2(socket, 3) < 0) fail(errno);
  if (syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {
    for (int fd = 4; fd <= plan.HighestFd; ++fd) close(fd);
  }
  if (chdir("/") != 0) fail(errno);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  step = TStep::Program;
  execve(plan.Program, plan.Argv, plan.Envp);
  fail(errno);
  return 127;
}

// One attempt at starting the child, in namespaces or not: its pid, or -1 with the errno and the
// step of the child's that failed (none: clone itself).
pid_t Clone(TChildPlan& plan, int& error, TStep& failedStep) {
  constexpr size_t kStack = size_t{256} << 10;
  const std::unique_ptr<char[]> stack(new char[kStack]);
  // No signal reaches the child until it has reset every handler.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  plan.FailedStep = TStep::None;
  plan.Failure = 0;
  const int flags = CLONE_VM | CLONE_VFORK | SIGCHLD | (plan.Namespaces ? kNamespaceFlags : 0);
  const pid_t pid = clone(ChildMain, stack.get() + kStack, flags, &plan);
  error = pid < 0 ? errno : 0;
  failedStep = TStep::None;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid > 0 && plan.Failure != 0) {
    // The child is gone (it ran _exit): reap it.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = plan.Failure;
    failedStep = plan.FailedStep;
    return -1;
  }
  return pid;
}

}  // namespace

bool TemplatesStartInNamespaces() { return g_namespaces.load() == TNamespaces::Made; }

bool RefusedItsNamespaces(int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kNamespacesRefusedStatus) return false;
  g_namespaces = TNamespaces::Refused;
  return true;
}

int StartTemplateProcess(const std::vector<std::string>& command, TTemplateProcess& started) {
  if (command.empty()) return ENOENT;
  int ends[2], output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return errno;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    const int error = errno;
    close(output[0]);
    close(output[1]);
    return error;
  }
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = TemplateEnvironment();
  std::vector<char*> envp;
  for (const std::string& variable : environment)
    envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  TChildPlan plan{};
  plan.Program = argv[0];
  plan.Argv = argv.data();
  plan.Envp = envp.data();
  plan.Socket = ends[1];
  plan.Output = output[1];
  std::snprintf(plan.UidMap, sizeof plan.UidMap, "0 %u 1", static_cast<unsigned>(geteuid()));
  std::snprintf(plan.GidMap, sizeof plan.GidMap, "0 %u 1", static_cast<unsigned>(getegid()));
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  plan.HighestFd = static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20));
  int error = 0;
  TStep failedStep = TStep::None;
  pid_t pid = -1;
  if (g_namespaces.load() != TNamespaces::Refused) {
    plan.Namespaces = true;
    pid = Clone(plan, error, failedStep);
    // A machine that refuses them, when they are made (clone: EPERM, EACCES from a security
    // module, EINVAL, ENOSPC, EUSERS, ENOSYS from a container's filter...) or in the child that
    // puts them in place, refuses every time: the workers start without them from now on. A
    // process the system has no room for (ENOMEM, EAGAIN) or a program that could not be run
    // fails alike either way, and says so below.
    const bool refused = failedStep == TStep::Namespaces ||
                         (failedStep == TStep::None && error != ENOMEM && error != EAGAIN);
    if (pid < 0 && refused) g_namespaces = TNamespaces::Refused;
    else if (pid > 0) g_namespaces = TNamespaces::Made;
  }
  if (pid < 0 && g_namespaces.load() == TNamespaces::Refused) {
    plan.Namespaces = false;
    pid = Clone(plan, error, failedStep);
  }
  close(ends[1]);
  close(output[1]);
  if (pid < 0) {
    close(ends[0]);
    close(output[0]);
    return error;
  }
  started.Pid = pid;
  started.Socket = ends[0];
  started.Output = output[0];
  return 0;
}

std::string EndedBy(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    if (const char* name = sigabbrev_np(signal)) return std::string("SIG") + name;
    return "signal " + std::to_string(signal);
  }
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool WaitUntilGone(int pidfd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(
                             deadline - std::chrono::steady_clock::now())
                             .count();
    pollfd poller{pidfd, POLLIN, 0};
    const int ready = poll(&poller, 1, static_cast<int>(std::clamp<int64_t>(left, 0, 1000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;
    if (ready == 0 && left <= 0) return false;
  }
}

bool EndChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  kill(pid, SIGKILL);
  // The child is not waited for yet: its id is still its own.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool gone = false;
  if (pidfd >= 0) {
    gone = WaitUntilGone(pidfd, deadline);
    close(pidfd);
  } else {
    // A kernel without pidfds: looked at every few milliseconds.
    for (;;) {
      const pid_t ended = waitpid(pid, nullptr, WNOHANG);
      if (ended == pid || (ended < 0 && errno != EINTR)) return true;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (gone) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
  }
  SayLeftBehind();
  return false;
}

void SayLeftBehind() {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  const std::string line =
      "quorlin-reader: a reading's process could not be ended: it waits on the system, in a read "
      "that does not return (a file on a share that does not answer?), and is left behind\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
}

int EmptyTheRootSteps(bool trial, TEmptyRootStep& failedStep) {
  // Nothing done here reaches the mounts of the namespace it was copied from.
  failedStep = TEmptyRootStep::OwnMounts;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
  // An empty file system over a folder every system has, then that folder as the root.
  failedStep = TEmptyRootStep::Mount;
  if (mount("quorlin-reader", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY,
            "mode=0555") != 0)
    return errno;
  failedStep = TEmptyRootStep::Enter;
  if (trial ? umount2("/proc", MNT_DETACH) != 0 || chroot("/") != 0
            : chroot("/proc") != 0 || chdir("/") != 0)
    return errno;
  return 0;
}
