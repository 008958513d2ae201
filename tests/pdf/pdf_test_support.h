// Small PDF files built in tests: numbered objects written with a classic cross-reference table
// whose offsets are right, so each test changes only what it is about.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace pdftest {

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Fixture(const std::string& name) {
  return std::string(QUORLIN_FIXTURES) + "/pdf/" + name;
}

// objects: number -> body (without "n 0 obj" and "endobj"); trailer: the entries inside << >>.
inline std::string BuildPDF(const std::map<int, std::string>& objects, const std::string& trailer) {
  std::string out = "%PDF-1.4\n";
  std::map<int, size_t> offsets;
  int size = 1;
  for (const auto& [number, body] : objects) {
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    size = std::max(size, number + 1);
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int n = 1; n < size; ++n) {
    char entry[32];
    if (offsets.count(n)) std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[n]);
    else std::snprintf(entry, sizeof entry, "0000000000 65535 f \n");
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A catalog (1), a page tree (2) and one page (3) of 612 x 792 points.
inline std::map<int, std::string> OnePage() {
  return {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}};
}

// A one-page PDF that shows a word, "Hello" in the glyphs of DejaVu Sans, in each of `fonts`
// composite fonts that have neither a font program nor a ToUnicode map, so that the reader borrows
// the character map of the installed font of their family: `baseFont` ("DejaVu-Sans"), its letters
// spelt in `spellings` ways of upper and lower case, the fonts taking them in turn.
inline std::string FontSpellingsPDF(const std::string& baseFont, int fonts, int spellings) {
  std::map<int, std::string> objects = OnePage();
  std::string names, contents;
  for (int i = 0; i < fonts; ++i) {
    std::string spelt = baseFont;
    int letter = 0;
    for (char& c : spelt) {
      if (!std::isalpha(static_cast<unsigned char>(c))) continue;
      if (((i % spellings) >> letter++) & 1)
        c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c)
                                                                          : std::tolower(c));
    }
    const int font = 10 + 2 * i;
    objects[font] = "<< /Type /Font /Subtype /Type0 /BaseFont /" + spelt +
                    " /Encoding /Identity-H /DescendantFonts [" + std::to_string(font + 1) +
                    " 0 R] >>";
    objects[font + 1] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + spelt +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
                        ">> >>";
    names += " /F" + std::to_string(i) + " " + std::to_string(font) + " 0 R";
    contents += "BT /F" + std::to_string(i) + " 10 Tf " + std::to_string(40 + 140 * (i % 4)) + " " +
                std::to_string(770 - 12 * (i / 4)) + " Td <002B0048004F004F0052> Tj ET\n";
  }
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font <<" +
               names + " >> >> /Contents 4 0 R >>";
  objects[4] =
      "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "\nendstream";
  return BuildPDF(objects, "/Root 1 0 R");
}

}  // namespace pdftest
