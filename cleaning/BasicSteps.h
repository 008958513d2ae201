// The plain rewriting steps of the cleaning pipeline: line breaks, paragraph tags, asterisks,
// tab-numeral lines, underscores, the ebook header and licence cut, ampersands, hand pointers,
// lenticular brackets, tags, spaces, stops and commas, dashes, quotes, runs of line breaks and
// spaces, paragraph tags at the end and repeated long lines. Each rewrites the text in place; every
// one accepts any input, the empty text included, and works in linear time. Steps that only drop or
// swap characters need no second buffer, so a whole book passes through them without copying.
#pragma once

#include "cleaning/CleaningJob.h"
#include "platform/UString.h"

// Every LF not directly after a CR becomes CR LF; a lone CR stays.
void NormalizeLineBreaks(UString& text);
void RemoveLineEndHyphens(UString& text);
void ParagraphTagsToBlankLines(UString& text);
void AngleBracketsToSymbols(UString& text);
void SplitDoubleAsterisks(UString& text);

// True for "xii", "12." or "IV": not empty after dropping one final ".", and only the characters
// "1234567890iIvVxXlLcC".
bool IsSimpleNumeral(UStringView text);
// Empties lines that end with a TAB and a simple numeral (page numbers of contents lines).
void ClearTabNumeralLines(UString& text);

void RemoveUnderscores(UString& text);
void RemoveItalics(UString& text);

// Keeps the text between the first start marker's line and the first end marker after it; changes
// nothing unless both are found.
void CutGutenbergHeaderAndLicence(UString& text, const TStringList& startMarkers,
                                  const TStringList& endMarkers);

void ProtectAmpersands(UString& text);
void RestoreAmpersands(UString& text);
void ReplaceHandPointers(UString& text);

// A bracketed span, and an open tag, also ends at a line break that a new-text marker line
// `marker` follows: what was open is dropped, the break and the marker line stay, so a stray
// bracket never takes a chapter break with it.
void RemoveLenticularBrackets(UString& text, UStringView marker);
// removeAll: every tag up to its ">"; otherwise a tag also ends at its 31st character.
void RemoveTags(UString& text, bool removeAll, UStringView marker);

void StandardizeSpaces(UString& text);
void StandardizeStopsAndCommas(UString& text);
void StandardizeDashes(UString& text);
void RepairMisdecodedQuotes(UString& text);
void StraightenQuotes(UString& text);

void LimitLineBreaks(UString& text);
// The two halves of the line-start trim; the pipeline checks for a newer run between them.
void TrimTextStart(UString& text);
void TrimLineStartSpaces(UString& text);
void LimitSpacesAndBlankLines(UString& text, bool spaces, bool blankLines);
void AddParagraphTags(UString& text);
// Drops a line longer than 30 characters whose letters (in order, case kept) were already seen in
// an earlier long line. The kept lines are also left in `kept` when one is given.
void RemoveRepeatedLines(UString& text, TStringList* kept = nullptr);
