// VML drawings of a WordprocessingML document (inside `w:pict`, often the fallback of a DrawingML
// object): groups, rectangles, rounded rectangles, lines and general shapes become absolutely
// positioned divs whose CSS comes from the VML style attribute, the group coordinate systems and
// the fill and stroke attributes. A text box inside a shape is rendered by the ordinary paragraph
// nodes inside the shape's div, so its text reaches the output once; WordArt becomes an inline
// SVG text, and image data an img or, for metafiles, the metafile converter's SVG (with its text).
// Other VML elements (v:oval, v:fill, v:textbox, ...) write only their children.
#pragma once

#include <cstdint>

#include "docconv/docx/DOCXNode.h"
#include "platform/CSSStyleSet.h"
#include "platform/Matrix.h"

// Defined in docconv/base/ShapeAnchors.h; declared here so that the drawing headers can share them.
enum class TShapeHPositionAnchor : uint8_t;
enum class TShapeVPositionAnchor : uint8_t;

// A VML value in 65536ths when it ends in "f" ("10923f"), else a decimal number ("." whatever the
// locale). False for anything else; `value` is then 0.
bool VMLFraction(UStringView text, double& value);
// Pixels of a VML length: points when it ends in "pt", else the number it starts with ("10px"
// gives 10, a text without one 0).
double VMLLength(UStringView text);

class TDOCXVMLNode : public TDOCXNode {
 public:
  // Groups nested deeper than this write their content without a box of their own.
  static constexpr int kMaxGroupDepth = 64;

  // Rebuilt by PrepareStyle at each rendering.
  TCSSStyleSet Style;
  // Element coordinates to pixels of the div that holds the element's children: its own
  // coordsize/coordorigin mapping within the parent group's. The identity until PrepareStyle.
  THtMatrixData Transform;

  // The wrap element's anchory/anchorx, else mso-position-vertical/-horizontal of Style.
  TShapeVPositionAnchor VerticalAnchor() const;
  TShapeHPositionAnchor HorizontalAnchor() const;
  // Fills Style and Transform from the element's attributes and its parent group.
  void PrepareStyle();
  // The box WriteBox writes around the children, without its style.
  void AsWalk(TDOCXWalkWriter& out) override;

 protected:
  // `<div style="` + prefix + Style + `">` + children + `</div>`, the style encoded for an
  // attribute (it holds the document's values).
  void WriteBox(TFastString& out, UStringView prefix);
};

// `w:pict`: its children only, in the identity transform.
class TDOCXPictNode : public TDOCXVMLNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};

class TDOCXVGroupNode : public TDOCXVMLNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};

class TDOCXRectNode : public TDOCXVMLNode {
 public:
  void AsHTML(TFastString& out) override;
};

// A rectangle with corners rounded by its arcsize (a fraction of the shorter side).
class TDOCXRoundRectNode : public TDOCXVMLNode {
 public:
  void AsHTML(TFastString& out) override;
};

// A line drawn as the top border of a box from its start point, as wide as its horizontal extent.
class TDOCXLineNode : public TDOCXVMLNode {
 public:
  void AsHTML(TFastString& out) override;
};

// A general shape; one holding WordArt shows its fill as the text colour.
class TDOCXVShapeNode : public TDOCXVMLNode {
 public:
  void AsHTML(TFastString& out) override;
};

// `v:textpath`: WordArt text as an inline SVG text.
class TDOCXVTextPath : public TDOCXVMLNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};

// `v:imagedata`: an img, or the SVG of a metafile (drawn only when the document shows pictures).
class TDOCXVImageNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};
