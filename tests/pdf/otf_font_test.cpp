/*
 * Tests the sfnt font reader on containers built in memory. The helpers write big-endian bytes: a
 * table directory, minimal head, hhea and maxp tables, and cmap subtables of several formats, with
 * CFF outlines coming from the shared fixtures. The tests load these bytes with LoadFromBytes and
 * check the errors for missing required tables, cmap lookups, counts cut back to the data present,
 * which tables are kept, WOFF conversion and the @font-face rule. A final test checks that every
 * truncated prefix either loads or throws the font exception.
 */
#include "drawing/fonts/OTFFont.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "drawing/fonts/CFFFont.h"
#include "platform/Exceptions.h"
#include "tests/pdf/font_program_fixtures.h"

namespace otf_font_test {

using namespace fixtures;

namespace {

using TTables = std::vector<std::pair<std::string, Bytes>>;

// Writes the 12-byte header: version, table count, and the three search fields as zeros. Then come
// 16-byte records of tag, zero checksum, offset and length, then the data. Tags must be four
// characters. Example: two tables of 5 and 8 bytes get offsets 44 and 52, because 12 + 2*16 = 44
// and 5 rounds up to 8.
Bytes BuildSfnt(uint32_t version, const TTables& tables) {
  Bytes out;
  PutBE(out, version, 4);
  PutBE(out, tables.size(), 2);
  PutBE(out, 0, 6);
  size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), tag.begin(), tag.end());
    PutBE(out, 0, 4);
    PutBE(out, offset, 4);
    PutBE(out, bytes.size(), 4);
    // (size + 3) & ~3 rounds the length up to a multiple of four, matching the padding added when
    // the data is written.
    offset += (bytes.size() + 3) & ~size_t(3);
  }
  for (const auto& [tag, bytes] : tables) {
    Append(out, bytes);
    // Zero padding after each table keeps the data at the offsets computed above.
    out.resize((out.size() + 3) & ~size_t(3), 0);
  }
  return out;
}

// A version 0.5 maxp is six bytes: the version, then numGlyphs.
Bytes Maxp(uint16_t glyphs) {
  Bytes out;
  PutBE(out, 0x00005000, 4);
  PutBE(out, glyphs, 2);
  return out;
}

// Byte 0 gives major version 1. PutBE appends numberOfHMetrics after the 34 zero bytes, at offset
// 34, making the table 36 bytes.
Bytes Hhea(uint16_t metrics) {
  Bytes out(34, 0);
  out[0] = 1;
  PutBE(out, metrics, 2);
  return out;
}

// Version 1.0, the magic number at offset 12, and unitsPerEm at offsets 18-19 as 0x0800; all other
// fields are zero.
Bytes Head() {
  Bytes out(54, 0);
  out[1] = 1;
  out[12] = 0x5F, out[13] = 0x0F, out[14] = 0x3C, out[15] = 0xF5;
  out[18] = 0x08;  // unitsPerEm 2048
  return out;
}

// A format 4 subtable with the given segments (start, end, delta, rangeOffset) and glyph array.
Bytes Format4(const std::vector<std::array<int, 4>>& segments,
              const std::vector<uint16_t>& glyphIds = {}) {
  Bytes out;
  const size_t segCount = segments.size();
  PutBE(out, 4, 2);
  // Length: 14 header bytes plus the 2-byte reserved pad make 16, then four arrays of 2 bytes per
  // segment make 8 per segment, plus the glyph array.
  PutBE(out, 16 + 8 * segCount + 2 * glyphIds.size(), 2);
  PutBE(out, 0, 2);
  PutBE(out, 2 * segCount, 2);
  // searchRange, entrySelector and rangeShift are written as zero.
  PutBE(out, 0, 6);
  for (const auto& s : segments) PutBE(out, static_cast<uint16_t>(s[1]), 2);
  PutBE(out, 0, 2);
  for (const auto& s : segments) PutBE(out, static_cast<uint16_t>(s[0]), 2);
  for (const auto& s : segments) PutBE(out, static_cast<uint16_t>(s[2]), 2);
  // idRangeOffset is a byte distance from its own slot; the CharacterMaps test traces one through
  // the glyph array.
  for (const auto& s : segments) PutBE(out, static_cast<uint16_t>(s[3]), 2);
  for (uint16_t g : glyphIds) PutBE(out, g, 2);
  return out;
}

// A 16-byte header, then 12 bytes per group: start code, end code, start glyph. claimedGroups lets
// a test state a group count larger than the data; 0 writes the real count.
Bytes Format12(const std::vector<std::array<uint32_t, 3>>& groups, uint32_t claimedGroups = 0) {
  Bytes out;
  PutBE(out, 12, 2);
  PutBE(out, 0, 2);
  PutBE(out, 16 + 12 * groups.size(), 4);
  PutBE(out, 0, 4);
  PutBE(out, claimedGroups ? claimedGroups : groups.size(), 4);
  for (const auto& g : groups)
    for (uint32_t v : g) PutBE(out, v, 4);
  return out;
}

// A cmap table; each record is (platform, encoding, subtable index), the subtables laid out in
// turn.
Bytes Cmap(const std::vector<std::array<int, 3>>& records, const std::vector<Bytes>& subtables) {
  // Version 0 and the record count, then 8-byte records. Subtable offsets count from the start of
  // cmap and begin after 4 + 8 * records. Several records may give the same subtable index.
  Bytes out;
  PutBE(out, 0, 2);
  PutBE(out, records.size(), 2);
  std::vector<size_t> offsets;
  size_t offset = 4 + 8 * records.size();
  for (const Bytes& s : subtables) {
    offsets.push_back(offset);
    offset += s.size();
  }
  for (const auto& r : records) {
    PutBE(out, r[0], 2);
    PutBE(out, r[1], 2);
    PutBE(out, offsets[static_cast<size_t>(r[2])], 4);
  }
  for (const Bytes& s : subtables) Append(out, s);
  return out;
}

// Returns the message of an EHtFontException, or an empty string when loading succeeds. Other
// exceptions propagate to the test.
std::string LoadError(const Bytes& data) {
  try {
    TOTFFont font;
    font.LoadFromBytes(data);
  } catch (const EHtFontException& e) {
    return e.what();
  }
  return "";
}

constexpr uint32_t kTrueType = 0x00010000;
constexpr uint32_t kOTTO = OTFTag("OTTO");

// The cases show TrueType fonts needing maxp, head and loca, and OTTO fonts without a CFF table
// needing hhea. An empty directory, and empty data, report maxp first.
TEST(OTFFontTest, RequiredTables) {
  const Bytes cff = BuildCFF(TCFFSpec{});
  const struct {
    uint32_t version;
    TTables tables;
    const char* error;
  } cases[] = {
      {kTrueType,
       {{"head", Head()}, {"hhea", Hhea(1)}, {"maxp", Maxp(1)}},
       "Required table loca not found in font file"},
      {kTrueType,
       {{"head", Head()}, {"hhea", Hhea(1)}, {"loca", {}}},
       "Required table maxp not found in font file"},
      {kTrueType,
       {{"maxp", Maxp(1)}, {"hhea", Hhea(1)}, {"loca", {}}},
       "Required table head not found in font file"},
      {kTrueType, {{"head", Head()}, {"hhea", Hhea(1)}, {"maxp", Maxp(1)}, {"loca", {}}}, ""},
      {kOTTO, {{"head", Head()}, {"hhea", Hhea(1)}, {"maxp", Maxp(1)}}, ""},
      {kOTTO, {{"CFF ", cff}}, ""},  // hhea, head and maxp are not needed beside CFF outlines
      {kOTTO, {{"head", Head()}, {"maxp", Maxp(1)}}, "Required table hhea not found in font file"},
      {kTrueType, {}, "Required table maxp not found in font file"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadError(BuildSfnt(c.version, c.tables)), c.error) << c.error;
  EXPECT_EQ(LoadError({}), "Required table maxp not found in font file");
}

// Traced: 0x41 - 29 = 36. For 0x100, segCount is 3, and offset 4 from idRangeOffset[1] skips two
// words to the first glyph-array entry, 7, so the glyph is 7 + 200 = 207. 0x101 reads 0, which
// stays 0. 0x102 reads 9, giving 209.
TEST(OTFFontTest, CharacterMaps) {
  // Format 4 with an ASCII segment moved by -29, a segment through the glyph array, and 0xFFFF.
  const Bytes f4 = Format4({{0x20, 0x7E, -29, 0}, {0x100, 0x102, 200, 4}, {0xFFFF, 0xFFFF, 1, 0}},
                           {7, 0, 9, 123});
  const Bytes f12 = Format12({{0x1F600, 0x1F64F, 500}});
  // A Macintosh Roman subtable last, which must not answer for Unicode values it maps otherwise.
  Bytes mac{0, 0, 1, 6, 0, 0};
  for (int c = 0; c < 256; ++c) mac.push_back(c == 0x41 ? 77 : c == 0xF0 ? 78 : 0);
  // The records (0,3) and (3,1) both name f4, which is why three subtables result from four
  // records.
  const Bytes cmap = Cmap({{0, 3, 0}, {3, 1, 0}, {3, 10, 1}, {1, 0, 2}}, {f4, f12, mac});
  TOTFFont font;
  font.LoadFromBytes(BuildSfnt(
      kTrueType,
      {{"cmap", cmap}, {"head", Head()}, {"hhea", Hhea(1)}, {"loca", {}}, {"maxp", Maxp(600)}}));
  ASSERT_TRUE(font.cmap);
  ASSERT_EQ(font.cmap->Subtables.size(), 3u);  // two records name the same subtable
  ASSERT_TRUE(font.cmap->Format4 && font.cmap->Format12);
  const TCMAPFormat4Table& four = *font.cmap->Format4;
  const struct {
    uint32_t code;
    uint32_t glyph;
  } lookups[] = {{0x41, 36},   {0x20, 3},  {0x7F, 0},    {0x1F, 0},
                 {0x100, 207}, {0x101, 0}, {0x102, 209}, {0x10000, 0}};
  for (const auto& l : lookups) EXPECT_EQ(four.CharToGlyph(l.code), l.glyph) << std::hex << l.code;
  EXPECT_EQ(four.GlyphToChar(36), 0x41u);
  EXPECT_EQ(four.GlyphToChar(209), 0x102u);
  // 48 + 29 = 77 = 0x4D, found in the ASCII segment.
  EXPECT_EQ(four.GlyphToChar(48), 0x4Du);  // a segment without the glyph array answers first
  // The closing 0xFFFF segment does not count toward LastCode.
  EXPECT_EQ(four.LastCode(), 0x102u);
  EXPECT_EQ(font.cmap->Format12->CharToGlyph(0x1F601), 501u);
  EXPECT_EQ(font.cmap->Format12->CharToGlyph(0x1F650), 0u);
  EXPECT_EQ(font.cmap->Format12->GlyphToChar(501), 0x1F601u);
  // 0x1F64F is the last code of the group: 500 + 0x4F = 579.
  EXPECT_EQ(font.cmap->UnicodeToGlyph(0x1F64F), 579u);
  // Answered by the Unicode subtables as 36, not by the Macintosh subtable's 77.
  EXPECT_EQ(font.cmap->UnicodeToGlyph(0x41), 36u);
  EXPECT_EQ(font.cmap->UnicodeToGlyph(0xF0), 78u);  // only the legacy subtable knows it
}

// f6 is format 6 with length 16, first code 0x30 and three glyphs, 11 to 13. f10 is format 10 with
// length 24, start 0x10000 and two glyphs, 40 and 41. The last subtable is format 2 with only six
// bytes.
TEST(OTFFontTest, SmallCharacterMapFormats) {
  Bytes f0;
  PutBE(f0, 0, 2);
  PutBE(f0, 262, 2);
  PutBE(f0, 0, 2);
  for (int c = 0; c < 256; ++c) f0.push_back(c == 'A' ? 5 : 0);
  Bytes f6;
  for (int v : {6, 16, 0, 0x30, 3, 11, 12, 13}) PutBE(f6, static_cast<uint16_t>(v), 2);
  Bytes f10;
  PutBE(f10, 10, 2);
  PutBE(f10, 0, 2);
  PutBE(f10, 24, 4);
  PutBE(f10, 0, 4);
  PutBE(f10, 0x10000, 4);
  PutBE(f10, 2, 4);
  PutBE(f10, 40, 2);
  PutBE(f10, 41, 2);
  Bytes unknown;
  PutBE(unknown, 2, 2);
  PutBE(unknown, 6, 2);
  PutBE(unknown, 0xABCD, 2);
  const Bytes cmap = Cmap({{1, 0, 0}, {3, 1, 1}, {3, 10, 2}, {1, 1, 3}}, {f0, f6, f10, unknown});
  TOTFFont font;
  font.LoadFromBytes(
      BuildSfnt(kOTTO, {{"cmap", cmap}, {"head", Head()}, {"hhea", Hhea(1)}, {"maxp", Maxp(1)}}));
  ASSERT_EQ(font.cmap->Subtables.size(), 4u);
  EXPECT_EQ(font.cmap->Format0->CharToGlyph('A'), 5u);
  EXPECT_EQ(font.cmap->Format0->GlyphToChar(5), unsigned('A'));
  EXPECT_EQ(font.cmap->Format6->CharToGlyph(0x31), 12u);
  EXPECT_EQ(font.cmap->Format6->CharToGlyph(0x33), 0u);
  EXPECT_EQ(font.cmap->Format6->LastCode(), 0x32u);
  EXPECT_EQ(font.cmap->Subtables[2]->CharToGlyph(0x10001), 41u);
  EXPECT_EQ(font.cmap->Subtables[3]->Format, 2);
  // The (3,1) subtable covers only 0x30 to 0x32, so glyph 5 comes from the format 0 table.
  EXPECT_EQ(font.cmap->UnicodeToGlyph('A'), 5u);
}

TEST(OTFFontTest, CountsBeyondTheDataAreCut) {
  // Four billion groups claimed by a subtable that holds one.
  const Bytes cmap = Cmap({{3, 10, 0}}, {Format12({{0x41, 0x41, 3}}, 0xFFFFFFFF)});
  Bytes post(34, 0);
  post[1] = 2;
  // post[1] = 2 makes the version 2.0, and bytes 32-33 are numGlyphs = 65535. hmtx holds 8 bytes,
  // or two metrics, although hhea claims 65535.
  post[32] = 0xFF, post[33] = 0xFF;  // version 2 with 65535 glyph names and no data for them
  TOTFFont font;
  font.LoadFromBytes(BuildSfnt(kOTTO, {{"head", Head()},
                                       {"hhea", Hhea(0xFFFF)},
                                       {"maxp", Maxp(0xFFFF)},
                                       {"hmtx", Bytes(8)},
                                       {"post", post},
                                       {"cmap", cmap}}));
  EXPECT_EQ(font.cmap->UnicodeToGlyph(0x41), 3u);
  EXPECT_LE(font.hmtx->hMetrics.size(), 100u);
  EXPECT_LE(font.post->glyphNameIndex.size(), 100u);

  // A directory that names one table thousands of times reads it once per record only until the
  // reader has gone over far more bytes than the file holds.
  Bytes name(6 + 12 * 5000, 0);
  // name header: format 0 and count 5000, followed by 5000 zero records of 12 bytes, 60006 bytes
  // in all.
  name[2] = 5000 >> 8, name[3] = 5000 & 0xFF;
  TTables tables = {{"head", Head()}, {"hhea", Hhea(1)}, {"maxp", Maxp(1)}};
  // The font is built first with three tables. It is then rebuilt by hand with 4000 extra
  // directory records.
  Bytes data = BuildSfnt(kOTTO, tables);
  const size_t nameAt = data.size();
  Append(data, name);
  const uint16_t copies = 4000;
  Bytes directory;
  PutBE(directory, kOTTO, 4);
  PutBE(directory, 3 + copies, 2);
  PutBE(directory, 0, 6);
  // Copies the three original 16-byte records.
  Bytes records(data.begin() + 12, data.begin() + 12 + 3 * 16);
  for (uint16_t i = 0; i < copies; ++i) {
    Append(records, FromText("name"));
    PutBE(records, 0, 4);
    // Every added record points at the same name bytes: their place in the first build, moved by
    // the 16 * copies bytes the directory grows.
    PutBE(records, nameAt + 16 * copies, 4);
    PutBE(records, name.size(), 4);
  }
  // Shift every offset by the grown directory.
  for (size_t r = 0; r < 3; ++r) {
    // Reads the big-endian offset at bytes 8-11 of each original record, adds the growth, and
    // writes it back.
    uint32_t offset = 0;
    for (int k = 0; k < 4; ++k)
      offset = (offset << 8) | records[16 * r + 8 + static_cast<size_t>(k)];
    offset += 16 * copies;
    for (int k = 0; k < 4; ++k)
      records[16 * r + 8 + static_cast<size_t>(k)] = static_cast<uint8_t>(offset >> (24 - 8 * k));
  }
  Append(directory, records);
  // The table data of the first build follows, starting after its three-record directory.
  directory.insert(directory.end(), data.begin() + 12 + 3 * 16, data.end());
  // 4000 reads of 60006 bytes would come to about 240 million bytes from a file of about 124
  // thousand.
  EXPECT_EQ(LoadError(directory), "Font file is damaged");
}

// FFTM is recorded in TableRecords but gets no table object. The unknown tag Zzzz is kept with its
// raw bytes.
TEST(OTFFontTest, TablesKeptAndSkipped) {
  const Bytes extra = FromText("raw table bytes");
  TOTFFont font;
  font.LoadFromBytes(BuildSfnt(kOTTO, {{"FFTM", Bytes(12, 1)},
                                       {"head", Head()},
                                       {"hhea", Hhea(1)},
                                       {"maxp", Maxp(1)},
                                       {"Zzzz", extra}}));
  EXPECT_EQ(font.TableRecords.size(), 5u);
  EXPECT_EQ(font.TableCount(), 4u);  // FFTM gets no table object
  EXPECT_FALSE(font.FindTable(OTFTag("FFTM")));
  const TOTFTable* unknown = font.FindTable(OTFTag("Zzzz"));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(Bytes(unknown->Bytes.begin(), unknown->Bytes.end()), extra);
  EXPECT_EQ(font.head->unitsPerEm, 2048);
  EXPECT_EQ(font.maxp->numGlyphs, 1);
  // The version is OTTO, so the font is not TrueType.
  EXPECT_FALSE(font.IsTrueType());
  font.DeleteTable(OTFTag("head"));
  EXPECT_FALSE(font.head);
}

// SwapWords swaps the bytes within each 2-byte word, counting in words. SwapLongWords reverses
// each 4-byte group.
TEST(OTFFontTest, ByteSwaps) {
  uint8_t words[] = {0x12, 0x34, 0x56, 0x78};
  SwapWords(words, 2);
  EXPECT_EQ(Bytes(words, words + 4), (Bytes{0x34, 0x12, 0x78, 0x56}));
  uint8_t longs[] = {0x12, 0x34, 0x56, 0x78};
  SwapLongWords(longs, 1);
  EXPECT_EQ(Bytes(longs, longs + 4), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(Swap64(0x0102030405060708ull), 0x0807060504030201ull);
}

// The tables of a WOFF file, decompressed.
std::map<std::string, Bytes> ReadWOFF(const Bytes& woff) {
  // Reads big-endian values through at(), so a short buffer throws out_of_range instead of reading
  // past the end.
  auto u32 = [&](size_t at) {
    return (uint32_t(woff.at(at)) << 24) | (uint32_t(woff.at(at + 1)) << 16) |
           (uint32_t(woff.at(at + 2)) << 8) | woff.at(at + 3);
  };
  // WOFF header: signature at 0, total length at 8, table count at 12-13. The directory starts at
  // 44 with 20-byte entries of tag, offset, stored length, original length and checksum.
  EXPECT_EQ(u32(0), OTFTag("wOFF"));
  EXPECT_EQ(u32(8), woff.size());
  const size_t count = (size_t(woff.at(12)) << 8) | woff.at(13);
  std::map<std::string, Bytes> tables;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 44 + 20 * i;
    const uint32_t offset = u32(entry + 4), stored = u32(entry + 8), length = u32(entry + 12);
    EXPECT_EQ(offset % 4, 0u);
    Bytes table(length);
    // Equal stored and original lengths mean the table was stored as it is; otherwise zlib
    // inflates it.
    if (stored == length) {
      std::copy_n(woff.begin() + offset, length, table.begin());
    } else {
      uLongf size = length;
      EXPECT_EQ(uncompress(table.data(), &size, woff.data() + offset, stored), Z_OK);
      EXPECT_EQ(size, length);
    }
    tables[OTFTagText(u32(entry))] = table;
  }
  return tables;
}

TEST(OTFFontTest, WOFFHoldsEveryTable) {
  const Bytes big(4000, 7);             // compresses
  const Bytes small = FromText("xyz");  // stored as it is
  const Bytes data = BuildSfnt(kTrueType, {{"head", Head()},
                                           {"hhea", Hhea(1)},
                                           {"maxp", Maxp(1)},
                                           {"loca", small},
                                           {"glyf", big},
                                           {"FFTM", Bytes(12)}});
  const auto tables = ReadWOFF(TOTFFont::ConvertToWOFF(data));
  // Six tables go in and five come out, because FFTM is dropped. Twenty zero bytes are not a font,
  // so the conversion throws.
  EXPECT_EQ(tables.size(), 5u);
  EXPECT_EQ(tables.at("glyf"), big);
  EXPECT_EQ(tables.at("loca"), small);
  EXPECT_EQ(tables.at("head"), Head());
  EXPECT_THROW(TOTFFont::ConvertToWOFF(Bytes(20, 0)), EHtFontException);
}

TEST(OTFFontTest, FontFaceRuleEscapesTheFamily) {
  TOTFFont font;
  font.LoadFromBytes(BuildSfnt(kOTTO, {{"head", Head()}, {"hhea", Hhea(1)}, {"maxp", Maxp(1)}}));
  // Each quote, '<', '>', backslash and newline in the family becomes a CSS hex escape followed by
  // a space: \27, \3C, \3E, \5C and \A.
  const UString rule = font.FontFaceRule(u"It's</style><b>\\\n");
  const UString head =
      u"@font-face {font-family: 'It\\27 s\\3C /style\\3E \\3C b\\3E \\5C \\A '; src:url('data:font/woff;base64,";
  ASSERT_EQ(rule.substr(0, head.size()), head);
  const UString tail = u"') format('woff');}";
  ASSERT_EQ(rule.substr(rule.size() - tail.size()), tail);
  // The units between the fixed head and tail are the base64 text.
  const std::string base64(rule.begin() + static_cast<std::ptrdiff_t>(head.size()),
                           rule.end() - static_cast<std::ptrdiff_t>(tail.size()));
  Bytes woff(base64.size());
  const int n = EVP_DecodeBlock(woff.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                                static_cast<int>(base64.size()));
  ASSERT_GT(n, 0);
  // EVP_DecodeBlock counts the zero bytes produced by '=' padding in its length, so one byte is
  // removed for each '='.
  woff.resize(static_cast<size_t>(n) - (base64.ends_with("==")  ? 2
                                        : base64.ends_with("=") ? 1
                                                                : 0));
  // The decoded data must match ToWOFF byte for byte.
  EXPECT_EQ(woff, font.ToWOFF());
}

TEST(OTFFontTest, TruncatedProgramsFailCleanly) {
  const Bytes cmap =
      Cmap({{3, 1, 0}, {3, 10, 1}}, {Format4({{0x20, 0x7E, -29, 0}, {0xFFFF, 0xFFFF, 1, 0}}),
                                     Format12({{0x1F600, 0x1F64F, 500}})});
  // name header with count 1 in byte 3, followed by one zero record.
  Bytes name(6 + 12, 0);
  name[3] = 1;
  const Bytes full = BuildSfnt(kOTTO, {{"cmap", cmap},
                                       {"head", Head()},
                                       {"hhea", Hhea(2)},
                                       {"maxp", Maxp(3)},
                                       {"hmtx", Bytes(10, 1)},
                                       {"name", name},
                                       {"OS/2", Bytes(96, 2)},
                                       {"post", Bytes(32)},
                                       {"CFF ", BuildCFF(TCFFSpec{})}});
  // Loads every prefix of the file, from no bytes up to the whole file. Each prefix must either
  // load or throw EHtFontException; any other exception fails the test.
  for (size_t n = 0; n <= full.size(); ++n) {
    TOTFFont font;
    try {
      font.LoadFromBytes({full.data(), n});
    } catch (const EHtFontException&) {
    }
  }
  TOTFFont font;
  font.LoadFromBytes(full);
  ASSERT_TRUE(font.CFFFont);
  EXPECT_EQ(font.CFFFont->Glyphs.size(), 391u);
}

}  // namespace

}  // namespace otf_font_test
