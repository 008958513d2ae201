// The PPT fixtures through item loading (the PPT converter, HTML parser, slide walk) against the
// text of LibreOffice's PDF export of the same files (tests/fixtures/ppt/<name>.txt, made by
// scripts/make-ppt-fixtures): word-level F1, one line per slide.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "corpus/ItemLoading.h"
#include "platform/UString.h"
#include "readers/DocumentReaders.h"
#include "tests/officebin/text_f1.h"

namespace ppt_fixtures_corpus {

namespace {

const std::string kPpt = std::string(QUORLIN_FIXTURES) + "/ppt/";

}  // namespace

TEST(PptFixtures, SlideLinesHoldTheDecksWords) {
  InitializeDocumentReaders();
  struct Case {
    const char* name;
    size_t slides;  // lines holding text
    double least;
  } cases[] = {
      // The PDF export also shows the master's drawn band ("Master band") on two slides.
      {"features", 3, 0.95},
      {"txt-text", 2, 0.95},
      {"tbl-cell", 3, 0.95},
      // A chart, whose labels are only in its picture (a metafile in the "Pictures" stream).
      {"cht-charts", 1, 0.95},
  };
  for (const Case& c : cases) {
    TLoadOptions options;
    const TLoadResult result = LoadItemFile(kPpt + c.name + ".ppt", options);
    ASSERT_TRUE(result.Ok) << c.name;
    UString ours;
    size_t lines = 0;
    for (const UString& line : result.Lines) {
      ours += line + u"\n";
      if (!line.empty()) ++lines;
    }
    EXPECT_EQ(lines, c.slides) << c.name;
    std::ifstream in(kPpt + c.name + ".txt", std::ios::binary);
    const std::string reference((std::istreambuf_iterator<char>(in)), {});
    const double f1 = F1(ours, Utf8ToUtf16(reference));
    EXPECT_GE(f1, c.least) << c.name << "\n" << Utf16ToUtf8(ours) << "\n--\n" << reference;
  }
}

}  // namespace ppt_fixtures_corpus
