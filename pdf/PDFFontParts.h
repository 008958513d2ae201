// What the PDF font's files share: a font decodes a shown string into a line through the
// decoders of PDFLine.cpp, and PDFFont.cpp and PDFFontBuilder.cpp use the same small helpers on
// maps and names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf/CMap.h"
#include "pdf/PDFFont.h"

namespace pdf_font {

// Codes shown through `shown` (substitutes that select the glyphs) that read as what `actual`
// gives them.
void DecodeCodesWithActual(const THtCMap& shown, const THtCMap& actual,
                           std::span<const uint8_t> bytes, TPDFLine& line, uint32_t codeLength,
                           const TCodeSpace* codeSpace);
// Codes without a map: each read as its character moved by `shift`.
void DecodeRaw(std::span<const uint8_t> bytes, TPDFLine& line, uint32_t codeBytes, int32_t shift,
               const TCodeSpace* codeSpace);

// Rounded half to even and held to the int32_t range; 0 for what is not finite.
int32_t RoundHalfEven(double v);
std::string UpperAscii(std::string_view s);
// The code of the first record whose values include u.
std::optional<uint32_t> CodeOfValue(const THtCMap& map, uint32_t u);

}  // namespace pdf_font
