// Converts arbitrary bytes as a metafile picture (EMF with EMF+ records, placeable or plain WMF),
// with drawing skipped as the readers run and with drawing on. The converter never raises;
// anything that comes out, and every crash, hang or leak, is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "presentation/pictures/EMFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  THtEMFImage::MetafileToSVG(bytes, TIntRect{}, u"", true);
  THtEMFImage::MetafileToSVG(bytes, TIntRect{0, 0, 200, 100}, u"position: absolute;", false);
  return 0;
}
