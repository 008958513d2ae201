// The deferred command dispatcher, the command table, the issuing handlers of the buttons, tab
// switching and the full-screen toggles.
#include <QMetaObject>

#include "workspace/Commands.h"
#include "workspace/TForm1.h"

// Commands never run inside the handler that issues them: the code is stored in
// AddtolistTimer->Tag and a call is queued on the event loop, so the issuing click returns first.
void TForm1::IssueCommand(int code) {
  AddtolistTimer->Tag = code;
  addtolisttimerenabledtruenow();
}

void TForm1::addtolisttimerenabledtruenow() {
  // The queued call reads the code when it runs: of several codes stored before it runs, the
  // last one runs once and the later queued calls find 0.
  QMetaObject::invokeMethod(
      this, [this] { RunQueuedCommand(); }, Qt::QueuedConnection);
}

// The code is read and cleared before the command runs, so a command issued while this one runs
// stores a new code that its own queued call picks up; clearing after RunCommand would erase it.
void TForm1::RunQueuedCommand() {
  const int code = AddtolistTimer->Tag;
  AddtolistTimer->Tag = cmdNone;
  Guarded([this, code] { RunCommand(code); });
}

// Some codes map to an action number plus a sender that picks a variant inside that action;
// cmdPollClipboard, for example, runs action 6 with Timer5, which Action6Execute treats as the
// silent poll. The named cases are tried first, then any other code from 1 to 45 runs the action
// of that number with ActionObject(code) as sender; other codes do nothing.
void TForm1::RunCommand(int code) {
  switch (code) {
    case cmdSaveLogToCorpus: RunAction(5, SpeedButton13); return;
    case cmdSaveLogAs: RunAction(5, SpeedButton29); return;
    case cmdPasteClipboard: RunAction(6, SpeedButton8); return;
    case cmdPollClipboard: RunAction(6, Timer5); return;
    case cmdPreviewClipboard: RunAction(6, SpeedButton21); return;
    case cmdToggleFullScreenLeft: RunAction(7, SpeedButton18); return;
    case cmdToggleFullScreenRight: RunAction(7, SpeedButton19); return;
    case cmdLoadSettings: RunAction(12, SpeedButton1); return;
    // The form itself as sender tells the default settings apart from the load started by
    // SpeedButton1.
    case cmdLoadDefaultSettings: RunAction(12, this); return;
    case cmdSwitchRightTab: RunAction(16, SpeedButton6); return;
    // These two codes are what Action20Execute issues to carry out a refused request, and
    // Action16Execute acts on their senders.
    case cmdEnableAutoSave: RunAction(16, Switch3); return;
    case cmdSaveNow: RunAction(16, SpeedButton15); return;
    default:
      if (code >= 1 && code <= 45) RunAction(code, ActionObject(code));
      return;
  }
}

// The observer, when set, hears of each action number and sender before the action runs, even for
// numbers without a case. Every number from 1 to 45 has a case, and the order of the cases has no
// effect.
void TForm1::RunAction(int action, QObject* sender) {
  if (ActionObserver) ActionObserver(action, sender);
  switch (action) {
    case 1: Action1Execute(sender); break;
    case 2: Action2Execute(sender); break;
    case 3: Action3Execute(sender); break;
    case 6: Action6Execute(sender); break;
    case 10: Action10Execute(sender); break;
    case 11: Action11Execute(sender); break;
    case 17: Action17Execute(sender); break;
    case 32: Action32Execute(sender); break;
    case 37: Action37Execute(sender); break;
    case 38: Action38Execute(sender); break;
    case 43: Action43Execute(sender); break;
    case 44: Action44Execute(sender); break;
    case 45: Action45Execute(sender); break;
    case 4: Action4Execute(sender); break;
    case 5: Action5Execute(sender); break;
    case 7: Action7Execute(sender); break;
    case 9: Action9Execute(sender); break;
    case 12: Action12Execute(sender); break;
    case 14: Action14Execute(sender); break;
    case 18: Action18Execute(sender); break;
    case 19: Action19Execute(sender); break;
    case 20: Action20Execute(sender); break;
    case 21: Action21Execute(sender); break;
    case 22: Action22Execute(sender); break;
    case 23: Action23Execute(sender); break;
    case 24: Action24Execute(sender); break;
    case 25: Action25Execute(sender); break;
    case 26: Action26Execute(sender); break;
    case 15: Action15Execute(sender); break;
    case 16: Action16Execute(sender); break;
    case 30: Action30Execute(sender); break;
    case 31: Action31Execute(sender); break;
    case 33: Action33Execute(sender); break;
    case 8: Action8Execute(sender); break;
    case 13: Action13Execute(sender); break;
    case 27: Action27Execute(sender); break;
    case 28: Action28Execute(sender); break;
    case 29: Action29Execute(sender); break;
    case 34: Action34Execute(sender); break;
    case 35: Action35Execute(sender); break;
    case 36: Action36Execute(sender); break;
    case 39: Action39Execute(sender); break;
    case 40: Action40Execute(sender); break;
    case 41: Action41Execute(sender); break;
    case 42: Action42Execute(sender); break;
    default:
      // The actions of the list, intake, browser, site maps, clipboard, preview tools, saving,
      // folders, workbooks and settings file join this table with their subsystems.
      break;
  }
}

// Every handler connected here and in the helpers is wrapped in Guarded.
void TForm1::ConnectHandlers() {
  ConnectCommandButtons();
  ConnectWebHandlers();
  ConnectToolButtons();
  ConnectOptionHandlers();
  // The corpus lists, the list's grid and the entries.
  connect(SelectCorpusListBox, &QListWidget::currentRowChanged, this,
          [this] { Guarded([this] { SelectCorpusListBoxChange(); }); });
  connect(SelectCategoryListBox, &QListWidget::currentRowChanged, this,
          [this] { Guarded([this] { SelectCategoryListBoxChange(); }); });
  // Edits in TMSFNCGrid2 reach the form through its model's CellEdited signal.
  connect(&TMSFNCGrid2->Model(), &TGridModel::CellEdited, this,
          [this] { Guarded([this] { TMSFNCGrid2CellEditDone(); }); });
  connect(Edit4, &QLineEdit::textChanged, this,
          [this] { Guarded([this] { Edit4ChangeTracking(); }); });
  connect(Edit2, &QLineEdit::textChanged, this,
          [this] { Guarded([this] { Edit2ChangeTracking(); }); });
  // Enter in a name field does what its "+" does (nothing while "+" is disabled).
  connect(Edit4, &QLineEdit::returnPressed, SpeedButton26, &QAbstractButton::click);
  connect(Edit2, &QLineEdit::returnPressed, SpeedButton27, &QAbstractButton::click);
  connect(Edit5, &QLineEdit::editingFinished, this,
          [this] { Guarded([this] { Edit5Validate(); }); });
  connect(CheckBox2, &QAbstractButton::toggled, this,
          [this] { Guarded([this] { CheckBox2Change(); }); });
}

// Each button issues its code on clicked, which a user click or click() emits but setChecked does
// not; checkable buttons such as SpeedButton30 therefore issue once per click, and their actions
// read the checked state.
void TForm1::ConnectCommandButtons() {
  auto issueOnClick = [this](QAbstractButton* button, int code) {
    connect(button, &QAbstractButton::clicked, this,
            [this, code] { Guarded([this, code] { IssueCommand(code); }); });
  };
  // Three buttons share cmdSaveListWorkbook and so run the same action.
  const std::pair<QAbstractButton*, int> issuing[] = {
      {AddallfromsitemapSpeedButton, cmdAddAllFromSitemap},
      {SpeedButton10, cmdOpenFiles},
      {SpeedButton11, cmdClearLog},
      {SpeedButton12, cmdSaveListWorkbook},
      {SpeedButton24, cmdSaveListWorkbook},
      {SpeedButton25, cmdSaveListWorkbook},
      {SpeedButton13, cmdSaveLogToCorpus},
      {SpeedButton29, cmdSaveLogAs},
      {ClearSitemapsSpeedButton, cmdClearSitemapData},
      {SpeedButton28, cmdChooseOutputFolder},
      {NextChapterSpeedButton, cmdNextChapterBreak},
      {SpeedButton9, cmdImportFolder},
      {SpeedButton1, cmdLoadSettings},
      {SpeedButton22, cmdDeleteUncheckedSkipItems},
      {SpeedButton2, cmdSaveSettings},
      {SpeedButton17, cmdClearList},
      {SpeedButton26, cmdCreateCorpus},
      {SpeedButton27, cmdCreateCategory},
      {UseTheseSettingsSpeedButton, cmdUseTheseSettings},
      {SpeedButton30, cmdCorpusOptions},
      {SpeedButton31, cmdCategoryOptions},
      {ShareSelectedCorpusSpeedButton, cmdZipCorpus},
      {ShareSelectedCategorySpeedButton, cmdZipCategory},
      {DeleteSelectedCorpusSpeedButton, cmdDeleteCorpus},
      {DeleteSelectedCategorySpeedButton, cmdDeleteCategory},
      {SpeedButton33, cmdOpenSitemapPage},
      {SpeedButton34, cmdDownloadSitemap},
      {SpeedButton32, cmdClearSitemapUrls},
      {SpeedButton35, cmdRefreshCorpusLists},
      {ResetCounterSpeedButton, cmdResetCounts},
      {SpeedButton20, cmdRedo},
      {SpeedButton23, cmdUndo},
      {WebBackSpeedButton, cmdBrowserBack},
      {WebCancelRefreshSpeedButton, cmdBrowserReloadStop},
      {WebForwardSpeedButton, cmdBrowserForward},
      {WebSearchSpeedButton, cmdBrowserGo},
      {SpeedButton37, cmdPreviousChapterBreak},
      {SpeedButton38, cmdFindInPreview},
      {SkipFileSpeedbutton, cmdSkipItem},
  };
  for (const auto& [button, code] : issuing) issueOnClick(button, code);
}

void TForm1::ConnectToolButtons() {
  // Enter in the address field does what the Go button does.
  connect(Edit1, &QLineEdit::returnPressed, this,
          [this] { Guarded([this] { IssueCommand(cmdBrowserGo); }); });
  connect(WebSitemapSpeedButton, &QAbstractButton::clicked, this, [this] {
    Guarded([this] {
      // With Tag 0 the button finds a sitemap; any other tag starts the sitemap search.
      IssueCommand(WebSitemapSpeedButton->Tag == 0 ? cmdFindSitemap : cmdStartSitemapSearch);
    });
  });
  // All five left tab buttons share one handler: Action15Execute reads the checked one from the
  // intab group, so the button need not be passed.
  for (TSpeedButton* b : {FilesSpeedButton, WebSpeedButton, SettingsSpeedButton, SitemapSpeedButton,
                          PasteTabSpeedButton})
    connect(b, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { FilesSpeedButtonClick(); }); });
  // The same holds for the three right tab buttons, read from outtab by Action16Execute.
  for (TSpeedButton* b : {SpeedButton5, SpeedButton6, SpeedButton7})
    connect(b, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { SpeedButton5Click(); }); });
  // The Back buttons return to the preview.
  for (TSpeedButton* b : {SpeedButton39, SpeedButton40})
    connect(b, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { SpeedButton39Click(); }); });
  // Clipboard intake.
  for (TSpeedButton* b : {SpeedButton8, SpeedButton21})
    connect(b, &QAbstractButton::clicked, this,
            [this, b] { Guarded([this, b] { SpeedButton8Click(b); }); });
  // toggled also fires on changes made by code, such as Action15Execute switching Switch1 off, so
  // Timer5 follows those too.
  connect(Switch1, &QAbstractButton::toggled, this,
          [this] { Guarded([this] { Switch1Switch(); }); });
  connect(Switch2, &QAbstractButton::toggled, this,
          [this] { Guarded([this] { Switch2Switch(); }); });
  // The list.
  connect(Switch4, &QAbstractButton::toggled, this,
          [this] { Guarded([this] { Switch4Switch(); }); });
  connect(SpeedButton16, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { SpeedButton16Click(); }); });
  connect(SpeedButton14, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { SpeedButton14Click(); }); });
  for (TSpeedButton* b : {SpeedButton41, SpeedButton42})
    connect(b, &QAbstractButton::clicked, this, [this] {
      // Runs after the click has returned, as the browser is told to stop and show a page.
      QMetaObject::invokeMethod(
          this, [this] { Guarded([this] { SpeedButton41Click(); }); }, Qt::QueuedConnection);
    });
  // Drops on DropTarget1 are handled in the form's eventFilter.
  DropTarget1->setAcceptDrops(true);
  DropTarget1->installEventFilter(this);
  // Preview tools.
  for (TSpeedButton* b : {CutallaboveSpeedButton, CutallbelowSpeedButton})
    connect(b, &QAbstractButton::clicked, this,
            [this, b] { Guarded([this, b] { CutallaboveSpeedButtonClick(b); }); });
  // The clicked button is captured so SpeedButton18Click can tell the right panel's button from
  // the left one.
  for (TSpeedButton* b : {SpeedButton18, SpeedButton19})
    connect(b, &QAbstractButton::clicked, this,
            [this, b] { Guarded([this, b] { SpeedButton18Click(b); }); });
  connect(SpeedButton36, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { SpeedButton36Click(); }); });
  connect(SpeedButton15, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { SpeedButton15Click(); }); });
  // Auto-save follows every change of its switch, also the one made when a save is refused.
  connect(Switch3, &QAbstractButton::toggled, this,
          [this] { Guarded([this] { Switch3Switch(); }); });
}

void TForm1::ConnectOptionHandlers() {
  // Option dependencies: the three gates react to the user's click, "Remove Gutenberg header
  // and licence" to every change, also one made by code (a loaded settings file).
  for (QCheckBox* gate : {UseGutenbergCheckBox8, CheckBox30, CheckBox40})
    connect(gate, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { UseGutenbergCheckBox8Click(); }); });
  connect(CheckBox9, &QAbstractButton::toggled, this,
          [this] { Guarded([this] { CheckBox9Change(); }); });

  // Cleaning options re-run the cleaning on change; a few only on a click.
  const QAbstractButton* onChange[] = {CheckBox1,
                                       CheckBox3,
                                       CheckBox4,
                                       CheckBox5,
                                       CheckBox6,
                                       CheckBox7,
                                       CheckBox8,
                                       CheckBox11,
                                       CheckBox12,
                                       CheckBox13,
                                       CheckBox14,
                                       CheckBox15,
                                       CheckBox16,
                                       CheckBox17,
                                       CheckBox18,
                                       CheckBox19,
                                       CheckBox20,
                                       CheckBox21,
                                       CheckBox22,
                                       CheckBox23,
                                       CheckBox26,
                                       CheckBox27,
                                       CheckBox28,
                                       CheckBox29,
                                       CheckBox31,
                                       CheckBox33,
                                       CheckBox35,
                                       CheckBox36,
                                       CheckBox42,
                                       CheckBox43,
                                       CheckBox45,
                                       CheckBox46,
                                       CheckBox47,
                                       RadioButton4,
                                       RadioButton5,
                                       RadioButton6,
                                       RadioButton7,
                                       RadioButton14,
                                       RadioButton18,
                                       RadioButtonreplacingCheckBox10,
                                       RadioButtonreplacingCheckBox48};
  // toggled fires on user and code changes alike, and a radio button switched off by its group
  // emits it too, so one radio choice can run CheckBox4Change once for each listed button it
  // changes.
  for (const QAbstractButton* b : onChange)
    connect(b, &QAbstractButton::toggled, this, [this] { Guarded([this] { CheckBox4Change(); }); });
  // The two combo boxes re-run the cleaning on each index change, also one made by code.
  for (QComboBox* combo : {ComboBox1, ComboBox2})
    connect(combo, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { CheckBox4Change(); }); });
  // These re-run the cleaning only on a user click; setChecked from code emits no clicked.
  const QAbstractButton* onClick[] = {CheckBox24,    CheckBox32,    CheckBox38,    CheckBox41,
                                      RadioButton1,  RadioButton2,  RadioButton3,  RadioButton8,
                                      RadioButton9,  RadioButton10, RadioButton11, RadioButton12,
                                      RadioButton13, RadioButton15, SpeedButton3,  SpeedButton4};
  for (const QAbstractButton* b : onClick)
    connect(b, &QAbstractButton::clicked, this, [this] { Guarded([this] { CheckBox4Change(); }); });
}

// The tab switch runs as a queued command, after the group's checked button has changed.
void TForm1::FilesSpeedButtonClick() { IssueCommand(cmdSwitchLeftTab); }

void TForm1::SpeedButton5Click() { IssueCommand(cmdSwitchRightTab); }

// SpeedButton19 toggles the right panel; any other sender toggles the left.
void TForm1::SpeedButton18Click(QObject* sender) {
  IssueCommand(sender == SpeedButton19 ? cmdToggleFullScreenRight : cmdToggleFullScreenLeft);
}

void TForm1::SpeedButton36Click() { IssueCommand(cmdDeleteFilteredItems); }

void TForm1::Action15Execute(QObject* sender) {
  (void)sender;
  // Any left-tab switch turns both clipboard switches off, auto process first, so Switch1Switch
  // then stops Timer5.
  if (Switch1->isChecked()) {
    Switch2->setChecked(false);
    Switch1->setChecked(false);
  }
  QAbstractButton* pressed = intab->checkedButton();
  if (pressed == FilesSpeedButton) {
    InTabControl->setCurrentWidget(TabItem11);
  } else if (pressed == WebSpeedButton) {
    InTabControl->setCurrentWidget(TabItem12);
    // The start page is shown only on the first visit to the web tab and not in reduced mode; the
    // tag set to 1 keeps later visits from reloading it.
    if (TMSFNCWebBrowser1Tag == 0 && !InReducedMode()) {
      TMSFNCWebBrowser1Tag = 1;
      ShowStartPage();
    }
  } else if (pressed == SettingsSpeedButton) {
    InTabControl->setCurrentWidget(TabItem16);
  } else if (pressed == SitemapSpeedButton) {
    InTabControl->setCurrentWidget(TabItem17);
  } else if (pressed == PasteTabSpeedButton) {
    InTabControl->setCurrentWidget(TabItem19);
  }
  // Index 17 on Glyph20 means the right panel fills the window; the toggle runs Action7Execute
  // with SpeedButton19, which sets 16 and shows both panels, so the chosen left tab becomes
  // visible.
  if (Glyph20->ImageIndex() == 17) IssueCommand(cmdToggleFullScreenRight);
}

void TForm1::Action16Execute(QObject* sender) {
  // The refusal layout is hidden first and shown again only on the settings tab with a refusal
  // pending.
  UseTheseSettingsLayout->hide();
  QAbstractButton* pressed = outtab->checkedButton();
  if (pressed == SpeedButton5) {
    OutTabControl->setCurrentWidget(TabItem14);
  } else if (pressed == SpeedButton6) {
    OutTabControl->setCurrentWidget(TabItem15);
    // A refused save is waiting: say why and offer to continue it.
    const int pending = UseTheseSettingsSpeedButton->Tag;
    if (pending == sfAutoSaveRequested || pending == sfSaveNowRequested ||
        pending == sfSaveBlocked) {
      UseTheseSettingsReasonLabel->setText(SaveRefusalReason(pending));
      UseTheseSettingsLayout->show();
    }
  } else if (pressed == SpeedButton7) {
    OutTabControl->setCurrentWidget(TabItem3);
  }
  // Mirrors Action15Execute: a full-screen left panel is undone so the chosen right tab shows.
  if (Glyph19->ImageIndex() == 17) IssueCommand(cmdToggleFullScreenLeft);
  // Carrying on a refused auto-save: Action20Execute issues cmdEnableAutoSave, RunCommand runs
  // this action with Switch3, the switch is checked here and its toggled connection runs
  // Switch3Switch. With SpeedButton15 the save-now handler is called directly while auto-save is
  // off.
  if (sender == Switch3 && !Switch3->isChecked()) {
    Switch3->setChecked(true);
  } else if (sender == SpeedButton15 && !Switch3->isChecked()) {
    SpeedButton15Click();
  }
}

// Returns to the preview tab and forgets the pending request before issuing it, so the settings
// tab stops showing its reason.
void TForm1::Action20Execute(QObject* sender) {
  (void)sender;
  SpeedButton5->setChecked(true);
  OutTabControl->setCurrentWidget(TabItem14);
  // The refused request is carried out once; its message is then no longer true.
  const int pending = UseTheseSettingsSpeedButton->Tag;
  UseTheseSettingsSpeedButton->Tag = 0;
  UseTheseSettingsLayout->hide();
  UseTheseSettingsReasonLabel->clear();
  // A blocked automatic save only returns to the preview, where the user saves again.
  if (pending == sfAutoSaveRequested) IssueCommand(cmdEnableAutoSave);
  else if (pending == sfSaveNowRequested) IssueCommand(cmdSaveNow);
}

// Hiding InTabControl's parent takes the running-count bar along with the left panel; FormResize
// then lays the window out again.
void TForm1::ApplyPanelLayout(bool showLeft, bool showRight) {
  // Both panels share the space between the button bars by equal stretch, so each gets half of
  // it (the running-count bar under the left one included); one alone fills it.
  InTabControl->parentWidget()->setVisible(showLeft);
  InTabControl->setVisible(showLeft);
  OutTabControl->setVisible(showRight);
  FormResize();
}

// Glyph index 16 means both panels show, 17 that this side fills the window. Pressing the left
// button at 16 sets it to 17, resets the right to 16 and shows the left alone; pressing it again
// restores both. Any other sender changes only the button texts.
void TForm1::Action7Execute(QObject* sender) {
  if (sender == SpeedButton18) {
    if (Glyph19->ImageIndex() == 16) {
      Glyph19->SetImageIndex(17);
      Glyph20->SetImageIndex(16);
      ApplyPanelLayout(true, false);
    } else {
      Glyph19->SetImageIndex(16);
      ApplyPanelLayout(true, true);
    }
  } else if (sender == SpeedButton19) {
    if (Glyph20->ImageIndex() == 16) {
      Glyph20->SetImageIndex(17);
      Glyph19->SetImageIndex(16);
      ApplyPanelLayout(false, true);
    } else {
      Glyph20->SetImageIndex(16);
      ApplyPanelLayout(true, true);
    }
  }
  // The buttons copy the glyph text, so their labels follow the state just set.
  SpeedButton18->setText(Glyph19->text());
  SpeedButton19->setText(Glyph20->text());
}

void TForm1::Action30Execute(QObject* sender) {
  (void)sender;
  // Clears both selections and refreshes the lists with no names.
  SelectCorpusListBox->setCurrentRow(-1);
  SelectCategoryListBox->setCurrentRow(-1);
  refreshcorpuslocation(QString(), QString(), true);
}

void TForm1::Action31Execute(QObject* sender) { (void)sender; }

void TForm1::Action33Execute(QObject* sender) {
  (void)sender;
  // The label and both running counters are reset together, so the shown totals match the
  // counters.
  Label5->setText(QStringLiteral("Running counts: 0 characters; approx. 0 words"));
  allwordcounter = 0;
  allcharcounter = 0;
}
