// DrawingML in a DOCX body: where a drawing's box goes (inline, floating, overlaid, bottom
// anchored, in a header), word shapes with their fill, outline, transform and geometry, pictures
// with crop and rotation, metafile pictures, deep groups, and the pictures the writer adds.
#include <gtest/gtest.h>

#include <regex>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXDrawingNodes.h"
#include "docx_test_support.h"
#include "drawing/geometry/ShapeGeometry.h"
#include "drawing/pictures/PictureConversion.h"
#include "platform/HtDocument.h"
#include "platform/Numbers.h"
#include "platform/ZipPackage.h"
#include "tests/presentation/MetafileBuilder.h"

namespace docx_drawing_test {

using namespace packagetest;

namespace {

// An A4-wide page (794 px) with 96 px margins on every side.
const std::string kSection =
    R"(<w:sectPr><w:pgSz w:w="11910" w:h="16845"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
    R"(w:left="1440" w:header="720" w:footer="720"/></w:sectPr>)";

// Pasted between "<w:drawing" and ">" in every drawing built here, so its text forms the attribute
// list of that start tag.
const std::string& kNamespaces = kDrawingNamespaces;

// With empty content the drawing still has a graphic element but no shape or picture inside it,
// which is what the placement cases use.
std::string Graphic(const std::string& content) {
  return "<a:graphic><a:graphicData>" + content + "</a:graphicData></a:graphic>";
}

// Builds one paragraph holding one run, so each text appears exactly once in the source and any
// repeat in the HTML comes from the writer.
std::string TextBox(const std::string& text) {
  return "<wps:txbx><w:txbxContent><w:p><w:r><w:t>" + text +
         "</w:t></w:r></w:p></w:txbxContent></wps:txbx>";
}

// Sizes are in EMU. At 914400 per inch and 96 px per inch one pixel is 9525 EMU, so 952500 by
// 476250 is the 100 by 50 px box most cases expect.
std::string Inline(long cx, long cy, const std::string& content = "") {
  return "<w:drawing" + kNamespaces + "><wp:inline><wp:extent cx=\"" + std::to_string(cx) +
         "\" cy=\"" + std::to_string(cy) + "\"/>" + Graphic(content) + "</wp:inline></w:drawing>";
}

// A floating drawing: the anchor's attributes and children before its graphic.
std::string Anchor(const std::string& attributes, const std::string& placement,
                   const std::string& content = "") {
  // The attributes go straight into the wp:anchor start tag, so "" gives a bare anchor and callers
  // write distT, distL or behindDoc as raw text. The placement children keep the order the caller
  // joins them in.
  return "<w:drawing" + kNamespaces + "><wp:anchor " + attributes + ">" + placement +
         Graphic(content) + "</wp:anchor></w:drawing>";
}

std::string PositionH(const std::string& from, const std::string& inner) {
  return "<wp:positionH relativeFrom=\"" + from + "\">" + inner + "</wp:positionH>";
}
std::string PositionV(const std::string& from, const std::string& inner) {
  return "<wp:positionV relativeFrom=\"" + from + "\">" + inner + "</wp:positionV>";
}
// Takes a long so the damaged-drawing test can pass the ends of the 64-bit range.
std::string Offset(long emu) { return "<wp:posOffset>" + std::to_string(emu) + "</wp:posOffset>"; }
std::string Align(const std::string& value) { return "<wp:align>" + value + "</wp:align>"; }
std::string Extent(long cx, long cy) {
  return "<wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>";
}

// Wraps a drawing in one run of its own paragraph, so each drawing starts a fresh paragraph.
std::string InRun(const std::string& drawing) { return "<w:p><w:r>" + drawing + "</w:r></w:p>"; }

// The extra text follows wps:spPr inside wps:wsp. Callers put the text box, wps:bodyPr or
// wps:style there.
std::string Shape(const std::string& spPr, const std::string& extra = "") {
  return "<wps:wsp><wps:spPr>" + spPr + "</wps:spPr>" + extra + "</wps:wsp>";
}

// The attributes must begin with a space, for example " rot=\"5400000\"". The offset is always
// 0,0, so only extent, rotation and flips vary.
std::string Xfrm(long cx, long cy, const std::string& attributes = "") {
  return "<a:xfrm" + attributes + "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + std::to_string(cx) +
         "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

std::string Relationships(const std::string& inner) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         inner + "</Relationships>";
}

// The target is relative to word/, so "media/image1.png" becomes the "word/media/image1.png" that
// the expected src values show.
std::string ImageRelationship(const std::string& id, const std::string& target) {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" +
         target + "\"/>";
}

// fillExtra follows the blip inside pic:blipFill, where a:srcRect crops go. spExtra follows the
// transform inside pic:spPr, where an a:ln outline goes.
std::string Picture(const std::string& relId, const std::string& xfrm,
                    const std::string& fillExtra = "", const std::string& spExtra = "") {
  return "<pic:pic><pic:blipFill><a:blip r:embed=\"" + relId + "\"/>" + fillExtra +
         "</pic:blipFill><pic:spPr>" + xfrm + spExtra + "</pic:spPr></pic:pic>";
}

// Each search restarts one character past the last hit, so overlapping occurrences are each
// counted.
int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// Absent defaults to empty, so cases that only check for presence can leave it out.
struct TCase {
  const char* Name;
  std::string Body;
  std::vector<std::string> Present;
  std::vector<std::string> Absent = {};
};

// Every failure message carries the case name, the missing or unwanted piece and the whole HTML,
// so one failing case among many can be found.
void Check(const TCase& c, const std::string& html) {
  for (const std::string& s : c.Present)
    EXPECT_NE(html.find(s), std::string::npos) << c.Name << ": " << s << "\n" << html;
  for (const std::string& s : c.Absent)
    EXPECT_EQ(html.find(s), std::string::npos) << c.Name << ": " << s << "\n" << html;
}

// A metafile of one rectangle and one text: the rectangle is drawn only with pictures on.
std::string ChartMetafile() {
  // The builder's bytes are copied into a std::string so they can be stored as a package entry
  // beside the XML parts.
  const std::vector<uint8_t> emf =
      TEMFBuilder().Record(43, {10, 10, 20, 20}).Text(1, 2, u"chart words").Build();
  return std::string(emf.begin(), emf.end());
}

// rId1 points at a part whose bytes are just the text "png", and rId2 points at the metafile. With
// pictures off, only the paths and the metafile's own SVG matter.
const Entries kPictureRels = {
    {"word/_rels/document.xml.rels", Relationships(ImageRelationship("rId1", "media/image1.png") +
                                                   ImageRelationship("rId2", "media/chart.emf"))},
    {"word/media/image1.png", "png"},
    {"word/media/chart.emf", ChartMetafile()}};

}  // namespace

// Twips convert at 15 per pixel, so the 11910-twip page is 794 px and each 1440-twip margin is 96
// px, which leaves a 602 px text column.
TEST(DOCXDrawing, Placement) {
  const std::string square = "<wp:wrapSquare wrapText=\"left\"/>";
  // Worked numbers for the cases: 914400 by 457200 EMU gives 96 by 48 px, and 95250 gives 10 px. A
  // 200 px box centred in the column sits at (602-200)/2 = 201. A spacing-before of 240 twips
  // gives the overlay's margin-top of -16px. A page offset of 0 becomes left -96 and top 100-96 =
  // 4. Margin 10px top and 20+10 = 30px left add distL to the effect extent. A rotation of 5400000
  // is 90 degrees, so a 100 by 50 picture swaps to height 100 and width 50.
  const TCase cases[] = {
      {"inline",
       InRun(Inline(914400, 457200)),
       {"<div style=\"position:relative;display:inline-block;width:96px;height:48px;\"></div>"}},
      {"text on the left: floats right, positive offsets as margins",
       InRun(Anchor("", PositionH("column", Offset(95250)) +
                            PositionV("paragraph", Offset(190500)) + Extent(952500, 952500) +
                            square)),
       {"<div style=\"float:right;position:relative;margin-left:10px;margin-top:20px;width:100px;height:100px;\">"}},
      {"text on the right: floats left, offsets as left and top",
       InRun(Anchor("", PositionH("column", Offset(0)) + PositionV("paragraph", Offset(190500)) +
                            Extent(952500, 952500) + "<wp:wrapSquare wrapText=\"right\"/>")),
       {"<div style=\"float:left;position:relative;left:0px;top:20px;"}},
      {"over its paragraph without wrapping",
       "<w:p><w:pPr><w:spacing w:before=\"240\"/></w:pPr><w:r>" +
           Anchor("behindDoc=\"0\"", PositionH("margin", Offset(0)) +
                                         PositionV("paragraph", Offset(0)) +
                                         Extent(952500, 952500)) +
           "</w:r></w:p>",
       {"<div style=\"position:absolute;width:100%;z-index:1;margin-top:-16px;;left:0px\"><div style=\"position:absolute;",
        "</div></div>"}},
      {"behind the text: no z-index",
       InRun(Anchor("behindDoc=\"1\"", PositionH("column", Offset(0)) +
                                           PositionV("paragraph", Offset(0)) +
                                           Extent(952500, 952500))),
       {"<div style=\"position:absolute;width:100%;margin-top:0px;\">"}},
      {"centred in the text column",
       InRun(Anchor("", PositionH("margin", Align("center")) + PositionV("margin", Offset(0)) +
                            Extent(1905000, 952500))),
       {"<div style=\"position:absolute;left:201px;top:0px;width:200px;height:100px;\">"}},
      {"aligned right",
       InRun(Anchor("", PositionH("margin", Align("right")) + PositionV("margin", Offset(95250)) +
                            Extent(952500, 952500))),
       {"<div style=\"position:absolute;right:0px;top:10px;"}},
      {"bottom aligned in the body",
       InRun(Anchor("", PositionH("margin", Offset(0)) + PositionV("page", Align("bottom")) +
                            Extent(952500, 952500))),
       {"<div class=\"bottomanchor\" style=\"left:"}},
      {"top and bottom wrapping against the page is absolute and keeps no margin",
       InRun(Anchor("distT=\"95250\"", PositionH("page", Offset(0)) +
                                           PositionV("page", Offset(952500)) +
                                           Extent(952500, 952500) + "<wp:wrapTopAndBottom/>")),
       {"<div style=\"position:absolute;left:-96px;top:4px;width:100px;height:100px;\">"}},
      {"distances and effect extents make the margin",
       InRun(Anchor("distT=\"95250\" distL=\"190500\"",
                    PositionH("column", Offset(0)) + PositionV("line", Offset(0)) +
                        Extent(952500, 952500) +
                        "<wp:effectExtent l=\"95250\" t=\"0\" r=\"0\" b=\"0\"/>" +
                        "<wp:wrapTopAndBottom/>")),
       {"margin:10px 0px 0px 30px;"}},
      {"a picture turned a quarter swaps width and height",
       "<w:p><w:r>" +
           Anchor("",
                  PositionH("column", Offset(0)) + PositionV("line", Offset(0)) +
                      Extent(952500, 476250) + "<wp:wrapTopAndBottom/>",
                  Picture("rId1", Xfrm(952500, 476250, " rot=\"5400000\""))) +
           "</w:r></w:p>",
       {"height:100px;width:50px;"}},
      {"an unknown anchor name counts as the paragraph",
       InRun(Anchor("behindDoc=\"0\"", PositionH("nowhere", Offset(0)) +
                                           PositionV("nowhere", Offset(0)) +
                                           Extent(952500, 952500))),
       {"<div style=\"position:absolute;width:100%;z-index:1;"}},
      {"damaged numbers count as 0",
       InRun(Anchor("distT=\"x\"", PositionH("column", "<wp:posOffset>ten</wp:posOffset>") +
                                       PositionV("line", Offset(0)) +
                                       "<wp:extent cx=\"-\" cy=\"1e99\"/>" +
                                       "<wp:wrapTopAndBottom/>")),
       {"<div style=\"position:relative;left:0px;top:0px;\">"}},
  };
  // Each case is converted alone with the same section and picture parts, so the picture case can
  // resolve rId1.
  for (const TCase& c : cases) Check(c, DocxBodyHtml(c.Body + kSection, kPictureRels));
}

// One centred drawing and one bottom-aligned drawing are placed twice, in the default header and
// in the body, so their positions in the two places can be compared.
TEST(DOCXDrawing, HeaderPositions) {
  // The same drawings in a header and in the body.
  const std::string centred =
      Anchor("", PositionH("margin", Align("center")) + PositionV("margin", Offset(0)) +
                     Extent(1905000, 952500));
  // distT of 95250 EMU becomes the 10px top margin expected on the body's bottom-anchored box.
  const std::string bottom =
      Anchor("distT=\"95250\"", PositionH("margin", Offset(0)) +
                                    PositionV("page", Align("bottom")) + Extent(952500, 952500));
  // The same page as kSection, plus a default header reference whose rIdH the relationships part
  // below resolves.
  const std::string section =
      R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/><w:pgSz w:w="11910" w:h="16845"/>)"
      R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720"/></w:sectPr>)";
  // There are no image relationships here, because both drawings are empty graphics.
  const Entries parts = {
      {"word/_rels/document.xml.rels",
       Relationships(
           "<Relationship Id=\"rIdH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/header\" Target=\"header1.xml\"/>")},
      {"word/header1.xml", WordPart("w:hdr", "<w:p><w:r>" + centred + "</w:r></w:p><w:p><w:r>" +
                                                 bottom + "</w:r></w:p>")}};
  // The header part is only reached through the section's header reference, so the header and body
  // copies come from one conversion.
  const std::string html = DocxBodyHtml(InRun(centred) + InRun(bottom) + section, parts);
  // (794-200)/2 = 297: one copy of the centred box is placed across the full page width rather
  // than the text column.
  EXPECT_NE(html.find("left:297px;"), std::string::npos) << html;
  // (602-200)/2 = 201: the centred box placed across the text column, as in the body case of
  // Placement.
  EXPECT_NE(html.find("left:201px;"), std::string::npos) << html;
  // A bottom-aligned box written as absolute at bottom 0 with left 96, the page's left margin.
  EXPECT_NE(
      html.find("<div style=\"position:absolute;bottom:0px;left:96px;width:100px;height:100px;\">"),
      std::string::npos)
      << html;
  // The other bottom-aligned copy uses the bottomanchor class, left -96 and the 10px top margin
  // from distT.
  EXPECT_NE(
      html.find(
          "<div class=\"bottomanchor\" style=\"left:-96px;width:100px;height:100px;margin:10px 0px 0px 0px;\">"),
      std::string::npos)
      << html;
}

// Reads the drawing nodes' position queries directly rather than through HTML.
TEST(DOCXDrawing, AnchorQueries) {
  TDOCXDocument document;
  // Neither anchor has an extent, and the second one gives its horizontal position only inside
  // mc:Fallback.
  document.LoadFromBytes(
      Zip({{"word/document.xml",
            WordDocument(InRun(Anchor("", PositionH("outsideMargin", Offset(0)) +
                                              PositionV("outsideMargin", Offset(0)))) +
                         InRun(Anchor("", "<mc:AlternateContent><mc:Fallback>" +
                                              PositionH("page", Offset(95250)) +
                                              "</mc:Fallback></mc:AlternateContent>")))}}));
  std::vector<TDOCXDrawingNode*> drawings;
  // Walks every node in document order and keeps those that are drawing nodes, so the two anchors
  // come out in body order.
  for (THtXMLNode* n = document.GetBody(); n; n = n->NextInDocument())
    if (auto* d = dynamic_cast<TDOCXDrawingNode*>(n)) drawings.push_back(d);
  ASSERT_EQ(drawings.size(), 2u);
  // "outsideMargin" maps to the enum values spelled OutsizeMargin.
  EXPECT_EQ(drawings[0]->HPositionAnchor(), TShapeHPositionAnchor::haOutsizeMargin);
  EXPECT_EQ(drawings[0]->VPositionAnchor(), TShapeVPositionAnchor::vaOutsizeMargin);
  // With a position offset and no wp:align element, the horizontal alignment reads as left.
  EXPECT_EQ(drawings[0]->HPositionAlign(), TDOCXPositionAlign::paLeft);
  // The fallback of the anchor's alternate content gives the position.
  EXPECT_EQ(drawings[1]->HPositionAnchor(), TShapeHPositionAnchor::haPage);
  // An offset rather than an alignment gives a fixed horizontal position.
  EXPECT_TRUE(drawings[1]->FixedHorizontalPosition());
  // 95250 EMU divided by 9525 per pixel is 10.
  EXPECT_EQ(drawings[1]->ShapeRect().Left, 10);
}

TEST(DOCXDrawing, RunHoldingAnOverlayRendersOnce) {
  // The overlay reads the paragraph's spacing; a paragraph without properties must not gain a
  // w:pPr while its runs are being written (that would write the run again).
  const std::string body = "<w:p><w:r><w:t>before</w:t></w:r><w:r>" +
                           Anchor("behindDoc=\"0\"",
                                  PositionH("column", Offset(0)) +
                                      PositionV("paragraph", Offset(0)) + Extent(952500, 952500),
                                  Shape(Xfrm(952500, 952500), TextBox("inside"))) +
                           "</w:r><w:r><w:t>after</w:t></w:r></w:p>";
  const std::string html = DocxBodyHtml(body + kSection);
  // Each of the three texts must appear exactly once: the overlay's own text and the runs on
  // either side of it.
  EXPECT_EQ(Count(html, "inside"), 1) << html;
  EXPECT_EQ(Count(html, "after"), 1) << html;
  EXPECT_EQ(Count(html, "before"), 1) << html;
}

// Each case is one inline word shape, and the expected style fragments show how its spPr and
// bodyPr become CSS or SVG.
TEST(DOCXWordShapes, BoxFillOutlineAndGeometry) {
  // 12700 EMU is one point, 1.33 px, which the expected border writes as 1.3px.
  const std::string line12700 =
      "<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln>";
  const std::string red = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  // Insets work like sizes: lIns="0" gives 0px left padding and tIns="95250" gives 10px top
  // padding, while the sides left unset keep the 5px of the first case. The dashed line's path
  // runs 100 px because its width is 952500 EMU.
  const TCase cases[] = {
      {"rectangle with fill, outline and text box",
       InRun(Inline(952500, 476250,
                    Shape(Xfrm(952500, 476250) + "<a:prstGeom prst=\"rect\"/>" + red + line12700,
                          TextBox("boxed") + "<wps:bodyPr/>"))),
       {"<div class=\"shape\" style=\"position:relative;text-align:left;left:0px;top:0px;width: 100px; height:50px;"
        "padding:5px 5px 5px 5px;font-weight:normal;font-style:normal;text-decoration:none;background:#",
        "border:solid #000000 1.3px;\">", "boxed</div></div>\r\n</div>"}},
      {"ellipse",
       InRun(
           Inline(952500, 476250, Shape(Xfrm(952500, 476250) + "<a:prstGeom prst=\"ellipse\"/>"))),
       {"border-radius:50%;overflow:hidden;\">"}},
      {"insets and vertical text",
       InRun(Inline(
           952500, 476250,
           Shape(Xfrm(952500, 476250), "<wps:bodyPr lIns=\"0\" tIns=\"95250\" vert=\"vert\"/>"))),
       {"padding:10px 5px 5px 0px;", "writing-mode:vertical-rl;"}},
      {"in a group",
       InRun(Inline(952500, 476250, "<wpg:wgp>" + Shape(Xfrm(952500, 476250)) + "</wpg:wgp>")),
       {"<div class=\"shape\" style=\"position:absolute;"}},
      {"mirrored",
       InRun(Inline(952500, 476250, Shape(Xfrm(952500, 476250, " flipH=\"1\"")))),
       {"transform:scale(-1,1);"}},
      {"mirrored and turned: one matrix",
       InRun(Inline(952500, 476250, Shape(Xfrm(952500, 476250, " flipH=\"1\" rot=\"5400000\"")))),
       {"transform:matrix(0,-1,-1,0,0,0);"}},
      {"dashed line",
       InRun(Inline(952500, 0,
                    Shape(Xfrm(952500, 0) + "<a:prstGeom prst=\"line\"/>" +
                          "<a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"000000\"/>"
                          "</a:solidFill><a:prstDash val=\"dash\"/></a:ln>"))),
       {" stroke-dasharray=\"8\" ", " d=\"M0 0 l 100 0\""}},
      {"no outline for a:noFill",
       InRun(Inline(
           952500, 476250,
           Shape(Xfrm(952500, 476250) + "<a:prstGeom prst=\"rect\"/><a:ln><a:noFill/></a:ln>"))),
       {"\">"},
       {"border:"}},
      {"a gradient without stops draws none",
       InRun(Inline(952500, 476250,
                    Shape(Xfrm(952500, 476250) +
                          "<a:prstGeom prst=\"rect\"/><a:gradFill><a:gsLst/></a:gradFill>"))),
       {"\">"},
       {"gradient", "background:"}},
      {"linear gradient",
       InRun(Inline(
           952500, 476250,
           Shape(Xfrm(952500, 476250) +
                 "<a:prstGeom prst=\"rect\"/><a:gradFill><a:gsLst>"
                 "<a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"100000\">"
                 "<a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"0\"/></a:gradFill>"))),
       {"background:linear-gradient(", " 0%,", " 100%);"}},
      {"unknown preset keeps its text",
       InRun(Inline(
           952500, 476250,
           Shape(Xfrm(952500, 476250) + "<a:prstGeom prst=\"noSuchShape\"/>", TextBox("kept")))),
       {"kept"}},
      {"an outline colour cannot leave the attribute",
       InRun(Inline(952500, 476250,
                    Shape(Xfrm(952500, 476250) +
                          "<a:prstGeom prst=\"rect\"/><a:ln w=\"12700\">"
                          "<a:solidFill><a:prstClr val=\"a&quot;b\"/></a:solidFill></a:ln>"))),
       {"border:solid #"},
       {"a\"b"}},
  };
  // Shape cases need no picture parts, so only the section is added.
  for (const TCase& c : cases) Check(c, DocxBodyHtml(c.Body + kSection));
}

// Shapes without their own fill or outline take them from the theme, through wps:style references.
TEST(DOCXWordShapes, ThemeFillsThroughStyleReferences) {
  // The fill style list holds a solid fill and then a gradient, and the gradient's first stop is
  // the placeholder colour phClr.
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme>"
      "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1></a:clrScheme><a:fmtScheme><a:fillStyleLst>"
      "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
      "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"/></a:gs><a:gs pos=\"100000\">"
      "<a:srgbClr val=\"FFFFFF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill>"
      "</a:fillStyleLst><a:lnStyleLst><a:ln w=\"19050\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
      "</a:lnStyleLst></a:fmtScheme></a:themeElements></a:theme>";
  // fillIdx picks an entry from the theme's fill style list, starting at 1. The fillRef's own
  // colour 123456 is what should replace phClr.
  auto styled = [](int fillIdx) {
    return InRun(Inline(
        952500, 476250,
        Shape(
            Xfrm(952500, 476250) + "<a:prstGeom prst=\"rect\"/>",
            "<wps:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"" +
                std::to_string(fillIdx) +
                "\"><a:srgbClr val=\"123456\"/></a:fillRef></wps:style>")));
  };
  // The theme is only found at this part name, and the document gives no relationship for it.
  const Entries parts = {{"word/theme/theme1.xml", theme}};
  // Index 2 is the gradient, so phClr becomes 123456 and the second stop stays white.
  const std::string gradient = DocxBodyHtml(styled(2) + kSection, parts);
  // The HTML is lowercased before the search, so hex digits match whichever case the writer uses.
  EXPECT_NE(AsciiLowerCase(Utf8ToUtf16(gradient))
                .find(u"background:linear-gradient(270deg,#123456 0%,#ffffff 100%);"),
            UString::npos)
      << gradient;
  // A theme outline or solid fill whose colour is the placeholder draws nothing.
  const std::string solid = DocxBodyHtml(styled(1) + kSection, parts);
  // Index 1 is the solid placeholder fill, and the line style is also phClr.
  EXPECT_EQ(solid.find("background:"), std::string::npos) << solid;
  EXPECT_EQ(solid.find("border:"), std::string::npos) << solid;
}

// Whichever path draws the geometry (an SVG foreignObject or a plain div), the shape's text must
// be written once.
TEST(DOCXWordShapes, GeometryCarriesTheTextOnce) {
  // The three cases cover a custom geometry, a preset the geometry library can draw, and an
  // unknown preset that falls back to a plain box.
  const TCase cases[] = {
      {"custom geometry",
       InRun(Inline(952500, 476250,
                    Shape(Xfrm(952500, 476250) + "<a:custGeom/>", TextBox("custom text")))),
       {"\" ><div class=\"docpara \">custom text</div></foreignObject></svg></div>"}},
      {"preset the library draws",
       InRun(Inline(952500, 476250,
                    Shape(Xfrm(952500, 476250) + "<a:prstGeom prst=\"wedgeRoundRectCallout\"/>",
                          TextBox("callout text")))),
       {"shape-type=\"wedgeRoundRectCallout\"",
        "\" ><div class=\"docpara \">callout text</div></foreignObject>"}},
      {"preset the library lacks",
       InRun(Inline(952500, 476250,
                    Shape(Xfrm(952500, 476250) + "<a:prstGeom prst=\"unknownToTheLibrary\"/>",
                          TextBox("plain text")))),
       {"\"><div class=\"docpara \">plain text</div></div>"}},
  };
  for (const TCase& c : cases) {
    const std::string html = DocxBodyHtml(c.Body + kSection);
    Check(c, html);
    // Checks all three texts in every case, so a text written twice fails even when its case's own
    // pieces match.
    for (const char* text : {"custom text", "callout text", "plain text"})
      EXPECT_LE(Count(html, text), 1) << c.Name << "\n" << html;
  }
}

// Images stay off, so raster pictures keep their package path as src and the markup around them
// shows crop, rotation and flips.
TEST(DOCXPictures, ImgCropRotationAndMetafiles) {
  // Crops are in thousandths of a percent, so 20000 is 20%. With 60% visible, the image is widened
  // to 100/0.6 = 167 px and shifted left by 20% of that, -33 px. A rotation of 16200000 is 270
  // degrees and 2700000 is 45. An unknown relationship rId9 leaves src empty.
  const TCase cases[] = {
      {"raster picture with pictures off keeps its package path",
       InRun(Inline(952500, 476250, Picture("rId1", Xfrm(952500, 476250)))),
       {"<img style=\"position: relative;left: 0px; top: 0px; width: 100px; height:50px;\" loading=\"lazy\" "
        "src=\"word/media/image1.png\"/>"}},
      {"cropped a fifth on either side",
       InRun(Inline(952500, 476250,
                    Picture("rId1", Xfrm(952500, 476250), "<a:srcRect l=\"20000\" r=\"20000\"/>"))),
       {"<div style=\"position:absolute;max-width:100%;max-height:100%;overflow:hidden;width:100px;height:50px;\">"
        "<img style=\"position: relative;left: -33px; top: 0px; width: 167px; height:50px;"}},
      {"turned 270 degrees",
       InRun(Inline(952500, 476250, Picture("rId1", Xfrm(952500, 476250, " rot=\"16200000\"")))),
       {"<img style=\"position: absolute;",
        "transform-origin: 0 0; transform: translate(25px, 50px) rotate(270deg) "
        "translate(-50px, -25px);"}},
      {"turned 45 degrees",
       InRun(Inline(952500, 476250, Picture("rId1", Xfrm(952500, 476250, " rot=\"2700000\"")))),
       {"transform: rotate(45deg);transform-origin: 50% 50%;"}},
      {"both flips",
       InRun(Inline(952500, 476250,
                    Picture("rId1", Xfrm(952500, 476250, " flipH=\"1\" flipV=\"1\"")))),
       {"transform: scale(-1, -1);"}},
      {"outline",
       InRun(Inline(
           952500, 476250,
           Picture(
               "rId1", Xfrm(952500, 476250), "",
               "<a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln>"))),
       {"border: solid #"}},
      {"metafile as the converter's SVG, drawing skipped with pictures off",
       InRun(Inline(952500, 476250, Picture("rId2", Xfrm(952500, 476250)))),
       {"\"> <svg ", ">chart words</text></svg> </div>"},
       {"<img", "<rect "}},
      {"a shape's picture fill is left out with pictures off",
       InRun(Inline(
           952500, 476250,
           Shape(
               Xfrm(952500, 476250) +
               "<a:prstGeom prst=\"rect\"/><a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill>"))),
       {"<div class=\"shape\""},
       {"<img"}},
      {"a relationship the document lacks",
       InRun(Inline(952500, 476250, Picture("rId9", Xfrm(952500, 476250)))),
       {"src=\"\"/>"}},
  };
  // rId1 and rId2 come from kPictureRels, and rId9 is deliberately missing.
  for (const TCase& c : cases) Check(c, DocxBodyHtml(c.Body + kSection, kPictureRels));
}

// A metafile picture and a preset shape become SVG in a document read without any start-up: the
// converters are the readers' own, not installed by the program.
TEST(DOCXDrawing, PicturesAndShapesNeedNoStartUp) {
  // Converted through the same helper as the other tests, with no set-up call beforehand.
  const std::string html = DocxBodyHtml(
      InRun(Inline(952500, 476250, Picture("rId2", Xfrm(952500, 476250)))) +
          InRun(Inline(952500, 476250,
                       Shape(Xfrm(952500, 476250) + "<a:prstGeom prst=\"wedgeRoundRectCallout\"/>",
                             TextBox("callout text")))) +
          kSection,
      kPictureRels);
  // The metafile's text marks where the converted picture sits in the output.
  const size_t picture = html.find(">chart words</text>");
  ASSERT_NE(picture, std::string::npos) << html;
  // Searches backwards from the text, so an svg tag must open somewhere before it.
  EXPECT_NE(html.rfind("<svg ", picture), std::string::npos) << html;
  const size_t shape = html.find("shape-type=\"wedgeRoundRectCallout\"");
  ASSERT_NE(shape, std::string::npos) << html;
  EXPECT_NE(html.rfind("<svg ", shape), std::string::npos) << html;
  EXPECT_NE(html.find("callout text</div></foreignObject>", shape), std::string::npos) << html;
}

// With images on, a shape's picture fill is written as an img tag, and the prefix is prepended to
// the package path.
TEST(DOCXPictures, PictureFillWithPicturesOn) {
  TDOCXDocument document;
  document.Images = true;
  // The prefix contains a quote, so the expected src shows it escaped as &quot; inside the
  // attribute.
  document.ImagePrefix = u"x\"y/";
  document.LoadFromBytes(Zip(
      {{"word/_rels/document.xml.rels", kPictureRels[0].second},
       {"word/media/image1.png", "png"},
       {"word/document.xml",
        WordDocument(
            InRun(Inline(952500, 476250,
                         Shape(Xfrm(952500, 476250) +
                               "<a:prstGeom prst=\"rect\"/>"
                               "<a:blipFill><a:blip r:embed=\"rId1\"><a:alphaModFix amt=\"50000\"/>"
                               "</a:blip></a:blipFill>"))) +
            kSection)}}));
  // The HTML comes back as UTF-16 and is converted to UTF-8 for byte comparison.
  const std::string html = Utf16ToUtf8(document.GetHTML());
  // alphaModFix amt 50000 is 50%, written as opacity:0.5.
  EXPECT_NE(
      html.find(
          "<img style=\"position:absolute;max-width:100%;max-height:100%;width:100px;height:50px;"
          "opacity:0.5;\" loading=\"lazy\" src=\"x&quot;y/word/media/image1.png\"/>"),
      std::string::npos)
      << html;
}

// Pictures are found through the relationships' index: with thousands of them in one document,
// each still gets its own part, in document order.
TEST(DOCXPictures, ThousandsOfPicturesEachFindTheirPart) {
  // 3000 pictures, each with its own relationship and part.
  constexpr int kPictures = 3000;
  std::string relationships, body;
  Entries parts;
  // The relationships are written in reverse, so finding rIdN cannot rely on its position in the
  // list.
  for (int i = kPictures; i >= 1; --i) {
    const std::string n = std::to_string(i);
    relationships += ImageRelationship("rId" + n, "media/p" + n + ".png");
    parts.push_back({"word/media/p" + n + ".png", "png"});
  }
  // The body refers to them in ascending order, which is the order the search below expects in the
  // output.
  for (int i = 1; i <= kPictures; ++i)
    body += InRun(Inline(952500, 476250, Picture("rId" + std::to_string(i), Xfrm(952500, 476250))));
  parts.push_back({"word/_rels/document.xml.rels", Relationships(relationships)});
  parts.push_back({"word/document.xml", WordDocument(body + kSection)});
  TDOCXDocument document;
  document.Images = true;
  document.LoadFromBytes(Zip(parts));
  const std::string html = Utf16ToUtf8(document.GetHTML());
  // Each search starts where the previous one matched, so the img tags must appear in body order
  // and not just somewhere.
  size_t at = 0;
  for (int i = 1; i <= kPictures; ++i) {
    const std::string source = "src=\"word/media/p" + std::to_string(i) + ".png\"";
    at = html.find(source, at);
    ASSERT_NE(at, std::string::npos) << source;
  }
  // Exactly one img per picture: none lost and none repeated.
  EXPECT_EQ(Count(html, "<img "), kPictures);
}

// 100 nested groups. The shape at the bottom is dropped, while the shallow shape and the following
// paragraph still convert.
TEST(DOCXDrawing, DeepGroupsStopDrawing) {
  std::string groups;
  for (int i = 0; i < 100; ++i) groups += "<wpg:grpSp>";
  groups += Shape(Xfrm(952500, 476250), TextBox("deepest"));
  for (int i = 0; i < 100; ++i) groups += "</wpg:grpSp>";
  // The shallow shape sits first in the outer group, before the deep chain.
  const std::string html = DocxBodyHtml(
      InRun(Inline(952500, 476250,
                   "<wpg:wgp>" + Shape(Xfrm(1, 1), TextBox("shallow")) + groups + "</wpg:wgp>")) +
      Paragraph("after") + kSection);
  EXPECT_NE(html.find("shallow"), std::string::npos);
  // The deepest shape's text must not appear at all.
  EXPECT_EQ(html.find("deepest"), std::string::npos);
  EXPECT_NE(html.find("after"), std::string::npos);
}

// Each damaged drawing is converted between two intact paragraphs, and both must survive it.
TEST(DOCXDrawing, DamagedDrawingLosesOnlyItself) {
  // Index 5 is the shape with the unresolvable gradient and style references, checked again below
  // for its text.
  const std::string damaged[] = {
      // An anchor without position, extent or wrapping.
      InRun("<w:drawing" + kNamespaces + "><wp:anchor/></w:drawing>"),
      // A drawing with nothing in it.
      InRun("<w:drawing/>"),
      // A metafile picture whose part is missing from the package.
      InRun(Inline(952500, 476250, Picture("rId3", Xfrm(952500, 476250)))),
      // Offsets, extents and angles far past any page.
      InRun(Anchor("distT=\"99999999999999999999\"",
                   PositionH("page", Offset(9223372036854775807L)) +
                       PositionV("page", Offset(-9223372036854775807L)) +
                       Extent(9223372036854775807L, 1),
                   Picture("rId1", Xfrm(952500, 476250, " rot=\"9223372036854775807\""),
                           "<a:srcRect l=\"99999\" r=\"1\"/>"))),
      // A crop that leaves nothing to show.
      InRun(Inline(952500, 476250,
                   Picture("rId1", Xfrm(952500, 476250), "<a:srcRect l=\"50000\" r=\"50000\"/>"))),
      // A shape whose gradient and theme references point nowhere.
      InRun(Inline(952500, 476250,
                   Shape(Xfrm(952500, 476250) + "<a:prstGeom prst=\"rect\"/><a:gradFill/>",
                         "<wps:style><a:fillRef idx=\"99\"/><a:lnRef idx=\"-4\"/></wps:style>" +
                             TextBox("still here")))),
  };
  // rId3 names a metafile part that the package does not contain.
  const Entries parts = {
      {"word/_rels/document.xml.rels", Relationships(ImageRelationship("rId1", "media/image1.png") +
                                                     ImageRelationship("rId3", "media/gone.wmf"))},
      {"word/media/image1.png", "png"}};
  // Each drawing is converted on its own, so one damaged case cannot hide another.
  for (const std::string& drawing : damaged) {
    const std::string html =
        DocxBodyHtml(Paragraph("before") + drawing + Paragraph("after") + kSection, parts);
    EXPECT_NE(html.find(">before</div>"), std::string::npos) << drawing << "\n" << html;
    EXPECT_NE(html.find(">after</div>"), std::string::npos) << drawing << "\n" << html;
  }
  // Bad fill and line references still leave the shape's text box written.
  EXPECT_NE(DocxBodyHtml(damaged[5] + kSection, parts).find("still here"), std::string::npos);
}

}  // namespace docx_drawing_test
