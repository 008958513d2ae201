#include "docconv/PictureConversion.h"

// Placeholders until the metafile and PICT converters exist; callers treat "" as "no picture".
UString MetafileToSVG(std::span<const uint8_t>, int32_t, int32_t, int32_t, int32_t,
                      const UString&, bool) {
  return {};
}

UString PictToSVG(std::span<const uint8_t>, float, float, float, float, const UString&, bool) {
  return {};
}
