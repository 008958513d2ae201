// The cleaning driver of the window and its runs. A text put into the intake buffer (or an option
// change) starts a run: the settings snapshot is taken on the UI thread, the steps run on a pool
// thread, and the cleaned text is published into the preview back on the UI thread. The run
// counter names the one run that may still publish; a newer run or a reset to 0 makes every
// older run stop at its next checkpoint and publish nothing.
#pragma once

#include <QObject>
#include <QString>
#include <QTextDocument>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "corpus/PageText.h"
#include "corpus/ReaderWalks.h"
#include "platform/UString.h"

class QByteArray;
class TForm1;

// The window's run counter. Runs read it from their pool threads at every checkpoint, and they
// share it, so a run that outlives the window still reads a valid counter (which is then 0).
class TRunCounter {
 public:
  TRunCounter() : value_(std::make_shared<std::atomic<int>>(0)) {}
  TRunCounter(const TRunCounter&) = delete;
  TRunCounter& operator=(const TRunCounter&) = delete;
  TRunCounter& operator=(int value) {
    value_->store(value);
    return *this;
  }
  operator int() const { return value_->load(); }
  std::shared_ptr<const std::atomic<int>> Shared() const { return value_; }

 private:
  std::shared_ptr<std::atomic<int>> value_;
};

// The item a text was loaded from, as its saved file and its log row name it. Recorded when the
// item is loaded (a file, a pasted text) or its page captured, it travels with the text through
// the cleaning to the save: by then the window may be busy with another item.
struct TLoadedItem {
  int IntakeKind = 0;    // the intake timer's tag: clipboard, web text or file
  QString Identity;      // the pasted text's name, or the address the page was captured at
  QString Url;           // a web item's address: its list row's value, or the page's own
  QString FileName;      // the file's name without its extension
  QString DomainFolder;  // the list row's Folder/Domain, or the captured page's host
  QString LoadTime;
  uint64_t ListRow = 0;  // key of the list row it was loaded for; 0: none
};

// Only markup shorter than this can be a page that embeds a PDF.
inline constexpr qsizetype kEmbeddedPdfPageLimit = 500;

// True when the page at `url` with this HTML is a PDF: the URL ends in ".pdf" (any case), or the
// page is under kEmbeddedPdfPageLimit characters and embeds a document of type "application/pdf".
bool IsPdfPage(const QString& url, const QString& html);

class TCleaningRun : public QObject {
  Q_OBJECT
 public:
  explicit TCleaningRun(TForm1& form);
  ~TCleaningRun() override;

  // The driver: handles the source kind in AutoProcess1Timer1's Tag and starts a run.
  void Drive();
  // Takes the snapshot now and starts the steps on a pool thread. With an empty intake buffer
  // nothing runs and the busy indicator goes off.
  void Start();

  // Converts a downloaded PDF in a reader worker, waited for on a pool thread, and publishes its
  // paragraphs and metadata as web text, unless a newer page was captured after `capture` (the
  // capture counter when the download started). A file that cannot be read is reported, and in a
  // list run its row is skipped.
  void StartDownloadedPdf(int capture, const QString& url, const QByteArray& bytes,
                          const TPdfWalkOptions& options);

  // Runs whose steps have not ended yet.
  int ActiveRuns() const { return shared_->active.load(); }
  int Publications() const { return publications_; }
  // Runs and page-text tasks whose result (a text, a failure, or nothing for a superseded run)
  // has not come back to the window's thread yet.
  int Landing() const { return landing_; }

  // Called on the run's pool thread at each checkpoint, before the counter is read, with the
  // run's identity; lets tests hold a run between its steps.
  std::function<void(int identity, int checkpoint)> CheckpointObserver;

 private:
  struct TShared {
    std::mutex Mutex;
    TCleaningRun* Receiver = nullptr;  // guarded by Mutex; null once the window is gone
    std::atomic<int> active{0};
  };

  // A preview document built off the UI thread for a large text.
  struct TBuiltDocument {
    std::unique_ptr<QTextDocument> Document;
  };
  // Texts from this size on are built into their document off the UI thread.
  static constexpr size_t kBuiltDocumentChars = size_t{1} << 18;
  // A result back on the window's thread: `take` publishes it (or nothing), and a close waiting
  // for a text on its way to its save is then taken up.
  void Land(const std::function<void()>& take);
  void Publish(int identity, const UString& text, const TLoadedItem& item, TBuiltDocument built);
  // Hand-offs to the browser intake: the page-text task and the Web Skip capture.
  void StartPageText();
  // Runs `work` on a pool thread and publishes what it gives for the capture `capture`; a failure
  // is reported after `failurePrefix`.
  void StartWebText(int capture, const QString& url, bool toSkipList,
                    std::function<TPageText()> work, const QString& failurePrefix,
                    const QString& source = QString());
  void CaptureWebSkipLines();
  // `source`: the captured page (null for none) and `sourceLines` its lines, given back to the
  // capture and the intake buffer when the page failed.
  void PublishPageText(int capture, const QString& url, bool toSkipList, TPageText text,
                       const QString& failure, const QString& source,
                       std::vector<UString> sourceLines);

  TForm1& form_;
  std::shared_ptr<TShared> shared_;
  int publications_ = 0;
  int landing_ = 0;
};
