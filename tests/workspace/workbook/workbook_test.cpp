// Workbooks: what the writer stores comes back from the reader unchanged, workbooks written by
// other programs read with their strings, comments, booleans and numbers, and damaged packages
// end as a clear error.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/Exceptions.h"
#include "platform/ZipPackage.h"
#include "workspace/workbook/WorkbookReader.h"
#include "workspace/workbook/WorkbookWriter.h"

namespace workbook_test {

namespace fs = std::filesystem;

namespace {

TSheetCell TextCell(const char16_t* text, const char16_t* comment = u"", uint32_t color = 0) {
  TSheetCell cell;
  cell.Kind = TSheetCellKind::Text;
  cell.Text = text;
  cell.Comment = comment;
  cell.FontColor = color;
  return cell;
}

class WorkbookFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quorlin_workbook_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(WorkbookFiles, WrittenCellsReadBackUnchanged) {
  TSheet list;
  list.Name = u"Process List";
  TSheetCell year;
  year.Kind = TSheetCellKind::Number;
  year.Number = 2021;
  TSheetCell fraction = year;
  fraction.Number = 0.125;
  TSheetCell yes;
  yes.Kind = TSheetCellKind::Boolean;
  yes.Text = u"1";
  TSheetCell no = yes;
  no.Text = u"0";
  list.Rows = {
      {TextCell(u"File/URL"), TextCell(u"Completed")},
      {TextCell(u"report.pdf", u"/home/u/Documents/Über Ordner/report.pdf"),
       TextCell(u"started", u"", 0xFFFFD700u)},
      {TextCell(u"line one\r\nline two\ttab", u"https://example.org/a?b=1&c=\"2\""), year},
      {TSheetCell(), fraction, yes, no},
      {TextCell(u"中文 текст 😀 <&>"), TextCell(u"", u"comment on an empty cell")},
      // Text that looks like an escape stays as it is; CR LF in a comment keeps its CR.
      {TextCell(u"my_x0041_file_x000D_.pdf", u"line\r\nnext _x0041_")},
  };
  TSheet second;
  second.Name = u"Sitemap Data";
  second.Rows = {{TextCell(u"URL")}};
  const fs::path path = dir_ / "list.xlsx";
  WriteXlsxWorkbook(path, {list, second});

  const auto sheets = ReadWorkbookFile(path);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].Name, u"Process List");
  EXPECT_EQ(sheets[1].Name, u"Sitemap Data");
  for (size_t r = 0; r < list.Rows.size(); ++r)
    for (size_t c = 0; c < list.Rows[r].size(); ++c) {
      SCOPED_TRACE(CellName(static_cast<int>(c), static_cast<int>(r)));
      const TSheetCell& want = list.Rows[r][c];
      const TSheetCell& got = sheets[0].Cell(static_cast<int>(c), static_cast<int>(r));
      EXPECT_EQ(got.Text.Str(), want.Kind == TSheetCellKind::Number
                                    ? (want.Number == 2021 ? u"2021" : u"0.125")
                                    : want.Text.Str());
      EXPECT_EQ(got.Comment, want.Comment);
      EXPECT_EQ(got.FontColor, want.FontColor);
      if (!want.Text.empty() || want.Kind == TSheetCellKind::Number) {
        EXPECT_EQ(got.Kind, want.Kind);
      }
    }
  EXPECT_EQ(sheets[1].Cell(0, 0).Text, u"URL");
}

// A text or comment past the cell limit is written cut, ending in the mark, within the limit and
// after a whole character; the sheet written keeps its own text whole. Exactly the limit is
// written as it is, a surrogate pair counting as one character.
TEST_F(WorkbookFiles, TooLongCellsAreWrittenCutWithAMark) {
  const fs::path path = dir_ / "log.xlsx";
  const UString longText(kMaxWorkbookCellText + 1, u'a');
  UString pairAtTheCut(kMaxWorkbookCellText - 2, u'b');
  pairAtTheCut += u"😀😀😀";
  UString exact(kMaxWorkbookCellText - 1, u'b');
  exact += u"😀";
  const UString cutA = UString(kMaxWorkbookCellText - 1, u'a') + kCutCellMark;
  const UString cutPair = UString(kMaxWorkbookCellText - 2, u'b') + u"😀" + kCutCellMark;
  struct TCase {
    const char* Name;
    UString Text, Comment, WantText, WantComment;
  } cases[] = {
      {"text", longText, u"", cutA, u""},
      {"comment", u"x", longText, u"x", cutA},
      {"surrogate pair at the cut", pairAtTheCut, u"", cutPair, u""},
      {"exactly the limit", exact, exact, exact, exact},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSheetCell cell = TextCell(u"x");
    cell.Text = c.Text;
    cell.Comment = c.Comment;
    TSheet sheet;
    sheet.Rows = {{TextCell(u"new")}, {TSheetCell(), cell}};
    WriteXlsxWorkbook(path, {sheet});
    const std::vector<TSheet> read = ReadWorkbookFile(path);
    const TSheetCell& back = read[0].Cell(1, 1);
    EXPECT_TRUE(back.Text == c.WantText);
    EXPECT_TRUE(back.Comment == c.WantComment);
    EXPECT_TRUE(sheet.Rows[1][1].Text == c.Text);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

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

// Every sample workbook of the spreadsheet parser package the setup installs.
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
      ++read;
    } catch (const EHtOfficeException& e) {
      // Files from before BIFF8 are outside what the XLS library reads; they must still end
      // as a clear error.
      EXPECT_NE(std::string(e.what()).find("Cannot read workbook"), std::string::npos);
    }
  }
  EXPECT_GT(read, 0);
}

TEST(WorkbookReader, DamagedWorkbooksEndAsAClearError) {
  auto package = [](std::vector<std::pair<const char16_t*, std::string>> parts) {
    auto zip = TZipWriter::ToMemory();
    for (auto& [name, text] : parts)
      zip->Add(name, std::vector<uint8_t>(text.begin(), text.end()), TZipCompression::Deflated);
    return zip->Close();
  };
  const std::string workbook =
      "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  auto withSheet = [&](const std::string& sheetData) {
    return package(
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
      package({{u"docProps/app.xml", "<x/>"}}),  // no workbook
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
    auto zip = TZipWriter::ToMemory();
    const std::vector<std::pair<const char16_t*, std::string>> parts = {
        {u"xl/workbook.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {u"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {u"xl/sharedStrings.xml", "<sst>" + strings + "</sst>"},
        {u"xl/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}};
    for (auto& [name, text] : parts)
      zip->Add(name, std::vector<uint8_t>(text.begin(), text.end()), TZipCompression::Deflated);
    return zip->Close();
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
// is refused before the XLS library takes a table of it.
TEST_F(WorkbookFiles, XlsDimensionsPastTheCellCapAreRefused) {
  const std::vector<uint8_t> original =
      FileBytes(fs::path(QUORLIN_FIXTURES) / "workbooks" / "clippy.xls");
  const uint8_t record[] = {0x00, 0x02, 0x0E, 0x00};
  const auto at =
      std::search(original.begin(), original.end(), std::begin(record), std::end(record));
  ASSERT_NE(at, original.end());
  const size_t rowsAt = static_cast<size_t>(at - original.begin()) + 8, columnsAt = rowsAt + 6;
  const struct {
    uint32_t rows;
    uint16_t columns;
    bool refused;
  } cases[] = {
      {5, 2, false},  // as written
      // With the second sheet's 12 cells: just under the cap, and just over it.
      {65536, 61, false},
      {65536, 62, true},
      {65536, 256, true},  // the largest table the format allows
      {4000000, 2, true},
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
    if (!c.refused) {
      EXPECT_EQ(ReadWorkbookFile(path).at(1).Cell(3, 2).Text, u"0.9");
      continue;
    }
    try {
      ReadWorkbookFile(path);
      ADD_FAILURE() << "read";
    } catch (const EHtOfficeException& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot read workbook \"" + path.string() + "\": The workbook has too many cells");
    }
  }
}

// Dimension records counted from a workbook stream: their layout follows the substream's BOF
// version, a record longer than that layout is still read, and every substream but the globals
// counts.
TEST(WorkbookReader, XlsDimensionRecordsAreCounted) {
  using Bytes = std::vector<uint8_t>;
  auto record = [](uint16_t id, Bytes body) {
    Bytes out = {uint8_t(id), uint8_t(id >> 8), uint8_t(body.size()), uint8_t(body.size() >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  auto bof = [&](uint16_t version, uint16_t type) {
    return record(0x0809,
                  {uint8_t(version), uint8_t(version >> 8), uint8_t(type), uint8_t(type >> 8)});
  };
  // 5 rows (first row 1) by 2 columns (first column 1), in each layout, with `pad` bytes more.
  auto biff8 = [&](size_t pad) {
    Bytes body = {1, 0, 0, 0, 5, 0, 0, 0, 1, 0, 2, 0, 0, 0};
    body.resize(body.size() + pad);
    return record(0x0200, body);
  };
  auto biff5 = [&](size_t pad) {
    Bytes body = {1, 0, 5, 0, 1, 0, 2, 0, 0, 0};
    body.resize(body.size() + pad);
    return record(0x0200, body);
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const uint16_t v8 = 0x0600, v5 = 0x0500, globals = 0x0005, sheet = 0x0010, chart = 0x0020;
  const struct {
    const char* name;
    Bytes stream;
    uint64_t cells;
  } cases[] = {
      {"BIFF8 sheet", join({bof(v8, globals), bof(v8, sheet), biff8(0)}), 10},
      {"BIFF8 record padded", join({bof(v8, sheet), biff8(2)}), 10},
      {"BIFF5 sheet", join({bof(v5, sheet), biff5(0)}), 10},
      {"BIFF5 record padded to BIFF8 length", join({bof(v5, sheet), biff5(4)}), 10},
      {"chart substream", join({bof(v8, chart), biff8(0)}), 10},
      {"macro sheet substream", join({bof(v8, 0x0040), biff8(0)}), 10},
      {"two sheets", join({bof(v8, sheet), biff8(0), bof(v8, sheet), biff8(0)}), 20},
      {"globals only", join({bof(v8, globals), biff8(0)}), 0},
      {"BIFF8 record too short", join({bof(v8, sheet), biff5(0)}), 0},
      {"truncated record",
       [&] {
         Bytes b = join({bof(v8, sheet), biff8(0)});
         b.pop_back();
         return b;
       }(),
       0},
  };
  for (const auto& c : cases) EXPECT_EQ(XlsDimensionCells(c.stream), c.cells) << c.name;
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

}  // namespace workbook_test
