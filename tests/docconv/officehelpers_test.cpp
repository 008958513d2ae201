/*
 * Checks the unit, paper-size, symbol-font, list-format, colour, code-page and path helpers with
 * table-driven cases. Each test builds an array of inputs and expected outputs, loops over it, and
 * prints the input on failure. Most rows sit at a rounding, clamping or range boundary rather than
 * at a typical value. The range rules differ between helpers: CodePageBytesToString returns an
 * empty string for a bad start or an unknown code page. BytesToASCIIString throws for any range
 * outside its bytes, and ReadCodePageString throws for an unknown code page.
 */
#include <gtest/gtest.h>

#include <vector>

#include "docconv/base/OfficeHelpers.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace officehelpers_test {

TEST(OfficeUnits, ConvertToPixelsRoundingHalvesToEven) {
  // Each row names its converter through a function pointer, so one table covers twips, EMU and
  // millimetres.
  struct Case {
    int32_t (*convert)(int32_t);
    int32_t in, out;
  };
  // The cases fit px = twips / 15: 1440 twips give 96, 22/15 = 1.47 gives 1, 7/15 = 0.47 gives 0
  // and 8/15 = 0.53 gives 1. INT32_MAX/15 = 143165576.47 stays in range. EMU divide by 9525, so
  // 14288 (just over 1.5 px) gives 2 and 14287 (just under) gives 1. Millimetres scale by 96/25.4,
  // so 297 mm is 1122.52 px and rounds to 1123.
  const Case cases[] = {
      {TwipsToPixels, 1440, 96},
      {TwipsToPixels, 22, 1},
      {TwipsToPixels, -22, -1},
      {TwipsToPixels, 0, 0},
      {TwipsToPixels, 7, 0},
      {TwipsToPixels, 8, 1},
      {TwipsToPixels, INT32_MAX, 143165576},
      {EMUToPixels, 9525, 1},
      {EMUToPixels, 14288, 2},
      {EMUToPixels, 14287, 1},
      {EMUToPixels, 4762, 0},
      {EMUToPixels, -9525, -1},
      {MillimetersToPixels, 210, 794},
      {MillimetersToPixels, 297, 1123},
      {MillimetersToPixels, 216, 816},
      {MillimetersToPixels, 279, 1054},
  };
  for (const auto& c : cases) EXPECT_EQ(c.convert(c.in), c.out) << c.in;
  // The float forms do not round: 22 twips stay 1.4667 px, and 14287.5 EMU are exactly 1.5 px.
  EXPECT_NEAR(TwipsToPixelsF(22), 1.46666666, 1e-6);
  EXPECT_FLOAT_EQ(EMUToPixelsF(14287.5f), 1.5f);
}

TEST(PageSizeName, NamesThePaperWithinTwoPixels) {
  struct Case {
    float width, height;
    UString name;
  };
  // A size within two pixels of a table entry takes that entry's name. 796 x 1121 is two off A4
  // and still matches, while 797 x 1123 is three off and falls back to the rounded pixel sizes.
  // Landscape is the same entry with width and height swapped.
  const Case cases[] = {
      {794, 1123, u"A4 portrait"},      {1123, 794, u"A4 landscape"},
      {816, 1056, u"letter portrait"},  // 8.5 x 11 in; the table's letter is 816 x 1054
      {1056, 816, u"letter landscape"}, {796, 1121, u"A4 portrait"},
      {559, 794, u"A5 portrait"},       {695, 1009, u"executive portrait"},
      {816, 1346, u"legal portrait"},   {800, 600, u"800px 600px"},
      {797, 1123, u"797px 1123px"},     {800.5f, 600.5f, u"800px 600px"},  // rounded halves to even
      {801.5f, 0, u"802px 0px"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageSizeName(c.width, c.height), c.name) << c.width << "x" << c.height;
  // Any change to the number of paper sizes fails here as well as in the name cases.
  EXPECT_EQ(std::size(PaperSizes), 13u);
}

TEST(SymbolCharToUnicode, MapsBothRangesWithTheirDifferences) {
  struct Case {
    uint32_t code;
    char16_t out;
  };
  // Plain codes 0x20 to 0xFF and their 0xF0xx twins mostly agree, but not always: 0x66 gives
  // U+03C6 while 0xF066 gives U+03D5, the reverse of 0x6A and 0xF06A. Codes outside both ranges
  // come back unchanged. So do unmapped ones inside them, such as 0xFF, 0xF0F0 and 0xF07F to
  // 0xF09F. Only the low 16 bits are read, so 0x10061 acts as 0x61.
  const Case cases[] = {
      {0x61, 0x03B1},    {0xF061, 0x03B1}, {0x66, 0x03C6},   {0xF066, 0x03D5}, {0x6A, 0x03D5},
      {0xF06A, 0x03C6},  {0xB7, 0x2022},   {0xF0B7, 0x2022}, {0x27, 0x220D},   {0xF027, 0x220B},
      {0xF0, 0x20AC},    {0xF0F0, 0xF0F0}, {0xA0, 0x00A0},   {0xF0A0, 0x20AC}, {0x7E, 0x223C},
      {0xF07E, 0x007E},  {0xF080, 0xF080}, {0xF07F, 0xF07F}, {0xF09F, 0xF09F}, {0xFF, 0xFF},
      {0xF0FF, 0xF0FF},  {0xFE, 0x23AD},   {0xF0FE, 0x23AD}, {0x20, 0x20},     {0xF020, 0x20},
      {0x41, 0x0391},    {0x5A, 0x0396},   {0xD8, 0x27A2},   {0xF0D8, 0x00AC}, {0xF3, 0xF3},
      {0xF0F3, 0x2320},  {0x1F, 0x1F},     {0x0100, 0x0100}, {0xF01F, 0xF01F}, {0xF100, 0xF100},
      {0x10061, 0x03B1},  // cut to 16 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(int(SymbolCharToUnicode(c.code)), int(c.out)) << std::hex << c.code;
}

TEST(WingdingsCharToUnicode, MapsBothRangesAndLeavesTheRestEmpty) {
  struct Case {
    uint32_t code;
    char32_t out;
  };
  // Unlike the Symbol mapping, a code with no mapping gives 0 rather than itself. 0x10061 also
  // gives 0, so no 16-bit cut happens here. Results can lie above U+FFFF (33 gives U+1F589), which
  // is why the expected value is char32_t.
  const Case cases[] = {
      {74, 0x263A},    {0xF04A, 0x263A}, {33, 0x1F589},   {0xF0A7, 0x25AA}, {0x9F, 0x2022},
      {0xE8, 0x1F87A}, {0x20, 0x20},     {0xFE, 0x1F5F9}, {0xFF, 0},        {0x1F, 0},
      {0xF01F, 0},     {0xF100, 0},      {0x10061, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(uint32_t(WingdingsCharToUnicode(c.code)), uint32_t(c.out)) << std::hex << c.code;
}

TEST(ListNumberFormatToCSS, MapsWordAndRtfFormats) {
  struct Case {
    int32_t format;
    UString css;
  };
  // Several Word and RTF numbers share one CSS type (0, 5, 18 and 57 all give decimal). 23 gives
  // disc, and 9, negative and unknown numbers give none.
  const Case cases[] = {
      {0, u"decimal"},      {5, u"decimal"},     {18, u"decimal"},     {57, u"decimal"},
      {1, u"upper-roman"},  {2, u"lower-roman"}, {3, u"upper-alpha"},  {22, u"upper-alpha"},
      {61, u"upper-alpha"}, {4, u"lower-alpha"}, {60, u"lower-alpha"}, {23, u"disc"},
      {9, u"none"},         {255, u"none"},      {-1, u"none"},
  };
  for (const auto& c : cases) EXPECT_EQ(ListNumberFormatToCSS(c.format), c.css) << c.format;
}

TEST(OfficeColors, PackAndConvertBetweenRgbAndHsl) {
  // Each component is cut to its low byte before packing: 0x112 becomes 0x12 and -1 becomes 0xFF,
  // so no channel spills into its neighbour.
  EXPECT_EQ(PackRGB(0x112, 0x34, -1), 0x1234FFu);
  struct Case {
    TColor32 color;
    double h, s, l;
  };
  // RGBToHSL reports saturation and luminance on a 0 to 240 scale. Pure red is 0/240/120, and grey
  // has saturation 0 with luminance tracking brightness. These results are whole numbers, so exact
  // comparison of doubles holds. Magenta's hue wraps from below zero to 199.
  const Case cases[] = {
      {0xFF0000, 0, 240, 120},   {0x00FF00, 80, 240, 120}, {0x0000FF, 159, 240, 120},
      {0x808080, 0, 0, 120},     {0xFFFFFF, 0, 0, 240},    {0x000000, 0, 0, 0},
      {0xFF00FF, 199, 240, 120},  // hue below zero wraps
  };
  for (const auto& c : cases) {
    double h, s, l;
    RGBToHSL(c.color, h, s, l);
    EXPECT_EQ(h, c.h) << std::hex << c.color;
    EXPECT_EQ(s, c.s) << std::hex << c.color;
    EXPECT_EQ(l, c.l) << std::hex << c.color;
  }
  // HSLToRGB takes its inputs as fractions of 1, not on the 0 to 240 scale RGBToHSL gives, so hue
  // 1/3 is green.
  EXPECT_EQ(HSLToRGB(0, 1, 0.5), 0xFF0000u);
  EXPECT_EQ(HSLToRGB(1.0 / 3, 1, 0.5), 0x00FF00u);
  EXPECT_EQ(HSLToRGB(0, 0, 0.5), 0x808080u);  // 127.5 rounds to even
  // Luminance 0.75 at full saturation lifts red's other two channels to 0x80.
  EXPECT_EQ(HSLToRGB(0, 1, 0.75), 0xFF8080u);
  // Out-of-range luminance stays in its channels instead of spilling into the neighbours.
  EXPECT_EQ(HSLToRGB(0, 0, 1.5), 0xFFFFFFu);
  EXPECT_EQ(HSLToRGB(0, 1, 1.5), 0xFFFFFFu);
  EXPECT_EQ(HSLToRGB(0, 0, -0.5), 0x000000u);
}

TEST(OfficeColors, TintShadeAndSaturate) {
  struct Case {
    UString (*modify)(UStringView, double);
    UString in;
    double factor;
    UString out;
  };
  // Tint moves luminance toward white as the factor falls toward 0, and a negative factor darkens:
  // -0.5 on 0x80 gives 0x40. Shade writes an alpha byte of factor × 255 only when that is below
  // 255, so 0.5 adds 0x80 to an opaque input while 1 and 2 add none. Saturate at 0 gives grey, and
  // an input alpha passes through it unchanged.
  const Case cases[] = {
      {TintColor, u"#808080", 0, u"#ffffff"},
      {TintColor, u"#808080", 1, u"#808080"},  // factor 1 keeps the luminance
      {TintColor, u"#808080", -0.5, u"#404040"},
      {TintColor, u"#ff000080", 0.5, u"#ff808080"},  // alpha kept
      {TintColor, u"#808080", 3, u"#000000"},        // luminance below 0: held at black
      {ShadeColor, u"#ffffff", 1, u"#ffffff"},
      {ShadeColor, u"#ffffff", 0.5, u"#80808080"},  // the alpha byte scales with the factor
      {ShadeColor, u"#ff0000", 2, u"#ffffff"},      // luminance capped, alpha held at 255
      {TintColor, u"#ff0000", -3, u"#000000"},
      {ShadeColor, u"#ffffff", 0, u"#00000000"},
      {SaturateColor, u"#bf4040", 0, u"#808080"},
      {SaturateColor, u"#bf4040", 1, u"#bf4040"},
      {SaturateColor, u"#bf4040", 5, u"#ff0000"},  // saturation capped at 100%
      {SaturateColor, u"#bf404080", 1, u"#bf404080"},
      {TintColor, u"not a colour", 1, u"#000000"},  // read as the parser reads it: black
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.modify(c.in, c.factor), c.out) << Utf16ToUtf8(c.in) << " " << c.factor;
}

TEST(CodePageBytesToString, DecodesTheRequestedRange) {
  // Each buffer isolates one rule: a code-page-specific byte, a two-byte character in code page
  // 932, a UTF-8 byte-order mark, an invalid UTF-8 byte, and plain ASCII for the range cases.
  const std::vector<uint8_t> euro = {0x80}, hiragana = {0x82, 0xA0}, bom = {0xEF, 0xBB, 0xBF, 0x41},
                             bad = {0xFF}, text = {0x61, 0x62, 0x63, 0x64};
  struct Case {
    const std::vector<uint8_t>* bytes;
    int codePage, start, length;
    UString out;
  };
  // A length of -1 reads to the end, and a range past the end is cut to the bytes present. A start
  // at or past the end, a negative start or an unknown code page gives an empty string rather than
  // an exception. Code page 0 reads 0x80 as the euro sign, as 1252 does, and the UTF-8 mark is
  // kept as U+FEFF.
  const Case cases[] = {
      {&euro, 1252, 0, -1, u"\u20AC"},    {&euro, 0, 0, -1, u"\u20AC"},
      {&hiragana, 932, 0, -1, u"\u3042"}, {&bom, 65001, 0, -1, u"\uFEFFA"},
      {&bad, 65001, 0, -1, u"\uFFFD"},    {&text, 1252, 1, 2, u"bc"},
      {&text, 1252, 2, -1, u"cd"},        {&text, 1252, 4, -1, u""},
      {&text, 1252, 3, 10, u"d"},                                      // cut to the bytes there are
      {&text, 1252, 5, -1, u""},                                       // start outside the bytes
      {&text, 1252, -1, 2, u""},          {&text, 99999, 0, -1, u""},  // unknown code page
      {&text, 1252, 0, 0, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodePageBytesToString(*c.bytes, c.codePage, c.start, c.length), c.out)
        << c.codePage << " " << c.start << " " << c.length;
  EXPECT_EQ(CodePageBytesToString({}, 1252, 0, -1), u"");
}

TEST(ReadCodePageString, ReadsFromThePositionAndStopsAtTheEnd) {
  // Byte 0xC0 reads as U+0410 under 1251 but as U+00C0 under 1252 and code page 0, so these bytes
  // show which code page took effect.
  const std::vector<uint8_t> bytes = {0x41, 0xC0, 0xE9, 0x80, 0x42};
  struct Case {
    int64_t position;
    int32_t count;
    int codePage;
    UString out;
    int64_t after;
  };
  // The stream ends just after the bytes consumed: reading 3 from position 1 leaves it at 4. A
  // zero or negative count reads nothing and leaves the position alone. A position past the end (9
  // of 5 bytes) returns empty without moving.
  const Case cases[] = {
      {0, 2, 1251, u"A\u0410", 2},  {1, 3, 0, u"\u00C0\u00E9\u20AC", 4},
      {3, 10, 1252, u"\u20ACB", 5},  // a count past the end reads what is there
      {2, 0, 1252, u"", 2},         {2, -5, 1252, u"", 2},
      {9, 4, 1252, u"", 9},         {0, INT32_MAX, 1252, u"A\u00C0\u00E9\u20ACB", 5},
  };
  for (const auto& c : cases) {
    TMemoryViewStream stream(bytes);
    stream.Seek(c.position);
    EXPECT_EQ(ReadCodePageString(stream, c.count, c.codePage), c.out)
        << c.position << " " << c.count;
    EXPECT_EQ(stream.Position(), c.after);
  }
  TMemoryViewStream stream(bytes);
  // An unknown code page throws here, whereas CodePageBytesToString returns an empty string for
  // one.
  EXPECT_THROW(ReadCodePageString(stream, 2, 12345), EHtException);
}

TEST(BytesToASCIIString, DecodesInsideTheBytesOnly) {
  // 0x80 is not ASCII and becomes U+FFFD. A start equal to the size with length 0 is allowed. Any
  // range reaching past the end throws, including a SIZE_MAX length whose end would overflow.
  const std::vector<uint8_t> bytes = {0x50, 0x4B, 0x80, 0x41};
  EXPECT_EQ(BytesToASCIIString(bytes, 0, 2), u"PK");
  EXPECT_EQ(BytesToASCIIString(bytes, 2, 2), u"\uFFFDA");
  EXPECT_EQ(BytesToASCIIString(bytes, 4, 0), u"");
  EXPECT_THROW(BytesToASCIIString(bytes, 3, 2), EHtOfficeException);
  EXPECT_THROW(BytesToASCIIString(bytes, 5, 0), EHtOfficeException);
  EXPECT_THROW(BytesToASCIIString(bytes, 1, SIZE_MAX), EHtOfficeException);
}

TEST(PackageFileName, TakesTheLastPathSegment) {
  // The name is whatever follows the last slash. A path ending in a slash gives an empty name, and
  // a path with no slash is returned whole.
  EXPECT_EQ(PackageFileName(u"ppt/slides/slide1.xml"), u"slide1.xml");
  EXPECT_EQ(PackageFileName(u"document.xml"), u"document.xml");
  EXPECT_EQ(PackageFileName(u"word/media/"), u"");
  EXPECT_EQ(PackageFileName(u""), u"");
}

}  // namespace officehelpers_test
