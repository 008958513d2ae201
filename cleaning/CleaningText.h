// Text primitives of the cleaning steps: replacement until none remains, its linear forms for runs
// of a repeated unit, and the line editor's conventions (split at CR LF, lone CR and lone LF; join
// with CR LF after every line, the last one included), which differ from the workspace buffers.
#pragma once

#include <cstddef>

#include "cleaning/CleaningJob.h"
#include "platform/UString.h"

// Repeats a one-pass replacement while `from` still occurs. `to` must not contain `from`, and each
// pass must shorten what it looks for, or this would not end; callers pass such pairs only.
UString ReplaceUntilNone(UStringView text, UStringView from, UStringView to);

// Every run of more than `keep` directly repeated `unit`s becomes `keep` units. Gives what replacing
// (keep + 1) units by keep units until none gives, in one pass.
UString CapRepeats(UStringView text, UStringView unit, size_t keep);

// Drops every `dropped` character that directly follows `after` or another dropped one: what
// replacing `after` + `dropped` by `after` until none gives, in one pass.
UString DropRunsAfter(UStringView text, char16_t after, char16_t dropped);

// The line editor.
TStringList SplitLines(UStringView text);
UString JoinLinesCrLf(const TStringList& lines);
size_t CountLines(UStringView text);
