// The window's cleaning runs: which run publishes when options change while runs are under way,
// what a publication does to the preview and the save timer, the driver's source kinds, the
// command-line cleaner against the window on a whole ebook, and large texts and documents shown
// in the preview without stopping the window.
#include <QFile>
#include <QProcess>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "GuiTestSupport.h"
#include "corpus/SettingsFile.h"
#include "platform/CodePages.h"
#include "platform/FreedMemory.h"
#include "platform/TextLines.h"
#include "tests/TimeAllowance.h"

namespace cleaning_run_gui {

namespace {

// Holds the first run that reaches checkpoint `held` (0: before its text is joined from the
// intake's lines, 1: in its steps) until released, and records every run started.
class TRunGate {
 public:
  explicit TRunGate(TForm1& form, int held = 1) {
    form.CleaningRun().CheckpointObserver = [this, held](int identity, int checkpoint) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (checkpoint == 0) started_.push_back(identity);
      if (checkpoint != held || !holding_) return;
      if (held_ == 0) held_ = identity;
      if (held_ != identity) return;
      waiting_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(20), [this] { return !holding_; });
    };
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
  }
  bool HeldRunWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  std::vector<int> Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false, waiting_ = false;
  int held_ = 0;
  std::vector<int> started_;
};

bool Idle(TForm1& form) {
  return !form.AutoProcess1Timer1->Enabled() &&
         !form.CheckGutenbergandWebbrowsersettingsTimer1->Enabled() &&
         form.CleaningRun().ActiveRuns() == 0;
}

TPreviewMemo* ActivePreview(TForm1& form) {
  return form.InReducedMode() ? form.ThePreviewMemoAlt : form.ThePreviewMemo;
}

// What a reader of the preview sees, with every kind of line break as LF.
QString PreviewText(TForm1& form) {
  QString text = EditorText(ActivePreview(form));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

// Writes a settings file into the Documents folder and loads it through the window's command.
void LoadSettings(TScriptedDialogs& dialogs, TForm1& form, const QString& folder,
                  const TSettingsFile& settings) {
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("run.vqzLoomwork"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const std::string bytes = SettingsFileBytes(settings);
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  file.close();
  dialogs.OpenNames = {path};
  form.IssueCommand(cmdLoadSettings);
}

const char16_t* const kText =
    u"He said \u201Chello\u201D to my_friend.\r\n\r\nShe said \u201Cgoodbye\u201D.";

TEST_F(WorkspaceGui, OptionChangesWhileRunsAreUnderWayPublishOnlyTheLatestRun) {
  auto form = MakeForm();
  TRunGate gate(*form);
  form->InfileCacheMemo.SetText(kText);

  // Two changes in one burst start one run, which publishes both.
  form->CheckBox7->setChecked(false);
  form->CheckBox33->setChecked(false);
  ASSERT_TRUE(WaitUntil([&] { return Idle(*form); }));
  // A finished run publishes through the event loop: on a busy machine that comes a little later.
  WaitUntil([&] { return form->CleaningRun().Publications() >= 1; });
  Pump(50);
  EXPECT_EQ(gate.Started().size(), 1u);
  EXPECT_EQ(form->CleaningRun().Publications(), 1);
  EXPECT_TRUE(PreviewText(*form).contains(QStringLiteral("\u201Chello\u201D to my_friend")));

  // A change while a run is in its steps: that run publishes nothing, the re-run publishes.
  gate.Hold();
  form->CheckBox7->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return gate.HeldRunWaiting(); }));
  form->CheckBox33->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return gate.Started().size() == 3; }));
  ASSERT_TRUE(WaitUntil([&] { return form->CleaningRun().ActiveRuns() == 1; }));
  gate.Release();
  ASSERT_TRUE(WaitUntil([&] { return Idle(*form); }));
  WaitUntil([&] { return form->CleaningRun().Publications() >= 2; });
  Pump(50);
  EXPECT_EQ(form->CleaningRun().Publications(), 2);
  EXPECT_TRUE(PreviewText(*form).contains(QStringLiteral("\"hello\" to myfriend")));
}

TEST_F(WorkspaceGui, UncheckingTheEbookSettingsDuringARunPublishesOnlyTheReRun) {
  auto form = MakeForm();
  TRunGate gate(*form);
  form->InfileCacheMemo.SetText(kText);
  form->UseGutenbergCheckBox8->click();
  ASSERT_TRUE(WaitUntil([&] { return Idle(*form) && form->CleaningRun().Publications() == 1; }));

  gate.Hold();
  form->CheckBox7->setChecked(false);
  ASSERT_TRUE(WaitUntil([&] { return gate.HeldRunWaiting(); }));
  form->UseGutenbergCheckBox8->click();
  EXPECT_EQ(form->processtextthreadcounter, 0) << "the reset supersedes the held run";
  ASSERT_TRUE(WaitUntil([&] { return gate.Started().size() == 3; }));
  gate.Release();
  ASSERT_TRUE(WaitUntil([&] { return Idle(*form); }));
  WaitUntil([&] { return form->CleaningRun().Publications() >= 2; });
  Pump(50);
  EXPECT_EQ(form->CleaningRun().Publications(), 2);
  EXPECT_TRUE(PreviewText(*form).contains(QStringLiteral("\u201Chello\u201D")));
}

TEST_F(WorkspaceGui, AnEmptyIntakeBufferStartsNoRun) {
  // No lines, and one empty line: either joins into no text.
  for (const char16_t* intake : {u"", u"\r\n"}) {
    SCOPED_TRACE(intake[0] ? "one empty line" : "no lines");
    auto form = MakeForm();
    TRunGate gate(*form);
    form->InfileCacheMemo.SetText(intake);
    ActivePreview(*form)->setPlainText(QStringLiteral("kept"));
    form->Switch3->setChecked(true);
    form->CheckBox7->setChecked(false);
    EXPECT_FALSE(form->Switch3->isChecked());
    // Whoever fills the buffer starts the driver; an empty buffer at snapshot time ends there.
    form->AniIndicator1->setText(QStringLiteral("\u231B"));
    form->AutoProcess1Timer1->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return Idle(*form); }));
    EXPECT_TRUE(gate.Started().empty());
    EXPECT_EQ(form->CleaningRun().Publications(), 0);
    EXPECT_EQ(PreviewText(*form), QStringLiteral("kept"));
    EXPECT_TRUE(form->AniIndicator1->text().isEmpty()) << "the busy indicator goes off";
  }
}

// A run's text is joined from the intake's lines on its pool thread, from the lines as they stood
// when the run started: lines the intake takes while the run waits for its thread are the next
// run's.
TEST_F(WorkspaceGui, ARunCleansTheIntakeAsItStoodWhenTheRunStarted) {
  auto form = MakeForm();
  TRunGate gate(*form, 0);
  gate.Hold();
  form->InfileCacheMemo.SetText(kText);
  form->AutoProcess1Timer1->Tag = apClipboard;
  form->AutoProcess1Timer1->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return gate.HeldRunWaiting(); }));
  form->InfileCacheMemo.SetText(u"Later text.");
  gate.Release();
  ASSERT_TRUE(WaitUntil([&] { return form->CleaningRun().Publications() == 1 && Idle(*form); }));
  EXPECT_TRUE(PreviewText(*form).startsWith(QStringLiteral("He said \"hello\" to myfriend.")))
      << PreviewText(*form).toStdString();
  EXPECT_EQ(form->InfileCacheMemo.Text(), u"Later text.");
}

TEST_F(WorkspaceGui, ASettingsLoadPublishesOnce) {
  auto form = MakeForm();
  TRunGate gate(*form);
  form->InfileCacheMemo.SetText(kText);
  form->UseGutenbergCheckBox8Tag = 1;  // the ebook terms were accepted in this run
  LoadSettings(Shown(), *form, Documents(),
               {u"1",
                u"1",
                {u"CheckBox1", u"CheckBox26", u"CheckBox27", u"RadioButton5", u"CheckBox9",
                 u"UseGutenbergCheckBox8", u"CheckBox36", u"OutputUTF16RadioButton"}});
  Pump(50);
  ASSERT_TRUE(WaitUntil([&] { return Idle(*form); }));
  WaitUntil([&] { return form->CleaningRun().Publications() >= 1; });
  Pump(150);
  EXPECT_EQ(gate.Started().size(), 1u);
  EXPECT_EQ(form->CleaningRun().Publications(), 1);
  // Quotes and underscores stay (their boxes are not in the file), paragraphs are marked.
  EXPECT_EQ(PreviewText(*form), QStringLiteral("He said \u201Chello\u201D to my_friend.\n<p/>\n"
                                               "She said \u201Cgoodbye\u201D."));
}

TEST_F(WorkspaceGui, ClosingTheWindowDuringARunEndsCleanly) {
  auto form = MakeForm();
  TRunGate gate(*form);
  gate.Hold();
  form->InfileCacheMemo.SetText(kText);
  form->AutoProcess1Timer1->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return gate.HeldRunWaiting(); }));
  form.reset();
  gate.Release();
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
  Pump(50);
}

TEST_F(WorkspaceGui, APublicationFillsThePreviewAndHandsOverToSaving) {
  struct Case {
    bool reduced, autoSave, clipboard, list;
    bool saveStarted;
    int saveTag;
  };
  const Case cases[] = {
      {false, false, true, true, false, 0},       {false, true, false, false, true, dsSingle},
      {false, true, false, true, true, dsBatch},  {false, true, true, true, true, dsClipboard},
      {true, true, false, false, true, dsSingle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reduced << c.autoSave << c.clipboard << c.list);
    auto form = MakeForm();
    if (c.reduced) form->EnterReducedMode();
    form->SpeedButton23->TagString = QStringLiteral("undo");
    form->SpeedButton20->TagString = QStringLiteral("redo");
    form->Switch3->setChecked(c.autoSave);
    // Without a category the refused auto-save would switch itself off before the publication.
    form->StartupSelectcorpusFolderTimer1->SetEnabled(false);
    form->Switch2->setChecked(c.clipboard);
    {
      // The list run's state only: switched on for real, it would run (and end) the empty list.
      const QSignalBlocker quiet(form->Switch4);
      form->Switch4->setChecked(c.list);
    }
    form->Timer5->SetEnabled(true);
    form->DoSaveTimer1->SetInterval(60000);  // no saver yet: the timer stays as the run left it
    form->OutTabControl->setCurrentWidget(form->TabItem15);
    form->InfileCacheMemo.SetText(kText);
    form->AutoProcess1Timer1->Tag = apClipboard;
    form->AutoProcess1Timer1->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return form->CleaningRun().Publications() == 1; }, 10000));
    EXPECT_EQ(form->OutTabControl->currentWidget(), form->TabItem14) << "the preview is shown";
    EXPECT_EQ(form->ThePreviewMemo->Tag, 1);
    EXPECT_TRUE(PreviewText(*form).startsWith(QStringLiteral("He said \"hello\" to myfriend.")));
    // In reduced mode the plain preview takes the text and the full one stays empty.
    TPreviewMemo* other = c.reduced ? form->ThePreviewMemo : form->ThePreviewMemoAlt;
    EXPECT_EQ(other->toPlainText(), QString());
    EXPECT_TRUE(form->SpeedButton23->TagString.isEmpty());
    EXPECT_TRUE(form->SpeedButton20->TagString.isEmpty());
    EXPECT_EQ(form->DoSaveTimer1->Enabled(), c.saveStarted);
    if (c.saveStarted) {
      EXPECT_EQ(form->DoSaveTimer1->Tag, c.saveTag);
    }
    EXPECT_EQ(form->Timer5->Enabled(), !(c.saveStarted && c.saveTag == dsClipboard));
  }
}

TEST_F(WorkspaceGui, TheDriverHandsPageHtmlOnAndCleansEveryOtherKind) {
  const QString embed = QStringLiteral(
      "<html><body><embed src=\"about:blank\" type=\"application/pdf\"></body></html>");
  const QString embedWithText = QString(embed).replace("</body>", "<p>text</p></body>");
  struct Case {
    int tag;
    QString url, page;
    bool download, refused, cleaned;
  };
  const Case cases[] = {
      {apPageHtml, "https://example.org/Report.PDF", "<html></html>", true, false, false},
      {apPageHtmlToSkipList, "https://example.org/Report.PDF", "<html></html>", false, true, false},
      {apPageHtml, "https://example.org/view", embed, true, false, false},
      // The embedding page is looked at as the intake holds it, its last line break dropped:
      // 499 characters then still embed a PDF, 500 no longer.
      {apPageHtml, "https://example.org/view", embedWithText.leftJustified(499) + "\r\n", true,
       false, false},
      {apPageHtml, "https://example.org/view", embedWithText.leftJustified(500) + "\r\n", false,
       false, true},
      // A web page goes through the page text to the cleaning.
      {apPageHtml, "https://example.org/page.html", "<html><p>text</p></html>", false, false, true},
      {apTextToSkipList, "https://example.org/page.html", "Some page text", false, false, true},
      {apFile, "", "Some file text", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " " << c.url.toStdString());
    auto form = MakeForm();
    // The capture hands over the address of the page it took; the browser may show another.
    form->TMSFNCWebBrowser1TagString = QStringLiteral("https://elsewhere.example/");
    if (c.tag == apPageHtml || c.tag == apPageHtmlToSkipList) form->CapturedPage = c.page;
    else form->InfileCacheMemo.SetText(c.page.toStdU16String());
    form->AutoProcess1Timer1->TagString = c.url;
    form->AutoProcess1Timer1->Tag = c.tag;
    form->AutoProcess1Timer1->SetEnabled(true);
    Pump(150);
    ASSERT_TRUE(WaitUntil([&] { return Idle(*form); }));
    Pump(20);
    EXPECT_EQ(form->PdfDownloadTimer->Enabled(), c.download);
    if (c.download) {
      EXPECT_EQ(form->PdfDownloadTimer->TagString, c.url);
    }
    EXPECT_EQ(Shown().Messages.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(Shown().Messages[0].Text,
                QStringLiteral("Text blocking cannot be used with with PDFs."));
    }
    EXPECT_EQ(form->CleaningRun().Publications(), c.cleaned ? 1 : 0);
    if (c.tag == apTextToSkipList) {
      EXPECT_EQ(form->AutoProcess1Timer1->Tag, apWebText) << "a re-run does not capture again";
    }
  }
}

TEST_F(WorkspaceGui, TheCommandLineCleanerGivesThePreviewsTextForAWholeEbook) {
  const QString book = QStringLiteral(QUORLIN_FIXTURES "/cleaning/books/alice_en.txt");
  const TSettingsFile settings{u"1",
                               u"1",
                               {u"InfileencodingsystemRadioButton",
                                u"CheckBox1",
                                u"CheckBox4",
                                u"CheckBox7",
                                u"RadioButton14",
                                u"CheckBox26",
                                u"CheckBox27",
                                u"CheckBox29",
                                u"CheckBox31",
                                u"CheckBox33",
                                u"CheckBox36",
                                u"CheckBox39",
                                u"CheckBox21",
                                u"RadioButton11",
                                u"RadioButton1",
                                u"RadioButton8",
                                u"UseGutenbergCheckBox8",
                                u"CheckBox9",
                                u"CheckBox11",
                                u"CheckBox12",
                                u"CheckBox13",
                                u"CheckBox14",
                                u"CheckBox15",
                                u"CheckBox16",
                                u"CheckBox17",
                                u"CheckBox18",
                                u"CheckBox19",
                                u"CheckBox20",
                                u"CheckBox22",
                                u"CheckBox23",
                                u"CheckBox24",
                                u"CheckBox3",
                                u"CheckBox8",
                                u"RadioButtonreplacingCheckBox10",
                                u"OutputUTF8RadioButton"}};
  QTemporaryDir dir;
  const QString settingsPath = dir.filePath(QStringLiteral("book.vqzLoomwork"));
  {
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string bytes = SettingsFileBytes(settings);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  QProcess tool;
  tool.start(QStringLiteral(QUORLIN_CLEAN_TOOL),
             {QStringLiteral("--settings"), settingsPath, book});
  ASSERT_TRUE(tool.waitForFinished(60000));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  QString expected = QString::fromUtf8(tool.readAllStandardOutput());
  expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  expected.replace(u'\r', u'\n');
  ASSERT_GT(expected.size(), 100000) << "the whole book comes out";

  auto form = MakeForm();
  form->UseGutenbergCheckBox8Tag = 1;
  LoadSettings(Shown(), *form, Documents(), settings);
  Pump(50);
  ASSERT_TRUE(WaitUntil([&] { return Idle(*form); }));
  QFile file(book);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  form->InfileCacheMemo.SetText(DecodeWithByteOrderMark(std::span(
      reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(bytes.size()))));
  form->AutoProcess1Timer1->Tag = apFile;
  form->AutoProcess1Timer1->SetEnabled(true);
  ASSERT_TRUE(
      WaitUntil([&] { return form->CleaningRun().Publications() == 1 && Idle(*form); }, 60000));
  const QString shown = PreviewText(*form);
  EXPECT_EQ(shown.size(), expected.size());
  EXPECT_TRUE(shown == expected);
  EXPECT_FALSE(shown.contains(QStringLiteral("*** START OF"))) << "the ebook settings were applied";
}

}  // namespace

}  // namespace cleaning_run_gui

namespace cleaning_run_gui {

// A large captured page goes from the capture to the preview of the shown window, and is saved
// by Auto Save and again after an edit, while the event loop keeps turning: a timer due every
// 50 ms never waits half a second, in either preview, whether the page is 20 MB of tiny
// paragraphs (filling the preview on the UI thread held it some 20 seconds; splitting the
// captured page into lines held it two) or one paragraph of 20 MB (laid out whole, its one block
// held it as long; taking the preview's text for the save and writing it held it three). The
// preview's text is the page's text, each paragraph one line, and each file holds the text as
// it stood when its save began.
TEST_F(WorkspaceGui, ALargePageFillsThePreviewWithoutStoppingTheEventLoop) {
  constexpr int kSize = 20 << 20;
  const struct {
    const char* Name;
    QString Unit;           // repeated to kSize
    const char* Paragraph;  // the <p> around all units, or none
    QString Counted;        // counted in the preview, once per unit
    int Lines;              // of the preview's text, at least
  } shapes[] = {
      {"tiny paragraphs", QStringLiteral("<p>a</p>\n"), "", QStringLiteral("a"), 1000000},
      {"one paragraph", QStringLiteral("word "), "p", QStringLiteral("word"), 1},
  };
  const QString root = QDir(Documents()).filePath(QStringLiteral("Out"));
  for (const auto& shape : shapes) {
    for (bool reduced : {false, true}) {
      SCOPED_TRACE(std::string(shape.Name) + (reduced ? ", plain preview" : ", editor preview"));
      auto form = MakeForm();
      form->BrowserCheckTimer->Tag = 0;  // the preview stays the one chosen here
      if (reduced) form->EnterReducedMode();
      form->show();
      Pump(300);
      QDir(root).removeRecursively();
      ASSERT_TRUE(QDir().mkpath(root + "/Corp/Pages"));
      form->MainFolderEdit1->setText(root);
      form->refreshcorpuslocation("Corp", "Pages", false);
      Pump(300);
      form->SelectCategoryListBox->setCurrentRow(0);
      ASSERT_TRUE(form->readytosave());
      form->Switch3->setChecked(true);
      Shown().Messages.clear();
      const int count = kSize / static_cast<int>(shape.Unit.size());
      QString page = QStringLiteral("<!doctype html><body>");
      page.reserve(kSize + 100);
      if (*shape.Paragraph) page += QStringLiteral("<p>");
      for (int i = 0; i < count; ++i) page += shape.Unit;
      if (*shape.Paragraph) page += QStringLiteral("</p>");
      QElapsedTimer clock;
      clock.start();
      // The longest stops until the preview is filled, and over the two saves; what the test
      // itself does on the window's thread (reading the whole preview, the user's edit) is not
      // the program's stop and is left out.
      qint64 last = 0, shownLongest = 0, savedLongest = 0, untimed = 0;
      qint64* longest = &shownLongest;
      QTimer ticks;
      QObject::connect(&ticks, &QTimer::timeout, [&] {
        *longest = std::max(*longest, clock.elapsed() - last);
        last = clock.elapsed();
      });
      const auto notTimed = [&](const auto& step) {
        qint64* const timed = std::exchange(longest, &untimed);
        step();
        last = clock.elapsed();
        longest = timed;
      };
      ticks.start(50);
      // The capture itself runs on the clock, from a timer as the script's result arrives.
      QTimer::singleShot(100, form.get(), [&] {
        form->TakePageCapture(std::exchange(page, QString()), pxForCleaning,
                              QStringLiteral("https://example.org/page.html"));
      });
      ASSERT_TRUE(WaitUntil([&] { return form->CleaningRun().Publications() == 1 && Idle(*form); },
                            120000));
      longest = &savedLongest;
      QString shown;
      notTimed([&] { shown = EditorText(ActivePreview(*form)); });
      ASSERT_TRUE(WaitUntil([&] { return Shown().Messages.size() == 1; }, 60000));
      // The user adds a word at the end and saves again.
      notTimed([&] {
        QTextCursor end(ActivePreview(*form)->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" more"));
      });
      form->SpeedButton15->click();
      ASSERT_TRUE(WaitUntil([&] { return Shown().Messages.size() == 2; }, 60000));
      Pump(300);
      ticks.stop();
      EXPECT_LT(shownLongest, 500);
      EXPECT_LT(savedLongest, 500);
      for (const auto& [phase, stop] :
           {std::pair("shown", shownLongest), {"saved", savedLongest}}) {
        std::string key = std::string("longest_stop_ms_") + phase + "_" + shape.Name +
                          (reduced ? "_plain" : "_editor");
        std::replace(key.begin(), key.end(), ' ', '_');
        RecordProperty(key, static_cast<int>(stop));
      }
      EXPECT_EQ(shown.count(shape.Counted), count);
      EXPECT_GE(shown.count(u'\n') + 1, shape.Lines);
      if (shape.Lines == 1) {
        EXPECT_EQ(shown.trimmed().count(u'\n'), 0);
      }
      const QDir category(root + "/Corp/Pages");
      const QStringList files = category.entryList(QDir::Files, QDir::Name);
      ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
      for (int i = 0; i < 2; ++i) {
        QFile file(category.filePath(files[i]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file's lines are the text's lines, CR LF between them.
        QString saved = QString::fromUtf8(file.readAll().mid(3)).replace("\r\n", "\n");
        QString lines = i == 0 ? shown : shown + QStringLiteral(" more");
        for (QString* text : {&saved, &lines})
          if (text->endsWith(u'\n')) text->chop(1);
        EXPECT_TRUE(saved == lines) << files[i].toStdString();
      }
    }
  }
}

}  // namespace cleaning_run_gui

namespace cleaning_run_gui {

namespace {

// Writes a PDF of `pages` pages of 62 lines of about 80 characters of common words, each line
// set as a TJ array with a kerning number every three characters as typesetters write them, and
// on each page a picture of `pictureBytes` bytes that the text reading passes over. Gives the
// number of characters of text it holds.
size_t WriteTextPdf(const QString& path, int pages, int pictureBytes) {
  static const char* const kWords[] = {"the",  "of",   "and",   "to",  "in",   "a",    "is",
                                       "that", "for",  "it",    "as",  "was",  "with", "be",
                                       "by",   "on",   "not",   "he",  "this", "are",  "or",
                                       "his",  "from", "which", "but", "have", "an",   "at"};
  std::mt19937 random(1);
  std::vector<std::string> objects(2);
  const auto add = [&](std::string body) {
    objects.push_back(std::move(body));
    return std::to_string(objects.size());
  };
  const std::string font =
      add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  std::string kids;
  size_t characters = 0;
  for (int page = 0; page < pages; ++page) {
    std::string content = "BT /F1 9 Tf 40 760 Td 10 TL\n";
    for (int line = 0; line < 62; ++line) {
      std::string text;
      while (text.size() < 78) {
        if (!text.empty()) text += ' ';
        text += kWords[random() % std::size(kWords)];
      }
      characters += text.size() + 1;
      content += '[';
      for (size_t i = 0; i < text.size(); i += 3)
        content += '(' + text.substr(i, 3) + ')' + std::to_string(int(random() % 61) - 30);
      content += "] TJ T*\n";
    }
    content += "ET\nq 100 0 0 100 400 40 cm /Im1 Do Q\n";
    std::string picture(static_cast<size_t>(pictureBytes), '\0');
    for (char& c : picture) c = static_cast<char>(random());
    const std::string image =
        add("<< /Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
            "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
            std::to_string(picture.size()) + " >>\nstream\n" + picture + "\nendstream");
    const std::string stream = add("<< /Length " + std::to_string(content.size()) +
                                   " >>\nstream\n" + content + "\nendstream");
    kids += add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + stream +
                " 0 R /Resources << /Font << /F1 " + font + " 0 R >> /XObject << /Im1 " + image +
                " 0 R >> >> >>") +
            " 0 R ";
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return 0;
  file.write(pdf.data(), static_cast<qint64>(pdf.size()));
  return characters;
}

// The process's resident size, in bytes.
int64_t ResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').front().toLongLong() << 10;
  return 0;
}

// Whether the highlighter gave the text `found` selects a format of its own.
bool Highlighted(const QTextCursor& found) {
  const QTextBlock block = found.block();
  const int at = found.selectionStart() - block.position();
  for (const QTextLayout::FormatRange& range : block.layout()->formats())
    if (range.start <= at && at < range.start + range.length) return true;
  return false;
}

}  // namespace

// A PDF of 20 MB and 1.5 million characters is read from a list row and shown in the editor
// preview ten times over, as a user goes back and forth over a list: the window's event loop
// never stops for half a second (the document is read, built and highlighted off the window's
// thread), and the window's memory after the tenth preview is near what it was after the first
// (each replaced preview left the window some 6 MB larger, never given back: 63 MB more after
// ten).
TEST_F(WorkspaceGui, ALargeDocumentsPreviewsNeitherStopTheWindowNorPileUpItsMemory) {
  // The window keeps freed memory for its run, as its main sets.
  KeepFreedMemoryForTheRun();
  QDir().mkpath(Documents());
  const QString path = QDir(Documents()).filePath(QStringLiteral("large.pdf"));
  const size_t characters = WriteTextPdf(path, 300, 58000);
  ASSERT_GT(characters, 1400000u);
  ASSERT_GT(QFileInfo(path).size(), 20 << 20);
  auto form = MakeForm();
  form->BrowserCheckTimer->Tag = 0;  // the editor preview stays
  form->show();
  Pump(300);
  TGridModel& model = form->TMSFNCGrid1->Model();
  const int row = model.AddRow();
  model.SetText(0, row, path);
  model.SetComment(0, row, path);
  int64_t firstResident = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("preview " + std::to_string(round + 1));
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      longest = std::max(longest, clock.elapsed() - last);
      last = clock.elapsed();
    });
    ticks.start(50);
    const int published = form->CleaningRun().Publications();
    QTimer::singleShot(100, form.get(), [&] { form->LoadChosenListRow(row); });
    ASSERT_TRUE(WaitUntil(
        [&] { return form->CleaningRun().Publications() == published + 1 && Idle(*form); },
        120000));
    Pump(1000);
    ticks.stop();
    EXPECT_LT(longest, 500);
    RecordProperty("longest_stop_ms_" + std::to_string(round + 1), static_cast<int>(longest));
    const int64_t resident = ResidentBytes();
    RecordProperty("resident_mb_" + std::to_string(round + 1), static_cast<int>(resident >> 20));
    if (round == 0) {
      firstResident = resident;
      const QTextDocument* shown = form->ThePreviewMemo->document();
      EXPECT_GT(shown->characterCount(), 1400000);
      EXPECT_TRUE(TPreviewMemo::Highlightable(*shown));
    }
  }
#ifndef QUORLIN_TESTS_SANITIZED
  // What stays is what each thread of the pool last needed at once (the texts of a cleaning run,
  // a document built), kept at the top of its own allocator arena: bounded by the threads, not
  // growing with the previews. A sanitizer's allocator keeps what is freed in quarantine: there
  // the memory is not weighed.
  EXPECT_LT(ResidentBytes() - firstResident, int64_t{24} << 20);
#endif
}

// Markup is highlighted in the editor preview, whether its document was built with the text on
// the cleaning's thread (a large text) or filled on the window's thread (a small one), and an
// edit is highlighted as it is typed; the plain preview and a text past the highlighting's
// bounds go without.
TEST_F(WorkspaceGui, ThePreviewHighlightsMarkupHoweverItsTextCame) {
  const struct {
    const char* Name;
    int Lines;
    bool Highlighted;  // in the editor preview
  } texts[] = {
      {"small, filled on the window's thread", 20, true},
      {"large, built on the cleaning's thread", 30000, true},
      {"past the highlighting's bounds", TPreviewMemo::kMaxHighlightedBlocks + 10, false},
  };
  for (const auto& text : texts) {
    for (bool reduced : {false, true}) {
      SCOPED_TRACE(std::string(text.Name) + (reduced ? ", plain preview" : ", editor preview"));
      auto form = MakeForm();
      form->BrowserCheckTimer->Tag = 0;
      if (reduced) form->EnterReducedMode();
      form->show();
      Pump(100);
      // A second text replaces the first, as the next item of a list does.
      for (int round = 0; round < 2; ++round) {
        std::vector<UString> lines;
        for (int i = 0; i < text.Lines; ++i)
          lines.push_back(
              (QStringLiteral("<p/>line %1 of round %2 words").arg(i).arg(round)).toStdU16String());
        form->InfileCacheMemo.SetLines(std::move(lines));
        form->AutoProcess1Timer1->Tag = apFile;
        form->AutoProcess1Timer1->SetEnabled(true);
        ASSERT_TRUE(WaitUntil(
            [&] { return form->CleaningRun().Publications() == round + 1 && Idle(*form); }, 60000));
      }
      TPreviewMemo* preview = ActivePreview(*form);
      const bool expected = text.Highlighted && !reduced;
      const QTextDocument& document = *preview->document();
      // The paragraph mark after a line of the second text.
      const QTextCursor line = document.find(QStringLiteral("line 7 of round 1"));
      ASSERT_TRUE(line.hasSelection());
      const QTextCursor mark = document.find(QStringLiteral("<p/>"), line);
      ASSERT_TRUE(mark.hasSelection());
      EXPECT_EQ(Highlighted(mark), expected);
      // The user types a tag into a line.
      QTextCursor typing = document.find(QStringLiteral("line 9 of round 1"));
      typing.insertText(QStringLiteral("<b>typed</b>"));
      Pump(50);
      EXPECT_EQ(Highlighted(document.find(QStringLiteral("<b>"))), expected);
    }
  }
}

}  // namespace cleaning_run_gui
