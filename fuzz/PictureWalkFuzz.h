// A converted picture's SVG read for a walk both ways under the fuzzer: without the HTML parse
// and through it. A disagreement is a finding libFuzzer reports.
#pragma once

#include <cstdlib>

#include "docconv/base/WalkInput.h"
#include "platform/UString.h"

inline void AbortUnlessPictureWalksAlike(UStringView svg) {
  TRecordedWalkInput direct, parsed;
  // What the direct reading hands to the parse is the parse's on both sides.
  if (!WriteSVGAsWalkInput(svg, direct)) return;
  WriteMarkupAsWalkInput(svg, parsed);
  if (!(direct == parsed)) std::abort();
}
