// The window with Qt WebEngine available: the browser starts on first use, every tab can be
// reached, no reduced mode follows, and the window closes cleanly.
#include <QWebEngineView>

#include "GuiTestSupport.h"

namespace window_browser {

TEST_F(WorkspaceGui, BrowserStartsAndEveryTabIsReachable) {
  auto form = MakeForm(false, "data:text/html,<title>local</title><p>local page</p>");
  // Without Qt WebEngine the test is skipped, not failed.
  if (!form->BrowserAvailable()) GTEST_SKIP() << "Qt WebEngine cannot start here";
  form->show();
  Pump(300);
  // Each button on the left must bring its own page to the front of InTabControl.
  const std::pair<TSpeedButton*, QWidget*> left[] = {{form->WebSpeedButton, form->TabItem12},
                                                     {form->SettingsSpeedButton, form->TabItem16},
                                                     {form->SitemapSpeedButton, form->TabItem17},
                                                     {form->PasteTabSpeedButton, form->TabItem19},
                                                     {form->FilesSpeedButton, form->TabItem11}};
  for (const auto& [button, page] : left) {
    button->click();
    Pump(50);
    // The button's object name goes into the failure message, so a failure names which button.
    EXPECT_EQ(form->InTabControl->currentWidget(), page) << button->objectName().toStdString();
  }
  // Stops here if the browser view was never made, since the lines below use it.
  ASSERT_NE(form->TMSFNCWebBrowser1, nullptr);
  EXPECT_EQ(form->TMSFNCWebBrowser1Tag, 1);
  bool loaded = false;
  QObject::connect(form->TMSFNCWebBrowser1, &QWebEngineView::loadFinished,
                   [&](bool ok) { loaded = loaded || ok; });
  // Waits in up to 100 rounds of Pump(100) for the data URL's page, whose title element reads
  // "local", to load.
  for (int i = 0; i < 100 && form->TMSFNCWebBrowser1->title() != "local"; ++i) Pump(100);
  EXPECT_EQ(form->TMSFNCWebBrowser1->title(), "local");
  const std::pair<TSpeedButton*, QWidget*> right[] = {{form->SpeedButton6, form->TabItem15},
                                                      {form->SpeedButton7, form->TabItem3},
                                                      {form->SpeedButton5, form->TabItem14}};
  for (const auto& [button, page] : right) {
    button->click();
    Pump(50);
    EXPECT_EQ(form->OutTabControl->currentWidget(), page) << button->objectName().toStdString();
  }
  // The long wait comes before the checks below, so a reduced mode or a message that appears late
  // is still caught.
  Pump(4200);
  EXPECT_FALSE(form->InReducedMode());
  EXPECT_TRUE(Shown().Messages.empty());
  EXPECT_EQ(form->newchapterstring, "<NEWTEXTFILE/>");
  form->close();
  form.reset();
  // Events still pending after the form is destroyed are run here.
  Pump(100);
}

}  // namespace window_browser
