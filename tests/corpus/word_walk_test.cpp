// The Word walk read as the walk input comes (TWordWalk) against the same input's parts built into
// trees and walked (AddWordLines, ReaderNotice), on small sequences of elements and text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "tests/corpus/WalkCalls.h"

namespace word_walk_test {

namespace {

using walk_calls::TLines;

// Writes `script` to `input`: "<tag>" or "<tag.cls>" opens an element ("body", "notice" and
// "break" stand for the reader's classes), "</>" closes the one open last, "|" ends a part, and
// anything else is text.
void Write(const std::vector<std::u16string>& script, TWalkInput& input) {
  // Items are handled one by one in script order, so the calls on `input` follow the script
  // exactly; "|" and "</>" are tested before the tag form because "</>" (three units, starting
  // with '<' and ending with '>') would otherwise open an element named "/".
  for (const std::u16string& item : script) {
    if (item == u"|") {
      input.EndPart();
    } else if (item == u"</>") {
      input.Close();
    } else if (item.size() > 2 && item.front() == u'<' && item.back() == u'>') {
      const std::u16string inner = item.substr(1, item.size() - 2);
      const size_t dot = inner.find(u'.');
      // For "<div.body>" inner is "div.body", dot is 3 and cls is "body"; for "<div>" dot is npos,
      // cls stays empty and substr(0, npos) below gives the whole "div" as the tag.
      std::u16string cls = dot == std::u16string::npos ? u"" : inner.substr(dot + 1);
      // Only these three short names are swapped for the reader's class constants; any other class
      // is passed as written, so "<p.x>" opens "p" with class "x".
      if (cls == u"body") cls = reader_markup::kWordBodyClass;
      else if (cls == u"notice") cls = reader_markup::kReaderNoticeClass;
      else if (cls == u"break") cls = reader_markup::kPageBreakClass;
      input.Open(inner.substr(0, dot), cls, {});
    } else {
      // Text goes on unchanged, empty strings and runs of spaces or no-break spaces included, so
      // the cases can test how blank text is treated.
      input.Text(item);
    }
  }
}

using walk_calls::TWalked;

// What `give` writes, walked through the parts' trees and as it comes.
TWalked ThroughTrees(const std::function<void(TWalkInput&)>& give) {
  // `lines` gathers over every part handed to the callback and is turned into the result only once
  // the whole script has been written.
  TWordLines lines;
  UString notice;
  // For each part handed over, its lines are appended; the notice is replaced only by a non-empty
  // one, so a later part whose ReaderNotice is empty leaves the earlier notice in place.
  TWalkTree tree([&](const THtDocument& part) {
    AddWordLines(part, lines);
    if (UString given = ReaderNotice(part); !given.empty()) notice = std::move(given);
  });
  // The tree is itself the TWalkInput; parts reach the callback as the script ends them, and the
  // last case expects a part that is never ended to add nothing.
  give(tree);
  return {TakeWordLines(std::move(lines)), notice};
}

// The same writing is fed straight to a TWordWalk, and its lines and notice are read only after
// the script is done.
TWalked AsItComes(const std::function<void(TWalkInput&)>& give) {
  TWordWalk walk;
  give(walk);
  UString notice = walk.Notice();
  return {walk.TakeLines(), std::move(notice)};
}

// The lambda holds `script` by reference, so the vector must outlive every call of the returned
// function; in the tests it is a case's Script or a local vector alive for the whole check.
std::function<void(TWalkInput&)> Writing(const std::vector<std::u16string>& script) {
  return [&script](TWalkInput& input) { Write(script, input); };
}

}  // namespace

TEST(WordWalk, ReadAsItComesGivesWhatThePartsTreesGive) {
  // A single U+00A0 unit; the body case puts it after "more" and expects the line "own textmore",
  // with nothing of it kept.
  const UString nbsp(1, 0x00A0);
  struct TCase {
    const char* What;
    std::vector<std::u16string> Script;
    TLines Expected;
    UString Notice;
  };
  // Each paragraph's line in Expected is followed by an empty string; in the first case the li
  // holds "t", a span "w" and "o", which gather into the one line "two".
  const std::vector<TCase> cases = {
      {"paragraphs in order, the paragraph mark left out, blank ones giving nothing",
       {u"<div.body>", u"<div>", u"one", u"\u00A0", u"</>", u"<p>", u" \u00A0", u"</>", u"<li>",
        u"t", u"<span>", u"w", u"</>", u"o", u"</>", u"</>", u"|"},
       {u"one", u"", u"two", u""},
       {}},
      {"a paragraph holding another gives its whole text first",
       {u"<div.body>", u"<div>", u"outer ", u"<td>", u"inner", u"</>", u"end", u"</>", u"<h2>",
        u"head", u"</>", u"</>", u"|"},
       {u"outer end", u"", u"inner", u"", u"head", u""},
       {}},
      {"paragraphs nested three deep, the innermost blank",
       {u"<div.body>", u"<p>", u"a", u"<li>", u"b", u"<td>", u" ", u"</>", u"c", u"</>", u"d",
        u"</>", u"</>", u"|"},
       {u"ad", u"", u"bc", u""},
       {}},
      {"a line break is a space; a page break a gap between words only",
       {u"<div.body>",  u"<div>",       u"a",           u"<br>",       u"</>",
        u"b",           u"<div.break>", u"</>",         u"c",          u"<span.break>",
        u"x",           u"</>",         u" d",          u"<br.break>", u"</>",
        u"</>",         u"<div>",       u"<div.break>", u"</>",        u"e",
        u"<div.break>", u"</>",         u"</>",         u"</>",        u"|"},
       {u"a b c d", u"", u"e", u""},
       {}},
      {"a gap waits for the paragraph's own next text, not a nested paragraph's",
       {u"<div.body>", u"<div>", u"a", u"<span.break>", u"</>", u"<p>", u"z", u"</>", u"", u"b",
        u"</>", u"</>", u"|"},
       {u"a b", u"", u"z", u""},
       {}},
      {"a paragraph inside a break element still gives its line",
       {u"<div.body>", u"<div>", u"a", u"<span.break>", u"<p>", u"in", u"</>", u"</>", u"</>",
        u"</>", u"|"},
       {u"a", u"", u"in", u""},
       {}},
      {"a notice gives no line, nor anything inside it; the first that tells of a part counts",
       {u"<div.body>", u"<div>",        u"a",   u"<div.notice>", u"<p>", u"n1",
        u"</>",        u"</>",          u"</>", u"</>",          u"|",   u"<div.notice>",
        u"</>",        u"<div.notice>", u"n2",  u"<div.notice>", u"n3",  u"</>",
        u"</>",        u"<div.notice>", u"n4",  u"</>",          u"|",   u"<div>",
        u"b",          u"</>",          u"|"},
       {u"a", u"", u"b", u""},
       u"n2n3"},
      {"the body's own text gathers over parts, its line where it began",
       {u"<div>", u"front", u"</>",          u"|",   u"<div.body>", u"own ",       u"<div>",
        u"p1",    u"</>",   u"text",         u"</>", u"|",          u"<div.body>", u"<div>",
        u"p2",    u"</>",   u"<span.break>", u"</>", u"more",       nbsp,          u"|",
        u"<div>", u"back",  u"</>",          u"|"},
       {u"front", u"", u"own textmore", u"", u"p1", u"", u"p2", u"", u"back", u""},
       {}},
      {"a body inside a paragraph and a body inside a body",
       {u"<p>", u"x", u"<div.body>", u"b1", u"<div.body>", u"b2", u"</>", u"b3", u"</>", u"</>",
        u"<p>", u"y", u"</>", u"|"},
       {u"x", u"", u"b1b3b2", u"", u"y", u""},
       {}},
      {"a blank body gives no line",
       {u"<div.body>", u" ", u"<div>", u"a", u"</>", u"</>", u"|"},
       {u"a", u""},
       {}},
      {"elements left open end with their part; closing more than is open does nothing",
       {u"</>", u"top", u"<div.body>", u"<div>", u"a", u"<span>", u"b", u"|", u"</>", u"<div>",
        u"c", u"</>", u"|"},
       {u"ab", u"", u"c", u""},
       {}},
      {"a part that never ends gives nothing",
       {u"<div>", u"kept", u"</>", u"|", u"<div.body>", u"lost", u"<div>", u"gone", u"</>",
        u"<div.notice>", u"not told", u"</>"},
       {u"kept", u""},
       {}},
  };
  // Each case is checked both ways: the walk must equal the trees and also the written
  // expectation, so a fault shared by both paths still fails.
  for (const TCase& c : cases) {
    // Writing is called once for each path; both lambdas read c.Script, which lives through this
    // iteration.
    const TWalked trees = ThroughTrees(Writing(c.Script)), walked = AsItComes(Writing(c.Script));
    EXPECT_EQ(walked.Lines, trees.Lines) << c.What;
    EXPECT_EQ(walked.Notice, trees.Notice) << c.What;
    EXPECT_EQ(walked.Lines, c.Expected) << c.What;
    EXPECT_EQ(walked.Notice, c.Notice) << c.What;
  }
}

// The walk charges the output budget for what a tree of its input would hold: a reading cut by
// the budget stops where it stopped with the tree.
TEST(WordWalk, ChargesTheOutputBudgetAsATreeOfItsInput) {
  // One paragraph and a line break under the body, so the tree has something to charge and byTree
  // must be above zero.
  const std::vector<std::u16string> script = {u"<div.body>", u"<div>", u"text", u"</>",
                                              u"<br>",       u"</>",   u"|"};
  // The limit 1 << 20 is 1,048,576; the scope sits in its own braces so it has ended before Used
  // is read.
  auto used = [&](TWalkInput& input) {
    TOutputBudget budget(1 << 20);
    {
      TOutputBudgetScope scope(budget);
      Write(script, input);
    }
    return budget.Used();
  };
  // The callback does nothing: only the charges made while building matter here.
  TWalkTree tree([](const THtDocument&) {});
  TWordWalk walk;
  const int64_t byTree = used(tree);
  EXPECT_GT(byTree, 0);
  // The two amounts must match exactly, not merely both be non-zero.
  EXPECT_EQ(used(walk), byTree);
}

// Cut by the budget at any of its charges (an element, its class, its text, a part's next tree),
// the walk gives what the parts' trees give when the reader then ends its part and tells of the
// cut.
TEST(WordWalk, BudgetCutsWhereTheTreeIsCut) {
  // Two body parts holding breaks and nested paragraphs, so that cuts can fall at many different
  // charges.
  const std::vector<std::u16string> script = {
      u"<div.body>", u"<p>",   u"one", u"<span.break>", u"</>", u"two",        u"</>",
      u"<h1>",       u"three", u"</>", u"</>",          u"|",   u"<div.body>", u"<li>",
      u"four",       u"<br>",  u"</>", u"five",         u"</>", u"</>",        u"|"};
  // After any cut the reader ends the part it was in, then gives a part holding only the notice
  // "cut".
  const std::vector<std::u16string> ending = {u"|", u"<div.notice>", u"cut", u"</>", u"|"};
  // The scope lives inside the try block, so it is destroyed before the catch and `ending` is
  // written outside the budget's scope whether or not a cut happened.
  auto within = [&](int64_t limit, TWalkInput& input) {
    TOutputBudget budget(limit);
    try {
      TOutputBudgetScope scope(budget);
      Write(script, input);
    } catch (const EOutputSpent&) {
    }
    Write(ending, input);
  };
  // The whole script's charge, measured once through a tree with a large budget.
  int64_t whole = 0;
  {
    TOutputBudget budget(1 << 20);
    TOutputBudgetScope scope(budget);
    TWalkTree tree([](const THtDocument&) {});
    Write(script, tree);
    whole = budget.Used();
  }
  // limit runs from 0, a cut at the first charge, through whole + 1, no cut at all, so each
  // possible cut point is tried.
  for (int64_t limit = 0; limit <= whole + 1; ++limit) {
    SCOPED_TRACE(limit);
    // Each path makes its own budget of `limit` inside `within`, so both are cut at the same
    // amount but independently.
    const auto give = [&](TWalkInput& input) { within(limit, input); };
    const TWalked trees = ThroughTrees(give), walked = AsItComes(give);
    EXPECT_EQ(walked.Lines, trees.Lines);
    EXPECT_EQ(walked.Notice, trees.Notice);
  }
}

}  // namespace word_walk_test
