#include "cleaning/BasicSteps.h"

#include <unicode/uchar.h>

#include <unordered_set>

#include "cleaning/CleaningText.h"
#include "cleaning/TextSearch.h"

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
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

}  // namespace

UString NormalizeLineBreaks(UStringView text) {
  UString out;
  out.reserve(text.size() + text.size() / 32);
  char16_t previous = 0;
  for (char16_t c : text) {
    if (c == u'\n' && previous != u'\r') out.push_back(u'\r');
    out.push_back(c);
    previous = c;
  }
  return out;
}

UString RemoveLineEndHyphens(UStringView text) { return Replaced(text, u"-\r\n", u""); }

UString ParagraphTagsToBlankLines(UStringView text) {
  UString out(text);
  for (UStringView tag : {u"<p>", u"</p>", u"<p/>", u"<P>", u"</P>", u"<P/>"})
    ReplaceIn(out, tag, kBlankLine);
  // The attributes stay behind a "<" so that the tag removal can still find them.
  ReplaceIn(out, u"<p ", u"\r\n\r\n<");
  ReplaceIn(out, u"<P ", u"\r\n\r\n<");
  return out;
}

UString AngleBracketsToSymbols(UStringView text) {
  UString out(text);
  for (char16_t& c : out) {
    if (c == u'<') c = 0x2268;
    else if (c == u'>') c = 0x2269;
  }
  return out;
}

UString SplitDoubleAsterisks(UStringView text) { return ReplaceUntilNone(text, u"**", u"* *"); }

bool IsSimpleNumeral(UStringView text) {
  if (!text.empty() && text.back() == u'.') text.remove_suffix(1);
  if (text.empty()) return false;
  constexpr UStringView alphabet = u"1234567890iIvVxXlLcC";
  for (char16_t c : text)
    if (alphabet.find(c) == UStringView::npos) return false;
  return true;
}

UString ClearTabNumeralLines(UStringView text) {
  TStringList lines = SplitLines(text);
  for (UString& line : lines) {
    if (line.size() < 9) continue;
    const size_t lastTab = line.rfind(u'\t');
    if (lastTab == UString::npos || lastTab < line.size() - 9) continue;
    if (IsSimpleNumeral(Trim(UStringView(line).substr(lastTab + 1)))) line.clear();
  }
  return JoinLinesCrLf(lines);
}

UString RemoveUnderscores(UStringView text) { return Replaced(text, u"_", u""); }
UString RemoveItalics(UStringView text) { return RemoveUnderscores(text); }

UString CutGutenbergHeaderAndLicence(UStringView text, const TStringList& startMarkers,
                                     const TStringList& endMarkers) {
  size_t start = UStringView::npos;
  for (const UString& marker : startMarkers) {
    if (marker.empty()) continue;
    start = FindText(text, marker);
    if (start != UStringView::npos) break;
  }
  if (start == UStringView::npos) return UString(text);
  const size_t lineEnd = text.find_first_of(u"\r\n", start);
  if (lineEnd == UStringView::npos) return UString(text);
  const size_t begin = lineEnd + 1;
  for (const UString& marker : endMarkers) {
    if (marker.empty()) continue;
    const size_t end = FindText(text, marker, begin);
    if (end == UStringView::npos || end == begin) continue;
    return UString(text.substr(begin, end - begin));
  }
  return UString(text);
}

UString ProtectAmpersands(UStringView text) { return Replaced(text, u"&amp;", u"&AMP;"); }
UString RestoreAmpersands(UStringView text) { return Replaced(text, u"&AMP;", u"&amp;"); }
UString ReplaceHandPointers(UStringView text) { return Replaced(text, u"--&gt;", u"\u2192"); }

UString RemoveLenticularBrackets(UStringView text) {
  constexpr int kLongestSpan = 201;
  UString out;
  out.reserve(text.size());
  bool inSpan = false;
  int counted = 0;
  for (char16_t c : text) {
    if (!inSpan) {
      if (c == 0x3010) {
        inSpan = true;
        counted = 0;
      } else {
        out.push_back(c);
      }
      continue;
    }
    if (c == 0x3011 || ++counted == kLongestSpan) inSpan = false;
  }
  return out;
}

UString RemoveTags(UStringView text, bool removeAll) {
  constexpr int kShortTagEnd = 31;
  constexpr UStringView kKeptTag = u"<NEWTEXTFILE/>";
  UString out;
  out.reserve(text.size());
  size_t tagStart = 0;
  bool inTag = false;
  int counted = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!inTag) {
      if (c == u'<') {
        inTag = true;
        tagStart = i;
        counted = 0;
      } else {
        out.push_back(c);
      }
      continue;
    }
    ++counted;
    if (c == u'>') {
      inTag = false;
      const UStringView tag = text.substr(tagStart, i + 1 - tagStart);
      if (tag == kKeptTag) out.append(tag);
    } else if (!removeAll && counted == kShortTagEnd) {
      inTag = false;
    }
  }
  return out;
}

UString StandardizeSpaces(UStringView text) {
  UString out(text);
  for (char16_t& c : out)
    if (IsSpaceSetChar(c)) c = u' ';
  return out;
}

UString StandardizeStopsAndCommas(UStringView text) {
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
  return out;
}

UString StandardizeDashes(UStringView text) {
  UString out;
  out.reserve(text.size());
  bool inRun = false;
  for (char16_t c : text) {
    if (IsDash(c)) {
      if (!inRun) out.push_back(u'-');
      inRun = true;
    } else {
      out.push_back(c);
      inRun = false;
    }
  }
  return out;
}

UString RepairMisdecodedQuotes(UStringView text) {
  UString out = Replaced(text, u"\u00A1\u00B0", u"\u201C");
  ReplaceIn(out, u"\u00A1\u00B1", u"\u201D");
  ReplaceIn(out, u"\u00A1\u00AF", u"'");
  ReplaceIn(out, u"\u00A1\u00AA", u"-");
  return out;
}

UString StraightenQuotes(UStringView text) {
  UString out(text);
  for (char16_t& c : out) {
    if (c == 0x0060 || c == 0x2018 || c == 0x2019) c = u'\'';
    else if (c == 0x201C || c == 0x201D) c = u'"';
  }
  return out;
}

UString LimitLineBreaks(UStringView text) {
  UString out(text);
  for (int pass = 0; pass < 5; ++pass) ReplaceIn(out, u"\r\n\r\n\r\n", kBlankLine);
  for (int pass = 0; pass < 3; ++pass) ReplaceIn(out, u"\n\r\n\r\n\r", u"\n\r\n\r");
  if (out.size() > 6) {
    bool breaks = true;
    for (size_t i = 0; i < 4; ++i) breaks = breaks && (out[i] == u'\r' || out[i] == u'\n');
    if (breaks) out.erase(0, 4);
  }
  return out;
}

UString TrimTextStart(UStringView text) {
  if (text.size() > 1) {
    const size_t first = text.find_first_not_of(u' ');
    text.remove_prefix(first == UStringView::npos ? text.size() : first);
  }
  return UString(text);
}

UString TrimLineStartSpaces(UStringView text) { return DropRunsAfter(text, u'\n', u' '); }

UString LimitSpacesAndBlankLines(UStringView text, bool spaces, bool blankLines) {
  UString out(text);
  if (spaces) out = CapRepeats(out, u" ", 2);
  if (blankLines) out = CapRepeats(out, kCrLf, 2);
  return out;
}

UString AddParagraphTags(UStringView text) { return Replaced(text, kBlankLine, u"\r\n<p/>\r\n"); }

UString RemoveRepeatedLines(UStringView text, TStringList& output) {
  constexpr size_t kShortLine = 30;
  output.clear();
  std::unordered_set<UString> seen;
  UString key;
  for (UString& line : SplitLines(text)) {
    if (line.size() > kShortLine) {
      key.clear();
      for (char16_t c : line)
        if (IsLetterUnit(c)) key.push_back(c);
      if (!seen.insert(key).second) continue;
    }
    output.push_back(std::move(line));
  }
  return JoinLinesCrLf(output);
}
