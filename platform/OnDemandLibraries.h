// libzip and libcrypto are loaded the first time one of their functions is called (see
// OnDemandLibraries.cpp). A process that may not load code once it reads (the reader worker, which
// may neither open a file nor map memory executable after its start) either loads them at its
// start or learns that a reading needed one it could not load, and has the reading done again by
// a process that loads them at its start.
#pragma once

// Loads both libraries now; false when one cannot be loaded (a call of its functions then fails
// as it would have).
bool LoadOnDemandLibrariesNow();

// Whether a call of a library's functions found the library could not be loaded.
bool OnDemandLibraryMissed();
