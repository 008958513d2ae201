// CSS colour values as 32-bit 0xAARRGGBB (alpha in the top byte). The parser reads what documents
// and style sheets write; the writer gives "#rrggbb", plus two alpha digits when alpha is below 255.
#pragma once

#include <cstdint>

#include "platform/UString.h"

using TColor32 = uint32_t;

// "#rgb", "#rrggbb", "#rrggbbaa", "rgb()/rgba()", "transparent" and the CSS named colours, without
// regard to ASCII case. Returns false (and leaves `color` alone) for anything else.
bool TryParseCSSColor(UStringView text, TColor32& color);
// As TryParseCSSColor, giving opaque black (0xFF000000) for text it cannot read.
TColor32 ParseCSSColor(UStringView text);
UString CSSColorToString(TColor32 color);
