// Fast literal search and replacement over UTF-16 text. The cleaning steps pass whole books through
// dozens of replacements: the first character of a pattern is found eight code units at a time, and
// a replacement that finds nothing leaves the text untouched instead of copying it.
#pragma once

#include <cstddef>

#include "platform/UString.h"

// Position of the first `c` at or after `from`, or npos.
size_t FindUnit(UStringView text, char16_t c, size_t from = 0);
// Position of the first occurrence of `pattern` at or after `from`, or npos; an empty pattern is
// never found.
size_t FindText(UStringView text, UStringView pattern, size_t from = 0);
// Replaces every non-overlapping occurrence of `from`, left to right, in one pass, in place.
// Returns whether anything was replaced.
bool ReplaceIn(UString& text, UStringView from, UStringView to);
