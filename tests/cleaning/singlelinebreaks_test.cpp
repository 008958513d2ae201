#include <gtest/gtest.h>

#include "cleaning/SingleLineBreaks.h"

namespace {

enum class TMode { Keep, Remove, Space, Auto, Double };

TLineBreakMode ModeOf(TMode m) {
  TLineBreakMode mode;
  mode.RadioButton4IsChecked = m == TMode::Keep;
  mode.RadioButton5IsChecked = m == TMode::Remove;
  mode.RadioButton7IsChecked = m == TMode::Space;
  mode.RadioButton14IsChecked = m == TMode::Auto;
  return mode;
}

TMode Chosen(const TLineBreakMode& mode) {
  if (mode.RadioButton4IsChecked) return TMode::Keep;
  if (mode.RadioButton7IsChecked) return TMode::Space;
  if (mode.RadioButton5IsChecked) return TMode::Remove;
  return TMode::Double;
}

UString Handled(UStringView text, TLineBreakMode& mode) {
  UString out(text);
  HandleSingleLineBreaks(out, mode);
  return out;
}

}  // namespace

TEST(HandleSingleLineBreaks, ChosenModesJoinOrDoubleSingleBreaksOnly) {
  const UString text = u"a\r\nb\r\n\r\nc!|!|!d\re";
  struct Case { TMode mode; UString out; };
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
      {"two hard-wrapped paragraphs of six lines: doubled",
       u"l1\r\nl2\r\n\r\nl3\r\nl4\r\nl5", TMode::Double,
       u"l1\r\n\r\nl2\r\n\r\nl3\r\n\r\nl4\r\n\r\nl5"},
      {"lines separated by empty lines only: unchanged",
       u"a\r\n\r\nb\r\n\r\nc\r\n\r\nd", TMode::Keep, u"a\r\n\r\nb\r\n\r\nc\r\n\r\nd"},
      {"paragraphs whose lines end in punctuation: joined with a space",
       u"One,\r\ntwo.\r\n\r\nThree;\r\nfour\r\n\r\nFive\r\nsix", TMode::Space,
       u"One, two.\r\n\r\nThree; four\r\n\r\nFive six"},
      {"paragraphs whose lines end in letters: joined without a space",
       u"On\r\ne.\r\n\r\nTh\r\nree\r\n\r\nFi\r\nve", TMode::Remove,
       u"One.\r\n\r\nThree\r\n\r\nFive"},
      {"kana ends count like punctuation",
       u"あ\r\nい\r\n\r\nう\r\nえ\r\n\r\nお\r\nか", TMode::Space,
       u"あ い\r\n\r\nう え\r\n\r\nお か"},
      {"the placeholder becomes a paragraph break also when nothing else changes",
       u"a!|!|!b", TMode::Keep, u"a\r\n\r\nb"},
      {"an empty text stays empty and no mode is chosen", u"", TMode::Double, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLineBreakMode mode = ModeOf(TMode::Auto);
    EXPECT_EQ(Handled(c.in, mode), c.out);
    EXPECT_EQ(Chosen(mode), c.chosen);
  }
}

TEST(HandleSingleLineBreaks, KeepChosenByTheUserLeavesThePlaceholder) {
  TLineBreakMode mode = ModeOf(TMode::Keep);
  EXPECT_EQ(Handled(u"a!|!|!b", mode), u"a!|!|!b");
}
