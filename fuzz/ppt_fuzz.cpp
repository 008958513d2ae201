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
#include "fuzz/CdfParts.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

namespace {

std::vector<uint8_t> InputBytes(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with("\xD0\xCF\x11\xE0")) return {data, data + size};
  return CutFuzzCdf(input, {u"Current User", u"PowerPoint Document", u"Pictures"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes = InputBytes(data, size);
  try {
    TMemoryViewStream stream(bytes.data(), bytes.size());
    THtDocument document;
    document.Parse(
        THtOfficeDocument::StreamtoHTML(DocumentClassOf<TPowerPointDocument>(), stream, {}));
    WalkSlideOutput(document);
  } catch (const EHtException&) {
  }
  return 0;
}
