// DrawingML content of a WordprocessingML document. `w:drawing` places its object in the flowing
// page as one positioned div: inline objects as inline blocks, floating ones (`wp:anchor`) as
// floats, absolute boxes or boxes anchored at the page bottom, from their wrapping, anchors,
// alignment and offsets. Inside it, word-processing shapes (`wps:wsp`) become divs of class
// "shape" with their box, insets, transform, fill and outline, drawn through the shape geometry
// hook when they are neither rectangles nor ellipses, their text box inside; pictures (`pic:pic`)
// become img elements, or SVG for metafiles so that the text a metafile draws is kept. The
// writer builds inline and anchored pictures with the same class.
#pragma once

#include <cstdint>
#include <vector>

#include "docconv/base/ShapeAnchors.h"
#include "docconv/docx/DOCXNode.h"
#include "platform/Matrix.h"

class TDOCXPicNode;

enum class TDOCXPositionAlign : uint8_t {
  paCenter,
  paInside,
  paLeft,
  paOutside,
  paRight,
  paBottom,
  paTop
};

// `w:drawing`. Every query reads the XML below the node again.
class TDOCXDrawingNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;

  bool IsInline() const { return DOCXChildTagged(*this, u"wp:inline") != nullptr; }
  bool Floating() const { return !IsInline(); }
  TShapeHPositionAnchor HPositionAnchor() const;
  TShapeVPositionAnchor VPositionAnchor() const;
  TDOCXPositionAlign HPositionAlign() const;
  bool FixedHorizontalPosition() const;
  bool FixedVerticalPosition() const;
  // 0 no wrapping, 1 text on the left only, 2 on the right only, 3 on both sides, 4 top and bottom.
  int32_t WrapType() const;
  bool FloatLeft() const;
  bool FloatRight() const;
  bool FloatBottom() const;
  // 2 right, else 1 left, else 3 bottom, else 0.
  int32_t FloatKind() const;
  // Position and size in pixels.
  TRectF ShapeRect() const;
  // The distances from the text plus the effect extents, in pixels.
  TRectF MarginRect() const;

  // ---- Writing.
  // A `wp:inline`, or a `wp:anchor` with the attributes Word writes and a zero simple position.
  void SetInline(bool isInline);
  // Kind 0 anchors at the page's top left corner, 1 aligns left and 2 right at the line; nothing
  // for an inline drawing or another kind.
  void SetPosition(int32_t kind);
  // Kinds 1, 2 and 3 wrap text on the left, the right or both sides of a square.
  void SetWrap(int32_t kind);
  // The picture's part, content type and relationship added to the document, and its markup to
  // the drawing over the rectangle `r` (pixels); returns the `pic:pic` element.
  TDOCXPicNode* AddPicture(UStringView name, std::vector<uint8_t> data, const TRectF& r);

 private:
  const THtXMLNode* Anchor() const { return DOCXChildTagged(*this, u"wp:anchor"); }
  // `wp:positionH` or `wp:positionV` of the anchor, else of its alternate content's fallback.
  const THtXMLNode* Position(UStringView tag) const;
};

// The outline of a shape.
enum class TStrokeStyle : uint8_t { Solid, Dashed, Dotted, DashDot, DashDotDot, None };
struct THtStroke {
  float Width = 0;  // pixels; 0 is no line
  TStrokeStyle Style = TStrokeStyle::Solid;
  UString Color;  // CSS colour; empty is no line
};
bool StrokeIsNone(const THtStroke& stroke);
// "solid #ff0000 1.5px"; empty for no line.
UString StrokeToCSS(const THtStroke& stroke);
// The stroke attributes of an SVG path; empty for no line.
UString StrokeToSVG(const THtStroke& stroke);

enum class TCSSWritingMode : uint8_t { wmHorizontalTB, wmVerticalRL, wmVerticalLR };

// `wps:wsp`, and the base of pictures: every property path starts with GetNamespacePrefix.
class TDOCXWordShapeNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  // The shape's box, the geometry's svg around its text box when AsHTML draws one, and the text
  // box; of a picture fill only what a metafile's picture draws as text.
  void AsWalk(TDOCXWalkWriter& out) override;
  virtual UString GetNamespacePrefix() const { return u"wps:"; }

  TRectF ShapeRect() const;
  // Degrees, rounded.
  int32_t Rotation() const;
  bool FlipHorizontal() const;
  bool FlipVertical() const;
  UString PresetGeometry() const;
  const THtXMLNode* CustomGeometry() const;
  THtStroke BorderStyle() const;
  UString SolidFill() const;
  UString GradientFill() const;
  const THtXMLNode* ImageFill() const;
  // The text insets in pixels: 5 on each side unless the body properties say otherwise.
  TRectF PaddingRect() const;
  TCSSWritingMode TextDirection() const;
  bool InGroup() const;

  // A gradient fill as a CSS gradient; `placeholder` stands for "phClr". Empty for a gradient
  // without stops.
  UString GradientToCSS(const THtXMLNode& gradFill, const UString& placeholder) const;
  // A picture fill as an img (or a metafile's SVG) of the given size; empty with pictures off or
  // for a relationship the document does not have.
  UString BlipToHTML(const THtXMLNode& blip, int32_t width, int32_t height, const UString& style);

 protected:
  const THtXMLNode* Property(UStringView path) const;
  // The `idx` - 1'th child of a theme format list ("a:fillStyleLst"), or null.
  const THtXMLNode* ThemeStyle(UStringView list, const THtXMLNode& reference) const;
};

// `pic:pic`.
class TDOCXPicNode : public TDOCXWordShapeNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  UString GetNamespacePrefix() const override { return u"pic:"; }
  UString BlipId() const;
  // Left, top, right and bottom crop in percent.
  TRectF CropRect() const;

 private:
  // A metafile picture's SVG with blanks around it, charged to the document's picture budget;
  // empty past that budget.
  UString MetafilePicture();
};

// `wpg:wgp` and `wpg:grpSp`: a group's members are drawn inside it. Groups nested deeper than
// kMaxDepth draw nothing further.
class TDOCXShapeGroupNode : public TDOCXNode {
 public:
  static constexpr int32_t kMaxDepth = 64;
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  void AsText(TFastString& out) override;

 private:
  bool TooDeep() const;
};
