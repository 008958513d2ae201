// Number and colour helpers shared by the picture converters: every value computed from a picture
// is finite and inside the 32-bit range before it is rounded or written, so a hostile picture
// cannot reach an undefined conversion or put "nan" or "inf" into the SVG.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/BinaryReader.h"
#include "platform/FastString.h"
#include "platform/UString.h"

// Rounded half to even; NaN gives 0, values beyond the 32-bit range are clamped to it.
int32_t RoundToInt32(double value);
// The value made finite and clamped to ±2147483647 (NaN gives 0).
double FiniteValue(double value);
// At most `decimals` decimals, without trailing zeros; finite as FiniteValue.
UString NumText(double value, int decimals);
void AppendNum(TFastString& out, double value, int decimals);

// 0x00BBGGRR to 0x00RRGGBB (and back): red and blue exchanged, the top byte dropped.
inline uint32_t SwapRedBlue(uint32_t color) {
  return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

// A face or family name from a picture for font-family:'...' inside a style attribute: "\\" and
// "'" escaped for CSS, then attribute-encoded.
UString FamilyInStyle(UStringView name);

// `count` little-endian UTF-16 code units at `at`; units past the data are left out.
UString ReadUtf16Units(const TBinaryReader& data, int64_t at, int64_t count);

// "<ellipse cx=.. cy=.. rx=.. ry=..\"" for the box of two corners, at most two decimals.
void AppendEllipse(TFastString& out, double x1, double y1, double x2, double y2);

// Where the last text element of a picture ended, to tell separate labels (which need a blank
// between them, since whitespace between text elements is not drawn) from pieces of one word
// drawn a character or a run at a time.
class TTextPlacement {
 public:
  // Whether text starting at (x, y), turned by `angle` degrees, in a font of `size` pixels, is a
  // label of its own: on another baseline, before the last text's start, or past its end.
  bool Separates(double x, double y, double angle, double size);
  // The text just written started at (x, y) and advanced `advance` pixels along its baseline
  // (`exact` when a spacing array gave it, else estimated; a huge negative value makes the next
  // text separate, for anchored text whose start is not known).
  void End(double x, double y, double advance, bool exact);
  // The advance of `characters` characters of a font of `size` pixels when nothing tells it:
  // half an em each, an average of Latin text faces.
  static double EstimatedAdvance(double size, size_t characters) {
    return 0.5 * size * static_cast<double>(characters);
  }

 private:
  bool valid_ = false;
  double x_ = 0, y_ = 0, angle_ = 0, size_ = 0, endAlong_ = 0;
  bool exact_ = false;
};
