#include "drawing/fonts/CFFFont.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "tests/pdf/font_program_fixtures.h"

namespace cff_font_test {

using namespace fixtures;

namespace {

TEST(CFFDictTest, OperandEncodings) {
  const struct {
    Bytes bytes;
    double value;
  } cases[] = {
      {{139}, 0},
      {{247, 0}, 108},
      {{251, 0}, -108},
      {{250, 255}, 1131},
      {{254, 255}, -1131},
      {{28, 0xFF, 0x9C}, -100},
      {{29, 0, 1, 0, 0}, 65536},
      {{30, 0x1F}, 1},  // the nibbles 1 and end
      {{30, 0x2A, 0x5F}, 2.5},
      {{30, 0xE1, 0x2C, 0x3F}, -0.012},
      {{30, 0x1B, 0x2F}, 100},
  };
  for (const auto& c : cases) {
    Bytes data = c.bytes;
    data.push_back(5);  // an operator closes the entry
    const TCFFDict dict = TCFFDict::Parse(data);
    ASSERT_EQ(dict.Values.size(), 1u);
    ASSERT_EQ(dict.Values[0].Operands.size(), 1u);
    EXPECT_NEAR(dict.Values[0].Operands[0], c.value, 1e-6) << int(c.bytes[0]);
  }
  // A two-byte operator; operands that no operator closes are dropped; the last entry counts.
  const Bytes entries{139, 12, 7, 140, 17, 141, 17, 142};
  const TCFFDict dict = TCFFDict::Parse(entries);
  ASSERT_EQ(dict.Values.size(), 3u);
  EXPECT_EQ(dict.Values[0].Operator, 3072 + 7);
  EXPECT_EQ(dict.IntValue(17, -1), 2);
  EXPECT_EQ(dict.IntValue(18, -1), -1);
}

TEST(CFFFontTest, Charsets) {
  const TTestGlyphNames names;
  // Custom format 0 charset: SID 391 (the font's string "A.alt") and SID 5 (dollar).
  TCFFSpec custom;
  custom.strings = {"A.alt"};
  custom.charset = {0, 0x01, 0x87, 0x00, 0x05};
  TCFFFont font(&names);
  font.LoadCFFFont(BuildCFF(custom));
  ASSERT_EQ(font.Glyphs.size(), 3u);
  EXPECT_EQ(font.Glyphs[0].Name, ".notdef");
  EXPECT_EQ(font.Glyphs[1].Name, "A.alt");
  EXPECT_EQ(font.Glyphs[1].Unicode, 0x41);
  EXPECT_EQ(font.Glyphs[1].Code, 391);
  EXPECT_EQ(font.Glyphs[2].Name, "dollar");
  EXPECT_EQ(font.Glyphs[2].Unicode, 0x24);
  EXPECT_EQ(font.GlyphIndexOfName("dollar"), 2);
  EXPECT_EQ(font.GlyphIndexOfName("B"), -1);
  EXPECT_EQ(font.FontName, "TestFont");

  // Offset 0: the standard strings are the glyphs, whatever the number of charstrings.
  TCFFSpec standard;
  TCFFFont iso(&names);
  iso.LoadCFFFont(BuildCFF(standard));
  EXPECT_EQ(iso.Glyphs.size(), 391u);
  EXPECT_EQ(iso.GlyphIndexOfName("quoteright"), 8);
  EXPECT_EQ(iso.Glyphs[8].Unicode, 0x2019);
  EXPECT_EQ(iso.Glyphs[390].Name, "Semibold");

  for (int offset : {1, 2}) {
    TCFFSpec expert;
    expert.charsetOffset = offset;
    TCFFFont font2(&names);
    font2.LoadCFFFont(BuildCFF(expert));
    EXPECT_TRUE(font2.Glyphs.empty()) << offset;
  }

  // Format 1 ranges; a SID past the strings has no name and reads as SID + 31; a ligature name
  // keeps its text and has no single value.
  TCFFSpec ranges;
  ranges.strings = {"f_i"};
  ranges.glyphs = 6;
  ranges.charset = {1, 0x00, 0x22, 1, 0x01, 0x87, 0, 0x01, 0xF4, 5};
  TCFFFont font3(&names);
  font3.LoadCFFFont(BuildCFF(ranges));
  ASSERT_EQ(font3.Glyphs.size(), 6u);
  EXPECT_EQ(font3.Glyphs[1].Name, "A");
  EXPECT_EQ(font3.Glyphs[2].Name, "B");
  EXPECT_EQ(font3.Glyphs[3].Name, "f_i");
  EXPECT_EQ(font3.Glyphs[3].Unicode, 0);
  EXPECT_EQ(font3.Glyphs[3].Ligature, u"fi");
  EXPECT_EQ(font3.Glyphs[4].Name, "");
  EXPECT_EQ(font3.Glyphs[4].Code, 500);
  EXPECT_EQ(font3.Glyphs[4].Unicode, 531);
}

TEST(CFFFontTest, CIDKeyedProgramUsesTheCID) {
  TCFFSpec cid;
  cid.glyphs = 4;
  cid.topDict = Int(391);
  Append(cid.topDict, Int(392));
  Append(cid.topDict, Int(0));
  Append(cid.topDict, {12, 30});
  cid.strings = {"Adobe", "Identity"};
  cid.charset = {2, 0x00, 0x64, 0x00, 0x02};  // format 2: CIDs 100 to 102
  TCFFFont font;
  font.LoadCFFFont(BuildCFF(cid));
  EXPECT_TRUE(font.IsCIDKeyed);
  ASSERT_EQ(font.Glyphs.size(), 4u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(font.Glyphs[i].Unicode, 99 + i);
    EXPECT_EQ(font.Glyphs[i].Code, 99 + i);
    EXPECT_EQ(font.Glyphs[i].Name, "");
  }
}

TEST(CFFFontTest, FontValuesPrivateDictAndEncoding) {
  TCFFSpec spec;
  for (int v : {1, 0, 0, 1, 0}) Append(spec.topDict, Int(v));
  Append(spec.topDict, {12, 7});  // five operands: the default matrix stays
  Append(spec.topDict, Int(-12));
  Append(spec.topDict, {12, 2});
  spec.privateDict = Int(500);
  spec.privateDict.push_back(20);
  Append(spec.privateDict, Int(-30));
  spec.privateDict.push_back(21);
  spec.subrs = {Bytes{1, 2}, Bytes{3}};
  spec.encoding = {1, 2, 65, 1, 97, 0};  // format 1: codes 65-66 and 97
  TCFFFont font;
  font.LoadCFFFont(BuildCFF(spec));
  EXPECT_FLOAT_EQ(font.FontMatrix[0], 0.001f);
  EXPECT_EQ(font.ItalicAngle, -12);
  EXPECT_EQ(font.UnderlinePosition, -100);
  EXPECT_EQ(font.DefaultWidthX, 500);
  EXPECT_EQ(font.NominalWidthX, -30);
  ASSERT_EQ(font.LocalSubrs.size(), 1u);
  EXPECT_EQ(font.LocalSubrs[0], (TCFFIndex{{1, 2}, {3}}));
  EXPECT_EQ(font.EncodingCodes, (std::vector<uint16_t>{0, 65, 66, 97}));
  EXPECT_EQ(font.CharStrings.size(), 3u);

  TCFFSpec six;
  for (int v : {2, 0, 0, 2, 0, 0}) Append(six.topDict, Int(v));
  Append(six.topDict, {12, 7});
  TCFFFont matrix;
  matrix.LoadCFFFont(BuildCFF(six));
  EXPECT_FLOAT_EQ(matrix.FontMatrix[0], 2.0f);
}

TEST(CFFFontTest, DamagedProgramsReadWithinBounds) {
  TCFFSpec spec;
  spec.strings = {"A.alt"};
  spec.charset = {0, 0x01, 0x87, 0x00, 0x05};
  spec.privateDict = Int(1);
  spec.privateDict.push_back(20);
  spec.subrs = {Bytes{1}};
  const Bytes full = BuildCFF(spec);
  for (size_t n = 0; n < full.size(); ++n) {
    TCFFFont font;
    EXPECT_NO_THROW(font.LoadCFFFont({full.data(), n})) << n;
  }
  // An INDEX whose offsets go back and forth names the same bytes over and over: reading it
  // would copy far more than the program holds, so the program counts as damaged.
  Bytes hostile{1, 0, 4, 4, 0xFF, 0xFF, 1};
  for (int i = 0; i < 0x10000; ++i) hostile.push_back(i % 2 ? 250 : 1);
  hostile.resize(hostile.size() + 250, 0x41);
  TCFFFont font;
  try {
    font.LoadCFFFont(hostile);
    FAIL() << "no exception";
  } catch (const EHtFontException& e) {
    EXPECT_STREQ(e.what(), "CFF font program is damaged");
  }
}

const char* kEncodingAB =
    "256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /A put dup 66 /B put dup 67 /A put";

TEST(Type1FontTest, GlyphsInEncodingOrder) {
  const TTestGlyphNames names;
  const std::map<std::string, std::string> glyphs = {
      {".notdef", "nd"}, {"A", "glyph A"}, {"B", "glyph B"}, {"C", "glyph C"}};
  for (const bool hex : {false, true}) {
    const std::string program = Type1Program(kEncodingAB, glyphs, hex);
    TCFFFont font(&names);
    font.LoadType1Font(FromText(program));
    ASSERT_EQ(font.Glyphs.size(), 3u) << hex;
    EXPECT_EQ(font.Glyphs[0].Name, ".notdef");
    EXPECT_EQ(font.Glyphs[1].Name, "A");
    EXPECT_EQ(font.Glyphs[1].Code, 65);  // code 67 names A again and adds nothing
    EXPECT_EQ(font.Glyphs[1].Unicode, 0x41);
    EXPECT_EQ(font.Glyphs[2].Name, "B");
    EXPECT_EQ(font.Glyphs[2].Code, 66);
    EXPECT_EQ(font.GlyphIndexOfName("C"), -1);
    ASSERT_EQ(font.CharStrings.size(), 3u);
    EXPECT_EQ(font.CharStrings[1], FromText("glyph A"));  // decrypted, lenIV 4 dropped
    ASSERT_EQ(font.LocalSubrs.size(), 1u);
    EXPECT_EQ(font.LocalSubrs[0], (TCFFIndex{FromText("subr0"), FromText("subr1")}));
    EXPECT_EQ(font.ItalicAngle, -12);  // -12.5 rounded half to even
    EXPECT_EQ(font.UnderlineThickness, 40);
    EXPECT_EQ(font.UnderlinePosition, -100);
    EXPECT_FALSE(font.IsCFF);
  }
}

TEST(Type1FontTest, PFBSegmentsAndNamedEncoding) {
  const std::string program = Type1Program("StandardEncoding", {{"A", "a"}});
  const size_t split = program.find("eexec\n") + 6;
  // The same program as PFB segments: ASCII, binary, end of file.
  Bytes pfb;
  auto segment = [&](uint8_t type, const std::string& body) {
    pfb.insert(pfb.end(), {0x80, type});
    for (int i = 0; i < 4; ++i) pfb.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    Append(pfb, FromText(body));
  };
  segment(1, program.substr(0, split));
  segment(2, program.substr(split, program.find(Trailer()) - split));
  segment(1, program.substr(program.find(Trailer())));
  pfb.insert(pfb.end(), {0x80, 3});
  for (const Bytes& bytes : {FromText(program), pfb}) {
    TCFFFont font;
    font.LoadType1Font(bytes);
    EXPECT_EQ(font.EncodingName, "StandardEncoding");
    EXPECT_TRUE(font.Glyphs.empty());  // a named encoding gives no glyph records
    EXPECT_EQ(font.GlyphIndexOfName("A"), -1);
  }
}

TEST(Type1FontTest, BrokenProgramsRaise) {
  const std::string program = Type1Program(kEncodingAB, {{"A", "a"}});
  EXPECT_THROW(TCFFFont().LoadType1Font(FromText("/A 1 def x")), EPSException);
  for (size_t n = 0; n < program.size(); n += 7) {
    TCFFFont font;
    try {
      font.LoadType1Font(FromText(program.substr(0, n)));
    } catch (const EHtException&) {
      // a cut program may fail, with the interpreter's exception and nothing worse
    }
  }
}

}  // namespace

}  // namespace cff_font_test
