// Every entry of the compiled encoding tables, the glyph list and the standard-font widths,
// checked against the public data they come from: the Adobe Glyph List (aglfn), the URW base-35
// AFM files and the Windows / Mac code pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "pdf/FontMetrics.h"
#include "pdf/GlyphList.h"
#include "pdf/StandardEncodings.h"
#include "platform/CodePages.h"

namespace encoding_tables_test {

namespace fs = std::filesystem;

namespace {

// Every test skips through HaveSources when either path is missing, so without these packages the
// file checks nothing.
const fs::path kAfmDir = "/usr/share/fonts/type1/urw-base35";
const fs::path kGlyphList = "/usr/share/aglfn/glyphlist.txt";

// One character line of an AFM file: code, WX advance width and N glyph name; a key the line lacks
// keeps the zero or empty value.
struct TAfmChar {
  int Code;
  int Width;
  std::string Name;
};

// Reads the first two words of each ';'-separated part as key and value, so "C 65 ; WX 667 ; N A
// ;" gives code 65, width 667, name A; a missing file gives an empty list, and unencoded glyphs
// keep the AFM code -1.
std::vector<TAfmChar> ReadAfm(const std::string& font) {
  std::vector<TAfmChar> out;
  std::ifstream in(kAfmDir / (font + ".afm"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("C ")) continue;
    TAfmChar c{};
    std::stringstream parts(line);
    std::string part;
    while (std::getline(parts, part, ';')) {
      std::stringstream words(part);
      std::string key, value;
      words >> key >> value;
      if (key == "C") c.Code = std::stoi(value);
      if (key == "WX") c.Width = std::stoi(value);
      if (key == "N") c.Name = value;
    }
    out.push_back(c);
  }
  return out;
}

// Glyph name -> first code of its glyph list entry (the first entry of a name wins).
std::map<std::string, uint32_t> ReadGlyphList() {
  std::map<std::string, uint32_t> out;
  std::ifstream in(kGlyphList);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t semi = line.find(';');
    // Only four hex digits after the semicolon are read, so an entry of several code points,
    // "name;05D3 05B2", keeps 0x05D3; emplace leaves an earlier entry of the same name in place.
    out.emplace(line.substr(0, semi), std::stoul(line.substr(semi + 1, 4), nullptr, 16));
  }
  return out;
}

// Code page 10000 goes through the macintosh charset; any result other than exactly one UTF-16
// unit, including the empty text of a failed decode, becomes 0xFFFD.
uint32_t CodePageChar(int codePage, uint8_t code) {
  std::u16string text;
  const uint8_t b[] = {code};
  if (codePage == 10000) TryDecodeCharset(b, "macintosh", text);
  else text = DecodeCodePage(b, codePage);
  return text.size() == 1 ? text[0] : 0xFFFD;
}

bool HaveSources() { return fs::is_directory(kAfmDir) && fs::exists(kGlyphList); }

}  // namespace

TEST(EncodingTablesAgainstSources, GlyphListHoldsEveryEntry) {
  if (!HaveSources()) GTEST_SKIP() << "aglfn or fonts-urw-base35 is not installed";
  const auto agl = ReadGlyphList();
  ASSERT_GT(agl.size(), 4000u);
  for (const auto& [name, code] : agl) {
    uint16_t value = 0;
    ASSERT_TRUE(AdobeGlyphList().Find(name, value)) << name;
    EXPECT_EQ(value, code) << name;
  }
}

TEST(EncodingTablesAgainstSources, LatinSetColumns) {
  if (!HaveSources()) GTEST_SKIP() << "aglfn or fonts-urw-base35 is not installed";
  const auto agl = ReadGlyphList();
  std::map<int, std::string> standardNames;
  for (const TAfmChar& c : ReadAfm("NimbusSans-Regular"))
    if (c.Code >= 0) standardNames[c.Code] = c.Name;
  std::map<int, int> seenStd, seenWin, seenMac, seenPdf;
  for (const TStandardEncodingRow& row : StandardEncodingTable) {
    SCOPED_TRACE(row.Name);
    const std::string name = row.Name;
    ASSERT_TRUE(agl.count(name));
    // Two names keep a Unicode value of their own: mu the Greek letter, tilde the ASCII one.
    const uint32_t unicode = name == "mu" ? 0x03BC : name == "tilde" ? 0x007E : agl.at(name);
    EXPECT_EQ(row.Unicode, unicode);
    if (row.Std) {
      // standardNames holds the codes the NimbusSans-Regular AFM assigns; a code it lacks inserts
      // an empty name here and fails the comparison.
      EXPECT_EQ(standardNames[row.Std], name);
    }
    if (row.Win) {
      EXPECT_EQ(CodePageChar(1252, row.Win), agl.at(name));
    }
    if (row.Mac && row.Mac != 0xDB) {  // the annex keeps currency where Apple later put the euro
      EXPECT_EQ(CodePageChar(10000, row.Mac), agl.at(name));
    }
    if (row.Pdf) {
      EXPECT_EQ(PDFDocEncodingMap().Decode(row.Pdf), agl.at(name));
    }
    for (auto [seen, code] : {std::pair{&seenStd, row.Std},
                              {&seenWin, row.Win},
                              {&seenMac, row.Mac},
                              {&seenPdf, row.Pdf}})
      if (code) {
        // The post-increment yields the count before this row, so a code's first use compares 0
        // and a second row with that code fails.
        EXPECT_EQ((*seen)[code]++, 0) << "code " << int(code) << " twice";
      }
  }
  // And the other way: every code of StandardEncoding and every Latin character of cp1252 has
  // its row.
  for (const auto& [code, name] : standardNames) EXPECT_EQ(seenStd[code], 1) << name;
  // Bytes decoding to 0xFFFD or to a C1 control in 0x80 to 0x9F are skipped, as are 0xA0, 0xAD and
  // 0x7F, which decodes to U+007F and so escapes the range test.
  for (int code = 0x20; code <= 0xFF; ++code) {
    const uint32_t u = CodePageChar(1252, uint8_t(code));
    if (u == 0xFFFD || (u >= 0x80 && u < 0xA0) || code == 0xA0 || code == 0xAD || code == 0x7F)
      continue;
    EXPECT_EQ(seenWin[code], 1) << code;
  }
}

// Width tables hold 226 entries with code c at index c - 30, so code 32 sits at index 2 and 255 at
// 225; a code the AFM has no glyph for must read 0.
TEST(EncodingTablesAgainstSources, SymbolNamesAndWidths) {
  if (!HaveSources()) GTEST_SKIP() << "aglfn or fonts-urw-base35 is not installed";
  std::map<int, TAfmChar> symbol;
  for (const TAfmChar& c : ReadAfm("StandardSymbolsPS"))
    if (c.Code >= 0) symbol[c.Code] = c;
  for (const TSymbolEncodingRow& row : SymbolEncodingTable) {
    ASSERT_TRUE(symbol.count(row.Code)) << int(row.Code);
    EXPECT_EQ(symbol[row.Code].Name, row.Name);
  }
  struct {
    const char* Font;
    const char* Afm;
  } builtin[] = {{"Symbol", "StandardSymbolsPS"}, {"ZapfDingbats", "D050000L"}};
  for (const auto& f : builtin) {
    const std::vector<int32_t> widths = Standard14Widths(f.Font);
    ASSERT_EQ(widths.size(), 226u) << f.Font;
    std::map<int, int> byCode;
    for (const TAfmChar& c : ReadAfm(f.Afm))
      if (c.Code >= 0) byCode[c.Code] = c.Width;
    for (int code = 32; code <= 255; ++code)
      EXPECT_EQ(widths[code - 30], byCode.count(code) ? byCode[code] : 0) << f.Font << " " << code;
  }
}

// Each code from 32 to 255 is named through WinAnsi and expects that name's AFM width; codes
// WinAnsi names bullet other than 0x95, and 0xA0 and 0xAD, expect 0, and byName.at throws, failing
// the test, for a name the AFM lacks.
TEST(EncodingTablesAgainstSources, TextFontWidthsByWinAnsiGlyphName) {
  if (!HaveSources()) GTEST_SKIP() << "aglfn or fonts-urw-base35 is not installed";
  struct {
    const char* Font;
    const char* Afm;
  } fonts[] = {
      {"Helvetica", "NimbusSans-Regular"},    {"Helvetica-Bold", "NimbusSans-Bold"},
      {"Times-Roman", "NimbusRoman-Regular"}, {"Times-Italic", "NimbusRoman-Italic"},
      {"Times-Bold", "NimbusRoman-Bold"},     {"Times-BoldItalic", "NimbusRoman-BoldItalic"}};
  for (const auto& f : fonts) {
    std::map<std::string, int> byName;
    for (const TAfmChar& c : ReadAfm(f.Afm)) byName[c.Name] = c.Width;
    const std::vector<int32_t> widths = Standard14Widths(f.Font);
    ASSERT_EQ(widths.size(), 226u) << f.Font;
    for (uint32_t code = 32; code <= 255; ++code) {
      PCMAPRec r = TPDFEncoding::WinAnsi().Find(code);
      const bool unused = r->Name == u"bullet" && code != 0x95;
      const bool secondCode = code == 0xA0 || code == 0xAD;
      std::string name(r->Name.begin(), r->Name.end());
      EXPECT_EQ(widths[code - 30], unused || secondCode ? 0 : byName.at(name))
          << f.Font << " " << code;
    }
  }
}

}  // namespace encoding_tables_test
