#include "workspace/GridModel.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>

int TGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int TGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TGridCell& cell = Cell(index.column(), index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return cell.Text;
    case Qt::ToolTipRole: return cell.Comment.isEmpty() ? QVariant() : QVariant(cell.Comment);
    case Qt::ForegroundRole:
      return cell.FontColor == 0 ? QVariant() : QVariant(QBrush(QColor::fromRgba(cell.FontColor)));
    case Qt::CheckStateRole:
      if (index.column() != checkColumn_) return {};
      return cell.Checked ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole:
      if (index.row() == 0) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    default: return {};
  }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (!index.isValid() || index.row() == 0) return flags;
  if (index.column() == checkColumn_) flags |= Qt::ItemIsUserCheckable;
  if (std::find(editableColumns_.begin(), editableColumns_.end(), index.column()) !=
      editableColumns_.end())
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!(flags(index) & (role == Qt::CheckStateRole ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable)))
    return false;
  if (role == Qt::CheckStateRole)
    SetChecked(index.column(), index.row(), value.toInt() == Qt::Checked);
  else if (role == Qt::EditRole) SetText(index.column(), index.row(), value.toString());
  else return false;
  emit CellEdited(index.column(), index.row());
  return true;
}

void TGridModel::SetColumnCount(int columns) {
  if (columns < 0) columns = 0;
  beginResetModel();
  columns_ = columns;
  for (auto& row : rows_) row.resize(static_cast<size_t>(columns));
  endResetModel();
}

void TGridModel::SetRowCount(int rows) {
  if (rows < 0) rows = 0;
  beginResetModel();
  rows_.resize(static_cast<size_t>(rows), std::vector<TGridCell>(static_cast<size_t>(columns_)));
  while (keys_.size() > rows_.size()) keys_.pop_back();
  while (keys_.size() < rows_.size()) keys_.push_back(nextKey_++);
  endResetModel();
}

int TGridModel::AddRow() {
  InsertRow(RowCount());
  return RowCount() - 1;
}

void TGridModel::InsertRow(int at) {
  if (at < 0) at = 0;
  if (at > RowCount()) at = RowCount();
  beginInsertRows(QModelIndex(), at, at);
  rows_.insert(rows_.begin() + at, std::vector<TGridCell>(static_cast<size_t>(columns_)));
  keys_.insert(keys_.begin() + at, nextKey_++);
  endInsertRows();
}

void TGridModel::InsertRows(int at, std::vector<std::vector<TGridCell>> rows) {
  if (rows.empty()) return;
  if (at < 0) at = 0;
  if (at > RowCount()) at = RowCount();
  const int count = static_cast<int>(rows.size());
  beginInsertRows(QModelIndex(), at, at + count - 1);
  std::vector<uint64_t> keys;
  keys.reserve(rows.size());
  for (auto& row : rows) {
    row.resize(static_cast<size_t>(columns_));
    keys.push_back(nextKey_++);
  }
  rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  keys_.insert(keys_.begin() + at, keys.begin(), keys.end());
  endInsertRows();
}

uint64_t TGridModel::RowKey(int row) const {
  return row >= 0 && row < RowCount() ? keys_[static_cast<size_t>(row)] : 0;
}

int TGridModel::RowOfKey(uint64_t key) const {
  if (key == 0) return -1;
  const auto it = std::find(keys_.begin(), keys_.end(), key);
  return it == keys_.end() ? -1 : static_cast<int>(it - keys_.begin());
}

void TGridModel::DeleteRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  keys_.erase(keys_.begin() + row);
  endRemoveRows();
}

const TGridCell& TGridModel::Cell(int column, int row) const {
  static const TGridCell empty;
  if (row < 0 || row >= RowCount() || column < 0 || column >= columns_) return empty;
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

TGridCell* TGridModel::CellAt(int column, int row) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= columns_) return nullptr;
  return &rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void TGridModel::CellChanged(int column, int row) {
  const QModelIndex at = index(row, column);
  emit dataChanged(at, at);
  if (row == 0) emit headerDataChanged(Qt::Horizontal, column, column);
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Text(section, 0);
  return QAbstractTableModel::headerData(section, orientation, role);
}

void TGridModel::SetText(int column, int row, const QString& text) {
  if (TGridCell* cell = CellAt(column, row)) {
    cell->Text = text;
    CellChanged(column, row);
  }
}

void TGridModel::SetComment(int column, int row, const QString& comment) {
  if (TGridCell* cell = CellAt(column, row)) {
    cell->Comment = comment;
    CellChanged(column, row);
  }
}

void TGridModel::SetFontColor(int column, int row, uint32_t color) {
  if (TGridCell* cell = CellAt(column, row)) {
    cell->FontColor = color;
    CellChanged(column, row);
  }
}

void TGridModel::SetChecked(int column, int row, bool checked) {
  if (TGridCell* cell = CellAt(column, row)) {
    cell->Checked = checked;
    CellChanged(column, row);
  }
}

TGrid::TGrid(QWidget* parent, const QString& name) : QTableView(parent), model_(this) {
  setObjectName(name);
  setModel(&model_);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setStretchLastSection(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows come in shown; only a change at the top moves the title row.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { HideTitleRow(); });
  connect(&model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) {
            if (first != 0) return;
            // The hidden row that was the title row moved down with the insertion.
            setRowHidden(last + 1, false);
            HideTitleRow();
          });
  connect(&model_, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int) {
            if (first == 0) HideTitleRow();
          });
}

void TGrid::HideTitleRow() {
  if (model_.RowCount() > 0) setRowHidden(0, true);
}
