// A converted picture's SVG read for a walk both ways under the fuzzer: without the HTML parse
// and through it. A disagreement is a finding libFuzzer reports.
#pragma once

#include <cstdlib>

#include "docconv/base/WalkInput.h"
#include "platform/UString.h"

inline void AbortUnlessPictureWalksAlike(UStringView svg) {
  TRecordedWalkInput direct, parsed;
  WriteSVGAsWalkInput(svg, direct);
  WriteMarkupAsWalkInput(svg, parsed);
  if (!(direct == parsed)) std::abort();
}
