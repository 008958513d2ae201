// The preview tools: undo and redo with one kept text each on top of the editor's own, cutting
// the text above or below the caret, jumping between new-text markers, the find dialog and the
// Back buttons of the right panel.
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>

#include "workspace/TForm1.h"

namespace {

void SetPreviewText(TPreviewMemo* memo, const QString& text) {
  memo->setUpdatesEnabled(false);
  memo->ShowText(text);
  memo->setUpdatesEnabled(true);
}

}  // namespace

void TForm1::Action38Execute(QObject* sender) {
  (void)sender;
  TPreviewMemo* memo = ActivePreview();
  SpeedButton20->TagString = EditorText(memo);
  memo->undo();
  // A text set by the program leaves the editor nothing to undo: the kept text stands in.
  if (!SpeedButton23->TagString.isEmpty() && EditorText(memo) == SpeedButton20->TagString)
    SetPreviewText(memo, SpeedButton23->TagString);
  SpeedButton23->TagString.clear();
}

void TForm1::Action37Execute(QObject* sender) {
  (void)sender;
  TPreviewMemo* memo = ActivePreview();
  const QString before = EditorText(memo);
  if (memo == ThePreviewMemo) {
    memo->redo();
    if (SpeedButton20->TagString.isEmpty() || EditorText(memo) != before) return;
  } else if (SpeedButton20->TagString.isEmpty()) {
    return;
  }
  SetPreviewText(memo, SpeedButton20->TagString);
  SpeedButton20->TagString.clear();
  SpeedButton23->TagString = before;
}

void TForm1::CutallaboveSpeedButtonClick(QObject* sender) {
  addtolistjob = sender == CutallaboveSpeedButton ? alCutAbove : alCutBelow;
  AddtolistTimer->SetEnabled(true);
}

void TForm1::CutPreview(int job) {
  TPreviewMemo* memo = ActivePreview();
  const QString text = EditorText(memo);
  if (memo == ThePreviewMemo && text.isEmpty()) return;
  SpeedButton23->TagString = text;
  const QTextCursor caret = memo->textCursor();
  std::vector<UString> lines;
  if (!text.isEmpty())
    for (const QString& line : text.split(QLatin1Char('\n')))
      lines.push_back(line.toStdU16String());
  const TPreviewMemo::TTextPlace place = memo->TextPlace(caret.position());
  const int line = place.Line;
  const int column = place.Column;
  const auto cut =
      job == alCutAbove ? CutAboveCaret(lines, line, column) : CutBelowCaret(lines, line, column);
  if (cut) SetPreviewText(memo, QString::fromStdU16String(*cut));
}

void TForm1::ShowEbookSettings() {
  SettingsSpeedButton->setChecked(true);
  InTabControl->setCurrentWidget(TabItem16);
  // The page may stand in a scroll area: its tab is the one that holds it.
  for (int i = 0; i < TabControl1->count(); ++i)
    if (TabControl1->widget(i) == TabItem2 || TabControl1->widget(i)->isAncestorOf(TabItem2))
      TabControl1->setCurrentIndex(i);
  if (Glyph20->ImageIndex() == 17) SpeedButton18Click(SpeedButton19);
}

void TForm1::JumpToMarker(bool next) {
  if (!CheckBox30->isChecked() && !UseGutenbergCheckBox8->isChecked()) {
    ShowEbookSettings();
    return;
  }
  if (!InReducedMode()) {
    QTextDocument::FindFlags flags = QTextDocument::FindCaseSensitively;
    if (!next) flags |= QTextDocument::FindBackward;
    if (ThePreviewMemo->find(newchapterstring, flags)) ThePreviewMemoFindNext();
    return;
  }
  TPreviewMemo* memo = ThePreviewMemoAlt;
  const UString text = EditorText(memo).toStdU16String();
  const UString marker = newchapterstring.toStdU16String();
  const QTextCursor cursor = memo->textCursor();
  const auto jump =
      next ? NextMarkerJump(text, marker, memo->TextPlace(cursor.selectionStart()).Position)
           : PreviousMarkerJump(text, marker, memo->TextPlace(cursor.position()).Position);
  if (!jump) return;
  QTextCursor moved = memo->textCursor();
  if (jump->Scroll) {
    moved.setPosition(memo->DocumentPosition(*jump->Scroll));
    memo->setTextCursor(moved);
    memo->ensureCursorVisible();
  }
  moved.setPosition(memo->DocumentPosition(jump->Caret));
  memo->setTextCursor(moved);
  memo->setFocus();
}

void TForm1::Action10Execute(QObject* sender) {
  (void)sender;
  JumpToMarker(true);
}

void TForm1::Action43Execute(QObject* sender) {
  (void)sender;
  JumpToMarker(false);
}

void TForm1::ThePreviewMemoFindNext() { ThePreviewMemo->centerCursor(); }

void TForm1::Action44Execute(QObject* sender) {
  (void)sender;
  if (InReducedMode()) return;
  if (!findDialog_) {
    findDialog_ = new QDialog(this);
    findDialog_->setObjectName(QStringLiteral("PreviewFindDialog"));
    findDialog_->setWindowTitle(QStringLiteral("Find"));
    auto* box = new QHBoxLayout(findDialog_);
    auto* what = new QLineEdit(findDialog_);
    what->setObjectName(QStringLiteral("FindText"));
    auto* matchCase = new QCheckBox(QStringLiteral("Match case"), findDialog_);
    auto* previous = new QPushButton(QStringLiteral("Previous"), findDialog_);
    auto* nextButton = new QPushButton(QStringLiteral("Next"), findDialog_);
    // Enter in the text field searches forward: "Next" is the dialog's default button (the first
    // button, "Previous", would otherwise be, and Enter would search backward).
    nextButton->setDefault(true);
    // Says when the text is nowhere in the preview; a search goes round the ends by itself.
    auto* status = new QLabel(findDialog_);
    status->setObjectName(QStringLiteral("FindStatus"));
    status->setMinimumWidth(status->fontMetrics().horizontalAdvance(QStringLiteral("not found")));
    for (QWidget* w :
         std::initializer_list<QWidget*>{what, matchCase, previous, nextButton, status})
      box->addWidget(w);
    const auto find = [this, what, matchCase, status](bool backward) {
      Guarded([&] {
        if (what->text().isEmpty()) {
          status->clear();
          return;
        }
        const bool found = ThePreviewMemo->FindNext(what->text(), matchCase->isChecked(), backward);
        status->setText(found ? QString() : QStringLiteral("not found"));
        if (found) ThePreviewMemoFindNext();
      });
    };
    connect(nextButton, &QPushButton::clicked, findDialog_, [find] { find(false); });
    connect(previous, &QPushButton::clicked, findDialog_, [find] { find(true); });
    connect(what, &QLineEdit::textEdited, status, &QLabel::clear);
  }
  findDialog_->show();
  findDialog_->raise();
}

void TForm1::SpeedButton39Click() {
  SpeedButton5->setChecked(true);
  IssueCommand(cmdSwitchRightTab);
}
