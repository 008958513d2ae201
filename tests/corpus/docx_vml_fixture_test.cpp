// A DOCX whose drawings are all VML (made by LibreOffice from a Word binary document, see
// tests/fixtures/vml/make_vml_fixtures.py) through item loading: the lines hold the words
// LibreOffice reads in the same document and its metafile picture, and each text box once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "corpus/ItemLoading.h"
#include "readers/DocumentReaders.h"
#include "tests/TextAgreement.h"

namespace docx_vml_fixture_test {

namespace {

bool IsLetterOrDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         c > 0x7F;
}

}  // namespace

TEST(DOCXVMLFixture, LinesHoldLibreOfficesWordsAndEachBoxOnce) {
  InitializeDocumentReaders();
  const std::string folder = std::string(QUORLIN_FIXTURES) + "/vml/";
  const TLoadResult result = LoadItemFile(folder + "drawings-vml.docx", TLoadOptions{});
  ASSERT_TRUE(result.Ok);
  UString ours;
  for (const UString& line : result.Lines) ours += line + u"\n";
  std::ifstream in(folder + "drawings-vml.txt", std::ios::binary);
  const std::string reference((std::istreambuf_iterator<char>(in)), {});
  EXPECT_GE(WordF1(ours, Utf8ToUtf16(reference), false, IsLetterOrDigit), 0.98)
      << Utf16ToUtf8(ours) << "--\n"
      << reference;
  // Text boxes are paragraphs of their own; WordArt and the metafile's labels stay apart from the
  // anchor paragraph's words.
  for (const char16_t* box :
       {u"Floating frame first line.", u"Floating frame second line.", u"Grouped rectangle alpha",
        u"Grouped rounded beta", u"Anchor of the shape group."})
    EXPECT_EQ(std::count(result.Lines.begin(), result.Lines.end(), UString(box)), 1)
        << Utf16ToUtf8(box);
  for (const char16_t* words : {u"WordArt Banner Anchor", u"JND Model Anchor"})
    EXPECT_NE(ours.find(words), UString::npos) << Utf16ToUtf8(words);
}

}  // namespace docx_vml_fixture_test
