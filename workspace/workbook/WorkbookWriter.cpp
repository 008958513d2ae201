/*
 * Writes sheets to an .xlsx workbook through libxlsxwriter, and hands paths ending in .xls to
 * WriteXlsWorkbook. WriteXlsxWorkbook builds the book in a temporary file from WriteFileBeside. It
 * writes each cell by its kind and shares one format per font colour. Texts and comments pass
 * through FitCellText, which cuts them to kMaxWorkbookCellText, and then through StoredText, which
 * escapes what the file would read back differently. A string shared by many cells is converted
 * once per workbook, and any library error becomes an EHtOfficeException that names the cell.
 */
#include "workspace/workbook/WorkbookWriter.h"

#include <xlsxwriter.h>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/Exceptions.h"
#include "platform/ReplaceFile.h"
#include "platform/UString.h"

namespace {

size_t CodePointCount(UStringView text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A high surrogate followed by a low one is one code point; an unpaired surrogate counts as
    // one on its own.
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
    ++count;
  }
  return count;
}

bool IsHex(char16_t ch) {
  return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F') || (ch >= u'a' && ch <= u'f');
}

// Text as the workbook stores it: a literal "_xHHHH_" in the text would be read back as the
// character it names, so its underscore is escaped; in comments CR is escaped too, as XML
// readers turn a raw CR LF into LF. The library escapes the CR of cell strings itself.
std::string StoredText(UStringView text, bool escapeCr) {
  UString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Escaping the underscore keeps the text as written: "_x0041_" is stored as "_x005F_x0041_",
    // which reads back as "_x0041_" rather than as the character it names.
    if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && IsHex(text[i + 2]) &&
        IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == u'_')
      out += u"_x005F_";
    else if (escapeCr && text[i] == u'\r') out += u"_x000D_";
    else out += text[i];
  }
  return Utf16ToUtf8(out);
}

}  // namespace

// The returned view points either into `text` or into `storage`, so the caller must keep both
// alive while using it.
UStringView FitCellText(UStringView text, UString& storage, TCellTextCount count) {
  if (text.size() <= kMaxWorkbookCellText ||
      (count == TCellTextCount::CodePoints && CodePointCount(text) <= kMaxWorkbookCellText))
    return text;
  // Whole characters up to one short of the limit, so that the mark fits within it.
  size_t end = 0;
  // `kept` counts the units or code points taken, and the loop stops at the character that would
  // reach the limit, so at most limit minus one are kept. Under unit counting, a surrogate pair
  // that would cross the limit is dropped whole. The loop ends before running past the text,
  // because the text is known to exceed the limit.
  for (size_t kept = 0;;) {
    const size_t width =
        IsHighSurrogate(text[end]) && end + 1 < text.size() && IsLowSurrogate(text[end + 1]) ? 2
                                                                                             : 1;
    kept += count == TCellTextCount::CodePoints ? 1 : width;
    if (kept >= kMaxWorkbookCellText) break;
    end += width;
  }
  storage.assign(text.substr(0, end));
  storage += kCutCellMark;
  return storage;
}

namespace {

struct TWorkbookHandle {
  lxw_workbook* Book = nullptr;
  // Closing is libxlsxwriter's way to free a workbook, and it also writes the unfinished file.
  ~TWorkbookHandle() {
    // An abandoned workbook is closed to free it; its file is removed by the caller.
    if (Book) workbook_close(Book);
  }
};

}  // namespace

std::string CellName(int column, int row) {
  std::string letters;
  // Bijective base 26: column 0 gives "A", column 25 gives "Z", and column 26 gives "AA"; rows
  // count from 1, so (27, 0) gives "AB1".
  for (int c = column + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

void WriteXlsxWorkbook(const std::filesystem::path& path, const std::vector<TSheet>& sheets) {
  const std::string target = path.string();
  auto fail = [&](const std::string& what) {
    throw EHtOfficeException("Cannot write workbook \"" + target + "\": " + what);
  };
  auto write = [&](const std::filesystem::path& temp) {
    TWorkbookHandle book;
    book.Book = workbook_new(temp.c_str());
    if (!book.Book) fail("the workbook cannot be created");
    std::map<uint32_t, lxw_format*> formats;  // owned by the workbook
    // Keyed by the address of the shared string and kept across sheets, so a string shared by
    // cells of several sheets is converted only once.
    std::unordered_map<const UString*, std::string> sharedTexts;
    for (const TSheet& sheet : sheets) {
      const std::string name = Utf16ToUtf8(sheet.Name);
      // An empty sheet name passes NULL, so the library picks its default name.
      lxw_worksheet* ws = workbook_add_worksheet(book.Book, name.empty() ? nullptr : name.c_str());
      if (!ws) fail("the sheet \"" + name + "\" cannot be added");
      for (size_t r = 0; r < sheet.Rows.size(); ++r)
        for (size_t c = 0; c < sheet.Rows[r].size(); ++c) {
          const TSheetCell& cell = sheet.Rows[r][c];
          const auto row = static_cast<lxw_row_t>(r);
          const auto col = static_cast<lxw_col_t>(c);
          lxw_format* format = nullptr;
          if (cell.FontColor != 0) {
            // Formats are kept by the full colour value, but only the low 24 bits set the font
            // colour: 0xFFFF0000 gives red, 0xFF0000.
            lxw_format*& f = formats[cell.FontColor];
            if (!f) {
              f = workbook_add_format(book.Book);
              format_set_font_color(f, cell.FontColor & 0xFFFFFF);
            }
            format = f;
          }
          lxw_error error = LXW_NO_ERROR;
          UString cut;
          switch (cell.Kind) {
            case TSheetCellKind::Number:
              error = worksheet_write_number(ws, row, col, cell.Number, format);
              break;
            case TSheetCellKind::Boolean:
              error = worksheet_write_boolean(ws, row, col, cell.Text == u"1", format);
              break;
            case TSheetCellKind::Empty:
              // An empty cell is written only to carry its colour; without a format, nothing is
              // written.
              if (format) error = worksheet_write_blank(ws, row, col, format);
              break;
            default: {
              // The cells that name one shared string convert it once.
              std::string own;
              const std::string* stored = &own;
              if (cell.Text.IsShared()) {
                auto [it, added] = sharedTexts.try_emplace(&cell.Text.Str());
                if (added)
                  it->second =
                      StoredText(FitCellText(cell.Text, cut, TCellTextCount::CodePoints), false);
                stored = &it->second;
              } else {
                own = StoredText(FitCellText(cell.Text, cut, TCellTextCount::CodePoints), false);
              }
              const std::string& text = *stored;
              // The library refuses an empty string; an empty text cell is simply left out.
              if (!text.empty()) error = worksheet_write_string(ws, row, col, text.c_str(), format);
              else if (format) error = worksheet_write_blank(ws, row, col, format);
            }
          }
          // The comment is cut into the same `cut` buffer only after the cell text has been
          // converted to its own string, so reusing the buffer does not disturb that text.
          if (error == LXW_NO_ERROR && !cell.Comment.empty()) {
            const std::string comment =
                StoredText(FitCellText(cell.Comment, cut, TCellTextCount::CodePoints), true);
            error = worksheet_write_comment(ws, row, col, comment.c_str());
          }
          if (error != LXW_NO_ERROR)
            fail("cell " + CellName(static_cast<int>(c), static_cast<int>(r)) + " in sheet \"" +
                 name + "\": " + lxw_strerror(error));
        }
    }
    lxw_workbook* closing = book.Book;
    // Clearing the handle first keeps the destructor from closing the book a second time, whether
    // or not this close fails.
    book.Book = nullptr;
    const lxw_error error = workbook_close(closing);
    if (error != LXW_NO_ERROR) fail(lxw_strerror(error));
  };
  try {
    WriteFileBeside(target, write);
  } catch (const EFileWrite& e) {
    // A failure to create the temporary file and a failure to put it in place are reported
    // differently, both under the target's name.
    fail(e.Step == EFileWrite::TStep::Create ? "cannot create a file in its folder"
                                             : "the finished file cannot replace it");
  }
}

void WriteWorkbookFile(const std::filesystem::path& path, const std::vector<TSheet>& sheets) {
  std::string extension = path.extension().string();
  // Only ASCII letters are lowered, so ".XLS" goes to the .xls writer, while ".xlsm" or a path
  // with no extension is written as .xlsx.
  for (char& ch : extension)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  if (extension == ".xls") WriteXlsWorkbook(path, sheets);
  else WriteXlsxWorkbook(path, sheets);
}
