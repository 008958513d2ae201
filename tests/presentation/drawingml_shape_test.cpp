// DrawingML shape outlines as the PPTX reader writes them: preset and custom geometry drawn as
// inline SVG with the text box in the geometry's text rectangle, geometry that cannot be drawn
// costing only its outline, and the slide text the walk takes from such shapes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "corpus/ReaderWalks.h"
#include "platform/HtDocument.h"
#include "platform/XMLNode.h"
#include "pptx_test_support.h"

namespace drawingml_shape_test {

using namespace pptxtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A 100 x 50 px shape with the text "Label".
std::string GeometryShape(const std::string& geometry, const std::string& extraSpPr = "") {
  return Shape(
      Para("Label"), "",
      "<a:xfrm><a:off x=\"952500\" y=\"952500\"/><a:ext cx=\"952500\" cy=\"476250\"/></a:xfrm>" +
          geometry + extraSpPr);
}

// A custom geometry whose path passes through (x, 100).
std::string CustomGeometry(const std::string& guide, const std::string& x = "100") {
  return "<a:custGeom><a:avLst/><a:gdLst>" + guide +
         "</a:gdLst><a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path w=\"100\" h=\"100\">"
         "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"" +
         x +
         "\" y=\"100\"/></a:lnTo><a:close/>"
         "</a:path></a:pathLst></a:custGeom>";
}

std::string SlideHtml(const std::string& tree) {
  TDeck deck;
  deck.Theme = kTheme;
  deck.Slides = {tree};
  return Html(deck);
}

// The text of the first svg element in `html`, or "" when there is none.
std::string FirstSvg(const std::string& html) {
  const size_t start = html.find("<svg");
  if (start == std::string::npos) return {};
  const size_t end = html.find("</svg>", start);
  return end == std::string::npos ? html.substr(start) : html.substr(start, end + 6 - start);
}

}  // namespace

TEST(DrawingMLShape, GeometryOutlineAndTextBox) {
  // The text box of a drawn preset lies in the geometry's text rectangle (roundRect insets it by
  // about 2.44 px at 100 x 50) plus the 5 px side padding; without a drawn outline it covers the
  // box.
  const std::string wholeBox = "left:5px;top:0px;width:90px;height:50px;";
  struct Case {
    const char* What;
    std::string Geometry;
    std::string Svg;  // expected start of the svg element, "" for none
    std::string TextBox;
  } cases[] = {
      {"callout", "<a:prstGeom prst=\"wedgeRectCallout\"><a:avLst/></a:prstGeom>",
       "<svg style=\"\" class=\"oo-shape\" shape-type=\"wedgeRectCallout\"", wholeBox},
      {"inset text rectangle", "<a:prstGeom prst=\"roundRect\"><a:avLst/></a:prstGeom>",
       "<svg style=\"\" class=\"oo-shape\" shape-type=\"roundRect\"",
       "left:7px;top:2px;width:85px;height:45px;"},
      {"adjust value of the shape",
       "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 0\"/></a:avLst></a:prstGeom>",
       "<svg style=\"\" class=\"oo-shape\" shape-type=\"roundRect\"", wholeBox},
      {"unknown preset", "<a:prstGeom prst=\"noSuchShape\"><a:avLst/></a:prstGeom>", "", wholeBox},
      {"custom geometry", CustomGeometry(""),
       "<svg style=\"\" class=\"oo-shape\" shape-type=\"a:custGeom\"", wholeBox},
      {"custom geometry with an unknown operator",
       CustomGeometry("<a:gd name=\"g\" fmla=\"foo 1 2\"/>", "g"), "", wholeBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string html = SlideHtml(GeometryShape(c.Geometry));
    const std::string svg = FirstSvg(html);
    if (c.Svg.empty()) {
      EXPECT_EQ(svg, "");
    } else {
      EXPECT_EQ(svg.rfind(c.Svg, 0), 0u) << svg;
      // Well-formed once the one HTML entity it uses is spelt as XML.
      THtXMLNode parsed;
      EXPECT_NO_THROW(parsed.ParseText(Utf8ToUtf16(Replace(svg, "&nbsp;", "&#160;")))) << svg;
    }
    EXPECT_THAT(html, HasSubstr("flex-direction:column;" + c.TextBox));
    EXPECT_THAT(html, HasSubstr(">Label</span>"));
  }
}

TEST(DrawingMLShape, PresetFillAndOutlineReachTheOutline) {
  const std::string html = SlideHtml(
      GeometryShape("<a:prstGeom prst=\"star5\"><a:avLst/></a:prstGeom>",
                    "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                    "<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
                    "<a:prstDash val=\"dash\"/></a:ln>"));
  const std::string svg = FirstSvg(html);
  EXPECT_THAT(svg, HasSubstr("shape-fill=\"#FF0000\""));
  EXPECT_THAT(svg, HasSubstr("stroke-dasharray"));
  EXPECT_THAT(svg, HasSubstr("1.33px"));
  // The fill colour goes to the outline, not to the div's background.
  EXPECT_THAT(html, Not(HasSubstr("background: #FF0000")));
}

TEST(DrawingMLShape, SlideTextOfDrawnShapes) {
  // The outline's empty text cell adds nothing to the slide's text; a shape without text leaves
  // the slide without a line.
  struct Case {
    const char* What;
    std::string Tree;
    std::vector<UString> Lines;
  } cases[] = {
      {"text in a star",
       GeometryShape("<a:prstGeom prst=\"star5\"><a:avLst/></a:prstGeom>"),
       {u"Label", u""}},
      {"no text", Shape("", "", "<a:prstGeom prst=\"rightArrow\"><a:avLst/></a:prstGeom>"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    THtDocument document;
    document.Parse(Utf8ToUtf16(SlideHtml(c.Tree)));
    std::vector<UString> lines = WalkSlideOutput(document);
    for (UString& line : lines) line = Trim(line);
    EXPECT_EQ(lines, c.Lines);
  }
}

TEST(DrawingMLShape, DiagramDrawingWithGroupsAndPictures) {
  // A diagram frame shows its drawing as a nested slide: a plain node, a node inside a group and
  // a picture the drawing cannot resolve (it has no relationships).
  const std::string dsp =
      "xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" " + kNS;
  auto node = [](const std::string& text, const std::string& spPr) {
    return "<dsp:sp><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr>" +
           spPr + "</dsp:spPr><dsp:txBody><a:bodyPr/><a:p><a:r><a:t>" + text +
           "</a:t></a:r></a:p></dsp:txBody></dsp:sp>";
  };
  const std::string box =
      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"476250\" cy=\"476250\"/></a:xfrm>";
  const std::string drawing =
      "<dsp:drawing " + dsp +
      "><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr>"
      "<dsp:grpSpPr/>" +
      node("Top node", box + "<a:prstGeom prst=\"roundRect\"><a:avLst/></a:prstGeom>") +
      "<dsp:grpSp><dsp:nvGrpSpPr><dsp:cNvPr id=\"1\" name=\"\"/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr>"
      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"952500\"/><a:chOff x=\"0\" y=\"0\"/>"
      "<a:chExt cx=\"952500\" cy=\"952500\"/></a:xfrm></dsp:grpSpPr>" +
      node("Grouped node", box + "<a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom>") +
      node("Picture node", box +
                               "<a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill>"
                               "<a:prstGeom prst=\"roundRect\"><a:avLst/></a:prstGeom>") +
      "</dsp:grpSp></dsp:spTree></dsp:drawing>";
  TDeck deck;
  deck.Theme = kTheme;
  deck.Slides = {
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"d\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"952500\"/></p:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\">"
      "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"rId5\"/>"
      "</a:graphicData></a:graphic></p:graphicFrame>"};
  deck.SlideRelsExtra = Rel("rId5", "diagramData", "../diagrams/data1.xml") +
                        Rel("rId6", "diagramDrawing", "../diagrams/drawing1.xml");
  deck.Extra = {{"ppt/diagrams/drawing1.xml", drawing}};
  const std::string html = Html(deck);
  EXPECT_THAT(html, HasSubstr("class=\"slide part\""));
  EXPECT_THAT(html, HasSubstr("class=\"groupshape\""));
  for (const char* text : {">Top node<", ">Grouped node<", ">Picture node<"})
    EXPECT_THAT(html, HasSubstr(text));
  EXPECT_THAT(html, HasSubstr("shape-type=\"roundRect\""));
}

TEST(DrawingMLShape, PictureInAPresetOutline) {
  // A picture cut to a rounded rectangle fills the outline as a pattern, whether the picture is
  // embedded or named by a path under the image prefix; the plain rectangle keeps its img element.
  auto picture = [](const std::string& preset) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
           "<a:blip r:embed=\"rId5\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"952500\" cy=\"952500\"/></a:xfrm><a:prstGeom prst=\"" +
           preset +
           "\"><a:avLst/></a:prstGeom>"
           "</p:spPr></p:pic>";
  };
  TDeck deck;
  deck.Slides = {picture("roundRect"), picture("rect")};
  deck.SlideRelsExtra = Rel("rId5", "image", "../media/a.png");
  deck.Extra = {{"ppt/media/a.png", "\x89PNG"}};
  struct Case {
    bool Embed;
    const char16_t* Prefix;
    const char* Source;
  } cases[] = {
      {true, u"", "xlink:href=\"data:image/png;base64,"},
      {false, u"pics/", "xlink:href=\"pics/a.png\""},
      {false, u"", "xlink:href=\"a.png\""},
  };
  for (const Case& c : cases) {
    TPPTXDocument document;
    document.Images = true;
    document.EmbedImages = c.Embed;
    document.ImagePrefix = c.Prefix;
    document.LoadFromBytes(packagetest::Zip(deck.Entries()));
    const std::string html = Utf16ToUtf8(document.GetHTML());
    const size_t second = html.find("class=\"slide");
    ASSERT_NE(second, std::string::npos);
    const std::string rounded = html.substr(0, html.find("class=\"slide", second + 1));
    const std::string plain = html.substr(rounded.size());
    EXPECT_THAT(rounded, HasSubstr("shape-fill=\"url(#img1)\"")) << c.Source;
    EXPECT_THAT(rounded, HasSubstr(c.Source));
    EXPECT_THAT(rounded, Not(HasSubstr("<img"))) << c.Source;
    EXPECT_THAT(plain, HasSubstr("<img")) << c.Source;
  }
}

TEST(DrawingMLShape, TransformsOfShapesAndGroups) {
  // A 100 x 50 px rectangle at (100, 50): a turn is written as a matrix about the slide's origin,
  // a flip alone keeps the element's own transform origin.
  auto rect = [](const std::string& xfrmAttributes) {
    return Shape(Para("Box"), "",
                 "<a:xfrm" + xfrmAttributes +
                     "><a:off x=\"952500\" y=\"476250\"/><a:ext cx=\"952500\" cy=\"476250\"/>"
                     "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>");
  };
  struct Case {
    const char* Xfrm;
    const char* Style;
    bool Origin;
  } shapes[] = {
      {"", "left:100px;top:50px;", false},
      {" rot=\"5400000\"", "left:0px;top:0px;transform:matrix(0,1,-1,0,100,50);", true},
      {" flipH=\"1\"", "left:0px;top:0px;transform:matrix(-1,0,0,1,100,50);", false},
      {" flipH=\"1\" flipV=\"true\"", "left:0px;top:0px;transform:matrix(-1,0,0,-1,100,50);",
       false},
      {" rot=\"junk\"", "left:100px;top:50px;", false},
  };
  for (const Case& c : shapes) {
    const std::string html = SlideHtml(rect(c.Xfrm));
    EXPECT_THAT(html, HasSubstr(c.Style)) << c.Xfrm;
    EXPECT_EQ(html.find("transform-origin:0 0;") != std::string::npos, c.Origin) << c.Xfrm;
  }

  // A group of 200 x 100 px at (100, 100) whose children span 400 x 200: a child at (200, 100)
  // of 200 x 100 is halved and placed relative to the group's div.
  auto group = [](const std::string& xfrmAttributes) {
    return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"3\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
           "<a:xfrm" +
           xfrmAttributes +
           "><a:off x=\"952500\" y=\"952500\"/><a:ext cx=\"1905000\" cy=\"952500\"/>"
           "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"3810000\" cy=\"1905000\"/></a:xfrm></p:grpSpPr>" +
           Shape(
               Para("Child"), "",
               "<a:xfrm><a:off x=\"1905000\" y=\"952500\"/><a:ext cx=\"1905000\" cy=\"952500\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>") +
           "</p:grpSp>";
  };
  struct GroupCase {
    const char* Xfrm;
    const char* Transform;  // "" for none
  } groups[] = {
      {"", ""},
      {" rot=\"5400000\"", "transform: rotate(90deg); transform-origin: 50% 50%;"},
      {" flipH=\"1\"", "transform: scale(-1, 1);"},
      {" flipV=\"1\"", "transform: scale(1, -1);"},
      {" flipH=\"1\" flipV=\"1\" rot=\"5400000\"", "transform: scale(-1, -1);"},
  };
  for (const GroupCase& c : groups) {
    const std::string html = SlideHtml(group(c.Xfrm));
    EXPECT_THAT(
        html,
        HasSubstr("<div class=\"groupshape\" style=\"position: absolute; left: 100px; top:100px;"
                  "width:200px;height:100px;" +
                  std::string(c.Transform) + "\">"))
        << c.Xfrm;
    EXPECT_THAT(html, HasSubstr("width: 100px; height:50px;left:100px;top:50px;")) << c.Xfrm;
    EXPECT_THAT(html, HasSubstr(">Child<")) << c.Xfrm;
  }
}

}  // namespace drawingml_shape_test
