#include "cleaning/SingleLineBreaks.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "cleaning/CleaningText.h"
#include "cleaning/UnicodeCase.h"
#include "platform/TextSearch.h"

namespace {

constexpr UStringView kBlankLine = u"\r\n\r\n";

// Decides the mode from how much the line count shrinks when single breaks are joined, and, for
// hard-wrapped paragraphs, from how many lines end like the end of a sentence.
void DecideAutomatically(UStringView text, TLineBreakMode& mode) {
  // Signed: joining can make a count grow as well as shrink.
  const int64_t n0 = static_cast<int64_t>(CountLines(text));
  UString joined(text);
  ReplaceIn(joined, kBlankLine, kParagraphPlaceholder);
  const int64_t n1 = static_cast<int64_t>(CountLines(joined));
  ReplaceIn(joined, u"\r\n", u"");
  const int64_t n2 = static_cast<int64_t>(CountLines(joined));
  ReplaceIn(joined, kParagraphPlaceholder, kBlankLine);
  const int64_t n3 = static_cast<int64_t>(CountLines(joined));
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

// Replaces every CR LF by `separator`, except one that ends or begins a marker line. Paragraph
// breaks stand as placeholders here, so a placeholder bounds a line as a line break does.
void JoinSingleBreaks(UString& text, UStringView separator, UStringView marker) {
  if (marker.empty() || FindText(text, marker) == UString::npos) {
    ReplaceIn(text, u"\r\n", separator);
    return;
  }
  const UString in = std::move(text);
  const size_t n = in.size();
  text.clear();
  text.reserve(n);
  size_t lineStart = 0;
  size_t i = 0;
  while (i < n) {
    if (in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n') {
      const bool keep =
          IsNewTextMarkerLine(UStringView(in).substr(lineStart, i - lineStart), marker) ||
          MarkerLineBeginsAt(in, i + 2, marker);
      text.append(keep ? UStringView(u"\r\n") : separator);
      i += 2;
      lineStart = i;
    } else if (in.compare(i, kParagraphPlaceholder.size(), kParagraphPlaceholder) == 0) {
      text.append(kParagraphPlaceholder);
      i += kParagraphPlaceholder.size();
      lineStart = i;
    } else {
      if (in[i] == u'\r' || in[i] == u'\n') lineStart = i + 1;
      text.push_back(in[i++]);
    }
  }
}

}  // namespace

void HandleSingleLineBreaks(UString& text, TLineBreakMode& mode, UStringView marker) {
  if (mode.RadioButton4IsChecked) return;
  if (mode.RadioButton14IsChecked) {
    if (CountLines(text) == 0) return;
    DecideAutomatically(text, mode);
    ReplaceIn(text, kParagraphPlaceholder, kBlankLine);
  }
  if (mode.RadioButton4IsChecked) return;
  const UStringView separator =
      mode.RadioButton7IsChecked ? u" " : (mode.RadioButton5IsChecked ? u"" : kBlankLine);
  ReplaceIn(text, kBlankLine, kParagraphPlaceholder);
  // Doubling joins nothing: a marker line simply becomes a paragraph like every other line.
  if (separator == kBlankLine) ReplaceIn(text, u"\r\n", separator);
  else JoinSingleBreaks(text, separator, marker);
  ReplaceIn(text, kParagraphPlaceholder, kBlankLine);
}
