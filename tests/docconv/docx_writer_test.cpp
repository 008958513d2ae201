// Writing into a DOCX body: run text and character properties, paragraph properties, tables built
// row by row, properties taken from computed HTML styles, and deleting a header reference. Each
// case edits a loaded document and reads the XML it leaves, or the document read back as HTML.
#include <gtest/gtest.h>

#include <functional>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXRunNodes.h"
#include "docconv/docx/DOCXSectionNodes.h"
#include "docconv/docx/DOCXTableNodes.h"
#include "docconv/ooxml/OORelations.h"
#include "package_builder.h"
#include "platform/Exceptions.h"

namespace docx_writer_test {

using namespace packagetest;

namespace {

// Converts the node's UTF-16 XML text to UTF-8, so it can be compared with the narrow string
// literals in each EXPECT_EQ.
std::string Xml(const THtXMLNode& node) { return Utf16ToUtf8(node.XMLText()); }

// A loaded document to edit.
struct TWriterDocument {
  // The extra entries go first and the body, wrapped by WordDocument, is added as
  // word/document.xml. Extra is kept so that Reread can rebuild the same package around the edited
  // body.
  explicit TWriterDocument(const std::string& body, Entries extra = {}) : Extra(std::move(extra)) {
    Entries parts = Extra;
    parts.push_back({"word/document.xml", WordDocument(body)});
    Document.LoadFromBytes(Zip(parts));
  }

  // Searches from the body for the first descendant with the tag. When none is found it throws, so
  // the test fails instead of dereferencing null. The reference dynamic_cast throws std::bad_cast
  // if the node is of another class.
  template <class T>
  T& First(const char16_t* tag) {
    THtXMLNode* node = Document.GetBody()->FindDescendant(tag);
    if (!node) throw std::runtime_error("no such element");
    return dynamic_cast<T&>(*node);
  }

  // The edited body saved and read again, as the HTML between the body's div tags.
  std::string Reread() const {
    // Copies Extra so that styles and relationships are still there when the document is read
    // again. Only the main part is saved from the edited document, and it is loaded into a fresh
    // TDOCXDocument.
    Entries parts = Extra;
    parts.push_back({"word/document.xml", Document.MainPart->SaveToBytes()});
    TDOCXDocument again;
    again.LoadFromBytes(Zip(parts));
    const std::string html = Utf16ToUtf8(again.GetHTML());
    const std::string start = "<div class=\"docbody part\">\r\n";
    // Drops the opening tag and its CR LF from the front, and six characters from the back, which
    // is the length of "</div>".
    return html.substr(start.size(), html.size() - start.size() - 6);
  }

  // Every package entry except word/document.xml, in the order the caller gave them.
  Entries Extra;
  TDOCXDocument Document;
};

// Computes the style of tag from its CSS declarations, inheriting from parent when one is given.
// Tests chain these calls to build the nesting of HTML elements.
TBaseElementStyle Styled(const char16_t* tag, const char16_t* style,
                         const TBaseElementStyle* parent = nullptr) {
  return TBaseElementStyle::Compute(tag, TCSSStyleSet(style), parent);
}

}  // namespace

// Each case starts from a run holding two w:t elements, so the expectations show that SetText
// replaces every old text child. CR LF counts as one break, while each lone CR gives a break of
// its own: "a\r\r" yields one text element and two break elements.
TEST(DOCXWriter, RunText) {
  struct {
    const char* Name;
    std::u16string Text;
    std::string Children;
  } cases[] = {
      {"CR LF ends a line", u"a\r\nb", "<w:t>a</w:t><w:t><w:br/></w:t><w:t>b</w:t>"},
      {"each trailing CR gives a break", u"a\r\r",
       "<w:t>a</w:t><w:t><w:br/></w:t><w:t><w:br/></w:t>"},
      {"a blank line between two lines stays", u"a\r\n\r\nb",
       "<w:t>a</w:t><w:t><w:br/></w:t><w:t/><w:t><w:br/></w:t><w:t>b</w:t>"},
      {"outer blanks are preserved", u" x", "<w:t xml:space=\"preserve\"> x</w:t>"},
      {"plain text replaces the old text", u"new", "<w:t>new</w:t>"},
      {"a lone line break keeps one w:t", u"\r\n", "<w:t><w:br/></w:t>"},
      {"empty text leaves no w:t", u"", ""},
  };
  for (const auto& c : cases) {
    // A fresh document for each case, because SetText changes the run in place.
    TWriterDocument doc("<w:p><w:r><w:t>old</w:t><w:t>older</w:t></w:r></w:p>");
    auto& run = doc.First<TDOCXRNode>(u"w:r");
    run.SetText(c.Text);
    std::string children;
    // Concatenates the XML of each child in order, so the expected string lists the resulting w:t
    // elements one after another.
    for (size_t i = 0; i < run.ChildCount(); ++i) children += Xml(*run.Child(i));
    EXPECT_EQ(children, c.Children) << c.Name;
  }
  // The reader shows a written line break as a line break.
  TWriterDocument doc("<w:p><w:r><w:t>old</w:t></w:r></w:p>");
  doc.First<TDOCXRNode>(u"w:r").SetText(u"one\r\ntwo & three");
  // The & written by SetText is escaped as &amp; when the document is read back as HTML.
  EXPECT_EQ(doc.Reread(), "<div class=\"docpara \">one<br/>two &amp; three</div>");
}

// The paragraph mark's w:sz of 22 half-points gives 11 pt to runs without a size of their own.
// Style Em gives sz 28, which is 14 pt, and colour 0000FF, read as 0xFF0000FF. In the second case
// the values "0", "false" and "none" switch bold, italic and underline off, while a bare w:strike
// switches strike on. A colour of auto reads as opaque black.
TEST(DOCXWriter, RunPropertiesAsRead) {
  const std::string styles =
      WordPart("w:styles",
               R"(<w:style w:type="character" w:styleId="Em"><w:rPr><w:i/><w:sz w:val="28"/>)"
               R"(<w:color w:val="0000FF"/><w:highlight w:val="darkYellow"/></w:rPr></w:style>)");
  struct {
    const char* Name;
    std::string Props;
    uint8_t FontStyle;
    double FontSize;
    TColor32 Color, Background;
  } cases[] = {
      {"nothing set: the paragraph's size", "", 0, 11, 0, 0},
      {"flags switched off by their values",
       R"(<w:b w:val="0"/><w:i w:val="false"/><w:u w:val="none"/><w:strike/>)", kFontStrike, 11, 0,
       0},
      {"the style fills in what the run lacks", R"(<w:rStyle w:val="Em"/><w:b/>)",
       kFontBold | kFontItalic, 14, 0xFF0000FF, 0xFF808000},
      {"own values win over the style's",
       R"(<w:rStyle w:val="Em"/><w:i w:val="0"/><w:sz w:val="20"/><w:color w:val="auto"/><w:shd w:fill="FF0000"/>)",
       0, 10, 0xFF000000, 0xFFFF0000},
      {"a highlight Word lacks is none", R"(<w:highlight w:val="mauve"/>)", 0, 11, 0, 0},
  };
  for (const auto& c : cases) {
    // The w:sz inside the paragraph's own pPr/rPr is what the "nothing set" case expects as the
    // run's size.
    TWriterDocument doc(R"(<w:p><w:pPr><w:rPr><w:sz w:val="22"/></w:rPr></w:pPr><w:r><w:rPr>)" +
                            c.Props + "</w:rPr><w:t>x</w:t></w:r></w:p>",
                        {{"word/styles.xml", styles}});
    auto& run = doc.First<TDOCXRNode>(u"w:r");
    EXPECT_EQ(run.FontStyle(), c.FontStyle) << c.Name;
    EXPECT_DOUBLE_EQ(run.FontSize(), c.FontSize) << c.Name;
    EXPECT_EQ(run.Color(), c.Color) << c.Name;
    EXPECT_EQ(run.BackgroundColor(), c.Background) << c.Name;
  }
}

// The expectations show sizes written in half-points (10.5 pt becomes 21) and colours as six
// lower-case hex digits without the alpha byte. Starting from <w:b/>,
// SetFontStyle(italic|underline) writes b="0" to clear bold, alongside i and u.
TEST(DOCXWriter, RunPropertySetters) {
  struct {
    const char* Name;
    std::string Props;
    std::function<void(TDOCXRNode&)> Apply;
    std::string Expected;
  } cases[] = {
      {"font name", "", [](TDOCXRNode& r) { r.SetFontName(u"Arial"); },
       "<w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr>"},
      {"font size in half points", "", [](TDOCXRNode& r) { r.SetFontSize(10.5); },
       "<w:rPr><w:sz w:val=\"21\"/></w:rPr>"},
      {"colour in lower case", "", [](TDOCXRNode& r) { r.SetColor(0xFFAB12CD); },
       "<w:rPr><w:color w:val=\"ab12cd\"/></w:rPr>"},
      {"shading replaces a highlight", R"(<w:highlight w:val="yellow"/>)",
       [](TDOCXRNode& r) { r.SetBackgroundColor(0xFF00FF00); },
       "<w:rPr><w:shd w:fill=\"00ff00\" w:val=\"clear\"/></w:rPr>"},
      {"only the flags that change are written", R"(<w:b/>)",
       [](TDOCXRNode& r) { r.SetFontStyle(kFontItalic | kFontUnderline); },
       "<w:rPr><w:b w:val=\"0\"/><w:i w:val=\"1\"/><w:u w:val=\"single\"/></w:rPr>"},
      {"middle aligns in the line", "", [](TDOCXRNode& r) { r.SetVerticalAlign(vaMiddle); },
       "<w:rPr><w:textAlignment w:val=\"center\"/></w:rPr>"},
      {"super raises", "", [](TDOCXRNode& r) { r.SetVerticalAlign(vaSuper); },
       "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr>"},
      {"text-top writes nothing", "", [](TDOCXRNode& r) { r.SetVerticalAlign(vaTextTop); },
       "<w:rPr/>"},
  };
  for (const auto& c : cases) {
    TWriterDocument doc("<w:p><w:r><w:rPr>" + c.Props + "</w:rPr><w:t>x</w:t></w:r></w:p>");
    auto& run = doc.First<TDOCXRNode>(u"w:r");
    c.Apply(run);
    // Child 0 is the run's w:rPr, since the source places it before w:t.
    EXPECT_EQ(Xml(*run.Child(0)), c.Expected) << c.Name;
  }
  // A run without properties gets them as its first child.
  TWriterDocument doc("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
  auto& run = doc.First<TDOCXRNode>(u"w:r");
  run.SetColor(0xFF102030);
  EXPECT_EQ(Xml(run), "<w:r><w:rPr><w:color w:val=\"102030\"/></w:rPr><w:t>x</w:t></w:r>");
}

// 16px becomes sz 24, that is 12 pt in half-points. The tag b adds bold, and yellow is written as
// the fill ffff00. New properties are appended in the order font, size, colour, shading, flags.
TEST(DOCXWriter, SpanStyleFromHTML) {
  const TBaseElementStyle body = Styled(u"body", u"");
  const TBaseElementStyle bold = Styled(
      u"b", u"font-family:Arial;font-size:16px;color:#c00000;background-color:yellow", &body);
  TWriterDocument doc("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
  doc.First<TDOCXRNode>(u"w:r").ApplyHTMLSpanStyle(bold);
  EXPECT_EQ(Xml(*doc.First<TDOCXRNode>(u"w:r").Child(0)),
            "<w:rPr><w:rFonts w:ascii=\"Arial\"/><w:sz w:val=\"24\"/><w:color w:val=\"c00000\"/>"
            "<w:shd w:fill=\"ffff00\" w:val=\"clear\"/><w:b w:val=\"1\"/></w:rPr>");
  const std::string html = doc.Reread();
  for (const char* piece : {"font-weight:bold", ">x</span>"})
    EXPECT_NE(html.find(piece), std::string::npos) << html;

  // Values the run already has are not written again; a subscript is.
  TWriterDocument same(
      R"(<w:p><w:r><w:rPr><w:sz w:val="16"/><w:color w:val="auto"/></w:rPr><w:t>x</w:t></w:r></w:p>)");
  // 8pt is 16 half-points, equal to the run's own w:sz. The size is kept unchanged, and only the
  // font and the subscript from the sub tag are appended after the existing children.
  const TBaseElementStyle sub = Styled(u"sub", u"font-size:8pt;font-family:Times New Roman", &body);
  same.First<TDOCXRNode>(u"w:r").ApplyHTMLSpanStyle(sub);
  EXPECT_EQ(
      Xml(*same.First<TDOCXRNode>(u"w:r").Child(0)),
      "<w:rPr><w:sz w:val=\"16\"/><w:color w:val=\"auto\"/><w:rFonts w:ascii=\"Times New Roman\"/>"
      "<w:vertAlign w:val=\"subscript\"/></w:rPr>");

  // Without a size of its own a run takes its paragraph's, and outside one there is none.
  TWriterDocument loose("<w:r><w:t>x</w:t></w:r>");
  // This run sits directly in the body, with no w:p around it.
  EXPECT_THROW(loose.First<TDOCXRNode>(u"w:r").ApplyHTMLSpanStyle(bold), EHtOfficeException);
}

// Each case starts from an empty w:pPr, so Child(0) is always the properties element. Trace of the
// first case: the arguments go to start, before, end and after at 15 twips each. So 48 gives 720
// and 12 gives 180, 1.5 gives 22.5 written as 22, and 0 is still written.
TEST(DOCXWriter, ParagraphProperties) {
  struct {
    const char* Name;
    std::function<void(TDOCXPNode&)> Apply;
    std::string Expected;
  } cases[] = {
      {"indentation and spacing in twips, zeros too",
       [](TDOCXPNode& p) { p.SetIndentAndSpacing(48, 0, 1.5, 12); },
       "<w:pPr><w:ind w:start=\"720\" w:end=\"22\"/><w:spacing w:before=\"0\" w:after=\"180\"/></w:pPr>"},
      {"shading", [](TDOCXPNode& p) { p.SetShading(0xFF0A0B0C); },
       "<w:pPr><w:shd w:fill=\"0a0b0c\" w:val=\"clear\"/></w:pPr>"},
      {"justified", [](TDOCXPNode& p) { p.SetAlignment(thJustify); },
       "<w:pPr><w:jc w:val=\"both\"/></w:pPr>"},
      {"end", [](TDOCXPNode& p) { p.SetAlignment(thEnd); }, "<w:pPr><w:jc w:val=\"end\"/></w:pPr>"},
      {"inherited alignment writes nothing", [](TDOCXPNode& p) { p.SetAlignment(thInherit); },
       "<w:pPr/>"},
      {"list level, then list",
       [](TDOCXPNode& p) {
         // ilvl is set before numId, and both end up in one w:numPr in that order.
         p.SetListLevel(0);
         p.SetNumId(3);
       },
       "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr>"},
  };
  for (const auto& c : cases) {
    TWriterDocument doc("<w:p><w:pPr/><w:r><w:t>x</w:t></w:r></w:p>");
    auto& paragraph = doc.First<TDOCXPNode>(u"w:p");
    c.Apply(paragraph);
    EXPECT_EQ(Xml(*paragraph.Child(0)), c.Expected) << c.Name;
  }

  // New content goes to the end; a break stands in a run of its own.
  TWriterDocument doc("<w:p><w:r><w:t>a</w:t></w:r></w:p>");
  auto& paragraph = doc.First<TDOCXPNode>(u"w:p");
  // The paragraph starts without w:pPr. SetAlignment below must create it as the first child, even
  // though runs were added first.
  EXPECT_TRUE(paragraph.FindProps() == nullptr);
  // AddLineBreak(true) writes a column break in a run of its own, which the reader shows as <br/>.
  // AddSpan appends a run carrying an empty w:rPr.
  paragraph.AddLineBreak(true);
  paragraph.AddSpan()->SetText(u"b");
  paragraph.SetAlignment(thCenter);
  EXPECT_EQ(Xml(paragraph),
            "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>a</w:t></w:r>"
            "<w:r><w:br w:type=\"column\"/></w:r><w:r><w:rPr/><w:t>b</w:t></w:r></w:p>");
  const std::string html = doc.Reread();
  EXPECT_NE(html.find("text-align:center"), std::string::npos) << html;
  EXPECT_NE(html.find("a<br/>b</div>"), std::string::npos) << html;
}

// Trace of the first case's start indent: the p gives 2+9, the blockquote 20, and the div 10+5,
// for 46px. At 15 twips per pixel that is 690. The body's own 8px margin is not added. Before and
// after, 3px and 6px, become 45 and 90. The shading comes from the blockquote's #eeeeee, which is
// nearer than the body's red.
TEST(DOCXWriter, ParagraphStyleFromHTML) {
  const TBaseElementStyle body = Styled(u"body", u"margin:8px;background-color:#ff0000");
  const TBaseElementStyle outer =
      Styled(u"div", u"margin-left:10px;padding-left:5px;padding-right:7px", &body);
  const TBaseElementStyle shaded =
      Styled(u"blockquote", u"margin:0 0 0 20px;background-color:#eeeeee", &outer);
  const TBaseElementStyle para =
      Styled(u"p", u"margin:3px 4px 6px 2px;padding:0 1px 0 9px;text-align:right", &shaded);
  const TBaseElementStyle rtlPara =
      Styled(u"p", u"margin:0;padding:0 1px 0 9px;direction:rtl", &shaded);
  const TBaseElementStyle moved =
      Styled(u"div", u"position:relative;margin-left:50px;background-color:#0000ff", &outer);
  const TBaseElementStyle span = Styled(u"span", u"display:inline;margin-left:50px", &outer);
  const TBaseElementStyle plain = Styled(u"p", u"margin:0", &moved);
  const TBaseElementStyle plainInSpan = Styled(u"p", u"margin:0", &span);

  // Each element holds its tag, its computed style and a pointer to its parent. ApplyHTMLParaStyle
  // walks these parent pointers, so the elements must outlive the cases that point into them.
  const TDOCXHTMLElement bodyE{u"body", body};
  const TDOCXHTMLElement outerE{u"div", outer, &bodyE};
  const TDOCXHTMLElement shadedE{u"blockquote", shaded, &outerE};
  const TDOCXHTMLElement movedE{u"div", moved, &outerE};
  const TDOCXHTMLElement spanE{u"span", span, &outerE};
  struct {
    const char* Name;
    TDOCXHTMLElement Source;
    std::string Expected;
  } cases[] = {
      {"enclosing blocks add their margins and paddings up to the body; the nearest background shades",
       {u"p", para, &shadedE},
       "<w:pPr><w:ind w:start=\"690\" w:end=\"75\"/><w:spacing w:before=\"45\" w:after=\"90\"/>"
       "<w:shd w:fill=\"eeeeee\" w:val=\"clear\"/><w:jc w:val=\"right\"/></w:pPr>"},
      {"right to left swaps the paragraph's paddings",
       {u"p", rtlPara, &shadedE},
       "<w:pPr><w:ind w:start=\"540\" w:end=\"135\"/><w:spacing w:before=\"0\" w:after=\"0\"/>"
       "<w:shd w:fill=\"eeeeee\" w:val=\"clear\"/></w:pPr>"},
      {"a positioned block ends the walk",
       {u"p", plain, &movedE},
       "<w:pPr><w:ind w:start=\"0\" w:end=\"0\"/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>"},
      {"an inline parent ends the walk",
       {u"p", plainInSpan, &spanE},
       "<w:pPr><w:ind w:start=\"0\" w:end=\"0\"/><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>"},
  };
  for (const auto& c : cases) {
    TWriterDocument doc("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    auto& paragraph = doc.First<TDOCXPNode>(u"w:p");
    paragraph.ApplyHTMLParaStyle(c.Source);
    EXPECT_EQ(Xml(*paragraph.Child(0)), c.Expected) << c.Name;
  }
}

// Units in the expectations: a percentage is written in fiftieths of a percent, so 50% gives 2500.
// Points become twips at 20 each (12pt gives 240), pixels at 15 each (100px gives 1500), and 1in
// and 2.54cm both give 1440. An unreadable number keeps the type its unit implies, with a width of
// 0.
TEST(DOCXWriter, TableWidth) {
  struct {
    const char* Width;
    std::string Expected;
  } cases[] = {
      {"50%", "<w:tblW w:w=\"2500\" w:type=\"pct\"/>"},
      {"12pt", "<w:tblW w:w=\"240\" w:type=\"dxa\"/>"},
      {"100px", "<w:tblW w:w=\"1500\" w:type=\"dxa\"/>"},
      {"auto", "<w:tblW w:w=\"0\" w:type=\"auto\"/>"},
      {"1in", "<w:tblW w:w=\"1440\" w:type=\"dxa\"/>"},
      {"2.54cm", "<w:tblW w:w=\"1440\" w:type=\"dxa\"/>"},
      {"x%", "<w:tblW w:w=\"0\" w:type=\"pct\"/>"},
      {"wide", "<w:tblW w:w=\"0\" w:type=\"dxa\"/>"},
  };
  for (const auto& c : cases) {
    TWriterDocument doc("<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>");
    auto& table = doc.First<TDOCXTableNode>(u"w:tbl");
    table.SetWidth(Utf8ToUtf16(c.Width));
    // The second call with the same value must replace the w:tblW, so tblPr still holds exactly
    // one.
    table.SetWidth(Utf8ToUtf16(c.Width));
    EXPECT_EQ(Xml(*table.Child(0)), "<w:tblPr>" + c.Expected + "</w:tblPr>") << c.Width;
  }
}

// The first row's cell spans two grid columns. SetMergeStart in the second row, together with the
// bare w:vMerge in the third, joins those two cells vertically. The reread HTML therefore shows
// rowspan="2" and drops the text of the continued cell.
TEST(DOCXWriter, TableBuiltRowByRow) {
  TWriterDocument doc("<w:tbl><w:tblPr/></w:tbl>");
  auto& table = doc.First<TDOCXTableNode>(u"w:tbl");
  // Each cell gets a paragraph holding one run with the given text.
  auto addCell = [](TDOCXTableRowNode& row, const char16_t* text) {
    TDOCXTableCellNode* cell = row.AddCell();
    static_cast<TDOCXPNode*>(cell->Add(u"w:p"))->AddSpan()->SetText(text);
    return cell;
  };
  TDOCXTableRowNode* row = table.AddRow();
  addCell(*row, u"top")->SetGridSpan(2);
  row = table.AddRow();
  addCell(*row, u"left")->SetMergeStart();
  addCell(*row, u"r1");
  row = table.AddRow();
  addCell(*row, u"hidden")->Props()->GetCreateNode(u"w:vMerge");
  addCell(*row, u"r2");
  // Columns added after the rows still stand between the properties and the rows.
  table.AddColumn(96);
  table.AddColumn(0);
  EXPECT_EQ(Xml(*table.Child(1)), "<w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol/></w:tblGrid>");
  EXPECT_EQ(
      Xml(*table.Child(2)),
      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:rPr/><w:t>top</w:t></w:r></w:p></w:tc></w:tr>");
  const std::string html = doc.Reread();
  for (const char* piece :
       {"<td colspan=\"2\">", "<td rowspan=\"2\">", ">r2<", "<col width=\"96\"/><col/>"})
    EXPECT_NE(html.find(piece), std::string::npos) << piece << "\n" << html;
  EXPECT_EQ(html.find("hidden"), std::string::npos) << html;
}

// Border widths are in eighths of a point: 1px is 0.75pt, which is 6, and 2px gives 12. Trace of
// the first case's padding "4px 8px 4px 2px": top and bottom 60, end 120 and start 30, at 15 twips
// per pixel. Border and fill colours are written in upper case, unlike the run colours above.
TEST(DOCXWriter, CellStyleFromHTML) {
  const TBaseElementStyle table = Styled(u"table", u"");
  struct {
    const char* Name;
    const char16_t* Style;
    std::string Expected;
  } cases[] = {
      {"a one-pixel border on every side is six eighths of a point",
       u"border:1px solid #ff0000;background-color:#00ff80;vertical-align:middle;padding:4px 8px 4px 2px",
       "<w:tcPr><w:tcBorders><w:top w:val=\"single\" w:color=\"FF0000\" w:sz=\"6\"/>"
       "<w:end w:val=\"single\" w:color=\"FF0000\" w:sz=\"6\"/><w:bottom w:val=\"single\" w:color=\"FF0000\" w:sz=\"6\"/>"
       "<w:start w:val=\"single\" w:color=\"FF0000\" w:sz=\"6\"/></w:tcBorders><w:shd w:fill=\"00FF80\" w:val=\"clear\"/>"
       "<w:vAlign w:val=\"center\"/><w:tcMar><w:start w:w=\"30\" w:type=\"dxa\"/><w:end w:w=\"120\" w:type=\"dxa\"/>"
       "<w:top w:w=\"60\" w:type=\"dxa\"/><w:bottom w:w=\"60\" w:type=\"dxa\"/></w:tcMar></w:tcPr>"},
      {"one side drawn writes all four", u"border-top:2px dashed blue;color:#102030;padding:0",
       "<w:tcPr><w:tcBorders><w:top w:val=\"dashed\" w:color=\"0000FF\" w:sz=\"12\"/>"
       "<w:end w:val=\"none\" w:color=\"102030\" w:sz=\"0\"/><w:bottom w:val=\"none\" w:color=\"102030\" w:sz=\"0\"/>"
       "<w:start w:val=\"none\" w:color=\"102030\" w:sz=\"0\"/></w:tcBorders>"
       "<w:tcMar><w:start w:w=\"0\" w:type=\"dxa\"/><w:end w:w=\"0\" w:type=\"dxa\"/>"
       "<w:top w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/></w:tcMar></w:tcPr>"},
      {"right to left swaps the paddings",
       u"direction:rtl;vertical-align:bottom;padding:0 8px 0 2px",
       "<w:tcPr><w:vAlign w:val=\"bottom\"/><w:tcMar><w:start w:w=\"120\" w:type=\"dxa\"/><w:end w:w=\"30\" w:type=\"dxa\"/>"
       "<w:top w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/></w:tcMar></w:tcPr>"},
  };
  for (const auto& c : cases) {
    // The row starts with no cells, so the added cell's Child(0) is its new w:tcPr.
    TWriterDocument doc("<w:tbl><w:tr></w:tr></w:tbl>");
    TDOCXTableCellNode* cell = doc.First<TDOCXTableRowNode>(u"w:tr").AddCell();
    cell->ApplyHTMLCellStyle(Styled(u"td", c.Style, &table));
    EXPECT_EQ(Xml(*cell->Child(0)), c.Expected) << c.Name;
  }
}

// Deleting the header reference must remove only that reference: its relationship, its part and
// the part's relationships. The footer reference and its part are left as they were.
TEST(DOCXWriter, DeleteHeaderReference) {
  const Entries parts = {
      {"word/_rels/document.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="t" Target="header1.xml"/><Relationship Id="rId2" Type="t" Target="footer1.xml"/>)"
       "</Relationships>"},
      {"word/header1.xml", WordPart("w:hdr", Paragraph("Head"))},
      {"word/footer1.xml", WordPart("w:ftr", Paragraph("Foot"))},
  };
  TWriterDocument doc(Paragraph("body") +
                          R"(<w:sectPr><w:headerReference w:type="default" r:id="rId1"/>)"
                          R"(<w:footerReference w:type="default" r:id="rId2"/></w:sectPr>)",
                      parts);
  TDOCXDocument& document = doc.Document;
  // Confirms the relationships were loaded before anything is deleted, so the later checks on rId2
  // mean something.
  ASSERT_EQ(document.MainRelations->Target(u"rId2"), u"footer1.xml");
  auto& reference = doc.First<TDOCXHeaderFooterNode>(u"w:headerReference");
  // Delete is called through the TDOCXNode base reference.
  TDOCXNode& asNode = reference;
  EXPECT_NE(asNode.Delete(), nullptr);
  // Both the header part and its relationships part must have catalog items, and both must be
  // marked Deleted.
  for (const char16_t* name : {u"word/header1.xml", u"word/_rels/header1.xml.rels"}) {
    const TFileCatalogItem* item = document.FindCatalogItem(name);
    ASSERT_NE(item, nullptr) << Utf16ToUtf8(name);
    EXPECT_TRUE(item->Deleted) << Utf16ToUtf8(name);
  }
  EXPECT_FALSE(document.FindCatalogItem(u"word/footer1.xml")->Deleted);
  // The removed relationship no longer resolves, so its target reads as empty.
  EXPECT_EQ(document.MainRelations->Target(u"rId1"), u"");
  EXPECT_EQ(document.MainRelations->Target(u"rId2"), u"footer1.xml");
  EXPECT_EQ(Xml(*document.GetBody()->FindDescendant(u"w:sectPr")),
            "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId2\"/></w:sectPr>");
}

}  // namespace docx_writer_test
