#include <gtest/gtest.h>

#include "platform/UString.h"

namespace ustring_test {

TEST(Utf8ToUtf16, ReplacesEachInvalidSequenceByOneReplacementCharacter) {
  struct Case {
    std::string in;
    UString out;
  };
  const Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xFF", u"\uFFFD"},
      {"a\x80"
       "b",
       u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xE2\x82", u"\uFFFD"},                  // truncated at the end
      {"\xE2\x82"
       "A",
       u"\uFFFDA"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(Utf16ToUtf8, RoundTripsAndReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(UString(1, u'\xD800')), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(UString{u'\xDC00', u'a'}),
            "\xEF\xBF\xBD"
            "a");
}

// Lone surrogates, pairs and characters past ASCII at every position of texts longer than the
// eight units the byte count and the writing take at a time: the text encodes as its pieces do
// one by one, and so do the pieces appended to one string.
TEST(Utf16ToUtf8, SurrogatesAnywhereInLongTexts) {
  const UString fillers[] = {u"a\u00E9\u4E2Dbc\u00E9\u4E2Dd a\u00E9\u4E2Dbc\u00E9\u4E2Dd",
                             u"plain ASCII text of thirty units"};
  const UString pieces[] = {UString(1, u'\xD83D'),
                            UString(1, u'\xDE00'),
                            u"\U0001F600",
                            UString{u'\xD83D', u'\xD83D', u'\xDE00'},
                            UString{u'\xDE00', u'\xD83D'},
                            u"\u0080",
                            u"\u07FF\u0800",
                            u"\uFFFF"};
  for (const UString& filler : fillers)
    for (const UString& piece : pieces)
      for (size_t at = 0; at <= filler.size(); ++at) {
        const UString before = filler.substr(0, at), after = filler.substr(at);
        const std::string apart = Utf16ToUtf8(before) + Utf16ToUtf8(piece) + Utf16ToUtf8(after);
        EXPECT_EQ(Utf16ToUtf8(before + piece + after), apart) << at;
        // Appended one after another, each into the room the string has or grows to.
        std::string appended;
        for (const UString* part : {&before, &piece, &after}) AppendUtf8(appended, *part);
        EXPECT_EQ(appended, apart) << at;
      }
}

}  // namespace ustring_test
