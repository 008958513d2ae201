// The file and URL list: intake from the file dialog, a folder, dropped files, the current page
// and the site-map data; the list commands; the choice of the next row and the end of the list.
// The rules themselves (accepted files, hosts, the choice) live in ListRules and ListChoice.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMimeData>
#include <QUrl>
#include <QWebEngineView>
#include <algorithm>

#include "corpus/ListChoice.h"
#include "corpus/ListMetadata.h"
#include "corpus/ListRules.h"
#include "workspace/TForm1.h"

namespace {

UString U(const QString& text) { return text.toStdU16String(); }
QString Q(const UString& text) { return QString::fromStdU16String(text); }

QStringList DroppedFiles(const QMimeData* mime) {
  QStringList files;
  if (!mime) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

// The full value of a list row: the comment of its first cell, or its text when a workbook
// brought no comment. The grid's own string, not a copy.
const QString& RowValue(const TGridModel& model, int row) {
  const TGridCell& cell = model.Cell(0, row);
  return cell.Comment.isEmpty() ? cell.Text : cell.Comment;
}

// A view of a grid string, valid while the cell keeps it.
UStringView View(const QString& text) {
  return UStringView(reinterpret_cast<const char16_t*>(text.constData()),
                     static_cast<size_t>(text.size()));
}

}  // namespace

QString TForm1::CurrentListTime() const {
  const int64_t now = clock_->NowSeconds();
  return Q(FormatListTime(now, clock_->OffsetSeconds(now)));
}

void TForm1::webbrowserlock(bool islock) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           WebBackSpeedButton, WebForwardSpeedButton, WebCancelRefreshSpeedButton, Edit1,
           WebSearchSpeedButton, WebSitemapSpeedButton, CaptureRepeatSpeedButton20, SpeedButton14,
           WebExtractSpeedButton1, AddallfromsitemapSpeedButton, SpeedButton34, SpeedButton33})
    w->setEnabled(!islock);
  // A dark-red frame around the browser while a run drives it.
  Rectangle1StrokeColor = islock ? 0xFF8B0000u : 0u;
  Rectangle1->setStyleSheet(islock ? QStringLiteral("#Rectangle1 { border: 5px solid #8B0000; }")
                                   : QString());
}

void TForm1::TakeFilesIntoList(const QStringList& files) {
  // A workbook named first is a list of its own; documents beside it are not taken.
  if (IsListWorkbook(U(files.first()))) {
    if (!tryimportsheetdata(files.first(), false))
      dialogs_->ShowMessage(
          QStringLiteral("This workbook could not be imported as a list:\r") + files.first() +
              (ImportRefusal.isEmpty() ? QString() : QStringLiteral("\r\r") + ImportRefusal),
          true);
    return;
  }
  listoffilestoprocess.clear();
  for (const QString& file : files)
    if (IsAcceptedDocument(U(file))) listoffilestoprocess << file;
  addtolistjob = alAddQueuedFiles;
  AddtolistTimer->SetEnabled(true);
}

void TForm1::Action2Execute(QObject* sender) {
  (void)sender;
  // The first Open starts in the Documents folder, later ones where the last one ended.
  if (OpenDialog1.InitialDir.isEmpty()) OpenDialog1.InitialDir = documentsFolder_;
  const QStringList files = dialogs_->ChooseFilesToOpen(OpenDialog1.Filter, OpenDialog1.InitialDir);
  if (files.isEmpty()) return;
  OpenDialog1.InitialDir = QFileInfo(files.first()).path();
  TakeFilesIntoList(files);
}

void TForm1::Action11Execute(QObject* sender) {
  (void)sender;
  if (OpenDialog1.InitialDir.isEmpty()) OpenDialog1.InitialDir = documentsFolder_;
  const QString folder =
      dialogs_->ChooseFolder(QStringLiteral("Select a folder"), OpenDialog1.InitialDir);
  if (folder.isEmpty()) return;
  listoffilestoprocess.clear();
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files, QDir::NoSort)) {
    const QString path = dir.filePath(name);
    if (IsAcceptedDocument(U(path))) listoffilestoprocess << path;
  }
  addtolistjob = alAddQueuedFiles;
  AddtolistTimer->SetEnabled(true);
}

bool TForm1::DropTarget1DragOver(const QStringList& files) const {
  return !files.isEmpty() && IsDropOffered(U(files.first()));
}

void TForm1::DropTarget1Dropped(const QStringList& files) {
  if (files.isEmpty()) return;
  TakeFilesIntoList(files);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DropTarget1) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DropTarget1DragOver(DroppedFiles(drag->mimeData()))) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = DroppedFiles(drop->mimeData());
      Guarded([this, &files] { DropTarget1Dropped(files); });
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::SpeedButton14Click() {
  listoffilestoprocess = QStringList{TMSFNCWebBrowser1TagString};
  addtolistjob = alAddQueuedFiles;
  AddtolistTimer->SetEnabled(true);
}

void TForm1::Action1Execute(QObject* sender) {
  (void)sender;
  listoffilestoprocess.clear();
  const TGridModel& sitemap = TMSFNCGrid3->Model();
  const TGridModel& list = TMSFNCGrid1->Model();
  std::vector<UString> addresses, existing;
  addresses.reserve(static_cast<size_t>(sitemap.RowCount()));
  // With a filter set, the rows it shows are the ones added.
  for (int row = 1; row < sitemap.RowCount(); ++row)
    if (TMSFNCGrid3->RowShown(row)) addresses.push_back(U(sitemap.Text(0, row)));
  for (int row = 1; row < list.RowCount(); ++row) {
    existing.push_back(U(list.Text(0, row)));
    existing.push_back(U(list.Comment(0, row)));
  }
  for (const UString& address : NewSitemapRows(addresses, existing))
    listoffilestoprocess << Q(address);
  addtolistjob = alAddQueuedFiles;
  AddtolistTimer->SetEnabled(true);
}

void TForm1::AddtolistTimerTimer() {
  const int job = addtolistjob;
  addtolistjob = alAddQueuedFiles;
  if (job == alCutAbove || job == alCutBelow) {
    CutPreview(job);
    return;
  }
  AddQueuedEntries();
}

void TForm1::AddQueuedEntries() {
  FilesSpeedButton->setChecked(true);
  InTabControl->setCurrentWidget(TabItem11);
  ImportmetadataCheckBox->setEnabled(false);
  TGridModel& model = TMSFNCGrid1->Model();
  // Each entry goes in at row 1 in turn, so the newest stands on top: one insertion of the
  // entries in reverse order does the same in one step.
  std::vector<std::vector<TGridCell>> rows;
  rows.reserve(static_cast<size_t>(listoffilestoprocess.size()));
  // The rows, by their place among those inserted, whose title and author are to be read.
  std::vector<std::pair<size_t, std::filesystem::path>> toRead;
  int refused = 0;
  for (auto it = listoffilestoprocess.crbegin(); it != listoffilestoprocess.crend(); ++it) {
    std::vector<TGridCell> cells(static_cast<size_t>(model.ColumnCount()));
    if (cells.size() < 2) break;
    const UString entry = U(*it);
    if (IsWebEntry(entry) && entry.size() > kMaxWebAddressLength) {
      ++refused;
      continue;
    }
    cells[0].Text = *it;
    cells[0].Comment = *it;
    cells[1].Text = Q(IsWebEntry(entry) ? EntryHost(entry) : ParentFolderName(entry));
    if (ImportmetadataCheckBox->isChecked() && !IsWebEntry(entry) && cells.size() >= 4)
      toRead.emplace_back(rows.size(), std::filesystem::path(it->toStdU16String()));
    rows.push_back(std::move(cells));
  }
  const bool added = !rows.empty();
  model.InsertRows(1, std::move(rows));
  // The rows stand at once; their title and author are read off the window's thread, from the
  // top row down, and fill their cells as they come.
  std::vector<TListMetadataReading::TRequest> requests;
  requests.reserve(toRead.size());
  for (auto& [place, path] : toRead)
    requests.emplace_back(model.RowKey(static_cast<int>(place) + 1), std::move(path));
  listMetadata_.Add(Readers(), std::move(requests), [this](uint64_t rowKey, TListMetadata cells) {
    Guarded([&] { TakeListMetadata(rowKey, cells); });
  });
  ImportmetadataCheckBox->setEnabled(true);
  if (refused > 0)
    dialogs_->ShowMessage(QStringLiteral("%1 address(es) were not added: they are longer than %2 "
                                         "characters.")
                              .arg(refused)
                              .arg(kMaxWebAddressLength),
                          false);
  if (added && Switch4->isChecked()) {
    if (Switch4Tag != 0) Switch4Tag = 0;
    else FileOpenTimer->SetEnabled(true);
  } else {
    Switch4Tag = 0;
  }
}

void TForm1::TakeListMetadata(uint64_t rowKey, const TListMetadata& cells) {
  TGridModel& model = TMSFNCGrid1->Model();
  // A row that left the list meanwhile takes nothing.
  if (const int row = model.RowOfKey(rowKey); row >= 1) {
    model.SetText(2, row, Q(cells.Text));
    model.SetText(3, row, Q(cells.Producer));
  }
  if (rowKey == rowAwaitingMetadata_) {
    rowAwaitingMetadata_ = 0;
    FileOpenTimer->SetEnabled(true);
  }
}

void TForm1::Action17Execute(QObject* sender) {
  (void)sender;
  resetgrid(1);
}

void TForm1::Action45Execute(QObject* sender) {
  (void)sender;
  const QModelIndexList selected = TMSFNCGrid1->selectionModel()->selectedIndexes();
  int first = -1;
  for (const QModelIndex& index : selected)
    if (first < 0 || index.row() < first) first = index.row();
  if (first < 1) return;
  TGridModel& model = TMSFNCGrid1->Model();
  // The row being read is skipped as Next skips it: its reading ends and the next row is taken.
  if (model.RowKey(first) == listReading_.Row()) {
    SpeedButton16Click();
    return;
  }
  model.SetText(4, first, QString());
}

void TForm1::Action32Execute(QObject* sender) {
  (void)sender;
  webbrowserlock(false);
  RetryWebsitesTimer1->SetEnabled(false);
  Glyph26->hide();
  ToolBar1->update();
}

void TForm1::Switch4Switch() {
  if (Switch4->isChecked()) {
    // Each run counts its own saved texts; switching off pauses the run, and switching on again
    // carries it on with its count.
    if (!listRunOpen_) successfulfilecounter = 0;
    listRunOpen_ = true;
    FileOpenTimer->SetEnabled(true);
  } else {
    IssueCommand(cmdStopRetrying);
  }
}

void TForm1::SpeedButton16Click() {
  EndListReading();
  Switch4Tag = 0;
  FileOpenTimer->SetEnabled(true);
}

void TForm1::SpeedButton41Click() {
  EndListReading();
  if (QWebEngineView* browser = TMSFNCWebBrowser1) {
    browser->stop();
    browser->setHtml(QStringLiteral("<b>Processing next item on list</b>"));
  }
  ActivePreview()->clear();
  WebSpeedButton->setChecked(true);
  InTabControl->setCurrentWidget(TabItem12);
  Switch4Tag = 1;
  FileOpenTimer->SetEnabled(true);
}

void TForm1::FileOpenTimerTimer() {
  FileOpenTimer->SetEnabled(false);
  // A row being read stays in progress: the end of its reading takes a run on (Next ends it
  // first).
  if (listReading_.Row() != 0) return;
  TGridModel& model = TMSFNCGrid1->Model();
  int start = 1;
  const QModelIndexList selected = TMSFNCGrid1->selectionModel()->selectedIndexes();
  if (!selected.isEmpty()) {
    int first = selected.first().row();
    for (const QModelIndex& index : selected) first = std::min(first, index.row());
    if (first >= 1) start = first;
  }
  std::vector<TListRowView> rows;
  rows.reserve(static_cast<size_t>(std::max(0, model.RowCount() - 1)));
  for (int row = 1; row < model.RowCount(); ++row)
    rows.push_back({View(RowValue(model, row)), View(model.Cell(1, row).Text),
                    View(model.Cell(4, row).Text), model.FontColor(4, row)});
  const TListChoice choice = ChooseNextRow(rows, start - 1, clock_->NowSeconds());
  const bool webRow = choice.Row >= 0 && IsWebEntry(rows[static_cast<size_t>(choice.Row)].Value);
  rows.clear();  // the views end before the grid changes
  for (int index : choice.NewlySkipped) {
    model.SetFontColor(4, index + 1, kSkippedColor);
    // A row passed over says why; one left without a word was left before its text was saved.
    if (model.Comment(4, index + 1).isEmpty())
      model.SetComment(4, index + 1, QStringLiteral("its text was not saved"));
  }
  // A row whose title and author are still being read is taken once they are in: its text is
  // saved with them.
  rowAwaitingMetadata_ = 0;
  if (choice.Row >= 0 && listMetadata_.Pending(model.RowKey(choice.Row + 1))) {
    rowAwaitingMetadata_ = model.RowKey(choice.Row + 1);
    return;
  }
  previewTitle_ = TextMetadataMemo->toPlainText();
  previewProducer_ = ProducerMetadataMemo->toPlainText();
  if (!webRow) {
    lastdomainfolder.clear();
    TextMetadataMemo->clear();
    ProducerMetadataMemo->clear();
  }
  if (choice.Row >= 0) {
    const int row = choice.Row + 1;
    lastdomainfolder = model.Text(1, row);
    TextMetadataMemo->setPlainText(model.Text(2, row));
    ProducerMetadataMemo->setPlainText(model.Text(3, row));
    TMSFNCGrid1->TagString = RowValue(model, row);
    listRowInProgress_ = model.RowKey(row);
    lastloadtime = CurrentListTime();
    model.SetText(4, row, lastloadtime);
    model.SetFontColor(4, row, kStartedColor);
    // What an earlier try of the row noted, or why it skipped it, no longer holds.
    model.SetComment(4, row, QString());
    const QModelIndex cell = model.index(row, 0);
    TMSFNCGrid1->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    TMSFNCGrid1->scrollTo(cell);
    if (ListRowLoader) ListRowLoader(row);
    else LoadChosenListRow(row);
    return;
  }
  if (choice.Waiting) {
    RetryWebsitesTimer1->Tag = 0;
    RetryWebsitesTimer1->SetEnabled(true);
    return;
  }
  EndOfList(choice.SkippedCount);
}

void TForm1::EndOfList(int skipped) {
  // The run ends here; the answer to its question, or Auto Process switched on, starts the next.
  listRunOpen_ = false;
  webbrowserlock(false);
  const bool switch4WasOn = Switch4->isChecked();
  Switch4->setChecked(false);
  // The log goes out whenever it holds rows not yet written, not only when this run saved.
  const QString corpus = SelectedCorpus();
  if ((successfulfilecounter > 0 || Glyph6->ImageIndex() == 30) &&
      !MainFolderEdit1->text().isEmpty() && !corpus.isEmpty())
    savequorlinlog(QDir(MainFolderEdit1->text()).filePath(corpus));
  if (successfulfilecounter <= 0) return;
  const QString done = QLocale().toString(successfulfilecounter) +
                       QStringLiteral(" corpus text(s) successfully created.");
  successfulfilecounter = 0;
  if (skipped == 0) {
    notifythismessage(QString(), done, true);
    return;
  }
  // Each skipped row says why in the comment of its "Completed" cell.
  const bool yes = dialogs_->Confirm(
      done + (skipped == 1 ? QStringLiteral("\n\nThere is 1 skipped item.  Do you want to process "
                                            "it now?")
                           : QStringLiteral("\n\nThere are %1 skipped items.  Do you want to "
                                            "process these now?")
                                 .arg(QLocale().toString(skipped))));
  SkippedItemsReply(yes, switch4WasOn);
}

void TForm1::SkippedItemsReply(bool yes, bool switch4WasOn) {
  if (!yes) return;
  TGridModel& model = TMSFNCGrid1->Model();
  for (int row = 1; row < model.RowCount(); ++row) {
    const uint32_t color = model.FontColor(4, row);
    if (color == kStartedColor || color == kSkippedColor) {
      model.SetFontColor(4, row, 0);
      model.SetText(4, row, QString());
      model.SetComment(4, row, QString());
    }
  }
  FileOpenTimer->SetEnabled(true);
  Switch4->setChecked(switch4WasOn);
}

void TForm1::MarkListRowCompleted() { MarkListRowCompleted(previewItem.ListRow); }

void TForm1::MarkListRowCompleted(uint64_t key) {
  if (previewItem.ListRow == key) previewItem.ListRow = 0;
  TGridModel& model = TMSFNCGrid1->Model();
  const int row = model.RowOfKey(key);
  if (row >= 1 && !model.Text(4, row).isEmpty()) {
    // Why an earlier pass skipped the row no longer holds; what its page asked while it was read
    // stays noted.
    if (model.FontColor(4, row) == kSkippedColor) model.SetComment(4, row, QString());
    model.SetFontColor(4, row, 0);
  }
  // A row chosen after this text was loaded stays the row in progress, and a text of no row
  // (a clip, a page the user went to) leaves the row in progress as it is.
  if (key != 0 && key == listRowInProgress_) {
    TMSFNCGrid1->TagString.clear();
    listRowInProgress_ = 0;
  }
}
