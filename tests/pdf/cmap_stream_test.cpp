/*
 * Parses CMap source text into THtCMap maps and checks what lookups return. Mappings pairs each
 * text with one code and checks whether Find gives a record, the value Decode gives and the
 * record's ligature. CodeSpaceAndUseCMap checks the code width taken from codespace ranges, and a
 * map built on a parent named by usecmap.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/CMapStream.h"

namespace cmap_stream_test {

namespace {

// Views the string's bytes as unsigned bytes without copying them, so the text only has to live
// through the call.
std::unique_ptr<THtCMap> Parse(std::string_view text) {
  return ParseCMapBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

// When a target has several characters, Value is the last one and Ligature holds them all:
// <00660069> gives 0x69 and "fi".
TEST(CMapStream, Mappings) {
  struct {
    const char* Text;
    uint32_t Code;
    bool Mapped;
    uint32_t Value;
    std::u16string Ligature;
  } cases[] = {
      {"1 beginbfchar <01> <00660066> endbfchar", 1, true, 0x66, u"ff"},
      {"2 beginbfchar <02> <FFFD> <03> <0041> endbfchar", 2, false, 0, u""},
      {"1 beginbfchar <01> <D835DC00> endbfchar", 1, true, 0x1D400, u""},
      {"1 beginbfchar <01> <0041D835DC00> endbfchar", 1, true, 0x1D400, u"A\U0001D400"},
      {"1 beginbfchar <01> <0066 0069> endbfchar", 1, true, 0x69, u"fi"},  // spaces in hex
      {"1 beginbfchar <01> <41> endbfchar", 1, true, 0x41, u""},
      {"1 beginbfchar <01> <> endbfchar", 1, false, 0, u""},
      {"1 beginbfchar <0000D835DC00> <0041> endbfchar", 0x1D400, true, 0x41, u""},
      {"1 beginbfchar <01> (AB) endbfchar", 1, true, 0x4142, u""},
      {"1 beginbfrange <0010> <0012> <0041> endbfrange", 0x11, true, 0x42, u""},
      {"1 beginbfrange <0010> <0012> <D835DC00> endbfrange", 0x12, true, 0x1D402, u""},
      {"1 beginbfrange <20> <22> [<0041> <00660069> <FFFD>] endbfrange", 0x20, true, 0x41, u""},
      {"1 beginbfrange <20> <22> [<0041> <00660069> <FFFD>] endbfrange", 0x21, true, 0x69, u"fi"},
      {"1 beginbfrange <20> <22> [<0041> <00660069> <FFFD>] endbfrange", 0x22, false, 0, u""},
      {"1 beginbfrange <01> <02> <00660069> endbfrange", 2, true, 0x6A, u"fj"},
      {"1 begincidrange <0000> <00FF> 100 endcidrange", 5, true, 105, u""},
      {"1 begincidrange <0000> <00FF> -3 endcidrange", 5, false, 0, u""},
      {"2 begincidchar <0041> 7 <0042> 8 endcidchar", 0x42, true, 8, u""},
      {"1 begincidrange <0001F200> <0001F201> 9 endcidrange", 0x1F201, true, 10, u""},
      {"1 begincidrange <0001F200> <0001F201> 9 endcidrange", 0xF201, false, 0, u""},
      {"1 beginbfchar <01> <0041>", 1, true, 0x41, u""},  // no end keyword
      {"beginbfchar <01> <0041> <02> endbfchar <03> <0043>", 3, false, 0, u""},
      {"/CIDInit /ProcSet findresource begin 12 dict begin begincmap endcmap", 0, false, 0, u""},
      {"", 0, false, 0, u""},
      {"\x01\x02<<>>[[[(((", 0, false, 0, u""},
  };
  for (const auto& c : cases) {
    auto map = Parse(c.Text);
    ASSERT_NE(map, nullptr);
    PCMAPRec r = map->Find(c.Code);
    EXPECT_EQ(r != nullptr, c.Mapped) << c.Text;
    // An unmapped code has no value or ligature to compare, and a mismatch in Mapped has already
    // been reported.
    if (!r || !c.Mapped) continue;
    // For a range the value is the base plus the code's distance from the start: <0010>..<0012>
    // from <0041> gives 0x41 + 1 = 0x42 for code 0x11.
    EXPECT_EQ(map->Decode(c.Code), c.Value) << c.Text;
    EXPECT_EQ(r->Ligature, c.Ligature) << c.Text;
  }
}

TEST(CMapStream, CodeSpaceAndUseCMap) {
  struct {
    const char* Text;
    // The expected CodeSpaceBytes: 1 when the ranges mix one- and two-byte codes, and 1 when no
    // range is given.
    int Bytes;
  } spaces[] = {{"1 begincodespacerange <00> <FF> endcodespacerange", 1},
                {"1 begincodespacerange <0000> <FFFF> endcodespacerange", 2},
                {"2 begincodespacerange <00> <80> <8140> <FFFF> endcodespacerange", 1},
                {"begincodespacerange", 1}};
  for (const auto& s : spaces) EXPECT_EQ(Parse(s.Text)->CodeSpaceBytes, s.Bytes) << s.Text;

  // An embedded CMap that builds on a predefined one: its own codes win, the rest come from it.
  auto map = Parse(
      "/UniGB-UCS2-H usecmap\n"
      "1 begincidchar <554a> 5 endcidchar\n");
  EXPECT_EQ(map->Decode(0x554A), 5u);
  // A code without an own record gets its value from the parent map.
  EXPECT_EQ(map->Decode(0x554B), 11010u);
  EXPECT_EQ(map->CodeSpaceBytes, 2);
  // A parent name that is not known leaves only the map's own record.
  auto unknown = Parse("/No-Such-CMap usecmap 1 begincidchar <41> 5 endcidchar");
  EXPECT_EQ(unknown->Count(), 1u);
}

}  // namespace cmap_stream_test
