// Opens arbitrary bytes as a ZIP package, looks an OOXML part up and reads every entry under a
// small inflation cap, through both the memory and the stream opener. A package is read twice,
// as it comes and through libzip alone: the two readings must open or fail alike and give the
// same names, and every entry the same bytes or the same failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "platform/ZipPackage.h"

namespace {

constexpr int64_t kCap = 1 << 20;

// What one reading of a package gives: its opening's failure, or its names and each entry's
// bytes or failure.
struct TReading {
  std::string OpenFailure;
  std::vector<UString> Names;
  std::vector<std::vector<uint8_t>> Entries;
  std::vector<std::string> Failures;
  bool operator==(const TReading&) const = default;
};

TReading Read(const uint8_t* data, size_t size) {
  TReading reading;
  std::unique_ptr<TZipFile> package;
  try {
    package = TZipFile::OpenMemory(std::span<const uint8_t>(data, size));
  } catch (const EHtOfficeException& e) {
    reading.OpenFailure = e.what();
    return reading;
  }
  package->IndexOf(u"word/document.xml");
  reading.Names = package->Names();
  for (int i = 0; i < package->Count(); ++i) {
    try {
      reading.Entries.push_back(package->Bytes(i, kCap));
      reading.Failures.emplace_back();
    } catch (const EHtOfficeException& e) {
      reading.Entries.emplace_back();
      reading.Failures.emplace_back(e.what());
    }
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TReading reading = Read(data, size);
  TReading library;
  {
    TZipLibraryOnly only;
    library = Read(data, size);
  }
  if (!(reading == library)) {
    std::fprintf(stderr, "the package reads otherwise through libzip alone: %s | %s\n",
                 reading.OpenFailure.c_str(), library.OpenFailure.c_str());
    for (size_t i = 0; i < reading.Failures.size() && i < library.Failures.size(); ++i)
      if (reading.Failures[i] != library.Failures[i] || reading.Entries[i] != library.Entries[i])
        std::fprintf(stderr, "entry %zu: %s | %s\n", i, reading.Failures[i].c_str(),
                     library.Failures[i].c_str());
    std::abort();
  }
  try {
    TMemoryViewStream stream(data, size);
    auto package = TZipFile::OpenStream(stream);
    if (package->Count() > 0) package->Bytes(package->Count() - 1, kCap);
  } catch (const EHtOfficeException&) {
  }
  return 0;
}
