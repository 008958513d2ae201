/*
 * Registers this library's metafile and PICT converters with the reader base. ConvertMetafile
 * adapts the base's four coordinates into the rectangle that THtEMFImage::MetafileToSVG takes.
 */
#include "presentation/pictures/PictureConverters.h"

#include "docconv/base/PictureConversion.h"
#include "presentation/pictures/EMFImage.h"
#include "presentation/pictures/PictImage.h"

namespace {

UString ConvertMetafile(std::span<const uint8_t> data, int32_t left, int32_t top, int32_t right,
                        int32_t bottom, const UString& style, bool skipDrawing) {
  return THtEMFImage::MetafileToSVG(data, TIntRect{left, top, right, bottom}, style, skipDrawing);
}

}  // namespace

void InstallPictureConverters() { SetPictureConverters(&ConvertMetafile, &TPictImage::PictToSVG); }

// Null pointers unregister both converters together.
void UninstallPictureConverters() { SetPictureConverters(nullptr, nullptr); }
