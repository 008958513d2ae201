#include "cleaning/SingleLineBreaks.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cleaning/CleaningText.h"
#include "cleaning/UnicodeCase.h"
#include "platform/TextSearch.h"

namespace {

constexpr UStringView kBlankLine = u"\r\n\r\n";
constexpr UStringView kCrLf = u"\r\n";

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// The units the line counts below turn on: line breaks and the placeholder's "!" and "|".
bool IsJoinUnit(char16_t c) { return IsBreak(c) || c == u'!' || c == u'|'; }

// Line breaks as the line editor counts them: CR LF is one.
int64_t CountBreaks(UStringView text) {
  int64_t breaks = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsBreak(text[i])) continue;
    ++breaks;
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
  }
  return breaks;
}

// The line counts of the text (n0) and of what it becomes when its paragraph breaks turn into
// placeholders (n1), its other CR LF are then removed (n2) and its placeholders turn back into
// paragraph breaks (n3). Every one of those replacements finds and writes only line breaks, "!"
// and "|", so each run of such units changes on its own as it would within the whole text: the
// counts come from the runs, and the joined texts are never built.
struct TJoinCounts {
  int64_t Lines[4] = {0, 0, 0, 0};
};

TJoinCounts CountJoinedLines(UStringView text) {
  TJoinCounts counts;
  int64_t breaks[4] = {0, 0, 0, 0};
  // Whether each form ends with a line that is not empty.
  bool lastLine[4] = {false, false, false, false};
  UString forms[4];
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t start = std::min(n, FindUnitOf(text, u"\r\n!|", i));
    if (start > i)
      for (bool& last : lastLine) last = true;
    if (start == n) break;
    size_t end = start;
    while (end < n && IsJoinUnit(text[end])) ++end;
    const UStringView run = text.substr(start, end - start);
    if (run == kCrLf) {
      // The commonest run, a line end: it is joined away.
      ++breaks[0];
      ++breaks[1];
      lastLine[0] = lastLine[1] = false;
    } else {
      forms[0].assign(run);
      forms[1] = forms[0];
      ReplaceIn(forms[1], kBlankLine, kParagraphPlaceholder);
      forms[2] = forms[1];
      ReplaceIn(forms[2], kCrLf, u"");
      forms[3] = forms[2];
      ReplaceIn(forms[3], kParagraphPlaceholder, kBlankLine);
      for (int k = 0; k < 4; ++k) {
        breaks[k] += CountBreaks(forms[k]);
        // A run that vanishes leaves the line before it as the last one.
        if (!forms[k].empty()) lastLine[k] = !IsBreak(forms[k].back());
      }
    }
    i = end;
  }
  for (int k = 0; k < 4; ++k) counts.Lines[k] = breaks[k] + (lastLine[k] ? 1 : 0);
  return counts;
}

// Decides the mode from how much the line count shrinks when single breaks are joined, and, for
// hard-wrapped paragraphs, from how many lines end like the end of a sentence.
void DecideAutomatically(UStringView text, TLineBreakMode& mode) {
  // Signed: joining can make a count grow as well as shrink.
  const TJoinCounts counts = CountJoinedLines(text);
  const int64_t n0 = counts.Lines[0], n1 = counts.Lines[1], n2 = counts.Lines[2],
                n3 = counts.Lines[3];
  const double ratio =
      (static_cast<double>(n0) - static_cast<double>(n3)) / static_cast<double>(n0);
  if (ratio < 0.2) {
    mode.RadioButton4IsChecked = true;
    return;
  }
  if (!(n0 - n1 >= 3 || n2 - n3 >= 2)) return;
  if (!(n1 < n0 && n2 < n3)) {
    mode.RadioButton4IsChecked = true;
    return;
  }
  size_t nonEmpty = 0;
  size_t openEnded = 0;
  ForEachLine(text, [&](UStringView line) {
    if (line.empty()) return;
    ++nonEmpty;
    const char16_t last = line.back();
    if (!IsPunctuation(last) && last != u' ' && last < 0x3040) ++openEnded;
  });
  if (nonEmpty - openEnded >= 3) mode.RadioButton7IsChecked = true;
  else mode.RadioButton5IsChecked = true;
}

// True when the line beginning at `at` is a marker line; a line ends at a line break, at a
// paragraph placeholder or with the text.
bool MarkerLineBeginsAt(UStringView text, size_t at, UStringView marker) {
  if (marker.empty() || text.compare(at, marker.size(), marker) != 0) return false;
  size_t end = at + marker.size();
  while (end < text.size() && text[end] != u'\r' && text[end] != u'\n' &&
         text.compare(end, kParagraphPlaceholder.size(), kParagraphPlaceholder) != 0)
    ++end;
  return IsNewTextMarkerLine(text.substr(at, end - at), marker);
}

// Replaces every CR LF by `separator` (at most two units), except one that ends or begins a marker
// line, in place. Paragraph breaks stand as placeholders here (`placeholders`), or, when
// `paragraphs`, are the paragraph breaks themselves, left as they are; either bounds a line as a
// line break does.
void JoinSingleBreaks(UString& text, UStringView separator, UStringView marker, bool paragraphs) {
  const bool markers = !marker.empty() && FindText(text, marker) != UString::npos;
  if (!markers && !paragraphs) {
    ReplaceIn(text, kCrLf, separator);
    return;
  }
  const UStringView boundary = paragraphs ? kBlankLine : kParagraphPlaceholder;
  const UStringView stops = paragraphs ? UStringView(u"\r\n") : UStringView(u"\r\n!");
  char16_t* data = text.data();
  const UStringView in(text);
  const size_t n = in.size();
  // The output never outgrows the input read, so it is written over it. A line's units are
  // copied as they are, so the line before a break is read back from the output.
  size_t write = 0;
  size_t lineStart = 0;  // in the output
  size_t i = 0;
  while (i < n) {
    const size_t stop = std::min(n, FindUnitOf(in, stops, i));
    if (write != i) std::char_traits<char16_t>::move(data + write, data + i, stop - i);
    write += stop - i;
    i = stop;
    if (i == n) break;
    if (in.compare(i, boundary.size(), boundary) == 0) {
      std::char_traits<char16_t>::move(data + write, data + i, boundary.size());
      write += boundary.size();
      i += boundary.size();
      lineStart = write;
    } else if (in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n') {
      const bool keep = markers && (IsNewTextMarkerLine(
                                        UStringView(data + lineStart, write - lineStart), marker) ||
                                    MarkerLineBeginsAt(in, i + 2, marker));
      const UStringView put = keep ? kCrLf : separator;
      std::char_traits<char16_t>::copy(data + write, put.data(), put.size());
      write += put.size();
      i += 2;
      lineStart = write;
    } else {
      const char16_t c = in[i++];
      data[write++] = c;
      if (IsBreak(c)) lineStart = write;
    }
  }
  text.resize(write);
}

// Doubling: every CR LF that is not half of a paragraph break (taken from left to right) becomes
// a paragraph break of its own.
void DoubleSingleBreaks(UString& text) {
  LengthenInPlace(text, [](UStringView in, size_t from, TEdit& edit) {
    for (size_t i = FindText(in, kCrLf, from); i != UStringView::npos;
         i = FindText(in, kCrLf, i + kBlankLine.size())) {
      if (in.compare(i, kBlankLine.size(), kBlankLine) == 0) continue;
      edit = {i, 2, kBlankLine};
      return i + 2;
    }
    return UStringView::npos;
  });
}

}  // namespace

void HandleSingleLineBreaks(UString& text, TLineBreakMode& mode, UStringView marker) {
  if (mode.RadioButton4IsChecked) return;
  if (mode.RadioButton14IsChecked) {
    if (text.empty()) return;
    DecideAutomatically(text, mode);
    ReplaceIn(text, kParagraphPlaceholder, kBlankLine);
  }
  if (mode.RadioButton4IsChecked) return;
  const UStringView separator =
      mode.RadioButton7IsChecked ? u" " : (mode.RadioButton5IsChecked ? u"" : kBlankLine);
  if (FindUnit(text, u'|') == UString::npos) {
    // Without a "|" in the text no placeholder stands in it, and the placeholders the paragraph
    // breaks would become are exactly the paragraph breaks: they are left where they are.
    if (separator == kBlankLine) DoubleSingleBreaks(text);
    else JoinSingleBreaks(text, separator, marker, true);
    return;
  }
  ReplaceIn(text, kBlankLine, kParagraphPlaceholder);
  // Doubling joins nothing: a marker line simply becomes a paragraph like every other line.
  if (separator == kBlankLine) ReplaceIn(text, kCrLf, separator);
  else JoinSingleBreaks(text, separator, marker, false);
  ReplaceIn(text, kParagraphPlaceholder, kBlankLine);
}
