// Workbooks read into plain tables: every sheet in workbook order, each cell's text with its
// comment and font colour. XLSX packages are read with the package and XML layers (sheet order
// through the workbook's relationships, shared and inline strings, rich-text runs, "_xHHHH_"
// escapes, comments, the font colour of a cell's style); XLS files are read with freexl, which
// gives values only. Every failure is an EHtOfficeException naming the file or part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/UString.h"

enum class TSheetCellKind { Empty, Text, Number, Boolean, Error };

struct TSheetCell {
  TSheetCellKind Kind = TSheetCellKind::Empty;
  // The value as text: numbers in their shortest exact decimal form, booleans "1" or "0".
  UString Text;
  double Number = 0;  // for Number cells
  UString Comment;
  uint32_t FontColor = 0;  // 0xAARRGGBB of the cell's font; 0 for the default
};

struct TSheet {
  UString Name;
  // Row-major; rows and cells missing from the file are empty. Row 0 is the sheet's first row.
  std::vector<std::vector<TSheetCell>> Rows;

  // An empty cell when (column, row) lies outside the table.
  const TSheetCell& Cell(int column, int row) const;
};

// Limits of a sheet: a cell reference beyond them is refused as damage.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetColumns = 16384;
// The cells a workbook may take in memory, every row up to the last and every cell of a row up
// to its last stored one counted; a file that asks for more is refused, so that a few cells far
// to the right or far down in a small file cannot claim gigabytes.
constexpr size_t kMaxWorkbookCells = 4000000;
// The text the cells may hold together, counted per cell: a shared string is stored once in the
// file but copied into each cell that names it, so a long one named by many cells is refused
// ("The workbook holds too much text") rather than copied into gigabytes.
constexpr size_t kMaxWorkbookTextChars = size_t(64) << 20;

// The sheets of an XLSX package held in memory.
std::vector<TSheet> ReadXlsxWorkbook(std::span<const uint8_t> bytes);
// The sheets of a workbook file; the format comes from the file's first bytes (a ZIP package or
// a compound file), not from its name.
std::vector<TSheet> ReadWorkbookFile(const std::filesystem::path& path);

// The cells the dimension records of an XLS workbook stream ask for, added up over its sheets
// (every substream but the globals). The XLS library takes a sheet's table at that size when the
// sheet is selected, before a single cell is read, so the records are checked first. The record's
// layout follows the substream's BOF version (BIFF8 or BIFF5); a longer record than the layout
// needs is read all the same.
uint64_t XlsDimensionCells(std::span<const uint8_t> workbookStream);

// "_x000D_" and the other "_xHHHH_" escapes of OOXML strings decoded; "_x005F_" keeps a literal
// underscore.
UString DecodeOoxmlEscapes(UStringView text);
