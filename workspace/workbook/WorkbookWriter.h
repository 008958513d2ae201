// Tables written as an XLSX workbook with libxlsxwriter, or as a binary .xls workbook (BIFF8 in a
// compound file, written here): one worksheet per table in order, the
// first one active; text, number and boolean cells, cell comments and a cell's font colour. The
// file is replaced through a temporary file in the same folder and a rename, so a failed write
// leaves an existing workbook as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "worker/workbook/WorkbookReader.h"

// Longest text a workbook cell or comment holds, in characters.
constexpr size_t kMaxWorkbookCellText = 32767;
// The last character of a text that was cut to fit its cell.
constexpr char16_t kCutCellMark = u'\u2026';

// How a format counts a cell's characters: an .xlsx cell by code points, an .xls cell by UTF-16
// units.
enum class TCellTextCount { CodePoints, Units };

// The text as a cell holds it: within kMaxWorkbookCellText characters it is whole; past them it
// is cut after a whole character (never inside a surrogate pair) and ends in kCutCellMark,
// within the limit. The result is `text` itself or lives in `storage`.
UStringView FitCellText(UStringView text, UString& storage, TCellTextCount count);

// Writes `sheets` (an empty name takes the library's default, "Sheet1" for the first). A text or
// comment longer than kMaxWorkbookCellText is written cut to that length, its last character
// kCutCellMark; the table it came from keeps it whole. Any write error raises
// EHtOfficeException naming the sheet and cell, and nothing is replaced.
void WriteXlsxWorkbook(const std::filesystem::path& path, const std::vector<TSheet>& sheets);

// The same as a binary .xls workbook: the text of cells as shared strings, numbers, booleans,
// comments with their text, and font colours through the palette (the nearest colour once the
// palette's 56 entries are taken). A text or comment past kMaxWorkbookCellText UTF-16 units is
// written cut as WriteXlsxWorkbook cuts it. A sheet past 65,536 rows or 256 columns, or a name
// an .xls sheet cannot have, is refused before anything is written.
void WriteXlsWorkbook(const std::filesystem::path& path, const std::vector<TSheet>& sheets);
// The "Workbook" stream WriteXlsWorkbook puts in its compound file.
std::string XlsWorkbookStream(const std::vector<TSheet>& sheets);
// WriteXlsWorkbook for a name ending in ".xls" (in any letter case), else WriteXlsxWorkbook.
void WriteWorkbookFile(const std::filesystem::path& path, const std::vector<TSheet>& sheets);

// "A1"-style name of a 0-based column and row.
std::string CellName(int column, int row);
