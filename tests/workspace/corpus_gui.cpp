// The corpus and category panels of the real window: creating with name cleaning, deleting only
// after a question and only under the default root, packing into ZIP files, choosing the output
// folder, and the log workbook following the selected corpus.
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "GuiTestSupport.h"
#include "platform/ZipPackage.h"
#include "worker/workbook/WorkbookReader.h"
#include "workspace/Commands.h"
#include "workspace/workbook/WorkbookWriter.h"

namespace corpus_gui {

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

void Select(QListWidget* list, const QString& name) {
  const auto found = list->findItems(name, Qt::MatchExactly);
  ASSERT_FALSE(found.isEmpty()) << name.toStdString();
  list->setCurrentItem(found.first());
}

std::vector<std::string> ZipNames(const QString& path) {
  auto zip = TZipFile::OpenFile(path.toStdString());
  std::vector<std::string> names;
  for (const UString& n : zip->Names()) names.push_back(Utf16ToUtf8(n));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

class CorpusGui : public WorkspaceGui {
 protected:
  QString Root() const { return QDir(Documents()).filePath("Quorlin"); }
};

TEST_F(CorpusGui, CreatingCleansTheNameAndReportsEachRefusal) {
  auto form = Start();
  struct TCase {
    const char* Typed;
    const char* Name;     // the folder created, else the field left for the user to correct
    const char* Message;  // empty: created and selected
  };
  const TCase cases[] = {
      {"a/b:c", "abc", ""},
      {"abc", "abc", "Folder already exists."},
      {"/:*?", "", "Invalid folder name"},
      {"..", "", "Invalid folder name"},
      {"Trailing. ", "Trailing", ""},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    Shown().Messages.clear();
    form->Edit4->setText(QString::fromUtf8(c.Typed));
    EXPECT_TRUE(form->SpeedButton26->isEnabled());
    RunCommand(*form, cmdCreateCorpus);
    if (*c.Message) {
      EXPECT_EQ(form->Edit4->text(), QString::fromUtf8(c.Name));
      ASSERT_EQ(Shown().Messages.size(), 1u);
      EXPECT_EQ(Shown().Messages[0].Text, c.Message);
    } else {
      EXPECT_TRUE(form->Edit4->text().isEmpty()) << "the field is ready for the next name";
      EXPECT_TRUE(Shown().Messages.empty());
      EXPECT_TRUE(QFileInfo(QDir(Root()).filePath(QString::fromUtf8(c.Name))).isDir());
      ASSERT_NE(form->SelectCorpusListBox->currentItem(), nullptr);
      EXPECT_EQ(form->SelectCorpusListBox->currentItem()->text(), QString::fromUtf8(c.Name));
      EXPECT_TRUE(form->InnerGlowEffect2);  // a new corpus has no categories yet
    }
  }
  // Exactly the created folders exist, nothing beside the root.
  EXPECT_EQ(QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
  EXPECT_EQ(QDir(Documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
  form->Edit4->clear();
  EXPECT_FALSE(form->SpeedButton26->isEnabled());
}

TEST_F(CorpusGui, CategoriesNeedACorpusAndResetTheCounters) {
  auto form = Start();
  form->Edit2->setText("Novels");
  RunCommand(*form, cmdCreateCategory);
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_EQ(Shown().Messages[0].Text, "Choose a corpus folder first.");
  EXPECT_EQ(form->Edit2->text(), "Novels");
  ASSERT_TRUE(QDir().mkpath(QDir(Root()).filePath("Books")));
  RunCommand(*form, cmdRefreshCorpusLists);
  form->SpinBox1->setValue(7);
  form->SpinBox2->setValue(3);
  RunCommand(*form, cmdCreateCategory);
  EXPECT_TRUE(QFileInfo(Root() + "/Books/Novels").isDir());
  ASSERT_NE(form->SelectCategoryListBox->currentItem(), nullptr);
  EXPECT_EQ(form->SelectCategoryListBox->currentItem()->text(), "Novels");
  EXPECT_TRUE(form->Edit2->text().isEmpty()) << "the field is ready for the next name";
  EXPECT_EQ(form->SpinBox1->value(), 1);
  EXPECT_EQ(form->SpinBox2->value(), 1);
  EXPECT_TRUE(form->readytosave());
}

TEST_F(CorpusGui, DeletingACorpusAsksAndRemovesExactlyThatFolder) {
  const QString outside = QDir(Documents()).filePath("outside");
  WriteFile(outside + "/keep.txt", "keep");
  WriteFile(Root() + "/Alpha/Cat/a.txt", "a");
  WriteFile(Root() + "/Alphabet/b.txt", "b");
  ASSERT_TRUE(QFile::link(outside, Root() + "/Alpha/Cat/link"));
  auto form = Start();
  Select(form->SelectCorpusListBox, "Alpha");
  Pump(300);

  Shown().Answers = {false};
  RunCommand(*form, cmdDeleteCorpus);
  ASSERT_EQ(Shown().Questions.size(), 1u);
  EXPECT_EQ(Shown().Questions[0],
            "Are you sure you want to delete the folder (Alpha) and all its subfolders and files?");
  EXPECT_TRUE(QFileInfo(Root() + "/Alpha/Cat/a.txt").isFile());

  Select(form->SelectCorpusListBox, "Alpha");
  Shown().Answers = {true};
  RunCommand(*form, cmdDeleteCorpus);
  EXPECT_FALSE(QFileInfo::exists(Root() + "/Alpha"));
  EXPECT_TRUE(QFileInfo(Root() + "/Alphabet/b.txt").isFile());
  EXPECT_TRUE(QFileInfo(outside + "/keep.txt").isFile());  // the link was not followed
  ASSERT_EQ(form->SelectCorpusListBox->count(), 1);
  EXPECT_EQ(form->SelectCorpusListBox->currentRow(), 0);  // the first remaining corpus
  EXPECT_TRUE(FileManager().Revealed.empty());

  // A category: its own question; the corpus stays selected.
  WriteFile(Root() + "/Alphabet/Web/c.txt", "c");
  RunCommand(*form, cmdRefreshCorpusLists);
  Select(form->SelectCategoryListBox, "Web");
  Shown().Answers = {true};
  RunCommand(*form, cmdDeleteCategory);
  EXPECT_EQ(Shown().Questions.back(),
            "Are you sure you want to delete the folder (Web) from Alphabet and all its files?");
  EXPECT_FALSE(QFileInfo::exists(Root() + "/Alphabet/Web"));
  EXPECT_TRUE(QFileInfo(Root() + "/Alphabet/b.txt").isFile());
}

TEST_F(CorpusGui, OtherOutputFolderAsksOnceAndIsNeverDeletedFrom) {
  auto form = Start();
  const QString other = QDir(Documents()).filePath("Other");
  WriteFile(other + "/Existing/x.txt", "x");
  const QString empty = QDir(Documents()).filePath("Empty");
  ASSERT_TRUE(QDir().mkpath(empty));

  // No keeps the old folder and switches automatic saving and list processing off.
  form->Switch3->setChecked(true);
  form->Switch4->setChecked(true);
  Shown().Folders = {other};
  Shown().Answers = {false};
  RunCommand(*form, cmdChooseOutputFolder);
  EXPECT_EQ(Shown().ProposedFolders.back(), Root());
  ASSERT_EQ(Shown().Questions.size(), 1u);
  EXPECT_EQ(Shown().Questions[0],
            "The folder is not empty.  Are you sure you want to put your new corpus files here?");
  EXPECT_EQ(form->MainFolderEdit1->text(), Root());
  EXPECT_FALSE(form->Switch3->isChecked());
  EXPECT_FALSE(form->Switch4->isChecked());

  // An empty folder is taken without a question.
  Shown().Folders = {empty};
  RunCommand(*form, cmdChooseOutputFolder);
  EXPECT_EQ(Shown().Questions.size(), 1u);
  EXPECT_EQ(form->MainFolderEdit1->text(), empty);

  // Under another root the delete button only shows the folder.
  Shown().Folders = {other};
  Shown().Answers = {true};
  RunCommand(*form, cmdChooseOutputFolder);
  EXPECT_EQ(form->MainFolderEdit1->text(), other);
  EXPECT_EQ(form->SelectCorpusListBox->currentItem()->text(), "Existing");
  RunCommand(*form, cmdDeleteCorpus);
  EXPECT_EQ(Shown().Questions.size(), 2u);
  EXPECT_TRUE(QFileInfo(other + "/Existing/x.txt").isFile());
  ASSERT_EQ(FileManager().Revealed.size(), 1u);
  EXPECT_EQ(FileManager().Revealed[0], QStringList{other + "/Existing"});
}

TEST_F(CorpusGui, CorpusAndCategoryZipsHoldEveryFileUnderItsRelativeName) {
  const QString corpus = Root() + "/Corpus";
  WriteFile(corpus + "/notes.txt", "notes");
  WriteFile(corpus + "/Novels/a_1.txt", "a");
  WriteFile(corpus + "/Novels/Deep/b_1.txt", "b");
  WriteFile(corpus + "/\xE4\xB8\xAD\xE6\x96\x87/c_1.txt", "c");
  ASSERT_TRUE(QDir().mkpath(corpus + "/Empty"));
  const QString outside = QDir(Documents()).filePath("secret.txt");
  WriteFile(outside, "secret");
  ASSERT_TRUE(QFile::link(outside, corpus + "/Novels/secret-link.txt"));
  auto form = Start();
  Select(form->SelectCorpusListBox, "Corpus");
  Pump(300);

  // The name is typed without its extension; the ZIP goes into the packed folder itself.
  Shown().SaveNames = {corpus + "/share"};
  RunCommand(*form, cmdZipCorpus);
  EXPECT_EQ(Shown().ProposedSaves.back(), QDir(Documents()).filePath("Corpus.zip"));
  const QString zip = corpus + "/share.zip";
  ASSERT_TRUE(QFileInfo(zip).isFile()) << Shown().Messages.size();
  EXPECT_EQ(ZipNames(zip),
            (std::vector<std::string>{"Novels/Deep/b_1.txt", "Novels/a_1.txt", "notes.txt",
                                      "\xE4\xB8\xAD\xE6\x96\x87/c_1.txt"}));
  ASSERT_EQ(FileManager().Revealed.size(), 1u);
  EXPECT_EQ(FileManager().Revealed[0], QStringList{zip});
  if (!QStandardPaths::findExecutable("unzip").isEmpty()) {
    QProcess unzip;
    unzip.start("unzip", {"-t", zip});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
  }

  // Packing again into the same file asks first, and does not pack the old ZIP.
  Shown().SaveNames = {zip};
  Shown().Answers = {true};
  RunCommand(*form, cmdZipCorpus);
  EXPECT_EQ(Shown().Questions.back(), zip + " already exists.\r\nDo you want to replace it?");
  EXPECT_EQ(ZipNames(zip).size(), 4u);

  // A category, proposed as corpus_category in the folder used last.
  RunCommand(*form, cmdRefreshCorpusLists);
  Select(form->SelectCategoryListBox, "Novels");
  Shown().SaveNames = {QDir(Documents()).filePath("novels.zip")};
  RunCommand(*form, cmdZipCategory);
  EXPECT_EQ(Shown().ProposedSaves.back(), corpus + "/Corpus_Novels.zip");
  EXPECT_EQ(ZipNames(QDir(Documents()).filePath("novels.zip")),
            (std::vector<std::string>{"Deep/b_1.txt", "a_1.txt"}));

  // A ZIP that cannot be written is reported; no file is left and nothing is shown.
  const size_t shownBefore = FileManager().Revealed.size();
  Shown().Messages.clear();
  Shown().SaveNames = {QDir(Documents()).filePath("no-such-folder/x.zip")};
  RunCommand(*form, cmdZipCorpus);
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_TRUE(Shown().Messages[0].Text.contains("no-such-folder"))
      << Shown().Messages[0].Text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(QDir(Documents()).filePath("no-such-folder")));
  EXPECT_EQ(FileManager().Revealed.size(), shownBefore);
}

TEST_F(CorpusGui, LogFollowsTheSelectedCorpus) {
  // Corpus A has a log of one row; B's log is damaged.
  TSheet log;
  auto text = [](const char16_t* t) {
    TSheetCell cell;
    cell.Kind = TSheetCellKind::Text;
    cell.Text = t;
    return cell;
  };
  log.Rows = {{text(u"File/URL"), text(u"Redirect")}, {text(u"/data/a.pdf"), text(u"")}};
  ASSERT_TRUE(QDir().mkpath(Root() + "/A/Cat"));
  ASSERT_TRUE(QDir().mkpath(Root() + "/B"));
  WriteXlsxWorkbook((Root() + "/A/QuorlinLog.xlsx").toStdString(), {log});
  WriteFile(Root() + "/B/QuorlinLog.xlsx", "PK\x03\x04 damaged");
  auto form = Start();
  Select(form->SelectCorpusListBox, "A");
  Pump(400);
  TGridModel& grid = form->TMSFNCGrid2->Model();
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Text(0, 1), "/data/a.pdf");
  EXPECT_EQ(form->Glyph6->ImageIndex(), 29);

  // A row added and edited by the user, not yet written, goes to A before B is read. Only the
  // metadata and path columns take edits.
  const int row = grid.AddRow();
  grid.SetText(0, row, "/data/new.pdf");
  grid.SetText(7, row, "100");
  EXPECT_FALSE(grid.setData(grid.index(row, 0), "edited", Qt::EditRole));
  EXPECT_FALSE(grid.setData(grid.index(0, 5), "header", Qt::EditRole));
  EXPECT_EQ(form->Glyph6->ImageIndex(), 29);
  EXPECT_TRUE(grid.setData(grid.index(row, 5), "edited metadata", Qt::EditRole));
  EXPECT_EQ(form->Glyph6->ImageIndex(), 30);
  Select(form->SelectCorpusListBox, "B");
  Pump(400);
  const auto written = ReadWorkbookFile((Root() + "/A/QuorlinLog.xlsx").toStdString());
  EXPECT_EQ(written[0].Cell(0, 2).Text, u"/data/new.pdf");
  EXPECT_EQ(written[0].Cell(7, 2).Kind, TSheetCellKind::Number);
  EXPECT_EQ(written[0].Cell(5, 2).Text, u"edited metadata");

  // B's unreadable log is kept aside, never overwritten, and the user is told.
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_FALSE(QFileInfo::exists(Root() + "/B/QuorlinLog.xlsx"));
  const QStringList backups = QDir(Root() + "/B").entryList({"QuorlinLog-unreadable-*.xlsx"});
  ASSERT_EQ(backups.size(), 1);
  ASSERT_FALSE(Shown().Messages.empty());
  EXPECT_TRUE(Shown().Messages.back().Text.contains(backups[0]));
  EXPECT_FALSE(Shown().Messages.back().Modal);

  // A failed write is reported and the log stays unsaved.
  form->Glyph6->SetImageIndex(30);
  EXPECT_FALSE(form->savequorlinlog(Root() + "/missing-folder"));
  EXPECT_EQ(form->Glyph6->ImageIndex(), 30);
  EXPECT_TRUE(Shown().Messages.back().Text.startsWith("The log could not be saved:"));
}

TEST_F(CorpusGui, ListWorkbookIsSavedAsXlsxAndAsksBeforeReplacing) {
  auto form = Start();
  TGridModel& list = form->TMSFNCGrid1->Model();
  const int row = list.AddRow();
  list.SetText(0, row, "a.pdf");
  list.SetComment(0, row, "/data/a.pdf");
  const QString base = QDir(Documents()).filePath("mylist");
  Shown().SaveNames = {base};
  RunCommand(*form, cmdSaveListWorkbook);
  ASSERT_TRUE(QFileInfo(base + ".xlsx").isFile());
  EXPECT_TRUE(Shown().Questions.empty());
  const auto sheets = ReadWorkbookFile((base + ".xlsx").toStdString());
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0].Cell(0, 1).Comment, u"/data/a.pdf");

  // The same name again: asked with the extension applied; No writes nothing.
  const QDateTime before = QFileInfo(base + ".xlsx").lastModified();
  list.SetText(0, row, "changed");
  Shown().SaveNames = {base};
  Shown().Answers = {false};
  RunCommand(*form, cmdSaveListWorkbook);
  ASSERT_EQ(Shown().Questions.size(), 1u);
  EXPECT_EQ(Shown().Questions[0], base + ".xlsx already exists.\r\nDo you want to replace it?");
  EXPECT_EQ(ReadWorkbookFile((base + ".xlsx").toStdString())[0].Cell(0, 1).Text, u"a.pdf");
  EXPECT_EQ(QFileInfo(base + ".xlsx").lastModified(), before);

  // Opened as a list, the workbook comes back into the window's grids.
  form->resetgrid(1);
  EXPECT_TRUE(form->tryimportsheetdata(base + ".xlsx", false));
  EXPECT_EQ(list.Text(0, 1), "a.pdf");
  EXPECT_FALSE(form->tryimportsheetdata(QDir(Documents()).filePath("missing.xlsx"), false));
}

// The prompt that tells a new user what to do next is drawn on the one control it names, at each
// step from an empty output folder to a chosen category.
TEST_F(CorpusGui, PromptsLeadFromANewCorpusToAChosenCategory) {
  auto form = Start();
  auto prompted = [&] {
    QStringList names;
    for (QWidget* w : std::initializer_list<QWidget*>{form->Edit4, form->SelectCorpusListBox,
                                                      form->Edit2, form->SelectCategoryListBox})
      if (!w->styleSheet().isEmpty()) names << w->objectName();
    return names;
  };
  EXPECT_EQ(prompted(), QStringList{"Edit4"});  // no corpus yet: name one
  ASSERT_TRUE(QDir().mkpath(Root() + "/Books"));
  ASSERT_TRUE(QDir().mkpath(Root() + "/Papers"));
  form->SelectCorpusListBox->setCurrentRow(-1);
  form->refreshcorpuslocation(QString(), QString(), false);
  EXPECT_EQ(prompted(), QStringList{"SelectCorpusListBox"});  // corpora, none chosen
  Select(form->SelectCorpusListBox, "Books");
  Pump(300);
  EXPECT_EQ(prompted(), QStringList{"Edit2"});  // a corpus without categories
  ASSERT_TRUE(QDir().mkpath(Root() + "/Books/Novels"));
  form->refreshcorpuslocation(QString(), QString(), true);
  EXPECT_EQ(prompted(), QStringList{"SelectCategoryListBox"});  // categories, none chosen
  Select(form->SelectCategoryListBox, "Novels");
  EXPECT_TRUE(prompted().isEmpty());
  EXPECT_TRUE(form->readytosave());
}

// The delete button of either panel deletes under the default root and looks like it; under any
// other output folder it only shows the folder, and looks and reads like that.
TEST_F(CorpusGui, DeleteButtonsLookLikeWhatTheyDo) {
  WriteFile(Root() + "/Books/Novels/a.txt", "a");
  const QString other = QDir(Documents()).filePath("Other");
  WriteFile(other + "/Papers/Drafts/b.txt", "b");
  auto form = Start();
  struct TCase {
    QString Root, Corpus;
    const char* Style;
    const char* CorpusHint;
    const char* CategoryHint;
  };
  const TCase cases[] = {
      {Root(), "Books", "trashtoolbutton", "Delete selected corpus...",
       "Delete selected category..."},
      {other, "Papers", "organizetoolbutton", "Show selected corpus folder in the file manager...",
       "Show selected category folder in the file manager..."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Style);
    form->MainFolderEdit1->setText(c.Root);
    form->SelectCorpusListBox->setCurrentRow(-1);
    form->refreshcorpuslocation(c.Corpus, QString(), true);
    Pump(300);
    form->SelectCategoryListBox->setCurrentRow(0);
    for (bool category : {false, true}) {
      TSpeedButton* toggle = category ? form->SpeedButton31 : form->SpeedButton30;
      TSpeedButton* remove = category ? form->DeleteSelectedCategorySpeedButton
                                      : form->DeleteSelectedCorpusSpeedButton;
      toggle->setEnabled(true);
      toggle->setChecked(true);
      RunCommand(*form, category ? cmdCategoryOptions : cmdCorpusOptions);
      EXPECT_FALSE(remove->isHidden());
      EXPECT_EQ(remove->property("StyleLookup").toString(), c.Style);
      EXPECT_EQ(remove->toolTip(), category ? c.CategoryHint : c.CorpusHint);
      EXPECT_FALSE(remove->icon().isNull());
      toggle->setChecked(false);
      RunCommand(*form, category ? cmdCategoryOptions : cmdCorpusOptions);
    }
  }
}

// A name ending in .xls gets the binary workbook, which comes back into the grids as it left:
// the list with its addresses, the web skip list with its check states, both site-map tables.
TEST_F(CorpusGui, ListWorkbookIsSavedAsXlsWhenTheNameSaysSo) {
  auto form = Start();
  TGridModel& list = form->TMSFNCGrid1->Model();
  const int row = list.AddRow();
  list.SetText(0, row, QString::fromUtf8("\xE6\x96\x87\xE6\x9B\xB8.pdf"));
  list.SetComment(0, row, QString::fromUtf8("/data/\xE6\x96\x87\xE6\x9B\xB8.pdf"));
  list.SetText(4, row, "No text in column 3");
  list.SetFontColor(4, row, 0xFFFF0000u);
  TGridModel& skip = form->TMSFNCGrid4->Model();
  for (bool checked : {true, false}) {
    const int r = skip.AddRow();
    skip.SetChecked(0, r, checked);
    skip.SetText(1, r, "example.org");
    skip.SetText(2, r, checked ? "Cookies" : "Subscribe");
  }
  TGridModel& urls = form->TMSFNCGrid5->Model();
  urls.SetText(0, urls.AddRow(), "https://example.org/sitemap.xml");
  TGridModel& pages = form->TMSFNCGrid3->Model();
  pages.SetText(0, pages.AddRow(), "https://example.org/a/b");
  const QString name = QDir(Documents()).filePath("mylist.xls");
  Shown().SaveNames = {name};
  RunCommand(*form, cmdSaveListWorkbook);
  ASSERT_TRUE(QFileInfo(name).isFile());
  EXPECT_FALSE(QFileInfo::exists(name + ".xlsx"));
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.read(4), QByteArray("\xD0\xCF\x11\xE0", 4));  // a compound file, not a package

  for (int grid = 1; grid <= 5; ++grid) form->resetgrid(grid);
  EXPECT_TRUE(form->tryimportsheetdata(name, false));
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.Text(0, 1), QString::fromUtf8("\xE6\x96\x87\xE6\x9B\xB8.pdf"));
  EXPECT_EQ(list.Comment(0, 1), QString::fromUtf8("/data/\xE6\x96\x87\xE6\x9B\xB8.pdf"));
  EXPECT_EQ(list.FontColor(4, 1), 0xFFFF0000u);
  ASSERT_EQ(skip.RowCount(), 3);
  EXPECT_TRUE(skip.Checked(0, 1));
  EXPECT_FALSE(skip.Checked(0, 2));
  EXPECT_EQ(skip.Text(2, 2), "Subscribe");
  ASSERT_EQ(urls.RowCount(), 2);
  EXPECT_EQ(urls.Text(0, 1), "https://example.org/sitemap.xml");
  ASSERT_EQ(pages.RowCount(), 2);
  EXPECT_EQ(pages.Text(0, 1), "https://example.org/a/b");
}

// The file type chosen in a save dialog gives a bare name its extension; a name with an
// extension the dialog offers keeps it, and any other extension is kept with the chosen one
// after it. The dialog starts with the type chosen last. An .xls file is a workbook another
// reader takes.
TEST_F(CorpusGui, SaveDialogsGiveABareNameTheExtensionOfTheChosenType) {
  auto form = Start();
  TGridModel& list = form->TMSFNCGrid1->Model();
  list.SetText(0, list.AddRow(), "a.pdf");
  TGridModel& log = form->TMSFNCGrid2->Model();
  log.SetText(0, log.AddRow(), "saved.txt");
  struct TCase {
    const char* Typed;
    int Type;  // 0 "Excel files (*.xlsx)", 1 "Excel files (*.xls)"
    int Command;
    const char* Written;
  };
  const TCase cases[] = {
      {"list", 1, cmdSaveListWorkbook, "list.xls"},
      {"list2", 0, cmdSaveListWorkbook, "list2.xlsx"},
      {"list3.xlsx", 1, cmdSaveListWorkbook, "list3.xlsx"},
      {"list4.XLS", 0, cmdSaveListWorkbook, "list4.XLS"},
      {"list.v2", 1, cmdSaveListWorkbook, "list.v2.xls"},
      {"log", 1, cmdSaveLogAs, "log.xls"},
  };
  int shownFirst = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    const QString typed = QDir(Documents()).filePath(QString::fromLatin1(c.Typed));
    Shown().SaveNames = {typed};
    Shown().SaveFilters = {c.Type};
    RunCommand(*form, c.Command);
    EXPECT_EQ(Shown().ShownFilters.back(), shownFirst);
    shownFirst = c.Type;
    const QString written = QDir(Documents()).filePath(QString::fromLatin1(c.Written));
    ASSERT_TRUE(QFileInfo(written).isFile());
    const bool xls = written.endsWith(".xls", Qt::CaseInsensitive);
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4) == QByteArray("\xD0\xCF\x11\xE0", 4), xls);
  }
  EXPECT_EQ(QDir(Documents()).entryList({"list*", "log*"}, QDir::Files).size(), 6);

  // python3-xlrd reads the list and the log saved as .xls by their bare names.
  // The Debian package installs into the system's Python, which another python3 on the path
  // may not see.
  QString python;
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    QProcess probe;
    probe.start(candidate, {"-c", "import xlrd"});
    if (python.isEmpty() && probe.waitForFinished(30000) &&
        probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
      python = candidate;
  }
  if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
  const struct {
    const char* File;
    const char* Read;
  } read[] = {{"list.xls", "Process List|File/URL|a.pdf\n"},
              {"log.xls", "Sheet1|File/URL|saved.txt\n"}};
  for (const auto& r : read) {
    QProcess xlrd;
    xlrd.start(python, {"-c",
                        "import sys, xlrd\n"
                        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "print(s.name, s.cell_value(0, 0), s.cell_value(1, 0), sep='|')",
                        QDir(Documents()).filePath(QString::fromLatin1(r.File))});
    ASSERT_TRUE(xlrd.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(xlrd.readAll()), QString::fromLatin1(r.Read)) << r.File;
  }
}

// Enter in a name field creates the corpus or category as "+" does, and does nothing while the
// field is empty.
TEST_F(CorpusGui, EnterInANameFieldCreates) {
  auto form = Start();
  struct TCase {
    QLineEdit* TForm1::*Field;
    const char* Typed;
    const char* Folder;  // empty: nothing created
  };
  const TCase cases[] = {
      {&TForm1::Edit4, "", ""},
      {&TForm1::Edit4, "Books", "Books"},
      {&TForm1::Edit2, "", ""},
      {&TForm1::Edit2, "Novels", "Books/Novels"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Folder);
    QLineEdit* field = (*form).*c.Field;
    field->setText(QString::fromLatin1(c.Typed));
    const QStringList before = QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    Pump(60);
    if (*c.Folder) {
      EXPECT_TRUE(QFileInfo(QDir(Root()).filePath(QString::fromLatin1(c.Folder))).isDir());
      EXPECT_TRUE(field->text().isEmpty());
    } else {
      EXPECT_EQ(QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);
    }
    EXPECT_TRUE(Shown().Messages.empty());
  }
  ASSERT_NE(form->SelectCategoryListBox->currentItem(), nullptr);
  EXPECT_EQ(form->SelectCategoryListBox->currentItem()->text(), "Novels");
}

}  // namespace corpus_gui
