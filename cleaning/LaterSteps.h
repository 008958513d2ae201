// The pipeline's places for the ebook chapter processor, dialogue splitting, file splitting and cut
// strings. Those steps are not built yet: each leaves the job's text as it is, so a run with their
// options on cleans everything else and marks no chapters, dialogue, splits or cuts.
#pragma once

#include "cleaning/CleaningJob.h"

// Returns the new text for the whole of `text`.
UString ProcessChapters(const UString& text, TCleaningJob& job);
// These work on job.outtext.
void SplitDialogue(TCleaningJob& job);
void MarkFileSplits(TCleaningJob& job);
void CutStrings(TCleaningJob& job);
