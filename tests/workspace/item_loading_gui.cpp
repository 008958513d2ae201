// The window loading a chosen list row (read in a reader worker): the intake buffer, the names
// saving uses, the counters, the hand-over to the cleaning and the failure message.
#include <signal.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <thread>

#include "GuiTestSupport.h"
#include "corpus/ListRules.h"
#include "docconv/base/ReaderMarkup.h"
#include "readers/DocumentReaders.h"
#include "tests/NotDocumentFiles.h"
#include "tests/docconv/package_builder.h"
#include "tests/worker/StuckShare.h"
#include "workspace/Commands.h"

namespace item_loading_gui {

namespace {

class ItemLoadingGui : public WorkspaceGui {
 protected:
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(Documents()).filePath(name);
    QDir().mkpath(Documents());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  static int AddListRow(TForm1& form, const QString& text, const QString& comment) {
    TGridModel& model = form.TMSFNCGrid1->Model();
    const int row = model.AddRow();
    model.SetText(0, row, text);
    model.SetComment(0, row, comment);
    return row;
  }
  // The window reading through the tests' misbehaving worker under `limits`. The start-up's
  // browser check, whose message would come in the middle of a long run, is over.
  std::unique_ptr<TForm1> MakeMisbehavingForm(const TReadingLimits& limits) {
    TStartOptions options;
    options.ForceReducedMode = true;
    options.ReaderCommand = {QUORLIN_MISBEHAVING_READER};
    options.ReaderLimits = limits;
    auto form = MakeForm(options);
    form->BrowserCheckTimer->SetEnabled(false);
    form->BrowserCheckTimer->Tag = 0;
    form->EnterReducedMode();
    Shown().Messages.clear();
    return form;
  }
  // An RTF file of some 20 MB whose properties name its title and author ("Large book N",
  // "Writer N") before its text.
  QString WriteLargeRtf(const QString& name, int number) {
    const QByteArray n = QByteArray::number(number);
    QByteArray rtf =
        "{\\rtf1\\ansi{\\info{\\title Large book " + n + "}{\\author Writer " + n + "}}\n";
    const QByteArray paragraph =
        "\\pard The text of a long book goes on, paragraph after paragraph, page after page.\\par\n";
    rtf.reserve((20 << 20) + paragraph.size() + 1);
    while (rtf.size() < (20 << 20)) rtf += paragraph;
    rtf += "}";
    return WriteFile(name, rtf);
  }
  // The files taken into the list as the intake timer takes them, at once.
  static void AddAtOnce(TForm1& form, const QStringList& files) {
    form.listoffilestoprocess = files;
    form.addtolistjob = alAddQueuedFiles;
    form.AddtolistTimer->OnTimer();
  }
  // Loads the row as the list's choice does, and waits while its document is read.
  static void Load(TForm1& form, int row) {
    form.LoadChosenListRow(row);
    ASSERT_TRUE(WaitUntil([&] { return !form.TMSFNCGrid1->Model().Busy(4, row); }, 60000));
  }
  // The files put on the list as the intake puts them: the last one on top.
  static void Queue(TForm1& form, const QStringList& files) {
    form.listoffilestoprocess = files;
    form.addtolistjob = alAddQueuedFiles;
    form.AddtolistTimer->SetEnabled(true);
    Pump(150);
  }
};

TEST_F(ItemLoadingGui, LoadedFilesGoToTheCleaningAndFailuresToTheUser) {
  auto form = MakeForm();
  const QString good = WriteFile(QStringLiteral("good.txt"), "caf\xC3\xA9\nsecond");
  const QString bad = WriteFile(QStringLiteral("bad.txt"), "caf\xE9");
  form->listoffilestoprocess = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  form->FileOpenTimer->Tag = 4;
  form->SpinBox1->setValue(7);
  form->SpinBox2->setValue(3);

  Load(*form, AddListRow(*form, good, good));
  EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"café", u"second"}));
  EXPECT_EQ(form->lastfilename, QStringLiteral("good"));
  EXPECT_TRUE(form->lasturl.isEmpty());
  EXPECT_EQ(form->AutoProcess1Timer1->Tag, apFile);
  EXPECT_TRUE(form->AutoProcess1Timer1->Enabled());
  EXPECT_EQ(form->FileOpenTimer->Tag, 5);
  EXPECT_EQ(form->SpinBox1->value(), 1);
  EXPECT_EQ(form->SpinBox2->value(), 1);
  EXPECT_TRUE(Shown().Messages.empty());
  form->AutoProcess1Timer1->SetEnabled(false);

  // "Rename files" keeps the file counter; an undecodable file keeps the buffer and stops here.
  form->CheckBox25->setChecked(true);
  form->SpinBox1->setValue(7);
  form->InfileencodingUTF8RadioButton->setChecked(true);
  Load(*form, AddListRow(*form, bad, bad));
  ASSERT_EQ(Shown().Messages.size(), 1u);
  // The reader's own reason stands on a line of its own under the message.
  EXPECT_EQ(Shown().Messages[0].Text,
            QStringLiteral("There was a problem loading this file:\n\r") + bad +
                QStringLiteral("\n\nTip: Check file encoding settings\nNo mapping for the Unicode "
                               "character exists in the target multi-byte code page."));
  EXPECT_TRUE(Shown().Messages[0].Modal);
  EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"café", u"second"}));
  EXPECT_EQ(form->lastfilename, QStringLiteral("bad"));
  EXPECT_FALSE(form->AutoProcess1Timer1->Enabled());
  EXPECT_EQ(form->FileOpenTimer->Tag, 3);
  EXPECT_TRUE(form->AniIndicator1->text().isEmpty());
  EXPECT_EQ(form->SpinBox1->value(), 7);
}

// A document a reader could read only in part: its text goes on to the cleaning like any other,
// and what was not read is told, naming the file, without holding up a list run and noted in its
// row, whatever ended the reading: the reader's own notice, or its worker stopped past a limit or
// ended after some lines.
TEST_F(ItemLoadingGui, ADocumentReadInPartIsCleanedAndTheUserTold) {
  TStartOptions options;
  options.ForceReducedMode = true;
  options.ReaderCommand = {QUORLIN_MISBEHAVING_READER};
  options.ReaderLimits.CpuMillis = 400;
  options.ReaderLimits.DeadlineMillis = 5000;
  const struct {
    const char* Does;
    QString Told;
  } cases[] = {
      {"notice 1", QString::fromStdU16String(UString(reader_markup::kOutputBudgetNotice))},
      {"spin 1", QString::fromStdU16String(UString(reader_markup::kWorkMeterNotice))},
      {"die 1", QStringLiteral("its reader stopped (exit status 7): the rest was not read")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Does);
    auto form = MakeForm(options);
    const QString path = WriteFile(QStringLiteral("large.docx"), c.Does);
    Load(*form, AddListRow(*form, path, path));
    EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"line 1"}));
    EXPECT_EQ(form->AutoProcess1Timer1->Tag, apFile);
    EXPECT_TRUE(form->AutoProcess1Timer1->Enabled());
    ASSERT_EQ(Shown().Messages.size(), 1u);
    EXPECT_EQ(Shown().Messages[0].Text, path + QStringLiteral(": ") + c.Told);
    EXPECT_FALSE(Shown().Messages[0].Modal);
    // The row keeps it, in the words of the converter's report line.
    EXPECT_EQ(form->TMSFNCGrid1->Model().Comment(4, 1), QStringLiteral("partial: ") + c.Told);
    form->AutoProcess1Timer1->SetEnabled(false);
  }
}

// The window reads its documents in reader workers. In a list run each row whose worker stopped
// (it crashed, ran past a limit or answered what cannot be read) is marked skipped and its message
// told without waiting; the run takes the next row, read by a worker started afresh, and the good
// document after them all loads.
TEST_F(ItemLoadingGui, AListRunPassesOverEachRowWhoseReaderStopped) {
  TReadingLimits limits;
  limits.CpuMillis = 400;
  limits.MemoryBytes = int64_t{128} << 20;
  limits.DeadlineMillis = 5000;
  const struct {
    const char* Name;
    const char* Does;
    const char* Reason;
  } stopped[] = {
      {"crash", "crash", "its reader stopped (SIGILL)"},
      {"spin", "spin 0", "it needs more work than its size allows"},
      {"allocate", "allocate 0", "it needs more work than its size allows"},
      {"sleep", "sleep 0", "its reader did not answer in time"},
      {"die", "die 0", "its reader stopped (exit status 7)"},
      {"garbage", "garbage", "its reader stopped (it sent what cannot be read)"},
  };
  auto form = MakeMisbehavingForm(limits);
  // The newest entry stands on top: the run meets the stopped rows first, the good one last.
  form->listoffilestoprocess = {WriteFile(QStringLiteral("good.docx"), "lines 2")};
  for (const auto& c : stopped)
    form->listoffilestoprocess << WriteFile(QLatin1String(c.Name) + QStringLiteral(".docx"),
                                            c.Does);
  form->addtolistjob = alAddQueuedFiles;
  form->AddtolistTimer->SetEnabled(true);
  Pump(150);
  const TGridModel& list = form->TMSFNCGrid1->Model();
  ASSERT_EQ(list.RowCount(), int(std::size(stopped)) + 2);
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return form->lastfilename == QStringLiteral("good"); }, 60000));
  form->AutoProcess1Timer1->SetEnabled(false);
  EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"line 1", u"line 2"}));

  ASSERT_EQ(Shown().Messages.size(), std::size(stopped));
  for (size_t i = 0; i < std::size(stopped); ++i) {
    const auto& c = stopped[std::size(stopped) - 1 - i];
    SCOPED_TRACE(c.Name);
    const QString path =
        QDir(Documents()).filePath(QLatin1String(c.Name) + QStringLiteral(".docx"));
    EXPECT_EQ(list.Comment(0, int(i) + 1), path);
    EXPECT_EQ(list.FontColor(4, int(i) + 1), kSkippedColor);
    EXPECT_EQ(Shown().Messages[i].Text,
              QStringLiteral("There was a problem loading this file:\n\r") + path +
                  QStringLiteral("\nThe document could not be read: ") + QLatin1String(c.Reason));
    EXPECT_FALSE(Shown().Messages[i].Modal);
  }
  EXPECT_NE(list.FontColor(4, int(std::size(stopped)) + 1), kSkippedColor);
  form->Switch4->setChecked(false);
}

// A worker that stops answering, using no processor time, ends its row within the stall bound
// (far below the deadline) with its reason, told without waiting, and the run takes the next row.
// Meanwhile the window's event loop runs on and the row shows the busy mark.
TEST_F(ItemLoadingGui, AStalledReadingEndsItsRowAndTheRunGoesOn) {
  constexpr int kStallMillis = 1500;
  TReadingLimits limits;
  limits.StallMillis = kStallMillis;
  limits.DeadlineMillis = 120000;
  auto form = MakeMisbehavingForm(limits);
  const QString stalled = WriteFile(QStringLiteral("stalled.docx"), "sleep 0");
  Queue(*form, {WriteFile(QStringLiteral("good.docx"), "lines 2"), stalled});
  const TGridModel& list = form->TMSFNCGrid1->Model();
  ASSERT_EQ(list.Comment(0, 1), stalled);

  QElapsedTimer clock;
  qint64 lastTick = 0, longestStop = 0;
  bool shownBusy = false;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longestStop = std::max(longestStop, clock.elapsed() - lastTick);
    lastTick = clock.elapsed();
    shownBusy = shownBusy || !list.data(list.index(1, 4), Qt::DecorationRole).isNull();
  });
  clock.start();
  ticks.start(20);
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return form->lastfilename == QStringLiteral("good"); }, 60000));
  const qint64 took = clock.elapsed();
  ticks.stop();
  form->AutoProcess1Timer1->SetEnabled(false);
  EXPECT_GE(took, kStallMillis);
  EXPECT_LT(took, 4 * kStallMillis);
  EXPECT_LT(longestStop, kStallMillis / 2) << "the window waited for the reading";
  EXPECT_TRUE(shownBusy);

  const QString message =
      QStringLiteral("There was a problem loading this file:\n\r") + stalled +
      QStringLiteral("\nThe document could not be read: its reader stopped answering");
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_EQ(Shown().Messages[0].Text, message);
  EXPECT_FALSE(Shown().Messages[0].Modal);
  EXPECT_EQ(list.FontColor(4, 1), kSkippedColor);
  EXPECT_EQ(list.Comment(4, 1), message.simplified());
  EXPECT_TRUE(list.data(list.index(1, 4), Qt::DecorationRole).isNull());
  EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"line 1", u"line 2"}));
  form->Switch4->setChecked(false);
}

// Next during a reading ends it at once: the worker reading it is killed, the row is skipped as
// stopped by the user, with no message, and the run takes the next row, which a worker reads on.
// Skip on the row being read does the same. What the ended reading still gives lands nowhere.
TEST_F(ItemLoadingGui, NextEndsAReadingInProgress) {
  TReadingLimits limits;
  limits.StallMillis = 60000;
  limits.DeadlineMillis = 120000;
  for (const char* button : {"SpeedButton16", "SkipFileSpeedbutton"}) {
    SCOPED_TRACE(button);
    auto form = MakeMisbehavingForm(limits);
    const QString held = WriteFile(QStringLiteral("held.docx"), "sleep 0");
    Queue(*form, {WriteFile(QStringLiteral("good.docx"), "lines 2"), held});
    const TGridModel& list = form->TMSFNCGrid1->Model();
    ASSERT_EQ(list.Comment(0, 1), held);
    form->Switch4->setChecked(true);
    ASSERT_TRUE(
        WaitUntil([&] { return list.Busy(4, 1) && !form->Readers()->RunningReadings().empty(); }));
    Pump(300);  // the request reaches its worker
    const std::vector<pid_t> reading = form->Readers()->RunningReadings();
    ASSERT_EQ(reading.size(), 1u);

    QElapsedTimer clock;
    clock.start();
    form->findChild<QAbstractButton*>(QLatin1String(button))->click();
    ASSERT_TRUE(WaitUntil([&] { return form->lastfilename == QStringLiteral("good"); }, 30000));
    EXPECT_LT(clock.elapsed(), 10000);
    form->AutoProcess1Timer1->SetEnabled(false);
    Pump(300);
    const std::vector<pid_t> after = form->Readers()->RunningReadings();
    EXPECT_EQ(std::find(after.begin(), after.end(), reading[0]), after.end());
    EXPECT_EQ(list.FontColor(4, 1), kSkippedColor);
    EXPECT_EQ(list.Comment(4, 1), QStringLiteral("stopped by the user"));
    EXPECT_FALSE(list.Busy(4, 1));
    EXPECT_NE(list.FontColor(4, 2), kSkippedColor);
    EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"line 1", u"line 2"}));
    EXPECT_TRUE(Shown().Messages.empty());
    form->Switch4->setChecked(false);
  }
}

// The window closed while a document is read: the reading ends, its worker killed, and the window
// goes at once; what the reading still gives finds no window.
TEST_F(ItemLoadingGui, ClosingTheWindowEndsAReadingInProgress) {
  TReadingLimits limits;
  limits.StallMillis = 60000;
  limits.DeadlineMillis = 120000;
  auto form = MakeMisbehavingForm(limits);
  const QString held = WriteFile(QStringLiteral("held.docx"), "sleep 0");
  form->LoadChosenListRow(AddListRow(*form, held, held));
  ASSERT_TRUE(form->TMSFNCGrid1->Model().Busy(4, 1));
  ASSERT_TRUE(WaitUntil([&] { return !form->Readers()->RunningReadings().empty(); }));
  Pump(300);  // the request reaches its worker
  const std::vector<pid_t> reading = form->Readers()->RunningReadings();
  ASSERT_FALSE(reading.empty());
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(form->close());
  form.reset();
  EXPECT_LT(clock.elapsed(), 5000);
  for (const pid_t pid : reading)
    EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 5000)) << pid;
  Pump(200);
}

// A damaged document: the message says what the reader found wrong.
TEST_F(ItemLoadingGui, TheFailureMessageGivesTheReadersReason) {
  InitializeDocumentReaders();  // as the program's start does
  auto form = MakeForm();
  const QString docx = WriteFile(QStringLiteral("cut.docx"), "PK\x03\x04 cut in half");
  Load(*form, AddListRow(*form, docx, docx));
  ASSERT_EQ(Shown().Messages.size(), 1u);
  const QStringList lines = Shown().Messages[0].Text.split(u'\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("There was a problem loading this file:"));
  EXPECT_EQ(lines[1], QStringLiteral("\r") + docx);
  EXPECT_EQ(lines[2], QStringLiteral("Not a ZIP package"));
}

// A DATE field shows today in the short date of the user's locale, alike in the window and in
// quorlin-convert, whatever that locale is.
TEST_F(ItemLoadingGui, ADateFieldReadsAlikeInTheWindowAndTheTool) {
  using namespace packagetest;
  const std::vector<uint8_t> bytes =
      Zip({{"word/document.xml",
            WordDocument("<w:p><w:r><w:t xml:space=\"preserve\">Today: </w:t></w:r>"
                         "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                         "<w:r><w:instrText> DATE </w:instrText></w:r>"
                         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")}});
  const QString docx = WriteFile(QStringLiteral("dated.docx"),
                                 QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size())));
  const struct {
    const char* Locale;
    const char* Date;
  } cases[] = {
      {"C", R"(\d{1,2}/\d{1,2}/\d{2})"},
      {"en_US.UTF-8", R"(\d{1,2}/\d{1,2}/\d{2})"},
      {"de_DE.UTF-8", R"(\d{2}\.\d{2}\.\d{2})"},
      {"en_GB.UTF-8", R"(\d{2}/\d{2}/\d{4})"},
  };
  const QByteArray userLocale = qgetenv("LC_ALL");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Locale);
    qputenv("LC_ALL", c.Locale);
    InitializeDocumentReaders();  // as the program's start does in this environment
    auto form = MakeForm();
    Load(*form, AddListRow(*form, docx, docx));
    ASSERT_FALSE(form->InfileCacheMemo.Lines().empty());
    const QString window = QString::fromStdU16String(form->InfileCacheMemo.Lines()[0]);
    QProcess tool;
    tool.start(QStringLiteral(QUORLIN_CONVERT_TOOL), {docx});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString converted = QString::fromUtf8(tool.readAllStandardOutput()).section(u'\n', 0, 0);
    EXPECT_EQ(window, converted);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Today: %1$").arg(QLatin1String(c.Date)))
                    .match(window)
                    .hasMatch())
        << window.toStdString();
    form->AutoProcess1Timer1->SetEnabled(false);
  }
  if (userLocale.isNull()) qunsetenv("LC_ALL");
  else qputenv("LC_ALL", userLocale);
  InitializeDocumentReaders();
}

// The list's choice of a row hands it to loading: the file's lines reach the intake buffer.
TEST_F(ItemLoadingGui, TheListsChosenRowIsLoaded) {
  auto form = MakeForm();
  const QString path = WriteFile(QStringLiteral("listed.txt"), "from the list");
  form->listoffilestoprocess = {path};
  form->addtolistjob = alAddQueuedFiles;
  form->AddtolistTimer->SetEnabled(true);
  Pump(150);
  form->FileOpenTimerTimer();
  ASSERT_TRUE(WaitUntil([&] { return !form->TMSFNCGrid1->Model().Busy(4, 1); }));
  EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"from the list"}));
  EXPECT_EQ(form->lastfilename, QStringLiteral("listed"));
  EXPECT_EQ(form->AutoProcess1Timer1->Tag, apFile);
  EXPECT_TRUE(form->AutoProcess1Timer1->Enabled());
  form->AutoProcess1Timer1->SetEnabled(false);
}

// A presentation on the list: each slide with text is one paragraph of the intake and of the
// preview, a slide without text none.
TEST_F(ItemLoadingGui, ADeckGivesOneParagraphPerSlideWithText) {
  InitializeDocumentReaders();  // as the program's start does
  auto form = MakeForm();
  const QString deck = QStringLiteral(QUORLIN_FIXTURES "/office/sample.pptx");
  Load(*form, AddListRow(*form, deck, deck));
  EXPECT_TRUE(Shown().Messages.empty());
  std::vector<UString> slides;
  for (const UString& line : form->InfileCacheMemo.Lines())
    if (line.find_first_not_of(u' ') != UString::npos) slides.push_back(line);
  ASSERT_EQ(slides.size(), 2u);
  EXPECT_NE(slides[0].find(u"First Slide"), UString::npos);
  EXPECT_NE(slides[0].find(u"This one has two lines."), UString::npos);
  EXPECT_NE(slides[1].find(u"Second Slide"), UString::npos);
  EXPECT_NE(slides[1].find(u"\u4E2D\u6587"), UString::npos);

  ASSERT_TRUE(WaitUntil([&] {
    return !form->AutoProcess1Timer1->Enabled() && form->CleaningRun().ActiveRuns() == 0 &&
           form->ActivePreview()->document()->toPlainText().contains(
               QStringLiteral("Second Slide"));
  }));
  QStringList paragraphs;
  for (const QString& p : form->ActivePreview()->document()->toPlainText().split(u'\n'))
    if (!p.trimmed().isEmpty()) paragraphs << p.trimmed();
  // The slides' paragraphs, with the paragraph mark between them.
  ASSERT_EQ(paragraphs.size(), 3) << paragraphs.join(u'|').toStdString();
  EXPECT_TRUE(paragraphs[0].startsWith(QStringLiteral("First Slide")));
  EXPECT_EQ(paragraphs[1], QStringLiteral("<p/>"));
  EXPECT_TRUE(paragraphs[2].startsWith(QStringLiteral("Second Slide")));
}

TEST_F(ItemLoadingGui, TextRowsTakeTheirCommentAndASafeName) {
  auto form = MakeForm();
  form->LoadTextFieldcheckbox->setChecked(true);
  form->LoadChosenListRow(AddListRow(*form, QStringLiteral("WOS:000123/../x"),
                                     QStringLiteral("An abstract.\r\nMore.")));
  EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"An abstract.", u"More."}));
  EXPECT_EQ(form->lastfilename, QStringLiteral("WOS_000123_.._x"));
  EXPECT_EQ(form->AutoProcess1Timer1->Tag, apFile);
  EXPECT_TRUE(form->AutoProcess1Timer1->Enabled());
  form->AutoProcess1Timer1->SetEnabled(false);
}

TEST_F(ItemLoadingGui, PageRangeFieldAndPdfOptionNotice) {
  auto form = MakeForm();
  form->Edit5->setText(QStringLiteral("3-7x-9"));
  form->Edit5Validate();
  EXPECT_EQ(form->Edit5->text(), QStringLiteral("3-7"));

  const QString notice =
      QStringLiteral("PDF file will need to be reloaded for this change to have effect.");
  form->OpenDialog2.Tag = 1;  // a settings load shows nothing
  form->CheckBox2->setChecked(!form->CheckBox2->isChecked());
  EXPECT_TRUE(Shown().Messages.empty());
  form->OpenDialog2.Tag = 0;
  for (int i = 0; i < 3; ++i) form->CheckBox2->setChecked(!form->CheckBox2->isChecked());
  ASSERT_EQ(Shown().Messages.size(), 2u);
  EXPECT_EQ(Shown().Messages[0].Text, notice);
  EXPECT_EQ(Shown().Messages[1].Text, notice);
}

}  // namespace

// In a list run a local document without text is passed over as a web page without text is: its
// row is marked skipped and the run takes the next one. Any other failure still stops the run,
// and its message says how to go on. Outside a run the message is shown as before.
TEST_F(ItemLoadingGui, AListRunPassesOverADocumentWithoutText) {
  auto form = MakeForm();
  const QString blank = WriteFile(QStringLiteral("blank.txt"), " \r\n\r\n");
  const QString good = WriteFile(QStringLiteral("good.txt"), "some text");
  const QString missing = QDir(Documents()).filePath(QStringLiteral("missing.txt"));

  Load(*form, AddListRow(*form, blank, blank));
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_TRUE(Shown().Messages[0].Text.contains("There was no text found in this file."));
  EXPECT_FALSE(Shown().Messages[0].Text.contains("Press Next"));
  Shown().Messages.clear();
  form->resetgrid(1);

  // The newest entry stands on top: the run meets the blank file, then the good one.
  form->listoffilestoprocess = {good, blank};
  form->addtolistjob = alAddQueuedFiles;
  form->AddtolistTimer->SetEnabled(true);
  Pump(150);
  const TGridModel& list = form->TMSFNCGrid1->Model();
  ASSERT_EQ(list.Comment(0, 1), blank);
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return form->lastfilename == QStringLiteral("good"); }));
  EXPECT_TRUE(Shown().Messages.empty());
  EXPECT_EQ(list.FontColor(4, 1), kSkippedColor);
  EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"some text"}));
  form->AutoProcess1Timer1->SetEnabled(false);

  Load(*form, AddListRow(*form, missing, missing));
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_TRUE(Shown().Messages[0].Text.endsWith("\n\nPress Next to continue with the next item."));
  EXPECT_TRUE(Shown().Messages[0].Modal);
  form->Switch4->setChecked(false);
}

// A document skipped for having no text says so in the comment of its row's "Completed" cell,
// and the question at the end of the run names how many rows were skipped. Taken again, a row
// loses the reason of the try before.
TEST_F(ItemLoadingGui, ASkippedDocumentSaysWhyAndTheRunsEndCountsIt) {
  auto form = MakeForm();
  const QString blank = WriteFile(QStringLiteral("blank.txt"), " \r\n");
  const QString empty = WriteFile(QStringLiteral("empty.txt"), "");
  const QString good = WriteFile(QStringLiteral("good.txt"), "some text");
  form->listoffilestoprocess = {good, empty, blank};
  form->addtolistjob = alAddQueuedFiles;
  form->AddtolistTimer->SetEnabled(true);
  Pump(150);
  const TGridModel& list = form->TMSFNCGrid1->Model();
  ASSERT_EQ(list.RowCount(), 4);
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return form->lastfilename == QStringLiteral("good"); }));
  form->AutoProcess1Timer1->SetEnabled(false);
  for (int row = 1; row <= 3; ++row) {
    const bool skipped = list.Comment(0, row) != good;
    SCOPED_TRACE(list.Comment(0, row).toStdString());
    EXPECT_EQ(list.FontColor(4, row) == kSkippedColor, skipped);
    EXPECT_EQ(list.Comment(4, row), skipped ? "no text in this document" : "");
  }
  EXPECT_TRUE(Shown().Messages.empty());

  // The good text saved, the run ends with the question; Yes takes the skipped rows again.
  form->previewItem.ListRow = form->ListRowInProgress();
  form->MarkListRowCompleted();
  form->successfulfilecounter = 1;
  form->ListRowLoader = [](int) {};
  Shown().Answers = {true};
  form->FileOpenTimerTimer();
  ASSERT_EQ(Shown().Questions.size(), 1u);
  EXPECT_EQ(Shown().Questions[0],
            "1 corpus text(s) successfully created.\n\nThere are 2 skipped items.  Do you want to "
            "process these now?");
  Pump(150);
  int taken = 0;
  for (int row = 1; row <= 3; ++row)
    if (list.FontColor(4, row) == kStartedColor) {
      ++taken;
      EXPECT_TRUE(list.Comment(4, row).isEmpty());
    }
  EXPECT_EQ(taken, 1);
  form->Switch4->setChecked(false);
}

// A row the run passes over says why in the comment of its "Completed" cell: a file that could
// not be loaded keeps what the user was told, and a row left before its text was saved says so.
TEST_F(ItemLoadingGui, ARowPassedOverSaysWhy) {
  auto form = MakeForm();
  const QString missing = QDir(Documents()).filePath(QStringLiteral("missing.txt"));
  const int failed = AddListRow(*form, missing, missing);
  const int left = AddListRow(*form, QStringLiteral("/left.txt"), QStringLiteral("/left.txt"));
  TGridModel& list = form->TMSFNCGrid1->Model();
  for (int row : {failed, left}) {
    list.SetText(4, row, QStringLiteral("2025-12-13 18:00:00 +01:00"));
    list.SetFontColor(4, row, kStartedColor);
  }
  Load(*form, failed);
  ASSERT_EQ(Shown().Messages.size(), 1u);
  const QString reason = Shown().Messages[0].Text;
  EXPECT_TRUE(reason.startsWith("There was a problem loading this file")) << reason.toStdString();
  EXPECT_EQ(list.Comment(4, failed), reason);

  // The next pass finds both rows still started: they are skipped, each with its reason.
  form->ListRowLoader = [](int) {};
  form->FileOpenTimerTimer();
  const struct {
    int Row;
    QString Comment;
  } rows[] = {{failed, reason}, {left, QStringLiteral("its text was not saved")}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Row);
    EXPECT_EQ(list.FontColor(4, r.Row), kSkippedColor);
    EXPECT_EQ(list.Comment(4, r.Row), r.Comment);
  }
}

// A list row whose path names no document file (a link to /proc/self/mem, a FIFO, a device, a
// folder, a socket) fails at once, read by nothing, and its comment says what it is.
TEST_F(ItemLoadingGui, ARowThatNamesNoDocumentFileFailsAtOnceSayingWhatItIs) {
  auto form = MakeForm();
  TGridModel& list = form->TMSFNCGrid1->Model();
  QDir().mkpath(Documents());
  for (const not_document_files::TNotADocument& file : not_document_files::kNotDocuments) {
    SCOPED_TRACE(file.Name);
    const QString path = QDir(Documents()).filePath(QLatin1String(file.Name));
    file.Make(path.toStdString());
    const int row = AddListRow(*form, path, path);
    QElapsedTimer took;
    took.start();
    Load(*form, row);
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_TRUE(
        list.Comment(4, row).contains(QString::fromStdString(not_document_files::RefusalOf(file))))
        << list.Comment(4, row).toStdString();
  }
}

// The pool's notice that it cannot watch its readings here comes on a reading's thread, as often
// as readings find it: the window shows it on screen once a run, in a message box that waits for
// no answer, while readings go on. Once the window is gone, a notice reaches nothing of it.
TEST_F(ItemLoadingGui, TheNoticeThatReadingsCannotBeWatchedIsShownOnce) {
  const UString sentence =
      u"the readers' memory and stalls cannot be watched here: /proc/7/stat cannot be read (No "
      u"such file or directory); their processor time and the wall clock still bound them";
  // As the pool tells it: on a reading's thread, with the window it was given.
  QPointer<TForm1> window;
  const auto tellTwice = [&] {
    std::thread([&] {
      TForm1::SayReadingsCannotBeWatched(window, sentence);
      TForm1::SayReadingsCannotBeWatched(window, sentence);
    }).join();
  };
  const auto boxes = [] {
    std::vector<QMessageBox*> standing;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
        standing.push_back(box);
    return standing;
  };
  auto form = MakeMisbehavingForm({});
  window = form.get();
  form->SetDialogs(std::make_unique<TQtDialogs>(form.get()));
  const int row = AddListRow(*form, QStringLiteral("good.docx"),
                             WriteFile(QStringLiteral("good.docx"), "lines 2"));
  tellTwice();
  ASSERT_TRUE(WaitUntil([&] { return !boxes().empty(); }));
  // A row read while the box stands.
  Load(*form, row);
  EXPECT_EQ(form->lastfilename, QStringLiteral("good"));
  Pump(100);
  std::vector<QMessageBox*> standing = boxes();
  ASSERT_EQ(standing.size(), 1u);
  EXPECT_EQ(standing[0]->text(), QString::fromStdU16String(sentence));
  EXPECT_FALSE(standing[0]->isModal());
  standing[0]->button(QMessageBox::Ok)->click();
  Pump(100);
  EXPECT_TRUE(boxes().empty());
  // Told again later in the run: shown no more.
  tellTwice();
  Pump(100);
  EXPECT_TRUE(boxes().empty());

  form.reset();
  tellTwice();
  Pump(100);
  EXPECT_TRUE(boxes().empty());
}

// Large files added with "Add file title and author as metadata" on while a list row is read:
// their rows stand at once, and their titles and authors, read off the window's thread, fill them
// as they come, the same as the pool reads them for each file. A list workbook opened meanwhile
// asks its question at once. The window's event loop answers throughout.
TEST_F(ItemLoadingGui, TitlesAndAuthorsAreReadWhileTheWindowGoesOn) {
  constexpr qint64 kAnswerMillis = 300;
  TReadingLimits limits;
  limits.StallMillis = 60000;
  limits.DeadlineMillis = 120000;
  auto form = MakeMisbehavingForm(limits);
  ASSERT_TRUE(form->ImportmetadataCheckBox->isChecked());
  TGridModel& list = form->TMSFNCGrid1->Model();
  // A row whose document takes seconds to read, and a list workbook of it to open later.
  AddAtOnce(*form, {WriteFile(QStringLiteral("slow.docx"), "slow 4000")});
  ASSERT_TRUE(WaitUntil([&] { return !form->ListMetadataPending(); }));
  const uint64_t slowRow = list.RowKey(1);
  const QString book = QDir(Documents()).filePath(QStringLiteral("list.xlsx"));
  Shown().SaveNames.push_back(book);
  form->IssueCommand(cmdSaveListWorkbook);
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(book); }));
  const QStringList files = {WriteLargeRtf(QStringLiteral("first.rtf"), 1),
                             WriteLargeRtf(QStringLiteral("second.rtf"), 2),
                             WriteLargeRtf(QStringLiteral("third.rtf"), 3)};

  TEventLoopWatch clock(20);
  form->LoadChosenListRow(1);
  ASSERT_TRUE(WaitUntil([&] { return !form->Readers()->RunningReadings().empty(); }));
  AddAtOnce(*form, files);
  // The rows stand before any title is read; the newest on top.
  ASSERT_EQ(list.RowCount(), 5);
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(list.Comment(0, row), files[3 - row]);
    EXPECT_TRUE(list.Text(2, row).isEmpty());
    EXPECT_TRUE(list.Text(3, row).isEmpty());
  }
  EXPECT_TRUE(list.Busy(4, list.RowOfKey(slowRow)));
  // The list saved now holds those rows without their title and author: they stay unsaved.
  Shown().SaveNames = {QDir(Documents()).filePath("early")};
  RunCommand(*form, cmdSaveListWorkbook);
  EXPECT_EQ(form->UnsavedListRows(), 3);

  // The list workbook, added to the list, asks whether the list is to be replaced at once.
  qint64 asked = -1;
  Shown().OnConfirm = [&] { asked = clock.Elapsed(); };
  Shown().OpenSelections.push_back({book});
  const qint64 opened = clock.Elapsed();
  form->IssueCommand(cmdOpenFiles);
  ASSERT_TRUE(WaitUntil([&] { return asked >= 0; }, 60000));
  RecordProperty("question_ms", static_cast<int>(asked - opened));
  EXPECT_LT(asked - opened, kAnswerMillis) << "the question waited for the titles";
  ASSERT_EQ(list.RowCount(), 6);

  ASSERT_TRUE(WaitUntil(
      [&] {
        for (int row = 1; row <= 3; ++row)
          if (list.Text(2, row).isEmpty()) return false;
        return !list.Busy(4, list.RowOfKey(slowRow));
      },
      120000));
  const qint64 longestStop = clock.Stop();
  form->AutoProcess1Timer1->SetEnabled(false);
  RecordProperty("longest_stop_ms", static_cast<int>(longestStop));
  EXPECT_LT(longestStop, kAnswerMillis) << "the window waited";
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE(row);
    const QString number = QString::number(4 - row);
    EXPECT_EQ(list.Text(2, row), QStringLiteral("Large book ") + number);
    EXPECT_EQ(list.Text(3, row), QStringLiteral("Writer ") + number);
    // What the pool reads for the file, asked on this thread as the intake once did.
    const qint64 asking = clock.Elapsed();
    const TListMetadata read =
        form->Readers()->ListMetadata(std::filesystem::path(files[3 - row].toStdU16String()));
    EXPECT_EQ(list.Text(2, row), QString::fromStdU16String(read.Text));
    EXPECT_EQ(list.Text(3, row), QString::fromStdU16String(read.Producer));
    RecordProperty("read_on_this_thread_ms_" + std::to_string(row),
                   static_cast<int>(clock.Elapsed() - asking));
  }
  EXPECT_TRUE(Shown().Messages.empty());
}

// A run that reaches a row whose title and author are still being read takes it once they are
// in, with them. The window closed while titles are read goes at once, their readings ended.
TEST_F(ItemLoadingGui, ARunWaitsForItsRowsTitleAndAClosedWindowForNone) {
  auto form = MakeForm();
  QStringList titlesTaken;
  form->ListRowLoader = [&](int) { titlesTaken << form->TextMetadataMemo->toPlainText(); };
  const QString book = WriteLargeRtf(QStringLiteral("book.rtf"), 7);
  AddAtOnce(*form, {book});
  ASSERT_TRUE(form->ListMetadataPending());
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return !titlesTaken.isEmpty(); }, 60000));
  EXPECT_EQ(titlesTaken, QStringList{QStringLiteral("Large book 7")});
  EXPECT_EQ(form->ProducerMetadataMemo->toPlainText(), QStringLiteral("Writer 7"));
  form->Switch4->setChecked(false);

  AddAtOnce(*form, {WriteLargeRtf(QStringLiteral("first.rtf"), 1),
                    WriteLargeRtf(QStringLiteral("second.rtf"), 2)});
  ASSERT_TRUE(form->ListMetadataPending());
  WaitUntil([&] { return !form->Readers()->RunningReadings().empty(); }, 2000);
  const std::vector<pid_t> reading = form->Readers()->RunningReadings();
  QElapsedTimer clock;
  clock.start();
  form.reset();
  EXPECT_LT(clock.elapsed(), 5000);
  for (const pid_t pid : reading)
    EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 5000)) << pid;
  Pump(300);  // what the readings still give finds no window
}

// A list row whose document lies on a share that never answers (its title being read too): the
// window closed during the reading goes within seconds, though the readings' processes sleep in
// the system and cannot be ended until the share goes.
TEST_F(ItemLoadingGui, AWindowClosedWhileARowsShareNeverAnswersGoesWithinSeconds) {
  QDir().mkpath(Documents());
  auto share = std::make_unique<stuck_share::TStuckShare>(
      std::filesystem::path(QDir(Documents()).filePath(QStringLiteral("share")).toStdString()),
      "stuck.rtf", 4096);
  if (!share->Refused().empty()) GTEST_SKIP() << "no FUSE share here: " << share->Refused();
  auto form = MakeForm();
  AddAtOnce(*form, {QString::fromStdString(share->File().string())});
  form->LoadChosenListRow(1);
  ASSERT_TRUE(WaitUntil([&] { return form->Readers()->RunningReadings().size() >= 2; }, 20000));
  // Each reading is asleep in its read by now.
  Pump(500);
  QElapsedTimer clock;
  clock.start();
  form.reset();
  // A few seconds for each process that cannot be ended, then the window is gone all the same.
  EXPECT_LT(clock.elapsed(), 15000);
  share.reset();
  Pump(300);
}

}  // namespace item_loading_gui
