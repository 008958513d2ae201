// Support for the window tests: a scripted dialog implementation that records what the window
// shows and answers from a queue, a fixture that gives each test its own home and XDG folders,
// and an event pump. The test program's own main creates the one QApplication.
#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "workspace/TForm1.h"

class TScriptedDialogs : public IDialogs {
 public:
  struct TShown {
    QString Text;
    bool Modal;
  };
  std::vector<TShown> Messages;
  std::vector<QString> Questions;
  std::deque<bool> Answers;         // No when empty
  std::function<void()> OnConfirm;  // runs before answering; may throw
  std::function<void()> OnMessage;  // runs once a message is recorded
  void ShowMessage(const QString& text, bool modal) override {
    Messages.push_back({text, modal});
    if (OnMessage) OnMessage();
  }
  bool Confirm(const QString& text) override {
    Questions.push_back(text);
    if (OnConfirm) OnConfirm();
    if (Answers.empty()) return false;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  // The question whether to save before going on is recorded with the others and answered
  // from its own queue, Don't save when empty.
  std::deque<TSaveAnswer> SaveAnswers;
  std::function<void()> OnAskToSave;  // runs before answering
  TSaveAnswer AskToSave(const QString& text) override {
    Questions.push_back(text);
    if (OnAskToSave) OnAskToSave();
    if (SaveAnswers.empty()) return TSaveAnswer::DontSave;
    const TSaveAnswer answer = SaveAnswers.front();
    SaveAnswers.pop_front();
    return answer;
  }
  // Open dialogs answer with the next queued selection of several files, else with the next
  // queued file (cancelled when both are empty).
  std::deque<QString> OpenNames;
  std::deque<QStringList> OpenSelections;
  std::vector<QString> OpenFolders;  // where each open dialog started
  QStringList ChooseFilesToOpen(const QString&, const QString& folder) override {
    OpenFolders.push_back(folder);
    if (!OpenSelections.empty()) {
      QStringList next = OpenSelections.front();
      OpenSelections.pop_front();
      return next;
    }
    const QString next = Next(OpenNames);
    return next.isEmpty() ? QStringList() : QStringList{next};
  }
  // Save and folder dialogs answer from their queues (cancelled when empty) and record what
  // they proposed; a save dialog's filter is the next queued one, else the one it showed first.
  std::deque<QString> SaveNames, Folders;
  std::deque<int> SaveFilters;
  std::vector<QString> ProposedSaves, ProposedFolders;
  std::vector<int> ShownFilters;
  std::function<void()> OnSaveDialog;  // runs while a save dialog is open
  QString ChooseFileToSave(const QString&, const QString& proposed, int& filterIndex) override {
    ProposedSaves.push_back(proposed);
    if (OnSaveDialog) OnSaveDialog();
    ShownFilters.push_back(filterIndex);
    if (!SaveFilters.empty()) {
      filterIndex = SaveFilters.front();
      SaveFilters.pop_front();
    }
    return Next(SaveNames);
  }
  QString ChooseFolder(const QString&, const QString& folder) override {
    ProposedFolders.push_back(folder);
    return Next(Folders);
  }

 private:
  static QString Next(std::deque<QString>& queue) {
    if (queue.empty()) return {};
    QString next = queue.front();
    queue.pop_front();
    return next;
  }
};

// Records what the window would show in the file manager.
class TRecordingFileManager : public IFileManager {
 public:
  std::vector<QStringList> Revealed;
  void RevealInFileManager(const QStringList& paths) override { Revealed.push_back(paths); }
};

// A clock the test sets, one hour ahead of UTC.
class TFakeClock : public IClock {
 public:
  explicit TFakeClock(int64_t* now) : now_(now) {}
  int64_t NowSeconds() const override { return *now_; }
  int OffsetSeconds(int64_t) const override { return 3600; }

 private:
  int64_t* now_;  // owned by the test
};

// The check boxes and radio buttons checked in the designed state, in the window's order: the
// names a settings file saved right after start lists.
inline QStringList DesignedCheckedNames() {
  return {"InfileencodingsystemRadioButton",
          "ImportmetadataCheckBox",
          "CheckBox1",
          "CheckBox4",
          "CheckBox7",
          "RadioButton14",
          "CheckBox26",
          "CheckBox29",
          "CheckBox33",
          "CheckBox36",
          "CheckBox39",
          "CheckBox2",
          "CheckBox21",
          "RadioButton11",
          "RadioButton1",
          "RadioButton8",
          "XCheckBox10",
          "CheckBox11",
          "CheckBox12",
          "CheckBox13",
          "CheckBox14",
          "CheckBox15",
          "CheckBox16",
          "CheckBox17",
          "CheckBox18",
          "CheckBox19",
          "CheckBox20",
          "CheckBox22",
          "CheckBox23",
          "CheckBox24",
          "CheckBox3",
          "CheckBox8",
          "RadioButtonreplacingCheckBox10",
          "OutputUTF8RadioButton",
          "CheckBox37"};
}

// Runs the event loop for `ms` milliseconds.
inline void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Pumps events until `done` holds or `ms` pass; true when it holds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    Pump(5);
  }
  return true;
}

// The longest stop of the event loop from the watch's start, measured by a timer due every
// `everyMs`; its clock runs from the start too.
class TEventLoopWatch {
 public:
  explicit TEventLoopWatch(int everyMs) {
    QObject::connect(&ticks_, &QTimer::timeout, [this] {
      longestStop_ = std::max(longestStop_, clock_.elapsed() - lastTick_);
      lastTick_ = clock_.elapsed();
    });
    clock_.start();
    ticks_.start(everyMs);
  }
  qint64 Elapsed() const { return clock_.elapsed(); }
  // The longest stop so far; the watch ends.
  qint64 Stop() {
    ticks_.stop();
    return longestStop_;
  }

 private:
  QElapsedTimer clock_;
  QTimer ticks_;
  qint64 lastTick_ = 0, longestStop_ = 0;
};

class WorkspaceGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    const QByteArray home = home_.path().toUtf8();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
  }

  QString Documents() const { return QDir(home_.path()).filePath(QStringLiteral("Documents")); }

  // The window in reduced mode unless asked otherwise, with scripted dialogs.
  std::unique_ptr<TForm1> MakeForm(bool reduced = true, const QString& startPage = QString()) {
    TStartOptions options;
    options.ForceReducedMode = reduced;
    options.StartPage = startPage;
    return MakeForm(options);
  }
  // The window started with `options` (a reader worker of the test's, say), with scripted dialogs.
  std::unique_ptr<TForm1> MakeForm(const TStartOptions& options) {
    auto form = std::make_unique<TForm1>(options);
    auto dialogs = std::make_unique<TScriptedDialogs>();
    dialogs_ = dialogs.get();
    form->SetDialogs(std::move(dialogs));
    auto files = std::make_unique<TRecordingFileManager>();
    files_ = files.get();
    form->SetFileManager(std::move(files));
    return form;
  }

  // The window shown and through its start-up.
  std::unique_ptr<TForm1> Start() {
    auto form = MakeForm();
    form->show();
    Pump(400);
    return form;
  }
  // A command issued and run by the dispatcher.
  void RunCommand(TForm1& form, int command) {
    form.IssueCommand(command);
    Pump(30);
  }

  TScriptedDialogs& Shown() { return *dialogs_; }
  TRecordingFileManager& FileManager() { return *files_; }

 private:
  QTemporaryDir home_;
  TScriptedDialogs* dialogs_ = nullptr;     // owned by the form
  TRecordingFileManager* files_ = nullptr;  // owned by the form
};
