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
  form.InfileCacheMemo.SetText(html.toStdU16String());
  ++form.pagecapturecounter;
  form.AutoProcess1Timer1->Tag = apPageHtml;
  form.AutoProcess1Timer1->TagString = url;
  form.AutoProcess1Timer1->SetEnabled(true);
  Pump(150);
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
  ASSERT_TRUE(WaitUntil([&] {
    return form->CleaningRun().ActiveRuns() == 0 && !form->AutoProcess1Timer1->Enabled();
  }));
  Pump(100);
  EXPECT_EQ(form->InfileCacheMemo.Lines(), (std::vector<UString>{u"New text", u""}));
  EXPECT_EQ(form->TextMetadataMemo->toPlainText(), "New page");
  EXPECT_EQ(form->AutoProcess1Timer1->TagString, "https://new.example/b");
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
