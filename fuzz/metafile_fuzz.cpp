// Converts arbitrary bytes as a metafile picture (EMF with EMF+ records, placeable or plain WMF),
// with drawing skipped as the readers run and with drawing on, each within the output budget of a
// fuzzed input. The converter never raises; anything that comes out, an SVG past the budget, and
// every crash, hang or leak, is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "drawing/pictures/EMFImage.h"
#include "fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  {
    TFuzzOutputScope budget(size);
    CheckOutputBudget(THtEMFImage::MetafileToSVG(bytes, TIntRect{}, u"", true).size(), size);
  }
  {
    TFuzzOutputScope budget(size);
    const UString svg =
        THtEMFImage::MetafileToSVG(bytes, TIntRect{0, 0, 200, 100}, u"position: absolute;", false);
    CheckOutputBudget(svg.size(), size);
  }
  return 0;
}
