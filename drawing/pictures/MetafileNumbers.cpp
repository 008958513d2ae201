/*
 * Makes every number written from a picture finite and within ±2147483647 before it is rounded or
 * printed. Also escapes font family names for a style attribute, reads little-endian UTF-16 text
 * and writes ellipse elements. TTextPlacement tracks where the last text element ended: End must
 * follow each text element and Separates must come before the next, and until End has run once
 * Separates returns false.
 */
#include "drawing/pictures/MetafileNumbers.h"

#include <algorithm>
#include <cmath>

#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

namespace {

constexpr double kIntLimit = 2147483647.0;

}  // namespace

// Infinities fall into the two range checks, so only NaN needs its own test.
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
    // CSS escaping comes before attribute encoding, so the added backslashes are encoded along
    // with the text: O'Neil becomes O\'Neil first.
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
  // The reader may return fewer bytes than asked for. The loop stops at the last whole pair, so a
  // trailing odd byte is dropped, and the low byte of each pair comes first.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

void AppendEllipse(TFastString& out, double x1, double y1, double x2, double y2) {
  // Example: corners (10, 20) and (30, 60) give cx 20, cy 40, rx 10 and ry 20; the tag is left
  // open for the caller to add paint and close it.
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

bool TTextPlacement::Separates(double x, double y, double angle, double size) {
  bool separate = false;
  if (valid_) {
    separate = angle != angle_;
    if (!separate) {
      // The offset from the last start is turned into the baseline's frame: along runs with the
      // text, and across is the distance off its baseline.
      const double theta = -angle * 3.14159265358979323846 / 180.0;
      const double dx = x - x_;
      const double dy = y - y_;
      const double along = dx * std::cos(theta) + dy * std::sin(theta);
      const double across = -dx * std::sin(theta) + dy * std::cos(theta);
      const double em = std::max({std::fabs(size), std::fabs(size_), 1.0});
      // Spacing arrays of substituted fonts run short of the drawn advances by up to a fifth of
      // an em, and positions are whole pixels; a space is a quarter to a third of an em.
      const double slack = (exact_ ? 0.35 : 0.45) * em + 1;
      // Example: the last text ended 30 px along, size 12 and not exact, so slack is 6.4; a start
      // 40 px along exceeds 36.4 and is separate.
      separate = std::fabs(across) > 0.3 * em || along < -0.3 * em || along > endAlong_ + slack;
    }
  }
  angle_ = angle;
  size_ = size;
  return separate;
}

void TTextPlacement::End(double x, double y, double advance, bool exact) {
  valid_ = true;
  x_ = x;
  y_ = y;
  endAlong_ = advance;
  exact_ = exact;
}
