// Presentations crafted to name one part many times (scripts/make-pptx-crafted-fixtures), through
// the converter as a script runs it: each ends quickly and in bounded memory on one core, with
// its text or a notice of what was left out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/TimeAllowance.h"
#include "tests/tools/ConvertRun.h"

namespace crafted_presentations_test {

namespace fs = std::filesystem;

using namespace tool_run;

TEST(CraftedPresentations, EndQuicklyWithTheirTextOrANotice) {
  struct Case {
    const char* Deck;
    std::vector<std::string> Texts;
    // The report line's end: "ok", or the start of a notice of what was left out.
    std::string Report;
  } const cases[] = {
      // One metafile of 300 text lines, shown by 3,000 pictures in as many boxes: its records
      // run once, and the showings past what the deck may repeat are left out and counted.
      {"picture-shown-3000-times",
       {"Label line 000 of the picture", "Label line 299 of the picture"},
       "partial: The presentation was read in part: "},
      // Each of 20,001 paragraphs consults the layout body of 150,000 children it inherits.
      {"long-inherited-body", {"First paragraph", "Body text", "Last paragraph"}, "ok"},
      // Each of 20,000 cells consults a table style of 150,000 children.
      {"long-table-style", {"First cell", "Last cell"}, "ok"},
  };
  const fs::path work =
      fs::temp_directory_path() / ("quorlin-crafted-test-" + std::to_string(::getpid()));
  fs::create_directories(work);
  for (const Case& c : cases) {
    const fs::path deck =
        fs::path(QUORLIN_FIXTURES) / "pptx/crafted" / (std::string(c.Deck) + ".pptx");
    ASSERT_TRUE(fs::exists(deck)) << deck;
    const TRun run = Convert(deck, work);
    EXPECT_EQ(run.Status, 0) << c.Deck << "\n" << run.Err;
    EXPECT_LE(run.CpuSeconds, TimeAllowance(2).count()) << c.Deck;
    EXPECT_LE(run.Seconds, TimeAllowance(20).count()) << c.Deck;
    EXPECT_LE(run.PeakKB, 300 * 1024) << c.Deck;
    for (const std::string& text : c.Texts)
      EXPECT_NE(run.Out.find(text), std::string::npos) << c.Deck << ": " << text;
    // "<file>\t<characters>\t<milliseconds>\t<report>"
    const size_t report = run.Err.find('\t', run.Err.find('\t', run.Err.find('\t') + 1) + 1);
    ASSERT_NE(report, std::string::npos) << c.Deck << "\n" << run.Err;
    EXPECT_EQ(run.Err.compare(report + 1, c.Report.size(), c.Report), 0) << c.Deck << "\n"
                                                                         << run.Err;
  }
  fs::remove_all(work);
}

}  // namespace crafted_presentations_test
