// What the workbook reader's XLSX and BIFF readings share: the caps' accounting (TWorkbookText,
// TCellBudget, TSharedStrings), a number cell's text, the sheet's cell look-up, and
// ReadWorkbookFile, which tells the format by the file's first bytes and hands the file to its
// reading.
#include "worker/workbook/WorkbookReader.h"

#include <charconv>
#include <optional>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "worker/workbook/WorkbookReading.h"

void TWorkbookText::Take(size_t chars) {
  if (chars > kMaxWorkbookTextChars - taken_)
    throw EHtOfficeException("The workbook holds too much text");
  taken_ += chars;
}

void TCellBudget::Take(size_t cells) {
  if (cells > kMaxWorkbookCells - used_)
    throw EHtOfficeException("The workbook has too many cells");
  used_ += cells;
}

void TSharedStrings::Add(UString text, TCellBudget& budget) {
  budget.TakeText(text.size());
  texts_.emplace_back(std::move(text));
  namedIn_.push_back(0);
}

const TCellText& TSharedStrings::Name(size_t index, TCellBudget& budget) {
  uint32_t& namedIn = namedIn_[index];
  if (namedIn != budget.Sheet()) {
    // The first sheet to name the string takes the copy charged as it was read.
    if (namedIn != 0) budget.TakeText(texts_[index].size());
    namedIn = budget.Sheet();
  }
  return texts_[index];
}

UString NumberText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return AsciiToUtf16(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

const TSheetCell& TSheet::Cell(int column, int row) const {
  static const TSheetCell empty;
  if (row < 0 || column < 0 || static_cast<size_t>(row) >= Rows.size()) return empty;
  const auto& cells = Rows[static_cast<size_t>(row)];
  return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : empty;
}

std::vector<TSheet> ReadWorkbookFile(const std::filesystem::path& path) {
  // Opened once, through the stream that reads a file given open (the reader worker opens none).
  std::optional<TFileStream> file;
  try {
    file.emplace(path);
  } catch (const EHtException&) {
    throw EHtOfficeException("Cannot open workbook \"" + path.string() + "\"");
  }
  uint8_t magic[4] = {};
  const size_t got = file->Read(magic, 4);
  file->Seek(0);
  if (got == 4 && magic[0] == 'P' && magic[1] == 'K') {
    try {
      return ReadXlsxWorkbook(file->ReadRemaining());
    } catch (const EHtException& e) {
      throw EHtOfficeException("Cannot read workbook \"" + path.string() +
                               "\": " + Utf16ToUtf8(e.Message()));
    }
  }
  if (got == 4 && magic[0] == 0xD0 && magic[1] == 0xCF && magic[2] == 0x11 && magic[3] == 0xE0)
    return ReadXlsFile(*file, path.string());
  throw EHtOfficeException("Cannot read workbook \"" + path.string() +
                           "\": not an XLSX or XLS file");
}
