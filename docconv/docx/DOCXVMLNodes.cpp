#include "docconv/docx/DOCXVMLNodes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "docconv/base/ShapeAnchors.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXWalkWriter.h"
#include "drawing/fonts/FontEmbedding.h"
#include "platform/HtmlEncode.h"
#include "platform/Measure.h"
#include "platform/Numbers.h"

namespace {

// Coordinates past this are not a drawing; they are kept within it so that the single-precision
// matrix stays finite however many groups scale one another.
constexpr double kMaxCoordinate = 1e9;

double Bounded(double value) {
  if (!std::isfinite(value)) return 0;
  return std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
}

UStringView TrimBlanks(UStringView text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

// The number a text starts with, after blanks and an optional sign; 0 without one.
double LeadingNumber(UStringView text) {
  text = TrimBlanks(text);
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) break;
    ascii += static_cast<char>(c);
  }
  const char* begin = ascii.data();
  const char* end = begin + ascii.size();
  if (begin != end && *begin == '+') ++begin;
  double value = 0;
  const auto result = std::from_chars(begin, end, value, std::chars_format::general);
  if (result.ec != std::errc()) return 0;
  return Bounded(value);
}

// The two parts of a "x,y" pair, split at the first comma; `second` is empty without a comma.
void SplitPair(UStringView text, UStringView& first, UStringView& second, bool& hasComma) {
  const size_t comma = text.find(u',');
  hasComma = comma != UStringView::npos;
  first = TrimBlanks(text.substr(0, comma));
  second = hasComma ? TrimBlanks(text.substr(comma + 1)) : UStringView();
}

// A coordsize: two integers separated by a comma; false for anything else (the attribute then
// counts as absent).
bool ParseCoordSize(UStringView text, int64_t& cx, int64_t& cy) {
  UStringView first, second;
  bool hasComma = false;
  SplitPair(text, first, second, hasComma);
  return hasComma && TryParseInt(first, cx) && TryParseInt(second, cy);
}

// A coordorigin: two decimal numbers separated by a comma, either of which may be left out (0).
// False when a part is not a number.
bool ParseCoordOrigin(UStringView text, double& ox, double& oy, bool& hasX) {
  UStringView first, second;
  bool hasComma = false;
  SplitPair(text, first, second, hasComma);
  ox = oy = 0;
  hasX = !first.empty();
  if (hasX && !TryParseDouble(first, ox)) return false;
  if (!second.empty() && !TryParseDouble(second, oy)) return false;
  ox = Bounded(ox);
  oy = Bounded(oy);
  return true;
}

UString Pixels(double value, int decimals) {
  return FormatFloatU(Bounded(value), decimals) + u"px";
}

// A VML colour without its trailing palette index: "#4472c4 [3204]" gives "#4472c4 ".
UString CutBeforeBracket(const UString& color) { return color.substr(0, color.find(u'[')); }

// `own`, then the scale (not the offset) of `outer`; each value kept within kMaxCoordinate, so
// that groups scaling groups stay finite in single precision.
THtMatrixData AfterScaleOf(const THtMatrixData& outer, const THtMatrixData& own) {
  const double a = outer.a, b = outer.b, c = outer.c, d = outer.d;
  return THtMatrixData::Make(Bounded(a * own.a + c * own.b), Bounded(b * own.a + d * own.b),
                             Bounded(a * own.c + c * own.d), Bounded(b * own.c + d * own.d),
                             Bounded(a * own.e + c * own.f), Bounded(b * own.e + d * own.f));
}

int GroupDepth(const THtXMLNode& node) {
  int depth = 0;
  for (const THtXMLNode* n = &node; n; n = n->Parent()) {
    if (DOCXCast<TDOCXVGroupNode>(n)) ++depth;
  }
  return depth;
}

}  // namespace

bool VMLFraction(UStringView text, double& value) {
  value = 0;
  text = TrimBlanks(text);
  if (!text.empty() && text.back() == u'f') {
    int64_t units = 0;
    if (!TryParseInt(text.substr(0, text.size() - 1), units)) return false;
    value = static_cast<double>(units) / 65536;
    return true;
  }
  if (!TryParseDouble(text, value)) {
    value = 0;
    return false;
  }
  value = Bounded(value);
  return true;
}

double VMLLength(UStringView text) {
  text = TrimBlanks(text);
  if (text.size() >= 2 && text.substr(text.size() - 2) == u"pt")
    return LeadingNumber(text.substr(0, text.size() - 2)) * 96 / 72;
  return LeadingNumber(text);
}

// ---- TDOCXVMLNode

TShapeVPositionAnchor TDOCXVMLNode::VerticalAnchor() const {
  UString anchor = DOCXChildAttribute(*this, u"w10:wrap", u"anchory");
  if (anchor.empty()) anchor = Style.GetValue(u"mso-position-vertical");
  if (anchor == u"page") return TShapeVPositionAnchor::vaPage;
  if (anchor == u"margin") return TShapeVPositionAnchor::vaMargin;
  return TShapeVPositionAnchor::vaParagraph;
}

TShapeHPositionAnchor TDOCXVMLNode::HorizontalAnchor() const {
  UString anchor = DOCXChildAttribute(*this, u"w10:wrap", u"anchorx");
  if (anchor.empty()) anchor = Style.GetValue(u"mso-position-horizontal");
  if (anchor == u"page") return TShapeHPositionAnchor::haPage;
  if (anchor == u"margin") return TShapeHPositionAnchor::haMargin;
  return TShapeHPositionAnchor::haColumn;
}

void TDOCXVMLNode::PrepareStyle() {
  Transform = THtMatrixData::Identity();
  Style.Clear();
  Style.ParseDeclarations(GetAttribute(u"style"));

  // The element's own coordinate system. A malformed coordsize or coordorigin counts as absent:
  // one bad attribute costs the drawing its layout, not the document its text.
  int64_t cx = 0, cy = 0;
  if (ParseCoordSize(GetAttribute(u"coordsize"), cx, cy)) {
    double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
    if (cx != 0) scaleX = Bounded(Style.GetLength(u"width") / static_cast<double>(cx));
    if (cy != 0) scaleY = Bounded(Style.GetLength(u"height") / static_cast<double>(cy));
    double ox = 0, oy = 0;
    bool hasX = false;
    if (HasAttribute(u"coordorigin") &&
        ParseCoordOrigin(GetAttribute(u"coordorigin"), ox, oy, hasX)) {
      if (hasX) offsetX = Bounded(-ox * scaleX);
      offsetY = Bounded(-oy * scaleY);
    }
    Transform = THtMatrixData::Make(scaleX, 0, 0, scaleY, offsetX, offsetY);
  }

  const bool onPage = VerticalAnchor() == TShapeVPositionAnchor::vaPage;
  const auto* parent = DOCXCast<TDOCXVMLNode>(Parent());
  if (parent && !parent->Transform.IsIdentity()) {
    const THtMatrixData& outer = parent->Transform;
    const double width = Style.GetLength(u"width");
    const double height = Style.GetLength(u"height");
    if (width != 0) Style.SetValue(u"width", Pixels(width * outer.a, 1));
    if (height != 0) Style.SetValue(u"height", Pixels(height * outer.d, 1));
    const TPointF at = outer.TransformPoint(Style.GetLength(u"left"), Style.GetLength(u"top"));
    Style.SetValue(u"left", Pixels(at.X, 1));
    Style.SetValue(u"top", Pixels(at.Y, 1));
    if (onPage) Style.SetValue(u"position", u"fixed");
    // The children's div is this element's own, placed already: of the parent's mapping only the
    // scale carries over, after this element's own.
    Transform = AfterScaleOf(outer, Transform);
  } else if (onPage) {
    Style.SetValue(u"position", u"fixed");
  }

  TDOCXDocument* document = GetDocument();
  if (document && Style.GetValue(u"mso-position-vertical") == u"center" &&
      VerticalAnchor() == TShapeVPositionAnchor::vaMargin) {
    const double space =
        document->PageHeightPx() - document->PageMargins[1] - document->PageMargins[3];
    Style.SetValue(u"top", Pixels((space - Style.GetLength(u"height")) / 2, 1));
  }
  if (document && Style.GetValue(u"mso-position-horizontal") == u"center" &&
      HorizontalAnchor() == TShapeHPositionAnchor::haMargin) {
    const double space =
        document->PageWidthPx() - document->PageMargins[0] - document->PageMargins[2];
    Style.SetValue(u"left", Pixels((space - Style.GetLength(u"width")) / 2, 1));
  }

  if (GetAttribute(u"filled") != u"f") {
    const UString color = CutBeforeBracket(GetAttribute(u"fillcolor"));
    const UString opacity = DOCXChildAttribute(*this, u"v:fill", u"opacity");
    if (!opacity.empty()) Style.SetValue(u"opacity", opacity);
    Style.SetValue(u"background-color", color.empty() ? UString(u"white") : color);
  }

  if (GetAttribute(u"stroked") != u"f") {
    const UString color = CutBeforeBracket(GetAttribute(u"strokecolor"));
    Style.SetValue(u"border-color", color.empty() ? UString(u"black") : color);
    // A weight that is not a length counts as absent, as relative units do.
    const TMeasure weight = TMeasure::Parse(GetAttribute(u"strokeweight"));
    if (!weight.Valid() || weight.IsRelative()) Style.SetValue(u"border-width", u"1px");
    else Style.SetValue(u"border-width", Pixels(weight.ToPixels(), 1));
  }

  const UString rotation = Style.GetValue(u"rotation");
  if (!rotation.empty())
    Style.SetValue(u"transform",
                   u"translate(50%, 50%) rotate(" + rotation + u"deg) translate(-50%, -50%)");
}

void TDOCXVMLNode::WriteBox(TFastString& out, UStringView prefix) {
  out.AppendAscii("<div style=\"");
  out.Append(UString(prefix));
  out.AppendAttrEncoded(Style.AsString());
  out.AppendAscii("\">");
  TDOCXNode::AsHTML(out);
  out.AppendAscii("</div>");
}

void TDOCXVMLNode::AsWalk(TDOCXWalkWriter& out) {
  out.Open(u"div");
  TDOCXNode::AsWalk(out);
  out.Close();
}

// ---- The element classes

void TDOCXPictNode::AsHTML(TFastString& out) {
  Transform = THtMatrixData::Identity();
  TDOCXNode::AsHTML(out);
}

void TDOCXPictNode::AsWalk(TDOCXWalkWriter& out) { TDOCXNode::AsWalk(out); }

void TDOCXVGroupNode::AsWalk(TDOCXWalkWriter& out) {
  if (GroupDepth(*this) > kMaxGroupDepth) TDOCXNode::AsWalk(out);
  else TDOCXVMLNode::AsWalk(out);
}

void TDOCXVGroupNode::AsHTML(TFastString& out) {
  if (GroupDepth(*this) > kMaxGroupDepth) {
    Transform = THtMatrixData::Identity();
    TDOCXNode::AsHTML(out);
    return;
  }
  PrepareStyle();
  WriteBox(out, u"left:0px;top:0px;");
}

void TDOCXRectNode::AsHTML(TFastString& out) {
  PrepareStyle();
  WriteBox(out, u"position: absolute;");
}

void TDOCXRoundRectNode::AsHTML(TFastString& out) {
  PrepareStyle();
  double fraction = 0;
  // A malformed arcsize counts as absent.
  if (!GetAttribute(u"arcsize").empty() && VMLFraction(GetAttribute(u"arcsize"), fraction)) {
    const double side = std::min(Style.GetLength(u"width"), Style.GetLength(u"height"));
    Style.SetValue(u"border-radius", Pixels(fraction * side, 1));
  }
  WriteBox(out, u"position: absolute;");
}

void TDOCXLineNode::AsHTML(TFastString& out) {
  PrepareStyle();
  auto point = [this](const UString& text) {
    UStringView x, y;
    bool hasComma = false;
    SplitPair(text, x, y, hasComma);
    return Transform.TransformPoint(VMLLength(x), VMLLength(y));
  };
  const TPointF from = point(GetAttribute(u"from"));
  const TPointF to = point(GetAttribute(u"to"));
  Style.SetValue(u"top", Pixels(from.Y, 2));
  Style.SetValue(u"left", Pixels(from.X, 2));
  Style.SetValue(u"width", Pixels(to.X - from.X, 2));
  WriteBox(out, u"position: absolute;border-style: solid none none none;");
}

void TDOCXVShapeNode::AsHTML(TFastString& out) {
  PrepareStyle();
  if (DOCXChildTagged(*this, u"v:textpath")) {
    Style.SetValue(u"color", Style.GetValue(u"background-color"));
    Style.SetValue(u"background-color", u"");
  }
  WriteBox(out, u"");
}

void TDOCXVTextPath::AsHTML(TFastString& out) {
  const UString& text = GetAttribute(u"string");
  if (text.empty()) return;
  const UString style = ReplaceAll(GetAttribute(u"style"), u"\"", u"'");
  double fontSize = TCSSStyleSet(style).GetLength(u"font-size");
  if (fontSize == 0) fontSize = 13;
  fontSize = Bounded(fontSize);
  out.AppendAscii("<svg style=\"width:100%;");
  out.AppendAttrEncoded(style);
  out.AppendAscii("\" viewBox=\"0 0 ");
  out.Append(FormatFloatU(static_cast<double>(text.size()) * fontSize / 1.7, 2));
  out.AppendAscii(" ");
  out.Append(FormatFloatU(fontSize, 2));
  out.AppendAscii("\"><text x=\"0\" y=\"0\">");
  out.AppendHTMLEncoded(text);
  out.AppendAscii("</text></svg>");
}

void TDOCXVTextPath::AsWalk(TDOCXWalkWriter& out) {
  const UString& text = GetAttribute(u"string");
  if (text.empty()) return;
  out.Open(u"svg");
  out.Open(u"text");
  out.EncodedText(text);
  out.Close();
  out.Close();
}

namespace {

// The picture of a `v:imagedata`: false for none (past the document's picture budget the shape
// keeps its place and text, not its picture; a relationship that names no part has no picture to
// show); else `svg` holds a metafile's drawing, or is null for an img of the part at `path`.
bool ImageData(const THtXMLNode& node, TDOCXDocument*& document, UString& path,
               std::shared_ptr<const std::vector<uint8_t>>& bytes,
               std::shared_ptr<const UString>& svg) {
  const UString& relId = node.GetAttribute(u"r:id");
  document = static_cast<const TDOCXNode&>(node).GetDocument();
  if (relId.empty() || !document) return false;
  if (!document->ChargePicture(relId, path, bytes) || path.empty()) return false;
  const UString lowerPath = AsciiLowerCase(path);
  if (!lowerPath.ends_with(u".emf") && !lowerPath.ends_with(u".wmf")) return true;
  if (!bytes) return false;
  svg = document->MetafileSVG(path, *bytes, 0, 0, 0, 0, UString(), !document->GetImages());
  return true;
}

}  // namespace

void TDOCXVImageNode::AsWalk(TDOCXWalkWriter& out) {
  TDOCXDocument* document = nullptr;
  UString path;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::shared_ptr<const UString> svg;
  if (!ImageData(*this, document, path, bytes, svg)) return;
  if (svg) WriteSVGAsWalkInput(*svg, out);
  else out.Empty(u"img");
}

void TDOCXVImageNode::AsHTML(TFastString& out) {
  TDOCXDocument* document = nullptr;
  UString path;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::shared_ptr<const UString> svg;
  if (!ImageData(*this, document, path, bytes, svg)) return;
  if (svg) {
    out.Append(*svg);
    return;
  }
  out.AppendAscii("<img style=\"width:100%;height:100%;\"");
  if (document->EmbedImages) {
    out.AppendAscii(" src=\"data:image/bitmap;base64,");
    if (bytes) out.Append(Base64Encode(*bytes));
    out.AppendAscii("\">");
  } else {
    out.AppendAscii(" loading=\"lazy\" src=\"");
    out.AppendAttrEncoded(document->ImagePrefix + path);
    out.AppendAscii("\">");
  }
}
