/*
 * Numbers written into markup first pass through FiniteValue, which turns NaN into 0 and clamps to
 * ±2147483647; they are then rounded half-even or printed with fixed decimals. The other helpers
 * escape a font family for a quoted CSS value inside an attribute, read little-endian UTF-16 text,
 * and open an ellipse element from its corners.
 */
#include "presentation/MetafileNumbers.h"

#include <cmath>

#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

namespace {

constexpr double kIntLimit = 2147483647.0;

}  // namespace

// Infinities land on the limits too, so the cast in RoundToInt32 always fits: 3e9 gives
// 2147483647.
double FiniteValue(double value) {
  if (std::isnan(value)) return 0;
  if (value > kIntLimit) return kIntLimit;
  if (value < -kIntLimit) return -kIntLimit;
  return value;
}

int32_t RoundToInt32(double value) {
  return static_cast<int32_t>(RoundHalfEven(FiniteValue(value)));
}

UString NumText(double value, int decimals) { return FormatFloatU(FiniteValue(value), decimals); }

void AppendNum(TFastString& out, double value, int decimals) {
  out.AppendFloat(FiniteValue(value), decimals);
}

UString FamilyInStyle(UStringView name) {
  UString escaped;
  for (char16_t c : name) {
    // A backslash or apostrophe gets a backslash in front, for a quoted CSS string, before the
    // attribute encoding.
    if (c == u'\\' || c == u'\'') escaped += u'\\';
    escaped += c;
  }
  return HtAttrEncode(escaped);
}

UString ReadUtf16Units(const TBinaryReader& data, int64_t at, int64_t count) {
  UString text;
  if (count <= 0) return text;
  const std::span<const uint8_t> bytes = data.Bytes(at, count * 2);
  text.reserve(bytes.size() / 2);
  // An odd byte count drops the last byte.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

void AppendEllipse(TFastString& out, double x1, double y1, double x2, double y2) {
  const double w = x2 - x1;
  const double h = y2 - y1;
  out.AppendAscii("<ellipse cx=\"");
  AppendNum(out, x1 + w / 2, 2);
  out.AppendAscii("\" cy=\"");
  AppendNum(out, y1 + h / 2, 2);
  out.AppendAscii("\" rx=\"");
  AppendNum(out, w / 2, 2);
  out.AppendAscii("\" ry=\"");
  AppendNum(out, h / 2, 2);
  out.AppendAscii("\"");
}
