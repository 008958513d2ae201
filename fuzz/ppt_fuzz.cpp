// Loads arbitrary bytes as a PowerPoint binary presentation the way the PPT converter does (HTML
// with its style sheet) and walks the HTML as item loading does. Input that starts like a
// compound file is read as it is; any other input is cut at "\n--\n" into the streams "Current
// User" and "PowerPoint Document" of a fixed compound file, so that the mutations reach the edit
// chain, the persist directories and the slide records instead of the container's own tables; a
// third piece, when there is one, becomes the stream "Pictures" of delayed pictures.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/PackageParts.h"
#include "officebin/PowerPointDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "readers/DocumentReaders.h"
#include "tests/docconv/cdf_writer.h"

namespace {

std::vector<uint8_t> InputBytes(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with("\xD0\xCF\x11\xE0")) return {data, data + size};
  const std::vector<std::string_view> parts = CutFuzzParts(input, 3);
  std::vector<CdfTestEntry> entries{{u"Root Entry", 5, {}},
                                    {u"Current User", 2, FuzzBytes(parts[0])},
                                    {u"PowerPoint Document", 2, FuzzBytes(parts[1])}};
  if (!parts[2].empty()) entries.push_back({u"Pictures", 2, FuzzBytes(parts[2])});
  return WriteCdf(entries).bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = [] {
    InitializeDocumentReaders();
    return true;
  }();
  (void)initialized;
  const std::vector<uint8_t> bytes = InputBytes(data, size);
  try {
    TMemoryViewStream stream(bytes.data(), bytes.size());
    THtDocument document;
    document.Parse(THtOfficeDocument::StreamtoHTML(DocumentClassOf<TPowerPointDocument>(), stream, {}));
    WalkSlideOutput(document);
  } catch (const EHtException&) {
  }
  return 0;
}
