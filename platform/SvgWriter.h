// Stroke descriptions for the SVG that readers write for painted paths: the same pen as SVG
// presentation attributes (for an element) or as CSS declarations (for a shared class). Numbers
// carry at most two decimals; colours are written by the CSS colour writer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CSSColor.h"
#include "platform/UString.h"

// Dash kinds of the PDF graphics state: 0 solid, 1 even dash, 3 uneven dash.
class THtSVGWriter {
 public:
  // stroke="#rrggbb" stroke-width="w", plus stroke-dasharray="a,b,..." when the dash kind is not 0
  // and there are dash values. No fill: the element states its own.
  static UString StrokeStyle(TColor32 color, double width, uint8_t dashKind,
                             const std::vector<float>& dashArray);
  // The same pen as declarations: "fill:none;stroke:#rrggbb;stroke-width:w" plus
  // ";stroke-dasharray:a,b". "fill:none" is part of it because a class-styled path element names
  // no fill of its own and SVG would otherwise fill it black.
  static UString StrokeStyleCSS(TColor32 color, double width, uint8_t dashKind,
                                const std::vector<float>& dashArray);
};
