// Converts arbitrary bytes as a QuickDraw picture, with pictures off as the readers run and with
// pictures on, each within the output budget of a fuzzed input. The converter never raises; an SVG
// past the budget, and every crash, hang or leak, is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ImageConverter.h"
#include "drawing/pictures/PictPicture.h"
#include "fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  {
    TFuzzOutputScope budget(size);
    CheckOutputBudget(TPictPicture::PictToSVG(bytes, 0, 0, 0, 0, u"", true).size(), size);
  }
  {
    TFuzzOutputScope budget(size);
    const UString svg =
        TPictPicture::PictToSVG(bytes, 0, 0, 200, 100, u"position: absolute;", false);
    CheckOutputBudget(svg.size(), size);
  }
  return 0;
}
