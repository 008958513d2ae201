#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Exceptions.h"

namespace codepages_test {

namespace {

UString Decode(std::vector<uint8_t> bytes, int codePage) { return DecodeCodePage(bytes, codePage); }

}  // namespace

TEST(CodePages, DecodeWithTheWindowsTables) {
  struct Case {
    int codePage;
    std::vector<uint8_t> bytes;
    UString text;
  };
  const Case cases[] = {
      {1252, {0x80, 0x41, 0xE9}, u"\u20ACA\u00E9"},
      {0, {0x80, 0x9F}, u"\u20AC\u0178"},     // 0 is the assumed system code page, 1252
      {1252, {0x81, 0x8D}, u"\u0081\u008D"},  // unassigned in 1252, passed through as Windows does
      {1250, {0x80, 0x8A, 0xB9}, u"\u20AC\u0160\u0105"},
      {1251, {0xC0, 0xFF, 0x88}, u"\u0410\u044F\u20AC"},
      {1253, {0xC1}, u"\u0391"},
      {1254, {0xD0}, u"\u011E"},
      {1255, {0xE0}, u"\u05D0"},
      {1256, {0xC7}, u"\u0627"},
      {1257, {0xC0}, u"\u0104"},
      {1258, {0xCC}, u"\u0300"},
      {874, {0x80, 0xA1}, u"\u20AC\u0E01"},
      {932, {0x82, 0xA0, 0x41, 0xB1}, u"\u3042A\uFF71"},
      {932, {0x87, 0x40}, u"\u2460"},  // NEC row 13, a Windows extension
      {936, {0xB0, 0xA1, 0x80}, u"\u554A\u20AC"},
      {949,
       {0xB0, 0xA1, 0x81, 0x41},
       u"\uAC00\uAC02"},  // 0x8141 is a Unified Hangul Code extension
      {950, {0xA4, 0x40}, u"\u4E00"},
      {1361, {0x88, 0x61, 0x41}, u"\uAC00A"},
      {437, {0x80, 0xB0}, u"\u00C7\u2591"},
      {850, {0x9B}, u"\u00F8"},
      {10000, {0x80, 0xA5}, u"\u00C4\u2022"},
      {2, {0xA5}, u"\u2022"},                         // the Macintosh code page of a Western system
      {65001, {0xEF, 0xBB, 0xBF, 0x41}, u"\uFEFFA"},  // the byte-order mark is kept
      {65001, {0xE2, 0x82, 0xAC}, u"\u20AC"},
      {1200, {0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}, u"A\U0001F600"},
      {1252, {0x41, 0x00, 0x42}, UString(u"A\0B", 3)},
      {932, {}, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes, c.codePage), c.text) << c.codePage;
}

TEST(CodePages, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    int codePage;
    std::vector<uint8_t> bytes;
    UString text;
  };
  const Case cases[] = {
      {65001, {0xFF}, u"\uFFFD"},
      {65001, {0x41, 0xC3}, u"A\uFFFD"},  // truncated at the end
      {932, {0x82}, u"\uFFFD"},
      {932, {0xA0, 0x41}, u"\uFFFDA"},  // unassigned single byte
      {950, {0xA4, 0x20}, u"\uFFFD "},  // lead byte without a trail byte
      {1361, {0xFF, 0x41, 0x88}, u"\uFFFDA\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes, c.codePage), c.text) << c.codePage;
}

// The mark decides the encoding, and the text after it decodes in that encoding: a UTF-32 mark
// is never read as UTF-16 followed by U+0000.
TEST(CodePages, ByteOrderMarksNameTheirEncoding) {
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    int CodePage;
    size_t Length;
    UString Text;  // the bytes after the mark, decoded
  };
  const Case cases[] = {
      {"UTF-32 LE",
       {0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00},
       12000,
       4,
       u"A😀"},
      {"UTF-32 BE",
       {0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0xE9, 0x00, 0x01, 0xF6, 0x00},
       12001,
       4,
       u"é😀"},
      {"UTF-32 LE beyond U+10FFFF",
       {0xFF, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00},
       12000,
       4,
       u"�"},
      {"UTF-16 LE", {0xFF, 0xFE, 0x41, 0x00}, 1200, 2, u"A"},
      {"UTF-16 LE, then U+0000 cut short", {0xFF, 0xFE, 0x00}, 1200, 2, u"�"},
      {"UTF-16 BE", {0xFE, 0xFF, 0x00, 0x41}, 1201, 2, u"A"},
      {"UTF-8", {0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, 65001, 3, u"é"},
      {"none", {0x3C, 0x00, 0x00, 0x00}, 0, 0, u""},
      {"empty", {}, 0, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const TByteOrderMark mark = DetectByteOrderMark(c.Bytes);
    EXPECT_EQ(mark.CodePage, c.CodePage);
    EXPECT_EQ(mark.Length, c.Length);
    if (mark.CodePage != 0) {
      EXPECT_EQ(
          DecodeCodePage(std::span<const uint8_t>(c.Bytes).subspan(mark.Length), mark.CodePage),
          c.Text);
    }
  }
}

TEST(CodePages, UnknownCodePagesAreReportedNotGuessed) {
  for (int codePage : {-1, 5, 99999, 10001}) {
    EXPECT_FALSE(IsKnownCodePage(codePage)) << codePage;
    UString text = u"kept";
    std::vector<uint8_t> bytes = {0x41};
    EXPECT_FALSE(TryDecodeCodePage(bytes, codePage, text));
    EXPECT_EQ(text, u"kept");
    EXPECT_THROW(DecodeCodePage(bytes, codePage), EHtException);
  }
  for (int codePage : {0, 437, 850, 874, 932, 936, 949, 950, 1250, 1258, 1361, 10000, 65001})
    EXPECT_TRUE(IsKnownCodePage(codePage)) << codePage;
}

TEST(CodePages, LongInputIsDecodedWhole) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 30000; ++i) bytes.insert(bytes.end(), {0x82, 0xA0});
  UString text = Decode(bytes, 932);
  ASSERT_EQ(text.size(), 30000u);
  EXPECT_EQ(text.find_first_not_of(u'\u3042'), UString::npos);
  bytes.assign(20000, 0);
  for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = 0x88, bytes[i + 1] = 0x61;
  EXPECT_EQ(Decode(bytes, 1361), UString(10000, u'\uAC00'));
}

// A book of several megabytes, past the size whose buffers are marked for huge pages, decodes
// from UTF-8 and encodes back to it whole, sequences of every length at every alignment.
TEST(CodePages, BookSizedTextRoundTripsThroughUtf8) {
  const std::string unit = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n";
  std::string utf8;
  for (size_t i = 0; utf8.size() < (size_t{9} << 20); ++i) utf8.append(i % 4, 'b').append(unit);
  const UString text =
      DecodeCodePage(std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()), 65001);
  EXPECT_EQ(text, Utf8ToUtf16(utf8));
  EXPECT_EQ(Utf16ToUtf8(text), utf8);
}

// UTF-8 text is decoded without the converter up to its first invalid sequence; what the
// converter then decodes must come out as if it had decoded the whole. Every case is compared
// with the converter alone, reached through the character set name.
TEST(CodePages, Utf8DecodesAsTheConverterDoes) {
  const std::vector<std::string> cases = {
      "plain ASCII, longer than eight bytes",
      "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xEF\xBB\xBF mid-text mark",
      "nonchars \xEF\xBF\xBE \xEF\xBF\xBF \xEF\xB7\x90 \xF4\x8F\xBF\xBF",
      std::string("nul \0 inside", 13),
      "\x80 lone tail first",
      "valid then lone tail \xBF then valid \xC3\xA9",
      "overlong \xC0\xAF \xC1\xBF \xE0\x80\xAF \xE0\x9F\xBF \xF0\x80\x80\xAF \xF0\x8F\xBF\xBF",
      "surrogates \xED\xA0\x80 \xED\xBF\xBF \xED\x9F\xBF",
      "past U+10FFFF \xF4\x90\x80\x80 \xF5\x80\x80\x80 \xF8\x88\x80\x80\x80 \xFF \xFE",
      "truncated \xE4\xB8 then text",
      "truncated at the end \xF0\x9F\x98",
      "truncated at the end \xE4",
      "\xC3",
      "\xE4\xB8\xAD\xE6\x96",
  };
  auto span = [](const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  for (const std::string& bytes : cases) {
    UString byConverter;
    ASSERT_TRUE(TryDecodeCharset(span(bytes), "UTF-8", byConverter));
    EXPECT_EQ(DecodeCodePage(span(bytes), 65001), byConverter) << bytes;
  }
  // Random bytes, most of them pieces of UTF-8 sequences, at every length up to a few hundred.
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u, state >> 16; };
  const uint8_t pieces[] = {'a',  0x80, 0x9F, 0xA0, 0xBF, 0xC2, 0xDF, 0xE0, 0xED,
                            0xEF, 0xF0, 0xF4, 0xF5, 0xC0, 0xFF, 0x8F, 0x90, '\r'};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (uint32_t i = next() % 300; i > 0; --i)
      bytes.push_back(static_cast<char>(pieces[next() % std::size(pieces)]));
    UString byConverter;
    ASSERT_TRUE(TryDecodeCharset(span(bytes), "UTF-8", byConverter));
    ASSERT_EQ(DecodeCodePage(span(bytes), 65001), byConverter) << round;
  }
}

// Exact decoding refuses what a code page cannot map (a long input is refused wherever the bad
// sequence sits) instead of substituting.
TEST(CodePages, ExactDecodingRefusesWhatItCannotMap) {
  const std::vector<uint8_t> utf8 = {0x63, 0x61, 0x66, 0xC3, 0xA9};
  EXPECT_EQ(DecodeCodePageExact(utf8, 65001), u"café");
  std::vector<uint8_t> late(10000, 0x41);
  late.push_back(0xE9);
  const struct {
    std::vector<uint8_t> Bytes;
    int CodePage;
  } refused[] = {{{0x63, 0xE9}, 65001}, {{0xC3}, 65001}, {{0x63, 0x00, 0xE9}, 1200}, {late, 65001}};
  for (const auto& c : refused) {
    try {
      DecodeCodePageExact(c.Bytes, c.CodePage);
      ADD_FAILURE() << "decoded " << c.Bytes.size() << " bytes in " << c.CodePage;
    } catch (const EHtException& e) {
      EXPECT_NE(e.Message().find(u"mapping"), UString::npos);
    }
  }
  EXPECT_EQ(DecodeCodePageExact(std::vector<uint8_t>{0x80, 0x81}, 1252), u"\u20AC\u0081");
}

}  // namespace codepages_test
