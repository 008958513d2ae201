#include "cleaning/BasicSteps.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_set>

#include "cleaning/CleaningText.h"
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

}  // namespace

void NormalizeLineBreaks(UString& text) {
  size_t lone = 0;
  for (size_t i = FindUnit(text, u'\n'); i != UString::npos; i = FindUnit(text, u'\n', i + 1))
    lone += (i == 0 || text[i - 1] != u'\r');
  if (lone == 0) return;
  UString out;
  out.reserve(text.size() + lone);
  char16_t previous = 0;
  for (char16_t c : text) {
    if (c == u'\n' && previous != u'\r') out.push_back(u'\r');
    out.push_back(c);
    previous = c;
  }
  text = std::move(out);
}

void RemoveLineEndHyphens(UString& text) { ReplaceIn(text, u"-\r\n", u""); }

void ParagraphTagsToBlankLines(UString& text) {
  if (FindUnit(text, u'<') == UString::npos) return;
  for (UStringView tag : {u"<p>", u"</p>", u"<p/>", u"<P>", u"</P>", u"<P/>"})
    ReplaceIn(text, tag, kBlankLine);
  // The attributes stay behind a "<" so that the tag removal can still find them.
  ReplaceIn(text, u"<p ", u"\r\n\r\n<");
  ReplaceIn(text, u"<P ", u"\r\n\r\n<");
}

void AngleBracketsToSymbols(UString& text) {
  for (char16_t& c : text) {
    if (c == u'<') c = 0x2268;
    else if (c == u'>') c = 0x2269;
  }
}

void SplitDoubleAsterisks(UString& text) { ReplaceUntilNone(text, u"**", u"* *"); }

bool IsSimpleNumeral(UStringView text) {
  if (!text.empty() && text.back() == u'.') text.remove_suffix(1);
  if (text.empty()) return false;
  constexpr UStringView alphabet = u"1234567890iIvVxXlLcC";
  for (char16_t c : text)
    if (alphabet.find(c) == UStringView::npos) return false;
  return true;
}

void ClearTabNumeralLines(UString& text) {
  UString out;
  out.reserve(text.size() + 2);
  ForEachLine(text, [&](UStringView line) {
    const size_t lastTab = line.size() < 9 ? UStringView::npos : line.rfind(u'\t');
    if (lastTab == UStringView::npos || lastTab < line.size() - 9 ||
        !IsSimpleNumeral(Trim(line.substr(lastTab + 1))))
      out.append(line);
    out.append(kCrLf);
  });
  text = std::move(out);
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
  size_t write = 0;
  bool inSpan = false;
  int counted = 0;
  for (size_t i = 0; i < text.size(); ++i) {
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
  size_t write = 0;
  size_t tagStart = 0;
  bool inTag = false;
  int counted = 0;
  for (size_t i = 0; i < text.size(); ++i) {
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

void StandardizeStopsAndCommas(UString& text) {
  UString out;
  out.reserve(text.size() + text.size() / 16);
  bool afterMark = false;
  for (char16_t c : text) {
    if (c == u'.' || c == u',') {
      out.push_back(c);
      out.push_back(u' ');
      afterMark = true;
    } else if (c == u' ' && afterMark) {
      afterMark = false;
    } else {
      out.push_back(c);
      afterMark = false;
    }
  }
  text = std::move(out);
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

void LimitLineBreaks(UString& text) {
  // A pass that finds nothing leaves nothing for the passes after it.
  for (int pass = 0; pass < 5 && ReplaceIn(text, u"\r\n\r\n\r\n", kBlankLine); ++pass) {
  }
  for (int pass = 0; pass < 3 && ReplaceIn(text, u"\n\r\n\r\n\r", u"\n\r\n\r"); ++pass) {
  }
  if (text.size() > 6 && std::all_of(text.begin(), text.begin() + 4,
                                     [](char16_t c) { return c == u'\r' || c == u'\n'; }))
    text.erase(0, 4);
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
  std::unordered_set<UString> seen;
  UString key;
  ForEachLine(text, [&](UStringView line) {
    if (line.size() > kShortLine) {
      key.clear();
      for (char16_t c : line)
        if (IsLetterUnit(c)) key.push_back(c);
      if (!seen.insert(key).second) return;
    }
    output.emplace_back(line);
  });
  text = JoinLinesCrLf(output);
}
