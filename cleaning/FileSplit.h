// File splitting and cut strings: the user's entries, one per line, matched against each line of
// the text. File splitting puts the new-text marker (optionally numbered by the entry) at matching
// lines so that the save starts a new file there; cut strings drops matching lines or removes just
// the matching strings.
#pragma once

#include <cstddef>

#include "cleaning/CleaningJob.h"

enum class TLineMatchMode { WholeLine, Start, Anywhere };

// Matches lines against entries tried in order. Without `matchCase` only the letters A to Z are
// folded, on both sides.
class TLineMatcher {
 public:
  TLineMatcher(const TStringList& entries, TLineMatchMode mode, bool matchCase);
  // The 1-based number of the first entry that matches the line, 0 for none.
  size_t FirstMatch(UStringView line) const;

 private:
  TStringList entries_;
  TLineMatchMode mode_;
  bool matchCase_;
};

// Removes every occurrence of `entry`; without `matchCase` the letters of every script match
// regardless of case. An empty entry removes nothing.
UString RemoveAllOccurrences(UStringView text, UStringView entry, bool matchCase);

// Both work on job.outtext and leave it with CR LF after every line, through job.wasoutputmemo.
void MarkFileSplits(TCleaningJob& job);
void CutStrings(TCleaningJob& job);
