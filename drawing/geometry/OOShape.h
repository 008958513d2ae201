// DrawingML shape geometry: a preset definition or a custom geometry (`a:custGeom`) evaluated for
// one box (adjust values, guides and their formulas, the text rectangle, the path list) and
// written as one inline SVG element with fill, outline, dash pattern, an optional gradient or
// picture pattern, and a foreignObject over the text rectangle for the shape's text. The PPTX
// shapes, the OfficeArt shapes of the binary readers and the DOCX drawing shapes draw through it;
// the geometry carries no text of its own.
//
// Geometry from documents is untrusted: guides are evaluated at most once per ToSVG, a guide that
// refers back to itself (directly or through others) counts as 0, references nest at most
// kMaxGuideDepth deep, and values that are not finite count as 0, so no input costs more than
// time linear in its size.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Matrix.h"
#include "platform/UString.h"

class THtXMLNode;

struct TOOFormulaValue {
  UString Name;
  UString Formula;
  double Value = 0;
};

class TOOShape {
 public:
  // Guide references nested deeper than this count as 0.
  static constexpr int kMaxGuideDepth = 64;

  // Parses the XML text of one geometry element: a preset definition ("roundRect", looked up
  // with no element prefix) or an `a:custGeom` element (prefix "a:"). Raises EHtXML for text that
  // is not well-formed.
  TOOShape(UStringView geometryXML, UStringView prefix);
  // Draws a parsed geometry without copying it, such as a definition of the preset library; the
  // caller keeps `geometry` alive and unchanged while the shape is used.
  TOOShape(const THtXMLNode& geometry, UStringView prefix);
  ~TOOShape();
  TOOShape(const TOOShape&) = delete;
  TOOShape& operator=(const TOOShape&) = delete;

  // The shape's own `a:avLst` (not owned; may be null): its `a:gd` guides replace the
  // definition's adjust values.
  const THtXMLNode* AdjustValues = nullptr;

  // Adds a guide or replaces its value and formula; a guide whose name starts with "adj" keeps
  // the value it has, so adjust values set before ToSVG win over the definition's defaults.
  void SetGuide(const UString& name, double value, const UString& formula = {});

  // The value of one guide formula ("*/ w adj1 100000") with the guides as they stand: after
  // SetGuide, or as the last ToSVG left them. Raises EHtOfficeException "Unknown formula <op>"
  // for an operator DrawingML does not define.
  double Evaluate(UStringView formula);

  // Evaluates the geometry for `rect` (pixels; normally (0, 0, width, height)) and writes it:
  // "<svg style=... class="oo-shape" shape-type=... shape-fill=... shape-stroke=... width height>",
  // the definitions of a gradient or picture fill, one path element per geometry path, the
  // foreignObject with `innerHTML` (an empty centred cell when it is empty) and "</svg>".
  // `fill` is a CSS colour, SVG gradient markup (starting with "<", with an id), a picture
  // reference (`fillIsPicture`, or text starting with "data:" or "."; `counter` grows by one and
  // numbers its pattern) or empty. `crop` is the picture crop in 1000ths of a percent. `dash`: 0
  // solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot. Raises EHtOfficeException for an unknown
  // formula operator; the caller drops that one geometry.
  UString ToSVG(const TRectF& rect, const UString& fill, const UString& stroke,
                const UString& strokeWidth, int32_t& counter, const TRectF& crop,
                const UString& style, const UString& innerHTML, uint8_t dash,
                bool fillIsPicture = false);

  // The text rectangle in pixels after ToSVG: the geometry's `rect`, else the box.
  TRectF TextRect;

  // The geometry element's tag: the preset's name, or "a:custGeom".
  const UString& ShapeType() const;

 private:
  double OperandValue(UStringView token);
  double GuideOnDemand(const THtXMLNode& guide);
  const THtXMLNode* FindGeometryGuide(UStringView name);
  void SetBuiltInGuides();
  void EvaluateGuideList(const THtXMLNode* list);
  double Coordinate(const THtXMLNode& node, UStringView attribute);

  // ---- The steps of ToSVG.
  // The fill as the paths name it (a colour, "url(#...)" or empty), and the gradient markup or
  // picture source it refers to.
  struct TFill {
    UString Value, Gradient, Picture;
  };
  TFill SortFill(const UString& fill, bool fillIsPicture, int32_t& counter);
  void WriteOpening(UString& out, const UString& style, const UString& fill,
                    const UString& stroke) const;
  // The gradient or picture pattern; a gradient's id becomes the fill's value.
  void WriteFillDefinitions(UString& out, TFill& paint, int32_t counter, const TRectF& crop) const;
  // The built-in guides for the box (Width and Height turn to EMU), then adjust values and guides.
  void EvaluateGuides();
  void WritePath(UString& out, const THtXMLNode& path, const UString& fill, const UString& stroke,
                 const UString& strokeWidth, uint8_t dash);
  UString PathData(const THtXMLNode& path);
  // One arcTo from `current` as one or two SVG arcs; `current` moves to its end. False for an
  // arc too small to draw.
  struct TArc {
    double Rx = 0, Ry = 0;
    bool Sweep = false;
    int Count = 0;
    TPointF Ends[2];
    bool Large[2] = {};
  };
  bool ArcGeometry(const THtXMLNode& step, TPointF& current, TArc& arc);
  void WriteTextArea(UString& out, const UString& innerHTML) const;

  std::unique_ptr<THtXMLNode> FOwned;
  const THtXMLNode* Node = nullptr;
  UString Prefix;
  double Width = 0;
  double Height = 0;
  double ScaleX = 1;
  double ScaleY = 1;
  TRectF Rect;
  std::unordered_map<UString, TOOFormulaValue> Guides;

  // Guides of the geometry evaluated by reference during one ToSVG: their values, the ones being
  // evaluated, and the geometry's guides by name (first of gdLst, then of avLst).
  std::unordered_map<const THtXMLNode*, double> FOnDemand;
  std::vector<const THtXMLNode*> FInProgress;
  std::unordered_map<UString, const THtXMLNode*> FGuideIndex;
  bool FGuideIndexBuilt = false;
};
