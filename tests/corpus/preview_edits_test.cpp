// Cutting around the caret, the plain preview's marker jumps and the identity of clips.
#include <gtest/gtest.h>

#include "corpus/PreviewEdits.h"

namespace preview_edits_test {

TEST(PreviewEdits, CutsKeepTheLinesOnTheirSideOfTheCaret) {
  const std::vector<UString> lines = {u"l0", u"l1", u"l2", u"line3", u"l4"};
  struct TCase {
    int Line, Column;
    const char* Above;  // null: nothing happens
    const char* Below;
  };
  const TCase cases[] = {
      {3, 2, "ne3\nl4", "l0\nl1\nl2\nli"},
      {0, 0, "l0\nl1\nl2\nline3\nl4", ""},
      {4, 2, "", "l0\nl1\nl2\nline3\nl4"},
      {3, 99, "\nl4", "l0\nl1\nl2\nline3"},
      {5, 0, nullptr, nullptr},
      {-1, 0, nullptr, nullptr},
      {0, -1, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Line << "," << c.Column);
    const auto above = CutAboveCaret(lines, c.Line, c.Column);
    const auto below = CutBelowCaret(lines, c.Line, c.Column);
    // These are ASSERTs so that the dereferences below are reached only for cases that expect a
    // result.
    ASSERT_EQ(above.has_value(), c.Above != nullptr);
    ASSERT_EQ(below.has_value(), c.Below != nullptr);
    if (c.Above) {
      EXPECT_EQ(Utf16ToUtf8(*above), c.Above);
    }
    if (c.Below) {
      EXPECT_EQ(Utf16ToUtf8(*below), c.Below);
    }
  }
  EXPECT_FALSE(CutAboveCaret({}, 0, 0).has_value());
}

TEST(PreviewEdits, PlainMarkerJumps) {
  // Markers at 100 and 400, a line feed every 50 characters.
  UString text(600, u'x');
  // Line feeds land at 49, 99, 149 and so on. The two 13-character markers at 100 and 400
  // overwrite none of them, so 99 is the line feed just before the first marker and 399 the one
  // just before the second.
  for (size_t i = 49; i < text.size(); i += 50) text[i] = u'\n';
  const UString marker = u"#NEWTEXTFILE#";
  text.replace(100, marker.size(), marker);
  text.replace(400, marker.size(), marker);
  struct TCase {
    bool Next;
    int From;
    int Caret;   // -1: no jump
    int Scroll;  // -1: none
  };
  // Going back from 125 finds nothing, since the marker at 100 ends at 113, but from 126 the jump
  // reaches 100, and from 426 it reaches 400. Going forward from the last marker finds nothing.
  const TCase cases[] = {
      {true, 0, 100, 399},    {true, 100, 400, -1}, {true, 400, -1, -1},   {false, 410, 100, 49},
      {false, 426, 400, 199}, {false, 125, -1, -1}, {false, 126, 100, 49},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Next << " from " << c.From);
    const auto jump =
        c.Next ? NextMarkerJump(text, marker, c.From) : PreviousMarkerJump(text, marker, c.From);
    ASSERT_EQ(jump.has_value(), c.Caret >= 0);
    if (!jump) continue;
    EXPECT_EQ(jump->Caret, c.Caret);
    EXPECT_EQ(jump->Scroll.value_or(-1), c.Scroll);
  }
  // A marker at the very start is not a "next" one.
  EXPECT_FALSE(NextMarkerJump(marker + u"abc", marker, -1).has_value());
}

TEST(PreviewEdits, ClipsDifferingAfterTheShownPartAreTwoClips) {
  // A head exactly kClipPreviewLength long makes the clips differ only past the shown part, yet
  // their identities still differ. The "ab" and "ba" case shows that order counts.
  const UString head(kClipPreviewLength, u'a');
  EXPECT_NE(IdentifyClip(head + u"one"), IdentifyClip(head + u"two"));
  EXPECT_EQ(IdentifyClip(head + u"one"), IdentifyClip(head + u"one"));
  EXPECT_NE(IdentifyClip(u"ab"), IdentifyClip(u"ba"));
}

}  // namespace preview_edits_test
