// libzip and libcrypto are loaded the first time one of their functions is called (see
// OnDemandLibraries.cpp). A process that may not load code once it reads (the reader worker, which
// may neither open a file nor map memory executable after its start) loads them at its start.
#pragma once

// Loads both libraries now; false when one cannot be loaded (a call of its functions then fails
// as it would have).
bool LoadOnDemandLibrariesNow();
