// Embedded fonts of the package readers (EPUB style sheets, DOCX font tables) become WOFF data
// URIs in @font-face rules, through the font-program reader (TOTFFont). The Base64 of the data
// URIs comes with it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Base64.h"
#include "platform/UString.h"

// Converts a TrueType or OpenType program to WOFF; raises on malformed data.
std::vector<uint8_t> FontToWOFF(std::span<const uint8_t> font);
