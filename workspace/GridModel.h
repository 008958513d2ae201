// The table behind every grid of the window: text, comment and font colour per cell (and a busy
// mark, the sand glass before the text, while the cell's work is under way), with row 0 as the
// header row that `resetgrid` writes. The list, log, site-map and web-skip grids keep
// their rows here; the view only shows them. Colours are 0xAARRGGBB, 0 meaning the default.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMenu>
#include <QString>
#include <QTableView>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct TGridCell {
  QString Text;
  QString Comment;
  uint32_t FontColor = 0;
  bool Checked = false;  // the check state of a cell in the grid's check column
  bool Busy = false;     // shows the busy mark
};

class TGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // A column's title is its cell in row 0.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The user's edits: text of an editable column, the check of the check column.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  int RowCount() const { return static_cast<int>(rows_.size()); }
  int ColumnCount() const { return columns_; }
  void SetColumnCount(int columns);
  void SetRowCount(int rows);
  // Appends or inserts an empty row; `at` past the end appends.
  int AddRow();
  void InsertRow(int at);
  // Inserts `rows` (each a row of cells, padded or cut to the column count) before `at` in one
  // step: one notification for the view, however many rows.
  void InsertRows(int at, std::vector<std::vector<TGridCell>> rows);
  void DeleteRow(int row);
  // A number that stays with a row while rows are inserted or removed around it, and is never
  // given to another row of this grid; 0 outside the table.
  uint64_t RowKey(int row) const;
  // The row holding `key`; -1 when it is gone.
  int RowOfKey(uint64_t key) const;
  // Every row made from now on gets a key of at least this.
  uint64_t NextKey() const { return nextKey_; }

  // Reading a cell outside the table gives an empty cell; writing one outside it does nothing.
  const TGridCell& Cell(int column, int row) const;
  QString Text(int column, int row) const { return Cell(column, row).Text; }
  QString Comment(int column, int row) const { return Cell(column, row).Comment; }
  uint32_t FontColor(int column, int row) const { return Cell(column, row).FontColor; }
  void SetText(int column, int row, const QString& text);
  void SetComment(int column, int row, const QString& comment);
  void SetFontColor(int column, int row, uint32_t color);
  bool Checked(int column, int row) const { return Cell(column, row).Checked; }
  void SetChecked(int column, int row, bool checked);
  bool Busy(int column, int row) const { return Cell(column, row).Busy; }
  void SetBusy(int column, int row, bool busy);
  // The column shown as check boxes (the web skip list's first one); -1 for none.
  int CheckColumn() const { return checkColumn_; }
  void SetCheckColumn(int column) { checkColumn_ = column; }
  // Columns whose data cells the user may edit (the header row never is).
  void SetEditableColumns(std::vector<int> columns) { editableColumns_ = std::move(columns); }
  // Columns holding counts: stored as plain digits, shown whole with the locale's digit groups.
  void SetNumberColumns(std::vector<int> columns) { numberColumns_ = std::move(columns); }
  bool IsNumberColumn(int column) const;
  // The cell's text as the grid shows it.
  QString DisplayText(int column, int row) const;

 signals:
  // A cell the user edited or checked, after the change.
  void CellEdited(int column, int row);

 public:
 private:
  TGridCell* CellAt(int column, int row);
  void CellChanged(int column, int row);
  int columns_ = 0;
  int checkColumn_ = -1;
  std::vector<int> editableColumns_;
  std::vector<int> numberColumns_;
  std::vector<std::vector<TGridCell>> rows_;
  std::vector<uint64_t> keys_;  // parallel to rows_
  uint64_t nextKey_ = 1;
};

// The header of a grid with filters: a drop-down arrow at the right end of each filtered column,
// drawn in the highlight colour while that column's filter is set.
class TFilterHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TFilterHeader(QWidget* parent);
  void SetFilterColumns(std::vector<int> columns);
  bool HasFilter(int column) const;
  void SetActive(int column, bool active);
  // Width of the arrow's place at the right end of a filtered column's title.
  static constexpr int kArrowWidth = 16;

 signals:
  // The user pressed a column's arrow; `at` is the arrow's bottom left corner in global
  // coordinates.
  void FilterRequested(int column, QPoint at);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  QSize sectionSizeFromContents(int logicalIndex) const override;

 private:
  std::vector<int> columns_;
  std::vector<int> active_;
};

// A grid control: a table view over its own model, with the integer and text tags that the
// workspace uses as flags (the log key, the list item in progress). Row 0 of the model, the
// column titles, is shown as the view's header, where the user drags a column wider; every
// column starts at least as wide as its title.
class TGrid : public QTableView {
  Q_OBJECT
 public:
  TGrid(QWidget* parent, const QString& name);
  TGridModel& Model() { return model_; }
  const TGridModel& Model() const { return model_; }
  int Tag = 0;
  QString TagString;

  // Filter drop-downs on these columns: each offers "(All)" and the column's distinct values;
  // a row is shown when it matches every column's chosen value. Rows added later are filtered
  // as they come.
  void EnableFilters(std::vector<int> columns);
  // The value a column is filtered by, if any. Emptying the grid clears every filter.
  std::optional<QString> Filter(int column) const;
  void SetFilter(int column, const QString& value);
  void ClearFilter(int column);
  // The values the column's drop-down offers, sorted, without "(All)": those of the rows the
  // other columns' filters let through, and the column's own chosen value.
  QStringList FilterValues(int column) const;
  // The drop-down of a column, built for showing (the caller owns it).
  QMenu* FilterMenu(int column);
  // Whether a data row is shown (not filtered out).
  bool RowShown(int row) const { return row > 0 && !isRowHidden(row); }

 private:
  // Row 0 hidden among the rows: the header shows it.
  void HideTitleRow();
  // Shows and hides rows first..last by the filters; `force` also when no filter is set (to show
  // the rows again once the last filter is cleared).
  void ApplyFilters(int first, int last, bool force = false);
  // Whether a data row matches every filter but the one of column `except` (-1: every one).
  bool PassesFilters(int row, int except) const;
  void FitTitles();
  TGridModel model_;
  TFilterHeader* header_;
  std::map<int, QString> filters_;
};
