#include "platform/TextSearch.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t FindUnit(UStringView text, char16_t c, size_t from) {
  const size_t n = text.size();
  // A start at or past the end finds nothing; it also keeps i + 8 below from wrapping.
  if (from >= n) return UStringView::npos;
  size_t i = from;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi16(static_cast<short>(c));
  for (; i + 8 <= n; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, needle));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  for (; i < n; ++i)
    if (text[i] == c) return i;
  return UStringView::npos;
}

size_t FindText(UStringView text, UStringView pattern, size_t from) {
  if (pattern.empty() || pattern.size() > text.size()) return UStringView::npos;
  const size_t last = text.size() - pattern.size();
  const char16_t first = pattern[0];
  const size_t rest = (pattern.size() - 1) * sizeof(char16_t);
  for (size_t i = from; i <= last; ++i) {
    i = FindUnit(text, first, i);
    if (i == UStringView::npos || i > last) return UStringView::npos;
    if (std::memcmp(text.data() + i + 1, pattern.data() + 1, rest) == 0) return i;
  }
  return UStringView::npos;
}

bool ReplaceIn(UString& text, UStringView from, UStringView to) {
  size_t hit = FindText(text, from);
  if (hit == UStringView::npos) return false;
  if (from.size() == to.size()) {
    for (; hit != UStringView::npos; hit = FindText(text, from, hit + from.size()))
      std::memcpy(text.data() + hit, to.data(), to.size() * sizeof(char16_t));
    return true;
  }
  if (to.size() < from.size()) {
    // Shrinking: the write position never passes the read position, so no second buffer is needed.
    size_t write = hit;
    size_t pos = hit;
    for (; hit != UStringView::npos; hit = FindText(text, from, pos)) {
      std::memmove(text.data() + write, text.data() + pos, (hit - pos) * sizeof(char16_t));
      write += hit - pos;
      std::memcpy(text.data() + write, to.data(), to.size() * sizeof(char16_t));
      write += to.size();
      pos = hit + from.size();
    }
    std::memmove(text.data() + write, text.data() + pos, (text.size() - pos) * sizeof(char16_t));
    text.resize(write + text.size() - pos);
    return true;
  }
  UString out;
  out.reserve(text.size() + text.size() / 8);
  size_t pos = 0;
  for (; hit != UStringView::npos; hit = FindText(text, from, pos)) {
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos);
  text = std::move(out);
  return true;
}
