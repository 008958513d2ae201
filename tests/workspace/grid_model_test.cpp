// The grid table: cells outside the table read as empty and are never written, whatever row
// and column numbers a workbook or a caller hands in.
#include <gtest/gtest.h>

#include "workspace/GridModel.h"

namespace grid_model_test {

// With 3 columns and 2 rows, column 3 and row 2 are the first positions outside the table. Each
// pair is (column, row). The INT32 extremes check that reads are still empty and zero, and that
// writes reach no cell.
TEST(GridModel, CellsOutsideTheTableReadEmptyAndIgnoreWrites) {
  TGridModel grid;
  grid.SetColumnCount(3);
  grid.SetRowCount(2);
  grid.SetText(2, 1, "last");
  grid.SetComment(0, 1, "C:/corpus/file.pdf");
  grid.SetFontColor(2, 1, 0xFFFFD700u);
  const std::pair<int, int> outside[] = {{-1, 0}, {0, -1},        {3, 0},
                                         {0, 2},  {INT32_MAX, 1}, {1, INT32_MIN}};
  for (const auto& [column, row] : outside) {
    SCOPED_TRACE(testing::Message() << column << "," << row);
    grid.SetText(column, row, "x");
    grid.SetComment(column, row, "x");
    grid.SetFontColor(column, row, 1);
    EXPECT_TRUE(grid.Text(column, row).isEmpty());
    EXPECT_TRUE(grid.Comment(column, row).isEmpty());
    EXPECT_EQ(grid.FontColor(column, row), 0u);
  }
  // The cells written inside the table keep their values, so none of the outside writes landed on
  // them.
  EXPECT_EQ(grid.Text(2, 1), "last");
  EXPECT_EQ(grid.Comment(0, 1), "C:/corpus/file.pdf");
  EXPECT_EQ(grid.FontColor(2, 1), 0xFFFFD700u);
}

TEST(GridModel, RowsInsertDeleteAndKeepTheirCells) {
  TGridModel grid;
  grid.SetColumnCount(2);
  grid.SetRowCount(1);
  grid.SetText(0, 0, "header");
  // AddRow returns the new row's index: 1, after the header row 0.
  EXPECT_EQ(grid.AddRow(), 1);
  grid.SetText(0, 1, "first");
  // Inserting at row 1 moves "first" down to row 2.
  grid.InsertRow(1);
  grid.SetText(0, 1, "inserted");
  grid.InsertRow(99);  // past the end appends
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.Text(0, 2), "first");
  // Row numbers of -1 and 4 (equal to the row count) are ignored.
  grid.DeleteRow(-1);
  grid.DeleteRow(4);
  EXPECT_EQ(grid.RowCount(), 4);
  // Deleting row 1 removes "inserted", so "first" moves back up to row 1.
  grid.DeleteRow(1);
  EXPECT_EQ(grid.Text(0, 1), "first");
  grid.SetColumnCount(1);  // narrowing drops the cut columns' cells only
  EXPECT_EQ(grid.Text(0, 0), "header");
  EXPECT_TRUE(grid.Text(1, 0).isEmpty());
}

// EditRole is taken only in editable columns, and CheckStateRole only in the check column. Row 0
// takes neither. Each accepted edit emits CellEdited once, so two of the six cases count.
TEST(GridModel, UserEditsReachOnlyEditableDataCellsAndTheCheckColumn) {
  TGridModel grid;
  grid.SetColumnCount(3);
  grid.SetRowCount(2);
  grid.SetCheckColumn(0);
  grid.SetEditableColumns({2});
  int edits = 0;
  QObject::connect(&grid, &TGridModel::CellEdited, [&] { ++edits; });
  struct TCase {
    int Column, Row, Role;
    bool Taken;
  };
  const TCase cases[] = {
      {2, 1, Qt::EditRole, true},        {1, 1, Qt::EditRole, false},
      {2, 0, Qt::EditRole, false},       {0, 1, Qt::CheckStateRole, true},
      {0, 0, Qt::CheckStateRole, false}, {2, 1, Qt::CheckStateRole, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Column << "," << c.Row << " role " << c.Role);
    const QVariant value = c.Role == Qt::CheckStateRole ? QVariant(Qt::Checked) : QVariant("typed");
    EXPECT_EQ(grid.setData(grid.index(c.Row, c.Column), value, c.Role), c.Taken);
  }
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(grid.Text(2, 1), "typed");
  EXPECT_TRUE(grid.Text(1, 1).isEmpty());
  EXPECT_TRUE(grid.Checked(0, 1));
  EXPECT_FALSE(grid.Checked(0, 0));
  // The check column reports its state through data(). Other columns give an invalid value for
  // CheckStateRole.
  EXPECT_EQ(grid.data(grid.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_FALSE(grid.data(grid.index(1, 1), Qt::CheckStateRole).isValid());
}

}  // namespace grid_model_test
