#include "platform/UString.h"

#include <unicode/uchar.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/LargeBuffers.h"
#include "platform/TextSearch.h"

bool IsSpaceSeparator(char16_t c) {
  const int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

void AppendCodePoint(UString& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

UString Utf8ToUtf16(std::string_view text) {
  // Each byte gives at most one UTF-16 unit (a four-byte sequence gives two), so the output is
  // written through a pointer into room of the input's length and cut to size at the end.
  UString out(text.size(), u'\0');
  char16_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      *o++ = c;
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
      min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
      min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
      min = 0x10000;
    } else {
      *o++ = 0xFFFD;
      ++i;
      continue;
    }
    // A maximal valid prefix is replaced by one U+FFFD, as the W3C/Unicode practice recommends.
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n || (p[j] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      unsigned char b = p[j];
      if (k == 0) {
        if ((c == 0xE0 && b < 0xA0) || (c == 0xED && b > 0x9F) || (c == 0xF0 && b < 0x90) ||
            (c == 0xF4 && b > 0x8F)) {
          ok = false;
          break;
        }
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok || cp < min) {
      *o++ = 0xFFFD;
      i = (j > i + 1) ? j : i + 1;
      continue;
    }
    if (cp < 0x10000) {
      *o++ = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    i = j;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string Utf16ToUtf8(UStringView text) {
  std::string out;
  AppendUtf8(out, text);
  return out;
}

namespace {

// Room in `out` for `bytes` more, grown by at least half again so that appending line after line
// copies little; a first large text is given room of its own size.
void MakeRoom(std::string& out, size_t bytes) {
  const size_t start = out.size();
  if (start == 0 && out.capacity() < bytes) {
    ReserveLarge(out, bytes);
  } else if (out.capacity() - start < bytes) {
    out.reserve(std::max(start + bytes, out.capacity() + out.capacity() / 2));
  }
}

#if defined(__SSE2__)
// Writes the eight units from `units` to `out` as eight bytes where all of them are below U+0080;
// whether they were.
inline bool PackAscii8(const char16_t* units, char* out) {
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  const __m128i high = _mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xFF80)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) return false;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(u, u));
  return true;
}
#endif

// The text's UTF-8 appended when it may hold units from U+0080 on.
void AppendUtf8Counted(std::string& out, UStringView text) {
  // One pass counts the bytes, the second writes them into room of exactly that size. Each unit
  // takes one byte, two from U+0080 and three from U+0800; a surrogate pair takes four bytes, not
  // the six its two units count, and a lone surrogate three (U+FFFD). The pairs are only looked
  // for in a text that holds a surrogate.
  const size_t n = text.size();
  size_t bytes = n;
  bool surrogates = false;
  size_t i = 0;
#if defined(__SSE2__)
  // Eight units at a time: a unit below a limit leaves nothing when the limit is taken from it.
  // Each lane of `below` counts down, once for each limit its units were below; the lanes are
  // added up before they could overflow.
  const __m128i zero = _mm_setzero_si128();
  const __m128i limit80 = _mm_set1_epi16(0x7F);
  const __m128i limit800 = _mm_set1_epi16(0x7FF);
  const __m128i surrogateBits = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  const __m128i ones = _mm_set1_epi16(1);
  __m128i below = zero;
  int anySurrogate = 0;
  auto addBelow = [&] {
    alignas(16) int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_madd_epi16(below, ones));
    bytes -= static_cast<size_t>(-(static_cast<int64_t>(sums[0]) + sums[1] + sums[2] + sums[3]));
    below = zero;
  };
  for (size_t round = 0; i + 8 <= n; i += 8) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    below = _mm_add_epi16(below, _mm_cmpeq_epi16(_mm_subs_epu16(u, limit80), zero));
    below = _mm_add_epi16(below, _mm_cmpeq_epi16(_mm_subs_epu16(u, limit800), zero));
    anySurrogate |= _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(u, surrogateBits), surrogate));
    bytes += 16;
    if (++round == 8192) {
      addBelow();
      round = 0;
    }
  }
  addBelow();
  surrogates = anySurrogate != 0;
#endif
  for (; i < n; ++i) {
    const char16_t c = text[i];
    bytes += (c >= 0x80) + (c >= 0x800);
    surrogates = surrogates || IsSurrogate(c);
  }
  // A high surrogate before a low one: pairs cannot overlap, as no unit is both.
  if (surrogates)
    for (size_t k = 0; k + 1 < n; ++k)
      bytes -= 2 * (IsHighSurrogate(text[k]) && IsLowSurrogate(text[k + 1]));
  const size_t start = out.size();
  MakeRoom(out, bytes);
  out.resize(start + bytes);
  char* o = out.data() + start;
  for (size_t i = 0; i < n; ++i) {
#if defined(__SSE2__)
    // Eight units below U+0080 are eight bytes, packed at once.
    if (i + 8 <= n && PackAscii8(text.data() + i, o)) {
      o += 8;
      i += 7;
      continue;
    }
#endif
    char32_t cp = text[i];
    if (cp < 0x80) {
      *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *o++ = static_cast<char>(0xC0 | (cp >> 6));
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      if (IsSurrogate(cp)) {
        if (IsHighSurrogate(cp) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
          cp = SurrogatePairCodePoint(text[i], text[i + 1]);
          ++i;
          *o++ = static_cast<char>(0xF0 | (cp >> 18));
          *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          *o++ = static_cast<char>(0x80 | (cp & 0x3F));
          continue;
        }
        cp = 0xFFFD;
      }
      *o++ = static_cast<char>(0xE0 | (cp >> 12));
      *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
}

}  // namespace

void AppendUtf8(std::string& out, UStringView text) {
  // Most text is ASCII: it is written a byte a unit into room made for that, in one pass, until a
  // unit from U+0080 on; the rest is counted and written after it. No surrogate pair is split: the
  // unit before the rest is ASCII.
  const size_t n = text.size();
  const size_t start = out.size();
  MakeRoom(out, n);
  out.resize(start + n);
  char* o = out.data() + start;
  size_t i = 0;
#if defined(__SSE2__)
  while (i + 8 <= n && PackAscii8(text.data() + i, o + i)) i += 8;
#endif
  for (; i < n && text[i] < 0x80; ++i) o[i] = static_cast<char>(text[i]);
  if (i == n) return;
  out.resize(start + i);
  AppendUtf8Counted(out, text.substr(i));
}

UString AsciiToUtf16(std::string_view text) {
  UString out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
  return out;
}

namespace {
constexpr bool IsTrimmed(char16_t c) { return c <= 0x20; }
}  // namespace

UString Trim(UStringView text) {
  size_t b = 0, e = text.size();
  while (b < e && IsTrimmed(text[b])) ++b;
  while (e > b && IsTrimmed(text[e - 1])) --e;
  return UString(text.substr(b, e - b));
}

UString TrimLeft(UStringView text) {
  size_t b = 0;
  while (b < text.size() && IsTrimmed(text[b])) ++b;
  return UString(text.substr(b));
}

UString TrimRight(UStringView text) {
  size_t e = text.size();
  while (e > 0 && IsTrimmed(text[e - 1])) --e;
  return UString(text.substr(0, e));
}

char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}
char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

UString AsciiLowerCase(UStringView text) {
  UString out(text);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}

UString AsciiUpperCase(UStringView text) {
  UString out(text);
  for (auto& c : out) c = AsciiUpper(c);
  return out;
}

bool SameTextAscii(UStringView a, UStringView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

UString ReplaceAll(UStringView text, UStringView from, UStringView to) {
  UString out(text);
  ReplaceIn(out, from, to);
  return out;
}
