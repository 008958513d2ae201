// Start-up of the corpus root, refused save requests, the browser check and reduced mode, and
// the dependencies between option controls.
#include <QDir>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <stdexcept>

#include "corpus/CorpusFolders.h"
#include "workspace/BusySign.h"
#include "workspace/Commands.h"
#include "workspace/TForm1.h"

namespace {

// The highlight of a field or list the user should turn to next.
QString PromptStyle(const QWidget* widget, bool on) {
  // The selector is the widget's own class name, so the border applies to that widget; the empty
  // string for off removes the style altogether.
  return on ? QString::fromLatin1(widget->metaObject()->className()) +
                  QStringLiteral(" { border: 2px solid #E0A000; }")
            : QString();
}

QStringList SubfolderList(const QString& folder) {
  QStringList names;
  for (const UString& name : SubfolderNames(std::filesystem::path(folder.toStdU16String())))
    names << QString::fromStdU16String(name);
  return names;
}

QString SelectedText(const QListWidget* list) {
  const int row = list->currentRow();
  // An empty string stands for no selection: currentRow gives -1 when no row is current, and each
  // caller treats empty text as nothing chosen.
  return row >= 0 && row < list->count() ? list->item(row)->text() : QString();
}

}  // namespace

void TForm1::StartupSelectcorpusFolderTimer1Timer() {
  InnerGlowEffect4 = false;
  MainFolderEdit1->setStyleSheet(PromptStyle(MainFolderEdit1, false));
  // sfStartup sets the root, sfCorpusChanged reloads the lists and the log, and any other positive
  // value is a refused save request; whatever the value, the root field's prompt is cleared first.
  const int job = StartupSelectcorpusFolderTimer1->Tag;
  if (job == sfStartup) {
    // Held at 0 while the lists are filled, so SelectCorpusListBoxChange schedules no
    // sfCorpusChanged run for rows picked here; it is set back to 1 once start-up is done.
    SelectCorpusListBoxTag = 0;
    try {
      const QString root = DefaultCorpusRoot();
      if (root.isEmpty()) {
        throw std::runtime_error("no Documents folder");
      } else if (QFileInfo(root).isDir()) {
        MainFolderEdit1->setText(root);
        // An existing root is shown without picking a corpus on its own; only a root created here
        // asks refreshcorpuslocation to select the first corpus.
        refreshcorpuslocation(QString(), QString(), false);
      } else if (QDir().mkpath(root) && QFileInfo(root).isDir()) {
        MainFolderEdit1->setText(root);
        refreshcorpuslocation(QString(), QString(), true);
      } else {
        throw std::runtime_error("no corpus root");
      }
    } catch (...) {
      // No message: the glowing empty field says it, and saving is refused until a folder is set.
      MainFolderEdit1->clear();
      InnerGlowEffect4 = true;
      MainFolderEdit1->setStyleSheet(PromptStyle(MainFolderEdit1, true));
    }
    SelectCorpusListBoxTag = 1;
  } else if (job == sfCorpusChanged) {
    refreshcorpuslocation(QString(), QString(), true);
    const QString corpus = SelectedText(SelectCorpusListBox);
    // The log loaded is the selected corpus's; with no corpus selected after the refresh, the
    // current log stays.
    if (!corpus.isEmpty()) LoadCorpusLog(corpus);
  } else if (job > 0) {
    // A refused save turns Auto Save off, keeps the request in UseTheseSettingsSpeedButton's tag
    // (SaveRefusalReason's argument values) and switches the right panel to the output settings.
    Switch3->setChecked(false);
    UseTheseSettingsSpeedButton->Tag = job;
    SpeedButton6->setChecked(true);
    IssueCommand(cmdSwitchRightTab);
  }
}

bool TForm1::refreshcorpuslocation(const QString& corpustochoose, const QString& categorytochoose,
                                   bool autoselect) {
  const QString root = MainFolderEdit1->text();
  // False only for an empty root; otherwise the panels are reset and the lists rebuilt as needed.
  if (root.isEmpty()) return false;
  // Both panels back to create mode, every prompt off.
  SpeedButton30->setChecked(false);
  SpeedButton31->setChecked(false);
  for (QWidget* w : std::initializer_list<QWidget*>{Edit4, SpeedButton26, Edit2, SpeedButton27})
    w->show();
  for (QWidget* w : std::initializer_list<QWidget*>{
           ShareSelectedCorpusSpeedButton, DeleteSelectedCorpusSpeedButton,
           ShareSelectedCategorySpeedButton, DeleteSelectedCategorySpeedButton})
    w->hide();
  // The flags feed ShowPrompts: 1 when no corpus exists, 5 when corpora exist but none is
  // selected, 2 when the corpus has no category, 3 when categories exist but none is selected.
  InnerGlowEffect1 = InnerGlowEffect2 = InnerGlowEffect3 = InnerGlowEffect5 = false;
  // The corpus list is rebuilt only when no corpus is selected, so a current selection and its
  // list stay as they are.
  if (SelectCorpusListBox->currentRow() < 0) {
    SelectCorpusListBox->clear();
    SelectCorpusListBox->addItems(SubfolderList(root));
    if (!corpustochoose.isEmpty()) {
      // A corpus name that is not found leaves no row selected even with autoselect, which only
      // applies when no name is given.
      const auto found = SelectCorpusListBox->findItems(corpustochoose, Qt::MatchExactly);
      if (!found.isEmpty()) SelectCorpusListBox->setCurrentItem(found.first());
    } else if (autoselect && SelectCorpusListBox->count() > 0) {
      SelectCorpusListBox->setCurrentRow(0);
    }
    if (SelectCorpusListBox->currentRow() < 0) {
      if (SelectCorpusListBox->count() == 0) InnerGlowEffect1 = true;
      else InnerGlowEffect5 = true;
    }
  }
  const QString corpus = SelectedText(SelectCorpusListBox);
  if (!corpus.isEmpty()) {
    // The category list is rebuilt for every call with a corpus selected, so an earlier category
    // choice is lost unless categorytochoose names it; categories are never picked on their own.
    SelectCategoryListBox->clear();
    SelectCategoryListBox->addItems(SubfolderList(QDir(root).filePath(corpus)));
    if (!categorytochoose.isEmpty()) {
      const auto found = SelectCategoryListBox->findItems(categorytochoose, Qt::MatchExactly);
      if (!found.isEmpty()) SelectCategoryListBox->setCurrentItem(found.first());
    }
    if (SelectCategoryListBox->count() == 0) InnerGlowEffect2 = true;
    else if (SelectCategoryListBox->currentRow() < 0) InnerGlowEffect3 = true;
  }
  ShowPrompts();
  return true;
}

void TForm1::ShowPrompts() {
  const std::pair<QWidget*, bool> prompts[] = {{Edit4, InnerGlowEffect1},
                                               {SelectCorpusListBox, InnerGlowEffect5},
                                               {Edit2, InnerGlowEffect2},
                                               {SelectCategoryListBox, InnerGlowEffect3}};
  for (const auto& [widget, on] : prompts) {
    const QString style = PromptStyle(widget, on);
    // The style is set only when it differs, so widgets whose prompt did not change are not
    // restyled.
    if (widget->styleSheet() != style) widget->setStyleSheet(style);
  }
}

void TForm1::SelectCorpusListBoxChange() {
  const bool selected = SelectCorpusListBox->currentRow() >= 0;
  // Only a user's choice made after start-up (tag 1) reloads the lists and the corpus log; during
  // start-up the change only enables SpeedButton30.
  if (selected && SelectCorpusListBoxTag == 1) {
    StartupSelectcorpusFolderTimer1->Tag = sfCorpusChanged;
    StartupSelectcorpusFolderTimer1->SetEnabled(true);
  }
  SpeedButton30->setEnabled(selected);
}

bool TForm1::readytosave() const {
  try {
    const QString root = MainFolderEdit1->text();
    const QString corpus = SelectedText(SelectCorpusListBox);
    const QString category = SelectedText(SelectCategoryListBox);
    if (root.isEmpty() || corpus.isEmpty() || category.isEmpty()) return false;
    // True only when root, corpus and category are all chosen and the category folder exists on
    // disk now: a folder removed outside the program after it was listed makes this false.
    return QFileInfo(QDir(QDir(root).filePath(corpus)).filePath(category)).isDir();
  } catch (...) {
    return false;
  }
}

QString TForm1::SaveRefusalReason(int request) const {
  // Switching automatic saving on saves nothing yet, so only a refused save says a text was not
  // saved.
  const QString lead = request == sfAutoSaveRequested
                           ? QStringLiteral("Auto Save needs a place to save texts")
                           : QStringLiteral("The text was not saved");
  // The first missing piece is named, in the order root, corpus, category, then the missing
  // category folder.
  if (MainFolderEdit1->text().isEmpty())
    return lead + QStringLiteral(": choose an output location first.");
  if (SelectedText(SelectCorpusListBox).isEmpty())
    return lead + QStringLiteral(": select or create a corpus first.");
  if (SelectedText(SelectCategoryListBox).isEmpty())
    return lead + QStringLiteral(": select or create a category first.");
  if (!readytosave()) return lead + QStringLiteral(": the category folder does not exist.");
  // Reached only when a save is ready after all, so the lead alone is shown.
  return lead + QLatin1Char('.');
}

void TForm1::SpeedButton15Click() {
  if (readytosave()) {
    // DoSaveTimer1's tag tells FinishSave whether the save belongs to a list run (Switch4 on) or
    // stands alone.
    DoSaveTimer1->Tag = Switch4->isChecked() ? dsBatch : dsSingle;
    DoSaveTimer1->SetEnabled(true);
  } else {
    StartupSelectcorpusFolderTimer1->Tag = sfSaveNowRequested;
    StartupSelectcorpusFolderTimer1->SetEnabled(true);
  }
}

void TForm1::BrowserCheckTimerTimer() {
  // The tag counts the timer's firings; zero or below means no check is running, and the decision
  // comes once it reaches 3: from 1, the first firing makes 2 and waits again, the second decides.
  int tick = BrowserCheckTimer->Tag;
  if (tick <= 0) return;
  BrowserCheckTimer->Tag = ++tick;
  if (tick < 3) {
    BrowserCheckTimer->SetEnabled(true);
    return;
  }
  BrowserCheckTimer->Tag = 0;
  if (!browserAvailable_) {
    EnterReducedMode();
    return;
  }
  // A blank start page still loading by now (a slow start) is stopped, not overtaken: a load
  // begun before its end would never report its own. The stopped page's end opens the waiting
  // address; should that end not be reported, the next check lets the address go anyway.
  if (browserStarting_ && !startupPageStopped_ && TMSFNCWebBrowser1 &&
      TMSFNCWebBrowser1->page()->isLoading()) {
    // Set so the next decision calls EndBrowserStartUp instead of stopping again; the tag of 2
    // gives exactly one more firing before it.
    startupPageStopped_ = true;
    TMSFNCWebBrowser1->stop();
    BrowserCheckTimer->Tag = 2;
    BrowserCheckTimer->SetEnabled(true);
    return;
  }
  EndBrowserStartUp();
}

void TForm1::EnterReducedMode() {
  WebSpeedButton->setEnabled(false);
  SpeedButton38->setEnabled(false);
  SitemapSpeedButton->setEnabled(false);
  TabItem20->setEnabled(false);
  TabControl1->setTabEnabled(TabControl1->indexOf(TabItem20), false);
  ThePreviewMemo->hide();
  ThePreviewMemoAlt->show();
  // A nonzero tag on the plain preview makes SavedPreview save from it instead of ThePreviewMemo.
  ThePreviewMemoAlt->Tag = 1;
  // In reduced mode the new-text marker is this fixed string, the one JumpToMarker and the save
  // request use.
  newchapterstring = QStringLiteral("#NEWTEXTFILE#");
  SpeedButton20->setEnabled(false);
  dialogs_->ShowMessage(
      QStringLiteral("Quorlin was unable to initialize Qt WebEngine.  Web browsing functions are "
                     "not available and the Preview box will have reduced functionality."),
      false);
}

void TForm1::RetryWebsitesTimer1Timer() {
  // Only the list retry uses this timer; the browser check has its own.
  // Its own hidden flag: isVisible() is false whenever the Files tab is not shown, which would
  // keep the indicator on instead of blinking.
  Glyph26->setVisible(Glyph26->isHidden());
  ToolBar1->update();
  // Each firing also starts FileOpenTimer, which takes up the list again.
  FileOpenTimer->SetEnabled(true);
}

void TForm1::UseGutenbergCheckBox8Click() {
  processtextthreadcounter = 0;
  // Tag 1 makes the next settings check end with one CheckBox4Change call.
  CheckGutenbergandWebbrowsersettingsTimer1->Tag = 1;
  CheckGutenbergandWebbrowsersettingsTimer1->SetEnabled(true);
}

void TForm1::CheckBox9Change() { UseGutenbergCheckBox8Click(); }

// Controls enabled only while UseGutenbergCheckBox8 is checked; the other two lists follow
// CheckBox30 and CheckBox40 in the same way.
std::vector<QWidget*> TForm1::EbookDependents() const {
  return {CheckBox9,
          RadioButtonreplacingCheckBox10,
          CheckBox11,
          CheckBox12,
          CheckBox13,
          CheckBox14,
          CheckBox15,
          CheckBox16,
          CheckBox17,
          CheckBox18,
          CheckBox19,
          CheckBox3,
          CheckBox8,
          CheckBox20,
          CheckBox22,
          CheckBox23,
          CheckBox24,
          splitdialogueLayout,
          RadioButtonreplacingCheckBox48,
          RadioButton18,
          ComboBox2,
          Label24};
}

std::vector<QWidget*> TForm1::SplitFilesDependents() const {
  return {GroupBox4,    GroupBox5,    CheckBox38,   RadioButton1,  RadioButton2,
          RadioButton3, RadioButton8, RadioButton9, RadioButton10, CheckBox32,
          Memo1,        SpeedButton3, Label13};
}

std::vector<QWidget*> TForm1::CutStringsDependents() const {
  return {GroupBox7,  RadioButton11, RadioButton12, RadioButton13, RadioButton15,
          CheckBox41, Memo2,         SpeedButton4,  Label18};
}

void TForm1::CheckGutenbergandWebbrowsersettingsTimer1Timer() {
  // A question already on screen (its dialog runs the event loop) is not asked a second time.
  if (UseGutenbergCheckBox8Tag == 0 && CheckBox9->isChecked() && !termsQuestionOpen_) {
    termsQuestionOpen_ = true;
    bool accepted = false;
    try {
      accepted = dialogs_->Confirm(
          QStringLiteral("To use Gutenberg Text Proecessing, you must accept the Gutenberg terms "
                         "of use.\r\n\r\nThis eBook is for the use of anyone anywhere at no cost "
                         "and with almost no restrictions whatsoever.  You may copy it, give it "
                         "away or re-use it under the terms of the Project Gutenberg License "
                         "included with this eBook or online at https://www.gutenberg.org"
                         "\r\n\r\nDo you accept these terms?"));
    } catch (...) {
      // The flag is cleared before the exception goes on, so a later check can ask again.
      termsQuestionOpen_ = false;
      throw;
    }
    termsQuestionOpen_ = false;
    if (accepted) UseGutenbergCheckBox8Tag = 1;
    else CheckBox9->setChecked(false);
  }
  // The enabled state of all three groups is set again on every run, whether or not the question
  // was asked.
  const bool ebook = UseGutenbergCheckBox8->isChecked();
  for (QWidget* w : EbookDependents()) w->setEnabled(ebook);
  const bool split = CheckBox30->isChecked();
  for (QWidget* w : SplitFilesDependents()) w->setEnabled(split);
  const bool cut = CheckBox40->isChecked();
  for (QWidget* w : CutStringsDependents()) w->setEnabled(cut);
  if (CheckGutenbergandWebbrowsersettingsTimer1->Tag == 1) {
    // Reset first, so the request is answered once even if CheckBox4Change asks for another check.
    CheckGutenbergandWebbrowsersettingsTimer1->Tag = 0;
    CheckBox4Change();
  }
}

void TForm1::AutoProcess1Timer1Timer() {
  // A close waiting for this text goes on when the driver leaves nothing on its way to a save.
  struct TAfter {
    TForm1& Form;
    // Runs however Drive ends, including by an exception.
    ~TAfter() { Form.TakeUpWaitingClose(); }
  } after{*this};
  cleaningRun_->Drive();
}

void TForm1::CheckBox4Change() {
  // A settings file being loaded changes many options at once; it asks for one run at its end.
  if (settingsLoadDepth_ > 0) {
    // Answered once by the settings load when it ends (see Action12Execute).
    settingsChangePending_ = true;
    return;
  }
  // Any option change turns Auto Save off; with cached input the cleaning run starts again under
  // the hourglass, with none it stops here.
  Switch3->setChecked(false);
  if (!InfileCacheMemo.Empty()) {
    AniIndicator1->setText(TBusySign::Hourglass());
    AutoProcess1Timer1->SetEnabled(true);
  }
}
