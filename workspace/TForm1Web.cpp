// The browser tab, page capture, the Web Skip list commands and the site-map search of the
// window. The page text itself is built in PageText, the site maps are read by a reader worker
// (SiteMapParse, through the window's pool) and entered into their grids in SiteMaps; HTTP goes
// through WebRequests.
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <span>
#include <utility>

#include "corpus/ListRules.h"
#include "corpus/PageText.h"
#include "workspace/BrowserPage.h"
#include "workspace/BusySign.h"
#include "workspace/CleaningRun.h"
#include "workspace/SiteMaps.h"
#include "workspace/TForm1.h"
#include "workspace/WebRequests.h"
#include "workspace/WebSkipGrid.h"

namespace {

constexpr qint64 kSitemapLimit = 50ll * 1024 * 1024;
// The page's markup as it stands, kept as the capture's snapshot in the program's own script world
// (the page's scripts cannot see or change it) under the capture's number; its length is the
// answer, and the markup is then fetched in slices (kSliceScript), so that no one answer turns
// tens of megabytes into a string on the window's thread. A lone surrogate of the page's text is
// made one U+FFFD here, in the page, while it is still one unit: the slices reach the window
// through UTF-8, which has no form for it. When %2 is 1 the page was just replaced by another: -1
// says the new document is not yet whole (still parsed, or not there yet), to be asked again.
const char kSnapshotScript[] =
    "(function() { if (%2 && (document.readyState === \"loading\" || "
    "!document.getElementsByTagName(\"html\")[0])) return -1; "
    "var markup = document.getElementsByTagName(\"html\")[0].innerHTML.replace("
    "/[\\uD800-\\uDBFF](?![\\uDC00-\\uDFFF])|(?<![\\uD800-\\uDBFF])[\\uDC00-\\uDFFF]/g, "
    "\"\\uFFFD\"); window.quorlinCapture = {number: %1, markup: markup}; return markup.length; "
    "})();";
// The snapshot of capture %1 from %2 on, at most %3 characters and never ending inside a
// surrogate pair; null when the window holds no snapshot of that capture (the page was replaced
// by another since).
const char kSliceScript[] =
    "(function() { var capture = window.quorlinCapture; if (!capture || capture.number !== %1) "
    "return null; var markup = capture.markup, end = Math.min(%2 + %3, markup.length); "
    "if (end < markup.length && (markup.charCodeAt(end - 1) & 0xFC00) === 0xD800) --end; "
    "return markup.substring(%2, end); })();";
const char kDropSnapshotScript[] =
    "if (window.quorlinCapture && window.quorlinCapture.number === %1) "
    "window.quorlinCapture = null;";
const char kDoiResolverHost[] = "doi.org";
constexpr int kReplacedPageRetryMs = 50;

// A page the user went to: its own address, and its host as a list row of it would have.
TLoadedItem PageItem(const QString& address) {
  return {apWebText,
          address,
          address,
          QString(),
          QString::fromStdU16String(EntryHost(address.toStdU16String())),
          QString(),
          0};
}

// What the site-map search tells when a site map was read in part, refused, or had addresses
// left out; empty when it was read whole.
QString SitemapReadStatus(const TSitemapLocs& locs, int added) {
  QString status;
  if (!locs.Error.empty()) {
    const bool any = !locs.Urls.empty() || !locs.Sitemaps.empty();
    status = (any ? QStringLiteral("Site map read in part (%1 new addresses): ").arg(added)
                  : QStringLiteral("Site map not read: ")) +
             QString::fromStdString(locs.Error);
  }
  if (locs.LongAddresses > 0) {
    if (!status.isEmpty()) status += QLatin1Char(' ');
    status += QStringLiteral("%1 addresses longer than %2 characters were left out.")
                  .arg(locs.LongAddresses)
                  .arg(kMaxWebAddressLength);
  }
  return status;
}

// At most this many lines are noted in a row's comment; a line already there is not noted again.
constexpr int kMaxRowNotes = 8;

// Adds `note`, on one line, to the comment of the cell.
void AddCellNote(TGridModel& model, int column, int row, const QString& note) {
  const QString line = note.simplified();
  QString comment = model.Comment(column, row);
  const QStringList lines = comment.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (line.isEmpty() || lines.contains(line) || lines.size() >= kMaxRowNotes) return;
  if (!comment.isEmpty()) comment += QLatin1Char('\n');
  model.SetComment(column, row, comment + line);
}

void SetButtonStyle(QWidget* button, const char* style) {
  button->setProperty("StyleLookup", QString::fromLatin1(style));
}

// Rows of the grid's selection, first and last; -1 when nothing is selected.
std::pair<int, int> SelectedRows(TGrid* grid) {
  int first = -1, last = -1;
  if (!grid->selectionModel()) return {first, last};
  for (const QModelIndex& index : grid->selectionModel()->selectedIndexes()) {
    if (first < 0 || index.row() < first) first = index.row();
    if (index.row() > last) last = index.row();
  }
  return {first, last};
}

// The Web Skip grid's keys: space (on release) toggles the selected rows, Delete removes the
// current row below the header.
class TWebSkipKeyFilter : public QObject {
 public:
  TWebSkipKeyFilter(TGrid* grid, std::function<void()> onSpace)
      : QObject(grid), grid_(grid), onSpace_(std::move(onSpace)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (event->type() == QEvent::KeyRelease && key->key() == Qt::Key_Space &&
          !key->isAutoRepeat())
        onSpace_();
      if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Delete) {
        const int row = grid_->currentIndex().row();
        if (row >= 1) grid_->Model().DeleteRow(row);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TGrid* grid_;
  std::function<void()> onSpace_;
};

// The first click after the pointer enters the address bar selects the whole address; typing
// or a second click places the caret as usual.
class TAddressBarFilter : public QObject {
 public:
  explicit TAddressBarFilter(QLineEdit* edit) : QObject(edit), edit_(edit) {
    connect(edit, &QLineEdit::textEdited, this, [this] { selectOnClick_ = false; });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Enter) {
      selectOnClick_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease && selectOnClick_) {
      selectOnClick_ = false;
      edit_->selectAll();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QLineEdit* edit_;
  bool selectOnClick_ = false;
};

}  // namespace

TWebRequests* TForm1::WebRequests() {
  if (!webRequests_) webRequests_ = new TWebRequests(this);
  // The deadline is the window's setting, read as each request starts.
  webRequests_->DeadlineMs = SpinBox6->value() * 1000;
  return webRequests_;
}

QString TForm1::BrowserUserAgent() const {
  return browserProfile_ ? browserProfile_->httpUserAgent() : QString();
}

void TForm1::ConnectBrowser() {
  auto* page = new TBrowserPage(browserProfile_, TMSFNCWebBrowser1);
  // A list run drives the browser with nobody to answer a page's alerts or questions.
  page->Unattended = [this] { return Switch4->isChecked(); };
  TMSFNCWebBrowser1->setPage(page);
  connect(page, &TBrowserPage::PageRequestAnswered, this,
          [this](const QString& note) { Guarded([this, note] { NoteListRow(note); }); });
  connect(page, &TBrowserPage::NavigationStarting, this, [this](const QUrl& url) {
    Guarded([this, url] { TMSFNCWebBrowser1BeforeNavigate(url); });
  });
  // Queued: the refusal is told once the browser has returned from the navigation it refused.
  connect(
      page, &TBrowserPage::NavigationRefused, this,
      [this](const QUrl& url) { Guarded([this, url] { NavigationRefused(url); }); },
      Qt::QueuedConnection);
  // Each load reports its own end with its own address: a load that a newer one overtakes (the
  // blank start page, say) never speaks for the newer one. A page that answers with an HTTP error
  // status ends as failed, whatever body it brings.
  connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    const bool ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    const bool withoutReason = info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                               info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain &&
                               info.errorCode() == 0;
    const QUrl url = info.url();
    Guarded([this, url, ok, withoutReason] {
      TMSFNCWebBrowser1NavigateComplete(url, ok, withoutReason);
    });
    // The first load to end is the blank start page: what was asked for meanwhile opens now,
    // once this signal has returned.
    if (browserStarting_)
      QMetaObject::invokeMethod(
          this, [this] { Guarded([this] { EndBrowserStartUp(); }); }, Qt::QueuedConnection);
  });
}

void TForm1::ConnectWebHandlers() {
  connect(WebExtractSpeedButton1, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { WebExtractSpeedButton1Click(); }); });
  connect(CaptureRepeatSpeedButton20, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { CaptureRepeatSpeedButton20Click(); }); });
  connect(SpinBox5, &QSpinBox::valueChanged, this,
          [this](int seconds) { WebpageloadingTimer1->SetInterval(seconds * 1000); });
  Edit1->installEventFilter(new TAddressBarFilter(Edit1));
  captureDeadline_ = new QTimer(this);
  captureDeadline_->setSingleShot(true);
  connect(captureDeadline_, &QTimer::timeout, this, [this] {
    Guarded([this] {
      AbandonPage(QStringLiteral("The page did not give its text within %1 seconds and was "
                                 "left.\n\n")
                          .arg(CaptureDeadlineMs / 1000.0) +
                      Timer2->TagString,
                  captureRow_);
    });
  });
  stopGrace_ = new QTimer(this);
  stopGrace_->setSingleShot(true);
  connect(stopGrace_, &QTimer::timeout, this, [this] {
    Guarded([this] {
      if (!browserLoading_) return;
      // Only a load that would still take its row fails it.
      const bool rowLoad = Switch4->isChecked() && listRowInProgress_ != 0 &&
                           rowTaken_ != listRowInProgress_ && rowNavigation_;
      if (rowLoad) rowTaken_ = listRowInProgress_;
      AbandonPage(QStringLiteral("The page did not finish loading in time and did not stop when "
                                 "asked: it was left.\n\n") +
                      (rowLoad ? listPageItem_.Url : TMSFNCWebBrowser1->url().toString()),
                  rowLoad ? listRowInProgress_ : 0);
    });
  });
  if (auto* sign = qobject_cast<TBusySign*>(AniIndicator2))
    connect(sign, &TBusySign::StopAsked, this,
            [this] { Guarded([this] { StopSitemapSearch(); }); });
  if (auto* sign = qobject_cast<TBusySign*>(AniIndicator1))
    connect(sign, &TBusySign::StopAsked, this, [this] { Guarded([this] { StopPdfDownload(); }); });
  TMSFNCGrid4->installEventFilter(new TWebSkipKeyFilter(
      TMSFNCGrid4, [this] { Guarded([this] { IssueCommand(cmdToggleSkipItems); }); }));
}

// ---- Navigation.

void TForm1::Action42Execute(QObject*) {
  Edit1->setText(WithWebScheme(Edit1->text()));
  NavigateBrowser(QUrl(Edit1->text()));
}

void TForm1::Action39Execute(QObject*) {
  if (!TMSFNCWebBrowser1 || !TMSFNCWebBrowser1->history()->canGoBack()) return;
  WebBackSpeedButton->Tag = 1;
  TMSFNCWebBrowser1->back();
}

void TForm1::Action41Execute(QObject*) {
  if (!TMSFNCWebBrowser1 || !TMSFNCWebBrowser1->history()->canGoForward()) return;
  WebBackSpeedButton->Tag = 1;
  TMSFNCWebBrowser1->forward();
}

void TForm1::Action40Execute(QObject*) {
  if (!TMSFNCWebBrowser1) return;
  if (browserLoading_) TMSFNCWebBrowser1->stop();
  else TMSFNCWebBrowser1->reload();
}

void TForm1::TMSFNCWebBrowser1BeforeNavigate(const QUrl& url) {
  if (WebBackSpeedButton->Tag == 1 && !url.isEmpty()) {
    TMSFNCWebBrowser1TagString = url.toString();
    Edit1->setText(url.toString());
  }
  browserLoading_ = true;
  stopGrace_->stop();
  SetButtonStyle(WebCancelRefreshSpeedButton, "stoptoolbutton");
  WebpageloadingTimer1->SetEnabled(false);
  if (Switch5->isChecked()) WebpageloadingTimer1->SetEnabled(true);
}

void TForm1::TMSFNCWebBrowser1NavigateComplete(const QUrl& url, bool ok, bool withoutReason) {
  browserLoading_ = false;
  WebpageloadingTimer1->SetEnabled(false);
  stopGrace_->stop();
  SetButtonStyle(WebCancelRefreshSpeedButton, "refreshtoolbutton");
  const QString address = url.toString();
  TMSFNCWebBrowser1TagString = address;
  Timer2->TagString = address;
  Edit1->setText(address);
  // The blank page and the "next item" page are the program's own, never an item.
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
      scheme != QLatin1String("file"))
    return;
  const QString inProgress = TMSFNCGrid1->TagString;
  const bool rowInProgress = !inProgress.isEmpty() && listRowInProgress_ != 0 &&
                             listPageItem_.ListRow == listRowInProgress_;
  const bool ownAddress = (!inProgress.isEmpty() && address == inProgress) ||
                          (ok && inProgress.contains(QLatin1String(kDoiResolverHost)));
  // In a list run only the load that ends the row's navigation is taken, and only once: a reload,
  // a refresh or a script's navigation afterwards belongs to no row and is neither captured nor
  // allowed to mark a row.
  const bool rowLoad =
      rowInProgress && rowTaken_ != listRowInProgress_ && (rowNavigation_ || ownAddress);
  const bool wanted = Switch4->isChecked() ? rowLoad : ownAddress;
  // The page is the list row's when the row's navigation ended here or the run takes it for the
  // row; any other page (one the user went to) is an item of its own.
  const bool rowPage = ok && rowInProgress && (rowNavigation_ || wanted);
  rowNavigation_ = false;
  browserPageItem_ = rowPage ? listPageItem_ : PageItem(address);
  browserPageItem_.Identity = address;
  if (Switch4Tag != 0) return;
  if (!wanted) return;
  // A row's load that failed without a reason is asked for once more: the page shown before it
  // (reloading itself, say) can make the browser give up a load that would have succeeded.
  if (!ok && withoutReason && Switch4->isChecked() && rowAskedAgain_ != listRowInProgress_) {
    const uint64_t row = listRowInProgress_;
    rowAskedAgain_ = row;
    QMetaObject::invokeMethod(
        this,
        [this, row] {
          Guarded([this, row] {
            if (!Switch4->isChecked() || listRowInProgress_ != row || rowTaken_ == row) return;
            rowNavigation_ = true;
            NavigateBrowser(QUrl(listPageItem_.Url));
          });
        },
        Qt::QueuedConnection);
    return;
  }
  if (Switch4->isChecked()) rowTaken_ = listRowInProgress_;
  if (!ok) {
    // An error page never becomes text: in a list run the row is skipped and the run goes on.
    SkipListRow(QStringLiteral("The page could not be loaded:\n\n") + address, false);
    return;
  }
  Timer2->Tag = pxForCleaning;
  Timer2->SetEnabled(true);
}

void TForm1::NavigationRefused(const QUrl& url) {
  const QString message =
      QStringLiteral("The page was not opened: its address is longer than %1 characters.\n\n")
          .arg(kMaxWebAddressLength) +
      url.toString().left(200) + QStringLiteral("\u2026");
  // In a run the row whose navigation was refused fails and the run goes on.
  if (Switch4->isChecked() && rowNavigation_ && listRowInProgress_ != 0 &&
      rowTaken_ != listRowInProgress_) {
    rowTaken_ = listRowInProgress_;
    rowNavigation_ = false;
    SkipListRow(message, false);
    return;
  }
  if (!Switch4->isChecked()) Dialogs().ShowMessage(message, false);
}

void TForm1::SkipListRow(const QString& message, bool tellInListRun, const QString& reason) {
  AniIndicator1->clear();
  if (!Switch4->isChecked()) {
    Dialogs().ShowMessage(message, false);
    return;
  }
  MarkListRowSkipped(TMSFNCGrid1->Model().RowOfKey(ListRowInProgress()),
                     reason.isEmpty() ? message : reason);
  if (tellInListRun) Dialogs().ShowMessage(message, false);
  FileOpenTimer->SetEnabled(true);
}

void TForm1::MarkListRowSkipped(int row, const QString& reason) {
  TGridModel& list = TMSFNCGrid1->Model();
  if (row < 1) return;
  list.SetFontColor(4, row, kSkippedColor);
  // The row says why it was skipped, after what its page asked and was answered.
  AddCellNote(list, 4, row, reason);
}

void TForm1::NoteListRow(const QString& note) {
  if (!Switch4->isChecked() || listRowInProgress_ == 0) return;
  NoteListRow(TMSFNCGrid1->Model().RowOfKey(listRowInProgress_), note);
}

void TForm1::NoteListRow(int row, const QString& note) {
  if (row >= 1) AddCellNote(TMSFNCGrid1->Model(), 4, row, note);
}

void TForm1::WebpageloadingTimer1Timer() {
  WebpageloadingTimer1->SetEnabled(false);
  if (!browserLoading_ || !TMSFNCWebBrowser1) return;
  TMSFNCWebBrowser1->stop();
  // A renderer kept busy by the page's script never ends the load it was asked to stop.
  stopGrace_->start(PageStopGraceMs);
}

void TForm1::AbandonPage(const QString& reason, uint64_t row) {
  captureDeadline_->stop();
  stopGrace_->stop();
  ++captureNumber_;  // a late result of the left page is no capture
  if (TMSFNCWebBrowser1) {
    // The left page's signals speak for nothing any more; a new page, with a renderer of its
    // own, takes its place.
    QWebEnginePage* left = TMSFNCWebBrowser1->page();
    left->disconnect(this);
    ConnectBrowser();
    delete left;
  }
  browserLoading_ = false;
  WebpageloadingTimer1->SetEnabled(false);
  SetButtonStyle(WebCancelRefreshSpeedButton, "refreshtoolbutton");
  if (Switch4->isChecked()) {
    // Only the row the page was loaded or captured for fails, and only while it is in progress.
    if (row != 0 && row == listRowInProgress_) SkipListRow(reason, false);
    return;
  }
  SkipListRow(reason, false);
}

// ---- Page capture.

void TForm1::WebExtractSpeedButton1Click() {
  if (Switch4->isChecked()) Switch4->setChecked(false);
  if (TMSFNCWebBrowser1Tag == 0) TMSFNCGrid1->TagString.clear();
  Timer2->Tag = pxForCleaning;
  Timer2->SetEnabled(true);
}

void TForm1::CaptureRepeatSpeedButton20Click() {
  if (Switch3->isChecked()) Switch3->setChecked(false);
  if (Switch4->isChecked()) Switch4->setChecked(false);
  TMSFNCGrid1->TagString.clear();
  Timer2->Tag = pxForSkipList;
  Timer2->SetEnabled(true);
}

// A capture under way: its number, what it is for, and the markup fetched so far.
struct TForm1::TPageCapture {
  int Number = 0;
  int Target = 0;
  QString Url;
  qsizetype Length = 0;  // of the snapshot
  QString Markup;
};

void TForm1::Timer2Timer() {
  Timer2->SetEnabled(false);
  if (!TMSFNCWebBrowser1) return;
  auto capture = std::make_shared<TPageCapture>();
  capture->Target = Timer2->Tag;
  capture->Url = Timer2->TagString;
  // The capture has its deadline, for the snapshot and every slice: a page that keeps its
  // renderer busy never answers.
  capture->Number = ++captureNumber_;
  captureRow_ = Switch4->isChecked() ? rowTaken_ : 0;
  captureDeadline_->start(CaptureDeadlineMs);
  SnapshotPage(capture);
}

void TForm1::SnapshotPage(const std::shared_ptr<TPageCapture>& capture, bool replaced) {
  capture->Markup = QString();
  QPointer<TForm1> self(this);
  TMSFNCWebBrowser1->page()->runJavaScript(
      QString::fromLatin1(kSnapshotScript).arg(capture->Number).arg(replaced ? 1 : 0),
      QWebEngineScript::ApplicationWorld, [self, capture](const QVariant& result) {
        if (!self || capture->Number != self->captureNumber_) return;
        self->Guarded([&] {
          bool answered = false;
          capture->Length = result.toLongLong(&answered);
          // The page that replaced the captured one is still arriving: it is asked again shortly,
          // within the capture's deadline.
          if (answered && capture->Length < 0) {
            QTimer::singleShot(kReplacedPageRetryMs, self, [self, capture] {
              if (!self || capture->Number != self->captureNumber_ || !self->TMSFNCWebBrowser1)
                return;
              self->SnapshotPage(capture, true);
            });
            return;
          }
          // A page whose markup cannot be read (a script error) gives no markup, as an empty
          // one does.
          if (!answered || capture->Length <= 0) {
            self->captureDeadline_->stop();
            self->TakePageCapture(QString(), capture->Target, capture->Url);
            return;
          }
          capture->Markup.reserve(capture->Length);
          self->FetchCaptureSlice(capture);
        });
      });
}

void TForm1::FetchCaptureSlice(const std::shared_ptr<TPageCapture>& capture) {
  QPointer<TForm1> self(this);
  TMSFNCWebBrowser1->page()->runJavaScript(
      QString::fromLatin1(kSliceScript)
          .arg(capture->Number)
          .arg(capture->Markup.size())
          .arg(std::max(CaptureSliceChars, 2)),
      QWebEngineScript::ApplicationWorld, [self, capture](const QVariant& result) {
        if (!self || capture->Number != self->captureNumber_) return;
        self->Guarded([&] {
          const QString slice =
              result.typeId() == QMetaType::QString ? result.toString() : QString();
          // The page was replaced since the snapshot (it went to another address by itself):
          // the page as it stands now is taken, whole, within the same deadline.
          if (slice.isEmpty()) {
            self->SnapshotPage(capture, true);
            return;
          }
          capture->Markup += slice;
          if (capture->Markup.size() < capture->Length) {
            self->FetchCaptureSlice(capture);
            return;
          }
          self->captureDeadline_->stop();
          self->TMSFNCWebBrowser1->page()->runJavaScript(
              QString::fromLatin1(kDropSnapshotScript).arg(capture->Number),
              QWebEngineScript::ApplicationWorld);
          self->TakePageCapture(std::exchange(capture->Markup, QString()), capture->Target,
                                capture->Url);
        });
      });
}

void TForm1::TakePageCapture(QString markup, int target, const QString& url) {
  // The markup stays one string (shared, not copied) until the page-text task reads it.
  CapturedPage = std::move(markup);
  ++pagecapturecounter;
  AniIndicator1->setText(TBusySign::Hourglass());
  AutoProcess1Timer1->Tag = target != pxForCleaning ? apPageHtmlToSkipList : apPageHtml;
  AutoProcess1Timer1->TagString = url;
  // The text is the shown page's item: its list row's, or the page's own, taken now.
  const TLoadedItem& shown = browserPageItem_;
  capturedItem_ = shown.ListRow != 0 && shown.Identity == url ? shown : PageItem(url);
  capturedItem_.Identity = url;
  if (capturedItem_.ListRow == 0) capturedItem_.LoadTime = CurrentListTime();
  AutoProcess1Timer1->SetEnabled(true);
}

// ---- Web Skip list.

void TForm1::Action34Execute(QObject*) {
  const auto [first, last] = SelectedRows(TMSFNCGrid4);
  ToggleWebSkipRows(TMSFNCGrid4->Model(), first, last);
}

void TForm1::Action13Execute(QObject*) { DeleteUncheckedWebSkipRows(TMSFNCGrid4->Model()); }

// ---- Site maps.

void TForm1::Action35Execute(QObject*) {
  if (TMSFNCWebBrowser1TagString.endsWith(QLatin1String(".xml"))) {
    IssueCommand(cmdStartSitemapSearch);
    return;
  }
  if (WebSitemapSpeedButton->Tag != 0) return;
  const bool accepted = Dialogs().Confirm(QStringLiteral(
      "To use Sitemap Processing, you must accept the currently viewed website's terms of "
      "use.\r\n\r\nBy pressing this button, you are requesting Quorlin to try to access sitemap "
      "files at the following locations: sitemap.xml, sitemap_index.xml, sitemapindex.xml, "
      "sitemap/sitemap.xml, sitemap/Index.xml, sitemap1.xml, rss.xml and atom.xml\r\n\r\nDo "
      "you accept these terms?"));
  if (!accepted) return;
  WebSitemapSpeedButton->Tag = 1;
  IssueCommand(cmdStartSitemapSearch);
}

void TForm1::Action36Execute(QObject*) {
  const QUrl current(TMSFNCWebBrowser1TagString);
  const QString scheme = current.scheme().toLower();
  if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      current.host().isEmpty()) {
    Dialogs().ShowMessage(QStringLiteral("Unable to look for sitemaps: the browser is not "
                                         "showing a page of a website."),
                          false);
    return;
  }
  ++sitemapRequest_;  // what an earlier search still fetches or reads lands nowhere
  sitemapUnread_.clear();
  sitemapHost_ = current.host(QUrl::FullyEncoded);
  if (current.port() > 0) sitemapHost_ += QLatin1Char(':') + QString::number(current.port());
  const bool autoSaveWasOn = Switch3->isChecked();
  if (Switch3->isChecked()) Switch3->setChecked(false);
  if (Switch4->isChecked()) Switch4->setChecked(false);
  // The label keeps saying so until Auto Save is switched on again.
  if (autoSaveWasOn) sitemapNote_ = QStringLiteral("Auto Save was switched off for the search.");
  SitemapSpeedButton->setChecked(true);
  InTabControl->setCurrentWidget(TabItem17);
  ShowSitemapStatus(QString());
  Timer4->Tag = dlFirstSitemapCandidate;
  AniIndicator2->setText(TBusySign::Hourglass());
  Timer4->SetEnabled(true);
}

void TForm1::Timer4Timer() {
  Timer4->SetEnabled(false);
  const QString agent = BrowserUserAgent();
  const int tag = Timer4->Tag;
  const auto fetch = [this, &agent](const QString& address) {
    const int request = ++sitemapRequest_;
    WebRequests()->Get(
        TWebRequestKind::Sitemap, QUrl(address), agent, kSitemapLimit,
        [this, request](const TWebResponse& r) { Guarded([&] { SitemapResponse(request, r); }); });
  };
  if (tag == dlChosenSitemap) {
    fetch(Timer4->TagString);
    return;
  }
  if (tag == dlSitemapParsed) return;
  const auto& candidates = SitemapCandidates();
  QString address;
  if (tag == dlFirstSitemapCandidate &&
      TMSFNCWebBrowser1TagString.endsWith(QLatin1String(".xml"))) {
    Timer4->Tag = dlCurrentXmlPage;
    address = TMSFNCWebBrowser1TagString;
    ShowSitemapStatus(QStringLiteral("Trying current xml"));
  } else if (tag >= 0 && tag < static_cast<int>(candidates.size())) {
    const QString candidate = QString::fromStdU16String(candidates[static_cast<size_t>(tag)]);
    address =
        SitemapProbeScheme + QStringLiteral("://") + sitemapHost_ + QLatin1Char('/') + candidate;
    ShowSitemapStatus(QStringLiteral("Trying ") + candidate);
  } else {
    ShowSitemapStatus(std::exchange(sitemapUnread_, QString()));
    AniIndicator2->clear();
    const bool xmlPage =
        tag > dlCurrentXmlPage && TMSFNCWebBrowser1TagString.endsWith(QLatin1String(".xml"));
    Dialogs().ShowMessage(
        xmlPage ? QStringLiteral("Unable to automatically find any sitemaps.\r\n\r\nYou may want "
                                 "to try again from another location on this website as the "
                                 "currently selected page was xml.")
                : QStringLiteral("Unable to automatically find any sitemaps.\r\n\r\nThis website "
                                 "does not seem to store its sitemap in one of the usual places."),
        false);
    return;
  }
  Timer4->TagString = address;
  fetch(address);
}

void TForm1::SitemapResponse(int request, const TWebResponse& response) {
  // A stopped request speaks for nothing: the stop or the newer request has taken over.
  if (response.Cancelled || request != sitemapRequest_) return;
  ShowSitemapStatus(QString());
  if (!response.Ok()) {
    if (Timer4->Tag != dlChosenSitemap) {
      NextSitemapCandidate();
      return;
    }
    AniIndicator2->clear();
    Dialogs().ShowMessage(response.Message(), false);
    return;
  }
  ReadSitemap(request, response.Body);
}

void TForm1::ReadSitemap(int request, const QByteArray& body) {
  // The body is shared with the task, not copied. The result comes back through the
  // application, which outlives the window: a window closed meanwhile is not told.
  QPointer<TForm1> self(this);
  QThreadPool::globalInstance()->start([self, request, body, readers = Readers()] {
    auto locs = std::make_shared<TSitemapLocs>();
    try {
      *locs = readers->SitemapLocs(std::span(reinterpret_cast<const uint8_t*>(body.constData()),
                                             static_cast<size_t>(body.size())));
    } catch (const std::exception& e) {
      locs->Error = e.what();
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, request, locs] {
          if (self) self->Guarded([&] { self->TakeSitemapLocs(request, std::move(*locs)); });
        },
        Qt::QueuedConnection);
  });
}

void TForm1::TakeSitemapLocs(int request, TSitemapLocs locs) {
  if (request != sitemapRequest_) return;
  const bool chosen = Timer4->Tag == dlChosenSitemap;
  // A candidate whose reader stopped is passed over as one that could not be fetched; why is told
  // meanwhile, and again if the search finds no other.
  if (locs.ReaderStopped && !chosen) {
    sitemapUnread_ = SitemapReadStatus(locs, 0);
    ShowSitemapStatus(sitemapUnread_);
    NextSitemapCandidate();
    return;
  }
  const int added =
      AddSitemapRows(TMSFNCGrid5->Model(), TMSFNCGrid3->Model(), Timer4->TagString, locs);
  ShowSitemapStatus(SitemapReadStatus(locs, added));
  AniIndicator2->clear();
  Timer4->Tag = dlSitemapParsed;
}

void TForm1::NextSitemapCandidate() {
  // Past the last one the search gives up with its message.
  Timer4->Tag = Timer4->Tag == dlCurrentXmlPage ? dlCurrentXmlPage + 1 : Timer4->Tag + 1;
  Timer4->SetEnabled(true);
}

void TForm1::ShowSitemapStatus(const QString& status) {
  sitemapStatus_ = status;
  SitemapactionsLabel->setText(sitemapNote_.isEmpty() ? status
                               : status.isEmpty()     ? sitemapNote_
                                                  : status + QStringLiteral("  ") + sitemapNote_);
}

void TForm1::StopSitemapSearch() {
  Timer4->SetEnabled(false);
  const bool busy = !AniIndicator2->text().isEmpty();
  ++sitemapRequest_;  // a site map being read now lands nowhere
  Timer4->Tag = dlSitemapParsed;
  WebRequests()->Cancel(TWebRequestKind::Sitemap);
  AniIndicator2->clear();
  if (busy) ShowSitemapStatus(QStringLiteral("Stopped."));
}

void TForm1::Action28Execute(QObject*) {
  const auto [first, last] = SelectedRows(TMSFNCGrid5);
  (void)last;
  if (first < 1) return;
  AniIndicator2->setText(TBusySign::Hourglass());
  ++sitemapRequest_;  // what the search still fetches or reads lands nowhere
  Timer4->TagString = TMSFNCGrid5->Model().Text(0, first);
  Timer4->Tag = dlChosenSitemap;
  Timer4->SetEnabled(true);
}

void TForm1::Action27Execute(QObject*) {
  const auto [first, last] = SelectedRows(TMSFNCGrid3);
  (void)last;
  if (first < 1) return;
  WebSpeedButton->setChecked(true);
  InTabControl->setCurrentWidget(TabItem12);
  NavigateBrowser(QUrl(TMSFNCGrid3->Model().Text(0, first)));
}

void TForm1::Action29Execute(QObject*) {
  resetgrid(5);
  Timer4->Tag = dlFirstSitemapCandidate;
}

void TForm1::Action8Execute(QObject*) {
  resetgrid(3);
  Timer4->Tag = dlFirstSitemapCandidate;
}

// ---- Downloaded PDFs.

void TForm1::PdfDownloadTimerTimer() {
  // The download belongs to the page captured last; a newer capture makes it stale.
  const int capture = pagecapturecounter;
  pdfDownloadAddress_ = PdfDownloadTimer->TagString;
  // A list row's download follows the page-load timeout when it is on: the row fails after it
  // and the run goes on.
  const int deadline =
      Switch4->isChecked() && Switch5->isChecked() ? WebpageloadingTimer1->Interval() : 0;
  WebRequests()->Get(
      TWebRequestKind::Pdf, QUrl(pdfDownloadAddress_), BrowserUserAgent(), PdfDownloadLimit,
      [this, capture](const TWebResponse& r) { Guarded([&] { PdfResponse(capture, r); }); },
      deadline);
}

void TForm1::StopPdfDownload() { WebRequests()->Cancel(TWebRequestKind::Pdf); }

void TForm1::PdfResponse(int capture, const TWebResponse& response) {
  if (capture != pagecapturecounter) return;
  if (!response.Ok()) {
    // A download the user stopped or that ran out of time fails its row without holding up a run.
    SkipListRow(response.Message(), !response.Cancelled && !response.TimedOut);
    return;
  }
  // The options are read once, here; the conversion works on its own copies.
  TPdfWalkOptions options;
  options.RemoveHeadersFooters = CheckBox2->isChecked();
  options.LimitPages = PDFPageRangeCheckBox->isChecked();
  if (options.LimitPages) options.Pages = ParsePdfPageRange(Edit5->text().toStdU16String());
  TextMetadataMemo->clear();
  ProducerMetadataMemo->clear();
  CleaningRun().StartDownloadedPdf(capture, pdfDownloadAddress_, response.Body, options);
}
