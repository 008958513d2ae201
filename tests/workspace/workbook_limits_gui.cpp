// Workbooks whose rows name one long shared string many times, imported as a list or found as a
// corpus log: past what a file of their size may expand to they are refused with a message, in
// bounded memory; within it the grids keep the string shared, and choosing the next row, saving
// the list and writing the log copy none of it. Addresses past the length browsers take are
// left out of an import and the intake, with a message.
#include <QFile>
#include <fstream>

#include "GuiTestSupport.h"
#include "corpus/ListRules.h"
#include "platform/ZipPackage.h"
#include "workspace/workbook/WorkbookWriter.h"

namespace workbook_limits_gui {

namespace {

const std::vector<std::string> kListHeader = {"File/URL", "Folder/Domain", "Text Metadata",
                                              "Producer Metadata", "Completed"};
const std::vector<std::string> kLogHeader = {
    "File/URL",   "Redirect",      "Folder/Domain",     "Category",
    "Outfile",    "Text Metadata", "Producer Metadata", "Character Count",
    "Word Count", "Load Time",     "Save Time",         "Full Path"};

// One sheet: `header` in its first row, then `rows` rows whose first cell names shared string 0,
// `value`.
void WriteFanOutWorkbook(const QString& path, const std::vector<std::string>& header, int rows,
                         const std::string& value) {
  std::string strings = "<sst><si><t>" + value + "</t></si>";
  std::string sheet = "<worksheet><sheetData><row r=\"1\">";
  for (size_t c = 0; c < header.size(); ++c) {
    strings += "<si><t>" + header[c] + "</t></si>";
    sheet +=
        "<c r=\"" + CellName(int(c), 0) + "\" t=\"s\"><v>" + std::to_string(c + 1) + "</v></c>";
  }
  sheet += "</row>";
  sheet.reserve(sheet.size() + size_t(rows) * 48);
  for (int r = 2; r <= rows + 1; ++r)
    sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
             "\" t=\"s\"><v>0</v></c></row>";
  sheet += "</sheetData></worksheet>";
  auto zip = TZipWriter::ToMemory();
  const std::string workbook =
      "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
      "</workbook>";
  const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
      "</Relationships>";
  strings += "</sst>";
  for (const auto& [name, text] :
       {std::pair<const char16_t*, const std::string*>{u"xl/workbook.xml", &workbook},
        {u"xl/_rels/workbook.xml.rels", &rels},
        {u"xl/sharedStrings.xml", &strings},
        {u"xl/sheet1.xml", &sheet}})
    zip->Add(name, std::vector<uint8_t>(text->begin(), text->end()), TZipCompression::Deflated);
  const std::vector<uint8_t> bytes = zip->Close();
  std::ofstream(path.toStdString(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The process's peak resident memory since the last reset, in bytes; the reset starts a new peak.
int64_t PeakMemory(bool reset) {
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

// A long text that is no address, of the most characters a workbook cell holds.
std::string LongValue() { return "/data/" + std::string(kMaxWorkbookCellText - 6, 'x'); }

}  // namespace

class WorkbookLimitsGui : public WorkspaceGui {};

TEST_F(WorkbookLimitsGui, FanOutWorkbooksAreRefusedOrKeptSharedWithinBoundedMemory) {
  constexpr int64_t kGigabyte = int64_t{1} << 30;
  const struct {
    const char* Name;
    bool Log;
    int Rows;
    bool Refused;
  } cases[] = {
      {"list of 800,000 rows", false, 800000, true},
      {"log of 800,000 rows", true, 800000, true},
      {"list within the bound", false, 1500, false},
      {"log within the bound", true, 1500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = MakeForm();
    form->ListRowLoader = [](int) {};
    form->resetgrid(1);
    form->resetgrid(2);
    const QString corpus = QDir(Documents()).filePath(QStringLiteral("Quorlin/fan"));
    QDir().mkpath(corpus);
    const QString path =
        c.Log ? QDir(corpus).filePath("QuorlinLog.xlsx") : QDir(Documents()).filePath("list.xlsx");
    WriteFanOutWorkbook(path, c.Log ? kLogHeader : kListHeader, c.Rows, LongValue());
    Shown().Messages.clear();
    const int64_t before = PeakMemory(true);
    if (c.Log) {
      form->MainFolderEdit1->setText(QFileInfo(corpus).path());
      form->LoadCorpusLog(QStringLiteral("fan"));
    } else {
      form->OpenDialog1.InitialDir = Documents();
      Shown().OpenNames.push_back(path);
      form->Action2Execute(nullptr);
    }
    const TGridModel& grid = (c.Log ? form->TMSFNCGrid2 : form->TMSFNCGrid1)->Model();
    if (c.Refused) {
      ASSERT_EQ(Shown().Messages.size(), 1u);
      EXPECT_TRUE(Shown().Messages[0].Text.contains("The workbook is refused"))
          << Shown().Messages[0].Text.toStdString();
      EXPECT_EQ(grid.RowCount(), 1);
      // A refused log is kept aside, never replaced by the next save.
      if (c.Log) {
        EXPECT_FALSE(QFileInfo::exists(path));
      }
    } else {
      EXPECT_TRUE(Shown().Messages.empty());
      ASSERT_EQ(grid.RowCount(), c.Rows + 1);
      if (c.Log) {
        form->savequorlinlog(corpus);
      } else {
        form->FileOpenTimerTimer();
        EXPECT_NE(form->ListRowInProgress(), 0u);
        Shown().SaveNames.push_back(QDir(Documents()).filePath("saved.xlsx"));
        form->Action4Execute(nullptr);
        EXPECT_TRUE(QFileInfo::exists(QDir(Documents()).filePath("saved.xlsx")));
      }
      EXPECT_TRUE(Shown().Messages.empty());
    }
    const int64_t grown = PeakMemory(false) - before;
    // Copies of the shared string would take 64 KB a row: the within-bound rows alone 98 MB.
    EXPECT_LT(grown, c.Refused ? kGigabyte : 64ll << 20) << grown;
  }
}

// An address past the length browsers take is left out where it enters: the intake of queued
// entries and a list workbook's rows, with a message saying how many.
TEST_F(WorkbookLimitsGui, OverlongAddressesAreLeftOutOfTheList) {
  const QString longUrl = "https://example.org/" + QString(int(kMaxWebAddressLength), 'a');
  const QString ok = "https://example.org/short";
  auto form = MakeForm();
  form->resetgrid(1);
  form->listoffilestoprocess = {longUrl, ok};
  form->addtolistjob = alAddQueuedFiles;
  form->AddtolistTimer->SetEnabled(true);
  Pump(150);
  TGridModel& list = form->TMSFNCGrid1->Model();
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.Comment(0, 1), ok);
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_TRUE(Shown().Messages[0].Text.startsWith("1 address(es) were not added"));

  TSheet sheet;
  auto cell = [](const QString& text) {
    TSheetCell c;
    c.Kind = TSheetCellKind::Text;
    c.Text = text.toStdU16String();
    return c;
  };
  sheet.Rows = {{cell("File/URL"), cell("Folder/Domain"), cell(""), cell(""), cell("Completed")},
                {cell("short"), cell("example.org")},
                {cell("long"), cell("example.org")}};
  sheet.Rows[1][0].Comment = ok.toStdU16String();
  sheet.Rows[2][0].Comment = longUrl.toStdU16String();
  const QString path = QDir(Documents()).filePath("addresses.xlsx");
  QDir().mkpath(Documents());
  WriteXlsxWorkbook(std::filesystem::path(path.toStdU16String()), {sheet});
  form->resetgrid(1);
  Shown().Messages.clear();
  ASSERT_TRUE(form->tryimportsheetdata(path, false));
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.Comment(0, 1), ok);
  ASSERT_EQ(Shown().Messages.size(), 1u);
  EXPECT_TRUE(Shown().Messages[0].Text.startsWith("1 row(s) were left out"));
}

}  // namespace workbook_limits_gui
