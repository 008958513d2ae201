#include "workspace/CleaningRun.h"

#include <QByteArray>
#include <QMetaObject>
#include <QTextDocument>
#include <QThreadPool>
#include <algorithm>
#include <utility>

#include "cleaning/CleaningPipeline.h"
#include "corpus/CleaningSnapshot.h"
#include "corpus/PageText.h"
#include "platform/Exceptions.h"
#include "platform/TextLines.h"
#include "worker/ReaderPool.h"
#include "workspace/PreviewMemo.h"
#include "workspace/TForm1.h"
#include "workspace/WebSkipGrid.h"

namespace {

// Identities are unique within the program run, across windows, and never 0.
std::atomic<int> nextIdentity{0};

int NewIdentity() {
  int identity = ++nextIdentity;
  while (identity == 0) identity = ++nextIdentity;
  return identity;
}

UStringView ViewOf(const QString& text) {
  return {QStringView(text).utf16(), static_cast<size_t>(text.size())};
}

// A captured page's markup as the intake buffer's text gives it: every line break CR LF and none
// after the last line. The page text is read from this form.
UString IntakeMarkup(const QString& page) {
  UString text(ViewOf(page));
  MakeLineBreaksCrLf(text, false);
  return text;
}

}  // namespace

bool IsPdfPage(const QString& url, const QString& html) {
  if (url.toLower().endsWith(QStringLiteral(".pdf"))) return true;
  return html.size() < kEmbeddedPdfPageLimit && html.contains(QStringLiteral("<embed")) &&
         html.contains(QStringLiteral("type=\"application/pdf\""));
}

TCleaningRun::TCleaningRun(TForm1& form) : form_(form), shared_(std::make_shared<TShared>()) {
  shared_->Receiver = this;
}

TCleaningRun::~TCleaningRun() {
  // Runs still on their pool threads stop at their next checkpoint; the counter they share says
  // so. What they would publish has nowhere to go.
  form_.processtextthreadcounter = 0;
  std::lock_guard<std::mutex> lock(shared_->Mutex);
  shared_->Receiver = nullptr;
}

void TCleaningRun::Drive() {
  TDeferredTimer* timer = form_.AutoProcess1Timer1;
  if (timer->Tag == apPageHtml || timer->Tag == apPageHtmlToSkipList) {
    // The browser's script result arrives as the string it is: there is nothing to unescape.
    // Only a short page can be an embedded PDF, so only a short one is looked at here; a large
    // page goes to the pool thread that reads it as it is. The intake form makes every line
    // break two characters and drops the last one: it is at most two characters shorter.
    const QString& page = form_.CapturedPage;
    const QString html = page.size() < kEmbeddedPdfPageLimit + 2
                             ? QString::fromStdU16String(IntakeMarkup(page))
                             : QString();
    // The address of the page that was captured, not of whatever the browser shows by now.
    const QString url = timer->TagString;
    if (!IsPdfPage(url, html)) {
      StartPageText();
      return;
    }
    // A PDF page's markup is no text to read: the intake buffer holds it, as it holds a page that
    // failed, while the document itself is downloaded.
    form_.InfileCacheMemo.SetText(ViewOf(page));
    if (timer->Tag == apPageHtmlToSkipList) {
      form_.Dialogs().ShowMessage(QStringLiteral("Text blocking cannot be used with with PDFs."),
                                  true);
    } else {
      form_.PdfDownloadTimer->TagString = url;
      form_.PdfDownloadTimer->SetEnabled(true);
    }
    return;
  }
  if (timer->Tag == apTextToSkipList) {
    CaptureWebSkipLines();
    // Later re-runs of the same text clean it only; they do not capture it again.
    timer->Tag = apWebText;
  }
  if (form_.OutTabControl->currentWidget() == form_.TabItem15) {
    form_.SpeedButton5->setChecked(true);
    form_.OutTabControl->setCurrentWidget(form_.TabItem14);
  }
  Start();
}

void TCleaningRun::Start() {
  const int identity = NewIdentity();
  form_.processtextthreadcounter = identity;
  // The intake's lines are taken as they stand and joined into the text on the pool thread:
  // joining millions of characters here would hold the window.
  std::shared_ptr<const std::vector<UString>> lines = form_.InfileCacheMemo.Shared();
  if (lines->empty() || (lines->size() == 1 && lines->front().empty())) {
    form_.AniIndicator1->setText(QString());
    return;
  }
  auto job = std::make_shared<TCleaningJob>();
  TakeSettingsSnapshot(form_.Options().States(),
                       {UString(), form_.ListBox1.Lines(), form_.ListBox2.Lines(),
                        form_.newchapterstring.toStdU16String()},
                       *job);
  // The item this text was loaded from; the save names it and marks its list row, even when the
  // window has moved on to another item by then.
  const TLoadedItem item = form_.loadedItem;
  // A large text's document is built with the cleaning, off the UI thread, for the preview that
  // shows it now.
  const bool alternate = form_.ThePreviewMemoAlt->Tag != 0;
  const TPreviewMemo::TLook look =
      (alternate ? form_.ThePreviewMemoAlt : form_.ThePreviewMemo)->Look();
  std::shared_ptr<const std::atomic<int>> counter = form_.processtextthreadcounter.Shared();
  job->superseded = [counter, identity] { return counter->load() != identity; };
  std::shared_ptr<TShared> shared = shared_;
  auto observer = CheckpointObserver;
  shared->active.fetch_add(1);
  ++landing_;
  QThreadPool::globalInstance()->start(
      [job, lines = std::move(lines), counter, shared, observer, identity, item, look]() mutable {
        auto current = [&](int checkpoint) {
          if (observer) observer(identity, checkpoint);
          return counter->load() == identity;
        };
        // A run that was superseded while it waited for a thread does no work at all.
        TCleaningOutcome outcome = TCleaningOutcome::Superseded;
        try {
          if (current(0)) {
            job->newtext = JoinLinesCrLf(*lines);
            // Freed here, unless the intake buffer still holds them.
            lines.reset();
            outcome = RunCleaningSteps(*job, current);
          }
        } catch (...) {
          // Nothing may leave a pool task; a run that fails publishes nothing, like a superseded
          // one.
          outcome = TCleaningOutcome::Superseded;
        }
        auto document = std::make_shared<TBuiltDocument>();
        if (outcome == TCleaningOutcome::Cleaned && job->outtext.size() >= kBuiltDocumentChars &&
            counter->load() == identity) {
          try {
            document->Document =
                TPreviewMemo::BuildDocument(QString::fromStdU16String(job->outtext), look);
          } catch (...) {
            document->Document.reset();
          }
        }
        // Every run lands, cleaned or not: the window counts the runs still to land.
        if (outcome != TCleaningOutcome::Cleaned) job.reset();
        {
          std::lock_guard<std::mutex> lock(shared->Mutex);
          if (TCleaningRun* receiver = shared->Receiver)
            QMetaObject::invokeMethod(
                receiver,
                [receiver, identity, job, item, document] {
                  receiver->Land([&] {
                    if (job) receiver->Publish(identity, job->outtext, item, std::move(*document));
                  });
                },
                Qt::QueuedConnection);
        }
        shared->active.fetch_sub(1);
      });
}

void TCleaningRun::Land(const std::function<void()>& take) {
  --landing_;
  // A close that waits for this text goes on once nothing else is on its way to a save.
  struct TAfter {
    TForm1& Form;
    ~TAfter() { Form.TakeUpWaitingClose(); }
  } after{form_};
  take();
}

void TCleaningRun::Publish(int identity, const UString& text, const TLoadedItem& item,
                           TBuiltDocument built) {
  // A run superseded after its last checkpoint is still stopped here.
  if (form_.processtextthreadcounter != identity) return;
  // A newer run is already on its way (the driver is due, or the re-run after a change of the
  // ebook, split or cut gates): its snapshot would supersede this one, so the preview is not
  // filled twice in one burst of changes.
  const TDeferredTimer* settingsCheck = form_.CheckGutenbergandWebbrowsersettingsTimer1;
  if (form_.AutoProcess1Timer1->Enabled() || (settingsCheck->Enabled() && settingsCheck->Tag == 1))
    return;
  TPreviewMemo* preview =
      form_.ThePreviewMemoAlt->Tag != 0 ? form_.ThePreviewMemoAlt : form_.ThePreviewMemo;
  form_.ThePreviewMemo->Tag = 1;
  // A document built off the UI thread is swapped in; the UI thread would otherwise spend
  // seconds building a large text's blocks. The window may have changed to the other preview
  // meanwhile (as when the browser fails to start), or the preview its font: the document takes
  // the look of the preview that shows it now, which builds none of its blocks again.
  if (built.Document) {
    TPreviewMemo::ApplyLook(*built.Document, preview->Look());
    preview->ShowDocument(std::move(built.Document));
  } else {
    preview->ShowText(QString::fromStdU16String(text));
  }
  form_.previewItem = item;
  form_.previewBeforeFailedLoad = false;
  form_.SpeedButton23->TagString.clear();
  form_.SpeedButton20->TagString.clear();
  form_.AniIndicator1->setText(QString());
  ++publications_;
  if (!form_.Switch3->isChecked()) return;
  if (form_.Switch2->isChecked()) {
    form_.DoSaveTimer1->Tag = dsClipboard;
    form_.Timer5->SetEnabled(false);
  } else if (form_.Switch4->isChecked()) {
    form_.DoSaveTimer1->Tag = dsBatch;
  } else {
    form_.DoSaveTimer1->Tag = dsSingle;
  }
  // The save itself runs from DoSaveTimer1 with this tag.
  form_.DoSaveTimer1->SetEnabled(true);
}

void TCleaningRun::StartPageText() {
  // Everything the task reads from the window is taken here; the task then works on its own
  // copies, and its result is dropped when a newer page was captured in the meantime. The page
  // goes to the task whole, as the capture took it (splitting or copying a large page here would
  // hold the window); a page that fails gives it back.
  auto blocked = std::make_shared<TWebSkipKeys>(ReadWebSkipList(form_.TMSFNCGrid4->Model()));
  const QString page = std::exchange(form_.CapturedPage, QString());
  form_.InfileCacheMemo.Clear();
  const QString url = form_.AutoProcess1Timer1->TagString;
  const UString domain = UrlDomain(url.toStdU16String());
  const bool toSkipList = form_.AutoProcess1Timer1->Tag == apPageHtmlToSkipList;
  std::shared_ptr<TReaderPool> readers = form_.Readers();
  StartWebText(
      form_.pagecapturecounter, url, toSkipList,
      [blocked, page, domain, toSkipList, readers] {
        const UString html = IntakeMarkup(page);
        TPageText text = readers->PageText(html, domain, *blocked);
        // A page without text would leave a list run waiting for a save that never
        // comes; it fails like a page that does not load.
        bool empty = true;
        for (const UString& line : text.Lines) empty = empty && Trim(line).empty();
        if (empty && !toSkipList) {
          bool skipped = false;
          if (!blocked->empty())
            for (const UString& line : readers->PageText(html, domain, {}).Lines)
              skipped = skipped || !Trim(line).empty();
          throw EHtException(skipped
                                 ? "There was no text found on this page: all of its lines are in "
                                   "the Web Skip list."
                                 : "There was no text found on this page.");
        }
        return text;
      },
      QStringLiteral("There was a problem loading this page.\n\n"), page);
}

void TCleaningRun::StartDownloadedPdf(int capture, const QString& url, const QByteArray& bytes,
                                      const TPdfWalkOptions& options) {
  StartWebText(
      capture, url, false,
      [bytes, options, readers = form_.Readers()] {
        return readers->DownloadedPdf(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                static_cast<size_t>(bytes.size())),
                                      options);
      },
      QStringLiteral("There was a problem loading this file.\n\n"));
}

void TCleaningRun::StartWebText(int capture, const QString& url, bool toSkipList,
                                std::function<TPageText()> work, const QString& failurePrefix,
                                const QString& source) {
  std::shared_ptr<TShared> shared = shared_;
  shared->active.fetch_add(1);
  ++landing_;
  QThreadPool::globalInstance()->start(
      [shared, work = std::move(work), capture, url, toSkipList, failurePrefix, source] {
        auto result = std::make_shared<TPageText>();
        // The failed page as the intake buffer holds it, split into its lines here.
        auto givenBack = std::make_shared<std::vector<UString>>();
        QString failure;
        try {
          *result = work();
          // The intake buffer holds physical lines: a text that spans lines is split here, off
          // the UI thread, as setting the joined text would split it there.
          const bool breaks = std::any_of(
              result->Lines.begin(), result->Lines.end(),
              [](const UString& line) { return line.find_first_of(u"\r\n") != UString::npos; });
          if (breaks) result->Lines = TTextLines(JoinPageLines(result->Lines)).Lines();
        } catch (const std::exception& e) {
          failure = QString::fromUtf8(e.what());
          if (failure.isEmpty()) failure = QStringLiteral("The document could not be read.");
        } catch (...) {
          failure = QStringLiteral("The document could not be read.");
        }
        if (!failure.isEmpty()) {
          failure.prepend(failurePrefix);
          *givenBack = std::move(TTextLines(ViewOf(source)).Lines());
        }
        {
          std::lock_guard<std::mutex> lock(shared->Mutex);
          if (TCleaningRun* receiver = shared->Receiver)
            QMetaObject::invokeMethod(
                receiver,
                [receiver, result, failure, capture, url, toSkipList, source, givenBack] {
                  receiver->Land([&] {
                    receiver->PublishPageText(capture, url, toSkipList, std::move(*result), failure,
                                              source, std::move(*givenBack));
                  });
                },
                Qt::QueuedConnection);
        }
        shared->active.fetch_sub(1);
      });
}

void TCleaningRun::PublishPageText(int capture, const QString& url, bool toSkipList, TPageText text,
                                   const QString& failure, const QString& source,
                                   std::vector<UString> sourceLines) {
  if (form_.pagecapturecounter != capture) return;
  if (!failure.isEmpty()) {
    // The intake buffer and the capture hold the page again, as before it was read: a re-run
    // reads it again.
    if (!source.isNull() && form_.InfileCacheMemo.Empty() && form_.CapturedPage.isNull()) {
      form_.InfileCacheMemo.SetLines(std::move(sourceLines));
      form_.CapturedPage = source;
    }
    form_.SkipListRow(failure, true);
    return;
  }
  form_.CapturedPage.clear();
  form_.InfileCacheMemo.SetLines(std::move(text.Lines));
  // No page was captured since this one (the counter says so): its item is still the captured one.
  form_.loadedItem = form_.CapturedItem();
  form_.TextMetadataMemo->setPlainText(QString::fromStdU16String(text.TextMetadata));
  form_.ProducerMetadataMemo->setPlainText(QString::fromStdU16String(text.ProducerMetadata));
  TDeferredTimer* timer = form_.AutoProcess1Timer1;
  timer->Tag = toSkipList ? apTextToSkipList : apWebText;
  timer->TagString = url;
  timer->SetEnabled(true);
  // The text read stays; the user is told what is missing without holding up a list run.
  if (!text.Notice.empty())
    form_.Dialogs().ShowMessage(QString::fromStdU16String(text.Notice), false);
}

void TCleaningRun::CaptureWebSkipLines() {
  form_.SettingsSpeedButton->setChecked(true);
  form_.InTabControl->setCurrentWidget(form_.TabItem16);
  form_.TabControl1->setCurrentWidget(form_.TabItem20);
  // The lines are keyed by the domain of the page they were captured from.
  const UString domain = UrlDomain(form_.AutoProcess1Timer1->TagString.toStdU16String());
  AddWebSkipLines(form_.TMSFNCGrid4->Model(), domain, form_.InfileCacheMemo.Lines());
}
