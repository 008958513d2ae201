// Loads arbitrary bytes as a PowerPoint binary presentation the way the PPT converter does (HTML
// with its style sheet), within the output budget of a fuzzed input, and walks the HTML as item
// loading does. Input that starts like a compound file is read as it is; any other input is cut at
// "\n--\n" into the streams "Current User" and "PowerPoint Document" of a fixed compound file, so
// that the mutations reach the edit chain, the persist directories and the slide records instead
// of the container's own tables; a third piece, when there is one, becomes the stream "Pictures"
// of delayed pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/CdfParts.h"
#include "fuzz/ReaderFuzz.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes =
      FuzzCompoundFile(data, size, {u"Current User", u"PowerPoint Document", u"Pictures"});
  try {
    TMemoryViewStream stream(bytes.data(), bytes.size());
    TFuzzWorkScope work(bytes.size());
    UString html = THtOfficeDocument::StreamtoHTML(
        FuzzDocumentClass<TPowerPointDocument>(bytes.size()), stream, {});
    CheckOutputBudget(html.size(), bytes.size());
    THtDocument document;
    document.Parse(std::move(html));
    WalkSlideOutput(document);
  } catch (const EHtException&) {
  }
  return 0;
}
