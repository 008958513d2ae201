// Loads arbitrary bytes as a Word binary document the way the DOC converter does (HTML with its
// style sheet), walks the HTML as item loading does, loads it again in text-only mode, and walks
// the reader's walk input beside its markup parts parsed, each within the output budget of a
// fuzzed input, and checks the Word walk read as the walk input comes against its parts' trees
// walked. Input that starts like a compound file (or a Word 2 file) is read as it is; any other
// input is cut at "\n--\n" into the streams "WordDocument", "1Table" and "Data" of a fixed
// compound file, so that the mutations reach the FIB, the piece table, the FKPs and the property
// lists instead of the container's own tables.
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
#include "platform/WorkMeter.h"

namespace {

// The lines of the document's walk input read by the Word walk as it comes, or of its markup parts
// parsed, each part's tree walked; and whether the output budget cut the reading short; nullopt
// when the document does not load. `kept` receives the walk input.
TRoadLines WordLinesOf(const std::vector<uint8_t>& bytes, bool throughMarkup,
                       TRecordedWalkInput& kept) {
  if (throughMarkup) {
    TWordLines lines;
    return PartsDocumentRoadLines<TWordDocument>(
        bytes, true, [&lines](const THtDocument& part) { AddWordLines(part, lines); },
        [&lines](const TWordDocument&) { return TakeWordLines(std::move(lines)); });
  }
  TWordWalk walk;
  return StreamedRoadLines<TWordDocument>(bytes, walk, kept);
}

// The walk input read as it comes gives the lines and the notice its parts' trees give.
void AbortUnlessWalksAgree(const TRecordedWalkInput& input) {
  TWordLines lines;
  UString notice;
  TWalkTree tree([&](const THtDocument& part) {
    AddWordLines(part, lines);
    if (UString given = ReaderNotice(part); !given.empty()) notice = std::move(given);
  });
  input.Replay(tree);
  TWordWalk walk;
  input.Replay(walk);
  if (walk.Notice() != notice || walk.TakeLines() != TakeWordLines(std::move(lines))) std::abort();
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
  TRecordedWalkInput kept;
  AbortUnlessRoadsAgree(WordLinesOf(bytes, false, kept), WordLinesOf(bytes, true, kept));
  AbortUnlessWalksAgree(kept);
  return 0;
}
