#include "docconv/base/ReaderLimits.h"

#include <unistd.h>

namespace {

int64_t ReadMachineMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return int64_t{16} << 30;
  return pages > INT64_MAX / pageSize ? INT64_MAX : int64_t{pages} * pageSize;
}

// Read as the program starts, before a reader worker confines itself.
const int64_t machineMemory = ReadMachineMemory();

}  // namespace

int64_t TReaderLimits::MachineMemoryBytes() {
  // A bound asked for while the program's globals are still being made reads the memory itself.
  return machineMemory > 0 ? machineMemory : ReadMachineMemory();
}
