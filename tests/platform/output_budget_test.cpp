// The output budget as the readers meet it through their output buffer: of what does not fit, what
// does is written, the budget stays spent, one more allowance closes the output, and a document
// read inside another's output charges the outer budget.
#include <gtest/gtest.h>

#include "platform/FastString.h"
#include "platform/OutputBudget.h"

namespace output_budget_test {

TEST(OutputBudget, AnAppendIsWrittenAsFarAsItFitsAndTheBudgetStaysSpent) {
  TOutputBudget budget(12);
  TOutputBudgetScope scope(budget);
  TFastString out;
  out.Append(u"<p>").AppendHTMLEncoded(u"a&b");
  EXPECT_EQ(out.Str(), u"<p>a&amp;b");
  // Encoded, the text needs more room than it has characters: what fits of the encoding stays.
  EXPECT_THROW(out.AppendHTMLEncoded(u"<<"), EOutputSpent);
  EXPECT_EQ(out.Str(), u"<p>a&amp;b&l");
  EXPECT_TRUE(budget.Cut());
  // Spent, it refuses even what would have fitted before.
  EXPECT_THROW(out.Append(u'x'), EOutputSpent);
  EXPECT_THROW(out.AppendAscii("x"), EOutputSpent);
  EXPECT_EQ(out.Length(), 12u);
  // One more allowance for what closes the output, and no other; a surrogate pair is not split.
  EXPECT_TRUE(budget.BeginClosing());
  out.Append(u"</p>");
  EXPECT_THROW(out.Append(u"0123456😀"), EOutputSpent);
  EXPECT_FALSE(budget.BeginClosing());
  EXPECT_EQ(out.Str(), u"<p>a&amp;b&l</p>0123456");
}

TEST(OutputBudget, OnlyTheOutermostReadingIsChargedAndUnchargedWorkIsFree) {
  TOutputBudget outer(100), inner(5);
  TFastString free;
  free.Append(u"nothing charges this");
  {
    TOutputBudgetScope first(outer);
    TOutputBudgetScope nested(inner);
    TFastString out;
    out.Append(u"0123456789");
    {
      TUnchargedOutput moving;
      out.Append(u"handed over");
    }
    out.Append(u"0123456789");
  }
  EXPECT_EQ(outer.Used(), 20);
  EXPECT_EQ(inner.Used(), 0);
  EXPECT_EQ(TOutputBudgetScope::Current(), nullptr);
}

}  // namespace output_budget_test
