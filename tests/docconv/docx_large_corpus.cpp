// A large document is read whole: a manual's body (styled headings and paragraphs, runs with
// their properties, bookmarks, a table) said 64 times over in one DOCX, 86 MB of document XML
// and several million elements, loads as item loading loads it, with no notice, to its last
// paragraph. The reader's fixed element counts would refuse it; its bounds grow with the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docconv/docx/DOCXDocument.h"
#include "package_builder.h"

namespace docx_large_corpus {

namespace {

using namespace packagetest;

// Words of a manual's sentences, picked by a fixed sequence so that the text compresses about as
// well as real prose (a text said over and over would compress far better than any manual).
std::string Sentence(uint32_t& seed) {
  static const char* const kWords[] = {
      "device", "light",  "green",  "cable",   "switch", "press",  "hold",   "until",  "screen",
      "shows",  "power",  "button", "check",   "again",  "remove", "cover",  "insert", "battery",
      "turn",   "dial",   "left",   "right",   "set",    "menu",   "select", "option", "confirm",
      "wait",   "second", "sound",  "display", "return", "store",  "clean",  "cloth",  "dry",
      "warm",   "water",  "never",  "open",    "case",   "plug",   "socket", "fuse",   "replace"};
  std::string text;
  for (int i = 0; i < 12; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += ' ';
    text += kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
  }
  return text + ".";
}

// One repetition of the manual: chapters of a heading, paragraphs of a few runs and a table.
std::string Manual(int repetition, uint32_t& seed) {
  std::string body;
  const std::string tag = "Repetition " + std::to_string(repetition);
  for (int chapter = 1; chapter <= 60; ++chapter) {
    const std::string name = tag + " chapter " + std::to_string(chapter);
    body +=
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:keepNext/></w:pPr>"
        "<w:bookmarkStart w:id=\"" +
        std::to_string(chapter) + "\" w:name=\"_Toc" + std::to_string(chapter) + "\"/><w:r><w:t>" +
        name + "</w:t></w:r><w:bookmarkEnd w:id=\"" + std::to_string(chapter) + "\"/></w:p>";
    for (int k = 1; k <= 54; ++k) {
      body +=
          "<w:p><w:pPr><w:pStyle w:val=\"BodyText\"/><w:spacing w:after=\"120\"/></w:pPr>"
          "<w:r><w:rPr><w:b/><w:lang w:val=\"en-GB\"/></w:rPr><w:t>" +
          name + " step " + std::to_string(k) +
          ".</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
          "<w:r><w:rPr><w:lang w:val=\"en-GB\"/></w:rPr><w:t xml:space=\"preserve\">" +
          Sentence(seed) + "</w:t></w:r><w:proofErr w:type=\"spellEnd\"/></w:p>";
    }
    body += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr>";
    for (int row = 0; row < 4; ++row) {
      body += "<w:tr>";
      for (int cell = 0; cell < 3; ++cell)
        body +=
            "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>"
            "Value " +
            std::to_string(row * 3 + cell) + "</w:t></w:r></w:p></w:tc>";
      body += "</w:tr>";
    }
    body += "</w:tbl>";
  }
  return body;
}

}  // namespace

TEST(DOCXLarge, AManualSaidSixtyFourTimesIsReadWhole) {
  std::string body;
  uint32_t seed = 1;
  for (int repetition = 1; repetition <= 64; ++repetition) body += Manual(repetition, seed);
  ASSERT_GT(body.size(), size_t{80} << 20);
  size_t tags = 0;
  for (char c : body) tags += c == '<';
  ASSERT_GT(tags, static_cast<size_t>(TDOCXDocument::kMaxXMLTags));
  const std::vector<uint8_t> package = Zip({{"word/document.xml", WordDocument(body)}});
  body = std::string();
  auto document = std::make_unique<TDOCXDocument>();
  document->ForTextWalk = true;
  document->LoadFromBytes(package);
  const UString html = document->TakeHTMLWithStyle();
  EXPECT_TRUE(document->Notices().empty());
  EXPECT_NE(html.find(u"Repetition 64 chapter 60 step 54."), UString::npos);
}

}  // namespace docx_large_corpus
