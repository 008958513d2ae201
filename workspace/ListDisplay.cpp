#include "workspace/ListDisplay.h"

#include "corpus/ListRules.h"
#include "workspace/GridModel.h"

TListCellDelegate::TListCellDelegate(TGrid* grid, int domainColumn)
    : QStyledItemDelegate(grid), grid_(grid), domainColumn_(domainColumn) {}

void TListCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->text = DisplayText(index);
}

QString TListCellDelegate::DisplayText(const QModelIndex& index) const {
  const TGridModel& model = grid_->Model();
  const QString value = model.Text(index.column(), index.row());
  // Tag 1: the list workbook is being written and wants the stored values.
  if (index.column() != 0 || index.row() == 0 || grid_->Tag == 1) return value;
  const QString domain = model.Text(domainColumn_, index.row());
  return QString::fromStdU16String(
      ListDisplayText(value.toStdU16String(), domain.toStdU16String()));
}
