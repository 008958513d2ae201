// The Word reader's checks over run text, which look at every character of a document several
// times: most characters are ordinary ones no check stops at, and those are passed over eight at
// a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/UString.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// An ordinary character: printable ASCII, or from U+00A0 up to the surrogates.
inline bool IsOrdinaryTextUnit(char16_t c) {
  return static_cast<uint16_t>(c - 0x20) < 0x5F || static_cast<uint16_t>(c - 0xA0) < 0xD800 - 0xA0;
}

#if defined(__SSE2__)
// The lanes of the ordinary units among eight, all ones each.
inline __m128i OrdinaryLanes(__m128i u) {
  // Unsigned comparisons as signed ones, both sides moved by 0x8000.
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i low = _mm_set1_epi16(0x20);
  const __m128i lowSpan = _mm_set1_epi16(static_cast<short>(0x5F ^ 0x8000));
  const __m128i high = _mm_set1_epi16(0xA0);
  const __m128i highSpan = _mm_set1_epi16(static_cast<short>((0xD800 - 0xA0) ^ 0x8000));
  const __m128i ascii = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(u, low), bias), lowSpan);
  const __m128i wide = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(u, high), bias), highSpan);
  return _mm_or_si128(ascii, wide);
}

// A mask of the ordinary units among eight, two bits a unit as _mm_movemask_epi8 gives them.
inline unsigned OrdinaryMask(__m128i u) {
  return static_cast<unsigned>(_mm_movemask_epi8(OrdinaryLanes(u)));
}
#endif

#if defined(__SSE2__)
// The lanes of the eight units `u` that SetRunBlanks would change (a CR, a NUL, a space after a
// space), all ones each, `before` being the eight units one place earlier, as they stand; and
// whether there is one.
inline __m128i BlanksChangeLanes(__m128i u, __m128i before) {
  const __m128i space = _mm_set1_epi16(u' ');
  return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, _mm_set1_epi16(u'\r')),
                                   _mm_cmpeq_epi16(u, _mm_setzero_si128())),
                      _mm_and_si128(_mm_cmpeq_epi16(u, space), _mm_cmpeq_epi16(before, space)));
}
inline bool BlanksChange(__m128i u, __m128i before) {
  return _mm_movemask_epi8(BlanksChangeLanes(u, before)) != 0;
}
#endif

// Position of the first unit at or after `from` that is not ordinary, or the text's size.
inline size_t SkipOrdinaryText(UStringView text, size_t from = 0) {
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    const unsigned mask =
        OrdinaryMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)));
    if (mask != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~mask)) / 2;
  }
#endif
  while (i < n && IsOrdinaryTextUnit(text[i])) ++i;
  return i;
}

// Whether some unit of `text` that is not ordinary meets `stops`.
template <typename TStops>
bool AnyTextUnit(UStringView text, TStops stops) {
  for (size_t i = SkipOrdinaryText(text); i < text.size(); i = SkipOrdinaryText(text, i + 1))
    if (stops(text[i])) return true;
  return false;
}

// Whether SetRunBlanks would change a run's text (a CR, a NUL or a space after a space), and, when
// it would not, whether the text holds ordinary units only; the text is only read.
struct TRunBlanks {
  bool Change = false;
  bool Ordinary = true;
};
inline TRunBlanks ScanRunBlanks(UStringView text) {
  TRunBlanks scan;
  const size_t n = text.size();
#if defined(__SSE2__)
  if (n == 0) return scan;
  // The lanes that would change and those that are ordinary, gathered over the blocks and read
  // once. The first block is read with an 'a' before it (no rule looks back at one), and a short
  // text from a copy filled up with 'a's, which no rule changes.
  const __m128i filler = _mm_set1_epi16(u'a');
  __m128i change = _mm_setzero_si128(), ordinary = _mm_set1_epi16(-1);
  auto block = [&](__m128i u, __m128i before) {
    change = _mm_or_si128(change, BlanksChangeLanes(u, before));
    ordinary = _mm_and_si128(ordinary, OrdinaryLanes(u));
  };
  if (n < 8) {
    alignas(16) char16_t padded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(padded), filler);
    _mm_store_si128(reinterpret_cast<__m128i*>(padded + 8), filler);
    std::memcpy(padded + 1, text.data(), n * sizeof(char16_t));
    block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + 1)),
          _mm_load_si128(reinterpret_cast<const __m128i*>(padded)));
  } else {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
    block(first, _mm_insert_epi16(_mm_slli_si128(first, 2), u'a', 0));
    // The last eight may overlap those before: a unit looked at twice says the same.
    auto at = [&](size_t k) {
      block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k - 1)));
    };
    size_t k = 8;
    for (; k + 8 <= n; k += 8) at(k);
    if (k < n) at(n - 8);
  }
  scan.Change = _mm_movemask_epi8(change) != 0;
  scan.Ordinary = _mm_movemask_epi8(ordinary) == 0xFFFF;
  return scan;
#else
  for (size_t k = 0; k < n; ++k) {
    const char16_t c = text[k];
    if (c == u'\r' || c == 0 || (c == u' ' && k > 0 && text[k - 1] == u' ')) scan.Change = true;
    scan.Ordinary = scan.Ordinary && IsOrdinaryTextUnit(c);
  }
  return scan;
#endif
}

// A run's blanks as its text shows them, changed in place: a CR becomes a no-break space, a NUL
// a space, and a space after a space (as that one became) a no-break space. Eight units are
// passed over at once where none of them changes. Answers whether the run then holds ordinary
// units only.
inline bool SetRunBlanks(char16_t* units, size_t n) {
  constexpr char16_t nbsp = 0x00A0;
  auto one = [&](size_t k) {
    char16_t c = units[k];
    if (c > u' ') return;
    if (c == u'\r') c = nbsp;
    if (c == 0) c = u' ';
    if (c == u' ' && k > 0 && units[k - 1] == u' ') c = nbsp;
    units[k] = c;
  };
  bool ordinary = true;
  size_t k = 0;
#if defined(__SSE2__)
  if (n > 8) {
    one(k++);
    ordinary = IsOrdinaryTextUnit(units[0]);
    // The units before `at` are final already: only a change inside the eight needs a look. A
    // unit looked at again is left as it is, so the last eight may overlap those before.
    auto block = [&](size_t at) {
      __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at - 1));
      if (BlanksChange(u, before)) {
        for (size_t i = at; i < at + 8; ++i) one(i);
        u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
      }
      ordinary = ordinary && OrdinaryMask(u) == 0xFFFF;
    };
    for (; k + 8 <= n; k += 8) block(k);
    if (k < n) block(n - 8);
    return ordinary;
  }
#endif
  for (; k < n; ++k) {
    one(k);
    ordinary = ordinary && IsOrdinaryTextUnit(units[k]);
  }
  return ordinary;
}
