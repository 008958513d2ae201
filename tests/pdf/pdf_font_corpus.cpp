// The fonts of real PDF files (../shared/corpus/pdf and the font fixtures) decode the strings
// their pages show into the characters poppler's pdftotext extracts: every character pdftotext
// gives must come out of our decoding, and what we decode must not be text pdftotext never saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "font_corpus_support.h"

namespace pdf_font_corpus {

namespace fs = std::filesystem;
using namespace fontcorpus;

namespace {

bool IsLayoutMark(char32_t c) {
  return c <= 0x20 || c == 0xA0 || c == 0xAD || c == 0xFEFF || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Codes without a Unicode value, which pdftotext leaves out.
bool IsPrivate(char32_t c) { return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000; }

// Differences that do not come from font decoding, per file: (pdftotext gives, we give).
struct TAllowed {
  std::u32string Missing;
  std::u32string Extra;
};
const std::map<std::string, TAllowed>& Allowed() {
  static const std::map<std::string, TAllowed> allowed = {
      // pdftotext turns a TeX accent glyph before a letter into a combining accent, and drops
      // glyphs whose names it does not know (we give their codes, as for /Differences).
      {"GeoTopo-komprimiert.pdf", {U"\u0302\u0303", U"\u009F\u00FF\u02C6"}},
      {"pdftex-cm.pdf", {U"\u0301\u0308", U"\u00A8\u00B4"}},
      // The text of a form field's appearance, which is not page content.
      {"libreoffice-form.pdf", {U"b", U""}},
  };
  return allowed;
}

}  // namespace

TEST(PDFFontCorpus, ShownStringsDecodeToWhatPdftotextExtracts) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  std::vector<fs::path> files = CorpusPDFs();
  ASSERT_GT(files.size(), 25u);
  for (const auto& e : fs::directory_iterator(fs::path(QUORLIN_FIXTURES) / "pdf" / "fonts"))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    TPDFDocument doc;
    if (!LoadPDF(path, doc))
      continue;  // encrypted with a password, or not read by the document layer
    TShowWalker walker = ShowAll(doc);
    EXPECT_EQ(walker.FontsFailed, 0);
    if (const char* show = std::getenv("QUORLIN_SHOW_DECODED");
        show && path.string().find(show) != std::string::npos)
      std::printf("%s\n", Utf16ToUtf8(walker.Text).c_str());
    const std::u32string oursText = ExpandLigatures(CodePoints(walker.Text + walker.ActualText));
    const std::u32string theirsText = ExpandLigatures(PdfToText(path));
    const std::set<char32_t> ours(oursText.begin(), oursText.end());
    const std::set<char32_t> theirs(theirsText.begin(), theirsText.end());
    if (std::all_of(theirs.begin(), theirs.end(), IsLayoutMark)) continue;
    ++compared;
    std::string missing, extra;
    TAllowed allowed;
    if (auto it = Allowed().find(path.filename().string()); it != Allowed().end())
      allowed = it->second;
    for (char32_t c : theirs)
      if (!IsLayoutMark(c) && !ours.count(c) && allowed.Missing.find(c) == std::u32string::npos)
        missing += " U+" + std::to_string(c);
    for (char32_t c : ours)
      if (!IsLayoutMark(c) && !IsPrivate(c) && c != u'-' && !theirs.count(c) &&
          allowed.Extra.find(c) == std::u32string::npos)
        extra += " U+" + std::to_string(c);
    EXPECT_TRUE(missing.empty()) << "pdftotext gives, we do not (decimal):" << missing;
    // Hyphens at line ends are taken off by pdftotext.
    EXPECT_TRUE(extra.empty()) << "we give, pdftotext does not (decimal):" << extra;
  }
  EXPECT_GE(compared, 20);
}

}  // namespace pdf_font_corpus
