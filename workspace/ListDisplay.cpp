#include "workspace/ListDisplay.h"

#include <QRegularExpression>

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
  if (index.row() == 0 || grid_->Tag == 1) return value;
  if (model.IsNumberColumn(index.column())) return model.DisplayText(index.column(), index.row());
  if (index.column() != 0) {
    // A cell of several lines (a title and keywords, an author and the last modifier) is drawn
    // on one line, its lines set apart.
    if (!value.contains(u'\n') && !value.contains(u'\r')) return value;
    static const QRegularExpression kLineBreaks(QStringLiteral("\\r\\n|\\r|\\n"));
    return value.split(kLineBreaks, Qt::SkipEmptyParts).join(QStringLiteral(" | "));
  }
  const QString domain = model.Text(domainColumn_, index.row());
  return QString::fromStdU16String(
      ListDisplayText(value.toStdU16String(), domain.toStdU16String()));
}
