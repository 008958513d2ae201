// The site-map search and download against a local server: the probe order, the stop at the
// first site map found, the give-up messages, a page without a host, a chosen site map filling
// the page grid once per address, DTDs left unread, and failures reported; site maps read in part
// or refused say so in the search's status; a server that holds a request is ended by the
// deadline or the stop; PDF downloads that fail are reported and publish nothing; the page grids'
// filters.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <array>

#include "corpus/ListRules.h"

#include "GuiTestSupport.h"
#include "LocalHttpServer.h"
#include "workspace/Commands.h"
#include "workspace/SiteMaps.h"
#include "workspace/WebRequests.h"

namespace site_maps_gui {

namespace {

QByteArray Index(const QString& base) {
  return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sitemapindex "
          "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n<sitemap><loc>" +
          base + "/pages-1.xml</loc></sitemap>\n<sitemap><loc> " + base +
          "/pages-2.xml </loc></sitemap>\n</sitemapindex>\n")
      .toUtf8();
}

// A click of the left button on the widget.
void Click(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

QStringList Column(const TGridModel& grid, int column) {
  QStringList out;
  for (int row = 1; row < grid.RowCount(); ++row) out << grid.Text(column, row);
  return out;
}

// Rows of the page-address grid: the address and its four parts.
void AddPageRows(TGridModel& pages, std::initializer_list<std::array<const char*, 5>> rows) {
  for (const auto& cells : rows) {
    const int row = pages.AddRow();
    for (int c = 0; c < 5; ++c) pages.SetText(c, row, QString::fromLatin1(cells[c]));
  }
}

class SiteMapsGui : public WorkspaceGui {
 protected:
  std::unique_ptr<TForm1> Ready(const QString& currentUrl) {
    TStartOptions options;
    options.ForceReducedMode = true;
    return Ready(currentUrl, options);
  }
  std::unique_ptr<TForm1> Ready(const QString& currentUrl, const TStartOptions& options) {
    auto form = MakeForm(options);
    form->SitemapProbeScheme = QStringLiteral("http");
    form->Timer4->SetInterval(5);
    form->resetgrid(3);
    form->resetgrid(5);
    form->TMSFNCWebBrowser1TagString = currentUrl;
    return form;
  }
  bool Searching(TForm1& form) {
    return form.Timer4->Enabled() || !form.AniIndicator2->text().isEmpty();
  }
  TLocalHttpServer server;
};

}  // namespace

TEST_F(SiteMapsGui, ProbesInOrderAndGivesUpWithAMessage) {
  struct Case {
    QString current;
    QStringList paths;
    QString message;
  } cases[] = {
      {server.Base() + "/docs/index.html",
       {"/sitemap.xml", "/sitemap_index.xml", "/sitemapindex.xml", "/sitemap/sitemap.xml",
        "/sitemap/Index.xml", "/sitemap1.xml", "/rss.xml", "/atom.xml"},
       "Unable to automatically find any sitemaps.\r\n\r\nThis website does not seem to store its "
       "sitemap in one of the usual places."},
      {server.Base() + "/feed.xml",
       {"/feed.xml"},
       "Unable to automatically find any sitemaps.\r\n\r\nYou may want to try again from another "
       "location on this website as the currently selected page was xml."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current.toStdString());
    server.Paths.clear();
    auto form = Ready(c.current);
    Shown().Answers = {true};  // the terms question, asked for pages that are not xml
    RunCommand(*form, cmdFindSitemap);
    ASSERT_TRUE(WaitUntil([&] { return !Searching(*form); }));
    EXPECT_EQ(server.Paths, c.paths);
    ASSERT_EQ(Shown().Messages.size(), 1u);
    EXPECT_EQ(Shown().Messages[0].Text, c.message);
    EXPECT_TRUE(form->SitemapactionsLabel->text().isEmpty());
    EXPECT_EQ(Shown().Questions.size(), c.paths.size() > 1 ? 1u : 0u);
    EXPECT_EQ(form->WebSitemapSpeedButton->Tag, c.paths.size() > 1 ? 1 : 0);
    Shown().Messages.clear();
    Shown().Questions.clear();
  }
}

TEST_F(SiteMapsGui, StopsAtTheFirstSiteMapAndTreatsRedirectsAsMisses) {
  server.Set("/sitemap.xml", {301, "", "text/html", 0, (server.Base() + "/moved.xml").toUtf8()});
  server.Set("/moved.xml", {200, Index(server.Base()), "application/xml"});
  server.Set("/sitemap_index.xml", {200, Index(server.Base()), "application/xml"});
  auto form = Ready(server.Base() + "/");
  RunCommand(*form, cmdStartSitemapSearch);
  ASSERT_TRUE(WaitUntil([&] { return form->Timer4->Tag == dlSitemapParsed; }));
  Pump(50);
  EXPECT_EQ(server.Paths, (QStringList{"/sitemap.xml", "/sitemap_index.xml"}));
  const QString index = server.Base() + "/sitemap_index.xml";
  EXPECT_EQ(Column(form->TMSFNCGrid5->Model(), 0),
            (QStringList{server.Base() + "/pages-2.xml", server.Base() + "/pages-1.xml", index}));
  EXPECT_EQ(Column(form->TMSFNCGrid5->Model(), 1), QStringList(3, server.HostAndPort()));
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(form->TMSFNCGrid5->Model().Comment(0, row), index);
  EXPECT_TRUE(Shown().Messages.empty());
  EXPECT_TRUE(form->AniIndicator2->text().isEmpty());
  EXPECT_EQ(form->InTabControl->currentWidget(), form->TabItem17);
}

TEST_F(SiteMapsGui, APageWithoutAHostProbesNothing) {
  for (const QString& current :
       {QStringLiteral("about:blank"), QStringLiteral("file:///tmp/x.html"), QString()}) {
    auto form = Ready(current);
    RunCommand(*form, cmdStartSitemapSearch);
    Pump(50);
    EXPECT_TRUE(server.Paths.isEmpty());
    ASSERT_EQ(Shown().Messages.size(), 1u);
    EXPECT_FALSE(Searching(*form));
    Shown().Messages.clear();
  }
}

TEST_F(SiteMapsGui, AChosenSiteMapFillsThePageGridOnce) {
  const QByteArray urlset =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE urlset SYSTEM \"" + (server.Base() + "/x.dtd").toUtf8() +
      "\">\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
      "<url><loc>https://h/a/b/c.html</loc></url><url><loc>https://h/a/b/c.html</loc></url>"
      "<url><loc>https://h/top</loc></url><url><loc>../relative.html</loc></url></urlset>";
  server.Set("/pages-1.xml", {200, urlset, "application/xml"});
  auto form = Ready(server.Base() + "/");
  TGridModel& sitemaps = form->TMSFNCGrid5->Model();
  sitemaps.AddRow();
  sitemaps.SetText(0, 1, server.Base() + "/pages-1.xml");
  sitemaps.AddRow();
  sitemaps.SetText(0, 2, server.Base() + "/missing.xml");
  for (int pass = 0; pass < 2; ++pass) {
    form->TMSFNCGrid5->selectRow(1);
    RunCommand(*form, cmdDownloadSitemap);
    ASSERT_TRUE(WaitUntil([&] { return form->Timer4->Tag == dlSitemapParsed; }));
    form->Timer4->Tag = 0;
  }
  const TGridModel& pages = form->TMSFNCGrid3->Model();
  ASSERT_EQ(pages.RowCount(), 3);
  const QStringList top[] = {{"https://h/top", "h", "top", "", ""},
                             {"https://h/a/b/c.html", "h", "a", "b", "c.html"}};
  for (int row = 1; row <= 2; ++row)
    for (int column = 0; column < 5; ++column)
      EXPECT_EQ(pages.Text(column, row), top[row - 1][column]) << row << "," << column;
  EXPECT_EQ(pages.Comment(0, 1), server.Base() + "/pages-1.xml");
  EXPECT_FALSE(server.Paths.contains("/x.dtd"));
  EXPECT_TRUE(Shown().Messages.empty());

  // A chosen site map that cannot be had is reported.
  form->TMSFNCGrid5->selectRow(2);
  RunCommand(*form, cmdDownloadSitemap);
  ASSERT_TRUE(WaitUntil([&] { return !Shown().Messages.empty(); }));
  EXPECT_TRUE(Shown().Messages[0].Text.startsWith("There was a problem loading this file.\n\n"));
  EXPECT_TRUE(form->AniIndicator2->text().isEmpty());
}

TEST_F(SiteMapsGui, FiftyThousandAddressesGoInQuickly) {
  QByteArray xml = "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
  for (int i = 0; i < 50000; ++i)
    xml += "<url><loc>https://example.org/section" + QByteArray::number(i % 40) + "/page" +
           QByteArray::number(i) + ".html</loc></url>";
  xml += "</urlset>";
  auto form = Ready(QString());
  QElapsedTimer clock;
  clock.start();
  const TSitemapLocs locs = ReadSitemapLocs(std::string_view(xml.constData(), xml.size()));
  AddSitemapRows(form->TMSFNCGrid5->Model(), form->TMSFNCGrid3->Model(),
                 "https://example.org/s.xml", locs);
  const qint64 elapsed = clock.elapsed();
  EXPECT_EQ(form->TMSFNCGrid3->Model().RowCount(), 50001);
  EXPECT_EQ(form->TMSFNCGrid3->Model().Text(0, 1), "https://example.org/section39/page49999.html");
  // The figure itself is measured in bench/; this bound only catches work that grows faster
  // than the number of addresses, with room for a busy machine.
  EXPECT_LT(elapsed, 5000);
}

TEST_F(SiteMapsGui, PdfDownloadsThatFailAreReportedAndPublishNothing) {
  server.Set("/moved.pdf", {301, "", "text/html", 0, (server.Base() + "/paper.pdf").toUtf8()});
  server.Set("/large.pdf", {200, QByteArray(2 * 1048576, 'x'), "application/pdf"});
  server.Set("/paper.pdf", {200, "%PDF-1.4", "application/pdf"});
  const struct {
    QString url;
    qint64 limit;
    QString reason;
  } cases[] = {
      // A redirect is an answer like any other: it is not followed.
      {server.Base() + "/moved.pdf", 1048576, "The server answered with status 301."},
      {server.Base() + "/large.pdf", 1048576, "The file is larger than 1 MB."},
      // A cap that is no whole number of megabytes is told in the unit it reaches, rounded down.
      {server.Base() + "/large.pdf", 1572864, "The file is larger than 1 MB."},
      {server.Base() + "/large.pdf", 524288, "The file is larger than 512 KB."},
      {server.Base() + "/large.pdf", 1000, "The file is larger than 1000 bytes."},
      {server.Base() + "/missing.pdf", 1048576, "The server answered with status 404."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString() + " " + std::to_string(c.limit));
    server.Paths.clear();
    auto form = Ready(server.Base() + "/index.html");
    form->PdfDownloadLimit = c.limit;
    form->InfileCacheMemo.SetText(u"<html>the captured page</html>");
    form->AniIndicator1->setText(QStringLiteral("\u231B"));
    form->PdfDownloadTimer->TagString = c.url;
    form->PdfDownloadTimer->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return !Shown().Messages.empty(); }));
    EXPECT_EQ(Shown().Messages[0].Text, "There was a problem loading this file.\n\n" + c.reason);
    EXPECT_EQ(server.Paths, QStringList{QUrl(c.url).path()});
    EXPECT_TRUE(form->AniIndicator1->text().isEmpty());
    Pump(100);
    EXPECT_FALSE(form->AutoProcess1Timer1->Enabled());
    EXPECT_EQ(form->InfileCacheMemo.Text(), u"<html>the captured page</html>");
    Shown().Messages.clear();
  }
}

// A site map with damage after its first entries, one the reader refuses, one sent compressed,
// and one holding an address no browser takes: the rows read are kept and the status says what
// happened; a whole one leaves the status empty.
TEST_F(SiteMapsGui, ASiteMapReadInPartOrRefusedSaysSoInTheStatus) {
  auto entries = [](int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
      out += "<url><loc>https://h/p" + QByteArray::number(i) + "</loc></url>";
    return out;
  };
  const QByteArray open = "<?xml version=\"1.0\"?>\n<urlset>";
  QByteArray deep;
  for (int i = 0; i < 5000; ++i) deep += "<x>";
  const QByteArray whole = open + entries(3) + "</urlset>";
  const struct {
    const char* name;
    QByteArray body;
    int rows;
    QString status;
  } cases[] = {
      {"whole", whole, 3, ""},
      {"XML error at the third entry",
       open + entries(2) + "<url><loc>https://h/x</url>" + entries(997), 2,
       "Site map read in part (2 new addresses): XML error: mismatched tag"},
      {"DTD with declarations",
       "<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY e \"x\">]><urlset>" + entries(3) +
           "</urlset>",
       0, "Site map not read: "},
      {"compressed", QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + whole, 0,
       "Site map not read: The site map is compressed (gzip); compressed site maps are not read."},
      {"nesting past the cap", open + entries(2) + deep, 2,
       "Site map read in part (2 new addresses): XML elements nested deeper than"},
      {"an overlong address",
       open + entries(1) + "<url><loc>https://h/" + QByteArray(int(kMaxWebAddressLength), 'a') +
           "</loc></url></urlset>",
       1, "1 addresses longer than 8192 characters were left out."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Set("/map.xml", {200, c.body, "application/xml"});
    auto form = Ready(server.Base() + "/");
    TGridModel& sitemaps = form->TMSFNCGrid5->Model();
    sitemaps.AddRow();
    sitemaps.SetText(0, 1, server.Base() + "/map.xml");
    form->TMSFNCGrid5->selectRow(1);
    RunCommand(*form, cmdDownloadSitemap);
    ASSERT_TRUE(WaitUntil([&] { return form->Timer4->Tag == dlSitemapParsed; }));
    EXPECT_EQ(form->TMSFNCGrid3->Model().RowCount() - 1, c.rows);
    const QString status = form->SitemapactionsLabel->text();
    if (c.status.isEmpty()) EXPECT_TRUE(status.isEmpty()) << status.toStdString();
    else EXPECT_TRUE(status.startsWith(c.status)) << status.toStdString();
    EXPECT_TRUE(form->AniIndicator2->text().isEmpty());
    EXPECT_TRUE(Shown().Messages.empty());
  }
}

// Site maps are read by a reader worker, not in the window: a worker that crashes on a site map
// costs that site map alone. A search passes over it as over one that could not be fetched and,
// when it finds no other, says why in its status; a chosen one says so at once. A site map still
// being read when the search is stopped lands nowhere.
TEST_F(SiteMapsGui, AReaderThatStopsOnASiteMapCostsThatSiteMapAlone) {
  TStartOptions options;
  options.ForceReducedMode = true;
  options.ReaderCommand = {QUORLIN_MISBEHAVING_READER};
  options.ReaderLimits.DeadlineMillis = 1000;
  const QString stopped = "Site map not read: its reader stopped (SIGILL)";
  const QString index = server.Base() + "/sitemap_index.xml";
  server.Set("/sitemap.xml", {200, "crash", "application/xml"});
  const struct {
    const char* name;
    bool chosen, another;
    QStringList paths, sitemaps;
    QString status;
    size_t messages;
  } cases[] = {
      {"a search that finds another",
       false,
       true,
       {"/sitemap.xml", "/sitemap_index.xml"},
       {server.Base() + "/pages-2.xml", server.Base() + "/pages-1.xml", index},
       "",
       0},
      {"a search that finds no other",
       false,
       false,
       {"/sitemap.xml", "/sitemap_index.xml", "/sitemapindex.xml", "/sitemap/sitemap.xml",
        "/sitemap/Index.xml", "/sitemap1.xml", "/rss.xml", "/atom.xml"},
       {},
       stopped,
       1},
      {"a chosen site map",
       true,
       false,
       {"/sitemap.xml"},
       {server.Base() + "/sitemap.xml"},
       stopped,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Paths.clear();
    server.Set("/sitemap_index.xml",
               {c.another ? 200 : 404, Index(server.Base()), "application/xml"});
    auto form = Ready(server.Base() + "/", options);
    if (c.chosen) {
      TGridModel& sitemaps = form->TMSFNCGrid5->Model();
      sitemaps.SetText(0, sitemaps.AddRow(), server.Base() + "/sitemap.xml");
      form->TMSFNCGrid5->selectRow(1);
      RunCommand(*form, cmdDownloadSitemap);
    } else {
      RunCommand(*form, cmdStartSitemapSearch);
    }
    ASSERT_TRUE(WaitUntil([&] { return !Searching(*form); }, 15000));
    EXPECT_EQ(server.Paths, c.paths);
    EXPECT_EQ(Column(form->TMSFNCGrid5->Model(), 0), c.sitemaps);
    EXPECT_EQ(form->TMSFNCGrid3->Model().RowCount(), 1);
    EXPECT_EQ(form->SitemapactionsLabel->text(), c.status);
    EXPECT_EQ(Shown().Messages.size(), c.messages);
    Shown().Messages.clear();
  }

  server.Set("/held.xml", {200, "sleep", "application/xml"});
  auto form = Ready(server.Base() + "/", options);
  TGridModel& sitemaps = form->TMSFNCGrid5->Model();
  sitemaps.SetText(0, sitemaps.AddRow(), server.Base() + "/held.xml");
  form->TMSFNCGrid5->selectRow(1);
  RunCommand(*form, cmdDownloadSitemap);
  ASSERT_TRUE(WaitUntil([&] { return !form->Readers()->RunningReadings().empty(); }));
  Click(form->AniIndicator2);
  EXPECT_EQ(form->SitemapactionsLabel->text(), "Stopped.");
  // The worker is killed at its deadline, and what it answered goes nowhere.
  ASSERT_TRUE(WaitUntil([&] { return form->Readers()->RunningReadings().empty(); }, 5000));
  Pump(100);
  EXPECT_EQ(form->SitemapactionsLabel->text(), "Stopped.");
  EXPECT_EQ(Column(sitemaps, 0), QStringList{server.Base() + "/held.xml"});
  EXPECT_TRUE(Shown().Messages.empty());
}

// A server that answers and then sends one byte at a time, or nothing more: each request ends by
// its deadline or its silence with a message saying which, and a stop or a newer request of the
// same kind ends it at once; a request of the other kind goes on. The deadlines are the test's.
TEST_F(SiteMapsGui, HeldRequestsEndByTheirDeadlineOrWhenStopped) {
  server.Set("/drip", {200, QByteArray(1000, 'x'), "application/xml", 0, {}, 100});
  server.Set("/silent", {200, QByteArray(1000, 'x'), "application/xml", 0, {}, 600000});
  server.Set("/fast", {200, "done", "application/xml"});
  enum TAction { Wait, Stop, Newer, OtherKind };
  const struct {
    const char* name;
    const char* path;
    TAction action;
    QString error;
    bool timedOut, cancelled;
  } cases[] = {
      {"drip past the deadline", "/drip", Wait,
       "The server took too long: the answer did not arrive within 2 seconds.", true, false},
      {"silence", "/silent", Wait, "The server timed out: nothing arrived for 1 seconds.", true,
       false},
      {"stopped", "/drip", Stop, "The download was stopped.", false, true},
      {"a newer request of its kind", "/drip", Newer, "The download was stopped.", false, true},
      {"a request of the other kind", "/fast", OtherKind, "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWebRequests requests;
    requests.TimeoutMs = 1000;
    requests.DeadlineMs = 2000;
    std::vector<TWebResponse> first, second;
    QElapsedTimer clock;
    clock.start();
    requests.Get(TWebRequestKind::Sitemap, QUrl(server.Base() + c.path), {}, 1 << 20,
                 [&](const TWebResponse& r) { first.push_back(r); });
    if (c.action != Wait) {
      Pump(300);
      if (c.action == Stop) requests.Cancel(TWebRequestKind::Sitemap);
      else
        requests.Get(c.action == Newer ? TWebRequestKind::Sitemap : TWebRequestKind::Pdf,
                     QUrl(server.Base() + "/fast"), {}, 1 << 20,
                     [&](const TWebResponse& r) { second.push_back(r); });
    }
    ASSERT_TRUE(WaitUntil([&] { return !first.empty(); }, 8000));
    EXPECT_LT(clock.elapsed(), 4000);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Error, c.error);
    EXPECT_EQ(first[0].TimedOut, c.timedOut);
    EXPECT_EQ(first[0].Cancelled, c.cancelled);
    EXPECT_FALSE(requests.Pending(TWebRequestKind::Sitemap) && c.action != Newer);
    if (c.action == Newer || c.action == OtherKind) {
      ASSERT_TRUE(WaitUntil([&] { return !second.empty(); }));
      EXPECT_TRUE(second[0].Ok());
      EXPECT_EQ(second[0].Body, "done");
    }
    Pump(50);
    EXPECT_EQ(first.size(), 1u) << "one completion per request";
  }
}

// The busy sign stops the site-map search where it stands, and the PDF download, whose item then
// fails; in a list run with the page-load timeout on, a PDF row's download ends with it and the
// run goes on without a message.
TEST_F(SiteMapsGui, TheBusySignStopsAndAListRowsDownloadFollowsThePageLoadTimeout) {
  server.Set("/drip.pdf", {200, QByteArray(1000, 'x'), "application/pdf", 0, {}, 100});
  server.Set("/drip.xml", {200, QByteArray(1000, 'x'), "application/xml", 0, {}, 100});
  {
    auto form = Ready(server.Base() + "/index.html");
    TGridModel& sitemaps = form->TMSFNCGrid5->Model();
    sitemaps.AddRow();
    sitemaps.SetText(0, 1, server.Base() + "/drip.xml");
    form->TMSFNCGrid5->selectRow(1);
    RunCommand(*form, cmdDownloadSitemap);
    ASSERT_TRUE(WaitUntil([&] { return form->WebRequests()->Pending(TWebRequestKind::Sitemap); }));
    Click(form->AniIndicator2);
    EXPECT_FALSE(form->WebRequests()->Pending(TWebRequestKind::Sitemap));
    EXPECT_TRUE(form->AniIndicator2->text().isEmpty());
    EXPECT_EQ(form->SitemapactionsLabel->text(), "Stopped.");
    Pump(100);
    EXPECT_TRUE(Shown().Messages.empty());
  }
  {
    auto form = Ready(server.Base() + "/index.html");
    form->AniIndicator1->setText(QStringLiteral("\u231B"));
    form->PdfDownloadTimer->TagString = server.Base() + "/drip.pdf";
    form->PdfDownloadTimer->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return form->WebRequests()->Pending(TWebRequestKind::Pdf); }));
    Click(form->AniIndicator1);
    ASSERT_TRUE(WaitUntil([&] { return !Shown().Messages.empty(); }));
    EXPECT_EQ(Shown().Messages[0].Text,
              "There was a problem loading this file.\n\nThe download was stopped.");
    EXPECT_TRUE(form->AniIndicator1->text().isEmpty());
    Shown().Messages.clear();
  }
  auto form = Ready(server.Base() + "/index.html");
  form->ListRowLoader = [](int) {};
  form->resetgrid(1);
  TGridModel& list = form->TMSFNCGrid1->Model();
  list.SetRowCount(2);
  list.SetText(0, 1, server.Base() + "/drip.pdf");
  list.SetComment(0, 1, server.Base() + "/drip.pdf");
  list.SetText(1, 1, server.HostAndPort());
  form->Switch5->setChecked(true);
  form->WebpageloadingTimer1->SetInterval(1000);
  form->Switch4->setChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return form->ListRowInProgress() != 0; }));
  form->FileOpenTimer->SetEnabled(false);
  QElapsedTimer clock;
  clock.start();
  form->PdfDownloadTimer->TagString = server.Base() + "/drip.pdf";
  form->PdfDownloadTimer->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return list.FontColor(4, 1) == kSkippedColor; }));
  EXPECT_LT(clock.elapsed(), 4000);
  EXPECT_TRUE(Shown().Messages.empty());
  EXPECT_TRUE(form->FileOpenTimer->Enabled() || !form->Switch4->isChecked()) << "the run goes on";
}

// The deadline of a whole download is the window's setting: a PDF that drips in ends by it.
TEST_F(SiteMapsGui, TheDownloadDeadlineIsTheWindowsSetting) {
  server.Set("/drip.pdf", {200, QByteArray(1000, 'x'), "application/pdf", 0, {}, 100});
  auto form = Ready(server.Base() + "/index.html");
  form->SpinBox6->setValue(5);
  QElapsedTimer clock;
  clock.start();
  form->AniIndicator1->setText(QStringLiteral("\u231B"));
  form->PdfDownloadTimer->TagString = server.Base() + "/drip.pdf";
  form->PdfDownloadTimer->SetEnabled(true);
  const QString expected = QStringLiteral(
      "There was a problem loading this file.\n\nThe server took too long: the answer did not "
      "arrive within 5 seconds.");
  const auto shown = [&] {
    for (const auto& message : Shown().Messages)
      if (message.Text == expected) return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil(shown, 12000));
  EXPECT_GE(clock.elapsed(), 4500);
  EXPECT_LT(clock.elapsed(), 9000);
  Shown().Messages.clear();
}

// Both site-map grids offer a filter drop-down on every column but the address; the pages added
// to the list are the rows a filter shows, and rows that come in later are filtered as they come.
TEST_F(SiteMapsGui, GridsFilterEveryColumnButTheAddress) {
  auto form = Ready(QString());
  TGrid* grid = form->TMSFNCGrid3;
  TGridModel& pages = grid->Model();
  AddPageRows(pages, {{"https://a.org/news/2024/x", "a.org", "news", "2024", "x"},
                      {"https://a.org/news/2025/y", "a.org", "news", "2025", "y"},
                      {"https://a.org/blog/2025/z", "a.org", "blog", "2025", "z"},
                      {"https://b.org/news/2025/w", "b.org", "news", "2025", ""}});
  auto* header = qobject_cast<TFilterHeader*>(grid->horizontalHeader());
  const auto* urlHeader = qobject_cast<const TFilterHeader*>(form->TMSFNCGrid5->horizontalHeader());
  ASSERT_TRUE(header && urlHeader);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(header->HasFilter(c), c != 0) << c;
  EXPECT_FALSE(urlHeader->HasFilter(0));
  EXPECT_TRUE(urlHeader->HasFilter(1));
  auto shown = [&] {
    QStringList out;
    for (int r = 1; r < pages.RowCount(); ++r)
      if (grid->RowShown(r)) out << pages.Text(0, r).section(u'/', 3);
    return out;
  };

  // Pressing a column's arrow opens its drop-down: "(All)", then the distinct values, an empty
  // cell by name.
  QStringList offered;
  QTimer::singleShot(50, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      for (QAction* a : popup->actions())
        if (!a->isSeparator()) offered << a->text();
      popup->close();
    }
  });
  grid->show();
  const QPoint arrow(header->sectionViewportPosition(4) + header->sectionSize(4) - 6,
                     header->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, arrow, header->viewport()->mapToGlobal(arrow),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(header->viewport(), &press);
  EXPECT_EQ(offered, (QStringList{"(All)", "(Empty)", "x", "y", "z"}));

  std::unique_ptr<QMenu> menu(grid->FilterMenu(2));
  for (QAction* a : menu->actions())
    if (a->text() == "news") a->trigger();
  EXPECT_EQ(grid->Filter(2), std::optional<QString>("news"));
  grid->SetFilter(3, "2025");
  EXPECT_EQ(shown(), (QStringList{"news/2025/y", "news/2025/w"}));
  // The arrows are drawn: none on the address, the highlight colour on a filtered column.
  auto arrowPixels = [&](int column, QPalette::ColorRole role) {
    const QImage image = header->grab().toImage();
    const QColor color = header->palette().color(role);
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    int count = 0;
    for (int x = right - 12; x < right - 4; ++x)
      for (int y = 0; y < image.height(); ++y) count += image.pixelColor(x, y) == color;
    return count;
  };
  EXPECT_EQ(arrowPixels(0, QPalette::ButtonText), 0);
  EXPECT_GT(arrowPixels(1, QPalette::ButtonText), 0);
  EXPECT_GT(arrowPixels(2, QPalette::Highlight), 0);
  EXPECT_EQ(arrowPixels(1, QPalette::Highlight), 0);
  grid->SetFilter(4, "");
  EXPECT_EQ(shown(), (QStringList{"news/2025/w"}));
  grid->ClearFilter(4);

  // Adding the pages takes the shown rows only.
  RunCommand(*form, cmdAddAllFromSitemap);
  Pump(150);
  QStringList listed = Column(form->TMSFNCGrid1->Model(), 0);
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"https://a.org/news/2025/y", "https://b.org/news/2025/w"}));

  // Rows that come in later meet the filters; clearing them shows every row again.
  const int late = pages.AddRow();
  pages.SetText(0, late, "https://a.org/blog/2025/q");
  pages.SetText(2, late, "blog");
  pages.SetText(3, late, "2025");
  EXPECT_FALSE(grid->RowShown(late));
  pages.SetText(2, late, "news");
  EXPECT_TRUE(grid->RowShown(late));
  grid->ClearFilter(2);
  grid->ClearFilter(3);
  EXPECT_EQ(shown().size(), 5);
  std::unique_ptr<QMenu> all(grid->FilterMenu(2));
  EXPECT_TRUE(all->actions().front()->isChecked());  // "(All)"

  // Clearing the site-map data clears its filters.
  grid->SetFilter(1, "b.org");
  form->resetgrid(3);
  EXPECT_FALSE(grid->Filter(1).has_value());
  for (int c = 0; c < 5; ++c)
    EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "the title fits";
}

// Each column's drop-down offers the values of the rows the other columns' filters let through
// (its own filter aside), so that no choice it offers empties the grid; the value chosen stays
// offered.
TEST_F(SiteMapsGui, FilterDropDownsOfferWhatTheOtherFiltersLetThrough) {
  auto form = Ready(QString());
  TGrid* grid = form->TMSFNCGrid3;
  TGridModel& pages = grid->Model();
  AddPageRows(pages, {{"https://a.org/news/2024/x", "a.org", "news", "2024", "x"},
                      {"https://a.org/news/2025/y", "a.org", "news", "2025", "y"},
                      {"https://a.org/blog/2023/z", "a.org", "blog", "2023", "z"},
                      {"https://b.org/shop/2025/w", "b.org", "shop", "2025", ""}});
  struct TCase {
    std::vector<std::pair<int, const char*>> Filters;
    int Column;
    QStringList Offered;
  };
  const TCase cases[] = {
      {{}, 2, {"blog", "news", "shop"}},
      {{{1, "b.org"}}, 2, {"shop"}},
      {{{1, "a.org"}}, 3, {"2023", "2024", "2025"}},
      {{{1, "a.org"}, {3, "2025"}}, 2, {"news"}},
      {{{1, "a.org"}, {3, "2025"}}, 1, {"a.org", "b.org"}},
      {{{1, "a.org"}, {3, "2025"}}, 4, {"y"}},
      {{{2, "news"}}, 4, {"x", "y"}},
      {{{2, "news"}, {4, ""}}, 3, {}},  // no news row has an empty last part
      {{{2, "news"}, {4, ""}}, 4, {"", "x", "y"}},
  };
  for (const TCase& c : cases) {
    for (int column = 1; column < 5; ++column) grid->ClearFilter(column);
    for (const auto& [column, value] : c.Filters) grid->SetFilter(column, value);
    EXPECT_EQ(grid->FilterValues(c.Column), c.Offered) << c.Column;
    // Every value offered but the column's own chosen one leaves rows to show.
    const std::optional<QString> chosen = grid->Filter(c.Column);
    for (const QString& value : c.Offered) {
      if (value == chosen) continue;
      grid->SetFilter(c.Column, value);
      int shown = 0;
      for (int r = 1; r < pages.RowCount(); ++r) shown += grid->RowShown(r);
      EXPECT_GT(shown, 0) << c.Column << " " << value.toStdString();
    }
  }
}

// A site-map search that switches Auto Save off says so in the site-map label until Auto Save
// is switched on again.
TEST_F(SiteMapsGui, ASearchThatSwitchesAutoSaveOffSaysSo) {
  server.Set("/sitemap.xml", {200, Index(server.Base()), "application/xml"});
  const QString note = "Auto Save was switched off for the search.";
  for (const bool autoSave : {false, true}) {
    SCOPED_TRACE(autoSave ? "Auto Save on" : "Auto Save off");
    auto form = Ready(server.Base() + "/");
    {
      const QSignalBlocker quiet(form->Switch3);
      form->Switch3->setChecked(autoSave);
    }
    RunCommand(*form, cmdStartSitemapSearch);
    EXPECT_FALSE(form->Switch3->isChecked());
    EXPECT_EQ(form->SitemapactionsLabel->text().contains(note), autoSave);
    ASSERT_TRUE(WaitUntil([&] { return form->Timer4->Tag == dlSitemapParsed; }));
    EXPECT_EQ(form->SitemapactionsLabel->text(), autoSave ? note : QString());
    form->Switch3->setChecked(true);
    EXPECT_TRUE(form->SitemapactionsLabel->text().isEmpty());
  }
}

}  // namespace site_maps_gui
