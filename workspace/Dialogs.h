// The window's dialogs behind one interface: messages, Yes/No confirmations and file and folder
// choosers. The program uses the Qt message boxes; tests install a scripted implementation that
// records what was shown and answers from a queue.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QMessageBox;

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

// Message boxes and file dialogs of Qt, parented to the window that owns this object. Its
// message boxes (messages and questions alike) stand one at a time: a message shown without
// waiting while another box stands is queued and comes when that one is answered, and a message
// or question the caller waits for waits first for the box standing to be answered, then comes
// before the queued messages.
class TQtDialogs : public IDialogs {
 public:
  explicit TQtDialogs(QWidget* parent);
  ~TQtDialogs() override;
  void ShowMessage(const QString& text, bool modal) override;
  bool Confirm(const QString& text) override;
  TSaveAnswer AskToSave(const QString& text) override;
  QStringList ChooseFilesToOpen(const QString& filter, const QString& folder) override;
  QString ChooseFileToSave(const QString& filter, const QString& proposed,
                           int& filterIndex) override;
  QString ChooseFolder(const QString& title, const QString& folder) override;

 private:
  struct TBoxes;
  // Returns once no box of this object stands and the caller is the innermost of those waiting;
  // the box the caller then opens is the one standing.
  void WaitForTurn();
  // Runs `box` as the one box standing, once it is its turn; gives the button clicked.
  QAbstractButton* Ask(QMessageBox& box);

  QWidget* parent_;  // not owned
  // Shared with the boxes' answers, which may come after this object is gone.
  std::shared_ptr<TBoxes> boxes_;
};
