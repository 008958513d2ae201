/*
 * Holds the two picture converters as process-wide atomic function pointers. SetPictureConverters
 * installs both, and MetafileToSVG and PictToSVG each load the current pointer and forward their
 * arguments to it unchanged.
 */
#include "docconv/PictureConversion.h"

#include <atomic>

namespace {

// Null until SetPictureConverters runs; the atomics let a converter stored on one thread be loaded
// on another without a lock.
std::atomic<TMetafileToSVG> gMetafileToSVG{nullptr};
std::atomic<TPictToSVG> gPictToSVG{nullptr};

}  // namespace

void SetPictureConverters(TMetafileToSVG metafile, TPictToSVG pict) {
  // The two stores are separate, and storing null switches that conversion off again.
  gMetafileToSVG.store(metafile);
  gPictToSVG.store(pict);
}

// Without an installed converter the callers see "" and treat it as "no picture".
UString MetafileToSVG(std::span<const uint8_t> data, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, const UString& style, bool skipDrawing) {
  const TMetafileToSVG convert = gMetafileToSVG.load();
  return convert != nullptr ? convert(data, left, top, right, bottom, style, skipDrawing) : UString();
}

UString PictToSVG(std::span<const uint8_t> data, float left, float top, float right, float bottom,
                  const UString& style, bool skipDrawing) {
  const TPictToSVG convert = gPictToSVG.load();
  return convert != nullptr ? convert(data, left, top, right, bottom, style, skipDrawing) : UString();
}
