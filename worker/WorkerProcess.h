// Starting the template process (worker/WorkerTemplate.h), the outer layer of its confinement and
// of every reading's, which the template forks (the template puts the inner layers in place itself:
// worker/service/ReaderSandbox.h). The template starts with:
// - an empty environment but for what the readers need: TZ (the caller's, else the system's zone
//   file, so that the template's C library reads it once at start and never looks again), the
//   locale variables the date of a DATE field follows (LC_ALL, LC_TIME, LANG) and, in a sanitizer
//   build, the sanitizers' options;
// - no descriptor but its socket (3), /dev/null as standard input and a pipe the caller drains as
//   standard output and standard error: every descriptor of the caller is closed, open on exec or
//   not, its standard error included;
// - the working folder "/", every signal at its default and none blocked;
// - where the system lets an unprivileged process make them, new user, PID, network, mount and IPC
//   namespaces: no process outside is visible to it (it is process 1 of its own), no network
//   exists, and it is the root of its user namespace only, mapped to the caller's user, so that it
//   can make its own root an empty folder before it confines itself further. Where they cannot be
//   made or put to use (a kernel or policy that refuses unprivileged user namespaces, or one that
//   gives them but refuses the template's mounts or root inside them) it starts without them, and
//   the other layers stand alone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// The template process as started: its process id, the caller's end of its socket, and the end of
// the pipe its standard output and error write to.
struct TTemplateProcess {
  pid_t Pid = -1;
  int Socket = -1;
  int Output = -1;
};

// Starts `command` (the program and its arguments) as the template. Answers 0, or the errno of
// why it could not be started.
int StartTemplateProcess(const std::vector<std::string>& command, TTemplateProcess& started);

// Whether templates start in namespaces of their own on this machine (known after the first start;
// for tests and the confinement's report).
bool TemplatesStartInNamespaces();

// The exit status of a template that found, once started, that the machine refuses what it does in
// its namespaces (worker/service/ReaderSandbox.h): it read nothing.
constexpr int kNamespacesRefusedStatus = 4;

// Whether a template that ended with the wait status `status` before it was ready ended so:
// templates then start without namespaces from now on, and it may be started again.
bool RefusedItsNamespaces(int status);

// How a process ended, from its wait status: "SIGSEGV", "exit status 3".
std::string EndedBy(int status);

// How long a process killed (a reading's, or the template) is waited for: one not gone by then
// sleeps in the system, in a read the kernel does not interrupt (a file on a share that does not
// answer), and is left.
constexpr int kGoneMillis = 3000;

// Waits until the process of `pidfd` has ended, until `deadline` at most; whether it has.
bool WaitUntilGone(int pidfd, std::chrono::steady_clock::time_point deadline);

// Kills the child `pid` and waits for it until `deadline` at most; whether it ended (it is then
// waited for) or was left, which is said once on standard error (SayLeftBehind).
bool EndChild(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Says, once a process, on standard error that a reading's process could not be ended.
void SayLeftBehind();

// The steps that make the template's root an empty folder of its own mount namespace, in order.
enum class TEmptyRootStep : int { OwnMounts, Mount, Enter };
// Takes those steps: the mounts made the namespace's own, an empty read-only file system mounted
// over /proc, then that folder entered as the root. A `trial` lets go of the file system again and
// enters "/" as the root, so that the starting child learns whether the machine allows them.
// Answers 0, or the errno of the step that failed (`failedStep`).
int EmptyTheRootSteps(bool trial, TEmptyRootStep& failedStep);
