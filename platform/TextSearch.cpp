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

bool HoldsUnitIn(UStringView text, char16_t first, char16_t last) {
  const size_t n = text.size();
  const uint16_t width = static_cast<uint16_t>(last - first);
  size_t i = 0;
#if defined(__SSE2__)
  // A unit is inside when, less `first`, it is no more than the width: the saturated difference
  // of that and the width is then zero.
  const __m128i low = _mm_set1_epi16(static_cast<short>(first));
  const __m128i span = _mm_set1_epi16(static_cast<short>(width));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i over = _mm_subs_epu16(_mm_sub_epi16(u, low), span);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, zero)) != 0) return true;
  }
#endif
  for (; i < n; ++i)
    if (static_cast<uint16_t>(text[i] - first) <= width) return true;
  return false;
}

size_t FindUnitOf(UStringView text, UStringView units, size_t from) {
  const size_t n = text.size();
  if (from >= n || units.empty()) return UStringView::npos;
  if (units.size() > 4) {
    for (size_t i = from; i < n; ++i)
      if (units.find(text[i]) != UStringView::npos) return i;
    return UStringView::npos;
  }
  // Up to four needles; missing ones repeat the first.
  char16_t needles[4];
  for (size_t k = 0; k < 4; ++k) needles[k] = units[k < units.size() ? k : 0];
  size_t i = from;
#if defined(__SSE2__)
  const __m128i n0 = _mm_set1_epi16(static_cast<short>(needles[0]));
  const __m128i n1 = _mm_set1_epi16(static_cast<short>(needles[1]));
  const __m128i n2 = _mm_set1_epi16(static_cast<short>(needles[2]));
  const __m128i n3 = _mm_set1_epi16(static_cast<short>(needles[3]));
  for (; i + 8 <= n; i += 8) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, n0), _mm_cmpeq_epi16(u, n1)),
                                     _mm_or_si128(_mm_cmpeq_epi16(u, n2), _mm_cmpeq_epi16(u, n3)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c == needles[0] || c == needles[1] || c == needles[2] || c == needles[3]) return i;
  }
  return UStringView::npos;
}

size_t FindText(UStringView text, UStringView pattern, size_t from) {
  const size_t m = pattern.size();
  if (m == 0 || m > text.size()) return UStringView::npos;
  if (m == 1) return FindUnit(text, pattern[0], from);
  // A place is looked at closely only where both the first and the last unit of the pattern
  // stand: patterns of line breaks and spaces begin with units that are everywhere in a book.
  const size_t last = text.size() - m;
  // A start past the last place finds nothing; it also keeps i + 8 below from wrapping.
  if (from > last) return UStringView::npos;
  const char16_t* data = text.data();
  const size_t middle = (m - 2) * sizeof(char16_t);
  size_t i = from;
#if defined(__SSE2__)
  const __m128i head = _mm_set1_epi16(static_cast<short>(pattern[0]));
  const __m128i tail = _mm_set1_epi16(static_cast<short>(pattern[m - 1]));
  for (; i + 8 <= last + 1; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m - 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, head), _mm_cmpeq_epi16(b, tail))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      const size_t at = i + bit / 2;
      if (std::memcmp(data + at + 1, pattern.data() + 1, middle) == 0) return at;
      mask &= ~(3u << bit);
    }
  }
#endif
  for (; i <= last; ++i)
    if (data[i] == pattern[0] && data[i + m - 1] == pattern[m - 1] &&
        std::memcmp(data + i + 1, pattern.data() + 1, middle) == 0)
      return i;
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
  for (; hit != UStringView::npos; hit = FindText(text, from, hit + from.size()))
    hits.push_back(hit);
  const size_t n = text.size();
  text.resize(n + hits.size() * (to.size() - from.size()));
  char16_t* data = text.data();
  size_t end = n;              // the input not yet moved is [0, end)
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
