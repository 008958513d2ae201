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
    case Qt::EditRole:
      return cell.Text;
    case Qt::ToolTipRole:
      return cell.Comment.isEmpty() ? QVariant() : QVariant(cell.Comment);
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
    default:
      return {};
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
  else if (role == Qt::EditRole)
    SetText(index.column(), index.row(), value.toString());
  else
    return false;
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
  endInsertRows();
}

void TGridModel::DeleteRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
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
  horizontalHeader()->setVisible(false);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setStretchLastSection(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
}
