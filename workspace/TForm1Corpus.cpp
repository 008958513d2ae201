// The corpus and category panels: choosing the output folder, creating, deleting and packing
// corpus and category folders, and the panels' two modes. The folder work itself is in
// corpus/CorpusFolders.
#include <QDir>
#include <QFileInfo>
#include <QStyle>

#include "corpus/CorpusFolders.h"
#include "workspace/TForm1.h"

namespace {

// Gives the text of the list's current row, or an empty string when no row is current (currentRow
// is -1) or the row is out of range; callers read an empty result as nothing selected.
QString ListSelection(const QListWidget* list) {
  const int row = list->currentRow();
  return row >= 0 && row < list->count() ? list->item(row)->text() : QString();
}

// Restores a value when the scope ends, whatever way it ends.
class TRestoreInt {
 public:
  // Saves the target's value and then sets it; the destructor puts the saved value back, so with a
  // target of 5 and a value of 0 the field reads 0 inside the scope and 5 again after any return
  // from it, early ones included.
  TRestoreInt(int& target, int value) : target_(target), saved_(target) { target_ = value; }
  ~TRestoreInt() { target_ = saved_; }

 private:
  int& target_;
  int saved_;
};

}  // namespace

QString TForm1::SelectedCorpus() const { return ListSelection(SelectCorpusListBox); }
QString TForm1::SelectedCategory() const { return ListSelection(SelectCategoryListBox); }

// The "+" button is enabled only while its name field holds text; as Enter is wired to the
// button's click, an empty field also makes Enter do nothing.
void TForm1::Edit4ChangeTracking() { SpeedButton26->setEnabled(!Edit4->text().isEmpty()); }
void TForm1::Edit2ChangeTracking() { SpeedButton27->setEnabled(!Edit2->text().isEmpty()); }

void TForm1::SelectCategoryListBoxChange() {
  // Only a real selection resets the prompts and puts both spin boxes back to 1; a cleared list
  // (row -1) leaves them as they are.
  if (SelectCategoryListBox->currentRow() >= 0) {
    InnerGlowEffect3 = false;
    ShowPrompts();
    SpinBox1->setValue(1);
    SpinBox2->setValue(1);
  }
  // The category options button is enabled only with a category selected and neither options
  // button checked.
  SpeedButton31->setEnabled(SelectCategoryListBox->currentRow() >= 0 &&
                            !SpeedButton30->isChecked() && !SpeedButton31->isChecked());
  // Any category change puts both panels back into name-entry mode, hiding their share and delete
  // buttons.
  SetPanelMode(true, false);
  SetPanelMode(false, false);
}

// Switches one panel between its two button sets: with options false the name field and "+" are
// shown, with options true the share and delete buttons; the two sets are never visible at once.
// The delete button's look is worked out again each time options are shown, as the output folder
// may have changed.
void TForm1::SetPanelMode(bool corpusPanel, bool options) {
  QLineEdit* edit = corpusPanel ? Edit4 : Edit2;
  TSpeedButton* create = corpusPanel ? SpeedButton26 : SpeedButton27;
  TSpeedButton* share =
      corpusPanel ? ShareSelectedCorpusSpeedButton : ShareSelectedCategorySpeedButton;
  TSpeedButton* remove =
      corpusPanel ? DeleteSelectedCorpusSpeedButton : DeleteSelectedCategorySpeedButton;
  edit->setVisible(!options);
  create->setVisible(!options);
  share->setVisible(options);
  remove->setVisible(options);
  if (options) {
    // Under another output folder the button only shows the folder, so it looks like it.
    const bool deletes = MainFolderEdit1->text() == DefaultCorpusRoot();
    remove->setProperty("StyleLookup", deletes ? QStringLiteral("trashtoolbutton")
                                               : QStringLiteral("organizetoolbutton"));
    remove->setIcon(style()->standardIcon(deletes ? QStyle::SP_TrashIcon : QStyle::SP_DirOpenIcon));
    remove->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QString what = corpusPanel ? QStringLiteral("corpus") : QStringLiteral("category");
    remove->setToolTip(
        deletes ? QStringLiteral("Delete selected %1...").arg(what)
                : QStringLiteral("Show selected %1 folder in the file manager...").arg(what));
  }
}

// Disables Layout15 and swaps both name fields' tooltip and placeholder; the designed tooltip is
// stored in DesignedHint only on the first call, so a second lock never stores the lock text as
// the hint to restore.
void TForm1::LockCorpusPanels(bool locked) {
  Layout15->setEnabled(!locked);
  for (QLineEdit* edit : {Edit4, Edit2}) {
    // The designed hint comes back when the panels are free again.
    if (!edit->property("DesignedHint").isValid())
      edit->setProperty("DesignedHint", edit->toolTip());
    const QString hint =
        locked ? QStringLiteral("Switch Auto Save off to create or choose another %1.")
                     .arg(edit == Edit4 ? QStringLiteral("corpus") : QStringLiteral("category"))
               : edit->property("DesignedHint").toString();
    edit->setToolTip(hint);
    edit->setPlaceholderText(hint);
  }
}

void TForm1::Action21Execute(QObject* sender) {
  (void)sender;
  // Follows the options button's checked state after the click; checking it with no corpus
  // selected unchecks it again, and setChecked emits toggled, not clicked, so this does not issue
  // the command a second time.
  if (!SpeedButton30->isChecked()) SetPanelMode(true, false);
  else if (SelectCorpusListBox->currentRow() >= 0) SetPanelMode(true, true);
  else SpeedButton30->setChecked(false);
}

void TForm1::Action22Execute(QObject* sender) {
  (void)sender;
  if (!SpeedButton31->isChecked()) SetPanelMode(false, false);
  else if (SelectCategoryListBox->currentRow() >= 0) SetPanelMode(false, true);
  else SpeedButton31->setChecked(false);
}

// Unchecks the panel's options button, then runs its action so the panel returns to name-entry
// mode; both actions ignore the sender.
void TForm1::ClosePanelOptions(bool categoryPanel) {
  (categoryPanel ? SpeedButton31 : SpeedButton30)->setChecked(false);
  if (categoryPanel) Action22Execute(ActionObject(22));
  else Action21Execute(ActionObject(21));
}

void TForm1::Action9Execute(QObject* sender) {
  (void)sender;
  const QString current = MainFolderEdit1->text();
  // The chooser starts in the current output folder, or in the documents folder when none is set.
  const QString chosen = dialogs_->ChooseFolder(QStringLiteral("Select a folder"),
                                                current.isEmpty() ? documentsFolder_ : current);
  bool accepted = false;
  // An empty result leaves the output folder unchanged and counts as not accepted.
  if (!chosen.isEmpty()) {
    // Hidden and system entries count, so a folder holding only hidden files is not empty and
    // needs confirmation.
    const bool empty =
        QDir(chosen).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // By short-circuit evaluation the question is asked only when the choice is neither the
    // default root nor an empty folder.
    accepted = chosen == DefaultCorpusRoot() || empty ||
               dialogs_->Confirm(QStringLiteral(
                   "The folder is not empty.  Are you sure you want to put your new corpus files "
                   "here?"));
    if (accepted) {
      MainFolderEdit1->setText(chosen);
      // The old selections name folders of the previous root, so both are cleared before the lists
      // are refreshed with no names.
      SelectCorpusListBox->setCurrentRow(-1);
      SelectCategoryListBox->setCurrentRow(-1);
      refreshcorpuslocation(QString(), QString(), true);
    }
  }
  if (!accepted) {
    Switch3->setChecked(false);
    Switch4->setChecked(false);
  }
  // The settings check timer starts whatever the outcome.
  CheckGutenbergandWebbrowsersettingsTimer1->SetEnabled(true);
}

void TForm1::Action18Execute(QObject* sender) {
  (void)sender;
  // No corpus-changed refresh for the selection made here; the log is switched below instead.
  TRestoreInt restore(SelectCorpusListBoxTag, 0);
  // The cleaned name is written back into the field so the user sees what would be created; a name
  // that cleans to nothing is refused.
  const QString name = QString::fromStdU16String(CleanFolderName(Edit4->text().toStdU16String()));
  if (name != Edit4->text()) Edit4->setText(name);
  if (name.isEmpty()) {
    dialogs_->ShowMessage(QStringLiteral("Invalid folder name"), true);
    return;
  }
  const QString root = MainFolderEdit1->text();
  // Without an output folder the name would land wherever the program was started.
  const QString folder = root.isEmpty() ? QString() : QDir(root).filePath(name);
  // QFileInfo::exists is also true for a file, so a plain file with that name blocks the corpus
  // too.
  if (!folder.isEmpty() && QFileInfo::exists(folder)) {
    dialogs_->ShowMessage(QStringLiteral("Folder already exists."), true);
    return;
  }
  // mkpath also creates missing parents of the output folder; the isDir check confirms a directory
  // is really there afterwards.
  if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
    dialogs_->ShowMessage(QStringLiteral("Unable to create folder."), true);
    return;
  }
  // The field is ready for the next name.
  Edit4->clear();
  // The selection is cleared before the refresh; the check below loads the log only if the refresh
  // left the new name selected.
  SelectCorpusListBox->setCurrentRow(-1);
  refreshcorpuslocation(name, QString(), true);
  // The new corpus has its own (empty) log: the previous corpus's rows must not be written
  // into it by the next save.
  if (SelectedCorpus() == name) LoadCorpusLog(name);
  SelectCorpusListBox->setFocus();
}

// Creates a category folder inside the selected corpus: with output folder /data, corpus Novels
// and name Poems the path is /data/Novels/Poems. Unlike Action18Execute it leaves the corpus
// selection and the log as they are.
void TForm1::Action19Execute(QObject* sender) {
  (void)sender;
  const QString name = QString::fromStdU16String(CleanFolderName(Edit2->text().toStdU16String()));
  if (name != Edit2->text()) Edit2->setText(name);
  if (name.isEmpty()) {
    dialogs_->ShowMessage(QStringLiteral("Invalid folder name"), true);
    return;
  }
  const QString corpus = SelectedCorpus();
  if (corpus.isEmpty() || SelectCorpusListBox->count() == 0 || MainFolderEdit1->text().isEmpty()) {
    dialogs_->ShowMessage(QStringLiteral("Choose a corpus folder first."), true);
    return;
  }
  const QString folder = QDir(QDir(MainFolderEdit1->text()).filePath(corpus)).filePath(name);
  if (QFileInfo::exists(folder)) {
    dialogs_->ShowMessage(QStringLiteral("Folder already exists."), true);
    return;
  }
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
    dialogs_->ShowMessage(QStringLiteral("Unable to create folder."), true);
    return;
  }
  Edit2->clear();
  refreshcorpuslocation(corpus, name, true);
  SelectCategoryListBox->setFocus();
}

void TForm1::Action23Execute(QObject* sender) {
  (void)sender;
  ZipSelected(false);
}

void TForm1::Action24Execute(QObject* sender) {
  (void)sender;
  ZipSelected(true);
}

// Packs the selected corpus, or with category true the selected category, into a zip file,
// returning silently when the output folder, corpus or needed category is empty. The proposed name
// joins corpus and category with an underscore: Novels and Poems give "Novels_Poems.zip", a corpus
// alone "Novels.zip".
void TForm1::ZipSelected(bool category) {
  const QString root = MainFolderEdit1->text();
  const QString corpus = SelectedCorpus();
  const QString categoryName = SelectedCategory();
  if (root.isEmpty() || corpus.isEmpty() || (category && categoryName.isEmpty())) return;
  QString folder = QDir(root).filePath(corpus);
  if (category) folder = QDir(folder).filePath(categoryName);
  // The save dialog starts in the documents folder only until an InitialDir has been set.
  if (SaveDialog3.InitialDir.isEmpty()) SaveDialog3.InitialDir = documentsFolder_;
  const QString proposed =
      (category ? corpus + QLatin1Char('_') + categoryName : corpus) + QStringLiteral(".zip");
  const QString zip = ChooseSaveFile(SaveDialog3, proposed, false);
  // A cancelled save returns before the options close, so the panel stays in options mode.
  if (zip.isEmpty()) return;
  ZipFolder(std::filesystem::path(zip.toStdU16String()),
            std::filesystem::path(folder.toStdU16String()));
  if (fileManager_) fileManager_->RevealInFileManager({zip});
  ClosePanelOptions(category);
}

void TForm1::Action25Execute(QObject* sender) {
  (void)sender;
  DeleteSelected(false);
}

void TForm1::Action26Execute(QObject* sender) {
  (void)sender;
  DeleteSelected(true);
}

// Outside the default corpus root the folder is only shown in the file manager and nothing is
// deleted; under it, deletion follows only a confirmation. The options close whenever the end is
// reached, a declined confirmation included.
void TForm1::DeleteSelected(bool category) {
  const QString root = MainFolderEdit1->text();
  const QString corpus = SelectedCorpus();
  const QString categoryName = SelectedCategory();
  if (root.isEmpty() || corpus.isEmpty() || (category && categoryName.isEmpty())) return;
  const QString corpusFolder = QDir(root).filePath(corpus);
  const QString folder = category ? QDir(corpusFolder).filePath(categoryName) : corpusFolder;
  if (root != DefaultCorpusRoot()) {
    if (fileManager_) fileManager_->RevealInFileManager({folder});
  } else if (dialogs_->Confirm(
                 category ? QStringLiteral("Are you sure you want to delete the folder (") +
                                categoryName + QStringLiteral(") from ") + corpus +
                                QStringLiteral(" and all its files?")
                          : QStringLiteral("Are you sure you want to delete the folder (") +
                                corpus + QStringLiteral(") and all its subfolders and files?"))) {
    if (!category) {
      // Deleting a corpus clears its selection; for a category the corpus stays selected.
      SelectCorpusListBox->setCurrentRow(-1);
      // The log of a deleted corpus has no folder to be written back to.
      if (LogCorpusFolder == corpusFolder) {
        resetgrid(2);
        LogCorpusFolder.clear();
      }
    }
    // Both selections are empty before the tree is removed, and the lists are refreshed with no
    // names afterwards.
    SelectCategoryListBox->setCurrentRow(-1);
    DeleteFolderTree(std::filesystem::path(folder.toStdU16String()));
    refreshcorpuslocation(QString(), QString(), true);
  }
  ClosePanelOptions(category);
}
