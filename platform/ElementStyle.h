// The computed style of one HTML element, as the DOCX writer reads it when it turns parsed HTML
// into WordprocessingML: box (display, position, float, size, margins, paddings, borders),
// colours, font, alignment and list style. It is computed from a small built-in user-agent sheet
// for the tag, the element's own declarations and the parent's computed style; there is no
// selector matching and no layout, so percentages of the containing block resolve to 0 px.
#pragma once

#include <cstdint>

#include "platform/CSSColor.h"
#include "platform/CSSStyleSet.h"
#include "platform/Measure.h"
#include "platform/UString.h"

enum class TDisplay : uint8_t {
  Inline,
  Block,
  InlineBlock,
  ListItem,
  Flex,
  InlineFlex,
  Table,
  InlineTable,
  TableRowGroup,
  TableHeaderGroup,
  TableFooterGroup,
  TableRow,
  TableColumnGroup,
  TableColumn,
  TableCell,
  TableCaption,
  None
};
enum class TPosition : uint8_t { Static, Relative, Absolute, Fixed, Sticky };
// Numbered as the DOCX writer uses them: 0 none, 1 left, 2 right.
enum class TFloat : uint8_t { None = 0, Left = 1, Right = 2 };
enum class TDirection : uint8_t { Ltr, Rtl };
enum TLineStyle : uint8_t {
  lsNone,
  lsHidden,
  lsDotted,
  lsDashed,
  lsSolid,
  lsDouble,
  lsGroove,
  lsRidge,
  lsInset,
  lsOutset
};
enum TVAlign : uint8_t {
  vaBaseLine,
  vaSub,
  vaSuper,
  vaTop,
  vaTextTop,
  vaMiddle,
  vaBottom,
  vaTextBottom
};
enum THAlign : uint8_t {
  thInherit,
  thStart,
  thEnd,
  thLeft,
  thRight,
  thCenter,
  thJustify,
  thXCenter
};
enum TListStyleType : uint8_t {
  lstCircle,
  lstNone,
  lstDisk,
  lstSquare,
  lstDecimal,
  lstLowerAlpha,
  lstUpperAlpha,
  lstLowerLatin,
  lstUpperLatin,
  lstLowerRoman,
  lstUpperRoman
};
enum TBorderSide : uint8_t { bsTop = 0, bsRight = 1, bsBottom = 2, bsLeft = 3 };

// Text style flags.
constexpr uint8_t kFontBold = 1;
constexpr uint8_t kFontItalic = 2;
constexpr uint8_t kFontUnderline = 4;
constexpr uint8_t kFontStrike = 8;

class THtNode;

struct TBaseElementStyle {
  TDisplay Display = TDisplay::Inline;
  TPosition Position = TPosition::Static;
  TFloat Float = TFloat::None;
  // Invalid (Unit None) means auto.
  TMeasure Width;
  TMeasure Height;
  double MarginTop = 0, MarginRight = 0, MarginBottom = 0, MarginLeft = 0;
  double PaddingTop = 0, PaddingRight = 0, PaddingBottom = 0, PaddingLeft = 0;
  TLineStyle BorderStyles[4] = {lsNone, lsNone, lsNone, lsNone};
  // The text colour unless a border colour is declared.
  TColor32 BorderColors[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  double BorderWidths[4] = {0, 0, 0, 0};
  // 0 (transparent black) when no background is set.
  TColor32 BackgroundColor = 0;
  TColor32 Color = 0xFF000000;
  // The first family of font-family, without quotes.
  UString FontFamily = u"Times New Roman";
  double FontSizePx = 16;
  uint8_t FontStyle = 0;
  TVAlign VerticalAlign = vaBaseLine;
  // thInherit while neither the element nor an ancestor sets text-align.
  THAlign TextAlign = thInherit;
  TDirection Direction = TDirection::Ltr;
  TListStyleType ListStyleType = lstDisk;

  // The style of an element with this lower-case tag and these declarations (its style
  // attribute), below a parent with the style `parent` (none for the root).
  static TBaseElementStyle Compute(UStringView tag, const TCSSStyleSet& declared,
                                   const TBaseElementStyle* parent);
  // The same for a node of the HTML tree, from its tag and its style attribute. A text node (or
  // any other non-element) takes its parent's style without the box: inline, no margins,
  // paddings, borders or size.
  static TBaseElementStyle Compute(const THtNode& node, const TBaseElementStyle* parent);

  // A side's border counts when its style draws a line and its width is above 0.
  bool BorderPresent() const;
  TLineStyle BorderSideStyle(TBorderSide side) const { return BorderStyles[side]; }
  TColor32 BorderSideColor(TBorderSide side) const { return BorderColors[side]; }
  double BorderTopWidthPx() const { return BorderWidths[bsTop]; }
  double BorderRightWidthPx() const { return BorderWidths[bsRight]; }
  double BorderBottomWidthPx() const { return BorderWidths[bsBottom]; }
  double BorderLeftWidthPx() const { return BorderWidths[bsLeft]; }

  // Width and height in pixels for absolute lengths; 0 for auto and relative units.
  double WidthPx() const;
  double HeightPx() const;
};
