// Loads arbitrary bytes as an EPUB book the way the converter does (pictures off, embedded fonts
// on), then with pictures on and embedded, then in text-only mode through its callback, and walks
// the book's walk input beside its markup parsed, each within the output budget of a fuzzed
// input. Input that
// starts like a ZIP package is read as one; any other input is cut at "\n--\n" into the container,
// package document, two chapters, navigation document, NCX and style sheet of a fixed book (an
// empty piece leaves its part out), so that the mutations reach the XML and HTML readers instead of
// the inflater.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "docconv/epub/EPUBDocument.h"
#include "fuzz/PackageParts.h"
#include "fuzz/ReaderFuzz.h"
#include "fuzz/WalkRoadsFuzz.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "platform/ZipPackage.h"

namespace {

using namespace std::string_view_literals;

constexpr const char16_t* kCutParts[] = {u"META-INF/container.xml", u"OEBPS/content.opf",
                                         u"OEBPS/Text/ch1.xhtml",   u"OEBPS/Text/ch2.xhtml",
                                         u"OEBPS/nav.xhtml",        u"OEBPS/toc.ncx",
                                         u"OEBPS/Styles/style.css"};
constexpr size_t kCutPartCount = sizeof(kCutParts) / sizeof(kCutParts[0]);

// The book's fixed parts, written once.
TFuzzPackage FixedPackage() {
  TFuzzPackage package;
  package.AddFixed("mimetype", "application/epub+zip");
  package.AddFixed("OEBPS/Images/a.png", "\x89PNG\r\n\x1a\n");
  package.AddFixed("OEBPS/cover.jpg", "\xff\xd8\xff\xe0");
  package.AddFixed("OEBPS/Fonts/f.ttf", "\x00\x01\x00\x00 not a font, but its name says so"sv);
  return package;
}

std::vector<uint8_t> PackageFromParts(std::string_view input) {
  static const TFuzzPackage package = FixedPackage();
  return package.Build(CutFuzzParts(input, kCutPartCount), kCutParts);
}

// The lines of the book's walk input, or of its markup parsed, and whether the output budget cut
// the reading short; nullopt when the book does not load. A chapter is parsed once: alone when its
// markup closes what it opens, else with the rest of the book.
TRoadLines EpubLinesOf(const std::vector<uint8_t>& bytes, bool throughMarkup) {
  return WholeDocumentRoadLines<TEPUBDocument>(bytes, throughMarkup, WalkEpubOutput,
                                               [](const TEPUBDocument& book) {
                                                 if (book.ChaptersParsedTwice > 0) std::abort();
                                               });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes = FuzzPackageBytes(data, size, PackageFromParts);
  for (int mode = 0; mode < 3; ++mode) {
    try {
      TEPUBDocument book;
      LowerFuzzLimits(book, bytes.size());
      if (mode == 1) {
        book.Images = true;
        book.EmbedImages = true;
      }
      book.SetTextOnly(mode == 2);
      book.LoadFromBytes(bytes);
      if (mode == 2) {
        book.Output->Clear();
        int chapters = 0;
        book.GetText([&](THtOfficeDocument&, TFastString&) { return ++chapters < 3; });
        CheckOutputBudget(book.Output->Length(), bytes.size());
      } else {
        CheckOutputBudget(book.HTMLWithStyle().size(), bytes.size());
        book.ImageData(u"cover.jpg");
      }
      CheckWorkMeter(book);
    } catch (const EHtException&) {
    }
  }
  AbortUnlessRoadsAgree(EpubLinesOf(bytes, false), EpubLinesOf(bytes, true));
  return 0;
}
