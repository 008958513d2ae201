/*
 * Checks two cleaning steps driven by a job's option flags. MarkFileSplits turns each line
 * matching an entry of wasmemo1 into the new-chapter marker, or puts the marker before or after
 * it. It must leave outtext equal to its output list joined by CR LF. CutStrings either drops
 * whole lines matching entries of wasmemo2 or deletes only the matched text. RemoveAllOccurrences,
 * the caseless deletion, gets its own surrogate and speed checks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cleaning/CleaningText.h"
#include "cleaning/FileSplit.h"
#include "platform/UString.h"
#include "tests/TimeAllowance.h"

namespace filesplit_test {

namespace {

TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList out;
  for (const char* l : lines) out.push_back(Utf8ToUtf16(l));
  return out;
}

enum TEvent { evDelete, evAfter, evBefore };

struct TSplitCase {
  const char* name;
  TLineMatchMode mode;
  TEvent event;
  bool matchCase;
  bool group;
  TStringList entries;
  TStringList input;
  TStringList expected;
};

// The mode sets one of radio buttons 1 to 3. The event sets 9 or 10, and neither means the line
// itself is replaced. checkbox32 is match case, and checkbox38 adds the matching entry's 1-based
// number to the marker.
TStringList RunSplit(const TSplitCase& c) {
  TCleaningJob job;
  job.wasnewchapterstring = u"<M>";
  job.radiobutton1ischecked = c.mode == TLineMatchMode::WholeLine;
  job.radiobutton2ischecked = c.mode == TLineMatchMode::Anywhere;
  job.radiobutton3ischecked = c.mode == TLineMatchMode::Start;
  job.radiobutton9ischecked = c.event == evAfter;
  job.radiobutton10ischecked = c.event == evBefore;
  job.checkbox32IsChecked = c.matchCase;
  job.checkbox38IsChecked = c.group;
  job.wasmemo1 = c.entries;
  job.outtext = JoinLinesCrLf(c.input);
  MarkFileSplits(job);
  // The step keeps its result twice; both copies must agree.
  EXPECT_EQ(job.outtext, JoinLinesCrLf(job.wasoutputmemo));
  return job.wasoutputmemo;
}

}  // namespace

TEST(FileSplit, Cases) {
  using M = TLineMatchMode;
  // Grouped example: with case folded, "the end" matches entry 2 and becomes "<M>2", and "* * *"
  // matches entry 1 and becomes "<M>1". In the last case "ab" matches entry "b" first, so it gets
  // 1.
  const TSplitCase cases[] = {
      {"whole line, case folded, grouped", M::WholeLine, evDelete, false, true,
       Lines({"* * *", "THE END"}), Lines({"a", "the end", "b", "* * *"}),
       Lines({"a", "<M>2", "b", "<M>1"})},
      {"not grouped: the marker alone", M::WholeLine, evDelete, false, false,
       Lines({"* * *", "THE END"}), Lines({"the end"}), Lines({"<M>"})},
      {"whole line with match case", M::WholeLine, evDelete, true, false, Lines({"THE END"}),
       Lines({"the end", "THE END"}), Lines({"the end", "<M>"})},
      {"start with an empty entry matches every line", M::Start, evDelete, false, false,
       Lines({"ACT", ""}), Lines({"ACT I", "x", ""}), Lines({"<M>", "<M>", "<M>"})},
      {"anywhere, case folded", M::Anywhere, evDelete, false, false, Lines({"chapter"}),
       Lines({"Chapter 1", "text"}), Lines({"<M>", "text"})},
      {"anywhere with match case", M::Anywhere, evDelete, true, false, Lines({"chapter"}),
       Lines({"Chapter 1"}), Lines({"Chapter 1"})},
      {"anywhere: an empty entry matches nothing", M::Anywhere, evDelete, false, false, Lines({""}),
       Lines({"a"}), Lines({"a"})},
      {"only A-Z are folded", M::WholeLine, evDelete, false, false, Lines({"é"}), Lines({"É", "é"}),
       Lines({"É", "<M>"})},
      {"line kept after the marker (new file before it)", M::Start, evBefore, false, true,
       Lines({"ACT ", "SCENE "}), Lines({"ACT I", "SCENE 1", "text"}),
       Lines({"<M>1", "ACT I", "<M>2", "SCENE 1", "text"})},
      {"line kept before the marker (new file after it)", M::WholeLine, evAfter, false, false,
       Lines({"THE END"}), Lines({"x", "The End", "y"}), Lines({"x", "The End", "<M>", "y"})},
      {"first matching entry wins", M::Anywhere, evDelete, false, true, Lines({"b", "a"}),
       Lines({"ab"}), Lines({"<M>1"})},
  };
  for (const TSplitCase& c : cases) EXPECT_EQ(RunSplit(c), c.expected) << c.name;
}

namespace {

enum TCutMode { cutWhole, cutStart, cutAnywhere, cutStrings };

struct TCutCase {
  const char* name;
  TCutMode mode;
  bool matchCase;
  TStringList entries;
  const char* input;
  const char* expected;
};

}  // namespace

TEST(CutStrings, Cases) {
  // Entries apply in order: "abcd" loses "bc" to become "ad", which the second entry then removes,
  // leaving only the closing break. Caseless "straße" removes "Straße" but not "STRASSE", while
  // "é" also takes "É".
  const TCutCase cases[] = {
      {"whole line", cutWhole, false, Lines({"advertisement"}),
       "News\r\nAdvertisement\r\nAdvertisement here\r\nMore",
       "News\r\nAdvertisement here\r\nMore\r\n"},
      {"lines containing any match", cutAnywhere, false, Lines({"Advertisement"}),
       "a\r\nAn Advertisement\r\nb\r\nADVERTISEMENT!\r\nc", "a\r\nb\r\nc\r\n"},
      {"lines starting with a match, case kept", cutStart, true, Lines({"Ad"}),
       "Ad one\r\nad two\r\nthree Ad", "ad two\r\nthree Ad\r\n"},
      {"only the strings, lines stay", cutStrings, true, Lines({"[citation needed]"}),
       "a[citation needed] b\r\n[citation needed]\r\nc", "a b\r\n\r\nc\r\n"},
      {"only the strings, any script's case", cutStrings, false, Lines({"é", "straße"}),
       "CAFÉ café\r\nSTRASSE Straße", "CAF caf\r\nSTRASSE \r\n"},
      {"only the strings, entries in order", cutStrings, true, Lines({"bc", "ad"}), "abcd", "\r\n"},
      {"only the strings: an empty entry removes nothing", cutStrings, false, Lines({""}), "abc\nd",
       "abc\r\nd\r\n"},
      {"only A-Z fold in line modes", cutWhole, false, Lines({"é"}), "É\r\né", "É\r\n"},
      {"only the strings: an entry's line break, and the breaks it leaves made whole again",
       cutStrings, true, Lines({"\n", "a\r\nb"}), "a\nb", "\r\n"},
      {"only the strings: a caseless entry's line break", cutStrings, false, Lines({"\r", "X"}),
       "x\r\ny", "\r\ny\r\n"},
      {"only the strings: every caseless occurrence, the text between kept", cutStrings, false,
       Lines({"ab"}), "AbxaBy\r\nABab", "xy\r\n\r\n"},
  };
  // Radio buttons 11, 12, 13 and 15 pick whole line, anywhere, start and strings only; checkbox41
  // is match case. Each result ends in CR LF, and bare LF or CR breaks come out as CR LF.
  for (const TCutCase& c : cases) {
    TCleaningJob job;
    job.radiobutton11ischecked = c.mode == cutWhole;
    job.radiobutton12ischecked = c.mode == cutAnywhere;
    job.radiobutton13ischecked = c.mode == cutStart;
    job.radiobutton15ischecked = c.mode == cutStrings;
    job.checkbox41ischecked = c.matchCase;
    job.wasmemo2 = c.entries;
    job.outtext = Utf8ToUtf16(c.input);
    CutStrings(job);
    EXPECT_EQ(Utf16ToUtf8(job.outtext), c.expected) << c.name;
  }
}

// Deleting "x" caselessly also takes "X" and leaves both lone surrogates in place. Deleting the
// lone high surrogate removes only it, and the Kelvin sign folds to k.
TEST(CutStrings, CaselessRemovalKeepsLoneSurrogates) {
  const UString text = u"a\xD800X\xDC00xb";
  EXPECT_EQ(RemoveAllOccurrences(text, u"x", false),
            u"a\xD800\xDC00"
            u"b");
  EXPECT_EQ(RemoveAllOccurrences(text, u"\xD800", false), u"aX\xDC00xb");
  EXPECT_EQ(RemoveAllOccurrences(u"K \u212A k", u"k", false), u"  ");
}

TEST(CutStrings, CaselessRemovalOfManyOccurrencesStaysLinear) {
  // A book can hold an entry a million times; each match must not cost a pass over the rest.
  UString text;
  // A million matches and a trailing lone surrogate must be handled within what TimeAllowance
  // gives for 2.0 seconds.
  for (int i = 0; i < 1000000; ++i) text += u"x[";
  text += u"\xD800";
  const auto start = std::chrono::steady_clock::now();
  const UString out = RemoveAllOccurrences(text, u"[", false);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(out, UString(1000000, u'x') + u"\xD800");
  EXPECT_LT(seconds, TimeAllowance(2.0).count());
}

}  // namespace filesplit_test
