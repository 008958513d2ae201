// The plain rewriting steps of the cleaning pipeline: line breaks, paragraph tags, asterisks,
// tab-numeral lines, underscores, the ebook header and licence cut, ampersands, hand pointers,
// lenticular brackets, tags, spaces, stops and commas, dashes, quotes, runs of line breaks and
// spaces, paragraph tags at the end and repeated long lines. Each takes the text and returns the
// cleaned text; every one accepts any input, the empty text included, and works in linear time.
#pragma once

#include "cleaning/CleaningJob.h"
#include "platform/UString.h"

// Every LF not directly after a CR becomes CR LF; a lone CR stays.
UString NormalizeLineBreaks(UStringView text);
UString RemoveLineEndHyphens(UStringView text);
UString ParagraphTagsToBlankLines(UStringView text);
UString AngleBracketsToSymbols(UStringView text);
UString SplitDoubleAsterisks(UStringView text);

// True for "xii", "12." or "IV": not empty after dropping one final ".", and only the characters
// "1234567890iIvVxXlLcC".
bool IsSimpleNumeral(UStringView text);
// Empties lines that end with a TAB and a simple numeral (page numbers of contents lines).
UString ClearTabNumeralLines(UStringView text);

UString RemoveUnderscores(UStringView text);
UString RemoveItalics(UStringView text);

// Keeps the text between the first start marker's line and the first end marker after it; changes
// nothing unless both are found.
UString CutGutenbergHeaderAndLicence(UStringView text, const TStringList& startMarkers,
                                     const TStringList& endMarkers);

UString ProtectAmpersands(UStringView text);
UString RestoreAmpersands(UStringView text);
UString ReplaceHandPointers(UStringView text);

UString RemoveLenticularBrackets(UStringView text);
// removeAll: every tag up to its ">"; otherwise a tag also ends at its 31st character.
UString RemoveTags(UStringView text, bool removeAll);

UString StandardizeSpaces(UStringView text);
UString StandardizeStopsAndCommas(UStringView text);
UString StandardizeDashes(UStringView text);
UString RepairMisdecodedQuotes(UStringView text);
UString StraightenQuotes(UStringView text);

UString LimitLineBreaks(UStringView text);
// The two halves of the line-start trim; the pipeline checks for a newer run between them.
UString TrimTextStart(UStringView text);
UString TrimLineStartSpaces(UStringView text);
UString LimitSpacesAndBlankLines(UStringView text, bool spaces, bool blankLines);
UString AddParagraphTags(UStringView text);
// Drops a line longer than 30 characters whose letters (in order, case kept) were already seen in
// an earlier long line. The kept lines are also left in `output`.
UString RemoveRepeatedLines(UStringView text, TStringList& output);
