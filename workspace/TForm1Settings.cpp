// The settings file of the window: the two language selections and the names of the checked
// check boxes and radio buttons, saved on command and loaded on command or from the Documents
// folder at the first show. The file format is in SettingsFile.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "corpus/SettingsFile.h"
#include "platform/Exceptions.h"
#include "workspace/TForm1.h"

namespace {

// The name offered in the save dialog while it has no file name yet, and the file read from the
// Documents folder when Action12Execute is not started from SpeedButton1.
const char* const kDefaultSettingsFile = "default.vqzLoomwork";

// The length is counted in UTF-16 code units, so a character outside the basic plane stays two
// units here, as in the QString.
UString U(const QString& text) {
  return UString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

QString Q(const UString& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Only options of these two kinds are cleared and set from a settings file; every other kind in
// the registry keeps its state through a load.
bool IsCheckBoxOrRadio(TOptionKind kind) {
  return kind == TOptionKind::CheckBox || kind == TOptionKind::RadioButton;
}

}  // namespace

void TForm1::Action14Execute(QObject* sender) {
  (void)sender;
  if (SaveDialog1.InitialDir.isEmpty()) SaveDialog1.InitialDir = documentsFolder_;
  const QString proposed = SaveDialog1.FileName.isEmpty()
                               ? QString::fromLatin1(kDefaultSettingsFile)
                               : SaveDialog1.FileName;
  const QString path = ChooseSaveFile(SaveDialog1, proposed, true);
  if (path.isEmpty()) return;
  TSettingsFile settings;
  // The selections are stored as index numbers in decimal text (index 3 becomes "3"), which
  // ApplySettingsFile reads back through SettingsSelectionIndex.
  settings.ComboBox1 = U(QString::number(ComboBox1->currentIndex()));
  settings.ComboBox2 = U(QString::number(ComboBox2->currentIndex()));
  for (const QString& name : options_->CheckedNames()) settings.CheckedNames.push_back(U(name));
  const std::string bytes = SettingsFileBytes(settings);
  // QSaveFile replaces the target only on commit, so a failed open, a short write or a failed
  // commit leaves any earlier settings file as it was, and each of the three gives the same
  // message.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit())
    dialogs_->ShowMessage(QStringLiteral("Unable to save settings file:\r") + path, true);
}

void TForm1::ApplySettingsFile(const QString& path) {
  QFile file(path);
  // Caught by Action12Execute, which shows the load failure; nothing has been changed yet at this
  // point.
  if (!file.open(QIODevice::ReadOnly)) throw EHtException("cannot open");
  const QByteArray bytes = file.readAll();
  const TSettingsFile settings =
      ParseSettingsFile(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  // Every check box and radio button is unchecked first, so the file's list becomes the whole
  // checked set: an option the file does not name ends unchecked.
  for (const auto& entry : options_->Entries())
    if (IsCheckBoxOrRadio(entry.Kind)) options_->SetChecked(entry.Name, false);
  const std::pair<QComboBox*, const UString*> selections[] = {{ComboBox1, &settings.ComboBox1},
                                                              {ComboBox2, &settings.ComboBox2}};
  for (const auto& [combo, value] : selections) {
    const auto index = SettingsSelectionIndex(*value);
    // A value that gives no index, or one outside the combo's items (5 with four items), leaves
    // that combo's selection unchanged.
    if (index && *index >= 0 && *index < combo->count()) combo->setCurrentIndex(*index);
  }
  for (const UString& name : settings.CheckedNames) {
    const TOptionRegistry::TEntry* entry = options_->Find(Q(name));
    if (entry && IsCheckBoxOrRadio(entry->Kind)) options_->SetChecked(entry->Name, true);
  }
}

void TForm1::Action12Execute(QObject* sender) {
  const int remembered = UseGutenbergCheckBox8Tag;
  UseGutenbergCheckBox8Tag = 1;
  QString path;
  if (sender == SpeedButton1) {
    const QString folder =
        OpenDialog2.InitialDir.isEmpty() ? documentsFolder_ : OpenDialog2.InitialDir;
    const QStringList chosen = dialogs_->ChooseFilesToOpen(OpenDialog2.Filter, folder);
    if (!chosen.isEmpty()) {
      const QFileInfo info(chosen.first());
      // The settings path keeps the chosen file's folder and complete base name with the settings
      // extension: "run.v2.txt" gives "run.v2.vqzLoomwork".
      path = QDir(info.path()).filePath(info.completeBaseName()) + QStringLiteral(".vqzLoomwork");
      OpenDialog2.InitialDir = info.path();
    }
  } else {
    path = QDir(documentsFolder_).filePath(QString::fromLatin1(kDefaultSettingsFile));
  }
  if (!path.isEmpty()) {
    // Every option change of the load is held back and answered by one cleaning run at the end,
    // which the settings check below starts after any question it has to ask.
    ++settingsLoadDepth_;
    // While the depth is above zero, CheckBox4Change only sets this flag; a pending change makes
    // the check timer end with one CheckBox4Change call.
    settingsChangePending_ = false;
    try {
      ApplySettingsFile(path);
    } catch (...) {
      dialogs_->ShowMessage(QStringLiteral("Unable to load settings file:\r") + path, true);
    }
    // Lowered after the catch, so a failed load still closes the depth it opened.
    --settingsLoadDepth_;
    if (settingsChangePending_) CheckGutenbergandWebbrowsersettingsTimer1->Tag = 1;
    settingsChangePending_ = false;
    // Started even when nothing changed, so the dependent controls are enabled or disabled to
    // match the loaded options.
    CheckGutenbergandWebbrowsersettingsTimer1->SetEnabled(true);
    OpenDialog2.Tag = 0;
  }
  // The tag stays 1 when the loaded settings check CheckBox9, so the check timer does not ask the
  // terms question for it.
  if (!CheckBox9->isChecked()) UseGutenbergCheckBox8Tag = remembered;
}
