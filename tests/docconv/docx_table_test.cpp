// DOCX tables as HTML: the table frame, cell padding and shared cell classes, spans from grid
// spans and merged cells, skipped columns, row heights, column widths, and hostile counts.
#include <gtest/gtest.h>

#include "docconv/DOCXDocument.h"
#include "docx_test_support.h"

using namespace packagetest;

namespace {

std::string Cell(const std::string& text, const std::string& props = "") {
  return "<w:tc>" + (props.empty() ? "" : "<w:tcPr>" + props + "</w:tcPr>") + Paragraph(text) + "</w:tc>";
}

std::string Rows(int count) {
  std::string rows;
  for (int i = 0; i < count; ++i) rows += "<w:tr>" + Cell("r" + std::to_string(i)) + "</w:tr>";
  return rows;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

const std::string kMargins =
    R"(<w:tblPr><w:tblCellMar><w:top w:w="108" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>)"
    R"(<w:bottom w:w="108" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr>)";

}  // namespace

TEST(DOCXTables, TablesRowsAndCells) {
  struct {
    const char* Name;
    std::string Body;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
  } cases[] = {
      {"a bare table", "<w:tbl><w:tr>" + Cell("a") + "</w:tr></w:tbl>",
       {"<table id=\"_t1\" style=\"border-collapse: collapse;\"><tr><td><div class=\"docpara \" style=\"margin-bottom:0;margin-top:0;\">a</div></td></tr></table>"},
       {}},
      {"equal margins give one padding", "<w:tbl>" + kMargins + "<w:tr>" + Cell("a") + "</w:tr></w:tbl>",
       {"<td style=\"padding:7.2px;\">"}, {}},
      {"21 children share a class", "<w:tbl>" + kMargins + "<w:tblGrid/>" + Rows(19) + "</w:tbl>",
       {"<td class=\"f0\">"}, {"<td style"}},
      {"a vertical merge spans rows and drops the continuations",
       "<w:tbl><w:tr>" + Cell("top", "<w:vMerge w:val=\"restart\"/>") + Cell("x") + "</w:tr><w:tr>" +
           Cell("hidden1", "<w:vMerge/>") + Cell("y") + "</w:tr><w:tr>" + Cell("hidden2", "<w:vMerge/>") + Cell("z") +
           "</w:tr></w:tbl>",
       {"<td rowspan=\"3\">"}, {"hidden"}},
      {"grid before, span, height and columns",
       R"(<w:tbl><w:tblGrid><w:gridCol w:w="1440"/><w:gridCol/></w:tblGrid><w:tr><w:trPr><w:gridBefore w:val="2"/>)"
       R"(<w:trHeight w:val="300"/></w:trPr>)" + Cell("s", "<w:gridSpan w:val=\"2\"/>") + "</w:tr></w:tbl>",
       {"<tr style=\"height:20px\"><td></td><td></td><td colspan=\"2\">", "<col width=\"96\"/><col/></table>"}, {}},
      {"an indent in points", R"(<w:tbl><w:tblPr><w:tblInd w:w="12pt"/></w:tblPr><w:tr>)" + Cell("i") + "</w:tr></w:tbl>",
       {"margin-left:16px;"}, {}},
      {"an indent and a width in inches", R"(<w:tbl><w:tblPr><w:tblW w:w="2in" w:type="dxa"/><w:tblInd w:w="0.5in" w:type="dxa"/></w:tblPr><w:tr>)" +
           Cell("i") + "</w:tr></w:tbl>",
       {"width:144pt;;", "margin-left:48px;"}, {}},
      {"a bookmark before a cell is escaped",
       R"(<w:tbl><w:tr><w:bookmarkStart w:name="a&quot;&gt;&lt;b"/>)" + Cell("c") + "</w:tr></w:tbl>",
       {"<a class=\"bookmark\" id=\"a&quot;&gt;&lt;b\" _toc_id=\"a&quot;&gt;&lt;b\"></a>"}, {"<b"}},
  };
  for (const auto& c : cases) {
    const std::string html = DocxBodyHtml(c.Body);
    for (const std::string& piece : c.Present) EXPECT_NE(html.find(piece), std::string::npos) << c.Name << "\n" << html;
    for (const std::string& piece : c.Absent) EXPECT_EQ(html.find(piece), std::string::npos) << c.Name << "\n" << html;
  }
}

TEST(DOCXTables, HostileCountsAreClamped) {
  const std::string html = DocxBodyHtml(R"(<w:tbl><w:tr><w:trPr><w:gridBefore w:val="2000000000"/></w:trPr>)" +
                                Cell("a", "<w:gridSpan w:val=\"2147483647\"/>") + Cell("b", "<w:gridSpan w:val=\"2147483647\"/>") +
                                R"(</w:tr><w:tr>)" + Cell("m", "<w:vMerge w:val=\"restart\"/>") + "</w:tr></w:tbl>");
  EXPECT_EQ(Count(html, "<td></td>"), 64u);
  EXPECT_EQ(Count(html, "colspan=\"1000\""), 2u);
}
