// Full Unicode case mapping (ß to SS, ŉ to ʼN) in the root locale, for the cleaning steps that test
// whether a line is written in capitals or compare upper-cased keys. The simple per-character
// mapping would miss the expanding cases, so these go through ICU's string mapping.
#pragma once

#include <cstdint>

#include "platform/UString.h"

UString FullUpperCase(UStringView text);
// The same into `out`, whose memory is kept; `text` must not view `out`.
void AssignFullUpperCase(UStringView text, UString& out);
UString FullLowerCase(UStringView text);

// Equal to its upper-case form and different from its lower-case form: at least one cased letter
// and no lower-case one.
bool IsInCapitals(UStringView text);

// The Unicode general category (a UCharCategory) of a UTF-16 code unit, a surrogate being of the
// surrogate category: the steps ask it of every character of a book, so it is looked up in a table
// of all 65,536 units, filled once, and the lookup is inlined.
const int8_t* UnitCharTypes();
inline int8_t UnitCharType(char16_t c) {
  static const int8_t* const types = UnitCharTypes();
  return types[c];
}

// A punctuation character (any Unicode P* category) or the soft hyphen U+00AD, tested per UTF-16
// code unit.
bool IsPunctuation(char16_t c);
