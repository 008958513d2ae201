/*
 * Shared helpers for the office readers. They decode code-page text and convert twips, EMUs and
 * millimetres to 96-per-inch pixels. They also map Symbol-font characters, turn numeric list
 * formats into CSS list-style names, and do colour arithmetic. The colour code works in HSL, with
 * hue on a 0..239 scale and saturation and luminance on 0..240. AdjustColor parses a CSS colour,
 * lets the tint, shade or saturate lambda change those values and alpha, and rebuilds CSS from the
 * result.
 */
#include "docconv/OfficeHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"

namespace {

// Unicode for the Symbol font's codes 0x20..0xFF; unmapped codes map to themselves.
constexpr char16_t kSymbolToUnicode[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220D,
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    0x0060, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x007F,
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087,
    0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,
    0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
    0x00A0, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x00CA, 0x2663,
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x27A2, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
    0x20AC, 0x232A, 0x222B, 0x00F3, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x00FF,
};

// Where the font's private-use copy 0xF020..0xF0FF differs from the table above.
char16_t PrivateUseDifference(char16_t code) {
  // Returns 0 where the private-use copy agrees with the table, which tells the caller to use the
  // table.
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
  // Rounds half to even, then clamps to the int32 range, so a huge double saturates instead of
  // overflowing the cast.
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
  // Alpha is the top byte of the parsed colour, 0..255, and is clamped again when the colour is
  // rebuilt, so a scaled alpha past 255 is capped.
  double alpha = color >> 24;
  adjust(h, s, l, alpha);
  // Dividing by the same 239 and 240 scales that RGBToHSL used brings the adjusted values back to
  // 0..1.
  TColor32 rgb = HSLToRGB(h / 239.0, s / 240.0, l / 240.0);
  return HtColorToCSS(ClampChannel(alpha) << 24 | rgb);
}

}  // namespace

// ---- Text decoding

UString ReadCodePageString(TReadStream& stream, int32_t count, int codePage) {
  // At most what the stream still holds is allocated, so a negative or oversized count cannot
  // over-allocate; a short read stops the loop and decodes what arrived.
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
  // Empty bytes, a negative start or a start past the end give an empty string; a negative length
  // means up to the end.
  if (bytes.empty() || start < 0 || static_cast<size_t>(start) > bytes.size()) return UString();
  size_t available = bytes.size() - static_cast<size_t>(start);
  size_t count = length < 0 ? available : std::min(available, static_cast<size_t>(length));
  UString text;
  if (!TryDecodeCodePage(bytes.subspan(static_cast<size_t>(start), count), codePage, text)) return UString();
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

// Millimetres go to inches, then 96 pixels per inch: 210 mm gives 793.7, rounded to 794.
int32_t MillimetersToPixels(int32_t millimetres) { return RoundToInt32(millimetres / 25.4 * 96); }

UString PageSizeName(float width, float height) {
  // A size within 2 pixels of a paper size matches; papers are tried in table order, portrait
  // before landscape for each.
  auto near = [](float a, int32_t b) { return std::fabs(a - static_cast<float>(b)) <= 2; };
  for (const TPaperSize& paper : PaperSizes) {
    int32_t w = MillimetersToPixels(paper.Width), h = MillimetersToPixels(paper.Height);
    if (near(width, w) && near(height, h)) return UString(paper.Name) + u" portrait";
    if (near(width, h) && near(height, w)) return UString(paper.Name) + u" landscape";
  }
  // With no paper match the size is written in rounded pixels, such as "500px 300px".
  return IntToStrU(RoundHalfEven(width)) + u"px " + IntToStrU(RoundHalfEven(height)) + u"px";
}

// ---- Characters and lists

char16_t SymbolCharToUnicode(uint32_t code) {
  // The code is cut to 16 bits first, so 0x1F020 is treated as 0xF020.
  char16_t c = static_cast<char16_t>(code);
  if (c >= 0x20 && c <= 0xFF) return kSymbolToUnicode[c - 0x20];
  if (c >= 0xF020 && c <= 0xF0FF) {
    // These private-use codes are returned as they are, not mapped.
    if ((c >= 0xF07F && c <= 0xF09F) || c == 0xF0F0 || c == 0xF0FF) return c;
    if (char16_t different = PrivateUseDifference(c)) return different;
    // Other private-use codes share the entry of their 0x20..0xFF counterpart: 0xF041 uses the
    // entry of 0x41.
    return kSymbolToUnicode[c - 0xF020];
  }
  return c;
}

UString ListNumberFormatToCSS(int32_t format) {
  switch (format) {
    case 0: case 5: case 18: case 57:
      return u"decimal";
    case 1:
      return u"upper-roman";
    case 2:
      return u"lower-roman";
    case 3: case 6: case 7: case 22: case 59: case 61:
      return u"upper-alpha";
    case 4: case 58: case 60:
      return u"lower-alpha";
    case 23:
      return u"disc";
    // Any format not listed gets none, so the list shows no marker.
    default:
      return u"none";
  }
}

// ---- Colours

TColor32 PackRGB(int32_t red, int32_t green, int32_t blue) {
  // Each channel keeps only its low 8 bits, so 256 packs as 0 and -1 as 255; the alpha byte stays
  // 0.
  return (static_cast<uint32_t>(red) & 0xFF) << 16 | (static_cast<uint32_t>(green) & 0xFF) << 8 |
         (static_cast<uint32_t>(blue) & 0xFF);
}

void RGBToHSL(TColor32 color, double& hue, double& saturation, double& luminance) {
  double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0, b = (color & 0xFF) / 255.0;
  double max = std::max({r, g, b}), min = std::min({r, g, b});
  double h = 0, s = 0, l = (max + min) / 2;
  // For grey, where max equals min, hue and saturation stay 0.
  if (max != min) {
    double d = max - min;
    s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
    if (r == max) h = (g - b) / d;
    else if (g == max) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
    if (h < 0) h += 1;
  }
  // Results are rounded onto the integer 239/240/240 scales, so a round trip through HSLToRGB can
  // shift a channel slightly.
  hue = static_cast<double>(RoundHalfEven(h * 239));
  saturation = static_cast<double>(RoundHalfEven(s * 240));
  luminance = static_cast<double>(RoundHalfEven(l * 240));
}

TColor32 HSLToRGB(double hue, double saturation, double luminance) {
  // Zero saturation is grey: every channel is the luminance scaled to 255.
  if (saturation == 0) {
    uint32_t v = ClampChannel(luminance * 255);
    return v << 16 | v << 8 | v;
  }
  double q = luminance <= 0.5 ? luminance * (1 + saturation) : luminance + saturation - luminance * saturation;
  double p = 2 * luminance - q;
  auto component = [p, q](double t) {
    if (t < 0) t += 1;
    else if (t > 1) t -= 1;
    if (6 * t < 1) return ClampChannel((p + (q - p) * 6 * t) * 255);
    if (2 * t < 1) return ClampChannel(q * 255);
    if (3 * t < 2) return ClampChannel((p + (q - p) * (2.0 / 3 - t) * 6) * 255);
    return ClampChannel(p * 255);
  };
  // Red, green and blue sample the hue a third of a turn apart; component first wraps t back into
  // 0..1.
  return component(hue + 1.0 / 3) << 16 | component(hue) << 8 | component(hue - 1.0 / 3);
}

UString TintColor(UStringView cssColor, double factor) {
  return AdjustColor(cssColor, [factor](double&, double&, double& l, double&) {
    // A negative factor darkens by scaling luminance by factor + 1; any other factor moves it
    // toward 240: factor 0.4 with l = 100 gives 40 + 144 = 184.
    l = factor < 0 ? l * (factor + 1) : l * factor + (240 - factor * 240);
  });
}

UString ShadeColor(UStringView cssColor, double factor) {
  return AdjustColor(cssColor, [factor](double&, double&, double& l, double& alpha) {
    // Luminance is capped at 240; alpha is scaled by the same factor and clamped when the colour
    // is rebuilt.
    l = std::min(l * factor, 240.0);
    alpha *= factor;
  });
}

UString SaturateColor(UStringView cssColor, double factor) {
  return AdjustColor(cssColor, [factor](double&, double& s, double&, double&) {
    // Saturation is capped at 240, while hue, luminance and alpha are left as they were.
    s = std::min(s * factor, 240.0);
  });
}

// ---- Package paths

UString PackageFileName(UStringView path) {
  size_t slash = path.rfind(u'/');
  // With no slash the whole path is the name: "doc.xml" stays "doc.xml", and "word/doc.xml" also
  // gives "doc.xml".
  return UString(slash == UStringView::npos ? path : path.substr(slash + 1));
}
