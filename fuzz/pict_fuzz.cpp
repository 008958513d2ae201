// Converts arbitrary bytes as a QuickDraw picture, with pictures off as the readers run and with
// pictures on, each within the output budget of a fuzzed input. The converter never raises; an SVG
// past the budget, and every crash, hang or leak, is a finding. Each SVG read for a walk without
// the HTML parse must give what the parse gives.
#include <cstddef>
#include <cstdint>
#include <span>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ImageConverter.h"
#include "drawing/pictures/PictPicture.h"
#include "fuzz/PictureWalkFuzz.h"
#include "fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  UString svg;
  {
    TFuzzOutputScope budget(size);
    svg = TPictPicture::PictToSVG(bytes, 0, 0, 0, 0, u"", true);
    CheckOutputBudget(svg.size(), size);
  }
  AbortUnlessPictureWalksAlike(svg);
  {
    TFuzzOutputScope budget(size);
    svg = TPictPicture::PictToSVG(bytes, 0, 0, 200, 100, u"position: absolute;", false);
    CheckOutputBudget(svg.size(), size);
  }
  AbortUnlessPictureWalksAlike(svg);
  return 0;
}
