// How the list and log grids draw their cells: in the first column a long path by its file name,
// a long URL from after its domain and without its query; a cell of several lines on one line,
// the lines set apart by " | ". Only the drawing changes; the cells keep the full values that
// workbooks and the list run read.
#pragma once

#include <QStyledItemDelegate>

class TGrid;

class TListCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // `domainColumn`: the column holding the row's domain (1 in the list, 2 in the log).
  TListCellDelegate(TGrid* grid, int domainColumn);
  // The text drawn for a cell.
  QString DisplayText(const QModelIndex& index) const;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  TGrid* grid_;  // not owned; the grid owns this delegate
  int domainColumn_;
};
