// The ordered steps of one cleaning run, from the word lists to the text ready for publication.
// Each step is gated by its option in the job record, and between steps the run asks its
// checkpoint whether it is still current, so a newer run or a reset stops it within one step.
#pragma once

#include "cleaning/CleaningJob.h"

enum class TCleaningOutcome {
  Cleaned,     // job.outtext holds the cleaned text, to be published
  EmptyText,   // the intake text was empty: nothing to publish
  Superseded,  // a checkpoint said stop: nothing to publish
};

// Runs every step on job.newtext and leaves the result in job.outtext. A null checkpoint never
// stops the run.
TCleaningOutcome RunCleaningSteps(TCleaningJob& job, const TCleaningCheckpoint& checkpoint);
