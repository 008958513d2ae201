// The Web Skip list's grid: one row each (column 0 the check, column 1 the domain key, column 2
// the blocked line) below a header row; the rules are those of corpus/WebSkipList.h.
#pragma once

#include <vector>

#include "corpus/PageText.h"
#include "platform/UString.h"

class TGridModel;

// The keys of the checked rows; a later row with the same key decides over an earlier one.
TWebSkipKeys ReadWebSkipList(const TGridModel& grid);

// Appends, checked, every trimmed line of at least 6 characters whose key is not yet in the
// grid; a line repeated on the page is added once. Returns the number of rows added.
int AddWebSkipLines(TGridModel& grid, const UString& domain, const std::vector<UString>& lines);

// Flips the rows first..last (checked to unchecked, anything else to checked) when first is
// below the header and both lie within the grid.
void ToggleWebSkipRows(TGridModel& grid, int first, int last);

// Deletes every row below the header that is not checked.
void DeleteUncheckedWebSkipRows(TGridModel& grid);
