/*
 * Defines the late steps so that each leaves the job and text unchanged.
 */
#include "cleaning/LaterSteps.h"

UString ProcessChapters(const UString& text, TCleaningJob&) { return text; }
void SplitDialogue(TCleaningJob&) {}
void MarkFileSplits(TCleaningJob&) {}
void CutStrings(TCleaningJob&) {}
