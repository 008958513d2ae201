// The DOCX drawing fixtures (tests/fixtures/docx-drawing/, made by LibreOffice with
// scripts/make-docx-drawing-fixtures) through item loading (converter, HTML parser, DOCX walk)
// against the text LibreOffice prints from the same files: word-level F1 over the whole text,
// and each text of a box, callout, group member or WordArt on exactly one line of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corpus/ItemLoading.h"
#include "platform/UString.h"
#include "readers/DocumentReaders.h"
#include "tests/officebin/text_f1.h"

namespace docx_drawing_fixtures_corpus {

namespace {

const std::string kFolder = std::string(QUORLIN_FIXTURES) + "/docx-drawing/";

int LinesHolding(const std::vector<UString>& lines, const std::string& text) {
  int n = 0;
  const UString wanted = Utf8ToUtf16(text);
  for (const UString& line : lines) n += line.find(wanted) != UString::npos;
  return n;
}

}  // namespace

TEST(DOCXDrawingFixtures, LinesHoldLibreOfficesWordsAndEachBoxOnce) {
  InitializeDocumentReaders();
  const struct {
    const char* Name;
    std::vector<std::string> Boxes;
    double Least = 0.98;
  } cases[] = {
      {"textbox",
       {"Floating box reminds readers about the harbour survey.",
        "Second box line mentions lighthouse keepers."}},
      {"wrapped", {}},
      {"header", {"Northwind Traders letterhead"}},
      {"callouts", {"Rounded callout warns about deadlines", "Square callout praises volunteers"}},
      {"group", {"Director of research", "Laboratory assistants"}},
      {"rotated", {}},
      {"metafile", {}},
      {"wordart", {"Summer Festival"}},
  };
  for (const auto& c : cases) {
    TLoadOptions options;
    const TLoadResult result = LoadItemFile(kFolder + c.Name + ".docx", options);
    ASSERT_TRUE(result.Ok) << c.Name;
    UString ours;
    for (const UString& line : result.Lines) ours += line + u"\n";
    std::ifstream in(kFolder + c.Name + ".txt", std::ios::binary);
    const std::string reference((std::istreambuf_iterator<char>(in)), {});
    const double f1 = F1(ours, Utf8ToUtf16(reference));
    EXPECT_GE(f1, c.Least) << c.Name << "\n" << Utf16ToUtf8(ours) << "\n--\n" << reference;
    for (const std::string& box : c.Boxes)
      EXPECT_EQ(LinesHolding(result.Lines, box), 1) << c.Name << ": " << box << "\n"
                                                    << Utf16ToUtf8(ours);
    std::printf("F1 %-10s %.3f\n", c.Name, f1);
  }
}

}  // namespace docx_drawing_fixtures_corpus
