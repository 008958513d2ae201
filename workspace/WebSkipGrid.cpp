/*
 * Connects the Web Skip grid to the rules in corpus/WebSkipList. GridRows turns every row below
 * the header into a check, domain and line, and WebSkipKeys or NewWebSkipRows decide the keys and
 * the new rows from that. The rows chosen are appended checked at the bottom.
 */
#include "workspace/WebSkipGrid.h"

#include <QString>

#include "corpus/WebSkipList.h"
#include "workspace/GridModel.h"

namespace {

std::vector<TWebSkipRow> GridRows(const TGridModel& grid) {
  std::vector<TWebSkipRow> rows;
  for (int row = 1; row < grid.RowCount(); ++row)
    rows.push_back({grid.Checked(0, row), grid.Text(1, row).toStdU16String(),
                    grid.Text(2, row).toStdU16String()});
  return rows;
}

}  // namespace

TWebSkipKeys ReadWebSkipList(const TGridModel& grid) { return WebSkipKeys(GridRows(grid)); }

int AddWebSkipLines(TGridModel& grid, const UString& domain, const std::vector<UString>& lines) {
  std::vector<std::vector<TGridCell>> rows;
  for (const TWebSkipRow& added : NewWebSkipRows(GridRows(grid), domain, lines)) {
    std::vector<TGridCell> row(3);
    row[0].Checked = true;
    row[1].Text = QString::fromStdU16String(added.Domain);
    row[2].Text = QString::fromStdU16String(added.Text);
    rows.push_back(std::move(row));
  }
  const int count = static_cast<int>(rows.size());
  // Rows go after the last one, so existing row indices stay valid.
  grid.InsertRows(grid.RowCount(), std::move(rows));
  return count;
}

void ToggleWebSkipRows(TGridModel& grid, int first, int last) {
  // Row 0 is the header, and any range that reaches it or leaves the grid changes nothing.
  if (first < 1 || last < first || last >= grid.RowCount()) return;
  for (int row = first; row <= last; ++row) grid.SetChecked(0, row, !grid.Checked(0, row));
}

void DeleteUncheckedWebSkipRows(TGridModel& grid) {
  // Walks upward so deleting a row never shifts a row still to be visited.
  for (int row = grid.RowCount() - 1; row >= 1; --row)
    if (!grid.Checked(0, row)) grid.DeleteRow(row);
}
