// Loads arbitrary bytes as a PowerPoint binary presentation the way the PPT converter does (HTML
// with its style sheet), within the output budget of a fuzzed input, and walks the HTML as item
// loading does; then walks the reader's walk input beside its markup parts parsed, the slide walk
// reading the same lines and notices from both (with the pictures shown for an input whose last
// byte is odd).
// Input that starts like a compound file is read as it is; any other input is cut at "\n--\n" into
// the streams "Current User" and "PowerPoint Document" of a fixed compound file, so that the
// mutations reach the edit chain, the persist directories and the slide records instead of the
// container's own tables; a third piece, when there is one, becomes the stream "Pictures" of
// delayed pictures.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/CdfParts.h"
#include "fuzz/ReaderFuzz.h"
#include "fuzz/SlideWalkFuzz.h"
#include "fuzz/WalkRoadsFuzz.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"

namespace {

// A presentation that shows its pictures, embedded: its shapes' outlines, picture fills and
// images are read for the walk too.
class TPicturesShown final : public TPowerPointDocument {
 public:
  TPicturesShown() {
    Images = true;
    EmbedImages = true;
  }
};

// The slide walk's lines of the presentation's walk input, read as item loading reads them (as
// they come), or of its markup parts parsed, and whether the output budget cut the reading short;
// nullopt when it does not load. A reading read whole ends with its notices, which both roads
// give alike.
template <class TDocument>
TRoadLines SlideLinesOf(const std::vector<uint8_t>& bytes, bool throughMarkup) {
  auto withNotices = [](const TDocument& doc, std::vector<UString> lines) {
    if (!doc.ReadInPart())
      for (const UString& notice : doc.Notices()) lines.push_back(notice);
    return lines;
  };
  if (!throughMarkup) {
    return RoadLinesOrNone([&]() -> TRoadLines {
      TDocument document;
      std::vector<UString> lines = CheckedSlideLines(document, bytes);
      return std::pair(withNotices(document, std::move(lines)), document.ReadInPart());
    });
  }
  std::vector<UString> lines;
  return PartsDocumentRoadLines<TDocument>(
      bytes, throughMarkup,
      [&lines](const THtDocument& part) {
        for (UString& line : WalkSlideOutput(part)) lines.push_back(std::move(line));
      },
      [&lines, &withNotices](const TDocument& doc) { return withNotices(doc, std::move(lines)); });
}

}  // namespace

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
  // Read as item loading reads, without pictures; every other input with its pictures shown.
  if (size > 0 && (data[size - 1] & 1))
    AbortUnlessRoadsAgree(SlideLinesOf<TPicturesShown>(bytes, false),
                          SlideLinesOf<TPicturesShown>(bytes, true));
  else
    AbortUnlessRoadsAgree(SlideLinesOf<TPowerPointDocument>(bytes, false),
                          SlideLinesOf<TPowerPointDocument>(bytes, true));
  return 0;
}
