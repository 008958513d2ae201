// The workbook writers: what they store comes back from the reader unchanged (an .xls file through
// an independent reader too), text past a cell's limit is written cut with a mark, a table past
// the .xls limits is refused with nothing written, and the compound file reads back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "docconv/cfb/CDFContainer.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"
#include "tests/TestFolder.h"
#include "worker/workbook/WorkbookReader.h"
#include "workspace/workbook/CompoundFileWriter.h"
#include "workspace/workbook/WorkbookWriter.h"

namespace workbook_writer_test {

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

class WorkbookFiles : public TTestFolder {};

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
// written as it is. An .xlsx cell counts a surrogate pair as one character, an .xls cell as two
// (the format's own count), so a text may fit the one and be cut for the other.
TEST_F(WorkbookFiles, TooLongCellsAreWrittenCutWithAMark) {
  const UString longText(kMaxWorkbookCellText + 1, u'a');
  UString pairAtTheCut(kMaxWorkbookCellText - 2, u'b');
  pairAtTheCut += u"😀😀😀";
  UString exact(kMaxWorkbookCellText - 1, u'b');
  exact += u"😀";
  const UString units(kMaxWorkbookCellText, u'c');
  const UString cutA = UString(kMaxWorkbookCellText - 1, u'a') + kCutCellMark;
  const UString cutPair = UString(kMaxWorkbookCellText - 2, u'b') + u"😀" + kCutCellMark;
  const UString cutBeforePair = UString(kMaxWorkbookCellText - 2, u'b') + kCutCellMark;
  const UString cutExact = UString(kMaxWorkbookCellText - 1, u'b') + kCutCellMark;
  struct TCase {
    const char* Name;
    UString Text, Comment, WantText, WantComment, WantXlsText, WantXlsComment;
  } cases[] = {
      {"text", longText, u"", cutA, u"", cutA, u""},
      {"comment", u"x", longText, u"x", cutA, u"x", cutA},
      {"surrogate pair at the cut", pairAtTheCut, u"", cutPair, u"", cutBeforePair, u""},
      {"exactly the limit", exact, exact, exact, exact, cutExact, cutExact},
      {"exactly the limit in units", units, units, units, units, units, units},
  };
  for (const char* name : {"log.xlsx", "log.xls"}) {
    const fs::path path = dir_ / name;
    const bool xls = path.extension() == ".xls";
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.Name);
      TSheetCell cell = TextCell(u"x");
      cell.Text = c.Text;
      cell.Comment = c.Comment;
      TSheet sheet;
      sheet.Rows = {{TextCell(u"new")}, {TSheetCell(), cell}};
      WriteWorkbookFile(path, {sheet});
      const std::vector<TSheet> read = ReadWorkbookFile(path);
      const TSheetCell& back = read[0].Cell(1, 1);
      EXPECT_TRUE(back.Text == (xls ? c.WantXlsText : c.WantText));
      EXPECT_TRUE(back.Comment == (xls ? c.WantXlsComment : c.WantComment));
      EXPECT_TRUE(sheet.Rows[1][1].Text == c.Text);
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

namespace {

// What xls_dump.py prints for `sheets`, built from the tables themselves.
std::string ExpectedXlrdDump(const std::vector<TSheet>& sheets) {
  auto hexed = [](const UString& text) {
    std::string out;
    char buffer[3];
    for (unsigned char ch : Utf16ToUtf8(text)) {
      std::snprintf(buffer, sizeof buffer, "%02x", ch);
      out += buffer;
    }
    return out;
  };
  std::string out;
  for (const TSheet& sheet : sheets) {
    out += "S " + hexed(sheet.Name) + "\n";
    std::string notes;
    for (size_t r = 0; r < sheet.Rows.size(); ++r)
      for (size_t c = 0; c < sheet.Rows[r].size(); ++c) {
        const TSheetCell& cell = sheet.Rows[r][c];
        std::string value = "E";
        char number[64];
        if (cell.Kind == TSheetCellKind::Number) {
          std::snprintf(number, sizeof number, "N %.17g", cell.Number);
          value = number;
        } else if (cell.Kind == TSheetCellKind::Boolean) {
          value = std::string("B ") + (cell.Text == u"1" ? "1" : "0");
        } else if (!cell.Text.empty()) {
          value = "T " + hexed(cell.Text);
        }
        char color[8] = "-";
        if (cell.FontColor & 0xFFFFFF)
          std::snprintf(color, sizeof color, "%06X", cell.FontColor & 0xFFFFFF);
        const std::string at = std::to_string(r) + " " + std::to_string(c) + " ";
        if (value != "E" || color[0] != '-') out += "C " + at + value + " " + color + "\n";
        if (!cell.Comment.empty()) notes += "M " + at + hexed(cell.Comment) + "\n";
      }
    out += notes;
  }
  return out;
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TSheetCell Number(double value) {
  TSheetCell cell;
  cell.Kind = TSheetCellKind::Number;
  cell.Number = value;
  return cell;
}

TSheetCell Check(bool checked) {
  TSheetCell cell;
  cell.Kind = TSheetCellKind::Boolean;
  cell.Text = checked ? u"1" : u"0";
  return cell;
}

// A list workbook as the window writes it: four named sheets, paths as comments on column A,
// a red mark, check states, a cell at the length limit and text outside Latin script. Its
// shared strings and its longest comment run past one record; its comments past one cluster of
// drawing shapes.
std::vector<TSheet> ListWorkbook() {
  TSheet list;
  list.Name = u"Process List";
  list.Rows = {{TextCell(u"File/URL"), TextCell(u"Folder/Domain"), TextCell(u"Text Metadata"),
                TextCell(u"Producer Metadata"), TextCell(u"Completed")}};
  for (int i = 0; i < 1200; ++i) {
    const UString n = AsciiToUtf16(std::to_string(i));
    list.Rows.push_back({TextCell((u"doc" + n + u".pdf").c_str(),
                                  (u"/home/u/Dokumente/Über/doc" + n + u".pdf").c_str()),
                         TextCell(u"Dokumente"), TextCell(u"Titel\nJahr"), TextCell(u""),
                         TextCell(u"")});
  }
  list.Rows[3][4] = TextCell(u"No text in column 7", u"", 0xFFFF0000u);
  list.Rows[4][4] = TextCell(u"teal-ish", u"", 0xFF123456u);
  list.Rows[5][0] = TextCell(u"中文标题 текст 😀", u"注释 — line one\r\nline two");
  list.Rows[6][2] = TextCell(UString(kMaxWorkbookCellText, u'ж').c_str());
  list.Rows[7][0].Comment = UString(kMaxWorkbookCellText, u'é');  // one byte a character
  list.Rows[8][0].Comment = UString(20000, u'字');
  TSheet skip;
  skip.Name = u"Blocked Text";
  skip.Rows = {{TextCell(u""), TextCell(u"Domain"), TextCell(u"Blocked Text")},
               {Check(true), TextCell(u"example.org"), TextCell(u"Cookie settings")},
               {Check(false), TextCell(u"example.com"), TextCell(u"Subscribe")}};
  TSheet urls;
  urls.Name = u"Sitemap URLs";
  urls.Rows = {
      {TextCell(u"Sitemap URL"), TextCell(u"Domain")},
      {TextCell(u"sitemap.xml", u"https://example.org/sitemap.xml"), TextCell(u"example.org")}};
  TSheet data;
  data.Name = u"Sitemap Data";
  data.Rows = {{TextCell(u"URL"), TextCell(u"Domain"), TextCell(u"Top Level"),
                TextCell(u"Second Level"), TextCell(u"Third Level")},
               {TextCell(u"a", u"https://example.org/a"), TextCell(u"example.org"), TextCell(u"a"),
                TextCell(u""), TextCell(u"")}};
  return {list, skip, urls, data};
}

}  // namespace

TEST_F(WorkbookFiles, XlsListWorkbookReadsBackAsWritten) {
  std::vector<TSheet> sheets = ListWorkbook();
  TSheet log;
  log.Name = u"Журнал";  // a name outside Latin script
  log.Rows = {{TextCell(u"Character Count"), TextCell(u"Word Count")},
              {Number(1234567), Number(0.5)}};
  sheets.push_back(log);
  const fs::path path = dir_ / "list.xls";
  WriteXlsWorkbook(path, sheets);

  const auto back = ReadWorkbookFile(path);
  ASSERT_EQ(back.size(), sheets.size());
  for (size_t s = 0; s < sheets.size(); ++s) {
    SCOPED_TRACE(Utf16ToUtf8(sheets[s].Name));
    EXPECT_EQ(back[s].Name, sheets[s].Name);
    for (size_t r = 0; r < sheets[s].Rows.size(); ++r)
      for (size_t c = 0; c < sheets[s].Rows[r].size(); ++c) {
        const TSheetCell& want = sheets[s].Rows[r][c];
        const TSheetCell& got = back[s].Cell(static_cast<int>(c), static_cast<int>(r));
        SCOPED_TRACE(CellName(static_cast<int>(c), static_cast<int>(r)));
        if (want.Kind == TSheetCellKind::Number) EXPECT_EQ(got.Number, want.Number);
        else EXPECT_EQ(got.Text, want.Text);
        EXPECT_EQ(got.Comment, want.Comment);
        EXPECT_EQ(got.FontColor, want.FontColor);
      }
  }

  // The same file through an independent reader.
  // The Debian package installs into the system's Python, which another python3 on the path
  // may not see.
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"})
    if (python.empty() &&
        std::system((std::string(candidate) + " -c 'import xlrd' 2>/dev/null").c_str()) == 0)
      python = candidate;
  if (python.empty())
    GTEST_SKIP() << "python3-xlrd is not installed; the file was not checked by another reader";
  const std::string dump =
      CommandOutput(python + " '" + std::string(QUORLIN_SOURCE_DIR) +
                    "/tests/workspace/workbook/xls_dump.py' '" + path.string() + "' 2>&1");
  EXPECT_EQ(dump, ExpectedXlrdDump(sheets));
}

TEST_F(WorkbookFiles, XlsPastItsLimitsIsRefusedAndNothingWritten) {
  const fs::path path = dir_ / "list.xls";
  struct TCase {
    const char* Name;
    TSheet Sheet;
    const char* Message;
  };
  TSheet tall;
  tall.Name = u"Process List";
  tall.Rows.resize(65537);
  tall.Rows.back() = {TextCell(u"last")};
  TSheet wide;
  wide.Rows = {std::vector<TSheetCell>(257)};
  wide.Rows[0][256] = TextCell(u"IW1");
  TSheet badName;
  badName.Name = u"a/b";
  const TCase cases[] = {
      {"rows", tall, "65537 rows, and an .xls workbook holds at most 65536 rows a sheet"},
      {"columns", wide, "more than 256 columns"},
      {"sheet name", badName, "is not a sheet name"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      WriteXlsWorkbook(path, {c.Sheet});
      ADD_FAILURE() << "written";
    } catch (const EHtOfficeException& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(dir_));
  }
  // 65,536 rows fit.
  tall.Rows.pop_back();
  tall.Rows.back() = {TextCell(u"last")};
  WriteXlsWorkbook(path, {tall});
  EXPECT_EQ(ReadWorkbookFile(path)[0].Cell(0, 65535).Text, u"last");
}

// The compound file alone: a stream long enough to need DIFAT sectors and small streams in the
// mini stream read back byte for byte through the project's own compound-file reader.
TEST(CompoundFileWriter, LargeAndSmallStreamsReadBack) {
  std::string large(8 << 20, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
  const std::vector<TCompoundStream> streams = {{u"Workbook", large},
                                                {u"small", "abc"},
                                                {u"exactly64", std::string(64, 'x')},
                                                {u"cutoff", std::string(4096, 'y')},
                                                {u"empty", ""}};
  const std::string file = CompoundFileBytes(streams);
  const uint32_t fatSectors = static_cast<uint8_t>(file[44]) | static_cast<uint8_t>(file[45]) << 8;
  EXPECT_GT(fatSectors, 109u);  // so the DIFAT goes past the header
  TMemoryViewStream memory(file.data(), file.size());
  TCDFContainer container(memory);
  for (const TCompoundStream& s : streams) {
    SCOPED_TRACE(Utf16ToUtf8(s.Name));
    const int index = container.IndexOf(s.Name);
    ASSERT_GE(index, 0);
    const auto stream = container.StreamByIndex(index);
    const auto bytes = stream->Bytes();
    // Compared whole but not printed: the large stream is megabytes long.
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == s.Bytes);
  }
  EXPECT_THROW(CompoundFileBytes({{u"a", ""}, {u"A", ""}}), EHtOfficeException);
}

}  // namespace workbook_writer_test
