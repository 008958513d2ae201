// What a reader worker may not do, forbidden before it reads anything: open a network socket,
// connect, bind or listen; start a program (execve, execveat); make a process (fork, vfork, and
// clone without CLONE_THREAD; clone3 answers ENOSYS, so that the C library's thread creation goes
// back to clone); trace or reach into another process; set its own limits. Each such call fails
// with EPERM. Threads, files (the document, fonts, their caches, ICU's data) and the socket it
// was given stay allowed. PR_SET_NO_NEW_PRIVS is set first, so no program it could start would
// gain privileges either.
#pragma once

// False, with errno, when the filter could not be put in place; the worker then does not read.
bool ForbidReachingOut();
