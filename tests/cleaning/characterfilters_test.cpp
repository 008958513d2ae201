#include <gtest/gtest.h>

#include <thread>

#include "cleaning/CharacterFilters.h"

namespace characterfilters_test {

namespace {

struct Case {
  UString in;
  UString out;
};

UString Filtered(UStringView text, int32_t scriptset) {
  UString out(text);
  FilterTargetCharacters(out, scriptset, u"<NEWTEXTFILE/>");
  return out;
}

void ExpectFilter(int32_t scriptset, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.in));
    EXPECT_EQ(Filtered(c.in, scriptset), c.out);
  }
}

}  // namespace

TEST(FilterTargetCharacters, EnglishKeepsUnitsBelowFFAndCurlyQuotes) {
  ExpectFilter(ssEnglish,
               {
                   {u"café naïve", u"café naïve"},
                   {u"Łódź", u"ód"},
                   {u"\u201Cquoted\u201D \u2018it\u2019", u"\u201Cquoted\u201D \u2018it\u2019"},
                   {u"\u00FEx\u00FF", u"\u00FEx"},
                   {u"a\U0001F600b", u"ab"},  // both halves of a pair go
                   {u"a\xD800"
                    u"b",
                    u"ab"},
                   {u"\r\n\t", u"\r\n\t"},
                   {u"", u""},
               });
}

TEST(FilterTargetCharacters, LatinKeepsUnitsBelow250) {
  ExpectFilter(ssLatin, {
                            {u"Łódź", u"Łódź"},
                            {u"\u018F\u0283", u"\u018F"},
                            {u"\u024F\u0250", u"\u024F"},
                            {u"\u201C\u201D\u201E", u"\u201C\u201D"},
                        });
}

TEST(FilterTargetCharacters, ChineseKeepsHanNumbersPunctuationAndControls) {
  ExpectFilter(
      ssChinese,
      {
          {u"他说：\u201C你好。\u201D ok 123", u"他说：\u201C你好。\u201D123"},
          {u"<p>段落</p><br>行<h2>题</h2>", u"<p>段落</p>行<h2>题</h2>"},
          {u"<p/>一<h1>二</h1>", u"<p/>一<h1>二</h1>"},
          {u"漢\r\n\t字", u"漢\r\n\t字"},
          {u"\U00020000字\U0001F600", u"\U00020000字"},  // judged per character, not per unit
          {u"字\xDC00文\xD800", u"字文"},  // lone surrogates go, the filter still works
          {u"カナひら漢", u"漢"},
          {u"①Ⅻ٣", u"①Ⅻ٣"},
          {u"", u""},
      });
}

TEST(FilterTargetCharacters, JapaneseAlsoKeepsKanaWithTheirSharedMarks) {
  ExpectFilter(ssJapanese, {
                               {u"ひらがなとカタカナ", u"ひらがなとカタカナ"},
                               {u"コーヒー", u"コーヒー"},
                               {u"ｺｰﾋｰ", u"ｺｰﾋｰ"},
                               {u"か\u309Bな", u"か\u309Bな"},
                               {u"日本 Japan 語\xD801", u"日本語"},
                               {u"<p>テスト</p>", u"<p>テスト</p>"},
                           });
  // The Chinese filter has no kana: the long vowel mark goes with them.
  EXPECT_EQ(Filtered(u"コーヒー漢", ssChinese), u"漢");
}

TEST(FilterTargetCharacters, UnknownTargetLeavesTheTextAlone) {
  EXPECT_EQ(Filtered(u"Łódź 漢", -1), u"Łódź 漢");
  EXPECT_EQ(Filtered(u"Łódź 漢", 4), u"Łódź 漢");
}

TEST(FilterTargetCharacters, SharedPatternsServeTwoThreadsAtOnce) {
  UString text;
  for (int i = 0; i < 2000; ++i) text += u"漢字 kana カナ ";
  UString results[2];
  std::thread a([&] { results[0] = Filtered(text, ssJapanese); });
  std::thread b([&] { results[1] = Filtered(text, ssJapanese); });
  a.join();
  b.join();
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0].size(), 2000u * 4);
}

TEST(RemoveGarbledTokens, DropsWordsWithMisdecodingMarksAndKeepsWhiteSpace) {
  struct GarbleCase {
    UString in, out;
  };
  const GarbleCase cases[] = {
      {u"caf»© ok", u" ok"},
      {u"a^b c", u" c"},
      {u"x\t«y»\r\nz®", u"x\t\r\n"},
      {u"one\u3000two\u00A0th®ree", u"one\u3000two\u00A0"},
      {u"plain words", u"plain words"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    UString text = c.in;
    RemoveGarbledTokens(text);
    EXPECT_EQ(text, c.out) << Utf16ToUtf8(c.in);
  }
}

// The CJK filters keep only Han (and kana), numbers, punctuation and controls: without protection
// a marker line would lose its letters and symbols. A line that only holds the marker among other
// text is filtered like any other.
TEST(FilterTargetCharacters, MarkerLinesPassTheCjkFilters) {
  const UString in = u"第一章\r\n@\r\n漢字 abc\r\n@2\n末 @";
  for (UStringView marker : {u"<NEWTEXTFILE/>", u"#NEWTEXTFILE#"})
    for (int32_t scriptset : {ssChinese, ssJapanese}) {
      SCOPED_TRACE(testing::Message() << Utf16ToUtf8(marker) << " " << scriptset);
      UString text = ReplaceAll(in, u"@", marker);
      FilterTargetCharacters(text, scriptset, marker);
      const UStringView lastLine = marker.front() == u'#' ? u"末##" : u"末/";
      EXPECT_EQ(text, u"第一章\r\n" + UString(marker) + u"\r\n漢字\r\n" + UString(marker) + u"2\n" +
                          UString(lastLine));
    }
  // Guard characters written in the text come back as the longer tag they stand for: the stretch
  // grows, and the marker line after it stays whole.
  UString grown = u"！。五！！。五！\r\n<NEWTEXTFILE/>\r\n末";
  FilterTargetCharacters(grown, ssChinese, u"<NEWTEXTFILE/>");
  EXPECT_EQ(grown, u"</h1></h1>\r\n<NEWTEXTFILE/>\r\n末");
}

}  // namespace characterfilters_test
