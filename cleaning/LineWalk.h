// Walking the lines of a text the way the line editor splits them (at CR LF, a lone CR and a lone
// LF; a final line break starts no empty last line) without building the line list, for the
// line-based steps that run over whole books.
#pragma once

#include <cstddef>

#include "platform/UString.h"

template <typename Visit>
void ForEachLine(UStringView text, Visit visit) {
  const size_t n = text.size();
  size_t start = 0;
  size_t i = 0;
  while (i < n) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      visit(text.substr(start, i - start));
      i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) visit(text.substr(start));
}
