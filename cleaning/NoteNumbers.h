// Removal of numbered note markers ("[12]", "{12}", "[p.12]", "[FN#12]" and the endnote markers of
// the word lists) for the numbers 1 to 999. The result is that of 999 rounds of whole-text
// replacements, one per number, but only the places where a marker can end are looked at, so a
// whole book costs about one pass instead of thousands.
#pragma once

#include "cleaning/CleaningJob.h"
#include "platform/UString.h"

void RemoveNoteNumbers(UString& text, const TStringList& endnotePrefixes);

// For each prefix in list order: when text contains prefix + suffix, replace it by nothing.
void RemoveNumberedMarkers(UString& text, const TStringList& prefixes, UStringView suffix);
