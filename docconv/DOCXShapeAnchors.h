// What a floating drawing of a WordprocessingML document is positioned against, horizontally and
// vertically: the page, its margins, the column or paragraph that holds the anchor, and so on.
// Both drawing kinds read them: DrawingML anchors from `wp:positionH/V`, VML shapes from their
// wrap element or their style.
#pragma once

#include <cstdint>

enum class TShapeHPositionAnchor : uint8_t {
  Character,
  Column,
  InsideMargin,
  LeftMargin,
  Margin,
  OutsizeMargin,
  Page,
  RightMargin
};

enum class TShapeVPositionAnchor : uint8_t {
  BottomMargin,
  InsideMargin,
  Line,
  Margin,
  OutsizeMargin,
  Page,
  Paragraph,
  TopMargin
};
