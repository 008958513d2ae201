// The save of the previewed text: the window takes the text and its settings, CorpusSave writes
// the files on a pool thread, and the window then shows the counters, the log rows and the
// messages and lets the workflow that asked for the save go on (the clipboard poll, the next list
// item, or a message).
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QTextCursor>
#include <QThreadPool>
#include <QWebEngineView>
#include <exception>
#include <functional>
#include <utility>

#include "corpus/CorpusSave.h"
#include "platform/TextLines.h"
#include "workspace/TForm1.h"

// What a save takes from the window as it starts, and what its pool thread gives back. The files
// are written from this alone: whatever the window does meanwhile (a new text in the preview, a
// setting changed) changes nothing of what this save writes or logs.
struct TSaveJob {
  TEditorText Text;
  // The text saved last, by its hash, while the preview may still show it after a failed load:
  // that text is not saved again.
  std::optional<size_t> SavedBefore;
  bool Ready = false;  // the category folder was there to save into
  TCorpusSaveRequest Request;
  TSaveCounters Counters;
  std::shared_ptr<TCategoryListing> Listing;
  // For the log rows and what follows the save.
  TLoadedItem Item;
  QString TextMetadata, ProducerMetadata;
  QString Root, Corpus, CorpusFolder, Category;
  int Tag = 0;  // DoSaveTimer1's
  // Given back.
  enum class TOutcome { Written, AlreadySaved, NotReady } Outcome = TOutcome::Written;
  size_t Hash = 0;  // of the text
  TCorpusSaveResult Result;
  std::exception_ptr Failure;
};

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

// The preview a save writes: the one the user sees.
const TPreviewMemo* SavedPreview(const TForm1& form) {
  return form.ThePreviewMemoAlt->Tag != 0 ? form.ThePreviewMemoAlt : form.ThePreviewMemo;
}

TOutputKind CheckedOutputKind(const TForm1& form) {
  if (form.OutputUTF8RadioButton->isChecked()) return TOutputKind::Utf8Text;
  if (form.OutputUTF16RadioButton->isChecked()) return TOutputKind::Utf16Text;
  if (form.OutputXMLRadioButton->isChecked()) return TOutputKind::Xml;
  if (form.OutputWordRadioButton->isChecked()) return TOutputKind::Docx;
  return TOutputKind::None;
}

// Everything of the request but the text, which its pool thread puts in.
TCorpusSaveRequest SaveRequest(const TForm1& form, const QString& categoryFolder) {
  TCorpusSaveRequest request;
  request.CategoryFolder = std::filesystem::path(U(categoryFolder));
  const TLoadedItem& item = form.previewItem;
  request.Base = CorpusBaseName({U(item.FileName), U(form.Edit3->text())});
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

// The save's own work, on its pool thread: the text made whole and, unless it was saved already
// or there is nowhere to save it, written. Nothing leaves it: a failure is handed back.
void RunSave(TSaveJob& job) {
  try {
    UString text = U(job.Text.Text());
    job.Text = TEditorText();
    job.Hash = std::hash<UString>()(text);
    if (job.SavedBefore == job.Hash) {
      job.Outcome = TSaveJob::TOutcome::AlreadySaved;
      return;
    }
    if (!job.Ready) {
      job.Outcome = TSaveJob::TOutcome::NotReady;
      return;
    }
    job.Request.PreviewText = std::move(text);
    job.Result = SaveCorpusText(job.Request, job.Counters, job.Listing.get());
    job.Request.PreviewText = UString();
  } catch (...) {
    job.Failure = std::current_exception();
  }
}

// The counts, a log row and a save-log line for every file written.
void RecordSavedFiles(TForm1& form, const TSaveJob& job) {
  const TLoadedItem& item = job.Item;
  TLogRowSource row{item.IntakeKind,      U(item.Identity),
                    U(item.Url),          U(item.FileName),
                    U(item.DomainFolder), U(job.Category),
                    U(job.TextMetadata),  U(job.ProducerMetadata),
                    U(item.LoadTime),     {}};
  TGridModel& log = form.TMSFNCGrid2->Model();
  for (const TSavedFile& file : job.Result.Files) {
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
  // Nothing is written while the user is asked whether to save the list before closing, nor
  // while another save is being written; the save goes on once it may.
  if (closeQuestionOpen_ || saving_) {
    DoSaveTimer1->SetEnabled(true);
    return;
  }
  // A close asked for while this save runs (from one of its messages) waits for its end; the
  // save ends here unless its pool thread takes it on.
  bool handedOver = false;
  struct TSaving {
    TForm1& Form;
    const bool& HandedOver;
    ~TSaving() {
      if (!HandedOver) Form.SaveEnded();
    }
  } saving{*this, handedOver};
  saving_ = true;
  const bool ready = readytosave();
  // A save with no place to go is handed to the output settings at once, unless the preview may
  // still show the text saved before a failed load: that is said first, and needs the text.
  if (!ready && !previewBeforeFailedLoad) {
    StartupSelectcorpusFolderTimer1->Tag = sfSaveBlocked;
    StartupSelectcorpusFolderTimer1->SetEnabled(true);
    return;
  }
  auto job = std::make_shared<TSaveJob>();
  job->Text = TakeEditorText(SavedPreview(*this));
  if (previewBeforeFailedLoad) job->SavedBefore = savedPreviewHash_;
  job->Ready = ready;
  if (ready) {
    job->Root = MainFolderEdit1->text();
    job->Corpus = SelectedCorpus();
    job->CorpusFolder = QDir(job->Root).filePath(job->Corpus);
    job->Category = SelectedCategory();
    job->Request = SaveRequest(*this, QDir(job->CorpusFolder).filePath(job->Category));
  }
  job->Counters = {SpinBox1->value(), SpinBox2->value()};
  if (!categoryListing_) categoryListing_ = std::make_shared<TCategoryListing>();
  job->Listing = categoryListing_;
  job->Item = previewItem;
  job->TextMetadata = EditorText(TextMetadataMemo);
  job->ProducerMetadata = EditorText(ProducerMetadataMemo);
  job->Tag = DoSaveTimer1->Tag;
  // The result comes back through the application, which outlives the window: a window closed
  // meanwhile is not told.
  QPointer<TForm1> self(this);
  QThreadPool::globalInstance()->start([job, self] {
    RunSave(*job);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [job, self] {
          if (self) self->Guarded([&] { self->FinishSave(*job); });
        },
        Qt::QueuedConnection);
  });
  handedOver = true;
}

void TForm1::SaveEnded() {
  saving_ = false;
  TakeUpWaitingClose();
}

void TForm1::FinishSave(TSaveJob& job) {
  struct TSaving {
    TForm1& Form;
    ~TSaving() { Form.SaveEnded(); }
  } saving{*this};
  if (job.Failure) std::rethrow_exception(job.Failure);
  if (job.Outcome == TSaveJob::TOutcome::AlreadySaved) {
    notifythismessage(QStringLiteral("Text Not Saved"),
                      QStringLiteral("This text was already saved. The next item could not be "
                                     "loaded, so the preview still shows this one: nothing was "
                                     "saved."),
                      true);
    return;
  }
  if (job.Outcome == TSaveJob::TOutcome::NotReady) {
    StartupSelectcorpusFolderTimer1->Tag = sfSaveBlocked;
    StartupSelectcorpusFolderTimer1->SetEnabled(true);
    return;
  }
  // The rows belong to the log of the corpus saved into.
  if (LogCorpusFolder != job.CorpusFolder) LoadCorpusLog(job.Corpus, job.Root);
  const TCorpusSaveResult& result = job.Result;
  SpinBox1->setValue(job.Counters.File);
  SpinBox2->setValue(job.Counters.Sub);
  RecordSavedFiles(*this, job);
  Label5->setText(QStringLiteral("Running counts: %1 characters; approx. %2 words")
                      .arg(Count(allcharcounter), Count(allwordcounter)));
  for (const UString& message : result.Messages) notifythismessage(QString(), Q(message), true);
  // Whatever asked for this save stops here; the list row stays started, so the next run
  // counts it as skipped.
  if (result.Stopped) return;
  savedPreviewHash_ = job.Hash;

  const int saved = static_cast<int>(result.Files.size());
  MarkListRowCompleted(job.Item.ListRow);
  const bool clipboardAutoSave = Switch2->isChecked() && Switch3->isChecked();
  if (clipboardAutoSave)
    notifythismessage(QStringLiteral("Copy & Pasted Text #%1").arg(SpeedButton8->Tag),
                      QStringLiteral("%1 characters; %2 spaced words saved.\n\n"
                                     "%3 characters; %4 spaced words successfully processed.")
                          .arg(Count(currentcharcounter), Count(currentwordcounter),
                               Count(allcharcounter), Count(allwordcounter)),
                      true);

  // A list row's text saved while its run is paused counts for the run too.
  const bool countedByRun =
      job.Tag == dsBatch ||
      (job.Tag == dsSingle && (Switch4Tag == 1 || (listRunOpen_ && job.Item.ListRow != 0)));
  if (countedByRun) successfulfilecounter += saved;
  switch (job.Tag) {
    case dsClipboard:
      // A clipboard text saved on its own goes into the log workbook as a single save does.
      savequorlinlog(job.CorpusFolder);
      if (Switch2->isChecked()) Timer5->SetEnabled(true);
      return;
    case dsBatch:
      // The log workbook is written once the list has ended.
      FileOpenTimer->SetEnabled(true);
      return;
    default: break;
  }
  savequorlinlog(job.CorpusFolder);
  if (Switch4Tag == 1) {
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
