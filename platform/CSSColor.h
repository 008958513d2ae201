// CSS colour values as 32-bit 0xAARRGGBB (alpha in the top byte). The parser reads what documents
// and style sheets write; the writer gives "#rrggbb", plus two alpha digits when alpha is below
// 255. The Ht* names are the ones the readers call; they are the same operations.
#pragma once

#include <cstdint>

#include "platform/UString.h"

using TColor32 = uint32_t;

// "#rgb", "#rrggbb", "#rrggbbaa", bare "rrggbb" (six hex digits, as OOXML writes colours),
// "rgb()"/"rgba()", "transparent" and the CSS named colours, without regard to ASCII case and
// ignoring surrounding blanks. Returns false (and leaves `color` alone) for anything else; Word's
// highlight name "darkYellow", which CSS lacks, is such a case.
bool TryParseCSSColor(UStringView text, TColor32& color);
// As TryParseCSSColor, giving opaque black (0xFF000000) for text it cannot read.
TColor32 ParseCSSColor(UStringView text);
// "#" and six lower-case hex digits, two more for alpha when it is below 0xFF.
UString CSSColorToString(TColor32 color);
// Red, green and blue as six upper-case hex digits without "#", as OOXML attributes hold them.
UString CSSColorToHex6(TColor32 color);

inline TColor32 HtParseCSSColor(UStringView text) { return ParseCSSColor(text); }
inline UString HtColorToCSS(TColor32 color) { return CSSColorToString(color); }
inline UString HtColorToHex6(TColor32 color) { return CSSColorToHex6(color); }
