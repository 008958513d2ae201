#include "platform/TextSearch.h"

#include <cstring>
#include <vector>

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
  // Growing: the hits are found first, then the text is lengthened once and filled from its end,
  // where the write position never falls behind the read position. Within the text's capacity no
  // second buffer is needed, so a whole book grows without a fresh copy.
  std::vector<size_t> hits;
  for (; hit != UStringView::npos; hit = FindText(text, from, hit + from.size())) hits.push_back(hit);
  const size_t n = text.size();
  text.resize(n + hits.size() * (to.size() - from.size()));
  char16_t* data = text.data();
  size_t end = n;             // the input not yet moved is [0, end)
  size_t write = text.size();  // the output already in place is [write, size)
  for (size_t h = hits.size(); h-- > 0;) {
    const size_t after = hits[h] + from.size();
    write -= end - after;
    std::memmove(data + write, data + after, (end - after) * sizeof(char16_t));
    write -= to.size();
    std::memcpy(data + write, to.data(), to.size() * sizeof(char16_t));
    end = hits[h];
  }
  return true;
}
