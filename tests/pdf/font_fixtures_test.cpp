// The font fixtures (tests/fixtures/pdf/fonts, made by scripts/make-font-fixtures with pdfTeX,
// LibreOffice, Ghostscript and reportlab) decode, string by string through their fonts, to the
// text poppler's pdftotext gave for them when they were made. Blanks are left out of both sides:
// where the words are parted is the page layout's business, not the fonts'.
#include <gtest/gtest.h>

#include <string>

#include "font_corpus_support.h"

namespace font_fixtures_test {

namespace {

std::u32string Letters(const std::u32string& text) {
  std::u32string out;
  for (char32_t c : fontcorpus::ExpandLigatures(text))
    if (c > 0x20 && c != 0xA0) out.push_back(c);
  return out;
}

std::string Show(const std::u32string& text) {
  std::string out;
  char buf[12];
  for (char32_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      std::snprintf(buf, sizeof buf, "<%04X>", unsigned(c));
      out += buf;
    }
  }
  return out;
}

// Every string a fixture's pages show, decoded by its fonts, as code points; no font may fail.
std::u32string ShownText(const char* folder, const char* file) {
  TPDFDocument doc;
  const bool loaded =
      fontcorpus::LoadPDF(std::filesystem::path(QUORLIN_FIXTURES) / "pdf" / folder / file, doc);
  EXPECT_TRUE(loaded);
  if (!loaded) return {};
  fontcorpus::TShowWalker walker = fontcorpus::ShowAll(doc);
  EXPECT_EQ(walker.FontsFailed, 0);
  return fontcorpus::CodePoints(walker.Text);
}

}  // namespace

TEST(PDFFontFixtures, EachKindOfFontDecodesToWhatPdftotextGave) {
  struct TCase {
    const char* File;
    std::u32string Expected;
  };
  const std::u32string latin = U"Theofficeoffineaffluentflows:naïvecafé,“quoted”";
  const std::vector<TCase> cases = {
      // Computer Modern with its built-in encoding and no ToUnicode; TeX builds ï and é from an
      // accent glyph (¨, ´) and a letter, which pdftotext then joins as a combining mark.
      {"pdftex-cm.pdf", U"Theofficeoffineaffluentflows:na¨ıvecaf´e,“quoted”."},
      // Latin Modern over T1 encoding, named in /Differences.
      {"pdftex-lm.pdf", U"Theofficeflows:naïvecafé,“quoted”—Größe,œuvre."},
      // TrueType subsets with ToUnicode.
      {"libreoffice-truetype.pdf", latin + U"—5€too.Ελληνικάκαιрусскийтекст."},
      // Type 1 fonts made CFF: one re-encoded with ISOLatin1Encoding, one in WinAnsi.
      {"ps2pdf-cff.pdf", latin + U"—5€too.Boldheading"},
      // The standard fonts without /Widths, and CID fonts over the Uni…-UCS2 CMaps.
      {"reportlab-standard14.pdf",
       U"Helvetica:Quickbrownfox,naïvecafé–“quoted”€5Helvetica-Bold:Quickbrownfox,naïvecafé–“quoted”€5"
       U"Times-Roman:Quickbrownfox,naïvecafé–“quoted”€5Times-Italic:Quickbrownfox,naïvecafé–“quoted”€5"
       U"Courier:Quickbrownfox,naïvecafé–“quoted”€5"},
      {"reportlab-cid.pdf", U"中文文本简体字日本語のテキスト한국어텍스트"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(Show(Letters(ShownText("fonts", c.File))), Show(c.Expected));
  }
}

// The files of tests/fixtures/pdf/encodings (written byte by byte by
// scripts/make-pdf-encoding-fixtures) read as their text, and never as the text a code read with
// the wrong length, a map the font does not mean or the letter a symbol's code shares gives.
// Each string shown is followed by one blank.
TEST(PDFFontFixtures, EncodingsEasyToReadWrongReadAsTheirText) {
  struct TCase {
    const char* File;
    std::u32string Expected;
    std::vector<std::u32string> Wrong;
  };
  const std::vector<TCase> cases = {
      // One-byte codes among two-byte codes: predefined CMaps and an embedded one.
      // (The collections' proportional space is an en space.)
      {"rksj-mixed-codes.pdf", U"第1章\u2002日本語の文書 ", {U"第㆏", U"촠"}},
      {"gbk-mixed-codes.pdf", U"Abc\u2002中文\u2002x1 ", {U"䅢", U"挠", U"⁸"}},
      {"embedded-mixed-codes.pdf", U"Abc 中文 x1 ", {U"䅢", U"挠"}},
      // Fonts without a program: the ToUnicode map wins over the encoding or its absence.
      {"tounicode-winansi.pdf", U"Привет world ", {U"Ïðèâåò"}},
      {"tounicode-no-encoding.pdf", U"ЖЗИабвff ", {U"ABC", U"abc"}},
      // Standard fonts without /Encoding: Symbol, ZapfDingbats, StandardEncoding.
      {"standard-fonts-builtin.pdf", U"αβγ∑∞ ✔■ ‘Quoted’ text ", {U"abg", U"å", U"¥", U"'", U"`"}},
      // A CID font without a program over an embedded CMap: the ToUnicode map by the CMap's codes.
      {"embedded-cmap-tounicode.pdf", U"Ab … C ", {U"\u0101", U"C\u0001"}},
      // A Type 1 program in its own StandardEncoding.
      {"type1-standard-encoding.pdf", U"‘Quoted’ ", {U"'", U"`"}},
      // Wingdings bullets by code, by their private-use copies and by a restated code.
      {"wingdings-bullets.pdf",
       U"• First point ▪ Second point ● Third point ",
       {U"!", U"Ÿ", U"l ", U"\uF09F", U"\uF0A7"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::u32string text = ShownText("encodings", c.File);
    EXPECT_EQ(Show(text), Show(c.Expected));
    for (const std::u32string& wrong : c.Wrong)
      EXPECT_EQ(Show(text).find(Show(wrong)), std::string::npos) << Show(wrong);
    for (char32_t ch : text) EXPECT_FALSE(ch >= 0xF020 && ch <= 0xF0FF) << Show({ch});
  }
}

}  // namespace font_fixtures_test
