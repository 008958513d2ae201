// Workbooks read into plain tables: every sheet in workbook order, each cell's text with its
// comment and font colour. XLSX packages are read with the package and XML layers (sheet order
// through the workbook's relationships, shared and inline strings, rich-text runs, "_xHHHH_"
// escapes, comments, the font colour of a cell's style); XLS files are read from their BIFF8 or
// BIFF5 workbook stream (shared and cell strings, in the workbook's code page before BIFF8;
// numbers, booleans and formula results; a number whose format shows a date or a time as
// "YYYY-MM-DD", "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS" text in the workbook's 1900 or 1904 date
// system; in BIFF8 also comments and font colours). Every failure is an EHtOfficeException naming
// the file or part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/UString.h"

enum class TSheetCellKind { Empty, Text, Number, Boolean, Error };

// A cell's text, held by reference: the cells that name one shared string of a workbook all hold
// that one string, so a long string named by many cells takes its memory once. Assigning text
// gives the cell a string of its own; the text is never changed in place.
class TCellText {
 public:
  TCellText() = default;
  TCellText(UString text) { *this = std::move(text); }
  explicit TCellText(std::shared_ptr<const UString> shared) : text_(std::move(shared)) {}
  TCellText& operator=(UString text) {
    if (text.empty()) text_.reset();
    else text_ = std::make_shared<const UString>(std::move(text));
    return *this;
  }

  const UString& Str() const { return text_ ? *text_ : Empty(); }
  operator const UString&() const { return Str(); }
  operator UStringView() const { return Str(); }
  bool empty() const { return !text_ || text_->empty(); }
  size_t size() const { return text_ ? text_->size() : 0; }
  // Whether both refer to the one string (not merely equal text).
  bool SharesWith(const TCellText& other) const { return text_ && text_ == other.text_; }
  // Whether other cells hold this string too.
  bool IsShared() const { return text_ && text_.use_count() > 1; }

  friend bool operator==(const TCellText& a, const TCellText& b) { return a.Str() == b.Str(); }
  friend bool operator==(const TCellText& a, UStringView b) { return a.Str() == b; }
  friend bool operator==(const TCellText& a, const UString& b) { return a.Str() == b; }
  friend bool operator==(const TCellText& a, const char16_t* b) { return a.Str() == b; }

 private:
  static const UString& Empty() {
    static const UString empty;
    return empty;
  }
  std::shared_ptr<const UString> text_;
};

struct TSheetCell {
  TSheetCellKind Kind = TSheetCellKind::Empty;
  // The value as text: numbers in their shortest exact decimal form, booleans "1" or "0".
  TCellText Text;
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
// The text a workbook may bring in, charged per copy that is made of it; past it the workbook is
// refused ("The workbook holds too much text"), as past the cell cap. A cell's own text and a
// note (comment) are charged for each cell that holds them, however many notes of an .xls sheet
// name one text. A shared string is charged once when read, and once more for each further sheet
// whose cells name it: every sheet carries its own copy of the strings it names out of the reader
// (the reader worker sends a sheet at a time). Within a sheet the cells that name a shared string
// hold that one string (TCellText), so however many of them name it, it is charged and kept once.
constexpr size_t kMaxWorkbookTextChars = size_t(64) << 20;

// Text charged against kMaxWorkbookTextChars: the reader charges what it reads with one, and the
// window's import what it copies of a workbook's text anew for each row (a shared title joined
// with each row's year). Take raises EHtOfficeException("The workbook holds too much text") past
// the cap, charging nothing.
class TWorkbookText {
 public:
  void Take(size_t chars);
  size_t Taken() const { return taken_; }

 private:
  size_t taken_ = 0;
};

// The sheets of an XLSX package held in memory.
std::vector<TSheet> ReadXlsxWorkbook(std::span<const uint8_t> bytes);
// The worksheets of an XLS compound file held in memory; dimension records are not believed, the
// cells are counted as they are read.
std::vector<TSheet> ReadXlsWorkbook(std::span<const uint8_t> bytes);
// The sheets of a workbook file; the format comes from the file's first bytes (a ZIP package or
// a compound file), not from its name.
std::vector<TSheet> ReadWorkbookFile(const std::filesystem::path& path);

// "_x000D_" and the other "_xHHHH_" escapes of OOXML strings decoded; "_x005F_" keeps a literal
// underscore.
UString DecodeOoxmlEscapes(UStringView text);
