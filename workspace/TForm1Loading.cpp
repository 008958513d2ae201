// Item loading on the window's side: the chosen list row becomes a browser page, a text row or
// the lines of a local file (through the Qt-free item loading, in a reader worker), and a loaded
// text goes to the cleaning. Also the page-range field and the notice of the PDF header and footer
// option.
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
    if (Switch4Tag == 0) webbrowserlock(true);
    TMSFNCWebBrowser1Tag = 1;
    NavigateBrowser(QUrl(value));
    return;
  }

  AniIndicator1->setText(TBusySign::Hourglass());
  bool loaded = false;
  bool noText = false;
  bool readerStopped = false;
  QString message;
  if (LoadTextFieldcheckbox->isChecked() && !comment.isEmpty()) {
    InfileCacheMemo.SetText(U(comment));
    lastfilename = Q(TextRowBaseName(U(model.Text(0, row))));
    lasturl.clear();
    loaded = true;
  } else {
    TLoadOptions options;
    if (InfileencodingsystemRadioButton->isChecked()) options.Encoding = TInputEncoding::System;
    else if (InfileencodingUTF8RadioButton->isChecked()) options.Encoding = TInputEncoding::Utf8;
    else if (InfileencodingANSIRadioButton->isChecked()) options.Encoding = TInputEncoding::Ansi;
    else options.Encoding = TInputEncoding::Utf16;
    options.RemovePdfHeadersFooters = CheckBox2->isChecked();
    options.LimitPdfPages = PDFPageRangeCheckBox->isChecked();
    options.PdfPageRange = U(Edit5->text());
    TLoadResult result =
        LoadItemThroughPool(*Readers(), std::filesystem::path(value.toStdU16String()), options);
    if (result.LinesTaken) InfileCacheMemo.SetLines(std::move(result.Lines));
    lastfilename = Q(result.BaseName);
    lasturl.clear();
    loaded = result.Ok;
    noText = result.NoText;
    readerStopped = result.ReaderStopped;
    message = Q(result.Message);
    // The reader's own words say what is wrong with the file.
    if (!result.Reason.empty()) message += QStringLiteral("\n") + Q(result.Reason);
    // The text read stays; the user is told what is missing without holding up a list run.
    if (loaded && !result.Notice.empty()) Dialogs().ShowMessage(Q(result.Notice), false);
  }
  if (!CheckBox25->isChecked()) SpinBox1->setValue(1);
  SpinBox2->setValue(1);

  if (!loaded && readerStopped && Switch4->isChecked()) {
    // A document whose reader crashed or was stopped at a limit costs its item only: its row is
    // skipped with the message, told without waiting, and the run goes on.
    SkipListRow(message, true);
    return;
  }
  if (!loaded && noText && Switch4->isChecked()) {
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
    // The preview still shows the text of the item before this one, and its title and author.
    previewBeforeFailedLoad = true;
    TextMetadataMemo->setPlainText(previewTitle_);
    ProducerMetadataMemo->setPlainText(previewProducer_);
    if (Switch4->isChecked())
      message += QStringLiteral("\n\nPress Next to continue with the next item.");
    Dialogs().ShowMessage(message, true);
    FileOpenTimer->Tag = static_cast<int>(listoffilestoprocess.size());
    AniIndicator1->setText(QString());
    return;
  }
  loadedItem = {apFile,           QString(),    QString(),         lastfilename,
                lastdomainfolder, lastloadtime, listRowInProgress_};
  AutoProcess1Timer1->Tag = apFile;
  AutoProcess1Timer1->TagString.clear();
  AutoProcess1Timer1->SetEnabled(true);
  FileOpenTimer->Tag = FileOpenTimer->Tag + 1;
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
