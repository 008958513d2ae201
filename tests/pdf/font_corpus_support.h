// Shared by the font tests over real and generated PDF files: where the corpus is, poppler's
// pdftotext output as code points, and a walker that decodes every string a page shows through
// the fonts its text operators select.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "pdf/PDFDocument.h"
#include "pdf/PDFFont.h"
#include "platform/Exceptions.h"

namespace fontcorpus {

inline std::filesystem::path CorpusDir() {
  if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR")) return dir;
  return QUORLIN_CORPUS;
}

inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The text as code points, surrogate pairs joined.
inline std::u32string CodePoints(const UString& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    out.push_back(c);
  }
  return out;
}

// Ligature characters as the letters pdftotext writes for them.
inline std::u32string ExpandLigatures(const std::u32string& text) {
  static const char32_t* const letters[] = {U"ff", U"fi", U"fl", U"ffi", U"ffl", U"st", U"st"};
  std::u32string out;
  for (char32_t c : text) {
    if (c >= 0xFB00 && c <= 0xFB06) out += letters[c - 0xFB00];
    else out.push_back(c);
  }
  return out;
}

inline std::u32string PdfToText(const std::filesystem::path& path) {
  FILE* pipe =
      popen(("pdftotext -q -enc UTF-8 " + Quote(path.string()) + " - 2>/dev/null").c_str(), "r");
  std::string out;
  if (!pipe) return {};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return CodePoints(Utf8ToUtf16(out));
}

// The PDF files of the corpus folder, sorted; fails the test when the corpus is missing.
inline std::vector<std::filesystem::path> CorpusPDFs() {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(CorpusDir() / "pdf"))
    for (const auto& e : std::filesystem::recursive_directory_iterator(CorpusDir() / "pdf"))
      if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  EXPECT_GT(files.size(), 25u) << "the corpus is missing: " << CorpusDir();
  return files;
}

// Loads a PDF file; false for one the document layer does not read (a user password, damage).
inline bool LoadPDF(const std::filesystem::path& path, TPDFDocument& doc) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    doc.LoadFromBytes(bytes);
  } catch (const EHtException&) {
    return false;
  }
  return true;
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
      const int32_t op = t.Key;
      if (op == PDFKey("Tf") && operands.size() >= 2 &&
          operands[operands.size() - 2].Kind == ptName) {
        font = FontOf(resources, operands[operands.size() - 2].Name);
      } else if ((op == PDFKey("Tj") || op == PDFKey("TJ") || op == PDFKey("'") ||
                  op == PDFKey("\"")) &&
                 font) {
        TPDFLine line;
        line.Clear();
        for (const TPDFToken& o : operands)
          if (o.Kind == ptString || o.Kind == ptHexString) font->DecodeString(o.Data, line);
        Text += line.Chars();
        Text += u' ';
      } else if (op == PDFKey("Do") && !operands.empty() && operands.back().Kind == ptName &&
                 resources) {
        if (TPDFDictionary* xobjects = resources->GetDictionary("XObject"))
          if (TPDFStreamObject* form = xobjects->GetStream(operands.back().Name))
            if (form->Dictionary && form->Dictionary->GetString("Subtype") == "Form" &&
                seen_.insert(form).second) {
              TPDFDictionary* own = form->Dictionary->GetDictionary("Resources");
              Walk(form->DecodedBytes(), own ? own : resources, depth + 1);
            }
      } else if (op == PDFKey("BDC") || op == PDFKey("BMC")) {
        // Text given as /ActualText stands in for what the fonts show.
        for (size_t i = 0; i + 1 < operands.size(); ++i)
          if (operands[i].Kind == ptName && operands[i].Name == "ActualText")
            ActualText += TextOf(operands[i + 1].Data);
      } else if (op == PDFKey("BI")) {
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

// Every string the pages of a document show, decoded by their fonts.
inline TShowWalker ShowAll(TPDFDocument& doc) {
  TShowWalker walker(doc);
  for (int i = 0; i < doc.PageCount(); ++i) {
    TPDFPage* page = doc.GetPage(i);
    page->LoadContents();
    walker.Walk(page->ContentBytes, page->GetResources());
  }
  return walker;
}

}  // namespace fontcorpus
