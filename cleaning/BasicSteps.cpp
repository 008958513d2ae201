#include "cleaning/BasicSteps.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cleaning/CleaningText.h"
#include "platform/TextLines.h"
#include "platform/TextSearch.h"

namespace {

constexpr UStringView kCrLf = u"\r\n";
constexpr UStringView kBlankLine = u"\r\n\r\n";

bool IsSpaceSetChar(char16_t c) {
  return c == 0x000C || c == 0x0085 || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsDash(char16_t c) {
  return c == u'-' || c == 0x058A || c == 0x05BE || (c >= 0x2010 && c <= 0x2015) || c == 0x2E3A ||
         c == 0x2E3B || c == 0xFE58 || c == 0xFE63 || c == 0xFF0D;
}

bool IsLetterUnit(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: return true;
    default: return false;
  }
}

// The letters of every long line kept so far, told apart without copying them: a table of their
// hashes that points at the kept lines themselves.
class TLetterKeys {
 public:
  explicit TLetterKeys(const TStringList& lines) : lines_(lines), slots_(1024) {}

  // Files `line`, kept as lines[index], unless an earlier line holds the same letters; false then.
  bool Insert(UStringView line, size_t index) {
    const uint64_t hash = HashOf(line);
    size_t slot = hash & (slots_.size() - 1);
    for (; slots_[slot].Line != 0; slot = (slot + 1) & (slots_.size() - 1))
      if (slots_[slot].Hash == hash && SameLetters(lines_[slots_[slot].Line - 1], line))
        return false;
    slots_[slot] = {hash, index + 1};
    if (++count_ * 2 > slots_.size()) Grow();
    return true;
  }

 private:
  struct TSlot {
    uint64_t Hash = 0;
    size_t Line = 0;  // the kept line's index + 1; 0 for an empty slot
  };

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

  void Grow() {
    std::vector<TSlot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const TSlot& s : old) {
      if (s.Line == 0) continue;
      size_t slot = s.Hash & (slots_.size() - 1);
      while (slots_[slot].Line != 0) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = s;
    }
  }

  const TStringList& lines_;
  std::vector<TSlot> slots_;
  size_t count_ = 0;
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
  static constexpr UStringView kTags[] = {u"<p>", u"</p>", u"<p/>", u"<P>", u"</P>", u"<P/>"};
  static constexpr UStringView kOpened = u"\r\n\r\n<";
  static constexpr UStringView kOpenedTwice = u"\r\n\r\n\r\n\r\n<";
  const UStringView in(text);
  std::vector<TEdit> edits;
  for (size_t i = FindUnit(in, u'<'); i != UStringView::npos; i = FindUnit(in, u'<', i)) {
    const UStringView at = in.substr(i);
    const auto tag = std::find_if(std::begin(kTags), std::end(kTags),
                                  [&](UStringView t) { return at.starts_with(t); });
    if (tag != std::end(kTags)) {
      edits.push_back({i, tag->size(), kBlankLine});
      i += tag->size();
    } else if (at.starts_with(u"<p P ")) {
      edits.push_back({i, 5, kOpenedTwice});
      i += 5;
    } else if (at.starts_with(u"<p ") || at.starts_with(u"<P ")) {
      edits.push_back({i, 3, kOpened});
      i += 3;
    } else {
      ++i;
    }
  }
  ApplyLengtheningEdits(text, edits);
}

void AngleBracketsToSymbols(UString& text) {
  for (char16_t& c : text) {
    if (c == u'<') c = 0x2268;
    else if (c == u'>') c = 0x2269;
  }
}

// Replacing "**" by "* *" until none is left puts one space between every two asterisks in a row.
void SplitDoubleAsterisks(UString& text) {
  std::vector<TEdit> edits;
  for (size_t i = FindText(text, u"**"); i != UString::npos; i = FindText(text, u"**", i + 1))
    edits.push_back({i + 1, 0, u" "});
  ApplyLengtheningEdits(text, edits);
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
  KeepLines(text, [](UStringView line) {
    const size_t lastTab = line.size() < 9 ? UStringView::npos : line.rfind(u'\t');
    return lastTab == UStringView::npos || lastTab < line.size() - 9 ||
                   !IsSimpleNumeral(Trim(line.substr(lastTab + 1)))
               ? TLineFate::Keep
               : TLineFate::Empty;
  });
}

void RemoveUnderscores(UString& text) { ReplaceIn(text, u"_", u""); }
void RemoveItalics(UString& text) { RemoveUnderscores(text); }

void CutGutenbergHeaderAndLicence(UString& text, const TStringList& startMarkers,
                                  const TStringList& endMarkers) {
  size_t start = UString::npos;
  for (const UString& marker : startMarkers) {
    start = FindText(text, marker);
    if (start != UString::npos) break;
  }
  if (start == UString::npos) return;
  const size_t lineEnd = text.find_first_of(u"\r\n", start);
  if (lineEnd == UString::npos) return;
  const size_t begin = lineEnd + 1;
  for (const UString& marker : endMarkers) {
    const size_t end = FindText(text, marker, begin);
    if (end == UString::npos || end == begin) continue;
    text.erase(end);
    text.erase(0, begin);
    return;
  }
}

void ProtectAmpersands(UString& text) { ReplaceIn(text, u"&amp;", u"&AMP;"); }
void RestoreAmpersands(UString& text) { ReplaceIn(text, u"&AMP;", u"&amp;"); }
void ReplaceHandPointers(UString& text) { ReplaceIn(text, u"--&gt;", u"\u2192"); }

void RemoveLenticularBrackets(UString& text, UStringView marker) {
  constexpr int kLongestSpan = 201;
  // Nothing before the first bracket changes.
  const size_t first = FindUnit(text, 0x3010);
  if (first == UString::npos) return;
  size_t write = first;
  bool inSpan = false;
  int counted = 0;
  for (size_t i = first; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (inSpan && MarkerLineFollowsBreak(text, i, marker)) inSpan = false;
    if (!inSpan) {
      if (c == 0x3010) {
        inSpan = true;
        counted = 0;
      } else {
        text[write++] = c;
      }
      continue;
    }
    if (c == 0x3011 || ++counted == kLongestSpan) inSpan = false;
  }
  text.resize(write);
}

void RemoveTags(UString& text, bool removeAll, UStringView marker) {
  constexpr int kShortTagEnd = 31;
  constexpr UStringView kKeptTag = u"<NEWTEXTFILE/>";
  // Nothing before the first tag changes.
  const size_t first = FindUnit(text, u'<');
  if (first == UString::npos) return;
  size_t write = first;
  size_t tagStart = 0;
  bool inTag = false;
  int counted = 0;
  for (size_t i = first; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (inTag && MarkerLineFollowsBreak(text, i, marker)) inTag = false;
    if (!inTag) {
      if (c == u'<') {
        inTag = true;
        tagStart = i;
        counted = 0;
      } else {
        text[write++] = c;
      }
      continue;
    }
    ++counted;
    if (c == u'>') {
      inTag = false;
      // The kept tag is moved down over what was dropped; it never overlaps the write position.
      if (UStringView(text).substr(tagStart, i + 1 - tagStart) == kKeptTag) {
        std::copy(text.begin() + static_cast<std::ptrdiff_t>(tagStart),
                  text.begin() + static_cast<std::ptrdiff_t>(i + 1),
                  text.begin() + static_cast<std::ptrdiff_t>(write));
        write += kKeptTag.size();
      }
    } else if (!removeAll && counted == kShortTagEnd) {
      inTag = false;
    }
  }
  text.resize(write);
}

void StandardizeSpaces(UString& text) {
  for (char16_t& c : text)
    if (IsSpaceSetChar(c)) c = u' ';
}

// Every full stop and comma is followed by one space of its own, which takes the place of a space
// that already followed it.
void StandardizeStopsAndCommas(UString& text) {
  auto isMark = [](char16_t c) { return c == u'.' || c == u','; };
  const size_t n = text.size();
  size_t growth = 0;
  for (size_t i = 0; i < n; ++i)
    if (isMark(text[i])) growth += i + 1 == n || text[i + 1] != u' ';
  if (growth == 0) return;
  text.resize(n + growth);
  char16_t* data = text.data();
  // Filled from the end; what lies below the write position is still the input.
  size_t write = n + growth;
  for (size_t i = n; write != i;) {
    const char16_t c = data[--i];
    if (c == u' ' && i > 0 && isMark(data[i - 1])) continue;
    if (isMark(c)) data[--write] = u' ';
    data[--write] = c;
  }
}

void StandardizeDashes(UString& text) {
  size_t write = 0;
  bool inRun = false;
  for (char16_t c : text) {
    if (IsDash(c)) {
      if (!inRun) text[write++] = u'-';
      inRun = true;
    } else {
      text[write++] = c;
      inRun = false;
    }
  }
  text.resize(write);
}

void RepairMisdecodedQuotes(UString& text) {
  if (FindUnit(text, 0x00A1) == UString::npos) return;
  ReplaceIn(text, u"\u00A1\u00B0", u"\u201C");
  ReplaceIn(text, u"\u00A1\u00B1", u"\u201D");
  ReplaceIn(text, u"\u00A1\u00AF", u"'");
  ReplaceIn(text, u"\u00A1\u00AA", u"-");
}

void StraightenQuotes(UString& text) {
  for (char16_t& c : text) {
    if (c == 0x0060 || c == 0x2018 || c == 0x2019) c = u'\'';
    else if (c == 0x201C || c == 0x201D) c = u'"';
  }
}

// Up to five passes that replace three CR LF by two, then up to three that shorten LF CR LF CR LF CR
// to LF CR LF CR. Both patterns are line breaks only, so each run of CR and LF goes through the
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
    size_t start = i;
    while (start < n && !isBreak(data[start])) ++start;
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

void AddParagraphTags(UString& text) { ReplaceIn(text, kBlankLine, u"\r\n<p/>\r\n"); }

void RemoveRepeatedLines(UString& text, TStringList& output) {
  constexpr size_t kShortLine = 30;
  output.clear();
  MakeLineBreaksCrLf(text, true);
  TLetterKeys seen(output);
  KeepLines(text, [&](UStringView line) {
    if (line.size() > kShortLine && !seen.Insert(line, output.size())) return TLineFate::Drop;
    output.emplace_back(line);
    return TLineFate::Keep;
  });
}
