/*
 * Holds RemoveNoteNumbers to ReferenceRemoval, a slow replacement done in 999 numbered rounds, on
 * hand-picked cases and on random texts. It also checks that a long text loses only markers
 * numbered 1 to 999. RemoveNumberedMarkers is checked for applying its prefixes in list order.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cleaning/NoteNumbers.h"
#include "cleaning/WordLists.h"

namespace notenumbers_test {

namespace {

// The removal as first described: 999 rounds of whole-text replacement passes.
UString ReferenceRemoval(UStringView text, const TStringList& prefixes) {
  UString out(text);
  // Within round k each pattern gets one whole-text pass, so what a deletion joins is seen only by
  // a later pass or round. For "[1[2]0]", round 2 leaves "[10]", which round 10 removes.
  for (int k = 1; k <= 999; ++k) {
    const std::string digits = std::to_string(k);
    // The digits are ASCII, so widening each char gives the number as a UString.
    const UString n(digits.begin(), digits.end());
    out = ReplaceAll(out, u"[" + n + u"]", u"");
    for (const UString& prefix : prefixes)
      if (out.find(prefix + n + u"]") != UString::npos)
        out = ReplaceAll(out, prefix + n + u"]", u"");
    out = ReplaceAll(out, u"{" + n + u"}", u"");
    out = ReplaceAll(out, u"[p." + n + u"]", u"");
    out = ReplaceAll(out, u"[FN#" + n + u"]", u"");
  }
  return out;
}

UString Removed(UStringView text, const TStringList& prefixes) {
  UString out(text);
  RemoveNoteNumbers(out, prefixes);
  return out;
}

const TStringList& English() { return WordListsFor(wlEnglish).Endnote_Prefixes; }
const TStringList& All() { return WordListsFor(wlAllSupported).Endnote_Prefixes; }

}  // namespace

TEST(RemoveNoteNumbers, RemovesMarkersOfOneTo999) {
  struct Case {
    UString in, out;
  };
  const Case cases[] = {
      {u"end[999].", u"end."},
      {u"end[1000].", u"end[1000]."},
      {u"[0][01][007]", u"[0][01][007]"},
      {u"a[12]b{7}c[p.3]d[FN#45]e", u"abcde"},
      {u"note[Endnote: 12] here", u"note here"},
      {u"[Endnote:12]", u"[Endnote:12]"},
      {u"[1[2]0]", u""},    // removing [2] makes [10], whose round comes later
      {u"[1[2]]", u"[1]"},  // ...but round 1 is over when [1] appears
      {u"[[1]1]", u"[1]"},  // one pass does not see what its own deletions join
      {u"{[5]5}", u""},     // a later pass of the same round does
      {u"[[1][2]3]", u""},  // two deletions side by side join what lies around both
      {u"[12", u"[12"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.in));
    EXPECT_EQ(Removed(c.in, English()), c.out);
    EXPECT_EQ(ReferenceRemoval(c.in, English()), c.out);
  }
  EXPECT_EQ(Removed(u"x[尾注： 3]y[Nota final:4]", All()), u"xy");
}

TEST(RemoveNoteNumbers, MatchesTheRoundByRoundReplacementOnRandomText) {
  const UString pieces[] = {u"[",       u"]",        u"{", u"}",   u"1",    u"2",
                            u"0",       u"9",        u"5", u"[p.", u"[FN#", u"[Endnote: ",
                            u"[尾注：", u"[尾注： ", u"x", u" ",   u"[1",   u"0]"};
  // The fixed seed makes failures repeat. Odd rounds use the English prefixes, even rounds all
  // supported ones.
  std::mt19937 random(11);
  int changed = 0;
  for (int round = 0; round < 1500; ++round) {
    UString text;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(Utf16ToUtf8(text));
    const TStringList& prefixes = (round % 2) ? English() : All();
    const UString expected = ReferenceRemoval(text, prefixes);
    ASSERT_EQ(Removed(text, prefixes), expected);
    changed += expected != text;
  }
  EXPECT_GT(changed, 200);  // the inputs do exercise the removal
}

TEST(RemoveNoteNumbers, ABookFullOfNotesTakesOnePassNotThousands) {
  UString text;
  // Numbers run from 0 to 1199, so "[5]" must go while "[0]" and "[1100]", outside 1 to 999, stay.
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i % 1200);
    text += u"Some sentence with a note[" + UString(n.begin(), n.end()) + u"] in it. ";
  }
  const UString out = Removed(text, All());
  EXPECT_EQ(out.find(u"[5]"), UString::npos);
  EXPECT_NE(out.find(u"[1100]"), UString::npos);
  EXPECT_NE(out.find(u"[0]"), UString::npos);
}

TEST(RemoveNumberedMarkers, RemovesEachPrefixWithTheSuffixInListOrder) {
  // With "[B: " first, "[B: 1]" goes and leaves "[A: 1]" for the next prefix. In the other order
  // "[A: " has no "1]" right after it, so "[A: 1]" survives.
  UString text = u"[A: [B: 1]1]";
  RemoveNumberedMarkers(text, {u"[B: ", u"[A: "}, u"1]");
  EXPECT_EQ(text, u"");
  text = u"[A: [B: 1]1]";
  RemoveNumberedMarkers(text, {u"[A: ", u"[B: "}, u"1]");
  EXPECT_EQ(text, u"[A: 1]");
}

}  // namespace notenumbers_test
