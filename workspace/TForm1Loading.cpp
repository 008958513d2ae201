// Item loading on the window's side: the chosen list row becomes a browser page, a text row or
// the lines of a local file (through the Qt-free item loading, in a reading's process), and a
// loaded text goes to the cleaning. Also the page-range field and the notice of the PDF header and
// footer option.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QWebEngineView>
#include <filesystem>

#include "corpus/ItemLoading.h"
#include "corpus/ListRules.h"
#include "worker/ReaderPool.h"
#include "workspace/BusySign.h"
#include "workspace/Commands.h"
#include "workspace/TForm1.h"

namespace {

UString U(const QString& text) {
  return UString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}
QString Q(UStringView text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

void TForm1::LoadChosenListRow(int row) {
  // Only Next and the like choose a row while one is read; they end its reading first.
  EndListReading();
  const TGridModel& model = TMSFNCGrid1->Model();
  const QString comment = model.Comment(0, row);
  // The value the list chose by: the comment, or the cell's text when a workbook gave none.
  const QString value = comment.isEmpty() ? model.Text(0, row) : comment;
  if (IsWebEntry(U(value))) {
    if (Switch4Tag != 0) Edit1->setText(value);
    else AniIndicator1->setText(TBusySign::Hourglass());
    lasturl = value;
    lastfilename.clear();
    // The page that ends this navigation is this row's, whatever address it ends at.
    listPageItem_ = {apWebText,    QString(),         value, QString(), lastdomainfolder,
                     lastloadtime, listRowInProgress_};
    rowNavigation_ = true;
    rowAskedAgain_ = 0;
    if (Switch4Tag == 0) webbrowserlock(true);
    TMSFNCWebBrowser1Tag = 1;
    NavigateBrowser(QUrl(value));
    return;
  }

  AniIndicator1->setText(TBusySign::Hourglass());
  const uint64_t rowKey = model.RowKey(row);
  // The item as the row was chosen; its file name comes with what is read.
  const TLoadedItem item = {apFile,           QString(),    QString(),         QString(),
                            lastdomainfolder, lastloadtime, listRowInProgress_};
  if (LoadTextFieldcheckbox->isChecked() && !comment.isEmpty()) {
    InfileCacheMemo.SetText(U(comment));
    TLoadResult text;
    text.Ok = true;
    text.BaseName = TextRowBaseName(U(model.Text(0, row)));
    TakeListRowRead(rowKey, item, std::move(text));
    return;
  }
  TLoadOptions options;
  if (InfileencodingsystemRadioButton->isChecked()) options.Encoding = TInputEncoding::System;
  else if (InfileencodingUTF8RadioButton->isChecked()) options.Encoding = TInputEncoding::Utf8;
  else if (InfileencodingANSIRadioButton->isChecked()) options.Encoding = TInputEncoding::Ansi;
  else options.Encoding = TInputEncoding::Utf16;
  options.RemovePdfHeadersFooters = CheckBox2->isChecked();
  options.LimitPdfPages = PDFPageRangeCheckBox->isChecked();
  options.PdfPageRange = U(Edit5->text());
  // The document is read off the window's thread, which goes on meanwhile (Next ends the
  // reading); the row shows the busy mark until what was read comes back here.
  TMSFNCGrid1->Model().SetBusy(4, row, true);
  listReading_.Start(Readers(), std::filesystem::path(value.toStdU16String()), std::move(options),
                     rowKey,
                     [this, rowKey, item, value](TLoadResult result, std::exception_ptr failure) {
                       Guarded([&] {
                         TGridModel& rows = TMSFNCGrid1->Model();
                         rows.SetBusy(4, rows.RowOfKey(rowKey), false);
                         if (failure) {
                           AniIndicator1->clear();
                           std::rethrow_exception(failure);
                         }
                         TakeListRowRead(rowKey, item, std::move(result), value);
                       });
                     });
}

void TForm1::TakeListRowRead(uint64_t rowKey, TLoadedItem item, TLoadResult result,
                             const QString& path) {
  const int row = TMSFNCGrid1->Model().RowOfKey(rowKey);
  if (row < 1) {
    // The row left the list while it was read (the list was cleared): what was read goes nowhere
    // and a run goes on.
    AniIndicator1->clear();
    if (Switch4->isChecked()) FileOpenTimer->SetEnabled(true);
    return;
  }
  if (result.LinesTaken) InfileCacheMemo.SetLines(std::move(result.Lines));
  lastfilename = Q(result.BaseName);
  lasturl.clear();
  const bool loaded = result.Ok;
  QString message = Q(result.Message);
  // The reader's own words say what is wrong with the file.
  if (!result.Reason.empty()) message += QStringLiteral("\n") + Q(result.Reason);
  // The text read stays; the user is told what is missing, and of which file, without holding up
  // a list run, and the row keeps it noted for after the run.
  if (loaded && !result.Notice.empty()) {
    Dialogs().ShowMessage(
        Q(PartialReadMessage(std::filesystem::path(path.toStdU16String()), result.Notice)), false);
    NoteListRow(row, Q(PartialReadNote(result.Notice)));
  }
  if (!CheckBox25->isChecked()) SpinBox1->setValue(1);
  SpinBox2->setValue(1);

  if (!loaded && result.ReaderStopped && Switch4->isChecked()) {
    // A document whose reader crashed, stopped answering or was stopped at a limit costs its item
    // only: its row is skipped with the message, told without waiting, and the run goes on.
    SkipListRow(message, true);
    return;
  }
  if (!loaded && result.NoText && Switch4->isChecked()) {
    // A document without text holds up no unattended run: its row is skipped, as a web page
    // without text is, and the end of the list offers it again.
    SkipListRow(message, false, QStringLiteral("no text in this document"));
    return;
  }
  if (!loaded) {
    // The row keeps the reason, to say why once the run passes it over as skipped.
    TMSFNCGrid1->Model().SetComment(4, row, message);
    // The run waits here for the user, who may close the window instead: the texts saved so far
    // keep their log rows.
    SavePendingLog();
    KeepPreviewOfEarlierItem();
    if (Switch4->isChecked())
      message += QStringLiteral("\n\nPress Next to continue with the next item.");
    Dialogs().ShowMessage(message, true);
    FileOpenTimer->Tag = static_cast<int>(listoffilestoprocess.size());
    AniIndicator1->setText(QString());
    return;
  }
  item.FileName = lastfilename;
  loadedItem = std::move(item);
  AutoProcess1Timer1->Tag = apFile;
  AutoProcess1Timer1->TagString.clear();
  AutoProcess1Timer1->SetEnabled(true);
  FileOpenTimer->Tag = FileOpenTimer->Tag + 1;
}

void TForm1::KeepPreviewOfEarlierItem() {
  // The preview still shows the text of the item before this one, and its title and author.
  previewBeforeFailedLoad = true;
  TextMetadataMemo->setPlainText(previewTitle_);
  ProducerMetadataMemo->setPlainText(previewProducer_);
}

void TForm1::EndListReading() {
  const uint64_t key = listReading_.End();
  if (key == 0) return;
  AniIndicator1->clear();
  KeepPreviewOfEarlierItem();
  TGridModel& list = TMSFNCGrid1->Model();
  const int row = list.RowOfKey(key);
  if (row < 1) return;
  list.SetBusy(4, row, false);
  MarkListRowSkipped(row, Q(ReadingEndCause(TReadingEnd::ByCaller, {})));
}

void TForm1::Edit5Validate() {
  const QString kept = Q(ValidPageRangeText(U(Edit5->text())));
  if (kept != Edit5->text()) Edit5->setText(kept);
}

void TForm1::CheckBox2Change() {
  // A settings file the user loads changes the option as the default file does: no notice.
  if (CheckBox2Tag < 2 && OpenDialog2.Tag != 1 && settingsLoadDepth_ == 0) {
    Dialogs().ShowMessage(
        QStringLiteral("PDF file will need to be reloaded for this change to have effect."), true);
    ++CheckBox2Tag;
  }
}
