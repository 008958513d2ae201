// Loads arbitrary bytes as a Word binary document the way the DOC converter does (HTML with its
// style sheet), walks the HTML as item loading does, loads it again in text-only mode, and walks
// the reader's walk input beside its markup parts parsed, each within the output budget of a
// fuzzed input. Input that starts like a compound file (or a Word 2
// file) is read as it is; any other input is cut at "\n--\n" into the streams "WordDocument",
// "1Table" and "Data" of a fixed compound file, so that the mutations reach the FIB, the piece
// table, the FKPs and the property lists instead of the container's own tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/CdfParts.h"
#include "fuzz/ReaderFuzz.h"
#include "fuzz/WalkRoadsFuzz.h"
#include "officebin/word/WordDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"

namespace {

// The lines of the document's walk input, or of its markup parts parsed, and whether the output
// budget cut the reading short; nullopt when the document does not load.
TRoadLines WordLinesOf(const std::vector<uint8_t>& bytes, bool throughMarkup) {
  TWordLines lines;
  return PartsDocumentRoadLines<TWordDocument>(
      bytes, throughMarkup, [&lines](const THtDocument& part) { AddWordLines(part, lines); },
      [&lines](const TWordDocument&) { return TakeWordLines(std::move(lines)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes =
      FuzzCompoundFile(data, size, {u"WordDocument", u"1Table", u"Data"}, "\xDB\xA5");
  try {
    TMemoryViewStream stream(bytes.data(), bytes.size());
    TFuzzWorkScope work(bytes.size());
    UString html =
        THtOfficeDocument::StreamtoHTML(FuzzDocumentClass<TWordDocument>(bytes.size()), stream, {});
    CheckOutputBudget(html.size(), bytes.size());
    THtDocument document;
    document.Parse(std::move(html));
    WalkWordOutput(document);
  } catch (const EHtException&) {
  }
  try {
    TWordDocument doc;
    LowerFuzzLimits(doc, bytes.size());
    doc.SetTextOnly(true);
    doc.LoadFromBytes(bytes);
    doc.GetText();
    CheckWorkMeter(doc);
  } catch (const EHtException&) {
  }
  AbortUnlessRoadsAgree(WordLinesOf(bytes, false), WordLinesOf(bytes, true));
  return 0;
}
