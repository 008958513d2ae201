// What a floating drawing of a Word document is positioned against, horizontally and vertically:
// the page, its margins, the column or paragraph that holds the anchor, and so on. The DOCX
// drawings read them (DrawingML anchors from `wp:positionH/V`, VML shapes from their wrap element
// or their style), and so do the OfficeArt shapes of the Word binary reader.
#pragma once

#include <cstdint>

enum class TShapeHPositionAnchor : uint8_t {
  haCharacter,
  haColumn,
  haInsideMargin,
  haLeftMargin,
  haMargin,
  haOutsizeMargin,
  haPage,
  haRightMargin
};
enum class TShapeVPositionAnchor : uint8_t {
  vaBottomMargin,
  vaInsideMargin,
  vaLine,
  vaMargin,
  vaOutsizeMargin,
  vaPage,
  vaParagraph,
  vaTopMargin
};
