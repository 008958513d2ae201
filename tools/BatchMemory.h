// A tool reads one file after another, each building and freeing much the same memory. By
// default the allocator hands freed memory back to the system and maps large blocks afresh, so
// every file pays again for first touching its pages; a tool keeps it for the run instead. The
// peak is unchanged: what is kept is what an earlier file needed at once.
#pragma once

#include <malloc.h>

inline void KeepFreedMemoryForTheRun() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
}
