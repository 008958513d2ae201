// The choice of the next list row: web rows first, each domain waiting until more than 30
// whole seconds have passed since its latest start; local rows while web rows wait; the search
// starts at the selection and wraps once. Started rows that are still marked as started become
// skipped first. Needs no window: the caller passes a view of the rows and the time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/UString.h"

// One data row as the choice sees it: views of the caller's cells, which must outlive the call
// (the choice copies no cell, so a list of long values costs nothing to look through).
struct TListRowView {
  UStringView Value;   // the full path or URL (column 0's comment)
  UStringView Domain;  // column 1
  UStringView Status;  // column 4
  uint32_t StatusColor = 0;
};

struct TListChoice {
  int Row = -1;                   // index into the rows; -1: none taken
  bool Waiting = false;           // a web row waits for its domain
  std::vector<int> NewlySkipped;  // started rows to be shown as skipped now
  int SkippedCount = 0;           // rows skipped after this choice
};

// Seconds a domain rests after its latest start before its next row is taken (more than this).
constexpr int64_t kDomainRestSeconds = 30;

// `rows` holds the data rows; `start` is the index to search from (clamped into the rows).
// `now` is in seconds since the epoch, as the start times read back with ParseListTime.
TListChoice ChooseNextRow(const std::vector<TListRowView>& rows, int start, int64_t now);
