// Opens arbitrary bytes as a ZIP package, looks an OOXML part up and reads every entry under a
// small inflation cap, through both the memory and the stream opener.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "platform/ZipPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int64_t kCap = 1 << 20;
  try {
    auto package = TZipFile::OpenMemory(std::span<const uint8_t>(data, size));
    package->IndexOf(u"word/document.xml");
    for (int i = 0; i < package->Count(); ++i) {
      try {
        package->Bytes(i, kCap);
      } catch (const EHtOfficeException&) {
      }
    }
  } catch (const EHtOfficeException&) {
  }
  try {
    TMemoryViewStream stream(data, size);
    auto package = TZipFile::OpenStream(stream);
    if (package->Count() > 0) package->Bytes(package->Count() - 1, kCap);
  } catch (const EHtOfficeException&) {
  }
  return 0;
}
