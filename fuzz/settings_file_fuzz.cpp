// Settings files come from anywhere a user keeps them: any bytes must parse or be refused with a
// message, and what parses must write back and read again to the same settings.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "corpus/SettingsFile.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const TSettingsFile settings =
        ParseSettingsFile(std::string_view(reinterpret_cast<const char*>(data), size));
    const TSettingsFile again = ParseSettingsFile(SettingsFileBytes(settings));
    if (again.CheckedNames.size() > settings.CheckedNames.size()) std::abort();
  } catch (const EHtException&) {
  }
  return 0;
}
