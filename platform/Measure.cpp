/*
 * Reads CSS lengths and converts them to pixels. Parse trims the text and measures the number with
 * NumberLength. It converts those characters with TryParseDouble, then looks up the lower-cased
 * rest in kUnits. kUnits also supplies MeasureUnitName, so parsing and printing use the same
 * spellings.
 */
#include "platform/Measure.h"

#include <cmath>
#include <string>

#include "platform/Numbers.h"

namespace {

struct TUnitRow {
  const char* Name;
  TMeasureUnit Unit;
};

// There is no row for None, so MeasureUnitName gives "" for it.
constexpr TUnitRow kUnits[] = {
    {"px", TMeasureUnit::Px}, {"pt", TMeasureUnit::Pt}, {"pc", TMeasureUnit::Pc},
    {"in", TMeasureUnit::In}, {"cm", TMeasureUnit::Cm}, {"mm", TMeasureUnit::Mm},
    {"em", TMeasureUnit::Em}, {"ex", TMeasureUnit::Ex}, {"%", TMeasureUnit::Percent},
    {"vw", TMeasureUnit::Vw}, {"vh", TMeasureUnit::Vh},
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Length of the CSS number at the start of `text` (sign, digits, optional fraction, optional
// exponent); 0 when there is none.
size_t NumberLength(UStringView text) {
  // Traces: "-.5em" takes the sign, no integer digits and ".5", giving length 3. "5.px" leaves the
  // point out, because no digit follows it, so the unit becomes ".px" and Parse fails.
  size_t i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == u'.') {
    size_t j = i + 1;
    size_t fraction = 0;
    while (j < text.size() && IsDigit(text[j])) ++j, ++fraction;
    if (fraction > 0) {
      i = j;
      digits += fraction;
    }
  }
  // A sign or a point with no digit is not a number: "-.em" gives 0.
  if (digits == 0) return 0;
  // An "e" only belongs to the number when digits follow it; "1em" is one em, not 1e-something.
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

TMeasure TMeasure::Parse(UStringView text) {
  const UString trimmed = Trim(text);
  const UStringView t(trimmed);
  const size_t n = NumberLength(t);
  if (n == 0) return {};
  // Every character inside n is a digit, sign, point or e, so narrowing each one to char is exact.
  std::string number(n, '\0');
  for (size_t i = 0; i < n; ++i) number[i] = static_cast<char>(t[i]);
  double value = 0;
  // An exponent too large for a double, as in "1e999px", is refused here and gives None.
  if (!TryParseDouble(number, value) || !std::isfinite(value)) return {};
  // Lower-casing lets "12PX" match the "px" row.
  const UString unit = AsciiLowerCase(t.substr(n));
  if (unit.empty()) return {value, TMeasureUnit::Px};
  for (const TUnitRow& row : kUnits) {
    if (unit == AsciiToUtf16(row.Name)) return {value, row.Unit};
  }
  return {};
}

bool TMeasure::IsRelative() const {
  switch (Unit) {
    case TMeasureUnit::Em:
    case TMeasureUnit::Ex:
    case TMeasureUnit::Percent:
    case TMeasureUnit::Vw:
    case TMeasureUnit::Vh: return true;
    default: return false;
  }
}

// 12pt is 12*96/72 = 16 px, and 1ex at the default 16 px font is 8 px. A percentage against the
// default PercentBasePx of 0 gives 0.
double TMeasure::ToPixels(const TMeasureBase& base) const {
  double px = 0;
  switch (Unit) {
    case TMeasureUnit::None: return 0;
    case TMeasureUnit::Px: px = Value; break;
    case TMeasureUnit::Pt: px = Value * 96.0 / 72.0; break;
    case TMeasureUnit::Pc: px = Value * 16.0; break;
    case TMeasureUnit::In: px = Value * 96.0; break;
    case TMeasureUnit::Cm: px = Value * 96.0 / 2.54; break;
    case TMeasureUnit::Mm: px = Value * 96.0 / 25.4; break;
    case TMeasureUnit::Em: px = Value * base.FontSizePx; break;
    case TMeasureUnit::Ex: px = Value * base.FontSizePx / 2.0; break;
    case TMeasureUnit::Percent: px = Value * base.PercentBasePx / 100.0; break;
    case TMeasureUnit::Vw: px = Value * base.ViewportWidthPx / 100.0; break;
    case TMeasureUnit::Vh: px = Value * base.ViewportHeightPx / 100.0; break;
  }
  // A finite value can still overflow once multiplied, such as 1e308in; that result becomes 0.
  return std::isfinite(px) ? px : 0.0;
}

const char* MeasureUnitName(TMeasureUnit unit) {
  for (const TUnitRow& row : kUnits) {
    if (row.Unit == unit) return row.Name;
  }
  return "";
}
