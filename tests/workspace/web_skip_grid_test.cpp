// The Web Skip grid: checked rows block their lines only for their own domain and only while
// checked; captured lines keep the list free of duplicates.
#include <gtest/gtest.h>

#include "corpus/PageText.h"
#include "platform/TextLines.h"
#include "workspace/GridModel.h"
#include "workspace/WebSkipGrid.h"

namespace web_skip_grid_test {

namespace {

std::vector<std::string> Utf8(const std::vector<UString>& lines) {
  std::vector<std::string> out;
  for (const UString& line : lines) out.push_back(Utf16ToUtf8(line));
  return out;
}

}  // namespace

TEST(WebSkipList, CheckedRowsBlockTheirDomainOnly) {
  TGridModel grid;
  grid.SetColumnCount(3);
  grid.SetRowCount(1);
  const UString page = u"<h1>Title here</h1><p>Subscribe now</p><p>Body text</p>";
  EXPECT_EQ(AddWebSkipLines(grid, u"example.org/",
                            {u"  Subscribe now ", u"Subscribe now", u"short", u"Body text"}),
            2);
  ASSERT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Text(2, 1), "Subscribe now");
  EXPECT_TRUE(grid.Checked(0, 1));
  ToggleWebSkipRows(grid, 2, 2);  // "Body text" no longer blocks

  auto lines = [&](const char16_t* domain) {
    return Utf8(ExtractPageText(page, domain, ReadWebSkipList(grid)).Lines);
  };
  const std::vector<std::string> all = {"<h1>Title here</h1>", "", "Subscribe now", "",
                                        "Body text",           ""};
  EXPECT_EQ(lines(u"other.org/"), all);
  EXPECT_EQ(lines(u"example.org/"),
            (std::vector<std::string>{"<h1>Title here</h1>", "", "Body text", ""}));

  // Capturing the same page again adds nothing; toggling at the header does nothing.
  EXPECT_EQ(AddWebSkipLines(grid, u"example.org/", {u"Subscribe now", u"Body text"}), 0);
  ToggleWebSkipRows(grid, 0, 1);
  EXPECT_TRUE(grid.Checked(0, 1));
  ToggleWebSkipRows(grid, 1, 1);
  EXPECT_EQ(lines(u"example.org/"), all);

  // Rows with an empty check cell count as unchecked and go with the others.
  grid.AddRow();
  grid.SetText(1, 3, "example.org/");
  grid.SetText(2, 3, "Imported line");
  ToggleWebSkipRows(grid, 1, 1);
  DeleteUncheckedWebSkipRows(grid);
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Text(2, 1), "Subscribe now");
}

TEST(WebSkipList, CapturedLinesOfATextThatSpansLinesBlockItLineByLine) {
  // A paragraph written over two lines in the page's source is captured, as the intake buffer
  // holds it, as two rows; on the next page of the site both lines are blocked.
  const UString banner = u"<p>Subscribe to our\nnewsletter today</p>";
  TGridModel grid;
  grid.SetColumnCount(3);
  grid.SetRowCount(1);
  const UString captured = JoinPageLines(ExtractPageText(banner, u"example.org/", {}).Lines);
  EXPECT_EQ(AddWebSkipLines(grid, u"example.org/", TTextLines(captured).Lines()), 2);
  const UString page = banner + u"<p>Read on\n  newsletter today</p><p>Body text</p>";
  EXPECT_EQ(Utf8(ExtractPageText(page, u"example.org/", ReadWebSkipList(grid)).Lines),
            (std::vector<std::string>{"Read on", "", "Body text", ""}));
}

}  // namespace web_skip_grid_test
