// The RTF walk read from the walk input as it comes (TRtfWalk) against the RTF walk of the tree
// the same input builds a part at a time (TWalkTree, WalkRtfOutput, ReaderNotice): small event
// sequences an RTF reader could write.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "tests/corpus/WalkCalls.h"

namespace rtf_walk_test {

namespace {

using reader_markup::kPageBreakClass;
using reader_markup::kReaderNoticeClass;
using walk_calls::TLines;
using walk_calls::TWalked;

using walk_calls::Give;
using walk_calls::GiveWithin;
using walk_calls::TCall;

// As item loading walked RTF before it read it as it comes: a tree a part at a time, the first
// notice kept.
struct TTreeWalk {
  TWalked Walked;
  TWalkTree Tree;
  explicit TTreeWalk(size_t blocksPerPart)
      : Tree(
            [this](const THtDocument& part) {
              for (UString& line : WalkRtfOutput(part)) Walked.Lines.push_back(std::move(line));
              if (Walked.Notice.empty()) Walked.Notice = ReaderNotice(part);
            },
            blocksPerPart) {}
};

TWalked TreeWalk(const std::vector<TCall>& calls, size_t blocksPerPart) {
  TTreeWalk walk(blocksPerPart);
  Give(calls, walk.Tree);
  return std::move(walk.Walked);
}

TWalked StreamWalk(const std::vector<TCall>& calls, size_t blocksPerPart) {
  TRtfWalk walk(blocksPerPart);
  Give(calls, walk);
  UString notice = walk.Notice();
  return {walk.TakeLines(), std::move(notice)};
}

constexpr char16_t kNbsp[] = u"\u00A0";

struct TCase {
  const char* What;
  std::vector<TCall> Calls;
  TLines Expected;
  UString Notice = {};
  size_t BlocksPerPart = 0;
};

TEST(RtfWalk, StreamReadsWhatTheTreeReads) {
  // Each case's calls in the order given, several to a line.
  // clang-format off
  const TCase cases[] = {
      {"a paragraph nested in a list item: the outer line first, each with its own text",
       {{'<', u"li"}, {'t', u"outer "}, {'<', u"p"}, {'t', u"inner"}, {'>'}, {'t', u"end"}, {'>'},
        {'<', u"p"}, {'t', u"next"}, {'>'}, {'|'}},
       {u"outer end", u"", u"inner", u"", u"next", u""}},
      {"texts over several calls and inline elements are the paragraph's",
       {{'<', u"div"}, {'<', u"p"}, {'t', u"wo"}, {'t', u""}, {'t', u"rd"}, {'<', u"span"},
        {'t', u"s"}, {'>'}, {'>'}, {'t', u"outside"}, {'>'}, {'|'}},
       {u"words", u""}},
      {"a line break is a space, its content read",
       {{'<', u"p"}, {'t', u"a"}, {'<', u"br"}, {'>'}, {'t', u"b"}, {'<', u"br"}, {'t', u"c"},
        {'>'}, {'<', u"br"}, {'>'}, {'>'}, {'|'}},
       {u"a b c ", u""}},
      {"a page break is a gap between words only, its own text left out",
       {{'<', u"p"}, {'<', u"span", kPageBreakClass}, {'t', u"x"}, {'>'}, {'t', u"a"},
        {'<', u"br", kPageBreakClass}, {'>'}, {'<', u"b"}, {'t', u"b"}, {'>'},
        {'<', u"span", kPageBreakClass}, {'>'}, {'t', u" c"}, {'<', u"span", kPageBreakClass},
        {'>'}, {'t', u""}, {'<', u"br"}, {'>'}, {'t', u"d"}, {'<', u"div", kPageBreakClass},
        {'>'}, {'>'}, {'|'}},
       {u"a b c d", u""}},
      {"a paragraph inside a page break is a line; a break that is a paragraph is both",
       {{'<', u"p"}, {'t', u"a"}, {'<', u"div", kPageBreakClass}, {'<', u"p"}, {'t', u"in"},
        {'>'}, {'t', u"lost"}, {'>'}, {'t', u"b"}, {'<', u"p", kPageBreakClass}, {'t', u"own"},
        {'>'}, {'t', u"c"}, {'>'}, {'|'}},
       {u"a b c", u"", u"in", u"", u"own", u""}},
      {"a lone no-break space gives nothing, an empty paragraph an empty line",
       {{'<', u"p"}, {'t', kNbsp}, {'>'}, {'<', u"p"}, {'>'}, {'<', u"li"}, {'t', kNbsp},
        {'t', kNbsp}, {'>'}, {'<', u"p"}, {'<', u"span"}, {'t', kNbsp}, {'>'}, {'>'}, {'|'}},
       {u"", u"", u"\u00A0\u00A0", u""}},
      {"the notice is the first with text; its paragraphs are lines",
       {{'<', u"div", kReaderNoticeClass}, {'>'}, {'<', u"p"}, {'t', u"one"}, {'>'}, {'|'},
        {'<', u"div", kReaderNoticeClass}, {'<', u"div", kReaderNoticeClass}, {'>'}, {'<', u"p"},
        {'t', u"told"}, {'>'}, {'t', u" more"}, {'>'}, {'<', u"div", kReaderNoticeClass},
        {'t', u"later"}, {'>'}, {'|'}, {'<', u"div", kReaderNoticeClass}, {'t', u"last"}, {'>'},
        {'|'}},
       {u"one", u"", u"told", u""},
       u"told more"},
      {"a part ends what is open; what follows the last part is never read",
       {{'<', u"p"}, {'t', u"cut"}, {'<', u"p"}, {'t', u"in"}, {'|'}, {'t', u"lost"}, {'>'},
        {'<', u"p"}, {'t', u"kept"}, {'>'}, {'|'}, {'<', u"p"}, {'t', u"never"}, {'>'},
        {'<', u"div", kReaderNoticeClass}, {'t', u"unread"}, {'>'}},
       {u"cut", u"", u"in", u"", u"kept", u""}},
      {"blocks end a part at the top level only, text there counted once",
       {{'<', u"p"}, {'t', u"a"}, {'>'}, {'t', u"x"}, {'>'}, {'t', u"y"}, {'<', u"div"},
        {'<', u"p"}, {'t', u"b"}, {'>'}, {'<', u"p"}, {'t', u"c"}, {'>'}, {'>'}, {'<', u"p"},
        {'t', u"d"}, {'>'}, {'<', u"p"}, {'t', u"gone"}, {'>'}},
       {u"a", u"", u"b", u"", u"c", u""},
       {},
       3},
  };
  // clang-format on
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TWalked tree = TreeWalk(c.Calls, c.BlocksPerPart);
    EXPECT_EQ(tree.Lines, c.Expected);
    EXPECT_EQ(tree.Notice, c.Notice);
    EXPECT_EQ(StreamWalk(c.Calls, c.BlocksPerPart), tree);
  }
}

// The walk charges the output budget for what a tree of its input would hold, so that a reading
// is cut where it was cut with the tree: at every charge, an element's class or id, a part's
// next tree.
TEST(RtfWalk, BudgetCutsWhereTheTreeIsCut) {
  // clang-format off
  const std::vector<TCall> calls = {
      {'<', u"p", kPageBreakClass}, {'t', u"a"}, {'<', u"span", kPageBreakClass}, {'>'},
      {'t', u"b"}, {'>'}, {'<', u"li"}, {'t', u"c"}, {'<', u"br"}, {'>'}, {'>'},
      {'<', u"div", kReaderNoticeClass}, {'>'}, {'<', u"p"}, {'t', u"d"}, {'>'}, {'t', u"e"},
      {'<', u"p"}, {'<', u"p"}, {'t', u"f"}, {'>'}, {'>'}, {'|'}, {'<', u"p"}, {'t', u"g"}, {'>'}};
  // clang-format on
  int64_t whole = 0;
  {
    TTreeWalk walk(2);
    TOutputBudget budget(1 << 20);
    TOutputBudgetScope scope(budget);
    Give(calls, walk.Tree);
    whole = budget.Used();
  }
  for (int64_t limit = 0; limit <= whole + 1; ++limit) {
    SCOPED_TRACE(limit);
    TTreeWalk tree(2);
    GiveWithin(calls, limit, tree.Tree);
    TRtfWalk walk(2);
    GiveWithin(calls, limit, walk);
    UString notice = walk.Notice();
    EXPECT_EQ((TWalked{walk.TakeLines(), std::move(notice)}), tree.Walked);
  }
}

}  // namespace

}  // namespace rtf_walk_test
