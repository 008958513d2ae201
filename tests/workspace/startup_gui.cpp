// Start-up of the window: caption, corpus root, default settings file, browser check.
#include <QFile>
#include <QImage>
#include <QListWidget>

#include "GuiTestSupport.h"
#include "workspace/Commands.h"

namespace startup_gui {

// With no corpus root yet, showing the window creates the folder under Documents and puts its path
// in the field; the field stays unmarked and the corpus list stays empty.
TEST_F(WorkspaceGui, NewCorpusRootIsCreatedAndShown) {
  auto form = MakeForm();
  EXPECT_EQ(form->windowTitle(), "Quorlin: The Vastmere Corpus Loomworking Tool V2.6");
  form->show();
  // The checks come after a 400 ms pump, which gives the start-up work that follows show time to
  // finish.
  Pump(400);
  const QString root = QDir(Documents()).filePath("Quorlin");
  EXPECT_TRUE(QFileInfo(root).isDir());
  EXPECT_EQ(form->MainFolderEdit1->text(), root);
  EXPECT_FALSE(form->InnerGlowEffect4);
  EXPECT_EQ(form->SelectCorpusListBox->count(), 0);
  EXPECT_EQ(form->SelectCorpusListBoxTag, 1);
}

TEST_F(WorkspaceGui, ExistingCorpusRootIsListedWithoutSelection) {
  const QString root = QDir(Documents()).filePath("Quorlin");
  // Chapters sits inside Novels, so it must not count as a corpus. The list holds just the two top
  // folders, and Articles sorts ahead of Novels.
  ASSERT_TRUE(QDir().mkpath(root + "/Novels/Chapters"));
  ASSERT_TRUE(QDir().mkpath(root + "/Articles"));
  auto form = MakeForm();
  form->show();
  Pump(400);
  EXPECT_EQ(form->MainFolderEdit1->text(), root);
  ASSERT_EQ(form->SelectCorpusListBox->count(), 2);
  EXPECT_EQ(form->SelectCorpusListBox->item(0)->text(), "Articles");
  // Filling the list chooses no row, so no categories are listed until a refresh.
  EXPECT_EQ(form->SelectCorpusListBox->currentRow(), -1);
  EXPECT_EQ(form->SelectCategoryListBox->count(), 0);

  // Refreshing selects the first corpus and lists its categories.
  form->IssueCommand(cmdRefreshCorpusLists);
  Pump(50);
  EXPECT_EQ(form->SelectCorpusListBox->currentRow(), 0);
}

TEST_F(WorkspaceGui, UnusableDocumentsFolderLeavesFieldEmptyAndMarked) {
  // A plain file where the Documents folder should be makes the standard location unusable.
  QFile blocker(Documents());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (const QString& documents : {QString(), QStringLiteral("relative/Documents")}) {
    SCOPED_TRACE(documents.toStdString());
    TStartOptions options;
    options.ForceReducedMode = true;
    options.DocumentsFolder = documents;  // empty: the standard one, a plain file here
    TForm1 form(options);
    auto dialogs = std::make_unique<TScriptedDialogs>();
    // The unique_ptr gives ownership to the form, so a reference is kept beforehand to read the
    // recorded messages afterwards.
    TScriptedDialogs& shown = *dialogs;
    form.SetDialogs(std::move(dialogs));
    form.show();
    Pump(400);
    EXPECT_TRUE(form.MainFolderEdit1->text().isEmpty());
    EXPECT_TRUE(form.InnerGlowEffect4);
    EXPECT_TRUE(shown.Messages.empty());
    EXPECT_FALSE(form.readytosave());
    EXPECT_FALSE(QFileInfo::exists("relative"));
  }
}

TEST_F(WorkspaceGui, DefaultSettingsFileIsLoadedOnlyAtFirstShow) {
  // The same checks run once without and once with a default settings file in Documents.
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "file present" : "file absent");
    const QString path = QDir(Documents()).filePath("default.vqzLoomwork");
    if (present) {
      ASSERT_TRUE(QDir().mkpath(Documents()));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // Writes a four-byte file as the default settings.
      file.write(
          "\xFF\xFE"
          "c\0",
          4);
    }
    auto form = MakeForm();
    std::vector<std::pair<int, QObject*>> runs;
    // Records each action that runs, together with its sender.
    form->ActionObserver = [&](int action, QObject* sender) { runs.emplace_back(action, sender); };
    form->show();
    Pump(50);
    // Hiding and showing again must not repeat the load. With the file present, exactly one action
    // is recorded, and it is sent by the form itself.
    form->hide();
    form->show();
    Pump(50);
    if (present) {
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].first, 12);
      EXPECT_EQ(runs[0].second, form.get());
      EXPECT_EQ(form->OpenDialog2.Tag, 0);  // set for the load and cleared when it ends
    } else {
      EXPECT_TRUE(runs.empty());
    }
    // In both cases the inner tab shown after start-up is TabItem11.
    EXPECT_EQ(form->InTabControl->currentWidget(), form->TabItem11);
  }
}

TEST_F(WorkspaceGui, ReducedModeBySwitchAfterSecondBrowserTick) {
  auto form = MakeForm(true);
  form->show();
  Pump(2500);
  EXPECT_FALSE(form->InReducedMode()) << "decided at the second two-second tick only";
  // Before the switch the new-chapter marker is the tag form; reduced mode changes it to the hash
  // form.
  EXPECT_EQ(form->newchapterstring, "<NEWTEXTFILE/>");
  Pump(2000);
  ASSERT_TRUE(form->InReducedMode());
  // The switch reports exactly one message, and it is not modal.
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_EQ(Shown().Messages[0].Text,
            "Quorlin was unable to initialize Qt WebEngine.  Web browsing functions are not "
            "available and the Preview box will have reduced functionality.");
  EXPECT_FALSE(Shown().Messages[0].Modal);
  EXPECT_EQ(form->newchapterstring, "#NEWTEXTFILE#");
  for (QWidget* w :
       std::initializer_list<QWidget*>{form->WebSpeedButton, form->SitemapSpeedButton,
                                       form->SpeedButton38, form->SpeedButton20, form->TabItem20})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(form->TabControl1->isTabEnabled(form->TabControl1->indexOf(form->TabItem20)));
  // The preview moves to the alternate memo, and the usual one is hidden.
  EXPECT_TRUE(form->ThePreviewMemoAlt->isVisible());
  EXPECT_FALSE(form->ThePreviewMemo->isVisible());
  EXPECT_EQ(form->EnsureBrowser(), nullptr);
  // A list retry no longer touches the browser check: the timer only blinks the indicator.
  form->RetryWebsitesTimer1->SetEnabled(true);
  Pump(2100);
  // After 2.1 s more of the retry timer there is still only the one message, so a retry does not
  // warn about the browser again.
  EXPECT_EQ(Shown().Messages.size(), 1u);
}

TEST_F(WorkspaceGui, RefusedSaveOpensOutputSettingsWithReason) {
  auto form = MakeForm();
  form->show();
  Pump(400);
  // With no corpus chosen, the save is refused. The switch is turned back off and the output
  // settings tab opens with the reason shown.
  form->Switch3->setChecked(true);
  form->SpeedButton15->click();
  Pump(400);
  EXPECT_FALSE(form->Switch3->isChecked());
  EXPECT_EQ(form->UseTheseSettingsSpeedButton->Tag, sfSaveNowRequested);
  EXPECT_EQ(form->OutTabControl->currentWidget(), form->TabItem15);
  EXPECT_TRUE(form->UseTheseSettingsLayout->isVisible());
  EXPECT_EQ(form->UseTheseSettingsReasonLabel->text(),
            "The text was not saved: select or create a corpus first.");
  // Leaving and opening the tab again without a pending request hides it.
  form->UseTheseSettingsSpeedButton->Tag = 0;
  form->SpeedButton6->click();
  Pump(50);
  EXPECT_FALSE(form->UseTheseSettingsLayout->isVisible());
}

TEST_F(WorkspaceGui, ListRetryBlinksItsIndicatorAndTriesTheListAgain) {
  auto form = MakeForm();
  form->show();
  Pump(50);
  // The indicator blinks on whichever tab the user is looking at.
  for (QWidget* page : {form->TabItem11, form->TabItem16}) {
    SCOPED_TRACE(page->objectName().toStdString());
    form->InTabControl->setCurrentWidget(page);
    form->Glyph26->hide();
    // Each call flips the indicator: the first shows Glyph26 and enables FileOpenTimer, and the
    // second hides it again.
    form->RetryWebsitesTimer1Timer();
    EXPECT_FALSE(form->Glyph26->isHidden());
    EXPECT_TRUE(form->FileOpenTimer->Enabled());
    form->RetryWebsitesTimer1Timer();
    EXPECT_TRUE(form->Glyph26->isHidden());
    // The file-open timer is stopped, so the next page starts from the same state.
    form->FileOpenTimer->SetEnabled(false);
  }
}

// The busy sign shows as an hourglass whatever fonts are installed (few have a glyph for it):
// ink in both bulbs, none beside the narrow waist between them.
TEST_F(WorkspaceGui, TheBusySignIsDrawnAsAnHourglass) {
  auto form = MakeForm();
  form->show();
  Pump(50);
  QLabel* sign = form->AniIndicator1;
  sign->setText(QStringLiteral("\u231B"));
  Pump(50);
  // The label is rendered onto a white image so its pixels can be read.
  QImage image(sign->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  sign->render(&image);
  const QPoint centre = sign->contentsRect().center();
  // Probe offsets scale with the line height. For a 20-pixel line, the bulbs are probed 4 pixels
  // above and below the centre, and the waist sides 5 pixels left and right.
  const int line = sign->fontMetrics().height();
  const auto ink = [&](int dx, int dy) {
    // A pixel counts as ink when its gray level is below 128, the midpoint of 0 to 255.
    return qGray(image.pixel(centre + QPoint(dx, dy))) < 128;
  };
  EXPECT_TRUE(ink(0, -line / 5)) << "the upper bulb";
  EXPECT_TRUE(ink(0, line / 5)) << "the lower bulb";
  EXPECT_FALSE(ink(-line / 4, 0)) << "left of the waist";
  EXPECT_FALSE(ink(line / 4, 0)) << "right of the waist";
}

}  // namespace startup_gui
