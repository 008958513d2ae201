// Splitting quoted speech from narrative, line by line, so that a corpus can hold a book's
// dialogue and its narrative as two texts. Each line becomes a dialogue part and/or a narrative
// part, each after a marker line (the new-text marker followed by "1" or "2"); the split marker
// stands where a part was cut out of the line.
#pragma once

#include "cleaning/CleaningJob.h"

// Works on job.outtext with job.wasnewchapterstring and job.replacerfordialognarrative; the
// result has CR LF after every line, the last one included.
void SplitDialogue(TCleaningJob& job);
