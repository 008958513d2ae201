// DrawingML geometry to SVG:
// - formula operators and their evaluation, the guides (built-in, adjust values, the geometry's
//   own, evaluated on demand with cycles and depth cut);
// - ToSVG and its steps: the fill sorted into colour, gradient or picture; the svg element; the
//   fill definitions; the guides for the box; each path's data (moves, lines, arcs, curves,
//   closes) and element; the text area over the text rectangle.
#include "drawing/geometry/OOShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/CSSColor.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/XMLNode.h"

namespace {

constexpr double kEMUPerPixel = 9525;
// Radians to 60000ths of a degree.
constexpr double kRadiansToAngle = 3437746.770784939;

// Values that are not finite (tan at 90 degrees, products of huge operands) count as 0 before
// they meet an integer conversion or the number writer.
double Finite(double value) { return std::isfinite(value) ? value : 0.0; }

UString Num(double value, int decimals) { return FormatFloatU(Finite(value), decimals); }

int32_t RoundToInt32(double value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(RoundHalfEven(Finite(value)), INT32_MIN, INT32_MAX));
}

double DegreesToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

enum class TFormulaOp {
  MulDiv,
  AddSub,
  AddDiv,
  IfElse,
  Abs,
  At2,
  Cat2,
  Cos,
  Max,
  Min,
  Mod,
  Pin,
  Sat2,
  Sin,
  Sqrt,
  Tan,
  Val
};

bool FindOperator(UStringView name, TFormulaOp& op) {
  static constexpr struct {
    const char16_t* Name;
    TFormulaOp Op;
  } kOperators[] = {
      {u"*/", TFormulaOp::MulDiv}, {u"+-", TFormulaOp::AddSub}, {u"+/", TFormulaOp::AddDiv},
      {u"?:", TFormulaOp::IfElse}, {u"abs", TFormulaOp::Abs},   {u"at2", TFormulaOp::At2},
      {u"cat2", TFormulaOp::Cat2}, {u"cos", TFormulaOp::Cos},   {u"max", TFormulaOp::Max},
      {u"min", TFormulaOp::Min},   {u"mod", TFormulaOp::Mod},   {u"pin", TFormulaOp::Pin},
      {u"sat2", TFormulaOp::Sat2}, {u"sin", TFormulaOp::Sin},   {u"sqrt", TFormulaOp::Sqrt},
      {u"tan", TFormulaOp::Tan},   {u"val", TFormulaOp::Val},
  };
  for (const auto& entry : kOperators)
    if (name == entry.Name) {
      op = entry.Op;
      return true;
    }
  return false;
}

double Apply(TFormulaOp op, double x, double y, double z) {
  switch (op) {
    case TFormulaOp::MulDiv: return z == 0 ? 0 : x * y / z;
    case TFormulaOp::AddSub: return x + y - z;
    case TFormulaOp::AddDiv: return z == 0 ? 0 : (x + y) / z;
    case TFormulaOp::IfElse: return RoundHalfEven(x) > 0 ? y : z;
    case TFormulaOp::Abs: return std::fabs(x);
    case TFormulaOp::At2: return std::atan2(y, x) * kRadiansToAngle;
    case TFormulaOp::Cat2: return x * std::cos(std::atan2(z, y));
    // The cosine takes whole degrees; the sine and tangent do not.
    case TFormulaOp::Cos:
      return x * std::cos(DegreesToRadians(static_cast<double>(RoundHalfEven(y / 60000))));
    case TFormulaOp::Max: return std::max(x, y);
    case TFormulaOp::Min: return std::min(x, y);
    case TFormulaOp::Mod: return std::sqrt(x * x + y * y + z * z);
    case TFormulaOp::Pin: return x > y ? x : (y > z ? z : y);
    case TFormulaOp::Sat2: return x * std::sin(std::atan2(z, y));
    case TFormulaOp::Sin: return x * std::sin(DegreesToRadians(y / 60000));
    case TFormulaOp::Sqrt: return x <= 0 ? 0 : std::sqrt(x);
    case TFormulaOp::Tan: return x * std::tan(DegreesToRadians(y / 60000));
    case TFormulaOp::Val: return x;
  }
  return 0;
}

const THtXMLNode* ChildByTag(const THtXMLNode& node, UStringView tag) {
  for (size_t i = 0; i < node.ChildCount(); ++i)
    if (node.Child(i)->Tag() == tag) return node.Child(i);
  return nullptr;
}

// A colour channel moved `percent` of the way towards 0 (negative percent: towards 255).
uint32_t MoveChannel(uint32_t channel, int percent) {
  double c = channel;
  double moved = percent >= 0 ? c - c * percent / 100.0 : c + (255.0 - c) * -percent / 100.0;
  return static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfEven(moved), 0, 255));
}

// The fill of one path under its fill mode. A fill that is no colour (a gradient or pattern
// reference) keeps its text: reading it as a colour would paint the path black.
UString FillForMode(const UString& fill, UStringView mode) {
  int percent = 0;
  if (mode == u"darken") percent = 20;
  else if (mode == u"darkenLess") percent = 10;
  else if (mode == u"lighten") percent = -20;
  else if (mode == u"lightenLess") percent = -10;
  TColor32 color = 0;
  if (percent == 0 || !TryParseCSSColor(fill, color)) return fill;
  TColor32 out = color & 0xFF000000u;
  for (int shift : {16, 8, 0}) out |= MoveChannel((color >> shift) & 0xFF, percent) << shift;
  return CSSColorToString(out);
}

const char16_t* DashAttribute(uint8_t dash) {
  switch (dash) {
    case 1: return u" stroke-dasharray=\"8\" ";
    case 2: return u" stroke-dasharray=\"1\" ";
    case 3: return u" stroke-dasharray=\"8,1,1,1\" ";
    case 4: return u" stroke-dasharray=\"8,1,1,1,1,1\" ";
    default: return u"";
  }
}

// SVG path data with the command letter left out where it repeats the last one written (a move
// counts as a line for the next command, as SVG reads the pairs after "M"). Curves, arcs and
// closes become the last command too, so a line after them always carries its letter.
class TPathData {
 public:
  void Command(char16_t letter) {
    if (letter == FLast) {
      if (!FData.empty() && FData.back() >= u'0' && FData.back() <= u'9') FData += u' ';
    } else {
      FData += letter;
    }
    FLast = letter == u'M' ? u'L' : letter;
  }
  // Text that carries its own letter ("Q ", "C ", "z ").
  void Literal(UStringView text, char16_t letter) {
    FData += text;
    FLast = letter;
  }
  void Add(UStringView text) { FData += text; }
  const UString& Data() const { return FData; }

 private:
  UString FData;
  char16_t FLast = 0;
};

// The point on an ellipse of radii rx, ry at the parametric angle whose visual angle (seen from
// the centre) is `degrees` on the ellipse of radii wR, hR, as an offset from the centre. The
// angle is read in the path's own units: a path stretched to its box keeps the parametric angles
// of its arcs, so the stretched arcs still meet the path's other points.
TPointF EllipsePoint(double rx, double ry, double wR, double hR, double degrees) {
  double theta = DegreesToRadians(degrees);
  double phi = std::atan2(wR * std::sin(theta), hR * std::cos(theta));
  return {rx * std::cos(phi), ry * std::sin(phi)};
}

}  // namespace

// ---- Guides and formulas

TOOShape::TOOShape(UStringView geometryXML, UStringView prefix)
    : FOwned(std::make_unique<THtXMLNode>()), Prefix(prefix) {
  FOwned->ParseText(geometryXML);
  Node = FOwned.get();
  Guides.reserve(16);
}

TOOShape::TOOShape(const THtXMLNode& geometry, UStringView prefix)
    : Node(&geometry), Prefix(prefix) {
  Guides.reserve(16);
}

TOOShape::~TOOShape() = default;

const UString& TOOShape::ShapeType() const { return Node->Tag(); }

void TOOShape::SetGuide(const UString& name, double value, const UString& formula) {
  auto it = Guides.find(name);
  if (it == Guides.end()) {
    Guides.emplace(name, TOOFormulaValue{name, formula, Finite(value)});
    return;
  }
  if (name.starts_with(u"adj")) return;
  it->second.Value = Finite(value);
  it->second.Formula = formula;
}

double TOOShape::Evaluate(UStringView formula) {
  UString text = Trim(formula);
  UStringView tokens[4];
  size_t count = 0;
  size_t pos = 0;
  while (pos < text.size() && count < 4) {
    size_t end = text.find(u' ', pos);
    if (end == UString::npos) end = text.size();
    if (end > pos) tokens[count++] = UStringView(text).substr(pos, end - pos);
    pos = end + 1;
  }
  if (count == 0) return 0;
  TFormulaOp op;
  if (!FindOperator(tokens[0], op))
    throw EHtOfficeException(u"Unknown formula " + UString(tokens[0]));
  // Operands a formula leaves out count as 0.
  double x = OperandValue(tokens[1]);
  double y = OperandValue(tokens[2]);
  double z = OperandValue(tokens[3]);
  return Finite(Apply(op, x, y, z));
}

double TOOShape::OperandValue(UStringView token) {
  if (token.empty()) return 0;
  if (auto it = Guides.find(UString(token)); it != Guides.end()) return it->second.Value;
  if ((token[0] >= u'0' && token[0] <= u'9') || token[0] == u'-') {
    int64_t value = 0;
    if (TryParseInt(token, value)) return static_cast<double>(value);
  }
  const THtXMLNode* guide = FindGeometryGuide(token);
  return guide ? GuideOnDemand(*guide) : 0;
}

const THtXMLNode* TOOShape::FindGeometryGuide(UStringView name) {
  if (!FGuideIndexBuilt) {
    FGuideIndexBuilt = true;
    // The first guide of a name wins, and gdLst before avLst.
    for (const UString& list : {Prefix + u"gdLst", Prefix + u"avLst"}) {
      const THtXMLNode* node = ChildByTag(*Node, list);
      if (!node) continue;
      for (size_t i = 0; i < node->ChildCount(); ++i)
        FGuideIndex.emplace(node->Child(i)->GetAttribute(u"name"), node->Child(i));
    }
  }
  auto it = FGuideIndex.find(UString(name));
  return it == FGuideIndex.end() ? nullptr : it->second;
}

double TOOShape::GuideOnDemand(const THtXMLNode& guide) {
  if (auto it = FOnDemand.find(&guide); it != FOnDemand.end()) return it->second;
  // A guide that is being evaluated refers back to itself: the reference counts as 0, as does
  // one nested too deep.
  if (FInProgress.size() >= kMaxGuideDepth ||
      std::find(FInProgress.begin(), FInProgress.end(), &guide) != FInProgress.end())
    return 0;
  FInProgress.push_back(&guide);
  double value;
  try {
    value = Evaluate(guide.GetAttribute(u"fmla"));
  } catch (...) {
    FInProgress.pop_back();
    throw;
  }
  FInProgress.pop_back();
  FOnDemand.emplace(&guide, value);
  return value;
}

void TOOShape::SetBuiltInGuides() {
  const double w = Width, h = Height;
  const double l = Rect.Left * kEMUPerPixel, t = Rect.Top * kEMUPerPixel;
  const double r = Rect.Right * kEMUPerPixel, b = Rect.Bottom * kEMUPerPixel;
  const double ss = std::min(w, h);
  const struct {
    const char16_t* Name;
    double Value;
  } kBuiltIns[] = {
      {u"3cd4", 16200000},
      {u"3cd8", 8100000},
      {u"5cd8", 13500000},
      {u"7cd8", 18900000},
      {u"b", b},
      {u"cd2", 10800000},
      {u"cd4", 5400000},
      {u"cd8", 2700000},
      {u"hc", (l + r) / 2},
      {u"h", h},
      {u"hd2", h / 2},
      {u"hd3", h / 3},
      {u"hd4", h / 4},
      {u"hd5", h / 5},
      {u"hd6", h / 6},
      {u"hd8", h / 8},
      {u"l", l},
      {u"ls", std::max(w, h)},
      {u"r", r},
      {u"ss", ss},
      {u"ssd2", ss / 2},
      {u"ssd4", ss / 4},
      {u"ssd6", ss / 6},
      {u"ssd8", ss / 8},
      {u"ssd16", ss / 16},
      {u"ssd32", ss / 32},
      {u"t", t},
      {u"vc", (t + b) / 2},
      {u"w", w},
      {u"wd2", w / 2},
      {u"wd3", w / 3},
      {u"wd4", w / 4},
      {u"wd5", w / 5},
      {u"wd6", w / 6},
      {u"wd8", w / 8},
      {u"wd10", w / 10},
      {u"wd32", w / 32},
  };
  for (const auto& g : kBuiltIns) SetGuide(g.Name, g.Value);
}

void TOOShape::EvaluateGuideList(const THtXMLNode* list) {
  if (!list) return;
  for (size_t i = 0; i < list->ChildCount(); ++i) {
    const THtXMLNode& gd = *list->Child(i);
    const UString& formula = gd.GetAttribute(u"fmla");
    SetGuide(gd.GetAttribute(u"name"), Evaluate(formula), formula);
  }
}

double TOOShape::Coordinate(const THtXMLNode& node, UStringView attribute) {
  return OperandValue(node.GetAttribute(attribute));
}

// ---- ToSVG and its steps

UString TOOShape::ToSVG(const TRectF& rect, const UString& fill, const UString& stroke,
                        const UString& strokeWidth, int32_t& counter, const TRectF& crop,
                        const UString& style, const UString& innerHTML, uint8_t dash,
                        bool fillIsPicture) {
  Rect = {Finite(rect.Left), Finite(rect.Top), Finite(rect.Right), Finite(rect.Bottom)};
  Width = Finite(Rect.Right - Rect.Left);
  Height = Finite(Rect.Bottom - Rect.Top);
  FOnDemand.clear();
  FInProgress.clear();

  TFill paint = SortFill(fill, fillIsPicture, counter);
  UString out;
  WriteOpening(out, style, paint.Value, stroke);
  WriteFillDefinitions(out, paint, counter, crop);
  EvaluateGuides();
  if (const THtXMLNode* textRect = ChildByTag(*Node, Prefix + u"rect")) {
    TextRect = {
        Coordinate(*textRect, u"l") / kEMUPerPixel, Coordinate(*textRect, u"t") / kEMUPerPixel,
        Coordinate(*textRect, u"r") / kEMUPerPixel, Coordinate(*textRect, u"b") / kEMUPerPixel};
  } else {
    TextRect = Rect;
  }
  if (const THtXMLNode* pathList = ChildByTag(*Node, Prefix + u"pathLst")) {
    const UString pathTag = Prefix + u"path";
    for (size_t p = 0; p < pathList->ChildCount(); ++p) {
      const THtXMLNode& path = *pathList->Child(p);
      if (path.Tag() == pathTag) WritePath(out, path, paint.Value, stroke, strokeWidth, dash);
    }
  }
  WriteTextArea(out, innerHTML);
  out += u"</svg>";
  return out;
}

TOOShape::TFill TOOShape::SortFill(const UString& fill, bool fillIsPicture, int32_t& counter) {
  TFill paint;
  paint.Value = fill;
  if (fillIsPicture) {
    // A picture's source may be any relative path ("pics/image1.png"), so the caller says so.
    if (!fill.empty()) {
      paint.Picture = fill;
      ++counter;
      paint.Value = u"url(#img" + IntToStrU(counter) + u")";
    }
  } else if (fill.starts_with(u"<")) {
    paint.Gradient = fill;
    paint.Value.clear();
  } else if (fill.starts_with(u"data:") || fill.starts_with(u".")) {
    paint.Picture = fill;
    ++counter;
    paint.Value = u"url(#img" + IntToStrU(counter) + u")";
  }
  return paint;
}

void TOOShape::WriteOpening(UString& out, const UString& style, const UString& fill,
                            const UString& stroke) const {
  out += u"<svg style=\"";
  HtAttrEncodeTo(out, style);
  out += u"\" class=\"oo-shape\" shape-type=\"";
  HtAttrEncodeTo(out, Node->Tag());
  out += u"\" shape-fill=\"";
  HtAttrEncodeTo(out, fill);
  out += u"\" shape-stroke=\"";
  HtAttrEncodeTo(out, stroke);
  out += u"\" ";
  if (Width != 0) out += u"width=\"" + Num(Width, 2) + u"\" ";
  if (Height != 0) out += u"height=\"" + Num(Height, 2) + u"\" ";
  out += u">";
}

void TOOShape::WriteFillDefinitions(UString& out, TFill& paint, int32_t counter,
                                    const TRectF& crop) const {
  if (!paint.Gradient.empty()) {
    // The markup is written as it parses back, so text that is not one well-formed element
    // cannot break out of the SVG; without an id there is nothing to refer to and no fill.
    try {
      THtXMLNode definition;
      definition.ParseText(paint.Gradient);
      const UString& id = definition.GetAttribute(u"id");
      if (!id.empty()) {
        out += definition.XMLText();
        paint.Value = u"url(#" + id + u")";
      }
    } catch (const EHtXML&) {
    }
  }
  if (paint.Picture.empty()) return;
  out += u"<defs><pattern id=\"img" + IntToStrU(counter) +
         u"\" patternUnits=\"userSpaceOnUse\" patternContentUnits=\"objectBoundingBox\" width=\"" +
         Num(Width, 2) + u"\" height=\"" + Num(Height, 2) + u"\"><image xlink:href=\"";
  HtAttrEncodeTo(out, paint.Picture);
  out += u"\"";
  double kx = Finite(1 - (crop.Left + crop.Right) / 100000);
  double ky = Finite(1 - (crop.Top + crop.Bottom) / 100000);
  if (kx != 0)
    out += u" x=\"" + Num(-crop.Left / (kx * 100000), 4) + u"\" width=\"" + Num(1 / kx, 4) + u"\"";
  if (ky != 0)
    out += u" height=\"" + Num(1 / ky, 4) + u"\" y=\"" + Num(-crop.Top / (ky * 100000), 4) + u"\"";
  out += u"/></pattern></defs>";
}

void TOOShape::EvaluateGuides() {
  Width = Finite(Width * kEMUPerPixel);
  Height = Finite(Height * kEMUPerPixel);
  SetBuiltInGuides();
  if (AdjustValues) EvaluateGuideList(AdjustValues);
  EvaluateGuideList(ChildByTag(*Node, u"avLst"));
  EvaluateGuideList(ChildByTag(*Node, u"gdLst"));
  if (!Prefix.empty()) {
    // The geometry's own guides are evaluated when referred to; evaluating them once in
    // document order first keeps references to earlier guides shallow. An operator error shows
    // only where the guide is used.
    for (const UString& list : {Prefix + u"avLst", Prefix + u"gdLst"}) {
      const THtXMLNode* node = ChildByTag(*Node, list);
      for (size_t i = 0; node && i < node->ChildCount(); ++i) {
        try {
          GuideOnDemand(*node->Child(i));
        } catch (const EHtOfficeException&) {
        }
      }
    }
  }
  ScaleX = ScaleY = 1;
}

UString TOOShape::PathData(const THtXMLNode& path) {
  const UString moveTo = Prefix + u"moveTo", lnTo = Prefix + u"lnTo", arcTo = Prefix + u"arcTo",
                quadBezTo = Prefix + u"quadBezTo", cubicBezTo = Prefix + u"cubicBezTo",
                close = Prefix + u"close";
  int64_t pw = 0, ph = 0;
  ScaleX =
      TryParseInt(path.GetAttribute(u"w"), pw) && pw != 0 ? Width / static_cast<double>(pw) : 1;
  ScaleY =
      TryParseInt(path.GetAttribute(u"h"), ph) && ph != 0 ? Height / static_cast<double>(ph) : 1;
  auto point = [&](const THtXMLNode* pt) -> TPointF {
    if (!pt) return {};
    return {Finite(ScaleX * Coordinate(*pt, u"x") / kEMUPerPixel),
            Finite(ScaleY * Coordinate(*pt, u"y") / kEMUPerPixel)};
  };

  TPathData data;
  TPointF current;
  int segments = 0;
  for (size_t i = 0; i < path.ChildCount(); ++i) {
    const THtXMLNode& step = *path.Child(i);
    const UString& tag = step.Tag();
    if (tag == moveTo || tag == lnTo) {
      current = point(step.FirstChild());
      data.Command(tag == moveTo ? u'M' : u'L');
      data.Add(Num(current.X, 2) + u" " + Num(current.Y, 2));
      if (tag == lnTo) ++segments;
    } else if (tag == arcTo) {
      TArc arc;
      if (!ArcGeometry(step, current, arc)) continue;
      for (int k = 0; k < arc.Count; ++k) {
        data.Command(u'A');
        data.Add(Num(arc.Rx, 4) + u" " + Num(arc.Ry, 4) + u" 0 " + (arc.Large[k] ? u"1 " : u"0 ") +
                 (arc.Sweep ? u"1 " : u"0 ") + Num(arc.Ends[k].X, 4) + u" " +
                 Num(arc.Ends[k].Y, 4) + u" ");
      }
      ++segments;
    } else if (tag == quadBezTo && step.ChildCount() >= 2) {
      TPointF a = point(step.Child(0)), b = point(step.Child(1));
      data.Literal(
          u"Q " + Num(a.X, 4) + u" " + Num(a.Y, 4) + u" " + Num(b.X, 4) + u" " + Num(b.Y, 4) + u" ",
          u'Q');
      current = b;
      ++segments;
    } else if (tag == cubicBezTo && step.ChildCount() >= 3) {
      TPointF a = point(step.Child(0)), b = point(step.Child(1)), c = point(step.Child(2));
      data.Literal(u"C " + Num(a.X, 4) + u" " + Num(a.Y, 4) + u" ," + Num(b.X, 4) + u" " +
                       Num(b.Y, 4) + u" ," + Num(c.X, 4) + u" " + Num(c.Y, 4) + u" ",
                   u'C');
      current = c;
      ++segments;
    } else if (tag == close && segments > 0) {
      data.Literal(u"z ", u'z');
      segments = 0;
    }
  }
  return data.Data();
}

bool TOOShape::ArcGeometry(const THtXMLNode& step, TPointF& current, TArc& arc) {
  const double wR = Coordinate(step, u"wR"), hR = Coordinate(step, u"hR");
  arc.Rx = Finite(ScaleX * wR / kEMUPerPixel);
  arc.Ry = Finite(ScaleY * hR / kEMUPerPixel);
  if (2 * arc.Rx < 1 || 2 * arc.Ry < 1) return false;
  const double start = Coordinate(step, u"stAng") / 60000;
  const double sweep = Coordinate(step, u"swAng") / 60000;
  arc.Sweep = sweep >= 0;
  const TPointF s = EllipsePoint(arc.Rx, arc.Ry, wR, hR, start);
  const TPointF centre{current.X - s.X, current.Y - s.Y};
  auto end = [&](double toDegrees, bool large) {
    const TPointF e = EllipsePoint(arc.Rx, arc.Ry, wR, hR, toDegrees);
    current = {Finite(centre.X + e.X), Finite(centre.Y + e.Y)};
    arc.Ends[arc.Count] = current;
    arc.Large[arc.Count++] = large;
  };
  if (std::fabs(sweep) >= 359) {
    // A whole turn has the same start and end, which SVG would not draw: two halves. Each half
    // is the large arc only when it turns 180 degrees or more.
    const bool large = std::fabs(sweep) / 2 >= 180;
    end(start + sweep / 2, large);
    end(start + sweep, large);
  } else {
    end(start + sweep, std::fabs(sweep) > 180);
  }
  return true;
}

void TOOShape::WritePath(UString& out, const THtXMLNode& path, const UString& fill,
                         const UString& stroke, const UString& strokeWidth, uint8_t dash) {
  const UString data = PathData(path);
  const UString& fillMode = path.GetAttribute(u"fill");
  const UString& strokeMode = path.GetAttribute(u"stroke");
  out += u"<path ";
  if (fill.empty() || fillMode == u"none" || fillMode == u"false") {
    out += u"fill=\"none\" ";
  } else {
    out += u"fill=\"";
    HtAttrEncodeTo(out, FillForMode(fill, fillMode));
    out += u"\" ";
  }
  if (stroke.empty() || strokeMode == u"false" || strokeMode == u"0") {
    out += u"stroke=\"none\" ";
  } else {
    out += u"stroke=\"";
    HtAttrEncodeTo(out, stroke);
    out += u"\" ";
  }
  out += u"stroke-width=\"";
  HtAttrEncodeTo(out, strokeWidth);
  out += u"\" ";
  out += DashAttribute(dash);
  out += u"d=\"" + data + u"\"/>";
}

void TOOShape::WriteTextArea(UString& out, const UString& innerHTML) const {
  // The text area stands also over a geometry without paths: callers pass the shape's text in
  // it and write it nowhere else.
  const UString x = IntToStrU(RoundToInt32(TextRect.Left)),
                y = IntToStrU(RoundToInt32(TextRect.Top)),
                w = IntToStrU(RoundToInt32(TextRect.Right - TextRect.Left)),
                h = IntToStrU(RoundToInt32(TextRect.Bottom - TextRect.Top));
  if (!innerHTML.empty()) {
    out += u"<foreignObject x=\"" + x + u"\" y=\"" + y + u"\" width=\"" + w + u"\" height=\"" + h +
           u"\" >" + innerHTML + u"</foreignObject>";
  } else {
    out += u"<foreignObject x=\"" + x + u"\" y=\"" + y + u"\" width=\"" + w + u"\" height=\"" + h +
           u"\"><div style=\"width:100%;height:100%;text-align:center;display:table-cell;"
           u"vertical-align:middle\">&nbsp;</div></foreignObject>";
  }
}
