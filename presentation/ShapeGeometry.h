// The outline of a shape's preset or custom geometry as SVG, and the rectangle its text goes in.
// The shape writer asks DrawShapeGeometry; a geometry it cannot draw gives no answer, and the
// shape is then written as a plain box with its text over the whole box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/UString.h"
#include "platform/XMLNode.h"

struct TShapeGeometryRequest {
  // The a:custGeom element, or null for a preset.
  const THtXMLNode* CustomGeometry = nullptr;
  // The preset's name (a:prstGeom's prst) and its a:avLst, when any.
  UString Preset;
  const THtXMLNode* Adjustments = nullptr;
  float Width = 0, Height = 0;
  UString Fill, Stroke, StrokeWidth;
  int32_t* PictureCounter = nullptr;
  std::array<float, 4> Crop{};
  int32_t DashKind = 0;
};

struct TShapeGeometry {
  UString SVG;
  // Where the text box goes, in pixels of the shape's box.
  float TextLeft = 0, TextTop = 0, TextRight = 0, TextBottom = 0;
};

// No geometry is drawn yet: every request gives no answer.
std::optional<TShapeGeometry> DrawShapeGeometry(const TShapeGeometryRequest& request);
