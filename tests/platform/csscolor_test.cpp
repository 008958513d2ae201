/*
 * Checks TryParseCSSColor, ParseCSSColor, CSSColorToString and CSSColorToHex6 on 32-bit colours
 * with alpha in the top byte, as #ff800080 becoming 0x80FF8000 shows.
 */
#include <gtest/gtest.h>

#include "platform/CSSColor.h"

namespace csscolor_test {

TEST(CSSColor, ParsesEveryAcceptedForm) {
  struct Case {
    UString text;
    TColor32 color;
  };
  // Hex comes with three, six or eight digits. Bare hex is accepted with six digits but not three.
  // Names match in any case, and transparent is all zero. rgb and rgba take commas, or spaces with
  // a slash alpha. 50% of 255, that is 127.5, gives 0x80.
  const Case cases[] = {
      {u"#f80", 0xFFFF8800},
      {u"#FF8000", 0xFFFF8000},
      {u"#ff800080", 0x80FF8000},
      {u"FF0000", 0xFFFF0000},  // OOXML w:color
      {u"  00ff7f ", 0xFF00FF7F},
      {u"red", 0xFFFF0000},
      {u"DarkBlue", 0xFF00008B},  // w:highlight spelling
      {u"lightGray", 0xFFD3D3D3},
      {u"aliceblue", 0xFFF0F8FF},  // first and last entries of the name table
      {u"yellowgreen", 0xFF9ACD32},
      {u"rebeccapurple", 0xFF663399},
      {u"transparent", 0x00000000},
      {u"rgb(255, 0, 10)", 0xFFFF000A},
      {u"RGBA(0,128,255,0.5)", 0x800080FF},
      {u"rgb(100%, 50%, 0%)", 0xFFFF8000},
      {u"rgb(255 0 0 / 25%)", 0x40FF0000},
      {u"rgb(300, -5, 12.5)", 0xFFFF000C},  // clamped; 12.5 rounds to even
  };
  for (const auto& c : cases) {
    // The target starts at a sentinel, so a successful parse is seen to overwrite it.
    TColor32 color = 0x12345678;
    EXPECT_TRUE(TryParseCSSColor(c.text, color)) << Utf16ToUtf8(c.text);
    EXPECT_EQ(color, c.color) << Utf16ToUtf8(c.text);
  }
}

TEST(CSSColor, RejectsWhatIsNotAColourAndLeavesTheTargetAlone) {
  const UString bad[] = {u"", u"#", u"#ff", u"#fffff", u"#ggg", u"#ff00000", u"fff", u"darkYellow",
                         u"auto", u"rgb(1,2)", u"rgb(1,2,3,4,5)", u"rgb(a,b,c)", u"hsl(0,0%,0%)",
                         u"rgb(1 2 / 3 4)", u"rgb(1,2,3", u"r\u00E9d",
                         // numbers are finite decimals with at most one sign
                         u"rgb(1,2,infinity)", u"rgb(1,2,inf)", u"rgb(nan,0,0)", u"rgb(+-5,0,0)",
                         u"rgba(0,0,0,-inf)"};
  for (const auto& text : bad) {
    TColor32 color = 0x12345678;
    // On failure TryParseCSSColor leaves the target unchanged, and ParseCSSColor falls back to
    // opaque black.
    EXPECT_FALSE(TryParseCSSColor(text, color)) << Utf16ToUtf8(text);
    EXPECT_EQ(color, 0x12345678u);
    EXPECT_EQ(ParseCSSColor(text), 0xFF000000u);
  }
}

TEST(CSSColor, WritesLowerCaseHexWithAlphaOnlyWhenTranslucent) {
  // Hex is lower-case, with alpha written only below 0xFF. CSSColorToHex6 drops alpha and writes
  // upper case. Each colour in the loop survives writing and parsing again.
  EXPECT_EQ(CSSColorToString(0xFFFF8000), u"#ff8000");
  EXPECT_EQ(CSSColorToString(0x80ABCDEF), u"#abcdef80");
  EXPECT_EQ(CSSColorToString(0x00000000), u"#00000000");
  EXPECT_EQ(CSSColorToHex6(0x80ABCDEF), u"ABCDEF");
  for (TColor32 c : {0xFF000000u, 0xFF123456u, 0x7F00FF00u, 0x00FFFFFFu})
    EXPECT_EQ(ParseCSSColor(CSSColorToString(c)), c);
}

}  // namespace csscolor_test
