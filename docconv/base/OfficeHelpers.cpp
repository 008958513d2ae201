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

// Unicode for the Symbol font's codes 0x20..0xFF; unmapped codes map to themselves.
constexpr char16_t kSymbolToUnicode[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220D, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0x0060, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x007F,
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B,
    0x008C, 0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x03D2, 0x2032, 0x2264,
    0x2044, 0x221E, 0x00CA, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x27A2, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA, 0x20AC, 0x232A, 0x222B, 0x00F3, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x00FF,
};

// Where the font's private-use copy 0xF020..0xF0FF differs from the table above.
char16_t PrivateUseDifference(char16_t code) {
  switch (code) {
    case 0xF027: return 0x220B;
    case 0xF066: return 0x03D5;
    case 0xF06A: return 0x03C6;
    case 0xF07E: return 0x007E;
    case 0xF0A0: return 0x20AC;
    case 0xF0A6: return 0x0192;
    case 0xF0BD: return 0x007C;
    case 0xF0BE: return 0x2014;
    case 0xF0C6: return 0x2300;
    case 0xF0D7: return 0x22C2;
    case 0xF0D8: return 0x00AC;
    case 0xF0F3: return 0x2320;
    case 0xF0F8: return 0x230A;
    default: return 0;
  }
}

int32_t RoundToInt32(double value) {
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX));
}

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
  double alpha = color >> 24;
  adjust(h, s, l, alpha);
  TColor32 rgb = HSLToRGB(h / 239.0, s / 240.0, l / 240.0);
  return HtColorToCSS(ClampChannel(alpha) << 24 | rgb);
}

}  // namespace

// ---- Text decoding

UString ReadCodePageString(TReadStream& stream, int32_t count, int codePage) {
  int64_t remaining = std::max<int64_t>(0, stream.Size() - stream.Position());
  std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<int64_t>(count, 0, remaining)));
  size_t done = 0;
  while (done < bytes.size()) {
    size_t read = stream.Read(bytes.data() + done, bytes.size() - done);
    if (read == 0) break;
    done += read;
  }
  return DecodeCodePage(bytes, codePage);
}

UString BytesToASCIIString(std::span<const uint8_t> bytes, size_t index, size_t count) {
  if (index > bytes.size() || count > bytes.size() - index)
    throw EHtOfficeException("Byte range outside the data");
  return DecodeCodePage(bytes.subspan(index, count), 20127);
}

UString CodePageBytesToString(std::span<const uint8_t> bytes, int codePage, int start, int length) {
  if (bytes.empty() || start < 0 || static_cast<size_t>(start) > bytes.size()) return UString();
  size_t available = bytes.size() - static_cast<size_t>(start);
  size_t count = length < 0 ? available : std::min(available, static_cast<size_t>(length));
  UString text;
  if (!TryDecodeCodePage(bytes.subspan(static_cast<size_t>(start), count), codePage, text))
    return UString();
  // The Windows conversion writes into a buffer of one code unit per byte and fails when the
  // text does not fit.
  if (text.size() > count) return UString();
  return text;
}

// ---- Units

int32_t TwipsToPixels(int32_t twips) { return RoundToInt32(twips / 15.0); }

double TwipsToPixelsF(int32_t twips) { return twips / 15.0; }

int32_t EMUToPixels(int32_t emu) { return RoundToInt32(emu / 9525.0); }

float EMUToPixelsF(float emu) { return emu / 9525.0f; }

int32_t MillimetersToPixels(int32_t millimetres) { return RoundToInt32(millimetres / 25.4 * 96); }

UString PageSizeName(float width, float height) {
  auto near = [](float a, int32_t b) { return std::fabs(a - static_cast<float>(b)) <= 2; };
  for (const TPaperSize& paper : PaperSizes) {
    int32_t w = MillimetersToPixels(paper.Width), h = MillimetersToPixels(paper.Height);
    if (near(width, w) && near(height, h)) return UString(paper.Name) + u" portrait";
    if (near(width, h) && near(height, w)) return UString(paper.Name) + u" landscape";
  }
  return IntToStrU(RoundHalfEven(width)) + u"px " + IntToStrU(RoundHalfEven(height)) + u"px";
}

// ---- Characters and lists

char16_t SymbolCharToUnicode(uint32_t code) {
  char16_t c = static_cast<char16_t>(code);
  if (c >= 0x20 && c <= 0xFF) return kSymbolToUnicode[c - 0x20];
  if (c >= 0xF020 && c <= 0xF0FF) {
    if ((c >= 0xF07F && c <= 0xF09F) || c == 0xF0F0 || c == 0xF0FF) return c;
    if (char16_t different = PrivateUseDifference(c)) return different;
    return kSymbolToUnicode[c - 0xF020];
  }
  return c;
}

char32_t WingdingsCharToUnicode(uint32_t code) {
  // "CODE:VALUE" or "FIRST-LAST:VALUE" (decimal codes, hexadecimal values rising within a range).
  static const std::array<char32_t, 256> table = [] {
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
      ranges.remove_prefix(std::min(end + 1, ranges.size()));
      const size_t colon = item.find(':');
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
      for (uint32_t c = first; c <= last && c < t.size(); ++c) t[c] = value + (c - first);
    }
    return t;
  }();
  if (code >= 0xF020 && code <= 0xF0FF) code -= 0xF000;
  return code >= 0x20 && code <= 0xFF ? table[code] : 0;
}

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
  return (static_cast<uint32_t>(red) & 0xFF) << 16 | (static_cast<uint32_t>(green) & 0xFF) << 8 |
         (static_cast<uint32_t>(blue) & 0xFF);
}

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
    if (h < 0) h += 1;
  }
  hue = static_cast<double>(RoundHalfEven(h * 239));
  saturation = static_cast<double>(RoundHalfEven(s * 240));
  luminance = static_cast<double>(RoundHalfEven(l * 240));
}

TColor32 HSLToRGB(double hue, double saturation, double luminance) {
  if (saturation == 0) {
    uint32_t v = ClampChannel(luminance * 255);
    return v << 16 | v << 8 | v;
  }
  double q = luminance <= 0.5 ? luminance * (1 + saturation)
                              : luminance + saturation - luminance * saturation;
  double p = 2 * luminance - q;
  auto component = [p, q](double t) {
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
    l = factor < 0 ? l * (factor + 1) : l * factor + (240 - factor * 240);
  });
}

UString ShadeColor(UStringView cssColor, double factor) {
  return AdjustColor(cssColor, [factor](double&, double&, double& l, double& alpha) {
    l = std::min(l * factor, 240.0);
    alpha *= factor;
  });
}

UString SaturateColor(UStringView cssColor, double factor) {
  return AdjustColor(cssColor, [factor](double&, double& s, double&, double&) {
    s = std::min(s * factor, 240.0);
  });
}

// ---- Package paths

UString PackageFileName(UStringView path) {
  size_t slash = path.rfind(u'/');
  return UString(slash == UStringView::npos ? path : path.substr(slash + 1));
}
