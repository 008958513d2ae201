#include "workspace/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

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
  return QFileDialog::getOpenFileNames(parent_, QString(), folder, filter);
}

QString TQtDialogs::ChooseFileToSave(const QString& filter, const QString& proposed) {
  return QFileDialog::getSaveFileName(parent_, QString(), proposed, filter);
}

QString TQtDialogs::ChooseFolder(const QString& title, const QString& folder) {
  return QFileDialog::getExistingDirectory(parent_, title, folder);
}
