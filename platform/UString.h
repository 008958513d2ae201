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
// The same, appended to `out` (which grows as a string grows when appended to).
void AppendUtf8(std::string& out, UStringView text);

// Appends one code point (at most U+10FFFF), as a surrogate pair above U+FFFF.
void AppendCodePoint(UString& out, char32_t cp);

// Surrogate tests; they take a code point too, so a value above U+FFFF is never one.
constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The code point of a high and a low surrogate.
constexpr char32_t SurrogatePairCodePoint(char16_t high, char16_t low) {
  return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
         (static_cast<char32_t>(low) - 0xDC00);
}

// A space, line or paragraph separator (Unicode categories Zs, Zl, Zp).
bool IsSpaceSeparator(char16_t c);

// Latin-1 / ASCII bytes widened one to one (for literals and ASCII data).
UString AsciiToUtf16(std::string_view text);

// Removes the characters up to U+0020 at both ends (U+00A0 and other Unicode spaces stay), as the
// framework's Trim does.
UString Trim(UStringView text);
UString TrimLeft(UStringView text);
UString TrimRight(UStringView text);

// Case folding of the letters A-Z / a-z only; every other character is unchanged.
UString AsciiLowerCase(UStringView text);
UString AsciiUpperCase(UStringView text);
bool SameTextAscii(UStringView a, UStringView b);
char16_t AsciiLower(char16_t c);
char16_t AsciiUpper(char16_t c);

// Replaces every non-overlapping occurrence of `from`, left to right, in one pass. An empty `from`
// leaves the text unchanged.
UString ReplaceAll(UStringView text, UStringView from, UStringView to);
