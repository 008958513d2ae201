// DrawingML drawings in a DOCX body (DOCXDrawingNodes.h). In this file, in order:
//   TDOCXDrawingNode   where an inline or anchored drawing stands (position, alignment, wrapping,
//                      floats, its box and margins), its HTML, and what the DOCX writer sets on a
//                      new one (inline or anchored, wrapping, an added picture and its part)
//   strokes            outlines as CSS and SVG
//   TDOCXWordShapeNode a Word shape's properties (box, rotation, geometry, theme style, fills,
//                      padding, text direction, pictures) and its HTML: an SVG of the geometry
//                      with the shape's text box over it
//   TDOCXPicNode       a picture: its part, crop and HTML
//   TDOCXShapeGroupNode groups of shapes, with their depth capped
#include "docconv/docx/DOCXDrawingNodes.h"

#include <algorithm>
#include <cmath>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXWalkWriter.h"
#include "docconv/ooxml/DrawingMLFill.h"
#include "drawing/fonts/FontEmbedding.h"
#include "drawing/geometry/OOShapeLibrary.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

namespace {

// These namespace URIs go onto the elements AddPicture creates, along with the relationship type
// of the picture part it adds.
constexpr UStringView kDrawingMLMain = u"http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr UStringView kDrawingMLPicture =
    u"http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr UStringView kImageRelationship =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// An attribute holding an integer; 0 when it holds anything else.
int64_t IntAttribute(const THtXMLNode* node, UStringView name) {
  int64_t value = 0;
  if (!node || !TryParseInt(node->GetAttribute(name), value)) return 0;
  return value;
}

// Returns the element's trimmed text as an integer, or 0 when the node is null or the text is not
// an integer. It serves wp:posOffset, whose offset is element text rather than an attribute.
int64_t IntText(const THtXMLNode* node) {
  int64_t value = 0;
  if (!node || !TryParseInt(Trim(node->Text()), value)) return 0;
  return value;
}

// There are 9525 EMU in one pixel at 96 pixels per inch, so 914400 EMU (one inch) gives 96.
double EMUToPx(int64_t emu) { return static_cast<double>(emu) / 9525; }

// Whole numbers within the range any page can have, so that a crafted length never overflows.
int64_t RoundPx(double value) {
  // Non-finite values give 0, and other values are clamped to ±1e9 before rounding, so the
  // conversion to int64_t is always in range.
  if (!std::isfinite(value)) return 0;
  return static_cast<int64_t>(std::llround(std::clamp(value, -1e9, 1e9)));
}

// The decimal formatters print 0 for NaN and infinities.
UString Whole(double value) { return IntToStrU(RoundPx(value)); }
UString OneDecimal(double value) { return FormatFloatU(std::isfinite(value) ? value : 0, 1); }
UString TwoDecimals(double value) { return FormatFloatU(std::isfinite(value) ? value : 0, 2); }

// Compares after ASCII lowercasing, so "Left" equals "left"; characters outside ASCII must match
// exactly.
bool SameText(UStringView a, UStringView b) { return AsciiLowerCase(a) == AsciiLowerCase(b); }

bool EndsWithNoCase(UStringView text, UStringView suffix) {
  // Text shorter than the suffix never matches; "X.EMF" matches ".emf".
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

// The prefixes a picture's markup uses, declared on the part's root where a template left them
// out; the size elements of the newer drawing namespace are marked ignorable for older readers.
void DeclareDrawingNamespaces(THtXMLNode& root) {
  // Each prefix is added only when the root lacks it, so a declaration already present is kept.
  static constexpr std::pair<const char16_t*, const char16_t*> kPrefixes[] = {
      {u"xmlns:r", u"http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
      {u"xmlns:wp", u"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
      {u"xmlns:wp14", u"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing"},
      {u"xmlns:mc", u"http://schemas.openxmlformats.org/markup-compatibility/2006"}};
  for (const auto& [name, uri] : kPrefixes)
    if (!root.HasAttribute(name)) root.SetAttribute(name, uri);
  UString ignorable = root.GetAttribute(u"mc:Ignorable");
  bool listed = false;
  // Splits mc:Ignorable on single spaces. Because start runs up to size inclusive, an empty value
  // still yields one empty token, and "w14 wp14" yields "w14" then "wp14".
  for (size_t start = 0; start <= ignorable.size();) {
    const size_t end = std::min(ignorable.find(u' ', start), ignorable.size());
    listed = listed || UStringView(ignorable).substr(start, end - start) == u"wp14";
    start = end + 1;
  }
  // Appends wp14 only once. Trim drops the leading blank when the list was empty, leaving just
  // "wp14".
  if (!listed) root.SetAttribute(u"mc:Ignorable", Trim(ignorable + u" wp14"));
}

// A metafile's SVG stands in its paragraph's text: blanks around it keep the words it draws
// apart from the words beside the picture.
UString SpacedPicture(UString svg) { return svg.empty() ? svg : u" " + svg + u" "; }

// Finds the nearest paragraph among the ancestors, starting at the parent; returns null when the
// node is inside none.
const TDOCXPNode* EnclosingParagraph(const THtXMLNode& node) {
  for (THtXMLNode* n = node.Parent(); n; n = n->Parent())
    if (const auto* p = DOCXCast<TDOCXPNode>(n)) return p;
  return nullptr;
}

}  // namespace

// ---- TDOCXDrawingNode: queries

const THtXMLNode* TDOCXDrawingNode::Position(UStringView tag) const {
  // Only anchored drawings have positions, so an inline drawing yields null here.
  const THtXMLNode* anchor = Anchor();
  if (!anchor) return nullptr;
  if (const THtXMLNode* own = DOCXChildTagged(*anchor, tag)) return own;
  // When the anchor lacks the tag directly, the copy inside mc:AlternateContent/mc:Fallback is
  // used.
  const THtXMLNode* fallback = DOCXGrandchild(*anchor, u"mc:AlternateContent", u"mc:Fallback");
  return fallback ? DOCXChildTagged(*fallback, tag) : nullptr;
}

namespace {

// Pairs a name with an enum value, for the lookup tables that ByName searches.
template <class T>
struct TNamed {
  const char16_t* Name;
  T Value;
};

// The value whose name equals `text`, ASCII case ignored; `fallback` for any other text.
template <class T, size_t N>
T ByName(UStringView text, const TNamed<T> (&names)[N], T fallback) {
  // The first match in table order wins.
  for (const TNamed<T>& n : names)
    if (SameText(text, n.Name)) return n.Value;
  return fallback;
}

// What a `wp:positionH` or `wp:positionV` element is positioned against; "" without one.
UString RelativeFrom(const THtXMLNode* position) {
  // Without a position element relativeFrom reads as empty, which ByName maps to its fallback.
  return position ? position->GetAttribute(u"relativeFrom") : UString();
}

// The alignment text of the anchor's `wp:positionH` or `wp:positionV`.
UString AnchorAlign(const THtXMLNode* anchor, UStringView position) {
  // Reads wp:align only under the anchor's own position element, not under mc:Fallback as Position
  // does.
  const THtXMLNode* align = anchor ? DOCXGrandchild(*anchor, position, u"wp:align") : nullptr;
  return align ? Trim(align->Text()) : UString();
}

// Also reads only the anchor's own child, without the fallback.
UString AnchorFrom(const THtXMLNode* anchor, UStringView position) {
  return RelativeFrom(anchor ? DOCXChildTagged(*anchor, position) : nullptr);
}

}  // namespace

TShapeHPositionAnchor TDOCXDrawingNode::HPositionAnchor() const {
  using enum TShapeHPositionAnchor;
  // A missing, empty or unknown relativeFrom gives haCharacter, as does every inline drawing.
  static constexpr TNamed<TShapeHPositionAnchor> kNames[] = {{u"character", haCharacter},
                                                             {u"column", haColumn},
                                                             {u"insideMargin", haInsideMargin},
                                                             {u"leftMargin", haLeftMargin},
                                                             {u"margin", haMargin},
                                                             {u"outsideMargin", haOutsizeMargin},
                                                             {u"page", haPage},
                                                             {u"rightMargin", haRightMargin}};
  return ByName(RelativeFrom(Position(u"wp:positionH")), kNames, haCharacter);
}

TShapeVPositionAnchor TDOCXDrawingNode::VPositionAnchor() const {
  using enum TShapeVPositionAnchor;
  // The fallback here is vaParagraph, which AsHTML and AsWalk test for overlays.
  static constexpr TNamed<TShapeVPositionAnchor> kNames[] = {{u"bottomMargin", vaBottomMargin},
                                                             {u"insideMargin", vaInsideMargin},
                                                             {u"line", vaLine},
                                                             {u"margin", vaMargin},
                                                             {u"outsideMargin", vaOutsizeMargin},
                                                             {u"page", vaPage},
                                                             {u"paragraph", vaParagraph},
                                                             {u"topMargin", vaTopMargin}};
  return ByName(RelativeFrom(Position(u"wp:positionV")), kNames, vaParagraph);
}

TDOCXPositionAlign TDOCXDrawingNode::HPositionAlign() const {
  using enum TDOCXPositionAlign;
  // The table also holds vertical names, though only wp:positionH is read. An absent wp:align
  // gives paLeft.
  static constexpr TNamed<TDOCXPositionAlign> kNames[] = {
      {u"center", paCenter}, {u"inside", paInside}, {u"left", paLeft}, {u"outside", paOutside},
      {u"right", paRight},   {u"bottom", paBottom}, {u"top", paTop}};
  return ByName(AnchorAlign(Anchor(), u"wp:positionH"), kNames, paLeft);
}

bool TDOCXDrawingNode::FixedHorizontalPosition() const {
  // Page, margin and left-margin anchors count as fixed, meaning the horizontal position does not
  // follow the text.
  const UString from = RelativeFrom(Position(u"wp:positionH"));
  return from == u"page" || from == u"margin" || from == u"leftMargin";
}

bool TDOCXDrawingNode::FixedVerticalPosition() const {
  const UString from = RelativeFrom(Position(u"wp:positionV"));
  return from == u"page" || from == u"margin" || from == u"topMargin";
}

// The codes are 0 none, 1 text on the left, 2 text on the right, 3 both sides and 4 top and
// bottom. The first of square, through and tight present decides. A wrapText value outside the
// three gives 0 without looking at wp:wrapTopAndBottom.
int32_t TDOCXDrawingNode::WrapType() const {
  const THtXMLNode* anchor = Anchor();
  if (!anchor) return 0;
  for (UStringView tag : {u"wp:wrapSquare", u"wp:wrapThrough", u"wp:wrapTight"}) {
    const THtXMLNode* wrap = DOCXChildTagged(*anchor, tag);
    if (!wrap) continue;
    const UString& side = wrap->GetAttribute(u"wrapText");
    if (side == u"left") return 1;
    if (side == u"right") return 2;
    if (side == u"bothSides") return 3;
    return 0;
  }
  // Top-and-bottom wrapping is checked only when none of the three side wraps exists.
  return DOCXChildTagged(*anchor, u"wp:wrapTopAndBottom") ? 4 : 0;
}

bool TDOCXDrawingNode::FloatLeft() const {
  // Only an explicit left alignment counts; a left offset alone does not.
  return AnchorAlign(Anchor(), u"wp:positionH") == u"left";
}

bool TDOCXDrawingNode::FloatRight() const {
  // An explicit right alignment or a right-margin anchor decides at once.
  const THtXMLNode* anchor = Anchor();
  if (AnchorAlign(anchor, u"wp:positionH") == u"right" ||
      AnchorFrom(anchor, u"wp:positionH") == u"rightMargin")
    return true;
  const TDOCXDocument* document = GetDocument();
  if (!document) return false;
  // Otherwise the box decides: it floats right when its left edge exceeds the gap to the right
  // margin, that gap is under an eighth of the page, and the text column is wider than the box.
  // With page 816, margins 96 and a box spanning 500–700, the gap is 20: 500 > 20, 102 > 20 and
  // 624 > 200, so this returns true.
  const TRectF r = ShapeRect();
  const double page = document->PageWidthPx();
  const double left = document->PageMargins[0], right = document->PageMargins[2];
  const double gap = page - right - r.Right;
  return r.Left > gap && page / 8 > gap && page - right - left > r.Width();
}

bool TDOCXDrawingNode::FloatBottom() const {
  const THtXMLNode* anchor = Anchor();
  // Line- and paragraph-relative objects move with the text and are never bottom-floating.
  const UString from = AnchorFrom(anchor, u"wp:positionV");
  if (from == u"line" || from == u"paragraph") return false;
  const UString align = AnchorAlign(anchor, u"wp:positionV");
  // In a header or footer, any of these alignments counts as bottom-floating; elsewhere only
  // bottom and bottomMargin do.
  if (IsInFooter() || IsInHeader()) {
    // "ousideMargin" as the format's writers have been seen to spell it; an alignment is never
    // one of these words anyway.
    for (UStringView value :
         {u"bottom", u"center", u"top", u"bottomMargin", u"insideMargin", u"ousideMargin", u"page"})
      if (align == value) return true;
  }
  return align == u"bottom" || align == u"bottomMargin";
}

// Right wins over left, and both win over bottom; 0 means none. AddPicture uses 1 and 2 to choose
// square wrapping.
int32_t TDOCXDrawingNode::FloatKind() const {
  if (FloatRight()) return 2;
  if (FloatLeft()) return 1;
  if (FloatBottom()) return 3;
  return 0;
}

TRectF TDOCXDrawingNode::ShapeRect() const {
  TRectF r;
  // An inline drawing has only a size, so its box starts at 0,0.
  if (const THtXMLNode* inline_ = DOCXChildTagged(*this, u"wp:inline")) {
    const THtXMLNode* extent = DOCXChildTagged(*inline_, u"wp:extent");
    r.Right = EMUToPx(IntAttribute(extent, u"cx"));
    r.Bottom = EMUToPx(IntAttribute(extent, u"cy"));
    return r;
  }
  const THtXMLNode* anchor = Anchor();
  const THtXMLNode* h = Position(u"wp:positionH");
  const THtXMLNode* v = Position(u"wp:positionV");
  // The offsets come from the wp:posOffset texts; an aligned position without an offset gives 0.
  r.Left = EMUToPx(IntText(h ? DOCXChildTagged(*h, u"wp:posOffset") : nullptr));
  r.Top = EMUToPx(IntText(v ? DOCXChildTagged(*v, u"wp:posOffset") : nullptr));
  const THtXMLNode* extent = anchor ? DOCXChildTagged(*anchor, u"wp:extent") : nullptr;
  const double w = EMUToPx(IntAttribute(extent, u"cx"));
  const double height = EMUToPx(IntAttribute(extent, u"cy"));
  const TDOCXDocument* document = GetDocument();
  const double leftMargin = document ? document->PageMargins[0] : 0;
  const double topMargin = document ? document->PageMargins[1] : 0;
  const double rightMargin = document ? document->PageMargins[2] : 0;
  const bool headerOrFooter = IsInHeader() || IsInFooter();
  const TShapeHPositionAnchor ha = HPositionAnchor();
  const TShapeVPositionAnchor va = VPositionAnchor();
  // A page-relative vertical offset in the body is made relative to the text area by subtracting
  // the top margin: 192 px with a 96 px margin gives 96.
  if (FixedVerticalPosition() && !FloatBottom() && !headerOrFooter &&
      va == TShapeVPositionAnchor::vaPage)
    r.Top -= topMargin;
  // An uncentered shape anchored to the margin or page on both axes moves by the left margin,
  // rightward in a header and leftward elsewhere.
  if (HPositionAlign() != TDOCXPositionAlign::paCenter) {
    if ((ha == TShapeHPositionAnchor::haMargin || ha == TShapeHPositionAnchor::haPage) &&
        (va == TShapeVPositionAnchor::vaMargin || va == TShapeVPositionAnchor::vaPage))
      r.Left += IsInHeader() ? leftMargin : -leftMargin;
  } else {
    // A centered shape is placed from Width and the margins. Against the page it sits at (Width -
    // w) / 2 less the left margin; otherwise it is centered in the column. With Width 816, margins
    // 120 and 72 and w 200, page centering gives 188 and column centering gives 212.
    const double width = document ? document->Width : 0;
    const double column = width - rightMargin - leftMargin;
    r.Left = ha == TShapeHPositionAnchor::haPage ? (width - w) / 2 - leftMargin : (column - w) / 2;
    // In a header or footer the left margin is added back.
    if (headerOrFooter) r.Left += leftMargin;
  }
  // Right and Bottom follow from the extent once Left and Top are settled.
  r.Right = r.Left + w;
  r.Bottom = r.Top + height;
  return r;
}

TRectF TDOCXDrawingNode::MarginRect() const {
  // Adds the distance to surrounding text and the extra room effects take, in px. The result is
  // all zero for a drawing with neither anchor nor inline.
  TRectF m;
  const THtXMLNode* holder = Anchor();
  if (!holder) holder = DOCXChildTagged(*this, u"wp:inline");
  if (!holder) return m;
  m.Left = EMUToPx(IntAttribute(holder, u"distL"));
  m.Top = EMUToPx(IntAttribute(holder, u"distT"));
  m.Right = EMUToPx(IntAttribute(holder, u"distR"));
  m.Bottom = EMUToPx(IntAttribute(holder, u"distB"));
  // Effect extents add to the text distances on each side.
  if (const THtXMLNode* effect = DOCXChildTagged(*holder, u"wp:effectExtent")) {
    m.Left += EMUToPx(IntAttribute(effect, u"l"));
    m.Top += EMUToPx(IntAttribute(effect, u"t"));
    m.Right += EMUToPx(IntAttribute(effect, u"r"));
    m.Bottom += EMUToPx(IntAttribute(effect, u"b"));
  }
  return m;
}

// ---- TDOCXDrawingNode: HTML

void TDOCXDrawingNode::AsHTML(TFastString& out) {
  // Writes a positioned div around the drawing's children. An overlay gets an extra outer box. The
  // inner div's style comes from floating, wrapping and anchors, then size and margin; every div
  // opened here is closed after the children's HTML.
  const TDOCXDocument* document = GetDocument();
  const double leftMargin = document ? document->PageMargins[0] : 0;
  const THtXMLNode* anchor = Anchor();
  // Layout inside a cell applies only when the anchor asks for it with layoutInCell="1" and an
  // ancestor w:tc exists.
  const bool inCell =
      anchor && anchor->GetAttribute(u"layoutInCell") == u"1" && FindAncestor(u"w:tc");
  TRectF r = ShapeRect();
  const int32_t wrap = WrapType();
  const TShapeHPositionAnchor ha = HPositionAnchor();
  const TShapeVPositionAnchor va = VPositionAnchor();
  const bool floating = Floating();
  bool absolute = false;

  // An object placed against its paragraph with nothing wrapping lies over the text.
  const bool overlay = floating && va == TShapeVPositionAnchor::vaParagraph && wrap == 0;
  // The overlay spans the paragraph's width and is pulled up by the top of the enclosing
  // paragraph's IndentRect.
  if (overlay) {
    out.AppendAscii("<div style=\"position:absolute;width:100%;");
    // Only an explicit behindDoc="0" raises the overlay with a z-index; an absent attribute adds
    // none.
    if (anchor && anchor->GetAttribute(u"behindDoc") == u"0") out.AppendAscii("z-index:1;");
    if (const TDOCXPNode* paragraph = EnclosingParagraph(*this)) {
      out.AppendAscii("margin-top:");
      out.Append(TwoDecimals(-paragraph->IndentRect().Top));
      out.AppendAscii("px;");
    }
    if (ha == TShapeHPositionAnchor::haMargin || ha == TShapeHPositionAnchor::haPage)
      out.AppendAscii(";left:0px");
    out.AppendAscii("\">");
  } else if (IsInHeader() && floating && (wrap < 1 || wrap > 3)) {
    // In a header, a floating object with no side wrap is shifted: back by the left margin when
    // page-relative, forward by it when column-relative.
    const double shift = ha == TShapeHPositionAnchor::haPage     ? -leftMargin
                         : ha == TShapeHPositionAnchor::haColumn ? leftMargin
                                                                 : 0;
    r.Left += shift;
    r.Right += shift;
  }

  auto leftTop = [&](const char* leftName, const char* topName) {
    out.AppendAscii(leftName);
    out.Append(OneDecimal(r.Left));
    out.AppendAscii("px;");
    out.AppendAscii(topName);
    out.Append(OneDecimal(r.Top));
    out.AppendAscii("px;");
  };
  // Non-floating drawings sit in the line as inline blocks.
  if (!floating) {
    out.AppendAscii("<div style=\"position:relative;display:inline-block;");
  } else if (wrap == 1 || wrap == 2) {
    // Wrap code 1 (text on the left) floats the box right, and code 2 floats it left.
    out.AppendAscii(wrap == 1 ? "<div style=\"float:right;position:relative;"
                              : "<div style=\"float:left;position:relative;");
    // Positive offsets on both axes are written as margins; otherwise they are written as left and
    // top.
    if (r.Left > 0 && r.Top > 0) leftTop("margin-left:", "margin-top:");
    else leftTop("left:", "top:");
  } else {
    bool bottom = false;
    const bool pageLike = va == TShapeVPositionAnchor::vaMargin ||
                          va == TShapeVPositionAnchor::vaPage ||
                          va == TShapeVPositionAnchor::vaTopMargin;
    // Top-and-bottom wrapping is absolute only when both axes are fixed; otherwise the box stays
    // relative.
    if (wrap == 4) {
      absolute = FixedVerticalPosition() && FixedHorizontalPosition();
      out.AppendAscii(absolute ? "<div style=\"position:absolute;"
                               : "<div style=\"position:relative;");
    } else if (wrap == 3) {
      bottom = FloatBottom();
      // With both-sides wrapping against a page-like vertical anchor, the box is absolute and
      // takes the bottomanchor class when it floats to the bottom. Against other anchors it floats
      // right or left.
      if (pageLike) {
        out.AppendAscii("<div ");
        if (bottom) out.AppendAscii("class=\"bottomanchor\" ");
        out.AppendAscii("style=\"position:absolute;");
      } else {
        out.AppendAscii(FloatRight() ? "<div style=\"float:right;position:relative;"
                                     : "<div style=\"float:left;position:relative;");
      }
    } else if (FloatBottom()) {
      // With no wrapping, a bottom-floating object sits at the bottom of a header or footer box.
      // In the body it takes the bottomanchor class and no position of its own.
      if (IsInHeader() || IsInFooter()) {
        out.AppendAscii("<div style=\"position:absolute;bottom:0px;");
        absolute = true;
      } else {
        out.AppendAscii("<div class=\"bottomanchor\" style=\"");
      }
      bottom = true;
    } else {
      // Anything else is placed absolutely at its computed offsets.
      out.AppendAscii("<div style=\"position:absolute;");
      absolute = true;
    }
    // A right-floating box is pinned to the right edge and keeps only its vertical offset.
    if (FloatRight()) {
      out.AppendAscii("right:0px;top:");
      out.Append(OneDecimal(r.Top));
      out.AppendAscii("px;");
    } else {
      // Inside a cell, page- or margin-relative offsets are dropped so the box starts at the
      // cell's corner, keeping its size.
      if (inCell) {
        const double w = r.Width(), h = r.Height();
        if (ha == TShapeHPositionAnchor::haMargin || ha == TShapeHPositionAnchor::haPage) {
          r.Left = 0;
          r.Right = w;
        }
        if (pageLike) {
          r.Top = 0;
          r.Bottom = h;
        }
      }
      // A bottom-anchored box gets its vertical place from bottom:0 or its class, so only left is
      // written.
      if (bottom) {
        out.AppendAscii("left:");
        out.Append(OneDecimal(r.Left));
        out.AppendAscii("px;");
      } else {
        leftTop("left:", "top:");
      }
    }
  }

  // A box with no width or no height gets no size. Width and height are swapped when a
  // quarter-turned picture follows.
  if (r.Width() != 0 && r.Height() != 0) {
    bool turned = false;
    // Scans the nodes that NextInDocument yields from this node, stopping at the first picture
    // turned 90 or 270 degrees.
    for (const THtXMLNode* n = NextInDocument(this); n && !turned; n = n->NextInDocument(this)) {
      if (const auto* picture = DOCXCast<TDOCXPicNode>(n)) {
        const int32_t rotation = picture->Rotation();
        turned = rotation == 90 || rotation == 270;
      }
    }
    out.AppendAscii(turned ? "height:" : "width:");
    out.Append(OneDecimal(r.Width()));
    out.AppendAscii(turned ? "px;width:" : "px;height:");
    out.Append(OneDecimal(r.Height()));
    out.AppendAscii("px;");
  }
  // Absolute boxes get no margin. Otherwise the margin is written in whole pixels, in the order
  // top, right, bottom, left.
  if (!absolute) {
    const TRectF m = MarginRect();
    if (m.Left != 0 || m.Top != 0 || m.Right != 0 || m.Bottom != 0) {
      out.AppendAscii("margin:");
      out.Append(Whole(m.Top));
      out.AppendAscii("px ");
      out.Append(Whole(m.Right));
      out.AppendAscii("px ");
      out.Append(Whole(m.Bottom));
      out.AppendAscii("px ");
      out.Append(Whole(m.Left));
      out.AppendAscii("px;");
    }
  }
  out.AppendAscii("\">");
  TDOCXNode::AsHTML(out);
  out.AppendAscii("</div>");
  if (overlay) out.AppendAscii("</div>");
}

void TDOCXDrawingNode::AsWalk(TDOCXWalkWriter& out) {
  // An object over its paragraph's text stands in a box of its own.
  const bool overlay =
      Floating() && VPositionAnchor() == TShapeVPositionAnchor::vaParagraph && WrapType() == 0;
  // Opens the same nesting as AsHTML: an extra box for an overlay, then the object's box around
  // its children.
  if (overlay) out.Open(u"div");
  out.Open(u"div");
  TDOCXNode::AsWalk(out);
  out.Close();
  if (overlay) out.Close();
}

// ---- TDOCXDrawingNode: writing

void TDOCXDrawingNode::SetInline(bool isInline) {
  // An inline drawing only needs its wp:inline element. An anchored one gets fixed anchor
  // attributes and a zero simple position.
  if (isInline) {
    GetCreateNode(u"wp:inline");
    return;
  }
  THtXMLNode* anchor = GetCreateNode(u"wp:anchor");
  for (const auto& [name, value] : {std::pair<const char16_t*, const char16_t*>{u"simplePos", u"0"},
                                    {u"allowOverlap", u"0"},
                                    {u"layoutInCell", u"1"},
                                    {u"locked", u"0"},
                                    {u"behindDoc", u"0"},
                                    {u"relativeHeight", u"251658240"}})
    anchor->SetAttribute(name, value);
  THtXMLNode* simple = anchor->GetCreateNode(u"wp:simplePos");
  simple->SetAttribute(u"x", u"0");
  simple->SetAttribute(u"y", u"0");
}

void TDOCXDrawingNode::SetPosition(int32_t kind) {
  // Inline drawings have no position. Kind 0 puts the anchor at the page origin. Kinds 1 and 2
  // align left or right against the matching margin on the current line, the same codes FloatKind
  // returns. Any other kind writes nothing.
  if (IsInline()) return;
  THtXMLNode* anchor = GetCreateNode(u"wp:anchor");
  if (kind == 0) {
    anchor->SetNode(u"wp:positionH/wp:posOffset", u"0");
    anchor->SetNode(u"wp:positionH/@relativeFrom", u"page");
    anchor->SetNode(u"wp:positionV/@relativeFrom", u"page");
    anchor->SetNode(u"wp:positionV/wp:posOffset", u"0");
  } else if (kind == 1 || kind == 2) {
    anchor->SetNode(u"wp:positionH/wp:align", kind == 1 ? u"left" : u"right");
    anchor->SetNode(u"wp:positionH/@relativeFrom", kind == 1 ? u"leftMargin" : u"rightMargin");
    anchor->SetNode(u"wp:positionV/@relativeFrom", u"line");
    anchor->SetNode(u"wp:positionV/wp:posOffset", u"0");
  }
}

void TDOCXDrawingNode::SetWrap(int32_t kind) {
  // Kinds 1 to 3 match WrapType's codes and pick the wrapText value; other kinds are ignored.
  if (kind < 1 || kind > 3) return;
  static constexpr const char16_t* kSides[] = {u"left", u"right", u"bothSides"};
  GetCreateNode(u"wp:anchor")->SetNode(u"wp:wrapSquare/@wrapText", kSides[kind - 1]);
}

TDOCXPicNode* TDOCXDrawingNode::AddPicture(UStringView name, std::vector<uint8_t> data,
                                           const TRectF& r) {
  // Adds a picture from raw bytes: the frame and graphic, a pic:pic under them, the media part,
  // its content type and its relationship. These are tied together by one relation id and one
  // drawing id. Returns null without a document or main relations.
  TDOCXDocument* document = GetDocument();
  if (!document || !document->MainRelations) return nullptr;
  const UString relId = document->NextRelationId();
  THtXMLNode* e = IsInline() ? GetCreateNode(u"wp:inline") : GetCreateNode(u"wp:anchor");
  for (const char16_t* side : {u"distL", u"distR", u"distB", u"distT"}) e->SetAttribute(side, u"0");
  // Sizes go from px to EMU, so a 100 px width becomes cx 952500. The same cx and cy are written
  // to wp:extent and a:ext.
  const UString cx = IntToStrU(RoundPx(r.Width() * 9525));
  const UString cy = IntToStrU(RoundPx(r.Height() * 9525));
  THtXMLNode* extent = e->GetCreateNode(u"wp:extent");
  extent->SetAttribute(u"cx", cx);
  extent->SetAttribute(u"cy", cy);
  THtXMLNode* effect = e->GetCreateNode(u"wp:effectExtent");
  for (const char16_t* side : {u"l", u"t", u"r", u"b"}) effect->SetAttribute(side, u"0");
  // An anchor gets square wrapping for left and right floats, and top-and-bottom wrapping
  // otherwise.
  if (e->Tag() == u"wp:anchor") {
    const int32_t kind = FloatKind();
    e->GetCreateNode(kind == 1 || kind == 2 ? u"wp:wrapSquare" : u"wp:wrapTopAndBottom");
  }
  // Ids of drawings must differ from every drawing the document already has.
  const UString id = IntToStrU(document->NextDrawingId());
  THtXMLNode* docPr = e->GetCreateNode(u"wp:docPr");
  docPr->SetAttribute(u"id", id);
  docPr->SetAttribute(u"name", name);
  THtXMLNode* locks = e->Add(u"wp:cNvGraphicFramePr")->Add(u"a:graphicFrameLocks");
  locks->SetAttribute(u"xmlns:a", kDrawingMLMain);
  locks->SetAttribute(u"noChangeAspect", u"1");
  THtXMLNode* graphic = e->Add(u"a:graphic");
  graphic->SetAttribute(u"xmlns:a", kDrawingMLMain);
  THtXMLNode* graphicData = graphic->Add(u"a:graphicData");
  graphicData->SetAttribute(u"uri", kDrawingMLPicture);
  auto* picture = DOCXCast<TDOCXPicNode>(graphicData->Add(u"pic:pic"));
  // The node created for pic:pic must be a TDOCXPicNode to be returned.
  if (!picture) return nullptr;
  picture->SetAttribute(u"xmlns:pic", kDrawingMLPicture);

  // The wp14 elements added below need their prefix declared on the part's root.
  DeclareDrawingNamespaces(*Root());

  // The part lives under word/media, while the relationship target is media/ plus the name,
  // relative to the main part.
  const UString partName = u"word/media/" + UString(name);
  TFileCatalogItem& item = document->AddCatalogItem(partName, nullptr, true);
  item.Bytes = std::move(data);
  document->AddContentTypeDefault(partName);
  document->MainRelations->AddRelation(kImageRelationship, u"media/" + UString(name), relId);

  THtXMLNode* nv = picture->Add(u"pic:nvPicPr");
  THtXMLNode* cNvPr = nv->Add(u"pic:cNvPr");
  cNvPr->SetAttribute(u"id", id);
  cNvPr->SetAttribute(u"name", name);
  nv->Add(u"pic:cNvPicPr");
  THtXMLNode* fill = picture->Add(u"pic:blipFill");
  fill->Add(u"a:blip")->SetAttribute(u"r:embed", relId);
  fill->Add(u"a:srcRect");
  fill->Add(u"a:stretch")->Add(u"a:fillRect");
  THtXMLNode* spPr = picture->Add(u"pic:spPr");
  THtXMLNode* xfrm = spPr->Add(u"a:xfrm");
  THtXMLNode* off = xfrm->Add(u"a:off");
  off->SetAttribute(u"x", IntToStrU(RoundPx(r.Left * 9525)));
  off->SetAttribute(u"y", IntToStrU(RoundPx(r.Top * 9525)));
  THtXMLNode* ext = xfrm->Add(u"a:ext");
  ext->SetAttribute(u"cx", cx);
  ext->SetAttribute(u"cy", cy);
  THtXMLNode* geometry = spPr->Add(u"a:prstGeom");
  geometry->SetAttribute(u"prst", u"rect");
  geometry->Add(u"a:avLst");

  // Only anchors carry the wp14 relative-size elements, both set to zero percent.
  if (e->Tag() == u"wp:anchor") {
    e->Add(u"wp14:sizeRelH")->SetAttribute(u"relativeFrom", u"page");
    e->SetNode(u"wp14:sizeRelH/wp14:pctWidth", u"0");
    e->Add(u"wp14:sizeRelV")->SetAttribute(u"relativeFrom", u"page");
    e->SetNode(u"wp14:sizeRelV/wp14:pctHeight", u"0");
  }
  return picture;
}

// ---- Strokes

bool StrokeIsNone(const THtStroke& stroke) {
  // A stroke with no style, no color or zero width draws nothing, and both converters below then
  // return empty text.
  return stroke.Style == TStrokeStyle::None || stroke.Color.empty() || stroke.Width == 0;
}

UString StrokeToCSS(const THtStroke& stroke) {
  // CSS borders here are only dashed, dotted or solid, so the dash-dot styles come out solid.
  if (StrokeIsNone(stroke)) return {};
  UString css = stroke.Style == TStrokeStyle::Dashed   ? u"dashed "
                : stroke.Style == TStrokeStyle::Dotted ? u"dotted "
                                                       : u"solid ";
  return css + HtAttrEncode(stroke.Color) + u" " + OneDecimal(stroke.Width) + u"px";
}

UString StrokeToSVG(const THtStroke& stroke) {
  if (StrokeIsNone(stroke)) return {};
  UString svg = u" stroke-width=\"" + OneDecimal(stroke.Width) + u"\" stroke=\"" +
                HtAttrEncode(stroke.Color) + u"\"";
  // Solid strokes get no dash array; the dash-dot styles use the listed lengths.
  switch (stroke.Style) {
    case TStrokeStyle::Dashed: svg += u" stroke-dasharray=\"8\" "; break;
    case TStrokeStyle::Dotted: svg += u" stroke-dasharray=\"1\" "; break;
    case TStrokeStyle::DashDot: svg += u" stroke-dasharray=\"8,1,1,1\" "; break;
    case TStrokeStyle::DashDotDot: svg += u" stroke-dasharray=\"8,1,1,1,1,1\" "; break;
    default: break;
  }
  return svg;
}

// ---- TDOCXWordShapeNode: properties

const THtXMLNode* TDOCXWordShapeNode::Property(UStringView path) const {
  // Paths are given without the shape's namespace prefix, which is prepended here, so the same
  // paths serve whatever prefix the shape element has.
  return NodebyName(GetNamespacePrefix() + UString(path));
}

TRectF TDOCXWordShapeNode::ShapeRect() const {
  TRectF r;
  // Converts offset and extent from EMU to px. Without a:xfrm the rectangle is empty, and a
  // missing a:off or a:ext reads as 0.
  const THtXMLNode* xfrm = Property(u"spPr/a:xfrm");
  if (!xfrm) return r;
  const THtXMLNode* off = DOCXChildTagged(*xfrm, u"a:off");
  const THtXMLNode* ext = DOCXChildTagged(*xfrm, u"a:ext");
  r.Left = EMUToPx(IntAttribute(off, u"x"));
  r.Top = EMUToPx(IntAttribute(off, u"y"));
  r.Right = r.Left + EMUToPx(IntAttribute(ext, u"cx"));
  r.Bottom = r.Top + EMUToPx(IntAttribute(ext, u"cy"));
  return r;
}

int32_t TDOCXWordShapeNode::Rotation() const {
  const THtXMLNode* xfrm = Property(u"spPr/a:xfrm");
  // rot counts 60000ths of a degree, so 5400000 gives 90. The clamp keeps the rounded degrees
  // within int32_t.
  const int64_t rot = IntAttribute(xfrm, u"rot");
  return static_cast<int32_t>(std::llround(
      static_cast<double>(std::clamp<int64_t>(rot, -(int64_t{1} << 40), int64_t{1} << 40)) /
      60000));
}

bool TDOCXWordShapeNode::FlipHorizontal() const {
  const THtXMLNode* xfrm = Property(u"spPr/a:xfrm");
  return xfrm && xfrm->GetAttrB(u"flipH");
}

bool TDOCXWordShapeNode::FlipVertical() const {
  const THtXMLNode* xfrm = Property(u"spPr/a:xfrm");
  return xfrm && xfrm->GetAttrB(u"flipV");
}

UString TDOCXWordShapeNode::PresetGeometry() const {
  const THtXMLNode* geometry = Property(u"spPr/a:prstGeom");
  return geometry ? geometry->GetAttribute(u"prst") : UString();
}

const THtXMLNode* TDOCXWordShapeNode::CustomGeometry() const {
  return Property(u"spPr/a:custGeom");
}

// Theme style lists are 1-based: idx 1 picks child 0 of the named list under a:fmtScheme. An idx
// of 0, a missing idx or no theme part gives null.
const THtXMLNode* TDOCXWordShapeNode::ThemeStyle(UStringView list,
                                                 const THtXMLNode& reference) const {
  const TDOCXDocument* document = GetDocument();
  if (!document || !document->ThemePart) return nullptr;
  const int64_t index = IntAttribute(&reference, u"idx") - 1;
  if (index < 0) return nullptr;
  const THtXMLNode* styles =
      document->ThemePart->NodebyName(u"a:themeElements/a:fmtScheme/" + UString(list));
  return styles ? styles->Child(static_cast<size_t>(index)) : nullptr;
}

THtStroke TDOCXWordShapeNode::BorderStyle() const {
  THtStroke stroke;
  const THtXMLNode* line = Property(u"spPr/a:ln");
  // With no line or an explicit a:noFill, the stroke keeps its defaults.
  if (!line || DOCXChildTagged(*line, u"a:noFill")) return stroke;
  // A given width is at least 1 px, and no width means 1 px.
  stroke.Width = line->GetAttribute(u"w").empty()
                     ? 1.0f
                     : std::max(1.0f, static_cast<float>(EMUToPx(IntAttribute(line, u"w"))));
  auto dashed = [](const THtXMLNode& l) {
    return DOCXChildAttribute(l, u"a:prstDash", u"val") == u"dash";
  };
  if (dashed(*line)) stroke.Style = TStrokeStyle::Dashed;
  const THtXMLNode* color = DOCXChildTagged(*line, u"a:solidFill");
  // The theme's line is used only when the shape's own line has no solid fill. If that theme line
  // has a width, it replaces the shape's width without the 1 px floor.
  if (!color) {
    if (const THtXMLNode* reference = Property(u"style/a:lnRef")) {
      const THtXMLNode* themeLine = ThemeStyle(u"a:lnStyleLst", *reference);
      if (themeLine && !themeLine->GetAttribute(u"w").empty()) {
        stroke.Width = static_cast<float>(EMUToPx(IntAttribute(themeLine, u"w")));
        if (dashed(*themeLine)) stroke.Style = TStrokeStyle::Dashed;
        color = DOCXChildTagged(*themeLine, u"a:solidFill");
      }
    }
  }
  // Without a solid fill, no color is set here.
  if (color) {
    if (TDOCXDocument* document = GetDocument())
      stroke.Color = document->ResolveDrawingMLColor(*color, {}, false, false);
  }
  return stroke;
}

UString TDOCXWordShapeNode::SolidFill() const {
  // The shape's own a:noFill wins over any theme fill, and a theme fill is taken only when it is a
  // solid fill.
  if (Property(u"spPr/a:noFill")) return {};
  const THtXMLNode* fill = Property(u"spPr/a:solidFill");
  if (!fill) {
    if (const THtXMLNode* reference = Property(u"style/a:fillRef")) {
      const THtXMLNode* themeFill = ThemeStyle(u"a:fillStyleLst", *reference);
      if (themeFill && themeFill->Tag() == u"a:solidFill") fill = themeFill;
    }
  }
  TDOCXDocument* document = GetDocument();
  return fill && document ? document->ResolveDrawingMLColor(*fill, {}, false, false) : UString();
}

UString TDOCXWordShapeNode::GradientFill() const {
  // Follows the same order as SolidFill. AsHTML asks for a gradient first and falls back to
  // SolidFill.
  if (Property(u"spPr/a:noFill")) return {};
  const THtXMLNode* gradient = Property(u"spPr/a:gradFill");
  UString placeholder;
  if (!gradient) {
    if (const THtXMLNode* reference = Property(u"style/a:fillRef")) {
      // The reference's own color is resolved as a placeholder, which every stop's color
      // resolution receives.
      if (TDOCXDocument* document = GetDocument())
        placeholder = document->ResolveDrawingMLColor(*reference, {}, true, false);
      const THtXMLNode* themeFill = ThemeStyle(u"a:fillStyleLst", *reference);
      if (themeFill && themeFill->Tag() == u"a:gradFill") gradient = themeFill;
    }
  }
  return gradient ? GradientToCSS(*gradient, placeholder) : UString();
}

UString TDOCXWordShapeNode::GradientToCSS(const THtXMLNode& gradFill,
                                          const UString& placeholder) const {
  TDOCXDocument* document = GetDocument();
  const THtXMLNode* stops = DOCXChildTagged(gradFill, u"a:gsLst");
  // A gradient without stops draws nothing.
  if (!document || !stops || stops->ChildCount() == 0) return {};
  UString css;
  const THtXMLNode* path = DOCXChildTagged(gradFill, u"a:path");
  // A circle path becomes a radial gradient centered at the left and top of the fill-to rectangle,
  // given in thousandths of a percent: l="50000" gives 50%. A side not given counts as 50.
  if (path && path->GetAttribute(u"path") == u"circle") {
    css = u"radial-gradient(circle at ";
    if (const THtXMLNode* to = DOCXChildTagged(*path, u"a:fillToRect")) {
      auto percent = [&](UStringView name) {
        return to->GetAttribute(name).empty() ? int64_t{50} : IntAttribute(to, name) / 1000;
      };
      css += IntToStrU(percent(u"l")) + u"% " + IntToStrU(percent(u"t")) + u"%,";
    } else {
      css += u"center,";
    }
  } else {
    css = u"linear-gradient(";
    const THtXMLNode* linear = DOCXChildTagged(gradFill, u"a:lin");
    // Without an angle no direction is written. With one, LinearGradientAngle's degrees are
    // shifted by 90 because CSS 0deg points up: 0 becomes 90deg, and 90 is written as "to bottom".
    if (linear && !linear->GetAttribute(u"ang").empty()) {
      const int32_t angle = LinearGradientAngle(gradFill);
      css += angle == 90 ? UString(u"to bottom,") : IntToStrU(int64_t{angle} + 90) + u"deg,";
    }
  }
  // Each stop adds its color and position, with pos in thousandths of a percent: 100000 gives
  // 100%.
  for (size_t i = 0; i < stops->ChildCount(); ++i) {
    const THtXMLNode& stop = *stops->Child(i);
    css += document->ResolveDrawingMLColor(stop, placeholder, false, false) + u" " +
           IntToStrU(IntAttribute(&stop, u"pos") / 1000) + u"%,";
  }
  // The last stop's trailing comma becomes the closing parenthesis; the check above guarantees at
  // least one stop.
  css.back() = u')';
  return css;
}

const THtXMLNode* TDOCXWordShapeNode::ImageFill() const {
  return Property(u"spPr/a:blipFill/a:blip");
}

TRectF TDOCXWordShapeNode::PaddingRect() const {
  // The default padding is 5 px on each side. An inset given in EMU replaces its side, rounded:
  // 91440 gives 10.
  TRectF r{5, 5, 5, 5};
  const THtXMLNode* body = Property(u"bodyPr");
  if (!body) return r;
  auto inset = [&](UStringView name, double& side) {
    if (!body->GetAttribute(name).empty())
      side = static_cast<double>(RoundPx(EMUToPx(IntAttribute(body, name))));
  };
  inset(u"lIns", r.Left);
  inset(u"tIns", r.Top);
  inset(u"rIns", r.Right);
  inset(u"bIns", r.Bottom);
  return r;
}

TCSSWritingMode TDOCXWordShapeNode::TextDirection() const {
  // "vert" and "eaVert" give vertical right-to-left lines and "vert270" gives left-to-right;
  // anything else stays horizontal.
  const UString vertical = Value(u"wps:bodyPr/@vert");
  if (vertical == u"vert" || vertical == u"eaVert") return TCSSWritingMode::wmVerticalRL;
  if (vertical == u"vert270") return TCSSWritingMode::wmVerticalLR;
  return TCSSWritingMode::wmHorizontalTB;
}

// A shape directly inside a wpg:wgp group is placed absolutely within it.
bool TDOCXWordShapeNode::InGroup() const { return Parent() && Parent()->Tag() == u"wpg:wgp"; }

UString TDOCXWordShapeNode::BlipToHTML(const THtXMLNode& blip, int32_t width, int32_t height,
                                       const UString& style) {
  // Returns empty text when images are off, there is no main relation list, the id is unknown or
  // ChargePicture refuses the picture.
  TDOCXDocument* document = GetDocument();
  if (!document || !document->GetImages() || !document->MainRelations) return {};
  const UString& relId = blip.GetAttribute(u"r:embed");
  if (!document->MainRelations->HasId(relId)) return {};
  UString path;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  if (!document->ChargePicture(relId, path, bytes)) return {};
  // Missing bytes become a static empty vector, so a charged picture without bytes still yields
  // markup.
  static const std::vector<uint8_t> kNone;
  const std::vector<uint8_t>& data = bytes ? *bytes : kNone;
  // A zero width or height stands for the page's.
  if (width == 0) width = static_cast<int32_t>(RoundPx(document->Width));
  if (height == 0) height = static_cast<int32_t>(RoundPx(document->Height));
  // Metafiles become an absolutely positioned SVG spaced as text, instead of an img.
  if (EndsWithNoCase(path, u".emf") || EndsWithNoCase(path, u".wmf"))
    return SpacedPicture(*document->MetafileSVG(
        path, data, 0, 0, width, height, u"position: absolute;" + style, !document->GetImages()));

  // source ends the style attribute and opens src, so the caller's closing quote ends the src
  // value.
  UString source;
  // The amt of a:alphaModFix counts 100000ths, so 50000 gives opacity 0.50.
  if (const THtXMLNode* alpha = DOCXChildTagged(blip, u"a:alphaModFix");
      alpha && alpha->HasAttribute(u"amt"))
    source +=
        u"opacity:" + TwoDecimals(static_cast<double>(IntAttribute(alpha, u"amt")) / 100000) + u";";
  if (document->EmbedImages) {
    // The data URL type is the text after the last dot, uppercased: "x.png" gives image/PNG, and a
    // path with no dot gives an empty type.
    UString ext = path.substr(std::min(
        path.size(), path.rfind(u'.') == UString::npos ? path.size() : path.rfind(u'.') + 1));
    source += u"\" src=\"data:image/" + HtAttrEncode(AsciiUpperCase(ext)) + u";base64," +
              Base64Encode(data);
  } else {
    source += u"\" loading=\"lazy\" src=\"" + HtAttrEncode(document->ImagePrefix + path);
  }

  UString html;
  TRectF crop;
  // When GetSrcRect gives a crop, a clipping box of the shown size holds an img enlarged by both
  // crops and moved back by the leading ones. Crops count as percentages: width 200 cropped 10 and
  // 10 gives left -20px and width 240px.
  if (blip.Parent() && GetSrcRect(*blip.Parent(), crop)) {
    html = u"<div style=\"position:absolute;max-width:100%;max-height:100%;overflow:hidden;";
    if (width != 0) {
      html += u"width:" + IntToStrU(width) + u"px;";
      crop.Left = crop.Left * width / 100;
      crop.Right = crop.Right * width / 100;
    }
    if (height != 0) {
      html += u"height:" + IntToStrU(height) + u"px;";
      crop.Top = crop.Top * height / 100;
      crop.Bottom = crop.Bottom * height / 100;
    }
    html += u"\"><img style=\"position:relative;left:" + TwoDecimals(-crop.Left) + u"px;top:" +
            TwoDecimals(-crop.Top) + u"px;";
    if (width != 0 && height != 0)
      html += u"width:" + TwoDecimals(width + crop.Left + crop.Right) + u"px;height:" +
              TwoDecimals(height + crop.Top + crop.Bottom) + u"px;";
    else html += u"width:100%;height:100%;";
    html += source + u"\"/></div>";
  } else {
    html = u"<img style=\"position:absolute;max-width:100%;max-height:100%;";
    if (width != 0) html += u"width:" + IntToStrU(width) + u"px;";
    if (height != 0) html += u"height:" + IntToStrU(height) + u"px;";
    html += source + u"\"/>";
  }
  return html;
}

// ---- TDOCXWordShapeNode: HTML

void TDOCXWordShapeNode::AsHTML(TFastString& out) {
  // Lays the shape out as a div with its box, padding, transform and writing mode, then draws it
  // by kind. Custom and other preset geometry become SVG around the text. Ellipse and rect become
  // CSS background and border, a line becomes one SVG path, and anything else is plain content.
  const TRectF r = ShapeRect();
  int64_t x = RoundPx(r.Left), y = RoundPx(r.Top);
  const int64_t w = RoundPx(r.Width()), h = RoundPx(r.Height());
  const THtStroke stroke = BorderStyle();
  const THtXMLNode* custom = CustomGeometry();
  // A custom geometry's box moves up and left by half the stroke width.
  if (custom) {
    x -= RoundPx(stroke.Width / 2.0);
    y -= RoundPx(stroke.Width / 2.0);
  }
  out.AppendAscii("<div class=\"shape\" style=\"position:");
  // Shapes in a group are absolute within it; others are relative to where they stand.
  out.AppendAscii(InGroup() ? "absolute;" : "relative;");
  out.AppendAscii("text-align:left;left:");
  out.Append(IntToStrU(x));
  out.AppendAscii("px;top:");
  out.Append(IntToStrU(y));
  out.AppendAscii("px;");
  if (w != 0 && h != 0) {
    out.AppendAscii("width: ");
    out.Append(IntToStrU(w));
    out.AppendAscii("px; height:");
    out.Append(IntToStrU(h));
    out.AppendAscii("px;");
  }
  const TRectF padding = PaddingRect();
  out.AppendAscii("padding:");
  const double sides[] = {padding.Top, padding.Right, padding.Bottom, padding.Left};
  for (size_t i = 0; i < 4; ++i) {
    out.Append(Whole(sides[i]));
    out.AppendAscii(i == 3 ? "px;" : "px ");
  }
  THtMatrixData matrix;
  // The flips set the matrix's axis signs before Classify, and the rotation in whole degrees is
  // applied after.
  if (FlipHorizontal()) matrix.a = -1;
  if (FlipVertical()) matrix.d = -1;
  matrix.Classify();
  if (const int32_t rotation = Rotation(); rotation != 0) matrix.Rotation(rotation);
  if (!matrix.IsIdentity()) {
    out.AppendAscii("transform:");
    out.Append(matrix.SVGTransform(true));
    out.AppendAscii(";");
  }
  // These values override bold, italic and underline inherited from the enclosing text.
  out.AppendAscii("font-weight:normal;font-style:normal;text-decoration:none;");
  switch (TextDirection()) {
    case TCSSWritingMode::wmVerticalRL: out.AppendAscii("writing-mode:vertical-rl;"); break;
    case TCSSWritingMode::wmVerticalLR: out.AppendAscii("writing-mode:vertical-lr;"); break;
    default: break;
  }
  // A gradient wins over a solid fill.
  UString fill = GradientFill();
  if (fill.empty()) fill = SolidFill();

  // The children are rendered first because the geometry's SVG embeds their HTML.
  TFastString inner(0);
  TDOCXNode::AsHTML(inner);
  UString content = inner.Take();

  // The geometry's SVG carries the text box inside it; a geometry that cannot be drawn leaves
  // the text box on its own, so its text is never lost.
  auto drawGeometry = [&](const THtXMLNode* customGeometry, UString preset) {
    TShapeGeometryArgs args;
    args.CustomGeometry = customGeometry;
    args.PresetName = std::move(preset);
    args.AdjustValues = customGeometry ? nullptr : Property(u"spPr/a:prstGeom/a:avLst");
    args.Rect = TRectF{0, 0, static_cast<double>(w), static_cast<double>(h)};
    args.Fill = fill;
    args.Stroke = stroke.Color;
    args.StrokeWidth = OneDecimal(stroke.Width) + u"px";
    args.InnerHTML = content;
    args.Dash = stroke.Style == TStrokeStyle::None ? 0 : static_cast<uint8_t>(stroke.Style);
    TDOCXDocument* document = GetDocument();
    // The document's pattern counter is passed in and written back, so pattern numbering continues
    // from shape to shape.
    int32_t patterns = document ? document->PatternCounter : 0;
    const auto svg = DrawShapeGeometry(args, patterns);
    if (document) document->PatternCounter = patterns;
    // Without an SVG the content is written on its own.
    out.Append(svg ? svg->SVG : content);
  };

  const UString preset = PresetGeometry();
  if (custom) {
    out.AppendAscii("\">");
    drawGeometry(custom, {});
  } else if (preset == u"ellipse" || preset == u"rect") {
    // Ellipses and rectangles need no SVG, only background, border and, for an ellipse, a 50%
    // radius with clipping. An image fill is drawn at the shape's size before the text.
    if (!fill.empty()) {
      out.AppendAscii("background:");
      out.Append(HtAttrEncode(fill));
      out.AppendAscii(";");
    }
    if (!StrokeIsNone(stroke)) {
      out.AppendAscii("border:");
      out.Append(StrokeToCSS(stroke));
      out.AppendAscii(";");
    }
    if (preset == u"ellipse") out.AppendAscii("border-radius:50%;overflow:hidden;");
    out.AppendAscii("\">");
    if (const THtXMLNode* image = ImageFill())
      out.Append(BlipToHTML(*image, static_cast<int32_t>(w), static_cast<int32_t>(h), {}));
    out.Append(content);
  } else if (preset == u"line") {
    // A line is one path from the top-left corner across the shape's width and height; flips come
    // from the transform written above.
    out.AppendAscii("\"><svg style=\"position:absolute\"><path ");
    out.Append(StrokeToSVG(stroke));
    out.AppendAscii(" d=\"M0 0 l ");
    out.Append(IntToStrU(w));
    out.AppendAscii(" ");
    out.Append(IntToStrU(h));
    out.AppendAscii("\"/></svg>");
    out.Append(content);
  } else if (!preset.empty()) {
    out.AppendAscii("\">");
    drawGeometry(nullptr, preset);
  } else {
    // Without any geometry, only the content is written.
    out.AppendAscii("\">\r\n");
    out.Append(content);
  }
  out.AppendAscii("</div>\r\n");
}

void TDOCXWordShapeNode::AsWalk(TDOCXWalkWriter& out) {
  // Makes the same branch choice as AsHTML so the walk sees the same structure. The pattern count
  // starts at 0 here and is discarded.
  out.Open(u"div", u"shape");
  const UString preset = PresetGeometry();
  const THtXMLNode* custom = CustomGeometry();
  if (custom ||
      (!preset.empty() && preset != u"ellipse" && preset != u"rect" && preset != u"line")) {
    // The geometry's svg holds the text box, or an empty cell in its place; a geometry that
    // cannot be drawn leaves the text box on its own.
    const TRectF r = ShapeRect();
    TShapeGeometryArgs args;
    args.CustomGeometry = custom;
    if (!custom) {
      args.PresetName = preset;
      args.AdjustValues = Property(u"spPr/a:prstGeom/a:avLst");
    }
    args.Rect = TRectF{0, 0, static_cast<double>(RoundPx(r.Width())),
                       static_cast<double>(RoundPx(r.Height()))};
    int32_t patterns = 0;
    if (!DrawShapeGeometry(args, patterns)) {
      TDOCXNode::AsWalk(out);
    } else {
      // The text box goes into the drawing; a box that writes nothing shows a blank cell.
      out.Open(u"svg", u"oo-shape");
      out.Open(u"foreignobject");
      const int64_t before = out.Written();
      TDOCXNode::AsWalk(out);
      // An unchanged Written() means the children wrote nothing, so a no-break space fills the
      // foreign object.
      if (out.Written() == before) {
        out.Open(u"div");
        out.Text(u"\u00A0");
        out.Close();
      }
      out.Close();
      out.Close();
    }
  } else {
    if (preset == u"ellipse" || preset == u"rect") {
      // An image fill of an ellipse or rect goes through the same BlipToHTML markup as in AsHTML.
      if (const THtXMLNode* image = ImageFill()) {
        const TRectF r = ShapeRect();
        const UString picture = BlipToHTML(*image, static_cast<int32_t>(RoundPx(r.Width())),
                                           static_cast<int32_t>(RoundPx(r.Height())), {});
        if (!picture.empty()) WriteSVGAsWalkInput(picture, out);
      }
    } else if (preset == u"line") {
      // A line is written as an empty path inside an svg.
      out.Open(u"svg");
      out.Empty(u"path");
      out.Close();
    } else {
      out.EncodedText(u"\r\n");
    }
    TDOCXNode::AsWalk(out);
  }
  out.Close();
  out.EncodedText(u"\r\n");
}

// ---- TDOCXPicNode

UString TDOCXPicNode::BlipId() const { return Value(u"pic:blipFill/a:blip/@r:embed"); }

TRectF TDOCXPicNode::CropRect() const {
  TRectF crop;
  // The srcRect sides are thousandths of a percent, so l="25000" gives 25.
  const THtXMLNode* source = NodebyName(u"pic:blipFill/a:srcRect");
  if (!source) return crop;
  crop.Left = static_cast<double>(IntAttribute(source, u"l")) / 1000;
  crop.Top = static_cast<double>(IntAttribute(source, u"t")) / 1000;
  crop.Right = static_cast<double>(IntAttribute(source, u"r")) / 1000;
  crop.Bottom = static_cast<double>(IntAttribute(source, u"b")) / 1000;
  return crop;
}

UString TDOCXPicNode::MetafilePicture() {
  TDOCXDocument* document = GetDocument();
  UString partPath;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  // Returns empty text without a document, when the charge is refused or when there are no bytes.
  if (!document || !document->ChargePicture(BlipId(), partPath, bytes) || !bytes) return {};
  const TRectF r = ShapeRect();
  // Pixel values are clamped to the int32_t range that MetafileSVG takes.
  const auto px = [](double v) {
    return static_cast<int32_t>(std::clamp<int64_t>(RoundPx(v), INT32_MIN, INT32_MAX));
  };
  return SpacedPicture(*document->MetafileSVG(partPath, *bytes, px(r.Left), px(r.Top),
                                              px(r.Width()), px(r.Height()), {},
                                              !document->GetImages()));
}

void TDOCXPicNode::AsHTML(TFastString& out) {
  TDOCXDocument* document = GetDocument();
  const TRectF r = ShapeRect();
  int64_t x = RoundPx(r.Left), y = RoundPx(r.Top), w = RoundPx(r.Width()), h = RoundPx(r.Height());
  const THtStroke stroke = BorderStyle();
  const UString relId = BlipId();
  const UString path = document ? document->RelationPath(relId) : UString();

  // Metafiles are written as their SVG alone, with no border, crop or transform.
  if (EndsWithNoCase(path, u".emf") || EndsWithNoCase(path, u".wmf")) {
    out.Append(MetafilePicture());
    return;
  }

  const TRectF c = CropRect();
  const bool clipped = c.Left != 0 || c.Top != 0 || c.Right != 0 || c.Bottom != 0;
  // A cropped picture sits in a clipping box of its shown size. The img is enlarged to the whole
  // picture and shifted back by the leading crop.
  if (clipped) {
    out.AppendAscii(
        "<div style=\"position:absolute;max-width:100%;max-height:100%;overflow:hidden;");
    double left = 0, top = 0;
    // The crop is a share of the uncropped picture: the shown part is widened back to it.
    auto uncrop = [](int64_t& size, double& first, double last) {
      // For size 200 cropped 25 and 25: shown is 50, whole is 400, first and last become 100 px
      // each, and size becomes 400. When nothing is shown, the size itself counts as whole.
      const double shown = 100 - first - last;
      const double whole =
          shown == 0 ? static_cast<double>(size) : static_cast<double>(size) * 100 / shown;
      first = first * whole / 100;
      last = last * whole / 100;
      size += RoundPx(first + last);
    };
    if (w != 0) {
      out.AppendAscii("width:");
      out.Append(IntToStrU(w));
      out.AppendAscii("px;");
      left = c.Left;
      uncrop(w, left, c.Right);
    }
    if (h != 0) {
      out.AppendAscii("height:");
      out.Append(IntToStrU(h));
      out.AppendAscii("px;");
      top = c.Top;
      uncrop(h, top, c.Bottom);
    }
    out.AppendAscii("\">");
    // Continuing that example, x moves back by 100 so the shown part lines up with the box.
    x -= RoundPx(left);
    y -= RoundPx(top);
  }
  const int32_t rotation = Rotation();
  // Rotated pictures are positioned absolutely.
  out.AppendAscii(rotation != 0 ? "<img style=\"position: absolute;"
                                : "<img style=\"position: relative;");
  out.AppendAscii("left: ");
  out.Append(IntToStrU(x));
  out.AppendAscii("px; top: ");
  out.Append(IntToStrU(y));
  out.AppendAscii("px; width: ");
  out.Append(IntToStrU(w));
  out.AppendAscii("px; height:");
  out.Append(IntToStrU(h));
  out.AppendAscii("px;");
  const bool flipH = FlipHorizontal(), flipV = FlipVertical();
  // A flip takes precedence, and the rotation is then not written.
  if (flipH && flipV) {
    out.AppendAscii("transform: scale(-1, -1);");
  } else if (flipH) {
    out.AppendAscii("transform: scale(-1, 1);");
  } else if (flipV) {
    out.AppendAscii("transform: scale(1, -1);");
  } else if (std::abs(rotation - 270) <= 1 || std::abs(rotation + 90) <= 1) {
    // Within a degree of 270 or -90, the picture turns about its top-left corner between two
    // translations. With w 200 and h 100 this gives translate(50px, 100px) rotate(270deg)
    // translate(-100px, -50px).
    out.AppendAscii("transform-origin: 0 0; transform: translate(");
    out.Append(Whole(h / 2.0));
    out.AppendAscii("px, ");
    out.Append(Whole(w / 2.0));
    out.AppendAscii("px) rotate(");
    out.Append(IntToStrU(rotation));
    out.AppendAscii("deg) translate(");
    out.Append(Whole(-w / 2.0));
    out.AppendAscii("px, ");
    out.Append(Whole(-h / 2.0));
    out.AppendAscii("px);");
  } else if (rotation != 0) {
    out.AppendAscii("transform: rotate(");
    out.Append(IntToStrU(rotation));
    out.AppendAscii("deg);transform-origin: 50% 50%;");
  }
  if (!StrokeIsNone(stroke)) {
    out.AppendAscii("border: ");
    out.Append(StrokeToCSS(stroke));
    out.AppendAscii(";");
  }
  out.AppendAscii("\" loading=\"lazy\" src=\"");
  // Embedded pictures go in as base64 under a generic bitmap type; otherwise src is ImagePrefix
  // plus the part path. Without a document, src stays empty.
  if (document && document->EmbedImages) {
    UString unused;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    out.AppendAscii("data:image/bitmap;base64,");
    if (document->ChargePicture(relId, unused, bytes) && bytes) out.Append(Base64Encode(*bytes));
  } else if (document) {
    out.Append(HtAttrEncode(document->ImagePrefix + path));
  }
  out.AppendAscii("\"/>");
  if (clipped) out.AppendAscii("</div>");
}

void TDOCXPicNode::AsWalk(TDOCXWalkWriter& out) {
  // What AsHTML writes, and charges, without the picture's look: a metafile's drawing (its text),
  // else an img, clipped in a box of its own.
  TDOCXDocument* document = GetDocument();
  const UString relId = BlipId();
  const UString path = document ? document->RelationPath(relId) : UString();
  if (EndsWithNoCase(path, u".emf") || EndsWithNoCase(path, u".wmf")) {
    WriteSVGAsWalkInput(MetafilePicture(), out);
    return;
  }
  const TRectF c = CropRect();
  const bool clipped = c.Left != 0 || c.Top != 0 || c.Right != 0 || c.Bottom != 0;
  if (clipped) out.Open(u"div");
  out.Empty(u"img");
  if (document && document->EmbedImages) {
    UString unused;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    document->ChargePicture(relId, unused, bytes);
  }
  if (clipped) out.Close();
}

// ---- TDOCXShapeGroupNode

bool TDOCXShapeGroupNode::TooDeep() const {
  // Counts only group ancestors, not this node itself. The group renders only while fewer than
  // kMaxDepth groups enclose it.
  int32_t depth = 0;
  for (const THtXMLNode* n = Parent(); n; n = n->Parent())
    if (DOCXCast<TDOCXShapeGroupNode>(n) && ++depth >= kMaxDepth) return true;
  return false;
}

void TDOCXShapeGroupNode::AsHTML(TFastString& out) {
  // A group that is too deep writes nothing, here and in AsWalk and AsText alike.
  if (!TooDeep()) TDOCXNode::AsHTML(out);
}

void TDOCXShapeGroupNode::AsWalk(TDOCXWalkWriter& out) {
  if (!TooDeep()) TDOCXNode::AsWalk(out);
}

void TDOCXShapeGroupNode::AsText(TFastString& out) {
  if (!TooDeep()) TDOCXNode::AsText(out);
}
