// Text primitives of the cleaning steps: replacement until none remains, its linear forms for runs
// of a repeated unit, edits applied in place, and the line editor's conventions (split at CR LF,
// lone CR and lone LF; join with CR LF after every line, the last one included), which differ from
// the workspace buffers. A whole book passes through every step, so the steps rewrite the text in
// its own buffer: a fresh buffer of a book's size costs more to fault in than a pass over it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cleaning/CleaningJob.h"
#include "platform/TextSearch.h"
#include "platform/UString.h"

// A closed range of code units.
struct TUnitRange {
  char16_t First;
  char16_t Last;
};

// Position of the first unit at or after `from` that lies in one of `ranges` (at most four), or
// npos. The character-wise steps skip with it over the long stretches of a book, CJK text above
// all, that hold none of the characters they change.
size_t FindUnitInRanges(UStringView text, std::span<const TUnitRange> ranges, size_t from = 0);

// Repeats a one-pass replacement while `from` still occurs. When `to` contains `from` this would
// never end, so then nothing is replaced; each caller's pass shortens what it looks for.
void ReplaceUntilNone(UString& text, UStringView from, UStringView to);

// Every run of more than `keep` directly repeated `unit`s becomes `keep` units: what replacing
// (keep + 1) units by `keep` units until none gives, in one pass and in place.
void CapRepeats(UString& text, UStringView unit, size_t keep);

// Drops every `dropped` character that directly follows `after` or another dropped one: what
// replacing `after` + `dropped` by `after` until none gives, in one pass and in place.
void DropRunsAfter(UString& text, char16_t after, char16_t dropped);

// The job's build buffer, emptied but with its memory, for a step that builds its result apart
// from its input; PutBuiltText then makes the result the job's text, and the text it replaces
// the next build buffer.
UString TakeBuildBuffer(TCleaningJob& job);
void PutBuiltText(TCleaningJob& job, UString built);

// One edit of a rewrite: `Length` units at `At` become `With`.
struct TEdit {
  size_t At;
  size_t Length;
  UStringView With;
};

// Applies edits that are in order of position, do not overlap, never shorten what they replace
// and lie within the text: the text is lengthened once and filled from its end. Edits that break
// one of these conditions throw std::invalid_argument and leave the text as it was.
void ApplyLengtheningEdits(UString& text, const std::vector<TEdit>& edits);

// Finds the edits of a lengthening rewrite one at a time: sets `edit` to the first edit that a
// scan of `text` from `from` meets and returns where the scan goes on, or npos when no edit is
// left. The edits must meet ApplyLengtheningEdits's conditions, and a scan may read no further
// than a few units past the start of the edit it gives.
using TEditFinder = std::function<size_t(UStringView text, size_t from, TEdit& edit)>;

// Applies the edits that `find` gives as ApplyLengtheningEdits would, without holding them all: a
// stretch of the text at a time, from its end, each stretch's edits being found again just before
// the stretch after it is overwritten.
void LengthenInPlace(UString& text, const TEditFinder& find);

// True for a line that is the new-text marker, alone or followed by a group number (decimal
// digits): the lines the save cuts a text at. An empty marker marks no line.
bool IsNewTextMarkerLine(UStringView line, UStringView marker);

// True when text[at] is a line break (CR, LF; CR LF counts as one) and the line after it is a
// new-text marker line.
bool MarkerLineFollowsBreak(UStringView text, size_t at, UStringView marker);

// The line editor.
TStringList SplitLines(UStringView text);
// Builds in `buffer`'s memory when one is given.
UString JoinLinesCrLf(const TStringList& lines, UString buffer = {});
size_t CountLines(UStringView text);

// Calls fn(UStringView line) for each line the line editor would make, without building them.
template <typename Fn>
void ForEachLine(UStringView text, Fn fn) {
  const size_t n = text.size();
  size_t start = 0;
  for (size_t i = FindLineBreak(text); i != UStringView::npos; i = FindLineBreak(text, start)) {
    fn(text.substr(start, i - start));
    start = i + ((text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1);
  }
  if (start < n) fn(text.substr(start));
}
