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
#include "officebin/rtf/RTFDocument.h"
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

}  // namespace rtf_repetition_test
