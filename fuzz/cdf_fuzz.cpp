// Opens arbitrary bytes as a compound file and reads every entry, as the binary Office readers
// do. Only the reader's own exceptions may come out; anything else is a finding.
#include <cstddef>
#include <cstdint>

#include "docconv/cfb/CDFContainer.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TMemoryViewStream stream(data, size);
    const TCDFContainer cdf(stream);
    for (size_t i = 0; i < cdf.Entries().size(); ++i) {
      try {
        cdf.StreamByIndex(static_cast<int>(i));
      } catch (const EHtOfficeException&) {
      }
      cdf.IndexOfChild(cdf.Entries()[i].Name, static_cast<int>(i));
    }
    cdf.IndexOf(u"WordDocument");
  } catch (const EHtOfficeException&) {
  }
  return 0;
}
