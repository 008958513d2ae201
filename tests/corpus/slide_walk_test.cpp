// The slide walk read from the walk input as it comes (TSlideWalk) against the slide walk of the
// tree the same input builds (TWalkTree, WalkSlideOutput, ReaderNotice): small event sequences a
// presentation reader could write.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "tests/corpus/WalkCalls.h"

namespace slide_walk_test {

namespace {

using walk_calls::TLines;
using walk_calls::TWalked;

using walk_calls::Give;
using walk_calls::GiveWithin;
using walk_calls::TCall;

// As item loading walked the slides before it read them as they come: a tree a part at a time.
TWalked TreeWalk(const std::vector<TCall>& calls) {
  TWalked walked;
  TWalkTree tree([&walked](const THtDocument& part) {
    for (UString& line : WalkSlideOutput(part)) walked.Lines.push_back(std::move(line));
    if (UString given = ReaderNotice(part); !given.empty()) walked.Notice = std::move(given);
  });
  Give(calls, tree);
  return walked;
}

TWalked StreamWalk(const std::vector<TCall>& calls) {
  TSlideWalk walk;
  Give(calls, walk);
  return {walk.TakeLines(), walk.TakeNotice()};
}

constexpr char16_t kNbsp[] = u"\u00A0";

struct TCase {
  const char* What;
  std::vector<TCall> Calls;
  TLines Expected;
  UString Notice = {};
};

TEST(SlideWalk, StreamReadsWhatTheTreeReads) {
  // Each case's calls in the order given, several to a line.
  // clang-format off
  const TCase cases[] = {
      {"blocks keep texts apart, inline elements do not",
       {{'<', u"div", u"slide part"}, {'t', u"\n"}, {'<', u"p"}, {'t', u"Hello"}, {'>'},
        {'<', u"p"}, {'<', u"span"}, {'t', u"wor"}, {'>'}, {'t', u"ld"}, {'>'}, {'>'}, {'|'}},
       {u" Hello world", u""}},
      {"a div that is no slide is not entered, a slide under another element is",
       {{'<', u"div", u"note"}, {'<', u"div", u"slide"}, {'t', u"hidden"}, {'>'}, {'>'},
        {'<', u"span"}, {'<', u"div", u"slide x"}, {'<', u"div", u"slide"}, {'t', u"a"}, {'>'},
        {'t', u"b"}, {'>'}, {'>'}, {'|'}},
       {u"a b", u""}},
      {"a lone no-break space separates",
       {{'<', u"div", u"slide"}, {'t', u"a"}, {'<', u"span"}, {'t', kNbsp}, {'t', u""}, {'>'},
        {'t', u"b"}, {'>'}, {'|'}},
       {u"a b", u""}},
      {"a no-break space given before more text is text of its node",
       {{'<', u"div", u"slide"}, {'<', u"p"}, {'t', u"a"}, {'>'}, {'<', u"span"}, {'t', kNbsp},
        {'t', u"b"}, {'>'}, {'t', u"c"}, {'t', kNbsp}, {'>'}, {'|'}},
       {u"a \u00A0bc\u00A0", u""}},
      {"a picture's labels run together, the picture stands apart",
       {{'<', u"div", u"slide"}, {'t', u"Label"}, {'<', u"svg"}, {'<', u"text"}, {'t', u"x"},
        {'>'}, {'<', u"text"}, {'t', u"y"}, {'>'}, {'>'}, {'t', u"after"}, {'>'}, {'|'}},
       {u"Label xy after", u""}},
      {"line ends and tabs are blanks, no blank is added beside one",
       {{'<', u"div", u"slide"}, {'<', u"h1"}, {'t', u"a\r\n"}, {'>'}, {'t', u"b\tc"}, {'<', u"br"},
        {'>'}, {'t', u" d"}, {'>'}, {'|'}},
       {u"a  b c d", u""}},
      {"blank slides give nothing",
       {{'<', u"div", u"slide"}, {'t', u"\n"}, {'<', u"p"}, {'t', kNbsp}, {'>'}, {'>'},
        {'<', u"div", u"slide"}, {'>'}, {'|'}, {'<', u"div", u"slide"}, {'t', u"two"}, {'>'},
        {'|'}},
       {u"two", u""}},
      {"a slide cut short ends with its part",
       {{'<', u"div", u"slide"}, {'<', u"p"}, {'t', u"cut"}, {'|'}, {'>'},
        {'<', u"div", u"slide"}, {'t', u"next"}, {'|'}},
       {u"cut", u"", u"next", u""}},
      {"the notice is no line; the first with text in a part, the last part's kept",
       {{'<', u"div", u"slide"}, {'t', u"one"}, {'<', u"div", reader_markup::kReaderNoticeClass}, {'>'}, {'>'},
        {'|'}, {'<', u"div", reader_markup::kReaderNoticeClass}, {'t', u"first"}, {'>'}, {'|'},
        {'<', u"div", reader_markup::kReaderNoticeClass}, {'<', u"p"}, {'>'}, {'>'},
        {'<', u"div", reader_markup::kReaderNoticeClass}, {'t', u"2 slides "}, {'<', u"b"}, {'t', u"not read"},
        {'>'}, {'>'}, {'<', u"div", reader_markup::kReaderNoticeClass}, {'t', u"later"}, {'>'}, {'|'},
        {'<', u"div", u"slide"}, {'t', u"three"}, {'>'}, {'|'}},
       {u"one", u"", u"three", u""},
       u"2 slides not read"},
  };
  // clang-format on
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TWalked tree = TreeWalk(c.Calls);
    const TWalked stream = StreamWalk(c.Calls);
    EXPECT_EQ(tree.Lines, c.Expected);
    EXPECT_EQ(tree.Notice, c.Notice);
    EXPECT_EQ(stream.Lines, tree.Lines);
    EXPECT_EQ(stream.Notice, tree.Notice);
  }
}

// The walk charges the output budget for what a tree of its input would hold, so that a reading
// is cut where it was cut with the tree: at every charge, an element's class or id, a part's
// next tree.
TEST(SlideWalk, BudgetCutsWhereTheTreeIsCut) {
  // clang-format off
  const std::vector<TCall> calls = {
      {'<', u"div", u"slide one"}, {'<', u"p"}, {'t', u"a"}, {'>'}, {'<', u"span", u"x"},
      {'t', u"b"}, {'>'}, {'>'}, {'|'},
      {'<', u"div", reader_markup::kReaderNoticeClass}, {'t', u"told"}, {'>'},
      {'<', u"div", u"slide two"}, {'t', u"c"}, {'<', u"br"}, {'>'}, {'t', kNbsp}, {'t', u"d"},
      {'>'}, {'|'}, {'<', u"div", u"slide three"}, {'t', u"e"}, {'>'}, {'|'}};
  // clang-format on
  int64_t whole = 0;
  {
    TOutputBudget budget(1 << 20);
    TOutputBudgetScope scope(budget);
    TreeWalk(calls);
    whole = budget.Used();
  }
  for (int64_t limit = 0; limit <= whole + 1; ++limit) {
    SCOPED_TRACE(limit);
    TWalked tree;
    TWalkTree trees([&tree](const THtDocument& part) {
      for (UString& line : WalkSlideOutput(part)) tree.Lines.push_back(std::move(line));
      if (UString given = ReaderNotice(part); !given.empty()) tree.Notice = std::move(given);
    });
    GiveWithin(calls, limit, trees);
    TSlideWalk walk;
    GiveWithin(calls, limit, walk);
    EXPECT_EQ(walk.TakeLines(), tree.Lines);
    EXPECT_EQ(walk.TakeNotice(), tree.Notice);
  }
}

}  // namespace

}  // namespace slide_walk_test
