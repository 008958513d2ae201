// Text primitives of the cleaning steps: replacement until none remains, its linear forms for runs
// of a repeated unit, and the line editor's conventions (split at CR LF, lone CR and lone LF; join
// with CR LF after every line, the last one included), which differ from the workspace buffers.
#pragma once

#include <cstddef>

#include "cleaning/CleaningJob.h"
#include "platform/UString.h"

// Repeats a one-pass replacement while `from` still occurs. When `to` contains `from` this would
// never end, so then nothing is replaced; each caller's pass shortens what it looks for.
void ReplaceUntilNone(UString& text, UStringView from, UStringView to);

// Every run of more than `keep` directly repeated `unit`s becomes `keep` units: what replacing
// (keep + 1) units by `keep` units until none gives, in one pass and in place.
void CapRepeats(UString& text, UStringView unit, size_t keep);

// Drops every `dropped` character that directly follows `after` or another dropped one: what
// replacing `after` + `dropped` by `after` until none gives, in one pass and in place.
void DropRunsAfter(UString& text, char16_t after, char16_t dropped);

// True for a line that is the new-text marker, alone or followed by a group number (decimal
// digits): the lines the save cuts a text at. An empty marker marks no line.
bool IsNewTextMarkerLine(UStringView line, UStringView marker);

// True when text[at] is a line break (CR, LF; CR LF counts as one) and the line after it is a
// new-text marker line.
bool MarkerLineFollowsBreak(UStringView text, size_t at, UStringView marker);

// The line editor.
TStringList SplitLines(UStringView text);
UString JoinLinesCrLf(const TStringList& lines);
size_t CountLines(UStringView text);

// Calls fn(UStringView line) for each line the line editor would make, without building them.
template <typename Fn>
void ForEachLine(UStringView text, Fn fn) {
  const size_t n = text.size();
  size_t start = 0;
  size_t i = 0;
  while (i < n) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      fn(text.substr(start, i - start));
      i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) fn(text.substr(start));
}
