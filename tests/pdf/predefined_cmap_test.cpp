// The predefined CMaps compiled into the program, checked against the text CMaps they were
// generated from (poppler-data's cMap tree, read here by a parser of the test's own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/CMap.h"
#include "pdf/CMapStream.h"

namespace predefined_cmap_test {

namespace fs = std::filesystem;

namespace {

// Names of every compiled CMap that the two source-comparison tests check. They are all upper
// case, so the source files, which use mixed case, are found only because SourceFile compares
// names without regard to case.
const char* const kPredefinedNames[] = {
    "78-EUC-H",
    "78-EUC-V",
    "78-H",
    "78-RKSJ-H",
    "78-RKSJ-V",
    "78-V",
    "78MS-RKSJ-H",
    "78MS-RKSJ-V",
    "83PV-RKSJ-H",
    "90MS-RKSJ-H",
    "90MS-RKSJ-V",
    "90MSP-RKSJ-H",
    "90MSP-RKSJ-V",
    "90PV-RKSJ-H",
    "90PV-RKSJ-V",
    "ADD-H",
    "ADD-RKSJ-H",
    "ADD-RKSJ-V",
    "ADD-V",
    "ADOBE-CNS1-0",
    "ADOBE-CNS1-1",
    "ADOBE-CNS1-2",
    "ADOBE-CNS1-3",
    "ADOBE-CNS1-4",
    "ADOBE-CNS1-5",
    "ADOBE-CNS1-6",
    "ADOBE-CNS1-UCS2",
    "ADOBE-GB1-0",
    "ADOBE-GB1-1",
    "ADOBE-GB1-2",
    "ADOBE-GB1-3",
    "ADOBE-GB1-4",
    "ADOBE-GB1-5",
    "ADOBE-GB1-UCS2",
    "ADOBE-JAPAN1-0",
    "ADOBE-JAPAN1-1",
    "ADOBE-JAPAN1-2",
    "ADOBE-JAPAN1-3",
    "ADOBE-JAPAN1-4",
    "ADOBE-JAPAN1-5",
    "ADOBE-JAPAN1-6",
    "ADOBE-JAPAN1-UCS2",
    "ADOBE-KOREA1-0",
    "ADOBE-KOREA1-1",
    "ADOBE-KOREA1-2",
    "ADOBE-KOREA1-UCS2",
    "B5-H",
    "B5-V",
    "B5PC-H",
    "B5PC-V",
    "CNS-EUC-H",
    "CNS-EUC-V",
    "CNS1-H",
    "CNS1-V",
    "CNS2-H",
    "CNS2-V",
    "ETEN-B5-H",
    "ETEN-B5-V",
    "ETENMS-B5-H",
    "ETENMS-B5-V",
    "ETHK-B5-H",
    "ETHK-B5-V",
    "EUC-H",
    "EUC-V",
    "EXT-H",
    "EXT-RKSJ-H",
    "EXT-RKSJ-V",
    "EXT-V",
    "GB-EUC-H",
    "GB-H",
    "GB-V",
    "GBK-EUC-H",
    "GBK-EUC-V",
    "GBK2K-H",
    "GBK2K-V",
    "GBKP-EUC-H",
    "GBKP-EUC-V",
    "GBPC-EUC-H",
    "GBPC-EUC-V",
    "GBT-EUC-H",
    "GBT-EUC-V",
    "GBT-H",
    "GBT-V",
    "GBTPC-EUC-H",
    "GBTPC-EUC-V",
    "H",
    "HANKAKU",
    "HIRAGANA",
    "HKDLA-B5-H",
    "HKDLA-B5-V",
    "HKDLB-B5-H",
    "HKDLB-B5-V",
    "HKGCCS-B5-H",
    "HKGCCS-B5-V",
    "HKM314-B5-H",
    "HKM314-B5-V",
    "HKM471-B5-H",
    "HKM471-B5-V",
    "HKSCS-B5-H",
    "HKSCS-B5-V",
    "KATAKANA",
    "KSC-EUC-H",
    "KSC-EUC-V",
    "KSC-H",
    "KSC-JOHAB-H",
    "KSC-JOHAB-V",
    "KSC-V",
    "KSCMS-UHC-H",
    "KSCMS-UHC-HW-H",
    "KSCMS-UHC-HW-V",
    "KSCMS-UHC-V",
    "KSCPC-EUC-H",
    "KSCPC-EUC-V",
    "NWP-H",
    "NWP-V",
    "RKSJ-H",
    "RKSJ-V",
    "ROMAN",
    "UNICNS-UCS2-H",
    "UNICNS-UCS2-V",
    "UNICNS-UTF16-H",
    "UNICNS-UTF16-V",
    "UNICNS-UTF32-H",
    "UNICNS-UTF32-V",
    "UNICNS-UTF8-H",
    "UNICNS-UTF8-V",
    "UNIGB-UCS2-H",
    "UNIGB-UCS2-V",
    "UNIGB-UTF16-H",
    "UNIGB-UTF16-V",
    "UNIGB-UTF32-H",
    "UNIGB-UTF32-V",
    "UNIGB-UTF8-H",
    "UNIGB-UTF8-V",
    "UNIJIS-UCS2-H",
    "UNIJIS-UCS2-HW-H",
    "UNIJIS-UCS2-HW-V",
    "UNIJIS-UCS2-V",
    "UNIJIS-UTF16-H",
    "UNIJIS-UTF16-V",
    "UNIJIS-UTF32-H",
    "UNIJIS-UTF32-V",
    "UNIJIS-UTF8-H",
    "UNIJIS-UTF8-V",
    "UNIJIS2004-UTF16-H",
    "UNIJIS2004-UTF16-V",
    "UNIJIS2004-UTF32-H",
    "UNIJIS2004-UTF32-V",
    "UNIJIS2004-UTF8-H",
    "UNIJIS2004-UTF8-V",
    "UNIJISPRO-UCS2-HW-V",
    "UNIJISPRO-UCS2-V",
    "UNIJISPRO-UTF8-V",
    "UNIJISX0213-UTF32-H",
    "UNIJISX0213-UTF32-V",
    "UNIJISX02132004-UTF32-H",
    "UNIJISX02132004-UTF32-V",
    "UNIKS-UCS2-H",
    "UNIKS-UCS2-V",
    "UNIKS-UTF16-H",
    "UNIKS-UTF16-V",
    "UNIKS-UTF32-H",
    "UNIKS-UTF32-V",
    "UNIKS-UTF8-H",
    "UNIKS-UTF8-V",
    "V",
    "WP-SYMBOL",
};

// Holds one subdirectory per Adobe-* character collection with the text CMaps inside. Tests that
// read sources first check HaveSources and skip when the directory is absent.
const fs::path kCMapRoot = "/usr/share/poppler/cMap";

// The cast to unsigned char keeps std::toupper defined for bytes above 0x7F on platforms where
// char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Looks at each Adobe-* subdirectory and returns the first file whose name matches ignoring case,
// so "UNIGB-UCS2-H" finds "UniGB-UCS2-H". An empty path means no match, and Expected asserts
// against that. Directory iteration order is unspecified, so if two collections held the same
// name, either file could be returned.
fs::path SourceFile(const std::string& name) {
  for (const auto& dir : fs::directory_iterator(kCMapRoot))
    if (dir.is_directory() && dir.path().filename().string().starts_with("Adobe-"))
      for (const auto& f : fs::directory_iterator(dir.path()))
        if (Upper(f.path().filename().string()) == Upper(name)) return f.path();
  return {};
}

// Whitespace-separated tokens with comments removed; "<...>" and "[" "]" stand alone.
std::vector<std::string> Tokens(const fs::path& file) {
  // The whole file is read in binary mode so that CR bytes reach the tokenizer, which treats both
  // CR and LF as ending a comment.
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  std::vector<std::string> out;
  std::string cur;
  bool comment = false;
  // Pushes the token being built, if any, and starts a new one. Empty tokens are never stored.
  auto flush = [&] {
    if (!cur.empty()) out.push_back(cur);
    cur.clear();
  };
  // Tokens from inside "<<" dictionaries come out merged. That does no harm, because Expected only
  // acts on keyword tokens and on the tokens that follow them.
  for (char c : text) {
    if (comment) {
      if (c == '\n' || c == '\r') comment = false;
      continue;
    }
    if (c == '%') {
      flush();
      comment = true;
    } else if (c == '<') {
      flush();
      cur = "<";
    } else if (c == '>') {
      cur += '>';
      flush();
    } else if (c == '[' || c == ']') {
      flush();
      out.push_back(std::string(1, c));
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      // Whitespace ends an ordinary token but not a hex string, so "<81 40>" stays a single token.
      // Hex later drops the space.
      if (!cur.empty() && cur[0] != '<') flush();
    } else {
      cur += c;
    }
  }
  // Catches a final token that is not followed by whitespace at the end of the file.
  flush();
  return out;
}

// Keeps only hex digits, which drops the angle brackets and spaces, and pairs them into bytes. For
// example, "<8140>" gives {0x81, 0x40}. A trailing odd digit is dropped.
std::vector<uint8_t> Hex(const std::string& token) {
  std::string digits;
  for (char c : token)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Combines the bytes big-endian, so "<8140>" gives 0x8140 and "<41>" gives 0x41.
uint32_t Code(const std::string& token) {
  uint32_t v = 0;
  for (uint8_t b : Hex(token)) v = (v << 8) | b;
  return v;
}

// Reads the bytes as UTF-16BE and returns only the first code point. An empty input gives 0 and
// one byte gives that byte. A high surrogate needs four bytes to be combined: D83D DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Otherwise the surrogate itself is returned.
uint32_t FirstCodePoint(const std::vector<uint8_t>& b) {
  if (b.size() < 2) return b.empty() ? 0 : b[0];
  uint32_t u = (uint32_t(b[0]) << 8) | b[1];
  if (u >= 0xD800 && u <= 0xDBFF && b.size() >= 4) {
    uint32_t low = (uint32_t(b[2]) << 8) | b[3];
    return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
  }
  return u;
}

// Code -> CID (or, for CID-to-Unicode CMaps, CID -> first code point) of a text CMap, with the
// CMap it uses underneath; the first mapping of a code wins, and the child's over its parent's.
void Expected(const std::string& name, std::unordered_map<uint32_t, uint32_t>& out, int depth = 0) {
  // Limits usecmap chains to four files. An ASSERT failure here returns from this function only,
  // not from the calling test.
  ASSERT_LT(depth, 4) << name;
  const fs::path file = SourceFile(name);
  ASSERT_FALSE(file.empty()) << name;
  const std::vector<std::string> t = Tokens(file);
  std::string parent;
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string& k = t[i];
    // In "/Name usecmap" the parent's name is the previous token. The substr drops the leading
    // '/'.
    if (k == "usecmap" && i > 0) {
      parent = t[i - 1].substr(1);
    } else if (k == "begincidrange") {
      // Each entry is a triple of low code, high code and first CID, with CIDs rising along the
      // range. For example, <20> <22> 5 maps 0x20→5, 0x21→6 and 0x22→7. emplace never overwrites,
      // so an earlier mapping of a code keeps its value.
      for (i++; t[i] != "endcidrange"; i += 3)
        for (uint32_t c = Code(t[i]), e = Code(t[i + 1]), cid = std::stoul(t[i + 2]); c <= e;
             ++c, ++cid)
          out.emplace(c, cid);
    } else if (k == "begincidchar") {
      // Each entry is a pair of code and decimal CID.
      for (i++; t[i] != "endcidchar"; i += 2) out.emplace(Code(t[i]), std::stoul(t[i + 1]));
    } else if (k == "beginbfchar") {
      // The destination is UTF-16BE. Only its first code point is kept, and U+FFFD destinations
      // are not recorded, so those codes count as unmapped.
      for (i++; t[i] != "endbfchar"; i += 2) {
        const uint32_t v = FirstCodePoint(Hex(t[i + 1]));
        if (v != 0xFFFD) out.emplace(Code(t[i]), v);
      }
    } else if (k == "beginbfrange") {
      // Every pass consumes one entry, whether it is in array form or single-destination form, so
      // i must land exactly on the next entry or on the end marker.
      for (i++; t[i] != "endbfrange";) {
        uint32_t c = Code(t[i]), e = Code(t[i + 1]);
        // In array form the first element maps the low code and each following element maps the
        // next code. This continues until "]", and i then steps past it.
        if (t[i + 2] == "[") {
          size_t j = i + 3;
          for (; t[j] != "]"; ++j, ++c) {
            const uint32_t v = FirstCodePoint(Hex(t[j]));
            if (v != 0xFFFD) out.emplace(c, v);
          }
          i = j + 1;
        } else {
          const std::vector<uint8_t> dst = Hex(t[i + 2]);
          const uint32_t v = FirstCodePoint(dst);
          // The destination rises with the code only if it is a single BMP unit or a single
          // surrogate pair. Longer destinations, meaning several code points, give the same first
          // code point across the whole range. For example, <41> <43> <0061> maps 0x41→0x61,
          // 0x42→0x62 and 0x43→0x63.
          const bool rising = dst.size() <= 2 || (dst.size() == 4 && v > 0xFFFF);
          for (uint32_t k2 = 0; c + k2 <= e; ++k2)
            if (v != 0xFFFD) out.emplace(c + k2, rising ? v + k2 : v);
          // Skips the low code, the high code and the destination.
          i += 3;
        }
      }
    }
  }
  // The parent is read last. Because emplace keeps existing keys, the child's mappings win over
  // the parent's.
  if (!parent.empty()) Expected(parent, out, depth + 1);
}

bool HaveSources() { return fs::is_directory(kCMapRoot); }

}  // namespace

// For each name, every code that the text CMap maps is decoded through the compiled map. Only the
// first three mismatches are reported, but all of them are counted.
TEST(PredefinedCMaps, EveryNameLoadsAndAgreesWithItsSourceFile) {
  if (!HaveSources()) GTEST_SKIP() << "poppler-data is not installed";
  // Indexed by CID. The GB tests below expect it to give the Unicode value of each GB1 CID.
  const std::span<const uint32_t> gb = GB2312Table();
  ASSERT_GT(gb.size(), 29000u);
  for (const char* name : kPredefinedNames) {
    SCOPED_TRACE(name);
    const THtCMap* map = LoadPredefinedCMap(name);
    ASSERT_NE(map, nullptr);
    std::unordered_map<uint32_t, uint32_t> expected;
    Expected(name, expected);
    // Also stops the test when Expected failed an assertion before reading anything.
    ASSERT_FALSE(expected.empty());
    // Compiled CMaps whose names begin with GB decode straight to Unicode, so the expected CID is
    // turned into a code point through the table. UNIGB-* names do not start with "GB" and are
    // compared as CIDs.
    const bool viaGB = std::string(name).starts_with("GB");
    size_t wrong = 0;
    for (const auto& [code, value] : expected) {
      // A CID past the table's end is expected to decode to 0. Per the cases below, CID 940
      // becomes 0x554A.
      const uint32_t want = viaGB ? (value < gb.size() ? gb[value] : 0) : value;
      // Because of &&, the counter only advances on a mismatch, and only the first three
      // mismatches produce messages.
      if (map->Decode(code) != want && ++wrong <= 3)
        ADD_FAILURE() << std::hex << "code " << code << ": " << map->Decode(code) << " instead of "
                      << want;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// CID 0 is skipped. A CID with no entry in Adobe-GB1-UCS2, or one mapped to U+FFFD, must hold 0 in
// the table.
TEST(PredefinedCMaps, GB2312TableAgreesWithTheGB1UnicodeMap) {
  if (!HaveSources()) GTEST_SKIP() << "poppler-data is not installed";
  std::unordered_map<uint32_t, uint32_t> expected;
  Expected("Adobe-GB1-UCS2", expected);
  const std::span<const uint32_t> gb = GB2312Table();
  for (uint32_t cid = 1; cid < gb.size(); ++cid) {
    auto it = expected.find(cid);
    ASSERT_EQ(gb[cid], it == expected.end() ? 0u : it->second) << cid;
  }
}

// Each case chains two lookups: code to CID through the CMap, then CID to Unicode through the
// ordering's map.
TEST(PredefinedCMaps, CodeToCIDToUnicodePerScript) {
  struct {
    const char* CMap;
    uint32_t Code;
    uint32_t CID;
    const char* Ordering;
    uint32_t Unicode;
  } cases[] = {
      {"90ms-RKSJ-H", 0x82A0, 843, "Japan1", 0x3042},
      {"UniJIS-UCS2-H", 0x3042, 843, "Japan1", 0x3042},
      {"UniJIS-UCS2-V", 0x3001, 7887, "Japan1", 0x3001},     // the vertical form
      {"UniJIS-UCS2-V", 0x3042, 843, "Japan1", 0x3042},      // from the horizontal CMap it uses
      {"Adobe-Japan1-6", 0x046D, 0x046D, "Japan1", 0x9022},  // first of several code points
      {"UniGB-UCS2-H", 0x554A, 940, "GB1", 0x554A},
      {"UniGB-UCS2-V", 0x554A, 940, "GB1", 0x554A},
      {"B5pc-H", 0xA440, 595, "CNS1", 0x4E00},
      {"UniCNS-UCS2-V", 0x4E00, 595, "CNS1", 0x4E00},
      {"KSC-EUC-H", 0xB0A1, 1086, "Korea1", 0xAC00},
      {"UniKS-UCS2-H", 0xAC00, 1086, "Korea1", 0xAC00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.CMap);
    const THtCMap* cmap = LoadPredefinedCMap(c.CMap);
    const THtCMap* unicode = CIDToUnicodeMap(c.Ordering);
    ASSERT_NE(cmap, nullptr);
    ASSERT_NE(unicode, nullptr);
    EXPECT_EQ(cmap->Decode(c.Code), c.CID);
    EXPECT_EQ(unicode->Decode(c.CID), c.Unicode);
  }
  // GB CMaps give Unicode values directly, vertical ones with their horizontal CMap underneath.
  struct {
    const char* CMap;
    uint32_t Code;
    uint32_t Unicode;
  } gb[] = {{"GBK-EUC-H", 0xB0A1, 0x554A},
            {"GBK-EUC-V", 0xB0A1, 0x554A},
            {"GBK-EUC-V", 0xA1A2, 0x3001},
            {"GB-EUC-H", 0xB0A1, 0x554A}};
  for (const auto& c : gb) {
    const THtCMap* map = LoadPredefinedCMap(c.CMap);
    ASSERT_NE(map, nullptr) << c.CMap;
    EXPECT_EQ(map->Decode(c.Code), c.Unicode) << c.CMap;
    // GB maps must report two-byte codes even though they also decode one-byte ASCII.
    EXPECT_EQ(map->CodeSpaceBytes, 2) << c.CMap;
  }
  // Identity has no ordering, so it has no Unicode map.
  EXPECT_EQ(CIDToUnicodeMap("Identity"), nullptr);
}

// Lookup ignores case and returns the same object for every spelling.
TEST(PredefinedCMaps, NamesIgnoreCaseAndUnknownNamesGiveNothing) {
  const THtCMap* a = LoadPredefinedCMap("UniGB-UCS2-H");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LoadPredefinedCMap("uniGB-ucs2-H"), a);
  EXPECT_EQ(LoadPredefinedCMap("UNIGB-UCS2-H"), a);
  for (const char* name : {"", "No-Such-CMap", "Identity-H", "GB2312", "ADOBEGLYPH"})
    EXPECT_EQ(LoadPredefinedCMap(name), nullptr) << name;
  // A code-to-CID base for embedded CMaps, without the GB conversion.
  auto raw = ReadPredefinedCIDCMap("GBK-EUC-V");
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->Decode(0xA1A2), 575u);
  EXPECT_EQ(raw->Decode(0xB0A1), 940u);
}

TEST(PredefinedCMaps, TheEmbeddedCMapReaderReadsTheSourceFilesAlike) {
  // The text CMaps are CMap streams as a PDF would embed them: the stream reader must give the
  // codes the compiled maps give (codes mapped to several characters keep only the first one in
  // the compiled maps, so they are left out).
  if (!HaveSources()) GTEST_SKIP() << "poppler-data is not installed";
  for (const char* name : kPredefinedNames) {
    SCOPED_TRACE(name);
    std::ifstream in(SourceFile(name), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parses the raw text the same way an embedded stream would be parsed.
    const auto parsed =
        ParseCMapBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    const auto compiled = ReadPredefinedCIDCMap(name);
    ASSERT_NE(compiled, nullptr);
    ASSERT_GT(parsed->Count(), 0u);
    size_t wrong = 0;
    for (const THtCMapRec& r : parsed->Records()) {
      if (!r.Ligature.empty()) continue;
      // A 64-bit loop variable lets the loop end even when CEnd is the largest 32-bit code.
      for (uint64_t code = r.CStart; code <= r.CEnd; ++code) {
        // A record's codes map to consecutive values from CBase. For example, CStart 0x8140 with
        // CBase 633 gives 0x8142→635.
        const uint32_t want = uint32_t(code - r.CStart + r.CBase);
        if (compiled->Decode(uint32_t(code)) != want && ++wrong <= 3)
          ADD_FAILURE() << std::hex << "code " << code << ": " << compiled->Decode(uint32_t(code))
                        << " instead of " << want;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// How strings split into codes by a code space that mixes one- and two-byte ranges, as an
// embedded CMap declares it and as the predefined Shift-JIS and EUC CMaps hold it.
TEST(CodeSpace, EachCodeTakesTheLongestRangeItsBytesMatch) {
  // Declares one-byte codes 00–80 and A0–DF, and two-byte codes 8140–9FFC. A byte from 81 to 9F
  // therefore leads a two-byte code.
  const std::string text =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "3 begincodespacerange <00> <80> <8140> <9FFC> <A0> <DF> endcodespacerange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  const std::unique_ptr<THtCMap> embedded =
      ParseCMapBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  const THtCMap* rksj = LoadPredefinedCMap("90ms-RKSJ-H");
  const THtCMap* euc = LoadPredefinedCMap("EUC-H");
  ASSERT_TRUE(rksj && euc);
  // Space is a reference, so the parsed map and the loaded maps must outlive the case vector.
  struct TCase {
    const char* Name;
    const TCodeSpace& Space;
    std::vector<uint8_t> Bytes;
    std::vector<uint32_t> Lengths;
  };
  const std::vector<TCase> cases = {
      {"embedded: ASCII, a two-byte code, a half-width kana",
       embedded->CodeSpace,
       std::vector<uint8_t>({0x41, 0x81, 0x40, 0xB1}),
       {1, 2, 1}},
      {"embedded: a lead byte whose second byte is out of range takes the range's length",
       embedded->CodeSpace,
       std::vector<uint8_t>({0x81, 0x20, 0x41}),
       {2, 1}},
      {"embedded: a lead byte at the end is a code by itself",
       embedded->CodeSpace,
       std::vector<uint8_t>({0x41, 0x81}),
       {1, 1}},
      {"embedded: a byte no range starts with takes the shortest length",
       embedded->CodeSpace,
       std::vector<uint8_t>({0xFF, 0x41}),
       {1, 1}},
      {"90ms-RKSJ-H: 第1章",
       rksj->CodeSpace,
       std::vector<uint8_t>({0x91, 0xE6, 0x31, 0x8F, 0xCD}),
       {2, 1, 2}},
      {"EUC-H: ASCII among two-byte codes",
       euc->CodeSpace,
       std::vector<uint8_t>({0x41, 0xA4, 0xA2, 0x31}),
       {1, 2, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint32_t> lengths;
    for (size_t at = 0; at < c.Bytes.size();) {
      const uint32_t n = c.Space.CodeLength(c.Bytes, at);
      // A code length of zero would leave the position unchanged and loop forever, so the ASSERT
      // also ends the walk.
      ASSERT_GT(n, 0u);
      lengths.push_back(n);
      at += n;
    }
    EXPECT_EQ(lengths, c.Lengths);
  }
  // The first declared range, <00>, is one byte long.
  EXPECT_EQ(embedded->CodeSpaceBytes, 1);  // the first range's length, for maps read without one
}

}  // namespace predefined_cmap_test
