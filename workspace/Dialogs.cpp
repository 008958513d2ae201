#include "workspace/Dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>

QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // A description that names its patterns itself ("Text files (*.TXT)") gets them once.
    QString description = parts[i].trimmed();
    if (description.endsWith(u')')) {
      const qsizetype open = description.lastIndexOf(u'(');
      if (open >= 0) description = description.left(open).trimmed();
    }
    out << description + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') +
               QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

void TQtDialogs::ShowMessage(const QString& text, bool modal) {
  if (modal) {
    QMessageBox::information(parent_, QStringLiteral("Quorlin"), text);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quorlin"), text,
                              QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

bool TQtDialogs::Confirm(const QString& text) {
  return QMessageBox::question(parent_, QStringLiteral("Quorlin"), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

TSaveAnswer TQtDialogs::AskToSave(const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quorlin"), text,
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
  box.button(QMessageBox::Discard)->setText(QStringLiteral("Don't save"));
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  if (box.clickedButton() == box.button(QMessageBox::Save)) return TSaveAnswer::Save;
  if (box.clickedButton() == box.button(QMessageBox::Discard)) return TSaveAnswer::DontSave;
  return TSaveAnswer::Cancel;
}

QStringList TQtDialogs::ChooseFilesToOpen(const QString& filter, const QString& folder) {
  return QFileDialog::getOpenFileNames(parent_, QString(), folder, QtFilter(filter));
}

QString TQtDialogs::ChooseFileToSave(const QString& filter, const QString& proposed,
                                     int& filterIndex) {
  // The window applies the chosen filter's extension and asks before replacing the resulting
  // name.
  const QString filters = QtFilter(filter);
  const QStringList each = filters.split(QStringLiteral(";;"));
  QString selected = each.value(filterIndex);
  const QString name = QFileDialog::getSaveFileName(parent_, QString(), proposed, filters,
                                                    &selected, QFileDialog::DontConfirmOverwrite);
  filterIndex = std::max<int>(0, static_cast<int>(each.indexOf(selected)));
  return name;
}

QString TQtDialogs::ChooseFolder(const QString& title, const QString& folder) {
  return QFileDialog::getExistingDirectory(parent_, title, folder);
}
