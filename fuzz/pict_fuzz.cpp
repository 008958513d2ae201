// Converts arbitrary bytes as a QuickDraw picture, with pictures off as the readers run and with
// pictures on. The converter never raises; every crash, hang or leak is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "presentation/pictures/PictImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  TPictImage::PictToSVG(bytes, 0, 0, 0, 0, u"", true);
  TPictImage::PictToSVG(bytes, 0, 0, 200, 100, u"position: absolute;", false);
  return 0;
}
