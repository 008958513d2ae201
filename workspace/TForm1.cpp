#include "workspace/TForm1.h"

#include <unistd.h>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QLibraryInfo>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <exception>
#include <utility>

#include "cleaning/EbookMarkers.h"
#include "corpus/CorpusSave.h"
#include "platform/Exceptions.h"
#include "readers/DocumentFormats.h"
#include "workspace/Commands.h"

namespace {

const char* const kCaption = "Quorlin: The Vastmere Corpus Loomworking Tool V2.6";
const char* const kDefaultSettingsName = "default.vqzLoomwork";
const char* const kStartPage = "https://duckduckgo.com/";
// Reader pools of the window: one for what its own thread reads (list metadata, workbooks),
// two for the list rows' documents, captured pages and downloaded PDFs read on its pool threads;
// each is started only when that many readings run at once.
constexpr size_t kWindowReaders = 3;

QString FromU16(const UString& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The browser runs in its own helper process; without it (or with it switched off) the
// workspace has no browser and runs in reduced mode.
bool WebEngineCanStart() {
  if (!qEnvironmentVariableIsEmpty("QUORLIN_NO_BROWSER")) return false;
  // Chromium refuses to run its sandbox as root and takes the process down with it; the
  // sandbox is never switched off on the user's behalf, so root without an explicit opt-out
  // gets reduced mode.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") &&
      !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
    return false;
  QString helper = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
  if (helper.isEmpty())
    helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
             QStringLiteral("/QtWebEngineProcess");
  const QFileInfo info(helper);
  return info.isFile() && info.isExecutable();
}

}  // namespace

TForm1::TForm1(const TStartOptions& options, QWidget* parent)
    : QMainWindow(parent), startOptions_(options) {
  setObjectName(QStringLiteral("Form1"));
  dialogs_ = std::make_unique<TQtDialogs>(this);
  clock_ = std::make_unique<TSystemClock>();
  fileManager_ = std::make_unique<TDesktopFileManager>();
  options_ = std::make_unique<TOptionRegistry>(this);
  documentsFolder_ = options.DocumentsFolder.isEmpty()
                         ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                         : options.DocumentsFolder;
  browserAvailable_ = !options.ForceReducedMode && WebEngineCanStart();
  auto* actionList = new QObject(this);
  actionList->setObjectName(QStringLiteral("ActionList1"));
  for (int i = 1; i <= 45; ++i) {
    actions_[static_cast<size_t>(i)] = new QObject(actionList);
    actions_[static_cast<size_t>(i)]->setObjectName(QStringLiteral("Action%1").arg(i));
  }
  CreateOptions();
  cleaningRun_ = std::make_unique<TCleaningRun>(*this);
  BuildWindow();
  // Options that a page took into its layout show with it; the rest stay hidden children.
  for (const auto& entry : options_->Entries())
    if (entry.Widget->parentWidget() != this) entry.Widget->setVisible(true);
  for (const auto& group : {EbookDependents(), SplitFilesDependents(), CutStringsDependents()})
    for (QWidget* w : group) w->setEnabled(false);
  CreateTimers();
  ConnectHandlers();
  resize(1402, 896);
  FormCreate();
}

TForm1::~TForm1() {
  // A reading in progress ends: its process is killed, and its result lands nowhere.
  listReading_.End();
  // So do the readings of the list's titles and authors; the pool outlives them.
  listMetadata_.End();
  // Runs still working stop at their next checkpoint and publish nothing.
  cleaningRun_.reset();
  // The page of the browser must go before the profile it was made with.
  delete TMSFNCWebBrowser1;
  TMSFNCWebBrowser1 = nullptr;
}

std::shared_ptr<TReaderPool> TForm1::Readers() {
  std::call_once(readersMade_, [this] {
    readers_ = std::make_shared<TReaderPool>(
        startOptions_.ReaderCommand.empty() ? DefaultReaderCommand() : startOptions_.ReaderCommand,
        kWindowReaders, startOptions_.ReaderLimits,
        [window = QPointer<TForm1>(this)](const UString& sentence) {
          SayReadingsCannotBeWatched(window, sentence);
        });
  });
  return readers_;
}

void TForm1::SayReadingsCannotBeWatched(QPointer<TForm1> window, const UString& sentence) {
  // The sentence goes through the application, which outlives the window, and the window is
  // looked at only there, on its own thread: one gone meanwhile is not told.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window, text = FromU16(sentence)] {
        if (!window || std::exchange(window->watchNoticeShown_, true)) return;
        window->Guarded([&] { window->dialogs_->ShowMessage(text, false); });
      },
      Qt::QueuedConnection);
}

void TForm1::CreateTimers() {
  auto make = [this](const char* name, int ms, void (TForm1::*handler)(), bool repeating = false) {
    auto* timer = new TDeferredTimer(this, QString::fromLatin1(name), ms, repeating);
    if (handler)
      timer->OnTimer = [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    return timer;
  };
  AutoProcess1Timer1 = make("AutoProcess1Timer1", 100, &TForm1::AutoProcess1Timer1Timer);
  FileOpenTimer = make("FileOpenTimer", 100, &TForm1::FileOpenTimerTimer);
  DoSaveTimer1 = make("DoSaveTimer1", 100, &TForm1::DoSaveTimer1Timer);
  AddtolistTimer = make("AddtolistTimer", 100, &TForm1::AddtolistTimerTimer);
  CheckGutenbergandWebbrowsersettingsTimer1 =
      make("CheckGutenbergandWebbrowsersettingsTimer1", 100,
           &TForm1::CheckGutenbergandWebbrowsersettingsTimer1Timer);
  Timer2 = make("Timer2", 100, &TForm1::Timer2Timer);
  Timer4 = make("Timer4", 1000, &TForm1::Timer4Timer);
  PdfDownloadTimer = make("PdfDownloadTimer", 1000, &TForm1::PdfDownloadTimerTimer);
  Timer5 = make("Timer5", 2000, &TForm1::Timer5Timer, true);
  RetryWebsitesTimer1 = make("RetryWebsitesTimer1", 2000, &TForm1::RetryWebsitesTimer1Timer);
  BrowserCheckTimer = make("BrowserCheckTimer", 2000, &TForm1::BrowserCheckTimerTimer);
  WebpageloadingTimer1 = make("WebpageloadingTimer1", 20000, &TForm1::WebpageloadingTimer1Timer);
  StartupSelectcorpusFolderTimer1 =
      make("StartupSelectcorpusFolderTimer1", 200, &TForm1::StartupSelectcorpusFolderTimer1Timer);
  StartupSelectcorpusFolderTimer1->Tag = sfStartup;
  StartupSelectcorpusFolderTimer1->SetEnabled(true);
}

void TForm1::FormCreate() {
  newchapterstring = QStringLiteral("<NEWTEXTFILE/>");
  // The browser check has its own countdown, so a list retry can no longer skip it. The browser
  // starts with the window, so that the check sees whether its engine came up.
  BrowserCheckTimer->Tag = 1;
  BrowserCheckTimer->SetEnabled(true);
  EnsureBrowser();
  for (QWidget* w : std::initializer_list<QWidget*>{
           SpeedButton36, DeleteSelectedCorpusSpeedButton, DeleteSelectedCategorySpeedButton,
           ShareSelectedCorpusSpeedButton, ShareSelectedCategorySpeedButton, Glyph26,
           UseTheseSettingsLayout})
    w->hide();
  emptydocxpath =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("empty.docx"));
  processtextthreadcounter = 0;
  setWindowTitle(QString::fromUtf8(kCaption));
  listoffilestoprocess.clear();
  CheckBox39->setText(QStringLiteral("Remove all \u3010 \u3011 tags"));
  allwordcounter = 0;
  allcharcounter = 0;
  TabControl1->setCurrentIndex(0);
  OutTabControl->setCurrentIndex(0);
  for (int grid = 1; grid <= 5; ++grid) resetgrid(grid);
  SpeedButton8->Tag = 0;
  lasturl.clear();
  lastloadtime.clear();
  lastfilename.clear();
  lastdomainfolder.clear();
  TextMetadataMemo->clear();
  ProducerMetadataMemo->clear();
  SaveLogMemo1->setReadOnly(true);
  Memo3->setReadOnly(true);
  OpenDialog1.Filter = QString::fromStdU16String(OpenDialogFilter());
  OpenDialog2.Filter = SaveDialog1.Filter =
      QStringLiteral("vqzLoomworkingSettings (*.vqzLoomwork)|*.vqzLoomwork");
  SaveDialog1.AskBeforeOverwrite = true;
  SaveDialog1.DefaultExt = QStringLiteral("vqzLoomwork");
  // Workbooks are written in the format the chosen name ends in.
  SaveDialog2.Filter = QStringLiteral("Excel files (*.xlsx)|*.xlsx|Excel files (*.xls)|*.xls");
  SaveDialog2.DefaultExt = QStringLiteral("xlsx");
  SaveDialog2.AskBeforeOverwrite = true;
  SaveDialog3.Filter = QStringLiteral("ZIP files (*.ZIP)|*.ZIP");
  SaveDialog3.DefaultExt = QStringLiteral("zip");
  SaveDialog3.AskBeforeOverwrite = true;
  ListBox1.Lines() = DesignedEbookStartMarkers();
  ListBox2.Lines() = DesignedEbookEndMarkers();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  Guarded([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A close asked for while the question on closing (or the list save it leads to) is open is
  // let go: the open question decides.
  if (closeQuestionOpen_) {
    event->ignore();
    return;
  }
  // A close that comes while a text is on its way to its save (being written, due, or with Auto
  // Save on still being cleaned) is taken up once nothing is: the text is not lost, and the
  // question never comes in the middle of its save.
  if (TextOnItsWayToSave()) {
    closeAfterSave_ = true;
    event->ignore();
    return;
  }
  if (!closeAnswered_) {
    bool mayClose = false;
    Guarded([&] { mayClose = ListMayBeClosed(); });
    if (!mayClose) {
      event->ignore();
      return;
    }
    // A text whose reading ended while the question was open is saved and logged before the
    // window goes; the answer holds for the close that follows.
    if (TextOnItsWayToSave()) {
      closeAnswered_ = true;
      closeAfterSave_ = true;
      event->ignore();
      return;
    }
  }
  closeAnswered_ = false;
  Guarded([this] { SavePendingLog(); });
  // The window goes: a list row still being read is left, its process killed.
  listReading_.End();
  QMainWindow::closeEvent(event);
}

bool TForm1::TextOnItsWayToSave() const {
  if (saving_ || DoSaveTimer1->Enabled()) return true;
  // With Auto Save on, a text read and still to be cleaned (or being cleaned) is saved once its
  // cleaning publishes it.
  return Switch3->isChecked() && (AutoProcess1Timer1->Enabled() || cleaningRun_->Landing() > 0);
}

void TForm1::TakeUpWaitingClose() {
  if (!closeAfterSave_ || TextOnItsWayToSave()) return;
  closeAfterSave_ = false;
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::FormShow() {
  if (Tag != -1) return;
  Tag = 0;
  FilesSpeedButton->setChecked(true);
  InTabControl->setCurrentWidget(TabItem11);
  if (!DefaultCorpusRoot().isEmpty() &&
      QFileInfo(QDir(documentsFolder_).filePath(QString::fromLatin1(kDefaultSettingsName)))
          .isFile()) {
    OpenDialog2.Tag = 1;
    IssueCommand(cmdLoadDefaultSettings);
  }
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Guarded([this] { FormResize(); });
}

void TForm1::FormResize() {
  // With both panels shown the left one takes exactly half of the space between the button
  // bars, whatever its pages would like; alone it fills that space.
  QWidget* left = InTabControl->parentWidget();
  if (OutTabControl->isVisibleTo(this) && left->isVisibleTo(this)) {
    const int share = (width() - (Panel8->width() + Panel9->width())) / 2;
    left->setFixedWidth(share > 0 ? share : 0);
  } else {
    left->setMinimumWidth(0);
    left->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

void TForm1::Guarded(const std::function<void()>& work) {
  QString message;
  try {
    work();
    return;
  } catch (const EHtException& e) {
    message = FromU16(e.Message());
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QStringLiteral("An unexpected error occurred.");
  }
  LastErrorMessage = message;
  try {
    dialogs_->ShowMessage(message, true);
  } catch (...) {
    // A failing message box must not take the event loop down with it.
  }
}

void TForm1::notifythismessage(const QString& intitle, const QString& instring, bool usemodal) {
  (void)intitle;
  (void)usemodal;
  dialogs_->ShowMessage(instring, true);
}

QString TForm1::DefaultCorpusRoot() const {
  // Without an absolute Documents folder there is no default root: a relative one would put
  // corpora into whatever folder the program was started from.
  if (documentsFolder_.isEmpty() || QDir::isRelativePath(documentsFolder_)) return QString();
  return QDir(documentsFolder_).filePath(QStringLiteral("Quorlin"));
}

QObject* TForm1::ActionObject(int action) const {
  return action >= 1 && action <= 45 ? actions_[static_cast<size_t>(action)] : nullptr;
}

void TForm1::resetgrid(int thegrid) {
  static const std::vector<std::vector<const char*>> kHeaders = {
      {"File/URL", "Folder/Domain", "Text Metadata", "Producer Metadata", "Completed"},
      {"File/URL", "Redirect", "Folder/Domain", "Category", "Outfile", "Text Metadata",
       "Producer Metadata", "Character Count", "Word Count", "Load Time", "Save Time", "Full Path"},
      {"URL", "Domain", "Top Level", "Second Level", "Third Level"},
      {"", "Domain", "Blocked Text"},
      {"Sitemap URL", "Domain"}};
  static const std::array<TGrid * TForm1::*, 5> kGrids = {
      &TForm1::TMSFNCGrid1, &TForm1::TMSFNCGrid2, &TForm1::TMSFNCGrid3, &TForm1::TMSFNCGrid4,
      &TForm1::TMSFNCGrid5};
  if (thegrid < 1 || thegrid > 5) return;
  // A list emptied while no run goes on (a new list) ends a paused run without its question.
  if (thegrid == 1 && !Switch4->isChecked()) listRunOpen_ = false;
  // The titles and authors still to be read belong to the rows that go; a run waiting for a row's
  // takes the next row of the new list.
  if (thegrid == 1) {
    listMetadata_.End();
    if (std::exchange(rowAwaitingMetadata_, 0) != 0) FileOpenTimer->SetEnabled(true);
  }
  TGrid* grid = this->*kGrids[static_cast<size_t>(thegrid - 1)];
  const auto& headers = kHeaders[static_cast<size_t>(thegrid - 1)];
  TGridModel& model = grid->Model();
  model.SetRowCount(0);
  model.SetColumnCount(static_cast<int>(headers.size()));
  model.SetRowCount(1);
  model.SetCheckColumn(thegrid == 4 ? 0 : -1);
  for (size_t c = 0; c < headers.size(); ++c)
    model.SetText(static_cast<int>(c), 0, QString::fromLatin1(headers[c]));
  if (thegrid == 2) {
    grid->TagString.clear();
    Glyph6->SetImageIndex(6);
  }
}

QWebEngineView* TForm1::EnsureBrowser() {
  if (TMSFNCWebBrowser1 || !browserAvailable_ || InReducedMode()) return TMSFNCWebBrowser1;
  // Cache and storage live in the user's cache folder, never beside the program or in the
  // current folder.
  const QString cache =
      QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("browser");
  browserProfile_ = new QWebEngineProfile(QStringLiteral("quorlin"), this);
  browserProfile_->setCachePath(cache);
  browserProfile_->setPersistentStoragePath(QDir(cache).filePath(QStringLiteral("storage")));
  TMSFNCWebBrowser1 = new QWebEngineView(browserProfile_, BrowserHost);
  TMSFNCWebBrowser1->setObjectName(QStringLiteral("TMSFNCWebBrowser1"));
  BrowserHost->layout()->addWidget(TMSFNCWebBrowser1);
  ConnectBrowser();
  // A helper process that dies before the start-up check counts as a browser that cannot start.
  connect(TMSFNCWebBrowser1, &QWebEngineView::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status) {
            if (status != QWebEnginePage::NormalTerminationStatus && BrowserCheckTimer->Tag > 0)
              browserAvailable_ = false;
          });
  browserStarting_ = true;
  TMSFNCWebBrowser1->setUrl(QUrl(QStringLiteral("about:blank")));
  return TMSFNCWebBrowser1;
}

void TForm1::NavigateBrowser(const QUrl& url) {
  QWebEngineView* browser = EnsureBrowser();
  if (!browser) return;
  if (browserStarting_) startupNavigation_ = url;
  else browser->setUrl(url);
}

void TForm1::EndBrowserStartUp() {
  if (!browserStarting_) return;
  browserStarting_ = false;
  const QUrl url = std::exchange(startupNavigation_, QUrl());
  if (TMSFNCWebBrowser1 && !url.isEmpty()) TMSFNCWebBrowser1->setUrl(url);
}

void TForm1::ShowStartPage() {
  NavigateBrowser(QUrl(startOptions_.StartPage.isEmpty() ? QString::fromLatin1(kStartPage)
                                                         : startOptions_.StartPage));
}
