/*
 * Tests for TOOShape: evaluating guide formulas, turning custom geometry paths into SVG path data
 * (lines, curves and arcs), fill modes and path flags, the SVG wrapper with its text area, picture
 * and gradient fills, and resistance to hostile guides and extreme boxes. Draw is the common path:
 * it calls ToSVG, parses the result with ParseSVG and collects each path's d attribute.
 * CustomGeometry wraps path steps in custGeom markup whose path is 100 x 100 units. ExpectPathData
 * joins the two for one path drawn into 100 x 100 pixels and also runs CheckPathData on the
 * result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "drawing/geometry/OOShape.h"
#include "platform/Exceptions.h"
#include "platform/XMLNode.h"
#include "tests/presentation/svg_check.h"

namespace shape_geometry_test {

namespace {

// The SVG text as UTF-8, plus the d attributes of the path nodes that SelectNodes finds under the
// parsed root, in the order returned.
struct TDrawn {
  std::string SVG;
  std::vector<std::string> Paths;  // each path element's d
};

// Renders the shape into a box at the origin with a 1px stroke width, an empty style and the given
// crop. The id counter is passed by reference, so a caller that passes counter can see how many
// ids ToSVG used; PictureAndGradientFills expects a picture fill to raise it from 3 to 4.
TDrawn Draw(TOOShape& shape, double width, double height, const UString& fill = u"#808080",
            const UString& stroke = u"#000000", const UString& inner = {},
            int32_t* counter = nullptr, TRectF crop = {}) {
  // Gives ToSVG an int to bind its reference to when the caller passes no counter.
  int32_t ownCounter = 0;
  TDrawn drawn;
  UString svg = shape.ToSVG({0, 0, width, height}, fill, stroke, u"1px",
                            counter ? *counter : ownCounter, crop, u"", inner, 0);
  drawn.SVG = Utf16ToUtf8(svg);
  // If parsing fails, the failure is recorded with the SVG text and Paths stays empty, so callers
  // that assert the path count stop there.
  auto root = ParseSVG(svg);
  EXPECT_TRUE(root) << drawn.SVG;
  if (root)
    for (THtXMLNode* path : root->SelectNodes(u"path"))
      drawn.Paths.push_back(Utf16ToUtf8(path->GetAttribute(u"d")));
  return drawn;
}

// A custom geometry around one path's steps, with optional guides.
UString CustomGeometry(const std::string& path, const std::string& guides = {},
                       const std::string& pathAttrs = {}) {
  // Guides go into gdLst as given. pathAttrs follows h="100" directly, so it must begin with a
  // space, as in " fill=\"none\"".
  return Utf8ToUtf16("<a:custGeom><a:avLst/><a:gdLst>" + guides +
                     "</a:gdLst><a:pathLst><a:path w=\"100\" h=\"100\"" + pathAttrs + ">" + path +
                     "</a:path></a:pathLst></a:custGeom>");
}

// Name labels failures, Steps is the markup inside a:path, and Data is the exact expected d
// string, trailing spaces included.
struct TPathCase {
  const char* Name;
  std::string Steps;
  std::string Data;
};

// One custom path of the given steps drawn into 100 x 100 pixels; the path's own w and h are 100,
// so each unit is one pixel.
void ExpectPathData(const char* name, const std::string& steps, const std::string& data,
                    const std::string& guides = {}) {
  // The "a:" prefix matches the element names that CustomGeometry writes.
  TOOShape shape(CustomGeometry(steps, guides), u"a:");
  TDrawn drawn = Draw(shape, 100, 100);
  // ASSERT_EQ returns only from this helper, so a loop over cases goes on to the next case.
  ASSERT_EQ(drawn.Paths.size(), 1u) << name;
  EXPECT_EQ(drawn.Paths[0], data) << name;
  // A passing check leaves Error empty.
  EXPECT_EQ(CheckPathData(drawn.Paths[0]).Error, "") << name;
}

TEST(ShapeGeometry, FormulasFollowTheGuideOperators) {
  struct Case {
    const char16_t* Formula;
    double Expected;
  } cases[] = {
      {u"*/ w 1 2", 476250},  // half of 100 px in EMU
      {u"*/ 7 3 0", 0},       // no division by zero
      {u"+/ 0 0 0", 0},
      {u"+/ 4 6 5", 2},
      {u"+- 10 5 3", 12},
      {u"sqrt -4", 0},
      {u"sqrt 16", 4},
      {u"?: x 10 20", 20},  // x is 0.4, which rounds to 0
      {u"?: 1 10 20", 10},
      {u"?: -1 10 20", 20},
      {u"pin 0 50000 100000", 50000},
      {u"pin 0 150000 100000", 100000},
      {u"pin 10 5 100", 10},
      {u"val 1.5", 0},  // not integer text: an unknown guide name
      {u"val -25", -25},
      {u"  val   7  ", 7},  // runs of blanks separate like one
      {u"val", 0},          // missing operands count as 0
      {u"", 0},
      {u"abs -5", 5},
      {u"max 3 7", 7},
      {u"min 3 7", 3},
      {u"mod 3 4 0", 5},
      {u"at2 1 1", 2700000},  // 45 degrees
      {u"at2 -1 0", 10800000},
      {u"cat2 10 1 0", 10},
      {u"sat2 10 0 1", 10},
      {u"sin 10 5400000", 10},
      {u"cos 10 10800000", -10},
      {u"cos 10 5430000", 0},  // 90.5 degrees: the cosine takes whole degrees (even 90)
      {u"tan 10 2700000", 10},
  };
  TOOShape shape(u"<shape/>", u"");
  shape.SetGuide(u"w", 952500);
  // A fractional guide value, so the "?: x" case shows the condition being rounded before it is
  // tested.
  shape.SetGuide(u"x", 0.4);
  for (const Case& c : cases)
    EXPECT_NEAR(shape.Evaluate(c.Formula), c.Expected, 1e-6) << Utf16ToUtf8(c.Formula);
}

TEST(ShapeGeometry, UnknownOperatorIsReported) {
  TOOShape shape(u"<shape/>", u"");
  try {
    // An unknown operator raises EHtOfficeException whose message names the operator.
    shape.Evaluate(u"foo 1 2");
    // Reached only if Evaluate returned normally.
    FAIL() << "no exception";
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"Unknown formula foo");
  }
}

// Precedence of adj1: SetGuide wins, then the instance AdjustValues, then the definition's own
// avLst. half is adj1 / 2, giving 50000 / 2 = 25000, 25000 / 2 = 12500 and 10000 / 2 = 5000.
TEST(ShapeGeometry, AdjustValuesSetBeforeDrawingWinOverTheDefinition) {
  const UString definition =
      u"<box><avLst><gd name=\"adj1\" fmla=\"val 50000\"/></avLst>"
      u"<gdLst><gd name=\"half\" fmla=\"*/ adj1 1 2\"/></gdLst></box>";
  // Stays alive to the end of the test, outliving every shape that points at it through
  // AdjustValues.
  THtXMLNode avLst;
  avLst.ParseText(u"<a:avLst><a:gd name=\"adj1\" fmla=\"val 10000\"/></a:avLst>");
  struct Case {
    const char* Name;
    bool SetGuide;
    bool UseAvLst;
    double Half;
  } cases[] = {
      {"definition", false, false, 25000},
      {"SetGuide", true, false, 12500},
      {"instance avLst", false, true, 5000},
      {"SetGuide beats avLst", true, true, 12500},
  };
  for (const Case& c : cases) {
    // A fresh shape for each case, so a guide set in one case cannot carry over into the next.
    TOOShape shape(definition, u"");
    if (c.SetGuide) shape.SetGuide(u"adj1", 25000);
    if (c.UseAvLst) shape.AdjustValues = &avLst;
    // half is read only after drawing has run on the shape.
    Draw(shape, 100, 50);
    EXPECT_EQ(shape.Evaluate(u"val half"), c.Half) << c.Name;
  }
}

// The expected strings show that lines straight after a move or another line carry no L, that
// close writes "z ", that a close right after a move writes nothing, and that a curve short of
// points is dropped while later steps are kept.
TEST(ShapeGeometry, PathStepsAndCommandLetters) {
  const TPathCase cases[] = {
      {"lines after a move carry no letter",
       "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"50\" y=\"0\"/></a:lnTo>"
       "<a:lnTo><a:pt x=\"50\" y=\"-50\"/></a:lnTo><a:close/>",
       "M0 0 50 0 50 -50z "},
      {"close right after a move writes nothing",
       "<a:moveTo><a:pt x=\"10\" y=\"10\"/></a:moveTo><a:close/>", "M10 10"},
      {"a line after a curve keeps its letter",
       "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:quadBezTo><a:pt x=\"50\" y=\"0\"/><a:pt x=\"50\" y=\"50\"/>"
       "</a:quadBezTo><a:lnTo><a:pt x=\"0\" y=\"50\"/></a:lnTo>",
       "M0 0Q 50 0 50 50 L0 50"},
      {"cubic curve",
       "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:cubicBezTo><a:pt x=\"10\" y=\"0\"/>"
       "<a:pt x=\"20\" y=\"5\"/><a:pt x=\"30\" y=\"10\"/></a:cubicBezTo><a:close/>",
       "M0 0C 10 0 ,20 5 ,30 10 z "},
      {"a curve short of points is left out",
       "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:cubicBezTo><a:pt x=\"10\" y=\"0\"/></a:cubicBezTo>"
       "<a:quadBezTo><a:pt x=\"1\" y=\"1\"/></a:quadBezTo><a:close/>",
       "M0 0"},
      {"a second move after a close",
       "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"1\" y=\"0\"/>"
       "</a:lnTo><a:close/><a:lnTo><a:pt x=\"2\" y=\"2\"/></a:lnTo><a:moveTo><a:pt x=\"3\" y=\"3\"/></a:moveTo>",
       "M0 0 1 0z L2 2M3 3"},
      {"guide names as coordinates",
       "<a:moveTo><a:pt x=\"l\" y=\"t\"/></a:moveTo><a:lnTo><a:pt x=\"mid\" y=\"mid\"/></a:lnTo>",
       "M0 0 50 50"},
  };
  for (const TPathCase& c : cases)
    ExpectPathData(c.Name, c.Steps, c.Data, "<a:gd name=\"mid\" fmla=\"*/ 100 1 2\"/>");
}

// First path: x 500 × 200 / 1000 = 100, y 1000 × 50 / 1000 = 50. Second path, in EMU at 9525 per
// pixel: 95250 / 9525 = 10 and 9525 / 9525 = 1.
TEST(ShapeGeometry, PathCoordinatesScaleToTheBox) {
  // A path 1000 x 1000 units wide drawn into 200 x 50 pixels; without w and h the units are EMU.
  TOOShape scaled(
      u"<a:custGeom><a:pathLst><a:path w=\"1000\" h=\"1000\"><a:moveTo><a:pt x=\"500\" y=\"1000\"/>"
      u"</a:moveTo></a:path><a:path><a:moveTo><a:pt x=\"95250\" y=\"9525\"/></a:moveTo></a:path>"
      u"</a:pathLst></a:custGeom>",
      u"a:");
  TDrawn drawn = Draw(scaled, 200, 50);
  ASSERT_EQ(drawn.Paths.size(), 2u);
  EXPECT_EQ(drawn.Paths[0], "M100 50");
  EXPECT_EQ(drawn.Paths[1], "M10 1");
}

// Each arc starts from a move to (50, 0), which is prepended at the loop below. With stAng 270
// degrees the circle's centre is (50, 50), so a quarter turn clockwise ends at (100, 50). A full
// turn is split into two halves because an SVG arc whose end equals its start draws nothing.
TEST(ShapeGeometry, Arcs) {
  const TPathCase cases[] = {
      // From the top of a circle of radius 50 (start angle 270 degrees), a quarter turn clockwise.
      {"quarter", "<a:arcTo wR=\"50\" hR=\"50\" stAng=\"16200000\" swAng=\"5400000\"/>",
       "M50 0A50 50 0 0 1 100 50 "},
      {"counter-clockwise", "<a:arcTo wR=\"50\" hR=\"50\" stAng=\"16200000\" swAng=\"-5400000\"/>",
       "M50 0A50 50 0 0 0 0 50 "},
      {"more than half", "<a:arcTo wR=\"50\" hR=\"50\" stAng=\"16200000\" swAng=\"16200000\"/>",
       "M50 0A50 50 0 1 1 0 50 "},
      {"full turn in two large halves",
       "<a:arcTo wR=\"50\" hR=\"50\" stAng=\"16200000\" swAng=\"21600000\"/>",
       "M50 0A50 50 0 1 1 50 100 50 50 0 1 1 50 0 "},
      {"full turn the other way",
       "<a:arcTo wR=\"50\" hR=\"50\" stAng=\"16200000\" swAng=\"-21600000\"/>",
       "M50 0A50 50 0 1 0 50 100 50 50 0 1 0 50 0 "},
      // 359.5 degrees: each half turns less than 180 and must not take the large arc.
      {"almost a full turn", "<a:arcTo wR=\"50\" hR=\"50\" stAng=\"0\" swAng=\"21570000\"/>",
       "M50 0A50 50 0 0 1 -49.9995 0.2182 50 50 0 0 1 49.9981 -0.4363 "},
      // Visual angle 45 degrees on an ellipse twice as wide as high.
      {"ellipse angle", "<a:arcTo wR=\"50\" hR=\"25\" stAng=\"0\" swAng=\"2700000\"/>",
       "M50 0A50 25 0 0 1 22.3607 22.3607 "},
  };
  for (const TPathCase& c : cases)
    ExpectPathData(c.Name, "<a:moveTo><a:pt x=\"50\" y=\"0\"/></a:moveTo>" + c.Steps, c.Data);
  // A circle in a path of 100 x 100 units stretched to 200 x 100 pixels: the arc to 45 degrees
  // ends where the stretched circle's point at 45 degrees lies, (50 + 35.36) units each way.
  {
    // The start angle is 0 at (100, 50), so the centre is (50, 50) units. The 45 degree point is
    // (85.36, 85.36) units, which becomes (170.71, 85.36) pixels after x is doubled. The radii
    // become 100 by 50 pixels.
    TOOShape shape(CustomGeometry("<a:moveTo><a:pt x=\"100\" y=\"50\"/></a:moveTo>"
                                  "<a:arcTo wR=\"50\" hR=\"50\" stAng=\"0\" swAng=\"2700000\"/>"),
                   u"a:");
    EXPECT_EQ(Draw(shape, 200, 100).Paths.at(0), "M200 50A100 50 0 0 1 170.7107 85.3553 ");
  }
  // A path 1000 units wide in a 100 pixel box: a radius of 4 units is 0.4 pixel and draws
  // nothing, leaving the current point; 6 units (0.6 pixel) draw.
  for (int radius : {4, 6}) {
    const std::string r = std::to_string(radius);
    // At 0.1 pixel per unit, the radius of 500 units becomes 50 pixels. With the 6 unit radius the
    // centre is (49.4, 0), so the quarter turn ends at (49.4, 50). The line to (10, 10) units ends
    // at (1, 1).
    TOOShape shape(
        u"<a:custGeom><a:pathLst><a:path w=\"1000\" h=\"1000\"><a:moveTo><a:pt x=\"500\" y=\"0\"/>"
        u"</a:moveTo><a:arcTo wR=\"" +
            Utf8ToUtf16(r) +
            u"\" hR=\"500\" stAng=\"0\" swAng=\"5400000\"/>"
            u"<a:lnTo><a:pt x=\"10\" y=\"10\"/></a:lnTo></a:path></a:pathLst></a:custGeom>",
        u"a:");
    TDrawn drawn = Draw(shape, 100, 100);
    // With radius 4 no arc is written, so the line follows the move without a letter.
    EXPECT_EQ(drawn.Paths.at(0), radius == 4 ? "M50 0 1 1" : "M50 0A0.6 50 0 0 1 49.4 50 L1 1")
        << radius;
  }
}

// Fill modes rescale each colour channel of #808080 (128): darkenLess gives 0x73 = 115, darken
// 0x66 = 102, lighten 0x99 = 153 and lightenLess 0x8d = 141. An alpha byte is passed through
// unchanged. A fill that is not a # colour is kept as given. An empty fill or stroke gives "none",
// but the stroke width is still written.
TEST(ShapeGeometry, FillModesAndPathFlags) {
  struct Case {
    std::string Attrs;
    UString Fill;
    UString Stroke;
    std::string Expected;
  } cases[] = {
      {"", u"#808080", u"#000000", "fill=\"#808080\" stroke=\"#000000\" "},
      {" fill=\"norm\"", u"#808080", u"#000000", "fill=\"#808080\" stroke=\"#000000\" "},
      {" fill=\"darkenLess\"", u"#808080", u"#000000", "fill=\"#737373\" "},
      {" fill=\"darken\"", u"#808080", u"#000000", "fill=\"#666666\" "},
      {" fill=\"lighten\"", u"#808080", u"#000000", "fill=\"#999999\" "},
      {" fill=\"lightenLess\"", u"#808080", u"#000000", "fill=\"#8d8d8d\" "},
      {" fill=\"lighten\"", u"#80808080", u"#000000", "fill=\"#99999980\" "},  // alpha kept
      {" fill=\"darken\"", u"url(#g1)", u"#000000", "fill=\"url(#g1)\" "},     // not a colour: kept
      {" fill=\"none\"", u"#808080", u"#000000", "fill=\"none\" stroke=\"#000000\" "},
      {" fill=\"false\"", u"#808080", u"#000000", "fill=\"none\" "},
      {"", u"", u"#000000", "fill=\"none\" "},
      {" stroke=\"false\"", u"#808080", u"#000000", "stroke=\"none\" "},
      {" stroke=\"0\"", u"#808080", u"#000000", "stroke=\"none\" "},
      {"", u"#808080", u"", "stroke=\"none\" stroke-width=\"1px\" "},
  };
  for (const Case& c : cases) {
    // The path is only a move; the case is carried by the path attributes and the colours passed
    // to Draw.
    TOOShape shape(CustomGeometry("<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>", "", c.Attrs),
                   u"a:");
    TDrawn drawn = Draw(shape, 10, 10, c.Fill, c.Stroke);
    // A substring search, so each case pins only the attributes listed in Expected.
    EXPECT_NE(drawn.SVG.find(c.Expected), std::string::npos) << c.Attrs << "\n" << drawn.SVG;
  }
}

TEST(ShapeGeometry, SvgElementTextAreaAndAttributes) {
  // The text rectangle has l = wd4 = 100 / 4 = 25 and t = hd4 = 50 / 4 = 12.5, written as y 12. It
  // reaches r and b, so it is 75 wide and 38 high, ending at the bottom, 50.
  TOOShape shape(
      u"<box><rect l=\"wd4\" t=\"hd4\" r=\"r\" b=\"b\"/><pathLst><path/></pathLst></box>", u"");
  int32_t counter = 0;
  // The style and stroke carry quotes and markup; the expected header shows them written as
  // &quot;, &lt; and &gt; inside their attributes. The one path has no steps and gets d="".
  UString svg = shape.ToSVG({0, 0, 100, 50}, u"#ff0000", u"#00\"ff00", u"2px", counter, {},
                            u"left:1px;\"><script>", u"", 1);
  // Values from documents cannot leave their attribute.
  EXPECT_EQ(
      Utf16ToUtf8(svg.substr(0, svg.find(u'>') + 1)),
      "<svg style=\"left:1px;&quot;&gt;&lt;script&gt;\" class=\"oo-shape\" shape-type=\"box\" "
      "shape-fill=\"#ff0000\" shape-stroke=\"#00&quot;ff00\" width=\"100\" height=\"50\" >");
  // The stroke width passed in, here 2px, appears on the path.
  EXPECT_NE(svg.find(u"stroke-width=\"2px\"  stroke-dasharray=\"8\" d=\"\""), UString::npos);
  EXPECT_NE(
      svg.find(
          u"<foreignObject x=\"25\" y=\"12\" width=\"75\" height=\"38\"><div style=\"width:100%;"
          u"height:100%;text-align:center;display:table-cell;vertical-align:middle\">&nbsp;</div>"
          u"</foreignObject></svg>"),
      UString::npos);
  EXPECT_EQ(shape.TextRect.Left, 25);
  EXPECT_EQ(shape.TextRect.Bottom, 50);

  // With inner markup given, it goes into foreignObject as is. With inner empty, as in the first
  // call, a centring div holding &nbsp; is written instead.
  svg = shape.ToSVG({0, 0, 100, 50}, u"", u"", u"1px", counter, {}, u"", u"<p>Hi</p>", 0);
  EXPECT_NE(
      svg.find(
          u"<foreignObject x=\"25\" y=\"12\" width=\"75\" height=\"38\" ><p>Hi</p></foreignObject></svg>"),
      UString::npos);

  // No size: no width or height attributes; no text rectangle: the box; no paths: the text
  // area still stands, since callers pass their text only here.
  TOOShape bare(u"<a:custGeom/>", u"a:");
  svg = bare.ToSVG({0, 0, 0, 0}, u"", u"", u"1px", counter, {}, u"", u"text", 0);
  EXPECT_EQ(Utf16ToUtf8(svg),
            "<svg style=\"\" class=\"oo-shape\" shape-type=\"a:custGeom\" shape-fill=\"\" "
            "shape-stroke=\"\" ><foreignObject x=\"0\" y=\"0\" width=\"0\" height=\"0\" >text"
            "</foreignObject></svg>");
}

// Picture crops are in thousandths of a percent. Cropping 25000 (25%) from the left leaves 0.75 of
// the image, so it is drawn 1 / 0.75 = 1.3333 wide at x = −0.25 × 1.3333 = −0.3333. Crops of 50%
// on every side leave nothing, and the image gets no size or position.
TEST(ShapeGeometry, PictureAndGradientFills) {
  const UString geometry = CustomGeometry("<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>");
  struct Case {
    const char* Name;
    UString Fill;
    TRectF Crop;
    std::string Expected;
  } cases[] = {
      {"picture, whole",
       u"data:image/png;base64,AAA\"",
       {},
       "<defs><pattern id=\"img4\" patternUnits=\"userSpaceOnUse\" patternContentUnits=\"objectBoundingBox\" "
       "width=\"100\" height=\"50\"><image xlink:href=\"data:image/png;base64,AAA&quot;\" x=\"0\" width=\"1\" "
       "height=\"1\" y=\"0\"/></pattern></defs><path fill=\"url(#img4)\""},
      {"picture, cropped a quarter from the left",
       u"./media/image1.png",
       {25000, 0, 0, 0},
       "<image xlink:href=\"./media/image1.png\" x=\"-0.3333\" width=\"1.3333\" height=\"1\" y=\"0\"/>"},
      {"picture cropped away entirely",
       u"./a.png",
       {50000, 50000, 50000, 50000},
       "<image xlink:href=\"./a.png\"/>"},
      {"gradient",
       u"<linearGradient id=\"grad7\"><stop offset=\"0\" stop-color=\"#fff\"/></linearGradient>",
       {},
       "shape-fill=\"\" shape-stroke=\"\" width=\"100\" height=\"50\" ><linearGradient id=\"grad7\"><stop offset=\"0\" "
       "stop-color=\"#fff\"/></linearGradient><path fill=\"url(#grad7)\""},
      {"gradient markup that does not parse",
       u"<linearGradient id=\"g\"><script>",
       {},
       "height=\"50\" ><path fill=\"none\""},
      {"gradient without an id", u"<linearGradient/>", {}, "height=\"50\" ><path fill=\"none\""},
  };
  for (const Case& c : cases) {
    TOOShape shape(geometry, u"a:");
    // Starts at 3, so a picture fill's pattern takes id img4.
    int32_t counter = 3;
    TDrawn drawn = Draw(shape, 100, 50, c.Fill, u"", {}, &counter, c.Crop);
    EXPECT_NE(drawn.SVG.find(c.Expected), std::string::npos) << c.Name << "\n" << drawn.SVG;
    // Picture fills use one id. Fills that begin with '<' are gradient markup and leave the
    // counter as it was.
    EXPECT_EQ(counter, c.Fill[0] == u'<' ? 3 : 4) << c.Name;
  }
}

// Custom geometry comes from documents: references that loop, nest deeply or multiply must end
// quickly with 0 for what cannot be evaluated, and no number may be written as NaN or infinity.
TEST(ShapeGeometry, HostileGuidesEndQuickly) {
  auto chain = [](int count, bool backwards, const char* formula) {
    std::string guides;
    for (int i = 0; i < count; ++i) {
      int k = backwards ? count - 1 - i : i;
      guides += "<a:gd name=\"g" + std::to_string(k) + "\" fmla=\"" + formula + " g" +
                std::to_string(k + 1) + " g" + std::to_string(k + 1) + " 1\"/>";
    }
    return guides;
  };
  struct Case {
    const char* Name;
    std::string Guides;
    std::string Point;  // x of the one point
    std::string Data;
  } cases[] = {
      {"self reference", "<a:gd name=\"a\" fmla=\"+- a 5 0\"/>", "a", "M5 0"},
      {"cycle", "<a:gd name=\"p\" fmla=\"+- q 1 0\"/><a:gd name=\"q\" fmla=\"+- p 1 0\"/>", "p",
       "M2 0"},
      {"each guide uses the next twice", chain(5000, false, "+-"), "g0", "M0 0"},
      {"the same chain written backwards", chain(5000, true, "+-"), "g0", "M0 0"},
      {"values grow past the double range", chain(2000, false, "*/"), "g0", "M0 0"},
      {"tangent at 90 degrees, squared until it overflows",
       "<a:gd name=\"t\" fmla=\"tan 9000000000000000000 5400000\"/><a:gd name=\"u\" fmla=\"*/ t t 1\"/>"
       "<a:gd name=\"v\" fmla=\"*/ u u 1\"/><a:gd name=\"x2\" fmla=\"*/ v v 1\"/><a:gd name=\"y2\" fmla=\"*/ x2 x2 1\"/>",
       "y2", "M0 0"},
      {"unknown guide name", "", "nowhere", "M0 0"},
  };
  for (const Case& c : cases) {
    // A last guide that stops the chains at a constant.
    std::string guides =
        c.Guides +
        "<a:gd name=\"g5000\" fmla=\"val 1\"/><a:gd name=\"g2000\" fmla=\"*/ 9000000000000000000 9000000000000000000 1\"/>";
    TOOShape shape(
        CustomGeometry("<a:moveTo><a:pt x=\"" + c.Point + "\" y=\"0\"/></a:moveTo>", guides),
        u"a:");
    auto start = std::chrono::steady_clock::now();
    TDrawn drawn = Draw(shape, 100, 100);
    // Five seconds is a bound on hostile input, not a timing target.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.Name;
    ASSERT_EQ(drawn.Paths.size(), 1u) << c.Name;
    EXPECT_EQ(CheckPathData(drawn.Paths[0]).Error, "") << c.Name;
    // M0 0 leaves the result unpinned: only the syntax and the absence of NaN and infinity are
    // checked.
    if (c.Data != "M0 0") {
      EXPECT_EQ(drawn.Paths[0], c.Data) << c.Name;
    }
    EXPECT_EQ(drawn.SVG.find("NaN"), std::string::npos) << c.Name;
    EXPECT_EQ(drawn.SVG.find("INF"), std::string::npos) << c.Name;
  }
}

// The bad guide throws only when a point refers to it. An unused bad guide leaves drawing intact,
// and good = 20 gives M20 0.
TEST(ShapeGeometry, BadOperatorInAGuideOnlyMattersWhereItIsUsed) {
  const std::string guides =
      "<a:gd name=\"bad\" fmla=\"foo 1 2\"/><a:gd name=\"good\" fmla=\"val 20\"/>";
  TOOShape unused(CustomGeometry("<a:moveTo><a:pt x=\"good\" y=\"0\"/></a:moveTo>", guides), u"a:");
  EXPECT_EQ(Draw(unused, 100, 100).Paths.at(0), "M20 0");
  TOOShape used(CustomGeometry("<a:moveTo><a:pt x=\"bad\" y=\"0\"/></a:moveTo>", guides), u"a:");
  EXPECT_THROW(Draw(used, 100, 100), EHtOfficeException);
}

TEST(ShapeGeometry, HugeAndDegenerateBoxesStayFinite) {
  const UString geometry = CustomGeometry(
      "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:arcTo wR=\"100\" hR=\"100\" stAng=\"0\" swAng=\"21600000\"/>"
      "<a:lnTo><a:pt x=\"100\" y=\"100\"/></a:lnTo>");
  // A zero box, huge boxes, a negative width, and a width of 1e300 against a height of 1. Each box
  // draws a full turn of radius 100 units, which is split into halves as in Arcs.
  const double sizes[][2] = {{0, 0}, {1e30, 1e30}, {-50, 20}, {1e300, 1}};
  for (const auto& size : sizes) {
    TOOShape shape(geometry, u"a:");
    TDrawn drawn = Draw(shape, size[0], size[1]);
    // Every path's data must pass CheckPathData, whatever the box.
    for (const std::string& d : drawn.Paths)
      EXPECT_EQ(CheckPathData(d).Error, "") << size[0] << " " << d;
    EXPECT_EQ(drawn.SVG.find("NaN"), std::string::npos) << size[0];
    EXPECT_EQ(drawn.SVG.find("INF"), std::string::npos) << size[0];
  }
}

}  // namespace

}  // namespace shape_geometry_test
