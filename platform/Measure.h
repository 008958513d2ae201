// CSS lengths: a number with its unit, as style attributes and style sheets write them. Absolute
// units convert to CSS pixels at 96 per inch; relative units (em, ex, %, vw, vh) need the sizes
// they are relative to, which the caller passes in a TMeasureBase.
#pragma once

#include <cstdint>

#include "platform/UString.h"

enum class TMeasureUnit : uint8_t { None, Px, Pt, Pc, In, Cm, Mm, Em, Ex, Percent, Vw, Vh };

// What relative units refer to. 1ex is taken as half of 1em, as browsers do without font metrics.
struct TMeasureBase {
  double FontSizePx = 16.0;
  double PercentBasePx = 0.0;
  double ViewportWidthPx = 0.0;
  double ViewportHeightPx = 0.0;
};

struct TMeasure {
  double Value = 0.0;
  // None means "not a length": Parse could not read the text.
  TMeasureUnit Unit = TMeasureUnit::None;

  // Reads "12pt", "-.5em", "1e1px", "50%", "0" (a bare number counts as pixels). Units ignore ASCII
  // case; blanks around the text are allowed, between number and unit they are not. Anything
  // else, and numbers that are not finite, give Unit None and Value 0.
  static TMeasure Parse(UStringView text);

  bool Valid() const { return Unit != TMeasureUnit::None; }
  bool IsRelative() const;
  // The length in CSS pixels; 0 for an invalid measure. Results that would not be finite are 0.
  double ToPixels(const TMeasureBase& base = {}) const;
};

// The CSS spelling of a unit ("px", "%", ...); empty for None.
const char* MeasureUnitName(TMeasureUnit unit);
