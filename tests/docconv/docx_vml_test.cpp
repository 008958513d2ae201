// VML drawings: the boxes shapes and groups become, their text boxes and WordArt text, their
// pictures, and drawings whose attributes are damaged or hostile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_test_support.h"
#include "drawing/pictures/PictureConversion.h"
#include "tests/presentation/MetafileBuilder.h"

namespace docx_vml_test {

using namespace packagetest;

namespace {

// Wraps VML in a paragraph, a run and w:pict, the container the VML drawing path reads.
std::string Pict(const std::string& vml) {
  return "<w:p><w:r><w:pict>" + vml + "</w:pict></w:r></w:p>";
}

// Resumes one character past each hit, so overlapping matches are counted too.
int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// The style attribute of the first div whose style starts with `prefix`, from the start of that
// prefix; "" when there is none.
std::string BoxStyle(const std::string& html, const std::string& prefix) {
  // The search includes the attribute's opening quote, so the prefix must begin the style and
  // style must be the div's first attribute; an empty prefix matches the first such div.
  const size_t at = html.find("<div style=\"" + prefix);
  if (at == std::string::npos) return {};
  // 12 is the length of <div style=", so the result starts at the prefix itself.
  const size_t start = at + 12;
  // The style ends at the next double quote, which holds only because written values have their
  // quotes encoded.
  return html.substr(start, html.find('"', start) - start);
}

std::string TextBox(const std::string& text) {
  return "<v:textbox><w:txbxContent>" + Paragraph(text) + "</w:txbxContent></v:textbox>";
}

// A metafile of one rectangle and one text: the rectangle is drawn only with pictures on.
std::string ChartMetafile() {
  // The metafile bytes are copied one for one into a string so they can be stored as a package
  // part.
  const std::vector<uint8_t> emf =
      TEMFBuilder().Record(43, {10, 10, 20, 20}).Text(1, 2, u"metafile words").Build();
  return std::string(emf.begin(), emf.end());
}

// Two image relationships: e1 points at the metafile and p1 at the PNG, both targets relative to
// the word folder, as the expected image path /word/media/photo.png shows.
const std::string kPictureRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="e1" Type="t/image" Target="media/chart.emf"/>)"
    R"(<Relationship Id="p1" Type="t/image" Target="media/photo.png"/></Relationships>)";

}  // namespace

// Points become pixels at 4/3: a 1.5pt stroke is 2px and a line to 72pt is 96px wide. An arcsize
// with an f suffix is a fraction of 65536, so 10923 / 65536 is about 0.1667 of the 40px shorter
// side, 6.7px, while the decimal 0.25 gives 10px. Only "f" turns the fill off; "false" keeps it.
TEST(DOCXVML, ShapesBecomePositionedBoxes) {
  struct {
    const char* Name;
    std::string Body;
    std::string Prefix;  // how the box's style begins
    std::vector<std::string> Has;
    std::vector<std::string> HasNot;
  } cases[] = {
      {"a rectangle filled white with a black 1px border by default",
       Pict(R"(<v:rect style="position:absolute;width:100pt;height:50pt"/>)"),
       "position: absolute;",
       {"background-color:white;", "border-color:black;", "border-width:1px;", "width:100pt;"},
       {}},
      {"filled f drops the background",
       Pict(R"(<v:rect filled="f" style="width:10pt"/>)"),
       "position: absolute;",
       {"border-color:black;"},
       {"background-color"}},
      {"filled false keeps it",
       Pict(R"(<v:rect filled="false" style="width:10pt"/>)"),
       "position: absolute;",
       {"background-color:white;"},
       {}},
      {"stroked f drops the border",
       Pict(R"(<v:rect stroked="f"/>)"),
       "position: absolute;",
       {},
       {"border"}},
      {"colours are cut before their palette index",
       Pict(R"(<v:rect fillcolor="#4472c4 [3204]" strokecolor="#1f3763 [1604]"/>)"),
       "position: absolute;",
       {"background-color:#4472c4 ;", "border-color:#1f3763 ;"},
       {"[", "3204"}},
      {"fill opacity and stroke weight",
       Pict(R"(<v:rect strokeweight="1.5pt"><v:fill opacity=".5"/></v:rect>)"),
       "position: absolute;",
       {"opacity:.5;", "border-width:2px;"},
       {}},
      {"a relative stroke weight is 1px",
       Pict(R"(<v:rect strokeweight="50%"/>)"),
       "position: absolute;",
       {"border-width:1px;"},
       {}},
      {"an unreadable stroke weight is 1px",
       Pict(R"(<v:roundrect strokeweight="thick"/>)"),
       "position: absolute;",
       {"border-width:1px;"},
       {}},
      {"rotation turns about the centre",
       Pict(R"(<v:rect style="rotation:45"/>)"),
       "position: absolute;",
       {"transform:translate(50%, 50%) rotate(45deg) translate(-50%, -50%);"},
       {}},
      {"a page-anchored shape is fixed",
       Pict(R"(<v:rect style="top:5pt"><w10:wrap anchory="page"/></v:rect>)"),
       "position: absolute;",
       {"position:fixed;"},
       {}},
      {"a rounded rectangle's radius is its arcsize of the shorter side",
       Pict(R"(<v:roundrect arcsize="10923f" style="width:100px;height:40px"/>)"),
       "position: absolute;",
       {"border-radius:6.7px;"},
       {}},
      {"an arcsize written as a decimal",
       Pict(R"(<v:roundrect arcsize="0.25" style="width:100px;height:40px"/>)"),
       "position: absolute;",
       {"border-radius:10px;"},
       {}},
      {"a line is the top border of a box as wide as it",
       Pict(R"(<v:line from="0,0" to="72pt,0"/>)"),
       "position: absolute;border-style: solid none none none;",
       {"width:96px;", "left:0px;", "top:0px;"},
       {}},
      {"a line's lengths in pixels, a missing part 0",
       Pict(R"(<v:line from="10px" to="30,5"/>)"),
       "position: absolute;border-style: solid none none none;",
       {"width:20px;", "left:10px;", "top:0px;"},
       {}},
      {"a group box starts at its own origin",
       Pict(R"(<v:group style="position:absolute;width:200px"/>)"),
       "left:0px;top:0px;",
       {"position:absolute;", "width:200px;"},
       {}},
      {"a general shape writes its style",
       Pict(R"(<v:shape style="width:20pt" fillcolor="red"/>)"),
       "",
       {"background-color:red;", "width:20pt;"},
       {}},
  };
  // Only the style of the first box with the case's prefix is checked; ASSERT_FALSE ends the whole
  // test, not just the case, when no such box is found.
  for (const auto& c : cases) {
    const std::string html = DocxBodyHtml(c.Body);
    const std::string style = BoxStyle(html, c.Prefix);
    ASSERT_FALSE(style.empty()) << c.Name << "\n" << html;
    for (const std::string& has : c.Has)
      EXPECT_NE(style.find(has), std::string::npos) << c.Name << ": " << has << "\n" << style;
    for (const std::string& no : c.HasNot)
      EXPECT_EQ(style.find(no), std::string::npos) << c.Name << ": " << no << "\n" << style;
  }
}

// Group coordinates map onto the group's box; a nested group maps onto its own box, which the
// outer group has placed already.
TEST(DOCXVML, GroupCoordinatesPlaceTheirChildren) {
  struct {
    const char* Name;
    std::string Body;
    std::vector<std::string> ChildHas;
  } cases[] = {
      {"a group of 1000 by 1000 units in 200 by 100 pixels",
       Pict(R"(<v:group coordsize="1000,1000" style="width:200px;height:100px">)"
            R"(<v:rect style="left:500px;top:500px;width:200px;height:200px"/></v:group>)"),
       {"left:100px;", "top:50px;", "width:40px;", "height:20px;"}},
      {"the origin moves the children",
       Pict(R"(<v:group coordsize="100,100" coordorigin="50,-50" style="width:100px;height:100px">)"
            R"(<v:rect style="left:50;top:0;width:10;height:10"/></v:group>)"),
       {"left:0px;", "top:50px;", "width:10px;"}},
      {"an origin without its first number moves only down",
       Pict(R"(<v:group coordsize="100,100" coordorigin=",10" style="width:100px;height:100px">)"
            R"(<v:rect style="left:5;top:10"/></v:group>)"),
       {"left:5px;", "top:0px;"}},
      {"a nested group's children sit in its own box",
       Pict(
           R"(<v:group coordsize="1000,1000" coordorigin="100,0" style="width:200px;height:100px">)"
           R"(<v:group coordsize="100,100" coordorigin="50,50" style="left:500;top:0;width:500;height:1000">)"
           R"(<v:rect style="left:50;top:50;width:50;height:50"/></v:group></v:group>)"),
       {"left:0px;", "top:0px;", "width:50px;", "height:50px;"}},
  };
  for (const auto& c : cases) {
    const std::string html = DocxBodyHtml(c.Body);
    // The prefix skips the group boxes, which begin with left:0px;top:0px;, and picks the
    // rectangle's own box; in the nested case the inner scale is 1, so its origin 50,50 moves the
    // child at 50,50 to 0,0.
    const std::string style = BoxStyle(html, "position: absolute;");
    for (const std::string& has : c.ChildHas)
      EXPECT_NE(style.find(has), std::string::npos) << c.Name << ": " << has << "\n" << html;
  }
  // The nested group itself lands where the outer group's units put it.
  const std::string html = DocxBodyHtml(cases[3].Body);
  // The outer group's box comes first, so searching on from one past it finds the nested group's
  // box; with the outer origin 100,0 and scale 0.2 by 0.1, its left of 500 gives (500 - 100) × 0.2
  // = 80px and its 500 by 1000 size gives 100px by 100px.
  const size_t inner = html.find("left:0px;top:0px;", html.find("left:0px;top:0px;") + 1);
  ASSERT_NE(inner, std::string::npos) << html;
  const std::string innerStyle = html.substr(inner, html.find('"', inner) - inner);
  for (const char* has : {"left:80px;", "top:0px;", "width:100px;", "height:100px;"})
    EXPECT_NE(innerStyle.find(has), std::string::npos) << has << "\n" << innerStyle;
}

// A malformed coordinate system or arcsize counts as absent: the drawing loses its layout, the
// document keeps its text.
TEST(DOCXVML, MalformedCoordinatesCountAsAbsent) {
  // The rectangle carries a text box so each malformed case can check that its text survives.
  const std::string child = R"(<v:rect style="left:500px;top:500px;width:200px;height:200px">)" +
                            TextBox("kept") + "</v:rect>";
  // A single number, a non-number, exponent notation, an unreadable origin and a size too large to
  // read.
  for (const char* group :
       {R"(coordsize="1000")", R"(coordsize="1000,x")", R"(coordsize="1e3,1000")",
        R"(coordsize="1000,1000" coordorigin="a,b")", R"(coordsize="99999999999999999999,1")"}) {
    const std::string html =
        DocxBodyHtml(Pict(std::string("<v:group ") + group +
                          R"( style="width:200px;height:100px">)" + child + "</v:group>") +
                     Paragraph("after"));
    EXPECT_EQ(Count(html, ">kept<"), 1) << group;
    EXPECT_EQ(Count(html, ">after<"), 1) << group;
    const std::string style = BoxStyle(html, "position: absolute;");
    // A bad size leaves the child unscaled at 500px; with only the origin bad, the size still
    // scales 500 by 0.2 to 100px.
    if (std::string(group).find("coordorigin") == std::string::npos)
      EXPECT_NE(style.find("left:500px;"), std::string::npos) << group << "\n" << style;
    else  // the size alone still scales
      EXPECT_NE(style.find("left:100px;"), std::string::npos) << group << "\n" << style;
  }
  // An unreadable arcsize writes no radius at all, and the paragraph after the drawing is still
  // written.
  const std::string html = DocxBodyHtml(
      Pict(R"(<v:roundrect arcsize="lots" style="width:10px;height:10px"/>)") + Paragraph("after"));
  EXPECT_EQ(html.find("border-radius"), std::string::npos);
  EXPECT_EQ(Count(html, ">after<"), 1);
}

// The document's values reach the style attribute encoded; nothing breaks out of it.
TEST(DOCXVML, DocumentValuesAreEscaped) {
  // The XML entities in these attributes decode to raw quotes and angle brackets when the part is
  // parsed, so each value tries to close the style attribute or open a tag.
  const std::string html = DocxBodyHtml(Pict(
      R"(<v:rect style="width:1px&quot;&gt;&lt;b&gt;x" fillcolor="red&quot; onload=&quot;y" strokecolor="&lt;i&gt;">)"
      R"(<v:fill opacity="1&quot;&gt;"/></v:rect>)"
      R"(<v:shape><v:textpath style="font-size:20pt;font-family:&quot;A&amp;B&lt;&quot;" string="&lt;b&gt;Art&amp;"/></v:shape>)"));
  // None of the decoded sequences may appear raw anywhere in the HTML.
  for (const char* raw : {"\"><b>", "\" onload", "<i>", "1\">", "&B<", "<b>Art"})
    EXPECT_EQ(html.find(raw), std::string::npos) << raw << "\n" << html;
  EXPECT_NE(html.find("&lt;b&gt;Art&amp;"), std::string::npos) << html;
  // The font family's double quotes become single quotes so they fit inside the double-quoted
  // style, and & and < are encoded again.
  EXPECT_NE(html.find("font-family:'A&amp;B&lt;'"), std::string::npos) << html;
}

// A text box's paragraphs are written once, inside the shape's box; in alternate content only the
// branch chosen is.
TEST(DOCXVML, TextBoxesAreWrittenOnceInsideTheirShape) {
  // The text box sits in a shape inside a group, in a paragraph after the text "anchor".
  const std::string html = DocxBodyHtml(
      "<w:p><w:r><w:t>anchor</w:t></w:r><w:r><w:pict>"
      R"(<v:group coordsize="100,100" style="width:100pt;height:100pt"><v:shape style="width:50;height:50">)" +
      TextBox("inside the box") + "</v:shape></v:group></w:pict></w:r></w:p>");
  EXPECT_EQ(Count(html, "inside the box"), 1) << html;
  // The shape's box is the div whose style begins with its fill colour; the box text must come
  // after it and the anchor text before it.
  const size_t shape = html.find("<div style=\"background-color");
  ASSERT_NE(shape, std::string::npos) << html;
  EXPECT_LT(shape, html.find("inside the box"));
  EXPECT_LT(html.find("anchor"), shape);

  // The choice requires "wpc"; the expectations require the fallback's VML text to be written once
  // and the choice's paragraph not at all.
  const std::string alternate =
      DocxBodyHtml(R"(<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wpc"><w:drawing>)" +
                   Paragraph("drawn") + "</w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect>" +
                   TextBox("fallback text") +
                   "</v:rect></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>");
  EXPECT_EQ(Count(alternate, "fallback text"), 1) << alternate;
  EXPECT_EQ(Count(alternate, "drawn"), 0);
}

// The shape's fill colour becomes the colour of the WordArt text; a font size in the style sets
// the viewBox height, 17px giving 17.
TEST(DOCXVML, WordArtIsAnInlineSVGText) {
  struct {
    const char* Name;
    std::string TextPath;
    std::string Expected;
  } cases[] = {
      {"the default size", R"(<v:textpath string="Hello"/>)",
       "<svg style=\"width:100%;\" viewBox=\"0 0 38.24 13\"><text x=\"0\" y=\"0\">Hello</text></svg>"},
      {"the style's font size and quotes",
       R"(<v:textpath style="font-family:&quot;Arial Black&quot;;font-size:17px" string="Hi"/>)",
       "<svg style=\"width:100%;font-family:'Arial Black';font-size:17px\" viewBox=\"0 0 20 17\"><text x=\"0\" "
       "y=\"0\">Hi</text></svg>"},
      {"no string, nothing", R"(<v:textpath style="font-size:20pt"/>)", ""},
  };
  for (const auto& c : cases) {
    const std::string html = DocxBodyHtml(
        Pict(R"(<v:shape fillcolor="red" style="width:10pt">)" + c.TextPath + "</v:shape>"));
    const std::string style = BoxStyle(html, "");
    // color:red; alone would also match inside background-color:red;, so the next check is what
    // shows the fill went to the text colour, not the background.
    EXPECT_NE(style.find("color:red;"), std::string::npos) << c.Name << "\n" << html;
    EXPECT_EQ(style.find("background-color"), std::string::npos) << c.Name << "\n" << html;
    if (!c.Expected.empty())
      EXPECT_NE(html.find(c.Expected), std::string::npos) << c.Name << "\n" << html;
    else EXPECT_EQ(html.find("<svg"), std::string::npos) << c.Name << "\n" << html;
  }
}

// With pictures off a metafile still goes through the converter (its text is kept, its drawing
// skipped) and another picture keeps its package path.
TEST(DOCXVML, ImageDataBecomesAPictureOrTheMetafileText) {
  // The relationships part and both media parts are copied into every case's package.
  const Entries pictures = {{"word/_rels/document.xml.rels", kPictureRels},
                            {"word/media/chart.emf", ChartMetafile()},
                            {"word/media/photo.png", "PNG"}};
  struct {
    const char* Name;
    bool Images;
    std::string Id;
    std::string Expected;
    bool SkipDrawing;
  } cases[] = {
      {"a metafile with pictures off", false, "e1", ">metafile words</text>", true},
      {"a metafile with pictures on", true, "e1", ">metafile words</text>", false},
      {"a picture's package path", false, "p1",
       "<img style=\"width:100%;height:100%;\" loading=\"lazy\" src=\"pre/&quot;/word/media/photo.png\">",
       false},
      {"an unknown relationship", false, "zz", "", false},
      {"no relationship", false, "", "", false},
  };
  for (const auto& c : cases) {
    TDOCXDocument document;
    document.SetImages(c.Images);
    // The prefix holds a double quote, which must come out as &quot; inside the src attribute.
    document.ImagePrefix = u"pre/\"/";
    Entries parts = pictures;
    parts.push_back({"word/document.xml",
                     WordDocument(Pict(R"(<v:shape style="width:10pt"><v:imagedata r:id=")" + c.Id +
                                       "\"/></v:shape>"))});
    document.LoadFromBytes(Zip(parts));
    const std::string html = Utf16ToUtf8(document.GetHTML());
    // An unknown or empty relationship id writes neither an img nor an svg.
    if (c.Expected.empty()) {
      EXPECT_EQ(html.find("<img"), std::string::npos) << c.Name << "\n" << html;
      EXPECT_EQ(html.find("<svg"), std::string::npos) << c.Name << "\n" << html;
    } else {
      EXPECT_NE(html.find(c.Expected), std::string::npos) << c.Name << "\n" << html;
    }
    // Only the metafile cases check the drawing: its rect element is written with pictures on and
    // left out with pictures off, while its text is kept both ways.
    if (c.Id == "e1") {
      EXPECT_EQ(html.find("<rect ") == std::string::npos, c.SkipDrawing) << c.Name << "\n" << html;
    }
  }
}

// A metafile named by many shapes is drawn at each one but converted once.
TEST(DOCXVML, RepeatedMetafileIsConvertedOnce) {
  // Three shapes name the same relationship, e1.
  const std::string shape =
      Pict(R"(<v:shape style="width:10pt"><v:imagedata r:id="e1"/></v:shape>)");
  TDOCXDocument document;
  document.SetImages(true);
  document.LoadFromBytes(Zip({{"word/_rels/document.xml.rels", kPictureRels},
                              {"word/media/chart.emf", ChartMetafile()},
                              {"word/document.xml", WordDocument(shape + shape + shape)}}));
  const std::string html = Utf16ToUtf8(document.GetHTML());
  EXPECT_EQ(Count(html, ">metafile words</text>"), 3) << html;
  // MetafileSVGs holds one converted entry, though the text appears at all three shapes.
  EXPECT_EQ(document.MetafileSVGs.Count(), 1u);
}

// Groups nested past the limit write their content without boxes of their own; the text stays.
TEST(DOCXVML, DeeplyNestedGroupsKeepTheirText) {
  // Each of the 120 levels maps 10 units onto a 1e30px box with origin 1,1, so carrying the scale
  // down level by level would soon leave the range of a double.
  std::string vml = TextBox("deep text");
  for (int i = 0; i < 120; ++i)
    vml = R"(<v:group coordsize="10,10" coordorigin="1,1" style="width:1e30px;height:1e30px">)" +
          vml + "</v:group>";
  const std::string html = DocxBodyHtml(Pict(vml) + Paragraph("after"));
  EXPECT_EQ(Count(html, "deep text"), 1);
  EXPECT_EQ(Count(html, ">after<"), 1);
  // Only 64 group boxes are written; the other 56 levels write their content without a box.
  EXPECT_EQ(Count(html, "<div style=\"left:0px;top:0px;"), 64);
  // Neither an infinite nor a not-a-number value may be written into any style.
  EXPECT_EQ(html.find("INF"), std::string::npos);
  EXPECT_EQ(html.find("NaN"), std::string::npos);
}

}  // namespace docx_vml_test
