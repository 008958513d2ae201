// DOCX paragraphs and runs as HTML: the block each paragraph becomes, run spans and their shared
// classes, text encoding, symbols, check boxes, breaks, lists opened and closed through the list
// stack, tab stops, shading, text frames and border groups, and content written twice (a drawing
// and its fallback) reaching the output once.
#include <gtest/gtest.h>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXNode.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXRunNodes.h"
#include "docx_test_support.h"

namespace docx_paragraph_test {

using namespace packagetest;

namespace {

// Cuts the output frame off by length alone. The opening `<div class="docbody part">` plus CRLF is
// skipped without being checked, and the last 6 characters, the frame's closing </div>, are
// dropped. Output shorter than the opening makes substr throw std::out_of_range.
std::string Between(const std::string& html) {
  const std::string start = "<div class=\"docbody part\">\r\n";
  std::string inner = html.substr(start.size());
  return inner.substr(0, inner.size() - 6);
}

// Heading2 is a heading by its id, while Titel3 is one only through its name "heading 3", which
// the heading-by-name case needs. Boxed borders have size 4 in eighths of a point, so 0.5pt in the
// CSS that FramesAndBorderGroupsWrapTheirRuns expects.
const std::string kStyles = WordPart(
    "w:styles",
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Titel3"><w:name w:val="heading 3"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Boxed"><w:name w:val="Boxed"/><w:pPr><w:pBdr>)"
    R"(<w:top w:val="single" w:sz="4" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:color="auto"/>)"
    R"(</w:pBdr></w:pPr></w:style>)");

}  // namespace

// Each case is the runs of one paragraph, and that paragraph must come out as exactly one unstyled
// docpara div holding the case's HTML. The symbol codes trace through the font. Webdings has no
// table, so F0E0 is written as its low byte E0, 224. Wingdings F0FF is empty in its table and
// likewise becomes 255. A w:char that is no hexadecimal number writes nothing, while the run's
// text stays. A run of only a tab gets a zero-width space after it, but with an empty rPr the bare
// tab is expected.
TEST(DOCXRuns, RunsBecomeSpansWithTheirText) {
  struct {
    const char* Name;
    std::string Run;
    std::string Html;
  } cases[] = {
      {"bare text is encoded", "<w:r><w:t>A&amp;B &lt;i&gt;</w:t></w:r>", "A&amp;B &lt;i&gt;"},
      {"bold alone gets no class", "<w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t></w:r>",
       "<span style=\"font-weight:bold;\">x</span>"},
      {"a tab alone gets a zero-width space", "<w:r><w:tab/></w:r>", "&#9;&#8203;"},
      {"an empty rPr writes no element", "<w:r><w:rPr/><w:tab/></w:r>", "&#9;"},
      // The zero-width space keeps an otherwise empty paragraph from reading as empty; beside
      // the paragraph's own text it would be a character the document does not hold.
      {"no zero-width space beside text",
       "<w:r><w:t>a</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>b</w:t></w:r>", "a&#9;b"},
      {"none beside a field",
       R"(<w:r><w:t>see</w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
       R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)",
       "see"},
      {"none beside a symbol",
       R"(<w:r><w:sym w:font="Symbol" w:char="F0B7"/></w:r><w:r><w:tab/></w:r>)",
       "<span style=\"font-family: Cambria\">&#8226;</span>&#9;"},
      {"white space shows nothing",
       R"(<w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:tab/></w:r>)", " &#9;&#8203;"},
      {"the document's own zero-width space stays",
       "<w:r><w:t>a\u200Bb</w:t></w:r><w:r><w:tab/></w:r>", "a\u200Bb&#9;"},
      {"wingdings symbol", R"(<w:r><w:rPr/><w:sym w:font="Wingdings" w:char="F0E0"/></w:r>)",
       "<span style=\"font-family: 'Wingdings'\">&#129130;</span>"},
      {"a wingdings code the font leaves empty",
       R"(<w:r><w:rPr/><w:sym w:font="Wingdings" w:char="F0FF"/></w:r>)",
       "<span style=\"font-family: 'Wingdings'\">&#255;</span>"},
      {"webdings has no table", R"(<w:r><w:rPr/><w:sym w:font="Webdings" w:char="F0E0"/></w:r>)",
       "<span style=\"font-family: 'Webdings'\">&#224;</span>"},
      {"a font name cannot leave the attribute",
       R"(<w:r><w:rPr/><w:sym w:font="x&quot;&gt;&lt;b&gt;" w:char="41"/></w:r>)",
       "<span style=\"font-family: 'x&quot;&gt;\\3c b&gt;'\">&#65;</span>"},
      {"a symbol code that is no number is skipped",
       R"(<w:r><w:rPr/><w:sym w:font="Wingdings" w:char="zz"/><w:t>y</w:t></w:r>)", "y"},
      {"checked box without a value", "<w:r><w:rPr/><w:checkBox><w:checked/></w:checkBox></w:r>",
       "&#9745;"},
      {"unchecked box", "<w:r><w:rPr/><w:checkBox><w:checked w:val=\"0\"/></w:checkBox></w:r>",
       "&#9744;"},
      {"page break", "<w:r><w:rPr/><w:br w:type=\"page\"/></w:r>",
       "<div class=\"pagebreak\" style=\"page-break-before: always;\"></div>"},
      {"column break", "<w:r><w:rPr/><w:br w:type=\"column\"/></w:r>", "<br/>"},
      {"deleted and instruction text stay out",
       "<w:r><w:rPr/><w:delText>gone</w:delText><w:instrText>TIME</w:instrText></w:r>", ""},
  };
  // The class keeps its trailing space because there is no style id to append. The comparison
  // covers the whole body, so any extra block the run made fails the case.
  for (const auto& c : cases) {
    EXPECT_EQ(Between(DocxBodyHtml("<w:p>" + c.Run + "</w:p>")),
              "<div class=\"docpara \">" + c.Html + "</div>")
        << c.Name;
  }
}

// Runs, symbols and list bullets in a symbol font show the characters that font draws; a code
// without a character in the font's table is left out. A run in a symbol font of no known table
// keeps its codes for the font to draw.
TEST(DOCXRuns, SymbolFontsShowTheirCharacters) {
  // Both the body run and the first list level use this rPr, so run text and marker go through the
  // same Wingdings table.
  const std::string wingdings =
      R"(<w:rPr><w:rFonts w:ascii="Wingdings" w:hAnsi="Wingdings"/></w:rPr>)";
  // The Wingdings run holds two codes and the Webdings run one, written as raw UTF-8 bytes. The
  // expected Wingdings span holds a single character, so one of the two codes has no entry in the
  // table and is dropped.
  const std::string body =
      "<w:p><w:r>" + wingdings + "<w:t>\xEF\x82\xA7\xEF\x83\xBF</w:t></w:r></w:p>" +
      "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Webdings\"/></w:rPr><w:t>\xEF\x82\xA7</w:t></w:r></w:p>";
  // num 1 uses the Wingdings level with &#xF0A7;, and num 2 uses the Symbol level with &#xF0B7;.
  // Only an interrupted item writes its marker as text, which is what lets the searches below see
  // the markers of b and d.
  const Entries numbering = {
      {"word/numbering.xml",
       WordPart(
           "w:numbering",
           R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>)"
           R"(<w:lvlText w:val="&#xF0A7;"/>)" +
               wingdings +
               R"(</w:lvl></w:abstractNum>)"
               R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>)"
               R"(<w:lvlText w:val="&#xF0B7;"/><w:rPr><w:rFonts w:ascii="Symbol"/></w:rPr></w:lvl></w:abstractNum>)"
               R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
               R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)")}};
  // A paragraph between two items of a list interrupts it: the later items carry their marker.
  const std::string list = ListItem(1, 0, "a") + Paragraph("p") + ListItem(1, 0, "b") +
                           ListItem(2, 0, "c") + Paragraph("q") + ListItem(2, 0, "d");
  // UTF-16 lets the searches use char16_t literals for the mapped characters.
  const UString html = Utf8ToUtf16(DocxBodyHtml(body + list, numbering));
  EXPECT_NE(html.find(u">\u25AA</span>"), UString::npos) << Utf16ToUtf8(html);
  EXPECT_NE(html.find(u">\uF0A7</span>"), UString::npos) << Utf16ToUtf8(html);
  EXPECT_NE(html.find(u">\u25AA b</div>"), UString::npos) << Utf16ToUtf8(html);
  EXPECT_NE(html.find(u">\u2022 d</div>"), UString::npos) << Utf16ToUtf8(html);
}

// Loads through TDOCXDocument directly so that GetCSS can be read after GetHTML. The span class "
// f0" has a leading space, and the shared .f0 rule carries the font family.
TEST(DOCXRuns, SymbolFontMapsToGreekUnderASharedClass) {
  TDOCXDocument document;
  document.LoadFromBytes(Zip(
      {{"word/document.xml",
        WordDocument(
            R"(<w:p><w:r><w:rPr><w:rFonts w:ascii="Symbol"/></w:rPr><w:t>a</w:t></w:r></w:p>)")}}));
  const UString html = document.GetHTML();
  EXPECT_NE(html.find(u"<span class=\" f0\">\u03B1</span>"), UString::npos) << Utf16ToUtf8(html);
  EXPECT_NE(document.GetCSS().find(u".f0{font-family:Cambria;}"), UString::npos)
      << Utf16ToUtf8(document.GetCSS());
}

// Tab positions are in twips. w:pos 1440 is 72pt and so 96px, 2880 gives 192px, and w:ind left 720
// gives margin-left:36pt plus a leading left stop at 48px. The clear at 5000 matches no stop and
// is ignored, while a clear at 1440 removes the center stop and leaves no tab-stops at all. A
// quote and > in a style id become _u0022_ and _u003e in the class.
TEST(DOCXParagraphs, BlocksTagsAndStyles) {
  struct {
    const char* Name;
    std::string Body;
    std::string Html;
  } cases[] = {
      {"plain", Paragraph("x"), "<div class=\"docpara \">x</div>"},
      {"heading by id",
       R"(<w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr><w:r><w:t>h</w:t></w:r></w:p>)",
       "<h2 class=\"s_Heading2\">h</h2>"},
      {"heading by name",
       R"(<w:p><w:pPr><w:pStyle w:val="Titel3"/></w:pPr><w:r><w:t>h</w:t></w:r></w:p>)",
       "<h3 class=\"s_Titel3\">h</h3>"},
      {"empty", "<w:p/>", "<div class=\"docpara \">&nbsp;</div>"},
      {"dark shading gives white text",
       R"(<w:p><w:pPr><w:shd w:fill="202020"/></w:pPr><w:r><w:t>d</w:t></w:r></w:p>)",
       "<div class=\"docpara \" style=\"background-color:#202020;color:white;\">d</div>"},
      {"mid grey keeps its colour",
       R"(<w:p><w:pPr><w:shd w:fill="808080"/></w:pPr><w:r><w:t>d</w:t></w:r></w:p>)",
       "<div class=\"docpara \" style=\"background-color:#808080;\">d</div>"},
      {"tab stops",
       R"(<w:p><w:pPr><w:tabs><w:tab w:val="center" w:pos="1440"/><w:tab w:val="right" w:pos="2880"/>)"
       R"(<w:tab w:val="clear" w:pos="5000"/></w:tabs><w:ind w:left="720"/></w:pPr><w:r><w:t>t</w:t></w:r></w:p>)",
       "<div class=\"docpara \" style=\"margin-left:36pt;tab-stops:left 48px center 96px right 192px ;\">t</div>"},
      {"a cleared stop",
       R"(<w:p><w:pPr><w:tabs><w:tab w:val="center" w:pos="1440"/><w:tab w:val="clear" w:pos="1440"/>)"
       R"(</w:tabs></w:pPr><w:r><w:t>t</w:t></w:r></w:p>)",
       "<div class=\"docpara \">t</div>"},
      {"a style id cannot leave the class attribute",
       R"(<w:p><w:pPr><w:pStyle w:val="a&quot;&gt;b"/></w:pPr><w:r><w:t>q</w:t></w:r></w:p>)",
       "<div class=\"docpara s_a_u0022_u003eb\">q</div>"},
      {"a text box's paragraphs once, though written with a fallback",
       R"(<w:p><w:r><mc:AlternateContent xmlns:mc="m"><mc:Choice><w:drawing><w:txbxContent>)" +
           Paragraph("box") +
           R"(</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>)" +
           Paragraph("box") +
           R"(</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>)",
       "<div class=\"docpara \"><div class=\"docpara \">box</div>&#8203;</div>"},
  };
  // The styles part supplies the name "heading 3" that the heading-by-name case depends on.
  const Entries styles = {{"word/styles.xml", kStyles}};
  for (const auto& c : cases) EXPECT_EQ(Between(DocxBodyHtml(c.Body, styles)), c.Html) << c.Name;
}

// As the expected pieces show, num 1 of kListNumbering is decimal and written as <ol>, and num 2
// is bulleted and written as <ul>. Each level gets the class lfm<num>_<level>.
TEST(DOCXParagraphs, ListsOpenAndCloseThroughTheStack) {
  const Entries parts = {{"word/numbering.xml", kListNumbering}};
  const std::string ol =
      "<ol start=\"1\" class=\"lfm1_0\" style=\"list-style-position:inside;marker-offset:1em;list-style-type:decimal;\">";
  const std::string ol1 =
      "<ol start=\"1\" class=\"lfm1_1\" style=\"list-style-position:inside;marker-offset:1em;list-style-type:decimal;\">";
  // An interrupted item keeps counting: d is the fourth item of num 1, so it is written as the
  // text "4. d". Levels 99 and -1 fall outside the numbering and give plain paragraphs.
  struct {
    const char* Name;
    std::string Body;
    // Each piece is searched for from where the previous one ended.
    std::vector<std::string> InOrder;
    std::vector<std::string> Absent;
  } cases[] = {
      {"three items then text",
       ListItem(1, 0, "a") + ListItem(1, 0, "b") + ListItem(1, 0, "c") + Paragraph("p") +
           ListItem(1, 0, "d"),
       {ol, ">a</li>", ">b</li>", ">c</li>", "</ol>", "<div class=\"docpara \">p</div>",
        "<div class=\"docpara \">4. d</div>"},
       {}},
      {"levels 0, 1, 0",
       ListItem(1, 0, "a") + ListItem(1, 1, "b") + ListItem(1, 0, "c"),
       {ol, ">a</li>", ol1, ">b</li>", "</ol>", ">c</li>", "</ol></div>"},
       {}},
      {"bullets", ListItem(2, 0, "x") + Paragraph("y"), {"<ul>", ">x</li>", "</ul>", "y"}, {}},
      {"a list open at the end of the body is closed there",
       ListItem(2, 0, "x"),
       {"<ul>", ">x</li></ul></div>"},
       {}},
      {"a level out of range is no list",
       ListItem(1, 99, "z") + ListItem(1, -1, "w"),
       {"<div class=\"docpara \">z</div>", "<div class=\"docpara \">w</div>"},
       {"<ol", "<li"}},
  };
  for (const auto& c : cases) {
    const std::string html = DocxBodyHtml(c.Body, parts);
    size_t at = 0;
    for (const std::string& piece : c.InOrder) {
      const size_t found = html.find(piece, at);
      // ASSERT ends the whole test at the first missing piece, so the later cases do not run.
      ASSERT_NE(found, std::string::npos) << c.Name << ": " << piece << "\n" << html;
      at = found + piece.size();
    }
    // Absent pieces are searched over the whole output.
    for (const std::string& piece : c.Absent)
      EXPECT_EQ(html.find(piece), std::string::npos) << c.Name;
  }
}

// Consecutive Boxed paragraphs share one wrapper that carries the style's borders, and each
// paragraph inside is set to border:none. find returning 0 requires the output to start with
// exactly this wrapper followed by the "after" paragraph.
TEST(DOCXParagraphs, FramesAndBorderGroupsWrapTheirRuns) {
  const Entries styles = {{"word/styles.xml", kStyles}};
  const std::string boxed =
      R"(<w:p><w:pPr><w:pStyle w:val="Boxed"/></w:pPr><w:r><w:t>b</w:t></w:r></w:p>)";
  const std::string html = Between(DocxBodyHtml(boxed + boxed + Paragraph("after"), styles));
  EXPECT_EQ(
      html.find("<div style=\"border-bottom:solid black 0.5pt;border-top:solid black 0.5pt;\">"
                "<div class=\"docpara s_Boxed\" style=\"border:none;\">b</div>"
                "<div class=\"docpara s_Boxed\" style=\"border:none;\">b</div></div>"
                "<div class=\"docpara \">after</div>"),
      0u)
      << html;

  // framePr values are in twips: w:w 2000 gives width:100pt and w:x 400 gives left:20pt. The two
  // framed paragraphs share one wrapper, and no styles part is needed.
  const std::string framed =
      R"(<w:p><w:pPr><w:framePr w:w="2000" w:x="400"/></w:pPr><w:r><w:t>f</w:t></w:r></w:p>)";
  EXPECT_EQ(
      Between(DocxBodyHtml(framed + framed)),
      "<div style=\"left:20pt;width:100pt;\"><div class=\"docpara \">f</div><div class=\"docpara \">f</div></div>");
}

// The main part's XML text is taken before rendering and compared after calls that read paragraph
// properties. Any of those calls that added or changed elements would fail here.
TEST(DOCXParagraphs, RenderingLeavesTheTreeAlone) {
  TDOCXDocument document;
  document.LoadFromBytes(Zip({{"word/document.xml", WordDocument(Paragraph("x") + "<w:p/>")}}));
  const UString before = document.MainPart->XMLText();
  document.GetHTML();
  auto* paragraph = dynamic_cast<TDOCXPNode*>(document.GetBody()->Child(0));
  ASSERT_NE(paragraph, nullptr);
  paragraph->IsNumbered();
  paragraph->TabStopsCSS();
  EXPECT_EQ(document.MainPart->XMLText(), before);
  // ParaPlainText is the paragraph's text alone, while PlainText ends it with CRLF.
  EXPECT_EQ(paragraph->ParaPlainText(), u"x");
  EXPECT_EQ(paragraph->PlainText(), u"x\r\n");
}

// The quick child lookups of the renderer must answer what the general path lookup answers, also
// for the shapes Word never writes but a damaged file may hold.
TEST(DOCXParagraphs, QuickChildLookupsAnswerAsThePathLookup) {
  // The shapes covered are: no pPr; a pPr without pStyle; a pStyle lacking w:val before one with
  // it; an empty w:val; an empty pPr before a full one; a pPr after a run; and a pStyle inside a
  // run. Where a child repeats, the quick lookups must pick the one the path lookup picks.
  const char* const kParagraphs[] = {
      R"(<w:p/>)",
      R"(<w:p><w:pPr><w:pStyle w:val="A"/></w:pPr></w:p>)",
      R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr></w:p>)",
      R"(<w:p><w:pPr><w:pStyle/><w:pStyle w:val="B"/></w:pPr></w:p>)",
      R"(<w:p><w:pPr><w:pStyle w:val=""/><w:pStyle w:val="B"/></w:pPr></w:p>)",
      R"(<w:p><w:pPr/><w:pPr><w:pStyle w:val="C"/><w:tabs/></w:pPr></w:p>)",
      R"(<w:p><w:pPr><w:pStyle/></w:pPr><w:r/><w:pPr><w:pStyle w:val="D"/></w:pPr></w:p>)",
      R"(<w:p><w:r><w:pStyle w:val="E"/></w:r><w:pPr><w:tabs/><w:tabs w:x="1"/></w:pPr></w:p>)",
  };
  for (const char* xml : kParagraphs) {
    THtXMLNode p;
    p.ParseText(Utf8ToUtf16(xml));
    EXPECT_EQ(DOCXGrandchildAttribute(p, u"w:pPr", u"w:pStyle", u"w:val"),
              p.Value(u"w:pPr/w:pStyle/@w:val"))
        << xml;
    // Node pointers are compared, so both sides must find the very same node, or both must give
    // null.
    EXPECT_EQ(DOCXGrandchild(p, u"w:pPr", u"w:tabs"), p.NodebyName(u"w:pPr/w:tabs")) << xml;
    EXPECT_EQ(DOCXGrandchild(p, u"w:pPr", u"w:pStyle"), p.NodebyName(u"w:pPr/w:pStyle")) << xml;
    EXPECT_EQ(DOCXChildTagged(p, u"w:pPr"), p.NodebyName(u"w:pPr")) << xml;
  }
}

}  // namespace docx_paragraph_test
