// A process that reads one document after another (a tool over its files, the window over a list
// or the items a user opens) builds and frees much the same memory for each. By default the
// allocator hands freed memory back to the system and maps large blocks afresh, so every document
// pays again for first touching its pages, and where a page fault is dear (in a virtual machine)
// that costs more than the reading. A process keeps it for its run instead: the peak is unchanged,
// and what stays resident while idle is what an earlier document needed at once, up to the trim
// threshold for each allocator arena.
#pragma once

#include <malloc.h>

inline void KeepFreedMemoryForTheRun() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
}

// Hands the free memory of every allocator arena back to the system at once, past the trim
// threshold KeepFreedMemoryForTheRun sets: for a long-running process after it let go of one
// large thing (the window after a large preview was replaced), which it may not build again soon.
inline void GiveFreedMemoryBack() { malloc_trim(0); }
