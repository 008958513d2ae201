// The DOCX reader writing its walk input while it reads: for each kind of content it writes
// directly, the same lines as its markup parsed and walked; where the parse would move what the
// markup says (a paragraph or bookmark standing in a table outside its cells), and for content it
// writes only as markup, that block goes through its markup (with what follows it while the
// parse of that markup carries on into it), the blocks around it are still written directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "corpus/ItemLoading.h"
#include "docconv/docx/DOCXDocument.h"
#include "platform/WorkMeter.h"
#include "readers/DocumentReaders.h"
#include "tests/docconv/docx_test_support.h"

namespace docx_walk_input_test {

using namespace packagetest;

namespace {

// Takes what a reader writes and keeps none of it.
class TIgnoredInput final : public TWalkInput {
 public:
  // These overrides discard every open, text, close and end-of-part call, so BlocksWritten sees
  // only the reader's own counts of how it wrote blocks, with no cost or memory for keeping
  // output, even with the twenty thousand items of the timing test.
  void Open(UStringView, UStringView, UStringView) override {}
  void Text(UStringView) override {}
  void Close() override {}
  void EndPart() override {}
};

// Heading1 marks headings; Boxed gives its paragraphs a top and bottom border, so neighbouring
// Boxed paragraphs share one border group; Listed puts a paragraph into list numId 1 through its
// style alone, with no numPr on the paragraph, as the "Styled" item of the lists case needs.
const char* const kStyles =
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Boxed"><w:name w:val="Boxed"/><w:pPr><w:pBdr>)"
    R"(<w:top w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/></w:pBdr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Listed"><w:name w:val="Listed"/><w:pPr><w:numPr>)"
    R"(<w:numId w:val="1"/></w:numPr></w:pPr></w:style>)"
    R"(</w:styles>)";

// A bullet list whose level text is a circle, beside the two lists of kListNumbering.
const std::string kNumbering = WordPart(
    "w:numbering",
    R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/>)"
    R"(<w:lvlText w:val="%1."/></w:lvl><w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/>)"
    R"(<w:lvlText w:val="%1.%2 &amp; &#13;"/></w:lvl></w:abstractNum>)"
    R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="*"/></w:lvl></w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)");

// The ids rId1, rId2 and rId3 resolve to the header and footer parts that Package supplies, for
// kHeader, kFooter and kFirst; rId9, which several cases use for pictures, an embedded object and
// an outside link, has no entry here, so those references resolve to no part.
std::string Rels() {
  return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="t" Target="header1.xml"/>)"
         R"(<Relationship Id="rId2" Type="t" Target="footer1.xml"/>)"
         R"(<Relationship Id="rId3" Type="t" Target="header2.xml"/></Relationships>)";
}

// The w:rPr is added only when props is non-empty, so a plain run has no empty properties element;
// for example RunOf("<w:t>x</w:t>", "<w:b/>") gives <w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t></w:r>.
std::string RunOf(const std::string& inner, const std::string& props = {}) {
  return "<w:r>" + (props.empty() ? "" : "<w:rPr>" + props + "</w:rPr>") + inner + "</w:r>";
}

// props becomes w:pPr, where the cases put numPr, pStyle, framePr and a paragraph's own sectPr;
// Para("") gives an empty paragraph with no runs at all, unlike Para(RunOf("")).
std::string Para(const std::string& inner, const std::string& props = {}) {
  return "<w:p>" + (props.empty() ? "" : "<w:pPr>" + props + "</w:pPr>") + inner + "</w:p>";
}

// props becomes w:tcPr, which carries vMerge and gridSpan in the tables case; inner must hold at
// least one paragraph or table markup of its own.
std::string Cell(const std::string& inner, const std::string& props = {}) {
  return "<w:tc>" + (props.empty() ? "" : "<w:tcPr>" + props + "</w:tcPr>") + inner + "</w:tc>";
}

// Every table shares a three-column grid whose third column has no width; rows is raw w:tr markup
// and may be empty, which gives the table with no rows in the tables case and lets other cases put
// a loose paragraph or bookmark between rows.
std::string Table(const std::string& rows) {
  return "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/>"
         "<w:gridCol/></w:tblGrid>" +
         rows + "</w:tbl>";
}

// refs are header and footer references placed before pgSz; the result serves both inside a
// paragraph's properties, ending a section at that paragraph, and appended directly to the body as
// its final section.
std::string Section(const std::string& refs) {
  return "<w:sectPr>" + refs + "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
}

// A complex field: its instruction and its stored result.
std::string Field(const std::string& instruction, const std::string& result) {
  // The five runs come in the order begin, instruction, separate, result, end, each as its own
  // run; only the result run holds w:t, so Field("PAGE", "3") in the footer stores "3" as the text
  // shown before the field is evaluated.
  return RunOf(R"(<w:fldChar w:fldCharType="begin"/>)") +
         RunOf("<w:instrText xml:space=\"preserve\">" + instruction + "</w:instrText>") +
         RunOf(R"(<w:fldChar w:fldCharType="separate"/>)") + RunOf("<w:t>" + result + "</w:t>") +
         RunOf(R"(<w:fldChar w:fldCharType="end"/>)");
}

// Drawings: an inline or anchored DrawingML object, a Word shape with its properties and what it
// holds, a text box of paragraphs, VML shapes.
std::string Inline(const std::string& content) {
  // kDrawingNamespaces supplies the attributes of the opening w:drawing tag, so the namespace
  // prefixes used in content (pic, wps, wpg, a) resolve; content goes straight into graphicData.
  return "<w:drawing" + kDrawingNamespaces +
         R"(><wp:inline><wp:extent cx="952500" cy="476250"/><a:graphic><a:graphicData>)" + content +
         "</a:graphicData></a:graphic></wp:inline></w:drawing>";
}

// Placed against its paragraph with nothing wrapping: over the paragraph's text.
std::string Anchored(const std::string& content) {
  // Zero offsets from the column and the paragraph together with wrapNone place the shape over its
  // paragraph's own text, which is what the drawings case's "text box over its paragraph's text"
  // relies on.
  return "<w:drawing" + kDrawingNamespaces +
         R"(><wp:anchor behindDoc="0"><wp:positionH relativeFrom="column"><wp:posOffset>0)"
         R"(</wp:posOffset></wp:positionH><wp:positionV relativeFrom="paragraph"><wp:posOffset>0)"
         R"(</wp:posOffset></wp:positionV><wp:extent cx="952500" cy="476250"/><wp:wrapNone/>)"
         R"(<a:graphic><a:graphicData>)" +
         content + "</a:graphicData></a:graphic></wp:anchor></w:drawing>";
}

// geometry follows the transform inside spPr and may be empty, giving a shape with no geometry as
// in the group; inner is a text box or nothing, and bodyPr always closes the shape.
std::string WordShape(const std::string& geometry, const std::string& inner) {
  return R"(<wps:wsp><wps:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="952500" cy="476250"/>)"
         "</a:xfrm>" +
         geometry + "</wps:spPr>" + inner + "<wps:bodyPr/></wps:wsp>";
}

// The adjust list is left empty so the preset's defaults apply; the geometry case replaces it by
// hand with a guide whose formula cannot be evaluated, and "noSuchShape" gives a name that is not
// a known preset.
std::string Preset(const std::string& name) {
  return R"(<a:prstGeom prst=")" + name + R"("><a:avLst/></a:prstGeom>)";
}

// A DrawingML text box: paragraphs may hold any block content, including tables, list items and a
// section break, as several cases put there.
std::string TextBoxOf(const std::string& paragraphs) {
  return "<wps:txbx><w:txbxContent>" + paragraphs + "</w:txbxContent></wps:txbx>";
}

// The VML counterpart of TextBoxOf, used inside v:shape, v:rect and v:roundrect elements in the
// VML and fallback cases.
std::string VMLTextBox(const std::string& paragraphs) {
  return "<v:textbox><w:txbxContent>" + paragraphs + "</w:txbxContent></v:textbox>";
}

// Default header through rId1, whose part holds a running head and a bullet item, so every section
// using it also brings a list in a header.
const std::string kHeader = R"(<w:headerReference w:type="default" r:id="rId1"/>)";
// Default footer through rId2, whose part ends with a PAGE field.
const std::string kFooter = R"(<w:footerReference w:type="default" r:id="rId2"/>)";
// First-page header through rId3; it takes effect only in a section that also has titlePg, as the
// second section of the sections case does.
const std::string kFirst = R"(<w:headerReference w:type="first" r:id="rId3"/>)";

// Each case's body becomes document.xml among fixed parts; the comments part holds only comment id
// 1, so the comment range with id 2 in the comments case refers to a comment that does not exist.
Entries Package(const std::string& body) {
  return {
      {"word/document.xml", WordDocument(body)},
      {"word/styles.xml", kStyles},
      {"word/numbering.xml", kNumbering},
      {"word/_rels/document.xml.rels", Rels()},
      {"word/header1.xml",
       WordPart("w:hdr",
                Para(RunOf("<w:t>Running head</w:t>")) +
                    Para(RunOf("<w:t>Head item</w:t>"),
                         R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr>)"))},
      {"word/footer1.xml", WordPart("w:ftr", Para(RunOf("<w:t>Foot </w:t>") + Field("PAGE", "3")))},
      {"word/header2.xml", WordPart("w:hdr", Para(RunOf("<w:t>First page head</w:t>")))},
      {"word/comments.xml",
       WordPart("w:comments",
                R"(<w:comment w:id="1"><w:p><w:r><w:t>Note</w:t></w:r></w:p></w:comment>)")}};
}

// How many blocks the reader wrote directly while it loaded, and how many as markup.
std::pair<size_t, size_t> BlocksWritten(const std::vector<uint8_t>& bytes) {
  // The input lives on this stack frame and the document holds only its address, so it has to
  // outlive LoadFromBytes.
  TIgnoredInput input;
  TDOCXDocument document;
  // Both settings come before LoadFromBytes because the reader writes to its walk input during the
  // load itself, not afterwards.
  document.ForTextWalk = true;
  document.WalkInput = &input;
  document.LoadFromBytes(bytes);
  // The counters are read once the load returns; the first is blocks written directly, the second
  // blocks that went through their markup.
  return {document.WalkBlocksDirect, document.WalkBlocksAsMarkup};
}

// Each line is followed by "|", so line boundaries stay visible in a failure message and empty
// lines still count: {"a", ""} gives "a||", which differs from {"a"} giving "a|".
std::string Joined(const std::vector<UString>& lines) {
  std::string joined;
  for (const UString& line : lines) joined += Utf16ToUtf8(line) + "|";
  return joined;
}

}  // namespace

// Readers are registered once for the whole suite and released after its last test, not around
// each test.
class DocxWalkInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }
};

// Each case is loaded three ways: once to count how its blocks were written, then as a file both
// through the walk input and through the markup parse, whose lines and notice must agree exactly.
TEST_F(DocxWalkInput, ReadsAsItsMarkupParses) {
  // Level 0 of numId 1, the decimal list whose first level text is "%1.".
  const std::string numbered = R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>)";
  // Level 1 of the same list, so a paragraph with it opens a nested list under the previous
  // numbered item.
  const std::string nested = R"(<w:numPr><w:ilvl w:val="1"/><w:numId w:val="1"/></w:numPr>)";
  // Level 0 of numId 2, the bullet list, so switching between numbered and bullet ends one list
  // and starts another.
  const std::string bullet = R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr>)";
  // A Wingdings symbol run, placed first in the symbols case ahead of the Symbol and other-font
  // symbols.
  const std::string symbol = RunOf(R"(<w:sym w:font="Wingdings" w:char="F04A"/>)");
  // Office math: MathML written directly.
  const std::string math = R"(<m:oMath xmlns:m="m"><m:r><m:t>x</m:t></m:r></m:oMath>)";
  // Opens a HYPERLINK field up to its separator, with no result and no end, so each case adds the
  // link text and places linkEnd where the field should close: later in the paragraph, in another
  // paragraph or cell, or nowhere.
  const std::string linkBegin =
      RunOf(R"(<w:fldChar w:fldCharType="begin"/>)") +
      RunOf(R"(<w:instrText> HYPERLINK "https://example.org" </w:instrText>)") +
      RunOf(R"(<w:fldChar w:fldCharType="separate"/>)");
  // Closes a field opened by linkBegin; a case may hold several begins before their ends, so
  // fields nest.
  const std::string linkEnd = RunOf(R"(<w:fldChar w:fldCharType="end"/>)");
  // Markup: how many blocks are written as markup, 0 for none; the others are written directly.
  const struct {
    // Shown through SCOPED_TRACE, so every failure names the case it came from.
    const char* Name;
    // Body markup without the closing "Last" paragraph, which the loop adds to every case.
    std::string Body;
    size_t Markup;
  } cases[] = {
      {"lists: levels, a list that ends and one that goes on with its markers",
       Para(RunOf("<w:t>One</w:t>"), numbered) + Para(RunOf("<w:t>One a</w:t>"), nested) +
           Para(RunOf("<w:t>Two</w:t>"), numbered) + Para(RunOf("<w:t>Dot</w:t>"), bullet) +
           Para(RunOf("<w:t>Three</w:t>"), numbered) + Para(RunOf("<w:t>Three a</w:t>"), nested) +
           Para(RunOf("<w:t>Styled</w:t>"), R"(<w:pStyle w:val="Listed"/>)") +
           Para(RunOf("<w:t>Plain</w:t>")),
       0},
      {"a list broken by a table, its cells holding a list of their own",
       Para(RunOf("<w:t>Before</w:t>"), numbered) +
           Table("<w:tr>" + Cell(Para(RunOf("<w:t>In cell</w:t>"), bullet)) +
                 Cell(Para(RunOf("<w:t>Next</w:t>"))) + "</w:tr>") +
           Para(RunOf("<w:t>After</w:t>"), numbered),
       0},
      {"tables: merged cells, skipped columns, a row's bookmark, a table in a cell, no rows",
       Table(
           R"(<w:tr><w:trPr><w:gridBefore w:val="1"/></w:trPr><w:bookmarkStart w:id="1" w:name="Row"/>)" +
           Cell(Para(RunOf("<w:t>A</w:t>")), R"(<w:vMerge w:val="restart"/>)") +
           Cell(Para(RunOf("<w:t>B</w:t>")), R"(<w:gridSpan w:val="2"/>)") + "</w:tr><w:tr>" +
           Cell(Para(RunOf("<w:t>gone</w:t>")), "<w:vMerge/>") +
           Cell(Table("<w:tr>" + Cell(Para(RunOf("<w:t>Inner</w:t>"))) + "</w:tr>") + Para("")) +
           "</w:tr>") +
           Table("") + Para(RunOf("<w:t>End</w:t>")),
       0},
      {"text: tabs, breaks, a check box, empty and blank paragraphs, characters the parse reads "
       "otherwise, Symbol text",
       Para(RunOf("<w:t xml:space=\"preserve\">a</w:t><w:tab/><w:t>b\r\nc\xC2\x85"
                  "e</w:t>")) +
           Para(RunOf(
               "<w:t>Line</w:t><w:br/><w:t>two</w:t><w:br w:type=\"page\"/><w:t>page</w:t>")) +
           Para(RunOf(R"(<w:checkBox><w:checked/></w:checkBox>)") + RunOf("<w:t>box</w:t>")) +
           Para("") + Para(RunOf("")) + Para(RunOf("<w:tab/>")) +
           Para(RunOf("<w:t xml:space=\"preserve\"> </w:t>")) +
           Para(RunOf("<w:t>\xEF\x80\xA0\xEF\x81\xA1</w:t>", R"(<w:rFonts w:ascii="Symbol"/>)")) +
           Para(RunOf("<w:t>x</w:t>", R"(<w:rFonts w:ascii="Arial"/><w:b/>)")),
       0},
      {"headings, links, bookmarks and bordered or framed paragraphs",
       Para(RunOf("<w:t>Title</w:t>"), R"(<w:pStyle w:val="Heading1"/>)") +
           Para(R"(<w:bookmarkStart w:id="2" w:name="Here"/><w:hyperlink w:anchor="Here">)" +
                RunOf("<w:t>link</w:t>") + R"(</w:hyperlink><w:hyperlink r:id="rId9">)" +
                RunOf("<w:t>out</w:t>") + "</w:hyperlink>") +
           Para(RunOf("<w:t>Box one</w:t>"), R"(<w:pStyle w:val="Boxed"/>)") +
           Para(RunOf("<w:t>Box two</w:t>"), R"(<w:pStyle w:val="Boxed"/>)" + bullet) +
           Para(RunOf("<w:t>Frame one</w:t>"), R"(<w:framePr w:w="2000"/>)") +
           Para(RunOf("<w:t>Frame two</w:t>"), R"(<w:framePr w:w="2000"/>)") +
           Para(RunOf("<w:t>Out</w:t>")),
       0},
      {"sections with headers, footers and a first page",
       Para(RunOf("<w:t>One</w:t>"), Section(kHeader + kFooter)) +
           Para(RunOf("<w:t>Two</w:t>"), Section(kFirst + kHeader + "<w:titlePg/>")) +
           Para(RunOf("<w:t>Three</w:t>"), numbered) + Section(kHeader + kFooter),
       0},
      {"fields: page numbers and a date, whose stored results give way, and a contents field "
       "across paragraphs",
       Para(Field("PAGE", "7") + RunOf("<w:t> of </w:t>") + Field(" NUMPAGES ", "9")) +
           Para(Field("DATE \\@ \"d MMMM\"", "1 May")) +
           Para(RunOf(R"(<w:fldChar w:fldCharType="begin"/>)") +
                RunOf(R"(<w:instrText xml:space="preserve"> TOC \o </w:instrText>)") +
                RunOf(R"(<w:fldChar w:fldCharType="separate"/>)") + RunOf("<w:t>Entry</w:t>")) +
           Para(RunOf("<w:t>Entry two</w:t>") + RunOf(R"(<w:fldChar w:fldCharType="end"/>)")),
       0},
      {"comments: a range over runs and paragraphs, one whose comment is missing",
       Para(RunOf("<w:t>Before </w:t>") + R"(<w:commentRangeStart w:id="1"/>)" +
            RunOf("<w:t>noted</w:t>") + RunOf("<w:tab/>", "<w:b/>") +
            RunOf("<w:rPr/><w:t>plain</w:t>")) +
           Para(RunOf("<w:t>still</w:t>") + R"(<w:commentRangeEnd w:id="1"/>)" +
                R"(<w:commentRangeStart w:id="2"/>)" + RunOf("<w:t>missing</w:t>") +
                R"(<w:commentRangeEnd w:id="2"/>)" + RunOf(R"(<w:commentReference w:id="1"/>)")),
       0},
      {"drawings: an inline picture without its part, a text box over its paragraph's text, a "
       "group, a shape of no geometry, an ellipse and a line",
       Para(RunOf("<w:t>Look </w:t>") +
            RunOf(Inline(R"(<pic:pic><pic:blipFill><a:blip r:embed="rId9"/>)"
                         R"(<a:srcRect l="10"/></pic:blipFill><pic:spPr/></pic:pic>)")) +
            RunOf("<w:t>here</w:t>")) +
           Para(RunOf("<w:t>Under</w:t>") +
                RunOf(Anchored(WordShape(
                    Preset("rect"),
                    TextBoxOf(Para(RunOf("<w:t>Boxed</w:t>")) +
                              Para(RunOf("<w:t>Two</w:t>"), R"(<w:pStyle w:val="Heading1"/>)"))))) +
                RunOf("<w:t>text</w:t>")) +
           Para(RunOf(Inline(
               "<wpg:wgp>" + WordShape("", TextBoxOf(Para(RunOf("<w:t>In group</w:t>")))) +
               WordShape(Preset("ellipse"), "") + WordShape(Preset("line"), "") + "</wpg:wgp>"))),
       0},
      {"shapes drawn by their geometry: a text box in a rounded rectangle, an empty one, one of a "
       "geometry that is not known, one of a geometry that cannot be evaluated",
       Para(RunOf("<w:t>Before</w:t>") +
            RunOf(Inline(WordShape(
                Preset("roundRect"),
                TextBoxOf(Para(RunOf("<w:t>Rounded</w:t>")) +
                          Table("<w:tr>" + Cell(Para(RunOf("<w:t>Cell</w:t>"))) + "</w:tr>"))))) +
            RunOf("<w:t>after</w:t>")) +
           Para(RunOf("<w:t>Empty</w:t>") + RunOf(Inline(WordShape(Preset("roundRect"), ""))) +
                RunOf("<w:t>shape</w:t>")) +
           Para(RunOf(Inline(WordShape(Preset("noSuchShape"), ""))) + RunOf("<w:t>gone</w:t>")) +
           Para(RunOf("<w:t>Bad</w:t>") +
                RunOf(Inline(WordShape(
                    R"(<a:prstGeom prst="roundRect"><a:avLst><a:gd name="adj" fmla="nonsense 1"/>)"
                    R"(</a:avLst></a:prstGeom>)",
                    ""))) +
                RunOf("<w:t>formula</w:t>")),
       0},
      {"alternate content: the shape chosen, its VML fallback never read",
       Para(RunOf(
           R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
           R"(<mc:Choice Requires="wps">)" +
           Inline(WordShape(Preset("rect"), TextBoxOf(Para(RunOf("<w:t>Chosen</w:t>"))))) +
           R"(</mc:Choice><mc:Fallback><w:pict><v:rect>)" +
           VMLTextBox(Para(RunOf("<w:t>Fallback</w:t>"), R"(<w:numPr><w:ilvl w:val="0"/>)"
                                                         R"(<w:numId w:val="1"/></w:numPr>)")) +
           "</v:rect></w:pict></mc:Fallback></mc:AlternateContent>")),
       0},
      {"VML: a text box, WordArt, a group of a rounded rectangle and a line, a picture without "
       "its part",
       Para(RunOf("<w:t>Before</w:t>") +
            RunOf(R"(<w:pict><v:shape style="width:100pt;height:50pt">)" +
                  VMLTextBox(Para(RunOf("<w:t>VML box</w:t>"))) + "</v:shape></w:pict>") +
            RunOf(R"(<w:pict><v:shape><v:textpath string="Word &amp; Art"/></v:shape></w:pict>)") +
            RunOf("<w:t>after</w:t>")) +
           Para(RunOf(R"(<w:pict><v:group coordsize="100,100"><v:roundrect arcsize="0.2">)" +
                      VMLTextBox(Para(RunOf("<w:t>Rounded</w:t>"))) +
                      R"(</v:roundrect><v:line from="0,0" to="10,10"/></v:group></w:pict>)") +
                RunOf(R"(<w:pict><v:shape><v:imagedata r:id="rId9"/></v:shape></w:pict>)") +
                RunOf("<w:t>end</w:t>")),
       0},
      {"content controls: around list items and inside a paragraph; an embedded object",
       Para(RunOf("<w:t>One</w:t>"), numbered) +
           R"(<w:sdt><w:sdtPr><w:id w:val="7"/></w:sdtPr><w:sdtContent>)" +
           Para(RunOf("<w:t>Controlled</w:t>"), numbered) + Para(RunOf("<w:t>Dot</w:t>"), bullet) +
           "</w:sdtContent></w:sdt>" + Para(RunOf("<w:t>Two</w:t>"), numbered) +
           Para(RunOf("<w:t>In </w:t>") + R"(<w:sdt><w:sdtContent>)" + RunOf("<w:t>line</w:t>") +
                "</w:sdtContent></w:sdt>" +
                RunOf(R"(<w:object><v:shape><v:imagedata r:id="rId9"/></v:shape></w:object>)")),
       0},
      {"a text box whose paragraphs are list items, their lists ended inside it",
       Para(RunOf("<w:t>Before</w:t>")) +
           Para(RunOf(
               Inline(WordShape(Preset("rect"), TextBoxOf(Para(RunOf("<w:t>Item</w:t>"), numbered) +
                                                          Para(RunOf("<w:t>Sub</w:t>"), nested) +
                                                          Para(RunOf("<w:t>Dot</w:t>"), bullet) +
                                                          Para(RunOf("<w:t>Plain</w:t>"))))))) +
           Para(RunOf("<w:t>After</w:t>"), numbered),
       0},
      {"a text box ending in a list item: its lists end with the box for the parse",
       Para(RunOf("<w:t>Before</w:t>")) +
           Para(RunOf(Inline(WordShape(Preset("rect"),
                                       TextBoxOf(Para(RunOf("<w:t>Plain</w:t>")) +
                                                 Para(RunOf("<w:t>Item</w:t>"), numbered))))) +
                RunOf("<w:t>after box</w:t>")) +
           Para(RunOf("<w:t>Next</w:t>"), numbered) + Para(RunOf("<w:t>Out</w:t>")),
       4},
      {"a text box holding a section break with its header, and a table after it",
       Para(RunOf(Inline(WordShape(
           Preset("rect"),
           TextBoxOf(Para(RunOf("<w:t>Boxed</w:t>"), Section(kHeader + kFooter)) +
                     Table("<w:tr>" + Cell(Para(RunOf("<w:t>Cell</w:t>"), bullet)) + "</w:tr>") +
                     Para(RunOf("<w:t>End</w:t>"))))))) +
           Para(RunOf("<w:t>After</w:t>")),
       0},
      {"a text box in a list item: the item and what follows it go as markup",
       Para(RunOf("<w:t>Before</w:t>")) +
           Para(RunOf("<w:t>Item</w:t>") +
                    RunOf(Inline(
                        WordShape(Preset("rect"), TextBoxOf(Para(RunOf("<w:t>Box</w:t>")))))),
                numbered) +
           Para(RunOf("<w:t>Next</w:t>"), numbered),
       3},
      {"a text box whose paragraphs are framed and bordered",
       Para(RunOf(Inline(WordShape(
           Preset("rect"),
           TextBoxOf(Para(RunOf("<w:t>Framed</w:t>"), R"(<w:framePr w:w="2000"/>)") +
                     Para(RunOf("<w:t>Framed too</w:t>"), R"(<w:framePr w:w="2000"/>)") +
                     Para(RunOf("<w:t>Box one</w:t>"), R"(<w:pStyle w:val="Boxed"/>)") +
                     Para(RunOf("<w:t>Box two</w:t>"), R"(<w:pStyle w:val="Boxed"/>)")))))),
       0},
      {"a link field", Para(Field("HYPERLINK \"https://example.org\"", "site")), 0},
      {"a paragraph standing in a row, outside its cells",
       Table("<w:tr>" + Para(RunOf("<w:t>Loose</w:t>")) + Cell(Para(RunOf("<w:t>Cell</w:t>"))) +
             "</w:tr>"),
       1},
      {"a bookmark standing in a table, between its rows",
       Table("<w:tr>" + Cell(Para(RunOf("<w:t>One</w:t>"))) +
             R"(</w:tr><w:bookmarkStart w:id="3" w:name="B"/><w:tr>)" +
             Cell(Para(RunOf("<w:t>Two</w:t>"))) + "</w:tr>"),
       1},
      {"a run's text ending in a CR before one starting with an LF",
       Para(RunOf("<w:t>one&#13;</w:t>") + RunOf("<w:t>&#10;two</w:t>", "<w:b/>")), 1},
      {"symbols: of Wingdings, of Symbol, of another font, a control's code and none",
       Para(
           symbol + RunOf(R"(<w:sym w:font="Symbol" w:char="F061"/>)") +
           RunOf(R"(<w:sym w:font="Arial" w:char="0041"/><w:sym w:font="Arial" w:char="0085"/>)") +
           RunOf(R"(<w:sym w:font="Arial" w:char="0000"/><w:sym w:font="Arial" w:char="zz"/>)") +
           RunOf(R"(<w:sym w:font="Arial" w:char="000D"/><w:sym w:font="Arial" w:char="1FFFE"/>)") +
           RunOf(R"(<w:sym w:font="Arial" w:char="0001"/><w:sym w:font="Arial" w:char="FDD0"/>)")),
       0},
      {"math", Para(math), 0},
      {"math in a list item between items written directly, a nested one after",
       Para(RunOf("<w:t>One</w:t>"), numbered) + Para(math + RunOf("<w:t>Two</w:t>"), numbered) +
           Para(RunOf("<w:t>Two a</w:t>"), nested) + Para(RunOf("<w:t>Three</w:t>"), numbered) +
           Para(RunOf("<w:t>Out</w:t>")),
       0},
      {"math in a list item that opens a nested list and one that ends all lists",
       Para(RunOf("<w:t>One</w:t>"), numbered) + Para(math, nested) +
           Para(RunOf("<w:t>Two</w:t>"), numbered) + Para(math) + Para(RunOf("<w:t>Out</w:t>")),
       0},
      {"math in a cell, the table and the other cells written directly",
       Para(RunOf("<w:t>Before</w:t>"), numbered) +
           Table("<w:tr>" + Cell(Para(RunOf("<w:t>A</w:t>"))) +
                 Cell(Para(RunOf("<w:t>B</w:t>")) + Para(math, bullet) +
                      Para(RunOf("<w:t>C</w:t>"), bullet)) +
                 "</w:tr>") +
           Para(RunOf("<w:t>After</w:t>"), numbered),
       0},
      {"math in a frame shared with the paragraphs around it",
       Para(RunOf("<w:t>Frame one</w:t>"), R"(<w:framePr w:w="2000"/>)") +
           Para(math, R"(<w:framePr w:w="2000"/>)") +
           Para(RunOf("<w:t>Frame three</w:t>"), R"(<w:framePr w:w="2000"/>)") +
           Para(RunOf("<w:t>Out</w:t>")),
       0},
      {"a link field across paragraphs: its `a` opened again in each",
       Para(RunOf("<w:t>Before</w:t>")) + Para(linkBegin + RunOf("<w:t>site</w:t>")) +
           Para(RunOf("<w:t>still linked</w:t>")) +
           Para(RunOf("<w:t>end</w:t>") + linkEnd + RunOf("<w:t> after</w:t>")) +
           Para(RunOf("<w:t>Out</w:t>")),
       0},
      {"a link field open across a section break, where the section's header is written",
       Para(RunOf("<w:t>Before</w:t>")) + Para(linkBegin + RunOf("<w:t>site</w:t>")) +
           Para(RunOf("<w:t>still linked</w:t>"), Section(kHeader + kFooter)) +
           Para(RunOf("<w:t>end</w:t>") + linkEnd + RunOf("<w:t> after</w:t>")) +
           Para(RunOf("<w:t>Out</w:t>")) + Section(""),
       2},
      {"a link field over styled runs, a commented run, a page number and a break, ending in a "
       "run's middle",
       Para(RunOf("<w:t>Before</w:t>", "<w:b/>") +
            RunOf(R"(<w:fldChar w:fldCharType="begin"/>)", "<w:i/>") +
            RunOf(R"(<w:instrText> HYPERLINK "x" </w:instrText>)") +
            RunOf(R"(<w:fldChar w:fldCharType="separate"/><w:t>in</w:t>)", "<w:b/>") +
            R"(<w:commentRangeStart w:id="1"/>)" + RunOf("<w:t>noted</w:t>") +
            R"(<w:commentRangeEnd w:id="1"/>)") +
           Para(Field("PAGE", "2") + RunOf("<w:br/><w:t>on</w:t>", "<w:u/>")) +
           Para(RunOf(R"(<w:t>end</w:t><w:fldChar w:fldCharType="end"/><w:t>out</w:t>)", "<w:b/>") +
                RunOf("<w:t>plain</w:t>")),
       0},
      {"link fields: one inside a list item, one begun in a commented run, one after another",
       Para(linkBegin + RunOf("<w:t>item</w:t>"), numbered) +
           Para(RunOf("<w:t>next</w:t>") + linkEnd, numbered) +
           Para(R"(<w:commentRangeStart w:id="1"/>)" + linkBegin + RunOf("<w:t>a</w:t>") +
                R"(<w:commentRangeEnd w:id="1"/>)" + linkBegin + RunOf("<w:t>b</w:t>")) +
           Para(RunOf("<w:t>c</w:t>") + linkEnd),
       0},
      {"a link field across a table: its `a` kept from the cells, ended inside one, still open "
       "after the table",
       Para(linkBegin + RunOf("<w:t>site</w:t>")) +
           Table("<w:tr>" + Cell(Para(RunOf("<w:t>A</w:t>"))) +
                 Cell(Para(RunOf("<w:t>B</w:t>") + linkEnd)) + "</w:tr>") +
           Para(RunOf("<w:t>After</w:t>")),
       0},
      {"a link field begun in a cell: its `a` ends with the cell",
       Table("<w:tr>" +
             Cell(Para(linkBegin + RunOf("<w:t>A</w:t>")) + Para(RunOf("<w:t>A2</w:t>"))) +
             Cell(Para(RunOf("<w:t>B</w:t>") + linkEnd)) + "</w:tr>") +
           Para(RunOf("<w:t>After</w:t>")),
       0},
      {"a link field across paragraphs holding a bookmark and math: those go as markup, its `a` "
       "pending for their parse",
       Para(linkBegin + RunOf("<w:t>site</w:t>")) +
           Para(RunOf("<w:t>one</w:t>") + R"(<w:bookmarkStart w:id="5" w:name="M"/>)" +
                RunOf("<w:t>two</w:t>")) +
           Para(math + RunOf("<w:t>three</w:t>") + linkEnd) + Para(RunOf("<w:t>Out</w:t>")),
       2},
      {"markup in cells while a link's `a` is pending outside the table and inside a cell",
       Para(linkBegin + RunOf("<w:t>site</w:t>")) +
           Table("<w:tr>" +
                 Cell(Para(RunOf("<w:t>x</w:t>") + R"(<w:bookmarkStart w:id="6" w:name="C"/>)" +
                           RunOf("<w:t>y</w:t>")) +
                      Para(RunOf("<w:t>z</w:t>") + linkEnd)) +
                 Cell(Para(linkBegin + RunOf("<w:t>inner</w:t>")) +
                      Para(RunOf("<w:t>w</w:t>") + R"(<w:bookmarkStart w:id="7" w:name="D"/>)") +
                      Para(RunOf("<w:t>v</w:t>") + linkEnd)) +
                 "</w:tr>") +
           Para(RunOf("<w:t>After</w:t>")),
       4},
      {"link fields among others: a page field inside one, a hyperlink inside one, one inside a "
       "hyperlink, one in a heading ended by another field",
       Para(linkBegin + RunOf("<w:t>a</w:t>") + Field("PAGE", "4") + RunOf("<w:t>b</w:t>") +
            linkEnd) +
           Para(linkBegin + R"(<w:hyperlink w:anchor="Here">)" + RunOf("<w:t>in</w:t>") +
                "</w:hyperlink>" + RunOf("<w:t>c</w:t>") + linkEnd) +
           Para(R"(<w:hyperlink w:anchor="Here">)" + linkBegin + RunOf("<w:t>d</w:t>") + linkEnd +
                "</w:hyperlink>") +
           Para(linkBegin + RunOf("<w:t>Title</w:t>"), R"(<w:pStyle w:val="Heading1"/>)") +
           Para(Field("PAGE", "5") + RunOf("<w:t>e</w:t>")),
       2},
      {"a link field left open: its `a` goes on to the end of the body",
       Para(RunOf("<w:t>Before</w:t>")) + Para(linkBegin + RunOf("<w:t>site</w:t>")) +
           Para(RunOf("<w:t>Out</w:t>")),
       0},
  };
  // The process id keeps concurrent runs of the test binary from writing the same file; getpid
  // comes from the POSIX headers.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("docx_walk_input_" + std::to_string(::getpid()));
  // create_directories returns without error when the folder already exists.
  std::filesystem::create_directories(folder);
  for (const auto& c : cases) {
    // The trace applies only to this iteration, so the expectations below are reported with the
    // current case's name.
    SCOPED_TRACE(c.Name);
    // A last paragraph, written directly after whatever went before it.
    const std::vector<uint8_t> bytes = Zip(Package(c.Body + Para(RunOf("<w:t>Last</w:t>"))));
    // direct is always positive because at least the added last paragraph is written directly;
    // markup must equal the case's count exactly, so a block that unexpectedly goes as markup, or
    // one that should and does not, both fail.
    const auto [direct, markup] = BlocksWritten(bytes);
    EXPECT_EQ(markup, c.Markup);
    EXPECT_GT(direct, 0u);
    // One file name serves every case; each ofstream opened here truncates it, so a later case
    // never reads bytes left by an earlier and longer one.
    const std::filesystem::path file = folder / "case.docx";
    // The temporary stream is flushed and closed at the end of this statement, before LoadItemFile
    // opens the same path.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // ThroughMarkup makes the reader parse its markup and walk that, the reference that the direct
    // writing has to match.
    TLoadOptions throughMarkup;
    throughMarkup.ThroughMarkup = true;
    // Default options go through the walk input, the path BlocksWritten counted above.
    const TLoadResult walked = LoadItemFile(file, {});
    const TLoadResult parsed = LoadItemFile(file, throughMarkup);
    // The parse is the reference, so its failure is fatal and its Reason shown, since the
    // comparisons below would have nothing to compare against.
    ASSERT_TRUE(parsed.Ok) << Utf16ToUtf8(parsed.Reason);
    EXPECT_TRUE(walked.Ok);
    // Comparing the joined strings shows both whole texts with their line boundaries when they
    // differ, rather than one differing element.
    EXPECT_EQ(Joined(walked.Lines), Joined(parsed.Lines));
    // The notice must agree too, so the two paths report the same things about a document, not
    // only the same lines.
    EXPECT_EQ(Utf16ToUtf8(walked.Notice), Utf16ToUtf8(parsed.Notice));
  }
  // Removes the case file and its folder once every case has run.
  std::filesystem::remove_all(folder);
}

// Each list item of a text box asks whether a paragraph after it ends its lists: the answer is
// found once for the box, not by scanning the items after each one.
TEST_F(DocxWalkInput, ManyListItemsInATextBoxAreCheckedOnce) {
  // The same level 0 of numId 1 as in the first test, so every item belongs to one list.
  const std::string numbered = R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>)";
  std::string items;
  // With n items, scanning the items after each one costs about n²/2 checks; for 20000 that is
  // about 2×10^8, while one answer per box costs about n.
  for (int i = 0; i < 20000; ++i) items += Para(RunOf("<w:t>Item</w:t>"), numbered);
  // The box ends in a plain paragraph, so its lists end inside it; in the first test's cases this
  // gives no markup, unlike a box ending in a list item.
  const std::string body = Para(
      RunOf(Inline(WordShape(Preset("rect"), TextBoxOf(items + Para(RunOf("<w:t>Plain</w:t>")))))));
  const std::vector<uint8_t> bytes = Zip(Package(body));
  // Only the load itself is timed; building and zipping the package come before the start.
  const auto start = ThreadProcessorTime();
  const auto [direct, markup] = BlocksWritten(bytes);
  // The five-second bound leaves room for a slow machine while still failing when work grows with
  // the square of the item count.
  EXPECT_LT(ThreadProcessorTime() - start, std::chrono::seconds(5));
  // The box's lists end inside it, so every block is still written directly, as in the smaller
  // case of a text box whose list items end inside it.
  EXPECT_EQ(markup, 0u);
  // At least the paragraph holding the box is written directly, so direct cannot be 0 here.
  EXPECT_GT(direct, 0u);
}

}  // namespace docx_walk_input_test
