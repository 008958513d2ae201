#include "cleaning/BasicSteps.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cleaning/CleaningText.h"
#include "cleaning/UnicodeCase.h"
#include "platform/TextLines.h"
#include "platform/TextSearch.h"

namespace {

constexpr UStringView kCrLf = u"\r\n";
constexpr UStringView kBlankLine = u"\r\n\r\n";

bool IsSpaceSetChar(char16_t c) {
  if (c < 0x00A0) return c == 0x000C || c == 0x0085;
  return c == 0x000C || c == 0x0085 || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsDash(char16_t c) {
  if (c < 0x058A) return c == u'-';
  return c == u'-' || c == 0x058A || c == 0x05BE || (c >= 0x2010 && c <= 0x2015) || c == 0x2E3A ||
         c == 0x2E3B || c == 0xFE58 || c == 0xFE63 || c == 0xFF0D;
}

bool IsLetterUnit(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  switch (UnitCharType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: return true;
    default: return false;
  }
}

// The letters of every long line kept so far, told apart without copying them: a table of their
// hashes that points at the kept lines where they stand in the text. A kept line ends at the CR of
// its CR LF, so a slot need only hold where it starts: the slot is that position plus one (0 for
// an empty slot) in its low 40 bits and the top 24 bits of the line's hash above them. The table
// is sized once for the number of long lines, so its memory is faulted in once.
class TLetterKeys {
 public:
  TLetterKeys(const UString& text, size_t longLines) : text_(text) {
    size_t slots = 1024;
    while (slots < longLines + longLines / 2) slots *= 2;
    slots_.assign(slots, 0);
  }

  // Files `line`, to be kept at `at` in the text, unless an earlier line holds the same letters;
  // false then.
  bool Insert(UStringView line, size_t at) {
    const uint64_t hash = HashOf(line);
    const uint64_t tag = hash & ~kPlaceMask;
    const size_t mask = slots_.size() - 1;
    size_t slot = hash & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const uint64_t s = slots_[slot];
      if ((s & ~kPlaceMask) != tag) continue;
      const size_t start = (s & kPlaceMask) - 1;
      const size_t end = FindUnit(text_, u'\r', start);
      if (SameLetters(UStringView(text_).substr(start, end - start), line)) return false;
    }
    slots_[slot] = tag | (at + 1);
    return true;
  }

  // Positions must fit the low bits of a slot: 2^40 units are far beyond any text held in memory.
  static bool Holds(size_t textSize) { return textSize < kPlaceMask; }

 private:
  static constexpr uint64_t kPlaceMask = (uint64_t{1} << 40) - 1;

  static uint64_t HashOf(UStringView line) {
    uint64_t hash = 14695981039346656037ull;
    for (char16_t c : line)
      if (IsLetterUnit(c)) hash = (hash ^ c) * 1099511628211ull;
    return hash ^ (hash >> 29);
  }

  static bool SameLetters(UStringView a, UStringView b) {
    size_t i = 0, j = 0;
    for (;;) {
      while (i < a.size() && !IsLetterUnit(a[i])) ++i;
      while (j < b.size() && !IsLetterUnit(b[j])) ++j;
      if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
      if (a[i++] != b[j++]) return false;
    }
  }

  const UString& text_;
  std::vector<uint64_t> slots_;
};

}  // namespace

void NormalizeLineBreaks(UString& text) {
  size_t lone = 0;
  for (size_t i = FindUnit(text, u'\n'); i != UString::npos; i = FindUnit(text, u'\n', i + 1))
    lone += (i == 0 || text[i - 1] != u'\r');
  if (lone == 0) return;
  const size_t n = text.size();
  text.resize(n + lone);
  char16_t* data = text.data();
  // Filled from the end; what lies below the write position is still the input.
  size_t write = n + lone;
  for (size_t i = n; write != i;) {
    const char16_t c = data[--i];
    data[--write] = c;
    if (c == u'\n' && (i == 0 || data[i - 1] != u'\r')) data[--write] = u'\r';
  }
}

void RemoveLineEndHyphens(UString& text) { ReplaceIn(text, u"-\r\n", u""); }

void ParagraphTagsToBlankLines(UString& text) {
  // The tags without attributes become blank lines; a tag with attributes loses its name, and its
  // attributes stay behind a "<" so that the tag removal can still find them. "<p P " therefore
  // gives two blank lines and a "<": the "<" left by the lower-case tag starts an upper-case one.
  static constexpr UStringView kTags[] = {u"<p>", u"</p>", kParagraphMark,
                                          u"<P>", u"</P>", u"<P/>"};
  static constexpr UStringView kOpened = u"\r\n\r\n<";
  static constexpr UStringView kOpenedTwice = u"\r\n\r\n\r\n\r\n<";
  LengthenInPlace(text, [](UStringView in, size_t from, TEdit& edit) {
    for (size_t i = FindUnit(in, u'<', from); i != UStringView::npos;
         i = FindUnit(in, u'<', i + 1)) {
      const UStringView at = in.substr(i);
      const auto tag = std::find_if(std::begin(kTags), std::end(kTags),
                                    [&](UStringView t) { return at.starts_with(t); });
      if (tag != std::end(kTags)) edit = {i, tag->size(), kBlankLine};
      else if (at.starts_with(u"<p P ")) edit = {i, 5, kOpenedTwice};
      else if (at.starts_with(u"<p ") || at.starts_with(u"<P ")) edit = {i, 3, kOpened};
      else continue;
      return i + edit.Length;
    }
    return UStringView::npos;
  });
}

void AngleBracketsToSymbols(UString& text) {
  for (size_t i = FindUnitOf(text, u"<>"); i != UString::npos; i = FindUnitOf(text, u"<>", i + 1))
    text[i] = text[i] == u'<' ? 0x2268 : 0x2269;
}

// Replacing "**" by "* *" until none is left puts one space between every two asterisks in a row.
void SplitDoubleAsterisks(UString& text) {
  LengthenInPlace(text, [](UStringView in, size_t from, TEdit& edit) {
    const size_t i = FindText(in, u"**", from);
    if (i == UStringView::npos) return UStringView::npos;
    edit = {i + 1, 0, u" "};
    return i + 1;
  });
}

bool IsSimpleNumeral(UStringView text) {
  if (!text.empty() && text.back() == u'.') text.remove_suffix(1);
  if (text.empty()) return false;
  constexpr UStringView alphabet = u"1234567890iIvVxXlLcC";
  for (char16_t c : text)
    if (alphabet.find(c) == UStringView::npos) return false;
  return true;
}

void ClearTabNumeralLines(UString& text) {
  MakeLineBreaksCrLf(text, true);
  // Every line ends with CR LF now, and only a line with a tab can change: from one such line to
  // the next the text moves down in one piece.
  char16_t* data = text.data();
  const size_t n = text.size();
  size_t write = 0;
  size_t i = 0;  // what is not yet moved down begins here
  for (size_t tab = FindUnit(text, u'\t'); tab != UString::npos;) {
    size_t start = tab;
    while (start > 0 && data[start - 1] != u'\n') --start;
    const size_t end = FindUnit(text, u'\r', tab);  // a CR LF ends every line
    const UStringView line(data + start, end - start);
    const size_t lastTab = line.rfind(u'\t');
    if (line.size() >= 9 && lastTab >= line.size() - 9 &&
        IsSimpleNumeral(Trim(line.substr(lastTab + 1)))) {
      if (write != i) std::char_traits<char16_t>::move(data + write, data + i, start - i);
      write += start - i;
      i = end;
    }
    tab = FindUnit(text, u'\t', end);
  }
  if (write != i) std::char_traits<char16_t>::move(data + write, data + i, n - i);
  text.resize(write + n - i);
}

void RemoveUnderscores(UString& text) { ReplaceIn(text, u"_", u""); }
void RemoveItalics(UString& text) { RemoveUnderscores(text); }

namespace {

// Where the first marker of the list that the text holds from `from` on first stands; an empty
// marker is passed over, and so, when `passOverAtFrom`, is one that first stands right at `from`.
// Where the markers begin with at most four units, one pass over the text finds them all: it stops
// only where one of those units stands, and ends once every marker earlier in the list than the one
// found is settled.
size_t FirstListedMarker(UStringView text, const TStringList& markers, size_t from,
                         bool passOverAtFrom) {
  UString heads;
  for (const UString& marker : markers)
    if (!marker.empty() && heads.find(marker[0]) == UString::npos) heads.push_back(marker[0]);
  if (heads.size() > 4) {
    for (const UString& marker : markers) {
      const size_t at = FindText(text, marker, from);
      if (at != UString::npos && (at != from || !passOverAtFrom)) return at;
    }
    return UString::npos;
  }
  std::vector<bool> settled(markers.size());
  size_t open = 0;  // markers before `best` not settled yet
  for (size_t m = 0; m < markers.size(); ++m) {
    settled[m] = markers[m].empty();
    open += !settled[m];
  }
  size_t best = markers.size();  // the index of the marker found so far
  size_t found = UString::npos;  // and where it stands
  for (size_t i = FindUnitOf(text, heads, from); i != UString::npos && open > 0;
       i = FindUnitOf(text, heads, i + 1)) {
    const UStringView rest = text.substr(i);
    for (size_t m = 0; m < best; ++m) {
      if (settled[m] || !rest.starts_with(markers[m])) continue;
      settled[m] = true;
      --open;
      if (i != from || !passOverAtFrom) {
        best = m;
        found = i;
        open = static_cast<size_t>(std::count(settled.begin(), settled.begin() + m, false));
        break;
      }
    }
  }
  return found;
}

}  // namespace

void CutGutenbergHeaderAndLicence(UString& text, const TStringList& startMarkers,
                                  const TStringList& endMarkers) {
  const size_t start = FirstListedMarker(text, startMarkers, 0, false);
  if (start == UString::npos) return;
  const size_t lineEnd = text.find_first_of(u"\r\n", start);
  if (lineEnd == UString::npos) return;
  const size_t begin = lineEnd + 1;
  const size_t end = FirstListedMarker(text, endMarkers, begin, true);
  if (end == UString::npos) return;
  text.erase(end);
  text.erase(0, begin);
}

void ProtectAmpersands(UString& text) { ReplaceIn(text, u"&amp;", u"&AMP;"); }
void RestoreAmpersands(UString& text) { ReplaceIn(text, u"&AMP;", u"&amp;"); }
void ReplaceHandPointers(UString& text) { ReplaceIn(text, u"--&gt;", u"\u2192"); }

namespace {

// Moves the text from `i` up to the next `opener` down to `write`; returns where the opener stands
// (the text's size when none does).
size_t KeepUpTo(UString& text, size_t i, char16_t opener, size_t& write) {
  const size_t next = std::min(text.size(), FindUnit(text, opener, i));
  if (write != i) std::char_traits<char16_t>::move(text.data() + write, text.data() + i, next - i);
  write += next - i;
  return next;
}

}  // namespace

void RemoveLenticularBrackets(UString& text, UStringView marker) {
  constexpr int kLongestSpan = 201;
  size_t write = 0;
  int counted = 0;
  for (size_t i = KeepUpTo(text, 0, 0x3010, write); i < text.size();) {
    // i stands in a span, at its opening bracket when counted is 0.
    if (counted > 0 && MarkerLineFollowsBreak(text, i, marker)) {
      counted = 0;
      i = KeepUpTo(text, i, 0x3010, write);
      continue;
    }
    const char16_t c = text[i++];
    if ((counted > 0 && c == 0x3011) || ++counted == kLongestSpan + 1) {
      counted = 0;
      i = KeepUpTo(text, i, 0x3010, write);
    }
  }
  text.resize(write);
}

void RemoveTags(UString& text, bool removeAll, UStringView marker) {
  constexpr int kShortTagEnd = 31;
  constexpr UStringView kKeptTag = u"<NEWTEXTFILE/>";
  size_t write = 0;
  int counted = 0;
  size_t tagStart = 0;
  for (size_t i = KeepUpTo(text, 0, u'<', write); i < text.size();) {
    // i stands in a tag, at its "<" when counted is 0.
    if (counted > 0 && MarkerLineFollowsBreak(text, i, marker)) {
      counted = 0;
      i = KeepUpTo(text, i, u'<', write);
      continue;
    }
    if (counted == 0) tagStart = i;
    const char16_t c = text[i++];
    if (counted++ > 0 && c == u'>') {
      // The kept tag is moved down over what was dropped; it never overlaps the write position.
      if (UStringView(text).substr(tagStart, i - tagStart) == kKeptTag) {
        std::char_traits<char16_t>::move(text.data() + write, text.data() + tagStart,
                                         kKeptTag.size());
        write += kKeptTag.size();
      }
      counted = 0;
      i = KeepUpTo(text, i, u'<', write);
    } else if (!removeAll && counted == kShortTagEnd + 1) {
      counted = 0;
      i = KeepUpTo(text, i, u'<', write);
    }
  }
  text.resize(write);
}

void StandardizeSpaces(UString& text) {
  constexpr TUnitRange kSpaceRanges[] = {
      {0x000C, 0x000C}, {0x0085, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x3000}};
  for (size_t i = FindUnitInRanges(text, kSpaceRanges); i != UString::npos;
       i = FindUnitInRanges(text, kSpaceRanges, i + 1))
    if (IsSpaceSetChar(text[i])) text[i] = u' ';
}

// Every full stop and comma is followed by one space of its own, which takes the place of a space
// that already followed it: a space is added after each one that no space follows.
void StandardizeStopsAndCommas(UString& text) {
  LengthenInPlace(text, [](UStringView in, size_t from, TEdit& edit) {
    for (size_t i = FindUnitOf(in, u".,", from); i != UStringView::npos;
         i = FindUnitOf(in, u".,", i + 1)) {
      if (i + 1 < in.size() && in[i + 1] == u' ') continue;
      edit = {i + 1, 0, u" "};
      return i + 1;
    }
    return UStringView::npos;
  });
}

void StandardizeDashes(UString& text) {
  constexpr TUnitRange kDashRanges[] = {
      {u'-', u'-'}, {0x058A, 0x05BE}, {0x2010, 0x2E3B}, {0xFE58, 0xFF0D}};
  const size_t n = text.size();
  size_t i = FindUnitInRanges(text, kDashRanges);
  if (i == UString::npos) return;
  char16_t* data = text.data();
  size_t write = i;
  bool inRun = false;
  while (i < n) {
    if (IsDash(data[i])) {
      if (!inRun) data[write++] = u'-';
      inRun = true;
      ++i;
      continue;
    }
    // What runs up to the next possible dash moves down in one piece.
    const size_t next = std::min(n, FindUnitInRanges(text, kDashRanges, i + 1));
    if (write != i) std::char_traits<char16_t>::move(data + write, data + i, next - i);
    write += next - i;
    i = next;
    inRun = false;
  }
  text.resize(write);
}

// Quotes and a hyphen written in GBK and read as Latin-1. Each pair begins with "¡" and no second
// unit is a "¡", so no two pairs overlap and one pass replaces them all.
void RepairMisdecodedQuotes(UString& text) {
  size_t i = FindUnit(text, 0x00A1);
  if (i == UString::npos) return;
  char16_t* data = text.data();
  const size_t n = text.size();
  size_t write = i;
  while (i < n) {
    const size_t next = std::min(n, FindUnit(text, 0x00A1, i));
    if (write != i) std::char_traits<char16_t>::move(data + write, data + i, next - i);
    write += next - i;
    i = next;
    if (i == n) break;
    char16_t repaired = 0;
    if (i + 1 < n) {
      switch (data[i + 1]) {
        case 0x00B0: repaired = 0x201C; break;
        case 0x00B1: repaired = 0x201D; break;
        case 0x00AF: repaired = u'\''; break;
        case 0x00AA: repaired = u'-'; break;
        default: break;
      }
    }
    data[write++] = repaired ? repaired : data[i];
    i += repaired ? 2 : 1;
  }
  text.resize(write);
}

void StraightenQuotes(UString& text) {
  constexpr TUnitRange kQuoteRanges[] = {{0x0060, 0x0060}, {0x2018, 0x201D}};
  for (size_t i = FindUnitInRanges(text, kQuoteRanges); i != UString::npos;
       i = FindUnitInRanges(text, kQuoteRanges, i + 1)) {
    char16_t& c = text[i];
    if (c == 0x0060 || c == 0x2018 || c == 0x2019) c = u'\'';
    else if (c == 0x201C || c == 0x201D) c = u'"';
  }
}

// Up to five passes that replace three CR LF by two, then up to three that shorten LF CR LF CR LF
// CR to LF CR LF CR. Both patterns are line breaks only, so each run of CR and LF goes through the
// passes on its own as it would within the whole text, and a run of fewer than six units, which
// neither pattern fits, stays as it is.
void LimitLineBreaks(UString& text) {
  auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
  char16_t* data = text.data();
  const size_t n = text.size();
  UString run;
  size_t write = 0;
  size_t i = 0;
  while (i < n) {
    const size_t start = std::min(n, FindLineBreak(UStringView(data, n), i));
    size_t end = start;
    while (end < n && isBreak(data[end])) ++end;
    if (end - start < 6) {
      if (write != i) std::char_traits<char16_t>::move(data + write, data + i, end - i);
      write += end - i;
    } else {
      if (write != i) std::char_traits<char16_t>::move(data + write, data + i, start - i);
      write += start - i;
      run.assign(data + start, end - start);
      // A pass that finds nothing leaves nothing for the passes after it.
      for (int pass = 0; pass < 5 && ReplaceIn(run, u"\r\n\r\n\r\n", kBlankLine); ++pass) {
      }
      for (int pass = 0; pass < 3 && ReplaceIn(run, u"\n\r\n\r\n\r", u"\n\r\n\r"); ++pass) {
      }
      std::char_traits<char16_t>::copy(data + write, run.data(), run.size());
      write += run.size();
    }
    i = end;
  }
  text.resize(write);
  if (text.size() > 6 && std::all_of(text.begin(), text.begin() + 4, isBreak)) text.erase(0, 4);
}

void TrimTextStart(UString& text) {
  if (text.size() > 1) text.erase(0, std::min(text.find_first_not_of(u' '), text.size()));
}

void TrimLineStartSpaces(UString& text) { DropRunsAfter(text, u'\n', u' '); }

void LimitSpacesAndBlankLines(UString& text, bool spaces, bool blankLines) {
  if (spaces) CapRepeats(text, u" ", 2);
  if (blankLines) CapRepeats(text, kCrLf, 2);
}

void AddParagraphTags(UString& text) {
  static const UString kMarkLine = u"\r\n" + UString(kParagraphMark) + u"\r\n";
  LengthenInPlace(text, [](UStringView in, size_t from, TEdit& edit) {
    const size_t i = FindText(in, kBlankLine, from);
    if (i == UStringView::npos) return UStringView::npos;
    edit = {i, kBlankLine.size(), kMarkLine};
    return i + kBlankLine.size();
  });
}

void RemoveRepeatedLines(UString& text, TStringList* kept) {
  constexpr size_t kShortLine = 30;
  if (kept) kept->clear();
  MakeLineBreaksCrLf(text, true);
  // Every line ends with CR LF now.
  char16_t* data = text.data();
  const size_t n = text.size();
  size_t longLines = 0;
  for (size_t start = 0; start < n;) {
    const size_t end = std::min(n, FindUnit(text, u'\r', start));
    longLines += end - start > kShortLine;
    start = end + 2;
  }
  if (!TLetterKeys::Holds(n)) throw std::length_error("text too long to compare its lines");
  TLetterKeys seen(text, longLines);
  // The kept lines move down in place, where the table finds them.
  size_t write = 0;
  for (size_t start = 0; start < n;) {
    const size_t end = std::min(n, FindUnit(text, u'\r', start));
    const size_t next = std::min(n, end + 2);
    const UStringView line(data + start, end - start);
    if (line.size() <= kShortLine || seen.Insert(line, write)) {
      if (kept) kept->emplace_back(line);
      if (write != start)
        std::char_traits<char16_t>::move(data + write, data + start, next - start);
      write += next - start;
    }
    start = next;
  }
  text.resize(write);
}
