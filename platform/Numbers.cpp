/*
 * Formats numbers as locale-free ASCII through to_chars, and parses decimal integers and doubles
 * strictly. A parse succeeds only when the whole text is one number, with at most one sign. The
 * UString parsers first narrow ASCII text and refuse anything else. WholeUnitSize prints byte
 * counts in the largest whole binary unit.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -0.5 gives 0; NaN gives 0.
int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // nearbyint follows the current rounding mode, which the program never changes from
  // round-to-nearest-even.
  double r = std::nearbyint(value);
  // 9223372036854775807.0 rounds to 2^63 as a double, so any value that no int64 can hold clamps
  // before the cast.
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

std::string FormatFloat(double value, int maxDecimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (maxDecimals < 0) maxDecimals = 0;
  if (maxDecimals > 17) maxDecimals = 17;
  // Room for the longest fixed form of a double: about 309 integer digits, a sign, a point and at
  // most 17 decimals.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, maxDecimals);
  std::string s(buf, res.ptr);
  // Trims only after a point, so 100 keeps its zeros; 2.0 at 4 decimals goes "2.0000" to "2".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // -0.001 at 2 decimals reads "-0.00", trims to "-0", and is written as "0".
  if (s == "-0") s = "0";
  return s;
}

UString FormatFloatU(double value, int maxDecimals) {
  return AsciiToUtf16(FormatFloat(value, maxDecimals));
}

std::string IntToStr(int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

UString IntToStrU(int64_t value) { return AsciiToUtf16(IntToStr(value)); }

// Truncates rather than rounds: 1536 gives "1 KB", 3 << 30 gives "3 GB", and 0 gives "0 bytes".
std::string WholeUnitSize(uint64_t bytes) {
  const std::pair<int, const char*> units[] = {{30, " GB"}, {20, " MB"}, {10, " KB"}};
  for (const auto& [shift, unit] : units)
    if ((bytes >> shift) != 0) return std::to_string(bytes >> shift) + unit;
  return std::to_string(bytes) + " bytes";
}

namespace {

// Stops at the first code unit above 0x7F; out is then partly filled, and the callers discard it.
bool NarrowAscii(UStringView text, std::string& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] > 0x7F) return false;
    out[i] = static_cast<char>(text[i]);
  }
  return true;
}

// One optional sign, then a digit or the decimal point: from_chars alone would read "+-5" after
// the "+" is taken off, and "nan", "inf" and "infinity" as numbers.
bool StartsAsDecimalNumber(std::string_view text) {
  size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  return i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.');
}

}  // namespace

bool TryParseInt(std::string_view text, int64_t& value) {
  if (!StartsAsDecimalNumber(text)) return false;
  // The integer from_chars takes no "+", so the sign is dropped only after the check has ruled out
  // "+-5".
  if (text[0] == '+') text.remove_prefix(1);
  int64_t v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // Trailing characters ("12 ") and values outside int64 both fail, leaving value unchanged.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

bool TryParseInt(UStringView text, int64_t& value) {
  std::string narrow;
  return NarrowAscii(text, narrow) && TryParseInt(std::string_view(narrow), value);
}

bool TryParseDouble(std::string_view text, double& value) {
  if (!StartsAsDecimalNumber(text)) return false;
  if (text[0] == '+') text.remove_prefix(1);
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // Values that overflow are refused through ec, and the isfinite test refuses any other infinity.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v))
    return false;
  value = v;
  return true;
}

bool TryParseDouble(UStringView text, double& value) {
  std::string narrow;
  return NarrowAscii(text, narrow) && TryParseDouble(std::string_view(narrow), value);
}
