// The column grid of an RTF table: cell edges from the row definitions, merged where they lie
// within 2 pixels of each other, give each cell its column span; vertically merged cells give the
// cell above them a row span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "officebin/rtf/RTFProcessor.h"

// A cell: its row definition's values and what the layout gives it.
struct TOfficeTableCell : TRTFCellProp {
  explicit TOfficeTableCell(const TRTFCellProp& definition) : TRTFCellProp(definition) {}
  double Width = 0;
  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
};

using TOfficeTableRow = std::vector<TOfficeTableCell>;

class TOfficeTable {
 public:
  // Sorted column edges in pixels.
  std::vector<double> Columns;
  std::vector<TOfficeTableRow> Rows;

  // Edges, column spans and row spans of every cell.
  void Layout();
  // Columns a cell starting at `x` covers: 1 when its start or end is no edge.
  int32_t ColumnSpan(double x, double width) const;
  // The cell of the row that starts at the column, or none.
  const TOfficeTableCell* CellAtColumn(size_t rowIndex, int32_t column) const;
};
