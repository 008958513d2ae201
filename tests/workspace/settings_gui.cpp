// The settings file through the real window: the bytes written right after start, what a
// loaded file checks and leaves unchecked, the default file at the first show, and one
// cleaning run for a whole load.
#include <QComboBox>
#include <QFile>
#include <mutex>
#include <set>

#include "GuiTestSupport.h"
#include "workspace/Commands.h"

namespace settings_gui {

namespace {

QByteArray Utf16Le(const QString& text) {
  QByteArray out("\xFF\xFE", 2);
  for (QChar ch : text) {
    out.append(static_cast<char>(ch.unicode() & 0xFF));
    out.append(static_cast<char>(ch.unicode() >> 8));
  }
  return out;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

using SettingsGui = WorkspaceGui;

TEST_F(SettingsGui, FileSavedRightAfterStartHasTheDesignedLayout) {
  auto form = Start();
  Shown().SaveNames = {QDir(Documents()).filePath("mine.txt")};
  RunCommand(*form, cmdSaveSettings);
  EXPECT_EQ(Shown().ProposedSaves.back(), QDir(Documents()).filePath("default.vqzLoomwork"));
  const QStringList lines = QStringList{"combobox1=0", "combobox2=0"} + DesignedCheckedNames();
  const QByteArray expected = Utf16Le(lines.join("\r\n"));
  // The typed extension is replaced, as the file is loaded by that extension.
  EXPECT_EQ(ReadFile(QDir(Documents()).filePath("mine.vqzLoomwork")), expected);
  EXPECT_FALSE(QFileInfo::exists(QDir(Documents()).filePath("mine.txt")));

  // Saving over it asks first, with the name that would be written.
  Shown().SaveNames = {QDir(Documents()).filePath("mine")};
  Shown().Answers = {false};
  form->CheckBox31->setChecked(true);
  RunCommand(*form, cmdSaveSettings);
  ASSERT_EQ(Shown().Questions.size(), 1u);
  EXPECT_EQ(Shown().Questions[0], QDir(Documents()).filePath("mine.vqzLoomwork") +
                                      " already exists.\r\nDo you want to replace it?");
  EXPECT_EQ(ReadFile(QDir(Documents()).filePath("mine.vqzLoomwork")), expected);
}

TEST_F(SettingsGui, LoadingChecksOnlyTheNamedControls) {
  auto form = Start();
  form->ComboBox1->setCurrentIndex(2);
  form->Switch5->setChecked(false);  // a switch named in the file is not a check box
  const QString path = QDir(Documents()).filePath("s.vqzLoomwork");
  WriteFile(path, Utf16Le("combobox1=7\r\ncombobox2=x\r\ncheckbox31\r\nSwitch5\r\nNoSuchControl\r\n"
                          "RadioButton2\r\nComboBox1"));
  Shown().OpenNames = {QDir(Documents()).filePath("s.txt")};  // the extension is replaced
  RunCommand(*form, cmdLoadSettings);
  EXPECT_TRUE(Shown().Messages.empty());
  EXPECT_EQ(form->ComboBox1->currentIndex(), 2);
  EXPECT_EQ(form->ComboBox2->currentIndex(), 0);
  EXPECT_TRUE(form->CheckBox31->isChecked());
  EXPECT_TRUE(form->RadioButton2->isChecked());
  EXPECT_FALSE(form->Switch5->isChecked());
  // Everything else is unchecked, output kinds included.
  for (const auto& entry : form->Options().Entries()) {
    if ((entry.Kind == TOptionKind::CheckBox || entry.Kind == TOptionKind::RadioButton) &&
        entry.Name != "CheckBox31" && entry.Name != "RadioButton2") {
      EXPECT_FALSE(form->Options().IsChecked(entry.Name)) << entry.Name.toStdString();
    }
  }

  // A missing file is named in the message.
  Shown().OpenNames = {QDir(Documents()).filePath("gone.vqzLoomwork")};
  RunCommand(*form, cmdLoadSettings);
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_EQ(Shown().Messages[0].Text,
            "Unable to load settings file:\r" + QDir(Documents()).filePath("gone.vqzLoomwork"));
}

TEST_F(SettingsGui, DefaultFileIsLoadedAtTheFirstShowWithOneCleaningRun) {
  WriteFile(
      QDir(Documents()).filePath("default.vqzLoomwork"),
      Utf16Le("combobox1=3\r\ncombobox2=4\r\nCheckBox31\r\nCheckBox7\r\nOutputXMLRadioButton"));
  auto form = MakeForm();
  std::mutex mutex;
  std::set<int> runs;
  form->CleaningRun().CheckpointObserver = [&](int identity, int) {
    std::lock_guard<std::mutex> lock(mutex);
    runs.insert(identity);
  };
  form->InfileCacheMemo.SetText(u"Some text to clean.");
  form->show();
  Pump(1500);
  EXPECT_EQ(form->ComboBox1->currentIndex(), 3);
  EXPECT_EQ(form->ComboBox2->currentIndex(), 4);
  EXPECT_TRUE(form->CheckBox31->isChecked());
  EXPECT_TRUE(form->OutputXMLRadioButton->isChecked());
  EXPECT_FALSE(form->OutputUTF8RadioButton->isChecked());
  EXPECT_FALSE(form->CheckBox1->isChecked());
  EXPECT_EQ(form->OpenDialog2.Tag, 0);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(runs.size(), 1u);
}

}  // namespace settings_gui
