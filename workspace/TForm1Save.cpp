// The save of the previewed text: the window gathers its settings, CorpusSave writes the files,
// and the window then shows the counters, the log rows and the messages and lets the workflow
// that asked for the save go on (the clipboard poll, the next list item, or a message).
#include <QDir>
#include <QLocale>
#include <QTextCursor>
#include <QWebEngineView>
#include <functional>
#include <utility>

#include "corpus/CorpusSave.h"
#include "platform/TextLines.h"
#include "workspace/TForm1.h"

namespace {

UString U(const QString& text) { return text.toStdU16String(); }
QString Q(const UString& text) { return QString::fromStdU16String(text); }

// A count as the messages show it: with the digit groups of the user's locale, as the log's
// count columns are.
QString Count(qint64 count) { return QLocale().toString(count); }

std::optional<UString> FirstLineUnlessEmpty(const QPlainTextEdit* memo) {
  const QString text = EditorText(memo);
  if (text.isEmpty()) return std::nullopt;
  const TTextLines lines(U(text));
  return lines.Empty() ? UString() : lines[0];
}

// The text a save writes: the preview the user sees.
UString PreviewText(const TForm1& form) {
  return U(
      EditorText(form.ThePreviewMemoAlt->Tag != 0 ? form.ThePreviewMemoAlt : form.ThePreviewMemo));
}

TOutputKind CheckedOutputKind(const TForm1& form) {
  if (form.OutputUTF8RadioButton->isChecked()) return TOutputKind::Utf8Text;
  if (form.OutputUTF16RadioButton->isChecked()) return TOutputKind::Utf16Text;
  if (form.OutputXMLRadioButton->isChecked()) return TOutputKind::Xml;
  if (form.OutputWordRadioButton->isChecked()) return TOutputKind::Docx;
  return TOutputKind::None;
}

TCorpusSaveRequest SaveRequest(const TForm1& form, const QString& categoryFolder) {
  TCorpusSaveRequest request;
  request.CategoryFolder = std::filesystem::path(U(categoryFolder));
  const TLoadedItem& item = form.previewItem;
  request.Base = CorpusBaseName({U(item.FileName), U(form.Edit3->text())});
  request.PreviewText = PreviewText(form);
  request.Marker = U(form.newchapterstring);
  request.Mode = ChooseSplitMode({form.UseGutenbergCheckBox8->isChecked(),
                                  form.RadioButtonreplacingCheckBox10->isChecked(),
                                  form.RadioButtonreplacingCheckBox48->isChecked(),
                                  form.CheckBox30->isChecked(), form.CheckBox38->isChecked()});
  request.GroupEntries = TTextLines(U(EditorText(form.Memo1))).Lines();
  request.Kind = CheckedOutputKind(form);
  request.TextWrapper = form.CheckBox34->isChecked();
  request.ParagraphTags = form.CheckBox36->isChecked();
  request.DocxTemplate = std::filesystem::path(form.emptydocxpath.toStdU16String());
  request.OmitFirstCounter = form.CheckBox37->isChecked();
  request.FilePadding = form.SpinBox3->value();
  request.SubPadding = form.SpinBox4->value();
  const int intake = item.IntakeKind;
  request.Xml.Id = U(intake == apClipboard ? item.Identity
                     : intake == apWebText ? item.Url
                                           : item.FileName);
  request.Xml.Title = FirstLineUnlessEmpty(form.TextMetadataMemo);
  request.Xml.Author = FirstLineUnlessEmpty(form.ProducerMetadataMemo);
  if (intake != apClipboard && !item.DomainFolder.isEmpty())
    request.Xml.Genre = U(item.DomainFolder);
  return request;
}

// The counts, a log row and a save-log line for every file written.
void RecordSavedFiles(TForm1& form, const std::vector<TSavedFile>& files, const QString& category) {
  const TLoadedItem& item = form.previewItem;
  TLogRowSource row{item.IntakeKind,
                    U(item.Identity),
                    U(item.Url),
                    U(item.FileName),
                    U(item.DomainFolder),
                    U(category),
                    U(EditorText(form.TextMetadataMemo)),
                    U(EditorText(form.ProducerMetadataMemo)),
                    U(item.LoadTime),
                    {}};
  TGridModel& log = form.TMSFNCGrid2->Model();
  for (const TSavedFile& file : files) {
    form.currentcharcounter = file.Counts.Characters;
    form.currentwordcounter = file.Counts.Words;
    form.allcharcounter += form.currentcharcounter;
    form.allwordcounter += form.currentwordcounter;
    // The same clock and format as the load time beside it.
    const QString now = form.CurrentListTime();
    row.SaveTime = U(now);
    form.Glyph6->SetImageIndex(30);
    const int r = log.AddRow();
    const auto columns = CorpusLogRow(row, file);
    for (int c = 0; c < 12; ++c) log.SetText(c, r, Q(columns[static_cast<size_t>(c)]));
    // The save log lists the newest file first.
    QTextDocument* saveLog = form.SaveLogMemo1->document();
    const bool first = saveLog->isEmpty();
    QTextCursor top(saveLog);
    top.movePosition(QTextCursor::Start);
    top.insertText(now + QStringLiteral(" - ") + Q(file.LogName) +
                   (first ? QString() : QStringLiteral("\n")));
  }
}

}  // namespace

QString TForm1::padzeros(const QString& instring, int numzeros) const {
  return Q(PadZeros(U(instring), numzeros));
}

void TForm1::Switch3Switch() {
  if (Switch3->isChecked() && !sitemapNote_.isEmpty()) {
    sitemapNote_.clear();
    ShowSitemapStatus(sitemapStatus_);
  }
  if (readytosave() || !Switch3->isChecked()) {
    LockCorpusPanels(Switch3->isChecked());
    return;
  }
  StartupSelectcorpusFolderTimer1->Tag = sfAutoSaveRequested;
  StartupSelectcorpusFolderTimer1->SetEnabled(true);
}

void TForm1::DoSaveTimer1Timer() {
  // Nothing is written while the user is asked whether to save the list before closing; the
  // save goes on if the window stays open.
  if (closeQuestionOpen_) {
    DoSaveTimer1->SetEnabled(true);
    return;
  }
  // A close asked for while this save runs (from one of its messages) waits for its end.
  struct TSaving {
    TForm1& Form;
    ~TSaving() {
      Form.saving_ = false;
      if (std::exchange(Form.closeAfterSave_, false))
        QMetaObject::invokeMethod(&Form, &QWidget::close, Qt::QueuedConnection);
    }
  } saving{*this};
  saving_ = true;
  if (previewBeforeFailedLoad && savedPreviewHash_ == std::hash<UString>()(PreviewText(*this))) {
    notifythismessage(QStringLiteral("Text Not Saved"),
                      QStringLiteral("This text was already saved. The next item could not be "
                                     "loaded, so the preview still shows this one: nothing was "
                                     "saved."),
                      true);
    return;
  }
  if (!readytosave()) {
    StartupSelectcorpusFolderTimer1->Tag = sfSaveBlocked;
    StartupSelectcorpusFolderTimer1->SetEnabled(true);
    return;
  }
  const QString corpusFolder = QDir(MainFolderEdit1->text()).filePath(SelectedCorpus());
  // The rows belong to the log of the corpus saved into.
  if (LogCorpusFolder != corpusFolder) LoadCorpusLog(SelectedCorpus());

  const QString categoryFolder = QDir(corpusFolder).filePath(SelectedCategory());
  TSaveCounters counters{SpinBox1->value(), SpinBox2->value()};
  const TCorpusSaveRequest request = SaveRequest(*this, categoryFolder);
  if (!categoryListing_) categoryListing_ = std::make_unique<TCategoryListing>();
  const TCorpusSaveResult result = SaveCorpusText(request, counters, categoryListing_.get());
  SpinBox1->setValue(counters.File);
  SpinBox2->setValue(counters.Sub);
  RecordSavedFiles(*this, result.Files, SelectedCategory());
  Label5->setText(QStringLiteral("Running counts: %1 characters; approx. %2 words")
                      .arg(Count(allcharcounter), Count(allwordcounter)));
  for (const UString& message : result.Messages) notifythismessage(QString(), Q(message), true);
  // Whatever asked for this save stops here; the list row stays started, so the next run
  // counts it as skipped.
  if (result.Stopped) return;
  savedPreviewHash_ = std::hash<UString>()(request.PreviewText);

  const int saved = static_cast<int>(result.Files.size());
  MarkListRowCompleted();
  const bool clipboardAutoSave = Switch2->isChecked() && Switch3->isChecked();
  if (clipboardAutoSave)
    notifythismessage(QStringLiteral("Copy & Pasted Text #%1").arg(SpeedButton8->Tag),
                      QStringLiteral("%1 characters; %2 spaced words saved.\n\n"
                                     "%3 characters; %4 spaced words successfully processed.")
                          .arg(Count(currentcharcounter), Count(currentwordcounter),
                               Count(allcharcounter), Count(allwordcounter)),
                      true);

  switch (DoSaveTimer1->Tag) {
    case dsClipboard:
      // A clipboard text saved on its own goes into the log workbook as a single save does.
      savequorlinlog(corpusFolder);
      if (Switch2->isChecked()) Timer5->SetEnabled(true);
      return;
    case dsBatch:
      // The log workbook is written once the list has ended.
      successfulfilecounter += saved;
      FileOpenTimer->SetEnabled(true);
      return;
    default: break;
  }
  savequorlinlog(corpusFolder);
  if (Switch4Tag == 1) {
    successfulfilecounter += saved;
    if (TMSFNCWebBrowser1) {
      TMSFNCWebBrowser1->stop();
      TMSFNCWebBrowser1->setHtml(QStringLiteral("<b>Processing next item on list</b>"));
    }
    ThePreviewMemo->clear();
    FileOpenTimer->SetEnabled(true);
    return;
  }
  if (clipboardAutoSave) return;
  const QString totals = QStringLiteral(
                             "\n\nNew approximate running totals are %1 characters; "
                             "%2 spaced words.")
                             .arg(Count(allcharcounter), Count(allwordcounter));
  notifythismessage(
      QStringLiteral("Text Saved"),
      saved == 1
          ? QStringLiteral("Corpus Text Successfully Created.") + totals
          : QStringLiteral("%1 Corpus Texts Successfully Created.").arg(Count(saved)) + totals,
      true);
}
