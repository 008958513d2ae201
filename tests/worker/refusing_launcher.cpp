// Runs a command on a machine that refuses namespaces in part, as a kernel's policy, a security
// module or a container's filter does: sets no new privileges, loads a system-call filter that
// makes the refusal's calls fail, then runs the command, which with all it starts keeps the filter.
//
//   refusing-launcher REFUSAL COMMAND [ARGUMENT...]
//
// The refusals:
//   userns-eacces  a new user namespace (clone or unshare with CLONE_NEWUSER): EACCES, as a
//                  security module's denial answers
//   userns-enospc  the same with ENOSPC, as a limit of no user namespaces answers
//   mount-eperm    mount, umount, chroot and pivot_root: EPERM, as where a user namespace is given
//                  without the capabilities to use it
//   maps-eperm     opening a file to write without making it, as a process's id maps are written:
//                  EPERM
// clone3, whose flags a filter cannot see, answers ENOSYS in each, so that the C library falls back
// to clone.
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: refusing-launcher REFUSAL COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const std::string_view refusal = argv[1];
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  bool added = filter && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  const auto refuse = [&](int error, int call, auto... conditions) {
    added &= seccomp_rule_add(filter, SCMP_ACT_ERRNO(static_cast<uint32_t>(error)), call,
                              sizeof...(conditions), conditions...) == 0;
  };
  const scmp_arg_cmp newUser = {0, SCMP_CMP_MASKED_EQ, CLONE_NEWUSER, CLONE_NEWUSER};
  if (refusal == "userns-eacces" || refusal == "userns-enospc") {
    const int error = refusal == "userns-eacces" ? EACCES : ENOSPC;
    refuse(error, SCMP_SYS(clone), newUser);
    refuse(error, SCMP_SYS(unshare), newUser);
  } else if (refusal == "mount-eperm") {
    for (int call : {SCMP_SYS(mount), SCMP_SYS(umount2), SCMP_SYS(chroot), SCMP_SYS(pivot_root)})
      refuse(EPERM, call);
  } else if (refusal == "maps-eperm") {
    refuse(EPERM, SCMP_SYS(openat),
           scmp_arg_cmp{2, SCMP_CMP_MASKED_EQ, O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND, O_WRONLY});
  } else {
    std::fprintf(stderr, "refusing-launcher: unknown refusal: %s\n", argv[1]);
    return 2;
  }
  if (!added || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || seccomp_load(filter) != 0) {
    std::fprintf(stderr, "refusing-launcher: the filter could not be loaded\n");
    return 2;
  }
  seccomp_release(filter);
  execvp(argv[2], argv + 2);
  std::fprintf(stderr, "refusing-launcher: %s: %s\n", argv[2], std::strerror(errno));
  return 127;
}
