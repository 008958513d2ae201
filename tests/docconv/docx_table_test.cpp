// DOCX tables as HTML: the table frame, cell padding and shared cell classes, spans from grid
// spans and merged cells, skipped columns, row heights, column widths, and hostile counts.
#include <gtest/gtest.h>

#include <chrono>

#include "docconv/docx/DOCXDocument.h"
#include "docx_test_support.h"
#include "tests/TimeAllowance.h"

namespace docx_table_test {

using namespace packagetest;

namespace {

// Builds one w:tc around a single paragraph; the w:tcPr wrapper is written only when props is
// non-empty, so Cell("a") gives a cell with no property element, which the bare-table case expects
// to come out as a plain <td>.
std::string Cell(const std::string& text, const std::string& props = "") {
  return "<w:tc>" + (props.empty() ? "" : "<w:tcPr>" + props + "</w:tcPr>") + Paragraph(text) +
         "</w:tc>";
}

// Each row holds one cell with distinct text r0, r1 and so on, so Rows(19) gives 19 w:tr elements;
// with kMargins and an empty w:tblGrid that makes the 21 table children of the shared-class case.
std::string Rows(int count) {
  std::string rows;
  for (int i = 0; i < count; ++i) rows += "<w:tr>" + Cell("r" + std::to_string(i)) + "</w:tr>";
  return rows;
}

// Resumes one character past each hit, so overlapping matches would count; the pieces counted
// here, such as "<td></td>", cannot overlap.
size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Every side is 108 dxa, twentieths of a point: 108 / 20 = 5.4pt, and 5.4 × 96 / 72 = 7.2px, the
// single padding value the second case expects.
const std::string kMargins =
    R"(<w:tblPr><w:tblCellMar><w:top w:w="108" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>)"
    R"(<w:bottom w:w="108" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr>)";

}  // namespace

TEST(DOCXTables, TablesRowsAndCells) {
  // The expected lengths follow the same conversion: a row height of 300 is 15pt or 20px, a grid
  // column of 1440 is 72pt or 96px, and a gridCol with no width gives a bare <col/>; an indent of
  // 12pt is 16px and 0.5in is 48px, while the 2in width is written as 144pt.
  struct {
    const char* Name;
    std::string Body;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
  } cases[] = {
      {"a bare table",
       "<w:tbl><w:tr>" + Cell("a") + "</w:tr></w:tbl>",
       {"<table id=\"_t1\" style=\"border-collapse: collapse;\"><tr><td><div class=\"docpara \" style=\"margin-bottom:0;margin-top:0;\">a</div></td></tr></table>"},
       {}},
      {"equal margins give one padding",
       "<w:tbl>" + kMargins + "<w:tr>" + Cell("a") + "</w:tr></w:tbl>",
       {"<td style=\"padding:7.2px;\">"},
       {}},
      {"21 children share a class",
       "<w:tbl>" + kMargins + "<w:tblGrid/>" + Rows(19) + "</w:tbl>",
       {"<td class=\"f0\">"},
       {"<td style"}},
      {"a vertical merge spans rows and drops the continuations",
       "<w:tbl><w:tr>" + Cell("top", "<w:vMerge w:val=\"restart\"/>") + Cell("x") +
           "</w:tr><w:tr>" + Cell("hidden1", "<w:vMerge/>") + Cell("y") + "</w:tr><w:tr>" +
           Cell("hidden2", "<w:vMerge/>") + Cell("z") + "</w:tr></w:tbl>",
       {"<td rowspan=\"3\">"},
       {"hidden"}},
      {"grid before, span, height and columns",
       R"(<w:tbl><w:tblGrid><w:gridCol w:w="1440"/><w:gridCol/></w:tblGrid><w:tr><w:trPr><w:gridBefore w:val="2"/>)"
       R"(<w:trHeight w:val="300"/></w:trPr>)" +
           Cell("s", "<w:gridSpan w:val=\"2\"/>") + "</w:tr></w:tbl>",
       {"<tr style=\"height:20px\"><td></td><td></td><td colspan=\"2\">",
        "<col width=\"96\"/><col/></table>"},
       {}},
      {"an indent in points",
       R"(<w:tbl><w:tblPr><w:tblInd w:w="12pt"/></w:tblPr><w:tr>)" + Cell("i") + "</w:tr></w:tbl>",
       {"margin-left:16px;"},
       {}},
      {"an indent and a width in inches",
       R"(<w:tbl><w:tblPr><w:tblW w:w="2in" w:type="dxa"/><w:tblInd w:w="0.5in" w:type="dxa"/></w:tblPr><w:tr>)" +
           Cell("i") + "</w:tr></w:tbl>",
       {"width:144pt;;", "margin-left:48px;"},
       {}},
      {"a bookmark before a cell is escaped",
       R"(<w:tbl><w:tr><w:bookmarkStart w:name="a&quot;&gt;&lt;b"/>)" + Cell("c") +
           "</w:tr></w:tbl>",
       {"<a class=\"bookmark\" id=\"a&quot;&gt;&lt;b\" _toc_id=\"a&quot;&gt;&lt;b\"></a>"},
       {"<b"}},
  };
  // Each case builds its own package and reads it with a new TDOCXDocument, so nothing one case
  // writes is seen by the next; a failure prints the case name and the whole HTML.
  for (const auto& c : cases) {
    const std::string html = DocxBodyHtml(c.Body);
    for (const std::string& piece : c.Present)
      EXPECT_NE(html.find(piece), std::string::npos) << c.Name << "\n" << html;
    for (const std::string& piece : c.Absent)
      EXPECT_EQ(html.find(piece), std::string::npos) << c.Name << "\n" << html;
  }
}

// A gridBefore near two billion and two grid spans of the largest 32-bit int must not make the
// writer emit that many cells; the last row restarts a vertical merge with nothing below it.
TEST(DOCXTables, HostileCountsAreClamped) {
  const std::string html =
      DocxBodyHtml(R"(<w:tbl><w:tr><w:trPr><w:gridBefore w:val="2000000000"/></w:trPr>)" +
                   Cell("a", "<w:gridSpan w:val=\"2147483647\"/>") +
                   Cell("b", "<w:gridSpan w:val=\"2147483647\"/>") + R"(</w:tr><w:tr>)" +
                   Cell("m", "<w:vMerge w:val=\"restart\"/>") + "</w:tr></w:tbl>");
  // Exactly 64 empty cells come out for the two billion skipped columns.
  EXPECT_EQ(Count(html, "<td></td>"), 64u);
  // Both spans come out as 1000 columns, not 2147483647.
  EXPECT_EQ(Count(html, "colspan=\"1000\""), 2u);
}

// A long table writes in time proportional to its cells: no cell counts the rows or cells before
// it, or searches the table's many rows for the table's properties, again. The band formats of a
// table style still alternate down the rows and across the columns.
TEST(DOCXTables, LongTablesWriteInLinearTime) {
  const std::string styles = WordPart(
      "w:styles",
      R"(<w:style w:type="table" w:styleId="Banded"><w:tblStylePr w:type="band1Horz"><w:rPr><w:b/></w:rPr>)"
      R"(</w:tblStylePr><w:tblStylePr w:type="band1Vert"><w:rPr><w:i/></w:rPr></w:tblStylePr></w:style>)");
  // Runs once without table properties and once with the banded style, so both the plain path and
  // the path that looks up a table style are timed.
  for (const char* props : {"", R"(<w:tblPr><w:tblStyle w:val="Banded"/></w:tblPr>)"}) {
    SCOPED_TRACE(props);
    std::string rows;
    // The rows are built before the clock starts, so only the conversion is timed.
    for (int i = 0; i < 20'000; ++i) rows += "<w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>";
    const auto start = std::chrono::steady_clock::now();
    const std::string html = DocxBodyHtml("<w:tbl>" + std::string(props) + rows + "</w:tbl>",
                                          {{"word/styles.xml", styles}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(3));
    EXPECT_EQ(Count(html, "<tr"), 20'000u);
  }
  const std::string banded =
      DocxBodyHtml(R"(<w:tbl><w:tblPr><w:tblStyle w:val="Banded"/></w:tblPr>)" +
                       std::string("<w:tr>") + Cell("a") + Cell("b") + "</w:tr><w:tr>" + Cell("c") +
                       Cell("d") + "</w:tr><w:tr>" + Cell("e") + Cell("f") + "</w:tr></w:tbl>",
                   {{"word/styles.xml", styles}});
  // Row 1 (the second) is band 1 across; column 1 is band 1 down.
  EXPECT_EQ(Count(banded, "font-weight:bold"), 2u) << banded;
  // The two bold cells are the two cells of the middle row; the three italic ones are the second
  // cell of each of the three rows.
  EXPECT_EQ(Count(banded, "font-style:italic"), 3u) << banded;
}

}  // namespace docx_table_test
