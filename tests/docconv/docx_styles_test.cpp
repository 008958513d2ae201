// DOCX property and style conversion: measures and borders as CSS text, paragraph and run
// properties as declarations, the style sheet built from the styles part (defaults, basedOn
// chains with loops, shared classes, table conditions, hostile ids and font names, the page
// rule), and numberings (marker rules, marker texts, shared counters, levels outside the 21).
#include <gtest/gtest.h>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXMeasures.h"
#include "docconv/docx/DOCXNode.h"
#include "package_builder.h"
#include "platform/XMLNode.h"

namespace docx_styles_test {

using namespace packagetest;

namespace {

// Parses one XML fragment into a node for the property helpers. No check is made that the parse
// succeeded.
std::unique_ptr<THtXMLNode> Xml(const std::string& text) {
  auto node = std::make_unique<THtXMLNode>();
  node->Parse(text);
  return node;
}

// Zips the given entries in memory and loads them as a DOCX document, so the styles and numbering
// parts are read the way a real file would be.
std::unique_ptr<TDOCXDocument> LoadDocx(const Entries& parts) {
  auto document = std::make_unique<TDOCXDocument>();
  document->LoadFromBytes(Zip(parts));
  return document;
}

}  // namespace

TEST(DOCXMeasures, TwipsBordersWidthsAndNames) {
  // Point values are rounded to whole points with the half going to the even point, then
  // multiplied by 20: 12.5pt gives 12 × 20 = 240, and 13.5pt gives 14 × 20 = 280.
  EXPECT_EQ(ParseTwips(u"12.5pt"), 240);
  EXPECT_EQ(ParseTwips(u"13.5pt"), 280);
  // Text that is not a number, integers too large to hold, and overflowing exponents all give 0.
  EXPECT_EQ(ParseTwips(u"abc"), 0);
  EXPECT_EQ(ParseTwips(u"99999999999"), 0);
  EXPECT_EQ(ParseTwips(u"1e300pt"), 0);
  struct {
    const char16_t* Text;
    double Divisor;
    bool Negative;
    const char16_t* Expected;
  } numbers[] = {{u"283", 20, false, u"14.2"}, {u"1440", 20, false, u"72"},
                 {u"-100", 20, false, u"0"},   {u"-100", 20, true, u"-5"},
                 {u"4", 8, true, u"0.5"},      {u"2500", 50, true, u"50"}};
  // The value is divided by the divisor and written with at most one decimal: 283 / 20 = 14.15
  // becomes "14.2", and 1440 / 20 gives "72" with no ".0". Negatives become "0" unless Negative
  // allows them. A divisor of 8 reads eighths of a point, so 4 gives 0.5; 50 reads fiftieths of a
  // percent, so 2500 gives 50.
  for (const auto& c : numbers)
    EXPECT_EQ(TwipsToCSSNumber(c.Text, c.Divisor, c.Negative), c.Expected) << Utf16ToUtf8(c.Text);

  struct {
    const char* Xml;
    UString Expected;
  } borders[] = {
      {R"(<w:top w:val="single" w:color="FF0000" w:sz="4"/>)", u"solid #ff0000 0.5pt"},
      {R"(<w:top w:val="nil" w:color="FF0000" w:sz="4"/>)", u"none"},
      {R"(<w:top w:val="dotted" w:color="auto" w:sz="12"/>)", u"dotted black 1.5pt"},
      {R"(<w:top w:val="double" w:color="auto" w:sz="8"/>)", u"solid black 1pt"},
  };
  // Border sizes are in eighths of a point (4 gives 0.5pt, 12 gives 1.5pt). "auto" gives black,
  // hex colours are lowercased behind "#", and "nil" gives none.
  for (const auto& c : borders) EXPECT_EQ(BorderToCSS(*Xml(c.Xml)), c.Expected) << c.Xml;
  // The logical start edge maps to the left border. An inside border without attributes writes
  // nothing.
  EXPECT_EQ(BordersToCSS(*Xml(
                R"(<w:b><w:start w:val="single" w:color="auto" w:sz="4"/><w:insideH/></w:b>)")),
            u"border-left: solid black 0.5pt;");
  // Cell margins in twips become padding in points (100 gives 5pt), the end edge maps to right,
  // and a negative width gives 0pt.
  EXPECT_EQ(CellMarginsToCSS(*Xml(R"(<w:m><w:top w:w="100"/><w:end w:w="-20"/></w:m>)")),
            u"padding-top:5pt;padding-right:0pt;");

  // pct widths are in fiftieths, so 2500 gives 50%; dxa widths are twips, so 1440 gives 72pt. The
  // type nil gives 0, and auto gives no width at all.
  struct {
    const char* Xml;
    UString Expected;
  } widths[] = {{R"(<w:tcW w:w="2500" w:type="pct"/>)", u"50%"},
                {R"(<w:tcW w:w="1440" w:type="dxa"/>)", u"72pt"},
                {R"(<w:tcW w:w="0" w:type="nil"/>)", u"0"},
                {R"(<w:tcW w:w="0" w:type="auto"/>)", u""},
                {R"(<w:tcW w:w="12.5pt"/>)", u"12.5pt"},
                {R"(<w:tcW w:w="1;}body{color:red}pt" w:type="dxa"/>)", u"0pt"},
                // Widths written with their unit keep it, whatever the type says.
                {R"(<w:tcW w:w="1in" w:type="dxa"/>)", u"72pt"},
                {R"(<w:tcW w:w="2.54cm" w:type="dxa"/>)", u"72pt"},
                {R"(<w:tblW w:w="12.7mm"/>)", u"36pt"},
                {R"(<w:tblW w:w="6pc" w:type="pct"/>)", u"72pt"},
                {R"(<w:tblW w:w="50%" w:type="pct"/>)", u"50%"},
                {R"(<w:tblW w:w="1e300in" w:type="dxa"/>)", u"0pt"}};
  for (const auto& c : widths) EXPECT_EQ(WidthToCSS(*Xml(c.Xml)), c.Expected) << c.Xml;

  // Class names get an "s_" prefix, and spaces become underscores.
  EXPECT_EQ(StyleClassName(u"Heading 1"), u"s_Heading_1");
  // Distinct ids stay distinct, and nothing of an id can close the attribute or the rule.
  EXPECT_NE(StyleClassName(u"\u6807\u9898"), StyleClassName(u"\u6b63\u6587"));
  // Every other character is written as _u plus its four hex digits, lowercase: the double quote
  // gives _u0022, the closing brace _u007d and the less-than sign _u003c.
  EXPECT_EQ(StyleClassName(u"a\"}<b"), u"s_a_u0022_u007d_u003cb");
  // Quoting wraps the text in single quotes and backslash-escapes quotes and backslashes. It
  // writes "<" as the CSS escape \3c followed by a space, so the text cannot close a style
  // element.
  EXPECT_EQ(CSSQuoted(u"O'Brien\\<"), u"'O\\'Brien\\\\\\3c '");
}

// The declarations come back sorted by property name, as every expected string shows, so the order
// of elements in the XML does not matter.
TEST(DOCXParseStyle, PropertiesBecomeDeclarations) {
  struct {
    const char* Xml;
    bool IsPara;
    UString Expected;
  } cases[] = {
      {R"(<w:rPr><w:b/></w:rPr>)", false, u"font-weight:bold;"},
      {R"(<w:rPr><w:b w:val="false"/><w:i w:val="off"/></w:rPr>)", false,
       u"font-style:normal;font-weight:normal;"},
      {R"(<w:pPr><w:ind w:left="-720" w:hanging="360"/></w:pPr>)", true,
       u"margin-left:0pt;text-indent:-18pt;"},
      {R"(<w:pPr><w:ind w:start="-720" w:firstLine="240"/></w:pPr>)", true,
       u"margin-left:-36pt;text-indent:12pt;"},
      {R"(<w:pPr><w:ind w:right="-40" w:end="20"/></w:pPr>)", true,
       u"margin-right:1pt;padding-right:0pt;"},
      {R"(<w:pPr><w:spacing w:line="240"/></w:pPr>)", true, u"line-height:1.2;;"},
      {R"(<w:pPr><w:spacing w:line="360"/></w:pPr>)", true, u"line-height:1.7;"},
      {R"(<w:pPr><w:spacing w:line="480" w:lineRule="exact"/></w:pPr>)", true,
       u"line-height:24pt;"},
      {R"(<w:pPr><w:spacing w:before="-20" w:after="120"/></w:pPr>)", true,
       u"margin-bottom:6pt;margin-top:-1pt;"},
      {R"(<w:rPr><w:spacing w:line="360"/></w:rPr>)", false, u""},
      {R"(<w:rPr><w:sz w:val="21"/></w:rPr>)", false, u"font-size:10.5pt;"},
      {R"(<w:pPr><w:pBdr><w:top w:val="single" w:sz="4" w:color="auto"/><w:left w:val="single" w:sz="4" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:color="auto"/><w:right w:val="single" w:sz="4" w:color="auto"/></w:pBdr></w:pPr>)",
       true, u"border:solid black 0.5pt;"},
      {R"(<w:pPr><w:pBdr><w:top w:val="single" w:sz="4" w:color="auto"/><w:left w:val="single" w:sz="4" w:color="auto"/><w:bottom w:val="double" w:sz="4" w:color="auto"/><w:right w:val="single" w:sz="4" w:color="auto"/></w:pBdr></w:pPr>)",
       true,
       u"border-bottom:double black 0.5pt;border-left:solid black 0.5pt;border-right:solid black 0.5pt;"
       u"border-top:solid black 0.5pt;"},
      {R"(<w:rPr><w:bdr w:val="nil"/></w:rPr>)", false, u"border:none;"},
      {R"(<w:rPr><w:bdr w:val="threeDEmboss" w:sz="8" w:color="00FF00"/></w:rPr>)", false,
       u"border:groove #00ff00 1pt;"},
      {R"(<w:rPr><w:shd w:fill="FFFFFF"/></w:rPr>)", false, u""},
      {R"(<w:rPr><w:highlight w:val="yellow"/><w:shd w:fill="FFFFFF"/></w:rPr>)", false,
       u"background-color:#ffffff;"},
      {R"(<w:pPr><w:highlight w:val="yellow"/></w:pPr>)", true, u""},
      // Highlights are Word's own colour names, not CSS colours.
      {R"(<w:rPr><w:highlight w:val="darkYellow"/></w:rPr>)", false, u"background-color:#808000;"},
      {R"(<w:rPr><w:highlight w:val="lightGray"/></w:rPr>)", false, u"background-color:#c0c0c0;"},
      {R"(<w:rPr><w:highlight w:val="darkBlue"/></w:rPr>)", false, u"background-color:#000080;"},
      {R"(<w:rPr><w:highlight w:val="orange"/></w:rPr>)", false, u""},
      {R"(<w:rPr><w:highlight w:val="FF0000"/></w:rPr>)", false, u""},
      {R"(<w:rPr><w:highlight w:val="none"/></w:rPr>)", false, u""},
      {R"(<w:tcPr><w:textDirection w:val="tbRl"/></w:tcPr>)", false, u"writing-mode:vertical-lr;"},
      {R"(<w:tcPr><w:textDirection w:val="btLr"/></w:tcPr>)", false, u"writing-mode:sideways-lr;"},
      {R"(<w:tcPr><w:textDirection w:val="btLr"/><w:textDirection w:val="lrTb"/></w:tcPr>)", false,
       u""},
      {R"(<w:tcPr><w:noWrap/><w:textDirection w:val="tbRl"/></w:tcPr>)", false,
       u"writing-mode:vertical-lr;"},
      {R"(<w:rPr><w:color w:val="auto"/><w:jc w:val="both"/><w:vertAlign w:val="superscript"/></w:rPr>)",
       false, u"color:black;text-align:justify;vertical-align:super;"},
      {R"(<w:rPr><w:rFonts w:ascii="Evil';}&lt;/style&gt;"/></w:rPr>)", false,
       u"font-family:'Evil\\';}\\3c /style>';"},
      {R"(<w:pPr><w:rPr><w:b/></w:rPr></w:pPr>)", true, u""},
      {R"(<w:tcPr><w:pPr><w:rPr><w:u/></w:rPr></w:pPr></w:tcPr>)", false,
       u"text-decoration:underline;"},
  };
  for (const auto& c : cases) {
    TCSSStyleSet style;
    // IsPara decides which properties apply: line spacing and a nested rPr only count inside a
    // paragraph's pPr, and a highlight only counts in run properties.
    TDOCXNode::ParseStyle(*Xml(c.Xml), style, nullptr, c.IsPara);
    EXPECT_EQ(style.AsString(), c.Expected) << c.Xml;
  }
  // Line styles map back to Word border names: groove goes to threeDEmboss and hidden to none.
  EXPECT_EQ(TDOCXNode::LineStyleToBorder(lsGroove), u"threeDEmboss");
  EXPECT_EQ(TDOCXNode::LineStyleToBorder(lsHidden), u"none");
}

TEST(DOCXStyleSheet, StylesBecomeClasses) {
  // A styles part covering docDefaults, a basedOn chain with a linked character style, a two-style
  // loop and a style based on itself. It also has two identical styles, a default table style with
  // conditional formats, and a style id and font name with quote and markup characters.
  const std::string styles = WordPart("w:styles", R"(
    <w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>
    <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>
    <w:style w:type="paragraph" w:styleId="A"><w:rPr><w:i/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="B"><w:rPr><w:i/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Child"><w:basedOn w:val="A"/><w:link w:val="Linked"/><w:rPr><w:b/></w:rPr></w:style>
    <w:style w:type="character" w:styleId="Linked"><w:rPr><w:u/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Loop1"><w:basedOn w:val="Loop2"/><w:rPr><w:strike/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Loop2"><w:basedOn w:val="Loop1"/><w:rPr><w:caps/></w:rPr></w:style>
    <w:style w:type="paragraph" w:styleId="Self"><w:basedOn w:val="Self"/><w:rPr><w:smallCaps/></w:rPr></w:style>
    <w:style w:type="character" w:styleId="Hyperlink"><w:rPr><w:color w:val="0000FF"/><w:u/><w:b/></w:rPr></w:style>
    <w:style w:type="table" w:default="1" w:styleId="X"><w:tblPr><w:tblCellMar><w:left w:w="108"/></w:tblCellMar></w:tblPr>
      <w:tblStylePr w:type="firstRow"><w:rPr><w:b/><w:highlight w:val="darkCyan"/></w:rPr></w:tblStylePr>
      <w:tblStylePr w:type="lastRow"><w:rPr><w:highlight w:val="teal"/></w:rPr></w:tblStylePr>
      <w:tblStylePr w:type="firstCol"><w:pPr><w:ind w:hanging="360"/><w:spacing w:line="360"/></w:pPr></w:tblStylePr></w:style>
    <w:style w:type="paragraph" w:styleId="odd &quot;}&lt;id"><w:rPr><w:rFonts w:ascii="O'Font"/></w:rPr></w:style>)");
  auto document =
      LoadDocx({{"word/document.xml", WordDocument(Paragraph("a"))}, {"word/styles.xml", styles}});
  const UString css = document->GetCSS();
  auto contains = [&](const UString& text) {
    EXPECT_NE(css.find(text), UString::npos) << Utf16ToUtf8(text) << "\n" << Utf16ToUtf8(css);
  };
  // With no section in the document, the page rule falls back to A4 portrait with fixed margins.
  contains(u"@page{size:A4 portrait;margin:10mm 3mm;}");
  // The docDefaults run size of 22 half-points becomes 11pt on the base paragraph class, which
  // also zeroes paragraph margins.
  contains(u".docpara {font-size:11pt;margin-bottom:0;margin-top:0;}");
  // A style with no properties still gets font-size:inherit and zero margins, so it does not take
  // the defaults again.
  contains(u".s_Heading1{font-size:inherit;margin-bottom:0;margin-top:0;}");
  contains(u".s_A{font-style:italic;}");
  // Child merges its basedOn parent's italic, its own bold, and the underline of the character
  // style it links to.
  contains(u".s_Child{font-style:italic;font-weight:bold;text-decoration:underline;}");
  // A loop in the basedOn chain ends; each style still gets the whole loop's properties once.
  contains(u".s_Loop1{text-decoration:line-through;text-transform:uppercase;}");
  // A style based on itself keeps only its own properties.
  contains(u".s_Self{font-variant:small-caps;}");
  // The Hyperlink style keeps its bold, while its colour and underline do not appear in the class.
  contains(u".s_Hyperlink{font-weight:bold;}");
  contains(u".s_X{}");
  // The table style's firstRow format becomes a rule on the cells of the first row; the darkCyan
  // highlight becomes #008080.
  contains(u".s_X  tr:first-child > td {font-weight: bold;background-color: #008080;} ");
  // teal is not one of the highlight names, so the lastRow format must not fall back to a black
  // background.
  EXPECT_EQ(css.find(u"background-color: #000000"), UString::npos);
  // firstCol becomes a rule on first-column cells: the hanging indent of 360 twips gives -18pt.
  contains(u".s_X  td:first-child { text-indent: -18pt; line-height: 1.7;} ");
  // The default table style's left cell margin of 108 twips (5.4pt) applies to every table cell in
  // the body and in the other parts.
  contains(u".docbody td, .docbody th, .part td, .part th {padding-left:5.4pt;}");
  // B's properties equal A's, so B reuses A's class instead of getting one of its own.
  EXPECT_EQ(document->StyleClass(u"B"), u"s_A");
  EXPECT_EQ(document->StyleClass(u"A"), u"s_A");
  // An id with quote and markup characters maps through StyleClassName, and its font name is
  // quoted the same way the helper does it.
  const UString odd = document->StyleClass(u"odd \"}<id");
  EXPECT_EQ(odd, StyleClassName(u"odd \"}<id"));
  contains(u"." + odd + u"{font-family:'O\\'Font';}");
  // The default page size, in pixels.
  EXPECT_EQ(document->Width, 793);
  EXPECT_EQ(document->Height, 1122);
}

TEST(DOCXStyleSheet, FirstSectionSetsThePageRuleAndSize) {
  auto document =
      LoadDocx({{"word/document.xml",
                 WordDocument(Paragraph("a") +
                              R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>)"
                              R"(<w:pgMar w:top="1440" w:right="900" w:bottom="720" )"
                              R"(w:left="1800" w:header="708" w:footer="300"/></w:sectPr>)")}});
  // The first section's page size, 12240 × 15840 twips, gives the letter size in the page rule.
  // Its margins become points at 20 twips each: the left 1800 gives 90pt and the right 900 gives
  // 45pt.
  EXPECT_NE(document->GetCSS().find(
                u" @page{size:letter portrait;margin-left:90pt;margin-right:45pt;margin-top:72pt;"
                u"margin-bottom:36pt;}"),
            UString::npos)
      << Utf16ToUtf8(document->GetCSS());
  // Pixels are twips divided by 15: 12240 gives 816 and 15840 gives 1056.
  EXPECT_EQ(document->Width, 816);
  EXPECT_EQ(document->Height, 1056);
  // PageMargins holds pixels: index 0 holds the left 1800 / 15 = 120, and index 1 holds the top
  // 1440 / 15 = 96. HeaderFooterMargins[1] holds the header distance, 708 / 15 = 47.2.
  EXPECT_FLOAT_EQ(document->PageMargins[0], 120);
  EXPECT_FLOAT_EQ(document->PageMargins[1], 96);
  EXPECT_FLOAT_EQ(document->HeaderFooterMargins[1], 47.2f);
  EXPECT_EQ(document->PageWidthPx(), 816);
}

TEST(DOCXNumbering, MarkerRulesTextsAndSharedCounters) {
  // Abstract numbering 7 has four usable levels plus levels at -1, 21 and a huge number, all
  // outside 0..20. Numbering 4 shares it but overrides level 0. Numbering 8 starts at the largest
  // int and has marker text with quote and markup characters.
  const std::string numbering = WordPart("w:numbering", R"X(
    <w:abstractNum w:abstractNumId="7">
      <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>
      <w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="(%2)"/></w:lvl>
      <w:lvl w:ilvl="2"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1.%2.%3"/></w:lvl>
      <w:lvl w:ilvl="3"><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/></w:lvl>
      <w:lvl w:ilvl="99999999999"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1"/></w:lvl>
      <w:lvl w:ilvl="-1"><w:numFmt w:val="decimal"/></w:lvl>
      <w:lvl w:ilvl="21"><w:numFmt w:val="decimal"/></w:lvl>
    </w:abstractNum>
    <w:abstractNum w:abstractNumId="8"><w:lvl w:ilvl="0"><w:start w:val="2147483647"/><w:numFmt w:val="decimal"/><w:lvlText w:val="&quot;}&lt;/style&gt;%1"/></w:lvl></w:abstractNum>
    <w:num w:numId="3"><w:abstractNumId w:val="7"/></w:num>
    <w:num w:numId="4"><w:abstractNumId w:val="7"/><w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1)"/></w:lvl></w:lvlOverride></w:num>
    <w:num w:numId="5"><w:abstractNumId w:val="8"/></w:num>)X");
  auto document = LoadDocx(
      {{"word/document.xml", WordDocument(Paragraph("a"))}, {"word/numbering.xml", numbering}});
  TDOCXNumbering& first = *document->GetNumbering(u"3");
  TDOCXNumbering& second = *document->GetNumbering(u"4");
  TDOCXNumbering& hostile = *document->GetNumbering(u"5");
  // An id with no numbering still gives an object to use, with abstract id 0 and a bullet marker.
  TDOCXNumbering& missing = *document->GetNumbering(u"99");
  // Asking for the same id again gives the same object.
  EXPECT_EQ(document->GetNumbering(u"3"), &first);
  const UString css = document->GetCSS();
  // The marker rules are named by numbering id and level. The %n placeholder becomes a CSS counter
  // in the mapped style (lowerLetter gives lower-alpha), followed by two spaces. Quotes in the
  // text are backslash-escaped and "<" becomes \3c.
  for (
      const UString& rule :
      {UString(u".lfm3_0 li::marker {content:counter(list-item, decimal) \".  \"}"),
       UString(u".lfm3_1 li::marker {content:\"(\" counter(list-item, lower-alpha) \")  \"}"),
       UString(u".lfm4_0 li::marker {content:counter(list-item, upper-roman) \")  \"}"),
       UString(
           u".lfm5_0 li::marker {content:\"\\\"}\\3c /style>\" counter(list-item, decimal) \"  \"}")})
    EXPECT_NE(css.find(rule), UString::npos) << Utf16ToUtf8(rule) << "\n" << Utf16ToUtf8(css);
  // Levels outside 0..20 get no marker rule.
  EXPECT_EQ(css.find(u"lfm3_21"), UString::npos);

  // Two numberings over one abstract definition continue each other; a level restarts the ones
  // below.
  first.Advance(0);
  first.Advance(0);
  // Numbering 4 shares numbering 3's counters through abstract id 7, so two advances on 3 show up
  // on 4.
  EXPECT_EQ(second.Counter[0], 2);
  second.Advance(1);
  second.Advance(0);
  EXPECT_EQ(first.Counter[0], 3);
  // Advancing level 0 to 3 reset level 1, which had been set to 1 through the other numbering.
  EXPECT_EQ(first.Counter[1], 0);
  first.Counter = {3, 2, 5};
  // With the counters at {3, 2, 5}, "%1.%2.%3" uses each level's own format: decimal 3,
  // lowerLetter 2 as "b", decimal 5. A trailing space follows.
  EXPECT_EQ(first.MarkerText(2), u"3.b.5 ");
  EXPECT_EQ(first.MarkerText(0), u"3. ");
  EXPECT_EQ(first.MarkerText(3), u"o ");
  // Marker texts for levels out of range are empty, and advances on them below change nothing.
  EXPECT_EQ(first.MarkerText(21), u"");
  EXPECT_EQ(first.MarkerText(-1), u"");
  first.Advance(21);
  first.Advance(-5);
  // Before any advance, the counter stands one below the start value. Markup in the marker text is
  // HTML-escaped here.
  EXPECT_EQ(hostile.MarkerText(0), u"\"}&lt;/style&gt;2147483646 ");
  hostile.Advance(0);
  hostile.Advance(0);
  // Advancing at the largest int stays there instead of wrapping.
  EXPECT_EQ(hostile.Counter[0], 2147483647);
  EXPECT_EQ(missing.AbstractNumId, 0);
  EXPECT_EQ(missing.MarkerText(0), u"&#9679; ");
}

TEST(DOCXNumbering, LettersPastZRepeat) {
  struct {
    int64_t Number;
    const char16_t* Expected;
  } cases[] = {{1, u"a"},   {26, u"z"},   {27, u"aa"}, {28, u"bb"},
               {52, u"zz"}, {53, u"aaa"}, {0, u"a"},   {-7, u"a"}};
  for (const auto& c : cases) EXPECT_EQ(LetterNumber(c.Number, false), c.Expected) << c.Number;
  EXPECT_EQ(LetterNumber(27, true), u"AA");
  // The largest int gives a run capped at 30 letters, not millions.
  EXPECT_EQ(LetterNumber(2147483647, false), UString(30, u'z'));
}

}  // namespace docx_styles_test
