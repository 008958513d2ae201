// The file and URL list in the real window: intake orders and filters, the shortened display,
// the next-row choice with its domain rest and retry, row colours, the end-of-list messages
// and log, and a saved text marking the row it was loaded for.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>

#include "GuiTestSupport.h"
#include "corpus/ListRules.h"
#include "readers/DocumentReaders.h"
#include "workspace/Commands.h"
#include "workspace/Dialogs.h"
#include "workspace/ListDisplay.h"

namespace list_gui {

namespace {

// Makes the parent folders first so nested names such as "sub/y.DOCX" can be created. A failed
// open fails through ASSERT_TRUE, which leaves only this helper, so the caller goes on.
void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("text\n");
}

// Starts at row 1 because row 0 holds the column titles, so a list of three entries yields three
// values.
QStringList Column(const TGridModel& model, int column) {
  QStringList values;
  for (int row = 1; row < model.RowCount(); ++row) values << model.Text(column, row);
  return values;
}

}  // namespace

// Each form gets a fake clock and a row loader, so a test can move time by changing now_ and see
// in loaded_ which rows the open timer handed over.
class ListGui : public WorkspaceGui {
 protected:
  std::unique_ptr<TForm1> MakeList() {
    auto form = MakeForm();
    // The clock keeps the address of now_, so later assignments to now_ change the form's time
    // without building a new form.
    form->SetClock(std::make_unique<TFakeClock>(&now_));
    form->ListRowLoader = [this](int row) { loaded_.push_back(row); };
    return form;
  }
  // Queues entries and lets the intake timer insert them.
  void Add(TForm1& form, const QStringList& entries) {
    // The queued entries go in through the same intake job and timer the window uses. Pump gives
    // that timer time to fire before the caller reads the grid.
    form.listoffilestoprocess = entries;
    form.addtolistjob = alAddQueuedFiles;
    form.AddtolistTimer->SetEnabled(true);
    Pump(150);
  }
  // Only builds a path under the fixture's Documents folder; nothing is created on disk.
  QString Folder(const QString& name) const { return QDir(Documents()).filePath(name); }

  // Seconds value the fake clock reports; tests move it forward to pass the rest between loads
  // from one host.
  int64_t now_ = 1765645200;
  // Row numbers passed to ListRowLoader, in call order; tests clear it before each tick.
  std::vector<int> loaded_;
};

TEST_F(ListGui, IntakeInsertsOnTopInReverseAndFilters) {
  auto form = MakeList();
  const TGridModel& list = form->TMSFNCGrid1->Model();
  // Three files from the dialog: the last selected stands on top.
  const QString docs = Folder("docs");
  // d.png is dropped by the extension filter. The other three are each inserted on top, so the
  // selection order a, b, c comes out as c, b, a. Column 1 holds the parent folder's name, and the
  // first cell's comment holds the full path.
  Shown().OpenSelections.push_back(
      {docs + "/a.TXT", docs + "/b.PDF", docs + "/c.DOCX", docs + "/d.png"});
  RunCommand(*form, cmdOpenFiles);
  Pump(150);
  EXPECT_EQ(Column(list, 0), (QStringList{docs + "/c.DOCX", docs + "/b.PDF", docs + "/a.TXT"}));
  EXPECT_EQ(Column(list, 1), (QStringList{"docs", "docs", "docs"}));
  EXPECT_EQ(list.Comment(0, 1), docs + "/c.DOCX");

  // A folder: its own files with a listed extension or none; subfolders are not searched.
  const QString folder = Folder("import");
  // README has no extension and is accepted, p.png is filtered out, and sub/y.DOCX lies in a
  // subfolder that is not searched. That gives 1 title row + 3 earlier rows + 2 new rows = 6.
  for (const char* name : {"x.TXT", "README", "p.png", "sub/y.DOCX"}) Touch(folder + "/" + name);
  Shown().Folders.push_back(folder);
  RunCommand(*form, cmdImportFolder);
  Pump(150);
  // The two new rows are sorted before comparing, so the check does not depend on the order the
  // folder was read in.
  QStringList top = Column(list, 0).mid(0, 2);
  top.sort();
  EXPECT_EQ(top, (QStringList{folder + "/README", folder + "/x.TXT"}));
  EXPECT_EQ(list.RowCount(), 6);

  // Dropping: a workbook-like name is offered but adds nothing; documents are added.
  auto drop = [&](const QStringList& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->DropTarget1, &enter);
    const bool offered = enter.isAccepted();
    if (offered) {
      QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(form->DropTarget1, &dropped);
      Pump(150);
    }
    return offered;
  };
  // The workbook-like .xlsm name is accepted at entry, yet the count stays 6, so nothing was
  // inserted.
  EXPECT_TRUE(drop({docs + "/list.xlsm"}));
  EXPECT_EQ(list.RowCount(), 6);
  // This set, whose first file is a picture, is refused at entry although e.rtf follows. The next
  // set, which starts with e.rtf and also holds a picture, is offered.
  EXPECT_FALSE(drop({docs + "/photo.png", docs + "/e.rtf"}));
  EXPECT_EQ(list.RowCount(), 6);
  EXPECT_TRUE(drop({docs + "/e.rtf", docs + "/f.png", "/g.epub"}));
  // f.png is filtered and the other two are inserted on top in turn. The parent folder of
  // "/g.epub" is shown as "/".
  EXPECT_EQ(Column(list, 0).mid(0, 2), (QStringList{"/g.epub", docs + "/e.rtf"}));
  EXPECT_EQ(Column(list, 1).mid(0, 2), (QStringList{"/", "docs"}));

  // A workbook named first in the dialog becomes the list; the document beside it is not taken.
  const QString book = docs + "/list.xlsx";
  // None of the docs files were created so far, so the folder must exist before the workbook can
  // be written there.
  QDir().mkpath(docs);
  Shown().SaveNames.push_back(book);
  RunCommand(*form, cmdSaveListWorkbook);
  ASSERT_TRUE(QFileInfo::exists(book));
  const QStringList saved = Column(list, 0);
  // After clearing, the saved workbook is opened together with z.txt. The list equals the saved
  // column, so the workbook replaced the rows and z.txt was not taken.
  RunCommand(*form, cmdClearList);
  Shown().OpenSelections.push_back({book, docs + "/z.txt"});
  RunCommand(*form, cmdOpenFiles);
  Pump(150);
  EXPECT_EQ(Column(list, 0), saved);
  // A workbook that cannot be read is told and changes nothing.
  Touch(docs + "/bad.xlsx");
  Shown().Messages.clear();
  Shown().OpenSelections.push_back({docs + "/bad.xlsx"});
  RunCommand(*form, cmdOpenFiles);
  Pump(150);
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_TRUE(
      Shown().Messages[0].Text.startsWith("This workbook could not be imported as a list:"));
  EXPECT_EQ(Column(list, 0), saved);
}

TEST_F(ListGui, SitemapRowsAreDeduplicatedAndOnlyWebAddresses) {
  auto form = MakeList();
  Add(*form, {"https://example.org/listed"});
  TGridModel& sitemap = form->TMSFNCGrid3->Model();
  // Rows after the listed URL: a duplicate, the already-listed URL, a local path, a file URL, an
  // upper-case scheme, and a repeat. Only the two new web addresses are added, each on top (a,
  // then b), giving b, a, listed. The scheme comes out lower-case.
  for (const char* url :
       {"https://example.org/a", "https://example.org/listed", "/etc/passwd",
        "file:///home/u/.ssh/id_rsa", "HTTP://example.org/b", "https://example.org/a"})
    sitemap.SetText(0, sitemap.AddRow(), QString::fromLatin1(url));
  RunCommand(*form, cmdAddAllFromSitemap);
  Pump(150);
  const TGridModel& list = form->TMSFNCGrid1->Model();
  EXPECT_EQ(Column(list, 0), (QStringList{"http://example.org/b", "https://example.org/a",
                                          "https://example.org/listed"}));
  EXPECT_EQ(Column(list, 1), (QStringList{"example.org", "example.org", "example.org"}));
}

TEST_F(ListGui, FirstColumnShowsShortNamesAndKeepsFullValues) {
  auto form = MakeList();
  struct TCase {
    const char* Value;
    const char* Shown;
  };
  // A long local path shows only its file name. A long URL shows its path without host or query.
  // Short values, including a bare scheme, are shown whole.
  const TCase cases[] = {
      {"/home/someone/Documents/projects/corpus/inbox/article.pdf", "article.pdf"},
      {"https://example.org/some/long/path/page.html?x=1", "/some/long/path/page.html"},
      {"/home/u/short.txt", "/home/u/short.txt"},
      {"https://example.org/a?q=1", "https://example.org/a?q=1"},
      {"https://", "https://"},
  };
  QStringList entries;
  // Prepending reverses the entries, and the intake reverses them again, so row i+1 holds case i.
  for (const TCase& c : cases) entries.prepend(QString::fromLatin1(c.Value));
  Add(*form, entries);
  auto* delegate = qobject_cast<TListCellDelegate*>(form->TMSFNCGrid1->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  const TGridModel& list = form->TMSFNCGrid1->Model();
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].Value);
    EXPECT_EQ(delegate->DisplayText(list.index(i + 1, 0)), QString::fromLatin1(cases[i].Shown));
    EXPECT_EQ(list.Text(0, i + 1), QString::fromLatin1(cases[i].Value));
  }
  // While the list workbook is written the full values are drawn.
  form->TMSFNCGrid1->Tag = 1;
  EXPECT_EQ(delegate->DisplayText(list.index(1, 0)), QString::fromLatin1(cases[0].Value));
}

// Binary and package office documents added to the list bring their title and author, which
// LibreOffice wrote, into their row; a cell of two lines is drawn with the lines apart.
TEST_F(ListGui, OfficeDocumentsBringTheirTitleAndAuthor) {
  InitializeDocumentReaders();  // as the program's start does
  auto form = MakeList();
  const QString office = QStringLiteral(QUORLIN_FIXTURES "/office/");
  Add(*form, {office + "sample.doc", office + "sample.ppt", office + "sample.pptx"});
  TGridModel& list = form->TMSFNCGrid1->Model();
  // Three documents plus the title row.
  ASSERT_EQ(list.RowCount(), 4);
  // Read off the window's thread, they come after the rows.
  ASSERT_TRUE(WaitUntil([&] { return !form->ListMetadataPending(); }));
  for (int row = 1; row < 4; ++row) {
    SCOPED_TRACE(list.Text(0, row).toStdString());
    EXPECT_EQ(list.Text(2, row), list.Text(0, row).endsWith(".doc")
                                     ? QStringLiteral("A small sample document")
                                     : QStringLiteral("A small sample presentation"));
    EXPECT_EQ(list.Text(3, row), QStringLiteral("Quorlin fixtures"));
  }

  auto* delegate = qobject_cast<TListCellDelegate*>(form->TMSFNCGrid1->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  // A two-line author cell is drawn with its lines joined by " | ", while the model keeps the CRLF
  // text.
  list.SetText(3, 1, QStringLiteral("author\r\nDavid Gohel"));
  EXPECT_EQ(delegate->DisplayText(list.index(1, 3)), QStringLiteral("author | David Gohel"));
  EXPECT_EQ(list.Text(3, 1), QStringLiteral("author\r\nDavid Gohel")) << "the cell keeps its lines";
}

// The column titles stand in the grid's header, where the user drags the file column wider.
TEST_F(ListGui, TheUserWidensTheFileColumn) {
  auto form = MakeList();
  // The window is sized and shown so the header has real geometry for the drag.
  form->resize(900, 600);
  form->show();
  Pump(100);
  Add(*form, {Folder("a/very/long/path/to/a/document/with/a/long/name.txt")});
  TGrid* grid = form->TMSFNCGrid1;
  QHeaderView* header = grid->horizontalHeader();
  ASSERT_TRUE(header->isVisible());
  EXPECT_EQ(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("File/URL"));
  EXPECT_TRUE(grid->isRowHidden(0)) << "the titles are not a row of the list";
  EXPECT_FALSE(grid->isRowHidden(1));

  const int before = grid->columnWidth(0);
  // The grip is the last pixel of section 0, halfway down the header. A move without a button
  // comes first, then a press, a 150-pixel drag and a release, and the column widens by exactly
  // the drag.
  const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
  const QPoint grip(edge, header->height() / 2);
  const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(header->viewport(), &event);
  };
  mouse(QEvent::MouseMove, grip, Qt::NoButton);
  mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  mouse(QEvent::MouseMove, grip + QPoint(150, 0), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, grip + QPoint(150, 0), Qt::NoButton);
  EXPECT_EQ(grid->columnWidth(0), before + 150);
}

TEST_F(ListGui, WebRowsOfOneHostRestWhileTheLocalRowIsTaken) {
  auto form = MakeList();
  // After intake the rows are h.example/1, h.example/2, then the local file, as rows 1 to 3.
  Add(*form, {"/docs/local.txt", "https://h.example/2", "https://h.example/1"});
  TGridModel& list = form->TMSFNCGrid1->Model();
  const int64_t t0 = now_;
  // Sets the time, runs the open timer once and returns the first row it loaded, or -1 when none
  // was loaded.
  auto tick = [&](int64_t at) {
    now_ = at;
    loaded_.clear();
    form->FileOpenTimerTimer();
    return loaded_.empty() ? -1 : loaded_.front();
  };
  // The taken row gets a load stamp in column 4 and the started colour. The grid's TagString holds
  // its URL, and lastdomainfolder holds its host.
  EXPECT_EQ(tick(t0), 1);
  EXPECT_EQ(list.Text(4, 1), "2025-12-13 18:00:00 +01:00");
  EXPECT_EQ(list.FontColor(4, 1), kStartedColor);
  EXPECT_EQ(form->TMSFNCGrid1->TagString, "https://h.example/1");
  EXPECT_EQ(form->lastdomainfolder, "h.example");
  EXPECT_EQ(form->lastloadtime, list.Text(4, 1));

  // Five seconds later row 2 shares the resting host, so the local row 3 is taken instead. Row 1,
  // left unfinished, turns to the skipped colour, and the folder name becomes the parent folder
  // "docs".
  EXPECT_EQ(tick(t0 + 5), 3) << "the local row while the host rests";
  EXPECT_EQ(list.FontColor(4, 1), kSkippedColor);
  EXPECT_EQ(list.FontColor(4, 3), kStartedColor);
  EXPECT_TRUE(form->lastdomainfolder == "docs");

  // Only the resting row is left: retry every two seconds with the indicator blinking.
  EXPECT_EQ(tick(t0 + 30), -1);
  EXPECT_TRUE(form->RetryWebsitesTimer1->Enabled());
  EXPECT_EQ(form->RetryWebsitesTimer1->Interval(), 2000);
  form->RetryWebsitesTimer1->SetEnabled(false);
  form->RetryWebsitesTimer1Timer();
  EXPECT_FALSE(form->Glyph26->isHidden());
  EXPECT_TRUE(form->FileOpenTimer->Enabled());
  form->FileOpenTimer->SetEnabled(false);
  RunCommand(*form, cmdStopRetrying);
  EXPECT_FALSE(form->RetryWebsitesTimer1->Enabled());
  EXPECT_TRUE(form->Glyph26->isHidden());

  // One second after the refused tick at +30, row 2 is free and is taken.
  EXPECT_EQ(tick(t0 + 31), 2);
  // With nothing pending, this tick loads nothing and leaves the retry timer off. It also marks
  // row 2, the row in progress, as skipped, so all three rows end in the skipped colour.
  EXPECT_EQ(tick(t0 + 100), -1);
  EXPECT_FALSE(form->RetryWebsitesTimer1->Enabled());
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(list.FontColor(4, row), kSkippedColor) << row;

  // Skip empties the status and keeps the colour: the row is pending again.
  form->TMSFNCGrid1->selectionModel()->setCurrentIndex(list.index(2, 0),
                                                       QItemSelectionModel::ClearAndSelect);
  RunCommand(*form, cmdSkipItem);
  EXPECT_EQ(list.Text(4, 2), "");
  EXPECT_EQ(list.FontColor(4, 2), kSkippedColor);
  EXPECT_EQ(tick(t0 + 200), 2);
}

TEST_F(ListGui, SearchStartsAtTheSelectionAndWraps) {
  auto form = MakeList();
  // After intake the rows are /d/1, /d/2, /d/3. With row 2 selected, three ticks take 2, then 3,
  // then wrap to 1.
  Add(*form, {"/d/3.txt", "/d/2.txt", "/d/1.txt"});
  const TGridModel& list = form->TMSFNCGrid1->Model();
  form->TMSFNCGrid1->selectionModel()->setCurrentIndex(list.index(2, 0),
                                                       QItemSelectionModel::ClearAndSelect);
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) {
    loaded_.clear();
    form->FileOpenTimerTimer();
    ASSERT_EQ(loaded_.size(), 1u);
    order.push_back(loaded_.front());
  }
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
}

class ListEndGui : public ListGui {
 protected:
  // A corpus selected in the window; returns its folder.
  QString SelectCorpus(TForm1& form) {
    // Lets the start-up settle its output folder before the test sets its own and creates the
    // Corp/Cat tree.
    Pump(300);  // through the start-up's choice of the output folder
    const QString root = Folder("Out");
    QDir().mkpath(root + "/Corp/Cat");
    form.MainFolderEdit1->setText(root);
    form.refreshcorpuslocation("Corp", "Cat", false);
    Pump(300);
    return root + "/Corp";
  }
};

TEST_F(ListEndGui, EndOfListReportsSavedTextsAndWritesTheLog) {
  struct TCase {
    const char* Name;
    int Saved;
    bool Skipped;
    bool Yes;
    const char* Message;   // "" none
    const char* Question;  // "" none
    bool Log;
    bool UnsavedLogRows = false;  // rows added to the log since it was last written
  };
  // Saved becomes the success counter. Skipped leaves row 1 skipped. Yes is the queued answer to
  // the question, and a Question of "x" checks only that one question was asked. Log says whether
  // the log workbook must exist afterwards.
  const TCase cases[] = {
      {"two saved", 2, false, false, "2 corpus text(s) successfully created.", "", true},
      {"nothing saved", 0, false, false, "", "", false},
      {"nothing counted, log rows unsaved", 0, false, false, "", "", true, true},
      {"skipped, No", 1, true, false, "",
       "1 corpus text(s) successfully created.\n\nThere are 2 skipped items.  Do you want to "
       "process these now?",
       true},
      {"skipped, Yes", 1, true, true, "", "x", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = MakeList();
    const QString corpus = SelectCorpus(*form);
    // The log is removed so its existence reflects only this case.
    QFile::remove(corpus + "/QuorlinLog.xlsx");
    Shown().Messages.clear();
    Add(*form, {"/d/b.txt", "/d/a.txt"});
    TGridModel& list = form->TMSFNCGrid1->Model();
    // Checking Switch4 starts the run, and the pump lets it take row 1.
    form->Switch4->setChecked(true);
    Pump(250);  // the run takes row 1
    if (c.Skipped) {
      form->FileOpenTimerTimer();  // row 1 skipped, row 2 taken
      form->MarkListRowCompleted();
    } else {
      // Each taken row is tied to the preview before it is completed, so no row is left skipped.
      form->previewItem.ListRow = form->ListRowInProgress();
      form->MarkListRowCompleted();
      form->FileOpenTimerTimer();
      form->previewItem.ListRow = form->ListRowInProgress();
      form->MarkListRowCompleted();
    }
    form->successfulfilecounter = c.Saved;
    // The case with unsaved log rows sets image index 30 on Glyph6; with nothing counted, the log
    // is written only in that case.
    if (c.UnsavedLogRows) form->Glyph6->SetImageIndex(30);
    Shown().Answers.push_back(c.Yes);
    // This tick finds the end of the list and shows the report or the question. Every case resets
    // the success counter to 0, and Switch4 stays on only when the answer was yes.
    form->FileOpenTimerTimer();
    EXPECT_EQ(form->Switch4->isChecked(), c.Yes);
    QStringList messages;
    for (const auto& m : Shown().Messages) messages << m.Text;
    EXPECT_EQ(messages, c.Message[0] ? QStringList{QString::fromLatin1(c.Message)} : QStringList{});
    if (c.Question[0] == 'x') {
      ASSERT_EQ(Shown().Questions.size(), 1u);
    } else if (c.Question[0]) {
      EXPECT_EQ(Shown().Questions, std::vector<QString>{QString::fromLatin1(c.Question)});
    } else {
      EXPECT_TRUE(Shown().Questions.empty());
    }
    EXPECT_EQ(QFileInfo::exists(corpus + "/QuorlinLog.xlsx"), c.Log);
    EXPECT_EQ(form->successfulfilecounter, 0);
    if (c.Yes) {
      // The skipped row is pending again and the run goes on in the state it had.
      EXPECT_EQ(list.FontColor(4, 1), 0u);
      EXPECT_EQ(list.Text(4, 1), "");
      EXPECT_TRUE(form->Switch4->isChecked());
      form->Switch4->setChecked(false);
    }
    // Questions and answers are cleared so the next case's form sees only its own.
    Shown().Questions.clear();
    Shown().Answers.clear();
    Pump(150);
  }
}

// The Open dialog starts in the Documents folder, then where the last files were chosen; its
// filters name each pattern once.
TEST_F(ListGui, OpenStartsInDocumentsThenInTheLastFolder) {
  auto form = MakeList();
  Shown().OpenSelections.push_back({QStringLiteral("/elsewhere/a.txt")});
  RunCommand(*form, cmdOpenFiles);
  // The second open has no queued selection. The two start folders recorded are Documents and then
  // the folder of the file chosen the first time.
  RunCommand(*form, cmdOpenFiles);
  EXPECT_EQ(Shown().OpenFolders, (std::vector<QString>{Documents(), QStringLiteral("/elsewhere")}));
  // A name already holding its pattern keeps it. A parenthesised name part such as "(*.DOCX/DOC)"
  // is replaced by the listed patterns joined by spaces. A plain name gets the patterns appended
  // in parentheses, and pairs are joined with ";;".
  const struct {
    const char* Filter;
    const char* Qt;
  } filters[] = {
      {"vqzLoomworkingSettings (*.vqzLoomwork)|*.vqzLoomwork",
       "vqzLoomworkingSettings (*.vqzLoomwork)"},
      {"Word documents (*.DOCX/DOC)|*.DOCX;*.DOC|All files (*.*)|*.*",
       "Word documents (*.DOCX *.DOC);;All files (*.*)"},
      {"All supported files|*.TXT;*.PDF", "All supported files (*.TXT *.PDF)"},
  };
  for (const auto& f : filters)
    EXPECT_EQ(QtFilter(QString::fromUtf8(f.Filter)), QString::fromUtf8(f.Qt)) << f.Filter;
}

TEST_F(ListGui, SavedTextMarksItsOwnRowWhateverWasChosenSince) {
  auto form = MakeList();
  Add(*form, {"/d/b.txt", "/d/a.txt"});
  TGridModel& list = form->TMSFNCGrid1->Model();
  form->FileOpenTimerTimer();  // a.txt
  // The in-progress row's identifier, stored with the preview, ties the later save to a.txt
  // wherever its row moves.
  const uint64_t a = form->ListRowInProgress();
  form->previewItem.ListRow = a;  // its text is in the preview
  // new.txt goes on top, so a.txt moves to row 2 and b.txt to row 3.
  Add(*form, {"/d/new.txt"});     // rows move down
  form->TMSFNCGrid1->selectionModel()->setCurrentIndex(list.index(2, 0),
                                                       QItemSelectionModel::ClearAndSelect);
  form->FileOpenTimerTimer();  // "process next" before the save: a.txt skipped, b.txt taken
  EXPECT_EQ(list.FontColor(4, 2), kSkippedColor);
  // Completion follows the preview's row identifier, not the row taken last. Row 2 (a.txt) loses
  // the skipped colour, and row 3 (b.txt) stays started.
  form->MarkListRowCompleted();
  EXPECT_EQ(list.FontColor(4, 2), 0u) << "the saved row is completed, not skipped";
  EXPECT_EQ(list.FontColor(4, 3), kStartedColor);
  EXPECT_EQ(form->TMSFNCGrid1->TagString, "/d/b.txt");
  // The skipped-items answer no longer brings the saved row back.
  form->FileOpenTimerTimer();
  form->successfulfilecounter = 1;
  Shown().Answers.push_back(true);
  form->FileOpenTimerTimer();
  EXPECT_EQ(list.Text(4, 2).isEmpty(), false);
  EXPECT_EQ(list.Text(4, 3), "");
}

TEST_F(ListGui, FiveThousandSitemapRowsAreAddedAndScrolledQuickly) {
  auto form = MakeList();
  form->show();
  Pump(300);
  TGridModel& sitemap = form->TMSFNCGrid3->Model();
  // 5000 one-column rows, spread over 50 archive folders, are inserted under the sitemap's title
  // row.
  std::vector<std::vector<TGridCell>> rows(5000, std::vector<TGridCell>(1));
  for (int i = 0; i < 5000; ++i)
    rows[static_cast<size_t>(i)][0].Text =
        QStringLiteral("https://example.org/archive/%1/article-%2.html?ref=map").arg(i % 50).arg(i);
  sitemap.InsertRows(1, std::move(rows));
  QElapsedTimer clock;
  clock.start();
  // The action queues all sitemap rows. The timer is disabled and its handler called once, so the
  // measured time covers one intake pass; 5001 is 5000 rows plus the title row.
  form->Action1Execute(nullptr);
  form->AddtolistTimer->SetEnabled(false);
  form->AddtolistTimerTimer();
  const qint64 added = clock.elapsed();
  EXPECT_EQ(form->TMSFNCGrid1->Model().RowCount(), 5001);
  clock.restart();
  QScrollBar* bar = form->TMSFNCGrid1->verticalScrollBar();
  // Twenty-one steps from the top to the maximum, processing events after each. Only the intake
  // time is held to a limit; the scroll time is printed.
  for (int step = 0; step <= 20; ++step) {
    bar->setValue(bar->maximum() * step / 20);
    QCoreApplication::processEvents();
  }
  const qint64 scrolled = clock.elapsed();
  std::printf("5000 site-map rows: added in %lld ms, scrolled through in %lld ms\n",
              static_cast<long long>(added), static_cast<long long>(scrolled));
  EXPECT_LT(added, 1000);
}

}  // namespace list_gui
