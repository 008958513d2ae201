// The window's workbooks: importing any workbook into the grids, the corpus log workbook and
// the list workbook, and the save dialogs they use. Routing and the grid/sheet bridge are in
// Workbooks.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopedValueRollback>

#include "corpus/ListRules.h"
#include "platform/Exceptions.h"
#include "workspace/TForm1.h"
#include "workspace/workbook/WorkbookWriter.h"

namespace {

const char* const kLogName = "QuorlinLog.xlsx";

std::filesystem::path FsPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

QString FromU16(const UString& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The sheets of a workbook file the grids are to take, read by a reader worker: refused when
// their rows would expand past what a file of its size may.
std::vector<TSheet> ReadWorkbookForGrids(TReaderPool& readers, const QString& path) {
  std::vector<TSheet> sheets = readers.Workbook(FsPath(path));
  CheckWorkbookExpansion(sheets,
                         static_cast<uint64_t>(std::max<qint64>(QFileInfo(path).size(), 0)));
  return sheets;
}

QString ErrorText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const EHtException*>(&e)) return FromU16(own->Message());
  return QString::fromUtf8(e.what());
}

}  // namespace

TWorkbookGrids TForm1::WorkbookGrids() {
  TWorkbookGrids grids;
  grids.Grid = {nullptr,
                &TMSFNCGrid1->Model(),
                &TMSFNCGrid2->Model(),
                &TMSFNCGrid3->Model(),
                &TMSFNCGrid4->Model(),
                &TMSFNCGrid5->Model()};
  grids.ResetGrid = [this](int grid) { resetgrid(grid); };
  grids.Confirm = [this](const QString& question) { return dialogs_->Confirm(question); };
  grids.TextColumns = LoadTextFieldcheckbox->isChecked();
  return grids;
}

bool TForm1::trycopyimporteddata(bool isloadinglog) {
  TWorkbookGrids grids = WorkbookGrids();
  const TSheetRoute route = TryCopyImportedData(ImportTMSFNCGrid, isloadinglog, grids);
  if (route == TSheetRoute::Log)
    Glyph6->SetImageIndex(TMSFNCGrid2->Model().RowCount() < 2 ? 6 : 29);
  return route != TSheetRoute::NotTaken;
}

std::vector<TSheetRoute> TForm1::ImportWorkbook(const std::vector<TSheet>& sheets,
                                                bool isloadinglog) {
  std::vector<TSheetRoute> routes;
  TWorkbookGrids grids = WorkbookGrids();
  grids.Text.Take(SheetText(sheets));
  const TGridModel& list = TMSFNCGrid1->Model();
  for (const TSheet& sheet : sheets) {
    SheetToGrid(sheet, ImportTMSFNCGrid);
    const uint64_t firstNewRow = list.NextKey();
    const TSheetRoute route = TryCopyImportedData(ImportTMSFNCGrid, isloadinglog, grids);
    if (route == TSheetRoute::Log)
      Glyph6->SetImageIndex(TMSFNCGrid2->Model().RowCount() < 2 ? 6 : 29);
    // The list rows read from a workbook are not lost when the window closes: the file has them.
    for (int row = 1; row < list.RowCount(); ++row)
      if (list.RowKey(row) >= firstNewRow) listRowsKept_.insert(list.RowKey(row));
    routes.push_back(route);
  }
  if (grids.RefusedAddresses > 0)
    dialogs_->ShowMessage(QStringLiteral("%1 row(s) were left out: their addresses are longer than "
                                         "%2 characters.")
                              .arg(grids.RefusedAddresses)
                              .arg(kMaxWebAddressLength),
                          false);
  return routes;
}

bool TForm1::tryimportsheetdata(const QString& thefilename, bool itisloadinglog) {
  ImportRefusal.clear();
  try {
    const auto routes =
        ImportWorkbook(ReadWorkbookForGrids(*Readers(), thefilename), itisloadinglog);
    return std::any_of(routes.begin(), routes.end(),
                       [](TSheetRoute r) { return r != TSheetRoute::NotTaken; });
  } catch (const std::exception& e) {
    ImportRefusal = ErrorText(e);
    return false;
  }
}

void TForm1::WriteLogWorkbook(const QString& path) {
  WriteWorkbookFile(FsPath(path), LogWorkbookSheets(TMSFNCGrid2->Model()));
  Glyph6->SetImageIndex(TMSFNCGrid2->Model().RowCount() < 2 ? 6 : 29);
}

bool TForm1::savequorlinlog(const QString& corpuspathtouse) {
  try {
    WriteLogWorkbook(QDir(corpuspathtouse).filePath(QString::fromLatin1(kLogName)));
    return true;
  } catch (const EHtException& e) {
    dialogs_->ShowMessage(QStringLiteral("The log could not be saved:\r") + FromU16(e.Message()),
                          false);
  } catch (const std::exception& e) {
    dialogs_->ShowMessage(
        QStringLiteral("The log could not be saved:\r") + QString::fromUtf8(e.what()), false);
  }
  return false;
}

void TForm1::SavePendingLog() {
  if (Glyph6->ImageIndex() != 30) return;
  QString folder = LogCorpusFolder;
  if (folder.isEmpty() && !MainFolderEdit1->text().isEmpty() && !SelectedCorpus().isEmpty())
    folder = QDir(MainFolderEdit1->text()).filePath(SelectedCorpus());
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) savequorlinlog(folder);
}

void TForm1::LoadCorpusLog(const QString& corpus, const QString& corpusRoot) {
  const QString root = corpusRoot.isEmpty() ? MainFolderEdit1->text() : corpusRoot;
  const QString folder = QDir(root).filePath(corpus);
  const QString key = root + QLatin1Char('&') + corpus;
  if (key == TMSFNCGrid2->TagString) return;
  // Rows added since the last write belong to the corpus the log was loaded for.
  if (Glyph6->ImageIndex() == 30 && !LogCorpusFolder.isEmpty() && LogCorpusFolder != folder &&
      QFileInfo(LogCorpusFolder).isDir())
    savequorlinlog(LogCorpusFolder);
  LogCorpusFolder = folder;
  const QString log = QDir(folder).filePath(QString::fromLatin1(kLogName));
  if (!QFileInfo(log).isFile()) {
    resetgrid(2);
    return;
  }
  bool hasLogSheet = false;
  QString reason;
  try {
    const std::vector<TSheet> sheets = ReadWorkbookForGrids(*Readers(), log);
    for (TSheetRoute route : ImportWorkbook(sheets, true)) hasLogSheet |= route == TSheetRoute::Log;
    if (hasLogSheet) {
      TMSFNCGrid2->TagString = key;
      return;
    }
    // A log workbook with its header and no rows is an empty log, not a damaged one.
    for (const TSheet& sheet : sheets)
      if (sheet.Cell(0, 0).Text == u"File/URL" && sheet.Cell(1, 0).Text == u"Redirect")
        hasLogSheet = true;
  } catch (const std::exception& e) {
    hasLogSheet = false;
    reason = ErrorText(e);
  }
  resetgrid(2);
  if (hasLogSheet) return;
  // The next save would replace the workbook with the new rows alone: keep it aside.
  const QString backup = QDir(folder).filePath(
      QStringLiteral("QuorlinLog-unreadable-") +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")) +
      QStringLiteral(".xlsx"));
  const QString why = reason.isEmpty() ? QString() : QStringLiteral("\r\r") + reason;
  if (QFile::rename(log, backup))
    dialogs_->ShowMessage(
        QStringLiteral("The log workbook of this corpus could not be read. It was "
                       "kept as:\r") +
            backup + why,
        false);
  else
    dialogs_->ShowMessage(QStringLiteral("The log workbook of this corpus could not be read and "
                                         "could not be moved aside:\r") +
                              log + why,
                          false);
}

QString TForm1::ChooseSaveFile(TFileDialogState& dialog, const QString& proposed,
                               bool replaceExtension) {
  const QString folder = dialog.InitialDir.isEmpty() ? documentsFolder_ : dialog.InitialDir;
  int filterIndex = dialog.FilterIndex;
  QString name =
      dialogs_->ChooseFileToSave(dialog.Filter, QDir(folder).filePath(proposed), filterIndex);
  if (name.isEmpty()) return QString();
  dialog.FilterIndex = filterIndex;
  // A name ending in an extension the filter offers keeps it; any other gets the extension of
  // the filter chosen (the default one when that filter names no single extension).
  const QStringList filterParts = dialog.Filter.split(QLatin1Char('|'));
  bool offered = name.endsWith(QLatin1Char('.') + dialog.DefaultExt, Qt::CaseInsensitive);
  for (qsizetype i = 1; i < filterParts.size() && !offered; i += 2)
    for (const QString& pattern : filterParts[i].split(QLatin1Char(';')))
      if (pattern.startsWith(QLatin1String("*.")) && pattern.size() > 2 &&
          name.endsWith(pattern.mid(1), Qt::CaseInsensitive))
        offered = true;
  if (!offered) {
    // The default keeps its own letter case where the filter names the same extension.
    QString extension = dialog.DefaultExt;
    const QString pattern = filterParts.value(2 * static_cast<qsizetype>(filterIndex) + 1)
                                .section(QLatin1Char(';'), 0, 0);
    const QString named = pattern.startsWith(QLatin1String("*.")) ? pattern.mid(2) : QString();
    if (!named.isEmpty() && !named.contains(QLatin1Char('*')) &&
        !named.contains(QLatin1Char('?')) && named.compare(extension, Qt::CaseInsensitive) != 0)
      extension = named;
    const QString suffix = QLatin1Char('.') + extension;
    const QFileInfo info(name);
    if (replaceExtension && !info.suffix().isEmpty())
      name = QDir(info.path()).filePath(info.completeBaseName()) + suffix;
    else name += suffix;
  }
  if (dialog.AskBeforeOverwrite && QFileInfo::exists(name) &&
      !dialogs_->Confirm(name + QStringLiteral(" already exists.\r\nDo you want to replace it?")))
    return QString();
  dialog.InitialDir = QFileInfo(name).path();
  dialog.FileName = QFileInfo(name).fileName();
  return name;
}

void TForm1::TMSFNCGrid2CellEditDone() {
  Glyph6->SetImageIndex(TMSFNCGrid2->Model().RowCount() < 2 ? 6 : 30);
}

void TForm1::Action3Execute(QObject* sender) {
  (void)sender;
  if (!dialogs_->Confirm(QStringLiteral("Are you sure you want to clear this log?"))) return;
  SaveLogMemo1->clear();
  resetgrid(2);
}

void TForm1::Action4Execute(QObject* sender) {
  (void)sender;
  SaveListWorkbook();
}

bool TForm1::SaveListWorkbook() {
  const QString name = ChooseSaveFile(SaveDialog2, SaveDialog2.FileName, false);
  if (name.isEmpty()) return false;
  // The stored texts are written, not the list's shortened display.
  TMSFNCGrid1->Tag = 1;
  try {
    WriteWorkbookFile(FsPath(name), ListWorkbookSheets(WorkbookGrids()));
  } catch (...) {
    TMSFNCGrid1->Tag = 0;
    throw;
  }
  TMSFNCGrid1->Tag = 0;
  const TGridModel& list = TMSFNCGrid1->Model();
  listRowsKept_.clear();
  // A row whose title and author are still being read was saved without them: it stays unsaved,
  // so that closing the window asks again.
  for (int row = 1; row < list.RowCount(); ++row)
    if (!listMetadata_.Pending(list.RowKey(row))) listRowsKept_.insert(list.RowKey(row));
  return true;
}

int TForm1::UnsavedListRows() const {
  const TGridModel& list = TMSFNCGrid1->Model();
  int unsaved = 0;
  for (int row = 1; row < list.RowCount(); ++row) unsaved += !listRowsKept_.count(list.RowKey(row));
  return unsaved;
}

bool TForm1::ListMayBeClosed() {
  const int unsaved = UnsavedListRows();
  if (unsaved == 0) return true;
  const QString question =
      unsaved == 1 ? QStringLiteral(
                         "The list has 1 row that is not saved. Save the list before "
                         "closing?")
                   : QStringLiteral(
                         "The list has %1 rows that are not saved. Save the list before "
                         "closing?")
                         .arg(QLocale().toString(unsaved));
  // Saves wait while the question and the list save it leads to are open: nothing is written
  // under them.
  const QScopedValueRollback<bool> asking(closeQuestionOpen_, true);
  switch (dialogs_->AskToSave(question)) {
    case TSaveAnswer::DontSave: return true;
    case TSaveAnswer::Cancel: return false;
    case TSaveAnswer::Save: break;
  }
  // A cancelled or failed save keeps the window open with its list.
  bool saved = false;
  Guarded([&] { saved = SaveListWorkbook(); });
  return saved;
}

void TForm1::Action5Execute(QObject* sender) {
  const QString corpus = SelectedCorpus();
  if (sender == SpeedButton13 && !MainFolderEdit1->text().isEmpty() && !corpus.isEmpty()) {
    WriteLogWorkbook(QDir(QDir(MainFolderEdit1->text()).filePath(corpus))
                         .filePath(QString::fromLatin1(kLogName)));
    return;
  }
  const QString name = ChooseSaveFile(SaveDialog2, QString::fromLatin1(kLogName), false);
  if (!name.isEmpty()) WriteLogWorkbook(name);
}
