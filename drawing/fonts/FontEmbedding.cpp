/*
 * Forwards the conversion to TOTFFont::ConvertToWOFF, which does the work.
 */
#include "drawing/fonts/FontEmbedding.h"

#include "drawing/fonts/OTFFont.h"

std::vector<uint8_t> FontToWOFF(std::span<const uint8_t> font) {
  return TOTFFont::ConvertToWOFF(font);
}
