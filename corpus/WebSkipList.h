// The Web Skip list: lines blocked per domain. A row blocks only while it is checked; its key is
// domain + "|" + text. The window shows the rows in a grid.
#pragma once

#include <vector>

#include "corpus/PageText.h"
#include "platform/UString.h"

struct TWebSkipRow {
  bool Checked = false;
  UString Domain;
  UString Text;
};

// The keys of the checked rows; a later row with the same key decides over an earlier one.
TWebSkipKeys WebSkipKeys(const std::vector<TWebSkipRow>& rows);

// The rows to append, checked, for every trimmed line of at least 6 characters whose key is not
// among `rows`; a line repeated on the page gives one row.
std::vector<TWebSkipRow> NewWebSkipRows(const std::vector<TWebSkipRow>& rows, const UString& domain,
                                        const std::vector<UString>& lines);
