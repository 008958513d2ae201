// The grids and their workbooks: a grid becomes a sheet (text, comment, font colour, numbers and
// check states) and a sheet becomes the rows of the import buffer; one imported sheet is routed
// by its header row to the log, the list, the site-map tables or the web skip list, and a
// bibliographic export becomes list rows. The window supplies its grids, its `resetgrid` and
// its Yes/No question, so all of it runs without a window in tests.
#pragma once

#include <QString>
#include <array>
#include <functional>

#include "worker/workbook/WorkbookReader.h"
#include "workspace/GridModel.h"

// Grid numbers as `resetgrid` knows them.
enum TGridNumber : int {
  grList = 1,
  grLog = 2,
  grSitemapData = 3,
  grSkipList = 4,
  grSitemapUrls = 5,
};

// What an imported sheet became.
enum class TSheetRoute { NotTaken, Log, Bibliographic, List, SitemapData, SitemapUrls, SkipList };

struct TWorkbookGrids {
  std::array<TGridModel*, 6> Grid{};  // indexed by TGridNumber; [0] unused
  std::function<void(int grid)> ResetGrid;
  // Yes/No, blocking; true only for Yes.
  std::function<bool(const QString& question)> Confirm;
  // "XLS(X) files contain text columns": the abstract column is looked for.
  bool TextColumns = false;
  // Rows left out on import because their address is longer than kMaxWebAddressLength.
  int RefusedAddresses = 0;
  // The text the import holds and makes, against the workbook's text cap: ImportWorkbook starts
  // it with what the sheets hold (SheetText). Rows copied take a cell's string as it is, shared
  // however many cells name it; a text the import makes anew for each row (a bibliographic row's
  // title joined with its year, its mended DOI link) is charged for each row, and past the cap the
  // sheet is refused before any grid changes.
  TWorkbookText Text;
};

// The text `sheets` hold, as the workbook reader charges it: in each sheet every string its cells
// hold once, however many cells share it, and every note.
size_t SheetText(const std::vector<TSheet>& sheets);

// Refuses sheets whose cells would hold, as grid rows, more text than a workbook file of
// `fileBytes` may expand to (the readers' output budget for a document of that size): every
// cell's text counts in full, however many cells name one shared string. Raises
// EHtOfficeException saying so.
void CheckWorkbookExpansion(const std::vector<TSheet>& sheets, uint64_t fileBytes);

// Font colour of a list row's "No text in column" mark.
constexpr uint32_t kMissingTextColor = 0xFFFF0000u;

// The grid's rows as a sheet: numberColumns are written as numbers (text that is not a number
// stays text), the grid's check column as booleans.
TSheet GridToSheet(const TGridModel& grid, const QString& name,
                   std::initializer_list<int> numberColumns = {});
// Empties `buffer` and fills it with the sheet: text, comment and font colour of every cell.
void SheetToGrid(const TSheet& sheet, TGridModel& buffer);

// Routes the sheet standing in `buffer`. Raises EHtOfficeException when the texts a bibliographic
// sheet's rows make would take grids.Text past the cap; nothing is taken then.
TSheetRoute TryCopyImportedData(const TGridModel& buffer, bool isloadinglog, TWorkbookGrids& grids);

// "http:" made "https:", and a link written between quotation marks taken from between them.
QString FixDoiLink(const QString& link);

// The four sheets of the list workbook from the list, web skip and site-map grids.
std::vector<TSheet> ListWorkbookSheets(const TWorkbookGrids& grids);
// The one sheet of the log workbook.
std::vector<TSheet> LogWorkbookSheets(const TGridModel& log);
