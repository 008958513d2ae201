// Loads arbitrary bytes as a Word binary document the way the DOC converter does (HTML with its
// style sheet), walks the HTML as item loading does, and loads it again in text-only mode. Input
// that starts like a compound file (or a Word 2 file) is read as it is; any other input is cut at
// "\n--\n" into the streams "WordDocument", "1Table" and "Data" of a fixed compound file, so that
// the mutations reach the FIB, the piece table, the FKPs and the property lists instead of the
// container's own tables.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/CdfParts.h"
#include "officebin/word/WordDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

namespace {

std::vector<uint8_t> InputBytes(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with("\xD0\xCF\x11\xE0") || input.starts_with("\xDB\xA5"))
    return {data, data + size};
  return CutFuzzCdf(input, {u"WordDocument", u"1Table", u"Data"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes = InputBytes(data, size);
  try {
    TMemoryViewStream stream(bytes.data(), bytes.size());
    THtDocument document;
    document.Parse(THtOfficeDocument::StreamtoHTML(DocumentClassOf<TWordDocument>(), stream, {}));
    WalkWordOutput(document);
  } catch (const EHtException&) {
  }
  try {
    TWordDocument doc;
    doc.SetTextOnly(true);
    doc.LoadFromBytes(bytes);
    doc.GetText();
  } catch (const EHtException&) {
  }
  return 0;
}
