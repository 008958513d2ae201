// DrawingML shapes as HTML:
// - the shape's look-ups (its own elements, the inherited placeholder chain, elements many shapes
//   share), plain text and box, the mapping of a group's child extent;
// - shadows, gradients, outline and preset fill;
// - AsHTML: one shape (rectangle, ellipse, line, preset or custom geometry with its text box and
//   picture), GroupHTML, and GraphicFrameHTML for tables, diagrams, charts and embedded objects;
// - The shape of a presentation part: how TPPTXShape answers through its slide, and the diagram
//   drawing a frame points to.
#include "presentation/drawingml/DrawingMLShape.h"

#include <algorithm>
#include <cmath>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/ooxml/OODocument.h"
#include "drawing/geometry/OOShapeLibrary.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Matrix.h"
#include "platform/Numbers.h"
#include "platform/XMLNode.h"
#include "presentation/drawingml/DrawingMLValues.h"
#include "presentation/pptx/PPTXDocument.h"

namespace {

// Pixels of an EMU length, as CSS writes them.
UString Px(double value) { return FormatFloatU(std::isfinite(value) ? value : 0, 2); }

// Only direct children are searched; the first whose tag matches exactly is returned, or null when
// none does.
const THtXMLNode* ChildTagged(const THtXMLNode& parent, UStringView tag) {
  for (size_t i = 0; i < parent.ChildCount(); ++i)
    if (parent.Child(i)->Tag() == tag) return parent.Child(i);
  return nullptr;
}

// Rounds half-even, then clamps to the int32 range, so a huge or far-negative pixel value becomes
// INT32_MAX or INT32_MIN instead of overflowing the cast.
int32_t RoundPx(double value) {
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- Look-ups, text and boxes

TMSOShape::~TMSOShape() = default;

// The count covers the opening ` style="` (8 characters), the value and the closing quote: a value
// of "a:b" adds 12.
void TMSOShape::AppendStyleAttr(UString& out, UStringView encodedValue) {
  static constexpr UStringView kOpening = u" style=\"";
  if (int64_t* omitted = OmittedStyleChars()) {
    *omitted += static_cast<int64_t>(kOpening.size() + encodedValue.size() + 1);
    return;
  }
  out += kOpening;
  out += encodedValue;
  out += u'"';
}

const THtXMLNode* TMSOShape::OwnNode(UStringView path) const {
  return Node ? Node->NodebyName(path) : nullptr;
}

// Here only the shape's own element is looked at, and `relations` is left as the caller set it;
// TPPTXShape overrides this to walk the placeholder chain.
const THtXMLNode* TMSOShape::FindStyleNode(UStringView path, const TOORelations** relations) {
  (void)relations;
  return OwnNode(path);
}

const THtXMLNode* TMSOShape::SharedNode(const THtXMLNode& node, UStringView path) {
  return node.NodebyName(path);
}

const THtXMLNode* TMSOShape::Autofit() const {
  // FAutofitFound caches a null answer too, so a shape without a:normAutofit is searched only
  // once.
  if (!FAutofitFound) {
    FAutofit = OwnNode(TPrefixedPath({GetPrefix(), u"txBody/a:bodyPr/a:normAutofit"}));
    FAutofitFound = true;
  }
  return FAutofit;
}

const THtXMLNode* TMSOShape::ListRunDefaults(const THtXMLNode& body) {
  // Runs come body by body, so the last body's answer is the one asked for again.
  if (FListBody != &body) {
    // The cache is keyed on the body's address only, so it stays valid while the same body element
    // is alive.
    FListBody = &body;
    FListDefaults = body.NodebyName(u"a:lstStyle/a:lvl1pPr/a:defRPr");
  }
  return FListDefaults;
}

void TMSOShape::AddChild(std::unique_ptr<TMSOShape> child) {
  // ParentGroup is the link that ShapeRect, through MapToGroup, walks to place the child inside
  // every enclosing group.
  child->ParentGroup = this;
  Children.push_back(std::move(child));
}

UString TMSOShape::PlainText() const {
  const THtXMLNode* body = OwnNode(TPrefixedPath({GetPrefix(), u"txBody"}));
  if (!body) return {};
  UString text;
  for (size_t i = 0; i < body->ChildCount(); ++i)
    if (body->Child(i)->Tag() == u"a:p") text += body->Child(i)->TextContent() + u" ";
  return Trim(text);
}

bool TMSOShape::HasCustomGeometry() const { return Node && Node->FindDescendant(u"a:custGeom"); }

// Works in EMU until the end, then divides by 9525 EMU per pixel: an a:ext cx of 952500 gives a
// box 100 px wide. A null xfrm gives an all-zero rectangle.
TShapeRect TMSOShape::ShapeRect(const THtXMLNode* xfrm) const {
  if (!xfrm) return {};
  double left = static_cast<double>(IntAttrAt(xfrm, u"a:off", u"x"));
  double top = static_cast<double>(IntAttrAt(xfrm, u"a:off", u"y"));
  double right = left + static_cast<double>(IntAttrAt(xfrm, u"a:ext", u"cx"));
  double bottom = top + static_cast<double>(IntAttrAt(xfrm, u"a:ext", u"cy"));
  MapToGroup(left, top, right, bottom);
  return {static_cast<float>(left / 9525), static_cast<float>(top / 9525),
          static_cast<float>(right / 9525), static_cast<float>(bottom / 9525)};
}

void TMSOShape::MapToGroup(double& left, double& top, double& right, double& bottom) const {
  // Each group maps its child extent onto its box and places the result relative to its div, so
  // the whole chain comes down to one scale and offset per axis, built from the outermost group
  // in: a group scales what its parent's mapping scales; a group without a child extent maps
  // nothing.
  std::vector<const TMSOShape*> chain;
  for (const TMSOShape* g = ParentGroup; g; g = g->ParentGroup) chain.push_back(g);
  double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const TMSOShape& g = **it;
    // A degenerate child extent resets the mapping completely, so the scale of the outer groups is
    // dropped as well.
    if (g.ChildLeft == g.ChildRight || g.ChildTop == g.ChildBottom) {
      scaleX = scaleY = 1;
      offsetX = offsetY = 0;
      continue;
    }
    // Worked example: a group with Left 0, Right 1000, ChildLeft 100 and ChildRight 600 gives
    // scaleX 2 and offsetX -200, so a child spanning 100..350 maps to 0..500.
    scaleX *=
        static_cast<double>(g.Right - g.Left) / static_cast<double>(g.ChildRight - g.ChildLeft);
    scaleY *=
        static_cast<double>(g.Bottom - g.Top) / static_cast<double>(g.ChildBottom - g.ChildTop);
    // The offset is replaced rather than added to, because each group's div already places its
    // content relative to that group, so only the scale carries through from outer groups.
    offsetX = -scaleX * static_cast<double>(g.ChildLeft);
    offsetY = -scaleY * static_cast<double>(g.ChildTop);
  }
  left = left * scaleX + offsetX;
  right = right * scaleX + offsetX;
  top = top * scaleY + offsetY;
  bottom = bottom * scaleY + offsetY;
}

// ---- Shadows, gradients, outline and fill

UString TMSOShape::ShadowCSS(const THtXMLNode& shadow) {
  int64_t x = 0, y = 0;
  if (shadow.HasAttribute(u"dist")) {
    // dist is halved with integer division, then converted to pixels and rounded: dist 38100 gives
    // 19050 / 9525 = 2, so the shadow is "2px 2px". Without dist, sx and sy set each axis
    // separately.
    x = y = RoundHalfEven(static_cast<double>(IntAttr(shadow, u"dist") / 2) / 9525);
  } else {
    x = RoundHalfEven(static_cast<double>(IntAttr(shadow, u"sx") / 2) / 9525);
    y = RoundHalfEven(static_cast<double>(IntAttr(shadow, u"sy") / 2) / 9525);
  }
  UString out = IntToStrU(x) + u"px " + IntToStrU(y) + u"px " +
                Px(static_cast<double>(IntAttr(shadow, u"blurRad") / 2) / 9525) + u"px ";
  // The shadow gets a colour only when it has child elements to resolve one from.
  if (shadow.ChildCount() > 0) out += GetColor(shadow, UString(), false);
  return out;
}

UString TMSOShape::GradientToSVG(const THtXMLNode& gradFill) {
  // The document-wide counter is increased before use, so each SVG gradient gets a number one
  // above the previous one. The cast requires that the document is a TPPTXDocument.
  int32_t& counter = static_cast<TPPTXDocument&>(GetDocument()).GradientCounter;
  return DrawingMLGradientToSVG(gradFill, ++counter, [&](const THtXMLNode& stop) {
    return GetColor(stop, UString(), false);
  });
}

UString TMSOShape::GradientToCSS(const THtXMLNode& gradFill) {
  // Unlike GradientToSVG, the CSS form uses no number and leaves the counter unchanged.
  return DrawingMLGradientToCSS(
      gradFill, [&](const THtXMLNode& stop) { return GetColor(stop, UString(), false); });
}

TMSOShape::TLine TMSOShape::LineProperties() {
  TLine line;
  const UString p = GetPrefix();
  // An outline marked a:noFill gives an empty line: no colour, width 0 and no width text.
  if (OwnNode(TPrefixedPath({p, u"spPr/a:ln/a:noFill"}))) return line;
  // Without a w attribute the text width is "1px" while the numeric Width stays 0, so AsHTML then
  // shifts the box by nothing.
  line.WidthText = u"1px";
  auto setWidth = [&line](const THtXMLNode& ln) {
    if (ln.GetAttribute(u"w").empty()) return;
    // w is in EMU: 19050 gives Width 2 and the text "2px".
    line.Width = static_cast<float>(static_cast<double>(IntAttr(ln, u"w")) / 9525);
    line.WidthText = Px(line.Width) + u"px";
  };
  if (const THtXMLNode* ln = FindStyleNode(TPrefixedPath({p, u"spPr/a:ln"}))) {
    setWidth(*ln);
    if (const THtXMLNode* dash = ChildTagged(*ln, u"a:prstDash");
        dash && dash->GetAttribute(u"val") == u"dash")
      line.DashKind = 1;
  }
  const THtXMLNode* colour = FindStyleNode(TPrefixedPath({p, u"spPr/a:ln/a:solidFill"}));
  if (!colour) {
    // With no solid colour, a style a:lnRef supplies the colour. Its idx counts from 1 into the
    // theme's line-style list, and that entry's width overrides any width found above: idx 2 takes
    // the second child.
    colour = FindStyleNode(TPrefixedPath({p, u"style/a:lnRef"}));
    if (colour) {
      const THtXMLNode* list =
          GetDocument().ThemePart
              ? SharedNode(*GetDocument().ThemePart, u"a:themeElements/a:fmtScheme/a:lnStyleLst")
              : nullptr;
      const int64_t idx = IntAttr(*colour, u"idx");
      if (list && idx >= 1 && idx <= static_cast<int64_t>(list->ChildCount()))
        setWidth(*list->Child(static_cast<size_t>(idx - 1)));
    }
  }
  if (colour) line.Color = GetColor(*colour, UString(), false);
  return line;
}

UString TMSOShape::ReferenceColor(const THtXMLNode& element, bool asSVG) {
  // A reference with no colour child resolves to white.
  return element.ChildCount() == 0 ? UString(u"#ffffff") : GetColor(element, UString(), asSVG);
}

UString TMSOShape::PresetFill(bool& picture) {
  // Each step may replace the one before: first a solid colour or fillRef, then a gradient as SVG,
  // then the shape's own noFill, which clears it, and last a picture source, which wins over all.
  const UString p = GetPrefix();
  UString fill;
  picture = false;
  const THtXMLNode* reference = FindStyleNode(TPrefixedPath({p, u"spPr/a:solidFill"}));
  if (!reference) reference = FindStyleNode(TPrefixedPath({p, u"style/a:fillRef"}));
  if (reference) fill = ReferenceColor(*reference, true);
  if (const THtXMLNode* grad = FindStyleNode(TPrefixedPath({p, u"spPr/a:gradFill"})))
    fill = GradientToSVG(*grad);
  if (OwnNode(TPrefixedPath({p, u"spPr/a:noFill"}))) fill.clear();
  // A picture in the outline: the source of the picture's img element becomes the fill.
  const TOORelations* pictureRelations = nullptr;
  if (const THtXMLNode* blip =
          FindStyleNode(TPrefixedPath({p, u"blipFill/a:blip"}), &pictureRelations)) {
    // The picture is written at size 0 by 0 only to read the src of its img. pictureRelations is
    // the relationship set of the part where the blip was found, so the id resolves there.
    const UString html = PictureFillHTML(*blip, pictureRelations, 0, 0, UString());
    if (!html.empty()) {
      try {
        THtXMLNode root;
        root.ParseText(html);
        const THtXMLNode* img = root.Tag() == u"img" ? &root : root.FindDescendant(u"img");
        if (img && !img->GetAttribute(u"src").empty()) {
          fill = img->GetAttribute(u"src");
          picture = true;
        }
      } catch (const EHtException&) {
        // Picture markup that is not XML leaves the colour fill in place.
      }
    }
  }
  return fill;
}

// ---- Shapes, groups and frames

const THtXMLNode* TMSOShape::PresetGeometry() {
  // Found through FindStyleNode, so a shape without its own a:prstGeom takes the one of the
  // placeholder it fills.
  return FindStyleNode(TPrefixedPath({GetPrefix(), u"spPr/a:prstGeom"}));
}

UString TMSOShape::PresetGeometryName(const THtXMLNode* prstGeom) {
  return prstGeom ? prstGeom->GetAttribute(u"prst") : UString();
}

bool TMSOShape::ShowsItsText(bool withText) const {
  if (withText) return true;
  const UString p = GetPrefix();
  // The path reads, for example, "p:nvSpPr/p:nvPr"; the prefix appears twice because the child is
  // namespaced as well.
  const THtXMLNode* nvPr = OwnNode(TPrefixedPath({p, u"nvSpPr/", p, u"nvPr"}));
  return nvPr && nvPr->GetAttrB(u"userDrawn");
}

UString TMSOShape::AsHTML(bool withText, const TOORelations* relations, int32_t& pictureCounter,
                          bool inGroup, float offsetX, float offsetY, UString* picture) {
  // The picture output is cleared first, so the paths that return before a picture is written
  // leave it empty.
  if (picture) picture->clear();
  const UString p = GetPrefix();
  const THtXMLNode* prstGeom = PresetGeometry();
  const UString prst = PresetGeometryName(prstGeom);
  withText = ShowsItsText(withText);
  const THtXMLNode* xfrm = FindStyleNode(TPrefixedPath({p, u"spPr/a:xfrm"}));
  const bool flipH = xfrm && xfrm->GetAttrB(u"flipH"), flipV = xfrm && xfrm->GetAttrB(u"flipV");
  const int64_t rot = xfrm ? IntAttr(*xfrm, u"rot") : 0;
  TShapeRect box = ShapeRect(xfrm);
  double left = box.Left, top = box.Top, right = box.Right, bottom = box.Bottom;
  // Inside a group, the offsets become the box's position and its size is kept; otherwise they
  // shift the box. For a box spanning 10..110 with offsetX 5, inGroup gives 5..105, otherwise
  // 15..115.
  if (inGroup) {
    right += offsetX - left;
    bottom += offsetY - top;
    left = offsetX;
    top = offsetY;
  } else {
    left += offsetX;
    right += offsetX;
    top += offsetY;
    bottom += offsetY;
  }
  const double width = right - left, height = bottom - top;
  std::array<float, 4> crop{};
  if (const THtXMLNode* src = Node->FindDescendant(u"a:srcRect"))
    crop = {static_cast<float>(IntAttr(*src, u"l")), static_cast<float>(IntAttr(*src, u"t")),
            static_cast<float>(IntAttr(*src, u"r")), static_cast<float>(IntAttr(*src, u"b"))};
  const TLine line = LineProperties();
  const THtXMLNode* custGeom = FindStyleNode(TPrefixedPath({p, u"spPr/a:custGeom"}));
  // The outline is drawn centred on the edge, so a shape without custom geometry moves up and left
  // by half the line width: a 4 px line moves it 2 px. Width and height were taken before this
  // shift.
  if (!custGeom) {
    left -= line.Width / 2;
    top -= line.Width / 2;
  }
  // The div's style is written once it is whole, by `open`.
  UString style = u"position: absolute; width: " + Px(width) + u"px; height:" + Px(height) + u"px;";
  THtMatrixData matrix;
  // Flips are set first, then the rotation (a:xfrm rot in 60000ths of a degree, integer-divided,
  // so 5400000 gives 90), and the box's translation is multiplied in front.
  if (flipH && flipV) matrix = THtMatrixData::Make(-1, 0, 0, -1, 0, 0);
  else if (flipV) matrix = THtMatrixData::Make(1, 0, 0, -1, 0, 0);
  else if (flipH) matrix = THtMatrixData::Make(-1, 0, 0, 1, 0, 0);
  if (rot != 0) matrix.Rotation(static_cast<double>(rot / 60000));
  matrix =
      THtMatrixData::Make(1, 0, 0, 1, std::isfinite(left) ? left : 0, std::isfinite(top) ? top : 0)
          .Multiply(matrix);
  UString transform;
  // A matrix that only translates is written as plain left and top. Any flip or rotation moves the
  // whole matrix into a CSS transform with left and top at 0, with the origin at the corner when
  // the shape is rotated.
  if (matrix.Kind == TMatrixKind::Identity || matrix.Kind == TMatrixKind::Translation) {
    style += u"left:" + Px(left) + u"px;top:" + Px(top) + u"px;";
  } else {
    transform = matrix.SVGTransform(true);
    style += u"left:0px;top:0px;transform:" + transform + u";";
    if (rot != 0) style += u"transform-origin:0 0;";
  }
  // Every preset other than rect, line and ellipse, and any custom geometry, is drawn as SVG, so
  // its fill colour is asked for in SVG form.
  const bool asSVG =
      custGeom || !(prst.empty() || prst == u"rect" || prst == u"line" || prst == u"ellipse");
  UString fill;
  // Only the shape's own a:noFill suppresses the fill. A gradient wins over a solid colour, and a
  // fillRef is taken from the shape's own style only, not from the placeholder chain.
  if (!OwnNode(TPrefixedPath({p, u"spPr/a:noFill"}))) {
    if (const THtXMLNode* grad = FindStyleNode(TPrefixedPath({p, u"spPr/a:gradFill"}))) {
      fill = GradientToCSS(*grad);
    } else {
      const THtXMLNode* reference = FindStyleNode(TPrefixedPath({p, u"spPr/a:solidFill"}));
      if (!reference) reference = OwnNode(TPrefixedPath({p, u"style/a:fillRef"}));
      if (reference) fill = ReferenceColor(*reference, asSVG);
    }
  }
  if (const THtXMLNode* shadow = FindStyleNode(TPrefixedPath({p, u"spPr/a:effectLst/a:outerShdw"})))
    style += u"box-shadow: " + ShadowCSS(*shadow) + u";";
  if (const THtXMLNode* fontRef = FindStyleNode(TPrefixedPath({p, u"style/a:fontRef"})))
    style += u"color:" + GetColor(*fontRef, UString(), false) + u";";
  UString out;
  auto open = [&] {
    out = u"<div class=\"shape\"";
    AppendStyleAttr(out, style);
    out += u'>';
  };

  TShapeGeometryArgs geometry;
  geometry.Rect = {0, 0, width, height};
  geometry.Stroke = line.Color;
  geometry.StrokeWidth = line.WidthText;
  geometry.Crop = {crop[0], crop[1], crop[2], crop[3]};
  // DashKind is clamped to 0..4, the range the kDash table below also indexes.
  geometry.Dash = static_cast<uint8_t>(std::clamp(line.DashKind, 0, 4));
  if (custGeom) {
    open();
    // For SVG the gradient is taken again, as SVG markup numbered through the document counter,
    // replacing the CSS form taken above.
    if (const THtXMLNode* grad = FindStyleNode(TPrefixedPath({p, u"spPr/a:gradFill"})))
      fill = GradientToSVG(*grad);
    geometry.CustomGeometry = custGeom;
    geometry.Fill = fill;
    // A geometry that cannot be drawn costs only its outline: the text box follows as usual.
    if (auto drawn = DrawShapeGeometry(geometry, pictureCounter)) out += drawn->SVG;
  } else if (prst == u"ellipse" || prst == u"rect") {
    if (!fill.empty()) style += u"background: " + fill + u";";
    if (!line.Color.empty()) {
      style += u"border: ";
      // DashKind 1 is dashed and 2 dotted; LineProperties itself sets only 0 or 1, so any other
      // value gives a solid border.
      style += line.DashKind == 1 ? u"dashed " : line.DashKind == 2 ? u"dotted " : u"solid ";
      style += line.Color + u" " + line.WidthText + u";";
    }
    if (prst == u"ellipse") style += u"border-radius: 50%; overflow: hidden;";
    open();
  } else if (prst == u"line") {
    open();
    // The SVG is at least as wide and as tall as the line, so a horizontal line (height 0) still
    // has room. The path runs from the top-left corner to the opposite one.
    out += u"<svg style=\"position:absolute;height:" + Px(std::max<double>(height, line.Width)) +
           u";width:" + Px(std::max<double>(width, line.Width)) + u"\"><path ";
    if (!line.Color.empty())
      out += u"stroke=\"" + line.Color + u"\" stroke-width=\"" + Px(line.Width) + u"\"";
    static const char16_t* const kDash[] = {
        u"", u" stroke-dasharray=\"8\" ", u" stroke-dasharray=\"1\" ",
        u" stroke-dasharray=\"8,1,1,1\" ", u" stroke-dasharray=\"8,1,1,1,1,1\" "};
    out += kDash[std::clamp(line.DashKind, 0, 4)];
    out += u" d=\"M0 0 l " + Px(width) + u" " + Px(height) + u"\"/></svg>";
  } else if (!prst.empty()) {
    open();
    geometry.PresetName = prst;
    geometry.AdjustValues = ChildTagged(*prstGeom, u"a:avLst");
    geometry.Fill = PresetFill(geometry.FillIsPicture);
    if (auto drawn = DrawShapeGeometry(geometry, pictureCounter)) {
      out += drawn->SVG;
      const TRectF& text = drawn->TextRect;
      out += TextBoxHTML({static_cast<float>(text.Left), static_cast<float>(text.Top),
                          static_cast<float>(text.Right), static_cast<float>(text.Bottom)},
                         transform, withText, relations);
      out += u"</div>\r\n";
      return out;
    }
  } else {
    open();
    out += u"\r\n";
  }
  // Rectangles, ellipses, lines, custom geometry and boxes without a preset all put their text
  // over the whole box.
  out += TextBoxHTML({0, 0, static_cast<float>(width), static_cast<float>(height)}, transform,
                     withText, relations);
  const TOORelations* pictureRelations = relations;
  // spPr/a:blipFill is tried before a direct blipFill child; each look-up sets pictureRelations to
  // the part it found the element in.
  const THtXMLNode* blipFill =
      FindStyleNode(TPrefixedPath({p, u"spPr/a:blipFill"}), &pictureRelations);
  if (!blipFill) blipFill = FindStyleNode(TPrefixedPath({p, u"blipFill"}), &pictureRelations);
  if (const THtXMLNode* blip = blipFill ? ChildTagged(*blipFill, u"a:blip") : nullptr) {
    // The picture is sized to the rounded box, and the same markup goes both to the output and to
    // the caller.
    UString shown =
        PictureFillHTML(*blip, pictureRelations, RoundPx(width), RoundPx(height), UString());
    out += shown;
    if (picture) *picture = std::move(shown);
  }
  out += u"</div>\r\n";
  return out;
}

const THtXMLNode* TMSOShape::ReadGroupExtents() {
  const THtXMLNode* xfrm = FindStyleNode(TPrefixedPath({GetPrefix(), u"grpSpPr/a:xfrm"}));
  // The child extent's right and bottom edges are its offset plus its size, like the group's own
  // box, all in EMU.
  Left = IntAttrAt(xfrm, u"a:off", u"x");
  Top = IntAttrAt(xfrm, u"a:off", u"y");
  Right = Left + IntAttrAt(xfrm, u"a:ext", u"cx");
  Bottom = Top + IntAttrAt(xfrm, u"a:ext", u"cy");
  ChildLeft = IntAttrAt(xfrm, u"a:chOff", u"x");
  ChildTop = IntAttrAt(xfrm, u"a:chOff", u"y");
  ChildRight = ChildLeft + IntAttrAt(xfrm, u"a:chExt", u"cx");
  ChildBottom = ChildTop + IntAttrAt(xfrm, u"a:chExt", u"cy");
  return xfrm;
}

UString TMSOShape::GroupHTML(const TOORelations* relations, int32_t& pictureCounter) {
  const UString p = GetPrefix();
  const THtXMLNode* xfrm = ReadGroupExtents();
  const bool flipH = xfrm && xfrm->GetAttrB(u"flipH"), flipV = xfrm && xfrm->GetAttrB(u"flipV");
  const int64_t rot = xfrm ? IntAttr(*xfrm, u"rot") : 0;
  double l = static_cast<double>(Left), t = static_cast<double>(Top),
         r = static_cast<double>(Right), b = static_cast<double>(Bottom);
  // The group's own box is mapped through the groups above it before conversion to pixels, just as
  // a child shape's box is.
  MapToGroup(l, t, r, b);
  UString out = u"<div class=\"groupshape\" style=\"position: absolute; left: " +
                IntToStrU(RoundPx(l / 9525)) + u"px; top:" + IntToStrU(RoundPx(t / 9525)) +
                u"px;width:" + IntToStrU(RoundPx((r - l) / 9525)) + u"px;height:" +
                IntToStrU(RoundPx((b - t) / 9525)) + u"px;";
  // A flip takes precedence over rotation, and only one transform is written. Rotation turns about
  // the centre, unlike a single shape's, which turns about its corner.
  if (flipH && flipV) out += u"transform: scale(-1, -1);";
  else if (flipH) out += u"transform: scale(-1, 1);";
  else if (flipV) out += u"transform: scale(1, -1);";
  else if (rot != 0)
    out += u"transform: rotate(" + IntToStrU(rot / 60000) + u"deg); transform-origin: 50% 50%;";
  out += u"\">";
  for (const auto& child : Children) {
    switch (WrittenAs(child->Node->Tag(), p)) {
      case TWrittenAs::Shape:
        // Children are written with inGroup false and no offset: each child's ShapeRect already
        // maps its box through this group's extents.
        out += child->AsHTML(true, relations, pictureCounter, false, 0, 0);
        break;
      case TWrittenAs::Group: out += child->GroupHTML(relations, pictureCounter); break;
      case TWrittenAs::Frame: out += child->GraphicFrameHTML(relations); break;
      case TWrittenAs::Nothing: break;
    }
  }
  out += u"</div>";
  return out;
}

UString TMSOShape::GraphicFrameHTML(const TOORelations* relations) {
  // The order of checks sets what a frame shows: a table first, then a diagram, a chart, an
  // object's fallback picture, and last an embedded object. The first one found wins.
  const TShapeRect box = ShapeRect(FindStyleNode(u"p:xfrm"));
  const double width = box.Right - box.Left, height = box.Bottom - box.Top;
  const TOORelations* found = relations;
  if (const THtXMLNode* table = FindStyleNode(u"a:graphic/a:graphicData/a:tbl", &found))
    return TableHTML(*table, relations, RoundPx(box.Left), RoundPx(box.Top), RoundPx(width),
                     RoundPx(height));
  if (FindStyleNode(u"a:graphic/a:graphicData/dgm:relIds", &found)) {
    if (!found) return {};
    // Only the first relationship whose Type contains "diagramDrawing" is followed; without one,
    // or when its part name is empty, the frame writes nothing.
    for (size_t i = 0; i < found->ChildCount(); ++i) {
      const THtXMLNode* r = found->Child(i);
      if (r->GetAttribute(u"Type").find(u"diagramDrawing") == UString::npos) continue;
      const UString part = found->GetFileName(r->GetAttribute(u"Id"));
      return part.empty() ? UString()
                          : DiagramHTML(part, RoundPx(box.Left), RoundPx(box.Top), RoundPx(width),
                                        RoundPx(height));
    }
    return {};
  }
  if (const THtXMLNode* chart = FindStyleNode(u"a:graphic/a:graphicData/c:chart", &found)) {
    // A chart whose r:id names no part writes nothing.
    if (!found || found->GetFileName(chart->GetAttribute(u"r:id")).empty()) return {};
    return u"<div style=\"position: absolute; left: " + Px(box.Left) + u"px; top: " + Px(box.Top) +
           u"px; width: " + Px(width) + u"px; height: " + Px(height) + u"px;\">" +
           GetDocument().RenderChart(found->GetFileName(chart->GetAttribute(u"r:id")),
                                     RoundPx(width), RoundPx(height)) +
           u"</div>";
  }
  if (const THtXMLNode* blip = FindStyleNode(
          u"a:graphic/a:graphicData/mc:AlternateContent/mc:Fallback/p:oleObj/p:pic/p:blipFill/a:blip",
          &found)) {
    UString style = u"left: " + Px(box.Left) + u"px; top: " + Px(box.Top) + u"px;";
    // The blip sits under p:blipFill, which sits under p:pic, so its grandparent is the picture
    // whose solid fill becomes the background.
    const THtXMLNode* pic = blip->Parent() ? blip->Parent()->Parent() : nullptr;
    if (const THtXMLNode* solid = pic ? pic->NodebyName(u"p:spPr/a:solidFill") : nullptr) {
      const UString colour = GetColor(*solid, UString(), false);
      if (!colour.empty()) style += u"background: " + colour + u";";
    }
    return PictureFillHTML(*blip, found, RoundPx(width), RoundPx(height), style);
  }
  if (const THtXMLNode* ole = FindStyleNode(u"a:graphic/a:graphicData/p:oleObj", &found)) {
    if (!found) return {};
    const UString part = found->GetFileName(ole->GetAttribute(u"r:id"));
    TOODocument& document = GetDocument();
    // The part must be named and present in the package before it is converted.
    if (part.empty() || !document.Package || document.Package->IndexOf(part) < 0) return {};
    // A damaged object loses its picture; the slide around it keeps its text.
    try {
      return document.OLEPartToSVG(
          part, RoundPx(width), RoundPx(height),
          u"position:absolute;left:" + Px(box.Left) + u"px;top:" + Px(box.Top) + u"px;");
    } catch (const EHtException&) {
      return {};
    }
  }
  return {};
}

// ---- The shape of a presentation part

UString TPPTXShape::GetPrefix() const { return Slide.Prefix; }

UString TPPTXShape::PictureFillHTML(const THtXMLNode& blip, const TOORelations* relations,
                                    int32_t width, int32_t height, const UString& style) {
  return Slide.PictureHTML(blip, relations, width, height, style);
}

UString TPPTXShape::GetColor(const THtXMLNode& node, const UString& phColor, bool asSVG) {
  // Colours resolve through the slide, which knows the theme and colour map of its part.
  return Slide.ResolveColor(node, phColor, false, asSVG);
}

TOODocument& TPPTXShape::GetDocument() { return Slide.Document; }

const THtXMLNode* TPPTXShape::SharedNode(const THtXMLNode& node, UStringView path) {
  // Goes through the document's PartNode, which serves repeated look-ups below the same element
  // from an index.
  return Slide.Document.PartNode(node, path);
}

int64_t* TPPTXShape::OmittedStyleChars() {
  // Only when the document omits styles is its counter handed out; AppendStyleAttr then counts
  // instead of writing.
  return Slide.Document.OmitStyles ? &Slide.Document.OmittedChars : nullptr;
}

const THtXMLNode* TPPTXShape::FindStyleNode(UStringView path, const TOORelations** relations) {
  // The chain is slide, layout, master: it ends within a few steps; the cap guards the loop.
  // A layout or master placeholder answers every slide shape that fills it: through the index.
  TPPTXShape* shape = this;
  for (int i = 0; shape && i < 8; ++i, shape = shape->InheritedShape()) {
    // The shape itself is searched directly, while inherited placeholders go through SharedNode's
    // index. `relations` becomes the relationship set of the slide, layout or master where the
    // element was found.
    const THtXMLNode* node = shape == this ? OwnNode(path)
                             : shape->Node ? SharedNode(*shape->Node, path)
                                           : nullptr;
    if (node) {
      if (relations) *relations = shape->Slide.Relations.get();
      return node;
    }
  }
  return nullptr;
}

std::unique_ptr<TPPTXSlide> TPPTXShape::DiagramDrawing(const UString& target) {
  // A drawing inside a drawing is not followed: the frame of a diagram's own shapes has no
  // diagram of its own in real files, and this keeps a crafted chain from going deep.
  if (Slide.Prefix == u"dsp:") return nullptr;
  TPPTXDocument& document = Slide.Document;
  auto drawing = std::make_unique<TPPTXSlide>(document, u"dsp:");
  drawing->Parent = Slide.RootMaster();
  drawing->PartName = target;
  drawing->FileName = PackageFileName(target);
  drawing->SetPart(document.GetXMLPart(target));
  // The drawing's shapes resolve no picture or link ids: an empty list, so every look-up has one.
  drawing->Relations = std::make_unique<TOORelations>();
  // The drawing shares the slide's Index.
  drawing->Index = Slide.Index;
  drawing->LoadShapes();
  return drawing;
}

UString TPPTXShape::DiagramHTML(const UString& target, int32_t left, int32_t top, int32_t width,
                                int32_t height) {
  const std::unique_ptr<TPPTXSlide> drawing = DiagramDrawing(target);
  // A drawing asked for from inside a drawing gives nothing, so the frame writes no markup.
  if (!drawing) return {};
  // The master's colours and text styles reach the drawing's shapes through its parent, but the
  // master's own backgrounds and shapes are the slide's to write, once.
  TFastString out;
  out.AppendAscii("<div style=\"position: absolute; left: ")
      .AppendInt(left)
      .AppendAscii("px; top: ")
      .AppendInt(top)
      .AppendAscii("px; width: ")
      .AppendInt(width)
      .AppendAscii("px; height: ")
      .AppendInt(height)
      .AppendAscii("px;\">\r\n");
  // Only the drawing's own shapes are written into the positioned div, not those of its parent
  // master.
  drawing->WriteOwnShapes(out);
  out.AppendAscii("\r\n</div>");
  return out.Take();
}
