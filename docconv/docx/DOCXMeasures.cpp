/*
 * Turns WordprocessingML measures, colours, borders, widths and identifiers into CSS text.
 * Twip-based values go through ParseTwips and then TwipsToCSSNumber, which divides by 20 for
 * points, 8 for eighth-point border widths or 50 for fiftieths of a percent. Unparsable or
 * out-of-range input reads as 0 rather than failing. SideName maps the physical side names and the
 * logical start/end names alike, so border and margin containers share one loop shape. CSSQuoted
 * and StyleClassName keep document text from breaking the style sheet.
 */
#include "docconv/docx/DOCXMeasures.h"

#include <cmath>
#include <limits>

#include "platform/CSSColor.h"
#include "platform/Measure.h"
#include "platform/Numbers.h"
#include "platform/XMLNode.h"

namespace {

// Out-of-range values become 0 rather than saturating at the limits.
int32_t ClampToInt32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(value);
}

// "w:start" and "w:end" name the left and right sides in documents written for both directions.
UString SideName(const UString& tag) {
  if (tag == u"w:start") return u"left";
  if (tag == u"w:end") return u"right";
  if (tag == u"w:top" || tag == u"w:left" || tag == u"w:bottom" || tag == u"w:right")
    return tag.substr(2);
  return {};
}

}  // namespace

// "12.5pt": RoundHalfEven gives 12, times 20 is 240. The 1e8 bound keeps the product (at most 2e9)
// within a convertible range. A bare integer is read as 64-bit and then clamped, so "3000000000"
// gives 0.
int32_t ParseTwips(UStringView text) {
  if (text.ends_with(u"pt")) {
    double points = 0;
    if (!TryParseDouble(text.substr(0, text.size() - 2), points) || !std::isfinite(points))
      return 0;
    if (std::fabs(points) > 1e8) return 0;
    return ClampToInt32(RoundHalfEven(points) * 20);
  }
  int64_t value = 0;
  if (!TryParseInt(text, value)) return 0;
  return ClampToInt32(value);
}

// Unparsable text arrives as 0 and prints "0". A negative value is raised to 0 before dividing.
UString TwipsToCSSNumber(UStringView text, double divisor, bool allowNegative) {
  double value = ParseTwips(text);
  if (!allowNegative && value < 0) value = 0;
  return FormatFloatU(value / divisor, 1);
}

// OR-ing in 0xFF000000 forces full alpha, so the result is an opaque colour.
UString ColorValue(const THtXMLNode& colorNode) {
  const UString& value = colorNode.GetAttribute(u"w:val");
  if (value == u"auto") return u"black";
  return HtColorToCSS(HtParseCSSColor(value) | 0xFF000000u);
}

// Only "dashed" and "dotted" keep their own CSS style; every other Word style is written solid.
// `w:sz` is in eighths of a point: "12" gives 1.5pt.
UString BorderToCSS(const THtXMLNode& borderNode) {
  const UString& kind = borderNode.GetAttribute(u"w:val");
  UString result;
  if (kind == u"nil" || kind == u"none") return u"none";
  if (kind == u"dashed") result = u"dashed";
  else if (kind == u"dotted") result = u"dotted";
  else result = u"solid";
  const UString& color = borderNode.GetAttribute(u"w:color");
  if (color == u"auto") result += u" black";
  else result += u" " + HtColorToCSS(HtParseCSSColor(color) | 0xFF000000u);
  result += u" " + TwipsToCSSNumber(borderNode.GetAttribute(u"w:sz"), 8, true) + u"pt";
  return result;
}

// Children that SideName does not know give an empty side and are skipped. Sides are written in
// document order, so a repeated side wins in CSS.
UString BordersToCSS(const THtXMLNode& bordersNode) {
  UString result;
  for (size_t i = 0; i < bordersNode.ChildCount(); ++i) {
    const THtXMLNode& child = *bordersNode.Child(i);
    const UString side = SideName(child.Tag());
    if (!side.empty()) result += u"border-" + side + u": " + BorderToCSS(child) + u";";
  }
  return result;
}

// `w:w` is in twips ("108" gives 5.4pt). Negatives are written as 0 because CSS padding cannot be
// negative.
UString CellMarginsToCSS(const THtXMLNode& marginsNode) {
  UString result;
  for (size_t i = 0; i < marginsNode.ChildCount(); ++i) {
    const THtXMLNode& child = *marginsNode.Child(i);
    const UString side = SideName(child.Tag());
    if (!side.empty())
      result += u"padding-" + side + u":" +
                TwipsToCSSNumber(child.GetAttribute(u"w:w"), 20, false) + u"pt;";
  }
  return result;
}

// ToPixels works at 96 per inch; times 72/96 gives points, so "1in" is 96px and then 72pt.
bool AbsoluteLengthPoints(UStringView text, double& points) {
  const TMeasure measure = TMeasure::Parse(text);
  switch (measure.Unit) {
    case TMeasureUnit::Pt:
    case TMeasureUnit::Pc:
    case TMeasureUnit::In:
    case TMeasureUnit::Cm:
    case TMeasureUnit::Mm: break;
    default: return false;
  }
  points = measure.ToPixels() * 72 / 96;
  return std::isfinite(points) && std::fabs(points) <= 1e7;
}

// Checked in order: a plain "pt" number kept verbatim, other absolute units in points, a "%"
// length, then `w:type`. "pct" is fiftieths ("2500" gives 50%), "dxa" is twips ("1440" gives
// 72pt), "nil" gives "0", and anything else gives empty.
UString WidthToCSS(const THtXMLNode& widthNode) {
  const UString& width = widthNode.GetAttribute(u"w:w");
  // A width written in points goes into the CSS as it stands, so it must be a number.
  double points = 0;
  if (width.ends_with(u"pt") &&
      TryParseDouble(UStringView(width).substr(0, width.size() - 2), points) &&
      std::isfinite(points))
    return width;
  if (AbsoluteLengthPoints(width, points)) return FormatFloatU(points, 2) + u"pt";
  if (const TMeasure percent = TMeasure::Parse(width);
      percent.Unit == TMeasureUnit::Percent && std::fabs(percent.Value) <= 1e7)
    return FormatFloatU(percent.Value, 2) + u"%";
  const UString& type = widthNode.GetAttribute(u"w:type");
  if (type == u"pct") return TwipsToCSSNumber(width, 50, true) + u"%";
  if (type == u"dxa") return TwipsToCSSNumber(width, 20, true) + u"pt";
  if (type == u"nil") return u"0";
  return {};
}

UString HighlightColor(UStringView name) {
  static constexpr struct {
    std::u16string_view Name;
    std::u16string_view Color;
  } kColors[] = {
      {u"black", u"#000000"},     {u"blue", u"#0000ff"},       {u"cyan", u"#00ffff"},
      {u"green", u"#00ff00"},     {u"magenta", u"#ff00ff"},    {u"red", u"#ff0000"},
      {u"yellow", u"#ffff00"},    {u"white", u"#ffffff"},      {u"darkBlue", u"#000080"},
      {u"darkCyan", u"#008080"},  {u"darkGreen", u"#008000"},  {u"darkMagenta", u"#800080"},
      {u"darkRed", u"#800000"},   {u"darkYellow", u"#808000"}, {u"darkGray", u"#808080"},
      {u"lightGray", u"#c0c0c0"},
  };
  // Case-sensitive linear search; "none", "auto" and unknown names fall through to empty.
  for (const auto& entry : kColors)
    if (entry.Name == name) return UString(entry.Color);
  return {};
}

// "Heading 1" gives "s_Heading_1"; U+00DC gives "s__u00dc". The shifts 12, 8, 4 and 0 write four
// hex digits per UTF-16 unit, so each half of a surrogate pair is written separately.
UString StyleClassName(UStringView styleId) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  UString result = u"s_";
  for (char16_t c : styleId) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
        c == u'_' || c == u'-') {
      result += c;
    } else if (c == u' ') {
      result += u'_';
    } else {
      result += u"_u";
      for (int shift = 12; shift >= 0; shift -= 4) result += kHex[(c >> shift) & 0xF];
    }
  }
  return result;
}

// The blank after "\3c" and "\a" ends the CSS hex escape, so a following hex-like character is not
// absorbed. NUL characters are dropped. Example: O'Neil becomes 'O\'Neil'.
UString CSSQuoted(UStringView text, char16_t quote) {
  UString result(1, quote);
  for (char16_t c : text) {
    if (c == quote || c == u'\\') {
      result += u'\\';
      result += c;
    } else if (c == u'<') {
      result += u"\\3c ";
    } else if (c == u'\n' || c == u'\r' || c == u'\f') {
      result += u"\\a ";
    } else if (c != 0) {
      result += c;
    }
  }
  result += quote;
  return result;
}
