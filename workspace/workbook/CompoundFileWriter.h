// A compound file (version 3, 512-byte sectors) holding named streams at its root: the header
// and its first 109 FAT sector numbers, DIFAT sectors past them, the FAT, the directory (a
// balanced tree of the streams under the root entry), and the mini stream with its own FAT for
// streams shorter than the 4096-byte cutoff.
#pragma once

#include <string>
#include <vector>

#include "platform/UString.h"

struct TCompoundStream {
  UString Name;  // at most 31 UTF-16 units
  std::string Bytes;
};

// The whole file. Raises EHtOfficeException for a name that does not fit an entry, two streams
// of one name, or a file past the format's 32-bit sector numbers.
std::string CompoundFileBytes(const std::vector<TCompoundStream>& streams);
