/*
 * Implements the grid's table model, the header that draws filter arrows, and the view that ties
 * them together. TGridModel stores rows as vectors of cells, with a parallel vector of row keys,
 * and reports every change through Qt's reset, insert, remove, dataChanged and headerDataChanged
 * notifications. TGrid reacts to those notifications: it keeps row 0 hidden because its texts are
 * the column titles, refits column widths to the titles, and re-checks rows against the chosen
 * filter value of each column. TFilterHeader reports a press on an arrow, and TGrid answers it
 * with a menu built from FilterValues.
 */
#include "workspace/GridModel.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <memory>

#include "workspace/BusySign.h"

int TGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int TGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // An index past the table reads the shared empty cell, so a stale index yields empty data rather
  // than an access outside the vectors.
  const TGridCell& cell = Cell(index.column(), index.row());
  switch (role) {
    case Qt::DisplayRole: return DisplayText(index.column(), index.row());
    case Qt::EditRole: return cell.Text;
    case Qt::TextAlignmentRole:
      // Row 0 holds the titles, so only data rows of number columns are right-aligned.
      if (index.row() > 0 && IsNumberColumn(index.column()))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::ToolTipRole: return cell.Comment.isEmpty() ? QVariant() : QVariant(cell.Comment);
    case Qt::DecorationRole:
      if (!cell.Busy) return {};
      // The busy icon takes the cell's font colour, or the palette's text colour when that colour
      // is 0.
      return TBusySign::Icon(cell.FontColor == 0 ? QGuiApplication::palette().color(QPalette::Text)
                                                 : QColor::fromRgba(cell.FontColor));
    case Qt::ForegroundRole:
      return cell.FontColor == 0 ? QVariant() : QVariant(QBrush(QColor::fromRgba(cell.FontColor)));
    case Qt::CheckStateRole:
      if (index.column() != checkColumn_) return {};
      return cell.Checked ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole:
      // Title cells are bold wherever row 0 is drawn as cells.
      if (index.row() == 0) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    default: return {};
  }
}

bool TGridModel::IsNumberColumn(int column) const {
  return std::find(numberColumns_.begin(), numberColumns_.end(), column) != numberColumns_.end();
}

QString TGridModel::DisplayText(int column, int row) const {
  const QString& text = Cell(column, row).Text;
  if (row == 0 || !IsNumberColumn(column)) return text;
  // Counts are whole numbers; what does not read as a number is shown as it stands.
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok ? QLocale().toString(value, 'f', 0) : text;
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Invalid indexes and the title row keep only the base flags, so they can never be checked or
  // edited.
  if (!index.isValid() || index.row() == 0) return flags;
  if (index.column() == checkColumn_) flags |= Qt::ItemIsUserCheckable;
  if (std::find(editableColumns_.begin(), editableColumns_.end(), index.column()) !=
      editableColumns_.end())
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // The role decides which flag must be set: CheckStateRole needs ItemIsUserCheckable, and every
  // other role needs ItemIsEditable. A role other than these two is refused even when the flag is
  // present.
  if (!(flags(index) & (role == Qt::CheckStateRole ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable)))
    return false;
  if (role == Qt::CheckStateRole)
    SetChecked(index.column(), index.row(), value.toInt() == Qt::Checked);
  else if (role == Qt::EditRole) SetText(index.column(), index.row(), value.toString());
  else return false;
  // Only changes made through setData emit CellEdited; the program's own setters report a change
  // through dataChanged alone.
  emit CellEdited(index.column(), index.row());
  return true;
}

void TGridModel::SetColumnCount(int columns) {
  if (columns < 0) columns = 0;
  // A reset is needed because every row is resized at once: cells past the new count are dropped
  // and new cells start empty.
  beginResetModel();
  columns_ = columns;
  for (auto& row : rows_) row.resize(static_cast<size_t>(columns));
  endResetModel();
}

void TGridModel::SetRowCount(int rows) {
  if (rows < 0) rows = 0;
  beginResetModel();
  // Rows added here get empty cells for the current column count. Keys are trimmed from the end or
  // drawn fresh, so surviving rows keep their keys, and since nextKey_ only grows, shrinking and
  // regrowing never reuses a key.
  rows_.resize(static_cast<size_t>(rows), std::vector<TGridCell>(static_cast<size_t>(columns_)));
  while (keys_.size() > rows_.size()) keys_.pop_back();
  while (keys_.size() < rows_.size()) keys_.push_back(nextKey_++);
  endResetModel();
}

int TGridModel::AddRow() {
  // With 3 rows, this inserts at 3 and returns 3, the index of the new last row.
  InsertRow(RowCount());
  return RowCount() - 1;
}

void TGridModel::InsertRow(int at) {
  // Out-of-range positions are clamped: -5 becomes 0, and anything past the end appends.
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
  // One notification covers every row. For example, inserting 3 rows at 2 announces rows 2 to 4.
  beginInsertRows(QModelIndex(), at, at + count - 1);
  std::vector<uint64_t> keys;
  keys.reserve(rows.size());
  for (auto& row : rows) {
    // Each row is padded or cut to the column count before insertion, and keys are drawn in order,
    // so row at+i gets the i-th new key.
    row.resize(static_cast<size_t>(columns_));
    keys.push_back(nextKey_++);
  }
  rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  keys_.insert(keys_.begin() + at, keys.begin(), keys.end());
  endInsertRows();
}

uint64_t TGridModel::RowKey(int row) const {
  // 0 is never a real key, because nextKey_ starts at 1.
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
  // CellAt refuses the same out-of-range positions, so no setter ever writes this shared cell.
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
  // headerData reads row 0, so a change there also refreshes the header, and TGrid refits the
  // titles when it receives that signal.
  if (row == 0) emit headerDataChanged(Qt::Horizontal, column, column);
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display text comes from row 0; a section outside the table gets empty text
  // through Cell.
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

void TGridModel::SetBusy(int column, int row, bool busy) {
  TGridCell* cell = CellAt(column, row);
  // An unchanged busy state sends no notification, unlike the other setters, which always notify.
  if (!cell || cell->Busy == busy) return;
  cell->Busy = busy;
  CellChanged(column, row);
}

TFilterHeader::TFilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

void TFilterHeader::SetFilterColumns(std::vector<int> columns) {
  columns_ = std::move(columns);
  viewport()->update();
}

bool TFilterHeader::HasFilter(int column) const {
  return std::find(columns_.begin(), columns_.end(), column) != columns_.end();
}

void TFilterHeader::SetActive(int column, bool active) {
  // The column is removed before it is added, so it appears at most once however often it is
  // marked active.
  active_.erase(std::remove(active_.begin(), active_.end(), column), active_.end());
  if (active) active_.push_back(column);
  viewport()->update();
}

void TFilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // The base leaves the painter clipped to nothing; the arrow is drawn with the state before it.
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  // The arrow is drawn only when the section is at least 32 px wide, two arrow widths.
  if (!HasFilter(logicalIndex) || rect.width() < 2 * kArrowWidth) return;
  const bool active = std::find(active_.begin(), active_.end(), logicalIndex) != active_.end();
  const QRect box(rect.right() - kArrowWidth, rect.top(), kArrowWidth, rect.height());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(active ? palette().color(QPalette::Highlight)
                           : palette().color(QPalette::ButtonText));
  // The triangle is 8 px wide and 5 px tall, centred in the rightmost 16 px of the section.
  const QPointF c = QRectF(box).center();
  painter->drawPolygon(QPolygonF(
      {QPointF(c.x() - 4, c.y() - 2), QPointF(c.x() + 4, c.y() - 2), QPointF(c.x(), c.y() + 3)}));
  painter->restore();
}

QSize TFilterHeader::sectionSizeFromContents(int logicalIndex) const {
  QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
  // The extra 16 px enters sectionSizeHint, so FitTitles leaves room for the arrow beside the
  // title.
  if (HasFilter(logicalIndex)) size.rwidth() += kArrowWidth;
  return size;
}

void TFilterHeader::mousePressEvent(QMouseEvent* event) {
  const int column = logicalIndexAt(event->position().toPoint());
  if (column >= 0 && HasFilter(column)) {
    // Both the section edge and the press are in viewport coordinates. A press within the last 16
    // px of a filtered column is accepted and goes no further; any other press reaches the base
    // class.
    const int right = sectionViewportPosition(column) + sectionSize(column);
    const int x = event->position().toPoint().x();
    if (x >= right - kArrowWidth && x < right) {
      emit FilterRequested(column, mapToGlobal(QPoint(right - kArrowWidth, height())));
      event->accept();
      return;
    }
  }
  QHeaderView::mousePressEvent(event);
}

TGrid::TGrid(QWidget* parent, const QString& name)
    : QTableView(parent), model_(this), header_(new TFilterHeader(this)) {
  setObjectName(name);
  setHorizontalHeader(header_);
  setModel(&model_);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setStretchLastSection(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows come in shown; only a change at the top moves the title row.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    HideTitleRow();
    for (const auto& [column, value] : filters_) header_->SetActive(column, false);
    filters_.clear();
    FitTitles();
  });
  connect(&model_, &QAbstractItemModel::headerDataChanged, this, [this] { FitTitles(); });
  connect(&model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to) {
            // With a filter set, an edited value can hide or reveal its row.
            if (!filters_.empty()) ApplyFilters(from.row(), to.row());
          });
  connect(header_, &TFilterHeader::FilterRequested, this, [this](int column, QPoint at) {
    // The menu is deleted once exec returns; any action chosen has already run by then.
    std::unique_ptr<QMenu> menu(FilterMenu(column));
    menu->exec(at);
  });
  connect(&model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) {
            // Inserting at 0 pushes the old title row down to last+1. For example, inserting 2
            // rows at 0 moves it to row 2, which is shown again, while the new row 0 is hidden.
            if (first != 0) return;
            // The hidden row that was the title row moved down with the insertion.
            setRowHidden(last + 1, false);
            HideTitleRow();
          });
  connect(&model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { ApplyFilters(first, last); });
  connect(&model_, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int) {
            // Removing row 0 moves a data row into its place, and that row is hidden as the new
            // title row.
            if (first == 0) HideTitleRow();
          });
}

void TGrid::HideTitleRow() {
  if (model_.RowCount() > 0) setRowHidden(0, true);
}

void TGrid::FitTitles() {
  // A column is never narrower than its title (and its filter arrow) when it is first shown;
  // a width the user set stays unless the title no longer fits it.
  for (int c = 0; c < model_.ColumnCount(); ++c) {
    const int needed = header_->sectionSizeHint(c);
    if (header_->sectionSize(c) < needed) header_->resizeSection(c, needed);
  }
}

void TGrid::EnableFilters(std::vector<int> columns) {
  header_->SetFilterColumns(std::move(columns));
  FitTitles();
}

std::optional<QString> TGrid::Filter(int column) const {
  const auto found = filters_.find(column);
  return found == filters_.end() ? std::nullopt : std::optional<QString>(found->second);
}

void TGrid::SetFilter(int column, const QString& value) {
  // A new value replaces the column's earlier one. Every data row is then re-checked; in an empty
  // grid last is -1, so nothing runs.
  filters_[column] = value;
  header_->SetActive(column, true);
  ApplyFilters(1, model_.RowCount() - 1, true);
}

void TGrid::ClearFilter(int column) {
  filters_.erase(column);
  header_->SetActive(column, false);
  // Forcing the pass shows again the rows that only this filter hid, even when no filter remains.
  ApplyFilters(1, model_.RowCount() - 1, true);
}

QStringList TGrid::FilterValues(int column) const {
  QStringList values;
  // The column's own filter is left out: its drop-down offers what the others let through.
  for (int r = 1; r < model_.RowCount(); ++r)
    if (PassesFilters(r, column)) values << model_.Text(column, r);
  // The value chosen stays offered (checked) even when no row shows it any more.
  if (const auto chosen = filters_.find(column); chosen != filters_.end()) values << chosen->second;
  // Duplicates are removed case-sensitively but sorting ignores case, so "a" and "A" are both
  // offered, next to each other.
  values.removeDuplicates();
  values.sort(Qt::CaseInsensitive);
  return values;
}

QMenu* TGrid::FilterMenu(int column) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("FilterMenu"));
  const std::optional<QString> current = Filter(column);
  QAction* all = menu->addAction(QStringLiteral("(All)"));
  all->setCheckable(true);
  all->setChecked(!current);
  connect(all, &QAction::triggered, this, [this, column] { ClearFilter(column); });
  menu->addSeparator();
  for (const QString& value : FilterValues(column)) {
    // An empty cell is offered by name.
    QAction* action = menu->addAction(value.isEmpty() ? QStringLiteral("(Empty)") : value);
    action->setCheckable(true);
    // FilterValues always includes the chosen value, so the checked entry is always among the
    // actions.
    action->setChecked(current && *current == value);
    connect(action, &QAction::triggered, this, [this, column, value] { SetFilter(column, value); });
  }
  return menu;
}

void TGrid::ApplyFilters(int first, int last, bool force) {
  // Nothing filtered: rows are shown as they come (the title row stays hidden).
  if (filters_.empty() && !force) return;
  // The loop starts at 1, so the title row is never shown, and last is cut to the row count. A
  // row's hidden state changes only when it differs from the result.
  for (int r = std::max(first, 1); r <= last && r < model_.RowCount(); ++r) {
    const bool shown = PassesFilters(r, -1);
    if (isRowHidden(r) == shown) setRowHidden(r, !shown);
  }
}

bool TGrid::PassesFilters(int row, int except) const {
  for (const auto& [column, value] : filters_)
    if (column != except && model_.Text(column, row) != value) return false;
  return true;
}
