// Device-independent bitmaps of the metafile records decoded to RGBA pixels, and RGBA pixels
// encoded as PNG (libpng), for the drawing mode of the picture converters. Every size comes from
// a picture, so the decoder refuses bitmaps whose rows the data cannot hold and caps the pixel
// count before anything is allocated.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/BinaryReader.h"

struct TRGBABitmap {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Pixels;  // rows top to bottom, 4 bytes per pixel: R, G, B, A
};

// Bitmaps above this many pixels are not decoded.
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 25;

// Decodes the DIB whose BITMAPINFOHEADER starts at `header` and whose pixels start at `bits`,
// at most `bitsSize` bytes of them (uncompressed or bit-field pixels of 1, 4, 8, 16, 24 or 32
// bits). False for anything else, for sizes beyond the cap and for rows the data does not hold.
bool DecodeDIB(const TBinaryReader& data, int64_t header, int64_t bits, int64_t bitsSize,
               TRGBABitmap& bitmap);

// The bitmap as PNG bytes; empty when it cannot be encoded.
std::vector<uint8_t> EncodePNG(const TRGBABitmap& bitmap);
