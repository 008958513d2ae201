// The settings snapshot of a cleaning run: copies every option the cleaning steps read, the text
// to clean and the window's lists into a fresh job record, so that nothing the user changes later
// reaches a running job. The window and the command-line cleaner both build their jobs here. No Qt.
#pragma once

#include "cleaning/CleaningJob.h"
#include "corpus/OptionStates.h"

// What a job takes from the window besides its option controls.
struct TSnapshotSources {
  UString IntakeText;             // the whole intake buffer
  TStringList EbookStartMarkers;  // ListBox1
  TStringList EbookEndMarkers;    // ListBox2
  UString NewTextMarker;          // the window's new-text marker
};

// The control each flag of the job is copied from, in the job's field order.
struct TSnapshotFlag {
  const char16_t* Control;
  bool TCleaningJob::*Field;
};
const std::vector<TSnapshotFlag>& SnapshotFlags();

// Fills `job` from the option states and the sources. The work lists the steps build up are
// emptied; the word lists are the run's to load for `languageset`.
void TakeSettingsSnapshot(const TOptionStates& options, TSnapshotSources sources,
                          TCleaningJob& job);
