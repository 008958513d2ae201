// DrawingML text and tables as the PPTX reader writes them: bullets, runs and their properties,
// links, breaks, text boxes and tables with table styles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "docconv/base/OfficeHelpers.h"
#include "pptx_test_support.h"

namespace drawingml_text_test {

using namespace pptxtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Builds a one-slide deck with the test theme. relsExtra is appended to the slide's relationships
// so that link tests can add hyperlink targets.
std::string SlideHtml(const std::string& tree, const std::string& relsExtra = "") {
  TDeck deck;
  deck.Theme = kTheme;
  deck.Slides = {tree};
  deck.SlideRelsExtra = relsExtra;
  return Html(deck);
}

}  // namespace

TEST(DrawingMLText, ParagraphsRunsAndBullets) {
  // The expected bullet follows whatever WingdingsCharToUnicode gives for 0xA7, written as a
  // decimal numeric entity.
  const std::string wingdings = "&#" + std::to_string(WingdingsCharToUnicode(0xA7)) + ";";
  // Cases: arabicPeriod numbering gives 3. for the third paragraph, and startAt 5 gives 5. and 6.
  // with the plain paragraph uncounted. A Wingdings bullet is mapped to Unicode and written in
  // Arial, and Symbol's 183 becomes the bullet &#8226;. Positive and negative baselines give sup
  // and sub. Symbol-typeface runs are mapped to Greek entities. The latin typeface gets its quote
  // and backslash escaped. +mn-lt resolves to the theme's minor face, and accent1 to its colour.
  struct Case {
    std::string Body;
    std::string Expected;
  } cases[] = {
      // The third paragraph of a numbered body.
      {Para("a", "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>") +
           Para("b", "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>") +
           Para("c", "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>"),
       ">3. </span><span style=\"\">c</span>"},
      // Numbering counts numbered paragraphs only, from the list's start.
      {Para("plain") +
           Para("n1", "<a:pPr><a:buAutoNum type=\"arabicPeriod\" startAt=\"5\"/></a:pPr>") +
           Para("n2", "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>"),
       ">5. </span><span style=\"\">n1</span> </div><div style=\"\"><span style=\"\">6. </span><span style=\"\">n2"},
      {Para(
           "w",
           "<a:pPr><a:buFont typeface=\"Wingdings\" charset=\"2\"/><a:buChar char=\"&#167;\"/></a:pPr>"),
       "font-family:'Arial';\">" + wingdings + " </span>"},
      {Para(
           "s",
           "<a:pPr><a:buFont typeface=\"Symbol\" charset=\"2\"/><a:buChar char=\"&#183;\"/></a:pPr>"),
       "&#8226; </span>"},
      {Para("up", "", "<a:rPr sz=\"2400\" baseline=\"30000\"/>"),
       "<sup style=\"font-size:22.4px;\">up</sup>"},
      {Para("down", "", "<a:rPr baseline=\"-25000\"/>"), "<sub style=\"\">down</sub>"},
      {Para("x", "", "<a:rPr u=\"sng\" strike=\"sngStrike\" b=\"1\" i=\"1\"/>"),
       "style=\"font-style:italic;font-weight:bold;text-decoration:line-through;\">x</span>"},
      {Para("ab", "", "<a:rPr><a:sym typeface=\"Symbol\"/></a:rPr>"), ">&#945;&#946;</span>"},
      {Para("f", "", "<a:rPr><a:latin typeface=\"It's\\x&quot;\"/></a:rPr>"),
       "style=\"font-family:'It\\'s\\\\x&quot;';\">f</span>"},
      {Para(
           "t", "",
           "<a:rPr><a:latin typeface=\"+mn-lt\"/><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></a:rPr>"),
       "style=\"color:#4F81BD;font-family:'Minor Face';\">t</span>"},
      {Para("&lt;b&gt;"), ">&lt;b&gt;</span>"},
      // A soft break keeps the words apart.
      {"<a:p><a:r><a:t>one</a:t></a:r><a:br/><a:r><a:t>two</a:t></a:r></a:p>",
       "one</span><br> <span"},
      // The end-of-paragraph run gives a space run; an empty paragraph holds it and one more space.
      {"<a:p><a:endParaRPr lang=\"en-US\"/></a:p>",
       "<div style=\"\"><span style=\"\"> </span> </div>"},
      {"<a:p><a:pPr algn=\"ctr\"><a:spcBef><a:spcPts val=\"600\"/></a:spcBef><a:lnSpc><a:spcPct val=\"90000\"/>"
       "</a:lnSpc></a:pPr><a:r><a:t>p</a:t></a:r></a:p>",
       "<div style=\"line-height:1.08;padding-top:6pt;text-align:center;\">"},
  };
  // Each body is placed in one shape on a slide of its own. The body is printed on failure so the
  // failing case can be found.
  for (const Case& c : cases)
    EXPECT_THAT(SlideHtml(Shape(c.Body)), HasSubstr(c.Expected)) << c.Body;
}

TEST(DrawingMLText, LinksKeepTheirTextAndOnlyWebTargets) {
  // Rels: a web URL, a javascript URL, and a URL whose quote and '>' are stored as entities. rId99
  // is never defined.
  const std::string rels = Rel("rId7", "hyperlink", "https://example.org/") +
                           Rel("rId8", "hyperlink", "javascript:alert(1)") +
                           Rel("rId9", "hyperlink", "https://example.org/?a=&quot;&gt;");
  const std::string body = Para("web", "", "<a:rPr><a:hlinkClick r:id=\"rId7\"/></a:rPr>") +
                           Para("script", "", "<a:rPr><a:hlinkClick r:id=\"rId8\"/></a:rPr>") +
                           Para("quoted", "", "<a:rPr><a:hlinkClick r:id=\"rId9\"/></a:rPr>") +
                           Para("missing", "", "<a:rPr><a:hlinkClick r:id=\"rId99\"/></a:rPr>");
  const std::string html = SlideHtml(Shape(body), rels);
  EXPECT_THAT(html, HasSubstr("<a href=\"https://example.org/\" style=\"\">web</a>"));
  // A non-web target keeps the run's text inside an anchor but writes no href.
  EXPECT_THAT(html, HasSubstr("<a style=\"\">script</a>"));
  // The escaped quote and '>' stay escaped inside the href attribute.
  EXPECT_THAT(html,
              HasSubstr("<a href=\"https://example.org/?a=&quot;&gt;\" style=\"\">quoted</a>"));
  // An undefined relationship id gives the same href-less anchor, not an error.
  EXPECT_THAT(html, HasSubstr("<a style=\"\">missing</a>"));
}

TEST(DrawingMLText, TextBoxAndStyleCascade) {
  // Own body properties win over the inherited ones; missing paddings default to 5px.
  TDeck deck;
  deck.Theme = kTheme;
  // The layout's body placeholder (idx 1) sets anchor b and rIns 190500 EMU, which is 190500 /
  // 9525 = 20px. Replace swaps its empty list style for a level-1 size of 20pt. The layout's own
  // "prompt" text must not reach the slide.
  deck.Layout = Part(
      "p:sldLayout",
      Replace(Shape(Para("prompt", "", "<a:rPr sz=\"1000\"/>"), "<p:ph type=\"body\" idx=\"1\"/>",
                    "", "<a:bodyPr anchor=\"b\" rIns=\"190500\"/>"),
              "<a:lstStyle/>",
              "<a:lstStyle><a:lvl1pPr><a:defRPr sz=\"2000\"/></a:lvl1pPr></a:lstStyle>"));
  // The master gives the title 44pt and the body level 1 32pt bold, right-aligned.
  deck.Master = Part(
      "p:sldMaster", "", "", "",
      "<p:clrMap tx1=\"dk1\"/><p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\"/></a:lvl1pPr>"
      "</p:titleStyle><p:bodyStyle><a:lvl1pPr algn=\"r\"><a:defRPr sz=\"3200\" b=\"1\"/></a:lvl1pPr>"
      "</p:bodyStyle></p:txStyles>");
  // The body placeholder matches the layout by idx 1 alone, with no type given, and overrides the
  // anchor with ctr. The title matches by type.
  deck.Slides = {Shape(Para("body"), "<p:ph idx=\"1\"/>", "", "<a:bodyPr anchor=\"ctr\"/>") +
                 Shape(Para("title"), "<p:ph type=\"title\"/>")};
  const std::string html = Html(deck);
  // The slide's anchor ctr wins over the layout's b. padding-right 20px is the inherited rIns, and
  // the other three sides default to 5px.
  EXPECT_THAT(
      html,
      HasSubstr("justify-content:center;padding-bottom:5px;padding-left:5px;padding-right:20px;"
                "padding-top:5px;\">"));
  // The layout's list style (20pt) over the master's body style (32pt, bold, right-aligned).
  EXPECT_THAT(
      html,
      HasSubstr("<div style=\"font-size:20pt;text-align:right;\"><span style=\"font-size:20pt;"
                "font-weight:bold;\">body</span>"));
  // The title size comes from the master's titleStyle, since nothing closer sets it.
  EXPECT_THAT(html, HasSubstr("<span style=\"font-size:44pt;\">title</span>"));
  EXPECT_THAT(html, Not(HasSubstr("prompt")));
}

TEST(DrawingMLText, TableStyleFoundAmongMany) {
  // Many styles before the one named; a second style with the same id is not the one taken.
  std::string styles =
      "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  // 5000 filler styles come before the wanted one, so the lookup has to scan a long list.
  for (int i = 0; i < 5000; ++i) styles += "<a:tblStyle styleId=\"{" + std::to_string(i) + "}\"/>";
  // Two styles share the id {S}, filled 444444 first and 555555 second. Only the first may be
  // used.
  for (const char* fill : {"444444", "555555"})
    styles +=
        std::string(
            "<a:tblStyle styleId=\"{S}\"><a:wholeTbl><a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"") +
        fill + "\"/></a:solidFill></a:fill></a:tcStyle></a:wholeTbl></a:tblStyle>";
  // The tableStyleId is written with spaces around it (" {S} "), and the 444444 fill still being
  // found shows the id is matched after trimming.
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"952500\"/></p:xfrm><a:graphic>"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr>"
      "<a:tableStyleId> {S} </a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w=\"952500\"/></a:tblGrid><a:tr h=\"1\">"
      "<a:tc><a:txBody><a:bodyPr/>" +
      Para("cell") +
      "</a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData>"
      "</a:graphic></p:graphicFrame>";
  TDeck deck;
  deck.TableStyles = styles + "</a:tblStyleLst>";
  deck.Slides = {frame};
  const std::string html = Html(deck);
  EXPECT_THAT(html, HasSubstr("background:#444444"));
  EXPECT_THAT(html, Not(HasSubstr("555555")));
}

TEST(DrawingMLText, Tables) {
  // The style sets a left border of 12700 EMU (12700 / 9525 = 1.33px) on every cell, fills for
  // band 1, band 2 and the first row, and bold accent1 text for the first row.
  const std::string tableStyles =
      "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" def=\"{S}\">"
      "<a:tblStyle styleId=\"{S}\" styleName=\"s\"><a:wholeTbl><a:tcStyle><a:tcBdr><a:left><a:ln w=\"12700\">"
      "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln></a:left></a:tcBdr></a:tcStyle></a:wholeTbl>"
      "<a:band1H><a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"111111\"/></a:solidFill></a:fill></a:tcStyle></a:band1H>"
      "<a:band2H><a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"222222\"/></a:solidFill></a:fill></a:tcStyle></a:band2H>"
      "<a:firstRow><a:tcTxStyle b=\"on\"><a:schemeClr val=\"accent1\"/></a:tcTxStyle><a:tcStyle><a:fill><a:solidFill>"
      "<a:srgbClr val=\"333333\"/></a:solidFill></a:fill></a:tcStyle></a:firstRow></a:tblStyle></a:tblStyleLst>";
  auto cell = [](const std::string& text, const std::string& attrs = "",
                 const std::string& extra = "") {
    return "<a:tc" + attrs + "><a:txBody><a:bodyPr/>" + Para(text) + extra +
           "</a:txBody><a:tcPr/></a:tc>";
  };
  std::string rows;
  // Row 0 holds a0 and b0, and b0 gets a second paragraph. Row 1 starts a two-row merge, row 2's
  // first cell is the merged-away continuation, and row 3 is plain.
  for (int r = 0; r < 4; ++r) {
    const std::string n = std::to_string(r);
    rows += "<a:tr h=\"370840\">" +
            (r == 1   ? cell("merged", " rowSpan=\"2\"")
             : r == 2 ? cell("", " vMerge=\"1\"")
                      : cell("a" + n)) +
            cell("b" + n, "", r == 0 ? Para("second paragraph") : "") + "</a:tr>";
  }
  // The frame sits at x 952500 EMU = 100px and is 1905000 x 952500 EMU = 200 x 100px. The first
  // column is 100 wide, and the unparsable "bad" width comes out as 0.
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"952500\" y=\"0\"/><a:ext cx=\"1905000\" cy=\"952500\"/></p:xfrm><a:graphic>"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr firstRow=\"1\" "
      "bandRow=\"1\"><a:tableStyleId>{S}</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w=\"952500\"/>"
      "<a:gridCol w=\"bad\"/></a:tblGrid>" +
      rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  TDeck deck;
  deck.Theme = kTheme;
  deck.TableStyles = tableStyles;
  deck.Slides = {frame};
  const std::string html = Html(deck);
  // left, top, width and height are written without units, exactly as the reader produces them.
  EXPECT_THAT(
      html,
      HasSubstr(
          "<table style=\"position: absolute; table-layout: fixed; border-collapse: collapse; "
          "left: 100; top: 0; width: 200; height:100;\"><col width=\"100\"/><col width=\"0\"/>"));
  // Row 0 takes the first-row part, rows 1 and 3 band 1, row 2 band 2.
  EXPECT_THAT(html,
              HasSubstr("<td  style=\"background:#333333;border-left:solid #000000 1.33px;\">"));
  EXPECT_THAT(html, HasSubstr("font-weight:bold;\">a0</span>"));
  // The merged cell carries rowspan 2 and takes band 1 as row 1.
  EXPECT_THAT(html, HasSubstr("<td rowspan=\"2\"  style=\"background:#111111;"));
  // Row 2's b2 takes band 2 even though its first cell is merged away.
  EXPECT_THAT(
      html,
      HasSubstr(
          "<td  style=\"background:#222222;border-left:solid #000000 1.33px;\"><div style=\"\">"
          "<span style=\"\">b2</span>"));
  EXPECT_THAT(
      html,
      HasSubstr(
          "background:#111111;border-left:solid #000000 1.33px;\"><div style=\"\"><span style=\"\">a3"));
  // A merged-away cell writes no cell; every paragraph of a cell is written.
  EXPECT_EQ(html.find("vMerge"), std::string::npos);
  EXPECT_THAT(html, HasSubstr("second paragraph"));
  size_t cells = 0;
  for (size_t at = html.find("<td "); at != std::string::npos; at = html.find("<td ", at + 1))
    ++cells;
  // 4 rows of 2 cells make 8, less the one merged-away cell, gives 7.
  EXPECT_EQ(cells, 7u);
}

}  // namespace drawingml_text_test
