// RTF files that name one long piece of formatting thousands of times (a font name, a list of tab
// stops, a row's cell styles), that hide text behind \htmlrtf, or nest their groups past what the
// reader follows: each loads through item loading in a moment and within modest memory, with its
// text, and says what it passed over. The files are written by
// tests/fixtures/rtf/repetition/make-cases.py.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/ReaderWalks.h"
#include "officebin/rtf/RTFDocument.h"
#include "officebin/rtf/RTFTable.h"
#include "platform/HtDocument.h"
#include "readers/DocumentReaders.h"
#include "tests/TimeAllowance.h"

namespace rtf_repetition_test {

namespace {

namespace fs = std::filesystem;

fs::path Fixture(const char* name) { return fs::path(QUORLIN_FIXTURES) / "rtf/repetition" / name; }

// The peak of the process's resident memory since the last ResetPeakMemory, in bytes (0 when
// the system does not say).
int64_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::vector<UString> TextLines(const TWalkLines& lines) {
  std::vector<UString> text;
  for (const UString& line : lines)
    if (!line.empty()) text.push_back(line);
  return text;
}

std::vector<UString> Repeated(size_t count, const std::function<UString(size_t)>& line) {
  std::vector<UString> lines;
  for (size_t k = 0; k < count; ++k) lines.push_back(line(k));
  return lines;
}

std::vector<UString> Join(std::vector<UString> a, const std::vector<UString>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RTFRepetition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }
};

}  // namespace

TEST_F(RTFRepetition, EachFileLoadsQuicklyWithItsText) {
  struct TCase {
    const char* File;
    std::vector<UString> Lines;
    UStringView Notice;
  };
  UString words = u"before  after";
  for (int k = 0; k < 200; ++k) words += u" word" + IntToStrU(k);
  const TCase cases[] = {
      {"font-name-in-runs.rtf",
       Join(Repeated(140, [](size_t) { return UString(100, u'r'); }), {u"end"}),
       {}},
      {"font-name-in-paragraphs.rtf", {u"first", u"last"}, {}},
      {"tab-stops-in-paragraphs.rtf", {u"first", u"last"}, {}},
      {"inherited-row-cells.rtf",
       Join(Repeated(801, [](size_t k) { return u"r" + IntToStrU(static_cast<int64_t>(k)); }),
            {u"end"}),
       {}},
      {"lone-htmlrtf.rtf", {words, u"last"}, {}},
      {"deep-groups.rtf", {u"outer  after"}, kGroupsTooDeepNotice},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    ResetPeakMemory();
    [[maybe_unused]] const int64_t before = PeakMemory();
    const auto start = std::chrono::steady_clock::now();
    const TLoadResult result = LoadItemFile(Fixture(c.File), {});
    EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(2));
#ifndef QUORLIN_TESTS_SANITIZED
    EXPECT_LT(PeakMemory() - before, int64_t{300} << 20);
#endif
    ASSERT_TRUE(result.Ok) << Utf16ToUtf8(result.Message);
    EXPECT_EQ(result.Notice, c.Notice);
    EXPECT_EQ(TextLines(result.Lines), c.Lines);
  }
}

TEST_F(RTFRepetition, LongFontNamesAndTabStopListsAreCut) {
  auto load = [](const std::string& body) {
    TRTFDocument document;
    const std::string file = "{\\rtf1\\ansi " + body + "}";
    document.LoadFromBytes(std::vector<uint8_t>(file.begin(), file.end()));
    return document.TakeHTMLWithStyle();
  };
  const std::string name(300, 'n');
  const UString font = load("{\\fonttbl{\\f1 " + name + ";}}\\f1 x");
  EXPECT_NE(font.find(u"font-family:'" + UString(255, u'n') + u"'"), UString::npos);
  EXPECT_EQ(font.find(UString(256, u'n')), UString::npos);

  std::string stops;
  UString kept = u"tab-stops:";
  for (int k = 1; k <= 70; ++k) {
    stops += "\\tx" + std::to_string(15 * k);
    if (k <= 64) kept += u" " + IntToStrU(k) + u"px";
  }
  const UString html = load(stops + " x\\par");
  EXPECT_NE(html.find(kept + u";"), UString::npos) << Utf16ToUtf8(html);
}

// A row definition of many cells taken over by many rows: the rows share it, so the walk holds
// memory in proportion to the file, not to its rows times their cells. (Its markup, a cell for
// each of the 800,000, runs to the floor of the output budget whatever the file's size: only the
// walk is read here.)
TEST_F(RTFRepetition, RowsTakingOverADefinitionShareIt) {
  std::string file = "{\\rtf1\\ansi \\trowd";
  for (int k = 1; k <= 1000; ++k)
    file += "\\clwWidth50\\clftsWidth3\\cellx" + std::to_string(100 * k);
  file += "\\intbl a\\cell\\row ";
  for (int k = 0; k < 800; ++k) file += "\\intbl r\\cell\\row ";
  file += "\\pard end}";
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  TRTFDocument document;
  TWalkTree tree;
  document.WalkInput = &tree;
  const auto start = std::chrono::steady_clock::now();
  document.LoadFromBytes(bytes);
  document.WriteWalkInput(tree);
  EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(2));
  EXPECT_LT(document.WorkMeter().PeakBytes(), static_cast<int64_t>(64 * bytes.size()));
  EXPECT_FALSE(document.ReadInPart());
  const std::vector<UString> lines = TextLines(WalkRtfOutput(tree.Document()));
  ASSERT_EQ(lines.size(), 802u);
  EXPECT_EQ(lines.front(), u"a");
  EXPECT_EQ(lines[801], u"end");
}

// Rows whose cells all lie at edges of their own, each row to the left of the one before: the
// column grid takes each new edge without moving those after it.
TEST(RTFTableLayout, ManyEdgesEachBeforeTheLastAreLaidOutQuickly) {
  constexpr int kRows = 600, kCells = 300;
  TOfficeTable table;
  for (int r = kRows; r-- > 0;) {
    auto& row = table.Rows.emplace_back();
    for (int k = 1; k <= kCells; ++k) {
      TRTFCellProp cell;
      cell.Right = 3.0 * (r * kCells + k);
      row.emplace_back(cell);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  table.Layout();
  EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(1.5));
  ASSERT_EQ(table.Columns.size(), size_t{kRows} * kCells + 1);
  // A row's first cell spans the columns of the rows to its left.
  EXPECT_EQ(table.Rows.back()[0].ColSpan, 1);
  EXPECT_EQ(table.Rows.front()[0].ColSpan, (kRows - 1) * kCells + 1);
  EXPECT_EQ(table.Rows.front()[1].ColSpan, 1);
}

}  // namespace rtf_repetition_test
