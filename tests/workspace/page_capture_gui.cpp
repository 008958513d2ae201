// Captured pages in the window: the page text of an older capture that ends after a newer one
// publishes nothing, so the intake, the metadata and the source address stay the newer page's.
#include <QElapsedTimer>
#include <QKeyEvent>

#include "GuiTestSupport.h"
#include "corpus/PageText.h"
#include "workspace/WebSkipGrid.h"

namespace page_capture_gui {

namespace {

// Hands a captured page to the driver as the capture script's result does.
void Captured(TForm1& form, const QString& url, const QString& html) {
  form.TakePageCapture(html, pxForCleaning, url);
  Pump(150);
}

bool Idle(TForm1& form) {
  return form.CleaningRun().ActiveRuns() == 0 && !form.AutoProcess1Timer1->Enabled();
}

}  // namespace

TEST_F(WorkspaceGui, AnOlderCaptureNeverOverwritesANewerOne) {
  auto form = MakeForm();
  QString large = QStringLiteral("<html><head><title>Old page</title></head><body>");
  for (int i = 0; i < 40000; ++i) large += QStringLiteral("<p>old paragraph %1</p>").arg(i);
  large += QStringLiteral("</body></html>");
  // The large page is still being walked when the small one is captured and published.
  Captured(*form, "https://old.example/a", large);
  Captured(*form, "https://new.example/b",
           "<html><head><title>New page</title></head><body><p>New text</p></body></html>");
  ASSERT_TRUE(WaitUntil([&] { return Idle(*form); }));
  Pump(100);
  EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"New text", u""}));
  EXPECT_EQ(form->TextMetadataMemo->toPlainText(), "New page");
  EXPECT_EQ(form->AutoProcess1Timer1->TagString, "https://new.example/b");
}

// The page is read with its line breaks as the intake buffer's text gave them, whatever breaks the
// browser's markup has: CR LF, a lone CR or LF, and breaks at the very end, which matter inside
// preformatted text. A page without text gives the intake buffer its own lines back, and a re-run
// reads it again.
TEST_F(WorkspaceGui, ACapturedPageReadsTheSameWhateverItsLineBreaks) {
  struct Case {
    QString page;
    std::vector<UString> lines;
  };
  // Lone line feeds make the page half the size of the text it is read from: a table's content
  // moved out before it reads differently when the page is read whole rather than as it streams.
  QString lineFeeds(1500000, u'\n');
  const Case cases[] = {
      {"<p>one</p>\n<h2>two\rthree</h2>\r\n<li>four\n</li>\r<p>five</p>\n",
       {u"one", u"", u"<h2>two", u"three</h2>", u"", u"five", u""}},
      // An open paragraph at the end: the last line break is not read.
      {"<body><p>\nlead\r\n\r\nend\n\n", {u"", u"lead", u"", u"end", u"", u""}},
      {"<p>a\rb</p>\r<p>c\nd</p>\r\n", {u"a", u"b", u"", u"c", u"d", u""}},
      {"<body><table><tr><td><p>in the cell</p></td></tr><p>moved</p></table>" + lineFeeds +
           "<p>after</p>",
       {u"in the cell", u"", u"moved", u"", u"after", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.left(80).toStdString());
    auto form = MakeForm();
    Captured(*form, "https://breaks.example/a", c.page);
    ASSERT_TRUE(WaitUntil([&] { return Idle(*form) && form->CleaningRun().Publications() == 1; }));
    EXPECT_EQ(form->InfileCacheMemo.Lines(), c.lines);
    EXPECT_TRUE(form->CapturedPage.isEmpty());
    EXPECT_TRUE(Shown().Messages.empty());
  }

  auto form = MakeForm();
  const QString empty = QStringLiteral("<html><body>\r\n\n</body>\r");
  Captured(*form, "https://breaks.example/empty", empty);
  ASSERT_TRUE(WaitUntil([&] { return Idle(*form) && !Shown().Messages.empty(); }));
  EXPECT_EQ(form->InfileCacheMemo.Lines(),
            (std::vector<UString>{u"<html><body>", u"", u"</body>"}));
  EXPECT_EQ(form->CapturedPage, empty);
  form->AutoProcess1Timer1->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return Idle(*form) && Shown().Messages.size() == 2; }));
  EXPECT_EQ(Shown().Messages[1].Text, Shown().Messages[0].Text);
  EXPECT_EQ(form->CapturedPage, empty);
}

// A page whose every line is in the Web Skip list has no text, and the message says why.
TEST_F(WorkspaceGui, APageOfSkippedLinesSaysItsLinesAreInTheWebSkipList) {
  auto form = MakeForm();
  const QString url = QStringLiteral("https://skip.example/a");
  AddWebSkipLines(form->TMSFNCGrid4->Model(), UrlDomain(url.toStdU16String()),
                  {u"Subscribe to our newsletter", u"All rights reserved here"});
  Captured(
      *form, url,
      "<html><body><p>Subscribe to our newsletter</p><p>All rights reserved here</p></body></html>");
  ASSERT_TRUE(WaitUntil([&] { return !Shown().Messages.empty(); }));
  EXPECT_TRUE(Shown().Messages.back().Text.endsWith(QStringLiteral(
      "There was no text found on this page: all of its lines are in the Web Skip list.")))
      << Shown().Messages.back().Text.toStdString();
}

TEST_F(WorkspaceGui, TheWebSkipGridTogglesWithSpaceAndDeletesWithTheDeleteKey) {
  auto form = MakeForm();
  form->resetgrid(4);
  TGridModel& grid = form->TMSFNCGrid4->Model();
  for (const char* text : {"First blocked line", "Second blocked line", "Third blocked line"}) {
    const int row = grid.AddRow();
    grid.SetChecked(0, row, true);
    grid.SetText(1, row, "example.org/");
    grid.SetText(2, row, text);
  }
  form->TMSFNCGrid4->selectionModel()->select(QItemSelection(grid.index(1, 0), grid.index(2, 2)),
                                              QItemSelectionModel::ClearAndSelect);
  QKeyEvent space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  QCoreApplication::sendEvent(form->TMSFNCGrid4, &space);
  Pump(50);
  EXPECT_EQ((std::vector<bool>{grid.Checked(0, 1), grid.Checked(0, 2), grid.Checked(0, 3)}),
            (std::vector<bool>{false, false, true}));
  form->TMSFNCGrid4->setCurrentIndex(grid.index(3, 2));
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(form->TMSFNCGrid4, &del);
  ASSERT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Text(2, 2), "Second blocked line");
  // The header row is never deleted.
  form->TMSFNCGrid4->setCurrentIndex(grid.index(0, 1));
  QCoreApplication::sendEvent(form->TMSFNCGrid4, &del);
  EXPECT_EQ(grid.RowCount(), 3);
}

}  // namespace page_capture_gui
