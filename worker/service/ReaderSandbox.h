// The reader worker's confinement: what code running in the worker can still do once it is in
// place, whatever that code is (a parser taken over through a memory fault included). Layers, each
// an allow list, so that what nobody thought of is refused:
// 1. The process, as the pool starts it (worker/WorkerProcess.h): an empty environment but for
//    what the readers need, no descriptor but its socket and standard error, working folder "/",
//    and where the system allows, new user, PID, network, mount and IPC namespaces. In those, the
//    worker makes its root an empty read-only folder (EmptyTheRoot) before the layers below.
// 2. The file system and the network, closed by the kernel (Landlock, as far as the kernel's ABI
//    goes): no file may be opened, read as a folder, written, made or removed anywhere; from ABI 4
//    no TCP port bound or connected; from ABI 6 no signal sent and no abstract socket reached
//    outside the worker. Landlock also keeps the worker from tracing or reaching into any process
//    outside it.
// 3. The system calls (seccomp): only those the readers make once the worker has started, every
//    other refused with EPERM (named first on standard error where NameRefusedCalls asks; clone3
//    with ENOSYS, so that the C library makes threads with clone): reading and writing descriptors
//    it holds, sending on its socket without an address, memory mapped or protected without
//    execution, futexes, clocks and timers, threads, signals, exit; and what the template needs to
//    make a reading's process (a copy of itself with clone, waiting for it, putting its descriptors
//    in place, stacking a filter). No file is opened, no socket made, no program run, no process
//    traced, no io_uring, memfd, pidfd, namespace or personality.
// 4. A reading's own filter (ConfineReading), stacked on the template's in the process made for
//    one document: reading and seeking only on the socket and the document (descriptors from 3
//    on), writing only on the socket and the output the pool drains (1 to 3), sending only on the
//    socket, no thread and no process (no reader makes either: clone is refused whatever its
//    flags, and clone3 answers ENOSYS), signals to itself only, and none of the template's own
//    calls.
// The documents and installed fonts a reading needs come from the pool already open (a descriptor
// sent with the request; a font's bytes on request); libzip and libcrypto are loaded by the
// template at its start, once for all its readings (platform/OnDemandLibraries.h). A machine
// without Landlock or without unprivileged user namespaces gets the layers it has; the system-call
// list stands on every one. A sanitizer build lets the sanitizers' runtime read the worker's own
// maps and program (its reports), where the system-call list lets it open files, and make pipes
// (its checks of memory), and leaves the root in place.
#pragma once

#include <string>

// What is done before the worker confines itself, in this order: the time zone is read (from a
// file), then, when the worker runs in namespaces of its own (it is process 1), its root is made an
// empty folder. Where the machine refuses that (its mounts, its root), the worker says so on
// standard error and exits with kNamespacesRefusedStatus (worker/WorkerProcess.h), having read
// nothing, for its pool to start it again without namespaces. False, with `failed`, when a step
// failed otherwise.
bool PrepareForConfinement(std::string& failed);

// Makes each call the filters refuse name itself before it fails with EPERM: a line with its
// number and name on the worker's standard error, which its pool drains to the caller's. A
// sanitizer build's worker does so anyway; the product's refuses with EPERM alone. Called before
// ConfineReader, by a worker that tests code which may make calls nobody allowed.
void NameRefusedCalls();

// Puts the layers 2 and 3 above in place (the template's), the file system's where the kernel has
// Landlock. False, with
// `failed` naming the layer and the system's reason, when a layer the machine offers could not be
// put in place; the worker then does not read.
bool ConfineReader(std::string& failed);

// The Landlock ABI of the running kernel, 0 without Landlock.
int LandlockAbi();

// In the process made for one reading, its descriptors in place (the socket 3, the document 4):
// stacks the reading's own filter (layer 4 above). False, with `failed`, when it could not.
bool ConfineReading(std::string& failed);

// In the process made for one reading, before it reads: draws a stack canary of its own (the value
// the compiler's stack protection checks each frame's return against), which fork would otherwise
// copy from the template into every reading, so that one guessed or leaked in one reading tells
// nothing of the next. Called once, from a function that never returns (it ends with _exit): a
// frame made before the call holds the old value and would fail its check on return, and none is
// returned through. False, with `failed`, when no random bits could be drawn.
bool RenewStackCanary(std::string& failed);
