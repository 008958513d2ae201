/*
 * Collects new address rows for a grid and inserts them below the header in one step. An address
 * already in the grid's first column, or added earlier in the same batch, is skipped.
 * AddSitemapRows runs two batches: one for the site-map grid, then one for the page grid.
 */
#include "workspace/SiteMaps.h"

#include <unordered_set>

#include "workspace/GridModel.h"

namespace {

class TRowBatch {
 public:
  TRowBatch(TGridModel& grid, const QString& source, int levels)
      : grid_(grid), source_(source), levels_(levels) {
    // Row 0 is the header, so the known addresses are read from row 1 on.
    for (int row = 1; row < grid.RowCount(); ++row)
      known_.insert(grid.Text(0, row).toStdU16String());
  }

  void Add(const UString& address) {
    if (!known_.insert(address).second) return;
    const std::vector<UString> parts = AddressParts(address);
    std::vector<TGridCell> row(static_cast<size_t>(2 + levels_));
    row[0].Text = QString::fromStdU16String(address);
    row[0].Comment = source_;
    // AddressParts fills the cells from column 1 on, and parts past the row's end are dropped:
    // with levels 3 a row has 5 cells and keeps at most 4 parts.
    for (size_t i = 0; i < parts.size() && i < row.size() - 1; ++i)
      row[i + 1].Text = QString::fromStdU16String(parts[i]);
    rows_.push_back(std::move(row));
  }

  // Inserts the rows at the top, the last added first, in one step.
  int Commit() {
    const int added = static_cast<int>(rows_.size());
    // Reversing puts the last added row on top.
    std::vector<std::vector<TGridCell>> rows(std::make_move_iterator(rows_.rbegin()),
                                             std::make_move_iterator(rows_.rend()));
    rows_.clear();
    grid_.InsertRows(1, std::move(rows));
    return added;
  }

 private:
  TGridModel& grid_;
  QString source_;
  int levels_;
  std::unordered_set<UString> known_;
  std::vector<std::vector<TGridCell>> rows_;
};

}  // namespace

int AddSitemapRows(TGridModel& sitemaps, TGridModel& pages, const QString& source,
                   const TSitemapLocs& locs) {
  TRowBatch sitemapRows(sitemaps, source, 0);
  // The source goes in first, so after the reversal it sits below the site maps read from it.
  sitemapRows.Add(source.toStdU16String());
  for (const UString& address : locs.Sitemaps) sitemapRows.Add(address);
  sitemapRows.Commit();
  TRowBatch pageRows(pages, source, 3);
  for (const UString& address : locs.Urls) pageRows.Add(address);
  return pageRows.Commit();
}
