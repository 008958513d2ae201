// The deferred command dispatcher, tab switching, full-screen toggles and the handler guard.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <stdexcept>

#include "GuiTestSupport.h"
#include "platform/Exceptions.h"
#include "workspace/Commands.h"

namespace dispatcher_gui {

namespace {

// One recorded dispatch: the action number the form reported to ActionObserver and the object it
// gave as the sender, kept in the order they arrived.
struct TRun {
  int Action;
  QObject* Sender;
};

}  // namespace

// Each command code must reach exactly one action, and only once the issuing call has returned.
// The table covers the codes that share an action number, the second loop covers the remaining
// codes from 1 to 45, and the last loop covers codes that reach no action at all.
TEST_F(WorkspaceGui, DispatchTableReachesEachActionWithItsSender) {
  auto form = MakeForm();
  std::vector<TRun> runs;
  form->ActionObserver = [&](int action, QObject* sender) { runs.push_back({action, sender}); };
  struct TCase {
    int Code;
    int Action;
    QObject* Sender;  // null: the action object itself
  };
  TForm1& f = *form;
  // Codes that share an action number (5, 6, 7, 12, 16) are told apart only by their sender. For
  // example, cmdLoadSettings reaches action 12 from SpeedButton1, while cmdLoadDefaultSettings
  // reaches the same action with the form itself as the sender.
  const TCase cases[] = {
      {cmdSaveLogToCorpus, 5, f.SpeedButton13},
      {cmdSaveLogAs, 5, f.SpeedButton29},
      {cmdPasteClipboard, 6, f.SpeedButton8},
      {cmdPollClipboard, 6, f.Timer5},
      {cmdPreviewClipboard, 6, f.SpeedButton21},
      {cmdToggleFullScreenLeft, 7, f.SpeedButton18},
      {cmdToggleFullScreenRight, 7, f.SpeedButton19},
      {cmdLoadSettings, 12, f.SpeedButton1},
      {cmdLoadDefaultSettings, 12, &f},
      {cmdSwitchRightTab, 16, f.SpeedButton6},
      {cmdEnableAutoSave, 16, f.Switch3},
      {cmdSaveNow, 16, f.SpeedButton15},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    runs.clear();
    form->IssueCommand(c.Code);
    // Checking right after IssueCommand shows that the action is deferred to the event loop rather
    // than run inline.
    EXPECT_TRUE(runs.empty()) << "runs only after the issuing handler has returned";
    // A busy machine may deliver the deferred call late; it must still come exactly once.
    WaitUntil([&] { return !runs.empty(); }, 5000);
    // The extra pump after the first delivery gives a duplicate delivery time to arrive, so the
    // size check below can catch it.
    Pump(20);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Action, c.Action);
    EXPECT_EQ(runs[0].Sender, c.Sender);
  }
  // Every other code maps to the action of the same number, with the object ActionObject returns
  // for that code as the sender. The skipped codes are the shared ones already checked in the
  // table.
  for (int code = 1; code <= 45; ++code) {
    if (code == 5 || code == 6 || code == 7 || code == 12 || code == 16) continue;
    SCOPED_TRACE(code);
    runs.clear();
    form->IssueCommand(code);
    WaitUntil([&] { return !runs.empty(); }, 5000);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].Action, code);
    EXPECT_EQ(runs[0].Sender, form->ActionObject(code));
  }
  // These codes lie outside the dispatch table, including zero and a negative code, so nothing
  // must run; Pump(5) gives any wrongly deferred call a chance to show up.
  for (int code : {0, -1, 46, 52, 63, 100, 163, 1000}) {
    SCOPED_TRACE(code);
    runs.clear();
    form->IssueCommand(code);
    Pump(5);
    EXPECT_TRUE(runs.empty());
  }
}

// Two commands are issued before the event loop runs. Only the later one, cmdResetCounts (action
// 33), runs, and it runs once.
TEST_F(WorkspaceGui, CommandsStoredBeforeTheFirstRunsRunOnlyTheLastOnce) {
  auto form = MakeForm();
  std::vector<int> actions;
  form->ActionObserver = [&](int action, QObject*) { actions.push_back(action); };
  form->IssueCommand(cmdClearList);
  form->IssueCommand(cmdResetCounts);
  Pump(20);
  EXPECT_EQ(actions, std::vector<int>{33});
  // AddtolistTimer's Tag back at 0 is what this test and NoExceptionLeavesAHandler take as the
  // sign that the command has run.
  EXPECT_EQ(form->AddtolistTimer->Tag, 0);
}

TEST_F(WorkspaceGui, ResetCountsClearsTheRunningCounts) {
  auto form = MakeForm();
  form->allcharcounter = 1234;
  form->allwordcounter = 200;
  form->Label5->setText("Running counts: 1234 characters; approx. 200 words");
  // The reset button goes through the same deferred dispatch, so the pump must come before the
  // label and counters are read.
  form->ResetCounterSpeedButton->click();
  Pump(20);
  EXPECT_EQ(form->Label5->text(), "Running counts: 0 characters; approx. 0 words");
  EXPECT_EQ(form->allcharcounter, 0);
  EXPECT_EQ(form->allwordcounter, 0);
}

TEST_F(WorkspaceGui, LeftButtonsSwitchTabsAndStopClipboardPolling) {
  auto form = MakeForm();
  form->show();
  Pump(20);
  // Both switches start checked, so each tab click can be seen turning them off.
  form->Switch1->setChecked(true);
  form->Switch2->setEnabled(true);
  form->Switch2->setChecked(true);
  const std::pair<TSpeedButton*, QWidget*> tabs[] = {{form->SettingsSpeedButton, form->TabItem16},
                                                     {form->SitemapSpeedButton, form->TabItem17},
                                                     {form->PasteTabSpeedButton, form->TabItem19},
                                                     {form->FilesSpeedButton, form->TabItem11}};
  for (const auto& [button, page] : tabs) {
    button->click();
    Pump(20);
    EXPECT_EQ(form->InTabControl->currentWidget(), page) << button->objectName().toStdString();
    EXPECT_FALSE(form->Switch1->isChecked());
    EXPECT_FALSE(form->Switch2->isChecked());
  }
  // The right-hand buttons select pages in OutTabControl instead of InTabControl.
  const std::pair<TSpeedButton*, QWidget*> right[] = {{form->SpeedButton7, form->TabItem3},
                                                      {form->SpeedButton6, form->TabItem15},
                                                      {form->SpeedButton5, form->TabItem14}};
  for (const auto& [button, page] : right) {
    button->click();
    Pump(20);
    EXPECT_EQ(form->OutTabControl->currentWidget(), page) << button->objectName().toStdString();
  }
  form->SpeedButton7->click();
  Pump(20);
  // Back returns to TabItem14, the page shown before SpeedButton7 switched to TabItem3.
  form->SpeedButton40->click();  // Back
  Pump(20);
  EXPECT_EQ(form->OutTabControl->currentWidget(), form->TabItem14);
}

TEST_F(WorkspaceGui, FullScreenTogglesReturnToHalves) {
  auto form = MakeForm();
  form->resize(1402, 896);
  form->show();
  Pump(50);
  // Half the width is what remains after the two side panels, split between the two tab controls.
  // For example, 1402 wide with panels summing to 100 gives 651. The checks allow ±1 for odd
  // remainders.
  auto half = [&] { return (form->width() - (form->Panel8->width() + form->Panel9->width())) / 2; };
  EXPECT_NEAR(form->InTabControl->width(), half(), 1);

  form->IssueCommand(cmdToggleFullScreenLeft);
  Pump(50);
  // Glyph image 17 marks full-screen, and 16 marks the split view restored by the second toggle.
  EXPECT_EQ(form->Glyph19->ImageIndex(), 17);
  EXPECT_TRUE(form->InTabControl->isVisible());
  EXPECT_FALSE(form->OutTabControl->isVisible());
  EXPECT_NEAR(form->InTabControl->width(), 2 * half(), 1);

  form->IssueCommand(cmdToggleFullScreenLeft);
  Pump(50);
  EXPECT_EQ(form->Glyph19->ImageIndex(), 16);
  EXPECT_TRUE(form->InTabControl->isVisible());
  EXPECT_TRUE(form->OutTabControl->isVisible());
  EXPECT_NEAR(form->InTabControl->width(), half(), 1);

  // The right panel alone; choosing a left tab brings both back.
  form->SpeedButton19->click();
  Pump(50);
  EXPECT_FALSE(form->InTabControl->isVisible());
  EXPECT_TRUE(form->OutTabControl->isVisible());
  EXPECT_EQ(form->Glyph20->ImageIndex(), 17);
  // A left tab chosen while the right panel fills the window brings both panels back and resets
  // Glyph20.
  form->SettingsSpeedButton->click();
  Pump(50);
  EXPECT_EQ(form->Glyph20->ImageIndex(), 16);
  EXPECT_TRUE(form->InTabControl->isVisible());
  EXPECT_TRUE(form->OutTabControl->isVisible());
}

// Three kinds of thrown value each map to a message. The reader exception gives its own text, a
// standard exception gives what(), and anything else gives a fixed sentence. That message must
// reach LastErrorMessage and the shown messages.
TEST_F(WorkspaceGui, NoExceptionLeavesAHandler) {
  struct TCase {
    const char* Name;
    std::function<void()> Throw;
    QString Message;
  };
  const TCase cases[] = {
      {"reader", [] { throw EHtOfficeFileEncrypted(); }, "File is encrypted"},
      {"standard", [] { throw std::runtime_error("disk full"); }, "disk full"},
      {"other", [] { throw 42; }, "An unexpected error occurred."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh form for each case, so one case's error state cannot affect the next.
    auto form = MakeForm();
    Shown().OnConfirm = c.Throw;
    form->UseGutenbergCheckBox8->click();
    Pump(150);
    form->CheckBox9->click();  // asks the terms question, whose dialog throws
    Pump(150);
    EXPECT_EQ(form->LastErrorMessage, c.Message);
    ASSERT_FALSE(Shown().Messages.empty());
    EXPECT_EQ(Shown().Messages.back().Text, c.Message);
    // The window goes on working.
    form->IssueCommand(cmdResetCounts);
    Pump(20);
    EXPECT_EQ(form->AddtolistTimer->Tag, 0);
  }
}

TEST_F(WorkspaceGui, DeferredTimersRunOnceAndKeepTheirIntervalWhenEnabledAgain) {
  TDeferredTimer once(nullptr, "once", 400);
  int runs = 0;
  once.OnTimer = [&] {
    ++runs;
    // The timer turns itself off before calling OnTimer.
    EXPECT_FALSE(once.Enabled()) << "disabled before its handler runs";
  };
  once.Tag = 5;
  QElapsedTimer clock;
  clock.start();
  once.SetEnabled(true);
  Pump(150);
  // A busy machine can hold the pump past the interval: enabling again would then rightly
  // start a second run, which is not what this checks.
  if (clock.elapsed() < 350) once.SetEnabled(true);  // already on: the first interval still counts
  Pump(350);
  EXPECT_EQ(runs, 1);
  // A further 500 ms without a second run shows the timer fired only once, and Tag is left as it
  // was set.
  Pump(500);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(once.Tag, 5);

  // With the fourth argument the timer repeats. Over 200 ms at a 30 ms interval, at least 3 ticks
  // leaves slack for a slow machine.
  TDeferredTimer poll(nullptr, "poll", 30, true);
  int polls = 0;
  poll.OnTimer = [&] { ++polls; };
  poll.SetEnabled(true);
  Pump(200);
  poll.SetEnabled(false);
  EXPECT_GE(polls, 3);
}

TEST_F(WorkspaceGui, PreviewFindWrapsAroundOnce) {
  auto form = MakeForm();
  TPreviewMemo& memo = *form->ThePreviewMemo;
  // "<p/>" takes 4 characters, so "One" starts at 4. "<NEWTEXTFILE/>" and the two line breaks take
  // positions 7 to 22, "Two" starts at 23, and "one" starts at 27.
  memo.setPlainText("<p/>One\n<NEWTEXTFILE/>\nTwo one");
  // The default search ignores case, so "one" first matches "One" at 4.
  EXPECT_TRUE(memo.FindNext("one"));
  EXPECT_EQ(memo.textCursor().selectionStart(), 4);
  EXPECT_TRUE(memo.FindNext("one"));
  EXPECT_EQ(memo.textCursor().selectionStart(), 27);
  EXPECT_TRUE(memo.FindNext("one")) << "wraps to the start";
  EXPECT_EQ(memo.textCursor().selectionStart(), 4);
  // The case-sensitive search starts after 27, finds no "One", and wraps around to 4.
  EXPECT_TRUE(memo.FindNext("One", true)) << "the capital one only, found again after wrapping";
  EXPECT_EQ(memo.textCursor().selectionStart(), 4);
  EXPECT_FALSE(memo.FindNext("absent"));
  EXPECT_EQ(memo.textCursor().selectionStart(), 4) << "a miss leaves the caret and selection";
  EXPECT_EQ(memo.textCursor().selectedText(), "One");
  // An empty search text finds nothing.
  EXPECT_FALSE(memo.FindNext(""));
}

}  // namespace dispatcher_gui
