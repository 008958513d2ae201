// WordprocessingML measures, colours, borders and widths as CSS text, shared by the DOCX style
// sheet and the node classes. Twips are read as integers, or as points when written "12pt"; CSS
// numbers are written without the locale, with at most one decimal.
#pragma once

#include <cstdint>

#include "platform/UString.h"

class THtXMLNode;

// Whole twips: "240" -> 240, "12.5pt" -> 240 (points rounded halves to even, times 20); anything
// else, and values outside the 32-bit range, 0.
int32_t ParseTwips(UStringView text);
// ParseTwips(text) / divisor with at most one decimal ("283", 20 -> "14.2"); a negative value is
// written as "0" unless allowNegative.
UString TwipsToCSSNumber(UStringView text, double divisor, bool allowNegative);
// The `w:val` of a colour element: "auto" -> "black", otherwise "#rrggbb".
UString ColorValue(const THtXMLNode& colorNode);
// One border element (`w:top`, `w:bdr`, ...): "none", or style, colour and width in points.
UString BorderToCSS(const THtXMLNode& borderNode);
// "border-top: ...;" and so on for each side of a border container.
UString BordersToCSS(const THtXMLNode& bordersNode);
// "padding-left:...pt;" and so on for each side of a cell-margin container.
UString CellMarginsToCSS(const THtXMLNode& marginsNode);
// A length written with an absolute unit ("12pt", "2.5cm", "1in", "30mm", "6pc"), in points.
// False for a bare number, any other unit, or a size no page could hold.
bool AbsoluteLengthPoints(UStringView text, double& points);
// A width element (`w:tcW`, `w:tblW`): percent, points, "0", or "" for widths Word computes. A
// width written with its unit keeps it: "1in" is 72pt, "50%" is 50%, whatever the type says.
UString WidthToCSS(const THtXMLNode& widthNode);
// The CSS colour of a `w:highlight` value ("yellow", "darkYellow", ...): Word's own sixteen
// highlight colours; empty for "none", "auto" and names Word does not have.
UString HighlightColor(UStringView name);

// The CSS class of a style id: "s_" + the id, blanks as "_", and every other character outside
// A-Z, a-z, 0-9, "_" and "-" as "_u" + four hex digits, so that distinct ids stay distinct and no
// id can break a class attribute or a style sheet. Used wherever style classes are written and
// wherever they are looked up.
UString StyleClassName(UStringView styleId);
// Text as a quoted CSS string: "'" + text + "'", with quotes, backslashes, line breaks and "<"
// escaped, so a font name from a document cannot end the string, the rule or the style element.
UString CSSQuoted(UStringView text, char16_t quote = u'\'');
