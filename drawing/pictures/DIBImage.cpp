/*
 * Decodes uncompressed or bit-field DIB pixels into top-down RGBA, and encodes RGBA as PNG through
 * libpng write callbacks that collect the bytes in a vector. DecodeDIB checks the header, and it
 * checks that the pixel bytes cover every padded row before it allocates anything. It then builds
 * a palette for indexed depths or takes the channel masks for bit fields, and converts the bitmap
 * row by row. EncodePNG requires a pixel buffer of exactly Width × Height × 4 bytes and writes one
 * row per libpng call.
 */
#include "drawing/pictures/DIBImage.h"

#include <png.h>

#include <algorithm>

namespace {

// The colour of a bit-field pixel: the masked bits scaled to 0..255.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  // A zero mask gives 0 above, so the loop always finds a set bit. For mask 0x03E0, shift is 5 and
  // max is 31; a field of 31 scales to 255 and a field of 16 to 131.
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const uint32_t max = mask >> shift;
  const uint32_t value = (pixel & mask) >> shift;
  // The 64-bit product keeps value × 255 from overflowing when a mask spans all 32 bits.
  return static_cast<uint8_t>(static_cast<uint64_t>(value) * 255u / max);
}

}  // namespace

bool DecodeDIB(const TBinaryReader& data, int64_t header, int64_t bits, int64_t bitsSize,
               TRGBABitmap& bitmap) {
  const int64_t headerSize = data.U32LE(header);
  // The fields read below lie in the first 40 bytes, so both the declared size and the data must
  // cover them.
  if (headerSize < 40 || !data.InRange(header, 40)) return false;
  const int64_t width = data.I32LE(header + 4);
  const int64_t signedHeight = data.I32LE(header + 8);
  const int bitCount = data.U16LE(header + 14);
  const uint32_t compression = data.U32LE(header + 16);
  uint32_t colorsUsed = data.U32LE(header + 32);
  // A negative height marks a top-down bitmap, and its magnitude is the row count.
  const int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
  // Width and height come from 32-bit fields, so their product fits in int64 and the cap applies
  // before the allocation.
  if (width <= 0 || height <= 0 || width * height > kMaxBitmapPixels) return false;
  if (compression != 0 && compression != 3) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return false;
  // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 × 4 = 12
  // bytes.
  const int64_t stride = ((width * bitCount + 31) / 32) * 4;
  // Clipping bitsSize to what the data holds after `bits` makes the check below reject rows that
  // would run past its end.
  bitsSize = std::min(bitsSize, data.Size() - bits);
  if (bits < 0 || bitsSize < stride * height) return false;

  // The colour table of indexed bitmaps, or the three bit-field masks.
  std::vector<uint32_t> palette;
  // Without explicit masks, 16-bit pixels take 5 bits per channel and 32-bit pixels 8.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bitCount == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (compression == 3 && (bitCount == 16 || bitCount == 32)) {
    // Headers of 52 bytes or more hold the masks at offset 40; for shorter headers the masks
    // follow the header.
    const int64_t at = header + (headerSize >= 52 ? 40 : headerSize);
    for (int i = 0; i < 3; ++i) masks[i] = data.U32LE(at + 4 * i);
  }
  if (bitCount <= 8) {
    const uint32_t maxColors = 1u << bitCount;
    // A count of 0, or one above 2^bitCount, reads the full table. The palette always has
    // 2^bitCount entries, so any index formed from the pixel bits is in range, and entries that
    // are not read stay 0.
    if (colorsUsed == 0 || colorsUsed > maxColors) colorsUsed = maxColors;
    palette.resize(maxColors, 0);
    for (uint32_t i = 0; i < colorsUsed; ++i)
      palette[i] = data.U32LE(header + headerSize + 4 * int64_t{i});
  }

  bitmap.Width = static_cast<int32_t>(width);
  bitmap.Height = static_cast<int32_t>(height);
  bitmap.Pixels.assign(static_cast<size_t>(width * height * 4), 0);
  const std::span<const uint8_t> src = data.Bytes(bits, stride * height);
  for (int64_t row = 0; row < height; ++row) {
    // Positive heights store the bottom row first.
    const int64_t y = signedHeight > 0 ? height - 1 - row : row;
    const uint8_t* in = src.data() + row * stride;
    uint8_t* out = bitmap.Pixels.data() + y * width * 4;
    for (int64_t x = 0; x < width; ++x, out += 4) {
      uint32_t bgr = 0;
      switch (bitCount) {
        // Packed pixels keep the leftmost pixel in the high bits of each byte.
        case 1: bgr = palette[(in[x / 8] >> (7 - x % 8)) & 1]; break;
        case 4: bgr = palette[(in[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF]; break;
        case 8: bgr = palette[in[x]]; break;
        case 16: {
          // Two bytes, little-endian; the masks then split out R, G and B in that order.
          const uint32_t v = in[2 * x] | (in[2 * x + 1] << 8);
          out[0] = MaskedChannel(v, masks[0]);
          out[1] = MaskedChannel(v, masks[1]);
          out[2] = MaskedChannel(v, masks[2]);
          out[3] = 255;
          continue;
        }
        case 24: bgr = in[3 * x] | (in[3 * x + 1] << 8) | (in[3 * x + 2] << 16); break;
        default: {
          // The top byte takes part only through the masks; every output pixel is opaque, whatever
          // that byte holds.
          const uint32_t v = in[4 * x] | (in[4 * x + 1] << 8) | (in[4 * x + 2] << 16) |
                             (static_cast<uint32_t>(in[4 * x + 3]) << 24);
          out[0] = MaskedChannel(v, masks[0]);
          out[1] = MaskedChannel(v, masks[1]);
          out[2] = MaskedChannel(v, masks[2]);
          out[3] = 255;
          continue;
        }
      }
      // Palette entries and 24-bit pixels hold blue in the low byte, so red comes from bits 16 to
      // 23.
      out[0] = static_cast<uint8_t>(bgr >> 16);
      out[1] = static_cast<uint8_t>(bgr >> 8);
      out[2] = static_cast<uint8_t>(bgr);
      out[3] = 255;
    }
  }
  return true;
}

namespace {

// The write callback appends each block that libpng produces to the vector registered as its io
// pointer.
void AppendPNGData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The output is in memory, so there is nothing to flush.
void FlushPNG(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePNG(const TRGBABitmap& bitmap) {
  std::vector<uint8_t> out;
  // The exact size check keeps every row passed to png_write_row inside Pixels.
  if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
      bitmap.Pixels.size() != static_cast<size_t>(bitmap.Width) * bitmap.Height * 4)
    return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return out;
  png_infop info = png_create_info_struct(png);
  // libpng reports failures by jumping back here; only plain data lives across the jump.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // A failure returns empty bytes rather than a partial PNG.
    return {};
  }
  png_set_write_fn(png, &out, AppendPNGData, FlushPNG);
  // 8 bits per channel RGBA, with no interlacing, matching the R, G, B, A byte layout of
  // TRGBABitmap.
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width),
               static_cast<png_uint_32>(bitmap.Height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < bitmap.Height; ++y)
    png_write_row(png, const_cast<png_bytep>(bitmap.Pixels.data() +
                                             static_cast<size_t>(y) * bitmap.Width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
