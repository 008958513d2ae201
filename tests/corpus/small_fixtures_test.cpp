// Small hand-made documents (tests/fixtures/small/, written by its make.py), each loaded as the
// window loads an item: the text each must give, and the text it gave when read wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corpus/ItemLoading.h"
#include "readers/DocumentReaders.h"

namespace small_fixtures_test {

namespace {

const std::filesystem::path kSmall = std::filesystem::path(QUORLIN_FIXTURES) / "small";

class SmallFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }

  // The item's lines joined with "|", as the walk gives them, then its notice, if any.
  static std::string Text(const char* name) {
    const TLoadResult loaded = LoadItemFile(kSmall / name, {});
    EXPECT_TRUE(loaded.Ok) << name << ": " << Utf16ToUtf8(loaded.Message + u" " + loaded.Reason);
    std::string text;
    for (const UString& line : loaded.Lines) text += Utf16ToUtf8(line) + "|";
    if (!loaded.Notice.empty()) text += "notice: " + Utf16ToUtf8(loaded.Notice);
    return text;
  }
};

// Whether the text holds a character of the symbol fonts' private-use range U+F020..U+F0FF
// (UTF-8 EF 80 A0 .. EF 83 BF).
bool HoldsSymbolPrivateUse(const std::string& text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]),
               b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 == 0xEF && b1 >= 0x80 && b1 <= 0x83 &&
        (b1 > 0x80 || static_cast<unsigned char>(text[i + 2]) >= 0xA0))
      return true;
  }
  return false;
}

}  // namespace

TEST_F(SmallFixtures, ReadersGiveTheRightTextAndNotTheWrongOne) {
  const struct {
    const char* File;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
  } cases[] = {
      // A notes block or an index ends its own chapter file only.
      {"epub-notes.epub",
       {"|First chapter text.|", "|Second chapter text.|", "|Third chapter text.|"},
       {"A first note.", "An index entry"}},
      // Breaks inside a paragraph keep the words apart.
      {"docx-breaks.docx", {"brk pg|", "col umn|", "line two|"}, {"brkpg", "column"}},
      {"rtf-bullets-and-breaks.rtf", {"brk pg and col umn|"}, {"brkpg", "column"}},
      // Symbol-font bullets and characters read as what the font shows.
      {"rtf-bullets-and-breaks.rtf",
       {"\xE2\x80\xA2\tPlain bullet|", "\xE2\x80\xA2\tSymbol bullet|",
        "\xE2\x96\xAA\tWingdings bullet|"},
       {"\xC2\xB7\tSymbol", "\xE2\x99\xA3"}},
      {"docx-symbols.docx",
       {"Sym \xE2\x80\xA2 end|", "Wing \xE2\x96\xAA\xE2\x9C\x94 end|", "Other \xE2\x80\xA2 end|"},
       {}},
      // TIME keeps its stored result.
      {"docx-date-field.docx", {"|At 10:30 here|"}, {"2020"}},
      // A chapter fragment opening with a frameset after a chapter of text loses nothing.
      {"epub-frameset-fragment.epub", {"One|", "|Two|", "|Three|"}, {}},
      // A slide that cannot be parsed costs itself only.
      {"pptx-damaged-slides.pptx",
       {"First slide", "Fourth slide", "slide 2 could not be read", "slide 3 could not be read"},
       {"Second slide", "Third"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string text = Text(c.File);
    for (const std::string& piece : c.Present)
      EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    for (const std::string& piece : c.Absent)
      EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_FALSE(HoldsSymbolPrivateUse(text)) << text;
  }
}

// A DATE field shows today's date once, in the short date format whatever picture it names; its
// stored result is not written after it.
TEST_F(SmallFixtures, DateFieldsShowTodayOnce) {
  const TLoadResult loaded = LoadItemFile(kSmall / "docx-date-field.docx", {});
  ASSERT_TRUE(loaded.Ok);
  ASSERT_GE(loaded.Lines.size(), 3u);
  const UString& dated = loaded.Lines[0];
  ASSERT_TRUE(dated.starts_with(u"Dated ") && dated.ends_with(u" here")) << Utf16ToUtf8(dated);
  const UString today = dated.substr(6, dated.size() - 11);
  EXPECT_FALSE(today.empty());
  EXPECT_EQ(today.find(u' '), UString::npos) << Utf16ToUtf8(dated);
  EXPECT_EQ(loaded.Lines[2], u"Long " + today + u" here");
}

}  // namespace small_fixtures_test
