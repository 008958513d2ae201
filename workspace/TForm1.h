// The main window of Quorlin: two panels (input on the left, preview and output on the right)
// with button bars and tab pages, every option control, the grids, the previews and the hidden
// working buffers, plus the timers used as deferred calls and the deferred command dispatcher
// that almost every button goes through. Its designed state is the default of every setting.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "corpus/Clock.h"
#include "corpus/PreviewEdits.h"
#include "platform/TextLines.h"
#include "worker/ReaderPool.h"
#include "workspace/CleaningRun.h"
#include "workspace/Commands.h"
#include "workspace/DeferredTimer.h"
#include "workspace/Dialogs.h"
#include "workspace/FileManager.h"
#include "workspace/GridModel.h"
#include "workspace/IntakeBuffer.h"
#include "workspace/ListMetadataReading.h"
#include "workspace/ListRowReading.h"
#include "workspace/OptionRegistry.h"
#include "workspace/PreviewMemo.h"
#include "workspace/Workbooks.h"

class TCategoryListing;
struct TSaveJob;

class QWebEngineView;
class QUrl;
struct TWebResponse;
class TWebRequests;

// How the window starts: reduced mode can be forced, and the folders come from Qt's standard
// locations unless a caller (a test) names them.
struct TStartOptions {
  bool ForceReducedMode = false;
  QString DocumentsFolder;  // empty: QStandardPaths::DocumentsLocation
  QString StartPage;        // empty: the search engine's home page
  // The reader program and its limits; empty: quorlin-reader beside the program.
  std::vector<std::string> ReaderCommand;
  TReadingLimits ReaderLimits;
};

// A speed button: a tool button with the integer and text tags the workspace uses as flags.
class TSpeedButton : public QToolButton {
  Q_OBJECT
 public:
  TSpeedButton(QWidget* parent, const QString& name, const QString& text, const QString& hint);
  int Tag = 0;
  QString TagString;
};

// A glyph: an image index shown on a button or a tool bar (16 normal layout, 17 full screen,
// the log icons 6, 29 and 30).
class TGlyph : public QLabel {
  Q_OBJECT
 public:
  TGlyph(QWidget* parent, const QString& name, int imageIndex);
  int ImageIndex() const { return image_; }
  void SetImageIndex(int index);

 private:
  int image_;
};

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(const TStartOptions& options = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // ---- Public fields of the window (the state kept for the whole run).
  QStringList listoffilestoprocess;
  QString lastloadtime;
  QString lasturl;
  QString lastfilename;
  QString lastdomainfolder;
  QString emptydocxpath;
  QString newchapterstring;
  int successfulfilecounter = 0;
  qint64 allwordcounter = 0;
  qint64 currentwordcounter = 0;
  qint64 allcharcounter = 0;
  qint64 currentcharcounter = 0;
  TRunCounter processtextthreadcounter;  // the one cleaning run that may still publish; 0: none
  // Job of the intake timer, apart from the command code that the dispatcher reads.
  int addtolistjob = alAddQueuedFiles;
  int Tag = -1;  // -1 until the first show
  // File dialogs; OpenDialog2.Tag is 1 while the default settings file is being loaded.
  TFileDialogState OpenDialog1, OpenDialog2, SaveDialog1, SaveDialog2, SaveDialog3;

  // ---- Public methods.
  void notifythismessage(const QString& intitle, const QString& instring, bool usemodal);
  void addtolisttimerenabledtruenow();
  void resetgrid(int thegrid);
  // Rebuilds the corpus and category lists from the output folder; false when it is empty.
  bool refreshcorpuslocation(const QString& corpustochoose, const QString& categorytochoose,
                             bool autoselect);
  bool readytosave() const;
  // "0" put before `instring` until it is at least `numzeros` long.
  QString padzeros(const QString& instring, int numzeros) const;
  // Reads every sheet of a workbook file (.xlsx or .xls) into the grid its header row names;
  // true when at least one sheet was taken. A file that cannot be read gives false.
  bool tryimportsheetdata(const QString& thefilename, bool itisloadinglog);
  // Why the last tryimportsheetdata read nothing; empty when it read the workbook.
  QString ImportRefusal;
  // Routes the sheet standing in ImportTMSFNCGrid; true when it was taken.
  bool trycopyimporteddata(bool isloadinglog);
  // Writes the log grid as "QuorlinLog.xlsx" in `corpuspathtouse`. A failed write is reported
  // without blocking and leaves the log marked unsaved; returns whether it was written.
  bool savequorlinlog(const QString& corpuspathtouse);
  // Writes the log grid as a workbook at `path`; raises EHtException when it cannot.
  void WriteLogWorkbook(const QString& path);
  // Makes the log grid the log of `corpus`: a log with unsaved rows is written to its own
  // corpus first, then the corpus's log workbook is read. A log workbook that exists but cannot
  // be taken is moved aside under a backup name, never overwritten. The corpus is in `root`,
  // or, without one, in the output folder the window shows.
  void LoadCorpusLog(const QString& corpus, const QString& root = QString());
  // The corpus folder the log grid belongs to; empty before a corpus was chosen.
  QString LogCorpusFolder;
  // Writes the log grid to its corpus's log workbook when it holds rows not yet written: a list
  // run that stops, and the window that closes, lose no row.
  void SavePendingLog();
  // A close that waits for a text on its way to its save is asked for again once none is; the
  // save's end, the cleaning's and the driver's call it.
  void TakeUpWaitingClose();
  // Writes the list workbook to the file chosen in SaveDialog2; false when it was cancelled.
  bool SaveListWorkbook();
  // The list rows added since the list was last saved to or loaded from a workbook.
  int UnsavedListRows() const;
  // The titles and authors of files added to the list are still being read.
  bool ListMetadataPending() const { return !listMetadata_.Empty(); }

  // Stores a command code and starts the deferred dispatch; the code is read when it runs.
  void IssueCommand(int code);
  // Runs the stored command code once and clears it; the queued call of the dispatcher.
  void RunQueuedCommand();
  // Runs `work`, catching every exception and telling the user: nothing crosses the event loop.
  void Guarded(const std::function<void()>& work);

  IDialogs& Dialogs() { return *dialogs_; }
  void SetFileManager(std::unique_ptr<IFileManager> manager) { fileManager_ = std::move(manager); }
  // The file chosen in a save dialog with the dialog's extension applied (`replaceExtension`:
  // in place of the typed one), asking before an existing file is replaced; empty when
  // cancelled or not to be replaced.
  QString ChooseSaveFile(TFileDialogState& dialog, const QString& proposed, bool replaceExtension);
  void SetDialogs(std::unique_ptr<IDialogs> dialogs) { dialogs_ = std::move(dialogs); }
  TOptionRegistry& Options() { return *options_; }
  TCleaningRun& CleaningRun() { return *cleaningRun_; }
  // The reader pools that read the window's documents, list metadata, list workbooks,
  // captured pages and downloaded PDFs, made on first use; any thread may call it, and a task
  // keeps the pool it was given past the window's end.
  std::shared_ptr<TReaderPool> Readers();
  // Shows once in `window`, on its thread and without waiting for an answer, that the readings
  // cannot be watched on this machine (the pool's sentence); any thread may call it.
  static void SayReadingsCannotBeWatched(QPointer<TForm1> window, const UString& sentence);
  const QString& DocumentsFolder() const { return documentsFolder_; }
  QString DefaultCorpusRoot() const;
  bool InReducedMode() const { return ThePreviewMemoAlt->Tag == 1; }
  // Decided once at start-up: forced off by the switch, or Qt WebEngine cannot start here.
  bool BrowserAvailable() const { return browserAvailable_; }
  // The browser control, created the first time something needs it (never in reduced mode).
  QWebEngineView* EnsureBrowser();
  // Opens the address in the browser. While the browser's own blank start page is still loading
  // the address waits for its end: a load begun before then would never report its own end.
  void NavigateBrowser(const QUrl& url);

  // Sees every action that runs, with the sender it runs for.
  std::function<void(int action, QObject* sender)> ActionObserver;
  // Sees every message the window shows to the user through its handlers' guard.
  QString LastErrorMessage;

  // ---- Timers (deferred calls).
  TDeferredTimer* AutoProcess1Timer1;
  TDeferredTimer* FileOpenTimer;
  TDeferredTimer* DoSaveTimer1;
  TDeferredTimer* AddtolistTimer;
  TDeferredTimer* CheckGutenbergandWebbrowsersettingsTimer1;
  TDeferredTimer* Timer2;
  TDeferredTimer* Timer4;
  // Downloads the PDF at its TagString for the page captured last.
  TDeferredTimer* PdfDownloadTimer;
  TDeferredTimer* Timer5;
  TDeferredTimer* RetryWebsitesTimer1;
  TDeferredTimer* BrowserCheckTimer;
  TDeferredTimer* WebpageloadingTimer1;
  TDeferredTimer* StartupSelectcorpusFolderTimer1;

  // ---- Hidden working buffers.
  TIntakeBuffer InfileCacheMemo;
  // The markup of the page captured last, whole as the browser's script gave it, until the driver
  // hands it on: to the page-text task, or for a PDF page to InfileCacheMemo. It is never split
  // into lines on the UI thread on its way to the page text.
  QString CapturedPage;
  TTextLines Memo4;
  TTextLines PreviewMemo1;
  TTextLines ListBox1;  // ebook start markers
  TTextLines ListBox2;  // ebook end markers
  TGridModel ImportTMSFNCGrid;

  // ---- Layout.
  QWidget* Panel8;
  QWidget* Panel9;
  QStackedWidget* InTabControl;
  QStackedWidget* OutTabControl;
  QWidget *TabItem11, *TabItem12, *TabItem16, *TabItem17, *TabItem19;
  QWidget *TabItem14, *TabItem15, *TabItem3;
  QTabWidget* TabControl1;
  QWidget *InputPage, *CleaningPage, *CutStringsPage, *SplitFilesPage, *TabItem2, *TabItem20;
  QButtonGroup* intab;
  QButtonGroup* outtab;
  QWidget *Layout4, *Layout6, *Layout14, *Layout15, *Layout16, *Layout20, *Layout21, *Layout25,
      *Layout26, *Layout28, *Rectangle1, *Rectangle3, *ToolBar1, *ToolBar2, *Toolbar7,
      *splitdialogueLayout, *UseTheseSettingsLayout, *Panel2, *Panel3, *BrowserHost;
  QGroupBox *GroupBox4, *GroupBox5, *GroupBox7;

  // ---- Buttons of the two bars.
  TSpeedButton *FilesSpeedButton, *WebSpeedButton, *SettingsSpeedButton, *SitemapSpeedButton,
      *PasteTabSpeedButton, *SpeedButton18;
  TSpeedButton *SpeedButton5, *SpeedButton6, *SpeedButton7, *SpeedButton19;
  TGlyph *Glyph19, *Glyph20, *Glyph26, *Glyph6;

  // ---- Files tab.
  TSpeedButton *SpeedButton10, *SpeedButton9, *SpeedButton12, *SpeedButton16, *SkipFileSpeedbutton,
      *SpeedButton17, *SpeedButton36;
  TGrid* TMSFNCGrid1;
  QLabel* DropTarget1;  // the area that takes dropped files
  int Switch4Tag = 0;   // 1 in single next-URL mode

  // ---- Browser tab.
  TSpeedButton *WebBackSpeedButton, *WebForwardSpeedButton, *WebCancelRefreshSpeedButton,
      *WebSearchSpeedButton, *WebSitemapSpeedButton, *CaptureRepeatSpeedButton20, *SpeedButton14,
      *WebExtractSpeedButton1, *SpeedButton41, *SpeedButton42;
  QLineEdit* Edit1;
  int Edit1Tag = 0;  // 1: the next click does not select all
  QWebEngineView* TMSFNCWebBrowser1 = nullptr;
  int TMSFNCWebBrowser1Tag = 0;
  QString TMSFNCWebBrowser1TagString;

  // ---- Settings tab.
  TSpeedButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton22,
      *SpeedButton24;
  QLabel *Label13, *Label18, *Label24, *Label11;
  TGrid* TMSFNCGrid4;

  // ---- Sitemap tab.
  TSpeedButton *SpeedButton34, *SpeedButton32, *SpeedButton33, *ClearSitemapsSpeedButton,
      *AddallfromsitemapSpeedButton, *SpeedButton25;
  QLabel* SitemapactionsLabel;
  QLabel* AniIndicator2;
  TGrid *TMSFNCGrid5, *TMSFNCGrid3;

  // ---- Paste tab.
  TSpeedButton *SpeedButton8, *SpeedButton21;
  QPlainTextEdit* Memo3;
  QString Memo3TagString;  // the clip last shown
  int Switch2Tag = 0;      // -1 while a changed clip waits unprocessed

  // ---- Preview tab.
  TSpeedButton *SpeedButton23, *SpeedButton20, *CutallaboveSpeedButton, *CutallbelowSpeedButton,
      *NextChapterSpeedButton, *SpeedButton37, *SpeedButton38, *SpeedButton15,
      *ResetCounterSpeedButton;
  TPreviewMemo* ThePreviewMemo;
  TPreviewMemo* ThePreviewMemoAlt;
  QPlainTextEdit *TextMetadataMemo, *ProducerMetadataMemo;
  QLabel* Label5;
  QLabel* AniIndicator1;

  // ---- Output settings tab.
  QLineEdit* MainFolderEdit1;
  bool InnerGlowEffect4 = false;  // the empty output folder field glows
  // Prompts: the new-corpus name, the new-category name, the category list, the corpus list.
  bool InnerGlowEffect1 = false, InnerGlowEffect2 = false, InnerGlowEffect3 = false,
       InnerGlowEffect5 = false;
  TSpeedButton *SpeedButton28, *SpeedButton35, *SpeedButton39, *SpeedButton26, *SpeedButton27,
      *SpeedButton30, *SpeedButton31, *ShareSelectedCorpusSpeedButton,
      *ShareSelectedCategorySpeedButton, *DeleteSelectedCorpusSpeedButton,
      *DeleteSelectedCategorySpeedButton, *UseTheseSettingsSpeedButton;
  QLabel* UseTheseSettingsReasonLabel;
  QListWidget *SelectCorpusListBox, *SelectCategoryListBox;
  int SelectCorpusListBoxTag = 0;
  int UseGutenbergCheckBox8Tag = 0;  // 1 once the ebook terms were accepted in this run
  int CheckBox2Tag = 0;              // how often the PDF reload notice was shown in this run
  QLineEdit *Edit4, *Edit2;

  // ---- Log tab.
  TSpeedButton *SpeedButton40, *SpeedButton11, *SpeedButton13, *SpeedButton29;
  TGrid* TMSFNCGrid2;
  QPlainTextEdit* SaveLogMemo1;

  // ---- Option controls (owned by the window, registered in Options()).
  QRadioButton *InfileencodingsystemRadioButton, *InfileencodingUTF16RadioButton,
      *InfileencodingUTF8RadioButton, *InfileencodingANSIRadioButton;
  QCheckBox *ImportmetadataCheckBox, *LoadTextFieldcheckbox;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7,
      *CheckBox8, *CheckBox9, *CheckBox11, *CheckBox12, *CheckBox13, *CheckBox14, *CheckBox15,
      *CheckBox16, *CheckBox17, *CheckBox18, *CheckBox19, *CheckBox20, *CheckBox21, *CheckBox22,
      *CheckBox23, *CheckBox24, *CheckBox25, *CheckBox26, *CheckBox27, *CheckBox28, *CheckBox29,
      *CheckBox30, *CheckBox31, *CheckBox32, *CheckBox33, *CheckBox34, *CheckBox35, *CheckBox36,
      *CheckBox37, *CheckBox38, *CheckBox39, *CheckBox40, *CheckBox41, *CheckBox42, *CheckBox43,
      *CheckBox44, *CheckBox45, *CheckBox46, *CheckBox47, *XCheckBox10, *UseGutenbergCheckBox8,
      *PDFPageRangeCheckBox;
  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4, *RadioButton5,
      *RadioButton6, *RadioButton7, *RadioButton8, *RadioButton9, *RadioButton10, *RadioButton11,
      *RadioButton12, *RadioButton13, *RadioButton14, *RadioButton15, *RadioButton18,
      *RadioButtonreplacingCheckBox10, *RadioButtonreplacingCheckBox48;
  QRadioButton *OutputUTF8RadioButton, *OutputUTF16RadioButton, *OutputWordRadioButton,
      *OutputXMLRadioButton;
  QComboBox *ComboBox1, *ComboBox2;
  QLineEdit *Edit3, *Edit5, *Edit6;
  QPlainTextEdit *Memo1, *Memo2;
  QSpinBox *SpinBox1, *SpinBox2, *SpinBox3, *SpinBox4, *SpinBox5, *SpinBox6;
  QCheckBox *Switch1, *Switch2, *Switch3, *Switch4, *Switch5;

  // ---- Handlers.
  void FormShow();
  void StartupSelectcorpusFolderTimer1Timer();
  void RetryWebsitesTimer1Timer();
  void BrowserCheckTimerTimer();
  void EnterReducedMode();
  void UseGutenbergCheckBox8Click();
  void CheckBox9Change();
  void CheckGutenbergandWebbrowsersettingsTimer1Timer();
  void CheckBox4Change();
  void AutoProcess1Timer1Timer();
  void AddtolistTimerTimer();
  void SpeedButton15Click();
  // Saves the previewed text into the selected category; DoSaveTimer1's Tag says what follows.
  // The text and the settings are taken now; the files are written on a pool thread, and what
  // follows the save comes when they are.
  void DoSaveTimer1Timer();
  // Auto-save switched: the corpus and category choice is locked while it is on; switching it on
  // before a category is ready hands over to the output settings.
  void Switch3Switch();
  void FilesSpeedButtonClick();
  void SpeedButton5Click();
  void SpeedButton18Click(QObject* sender);
  void SpeedButton36Click();
  void SelectCorpusListBoxChange();
  void SelectCategoryListBoxChange();
  void Edit4ChangeTracking();
  void TMSFNCGrid2CellEditDone();
  void Edit2ChangeTracking();
  void FormResize();
  void Edit5Validate();
  void CheckBox2Change();

  // ---- The file and URL list.
  // Enables (false) or disables (true) the browser controls while a list run drives the browser.
  void webbrowserlock(bool islock);
  bool DropTarget1DragOver(const QStringList& files) const;
  void DropTarget1Dropped(const QStringList& files);
  void SpeedButton14Click();
  void SpeedButton16Click();
  void SpeedButton41Click();
  void Switch4Switch();
  // Chooses the next list row, marks it started and hands it to LoadChosenListRow; with only
  // rows waiting for their domain it retries later; at the end of the list it reports.
  void FileOpenTimerTimer();
  // Loads the chosen list row (its full value is in TMSFNCGrid1->TagString, its start time in
  // lastloadtime): a web row goes to the browser, a text row or a local file into
  // InfileCacheMemo and on to the cleaning; a failure shows its message and leaves the row started.
  // A local file is read off the window's thread, its row marked busy meanwhile; what it gives
  // is taken when the reading ends (TakeListRowRead).
  void LoadChosenListRow(int row);
  // The answer to the skipped-items question: Yes makes started and skipped rows pending again
  // and continues the run in the state it had.
  void SkippedItemsReply(bool yes, bool switch4WasOn);
  // Marks the list row whose text the preview holds completed, found by its identity (not by
  // its colour, which a later choice may have turned to skipped). TMSFNCGrid1->TagString is
  // cleared unless it already names a later row. Called when the preview's text was saved.
  void MarkListRowCompleted();
  // The same for the list row of `key` (a save's item): the preview's item forgets its row only
  // when it is that row.
  void MarkListRowCompleted(uint64_t key);
  // When set, runs instead of LoadChosenListRow (tests follow the choice without loading).
  std::function<void(int row)> ListRowLoader;
  void SetClock(std::unique_ptr<IClock> clock) { clock_ = std::move(clock); }
  const IClock& Clock() const { return *clock_; }
  // The current time as the list writes start times; reads back with ParseListTime.
  QString CurrentListTime() const;
  // The row key of the list row in progress (0: none).
  uint64_t ListRowInProgress() const { return listRowInProgress_; }
  // The item whose text the intake buffer holds, and the item whose cleaned text the preview
  // holds: the one a save names in its file and log row, and whose list row it marks.
  TLoadedItem loadedItem;
  TLoadedItem previewItem;
  // A list item after the preview's own could not be loaded: the preview still shows the earlier
  // text, which a save must not store a second time unless the user has edited it.
  bool previewBeforeFailedLoad = false;
  // The item of the page captured last (its text is on its way to the intake buffer).
  const TLoadedItem& CapturedItem() const { return capturedItem_; }

  // ---- Clipboard intake.
  void SpeedButton8Click(QObject* sender);
  void Timer5Timer();
  void Switch1Switch();
  void Switch2Switch();

  // ---- Preview tools.
  TPreviewMemo* ActivePreview() const {
    return InReducedMode() ? ThePreviewMemoAlt : ThePreviewMemo;
  }
  void CutallaboveSpeedButtonClick(QObject* sender);
  // Runs the cut of the intake timer's job alCutAbove or alCutBelow.
  void CutPreview(int job);
  void ThePreviewMemoFindNext();
  void SpeedButton39Click();

  // Actions of the command table; Sender is the action object or the control named there.
  void RunAction(int action, QObject* sender);
  void Action1Execute(QObject* sender);
  void Action2Execute(QObject* sender);
  void Action3Execute(QObject* sender);
  void Action6Execute(QObject* sender);
  void Action10Execute(QObject* sender);
  void Action11Execute(QObject* sender);
  void Action17Execute(QObject* sender);
  void Action32Execute(QObject* sender);
  void Action37Execute(QObject* sender);
  void Action38Execute(QObject* sender);
  void Action43Execute(QObject* sender);
  void Action44Execute(QObject* sender);
  void Action45Execute(QObject* sender);
  void Action4Execute(QObject* sender);
  void Action5Execute(QObject* sender);
  void Action7Execute(QObject* sender);
  void Action12Execute(QObject* sender);
  void Action14Execute(QObject* sender);
  void Action9Execute(QObject* sender);
  void Action18Execute(QObject* sender);
  void Action19Execute(QObject* sender);
  // "Continue" after a refused save: back to the preview, and the save or the automatic saving
  // that was asked for is carried out.
  void Action20Execute(QObject* sender);
  void Action21Execute(QObject* sender);
  void Action22Execute(QObject* sender);
  void Action23Execute(QObject* sender);
  void Action24Execute(QObject* sender);
  void Action25Execute(QObject* sender);
  void Action26Execute(QObject* sender);
  void Action15Execute(QObject* sender);
  void Action16Execute(QObject* sender);
  void Action30Execute(QObject* sender);
  void Action31Execute(QObject* sender);
  void Action33Execute(QObject* sender);

  // ---- Browser, page capture, Web Skip list and site maps (TForm1Web.cpp).
  void Action8Execute(QObject* sender);
  void Action13Execute(QObject* sender);
  void Action27Execute(QObject* sender);
  void Action28Execute(QObject* sender);
  void Action29Execute(QObject* sender);
  void Action34Execute(QObject* sender);
  void Action35Execute(QObject* sender);
  void Action36Execute(QObject* sender);
  void Action39Execute(QObject* sender);
  void Action40Execute(QObject* sender);
  void Action41Execute(QObject* sender);
  void Action42Execute(QObject* sender);
  void Timer2Timer();
  // The capture script's result for the page at `url`: kept whole as CapturedPage, counted, and
  // handed to the driver to be read into text (`target` pxForCleaning) or into the Web Skip list.
  void TakePageCapture(QString markup, int target, const QString& url);
  void Timer4Timer();
  void PdfDownloadTimerTimer();
  // The busy signs' stop: the site-map search ends where it is; the PDF download ends and its
  // item fails.
  void StopSitemapSearch();
  void StopPdfDownload();
  void WebpageloadingTimer1Timer();
  void WebExtractSpeedButton1Click();
  void CaptureRepeatSpeedButton20Click();
  void TMSFNCWebBrowser1BeforeNavigate(const QUrl& url);
  // `withoutReason`: the load failed with no error the browser could name (it says so when a
  // navigation of the page shown before crosses the new one), not by a status or a network error.
  void TMSFNCWebBrowser1NavigateComplete(const QUrl& url, bool ok, bool withoutReason = false);
  // A list item that gives no text: the busy indicator stops; in a list run the row is marked
  // skipped, with `reason` (else the message) noted in the comment of its "Completed" cell, and
  // the run goes on (the message, when `tellInListRun`, shown without waiting); otherwise the
  // message is shown.
  void SkipListRow(const QString& message, bool tellInListRun, const QString& reason = QString());
  // Marks the list row skipped, with `reason` noted in the comment of its "Completed" cell.
  void MarkListRowSkipped(int row, const QString& reason);
  // Adds a line to the comment of the list row in progress in a run (what a page asked and was
  // answered); nothing outside a run.
  void NoteListRow(const QString& note);
  // Adds a line to the comment of the list row's "Completed" cell.
  void NoteListRow(int row, const QString& note);
  // A navigation the browser refused for its overlong address: said, or in a list run the row's
  // failure.
  void NavigationRefused(const QUrl& url);
  // The user agent the browser sends; the site-map and PDF requests send it too.
  QString BrowserUserAgent() const;
  // Stroke colour of the frame around the browser: dark red while locked, 0 otherwise.
  uint32_t Rectangle1StrokeColor = 0;
  // Counts page captures; a page-text task publishes only while its capture is the latest.
  int pagecapturecounter = 0;
  // Scheme of the site-map probes; the tests' local server speaks plain HTTP.
  QString SitemapProbeScheme = QStringLiteral("https");
  // Cap of a downloaded PDF, in bytes.
  qint64 PdfDownloadLimit = 256ll * 1024 * 1024;
  // True from a navigation's start to its completion.
  bool BrowserLoading() const { return browserLoading_; }
  // How long the capture script may take to give the page's markup, and how long a page stopped
  // at the page-load timeout may take to end its load. A page past either is left: its renderer
  // is replaced by a new page, and in a run its row fails and the run goes on.
  int CaptureDeadlineMs = 20000;
  int PageStopGraceMs = 3000;
  // The page's markup comes from the capture's snapshot in slices of at most this many
  // characters (two at the least: a slice never ends inside a pair), one answer each.
  int CaptureSliceChars = 1 << 20;
  TWebRequests* WebRequests();

  // The controls whose enabled state follows "Activate eBook Settings", "Split files" and
  // "Cut strings".
  std::vector<QWidget*> EbookDependents() const;
  std::vector<QWidget*> SplitFilesDependents() const;
  std::vector<QWidget*> CutStringsDependents() const;

  QObject* ActionObject(int action) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildLeftPanel();
  QWidget* BuildRightPanel();
  QWidget* BuildFilesTab();
  QWidget* BuildBrowserTab();
  QWidget* BuildSettingsTab();
  QWidget* BuildSitemapTab();
  QWidget* BuildPasteTab();
  QWidget* BuildPreviewTab();
  QWidget* BuildOutputSettingsTab();
  QWidget* BuildLogTab();
  void CreateOptions();
  void CreateTimers();
  void ConnectHandlers();
  // The steps of ConnectHandlers, in the order it takes them: the buttons that issue a command,
  // the panels', list's, clipboard's and preview's own buttons, and the cleaning options.
  void ConnectCommandButtons();
  void ConnectToolButtons();
  void ConnectOptionHandlers();
  void FormCreate();
  QWidget* LabelledOption(const char* name, QWidget* parent);
  // "Text to find:" with the refresh button beside an entry box.
  QWidget* FindEntries(QWidget* parent, QLabel*& label, const char* labelName,
                       TSpeedButton*& refresh, const char* refreshName);
  TSpeedButton* Button(QWidget* parent, const char* name, const char* text, const char* hint);
  // L(showLeft, showRight) of the full-screen toggles.
  void ApplyPanelLayout(bool showLeft, bool showRight);
  // Why a save (or switching automatic saving on) was refused, for the request that was.
  QString SaveRefusalReason(int request) const;
  void ShowStartPage();
  // Files from the dialog or a drop: a workbook named first is imported, else the documents
  // among them are queued for the intake.
  void TakeFilesIntoList(const QStringList& files);
  // The intake of the queued entries into the list.
  void AddQueuedEntries();
  void EndOfList(int skipped);
  // Shows the settings page with the ebook options (the marker jumps need them).
  void ShowEbookSettings();
  void JumpToMarker(bool next);
  void RunCommand(int code);
  void SetPanelMode(bool corpusPanel, bool options);
  // Draws the four corpus-panel prompts as their flags stand.
  void ShowPrompts();
  // The corpus and category panels while automatic saving is on: greyed out, their name fields
  // saying why.
  void LockCorpusPanels(bool locked);
  void ZipSelected(bool category);
  // The panel's options toggle unpressed and the panel back in create mode.
  void ClosePanelOptions(bool categoryPanel);
  void DeleteSelected(bool category);
  QString SelectedCorpus() const;
  QString SelectedCategory() const;
  // Every sheet of a workbook routed, in order.
  std::vector<TSheetRoute> ImportWorkbook(const std::vector<TSheet>& sheets, bool isloadinglog);
  TWorkbookGrids WorkbookGrids();
  // Unchecks every check box and radio button, then applies the file's selections and names.
  void ApplySettingsFile(const QString& path);
  // Whether the window may close: a list with unsaved rows is saved or let go as the user
  // answers.
  bool ListMayBeClosed();

  TStartOptions startOptions_;
  QString documentsFolder_;
  std::unique_ptr<IDialogs> dialogs_;
  std::unique_ptr<TOptionRegistry> options_;
  std::unique_ptr<IFileManager> fileManager_;
  int settingsLoadDepth_ = 0;
  bool settingsChangePending_ = false;
  std::array<QObject*, 46> actions_{};
  bool termsQuestionOpen_ = false;
  bool browserAvailable_ = false;
  class QWebEngineProfile* browserProfile_ = nullptr;  // child of the window
  std::unique_ptr<TCleaningRun> cleaningRun_;
  std::once_flag readersMade_;
  std::shared_ptr<TReaderPool> readers_;
  // The pool's notice that it cannot watch its readings here has been shown.
  bool watchNoticeShown_ = false;
  std::unique_ptr<IClock> clock_;
  // The names of the category folder saved into last, kept from one save to the next.
  // Shared with the save being written, which may outlive the window.
  std::shared_ptr<TCategoryListing> categoryListing_;
  uint64_t listRowInProgress_ = 0;
  // The list row whose document is being read, off the window's thread.
  TListRowReading listReading_;
  // The title and author of the files added to the list, read off the window's thread.
  TListMetadataReading listMetadata_;
  // A row's title and author came in: its cells take them, and a run waiting for them takes the
  // row.
  void TakeListMetadata(uint64_t rowKey, const TListMetadata& cells);
  // The list row a run has chosen whose title and author are still being read; 0: none.
  uint64_t rowAwaitingMetadata_ = 0;
  // What the reading of the row of `rowKey` gave (or a text row's comment, taken at once), for
  // `item`, from the file at `path` (empty for a text row): the text goes on to the cleaning; a
  // text read in part is told and noted in the row; a failure is told, or in a run passed over.
  void TakeListRowRead(uint64_t rowKey, TLoadedItem item, TLoadResult result,
                       const QString& path = QString());
  // Next, Skip or the next-URL button during a reading: the reading ends, its process killed, and
  // its row is skipped as stopped by the user.
  void EndListReading();
  // A list item that was not loaded leaves the preview with the item before it, and its title and
  // author.
  void KeepPreviewOfEarlierItem();
  // A run is open from Auto Process switched on until the list's end (or a new list while it is
  // paused): switched off and on meanwhile, it keeps counting the texts it saves.
  bool listRunOpen_ = false;
  // The keys of the list rows written to or read from a list workbook.
  std::unordered_set<uint64_t> listRowsKept_;
  // A save is being written; a close asked for meanwhile (or while a text is on its way to its
  // save) waits for its end.
  bool saving_ = false;
  bool closeAfterSave_ = false;
  // The question on closing was answered to close, and the close waits for a text read while it
  // was open: it is not asked again.
  bool closeAnswered_ = false;
  // A text is being saved or due to be, or with Auto Save on is still to be cleaned or being
  // cleaned.
  bool TextOnItsWayToSave() const;
  // The written save's result shown, its log rows and what follows it; then the save ends.
  void FinishSave(TSaveJob& job);
  // saving_ off, and a close asked for meanwhile taken up.
  void SaveEnded();
  // The question on closing, or the list save it leads to, is open: saves wait for its end.
  bool closeQuestionOpen_ = false;
  // The preview text of the last save that was not stopped, by its hash.
  std::optional<size_t> savedPreviewHash_;
  // The title and author that went with the preview when the list moved on to its next row: a
  // row that cannot be loaded leaves the preview as it was, and these with it.
  QString previewTitle_, previewProducer_;
  // The web list row being loaded into the browser, and whether its navigation is still to end.
  TLoadedItem listPageItem_;
  bool rowNavigation_ = false;
  // The list row whose page a run has taken (captured or failed); later loads are not its own.
  uint64_t rowTaken_ = 0;
  // The list row whose page was asked for again, once, after its load failed without a reason.
  uint64_t rowAskedAgain_ = 0;
  // The address of the PDF being downloaded.
  QString pdfDownloadAddress_;
  // The item of the page the browser shows: the list row it was loaded for, else the page itself.
  TLoadedItem browserPageItem_;
  TLoadedItem capturedItem_;
  TClipIdentity lastShownClip_;
  class QDialog* findDialog_ = nullptr;  // child of the window
  // The browser side, wired when the browser is created.
  void ConnectBrowser();
  void ConnectWebHandlers();
  // The answer to the site-map request numbered `request`; a request the search has moved on from
  // since (a stop, a newer request or search) speaks for nothing.
  void SitemapResponse(int request, const TWebResponse& response);
  // A fetched site map is read in a reading's process off the window's thread; its addresses come
  // back here, to land only while its request is still the latest.
  void ReadSitemap(int request, const QByteArray& body);
  void TakeSitemapLocs(int request, TSitemapLocs locs);
  // The search tries the next candidate (past the last one it gives up).
  void NextSitemapCandidate();
  void PdfResponse(int capture, const TWebResponse& response);
  bool browserLoading_ = false;
  // The capture script's deadline and the grace of a stopped load; a capture's number names the
  // one capture whose result is still awaited, and the run's row it was taken for (0: none).
  class QTimer* captureDeadline_ = nullptr;  // child of the window
  class QTimer* stopGrace_ = nullptr;        // child of the window
  int captureNumber_ = 0;
  uint64_t captureRow_ = 0;
  // A capture takes the page's snapshot, then its markup slice by slice; each answer of a
  // capture that is no longer the latest is dropped.
  struct TPageCapture;
  void SnapshotPage(const std::shared_ptr<TPageCapture>& capture, bool replaced = false);
  void FetchCaptureSlice(const std::shared_ptr<TPageCapture>& capture);
  // The page did not answer in time: a new page takes its place, and the row it was loaded or
  // captured for (`row`; 0: none) fails with `reason`; outside a run the user is told.
  void AbandonPage(const QString& reason, uint64_t row);
  // From the browser's creation to the end of its blank start page; the address asked for
  // meanwhile (the last one wins).
  bool browserStarting_ = false;
  QUrl startupNavigation_;
  // The start-up check stopped a blank start page that was still loading.
  bool startupPageStopped_ = false;
  // The start page has ended (or the start-up check gave up waiting): the waiting address opens.
  void EndBrowserStartUp();
  QString sitemapHost_;  // fixed when a site-map search starts
  // The site-map label: the search's status, and a note that stays while the search's switching
  // off of Auto Save holds.
  void ShowSitemapStatus(const QString& status);
  QString sitemapStatus_, sitemapNote_;
  // Numbers the site-map requests: a fetch or a reading whose number is no longer the latest
  // lands nowhere.
  int sitemapRequest_ = 0;
  // The status of a candidate whose reader stopped, told when the search finds no other.
  QString sitemapUnread_;
  TWebRequests* webRequests_ = nullptr;  // child of the window
};
