#include "pdf/PDFStyles.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "pdf/PDFFont.h"

namespace {

// TKey::Look: the colour in bits 0..31, the family from bit 32, then three flags.
constexpr int kFamilyShift = 32;
constexpr uint64_t kRawSize = uint64_t(1) << 61;
constexpr uint64_t kInvisible = uint64_t(1) << 62;
constexpr uint64_t kStroke = uint64_t(1) << 63;
constexpr uint32_t kMaxFamilies = (uint32_t(1) << 29) - 1;

// Sizes are one look when they read the same to a hundredth: their digits to two decimals (most
// sizes), or, for a size too large for that or not a number, the value itself (every NaN alike),
// which then sets kRawSize.
uint64_t SizeKey(double size, uint64_t& flags) {
  if (std::isfinite(size)) {
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, size, std::chars_format::fixed, 2);
    uint64_t digits = 0;
    int count = 0;
    bool negative = false;
    for (const char* c = text; c != written.ptr; ++c) {
      if (*c == '-') negative = true;
      if (*c < '0' || *c > '9') continue;
      digits = digits * 10 + uint64_t(*c - '0');
      if (++count > 18) break;
    }
    // "-0.00" reads as 0 as well.
    if (count <= 18) return digits == 0 ? 0 : digits | (negative ? uint64_t(1) << 63 : 0);
  }
  flags |= kRawSize;
  if (std::isnan(size)) return 0;
  uint64_t bits;
  std::memcpy(&bits, &size, sizeof bits);
  return bits;
}

}  // namespace

size_t TPDFStyles::TKeyHash::operator()(const TKey& key) const {
  const uint64_t h = (key.Size * 0x9E3779B97F4A7C15ull) ^ (key.Look + (key.Look >> 29));
  return size_t(h ^ (h >> 32));
}

uint32_t TPDFStyles::FamilyOf(const THtBaseFont& font) {
  if (const auto found = fontFamilies_.find(&font); found != fontFamilies_.end())
    return found->second;
  // Fonts of one name, weight and slant look alike.
  UString key(1, char16_t((font.Bold() ? 1 : 0) | (font.Italic() ? 2 : 0)));
  key += font.FontName;
  const uint32_t family =
      families_
          .try_emplace(std::move(key), std::min<uint32_t>(uint32_t(families_.size()), kMaxFamilies))
          .first->second;
  fontFamilies_.emplace(&font, family);
  return family;
}

uint32_t TPDFStyles::TextStyle(double size, const THtBaseFont& font, uint32_t fill,
                               bool invisible) {
  uint64_t look = invisible ? kInvisible : fill;
  TKey key{SizeKey(size, look), 0};
  key.Look = look | uint64_t(FamilyOf(font)) << kFamilyShift;
  TStyle style;
  style.Invisible = invisible;
  style.Color = fill;
  style.Size = size;
  style.Font = &font;
  return Number(key, style);
}

uint32_t TPDFStyles::StrokeStyle(uint32_t color, double width) {
  uint64_t look = kStroke | color;
  TKey key{SizeKey(width, look), 0};
  key.Look = look;
  TStyle style;
  style.Kind = TStyle::TKind::Stroke;
  style.Color = color;
  style.Size = width;
  return Number(key, style);
}

uint32_t TPDFStyles::Number(const TKey& key, const TStyle& style) {
  const auto [at, added] = numbers_.try_emplace(key, uint32_t(styles_.size()));
  if (added) styles_.push_back(style);
  return at->second;
}

void TPDFStyles::Clear() {
  styles_.clear();
  numbers_.clear();
  fontFamilies_.clear();
  families_.clear();
}
