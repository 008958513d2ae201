#include "workspace/Dialogs.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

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

// The message boxes of one TQtDialogs: the one standing, the callers waiting for their turn and
// the messages queued. Each waiting caller runs an event loop of its own, nested in the loop of
// the caller that began to wait before it, so only the innermost one can go on: it is the one
// that takes the next turn.
struct TQtDialogs::TBoxes : std::enable_shared_from_this<TBoxes> {
  explicit TBoxes(QWidget* parent) : Parent(parent) {}
  QWidget* Parent;        // not owned
  uint64_t Standing = 0;  // the number of the box standing; 0: none
  uint64_t Numbered = 0;
  std::vector<QEventLoop*> Waiting;  // innermost last
  std::deque<QString> Queued;

  void Stand(QMessageBox& box) {
    const uint64_t number = ++Numbered;
    Standing = number;
    const std::weak_ptr<TBoxes> self = weak_from_this();
    const auto answered = [self, number] {
      if (const std::shared_ptr<TBoxes> boxes = self.lock()) boxes->Answered(number);
    };
    QObject::connect(&box, &QDialog::finished, answered);
    QObject::connect(&box, &QObject::destroyed, answered);
  }
  // The box of `number` was answered, or went without an answer: the innermost waiting caller
  // goes on, or else the next queued message comes.
  void Answered(uint64_t number) {
    if (Standing != number) return;
    Standing = 0;
    if (!Waiting.empty()) Waiting.back()->quit();
    else ShowQueued();
  }
  void ShowQueued() {
    if (Standing != 0 || !Waiting.empty() || Queued.empty()) return;
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quorlin"), Queued.front(),
                                QMessageBox::Ok, Parent);
    Queued.pop_front();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    Stand(*box);
    box->show();
  }
};

TQtDialogs::TQtDialogs(QWidget* parent)
    : parent_(parent), boxes_(std::make_shared<TBoxes>(parent)) {}

TQtDialogs::~TQtDialogs() = default;

void TQtDialogs::WaitForTurn() {
  TBoxes& boxes = *boxes_;
  if (boxes.Standing == 0 && boxes.Waiting.empty()) return;
  QEventLoop loop;
  boxes.Waiting.push_back(&loop);
  while (boxes.Standing != 0 || boxes.Waiting.back() != &loop) loop.exec();
  boxes.Waiting.pop_back();
}

QAbstractButton* TQtDialogs::Ask(QMessageBox& box) {
  // The boxes outlive a window closed while its question is open.
  const std::shared_ptr<TBoxes> boxes = boxes_;
  WaitForTurn();
  boxes->Stand(box);
  box.exec();
  return box.clickedButton();
}

void TQtDialogs::ShowMessage(const QString& text, bool modal) {
  if (modal) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quorlin"), text, QMessageBox::Ok,
                    parent_);
    Ask(box);
    return;
  }
  boxes_->Queued.push_back(text);
  boxes_->ShowQueued();
}

bool TQtDialogs::Confirm(const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quorlin"), text,
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setDefaultButton(QMessageBox::No);
  return Ask(box) == box.button(QMessageBox::Yes);
}

TSaveAnswer TQtDialogs::AskToSave(const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quorlin"), text,
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
  box.button(QMessageBox::Discard)->setText(QStringLiteral("Don't save"));
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  QAbstractButton* clicked = Ask(box);
  if (clicked == box.button(QMessageBox::Save)) return TSaveAnswer::Save;
  if (clicked == box.button(QMessageBox::Discard)) return TSaveAnswer::DontSave;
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
