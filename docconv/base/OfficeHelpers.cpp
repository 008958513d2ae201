/*
 * Shared helpers for the readers: decoding code-page text from a stream or byte range, turning
 * twips, EMUs and millimetres into CSS pixels and naming page sizes, mapping symbol-font codes and
 * list number formats to Unicode and CSS, and adjusting CSS colours. The only state is the
 * Wingdings table, built once on the first call. A colour adjustment goes from CSS to RGBToHSL,
 * through the caller's change, back through HSLToRGB to CSS, carrying alpha in the top byte.
 */
#include "docconv/base/OfficeHelpers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"

namespace {

// Clamping in 64 bits before the cast keeps values past the int32 range from wrapping, so a huge
// twip or EMU count gives INT32_MAX.
int32_t RoundToInt32(double value) {
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX));
}

// A channel worked out past its range is pinned to it: 300.4 gives 255, -3 gives 0.
uint32_t ClampChannel(double value) {
  return static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfEven(value), 0, 255));
}

// Parses the colour, lets `adjust` change its hue, saturation and luminance (on the 239/240/240
// scales) and its alpha, and writes the result back as CSS.
template <typename Adjust>
UString AdjustColor(UStringView cssColor, Adjust adjust) {
  TColor32 color = HtParseCSSColor(cssColor);
  double h, s, l;
  RGBToHSL(color, h, s, l);
  // Alpha stays on its 0..255 byte scale; ShadeColor scales it directly.
  double alpha = color >> 24;
  adjust(h, s, l, alpha);
  // The adjusted values go back to the 0..1 fractions HSLToRGB expects.
  TColor32 rgb = HSLToRGB(h / 239.0, s / 240.0, l / 240.0);
  // Alpha is rounded and clamped so a factor above 1 cannot spill past the top byte; HSLToRGB
  // leaves that byte zero.
  return HtColorToCSS(ClampChannel(alpha) << 24 | rgb);
}

}  // namespace

// ---- Text decoding

UString ReadCodePageString(TReadStream& stream, int32_t count, int codePage) {
  // The count is clamped to the bytes left in the stream, so a negative or oversized count never
  // allocates past the data.
  int64_t remaining = std::max<int64_t>(0, stream.Size() - stream.Position());
  std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<int64_t>(count, 0, remaining)));
  size_t done = 0;
  // Read may return fewer bytes than asked, so the loop keeps reading; a zero read ends it early.
  while (done < bytes.size()) {
    size_t read = stream.Read(bytes.data() + done, bytes.size() - done);
    if (read == 0) break;
    done += read;
  }
  return DecodeCodePage(bytes, codePage);
}

UString BytesToASCIIString(std::span<const uint8_t> bytes, size_t index, size_t count) {
  // Written as count > size - index so that a large index plus count cannot overflow.
  if (index > bytes.size() || count > bytes.size() - index)
    throw EHtOfficeException("Byte range outside the data");
  // Code page 20127 is US-ASCII.
  return DecodeCodePage(bytes.subspan(index, count), 20127);
}

// ---- Units

int32_t TwipsToPixels(int32_t twips) { return RoundToInt32(twips / 15.0); }

double TwipsToPixelsF(int32_t twips) { return twips / 15.0; }

// 9525 EMUs to a pixel: 914400 EMUs give 96.
int32_t EMUToPixels(int32_t emu) { return RoundToInt32(emu / 9525.0); }

float EMUToPixelsF(float emu) { return emu / 9525.0f; }

// 210 mm gives 210 / 25.4 * 96 = 793.7, rounded to 794.
int32_t MillimetersToPixels(int32_t millimetres) { return RoundToInt32(millimetres / 25.4 * 96); }

UString PageSizeName(float width, float height) {
  // Within 2 pixels counts as a match: a 210 x 297 mm paper is 794 x 1123 px, so a 795 x 1121 page
  // matches it. Portrait is tried first, so a square paper always reads as portrait.
  auto near = [](float a, int32_t b) { return std::fabs(a - static_cast<float>(b)) <= 2; };
  for (const TPaperSize& paper : PaperSizes) {
    int32_t w = MillimetersToPixels(paper.Width), h = MillimetersToPixels(paper.Height);
    if (near(width, w) && near(height, h)) return UString(paper.Name) + u" portrait";
    if (near(width, h) && near(height, w)) return UString(paper.Name) + u" landscape";
  }
  // No known paper within the tolerance: the size in rounded pixels, such as "800px 600px".
  return IntToStrU(RoundHalfEven(width)) + u"px " + IntToStrU(RoundHalfEven(height)) + u"px";
}

// ---- Characters and lists

char32_t WingdingsCharToUnicode(uint32_t code) {
  // "CODE:VALUE" or "FIRST-LAST:VALUE" (decimal codes, hexadecimal values rising within a range).
  static const std::array<char32_t, 256> table = [] {
    // Zero-initialised, so codes the string does not name map to 0.
    std::array<char32_t, 256> t{};
    std::string_view ranges =
        "32:0020 33:1F589 34:2702 35:2701 36:1F453 37-39:1F56D 40:1F57F 41:2706 42-43:1F582 "
        "44-47:1F4EA 48-49:1F4C1 50:1F4C4 51-52:1F5CF 53:1F5C4 54:231B 55:1F5AE 56:1F5B0 "
        "57-59:1F5B2 60-61:1F5AB 62:2707 63:270D 64:1F58E 65:270C 66-68:1F44C 69:261C "
        "70:261E 71:261D 72:261F 73:1F590 74:263A 75:1F610 76:2639 77:1F4A3 78:2620 "
        "79:1F3F3 80:1F3F1 81:2708 82:263C 83:1F4A7 84:2744 85:1F546 86:271E 87:1F548 "
        "88-89:2720 90:262A 91:262F 92:0950 93:2638 94-105:2648 106:1F670 107:1F675 "
        "108:25CF 109:1F53E 110-111:25A0 112:1F790 113-114:2751 115:2B27 116:29EB 117:25C6 "
        "118:2756 119:2B25 120:2327 121:2BB9 122:2318 123-124:1F3F5 125-126:1F676 127:007F "
        "128:24EA 129-138:2460 139:24FF 140-149:2776 150:1F662 151-152:1F660 153:1F663 "
        "154:1F65E 155-156:1F65C 157:1F65F 158:00B7 159:2022 160:25AA 161:26AA 162:1F786 "
        "163:1F788 164:25C9 165:25CE 166:1F53F 167:25AA 168:25FB 169:1F7C2 170:2726 "
        "171:2605 172:2736 173:2734 174:2739 175:2735 176:2BD0 177:2316 178:27E1 179:2311 "
        "180:2BD1 181:272A 182:2730 183-194:1F550 195-202:2BB0 203-204:1F66A 205:1F655 "
        "206:1F654 207:1F657 208:1F656 209-212:1F650 213:232B 214:2326 215:2B98 216:2B9A "
        "217:2B99 218:2B9B 219:2B88 220:2B8A 221:2B89 222:2B8B 223:1F868 224:1F86A 225:1F869 "
        "226-228:1F86B 229:1F86F 230:1F86E 231:1F878 232:1F87A 233:1F879 234-236:1F87B "
        "237:1F87F 238:1F87E 239:21E6 240:21E8 241:21E7 242:21E9 243:2B04 244:21F3 "
        "245-246:2B00 247:2B03 248:2B02 249-250:1F8AC 251:1F5F6 252:2714 253:1F5F7 "
        "254:1F5F9";
    while (!ranges.empty()) {
      const size_t end = std::min(ranges.find(' '), ranges.size());
      const std::string_view item = ranges.substr(0, end);
      // Drops the item and its blank; the last item has no blank after it, hence the min.
      ranges.remove_prefix(std::min(end + 1, ranges.size()));
      const size_t colon = item.find(':');
      // An item without a colon sets nothing.
      if (colon == std::string_view::npos) continue;
      const std::string_view codes = item.substr(0, colon);
      const size_t dash = codes.find('-');
      uint32_t first = 0, last = 0, value = 0;
      std::from_chars(codes.data(), codes.data() + std::min(dash, codes.size()), first);
      last = first;
      if (dash != std::string_view::npos)
        std::from_chars(codes.data() + dash + 1, codes.data() + codes.size(), last);
      const std::string_view hex = item.substr(colon + 1);
      std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
      // Each code of a range gets the value plus its offset: "37-39:X" gives 37 X, 38 X+1, 39 X+2.
      // The bound keeps a code past 255 out of the table.
      for (uint32_t c = first; c <= last && c < t.size(); ++c) t[c] = value + (c - first);
    }
    return t;
  }();
  // Codes 0xF020..0xF0FF fold down by 0xF000, so 0xF041 is looked up as 0x41.
  if (code >= 0xF020 && code <= 0xF0FF) code -= 0xF000;
  return code >= 0x20 && code <= 0xFF ? table[code] : 0;
}

char32_t SymbolFontCodePoint(uint32_t code, bool wingdings) {
  // A code above 0xFFFF has no symbol entry and gives 0 before any lookup.
  if (code > 0xFFFF) return 0;
  const char32_t shown = wingdings ? WingdingsCharToUnicode(code) : SymbolCharToUnicode(code);
  // Symbol leaves some codes as they are: a private-use one shows nothing a text can hold.
  return IsSymbolPrivateUse(shown) ? 0 : shown;
}

UString SymbolFontCodeText(uint32_t code, bool wingdings) {
  UString text;
  // Zero means nothing to show, so the text stays empty.
  if (const char32_t shown = SymbolFontCodePoint(code, wingdings)) AppendCodePoint(text, shown);
  return text;
}

UString WithoutSymbolPrivateUse(UStringView text) {
  // Text with nothing to replace is returned as a plain copy.
  if (std::none_of(text.begin(), text.end(), [](char16_t c) { return IsSymbolPrivateUse(c); }))
    return UString(text);
  UString result;
  result.reserve(text.size());
  for (const char16_t c : text) {
    // A private-use unit becomes its Symbol-font text, which may be empty or a surrogate pair.
    if (IsSymbolPrivateUse(c)) result += SymbolFontCodeText(c, false);
    else result += c;
  }
  return result;
}

// Numbers not listed give "none", so an unknown format shows no marker.
UString ListNumberFormatToCSS(int32_t format) {
  switch (format) {
    case 0:
    case 5:
    case 18:
    case 57: return u"decimal";
    case 1: return u"upper-roman";
    case 2: return u"lower-roman";
    case 3:
    case 6:
    case 7:
    case 22:
    case 59:
    case 61: return u"upper-alpha";
    case 4:
    case 58:
    case 60: return u"lower-alpha";
    case 23: return u"disc";
    default: return u"none";
  }
}

// ---- Colours

TColor32 PackRGB(int32_t red, int32_t green, int32_t blue) {
  // Each channel keeps only its low 8 bits: 256 gives 0 and -1 gives 255, never touching the next
  // channel.
  return (static_cast<uint32_t>(red) & 0xFF) << 16 | (static_cast<uint32_t>(green) & 0xFF) << 8 |
         (static_cast<uint32_t>(blue) & 0xFF);
}

// Red 0xFF0000 gives hue 0, saturation 240, luminance 120.
void RGBToHSL(TColor32 color, double& hue, double& saturation, double& luminance) {
  double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0,
         b = (color & 0xFF) / 255.0;
  double max = std::max({r, g, b}), min = std::min({r, g, b});
  double h = 0, s = 0, l = (max + min) / 2;
  if (max != min) {
    double d = max - min;
    s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
    if (r == max) h = (g - b) / d;
    else if (g == max) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
    // A negative hue wraps around: magenta gives -1/6 + 1, so hue 199.
    if (h < 0) h += 1;
  }
  hue = static_cast<double>(RoundHalfEven(h * 239));
  saturation = static_cast<double>(RoundHalfEven(s * 240));
  luminance = static_cast<double>(RoundHalfEven(l * 240));
}

TColor32 HSLToRGB(double hue, double saturation, double luminance) {
  // Without saturation the colour is grey: luminance 0.5 gives 0x808080.
  if (saturation == 0) {
    uint32_t v = ClampChannel(luminance * 255);
    return v << 16 | v << 8 | v;
  }
  double q = luminance <= 0.5 ? luminance * (1 + saturation)
                              : luminance + saturation - luminance * saturation;
  double p = 2 * luminance - q;
  auto component = [p, q](double t) {
    // The hue offsets of plus or minus 1/3 land at most one turn out, so a single wrap brings t
    // back into 0..1.
    if (t < 0) t += 1;
    else if (t > 1) t -= 1;
    if (6 * t < 1) return ClampChannel((p + (q - p) * 6 * t) * 255);
    if (2 * t < 1) return ClampChannel(q * 255);
    if (3 * t < 2) return ClampChannel((p + (q - p) * (2.0 / 3 - t) * 6) * 255);
    return ClampChannel(p * 255);
  };
  return component(hue + 1.0 / 3) << 16 | component(hue) << 8 | component(hue - 1.0 / 3);
}

UString TintColor(UStringView cssColor, double factor) {
  return AdjustColor(cssColor, [factor](double&, double&, double& l, double&) {
    // A negative factor darkens (l * (1 + f): -0.25 on 120 gives 90); a positive one blends toward
    // 240 (0.5 on 120 gives 180), and 0 gives full luminance.
    l = factor < 0 ? l * (factor + 1) : l * factor + (240 - factor * 240);
  });
}

UString ShadeColor(UStringView cssColor, double factor) {
  return AdjustColor(cssColor, [factor](double&, double&, double& l, double& alpha) {
    // Luminance and alpha scale by the same factor; luminance is capped at 240, and alpha is
    // clamped when packed.
    l = std::min(l * factor, 240.0);
    alpha *= factor;
  });
}

UString SaturateColor(UStringView cssColor, double factor) {
  return AdjustColor(cssColor, [factor](double&, double& s, double&, double&) {
    // Saturation is capped at 240, its full value on this scale.
    s = std::min(s * factor, 240.0);
  });
}

// ---- Package paths

UString PackageFileName(UStringView path) {
  // The text after the last slash, or the whole path without one: "ppt/slides/slide1.xml" gives
  // "slide1.xml", and a trailing slash gives an empty name.
  size_t slash = path.rfind(u'/');
  return UString(slash == UStringView::npos ? path : path.substr(slash + 1));
}
