/*
 * Checks the text cleaning steps one by one on small inputs, edge cases included: empty text, lone
 * line-break units, length limits, marker lines and Unicode sets. Most tests feed a list of input
 * and expected output pairs through ExpectAll, which runs the in-place step on a copy of each
 * input. Some tests place a piece at every position of a long filler so that the steps' fast
 * scanning paths are crossed at each offset. Others compare the linear forms of repeated
 * replacement and of in-place lengthening against plain loops on random texts from fixed seeds, so
 * failures repeat.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include "cleaning/BasicSteps.h"
#include "cleaning/CleaningText.h"
#include "cleaning/EbookMarkers.h"
#include "platform/TextSearch.h"

namespace basicsteps_test {

namespace {

// One input and the text the step must turn it into.
struct Case {
  UString in;
  UString out;
};

using TStep = std::function<void(UString&)>;

// The steps edit in place, so each one gets its own copy and the input stays as it was.
UString Applied(const TStep& step, UStringView in) {
  UString text(in);
  step(text);
  return text;
}

// SCOPED_TRACE puts the input in any failure message, and EXPECT_EQ lets the remaining cases run
// after one fails.
void ExpectAll(const TStep& step, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.in));
    EXPECT_EQ(Applied(step, c.in), c.out);
  }
}

// Repeat(u"\r\n", 9) gives 18 units: nine line breaks.
UString Repeat(UStringView unit, size_t times) {
  UString out;
  for (size_t i = 0; i < times; ++i) out.append(unit);
  return out;
}

}  // namespace

// Traced on "\n\n\r\r\n": each lone LF gains a CR, the lone CR stays, and the CRLF is left as it
// is.
TEST(NormalizeLineBreaks, OnlyLoneLineFeedsGainACarriageReturn) {
  ExpectAll(NormalizeLineBreaks, {
                                     {u"", u""},
                                     {u"a\nb", u"a\r\nb"},
                                     {u"\n", u"\r\n"},
                                     {u"a\r\nb", u"a\r\nb"},
                                     {u"a\rb", u"a\rb"},
                                     {u"\n\n\r\r\n", u"\r\n\r\n\r\r\n"},
                                 });
}

// A lone CR is no line end for this step, and "--\r\n\r\n" loses one hyphen and the first CRLF,
// joining the line to the empty one after.
TEST(RemoveLineEndHyphens, JoinsWordHalvesAtLineEnds) {
  ExpectAll(RemoveLineEndHyphens, {
                                      {u"exam-\r\nple", u"example"},
                                      {u"a - b", u"a - b"},
                                      {u"x-\ry", u"x-\ry"},
                                      {u"--\r\n\r\n", u"-\r\n"},
                                  });
}

// Only "p" as a whole tag name counts: "<pre>" stays, and upper-case "P" is taken; the part after
// the tag name stays inside angle brackets.
TEST(ParagraphTagsToBlankLines, TagsBecomeBlankLinesAndAttributesStayForTagRemoval) {
  ExpectAll(ParagraphTagsToBlankLines,
            {
                {u"x<p class=a>y</p>", u"x\r\n\r\n<class=a>y\r\n\r\n"},
                {u"<p/>a<P>b</P><P/>", u"\r\n\r\na\r\n\r\nb\r\n\r\n\r\n\r\n"},
                {u"<pre>x</pre>", u"<pre>x</pre>"},
                {u"<P ALIGN=x>", u"\r\n\r\n<ALIGN=x>"},
            });
  // Run together, the two steps leave only the blank lines: the "<class=a>" that the first leaves
  // is an ordinary tag to RemoveTags.
  UString both = u"x<p class=a>y</p>";
  ParagraphTagsToBlankLines(both);
  RemoveTags(both, true, u"<NEWTEXTFILE/>");
  EXPECT_EQ(both, u"x\r\n\r\ny\r\n\r\n");
}

TEST(AngleBracketsToSymbols, BracketsBecomeComparisonSigns) {
  // Each "<" becomes U+2268 and each ">" U+2269, so later tag removal no longer sees tags.
  ExpectAll(AngleBracketsToSymbols, {{u"<b>x</b>", u"\u2268b\u2269x\u2268/b\u2269"}, {u"", u""}});
}

// With five asterisks, every adjacent pair ends up apart, which one pass over "**" pairs would not
// give.
TEST(SplitDoubleAsterisks, EveryPairIsSeparatedUntilNoneIsLeft) {
  ExpectAll(SplitDoubleAsterisks, {
                                      {u"***", u"* * *"},
                                      {u"**", u"* *"},
                                      {u"*****", u"* * * * *"},
                                      {u"a*b", u"a*b"},
                                  });
}

// Digits and the Roman letters shown count in either case, "M" does not, and at most one stop may
// end the numeral.
TEST(IsSimpleNumeral, AcceptsDigitsAndRomanLettersWithOneFinalStop) {
  struct NumeralCase {
    UString text;
    bool simple;
  };
  const NumeralCase cases[] = {
      {u"12", true},    {u"xii.", true}, {u"IV", true}, {u"", false},    {u".", false},
      {u"12..", false}, {u"12a", false}, {u"M", false}, {u"1 2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSimpleNumeral(c.text), c.simple) << Utf16ToUtf8(c.text);
}

// The step goes through the line editor, so every line, kept or cleared, ends with CRLF, and a
// cleared line keeps its break.
TEST(ClearTabNumeralLines, EmptiesContentsLinesEndingInATabAndANumeral) {
  ExpectAll(ClearTabNumeralLines,
            {
                {u"Chapter One\txii.\r\nText", u"\r\nText\r\n"},
                {u"Total\t12 apples", u"Total\t12 apples\r\n"},
                {u"Seven\t12", u"Seven\t12\r\n"},  // 8 characters: too short to qualify
                {u"Chapter\tTwo\t 34 ", u"\r\n"},  // the last TAB decides, trimmed
                {u"Chapter\tTwo\tthirty", u"Chapter\tTwo\tthirty\r\n"},
                {u"a\rb\nc", u"a\r\nb\r\nc\r\n"},  // the line editor's round trip
                {u"", u""},
            });
}

// RemoveItalics gives the same text as RemoveUnderscores for the same input.
TEST(RemoveUnderscores, RemovesEveryUnderscore) {
  ExpectAll(RemoveUnderscores, {{u"_it_ is", u"it is"}, {u"___", u""}});
  ExpectAll(RemoveItalics, {{u"_it_ is", u"it is"}});
}

// The list-designed markers are passed in, so the fifth case's end-of-book line is one of them.
TEST(CutGutenbergHeaderAndLicence, KeepsTheBodyBetweenTheMarkerLines) {
  const TStringList& starts = DesignedEbookStartMarkers();
  const TStringList& ends = DesignedEbookEndMarkers();
  const UString start = u"*** START OF THE PROJECT GUTENBERG EBOOK X ***";
  const UString end = u"*** END OF THE PROJECT GUTENBERG EBOOK X ***";
  auto cut = [&](UString& t) { CutGutenbergHeaderAndLicence(t, starts, ends); };
  // In the first case the cut drops the start marker and one unit after it, so of its CRLF only
  // the LF stays; the end marker's line and all after it go.
  ExpectAll(cut,
            {
                {u"x\r\n" + start + u"\r\nbody\r\n" + end + u"\r\nlicence", u"\nbody\r\n"},
                {u"x\r\n" + start + u"\r\nbody", u"x\r\n" + start + u"\r\nbody"},  // no end marker
                {u"body\r\n" + end + u"\r\nlicence",
                 u"body\r\n" + end + u"\r\nlicence"},  // no start marker
                {u"x " + start, u"x " + start},        // no line break after
                // An end marker right at the start of the body is passed over for the next one in
                // the list.
                {start + u"\nEnd of Project Gutenberg's X\nmore\n" + end,
                 u"End of Project Gutenberg's X\nmore\n"},
                {u"", u""},
            });
  // The first start marker of the list wins, wherever the others occur.
  EXPECT_EQ(Applied(
                [](UString& t) {
                  // "B" stands first in the text but "A" is first in the list, so the body starts
                  // after "A\n".
                  CutGutenbergHeaderAndLicence(t, {u"A", u"B"}, {u"END"});
                },
                u"B\nA\nbody\nEND"),
            u"body\n");
  // So does the first end marker, wherever it stands; one that first stands right at the start of
  // the body is passed over even where it stands again later, and an empty one never matches.
  // Markers that begin with more than four units are looked for one by one.
  struct TEnds {
    TStringList ends;
    UString body;
    UString kept;
  };
  // Each row: the end markers in list order, the text after the start line, and what must be left
  // of it.
  const TEnds cases[] = {
      {{u"B", u"A"}, u"x A y B z", u"x A y "},
      {{u"A", u"B"}, u"A y B z A", u"A y "},
      {{u"", u"B"}, u"x B", u"x "},
      {{u"ENDX", u"END"}, u"x END y ENDX", u"x END y "},
      {{u"a1", u"b1", u"c1", u"d1", u"e1"}, u"x e1 y d1 z", u"x e1 y "},
      {{u"a1", u"b1"}, u"x a y b", u"x a y b"},
  };
  for (const TEnds& c : cases) {
    UString text = u"S\n" + c.body;
    CutGutenbergHeaderAndLicence(text, {u"S"}, c.ends);
    // Where nothing is cut from the body, the start line stays too: the cut needs an end marker as
    // well as a start marker.
    EXPECT_EQ(text, c.body == c.kept ? u"S\n" + c.body : c.kept) << Utf16ToUtf8(c.body);
  }
}

TEST(Ampersands, AreProtectedAndRestoredAndHandPointersBecomeArrows) {
  // Protection only upper-cases "&amp;"; restoring lowers both spellings; a pointer needs two
  // hyphens, so "-&gt;" stays.
  ExpectAll(ProtectAmpersands, {{u"A &amp; B &AMP;", u"A &AMP; B &AMP;"}});
  ExpectAll(RestoreAmpersands, {{u"A &AMP; B &amp;", u"A &amp; B &amp;"}});
  ExpectAll(ReplaceHandPointers, {{u"see --&gt; here -&gt;", u"see \u2192 here -&gt;"}});
}

TEST(RemoveLenticularBrackets, DropsBracketedSpansOfAtMost201Characters) {
  // With 200 units between them, the closing bracket is the 201st character after the opening one,
  // the last that can still end the span.
  const UString x200 = Repeat(u"x", 200);
  // An unclosed bracket takes itself and the next 201 characters, "y" included, so only "tail" is
  // left.
  ExpectAll([](UString& t) { RemoveLenticularBrackets(t, u"<NEWTEXTFILE/>"); },
            {
                {u"a\u3010note\u3011b", u"ab"},
                {u"\u3010" + x200 + u"y" + u"tail", u"tail"},  // unclosed: 201 characters go
                {u"\u3010" + x200 + u"\u3011z", u"z"},
                {u"\u3010" + x200 + u"\u3011\u3011z", u"\u3011z"},  // the 201st character ends it
                {u"a\u3011b", u"a\u3011b"},
                {u"\u3010", u""},
                {u"", u""},
            });
}

TEST(RemoveTags, DropsTagsButKeepsTheNewTextMarker) {
  // A tag of 37 units, "<", 35 letters and ">", which only the all-tags mode removes.
  const UString x35 = Repeat(u"x", 35);
  auto all = [](UString& t) { RemoveTags(t, true, u"<NEWTEXTFILE/>"); };
  auto shortOnly = [](UString& t) { RemoveTags(t, false, u"<NEWTEXTFILE/>"); };
  // The marker is kept only in its exact spelling: the lower-case one is removed as a tag.
  ExpectAll(all, {
                     {u"<b>bold</b> text", u"bold text"},
                     {u"<NEWTEXTFILE/>x<newtextfile/>", u"<NEWTEXTFILE/>x"},
                     {u"a<" + x35 + u">b", u"ab"},
                     {u"a<unclosed", u"a"},
                     {u"a > b", u"a > b"},
                     {u"", u""},
                 });
  // A "<" with no ">" still removes to the text's end in this mode when the rest is short, as
  // "a<unclosed" shows.
  ExpectAll(shortOnly,
            {
                {u"<b>bold</b>", u"bold"},
                {u"<NEWTEXTFILE/>x", u"<NEWTEXTFILE/>x"},
                {u"a<" + x35 + u">b", u"axxxx>b"},  // the "<" and the 31 characters after it go
                {u"a<unclosed", u"a"},
            });
}

// An unclosed bracket or tag opening before a chapter break ends at the line break before the
// marker line: the marker, its line breaks and the heading after it stay (a closing mark further
// on is then text).
TEST(RemoveLenticularBracketsAndTags, AnOpenSpanNeverRunsIntoAMarkerLine) {
  // The marker is given per case, so a different marker and an empty one can be checked too.
  struct MarkerCase {
    const char* what;
    std::function<void(UString&, UStringView)> step;
    UStringView marker;
    UString in;
    UString out;
  };
  const auto brackets = [](UString& t, UStringView m) { RemoveLenticularBrackets(t, m); };
  const auto allTags = [](UString& t, UStringView m) { RemoveTags(t, true, m); };
  const auto shortTags = [](UString& t, UStringView m) { RemoveTags(t, false, m); };
  const UStringView marker = u"<NEWTEXTFILE/>";
  // A line where the marker is followed by a space is no marker line, so the bracket crosses it; a
  // line where it is followed by a group number ("2") is one. With no marker given, the open "<"
  // runs to the marker's own ">".
  const MarkerCase cases[] = {
      {"bracket", brackets, marker, u"a\u3010note\r\n<NEWTEXTFILE/>\r\nI.\u3011b",
       u"a\r\n<NEWTEXTFILE/>\r\nI.\u3011b"},
      {"bracket, lone line feed, group number", brackets, marker, u"a\u3010n\n<NEWTEXTFILE/>2\nb",
       u"a\n<NEWTEXTFILE/>2\nb"},
      {"bracket, other marker", brackets, u"#NEWTEXTFILE#", u"a\u3010n\r\n#NEWTEXTFILE#\r\nb",
       u"a\r\n#NEWTEXTFILE#\r\nb"},
      {"bracket over a line that only begins with the marker", brackets, marker,
       u"a\u3010n\r\n<NEWTEXTFILE/> I.\u3011b", u"ab"},
      {"tag up to its \">\"", allTags, marker, u"x < y\r\n<NEWTEXTFILE/>\r\nI. HEAD>z",
       u"x \r\n<NEWTEXTFILE/>\r\nI. HEAD>z"},
      {"short tag", shortTags, marker, u"x < y\r\n<NEWTEXTFILE/>\r\nI.",
       u"x \r\n<NEWTEXTFILE/>\r\nI."},
      {"short tag, other marker", shortTags, u"#NEWTEXTFILE#", u"x < y\r\n#NEWTEXTFILE#\r\nI.",
       u"x \r\n#NEWTEXTFILE#\r\nI."},
      {"no marker given", allTags, u"", u"x < y\r\n<NEWTEXTFILE/>\r\nI.", u"x \r\nI."},
  };
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(c.what);
    UString text = c.in;
    c.step(text, c.marker);
    EXPECT_EQ(text, c.out);
  }
}

// The eleven units of the set become eleven spaces; tab, U+200B and the line breaks lie outside
// it.
TEST(StandardizeSpaces, EveryCharacterOfTheSpaceSetBecomesASpace) {
  ExpectAll(StandardizeSpaces,
            {
                {u"\u000C\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000",
                 UString(11, u' ')},
                {u"a\tb\u200Bc\r\n", u"a\tb\u200Bc\r\n"},
            });
}

// A stop at the very end also gains a space, and a stop already followed by two spaces keeps both.
TEST(StandardizeStopsAndCommas, EveryStopAndCommaIsFollowedByOneSpace) {
  ExpectAll(StandardizeStopsAndCommas,
            {
                {u"a.b", u"a. b"},
                {u"a. b", u"a. b"},
                {u"a.  b", u"a.  b"},
                {u"3.14", u"3. 14"},  // as the option has always done, numbers included
                {u"end..", u"end. . "},
                {u"x,y, z", u"x, y, z"},
                {u"", u""},
            });
}

// Spaces around a hyphen keep it a run of its own, so "a - b" is unchanged.
TEST(StandardizeDashes, RunsOfDashCharactersBecomeOneHyphen) {
  ExpectAll(StandardizeDashes,
            {
                {u"a\u2014\u2013b", u"a-b"},
                {u"a--b", u"a-b"},
                {u"a - b", u"a - b"},
                {u"\u058A\u05BE\u2010\u2015\u2E3A\u2E3B\uFE58\uFE63\uFF0D", u"-"},
                {u"a\u2212b", u"a\u2212b"},  // minus sign is no dash
            });
}

// The range search takes eight units at a time and the rest one by one: a unit at each edge of a
// range, and just outside it, at every position of a text longer than that.
TEST(FindUnitInRanges, FindsTheFirstUnitInsideARangeAtEveryPosition) {
  // The ranges reach both ends of the code-unit space and include a one-unit range, so every edge
  // is probed.
  const TUnitRange ranges[] = {{0x0000, 0x0002}, {u'-', u'-'}, {0x2010, 0x2E3B}, {0xFF0D, 0xFFFF}};
  struct TProbe {
    char16_t unit;
    bool inside;
  };
  // Each range edge paired with the unit just outside it.
  const TProbe probes[] = {{0x0000, true}, {0x0002, true},  {0x0003, false}, {u',', false},
                           {u'-', true},   {u'.', false},   {0x200F, false}, {0x2010, true},
                           {0x2E3B, true}, {0x2E3C, false}, {0xFF0C, false}, {0xFF0D, true},
                           {0xFFFF, true}};
  // 21 units is two blocks of eight and five left over, so the probe lands in both the block part
  // and the unit-by-unit part.
  const UString filler(21, u'\u4E2D');
  for (const TProbe& probe : probes)
    for (size_t at = 0; at < filler.size(); ++at) {
      UString text = filler;
      text[at] = probe.unit;
      EXPECT_EQ(FindUnitInRanges(text, ranges), probe.inside ? at : UString::npos)
          << static_cast<int>(probe.unit) << " at " << at;
      // Searching from one past the probe finds nothing, as the probe is the only unit inside a
      // range.
      EXPECT_EQ(FindUnitInRanges(text, ranges, at + 1), UString::npos);
    }
  // With no ranges, even "-" is not found.
  EXPECT_EQ(FindUnitInRanges(u"-", std::span<const TUnitRange>()), UString::npos);
}

// The character steps skip over stretches that hold nothing they change: in a long CJK text, what
// they change at any position comes out as it does alone.
TEST(CharacterSteps, ChangeTheirCharactersAnywhereInLongTexts) {
  // For each step, one piece it changes and one of close neighbours it must leave alone.
  struct TStepCase {
    TStep step;
    UString piece;
    UString changed;
  };
  const TStepCase cases[] = {
      {StandardizeSpaces, u"\u3000\u00A0\u2028", u"   "},
      {StandardizeSpaces, u"\u200B\u0084", u"\u200B\u0084"},
      {StandardizeDashes, u"\u2014\u2013-\uFF0D", u"-"},
      {StandardizeDashes, u"\u2016\uFF0C\u05BF", u"\u2016\uFF0C\u05BF"},
      {StraightenQuotes, u"\u201C`\u2019", u"\"''"},
      {StraightenQuotes, u"\u201A\u201B", u"\u201A\u201B"},
  };
  // 12 units, a full-width comma and ideographic stop among them, none of which any of the steps
  // changes.
  const UString filler =
      u"\u4E2D\u6587\uFF0C\u6587\u5B57\u3002\u4E2D\u6587\u6587\u5B57\u4E2D\u6587";
  for (const TStepCase& c : cases)
    for (size_t at = 0; at <= filler.size(); ++at) {
      const UString before = filler.substr(0, at), after = filler.substr(at);
      EXPECT_EQ(Applied(c.step, before + c.piece + after), before + c.changed + after)
          << Utf16ToUtf8(c.piece) << " at " << at;
    }
}

TEST(RepairMisdecodedQuotes, GB2312MarksReadAsLatin1AreRepaired) {
  ExpectAll(RepairMisdecodedQuotes, {
                                        {u"\u00A1\u00B0hi\u00A1\u00B1", u"\u201Chi\u201D"},
                                        {u"it\u00A1\u00AFs\u00A1\u00AA", u"it's-"},
                                        {u"\u00A1Hola!", u"\u00A1Hola!"},
                                    });
}

// Guillemets, the low double mark and accented letters are left as they are.
TEST(StraightenQuotes, CurlyQuotesAndBackticksBecomeStraight) {
  ExpectAll(StraightenQuotes, {
                                  {u"`a\u2018b\u2019", u"'a'b'"},
                                  {u"\u201Cx\u201D", u"\"x\""},
                                  {u"\u00AB\u00E9\u201E", u"\u00AB\u00E9\u201E"},
                              });
}

// The mixed case holds two CRLF pairs between lone units, and one pair of them goes.
TEST(LimitLineBreaks, RunsOfLineBreaksShrinkToTwo) {
  ExpectAll(LimitLineBreaks,
            {
                {u"a" + Repeat(u"\r\n", 9) + u"b", u"a\r\n\r\nb"},
                {u"a" + Repeat(u"\r\n", 4) + u"b", u"a\r\n\r\nb"},
                {u"\r\n\r\nabc", u"abc"},  // four leading breaks go once the text is long enough
                {u"\r\n\r\nab", u"\r\n\r\nab"},
                {u"\n\r\n\r\n\rx", u"\n\r\n\rx"},
                {u"", u""},
            });
}

// A single space alone is kept while two are removed; a tab is never trimmed; only CRLF starts a
// line to trim.
TEST(TrimLineStarts, SpacesAtTheStartOfTheTextAndOfEachLineGo) {
  ExpectAll(TrimTextStart,
            {{u"   a", u"a"}, {u" ", u" "}, {u"  ", u""}, {u"\ta", u"\ta"}, {u"", u""}});
  ExpectAll(TrimLineStartSpaces, {
                                     {u"a\r\n   b\r\n c", u"a\r\nb\r\nc"},
                                     {u"a\r\n\tb", u"a\r\n\tb"},
                                     {u"a\r   b", u"a\r   b"},
                                 });
}

// Each flag governs only its own run: the two spaces of "c  d" stay either way.
TEST(LimitSpacesAndBlankLines, RunsShrinkToTwoOnlyWhereTheOptionIsOn) {
  const UString text = u"a     b" + Repeat(u"\r\n", 5) + u"c  d";
  auto limit = [](bool spaces, bool blankLines) {
    return [=](UString& t) { LimitSpacesAndBlankLines(t, spaces, blankLines); };
  };
  EXPECT_EQ(Applied(limit(true, true), text), u"a  b\r\n\r\nc  d");
  EXPECT_EQ(Applied(limit(true, false), text), u"a  b" + Repeat(u"\r\n", 5) + u"c  d");
  EXPECT_EQ(Applied(limit(false, true), text), u"a     b\r\n\r\nc  d");
}

// Every pair of CRLF gets a tag between its breaks, so four breaks give two tags.
TEST(AddParagraphTags, BlankLinesCarryAParagraphTag) {
  ExpectAll(AddParagraphTags, {
                                  {u"a\r\n\r\nb", u"a\r\n<p/>\r\nb"},
                                  {u"a\r\n\r\n\r\n\r\nb", u"a\r\n<p/>\r\n\r\n<p/>\r\nb"},
                                  {u"a\r\nb", u"a\r\nb"},
                              });
}

// The two headers differ in punctuation and page number but have the same letters, so the second
// goes; the 31-unit lines differ in their last letter and both stay.
TEST(RemoveRepeatedLines, LongLinesWithTheSameLettersAreKeptOnce) {
  const UString header1 = u"The Annual Report of the Society, page 12";
  const UString header2 = u"The Annual Report of the Society - page 13";
  const UString line31a = u"abcdefghijklmnopqrstuvwxyzabcde";
  const UString line31b = u"abcdefghijklmnopqrstuvwxyzabcdf";
  const UString digits = u"1234567890123456789012345678901";
  TStringList kept;
  auto step = [&](UString& t) { RemoveRepeatedLines(t, &kept); };
  ExpectAll(
      step,
      {
          {header1 + u"\r\nbody\r\n" + header2 + u"\r\nbody", header1 + u"\r\nbody\r\nbody\r\n"},
          {line31a + u"\r\n" + line31b, line31a + u"\r\n" + line31b + u"\r\n"},
          {digits + u"\r\n" + digits + u"9", digits + u"\r\n"},  // no letters: kept once
          {u"short\r\nshort", u"short\r\nshort\r\n"},
          {u"", u""},
      });
  // The cases above keep nothing in the list; joined by a lone LF, the two headers leave header1
  // in it.
  EXPECT_EQ(kept, (TStringList{}));
  Applied(step, header1 + u"\n" + header2);
  EXPECT_EQ(kept, (TStringList{header1}));
  // Letters are judged per code unit: a surrogate pair is no letter.
  const UString deseretA = Repeat(u"\U00010400", 16) + u"x";
  const UString deseretB = Repeat(u"\U00010401", 16) + u"x";
  EXPECT_EQ(Applied(step, deseretA + u"\r\n" + deseretB), deseretA + u"\r\n");
}

// The linear forms of "replace until none" against the loop itself, on random runs.
TEST(ReplaceUntilNone, LinearFormsGiveTheSameTextAsTheLoop) {
  // A fixed seed makes the 3000 texts of up to 39 units repeat from run to run.
  std::mt19937 random(5);
  const char16_t alphabet[] = {u' ', u'\r', u'\n', u'a'};
  for (int round = 0; round < 3000; ++round) {
    UString text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % 4]);
    SCOPED_TRACE(Utf16ToUtf8(text));
    auto loop = [&](UStringView from, UStringView to) {
      return Applied([&](UString& t) { ReplaceUntilNone(t, from, to); }, text);
    };
    // Each linear form is checked against ReplaceUntilNone with the pattern it caps: three spaces
    // to two, three CRLF to two, an LF and a space to the LF.
    EXPECT_EQ(Applied([](UString& t) { CapRepeats(t, u" ", 2); }, text), loop(u"   ", u"  "));
    EXPECT_EQ(Applied([](UString& t) { CapRepeats(t, u"\r\n", 2); }, text),
              loop(u"\r\n\r\n\r\n", u"\r\n\r\n"));
    EXPECT_EQ(Applied([](UString& t) { DropRunsAfter(t, u'\n', u' '); }, text),
              loop(u"\n ", u"\n"));
  }
}

// Edits are {At, Length, text}: in order, non-overlapping, each no shorter than what it replaces,
// and inside the text.
TEST(ApplyLengtheningEdits, AppliesOrderedEditsAndRefusesOthersLeavingTheText) {
  struct EditCase {
    const char* name;
    std::vector<TEdit> edits;
    const char16_t* out;  // null: refused
  };
  // An insertion at 6, the text's end, is allowed, and two edits may touch when the second starts
  // where the first ends; a refused list leaves the text unchanged.
  const EditCase cases[] = {
      {"none", {}, u"abcdef"},
      {"insertions and a replacement", {{0, 0, u"<"}, {2, 1, u"CC"}, {6, 0, u">"}}, u"<abCCdef>"},
      {"two insertions at one place keep their order", {{3, 0, u"1"}, {3, 0, u"2"}}, u"abc12def"},
      {"adjacent replacements", {{1, 1, u"BB"}, {2, 2, u"CD"}}, u"aBBCDef"},
      {"out of order", {{4, 0, u"x"}, {1, 0, u"y"}}, nullptr},
      {"overlapping", {{1, 2, u"xx"}, {2, 1, u"y"}}, nullptr},
      {"shortening", {{1, 2, u"x"}}, nullptr},
      {"past the end", {{5, 2, u"xy"}}, nullptr},
      {"insertion past the end", {{7, 0, u"x"}}, nullptr},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    UString text = u"abcdef";
    if (c.out) {
      ApplyLengtheningEdits(text, c.edits);
      EXPECT_EQ(text, c.out);
    } else {
      EXPECT_THROW(ApplyLengtheningEdits(text, c.edits), std::invalid_argument);
      EXPECT_EQ(text, u"abcdef");
    }
  }
}

// Found edits applied a stretch at a time from the end against the same edits applied at once,
// over texts long enough for many stretches. The scan looks a unit past each edit, so an edit
// that a stretch boundary or a neighbouring edit follows closely is found again from the input.
TEST(LengthenInPlace, GivesWhatTheEditsAppliedAtOnceGive) {
  // A stop gets a space after it; "ab" not followed by "c" becomes "XYZ"; a "b" is replaced by
  // itself; an "a" that starts nothing is passed over.
  const TEditFinder find = [](UStringView in, size_t from, TEdit& edit) {
    for (size_t i = FindUnitOf(in, u"ab.", from); i != UStringView::npos;
         i = FindUnitOf(in, u"ab.", i + 1)) {
      if (in[i] == u'.') edit = {i + 1, 0, u" "};
      else if (in[i] == u'a' && i + 2 < in.size() && in[i + 1] == u'b' && in[i + 2] != u'c')
        edit = {i, 2, u"XYZ"};
      else if (in[i] == u'b') edit = {i, 1, u"b"};
      else continue;
      // The scan goes on past the edit, at least one unit, so an insertion is not found again at
      // the same place.
      return edit.At + std::max<size_t>(edit.Length, 1);
    }
    return UStringView::npos;
  };
  std::mt19937 random(11);
  const char16_t alphabet[] = {u'a', u'b', u'c', u'.', u' ', u'x'};
  // Lengths 0, 1 and 5 test the smallest texts; the long ones cross many stretch boundaries.
  for (size_t length : {0, 1, 5, 40000, 100000}) {
    for (int round = 0; round < 3; ++round) {
      UString text;
      for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % std::size(alphabet)]);
      std::vector<TEdit> edits;
      TEdit edit{};
      // The edits are collected as the in-place form would meet them, each search starting where
      // the last one ended.
      for (size_t from = 0; (from = find(text, from, edit)) != UStringView::npos;)
        edits.push_back(edit);
      UString expected = text;
      ApplyLengtheningEdits(expected, edits);
      LengthenInPlace(text, find);
      EXPECT_EQ(text, expected) << length;
    }
  }
  // The finder gives an insertion at 2, then one at 0: out of order, so the call throws and "b.a"
  // is kept.
  UString text = u"b.a";
  EXPECT_THROW(LengthenInPlace(text,
                               [](UStringView, size_t from, TEdit& edit) {
                                 if (from > 1) return UStringView::npos;
                                 edit = {from == 0 ? 2u : 0u, 0, u"x"};
                                 return from + 1;
                               }),
               std::invalid_argument);
  EXPECT_EQ(text, u"b.a");
}

// A CR, an LF or a CRLF each ends one line, and every line comes back ending in CRLF.
TEST(LineEditor, EveryLineEndsWithCrLfAndCountsFollowTheSplit) {
  EXPECT_EQ(JoinLinesCrLf(SplitLines(u"a\rb\nc\r\n")), u"a\r\nb\r\nc\r\n");
  struct CountCase {
    UString text;
    size_t lines;
  };
  // "\r\r\n\n" is three lines: the lone CR, the CRLF and the lone LF; empty text has none.
  const CountCase cases[] = {{u"", 0},          {u"a", 1},        {u"a\r\n", 1},
                             {u"a\r\n\r\n", 2}, {u"\r\r\n\n", 3}, {u"a\rb", 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(CountLines(c.text), c.lines) << Utf16ToUtf8(c.text);
    EXPECT_EQ(CountLines(c.text), SplitLines(c.text).size());
  }
}

}  // namespace basicsteps_test
