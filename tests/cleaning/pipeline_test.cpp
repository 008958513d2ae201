#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "cleaning/CharacterFilters.h"
#include "cleaning/CleaningPipeline.h"
#include "cleaning/CleaningText.h"
#include "cleaning/EbookMarkers.h"
#include "cleaning/WordLists.h"

namespace pipeline_test {

namespace {

struct TRun {
  TCleaningOutcome outcome;
  std::vector<int> checkpoints;
};

TRun RunSteps(TCleaningJob& job, int stopAt = 0) {
  TRun run;
  run.outcome = RunCleaningSteps(job, [&](int number) {
    run.checkpoints.push_back(number);
    return number != stopAt;
  });
  return run;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TCleaningJob JobFor(UStringView text) {
  TCleaningJob job;
  job.newtext = UString(text);
  job.waslistbox1 = DesignedEbookStartMarkers();
  job.waslistbox2 = DesignedEbookEndMarkers();
  return job;
}

}  // namespace

TEST(CleaningPipeline, DefaultOptionsCleanAPlainText) {
  TCleaningJob job = JobFor(u"  Hello\u00A0world\n\nSecond \u201Cq\u201D para_graph");
  const TRun run = RunSteps(job);
  EXPECT_EQ(run.outcome, TCleaningOutcome::Cleaned);
  EXPECT_EQ(job.outtext, u"Hello world\r\n<p/>\r\nSecond \"q\" paragraph");
  EXPECT_FALSE(job.needtoexitthread);
}

TEST(CleaningPipeline, CheckpointsComeAtTheirPlacesForTheStepsThatRun) {
  struct Case {
    const char* what;
    void (*set)(TCleaningJob&);
    std::vector<int> expected;
  };
  const Case cases[] = {
      // c5 follows the ampersand restoration's place whether or not that step runs.
      {"designed options", [](TCleaningJob&) {}, Join({Range(1, 2), Range(5, 15), {20}})},
      {"ebook settings on", [](TCleaningJob& j) { j.UseGutenbergCheckBox8IsChecked = true; },
       Join({Range(1, 15), {20}})},
      {"ebook settings on, ampersands off",
       [](TCleaningJob& j) {
         j.UseGutenbergCheckBox8IsChecked = true;
         j.CheckBox22IsChecked = false;
       },
       Join({Range(1, 15), {20}})},
      {"ebook steps on but ebook settings off",
       [](TCleaningJob& j) { j.CheckBox9IsChecked = j.CheckBox22IsChecked = true; },
       Join({Range(1, 2), Range(5, 15), {20}})},
      {"every later step on",
       [](TCleaningJob& j) {
         j.CheckBox28IsChecked = j.checkbox48ischecked = j.checkbox30IsChecked =
             j.checkbox40ischecked = true;
         j.wasmemo1 = {u"Split here"};
         j.wasmemo2 = {u"Cut me"};
       },
       Join({Range(1, 2), Range(5, 20)})},
      {"split and cut on without entries",
       [](TCleaningJob& j) { j.checkbox30IsChecked = j.checkbox40ischecked = true; },
       Join({Range(1, 2), Range(5, 15), {20}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCleaningJob job = JobFor(u"text");
    c.set(job);
    EXPECT_EQ(RunSteps(job).checkpoints, c.expected);
  }
}

TEST(CleaningPipeline, ASupersededRunStopsAtTheCheckpointThatSaysSo) {
  for (int stopAt : {1, 3, 9, 12, 16, 20}) {
    SCOPED_TRACE(stopAt);
    TCleaningJob job = JobFor(u"a\nb");
    job.UseGutenbergCheckBox8IsChecked = job.CheckBox28IsChecked = true;
    const TRun run = RunSteps(job, stopAt);
    EXPECT_EQ(run.outcome, TCleaningOutcome::Superseded);
    EXPECT_TRUE(job.needtoexitthread);
    EXPECT_EQ(run.checkpoints.back(), stopAt);
  }
}

TEST(CleaningPipeline, AnEmptyTextEndsTheRunAfterTheWordLists) {
  TCleaningJob job = JobFor(u"");
  job.languageset = 1;
  const TRun run = RunSteps(job);
  EXPECT_EQ(run.outcome, TCleaningOutcome::EmptyText);
  EXPECT_TRUE(run.checkpoints.empty());
  EXPECT_EQ(job.minlengthfortypicalheading, 8);
  EXPECT_TRUE(job.outtext.empty());
  // No checkpoint function at all never stops a run.
  TCleaningJob other = JobFor(u"x");
  EXPECT_EQ(RunCleaningSteps(other, nullptr), TCleaningOutcome::Cleaned);
}

TEST(CleaningPipeline, TheAutomaticLineBreakChoiceIsLeftInTheJob) {
  TCleaningJob job = JobFor(u"One,\ntwo.\n\nThree;\nfour\n\nFive\nsix");
  RunSteps(job);
  EXPECT_TRUE(job.RadioButton7IsChecked);
  EXPECT_FALSE(job.RadioButton4IsChecked);
  EXPECT_EQ(job.outtext, u"One, two.\r\n<p/>\r\nThree; four\r\n<p/>\r\nFive six");
}

TEST(CleaningPipeline, OptionalStepsRunOnlyWhenTheirOptionIsOn) {
  const UString text = u"<b>x</b>, **y** \u3010gone\u3011 a\u2014b";
  TCleaningJob plain = JobFor(text);
  plain.checkbox39ischecked = false;
  RunSteps(plain);
  EXPECT_EQ(plain.outtext, u"<b>x</b>, **y** \u3010gone\u3011 a\u2014b");
  TCleaningJob all = JobFor(text);
  all.CheckBox35IsChecked = all.checkbox45ischecked = all.CheckBox27IsChecked = true;
  all.checkbox42ischecked = all.CheckBox6IsChecked = true;
  RunSteps(all);
  EXPECT_EQ(all.outtext, u"x, * *y* *  a-b");
}

// Dialogue splitting runs before file splitting, and cut strings last: the split entry matches a
// narrative part, and the cut line leaves the marker of its part behind.
TEST(CleaningPipeline, DialogueSplitAndCutStepsRunInOrder) {
  const UString text = u"CHAPTER I\n\nHe said, \u201CHello.\u201D\n\nSplit here\nCut me\n";
  TCleaningJob on = JobFor(text);
  on.UseGutenbergCheckBox8IsChecked = on.CheckBox10IsChecked = true;
  on.checkbox48ischecked = on.checkbox30IsChecked = on.checkbox40ischecked = true;
  on.wasmemo1 = {u"Split here"};
  on.wasmemo2 = {u"Cut me"};
  RunSteps(on);
  EXPECT_EQ(on.outtext,
            u"<NEWTEXTFILE/>2\r\nCHAPTER I\r\n<NEWTEXTFILE/>2\r\n<p/>\r\n<NEWTEXTFILE/>1\r\n"
            u" \u2026 Hello.\r\n<NEWTEXTFILE/>2\r\nHe said, \r\n<NEWTEXTFILE/>2\r\n<p/>\r\n"
            u"<NEWTEXTFILE/>2\r\n<NEWTEXTFILE/>\r\n<NEWTEXTFILE/>2\r\n");
}

TEST(CleaningPipeline, AnEbookLosesItsHeaderAndLicence) {
  std::ifstream file(QUORLIN_FIXTURES "/cleaning/pride-and-prejudice-excerpt.txt",
                     std::ios::binary);
  ASSERT_TRUE(file) << "fixture missing";
  std::stringstream bytes;
  bytes << file.rdbuf();
  TCleaningJob job = JobFor(Utf8ToUtf16(bytes.str()));
  job.UseGutenbergCheckBox8IsChecked = job.CheckBox9IsChecked = true;
  job.CheckBox10IsChecked = false;  // chapter splitting would drop the title page before Chapter 1
  // This short excerpt is mostly one-line dialogue, for which the automatic choice keeps the line
  // breaks; a reader of hard-wrapped books picks the join with a space.
  job.RadioButton14IsChecked = false;
  job.RadioButton7IsChecked = true;
  ASSERT_EQ(RunSteps(job).outcome, TCleaningOutcome::Cleaned);
  const UString& out = job.outtext;
  for (UStringView gone : {u"Gutenberg", u"GUTENBERG", u"License", u"Release Date", u"1342"})
    EXPECT_EQ(out.find(gone), UString::npos) << Utf16ToUtf8(gone);
  // The body begins after the CR of the marker line, so its LF stays as the first character.
  EXPECT_EQ(out.substr(0, 43), u"\nProduced by Anonymous Volunteers\r\n<p/>\r\nPR");
  // Hard-wrapped lines are joined into paragraphs and italics lose their underscores.
  EXPECT_NE(
      out.find(u"It is a truth universally acknowledged, that a single man in possession of a "
               u"good fortune, must be in want of a wife.\r\n<p/>\r\n"),
      UString::npos);
  EXPECT_NE(out.find(u"\"You want to tell me, and I have no objection to hearing it.\""),
            UString::npos);
  EXPECT_TRUE(out.ends_with(u"This was invitation enough.\r\n<p/>\r\n")) << Utf16ToUtf8(out);
}

// Damaged input of every kind (lone surrogates, unclosed brackets and tags, stray markers, bare
// CRs) passes every step with every option on, for each target system, and comes out as text.
TEST(CleaningPipeline, AnyInputPassesEveryStepWithEveryOptionOn) {
  const UStringView pieces[] = {u"\xD800",
                                u"\xDC00",
                                u"\U0001F600",
                                u"\r",
                                u"\n",
                                u"\r\n",
                                u"\t",
                                u" ",
                                u"\u00A0",
                                u"<",
                                u">",
                                u"<p>",
                                u"<p ",
                                u"</h2>",
                                u"[",
                                u"]",
                                u"{",
                                u"}",
                                u"7",
                                u"0",
                                u"[p.",
                                u"[FN#",
                                u"\u3010",
                                u"\u3011",
                                u"**",
                                u"_",
                                u"&amp;",
                                u"--&gt;",
                                u"!|!|!",
                                u"\u00A1\u00B0",
                                u"\u00BB",
                                u".",
                                u",",
                                u"\u2014",
                                u"\u201C",
                                u"a",
                                u"Z",
                                u"\u6F22",
                                u"\u30AB",
                                u"\u30FC",
                                u"\u0411",
                                u"*** START OF THE PROJECT GUTENBERG EBOOK",
                                u"End of Project Gutenberg's",
                                u"<NEWTEXTFILE/>"};
  std::mt19937 random(99);
  for (int round = 0; round < 400; ++round) {
    UString text;
    const int count = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    TCleaningJob job = JobFor(text);
    job.scriptset = round % 5;
    job.languageset = round % 7;
    job.checkbox31IsChecked = job.checkbox45ischecked = job.checkbox46ischecked = true;
    job.checkbox44ischecked = round % 2 == 0;
    job.UseGutenbergCheckBox8IsChecked = job.CheckBox9IsChecked = true;
    job.CheckBox5IsChecked = round % 3 == 0;
    job.CheckBox35IsChecked = job.checkbox42ischecked = job.CheckBox27IsChecked = true;
    job.checkbox47ischecked = job.CheckBox6IsChecked = job.checkbox43ischecked = true;
    job.CheckBox28IsChecked = true;
    ASSERT_EQ(RunSteps(job).outcome, TCleaningOutcome::Cleaned) << Utf16ToUtf8(text);
  }
}

TEST(CleaningPipeline, ARealEbookKeepsOnlyTheTextBetweenItsMarkers) {
  std::ifstream file(QUORLIN_FIXTURES "/cleaning/books/alice_en.txt", std::ios::binary);
  ASSERT_TRUE(file) << "fixture missing";
  std::stringstream bytes;
  bytes << file.rdbuf();
  TCleaningJob job = JobFor(Utf8ToUtf16(bytes.str()));
  job.UseGutenbergCheckBox8IsChecked = job.CheckBox9IsChecked = true;
  job.CheckBox10IsChecked = false;  // chapter splitting would drop the front matter on its own
  ASSERT_EQ(RunSteps(job).outcome, TCleaningOutcome::Cleaned);
  const UString& out = job.outtext;
  for (UStringView gone : {u"Gutenberg", u"GUTENBERG", u"License", u"Release date", u"eBook #11",
                           u"START OF", u"END OF"})
    EXPECT_EQ(out.find(gone), UString::npos) << Utf16ToUtf8(gone);
  // The body runs from the line after the start marker, title page and contents included, to
  // the line before the end marker.
  EXPECT_TRUE(out.starts_with(u"\n[Illustration]\r\n<p/>\r\nAlice's Adventures in Wonderland\r\n"))
      << Utf16ToUtf8(out.substr(0, 80));
  EXPECT_NE(out.find(u"\r\nContents\r\n"), UString::npos);
  EXPECT_TRUE(out.ends_with(u"the happy summer days.\r\n<p/>\r\nTHE END\r\n<p/>\r\n"))
      << Utf16ToUtf8(out.substr(out.size() - 80));
}

namespace {

enum class TBreakMode { Keep, Remove, Space, Double, Auto };

void SetBreakMode(TCleaningJob& job, TBreakMode mode) {
  job.RadioButton4IsChecked = mode == TBreakMode::Keep;
  job.RadioButton5IsChecked = mode == TBreakMode::Remove;
  job.RadioButton7IsChecked = mode == TBreakMode::Space;
  job.RadioButton14IsChecked = mode == TBreakMode::Auto;
}

constexpr TBreakMode kBreakModes[] = {TBreakMode::Keep, TBreakMode::Remove, TBreakMode::Space,
                                      TBreakMode::Double, TBreakMode::Auto};

size_t Occurrences(UStringView text, UStringView what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != UStringView::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// What a split save writes: the text cut at every line equal to the marker, the parts longer than
// ten characters (lines joined by CR LF) being the files.
std::vector<UString> SavedParts(UStringView text, UStringView marker) {
  std::vector<UString> parts;
  UString part;
  bool first = true;
  const auto close = [&] {
    if (part.size() > 10) parts.push_back(part);
    part.clear();
    first = true;
  };
  for (const UString& line : SplitLines(text)) {
    if (line == marker) {
      close();
      continue;
    }
    if (!first) part += u"\r\n";
    part += line;
    first = false;
  }
  close();
  return parts;
}

// Every marker in the text is a line of its own, and there are `expected` of them.
void ExpectMarkersAlone(UStringView text, UStringView marker, size_t expected) {
  const TStringList lines = SplitLines(text);
  EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), UString(marker))), expected);
  EXPECT_EQ(Occurrences(text, marker), expected) << Utf16ToUtf8(text);
}

}  // namespace

// A chapter break writes the marker with line breaks around it, and every later step that joins
// or filters lines leaves it a line of its own, whatever the chapter style, the line-break mode,
// the heading option and the marker.
TEST(CleaningPipeline, ChapterMarkersStayLinesOfTheirOwn) {
  struct Case {
    const char* what;
    int32_t language;
    int32_t target;  // the target character system, -1 for no filter
    const char16_t* text;
    size_t markers;
  };
  const Case cases[] = {
      {"chapter word", wlEnglish, -1,
       u"Front matter of the book.\nCHAPTER I.\nIt was a dark and stormy night;\nthe rain fell."
       u"\n\nExcept at occasional intervals,\nwhen it was checked.\nCHAPTER II.\nThe morning came"
       u" at last,\nand with it the sun.\n",
       2},
      {"first-book chapter phrase", wlEnglish, -1,
       u"Front matter of the book.\nBook 1 Chapter 1\nIt was a dark and stormy night;\nthe rain fell."
       u"\nBook 1 Chapter 2\nThe morning came at last,\nand with it the sun.\n",
       2},
      {"first-chapter phrase", wlEnglish, -1,
       u"Front matter of the book.\nTHE FIRST CHAPTER\nIt was a dark and stormy night;\nthe rain "
       u"fell.\nTHE SECOND CHAPTER\nThe morning came at last,\nand with it the sun.\n",
       2},
      {"numeral headings", wlEnglish, -1,
       u"Front matter of the book.\nI. THE STORM\nIt was a dark and stormy night;\nthe rain fell."
       u"\n\nExcept at occasional intervals,\nwhen it was checked.\nII. THE CALM\nThe morning came"
       u" at last,\nand with it the sun.\nXII\nThe end came,\nas ends do.\n",
       3},
      {"titles from a page-numbered contents", wlEnglish, -1,
       u"CONTENTS\nTHE STORM   3\nTHE CALM   9\n\nTHE STORM\nIt was a dark and stormy night;\nthe "
       u"rain fell.\nTHE CALM\nThe morning came at last,\nand with it the sun.\n",
       2},
      {"chinese headings, chinese target characters", wlChineseTraditional, ssChinese,
       u"這是一本書的序言。\n第一章　開始\n他說了很多話，\n然後走了。\n\n第二章　結束\n天亮了，\n"
       u"太陽出來了。\n",
       2},
      {"japanese target characters", wlJapanese, ssJapanese,
       u"これは本のまえがきです。\n第一章　はじまり\n彼はたくさん話して、\nそれから帰った。\n\n"
       u"第二章　おわり\n朝になった。\n",
       2},
  };
  for (const Case& c : cases)
    for (TBreakMode mode : kBreakModes)
      for (bool keepHeadings : {true, false})
        for (UStringView marker : {u"<NEWTEXTFILE/>", u"#NEWTEXTFILE#"}) {
          SCOPED_TRACE(testing::Message()
                       << c.what << ", line-break mode " << static_cast<int>(mode)
                       << ", headings kept " << keepHeadings << ", marker " << Utf16ToUtf8(marker));
          TCleaningJob job = JobFor(c.text);
          job.languageset = c.language;
          job.UseGutenbergCheckBox8IsChecked = true;
          job.CheckBox24IsChecked = keepHeadings;
          job.wasnewchapterstring = UString(marker);
          // "Book 1 Chapter 1" would otherwise go as a "Book" line.
          job.checkbox19ischecked = false;
          job.CheckBox6IsChecked = c.target >= 0;
          job.scriptset = c.target;
          SetBreakMode(job, mode);
          ASSERT_EQ(RunSteps(job).outcome, TCleaningOutcome::Cleaned);
          ExpectMarkersAlone(job.outtext, marker, c.markers);
        }
}

// A real book with the ebook options: its chapters headed by the chapter word, and the same
// headings by their numerals alone (the form "I." that books without a chapter word use). Each
// chapter becomes one saved part, whichever way single line breaks are handled.
TEST(CleaningPipeline, ARealEbookSplitsIntoOnePartPerChapter) {
  std::ifstream file(QUORLIN_FIXTURES "/cleaning/books/alice_en.txt", std::ios::binary);
  ASSERT_TRUE(file) << "fixture missing";
  std::stringstream bytes;
  bytes << file.rdbuf();
  const UString book = Utf8ToUtf16(bytes.str());
  // The chapter titles as the contents list them, quotes straightened as the cleaning does.
  const UStringView titles[] = {u"Down the Rabbit-Hole",
                                u"The Pool of Tears",
                                u"A Caucus-Race and a Long Tale",
                                u"The Rabbit Sends in a Little Bill",
                                u"Advice from a Caterpillar",
                                u"Pig and Pepper",
                                u"A Mad Tea-Party",
                                u"The Queen's Croquet-Ground",
                                u"The Mock Turtle's Story",
                                u"The Lobster Quadrille",
                                u"Who Stole the Tarts?",
                                u"Alice's Evidence"};
  struct Variant {
    const char* what;
    UString text;
    bool frontMatterKept;  // numeral breaks never drop the text above the first chapter
  };
  const Variant variants[] = {
      {"chapter word", book, false},
      {"numerals only", ReplaceAll(book, u"CHAPTER ", u""), true},
  };
  const UStringView marker = u"<NEWTEXTFILE/>";
  for (const Variant& v : variants)
    for (TBreakMode mode : kBreakModes)
      for (bool keepHeadings : {true, false}) {
        SCOPED_TRACE(testing::Message() << v.what << ", line-break mode " << static_cast<int>(mode)
                                        << ", headings kept " << keepHeadings);
        TCleaningJob job = JobFor(v.text);
        job.languageset = wlEnglish;
        job.UseGutenbergCheckBox8IsChecked = job.CheckBox9IsChecked = true;
        job.CheckBox24IsChecked = keepHeadings;
        SetBreakMode(job, mode);
        ASSERT_EQ(RunSteps(job).outcome, TCleaningOutcome::Cleaned);
        ExpectMarkersAlone(job.outtext, marker, std::size(titles));
        std::vector<UString> parts = SavedParts(job.outtext, marker);
        if (v.frontMatterKept && !parts.empty()) {
          EXPECT_NE(parts.front().find(u"Contents"), UString::npos);
          parts.erase(parts.begin());
        }
        EXPECT_EQ(parts.size(), std::size(titles));
        if (parts.size() != std::size(titles)) continue;
        for (size_t i = 0; i < parts.size(); ++i)
          EXPECT_NE(parts[i].substr(0, 60).find(titles[i]), UString::npos)
              << Utf16ToUtf8(parts[i].substr(0, 60));
      }
}

}  // namespace pipeline_test
