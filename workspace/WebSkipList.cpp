/*
 * Applies the Web Skip rules to the grid directly, with the domain and line joined by "|" as each
 * row's key.
 */
#include "workspace/WebSkipList.h"

#include <QString>
#include <unordered_map>
#include <unordered_set>

#include "workspace/GridModel.h"

namespace {

UString RowKey(const TGridModel& grid, int row) {
  // Domain "news.test" and line "Subscribe now" give the key "news.test|Subscribe now".
  return grid.Text(1, row).toStdU16String() + u"|" + grid.Text(2, row).toStdU16String();
}

}  // namespace

TWebSkipKeys ReadWebSkipList(const TGridModel& grid) {
  std::unordered_map<UString, bool> states;
  // Assigning by key means a later row overwrites an earlier one with the same key.
  for (int row = 1; row < grid.RowCount(); ++row) states[RowKey(grid, row)] = grid.Checked(0, row);
  TWebSkipKeys keys;
  for (auto& [key, checked] : states)
    if (checked) keys.insert(key);
  return keys;
}

int AddWebSkipLines(TGridModel& grid, const UString& domain, const std::vector<UString>& lines) {
  std::unordered_set<UString> keys;
  // Seeded with the grid's keys so that existing rows are not added again.
  for (int row = 1; row < grid.RowCount(); ++row) keys.insert(RowKey(grid, row));
  std::vector<std::vector<TGridCell>> rows;
  for (const UString& line : lines) {
    UString text = Trim(line);
    // A line shorter than 6 characters after trimming, such as "Menu", is skipped. A failed insert
    // means the key is already in the grid or occurred earlier in this page's lines, so such lines
    // are skipped as well.
    if (text.size() < 6 || !keys.insert(domain + u"|" + text).second) continue;
    std::vector<TGridCell> row(3);
    row[0].Checked = true;
    row[1].Text = QString::fromStdU16String(domain);
    row[2].Text = QString::fromStdU16String(text);
    rows.push_back(std::move(row));
  }
  const int added = static_cast<int>(rows.size());
  grid.InsertRows(grid.RowCount(), std::move(rows));
  return added;
}

void ToggleWebSkipRows(TGridModel& grid, int first, int last) {
  // Row 0 is the header, and any range outside the data rows is ignored.
  if (first < 1 || last < first || last >= grid.RowCount()) return;
  for (int row = first; row <= last; ++row) grid.SetChecked(0, row, !grid.Checked(0, row));
}

void DeleteUncheckedWebSkipRows(TGridModel& grid) {
  // Goes bottom-up so deletions do not shift the rows still to be checked.
  for (int row = grid.RowCount() - 1; row >= 1; --row)
    if (!grid.Checked(0, row)) grid.DeleteRow(row);
}
