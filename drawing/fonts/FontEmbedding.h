// Embedded fonts of the package readers (EPUB style sheets, DOCX font tables) become WOFF data
// URIs in @font-face rules, through the font-program reader (TOTFFont); and the Base64 the data
// URIs of every reader are written in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/UString.h"

// Converts a TrueType or OpenType program to WOFF; raises on malformed data.
std::vector<uint8_t> FontToWOFF(std::span<const uint8_t> font);

// Standard Base64 with padding and no line breaks.
UString Base64Encode(std::span<const uint8_t> bytes);
// Standard Base64, white space passed over; false for any other character, a length that is not
// a multiple of four or misplaced padding.
bool Base64Decode(UStringView text, std::vector<uint8_t>& bytes);
