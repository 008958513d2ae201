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
    TPDFDocument doc;
    ASSERT_TRUE(fontcorpus::LoadPDF(
        std::filesystem::path(QUORLIN_FIXTURES) / "pdf" / "fonts" / c.File, doc));
    fontcorpus::TShowWalker walker = fontcorpus::ShowAll(doc);
    EXPECT_EQ(walker.FontsFailed, 0);
    EXPECT_EQ(Show(Letters(fontcorpus::CodePoints(walker.Text))), Show(c.Expected));
  }
}

}  // namespace font_fixtures_test
