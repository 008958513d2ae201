// The fonts of real PDF files (../shared/corpus/pdf and the reportlab fixtures) decode the strings
// their pages show into the characters poppler's pdftotext extracts: every character pdftotext
// gives must come out of our decoding, and what we decode must not be text pdftotext never saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/PDFDocument.h"
#include "pdf/PDFFont.h"
#include "platform/Exceptions.h"

namespace fs = std::filesystem;

namespace {

fs::path CorpusDir() {
  if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR")) return dir;
  return QUORLIN_CORPUS;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::set<char32_t> CodePoints(const UString& text) {
  std::set<char32_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    out.insert(c);
  }
  return out;
}

std::set<char32_t> PdfToText(const fs::path& path) {
  FILE* pipe = popen(("pdftotext -q -enc UTF-8 " + Quote(path.string()) + " - 2>/dev/null").c_str(), "r");
  std::string out;
  if (!pipe) return {};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return CodePoints(Utf8ToUtf16(out));
}

// Shows every string of a content stream (and of the form XObjects it paints) through the fonts
// its Tf operators select, the way the show operators hand strings to fonts.
class TShowWalker {
 public:
  explicit TShowWalker(TPDFDocument& doc) : doc_(doc) {}
  UString Text;
  UString ActualText;
  int FontsFailed = 0;

  static UString TextOf(const TPDFBytes& b) {
    UString out;
    if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF)
      for (size_t i = 2; i + 1 < b.size(); i += 2) out += char16_t((b[i] << 8) | b[i + 1]);
    else
      for (uint8_t c : b) out += char16_t(c);
    return out;
  }

  void Walk(const TPDFBytes& content, TPDFDictionary* resources, int depth = 0) {
    if (depth > 8) return;
    TPDFTokenizer tok(content);
    TPDFFont* font = nullptr;
    std::vector<TPDFToken> operands;
    while (tok.NextToken()) {
      TPDFToken t = tok.Current();
      tok.KeepCurrentOnly();
      if (t.Kind != ptOperator) {
        operands.push_back(t);
        if (operands.size() > 4096) operands.erase(operands.begin());
        continue;
      }
      const std::string op = tok.TokenText(t);
      if (op == "Tf" && operands.size() >= 2 && operands[operands.size() - 2].Kind == ptName) {
        font = FontOf(resources, operands[operands.size() - 2].Name);
      } else if ((op == "Tj" || op == "TJ" || op == "'" || op == "\"") && font) {
        TPDFLine line;
        line.Clear();
        for (const TPDFToken& o : operands)
          if (o.Kind == ptString || o.Kind == ptHexString) font->DecodeString(o.Data, line);
        Text += line.Chars();
        Text += u' ';
      } else if (op == "Do" && !operands.empty() && operands.back().Kind == ptName && resources) {
        if (TPDFDictionary* xobjects = resources->GetDictionary("XObject"))
          if (TPDFStreamObject* form = xobjects->GetStream(operands.back().Name))
            if (form->Dictionary && form->Dictionary->GetString("Subtype") == "Form" &&
                seen_.insert(form).second) {
              TPDFDictionary* own = form->Dictionary->GetDictionary("Resources");
              Walk(form->DecodedBytes(), own ? own : resources, depth + 1);
            }
      } else if (op == "BDC" || op == "BMC") {
        // Text given as /ActualText stands in for what the fonts show.
        for (size_t i = 0; i + 1 < operands.size(); ++i)
          if (operands[i].Kind == ptName && operands[i].Name == "ActualText")
            ActualText += TextOf(operands[i + 1].Data);
      } else if (op == "BI") {
        while (tok.NextToken() && !tok.Current().IsKeyword("ID")) tok.KeepCurrentOnly();
        tok.SearchForward("EI");
      }
      operands.clear();
    }
  }

 private:
  TPDFFont* FontOf(TPDFDictionary* resources, const std::string& name) {
    TPDFDictionary* fonts = resources ? resources->GetDictionary("Font") : nullptr;
    TPDFDictionary* dict = fonts ? fonts->GetDictionary(name) : nullptr;
    if (!dict) return nullptr;
    try {
      return CreatePDFFont(doc_, *dict);
    } catch (const EHtException&) {
      ++FontsFailed;
      return nullptr;
    }
  }

  TPDFDocument& doc_;
  std::set<const TPDFObject*> seen_;
};

bool IsLayoutMark(char32_t c) {
  return c <= 0x20 || c == 0xA0 || c == 0xAD || c == 0xFEFF || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Codes without a Unicode value, which pdftotext leaves out.
bool IsPrivate(char32_t c) { return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000; }

// Ligatures pdftotext writes as their letters.
bool IsLigature(char32_t c) { return c >= 0xFB00 && c <= 0xFB06; }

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
      // The text of a form field's appearance, which is not page content.
      {"libreoffice-form.pdf", {U"b", U""}},
  };
  return allowed;
}

}  // namespace

TEST(PDFFontCorpus, ShownStringsDecodeToWhatPdftotextExtracts) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  std::vector<fs::path> files;
  if (fs::is_directory(CorpusDir() / "pdf"))
    for (const auto& e : fs::recursive_directory_iterator(CorpusDir() / "pdf"))
      if (e.path().extension() == ".pdf") files.push_back(e.path());
  ASSERT_GT(files.size(), 25u) << "the corpus is missing: " << CorpusDir();
  for (const auto& e : fs::directory_iterator(fs::path(QUORLIN_FIXTURES) / "pdf" / "fonts"))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TPDFDocument doc;
    try {
      doc.LoadFromBytes(bytes);
    } catch (const EHtException&) {
      continue;  // encrypted with a password, or not read by the document layer
    }
    TShowWalker walker(doc);
    for (int i = 0; i < doc.PageCount(); ++i) {
      TPDFPage* page = doc.GetPage(i);
      page->LoadContents();
      walker.Walk(page->ContentBytes, page->GetResources());
    }
    EXPECT_EQ(walker.FontsFailed, 0);
    if (const char* show = std::getenv("QUORLIN_SHOW_DECODED"); show && path.string().find(show) != std::string::npos)
      std::printf("%s\n", Utf16ToUtf8(walker.Text).c_str());
    const std::set<char32_t> ours = CodePoints(walker.Text + walker.ActualText);
    const std::set<char32_t> theirs = PdfToText(path);
    if (std::all_of(theirs.begin(), theirs.end(), IsLayoutMark)) continue;
    ++compared;
    std::string missing, extra;
    TAllowed allowed;
    if (auto it = Allowed().find(path.filename().string()); it != Allowed().end()) allowed = it->second;
    for (char32_t c : theirs)
      if (!IsLayoutMark(c) && !ours.count(c) && allowed.Missing.find(c) == std::u32string::npos) missing += " U+" + std::to_string(c);
    for (char32_t c : ours)
      if (!IsLayoutMark(c) && !IsLigature(c) && !IsPrivate(c) && c != u'-' && !theirs.count(c) &&
          allowed.Extra.find(c) == std::u32string::npos)
        extra += " U+" + std::to_string(c);
    EXPECT_TRUE(missing.empty()) << "pdftotext gives, we do not (decimal):" << missing;
    // Hyphens at line ends are taken off by pdftotext.
    EXPECT_TRUE(extra.empty()) << "we give, pdftotext does not (decimal):" << extra;
  }
  EXPECT_GE(compared, 20);
}
