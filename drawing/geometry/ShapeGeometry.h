// Shape geometry as the readers ask for it: a DrawingML preset or custom geometry drawn as one
// inline SVG element over a box, with the text rectangle the geometry defines
// (DrawShapeGeometry in OOShapeLibrary.h).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Matrix.h"
#include "platform/UString.h"

class THtXMLNode;

struct TShapeGeometryArgs {
  // A custom geometry element (`a:custGeom`), or null for a preset.
  const THtXMLNode* CustomGeometry = nullptr;
  // The preset's name ("roundRect"), matched exactly, when CustomGeometry is null.
  UString PresetName;
  // The shape's own `a:avLst`, whose guides replace the preset's adjust values; may be null.
  const THtXMLNode* AdjustValues = nullptr;
  // The box in pixels, normally (0, 0, width, height).
  TRectF Rect;
  // A CSS colour, SVG gradient markup (starting with "<", with an id), a picture reference
  // (FillIsPicture, or text starting with "data:" or "."), or empty for no fill.
  UString Fill;
  bool FillIsPicture = false;
  // Outline colour (empty: none) and width as written ("1px").
  UString Stroke;
  UString StrokeWidth;
  // Picture crop (left, top, right, bottom) in 1000ths of a percent.
  TRectF Crop;
  // The svg element's style, and the HTML placed over the text rectangle (empty: an empty
  // centred cell).
  UString Style;
  UString InnerHTML;
  // 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot.
  uint8_t Dash = 0;
};

struct TShapeGeometrySVG {
  UString SVG;
  // The geometry's text rectangle in pixels (the box when the geometry defines none).
  TRectF TextRect;
};
