#include "worker/service/ReaderSandbox.h"

#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

namespace {

// A condition on argument `arg` of a call: `op` with `a` (and, for a masked comparison, the mask
// `a` and the value `b`).
scmp_arg_cmp Argument(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
  return {arg, op, a, b};
}

}  // namespace

bool ForbidReachingOut() {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  const std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(seccomp_init(SCMP_ACT_ALLOW),
                                                                seccomp_release);
  if (!filter) {
    errno = ENOMEM;
    return false;
  }
  const auto refuse = [&](int call, auto... conditions) {
    return seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), call, sizeof...(conditions),
                            conditions...) == 0;
  };
  bool added = true;
  // Sockets other than local ones, and every way to reach a peer through one.
  added &= refuse(SCMP_SYS(socket), Argument(0, SCMP_CMP_NE, AF_UNIX));
  added &= refuse(SCMP_SYS(socketpair), Argument(0, SCMP_CMP_NE, AF_UNIX));
  for (int call :
       {SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4)})
    added &= refuse(call);
  // Programs and processes.
  for (int call :
       {SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(ptrace),
        SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(setrlimit)})
    added &= refuse(call);
  added &= refuse(SCMP_SYS(clone), Argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
  added &= seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  // Limits may be read, not set.
  added &= refuse(SCMP_SYS(prlimit64), Argument(2, SCMP_CMP_NE, 0));
  if (!added) {
    errno = EINVAL;
    return false;
  }
  const int loaded = seccomp_load(filter.get());
  if (loaded != 0) errno = -loaded;
  return loaded == 0;
}
