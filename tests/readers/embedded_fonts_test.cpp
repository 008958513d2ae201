// Embedded fonts through the font-program reader once the reader library has started: an EPUB
// style sheet's TrueType font becomes a WOFF data URI, a damaged one leaves its rule as the book
// wrote it; a DOCX font table's obfuscated fonts are restored and written as @font-face rules,
// a damaged one left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/epub/EPUBDocument.h"
#include "platform/ZipPackage.h"
#include "readers/DocumentReaders.h"

namespace embedded_fonts_test {

namespace {

// Reads the TrueType subset seed from the source tree as raw bytes; if the file is missing the
// string is empty, which the size check in the EPUB test catches.
std::string FontProgram() {
  std::ifstream in(
      std::filesystem::path(QUORLIN_SOURCE_DIR) / "fuzz" / "seeds" / "otf" / "dejavu-subset.ttf",
      std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a deflated ZIP in memory from name and text pairs, in the order given, so each test can
// hand a whole package to LoadFromBytes.
std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto writer = TZipWriter::ToMemory();
  for (const auto& [name, text] : entries)
    writer->Add(Utf8ToUtf16(name), std::vector<uint8_t>(text.begin(), text.end()),
                TZipCompression::Deflated);
  return writer->Close();
}

// Starts the reader library before each test and shuts it down after, because the font-program
// reader only works once the library has started.
class EmbeddedFonts : public ::testing::Test {
 protected:
  void SetUp() override { InitializeDocumentReaders(); }
  void TearDown() override { FinalizeDocumentReaders(); }
};

// "wOFF" in Base64.
constexpr char16_t kWOFFData[] = u"data:font/woff;base64,d09GR";

}  // namespace

TEST_F(EmbeddedFonts, EPUBStyleSheetFonts) {
  const std::string font = FontProgram();
  ASSERT_GT(font.size(), 1000u);
  const std::string opf =
      R"(<package><manifest><item id="c" href="c.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="s" href="css/s.css" media-type="text/css"/></manifest><spine><itemref idref="c"/></spine></package>)";
  const std::string css =
      "@font-face{font-family:A;src:url(../fonts/a.ttf)}@font-face{font-family:B;src:url(../fonts/b.ttf)}";
  TEPUBDocument book;
  // Font A is the whole program and must become a WOFF data URI. Font B keeps only the first 40
  // bytes, so its rule must stay as the book wrote it.
  book.LoadFromBytes(Zip({{"OEBPS/content.opf", opf},
                          {"OEBPS/c.xhtml", "<html><body><p>x</p></body></html>"},
                          {"OEBPS/css/s.css", css},
                          {"OEBPS/fonts/a.ttf", font},
                          {"OEBPS/fonts/b.ttf", font.substr(0, 40)}}));
  const UString html = book.GetHTML();
  // Only the prefix up to the first Base64 characters is matched, because the rest of the URI
  // depends on the font's bytes.
  EXPECT_NE(html.find(u"@font-face{font-family:A;src:url(\"" + UString(kWOFFData)), UString::npos)
      << Utf16ToUtf8(html.substr(0, 300));
  EXPECT_NE(html.find(u"@font-face{font-family:B;src:url(../fonts/b.ttf)}"), UString::npos);
}

TEST_F(EmbeddedFonts, DOCXFontTableFonts) {
  const std::string guid = "{0123ABCD-4567-89EF-0123-456789ABCDEF}";
  const uint8_t key[16] = {0x01, 0x23, 0xAB, 0xCD, 0x45, 0x67, 0x89, 0xEF,
                           0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  std::string obfuscated = FontProgram();
  // The first 32 bytes are XORed with the key read from its last byte backward: byte 0 with
  // key[15], byte 15 with key[0], and byte 16 with key[15] again.
  for (size_t j = 0; j < 32; ++j)
    obfuscated[j] = static_cast<char>(obfuscated[j] ^ key[15 - j % 16]);
  // Three fonts are declared. The first has a font key and a name with an apostrophe, which the
  // CSS must escape. The second has an embedded part that is no font and no key. The third embeds
  // nothing.
  const std::string fontTable =
      R"(<w:fonts xmlns:w="w" xmlns:r="r"><w:font w:name="Odd'Name"><w:embedRegular r:id="rId1" w:fontKey=")" +
      guid +
      R"("/></w:font><w:font w:name="Broken"><w:embedBold r:id="rId2"/></w:font><w:font w:name="None"/></w:fonts>)";
  const std::string rels =
      R"(<Relationships><Relationship Id="rId1" Target="fonts/font1.odttf"/><Relationship Id="rId2" Target="fonts/font2.odttf"/></Relationships>)";
  TDOCXDocument document;
  document.EmbedFonts = true;
  document.LoadFromBytes(Zip({{"word/document.xml", "<w:document><w:body/></w:document>"},
                              {"word/fontTable.xml", fontTable},
                              {"word/_rels/fontTable.xml.rels", rels},
                              {"word/fonts/font1.odttf", obfuscated},
                              {"word/fonts/font2.odttf", "not a font"}}));
  const UString css = document.GetCSS();
  EXPECT_NE(css.find(u"@font-face {font-family: 'Odd\\'Name'; src:url('" + UString(kWOFFData)),
            UString::npos)
      << Utf16ToUtf8(css);
  // The damaged bold font is left out entirely, so its family name appears nowhere in the CSS.
  EXPECT_EQ(css.find(u"Broken"), UString::npos);
}

}  // namespace embedded_fonts_test
