/*
 * Checks HandleSingleLineBreaks, which rewrites a text's single line breaks in place according to
 * radio-button flags in a TLineBreakMode. In automatic mode it picks a mode from the text itself
 * and writes that choice back into the same flags. ModeOf turns a test mode into flags, Handled
 * runs the call on a copy with the new-text marker, and Chosen reads the flags back after an
 * automatic run.
 */
#include <gtest/gtest.h>

#include "cleaning/SingleLineBreaks.h"

namespace singlelinebreaks_test {

namespace {

// Double has no flag of its own: it is what the call does when none of the four flags is set.
enum class TMode { Keep, Remove, Space, Auto, Double };

TLineBreakMode ModeOf(TMode m) {
  TLineBreakMode mode;
  mode.RadioButton4IsChecked = m == TMode::Keep;
  mode.RadioButton5IsChecked = m == TMode::Remove;
  mode.RadioButton7IsChecked = m == TMode::Space;
  mode.RadioButton14IsChecked = m == TMode::Auto;
  return mode;
}

// Reads the choice an automatic run left behind; the automatic flag itself is not read. When none
// of Keep, Space and Remove is set, as after an empty text, the answer falls back to Double.
TMode Chosen(const TLineBreakMode& mode) {
  if (mode.RadioButton4IsChecked) return TMode::Keep;
  if (mode.RadioButton7IsChecked) return TMode::Space;
  if (mode.RadioButton5IsChecked) return TMode::Remove;
  return TMode::Double;
}

// The mode is taken by non-const reference because an automatic run overwrites its flags with the
// mode it chose; the text is copied because the call rewrites it in place.
UString Handled(UStringView text, TLineBreakMode& mode) {
  UString out(text);
  HandleSingleLineBreaks(out, mode, u"<NEWTEXTFILE/>");
  return out;
}

}  // namespace

TEST(HandleSingleLineBreaks, ChosenModesJoinOrDoubleSingleBreaksOnly) {
  // One single CR LF, one paragraph break, the placeholder and a lone CR. Every mode but Keep
  // turns the placeholder into a paragraph break, leaves the paragraph break and the lone CR
  // alone, and changes only the break between a and b.
  const UString text = u"a\r\nb\r\n\r\nc!|!|!d\re";
  struct Case {
    TMode mode;
    UString out;
  };
  const Case cases[] = {
      {TMode::Keep, text},
      {TMode::Remove, u"ab\r\n\r\nc\r\n\r\nd\re"},
      {TMode::Space, u"a b\r\n\r\nc\r\n\r\nd\re"},
      {TMode::Double, u"a\r\n\r\nb\r\n\r\nc\r\n\r\nd\re"},
  };
  for (const Case& c : cases) {
    TLineBreakMode mode = ModeOf(c.mode);
    EXPECT_EQ(Handled(text, mode), c.out) << static_cast<int>(c.mode);
  }
}

TEST(HandleSingleLineBreaks, AutomaticModeDecidesFromLineCountsAndLineEnds) {
  struct Case {
    const char* what;
    UString in;
    TMode chosen;
    UString out;
  };
  const Case cases[] = {
      {"two hard-wrapped paragraphs of six lines: doubled", u"l1\r\nl2\r\n\r\nl3\r\nl4\r\nl5",
       TMode::Double, u"l1\r\n\r\nl2\r\n\r\nl3\r\n\r\nl4\r\n\r\nl5"},
      {"lines separated by empty lines only: unchanged", u"a\r\n\r\nb\r\n\r\nc\r\n\r\nd",
       TMode::Keep, u"a\r\n\r\nb\r\n\r\nc\r\n\r\nd"},
      {"paragraphs whose lines end in punctuation: joined with a space",
       u"One,\r\ntwo.\r\n\r\nThree;\r\nfour\r\n\r\nFive\r\nsix", TMode::Space,
       u"One, two.\r\n\r\nThree; four\r\n\r\nFive six"},
      {"paragraphs whose lines end in letters: joined without a space",
       u"On\r\ne.\r\n\r\nTh\r\nree\r\n\r\nFi\r\nve", TMode::Remove,
       u"One.\r\n\r\nThree\r\n\r\nFive"},
      {"kana ends count like punctuation", u"あ\r\nい\r\n\r\nう\r\nえ\r\n\r\nお\r\nか",
       TMode::Space, u"あ い\r\n\r\nう え\r\n\r\nお か"},
      {"the placeholder becomes a paragraph break also when nothing else changes", u"a!|!|!b",
       TMode::Keep, u"a\r\n\r\nb"},
      {"an empty text stays empty and no mode is chosen", u"", TMode::Double, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh automatic mode for each case, since the previous run replaced the flags with its
    // choice.
    TLineBreakMode mode = ModeOf(TMode::Auto);
    EXPECT_EQ(Handled(c.in, mode), c.out);
    EXPECT_EQ(Chosen(mode), c.chosen);
  }
}

// Keep picked by the user leaves the placeholder as written, while Keep picked by the automatic
// mode turns it into a paragraph break.
TEST(HandleSingleLineBreaks, KeepChosenByTheUserLeavesThePlaceholder) {
  TLineBreakMode mode = ModeOf(TMode::Keep);
  EXPECT_EQ(Handled(u"a!|!|!b", mode), u"a!|!|!b");
}

// A new-text marker line, with or without its group number, keeps its line breaks in the joining
// modes, so the save still finds it as a line of its own.
TEST(HandleSingleLineBreaks, MarkerLinesAreNeverJoined) {
  struct Case {
    const char* what;
    UStringView marker;
    UString in;
    UString removed;
    UString spaced;
  };
  // In both joining modes a line equal to the marker, or the marker followed only by digits, keeps
  // the breaks on both sides. A line with other text after the marker is joined like any other
  // line, and with an empty marker nothing is protected.
  const Case cases[] = {
      {"marker between text and a heading", u"<M>", u"a\r\nb\r\n<M>\r\nI. HEAD\r\nbody\r\nmore",
       u"ab\r\n<M>\r\nI. HEADbodymore", u"a b\r\n<M>\r\nI. HEAD body more"},
      {"group numbers", u"<M>", u"x\r\n<M>1\r\ny\r\n<M>22\r\nz", u"x\r\n<M>1\r\ny\r\n<M>22\r\nz",
       u"x\r\n<M>1\r\ny\r\n<M>22\r\nz"},
      {"at the start and at the end", u"<M>", u"<M>\r\na\r\nb\r\n<M>", u"<M>\r\nab\r\n<M>",
       u"<M>\r\na b\r\n<M>"},
      {"after a paragraph break and after a lone LF", u"<M>", u"a\r\n\r\n<M>\r\nb\n<M>\r\nc",
       u"a\r\n\r\n<M>\r\nb\n<M>\r\nc", u"a\r\n\r\n<M>\r\nb\n<M>\r\nc"},
      {"after a placeholder written in the text", u"<M>", u"a!|!|!<M>\r\nb\r\nc",
       u"a\r\n\r\n<M>\r\nbc", u"a\r\n\r\n<M>\r\nb c"},
      {"a line that only begins with the marker is text", u"<M>", u"<M> I.\r\nb\r\n<M>x\r\nc",
       u"<M> I.b<M>xc", u"<M> I. b <M>x c"},
      {"the other marker", u"#NEWTEXTFILE#", u"a\r\n#NEWTEXTFILE#\r\nb\r\nc",
       u"a\r\n#NEWTEXTFILE#\r\nbc", u"a\r\n#NEWTEXTFILE#\r\nb c"},
      {"no marker given", u"", u"a\r\n<M>\r\nb", u"a<M>b", u"a <M> b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (TMode m : {TMode::Remove, TMode::Space}) {
      UString out = c.in;
      TLineBreakMode mode = ModeOf(m);
      HandleSingleLineBreaks(out, mode, c.marker);
      EXPECT_EQ(out, m == TMode::Remove ? c.removed : c.spaced);
    }
  }
  // Doubling joins nothing: the marker line becomes a paragraph like any other line.
  TLineBreakMode doubling = ModeOf(TMode::Double);
  UString out = u"a\r\n<M>\r\nb";
  HandleSingleLineBreaks(out, doubling, u"<M>");
  EXPECT_EQ(out, u"a\r\n\r\n<M>\r\n\r\nb");
}

}  // namespace singlelinebreaks_test
