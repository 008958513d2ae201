// Fast literal search and replacement over UTF-16 text. The cleaning steps pass whole books through
// dozens of replacements: the first character of a pattern is found eight code units at a time, a
// replacement that finds nothing leaves the text untouched instead of copying it, and one that
// lengthens the text grows it in its own memory.
#pragma once

#include <cstddef>

#include "platform/UString.h"

// Position of the first `c` at or after `from`, or npos.
size_t FindUnit(UStringView text, char16_t c, size_t from = 0);
// Whether some unit of `text` lies in first..last; looked at eight units at a time, with little to
// set up, for the many short texts of a document's lines.
bool HoldsUnitIn(UStringView text, char16_t first, char16_t last);
// Position of the first unit at or after `from` that is one of `units` (at most four), or npos.
size_t FindUnitOf(UStringView text, UStringView units, size_t from = 0);
// Position of the first CR or LF at or after `from`, or npos.
inline size_t FindLineBreak(UStringView text, size_t from = 0) {
  return FindUnitOf(text, u"\r\n", from);
}
// Position of the first occurrence of `pattern` at or after `from`, or npos; an empty pattern is
// never found.
size_t FindText(UStringView text, UStringView pattern, size_t from = 0);
// Replaces every non-overlapping occurrence of `from`, left to right, in one pass, in place.
// Returns whether anything was replaced.
bool ReplaceIn(UString& text, UStringView from, UStringView to);
