// The browser tab with a real Qt WebEngine against a local server: a typed address opens with its
// scheme, a captured page reaches the preview with its metadata, the Web Skip list blocks the
// captured lines on the next capture, a page that fails to load is reported and never captured,
// new windows open in place, slow pages are stopped, and the lock disables the browser controls.
#include <QElapsedTimer>
#include <QFile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

#include "GuiTestSupport.h"
#include "LocalHttpServer.h"

namespace web_browser {

namespace {

const char kDutiesPage[] = "/usr/share/doc/developers-reference/docs/developer-duties.html";

QByteArray Article() {
  return "<!doctype html><html><head><title>Local article</title>"
         "<meta name=\"author\" content=\"A. Writer\"><meta name=\"description\" content=\"About "
         "the test\"></head><body><header><p>Site header text</p></header><main>"
         "<h1>Headline of the page</h1><p>First paragraph of the article.</p>"
         "<p>Subscribe to our newsletter</p><p>C:\\new folder \"quoted\" \\u003C text</p>"
         "<p><a id=\"popup\" href=\"/second.html\" target=\"_blank\">Open the second page</a></p>"
         "</main></body></html>";
}

class WebBrowser : public WorkspaceGui {
 protected:
  void SetUp() override {
    WorkspaceGui::SetUp();
    server.Set("/article.html", {200, Article()});
    server.Set("/second.html", {200,
                                "<html><head><title>Second</title></head><body><p>Second "
                                "page text.</p></body></html>"});
    server.Set("/slow.html", {200, "<p>late</p>", "text/html", 15000});
    QFile duties(QString::fromLatin1(kDutiesPage));
    if (duties.open(QIODevice::ReadOnly)) server.Set("/duties.html", {200, duties.readAll()});
    form = MakeForm(false);
    if (!form->BrowserAvailable()) GTEST_SKIP() << "Qt WebEngine cannot start here";
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return form->TMSFNCWebBrowser1 && !form->BrowserLoading(); }));
  }
  void TearDown() override {
    form.reset();
    Pump(50);
  }

  // Types the address and opens it; true once the page has completed loading.
  bool Open(const QString& typed, const QString& expected) {
    form->Edit1->setText(typed);
    RunCommand(*form, cmdBrowserGo);
    return WaitUntil(
        [&] { return !form->BrowserLoading() && form->TMSFNCWebBrowser1TagString == expected; });
  }
  // Captures the page shown and waits until its text is cleaned into the preview.
  bool Capture(TSpeedButton* button) {
    const int before = form->CleaningRun().Publications();
    button->click();
    return WaitUntil([&] {
      return form->CleaningRun().Publications() > before && !form->AutoProcess1Timer1->Enabled();
    });
  }
  std::vector<std::string> Intake() {
    std::vector<std::string> out;
    for (const UString& line : form->InfileCacheMemo.Lines()) out.push_back(Utf16ToUtf8(line));
    return out;
  }

  TLocalHttpServer server;
  std::unique_ptr<TForm1> form;
};

}  // namespace

TEST_F(WebBrowser, CapturedPagesGiveTheirTextAndTheSkipListBlocksLines) {
  const QString page = server.Base() + "/article.html";
  ASSERT_TRUE(Open(server.HostAndPort() + "/article.html", page));
  EXPECT_EQ(form->Edit1->text(), page);

  ASSERT_TRUE(Capture(form->WebExtractSpeedButton1));
  // The text is taken as the page has it: backslashes, quotes and escape-like text stay.
  const std::vector<std::string> lines = {
      "<h1>Headline of the page</h1>", "", "First paragraph of the article.",        "",
      "Subscribe to our newsletter",   "", "C:\\new folder \"quoted\" \\u003C text", "",
      "Open the second page",          ""};
  EXPECT_EQ(Intake(), lines);
  EXPECT_EQ(form->AutoProcess1Timer1->TagString, page);
  EXPECT_EQ(form->TextMetadataMemo->toPlainText(), "Local article\nAbout the test");
  EXPECT_EQ(form->ProducerMetadataMemo->toPlainText(), "A. Writer");

  // Capture for the Web Skip list: every line of six characters or more, keyed by the domain.
  ASSERT_TRUE(Capture(form->CaptureRepeatSpeedButton20));
  const TGridModel& skip = form->TMSFNCGrid4->Model();
  ASSERT_EQ(skip.RowCount(), 6);
  EXPECT_EQ(skip.Text(1, 1), server.HostAndPort() + "/");
  EXPECT_EQ(skip.Text(2, 3), "Subscribe to our newsletter");
  EXPECT_EQ(form->TabControl1->currentWidget(), form->TabItem20);

  // Keep only the newsletter line checked: the next capture drops exactly that line.
  auto toggle = [&](int first, int last) {
    form->TMSFNCGrid4->selectionModel()->select(
        QItemSelection(form->TMSFNCGrid4->model()->index(first, 0),
                       form->TMSFNCGrid4->model()->index(last, 2)),
        QItemSelectionModel::ClearAndSelect);
    RunCommand(*form, cmdToggleSkipItems);
  };
  toggle(1, 2);
  toggle(4, 5);
  RunCommand(*form, cmdDeleteUncheckedSkipItems);
  ASSERT_EQ(skip.RowCount(), 2);
  ASSERT_TRUE(Capture(form->WebExtractSpeedButton1));
  std::vector<std::string> blocked = lines;
  blocked.erase(blocked.begin() + 4, blocked.begin() + 6);
  EXPECT_EQ(Intake(), blocked);
  EXPECT_TRUE(Shown().Messages.empty());
}

TEST_F(WebBrowser, ARealDocumentationPageIsRead) {
  if (!QFile::exists(QString::fromLatin1(kDutiesPage)))
    GTEST_SKIP() << "developers-reference missing";
  ASSERT_TRUE(Open(server.Base() + "/duties.html", server.Base() + "/duties.html"));
  ASSERT_TRUE(Capture(form->WebExtractSpeedButton1));
  const std::vector<std::string> lines = Intake();
  EXPECT_GT(lines.size(), 40u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.rfind("<h1>3. Debian Developer", 0) == 0;
                          }),
            1);
  EXPECT_TRUE(form->TextMetadataMemo->toPlainText().startsWith("3. Debian Developer"));
}

TEST_F(WebBrowser, APageThatFailsIsReportedAndNeverCaptured) {
  // Nothing listens on port 9 of the loopback address.
  const QString dead = QStringLiteral("http://127.0.0.1:9/missing.html");
  form->TMSFNCGrid1->TagString = dead;  // the list item in progress
  form->Edit1->setText(dead);
  RunCommand(*form, cmdBrowserGo);
  ASSERT_TRUE(WaitUntil([&] { return !Shown().Messages.empty(); }));
  EXPECT_TRUE(Shown().Messages[0].Text.contains(dead));
  Pump(300);
  EXPECT_FALSE(form->AutoProcess1Timer1->Enabled());
  EXPECT_EQ(form->CleaningRun().Publications(), 0);
  EXPECT_TRUE(form->InfileCacheMemo.Empty());
}

// A lone surrogate that the page's script puts into its text comes out as one U+FFFD; a pair
// stays the character it stands for.
TEST_F(WebBrowser, ALoneSurrogateOfAPageIsOneReplacementCharacter) {
  server.Set("/lone.html", {200,
                            "<html><body><main><p id=\"t\">x</p><script>"
                            "document.getElementById('t').textContent = "
                            "'a\\uD800b \\uDC00c \\uD83D\\uDE00d \\uDBFF';"
                            "</script></main></body></html>"});
  const QString page = server.Base() + "/lone.html";
  ASSERT_TRUE(Open(page, page));
  ASSERT_TRUE(Capture(form->WebExtractSpeedButton1));
  ASSERT_FALSE(form->InfileCacheMemo.Empty());
  EXPECT_EQ(form->InfileCacheMemo.Lines()[0], u"a\uFFFDb \uFFFDc \U0001F600d \uFFFD");
}

// The markup comes in slices, and is still the page as it stood when the capture was asked for:
// a pair stays the character it stands for where a slice ends between its halves, and a page
// whose script keeps changing its text gives one state of it, never parts of two.
TEST_F(WebBrowser, ACapturedPageIsOneStateOfItWhateverItsSlices) {
  // Eight pairs in a row: slices of an odd length end between the halves of one of them. The
  // changing page changes its text between any two tasks of its renderer for ten seconds (timers
  // would be slowed down in a page not shown).
  server.Set("/pairs.html",
             {200, "<html><body><main><p>a " + QByteArray("\xF0\x9F\x98\x80").repeated(8) +
                       " b</p></main></body></html>"});
  server.Set("/changing.html",
             {200, "<html><body><main><p id=\"t\">" + QByteArray("A").repeated(3000) +
                       "</p><script>var t = document.getElementById('t'), end = performance.now() "
                       "+ 10000, channel = new MessageChannel(); channel.port1.onmessage = "
                       "function() { t.textContent = (t.textContent[0] === 'A' ? 'B' : "
                       "'A').repeat(3000); if (performance.now() < end) "
                       "channel.port2.postMessage(0); }; channel.port2.postMessage(0);</script>"
                       "</main></body></html>"});
  const struct {
    const char* Page;
    int SliceChars;
    bool Changing;
  } cases[] = {{"/pairs.html", 7, false}, {"/changing.html", 64, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Page);
    form->CaptureSliceChars = c.SliceChars;
    const QString page = server.Base() + c.Page;
    ASSERT_TRUE(Open(page, page));
    ASSERT_TRUE(Capture(form->WebExtractSpeedButton1));
    ASSERT_FALSE(form->InfileCacheMemo.Empty());
    const UString line = form->InfileCacheMemo.Lines()[0];
    if (!c.Changing) {
      UString pairs;
      for (int i = 0; i < 8; ++i) pairs += u"\U0001F600";
      EXPECT_EQ(line, u"a " + pairs + u" b") << Utf16ToUtf8(line);
      continue;
    }
    ASSERT_EQ(line.size(), 3000u);
    EXPECT_EQ(line.find_first_not_of(line[0]), UString::npos) << Utf16ToUtf8(line);
  }
}

// A page that goes to another address while its markup is being taken is taken again as it
// stands then: the capture ends with the other page's text, none of the first page's, and well
// before its deadline.
TEST_F(WebBrowser, APageLeftDuringItsCaptureIsTakenAgainAsItStands) {
  server.Set("/leaving.html", {200, "<html><body><main><p>" + QByteArray("left ").repeated(4000) +
                                        "</p></main></body></html>"});
  server.Set("/arrived.html",
             {200, "<html><body><main><p>The page arrived at.</p></main></body></html>"});
  const QString page = server.Base() + "/leaving.html";
  ASSERT_TRUE(Open(page, page));
  form->CaptureSliceChars = 2;
  const int before = form->CleaningRun().Publications();
  // The capture starts now, and the page is told to leave right after it took its snapshot.
  form->WebExtractSpeedButton1->click();
  form->Timer2Timer();
  form->TMSFNCWebBrowser1->page()->runJavaScript("location.replace('/arrived.html');");
  ASSERT_TRUE(WaitUntil([&] {
    return form->CleaningRun().Publications() > before && !form->AutoProcess1Timer1->Enabled();
  }));
  const std::vector<UString> lines = form->InfileCacheMemo.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], u"The page arrived at.");
  for (const UString& line : lines) EXPECT_EQ(line.find(u"left"), UString::npos);
  EXPECT_TRUE(Shown().Messages.empty());
}

TEST_F(WebBrowser, NewWindowsOpenInPlaceAndSlowPagesAreStopped) {
  form->TMSFNCWebBrowser1->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows,
                                                    true);
  const QString page = server.Base() + "/article.html";
  ASSERT_TRUE(Open(page, page));
  form->TMSFNCWebBrowser1->page()->runJavaScript("document.getElementById('popup').click();");
  ASSERT_TRUE(WaitUntil(
      [&] { return form->TMSFNCWebBrowser1TagString == server.Base() + "/second.html"; }));
  EXPECT_EQ(form->TMSFNCWebBrowser1->url().toString(), server.Base() + "/second.html");

  form->Switch5->setChecked(true);
  form->SpinBox5->setValue(5);
  EXPECT_EQ(form->WebpageloadingTimer1->Interval(), 5000);
  form->Edit1->setText(server.Base() + "/slow.html");
  RunCommand(*form, cmdBrowserGo);
  ASSERT_TRUE(WaitUntil([&] { return form->BrowserLoading(); }, 3000));
  EXPECT_EQ(form->WebCancelRefreshSpeedButton->property("StyleLookup").toString(),
            "stoptoolbutton");
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(WaitUntil([&] { return !form->BrowserLoading(); }, 12000));
  EXPECT_GE(clock.elapsed(), 4000);
  EXPECT_LT(clock.elapsed(), 12000);
  EXPECT_EQ(form->WebCancelRefreshSpeedButton->property("StyleLookup").toString(),
            "refreshtoolbutton");
}

TEST_F(WebBrowser, TheLockDisablesTheBrowserControls) {
  const std::vector<QWidget*> controls = {form->WebBackSpeedButton,
                                          form->WebForwardSpeedButton,
                                          form->WebCancelRefreshSpeedButton,
                                          form->Edit1,
                                          form->WebSearchSpeedButton,
                                          form->WebSitemapSpeedButton,
                                          form->CaptureRepeatSpeedButton20,
                                          form->SpeedButton14,
                                          form->WebExtractSpeedButton1,
                                          form->AddallfromsitemapSpeedButton,
                                          form->SpeedButton34,
                                          form->SpeedButton33};
  for (bool lock : {true, false}) {
    form->webbrowserlock(lock);
    for (QWidget* w : controls) EXPECT_EQ(w->isEnabled(), !lock) << w->objectName().toStdString();
    EXPECT_EQ(form->Rectangle1StrokeColor, lock ? 0xFF8B0000u : 0u);
  }
}

// A page asked for while the browser's own blank start page is still loading completes like any
// other, however soon after the window is made it is asked for, and also when the start-up check
// comes due (a slow start) before the blank page has ended.
TEST_F(WorkspaceGui, APageOpenedDuringTheBrowserStartUpCompletes) {
  TLocalHttpServer server;
  server.Set("/article.html", {200, Article()});
  const QString page = server.Base() + "/article.html";
  const struct {
    int wait;
    bool checkDue;
  } cases[] = {{-1, false},  {0, false},   {20, false},  {50, false}, {100, false},
               {200, false}, {400, false}, {800, false}, {-1, true},  {0, true}};
  for (const auto& [wait, checkDue] : cases) {
    SCOPED_TRACE(std::to_string(wait) + (checkDue ? " with the check due" : ""));
    auto form = MakeForm(false);
    if (!form->BrowserAvailable()) GTEST_SKIP() << "Qt WebEngine cannot start here";
    if (wait >= 0) {
      form->show();
      Pump(wait);
    }
    ASSERT_TRUE(form->TMSFNCWebBrowser1);
    form->Edit1->setText(page);
    form->IssueCommand(cmdBrowserGo);
    if (checkDue) {
      ASSERT_TRUE(WaitUntil([&] { return form->AddtolistTimer->Tag == cmdNone; }));
      form->BrowserCheckTimer->Tag = 2;
      form->BrowserCheckTimerTimer();
    }
    if (wait < 0) form->show();
    EXPECT_TRUE(WaitUntil(
        [&] { return !form->BrowserLoading() && form->TMSFNCWebBrowser1TagString == page; }, 15000))
        << "loading: " << form->BrowserLoading()
        << ", shown: " << form->TMSFNCWebBrowser1TagString.toStdString();
    form.reset();
    Pump(50);
  }
}

}  // namespace web_browser
