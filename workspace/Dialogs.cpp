#include "workspace/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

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

QStringList TQtDialogs::ChooseFilesToOpen(const QString& filter, const QString& folder) {
  return QFileDialog::getOpenFileNames(parent_, QString(), folder, QtFilter(filter));
}

QString TQtDialogs::ChooseFileToSave(const QString& filter, const QString& proposed) {
  // The window applies the default extension and asks before replacing the resulting name.
  return QFileDialog::getSaveFileName(parent_, QString(), proposed, QtFilter(filter), nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

QString TQtDialogs::ChooseFolder(const QString& title, const QString& folder) {
  return QFileDialog::getExistingDirectory(parent_, title, folder);
}
