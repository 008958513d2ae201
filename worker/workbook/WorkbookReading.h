// What the workbook reader's two readings share: the XLSX reading (XlsxReader.cpp) and the BIFF
// reading (XlsReader.cpp) hand out cells and charge text through one TCellBudget, write numbers
// alike, and ReadWorkbookFile (WorkbookReader.cpp) hands an XLS file on to its reading. For the
// sources of worker/workbook/ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "worker/workbook/WorkbookReader.h"

class TReadStream;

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

  // Charges a copy of a text: one a cell is given, a note for each cell it is put on, a shared
  // string as it is read.
  void TakeText(size_t chars) { text_.Take(chars); }

  // The sheet now read (1 for the first, 0 before any): the shared strings a sheet names are
  // charged again for each sheet (TSharedStrings).
  void StartSheet() { ++sheet_; }
  uint32_t Sheet() const { return sheet_; }

 private:
  void Take(size_t cells);
  size_t used_ = 0;
  TWorkbookText text_;
  uint32_t sheet_ = 0;
};

// A workbook's shared strings: each charged when read, and again for each further sheet whose
// cells name it, as that sheet carries a copy of its own out of the reader. The cells of a sheet
// that name one hold that one string.
class TSharedStrings {
 public:
  void Add(UString text, TCellBudget& budget);
  size_t size() const { return texts_.size(); }
  // The string `index` names for a cell of the budget's current sheet; the index is in range.
  const TCellText& Name(size_t index, TCellBudget& budget);

 private:
  std::vector<TCellText> texts_;
  std::vector<uint32_t> namedIn_;  // the last sheet whose cells named each string; 0 for none
};

// A number cell's text: the value in its shortest exact decimal form.
UString NumberText(double value);

// The sheets of an XLS file, a compound file by its first bytes, read from `file` (at its start).
// Every failure names the file by `name`.
std::vector<TSheet> ReadXlsFile(TReadStream& file, const std::string& name);
