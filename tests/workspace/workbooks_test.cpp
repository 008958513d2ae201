// The grids and their workbooks without a window: a list workbook and a log workbook come back
// unchanged, each sheet lands in the grid its header names with the clear-or-add question, and
// bibliographic exports made by other programs become list rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <deque>

#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "workspace/Workbooks.h"
#include "workspace/workbook/WorkbookWriter.h"

namespace workbooks_test {

namespace {

// The header row of grid g is entry g - 1. The second entry holds the log's twelve columns, and
// the count test below also uses it as a log sheet's header.
const std::vector<std::vector<const char*>> kHeaders = {
    {"File/URL", "Folder/Domain", "Text Metadata", "Producer Metadata", "Completed"},
    {"File/URL", "Redirect", "Folder/Domain", "Category", "Outfile", "Text Metadata",
     "Producer Metadata", "Character Count", "Word Count", "Load Time", "Save Time", "Full Path"},
    {"URL", "Domain", "Top Level", "Second Level", "Third Level"},
    {"", "Domain", "Blocked Text"},
    {"Sitemap URL", "Domain"}};

// Five grids with the window's header rows, a reset that writes them and scripted answers.
struct TGridsUnderTest {
  // Grids are numbered 1 to 5, so entry 0 is never used and a grid number indexes the array
  // directly.
  TGridModel Models[6];
  TWorkbookGrids Grids;
  std::vector<QString> Questions;
  // Confirm takes these from the front. Once the queue is empty, every further question is
  // answered No.
  std::deque<bool> Answers;

  // textColumns is passed on as Grids.TextColumns. In the bibliographic test, true puts a row's
  // abstract into its comment in place of the DOI link.
  explicit TGridsUnderTest(bool textColumns = false) {
    for (int g = 1; g <= 5; ++g) Grids.Grid[static_cast<size_t>(g)] = &Models[g];
    // Both callbacks capture this, so the object must stay where it was built: a copy would still
    // call back into the original.
    Grids.ResetGrid = [this](int g) { Reset(g); };
    Grids.Confirm = [this](const QString& q) {
      Questions.push_back(q);
      // An empty queue gives false, which the import reads as No, that is, add after the grid's
      // own rows.
      const bool a = !Answers.empty() && Answers.front();
      if (!Answers.empty()) Answers.pop_front();
      return a;
    };
    Grids.TextColumns = textColumns;
    for (int g = 1; g <= 5; ++g) Reset(g);
  }
  void Reset(int g) {
    TGridModel& m = Models[g];
    const auto& h = kHeaders[static_cast<size_t>(g - 1)];
    // The row count drops to 0 before resizing, so a reset after rows were added leaves only the
    // freshly written header row.
    m.SetRowCount(0);
    m.SetColumnCount(static_cast<int>(h.size()));
    m.SetRowCount(1);
    // Only the grid numbered grSkipList gets a check column, at 0; -1 gives the others none. The
    // round trip compares check states through it.
    m.SetCheckColumn(g == grSkipList ? 0 : -1);
    for (size_t c = 0; c < h.size(); ++c)
      m.SetText(static_cast<int>(c), 0, QString::fromLatin1(h[c]));
  }
  int AddRow(int g, std::initializer_list<const char*> texts, const QString& comment = {}) {
    TGridModel& m = Models[g];
    // The new row follows any rows already there. Texts fill columns from 0 on, and the comment is
    // always written to column 0, even when empty.
    const int row = m.AddRow();
    int c = 0;
    for (const char* t : texts) m.SetText(c++, row, QString::fromUtf8(t));
    m.SetComment(0, row, comment);
    return row;
  }
  // Every sheet of the file through the import buffer; the routes taken.
  std::vector<TSheetRoute> Import(const QString& path, bool log) {
    std::vector<TSheetRoute> routes;
    // One buffer is reused for every sheet of the file.
    TGridModel buffer;
    for (const TSheet& sheet : ReadWorkbookFile(path.toStdString())) {
      SheetToGrid(sheet, buffer);
      // One route is recorded per sheet, in the file's sheet order, so tests can compare the whole
      // sequence.
      routes.push_back(TryCopyImportedData(buffer, log, Grids));
    }
    return routes;
  }
};

// Cells are compared on text, comment, font colour and check state, header row included. A failed
// ASSERT returns from this helper only, not from the calling test.
void ExpectSameGrid(const TGridModel& a, const TGridModel& b) {
  ASSERT_EQ(a.RowCount(), b.RowCount());
  ASSERT_EQ(a.ColumnCount(), b.ColumnCount());
  for (int r = 0; r < a.RowCount(); ++r)
    for (int c = 0; c < a.ColumnCount(); ++c) {
      SCOPED_TRACE(testing::Message() << "cell " << c << "," << r);
      EXPECT_EQ(a.Text(c, r), b.Text(c, r));
      EXPECT_EQ(a.Comment(c, r), b.Comment(c, r));
      EXPECT_EQ(a.FontColor(c, r), b.FontColor(c, r));
      EXPECT_EQ(a.Checked(c, r), b.Checked(c, r));
    }
}

}  // namespace

TEST(Workbooks, ListWorkbookRoundTripKeepsRowStatesCommentsAndChecks) {
  QTemporaryDir dir;
  TGridsUnderTest saved;
  // Rows in every state: completed (no colour), started (gold), skipped (dark red), and a row
  // marked as having no text (red).
  const uint32_t states[] = {0, 0xFFFFD700u, 0xFF8B0000u, kMissingTextColor};
  // n numbers the comment paths, so the four rows carry report0.pdf to report3.pdf and a mix-up
  // between rows shows.
  int n = 0;
  for (uint32_t color : states) {
    const int row =
        saved.AddRow(grList, {"…/report.pdf", "Reports", "Title\nline 2", "Producer", "Done"},
                     QStringLiteral("/home/user/Documents/Ünïcode folder/report%1.pdf").arg(n++));
    // The state colour sits on column 4, the Completed cell.
    saved.Models[grList].SetFontColor(4, row, color);
  }
  // A comment with a query string, an ampersand and quotes checks that such characters survive
  // writing and reading.
  saved.AddRow(grList, {"example.org/page", "example.org"}, "https://example.org/page?a=1&b=\"2\"");
  for (bool checked : {true, false, true}) {
    const int row =
        saved.AddRow(grSkipList, {"", "example.org", checked ? "Cookie banner" : "Subscribe"});
    saved.Models[grSkipList].SetChecked(0, row, checked);
  }
  saved.AddRow(grSitemapUrls, {"https://example.org/sitemap.xml", "example.org"},
               "https://example.org/sitemap.xml");
  saved.AddRow(grSitemapData, {"example.org/a/b", "example.org", "a", "b", ""},
               "https://example.org/a/b");
  const QString path = QDir(dir.path()).filePath("list.xlsx");
  // The log grid is not written, so the workbook holds the four other grids as four sheets.
  WriteXlsxWorkbook(path.toStdString(), ListWorkbookSheets(saved.Grids));

  const auto sheets = ReadWorkbookFile(path.toStdString());
  ASSERT_EQ(sheets.size(), 4u);
  const char16_t* names[] = {u"Process List", u"Blocked Text", u"Sitemap URLs", u"Sitemap Data"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sheets[i].Name, names[i]);

  // Into empty grids: nothing asked, everything back as it was.
  TGridsUnderTest loaded;
  const auto routes = loaded.Import(path, false);
  EXPECT_EQ(routes, (std::vector<TSheetRoute>{TSheetRoute::List, TSheetRoute::SkipList,
                                              TSheetRoute::SitemapUrls, TSheetRoute::SitemapData}));
  EXPECT_TRUE(loaded.Questions.empty());
  // All five grids are compared. The log grid stays at its header row on both sides.
  for (int g = 1; g <= 5; ++g) {
    SCOPED_TRACE(g);
    ExpectSameGrid(loaded.Models[g], saved.Models[g]);
  }

  // Into filled grids: one question per target; Yes replaces, No adds after the own rows.
  loaded.Answers = {true, false, true, false};
  // Answers follow the route order: list Yes, skip list No, sitemap URLs Yes, sitemap data No.
  loaded.Import(path, false);
  EXPECT_EQ(loaded.Questions,
            (std::vector<QString>{
                "Do you want to clear the current list? (Choose No to add).",
                "Do you want to clear the current web page block list? (Choose No to add).",
                "Do you want to clear the current sitemap lists? (Choose No to add).",
                "Do you want to clear the current sitemaps? (Choose No to add)."}));
  // Yes clears first, so the count equals the saved one: a header plus five rows.
  EXPECT_EQ(loaded.Models[grList].RowCount(), saved.Models[grList].RowCount());
  // No appends only the imported data rows. The header plus three own rows makes 4, three more are
  // added, and 7 = 2 × 4 - 1.
  EXPECT_EQ(loaded.Models[grSkipList].RowCount(), 2 * saved.Models[grSkipList].RowCount() - 1);
  EXPECT_EQ(loaded.Models[grSitemapUrls].RowCount(), saved.Models[grSitemapUrls].RowCount());
  // Sitemap data: the header and one row make 2, one row is added, giving 3 = 2 × 2 - 1.
  EXPECT_EQ(loaded.Models[grSitemapData].RowCount(),
            2 * saved.Models[grSitemapData].RowCount() - 1);
}

TEST(Workbooks, LogWorkbookRoundTripAndRouting) {
  QTemporaryDir dir;
  TGridsUnderTest saved;
  // A CRLF inside a cell must come back unchanged, so the cell is not split into lines.
  saved.AddRow(grLog,
               {"/data/a.pdf", "", "data", "Novels", "Novels/a_1.txt", "Meta\r\ndata", "", "12345",
                "2048", "16:01:02", "16:01:03", "/home/u/Documents/Quorlin/C/Novels/a_1.txt"},
               "");
  saved.AddRow(grLog, {"https://example.org/b", "https://example.org/c", "example.org", "Web",
                       "Web/b_1.txt", "", "Producer", "7", "1", "", "", "/x/Web/b_1.txt"});
  const QString path = QDir(dir.path()).filePath("QuorlinLog.xlsx");
  WriteXlsxWorkbook(path.toStdString(), LogWorkbookSheets(saved.Models[grLog]));

  const auto sheets = ReadWorkbookFile(path.toStdString());
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Name, u"Sheet1");
  // In the first data row, Character Count and Word Count (columns 7 and 8) are written as
  // numbers. Redirect and Producer Metadata (1 and 6) are blank there and stay empty cells; the
  // rest are text.
  for (int c = 0; c < 12; ++c)
    EXPECT_EQ(sheets[0].Cell(c, 1).Kind, c == 7 || c == 8   ? TSheetCellKind::Number
                                         : c == 1 || c == 6 ? TSheetCellKind::Empty
                                                            : TSheetCellKind::Text)
        << c;

  // Read as a log it fills the log grid; opened as a list it is not taken.
  TGridsUnderTest loaded;
  EXPECT_EQ(loaded.Import(path, true), std::vector<TSheetRoute>{TSheetRoute::Log});
  ExpectSameGrid(loaded.Models[grLog], saved.Models[grLog]);
  TGridsUnderTest asList;
  // As a list import the log header matches nothing, so the list grid keeps just its header row.
  EXPECT_EQ(asList.Import(path, false), std::vector<TSheetRoute>{TSheetRoute::NotTaken});
  EXPECT_EQ(asList.Models[grList].RowCount(), 1);
}

TEST(Workbooks, SheetsWithoutRowsOrKnownHeadersAreNotTaken) {
  struct TCase {
    std::vector<std::vector<const char*>> Rows;
    bool Log;
  };
  // A header with no data rows, an unknown header and a sheet with no rows at all are each refused
  // for the mode given.
  const TCase cases[] = {
      {{{"File/URL", "Folder/Domain", "Text Metadata", "Producer Metadata", "Completed"}}, false},
      {{{"File/URL", "Redirect"}}, true},
      {{{"name", "value"}, {"a", "b"}}, false},
      {{{"UT", "TI"}, {"WOS:1", "x"}}, false},  // no link and no abstract column
      {{{"UT", "AB"}, {"WOS:1", "x"}}, false},  // abstract column not looked for
      {{}, false},
  };
  for (const TCase& c : cases) {
    TGridsUnderTest grids;
    TGridModel buffer;
    TSheet sheet;
    for (const auto& row : c.Rows) {
      sheet.Rows.emplace_back();
      for (const char* text : row) {
        TSheetCell cell;
        cell.Kind = TSheetCellKind::Text;
        cell.Text = Utf8ToUtf16(text);
        sheet.Rows.back().push_back(cell);
      }
    }
    SheetToGrid(sheet, buffer);
    // Nothing was taken, so no clear-or-add question was asked either.
    EXPECT_EQ(TryCopyImportedData(buffer, c.Log, grids.Grids), TSheetRoute::NotTaken);
    EXPECT_TRUE(grids.Questions.empty());
  }
}

// Exports made by other programs (tests/fixtures/workbooks/make_bibliographic.py).
TEST(Workbooks, BibliographicExportsBecomeListRows) {
  // The expected abstract of the first record: one sentence repeated 60 times, ending in "end
  // one".
  const QString long1 =
      QString::fromUtf8(
          "Corpus building from heterogeneous sources is studied with respect to encoding, layout and "
          "noise. ")
          .repeated(60) +
      "end one";
  // The same records are read from both the newer and the older workbook format, each with and
  // without text columns.
  for (const char* file : {"bibliographic.xlsx", "bibliographic.xls"}) {
    for (bool textColumns : {false, true}) {
      SCOPED_TRACE(testing::Message() << file << " text columns " << textColumns);
      TGridsUnderTest grids(textColumns);
      const auto routes = grids.Import(
          QStringLiteral(QUORLIN_FIXTURES "/workbooks/") + QString::fromLatin1(file), false);
      EXPECT_EQ(routes, std::vector<TSheetRoute>{TSheetRoute::Bibliographic});
      const TGridModel& list = grids.Models[grList];
      // A header row plus three records.
      ASSERT_EQ(list.RowCount(), 4);
      EXPECT_EQ(list.Text(0, 1), "WOS:000000000000001");
      EXPECT_EQ(list.Text(1, 1), "Journal of Corpora");
      EXPECT_EQ(list.Text(2, 1), QString::fromUtf8("Ünïcode corpora at scale\n2021"));
      EXPECT_EQ(list.Text(3, 1), QString::fromUtf8("Müller, Jürgen; 山田, 太郎"));
      // The title is joined to an empty year, which leaves a trailing newline.
      EXPECT_EQ(list.Text(2, 3), "Third, no year\n");  // title and an empty year
      // Without text columns, column 0's comment is the DOI link rewritten to https. With them, it
      // is the abstract, and a record without one gets a message in column 4 in the missing-text
      // colour.
      if (!textColumns) {
        EXPECT_EQ(list.Comment(0, 1), "https://dx.doi.org/10.1000/abc.1");
        EXPECT_EQ(list.Comment(0, 2), "https://dx.doi.org/10.1000/xyz.2");
        EXPECT_EQ(list.Text(4, 2), "");
      } else {
        EXPECT_EQ(list.Comment(0, 1), long1);
        EXPECT_EQ(list.Comment(0, 2), "");
        EXPECT_EQ(list.Text(4, 2), "No text in column 7");
        EXPECT_EQ(list.FontColor(4, 2), kMissingTextColor);
        EXPECT_EQ(list.Comment(0, 3), "Short abstract.");
      }
    }
  }
}

// A bibliographic export whose rows all name one long string: a row's title joined with its year
// and a mended DOI link are new texts for each row, charged to the workbook's text cap, and past
// it the sheet is refused before the list changes. A title taken alone, and a link the mending
// leaves as it was, stay the one shared string and are not charged again.
TEST(Workbooks, TextsABibliographicImportMakesForEachRowAreCharged) {
  // 60,000 title characters; the link is 21 prefix characters plus 8,000, so 8,021.
  const UString longTitle(60000, u't'), longLink = u"https://doi.org/10.1/" + UString(8000, u'x');
  // The http form is one that FixDoiLink rewrites to https, so mending makes a new string for each
  // row.
  const UString oldLink = u"http://doi.org/10.1/" + UString(8000, u'x');
  auto text = [](const UString& value) {
    TSheetCell cell;
    cell.Kind = TSheetCellKind::Text;
    // The text is held through a shared pointer, so each copy of one cell value below names the
    // same string.
    cell.Text = TCellText(std::make_shared<const UString>(value));
    return cell;
  };
  const struct {
    const char* Name;
    int Rows;
    UString Title;
    bool Year;
    UString Link;
    bool Refused;
  } cases[] = {
      {"a long title with its year in 1,200 rows", 1200, longTitle, true, longLink, true},
      {"a long title with its year in 100 rows", 100, longTitle, true, longLink, false},
      {"a long title alone in 1,200 rows", 1200, longTitle, false, longLink, false},
      {"a long link mended in 9,000 rows", 9000, u"T", false, oldLink, true},
      {"a long link as it is in 9,000 rows", 9000, u"T", false, longLink, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every row names the one title, year and link of the sheet.
    const TSheetCell title = text(c.Title), year = text(u"2021"), link = text(c.Link);
    TSheet sheet;
    // PY makes the third column a year, which gets joined to the title; SO leaves the title alone.
    // DL is the link column.
    sheet.Rows.push_back({text(u"UT"), text(u"TI"), text(c.Year ? u"PY" : u"SO"), text(u"DL")});
    for (int r = 1; r <= c.Rows; ++r)
      sheet.Rows.push_back({text(u"WOS:" + IntToStrU(r)), title, year, link});
    TGridModel buffer;
    SheetToGrid(sheet, buffer);
    TGridsUnderTest grids;
    const TGridModel& list = grids.Models[grList];
    // A refusal leaves TryCopyImportedData as an EHtOfficeException. Traced: 1,200 rows × 60,005
    // characters is about 72 million and is refused, while 100 rows, about 6 million, pass. The
    // 9,000 mended links of 8,021 characters, about 72 million, are refused too.
    try {
      EXPECT_EQ(TryCopyImportedData(buffer, false, grids.Grids), TSheetRoute::Bibliographic);
      EXPECT_FALSE(c.Refused);
      ASSERT_EQ(list.RowCount(), c.Rows + 1);
      const QString title = QString::fromStdU16String(c.Title);
      EXPECT_EQ(list.Text(2, c.Rows), c.Year ? title + "\n2021" : title);
      // Whether mended or already in https form, the link read back is longLink.
      EXPECT_EQ(list.Comment(0, c.Rows), QString::fromStdU16String(longLink));
    } catch (const EHtOfficeException& e) {
      EXPECT_TRUE(c.Refused);
      EXPECT_STREQ(e.what(), "The workbook holds too much text");
      EXPECT_EQ(list.RowCount(), 1);
    }
  }

  // What a workbook's sheets hold: a string its cells share once, each cell's own text and note.
  TSheet sheet;
  // The two cells are built by separate make_shared calls, so they are two strings. The third cell
  // copies the first and shares its string.
  sheet.Rows = {{text(longTitle), text(longTitle)}};
  sheet.Rows[0].push_back(sheet.Rows[0][0]);
  sheet.Rows[0][1].Comment = u"note";
  // Per sheet, the two distinct strings count once each plus the four-character note: 2 × 60,000 +
  // 4 = 120,004. Each copy of the sheet is counted on its own, giving 240,008.
  EXPECT_EQ(SheetText({sheet, sheet}), 2 * (2 * longTitle.size() + 4));
}

TEST(Workbooks, DoiLinks) {
  // The https form is produced; a link inside quotes is taken out of its surrounding text; an
  // unmatched leading quote is dropped; empty stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"http://dx.doi.org/10.1/x", "https://dx.doi.org/10.1/x"},
      {"https://doi.org/10.1/y", "https://doi.org/10.1/y"},
      {"see \"http://a/b\" here", "https://a/b"},
      {"\"http://a/b", "https://a/b"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FixDoiLink(in), out) << in;
}

TEST(Workbooks, LogCountsAreReadOnlyWhenTheyAreWholeNumbersInRange) {
  // Column 7 is Character Count. "1,234.6" loses its separator and rounds up to 1235, and spaces
  // inside a count are removed.
  const std::pair<const char*, const char*> cases[] = {
      {"1,234.6", "1235"},
      {" 2 048 ", "2048"},
      {"-7", "-7"},
      // Not a count a log could hold: kept as text, read and written alike.
      {"inf", "inf"},
      {"nan", "nan"},
      {"1e30", "1e30"},
      {"12 words", "12 words"}};
  TSheet sheet;
  sheet.Rows.emplace_back();
  // Only the header texts are set; each cell's Kind is left at its default.
  for (const char* header : kHeaders[1]) {
    sheet.Rows[0].emplace_back();
    sheet.Rows[0].back().Text = QString::fromLatin1(header).toStdU16String();
  }
  for (const auto& [count, read] : cases) {
    // Each case row has twelve default cells, with only column 7 filled.
    sheet.Rows.emplace_back(12);
    sheet.Rows.back()[7].Text = QString::fromLatin1(count).toStdU16String();
  }
  TGridModel buffer;
  SheetToGrid(sheet, buffer);
  TGridsUnderTest grids;
  ASSERT_EQ(TryCopyImportedData(buffer, true, grids.Grids), TSheetRoute::Log);
  const TSheet written = LogWorkbookSheets(grids.Models[grLog])[0];
  int row = 1;
  for (const auto& [count, read] : cases) {
    SCOPED_TRACE(count);
    EXPECT_EQ(grids.Models[grLog].Text(7, row), QString::fromLatin1(read));
    // toLongLong gives 0 for "inf", "nan", "1e30" and "12 words", so those are expected as text.
    // The nonzero values, -7 included, are expected as numbers.
    const bool number = QString::fromLatin1(read).toLongLong() != 0;
    EXPECT_EQ(written.Cell(7, row).Kind, number ? TSheetCellKind::Number : TSheetCellKind::Text);
    ++row;
  }
}

}  // namespace workbooks_test
