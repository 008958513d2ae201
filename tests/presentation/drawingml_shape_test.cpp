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

using namespace pptxtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A 100 x 50 px shape with the text "Label".
std::string GeometryShape(const std::string& geometry, const std::string& extraSpPr = "") {
  return Shape(Para("Label"), "",
               "<a:xfrm><a:off x=\"952500\" y=\"952500\"/><a:ext cx=\"952500\" cy=\"476250\"/></a:xfrm>" + geometry +
                   extraSpPr);
}

// A custom geometry whose path passes through (x, 100).
std::string CustomGeometry(const std::string& guide, const std::string& x = "100") {
  return "<a:custGeom><a:avLst/><a:gdLst>" + guide +
         "</a:gdLst><a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path w=\"100\" h=\"100\">"
         "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"" + x + "\" y=\"100\"/></a:lnTo><a:close/>"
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
  // about 2.44 px at 100 x 50) plus the 5 px side padding; without a drawn outline it covers the box.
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
       "<svg style=\"\" class=\"oo-shape\" shape-type=\"roundRect\"", "left:7px;top:2px;width:85px;height:45px;"},
      {"adjust value of the shape", "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 0\"/></a:avLst></a:prstGeom>",
       "<svg style=\"\" class=\"oo-shape\" shape-type=\"roundRect\"", wholeBox},
      {"unknown preset", "<a:prstGeom prst=\"noSuchShape\"><a:avLst/></a:prstGeom>", "", wholeBox},
      {"custom geometry", CustomGeometry(""), "<svg style=\"\" class=\"oo-shape\" shape-type=\"a:custGeom\"", wholeBox},
      {"custom geometry with an unknown operator", CustomGeometry("<a:gd name=\"g\" fmla=\"foo 1 2\"/>", "g"), "", wholeBox},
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
  const std::string html =
      SlideHtml(GeometryShape("<a:prstGeom prst=\"star5\"><a:avLst/></a:prstGeom>",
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
      {"text in a star", GeometryShape("<a:prstGeom prst=\"star5\"><a:avLst/></a:prstGeom>"), {u"Label", u""}},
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
