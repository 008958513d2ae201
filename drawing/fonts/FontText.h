// Text of the older office and picture formats: byte strings in Windows code pages, and the
// characters the Symbol font shows for its codes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/UString.h"

// `length` bytes from `start` (-1: to the end) decoded in Windows code page `codePage` (0: the
// assumed system code page, 1252). Empty when the code page is unknown, when `start` lies outside
// the bytes, or when the text needs more UTF-16 code units than there are bytes; a length
// reaching past the end is cut to the bytes there are.
UString CodePageBytesToString(std::span<const uint8_t> bytes, int codePage, int start, int length);

// The Unicode character for a character code of the Symbol font, in its 0x20..0xFF form or its
// private-use copy 0xF020..0xF0FF. Other codes are returned unchanged; wider values are cut to
// 16 bits first.
char16_t SymbolCharToUnicode(uint32_t code);
