// The standard strings of the Compact Font Format: SIDs 0 to 390 name these glyph and font-name
// strings; a SID above 390 names an entry of the font's own String INDEX.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr size_t kCFFStandardStringCount = 391;

const std::array<std::string_view, kCFFStandardStringCount>& CFFStandardStrings();
