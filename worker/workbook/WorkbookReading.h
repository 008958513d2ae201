// What the workbook reader's two readings share: the XLSX reading (XlsxReader.cpp) and the BIFF
// reading (XlsReader.cpp) hand out cells and charge text through one TCellBudget, write numbers
// alike, and ReadWorkbookFile (WorkbookReader.cpp) hands an XLS file on to its reading. For the
// sources of worker/workbook/ only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "worker/workbook/WorkbookReader.h"

// Hands out the cells of one workbook's sheets, counting what they take against
// kMaxWorkbookCells, and charges the text they are given against kMaxWorkbookTextChars. Past
// either cap it raises EHtOfficeException, and the workbook is refused.
class TCellBudget {
 public:
  TSheetCell& At(TSheet& sheet, int column, int row) {
    const size_t rows = static_cast<size_t>(row) + 1;
    if (rows > sheet.Rows.size()) {
      Take(rows - sheet.Rows.size());
      sheet.Rows.resize(rows);
    }
    auto& cells = sheet.Rows[static_cast<size_t>(row)];
    const size_t columns = static_cast<size_t>(column) + 1;
    if (columns > cells.size()) {
      Take(columns - cells.size());
      cells.resize(columns);
    }
    return cells[static_cast<size_t>(column)];
  }

  // Charges text a cell is given, or a shared string once however many cells name it.
  void TakeText(size_t chars);

 private:
  void Take(size_t cells);
  size_t used_ = 0;
  size_t text_ = 0;
};

// A number cell's text: the value in its shortest exact decimal form.
UString NumberText(double value);

// The sheets of the XLS file at `path`, a compound file by its first bytes. Every failure names
// the file.
std::vector<TSheet> ReadXlsFile(const std::filesystem::path& path);
