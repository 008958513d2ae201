// The workbook reader: workbooks written by other programs read with their strings, comments,
// booleans and numbers; crafted XLSX packages and XLS streams hold shared strings, dates and
// damage the writers never write; damaged workbooks end as a clear error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/ZipPackage.h"
#include "tests/TestFolder.h"
#include "tests/TimeAllowance.h"
#include "tests/docconv/cdf_writer.h"
#include "worker/workbook/WorkbookReader.h"

namespace workbook_reader_test {

namespace fs = std::filesystem;

namespace {

class WorkbookFiles : public TTestFolder {};

// A compound file holding one stream at its root.
std::vector<uint8_t> CompoundFile(const char16_t* name, const std::string& bytes) {
  return WriteCdf(
             {{u"Root Entry", 5, {}}, {name, 2, std::vector<uint8_t>(bytes.begin(), bytes.end())}})
      .bytes;
}

// A ZIP package of the named parts.
std::vector<uint8_t> Package(const std::vector<std::pair<const char16_t*, std::string>>& parts) {
  auto zip = TZipWriter::ToMemory();
  for (const auto& [name, text] : parts)
    zip->Add(name, std::vector<uint8_t>(text.begin(), text.end()), TZipCompression::Deflated);
  return zip->Close();
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

}  // namespace

// Workbooks written by other programs, shipped in Debian's packages (see the fixtures' sources).
TEST(WorkbookReader, WorkbooksFromOtherProgramsRead) {
  struct TCase {
    const char* File;
    size_t Sheets;
    int Sheet, Column, Row;
    const char16_t* Text;
    const char16_t* Comment;
  };
  const TCase cases[] = {
      {"type-me.xlsx", 4, 0, 0, 0, u"maybe boolean?", u""},
      {"type-me.xlsx", 4, 0, 0, 3, u"1", u""},
      {"type-me.xlsx", 4, 1, 0, 2, u"1", u""},  // boolean true
      {"type-me.xlsx", 4, 3, 1, 2, u"\"cabbage\"", u""},
      {"clippy.xlsx", 2, 1, 3, 2, u"0.9", u""},
      {"clippy.xlsx", 2, 1, 2, 2, u"39083", u""},  // a date is its serial number
      {"clippy.xls", 2, 1, 3, 2, u"0.9", u""},
      {"clippy.xls", 2, 0, 1, 2, u"paperclip", u""},
      {"inlineStr.xlsx", 1, 0, 0, 2, u"written with writexl::write_xlsx", u""},
      {"inlineStr.xlsx", 1, 0, 1, 1, u"cannot be read", u""},
      {"loadThreadComment.xlsx", 1, 0, 0, 0, u"comment", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const auto sheets = ReadWorkbookFile(fs::path(QUORLIN_FIXTURES) / "workbooks" / c.File);
    ASSERT_EQ(sheets.size(), c.Sheets);
    const TSheetCell& cell = sheets[static_cast<size_t>(c.Sheet)].Cell(c.Column, c.Row);
    EXPECT_EQ(cell.Text, c.Text);
    if (c.Comment) EXPECT_EQ(cell.Comment, c.Comment);
    else EXPECT_NE(Utf16ToUtf8(cell.Comment).find("New comment"), std::string::npos);
  }
  // The numeric sheet's boolean keeps its kind; the names come from the workbook.
  const auto typeMe = ReadWorkbookFile(fs::path(QUORLIN_FIXTURES) / "workbooks" / "type-me.xlsx");
  EXPECT_EQ(typeMe[1].Cell(0, 2).Kind, TSheetCellKind::Boolean);
  EXPECT_EQ(typeMe[2].Name, u"date_coercion");
}

// Every sample workbook of the spreadsheet parser package the setup installs, BIFF5 ones and
// those in the 1904 date system among them: a date shows as its day in each.
TEST(WorkbookReader, DebianSampleXlsFilesRead) {
  const fs::path folder = "/usr/share/doc/libspreadsheet-parseexcel-perl/examples/sample/Excel";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "libspreadsheet-parseexcel-perl is not installed";
  int read = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".xls") continue;
    SCOPED_TRACE(entry.path().string());
    try {
      const auto sheets = ReadWorkbookFile(entry.path());
      EXPECT_FALSE(sheets.empty());
      const std::string name = entry.path().filename().string();
      if (name.starts_with("Test1904") || name == "Test95.xls" || name == "Test97.xls") {
        EXPECT_EQ(sheets.at(0).Cell(1, 1).Text, u"1964-03-23");
      }
      ++read;
    } catch (const EHtOfficeException& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_GT(read, 0);
}

TEST(WorkbookReader, DamagedWorkbooksEndAsAClearError) {
  const std::string workbook =
      "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  auto withSheet = [&](const std::string& sheetData) {
    return Package(
        {{u"xl/workbook.xml", workbook},
         {u"xl/_rels/workbook.xml.rels", rels},
         {u"xl/sharedStrings.xml", "<sst><si><t>only</t></si></sst>"},
         {u"xl/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}});
  };
  // A sound package first, so that the failures below are the damage and nothing else.
  const auto good = withSheet("<row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c></row>");
  EXPECT_EQ(ReadXlsxWorkbook(good)[0].Cell(1, 0).Text, u"only");

  // A few hundred cells in the last column ask for the whole width of every row they stand in.
  std::string farRight;
  for (int r = 1; r <= 300; ++r)
    farRight += "<row r=\"" + std::to_string(r) + "\"><c r=\"XFD" + std::to_string(r) +
                "\"><v>1</v></c></row>";
  const std::vector<std::vector<uint8_t>> damaged = {
      withSheet(farRight),                                    // more cells than a workbook may take
      withSheet("<row><c t=\"s\"><v>1</v></c></row>"),        // shared string out of range
      withSheet("<row><c r=\"XFE1\"><v>1</v></c></row>"),     // column past the last
      withSheet("<row r=\"1048577\"><c><v>1</v></c></row>"),  // row past the last
      withSheet("<row><c r=\"A0\"><v>1</v></c></row>"),
      withSheet("<row><c><v>1</c></row>"),       // malformed XML
      Package({{u"docProps/app.xml", "<x/>"}}),  // no workbook
      std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(ReadXlsxWorkbook(damaged[i]), EHtException);
  }
}

// A shared string is held once however many cells name it: a long one named by many cells reads
// in the memory of one copy and is charged once. Text each cell holds on its own still counts
// against the workbook's text budget.
TEST(WorkbookReader, SharedStringsNamedByManyCellsAreHeldOnce) {
  auto workbook = [](int cells, const std::string& strings, const std::string& cell) {
    std::string rows;
    rows.reserve(size_t(cells) * (cell.size() + 40));
    for (int r = 1; r <= cells; ++r)
      rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"" + cell +
              "</c></row>";
    return Package(
        {{u"xl/workbook.xml",
          "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {u"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
         {u"xl/sharedStrings.xml", "<sst>" + strings + "</sst>"},
         {u"xl/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}});
  };
  const std::string longString = "<si><t>" + std::string(10'000'000, 'x') + "</t></si>";
  const auto sheets = ReadXlsxWorkbook(workbook(100'000, longString, " t=\"s\"><v>0</v>"));
  const TSheetCell &first = sheets[0].Cell(0, 0), &last = sheets[0].Cell(0, 99'999);
  EXPECT_EQ(last.Kind, TSheetCellKind::Text);
  EXPECT_EQ(last.Text.size(), 10'000'000u);
  EXPECT_TRUE(last.Text.SharesWith(first.Text));

  // An XLS file's shared-string table: the cells that name one entry hold one string.
  const auto xls =
      ReadWorkbookFile(fs::path(QUORLIN_FIXTURES) / "workbooks" / "shared-strings.xls");
  const TSheet& table = xls.at(0);
  EXPECT_EQ(table.Cell(0, 0).Text, u"repeated text");
  for (const auto& [column, row] : {std::pair{0, 1}, {1, 1}, {1, 2}}) {
    EXPECT_EQ(table.Cell(column, row).Text, u"repeated text");
    EXPECT_TRUE(table.Cell(column, row).Text.SharesWith(table.Cell(0, 0).Text))
        << column << "," << row;
  }
  EXPECT_FALSE(table.Cell(1, 0).Text.SharesWith(table.Cell(0, 0).Text));

  // Text a cell holds on its own is charged cell by cell.
  try {
    ReadXlsxWorkbook(
        workbook(70, "", " t=\"inlineStr\"><is><t>" + std::string(1'000'000, 'z') + "</t></is>"));
    ADD_FAILURE() << "read";
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "The workbook holds too much text");
  }
}

// clippy.xls with the dimension record of its first sheet asking for another table size: the size
// is not believed, and the cells the file holds are read and counted, quickly, without a table of
// that size.
TEST_F(WorkbookFiles, XlsDimensionsPastTheCellCapAreNotBelieved) {
  const std::vector<uint8_t> original =
      FileBytes(fs::path(QUORLIN_FIXTURES) / "workbooks" / "clippy.xls");
  const uint8_t record[] = {0x00, 0x02, 0x0E, 0x00};
  const auto at =
      std::search(original.begin(), original.end(), std::begin(record), std::end(record));
  ASSERT_NE(at, original.end());
  const size_t rowsAt = static_cast<size_t>(at - original.begin()) + 8, columnsAt = rowsAt + 6;
  const std::vector<TSheet> asWritten =
      ReadWorkbookFile(fs::path(QUORLIN_FIXTURES) / "workbooks" / "clippy.xls");
  const struct {
    uint32_t rows;
    uint16_t columns;
  } cases[] = {
      {5, 2},  // as written
      // With the second sheet's 12 cells: just under the cap, and just over it.
      {65536, 61},
      {65536, 62},
      {65536, 256},  // the largest table the format allows
      {4000000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
    std::vector<uint8_t> bytes = original;
    for (int k = 0; k < 4; ++k) bytes[rowsAt + k] = static_cast<uint8_t>(c.rows >> (8 * k));
    for (int k = 0; k < 2; ++k) bytes[columnsAt + k] = static_cast<uint8_t>(c.columns >> (8 * k));
    const fs::path path = dir_ / "dimensions.xls";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::clock_t start = std::clock();
    const std::vector<TSheet> sheets = ReadWorkbookFile(path);
    EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, TimeAllowance(1).count());
    ASSERT_EQ(sheets.size(), asWritten.size());
    EXPECT_EQ(sheets.at(1).Cell(3, 2).Text, u"0.9");
    for (size_t s = 0; s < sheets.size(); ++s) {
      EXPECT_EQ(sheets[s].Name, asWritten[s].Name);
      EXPECT_LE(sheets[s].Rows.size(), asWritten[s].Rows.size());
    }
  }
}

// List workbooks whose Workbook stream lies inside a storage (scripts/make-uncharged-work-fixtures
// writes them: eight sheets of one text cell each): the stream is found where it lies, size
// records that promise 65,536 x 256 cells a sheet are not believed, in BIFF8 and in BIFF5, and the
// cells are read quickly; a sheet whose cells do reach past the cap is refused as they are counted.
TEST_F(WorkbookFiles, AWorkbookStreamInsideAStorageIsFoundAndItsCellsCounted) {
  const struct {
    const char* File;
    bool Refused;
  } cases[] = {
      {"stored-workbook-honest.xls", false},
      {"stored-workbook.xls", false},
      {"stored-workbook-biff5.xls", false},
      {"stored-workbook-wide.xls", true},
  };
  std::string make =
      std::string(QUORLIN_PYTHON) + " " + QUORLIN_UNCHARGED_WORK_FIXTURES + " " + dir_.string();
  for (const auto& c : cases) make += std::string(" ") + c.File;
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const fs::path path = dir_ / c.File;
    const std::clock_t start = std::clock();
    try {
      const std::vector<TSheet> sheets = ReadWorkbookFile(path);
      EXPECT_FALSE(c.Refused);
      ASSERT_EQ(sheets.size(), 8u);
      for (size_t s = 0; s < sheets.size(); ++s) {
        EXPECT_EQ(sheets[s].Name, u"Sheet" + IntToStrU(int64_t(s + 1)));
        EXPECT_EQ(sheets[s].Cell(0, 0).Text, u"Case six sheet " + IntToStrU(int64_t(s + 1)));
        EXPECT_EQ(sheets[s].Rows.size(), 1u);
      }
    } catch (const EHtOfficeException& e) {
      EXPECT_TRUE(c.Refused) << e.what();
      EXPECT_EQ(std::string(e.what()),
                "Cannot read workbook \"" + path.string() + "\": The workbook has too many cells");
    }
    // Read, the cells it holds are all there is to read; refused, they were read up to the cap.
    if (!c.Refused) {
      EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC,
                TimeAllowance(1).count());
    }
  }
}

namespace {

// Records of a binary workbook stream, written by hand so that a test can hold what the
// workbook writer never writes: number formats, the 1904 date system, BIFF5 text.
class TXlsStream {
 public:
  explicit TXlsStream(bool biff8) : biff8_(biff8) {}
  TXlsStream& Record(uint16_t id, const std::string& body) {
    bytes_ += U16(id) + U16(static_cast<uint16_t>(body.size())) + body;
    return *this;
  }
  TXlsStream& Bof(uint16_t type) {
    return Record(0x0809, U16(biff8_ ? 0x0600 : 0x0500) + U16(type) + std::string(4, '\0'));
  }
  // A string after a one-byte (sheet names, BIFF5 formats) or a two-byte length.
  std::string Chars(const std::string& latin1, bool shortLength) const {
    const uint16_t n = static_cast<uint16_t>(latin1.size());
    return (shortLength ? std::string(1, char(n)) : U16(n)) + (biff8_ ? std::string(1, '\0') : "") +
           latin1;
  }
  static std::string U16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
  static std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }
  static std::string F64(double v) {
    std::string b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
  }
  bool Biff8() const { return biff8_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  bool biff8_;
  std::string bytes_;
};

// One cell of a number workbook: its value, the number format of its cell format, and the record
// that holds it.
enum class TXlsNumberRecord { Number, Rk, MulRk, Formula };
struct TXlsNumberCell {
  uint16_t Format;
  double Value;
  TXlsNumberRecord Record = TXlsNumberRecord::Number;
};

// A compound file whose workbook stream holds one sheet "Numbers", cell i in row i with cell
// format i, after the workbook's own number formats and a text cell in the code page.
std::vector<uint8_t> NumberWorkbook(bool biff8, bool from1904,
                                    const std::vector<std::pair<uint16_t, std::string>>& formats,
                                    const std::vector<TXlsNumberCell>& cells,
                                    const std::string& label = "") {
  using S = TXlsStream;
  TXlsStream globals(biff8);
  globals.Bof(0x0005).Record(0x0042, S::U16(1252)).Record(0x0022, S::U16(from1904 ? 1 : 0));
  for (const auto& [number, code] : formats)
    globals.Record(0x041E, S::U16(number) + globals.Chars(code, !biff8));
  for (const TXlsNumberCell& c : cells)
    globals.Record(0x00E0, S::U16(0) + S::U16(c.Format) + std::string(biff8 ? 16 : 12, '\0'));
  const std::string sheetEntryTail = std::string(2, '\0') + globals.Chars("Numbers", true);
  const size_t sheetAt = globals.Bytes().size() + 4 + 4 + sheetEntryTail.size() + 4;
  globals.Record(0x0085, S::U32(static_cast<uint32_t>(sheetAt)) + sheetEntryTail)
      .Record(0x000A, "");

  TXlsStream sheet(biff8);
  sheet.Bof(0x0010);
  // RK values here are whole numbers or hundredths.
  auto rk = [](double v) {
    return v == std::floor(v) ? S::U32(uint32_t(int32_t(v)) << 2 | 2)
                              : S::U32(uint32_t(int32_t(std::lround(v * 100))) << 2 | 3);
  };
  for (size_t i = 0; i < cells.size(); ++i) {
    const TXlsNumberCell& c = cells[i];
    const std::string at = S::U16(uint16_t(i)) + S::U16(0), xf = S::U16(uint16_t(i));
    switch (c.Record) {
      case TXlsNumberRecord::Number: sheet.Record(0x0203, at + xf + S::F64(c.Value)); break;
      case TXlsNumberRecord::Rk: sheet.Record(0x027E, at + xf + rk(c.Value)); break;
      case TXlsNumberRecord::MulRk:
        sheet.Record(0x00BD, at + xf + rk(c.Value) + xf + rk(c.Value) + S::U16(1));
        break;
      case TXlsNumberRecord::Formula:
        sheet.Record(0x0006, at + xf + S::F64(c.Value) + std::string(6, '\0') + S::U16(0));
        break;
    }
  }
  if (!label.empty())
    sheet.Record(
        0x0204, S::U16(uint16_t(cells.size())) + S::U16(0) + S::U16(0) + sheet.Chars(label, false));
  sheet.Record(0x000A, "");
  return CompoundFile(biff8 ? u"Workbook" : u"Book", globals.Bytes() + sheet.Bytes());
}

}  // namespace

// A number whose cell format shows a date or a time reads as that date or time: built-in formats,
// the workbook's own format codes (a code whose letters are quoted text, escaped or a colour shows
// no date), in every record a number comes in, in the 1900 system with the 29 February 1900 it
// counts and in the 1904 system. A value that names no day stays a number.
TEST(WorkbookReader, XlsDateAndTimeCellsReadAsText) {
  using R = TXlsNumberRecord;
  constexpr TSheetCellKind T = TSheetCellKind::Text, N = TSheetCellKind::Number;
  const std::vector<std::pair<uint16_t, std::string>> formats = {
      {164, "yyyy-mm-dd"}, {165, "dd/mm/yyyy hh:mm"}, {166, "[h]:mm"},
      {167, "mmm-yy"},     {168, "#,##0.00 \"DM\""},  {169, "[Red]0.00;\\d0"},
      {170, "h AM/PM"},    {171, "0.00E+00"},         {14, "dd.mm.yyyy"},
  };
  const struct {
    const char* Name;
    bool From1904;
    TXlsNumberCell Cell;
    const char16_t* Text;
    TSheetCellKind Kind;
  } cases[] = {
      {"plain number", false, {0, 39083.75}, u"39083.75", N},
      {"built-in date", false, {14, 39083.75}, u"2007-01-01", T},
      {"built-in date and time", false, {22, 39083.75}, u"2007-01-01 18:00:00", T},
      {"built-in time", false, {21, 0.5000058}, u"12:00:01", T},
      {"built-in minutes", false, {45, 0.25}, u"06:00:00", T},
      {"own date format", false, {164, 45000}, u"2023-03-15", T},
      {"own date and time", false, {165, 45000.5}, u"2023-03-15 12:00:00", T},
      {"own elapsed hours", false, {166, 0.75}, u"18:00:00", T},
      {"month and year", false, {167, 366}, u"1900-12-31", T},
      {"quoted letters", false, {168, 1234.5}, u"1234.5", N},
      {"colour and escape", false, {169, 7}, u"7", N},
      {"hour of a half day", false, {170, 0.75}, u"18:00:00", T},
      {"exponent", false, {171, 12}, u"12", N},
      {"built-in number redefined", false, {14, 61}, u"1900-03-01", T},
      {"day before the leap day", false, {14, 59}, u"1900-02-28", T},
      {"the 1900 leap day", false, {14, 60}, u"1900-02-29", T},
      {"first day", false, {14, 1}, u"1900-01-01", T},
      {"day 0 is no date", false, {14, 0.5}, u"0.5", N},
      {"negative", false, {22, -1}, u"-1", N},
      {"past 9999", false, {14, 2958466}, u"2958466", N},
      {"last day", false, {14, 2958465.9}, u"9999-12-31", T},
      {"a century year is no leap year", false, {14, 73110}, u"2100-03-01", T},
      {"a second short of midnight", false, {22, 39083.9999999}, u"2007-01-02 00:00:00", T},
      {"1904: day 0", true, {14, 0}, u"1904-01-01", T},
      {"1904: the same serial", true, {22, 39083.75}, u"2011-01-02 18:00:00", T},
      {"1904: time alone", true, {18, 0.25}, u"06:00:00", T},
      {"RK", false, {14, 39083, R::Rk}, u"2007-01-01", T},
      {"RK hundredths", false, {18, 0.25, R::Rk}, u"06:00:00", T},
      {"MULRK", false, {22, 39083.5, R::MulRk}, u"2007-01-01 12:00:00", T},
      {"formula result", false, {14, 39083, R::Formula}, u"2007-01-01", T},
  };
  for (const bool biff8 : {true, false})
    for (const bool from1904 : {false, true}) {
      std::vector<TXlsNumberCell> cells;
      for (const auto& c : cases)
        if (c.From1904 == from1904) cells.push_back(c.Cell);
      const auto sheets = ReadXlsWorkbook(NumberWorkbook(biff8, from1904, formats, cells));
      ASSERT_EQ(sheets.size(), 1u);
      EXPECT_EQ(sheets[0].Name, u"Numbers");
      int row = 0;
      for (const auto& c : cases) {
        if (c.From1904 != from1904) continue;
        SCOPED_TRACE(std::string(c.Name) + (biff8 ? ", BIFF8" : ", BIFF5"));
        const TSheetCell& cell = sheets[0].Cell(0, row);
        EXPECT_EQ(cell.Text, c.Text);
        EXPECT_EQ(cell.Kind, c.Kind);
        if (c.Cell.Record == R::MulRk) {
          EXPECT_EQ(sheets[0].Cell(1, row).Text, c.Text);
        }
        ++row;
      }
    }
}

// A BIFF5 workbook's 8-bit text reads in its code page; a compound file with no workbook stream
// and a workbook stream of no known version end as a clear error.
TEST(WorkbookReader, XlsBiff5TextAndFilesThatAreNoWorkbook) {
  const auto biff5 = ReadXlsWorkbook(NumberWorkbook(false, false, {}, {{0, 1}}, "caf\xE9 \x80"));
  EXPECT_EQ(biff5.at(0).Cell(0, 1).Text, u"caf\u00e9 \u20ac");

  const std::vector<uint8_t> noWorkbook = CompoundFile(u"WordDocument", std::string(5000, 'x'));
  const std::vector<uint8_t> unknownVersion =
      CompoundFile(u"Workbook", TXlsStream::U16(0x0809) + TXlsStream::U16(8) +
                                    TXlsStream::U16(0x0400) + std::string(4102, '\0'));
  for (const std::vector<uint8_t>& bytes : {noWorkbook, unknownVersion}) {
    try {
      ReadXlsWorkbook(bytes);
      ADD_FAILURE() << "read";
    } catch (const EHtOfficeException& e) {
      EXPECT_STREQ(e.what(), "Cannot read workbook \"(memory)\": not a readable XLS file");
    }
  }
}

namespace {

// A workbook that repeats its texts by reference: `sheets` sheet entries all naming one sheet,
// whose cell A1 names shared string 0 (`shared`) and whose cells B1 to B`notes` each carry the
// note `note`: in an .xlsx package all through the one comments part the sheet names, in an .xls
// stream all naming the one text object.
std::vector<uint8_t> RepeatingXlsx(int sheets, const std::string& shared, const std::string& note,
                                   int notes) {
  std::string entries, comments;
  for (int i = 1; i <= sheets; ++i)
    entries += "<sheet name=\"S" + std::to_string(i) + "\" r:id=\"rId1\"/>";
  for (int r = 1; r <= notes; ++r)
    comments +=
        "<comment ref=\"B" + std::to_string(r) + "\"><text><t>" + note + "</t></text></comment>";
  return Package(
      {{u"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets>" + entries + "</sheets></workbook>"},
       {u"xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "</Relationships>"},
       {u"xl/_rels/sheet1.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/comments\" Target=\"comments1.xml\"/>"
        "</Relationships>"},
       {u"xl/sharedStrings.xml", "<sst><si><t>" + shared + "</t></si></sst>"},
       {u"xl/sheet1.xml",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"
        "</worksheet>"},
       {u"xl/comments1.xml", "<comments><commentList>" + comments + "</commentList></comments>"}});
}

std::vector<uint8_t> RepeatingXls(int sheets, const std::string& shared, const std::string& note,
                                  int notes) {
  using S = TXlsStream;
  TXlsStream globals(true);
  globals.Bof(0x0005).Record(0x00FC, S::U32(1) + S::U32(1) + globals.Chars(shared, false));
  const std::string entryTail = std::string(2, '\0') + globals.Chars("S", true);
  const size_t sheetAt = globals.Bytes().size() + size_t(sheets) * (4 + 4 + entryTail.size()) + 4;
  for (int i = 0; i < sheets; ++i)
    globals.Record(0x0085, S::U32(static_cast<uint32_t>(sheetAt)) + entryTail);
  globals.Record(0x000A, "");

  TXlsStream sheet(true);
  sheet.Bof(0x0010).Record(0x00FD, S::U16(0) + S::U16(0) + S::U16(0) + S::U32(0));
  // The note's object (kind 0x19, number 1), its text object and the text in continuing
  // records of at most 8,224 bytes, each starting with its width flag.
  sheet
      .Record(0x005D,
              S::U16(0x15) + S::U16(0x12) + S::U16(0x19) + S::U16(1) + std::string(14, '\0'))
      .Record(0x01B6, S::U16(0x12) + std::string(8, '\0') + S::U16(uint16_t(note.size())) +
                          S::U16(16) + std::string(4, '\0'));
  for (size_t at = 0; at < note.size(); at += 8223)
    sheet.Record(0x003C, std::string(1, '\0') + note.substr(at, 8223));
  for (int r = 0; r < notes; ++r)
    sheet.Record(0x001C, S::U16(uint16_t(r)) + S::U16(1) + S::U16(0) + S::U16(1) +
                             sheet.Chars("author", false));
  sheet.Record(0x000A, "");
  return CompoundFile(u"Workbook", globals.Bytes() + sheet.Bytes());
}

}  // namespace

// Every copy of a text that a workbook repeats by reference is charged to the workbook's text
// cap: a note for each cell it is put on, a shared string for each sheet whose cells name it.
// Past the cap the workbook is refused, as past the cell cap; an ordinary workbook that repeats a
// note and a shared string reads with every copy.
TEST(WorkbookReader, TextsRepeatedByReferenceAreChargedPerCopy) {
  const std::string longNote(65535, 'n'), longShared(60000, 's');
  // An .xlsx comments part holds each of its notes in full, so only an .xls note names its text;
  // an .xls sheet read again reads its text object again, and was charged for it before.
  enum class TIn { Both, Xlsx, Xls };
  const struct {
    const char* Name;
    int Sheets;
    std::string Shared, Note;
    int Notes;
    bool Refused;
    TIn In = TIn::Both;
  } cases[] = {
      {"an ordinary workbook", 2, "shared text", "a note", 3, false},
      {"2,000 notes naming one long text", 1, "x", longNote, 2000, true, TIn::Xls},
      {"a long note on 1,100 sheets", 1100, "x", longNote, 1, true, TIn::Xlsx},
      {"a long shared string on 1,200 sheets", 1200, longShared, "", 0, true},
      {"a long shared string on 1,000 sheets", 1000, longShared, "", 0, false},
  };
  for (const bool xls : {false, true})
    for (const auto& c : cases) {
      if (c.In == (xls ? TIn::Xlsx : TIn::Xls)) continue;
      SCOPED_TRACE(std::string(c.Name) + (xls ? ", .xls" : ", .xlsx"));
      const std::vector<uint8_t> bytes = xls ? RepeatingXls(c.Sheets, c.Shared, c.Note, c.Notes)
                                             : RepeatingXlsx(c.Sheets, c.Shared, c.Note, c.Notes);
      try {
        const std::vector<TSheet> sheets = xls ? ReadXlsWorkbook(bytes) : ReadXlsxWorkbook(bytes);
        EXPECT_FALSE(c.Refused);
        ASSERT_EQ(sheets.size(), size_t(c.Sheets));
        const TSheet& last = sheets.back();
        EXPECT_EQ(Utf16ToUtf8(last.Cell(0, 0).Text.Str()), c.Shared);
        for (int r = 0; r < c.Notes; ++r) EXPECT_EQ(Utf16ToUtf8(last.Cell(1, r).Comment), c.Note);
        EXPECT_TRUE(last.Cell(0, 0).Text.SharesWith(sheets[0].Cell(0, 0).Text));
      } catch (const EHtOfficeException& e) {
        EXPECT_TRUE(c.Refused) << e.what();
        EXPECT_TRUE(std::string(e.what()).ends_with("The workbook holds too much text"))
            << e.what();
      }
    }
}

TEST(WorkbookReader, OoxmlEscapesDecode) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"a_x000D_b", u"a\rb"},
      {u"_x005F_x000D_", u"_x000D_"},  // an escaped underscore starts no second escape
      {u"_x00e9_t_x00E9_", u"\u00e9t\u00e9"},
      {u"_x12G4_", u"_x12G4_"},
      {u"_x000D", u"_x000D"},
      {u"plain_x", u"plain_x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DecodeOoxmlEscapes(in), out) << Utf16ToUtf8(in);
}

}  // namespace workbook_reader_test
