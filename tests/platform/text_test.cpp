/*
 * Tests the shared text helpers: trimming, ASCII-only case folding, ReplaceAll, line splitting,
 * half-even rounding, locale-free number formatting, strict parsing, size text, unit and range
 * search, and TFastString.
 */
#include <clocale>
#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "platform/FastString.h"
#include "platform/Numbers.h"
#include "platform/TextLines.h"
#include "platform/TextSearch.h"
#include "platform/UString.h"

namespace text_test {

TEST(Trim, RemovesControlsAndSpacesButNotNoBreakSpace) {
  // Spaces and control characters such as \x01 go from both ends, but U+00A0 stays.
  EXPECT_EQ(Trim(u" \t\r\n a b \x01"), u"a b");
  EXPECT_EQ(Trim(u"\u00A0a\u00A0"), u"\u00A0a\u00A0");
  EXPECT_EQ(Trim(u"   "), u"");
  EXPECT_EQ(TrimLeft(u"  a "), u"a ");
  EXPECT_EQ(TrimRight(u"  a "), u"  a");
}

TEST(AsciiCase, FoldsOnlyAtoZ) {
  // Only A–Z fold; É, İ and ı are left as they are.
  EXPECT_EQ(AsciiLowerCase(u"ABC\u00C9\u0130z"), u"abc\u00C9\u0130z");
  EXPECT_EQ(AsciiUpperCase(u"abc\u00E9\u0131Z"), u"ABC\u00E9\u0131Z");
  EXPECT_TRUE(SameTextAscii(u"Word/Document.XML", u"word/document.xml"));
  EXPECT_FALSE(SameTextAscii(u"\u00C9", u"\u00E9"));
}

TEST(ReplaceAll, ReplacesNonOverlappingOccurrencesFromTheLeft) {
  struct Case {
    UString text, from, to, out;
  };
  // Matching resumes after each replacement and never searches the inserted text: "aaa" gives
  // "ba", "x" → "xx" gives "xx", and an empty pattern changes nothing.
  const Case cases[] = {
      {u"aaa", u"aa", u"b", u"ba"},
      {u"abcabc", u"bc", u"", u"aa"},
      {u"abc", u"", u"x", u"abc"},
      {u"x", u"x", u"xx", u"xx"},
      {u"", u"a", u"b", u""},
      {u"abcabc", u"bc", u"XY", u"aXYaXY"},
      // Past the first eight code units, where the search compares eight at a time.
      {u"0123456789abcdefghij", u"hij", u"", u"0123456789abcdefg"},
      {u"0123456789abcdefghij", u"j", u"JJ", u"0123456789abcdefghiJJ"},
      {u"0123456789abcdefghi", u"ij", u"x", u"0123456789abcdefghi"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.out);
}

TEST(TextLines, SplitsAtEveryLineBreakKindAndJoinsWithCrLf) {
  struct Case {
    UString text;
    std::vector<UString> lines;
    UString joined;
  };
  // CR, LF and CRLF each end one line, "\n\r" counts as two breaks, a final break adds no empty
  // line, and the join puts CRLF only between lines.
  const Case cases[] = {
      {u"", {}, u""},
      {u"a", {u"a"}, u"a"},
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}, u"a\r\nb\r\nc\r\nd"},
      {u"a\r\n", {u"a"}, u"a"},
      {u"a\n\n", {u"a", u""}, u"a\r\n"},
      {u"\r\n", {u""}, u""},
      {u"a\n\rb", {u"a", u"", u"b"}, u"a\r\n\r\nb"},
  };
  for (const auto& c : cases) {
    TTextLines t(c.text);
    EXPECT_EQ(t.Lines(), c.lines);
    EXPECT_EQ(t.Text(), c.joined);
  }
}

TEST(Numbers, RoundHalvesToEven) {
  // Ties go to the even neighbour, so -0.5 gives 0; a value beyond int64 clamps to INT64_MAX.
  EXPECT_EQ(RoundHalfEven(12.5), 12);
  EXPECT_EQ(RoundHalfEven(13.5), 14);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(RoundHalfEven(-1.5), -2);
  EXPECT_EQ(RoundHalfEven(1.4666), 1);
  EXPECT_EQ(RoundHalfEven(1e300), INT64_MAX);
}

TEST(Numbers, WriteWithPointAndNoTrailingZerosWhateverTheLocale) {
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // ignored when not installed; the format must not care
  struct Case {
    double v;
    int decimals;
    const char* out;
  };
  // decimals is a maximum: trailing zeros go, ties in the last digit go to even (1234567.125 →
  // 1234567.12, -3.25 → -3.2), and a value that rounds to zero prints without a sign.
  const Case cases[] = {
      {1.5, 2, "1.5"},       {2.0, 3, "2"},      {-0.0001, 2, "0"}, {1234567.125, 2, "1234567.12"},
      {0.1 + 0.2, 4, "0.3"}, {-3.25, 1, "-3.2"}, {96, 0, "96"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.v, c.decimals), c.out) << c.v;
  std::setlocale(LC_ALL, "C");
}

TEST(Numbers, ParseWholeStringsOnly) {
  double d = 0;
  int64_t i = 0;
  EXPECT_TRUE(TryParseDouble(u"3.25", d));
  EXPECT_EQ(d, 3.25);
  EXPECT_TRUE(TryParseDouble("+1e3", d));
  EXPECT_EQ(d, 1000);
  // The whole string must be the number, so a decimal comma, a leading space, a fullwidth digit or
  // an int64 overflow is refused.
  EXPECT_FALSE(TryParseDouble("3,25", d));
  EXPECT_FALSE(TryParseDouble(" 1", d));
  EXPECT_FALSE(TryParseDouble(u"\uFF11", d));
  EXPECT_TRUE(TryParseInt(u"-42", i));
  EXPECT_EQ(i, -42);
  EXPECT_FALSE(TryParseInt("99999999999999999999", i));
  EXPECT_FALSE(TryParseInt("", i));
}

TEST(Numbers, ParseOneSignAndFiniteDecimalsOnly) {
  struct Case {
    const char* Text;
    bool IntOk;
    bool DoubleOk;
    double Value;  // what both give when they accept
  };
  // At most one sign is allowed, and a leading point only for doubles; NaN, infinities, values
  // that overflow to infinity and hex are refused, and a refusal leaves the output at 77.
  const Case cases[] = {
      {"-5", true, true, -5},        {"+5", true, true, 5},      {"-.5", false, true, -0.5},
      {"+-5", false, false, 0},      {"-+5", false, false, 0},   {"--5", false, false, 0},
      {"++5", false, false, 0},      {"+", false, false, 0},     {"-", false, false, 0},
      {"nan", false, false, 0},      {"NaN", false, false, 0},   {"-nan", false, false, 0},
      {"inf", false, false, 0},      {"+inf", false, false, 0},  {"-INF", false, false, 0},
      {"infinity", false, false, 0}, {"1e999", false, false, 0}, {"0x10", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    int64_t i = 77;
    double d = 77;
    EXPECT_EQ(TryParseInt(c.Text, i), c.IntOk);
    EXPECT_EQ(i, c.IntOk ? static_cast<int64_t>(c.Value) : 77);
    EXPECT_EQ(TryParseDouble(Utf8ToUtf16(c.Text), d), c.DoubleOk);
    EXPECT_EQ(d, c.DoubleOk ? c.Value : 77);
  }
}

TEST(Numbers, SizesInTheLargestWholeUnitRoundedDown) {
  // Units step by 1024 and round down (1572864 = 1.5 MB gives "1 MB"); GB is the largest unit, so
  // 5 TB prints as 5120 GB.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 bytes"},       {1023, "1023 bytes"},    {1024, "1 KB"},
      {1048575, "1023 KB"}, {1572864, "1 MB"},       {(1ull << 30) - 1, "1023 MB"},
      {3ull << 30, "3 GB"}, {5ull << 40, "5120 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(WholeUnitSize(bytes), text) << bytes;
}

TEST(TextSearch, StartsAtOrPastTheEndFindNothing) {
  const UString text = u"abcdefghijklmnopqrstuvwxyz";
  const size_t n = text.size();
  // The starts are the last unit, the end, one past it and points within eight of SIZE_MAX, where
  // adding eight would wrap around size_t; only the start at the last unit finds 'z'.
  for (size_t from : {n - 1, n, n + 1, SIZE_MAX, SIZE_MAX - 3, SIZE_MAX - 7, SIZE_MAX - 8}) {
    SCOPED_TRACE(from);
    EXPECT_EQ(FindUnit(text, u'z', from), from == n - 1 ? n - 1 : UStringView::npos);
    EXPECT_EQ(FindUnit(text, u'a', from), UStringView::npos);
    EXPECT_EQ(FindText(text, u"yz", from), UStringView::npos);
  }
  EXPECT_EQ(FindUnit(text, u'q'), 16u);
  EXPECT_EQ(FindText(text, u"xyz", 3), 23u);
}

// A unit at each edge of the range and just outside it, at every place of a text longer than the
// eight units looked at together, and the range at the ends of the units' values.
TEST(TextSearch, HoldsUnitInFindsARangesUnitAnywhere) {
  const struct {
    char16_t First, Last, Unit;
    bool Inside;
  } cases[] = {{0xF020, 0xF0FF, 0xF020, true},  {0xF020, 0xF0FF, 0xF0FF, true},
               {0xF020, 0xF0FF, 0xF01F, false}, {0xF020, 0xF0FF, 0xF100, false},
               {0x0000, 0x0002, 0x0000, true},  {0xFFF0, 0xFFFF, 0xFFFF, true},
               {u'a', u'a', u'a', true},        {u'a', u'a', u'b', false}};
  for (const auto& c : cases)
    for (size_t at = 0; at < 19; ++at) {
      // 19 units span more than two runs of eight; '-' lies outside every range tested, so the
      // prefix before the placed unit must hold none.
      UString text(19, u'-');
      text[at] = c.Unit;
      EXPECT_EQ(HoldsUnitIn(text, c.First, c.Last), c.Inside)
          << static_cast<int>(c.Unit) << " at " << at;
      EXPECT_EQ(HoldsUnitIn(UStringView(text).substr(0, at), c.First, c.Last), false);
    }
}

TEST(FastString, AppendsTextNumbersAndHandsItOver) {
  TFastString s;
  s.AppendAscii("<p style=\"width:")
      .AppendFloat(12.50, 2)
      .AppendAscii("px\">")
      .Append(u"\u00E9")
      .Append(u'!');
  EXPECT_EQ(s.Str(), u"<p style=\"width:12.5px\">\u00E9!");
  UString taken = s.Take();
  // 12.50 is written as "12.5", giving 26 code units in all; Take hands them over and leaves the
  // builder empty.
  EXPECT_EQ(taken.size(), 26u);
  EXPECT_TRUE(s.Empty());
}

}  // namespace text_test
