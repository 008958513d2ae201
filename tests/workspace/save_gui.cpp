// The save of the real window: the files it writes into the selected category, the log row and
// log workbook, the messages it shows, what follows for each kind of save, a write failure that
// stops a batch, and a whole ebook saved chapter by chapter after a cleaning run.
#include <sys/resource.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QThreadPool>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <utility>

#include "GuiTestSupport.h"
#include "platform/CodePages.h"
#include "platform/TextLines.h"
#include "platform/ZipPackage.h"
#include "readers/DocumentReaders.h"
#include "worker/workbook/WorkbookReader.h"
#include "workspace/Commands.h"
#include "workspace/ListDisplay.h"
#include "workspace/Workbooks.h"

namespace save_gui {

namespace {

constexpr uint32_t kStarted = 0xFFFFD700u;

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SaveGui : public WorkspaceGui {
 protected:
  // The window in reduced mode from the start, with the category "c/cat" selected.
  std::unique_ptr<TForm1> Ready(TStartOptions options = {}) {
    options.ForceReducedMode = true;
    auto form = MakeForm(options);
    form->show();
    Pump(400);
    form->BrowserCheckTimer->SetEnabled(false);
    form->BrowserCheckTimer->Tag = 0;
    form->EnterReducedMode();
    EXPECT_TRUE(QDir().mkpath(Category()));
    form->refreshcorpuslocation(QStringLiteral("c"), QStringLiteral("cat"), false);
    // Choosing the corpus reloads its log and lists its categories again, unselected.
    Pump(300);
    const auto found =
        form->SelectCategoryListBox->findItems(QStringLiteral("cat"), Qt::MatchExactly);
    if (!found.isEmpty()) form->SelectCategoryListBox->setCurrentItem(found.first());
    EXPECT_TRUE(form->readytosave());
    Shown().Messages.clear();
    return form;
  }
  QString Corpus() const { return QDir(Documents()).filePath(QStringLiteral("Quorlin/c")); }
  QString Category() const { return QDir(Corpus()).filePath(QStringLiteral("cat")); }
  // Runs the save with this tag and lets it finish.
  static void Save(TForm1& form, int tag) {
    form.DoSaveTimer1->Tag = tag;
    form.DoSaveTimer1->SetEnabled(true);
    Pump(250);
  }
  // A list run over three files, the second of which cannot be loaded, with Auto Save on: the
  // first is saved and the run waits at the second.
  void RunToTheFileThatCannotBeLoaded(TForm1& form, const char* firstName = "first.txt",
                                      const QByteArray& firstBytes = "The first text of the run.\n",
                                      const char* brokenName = "second.pdf",
                                      const QByteArray& brokenBytes = "%PDF-1.4 no pages");
  // A list row marked as started whose text the preview holds.
  static void StartListRow(TForm1& form, const QString& path) {
    TGridModel& list = form.TMSFNCGrid1->Model();
    const int row = list.AddRow();
    list.SetText(0, row, QFileInfo(path).fileName());
    list.SetComment(0, row, path);
    list.SetText(4, row, QStringLiteral("12:00"));
    list.SetFontColor(4, row, kStarted);
    form.previewItem.ListRow = list.RowKey(row);
  }
};

}  // namespace

TEST_F(SaveGui, AWebItemIsSavedAsXmlWithItsLogRowAndTheLogWorkbook) {
  auto form = Ready();
  form->OutputXMLRadioButton->setChecked(true);
  form->previewItem = {apWebText,
                       QStringLiteral("https://example.org/news/moved"),
                       QStringLiteral("https://example.org/news/a"),
                       QStringLiteral("a"),
                       QStringLiteral("example.org/"),
                       QStringLiteral("loaded"),
                       0};
  form->TextMetadataMemo->setPlainText(
      QStringLiteral("Cats & \"dogs\" <live> \u2192 here\nsecond"));
  StartListRow(*form, form->previewItem.Url);
  form->ThePreviewMemoAlt->setPlainText(QStringLiteral("a b\nc\u00A0d & e"));
  Save(*form, dsSingle);

  const QString path = QDir(Category()).filePath(QStringLiteral("a.XML"));
  const QByteArray bytes = FileBytes(path);
  EXPECT_EQ(
      bytes.toStdString(),
      "\xEF\xBB\xBF<text id=\"https://example.org/news/a\" title=\"Cats &amp; &quot;dogs&quot; "
      "&lt;live&gt; \xE2\x86\x92 here\" genre=\"example.org/\" >\r\n\r\na b\r\nc\xC2\xA0"
      "d &amp; "
      "e\r\n\r\n</text>");
  // Counted over the file as written: the start tag is part of it.
  const qint64 characters = 125, words = 12;
  EXPECT_EQ(form->currentcharcounter, characters);
  EXPECT_EQ(form->currentwordcounter, words);

  const TGridModel& log = form->TMSFNCGrid2->Model();
  ASSERT_EQ(log.RowCount(), 2);
  const QStringList expected = {"https://example.org/news/a",
                                "https://example.org/news/moved",
                                "example.org/",
                                "cat",
                                "a.XML",
                                form->TextMetadataMemo->toPlainText(),
                                "",
                                QString::number(characters),
                                QString::number(words),
                                "loaded",
                                log.Text(10, 1),
                                path};
  for (int c = 0; c < 12; ++c) EXPECT_EQ(log.Text(c, 1), expected[c]) << c;
  EXPECT_FALSE(log.Text(10, 1).isEmpty());

  // A single save writes the corpus's log workbook at once.
  const auto sheets = ReadWorkbookFile(std::filesystem::path(
      QDir(Corpus()).filePath(QStringLiteral("QuorlinLog.xlsx")).toStdU16String()));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Cell(11, 0).Text, u"Full Path");
  EXPECT_EQ(sheets[0].Cell(4, 1).Text, u"a.XML");
  EXPECT_EQ(sheets[0].Cell(7, 1).Kind, TSheetCellKind::Number);
  EXPECT_EQ(sheets[0].Cell(7, 1).Number, characters);

  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_EQ(
      Shown().Messages[0].Text,
      QStringLiteral("Corpus Text Successfully Created.\n\nNew approximate running totals are "
                     "125 characters; 12 spaced words."));
  EXPECT_EQ(form->Label5->text(),
            QStringLiteral("Running counts: 125 characters; approx. 12 words"));
  EXPECT_TRUE(form->SaveLogMemo1->toPlainText().endsWith(QStringLiteral(" - a")));
  EXPECT_EQ(form->TMSFNCGrid1->Model().FontColor(4, 1), 0u) << "the list row is done";

  // The next text of the same name takes the next counter, and the totals grow.
  Save(*form, dsSingle);
  EXPECT_TRUE(QFileInfo::exists(QDir(Category()).filePath(QStringLiteral("a_002.XML"))));
  EXPECT_EQ(form->SpinBox1->value(), 2);
  EXPECT_EQ(form->allcharcounter, 2 * characters);
  EXPECT_TRUE(
      form->SaveLogMemo1->toPlainText().section(u'\n', 0, 0).endsWith(QStringLiteral(" - a_002")));
}

// A page at an address longer than a workbook cell holds, then two ordinary pages: every save
// writes the log, the workbook holds the long address cut with its mark while the grid keeps it
// whole, and after the window closes the log on disk holds all three rows.
TEST_F(SaveGui, ALongAddressNeverStopsTheLogFromBeingSaved) {
  auto form = Ready();
  const QString longUrl = "https://example.org/" + QString(40012, QLatin1Char('a'));
  const struct {
    QString Url, Name;
  } items[] = {{longUrl, "long"}, {"https://example.org/b", "b"}, {"https://example.org/c", "c"}};
  for (const auto& item : items) {
    form->previewItem = {apWebText, item.Url, item.Url, item.Name, "example.org/", "loaded", 0};
    form->ThePreviewMemoAlt->setPlainText("Text of " + item.Name);
    Save(*form, dsSingle);
  }
  for (const auto& shown : Shown().Messages)
    EXPECT_FALSE(shown.Text.contains("could not be saved")) << shown.Text.toStdString();
  const TGridModel& log = form->TMSFNCGrid2->Model();
  ASSERT_EQ(log.RowCount(), 4);
  QStringList inGrid;
  for (int row = 1; row < 4; ++row) inGrid << log.Text(0, row);
  EXPECT_TRUE(inGrid.contains(longUrl));
  form->close();
  form.reset();
  const auto sheets = ReadWorkbookFile(std::filesystem::path(
      QDir(Corpus()).filePath(QStringLiteral("QuorlinLog.xlsx")).toStdU16String()));
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].Rows.size(), 4u);
  std::set<UString> onDisk;
  for (int row = 1; row < 4; ++row) onDisk.insert(sheets[0].Cell(0, row).Text);
  const UString cut = longUrl.left(32766).toStdU16String() + u"\u2026";
  EXPECT_EQ(onDisk, (std::set<UString>{cut, u"https://example.org/b", u"https://example.org/c"}));
}

TEST_F(SaveGui, EachKindOfSaveGoesOnAsItsCallerExpects) {
  struct TCase {
    const char* Label;
    int Tag;
    bool Clipboard, NextUrl;
    bool LogWritten, NextItem, Poll;
    int Counted;
    const char* Message;
  };
  const TCase cases[] = {
      {"single", dsSingle, false, false, true, false, false, 0,
       "3 Corpus Texts Successfully Created.\n\nNew approximate running totals are 27 characters; "
       "6 "
       "spaced words."},
      {"list batch", dsBatch, false, false, false, true, false, 3, ""},
      {"next url", dsSingle, false, true, true, true, false, 3, ""},
      {"clipboard", dsClipboard, true, false, true, false, true, 0,
       "9 characters; 2 spaced words saved.\n\n27 characters; 6 spaced words successfully "
       "processed."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    auto form = Ready();
    form->CheckBox30->setChecked(true);
    form->Switch2->setChecked(c.Clipboard);
    form->Switch3->setChecked(c.Clipboard);
    form->Switch4Tag = c.NextUrl ? 1 : 0;
    form->previewItem.IntakeKind = c.Clipboard ? apClipboard : apFile;
    const QString marker = form->newchapterstring;
    form->ThePreviewMemoAlt->setPlainText("Part one ok\n" + marker + "\nPart two ok\n" + marker +
                                          "\nPart 3 okay");
    form->Timer5->SetEnabled(false);
    form->FileOpenTimer->SetInterval(60000);  // still waiting when looked at
    Save(*form, c.Tag);
    EXPECT_EQ(QDir(Category()).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(form->SpinBox2->value(), 4);
    EXPECT_EQ(QFileInfo::exists(QDir(Corpus()).filePath(QStringLiteral("QuorlinLog.xlsx"))),
              c.LogWritten);
    EXPECT_EQ(form->FileOpenTimer->Enabled(), c.NextItem);
    EXPECT_EQ(form->Timer5->Enabled(), c.Poll);
    EXPECT_EQ(form->successfulfilecounter, c.Counted);
    ASSERT_EQ(Shown().Messages.size(), *c.Message ? 1u : 0u);
    if (*c.Message) {
      EXPECT_EQ(Shown().Messages[0].Text, QString::fromUtf8(c.Message));
    }
    form->Timer5->SetEnabled(false);
    QDir(Corpus()).removeRecursively();
  }
}

// A list run stops at a file that cannot be loaded and waits for the user; a window closed then
// has written the log rows of the texts saved before.
TEST_F(SaveGui, AListRunStoppedByAFileThatCannotBeLoadedKeepsItsLogRowsWhenTheWindowCloses) {
  auto form = Ready();
  RunToTheFileThatCannotBeLoaded(*form);
  form->close();
  form.reset();
  const auto sheets = ReadWorkbookFile(std::filesystem::path(
      QDir(Corpus()).filePath(QStringLiteral("QuorlinLog.xlsx")).toStdU16String()));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Cell(0, 1).Text, u"first");
  EXPECT_EQ(sheets[0].Cell(0, 2).Text, u"");
}

// A clip the poll takes while the stopped run's row is still in progress is an item of its own: its
// log row names the clip, and the row stays started.
TEST_F(SaveGui, AClipSavedWhileAListRowIsInProgressIsLoggedAsItself) {
  auto form = Ready();
  RunToTheFileThatCannotBeLoaded(*form);
  const TGridModel& list = form->TMSFNCGrid1->Model();
  int broken = 1;
  while (broken < list.RowCount() && !list.Text(0, broken).endsWith(QStringLiteral(".pdf")))
    ++broken;
  ASSERT_EQ(list.FontColor(4, broken), kStarted);
  form->Switch1->setChecked(true);
  form->Switch2->setChecked(true);
  Pump(100);
  QGuiApplication::clipboard()->setText(QStringLiteral("A clip of text taken by the poll."));
  form->SpeedButton8Click(form->Timer5);
  const TGridModel& log = form->TMSFNCGrid2->Model();
  ASSERT_TRUE(WaitUntil([&] { return log.RowCount() == 3; }));
  EXPECT_TRUE(log.Text(0, 2).startsWith(QStringLiteral("Pasted text #")))
      << log.Text(0, 2).toStdString();
  EXPECT_EQ(log.Text(2, 2), "");
  EXPECT_EQ(list.FontColor(4, broken), kStarted) << "the clip's save does not complete the row";
  // Saved on its own, the clip is in the log workbook at once.
  const auto sheets = ReadWorkbookFile(std::filesystem::path(
      QDir(Corpus()).filePath(QStringLiteral("QuorlinLog.xlsx")).toStdU16String()));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Cell(0, 2).Text, log.Text(0, 2).toStdU16String());
  form->Switch1->setChecked(false);
}

void SaveGui::RunToTheFileThatCannotBeLoaded(TForm1& form, const char* firstName,
                                             const QByteArray& firstBytes, const char* brokenName,
                                             const QByteArray& brokenBytes) {
  const QString in = QDir(Documents()).filePath(QStringLiteral("in"));
  ASSERT_TRUE(QDir().mkpath(in));
  const auto write = [&](const char* name, const QByteArray& bytes) {
    QFile file(QDir(in).filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  const QString first = write(firstName, firstBytes);
  const QString broken = write(brokenName, brokenBytes);
  const QString third = write("third.txt", "The third text.\n");
  form.listoffilestoprocess = {third, broken, first};
  form.addtolistjob = alAddQueuedFiles;
  form.AddtolistTimer->SetEnabled(true);
  Pump(200);
  ASSERT_EQ(form.TMSFNCGrid1->Model().RowCount(), 4);
  form.Switch3->setChecked(true);
  form.Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& shown : Shown().Messages)
      if (shown.Text.startsWith(QStringLiteral("There was a problem loading this file")))
        return true;
    return false;
  }));
  Pump(200);
  EXPECT_EQ(QDir(Category()).entryList(QDir::Files).size(), 1);
}

// After a list row fails to load the preview still shows the text saved before it: a Save says
// so and stores nothing, unless the user has edited the text, and the run's end counts the texts
// really saved.
TEST_F(SaveGui, ASaveAfterAFailedLoadDoesNotStoreTheEarlierTextAgain) {
  const struct {
    const char* Label;
    bool Edited;
    int FilesAfterSave, Counted;
  } cases[] = {{"unchanged", false, 1, 2}, {"edited", true, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    auto form = Ready();
    RunToTheFileThatCannotBeLoaded(*form);
    Shown().Messages.clear();
    if (c.Edited) form->ThePreviewMemoAlt->appendPlainText(QStringLiteral("A line added."));
    form->SpeedButton15->click();
    Pump(300);
    EXPECT_EQ(QDir(Category()).entryList(QDir::Files).size(), c.FilesAfterSave);
    if (!c.Edited) {
      ASSERT_EQ(Shown().Messages.size(), 1u);
      EXPECT_TRUE(
          Shown().Messages[0].Text.startsWith(QStringLiteral("This text was already saved")))
          << Shown().Messages[0].Text.toStdString();
      EXPECT_EQ(form->TMSFNCGrid2->Model().RowCount(), 2) << "no log row";
      // The user goes on with the next item; an edited text's save went on by itself.
      form->SpeedButton16->click();
    }
    ASSERT_TRUE(WaitUntil([&] { return !Shown().Questions.empty(); }));
    EXPECT_TRUE(Shown().Questions[0].startsWith(
        QStringLiteral("%1 corpus text(s) successfully created.").arg(c.Counted)))
        << Shown().Questions[0].toStdString();
    EXPECT_EQ(QDir(Category()).entryList(QDir::Files).size(), c.FilesAfterSave + 1);
    QDir(Corpus()).removeRecursively();
  }
}

// A PDF saved by a list run and then a damaged DOCX: the preview keeps the PDF's text with its
// title and author. A Save stores nothing again; a text the user edited is saved with them.
TEST_F(SaveGui, AfterAFailedLoadThePreviewKeepsItsMetadata) {
  InitializeDocumentReaders();  // as the program's start does
  QFile pdf(QStringLiteral(QUORLIN_FIXTURES "/pdf/plain.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray pdfBytes = pdf.readAll();
  const QString title = QString::fromUtf8(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x80\x93 Test");
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited" : "unchanged");
    auto form = Ready();
    RunToTheFileThatCannotBeLoaded(*form, "first.pdf", pdfBytes, "second.docx",
                                   QByteArray("PK\x03\x04 damaged", 13));
    EXPECT_TRUE(form->TextMetadataMemo->toPlainText().startsWith(title))
        << form->TextMetadataMemo->toPlainText().toStdString();
    EXPECT_EQ(form->ProducerMetadataMemo->toPlainText(), QStringLiteral("Ann Author"));
    Shown().Messages.clear();
    if (edited) form->ThePreviewMemoAlt->appendPlainText(QStringLiteral("A line added."));
    form->SpeedButton15->click();
    Pump(300);
    const TGridModel& log = form->TMSFNCGrid2->Model();
    EXPECT_EQ(QDir(Category()).entryList(QDir::Files).size(), edited ? 2 : 1);
    ASSERT_EQ(log.RowCount(), edited ? 3 : 2);
    EXPECT_TRUE(log.Text(5, log.RowCount() - 1).startsWith(title));
    EXPECT_EQ(log.Text(6, log.RowCount() - 1), QStringLiteral("Ann Author"));
    if (!edited) {
      ASSERT_FALSE(Shown().Messages.empty());
      EXPECT_TRUE(
          Shown().Messages[0].Text.startsWith(QStringLiteral("This text was already saved")))
          << Shown().Messages[0].Text.toStdString();
    }
    form->Switch4->setChecked(false);
    Pump(100);
    QDir(Corpus()).removeRecursively();
  }
}

// A list run switched off while a document is read is paused: the reading ends, its text is saved
// (Auto Save is on) and its row completed, and no other row is taken. Switched on again, the run
// goes on, and its end counts every text it saved, the one saved in the pause too.
TEST_F(SaveGui, TheEndOfARunPausedAndResumedCountsEveryTextItSaved) {
  TStartOptions options;
  options.ReaderCommand = {QUORLIN_MISBEHAVING_READER};
  auto form = Ready(options);
  const QString in = QDir(Documents()).filePath(QStringLiteral("in"));
  ASSERT_TRUE(QDir().mkpath(in));
  for (int i = 1; i <= 4; ++i) {
    QFile file(QDir(in).filePath(QStringLiteral("text%1.docx").arg(i)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("slow 600");
    form->listoffilestoprocess << file.fileName();
  }
  form->addtolistjob = alAddQueuedFiles;
  form->AddtolistTimer->SetEnabled(true);
  Pump(200);
  const TGridModel& list = form->TMSFNCGrid1->Model();
  ASSERT_EQ(list.RowCount(), 5);
  const auto saved = [&] { return QDir(Category()).entryList(QDir::Files).size(); };
  const auto reading = [&] {
    for (int row = 1; row < list.RowCount(); ++row)
      if (list.Busy(4, row)) return true;
    return false;
  };
  const QString end = QStringLiteral("4 corpus text(s) successfully created.");
  const auto ended = [&] {
    for (const auto& shown : Shown().Messages)
      if (shown.Text == end) return true;
    return false;
  };
  form->Switch3->setChecked(true);
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return saved() == 1 && reading(); }, 30000));
  form->Switch4->setChecked(false);
  ASSERT_TRUE(WaitUntil([&] { return saved() == 2; }, 30000));
  Pump(1000);
  EXPECT_EQ(saved(), 2);
  EXPECT_FALSE(reading()) << "the paused run took another row";

  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil(ended, 30000));
  EXPECT_EQ(saved(), 4);
  for (int row = 1; row < list.RowCount(); ++row) EXPECT_EQ(list.FontColor(4, row), 0u) << row;
}

// A list run over books that each lack a chapter, then a good text, with Auto Save on: each book's
// text is saved as it was read, its box names the file, and its row keeps why in its comment
// after the run, in the words of the converter's report line.
TEST_F(SaveGui, ABookReadInPartIsNamedAndItsRowMarked) {
  auto form = Ready();
  const QString in = QDir(Documents()).filePath(QStringLiteral("in"));
  ASSERT_TRUE(QDir().mkpath(in));
  // The spine names a chapter that the book does not hold.
  const auto book = [&](const char* name, const char* kept) {
    auto zip = TZipWriter::ToMemory();
    const auto add = [&](const char16_t* part, const std::string& text) {
      zip->Add(part, std::vector<uint8_t>(text.begin(), text.end()), TZipCompression::Deflated);
    };
    add(u"META-INF/container.xml",
        "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>");
    add(u"content.opf",
        "<package><manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>");
    add(u"a.xhtml", std::string("<html><body><p>") + kept + "</p></body></html>");
    const std::vector<uint8_t> bytes = zip->Close();
    QFile file(QDir(in).filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return file.fileName();
  };
  const QString first = book("first.epub", "The kept chapter of the first book");
  const QString second = book("second.epub", "The kept chapter of the second book");
  QFile good(QDir(in).filePath(QStringLiteral("third.txt")));
  ASSERT_TRUE(good.open(QIODevice::WriteOnly));
  good.write("The third text.\n");
  good.close();
  // The newest entry stands on top: the books are read first.
  form->listoffilestoprocess = {good.fileName(), second, first};
  form->addtolistjob = alAddQueuedFiles;
  form->AddtolistTimer->SetEnabled(true);
  Pump(200);
  const TGridModel& list = form->TMSFNCGrid1->Model();
  ASSERT_EQ(list.RowCount(), 4);
  const QString end = QStringLiteral("3 corpus text(s) successfully created.");
  form->Switch3->setChecked(true);
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil(
      [&] { return !Shown().Messages.empty() && Shown().Messages.back().Text == end; }, 30000));

  QStringList told;
  for (const auto& shown : Shown().Messages) told << shown.Text;
  EXPECT_EQ(told, (QStringList{first + QStringLiteral(": 1 chapter(s) could not be read"),
                               second + QStringLiteral(": 1 chapter(s) could not be read"), end}));
  EXPECT_FALSE(Shown().Messages[0].Modal);
  EXPECT_FALSE(Shown().Messages[1].Modal);
  const struct {
    QString Path, Comment;
  } rows[] = {{first, "partial: 1 chapter(s) could not be read"},
              {second, "partial: 1 chapter(s) could not be read"},
              {good.fileName(), ""}};
  for (int row = 1; row <= 3; ++row) {
    const auto& c = rows[row - 1];
    SCOPED_TRACE(c.Path.toStdString());
    EXPECT_EQ(list.Comment(0, row), c.Path);
    EXPECT_EQ(list.Comment(4, row), c.Comment);
    EXPECT_EQ(list.FontColor(4, row), 0u) << "the row is completed";
    EXPECT_FALSE(list.Text(4, row).isEmpty());
  }
  // The text read is saved as any other.
  const QStringList saved = QDir(Category()).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(saved, (QStringList{"first.TXT", "second.TXT", "third.TXT"}));
  EXPECT_TRUE(QString::fromUtf8(FileBytes(QDir(Category()).filePath("first.TXT")))
                  .contains("The kept chapter of the first book"));
  EXPECT_TRUE(QString::fromUtf8(FileBytes(QDir(Category()).filePath("second.TXT")))
                  .contains("The kept chapter of the second book"));
}

// The load and save times of the log are written alike, as the list writes its start times.
TEST_F(SaveGui, LoadAndSaveTimesOfTheLogHaveOneFormat) {
  auto form = Ready();
  int64_t now = 1765645200;  // 2025-12-13 17:00:00 UTC
  form->SetClock(std::make_unique<TFakeClock>(&now));
  RunToTheFileThatCannotBeLoaded(*form);
  const TGridModel& log = form->TMSFNCGrid2->Model();
  ASSERT_EQ(log.RowCount(), 2);
  EXPECT_EQ(log.Text(9, 1), QStringLiteral("2025-12-13 18:00:00 +01:00"));
  EXPECT_EQ(log.Text(10, 1), QStringLiteral("2025-12-13 18:00:00 +01:00"));
  EXPECT_EQ(form->SaveLogMemo1->toPlainText(),
            QStringLiteral("2025-12-13 18:00:00 +01:00 - first"));
}

// A save refused for want of a corpus goes on with "Continue" once the user has made one and a
// category: the preview comes back, the request is carried out, and the output settings no
// longer say that the text was not saved.
TEST_F(SaveGui, ContinueCarriesOutTheRefusedRequest) {
  const struct {
    const char* Label;
    bool AutoSave;
    int Pending;
    int Files;
  } cases[] = {{"save now", false, sfSaveNowRequested, 1},
               {"automatic saving", true, sfAutoSaveRequested, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    QDir(QDir(Documents()).filePath(QStringLiteral("Quorlin"))).removeRecursively();
    auto form = Start();
    form->BrowserCheckTimer->SetEnabled(false);
    form->BrowserCheckTimer->Tag = 0;
    form->EnterReducedMode();
    form->ThePreviewMemoAlt->setPlainText(QStringLiteral("Some text to save"));
    if (c.AutoSave) form->Switch3->click();
    else form->SpeedButton15->click();
    ASSERT_TRUE(WaitUntil([&] { return form->UseTheseSettingsLayout->isVisible(); }));
    EXPECT_EQ(form->UseTheseSettingsSpeedButton->Tag, c.Pending);

    form->Edit4->setText(QStringLiteral("c"));
    form->SpeedButton26->click();
    Pump(100);
    form->Edit2->setText(QStringLiteral("cat"));
    form->SpeedButton27->click();
    Pump(100);
    ASSERT_TRUE(form->readytosave());
    Shown().Messages.clear();
    form->UseTheseSettingsSpeedButton->click();
    Pump(400);
    EXPECT_TRUE(form->SpeedButton5->isChecked());
    EXPECT_EQ(form->OutTabControl->currentWidget(), form->TabItem14);
    EXPECT_EQ(form->Switch3->isChecked(), c.AutoSave);
    EXPECT_EQ(QDir(Category()).entryList(QDir::Files).size(), c.Files);
    EXPECT_EQ(Shown().Messages.size(), static_cast<size_t>(c.Files));

    form->SpeedButton6->click();
    Pump(100);
    EXPECT_EQ(form->OutTabControl->currentWidget(), form->TabItem15);
    EXPECT_FALSE(form->UseTheseSettingsLayout->isVisible());
    form->Switch3->setChecked(false);
  }
}

TEST_F(SaveGui, FailuresStopTheBatchAndLeaveTheRowStarted) {
  struct TCase {
    const char* Label;
    std::function<void(TForm1&)> Arrange;
    const char* MessageStart;
    int FilesLeft;
  };
  const TCase cases[] = {
      // Files may not grow past one byte until the save is over: the write itself fails.
      {"write failure",
       [](TForm1&) {
         ::signal(SIGXFSZ, SIG_IGN);
         rlimit limit{};
         ::getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = 1;
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       "Unable to write ", 0},
      {"no output kind",
       [](TForm1& f) { f.Options().SetChecked(QStringLiteral("OutputUTF8RadioButton"), false); },
       "No output format is selected.", 0},
      {"docx without its template",
       [](TForm1& f) {
         f.OutputWordRadioButton->setChecked(true);
         f.emptydocxpath = QStringLiteral("/nonexistent/empty.docx");
       },
       "The docx template \"empty.docx\" was not found", 0},
      {"counter at its maximum", [](TForm1& f) { f.SpinBox1->setValue(100000); },
       "Too many files with the same name.", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    auto form = Ready();
    c.Arrange(*form);
    StartListRow(*form, QStringLiteral("/data/item.txt"));
    form->ThePreviewMemoAlt->setPlainText(QStringLiteral("Some text to save"));
    Save(*form, dsBatch);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ASSERT_EQ(Shown().Messages.size(), 1u);
    EXPECT_TRUE(Shown().Messages[0].Text.startsWith(QString::fromUtf8(c.MessageStart)))
        << Shown().Messages[0].Text.toStdString();
    EXPECT_TRUE(form->LastErrorMessage.isEmpty()) << "nothing escaped the handler";
    EXPECT_EQ(QDir(Category()).entryList(QDir::Files | QDir::Hidden).size(), c.FilesLeft);
    EXPECT_FALSE(form->FileOpenTimer->Enabled()) << "the batch stops";
    EXPECT_EQ(form->TMSFNCGrid1->Model().FontColor(4, 1), kStarted);
    EXPECT_EQ(form->TMSFNCGrid2->Model().RowCount(), 1) << "no log row";
    EXPECT_EQ(form->allcharcounter, 0);
  }
}

TEST_F(SaveGui, ASaveWithoutACategoryIsHandedToTheOutputSettings) {
  auto form = Ready();
  form->SelectCategoryListBox->setCurrentRow(-1);
  form->ThePreviewMemoAlt->setPlainText(QStringLiteral("Some text to save"));
  Save(*form, dsSingle);
  Pump(400);
  EXPECT_TRUE(QDir(Category()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(form->UseTheseSettingsSpeedButton->Tag, sfSaveBlocked);
  EXPECT_EQ(form->OutTabControl->currentWidget(), form->TabItem15);
}

TEST_F(SaveGui, AutoSaveLocksTheCategoryChoiceOnlyWhenItCanSave) {
  auto form = Ready();
  form->Switch3->setChecked(true);
  EXPECT_FALSE(form->Layout15->isEnabled());
  form->Switch3->setChecked(false);
  EXPECT_TRUE(form->Layout15->isEnabled());
  form->SelectCategoryListBox->setCurrentRow(-1);
  form->Switch3->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return !form->Switch3->isChecked(); }));
  EXPECT_TRUE(form->Layout15->isEnabled());
  EXPECT_EQ(form->UseTheseSettingsSpeedButton->Tag, sfAutoSaveRequested);
  // Nothing was to be saved yet, so nothing is said to be unsaved.
  ASSERT_TRUE(WaitUntil([&] { return !form->UseTheseSettingsReasonLabel->text().isEmpty(); }));
  EXPECT_EQ(form->UseTheseSettingsReasonLabel->text(),
            "Auto Save needs a place to save texts: select or create a category first.");
}

// While automatic saving is on, the greyed name fields say why; off again, they ask for a name.
TEST_F(SaveGui, GreyedNameFieldsSayWhy) {
  auto form = Ready();
  const QString corpusHint = form->Edit4->toolTip(), categoryHint = form->Edit2->toolTip();
  form->Switch3->setChecked(true);
  ASSERT_FALSE(form->Layout15->isEnabled());
  EXPECT_EQ(form->Edit4->toolTip(), "Switch Auto Save off to create or choose another corpus.");
  EXPECT_EQ(form->Edit2->toolTip(), "Switch Auto Save off to create or choose another category.");
  EXPECT_EQ(form->Edit4->placeholderText(), form->Edit4->toolTip());
  form->Switch3->setChecked(false);
  EXPECT_EQ(form->Edit4->toolTip(), corpusHint);
  EXPECT_EQ(form->Edit2->toolTip(), categoryHint);
  EXPECT_EQ(form->Edit2->placeholderText(), categoryHint);
}

// The log's counts are shown whole with the digit groups of the user's locale, and stay numbers
// in the workbook.
TEST_F(SaveGui, LogCountsShowDigitGroupsAndStayNumbers) {
  auto form = Ready();
  TGridModel& log = form->TMSFNCGrid2->Model();
  const int row = log.AddRow();
  log.SetText(7, row, "1234567");
  log.SetText(8, row, "987");
  const auto* delegate = qobject_cast<const TListCellDelegate*>(form->TMSFNCGrid2->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  struct TCase {
    QLocale Locale;
    const char* Characters;
  };
  const TCase cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "1,234,567"},
                         {QLocale(QLocale::German, QLocale::Germany), "1.234.567"}};
  const QLocale before;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale.name().toStdString());
    QLocale::setDefault(c.Locale);
    EXPECT_EQ(delegate->DisplayText(log.index(row, 7)), c.Characters);
    EXPECT_EQ(delegate->DisplayText(log.index(row, 8)), "987");
    EXPECT_EQ(log.data(log.index(row, 7), Qt::EditRole).toString(), "1234567");
  }
  QLocale::setDefault(before);
  const TSheet sheet = LogWorkbookSheets(log)[0];
  EXPECT_EQ(sheet.Cell(7, row).Kind, TSheetCellKind::Number);
  EXPECT_EQ(sheet.Cell(7, row).Number, 1234567);
  // The column titles fit their columns at the widths the grids start with.
  for (TGrid* grid : {form->TMSFNCGrid1, form->TMSFNCGrid2}) {
    const int producer = grid == form->TMSFNCGrid1 ? 3 : 6;
    ASSERT_EQ(grid->Model().Text(producer, 0), "Producer Metadata");
    EXPECT_GE(grid->horizontalHeader()->sectionSize(producer),
              grid->horizontalHeader()->sectionSizeHint(producer));
  }
}

// The counts in the save's messages and the running counts follow the locale's digit groups, as
// the log's count columns do.
TEST_F(SaveGui, RunningCountsInMessagesFollowTheLocale) {
  const struct {
    QLocale Locale;
    const char* Characters;
    const char* Words;
  } cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "278,006", "41,001"},
               {QLocale(QLocale::German, QLocale::Germany), "278.006", "41.001"}};
  const QLocale before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Locale.name().toStdString());
    QLocale::setDefault(c.Locale);
    auto form = Ready();
    form->allcharcounter = 278000;
    form->allwordcounter = 41000;
    form->ThePreviewMemoAlt->setPlainText("abc def");
    Save(*form, dsSingle);
    ASSERT_EQ(Shown().Messages.size(), 1u);
    EXPECT_EQ(Shown().Messages[0].Text,
              QStringLiteral("Corpus Text Successfully Created.\n\nNew approximate running totals "
                             "are %1 characters; %2 spaced words.")
                  .arg(c.Characters, c.Words));
    EXPECT_EQ(form->Label5->text(),
              QStringLiteral("Running counts: %1 characters; approx. %2 words")
                  .arg(c.Characters, c.Words));
    QDir(Corpus()).removeRecursively();
  }
  QLocale::setDefault(before);
}

// Closing the window with list rows that no list workbook holds asks whether to save the list
// first: Save writes it and closes, Don't save closes, Cancel (or a save that does not happen)
// keeps the window open. Rows saved or loaded count as kept.
TEST_F(SaveGui, ClosingAsksToSaveAListWithUnsavedRows) {
  struct TCase {
    const char* Name;
    int Added;        // rows added to the list
    bool SavedFirst;  // the list saved after the first row
    bool Loaded;      // the list then loaded from that workbook
    std::vector<TSaveAnswer> Answers;
    const char* SaveAs;  // the save dialog's answer, "" cancelled
    const char* Question;
    bool Closed;
  };
  const char* const two = "The list has 2 rows that are not saved. Save the list before closing?";
  const TCase cases[] = {
      {"empty list", 0, false, false, {}, "", "", true},
      {"don't save", 2, false, false, {TSaveAnswer::DontSave}, "", two, true},
      {"cancel", 2, false, false, {TSaveAnswer::Cancel}, "", two, false},
      {"save", 2, false, false, {TSaveAnswer::Save}, "closing", two, true},
      {"save cancelled", 2, false, false, {TSaveAnswer::Save}, "", two, false},
      {"one row since the save",
       2,
       true,
       false,
       {TSaveAnswer::Cancel},
       "",
       "The list has 1 row that is not saved. Save the list before closing?",
       false},
      {"loaded", 2, true, true, {}, "", "", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = Ready();
    TGridModel& list = form->TMSFNCGrid1->Model();
    const QString saved = QDir(Documents()).filePath("saved.xlsx");
    for (int i = 0; i < c.Added; ++i) {
      list.SetText(0, list.AddRow(), QStringLiteral("row %1").arg(i));
      if (i == 0 && c.SavedFirst) {
        Shown().SaveNames = {saved};
        RunCommand(*form, cmdSaveListWorkbook);
        ASSERT_TRUE(QFileInfo(saved).isFile());
      }
    }
    if (c.Loaded) {
      form->resetgrid(1);
      ASSERT_TRUE(form->tryimportsheetdata(saved, false));
      ASSERT_EQ(list.RowCount(), 2);
    }
    Shown().Questions.clear();
    Shown().SaveAnswers = {c.Answers.begin(), c.Answers.end()};
    if (*c.SaveAs) Shown().SaveNames = {QDir(Documents()).filePath(c.SaveAs)};
    EXPECT_EQ(form->close(), c.Closed);
    EXPECT_EQ(Shown().Questions,
              *c.Question ? std::vector<QString>{c.Question} : std::vector<QString>{});
    EXPECT_EQ(QFileInfo::exists(QDir(Documents()).filePath("closing.xlsx")), *c.SaveAs != 0);
    QFile::remove(QDir(Documents()).filePath("closing.xlsx"));
    QFile::remove(saved);
  }
}

// The question on closing never comes while a save is written: a close asked for from the
// save's own message, or while a save is due, waits for the save's end; a save due while the
// question (or the list save it leads to) is open waits and goes on when the window stays open.
TEST_F(SaveGui, TheCloseQuestionNeverComesWhileASaveRuns) {
  auto form = Ready();
  TGridModel& list = form->TMSFNCGrid1->Model();
  list.SetText(0, list.AddRow(), QStringLiteral("row"));
  const QString question = "The list has 1 row that is not saved. Save the list before closing?";
  size_t questionsDuringSave = 99;
  bool closeAsked = false;
  Shown().OnMessage = [&] {
    if (std::exchange(closeAsked, true)) return;
    EXPECT_FALSE(form->close()) << "not while the save runs";
    questionsDuringSave = Shown().Questions.size();
  };
  Shown().SaveAnswers = {TSaveAnswer::Cancel};
  form->ThePreviewMemoAlt->setPlainText("first text");
  Save(*form, dsSingle);
  EXPECT_EQ(questionsDuringSave, 0u);
  EXPECT_EQ(Shown().Questions, std::vector<QString>{question}) << "asked once the save has ended";
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(QDir(Category()).entryList(QDir::Files).size(), 1);

  // A save due while the question, or the list save that Save leads to, is open writes nothing
  // until the window stays open.
  Shown().OnMessage = nullptr;
  const auto written = [&] { return QDir(Category()).entryList(QDir::Files).size(); };
  struct TCase {
    const char* Name;
    TSaveAnswer Answer;  // Save: the list save dialog is then cancelled
    std::function<void()> TScriptedDialogs::*Open;
  };
  const TCase cases[] = {
      {"question", TSaveAnswer::Cancel, &TScriptedDialogs::OnAskToSave},
      {"list save dialog", TSaveAnswer::Save, &TScriptedDialogs::OnSaveDialog},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const qsizetype before = written();
    qsizetype writtenMeanwhile = -1;
    Shown().*c.Open = [&] {
      form->ThePreviewMemoAlt->setPlainText(QStringLiteral("text under the %1").arg(c.Name));
      form->DoSaveTimer1->Tag = dsSingle;
      form->DoSaveTimer1->SetEnabled(true);
      Pump(300);
      writtenMeanwhile = written();
    };
    Shown().SaveAnswers = {c.Answer};
    EXPECT_FALSE(form->close());
    EXPECT_EQ(writtenMeanwhile, before);
    Shown().*c.Open = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return written() == before + 1; }));
  }

  // A close asked for while a save is due waits for it: the text is written, then the question
  // comes.
  Shown().Questions.clear();
  Shown().SaveAnswers = {TSaveAnswer::Cancel};
  const qsizetype beforeDue = written();
  form->ThePreviewMemoAlt->setPlainText("a text due");
  form->DoSaveTimer1->Tag = dsSingle;
  form->DoSaveTimer1->SetEnabled(true);
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(Shown().Questions.empty());
  ASSERT_TRUE(WaitUntil([&] { return !Shown().Questions.empty(); }));
  EXPECT_EQ(written(), beforeDue + 1);
  EXPECT_EQ(Shown().Questions, std::vector<QString>{question});
  EXPECT_TRUE(form->isVisible());
}

// A save writes the text and the settings it started with, whatever the window does while the
// files are written; a save due meanwhile waits for it, and so does a close, which comes once
// both saves are written and logged.
TEST_F(SaveGui, ASaveWritesWhatItStartedWithAndACloseWaitsForIt) {
  auto form = Ready();
  form->previewItem.FileName = QStringLiteral("first");
  form->ThePreviewMemoAlt->setPlainText(QStringLiteral("The first text."));
  form->DoSaveTimer1->Tag = dsSingle;
  form->DoSaveTimer1Timer();
  // Before the files are written: another text of another name, in another output format, due
  // to be saved, and the window asked to close.
  form->previewItem.FileName = QStringLiteral("second");
  form->ThePreviewMemoAlt->setPlainText(QStringLiteral("The second text."));
  form->OutputXMLRadioButton->setChecked(true);
  form->DoSaveTimer1->SetEnabled(true);
  EXPECT_FALSE(form->close());
  ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
  EXPECT_EQ(QDir(Category()).entryList(QDir::Files, QDir::Name),
            QStringList({"first.TXT", "second.XML"}));
  EXPECT_EQ(FileBytes(QDir(Category()).filePath("first.TXT")), "\xEF\xBB\xBFThe first text.");
  EXPECT_TRUE(FileBytes(QDir(Category()).filePath("second.XML")).contains("The second text."));
  const auto sheets = ReadWorkbookFile(std::filesystem::path(
      QDir(Corpus()).filePath(QStringLiteral("QuorlinLog.xlsx")).toStdU16String()));
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].Rows.size(), 3u);
  for (int row : {1, 2}) {
    const UString name = row == 1 ? u"first" : u"second";
    EXPECT_EQ(sheets[0].Cell(0, row).Text, name);
    EXPECT_EQ(sheets[0].Cell(4, row).Text, name + (row == 1 ? u".TXT" : u".XML"));
  }
  ASSERT_EQ(Shown().Messages.size(), 2u);
  EXPECT_TRUE(Shown().Messages[1].Text.startsWith("Corpus Text Successfully Created."));
}

// The close question open while a list row's document is read, and the reading ending under it:
// whichever answer closes the window, and however far the text has gone when it comes (still to
// be cleaned, or its save due), the text is saved and logged before the window goes; nothing is
// written under the question. Cancel keeps the window and the run goes on, and the close asked
// again closes it. The window is then gone, as at the program's end: its folder and its log agree.
TEST_F(SaveGui, ATextReadUnderTheCloseQuestionIsSavedAndLoggedBeforeTheWindowGoes) {
  struct TCase {
    const char* Name;
    std::vector<TSaveAnswer> Answers;  // to each close question, in turn
    int AnswerAfterMs;                 // from the reading's end to the first answer
  };
  const TCase cases[] = {
      {"don't save, the text still to be cleaned", {TSaveAnswer::DontSave}, 0},
      {"don't save, its save due", {TSaveAnswer::DontSave}, 700},
      {"save", {TSaveAnswer::Save}, 300},
      {"cancel, then don't save", {TSaveAnswer::Cancel, TSaveAnswer::DontSave}, 300},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStartOptions options;
    options.ReaderCommand = {QUORLIN_MISBEHAVING_READER};
    auto form = Ready(options);
    QFile row(QDir(Documents()).filePath(QStringLiteral("row.docx")));
    ASSERT_TRUE(row.open(QIODevice::WriteOnly));
    row.write("slow 1500");
    row.close();
    form->listoffilestoprocess = {row.fileName()};
    form->addtolistjob = alAddQueuedFiles;
    form->AddtolistTimer->SetEnabled(true);
    Pump(200);
    const TGridModel& list = form->TMSFNCGrid1->Model();
    ASSERT_EQ(list.RowCount(), 2);
    const auto written = [&] { return QDir(Category()).entryList(QDir::Files); };
    form->Switch3->setChecked(true);
    form->Switch4->setChecked(true);
    ASSERT_TRUE(WaitUntil([&] { return list.Busy(4, 1); }));

    bool first = true;
    Shown().OnAskToSave = [&] {
      if (!std::exchange(first, false)) return;
      EXPECT_TRUE(WaitUntil([&] { return !list.Busy(4, 1); }, 30000));
      if (c.AnswerAfterMs > 0) Pump(c.AnswerAfterMs);
      EXPECT_TRUE(written().isEmpty()) << "written under the question";
    };
    Shown().SaveAnswers = {c.Answers.begin(), c.Answers.end()};
    const QString listFile = QDir(Documents()).filePath(QStringLiteral("list.xlsx"));
    Shown().SaveNames = {listFile};
    form->close();
    if (c.Answers.front() == TSaveAnswer::Cancel) {
      // The run goes on to its end, and the close asked again closes the window.
      ASSERT_TRUE(WaitUntil(
          [&] {
            return !Shown().Messages.empty() &&
                   Shown().Messages.back().Text == "1 corpus text(s) successfully created.";
          },
          30000));
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(written().size(), 1);
      form->close();
    }
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }, 30000));
    EXPECT_EQ(Shown().Questions.size(), c.Answers.size());
    EXPECT_EQ(QFileInfo::exists(listFile), c.Answers.front() == TSaveAnswer::Save);
    form.reset();
    QThreadPool::globalInstance()->waitForDone();

    const QStringList texts = written();
    EXPECT_EQ(texts.join(u' ').toStdString(), "row.TXT");
    const QString log = QDir(Corpus()).filePath(QStringLiteral("QuorlinLog.xlsx"));
    QStringList logged;
    if (QFileInfo::exists(log))
      for (const TSheet& sheet : ReadWorkbookFile(std::filesystem::path(log.toStdU16String())))
        for (size_t r = 1; r < sheet.Rows.size(); ++r)
          logged << QString::fromStdU16String(sheet.Cell(4, static_cast<int>(r)).Text);
    EXPECT_EQ(logged.join(u' ').toStdString(), texts.join(u' ').toStdString())
        << "the folder and its log disagree";
    QDir(Corpus()).removeRecursively();
    QFile::remove(listFile);
  }
}

// A failed row's message is shown without waiting and the run goes on; the question at the run's
// end waits until that message is answered: never two of the window's message boxes at once.
TEST_F(SaveGui, TheRunsEndQuestionWaitsForTheFailedRowsMessage) {
  TStartOptions options;
  options.ReaderCommand = {QUORLIN_MISBEHAVING_READER};
  auto form = Ready(options);
  form->SetDialogs(std::make_unique<TQtDialogs>(form.get()));
  const auto file = [&](const char* name, const QByteArray& does) {
    QFile out(QDir(Documents()).filePath(QLatin1String(name)));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(does);
    return out.fileName();
  };
  // The newest entry stands on top: the run meets the failing row first.
  form->listoffilestoprocess = {file("good.docx", "lines 2"), file("failing.docx", "crash")};
  form->addtolistjob = alAddQueuedFiles;
  form->AddtolistTimer->SetEnabled(true);
  Pump(200);
  ASSERT_EQ(form->TMSFNCGrid1->Model().RowCount(), 3);

  // The boxes are watched, and answered, from a timer: a box the window waits for holds the
  // test's own loop.
  std::vector<QString> shown;  // each box's text as it first stands
  std::set<QMessageBox*> seen;
  size_t most = 0;
  bool done = false;
  QElapsedTimer sinceRunEnd;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    std::vector<QMessageBox*> standing;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
        standing.push_back(box);
    most = std::max(most, standing.size());
    for (QMessageBox* box : standing)
      if (seen.insert(box).second) shown.push_back(box->text());
    if (form->Switch4->isChecked()) return;
    if (!sinceRunEnd.isValid()) sinceRunEnd.start();
    for (QMessageBox* box : standing) {
      if (box->text().contains(QStringLiteral("skipped item"))) {
        box->button(QMessageBox::No)->click();
        done = true;
      } else if (sinceRunEnd.elapsed() > 500) {
        // The run's end has come, and its question still waits: the message is answered.
        box->button(QMessageBox::Ok)->click();
      }
    }
  });
  form->Switch3->setChecked(true);
  form->Switch4->setChecked(true);
  watch.start(10);
  ASSERT_TRUE(WaitUntil([&] { return done; }, 60000));
  watch.stop();
  EXPECT_EQ(QDir(Category()).entryList(QDir::Files).size(), 1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("There was a problem loading this file")))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[1].startsWith(QStringLiteral("1 corpus text(s) successfully created.")))
      << shown[1].toStdString();
  EXPECT_EQ(most, 1u) << "two message boxes stood at once";
}

TEST_F(SaveGui, AWholeEbookIsSavedOneFilePerChapter) {
  auto form = Ready();
  form->UseGutenbergCheckBox8Tag = 1;  // the ebook terms were accepted in this run
  for (const char* name : {"UseGutenbergCheckBox8", "CheckBox9", "RadioButtonreplacingCheckBox10"})
    form->Options().SetChecked(QString::fromLatin1(name), true);
  ASSERT_TRUE(WaitUntil([&] {
    return !form->CheckGutenbergandWebbrowsersettingsTimer1->Enabled() &&
           form->CleaningRun().ActiveRuns() == 0;
  }));
  const QByteArray book =
      FileBytes(QStringLiteral(QUORLIN_FIXTURES "/cleaning/books/alice_en.txt"));
  ASSERT_FALSE(book.isEmpty());
  form->InfileCacheMemo.SetText(DecodeWithByteOrderMark(
      std::span(reinterpret_cast<const uint8_t*>(book.data()), static_cast<size_t>(book.size()))));
  form->loadedItem.FileName = QStringLiteral("alice");
  form->Switch3->setChecked(true);  // saved as soon as it is cleaned
  form->AutoProcess1Timer1->Tag = apFile;
  form->AutoProcess1Timer1->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return !Shown().Messages.empty(); }, 60000));
  EXPECT_EQ(form->CleaningRun().Publications(), 1);

  QString preview = form->ThePreviewMemoAlt->document()->toRawText();
  preview.replace(QChar::ParagraphSeparator, u'\n');
  const TTextLines lines(preview.toStdU16String());
  const UString marker = form->newchapterstring.toStdU16String();
  std::vector<TTextLines> chapters(1);
  for (const UString& line : lines.Lines()) {
    if (line == marker) chapters.emplace_back();
    else chapters.back().Add(line);
  }
  // The chapter step puts a marker before the first chapter; what stands before it is blank
  // and too short to be saved.
  ASSERT_EQ(chapters.size(), 13u);
  EXPECT_TRUE(Trim(chapters[0].Text()).empty());
  const QStringList files = QDir(Category()).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 12) << files.join(' ').toStdString();
  UString joined;
  for (int i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i], QStringLiteral("alice_001_%1.TXT").arg(i + 1, 3, 10, QLatin1Char('0')));
    const QByteArray bytes = FileBytes(QDir(Category()).filePath(files[i]));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const UString part = Utf8ToUtf16(std::string_view(bytes.constData() + 3, bytes.size() - 3));
    EXPECT_TRUE(part == chapters[static_cast<size_t>(i) + 1].Text()) << i;
    EXPECT_NE(part.find(u"CHAPTER "), UString::npos) << i;
    joined += (i ? u"\r\n" + marker + u"\r\n" : UString()) + part;
  }
  const UString text = lines.Text();
  const size_t first = text.find(marker + u"\r\n");
  ASSERT_NE(first, UString::npos);
  EXPECT_TRUE(joined == text.substr(first + marker.size() + 2))
      << "the chapters make up the previewed text";
  EXPECT_EQ(Shown().Messages.back().Text.left(36),
            QStringLiteral("12 Corpus Texts Successfully Created"));
  EXPECT_EQ(form->TMSFNCGrid2->Model().RowCount(), 13);
}

}  // namespace save_gui
