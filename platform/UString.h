// UTF-16 text helpers. All text inside the program is UTF-16 (std::u16string); lengths, positions
// and character tests count UTF-16 code units. These helpers convert at library edges and give the
// small string operations the readers and the cleaning engine share.
#pragma once

#include <string>
#include <string_view>

using UString = std::u16string;
using UStringView = std::u16string_view;

// UTF-8 to UTF-16. Invalid or truncated sequences, overlong forms, encoded surrogates and values
// above U+10FFFF each become one U+FFFD.
UString Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(UStringView text);

// Latin-1 / ASCII bytes widened one to one (for literals and ASCII data).
UString AsciiToUtf16(std::string_view text);
