// Clipboard intake: the paste button takes the clipboard text as a new item, the preview
// button shows the clip, and the poll watches for new clips and, with auto process on, takes
// each one. Clips are told apart by a hash of their whole text.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "workspace/BusySign.h"
#include "workspace/TForm1.h"

namespace {

const char* const kNoText = "There is no text in the clipboard to paste.";

// Password managers mark the secrets they put on the clipboard; the poll never takes them.
bool IsSecretClip(const QMimeData& mime) {
  return mime.data(QStringLiteral("x-kde-passwordManagerHint")).trimmed() == "secret";
}

}  // namespace

void TForm1::SpeedButton8Click(QObject* sender) {
  if (sender == SpeedButton21) {
    IssueCommand(cmdPreviewClipboard);
  } else if (sender == Timer5) {
    IssueCommand(cmdPollClipboard);
  } else {
    if (Switch4->isChecked()) {
      // The paste ends the list run as the switch does; the switch's own handler would queue
      // its stop in place of the paste, so the stop is made here.
      const QSignalBlocker quiet(Switch4);
      Switch4->setChecked(false);
      Action32Execute(nullptr);
    }
    IssueCommand(cmdPasteClipboard);
  }
}

void TForm1::Timer5Timer() { SpeedButton8Click(Timer5); }

void TForm1::Switch1Switch() {
  Timer5->SetEnabled(Switch1->isChecked());
  if (Switch1->isChecked()) {
    Switch2->setEnabled(true);
  } else {
    Switch2->setChecked(false);
    Switch2->setEnabled(false);
  }
}

void TForm1::Switch2Switch() {
  if (Switch2->isChecked() && Switch2Tag == -1) {
    Switch2Tag = 0;
    SpeedButton8Click(SpeedButton8);
  }
}

void TForm1::Action6Execute(QObject* sender) {
  const bool poll = sender == Timer5;
  const bool paste = sender != SpeedButton21 && !poll;
  if (paste) {
    TMSFNCGrid1->TagString.clear();
    lastfilename.clear();
    lasturl.clear();
    lastdomainfolder.clear();
    TextMetadataMemo->clear();
    ProducerMetadataMemo->clear();
    lastloadtime.clear();
  }
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  // An empty clipboard and one without text are the same to the user: nothing to take.
  const QString text = mime && mime->hasText() ? mime->text() : QString();
  if (text.isEmpty()) {
    if (!poll) dialogs_->ShowMessage(QString::fromLatin1(kNoText), true);
    return;
  }
  if (poll && IsSecretClip(*mime)) return;
  bool processed = false;
  if (paste) {
    InfileCacheMemo.SetText(text.toStdU16String());
    processed = true;
  } else {
    const TClipIdentity clip = IdentifyClip(text.toStdU16String());
    if (clip != lastShownClip_) {
      lastShownClip_ = clip;
      Memo3TagString = text.left(static_cast<qsizetype>(kClipPreviewLength));
      Memo3->setPlainText(Memo3TagString);
      if (poll && Switch2->isChecked()) {
        Switch2Tag = 0;
        InfileCacheMemo.SetText(text.toStdU16String());
        processed = true;
      } else if (!Switch2->isChecked()) {
        Switch2Tag = -1;
      }
    }
  }
  if (!processed) return;
  AniIndicator1->setText(TBusySign::Hourglass());
  AutoProcess1Timer1->Tag = apClipboard;
  ++SpeedButton8->Tag;
  AutoProcess1Timer1->TagString =
      QStringLiteral("Pasted text #") + QString::number(SpeedButton8->Tag);
  lastloadtime = CurrentListTime();
  // A pasted text belongs to no list row. The poll keeps the name of the last file, as its
  // fields are kept; the paste has cleared it.
  loadedItem = {apClipboard,
                AutoProcess1Timer1->TagString,
                QString(),
                lastfilename,
                QString(),
                lastloadtime,
                0};
  AutoProcess1Timer1->SetEnabled(true);
}
