// Run-time defaults shared by the fuzz targets; what the environment sets at run time still wins.
// Every target starts the reader library as the program and the tools do.
#include <cstdlib>

#include "readers/DocumentReaders.h"

// A freed block stays poisoned in the address sanitizer's quarantine until this many megabytes
// were freed after it. The default quarter of a gigabyte makes every allocation of a long run
// land on memory that is cold or not even mapped, and page faults and TLB flushes then took a
// third of a reader target's time. One input frees a few megabytes at most (the targets lower
// the decode budgets), so a use after free inside one input is still caught.
//
// Free memory stays with the allocator instead of going back to the system every few seconds:
// each return was a madvise whose TLB flush reached every core, and the memory came back through
// page faults at the next inputs: the DOCX target ran half as many inputs a second. The resident
// size grows only to what the largest inputs needed at once.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32:allocator_release_to_os_interval_ms=-1";
}

namespace {

// The ZIP library turns each entry's DOS time into a time_t with mktime, and without TZ the C
// library looks at /etc/localtime again on every call: a system call per entry of every input.
[[maybe_unused]] const bool kFixedTimeZone = (setenv("TZ", "UTC0", 0), true);

}  // namespace

// The same converters as the program's; each fuzzed document is read without installed fonts
// (LowerFuzzLimits), so that an input that fails on one machine fails on every other.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeDocumentReaders();
  return 0;
}
