// Loads arbitrary bytes as a Word binary document the way the DOC converter does (HTML with its
// style sheet), walks the HTML as item loading does, and loads it again in text-only mode, each
// within the output budget of a fuzzed input. Input that starts like a compound file (or a Word 2
// file) is read as it is; any other input is cut at "\n--\n" into the streams "WordDocument",
// "1Table" and "Data" of a fixed compound file, so that the mutations reach the FIB, the piece
// table, the FKPs and the property lists instead of the container's own tables.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/CdfParts.h"
#include "fuzz/ReaderFuzz.h"
#include "officebin/word/WordDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

namespace {

void CompareTreeWithMarkup(const std::vector<uint8_t>& bytes) {
  TWordLines fromTree, fromMarkup;
  try {
    TWordDocument doc;
    LowerFuzzLimits(doc, bytes.size());
    doc.LoadFromBytes(bytes);
    // A tree taken is walked, and its markup as offered parsed beside it. Every second tree is
    // declined untouched, and so is one the walk refuses: the markup that follows must be the
    // tree's as offered.
    size_t offered = 0;
    std::optional<UString> declined;
    doc.WriteHTMLTreeParts(
        [&](UString&& part) {
          if (declined && part != *declined) std::abort();
          declined.reset();
          THtDocument document;
          document.Parse(std::move(part));
          AddWordLines(document, fromMarkup);
          AddWordLines(document, fromTree);
        },
        [&](THtNode& part) {
          UString markup = part.OuterHTML();
          if (++offered % 2 == 0 || !AddWordTreeLines(part, fromTree)) {
            declined = std::move(markup);
            return false;
          }
          THtDocument document;
          document.Parse(std::move(markup));
          AddWordLines(document, fromMarkup);
          return true;
        });
    CheckWorkMeter(doc);
  } catch (const EHtException&) {
    return;
  } catch (const EOutputSpent&) {
    return;
  } catch (const EWorkSpent&) {
    return;
  }
  if (TakeWordLines(std::move(fromTree)) != TakeWordLines(std::move(fromMarkup))) std::abort();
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
  CompareTreeWithMarkup(bytes);
  return 0;
}
