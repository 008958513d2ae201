// The window's dialogs behind one interface: messages, Yes/No confirmations and file and folder
// choosers. The program uses the Qt message boxes; tests install a scripted implementation that
// records what was shown and answers from a queue.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// What a file dialog of the window remembers between uses: its designed filter and default
// extension, and the folder and name of its last use. The dialog itself is shown through IDialogs.
struct TFileDialogState {
  QString Filter;  // "Description|*.EXT|..." pairs
  QString DefaultExt;
  bool AskBeforeOverwrite = false;
  QString InitialDir;
  QString FileName;
  int FilterIndex = 0;  // the filter chosen last, 0-based; the next use starts with it
  int Tag = 0;
};

// "Description|*.A;*.B|..." pairs as Qt's "Description (*.A *.B);;..." list; a description that
// ends with its own "(...)" has it replaced by the patterns.
QString QtFilter(const QString& filter);

// The answers to a question whether to save before going on.
enum class TSaveAnswer { Save, DontSave, Cancel };

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  // A plain message; blocking when `modal`, otherwise shown and returned from at once.
  virtual void ShowMessage(const QString& text, bool modal) = 0;
  // Yes and No with No as the default button; true only for Yes.
  virtual bool Confirm(const QString& text) = 0;
  // Save, Don't save and Cancel, with Save as the default button and Escape for Cancel.
  virtual TSaveAnswer AskToSave(const QString& text) = 0;
  // Filters are "Description|*.A;*.B|..." pairs. Empty results mean cancelled.
  virtual QStringList ChooseFilesToOpen(const QString& filter, const QString& folder) = 0;
  // Does not ask before replacing: the caller asks once the name has its extension.
  // `filterIndex` (0-based) is the filter shown first, and on return the one the user chose.
  virtual QString ChooseFileToSave(const QString& filter, const QString& proposed,
                                   int& filterIndex) = 0;
  virtual QString ChooseFolder(const QString& title, const QString& folder) = 0;
};

// Message boxes and file dialogs of Qt, parented to the window that owns this object.
class TQtDialogs : public IDialogs {
 public:
  explicit TQtDialogs(QWidget* parent) : parent_(parent) {}
  void ShowMessage(const QString& text, bool modal) override;
  bool Confirm(const QString& text) override;
  TSaveAnswer AskToSave(const QString& text) override;
  QStringList ChooseFilesToOpen(const QString& filter, const QString& folder) override;
  QString ChooseFileToSave(const QString& filter, const QString& proposed,
                           int& filterIndex) override;
  QString ChooseFolder(const QString& title, const QString& folder) override;

 private:
  QWidget* parent_;  // not owned
};
