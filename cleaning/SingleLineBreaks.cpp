#include "cleaning/SingleLineBreaks.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "cleaning/CleaningText.h"
#include "platform/TextSearch.h"
#include "cleaning/UnicodeCase.h"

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
  const double ratio = (static_cast<double>(n0) - static_cast<double>(n3)) / static_cast<double>(n0);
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

}  // namespace

void HandleSingleLineBreaks(UString& text, TLineBreakMode& mode) {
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
  ReplaceIn(text, u"\r\n", separator);
  ReplaceIn(text, kParagraphPlaceholder, kBlankLine);
}
