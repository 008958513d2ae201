// Embedded fonts of the package readers (EPUB style sheets, DOCX font tables) become WOFF data
// URIs in @font-face rules. The conversion belongs to the font-program reader, which builds on
// this library; the reader library's start-up hands it in here, so the package readers reach it
// without depending on the PDF library. Until then fonts stay as the document has them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/UString.h"

// Converts a TrueType or OpenType program to WOFF; raises on malformed data.
using TFontToWOFF = std::vector<uint8_t> (*)(std::span<const uint8_t> font);

// Set once at start-up, before readers run on other threads; null switches the conversion off.
void SetFontToWOFF(TFontToWOFF converter);
// Null when no conversion is installed.
TFontToWOFF FontToWOFF();

// Standard Base64 with padding and no line breaks.
UString Base64Encode(std::span<const uint8_t> bytes);
// Standard Base64, white space passed over; false for any other character, a length that is not
// a multiple of four or misplaced padding.
bool Base64Decode(UStringView text, std::vector<uint8_t>& bytes);
