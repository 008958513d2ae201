// A list run through the real browser: web rows of two host names of the local server take turns,
// a host rests 30 seconds (on the test clock) between its pages, a page that fails to load, a page
// without text and a damaged PDF are skipped and the run goes on, and a PDF row is downloaded,
// converted and saved like the pages. A page captured by hand after a run names itself in the log,
// not the run's last row.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <algorithm>
#include <map>

#include "GuiTestSupport.h"
#include "LocalHttpServer.h"
#include "corpus/ListRules.h"
#include "workspace/BrowserPage.h"

namespace list_run_browser {

namespace {

// Thirty seconds of the list's clock pass in every real second.
class TFastClock : public IClock {
 public:
  TFastClock() { real_.start(); }
  int64_t NowSeconds() const override { return kStart + real_.elapsed() * 30 / 1000; }
  int OffsetSeconds(int64_t) const override { return 0; }
  static constexpr int64_t kStart = 1765645200;

 private:
  QElapsedTimer real_;
};

QByteArray Page(const char* title, const char* text) {
  return QByteArray("<html><head><title>") + title + "</title></head><body><main><h1>" + title +
         "</h1><p>" + text + "</p></main></body></html>";
}

std::string Column(const TGridModel& model, int column) {
  QStringList values;
  for (int row = 1; row < model.RowCount(); ++row)
    values << model.Text(0, row) + " " + model.Text(column, row) + " " +
                  QString::number(model.FontColor(column, row), 16);
  return values.join(" ").toStdString();
}

QString ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray PdfFixture() {
  QFile pdf(QStringLiteral(QUORLIN_FIXTURES "/pages/paragraphs.pdf"));
  return pdf.open(QIODevice::ReadOnly) ? pdf.readAll() : QByteArray();
}

class ListRunBrowser : public WorkspaceGui {
 protected:
  // Waits for the browser's own blank page, then shows `start` so the run begins from a page.
  static void ShowStartPage(TForm1& form, const QString& start) {
    ASSERT_TRUE(WaitUntil([&] { return form.TMSFNCWebBrowser1 && !form.BrowserLoading(); }));
    QWebEnginePage* page = form.TMSFNCWebBrowser1->page();
    ASSERT_TRUE(WaitUntil([&] { return page->history()->count() >= 1 && !page->isLoading(); }));
    form.TMSFNCWebBrowser1->setUrl(QUrl(start));
    ASSERT_TRUE(WaitUntil(
        [&] { return !form.BrowserLoading() && form.TMSFNCWebBrowser1TagString == start; }));
  }
  // The corpus "Corp" with its category "Web" under `root`, selected for saving.
  static void SelectWebCategory(TForm1& form, const QString& root) {
    QDir().mkpath(root + "/Corp/Web");
    form.MainFolderEdit1->setText(root);
    form.SelectCorpusListBox->setCurrentRow(-1);  // whatever the start-up chose
    form.refreshcorpuslocation("Corp", "Web", false);
    Pump(300);
    if (form.SelectCategoryListBox->currentRow() < 0) form.SelectCategoryListBox->setCurrentRow(0);
    Pump(100);
    ASSERT_TRUE(form.readytosave());
  }
  // A shown window whose browser shows the server's start page (which this sets), on the fast
  // clock, saving into the category "Web" of the corpus "Corp" under a folder named after `name`
  // (`root`); none when the browser cannot start here.
  std::unique_ptr<TForm1> FormForRun(TLocalHttpServer& server, const char* name, QString& root) {
    server.Set("/start.html", {200, Page("Start", "Before the run.")});
    auto form = MakeForm(false);
    if (!form->BrowserAvailable()) return nullptr;
    form->show();
    Pump(400);
    ShowStartPage(*form, server.Base() + "/start.html");
    form->SetClock(std::make_unique<TFastClock>());
    root = QDir(Documents()).filePath(QStringLiteral("Out-%1").arg(name));
    SelectWebCategory(*form, root);
    return form;
  }
  static void AddRows(TForm1& form, const QStringList& rows) {
    form.listoffilestoprocess = rows;
    form.addtolistjob = alAddQueuedFiles;
    form.AddtolistTimer->SetEnabled(true);
    Pump(150);
  }
};

}  // namespace

TEST_F(ListRunBrowser, ListRunOverPagesOfTwoHostsSkipsFailuresAndConvertsPdfs) {
  TLocalHttpServer server;
  server.Set("/a1.html", {200, Page("Alpha one", "The first page of the first host.")});
  server.Set("/a2.html", {200, Page("Alpha two", "The second page of the first host.")});
  server.Set("/b1.html", {200, Page("Bravo one", "The only page of the second host.")});
  // An error page with a body must not become a text.
  server.Set("/gone.html", {404, Page("Gone", "This page is not here any more.")});
  // Nothing of this page is a heading, paragraph or list item.
  server.Set("/bare.html", {200, "<html><body><div>Only a division here.</div></body></html>"});
  const QByteArray paper = PdfFixture();
  ASSERT_FALSE(paper.isEmpty());
  server.Set("/paper.pdf", {200, paper, "application/pdf"});
  server.Set("/broken.pdf", {200, paper.left(300), "application/pdf"});

  auto form = MakeForm(false);
  if (!form->BrowserAvailable()) GTEST_SKIP() << "Qt WebEngine cannot start here";
  form->show();
  Pump(400);
  server.Set("/start.html", {200, Page("Start", "Before the run.")});
  ShowStartPage(*form, server.Base() + "/start.html");
  auto fastClock = std::make_unique<TFastClock>();
  const TFastClock& clock = *fastClock;
  form->SetClock(std::move(fastClock));
  std::map<QString, int64_t> started;  // list clock time at which each row was taken
  form->ListRowLoader = [&](int row) {
    started[form->TMSFNCGrid1->Model().Text(0, row)] = clock.NowSeconds();
    form->LoadChosenListRow(row);
  };
  const QString root = QDir(Documents()).filePath("Out");
  SelectWebCategory(*form, root);

  const QString one = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
  const QString two = QStringLiteral("http://localhost:%1").arg(server.Port());
  const QStringList rows = {one + "/a1.html",   one + "/a2.html",   two + "/b1.html",
                            two + "/gone.html", one + "/paper.pdf", two + "/broken.pdf",
                            one + "/bare.html"};
  AddRows(*form, rows);
  form->Switch3->setChecked(true);
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return !form->Switch4->isChecked(); }, 60000))
      << "rows started: " << started.size() << ", list: " << Column(form->TMSFNCGrid1->Model(), 4);

  EXPECT_EQ(started.size(), 7u);
  // Each host rests between its pages: the second page of a host starts 30 seconds or more
  // after its first (the two hosts' pages interleave meanwhile).
  std::vector<int64_t> oneTimes;
  for (const QString& row : {rows[0], rows[1], rows[4], rows[6]}) oneTimes.push_back(started[row]);
  std::sort(oneTimes.begin(), oneTimes.end());
  for (size_t i = 1; i < oneTimes.size(); ++i) EXPECT_GE(oneTimes[i] - oneTimes[i - 1], 30);
  std::vector<int64_t> twoTimes;
  for (const QString& row : {rows[2], rows[3], rows[5]}) twoTimes.push_back(started[row]);
  std::sort(twoTimes.begin(), twoTimes.end());
  for (size_t i = 1; i < twoTimes.size(); ++i) EXPECT_GE(twoTimes[i] - twoTimes[i - 1], 30);

  // The browser and the downloads send the same user agent.
  ASSERT_FALSE(form->BrowserUserAgent().isEmpty());
  for (const QString& agent : server.UserAgents) EXPECT_EQ(agent, form->BrowserUserAgent());

  const TGridModel& list = form->TMSFNCGrid1->Model();
  for (int row = 1; row < list.RowCount(); ++row) {
    const QString value = list.Text(0, row);
    const bool failed = value.endsWith("/gone.html") || value.endsWith("/broken.pdf") ||
                        value.endsWith("/bare.html");
    EXPECT_EQ(list.FontColor(4, row) == kSkippedColor, failed) << list.Text(0, row).toStdString();
  }
  // The damaged download and the page without text are reported without stopping the run; the
  // page that did not load is not.
  QStringList messages;
  for (const auto& shown : Shown().Messages) {
    EXPECT_FALSE(shown.Modal);
    messages << shown.Text.section('\n', 0, 0);
  }
  messages.sort();
  EXPECT_EQ(messages, QStringList({"There was a problem loading this file.",
                                   "There was a problem loading this page."}));
  QStringList texts;
  QDirIterator it(root + "/Corp/Web", {"*.txt"}, QDir::Files);
  while (it.hasNext()) texts << ReadAll(it.next());
  const QString all = texts.join("\n---\n");
  EXPECT_EQ(texts.size(), 4) << all.toStdString();
  for (const char* expected :
       {"The first page of the first host.", "The second page of the first host.",
        "The only page of the second host.", "Page three holds another one."})
    EXPECT_TRUE(all.contains(expected)) << expected;
  EXPECT_FALSE(all.contains("not here any more"));
  // The PDF's paragraph set on three lines is one line of the text, its words kept apart where
  // its lines meet.
  EXPECT_TRUE(all.contains("three lines, and a downloaded file")) << all.toStdString();
}

// A run whose second page has no text, the skipped page tried again at the run's end (and failing
// again), then a PDF the user goes to and captures with Auto Save on: each log row names its own
// item, and the failed row stays skipped.
TEST_F(ListRunBrowser, APageCapturedAfterAFailedRowIsLoggedAsItself) {
  TLocalHttpServer server;
  server.Set("/good.html", {200, Page("Good", "A page with its text.")});
  server.Set("/bare.html", {200, "<html><body><div>Only a division here.</div></body></html>"});
  server.Set("/start.html", {200, Page("Start", "Before the run.")});
  const QByteArray paper = PdfFixture();
  ASSERT_FALSE(paper.isEmpty());
  server.Set("/paper.pdf", {200, paper, "application/pdf"});

  auto form = MakeForm(false);
  if (!form->BrowserAvailable()) GTEST_SKIP() << "Qt WebEngine cannot start here";
  form->show();
  Pump(400);
  ShowStartPage(*form, server.Base() + "/start.html");
  form->SetClock(std::make_unique<TFastClock>());
  int taken = 0;
  form->ListRowLoader = [&](int row) {
    ++taken;
    form->LoadChosenListRow(row);
  };
  const QString root = QDir(Documents()).filePath("Out");
  SelectWebCategory(*form, root);

  const QString good = QStringLiteral("http://127.0.0.1:%1/good.html").arg(server.Port());
  const QString bare = QStringLiteral("http://localhost:%1/bare.html").arg(server.Port());
  AddRows(*form, {good, bare});
  Shown().Answers.push_back(true);  // process the skipped items now
  form->Switch3->setChecked(true);
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return taken == 3 && !form->Switch4->isChecked(); }, 60000))
      << "rows taken: " << taken;
  ASSERT_EQ(Shown().Questions.size(), 1u);
  const TGridModel& list = form->TMSFNCGrid1->Model();
  ASSERT_EQ(list.RowCount(), 3);
  const int goodRow = list.Text(0, 1) == good ? 1 : 2, bareRow = 3 - goodRow;
  ASSERT_EQ(list.Text(0, bareRow).toStdString(), bare.toStdString());
  ASSERT_EQ(list.FontColor(4, bareRow), kSkippedColor);
  const QString bareLoaded = list.Text(4, bareRow);

  const QString pdf = server.Base() + "/paper.pdf";
  form->Edit1->setText(pdf);
  form->Action42Execute(nullptr);
  ASSERT_TRUE(WaitUntil(
      [&] { return !form->BrowserLoading() && form->TMSFNCWebBrowser1TagString == pdf; }));
  form->WebExtractSpeedButton1Click();
  const TGridModel& log = form->TMSFNCGrid2->Model();
  ASSERT_TRUE(WaitUntil([&] { return log.RowCount() == 3; }, 30000))
      << "log rows: " << log.RowCount();

  // File/URL, Redirect, Folder/Domain and Load Time of each log row.
  auto item = [&](int row) {
    return QStringList{log.Text(0, row), log.Text(1, row), log.Text(2, row), log.Text(9, row)}
        .join(" | ")
        .toStdString();
  };
  EXPECT_EQ(item(1), QStringList({good, "", server.HostAndPort(), list.Text(4, goodRow)})
                         .join(" | ")
                         .toStdString());
  EXPECT_EQ(QStringList({log.Text(0, 2), log.Text(1, 2), log.Text(2, 2)}).join(" | ").toStdString(),
            QStringList({pdf, "", server.HostAndPort()}).join(" | ").toStdString())
      << "the PDF's row, not the failed row's";
  EXPECT_TRUE(ParseListTime(log.Text(9, 2).toStdU16String()).has_value()) << item(2);
  EXPECT_NE(log.Text(9, 2).toStdString(), bareLoaded.toStdString());
  EXPECT_TRUE(ReadAll(log.Text(11, 2)).contains("three lines, and a downloaded file"));
  // The failed row is still skipped, not completed by the PDF's save.
  EXPECT_EQ(list.FontColor(4, bareRow), kSkippedColor);
  EXPECT_EQ(list.FontColor(4, goodRow), 0u);
}

// A page that loads itself again (by script or a meta refresh) while its host rests: the run
// saves one text per row, and the loads that belong to no row neither are saved nor mark the
// next row.
TEST_F(ListRunBrowser, APageThatReloadsItselfGivesItsRowOneText) {
  const struct {
    const char* Name;
    QByteArray Head;
  } cases[] = {
      {"script", "<script>setTimeout(function(){location.reload();}, 200);</script>"},
      {"meta refresh", "<meta http-equiv=\"refresh\" content=\"0.3\">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLocalHttpServer server;
    server.Set("/live.html",
               {200, "<html><head><title>Live</title>" + c.Head +
                         "</head><body><main><p>The live page.</p></main></body></html>"});
    server.Set("/next.html", {200, Page("Next", "The page after the live one.")});
    server.Set("/last.html", {200, Page("Last", "The last page of the host.")});
    QString root;
    auto form = FormForRun(server, c.Name, root);
    if (!form) GTEST_SKIP() << "Qt WebEngine cannot start here";
    if (HasFatalFailure()) return;
    // One host: the rows wait for its rest, while the live page keeps loading.
    AddRows(*form, {server.Base() + "/last.html", server.Base() + "/next.html",
                    server.Base() + "/live.html"});
    form->Switch3->setChecked(true);
    form->Switch4->setChecked(true);
    ASSERT_TRUE(WaitUntil([&] { return !form->Switch4->isChecked(); }, 60000))
        << Column(form->TMSFNCGrid1->Model(), 4);
    EXPECT_GT(server.Paths.count("/live.html"), 2) << "the page did load itself again";
    QStringList texts;
    QDirIterator it(root + "/Corp/Web", {"*.txt"}, QDir::Files);
    while (it.hasNext()) texts << ReadAll(it.next());
    EXPECT_EQ(texts.size(), 3) << texts.join("\n---\n").toStdString();
    EXPECT_EQ(form->TMSFNCGrid2->Model().RowCount(), 4);
    const TGridModel& list = form->TMSFNCGrid1->Model();
    for (int row = 1; row < list.RowCount(); ++row)
      EXPECT_EQ(list.FontColor(4, row), 0u)
          << list.Text(0, row).toStdString() << ": " << list.Comment(4, row).toStdString();
    form.reset();
    Pump(50);
  }
}

// A row's load that the browser gives up without naming an error (as it can when the page shown
// before it reloads itself at that moment) is asked for once more, and the page saved for its row;
// when the second load too ends that way the row is skipped and the run goes on.
TEST_F(ListRunBrowser, ARowsLoadGivenUpWithoutAReasonIsAskedForOnceMore) {
  const struct {
    const char* Name;
    int GivenUp;
    bool Saved;
  } cases[] = {{"given up once", 1, true}, {"given up twice", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLocalHttpServer server;
    // The row's page answers late, so that each of its loads is still under way when it ends.
    server.Set("/slow.html", {200, Page("Slow", "The page that answers late."),
                              "text/html; charset=utf-8", 1500});
    server.Set("/after.html", {200, Page("After", "The row after it.")});
    QString root;
    auto form = FormForRun(server, c.Name, root);
    if (!form) GTEST_SKIP() << "Qt WebEngine cannot start here";
    if (HasFatalFailure()) return;
    const QString slow = server.Base() + "/slow.html";
    int asked = 0;
    QObject::connect(static_cast<TBrowserPage*>(form->TMSFNCWebBrowser1->page()),
                     &TBrowserPage::NavigationStarting, form.get(),
                     [&](const QUrl& url) { asked += url.toString() == slow; });
    AddRows(*form, {slow, server.Base() + "/after.html"});
    form->Switch3->setChecked(true);
    form->Switch4->setChecked(true);
    for (int load = 1; load <= c.GivenUp; ++load) {
      ASSERT_TRUE(WaitUntil([&] { return asked == load; }, 30000)) << asked;
      form->TMSFNCWebBrowser1NavigateComplete(QUrl(slow), false, true);
    }
    ASSERT_TRUE(WaitUntil([&] { return !form->Switch4->isChecked(); }, 60000))
        << Column(form->TMSFNCGrid1->Model(), 4);
    EXPECT_EQ(asked, 2) << "asked for once more, and only once";
    QStringList texts;
    QDirIterator it(root + "/Corp/Web", {"*.txt"}, QDir::Files);
    while (it.hasNext()) texts << ReadAll(it.next());
    const QString all = texts.join("\n---\n");
    EXPECT_EQ(texts.size(), c.Saved ? 2 : 1) << all.toStdString();
    EXPECT_EQ(all.contains("The page that answers late."), c.Saved) << all.toStdString();
    EXPECT_TRUE(all.contains("The row after it.")) << all.toStdString();
    const TGridModel& list = form->TMSFNCGrid1->Model();
    const int slowRow = list.Text(0, 1) == slow ? 1 : 2;
    EXPECT_EQ(list.FontColor(4, slowRow), c.Saved ? 0u : kSkippedColor)
        << list.Comment(4, slowRow).toStdString();
    if (!c.Saved) {
      EXPECT_TRUE(list.Comment(4, slowRow).contains("could not be loaded"))
          << list.Comment(4, slowRow).toStdString();
    }
    EXPECT_EQ(list.FontColor(4, 3 - slowRow), 0u) << list.Comment(4, 3 - slowRow).toStdString();
    form.reset();
    Pump(50);
  }
}

// Pages that hold a list run in their own ways: one that asks the user things while it is read
// and after, one whose script keeps its renderer busy once it has loaded (the capture never
// answers), one that does so while it loads (stopping it ends nothing), and one paragraph of
// twenty megabytes. Each hostile row ends within the page-load timeout and the capture deadline
// and says why in its comment, and the ordinary page after it on the same host is saved. None
// holds the window: its event loop never stops for half a second (the huge page's capture and
// save held it for seconds).
TEST_F(ListRunBrowser, HostilePagesEndTheirRowsInTimeAndTheRunGoesOn) {
  const QByteArray words = QByteArray("many words in one paragraph ").repeated(750000);
  const struct {
    const char* Name;
    QByteArray Body;
    int TimeoutMs;   // the page-load timeout
    int DeadlineMs;  // the capture's deadline
    bool Saved;
    QStringList Comment;  // lines the row's comment holds
  } cases[] = {
      {"dialogs",
       "<html><head><title>Asks</title><script>alert('Hello from the page');</script></head>"
       "<body><main><p>The page that asks.</p><script>confirm('Stay here?');"
       "prompt('Your name?', 'someone');window.addEventListener('load', function() {"
       "setTimeout(function() { alert('After the load'); }, 0); });</script></main></body></html>",
       2000,
       2000,
       true,
       {QString::fromUtf8("The page's alert was dismissed: \u201CHello from the page\u201D"),
        QString::fromUtf8("The page's question was answered no: \u201CStay here?\u201D"),
        QString::fromUtf8("The page's prompt was cancelled: \u201CYour name?\u201D")}},
      {"busy after loading",
       "<html><body><main><p>A page busy after its load.</p><script>"
       "window.addEventListener('load', function() { setTimeout(function() { for (;;) {} }, 0); "
       "});</script></main></body></html>",
       2000,
       2000,
       false,
       {"The page did not give its text within 2 seconds and was left."}},
      {"busy while loading",
       "<html><body><main><p>A page busy while it loads.</p><script>for (;;) {}</script>"
       "<p>Never reached.</p></main></body></html>",
       2000,
       2000,
       false,
       {"The page did not finish loading in time and did not stop when asked: it was left."}},
      // The browser does not lay the paragraph out: on a busy machine that alone takes it past
      // any timeout (and the row fails as a page that does not stop). The capture, the page's
      // text, the preview and the save take it whole.
      {"one huge paragraph",
       "<html><body><main><p style=\"display: none\">" + words + "</p></main></body></html>",
       30000,
       20000,
       true,
       {}},
  };
  constexpr int kStopGraceMs = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLocalHttpServer server;
    server.Set("/hostile.html", {200, c.Body});
    server.Set("/after.html", {200, Page("After", "The page after the hostile one.")});
    QString root;
    auto form = FormForRun(server, c.Name, root);
    if (!form) GTEST_SKIP() << "Qt WebEngine cannot start here";
    if (HasFatalFailure()) return;
    form->Switch5->setChecked(true);
    form->WebpageloadingTimer1->SetInterval(c.TimeoutMs);
    form->CaptureDeadlineMs = c.DeadlineMs;
    form->PageStopGraceMs = kStopGraceMs;
    const QString hostile = server.Base() + "/hostile.html";
    AddRows(*form, {hostile, server.Base() + "/after.html"});
    const TGridModel& list = form->TMSFNCGrid1->Model();
    ASSERT_EQ(list.RowCount(), 3);
    const int row = list.Text(0, 1) == hostile ? 1 : 2, after = 3 - row;
    qint64 hostileStart = -1, hostileEnd = -1;
    qint64 hostileRenderer = 0;  // the process that renders the hostile page
    // The longest stop of the event loop over the run, measured by a timer due every 50 ms.
    TEventLoopWatch clock(50);
    form->ListRowLoader = [&](int chosen) {
      if (chosen == row) hostileStart = clock.Elapsed();
      form->LoadChosenListRow(chosen);
    };
    form->Switch3->setChecked(true);
    form->Switch4->setChecked(true);
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (hostileEnd < 0 && hostileStart >= 0) {
            if (list.FontColor(4, row) != kStartedColor) hostileEnd = clock.Elapsed();
            else hostileRenderer = form->TMSFNCWebBrowser1->page()->renderProcessPid();
          }
          return !form->Switch4->isChecked();
        },
        90000))
        << Column(list, 4);
    const qint64 longestStop = clock.Stop();
    std::string key = std::string("longest_stop_ms_") + c.Name;
    std::replace(key.begin(), key.end(), ' ', '_');
    RecordProperty(key, static_cast<int>(longestStop));
    EXPECT_LT(longestStop, 500);
    ASSERT_GE(hostileEnd, 0);
    // Nothing a page does keeps its row past the load's timeout, its grace and the capture's
    // deadline.
    EXPECT_LE(hostileEnd - hostileStart, c.TimeoutMs + c.DeadlineMs + kStopGraceMs);
    EXPECT_EQ(list.FontColor(4, row), c.Saved ? 0u : kSkippedColor) << Column(list, 4);
    EXPECT_EQ(list.FontColor(4, after), 0u) << Column(list, 4);
    const QStringList comment = list.Comment(4, row).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& expected : c.Comment)
      EXPECT_TRUE(std::any_of(comment.begin(), comment.end(),
                              [&](const QString& line) { return line.startsWith(expected); }))
          << expected.toStdString() << " in " << list.Comment(4, row).toStdString();
    if (c.Comment.isEmpty()) {
      EXPECT_TRUE(comment.isEmpty()) << list.Comment(4, row).toStdString();
    }
    EXPECT_TRUE(list.Comment(4, after).isEmpty()) << list.Comment(4, after).toStdString();
    QStringList texts;
    QDirIterator it(root + "/Corp/Web", {"*.txt"}, QDir::Files);
    while (it.hasNext()) texts << ReadAll(it.next());
    ASSERT_EQ(texts.size(), c.Saved ? 2 : 1);
    EXPECT_TRUE(texts.join("\n").contains("The page after the hostile one."));
    if (c.Body.size() > words.size()) {
      EXPECT_TRUE(texts.join("\n").contains(QString::fromLatin1(words).trimmed()));
    }
    // Nothing is shown but the run's count of saved texts at its end: no page's dialog, no error.
    for (const auto& shown : Shown().Messages)
      EXPECT_TRUE(shown.Text.endsWith(QStringLiteral("corpus text(s) successfully created.")))
          << shown.Text.toStdString();
    // The renderer a busy page was left in does not spin on.
    if (!c.Saved && hostileRenderer > 0) {
      EXPECT_TRUE(WaitUntil(
          [&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(hostileRenderer)); }));
    }
    form.reset();
    Pump(50);
  }
}

}  // namespace list_run_browser
