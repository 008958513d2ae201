// The reading text of a run: what its glyphs read as, in reading order. Pages place glyphs from
// left to right, so a run of right-to-left script holds its glyphs in visual order; the Unicode
// bidirectional algorithm, run from visual to logical order over the glyphs, gives them back in
// the order they are read, with numbers and Latin words inside such a run left to right.
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "pdf/PDFPageState.h"

namespace {

// One UTF-16 unit that stands for a glyph's text in the bidirectional algorithm: a glyph is
// moved as a whole, never split, and its text is already in reading order. A text of several
// characters takes the direction of its first strong character.
char16_t Representative(UStringView part) {
  if (part.size() == 1) return part[0];
  UChar32 first = -1;
  for (size_t i = 0; i < part.size();) {
    UChar32 c;
    U16_NEXT(part.data(), i, part.size(), c);
    if (first < 0) first = c;
    switch (u_charDirection(c)) {
      case U_LEFT_TO_RIGHT: return u'a';
      case U_RIGHT_TO_LEFT: return u'\u05D0';
      case U_RIGHT_TO_LEFT_ARABIC: return u'\u0627';
      default: break;
    }
  }
  return first >= 0 && first <= 0xFFFF ? char16_t(first) : u'\uFFFD';
}

// A line whose strong characters are mostly right-to-left is read from the right.
bool ReadsFromRight(const UString& text) {
  int64_t left = 0, right = 0;
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    switch (u_charDirection(c)) {
      case U_LEFT_TO_RIGHT: ++left; break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC: ++right; break;
      default: break;
    }
  }
  return right > left;
}

struct TBidiCloser {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// The order in which the items of a line shown from left to right are read: order[k] is the
// index of the k-th item read. Empty when the algorithm fails.
std::vector<int32_t> ReadingOrder(const UString& items) {
  if (items.size() > size_t(INT32_MAX)) return {};
  const int32_t length = int32_t(items.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, TBidiCloser> bidi(ubidi_openSized(length, 0, &status));
  if (U_FAILURE(status)) return {};
  ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(items.data()), length,
                ReadsFromRight(items) ? 1 : 0, nullptr, &status);
  if (U_FAILURE(status)) return {};
  if (ubidi_getResultLength(bidi.get()) != length) return {};
  std::vector<int32_t> order(items.size());
  ubidi_getVisualMap(bidi.get(), order.data(), &status);
  if (U_FAILURE(status)) return {};
  for (int32_t i : order)
    if (i < 0 || i >= length) return {};
  return order;
}

// The letters of the Latin presentation-form ligatures U+FB00..U+FB06: a word with "ﬁ" must read
// as the same word as one with "fi".
UStringView LigatureLetters(char16_t c) {
  static constexpr UStringView kLetters[] = {u"ff", u"fi", u"fl", u"ffi", u"ffl", u"st", u"st"};
  return c >= 0xFB00 && c <= 0xFB06 ? kLetters[c - 0xFB00] : UStringView();
}

void AppendWithLigatureLetters(UString& text, UStringView part) {
  for (char16_t c : part) {
    if (const UStringView letters = LigatureLetters(c); !letters.empty()) text += letters;
    else text += c;
  }
}

}  // namespace

bool HasLigatureLetters(UStringView text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c >= 0xFB00 && c <= 0xFB06; });
}

void TPDFPageState::StartRunActual() {
  RunHasActual = true;
  RunActual.assign(RunChars);
  RunActualEnds.resize(RunChars.size());
  for (size_t k = 0; k < RunChars.size(); ++k) RunActualEnds[k] = uint32_t(k + 1);
}

UString TPDFPageState::RunReadingText(bool gapSpaces) const {
  const size_t count = RunChars.size();
  const bool actual = RunHasActual && RunActualEnds.size() == count;
  // The glyphs' texts from left to right (the characters after the first of a glyph have none).
  std::vector<UStringView> parts;
  parts.reserve(count);
  bool rightToLeft = false;
  bool gap = false;  // a word gap goes before the next part
  size_t from = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t to = actual ? std::clamp<size_t>(RunActualEnds[k], from, RunActual.size()) : k + 1;
    const UStringView part = actual ? UStringView(RunActual).substr(from, to - from)
                                    : UStringView(RunChars).substr(k, 1);
    from = to;
    if (!part.empty()) {
      // The halves of a surrogate pair that came as two characters are one character: the
      // reordering below must not part them.
      const UStringView last = parts.empty() ? UStringView() : parts.back();
      if (!last.empty() && U16_IS_LEAD(last.back()) && U16_IS_TRAIL(part.front()) &&
          last.data() + last.size() == part.data()) {
        parts.back() = UStringView(last.data(), last.size() + part.size());
      } else {
        if (gap) parts.push_back(u" ");
        parts.push_back(part);
      }
      gap = false;
    }
    rightToLeft = rightToLeft || HasRightToLeft(part);
    if (gapSpaces && k + 1 < count && std::fabs(RunOffsets[k]) > RunSize / 6) gap = true;
  }
  if (gap) parts.push_back(u" ");
  // The mark of a run that goes on from the one before stays in front.
  UString text;
  if (!parts.empty() && parts.front() == u"\u2060") {
    text += u'\u2060';
    parts.erase(parts.begin());
  }
  std::vector<int32_t> order;
  if (rightToLeft) {
    UString items;
    items.reserve(parts.size());
    for (UStringView part : parts) items += Representative(part);
    order = ReadingOrder(items);
  }
  for (size_t k = 0; k < parts.size(); ++k)
    AppendWithLigatureLetters(text, parts[order.empty() ? k : size_t(order[k])]);
  return text;
}
