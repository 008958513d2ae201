// Files that made a reader work where no bound was charged, or lose text while the load said "ok"
// (scripts/make-uncharged-work-fixtures writes them: small files that inflate to much): a
// composite font's code space of 12,000 ranges and a string of 2 million codes, XML parts that
// open with long comments, a part of 66 MB, chapter markup nested 100,000 deep over 60 MB of text,
// formatting the HTML parser re-creates 60 million times, a chapter fragment that opens with a
// frameset, a slide that opens with a 130 MB comment. Each is run through the converter as a
// script runs it, held to one core: each ends quickly and in bounded memory with its text, or
// with the notice and the text before the cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/TimeAllowance.h"
#include "tests/tools/ConvertRun.h"

namespace uncharged_work_test {

namespace fs = std::filesystem;
using namespace tool_run;

TEST(UnchargedWork, EndsQuicklyWithItsTextOrWithTheTextBeforeTheCut) {
  const struct {
    const char* File;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
    bool Partial;
  } cases[] = {
      {"code-space-ranges.pdf", {"Case one: the text beside many codes", "XXXXXXXX"}, {}, false},
      {"comment-parts.docx", {"Case two text"}, {}, false},
      {"large-part.docx", {"Case two large part text"}, {}, false},
      {"nested-chapter.epub", {"Case three chapter one"}, {"yyyy"}, true},
      {"recreated-formatting.epub", {"Case four chapter one"}, {}, true},
      {"frameset-fragment.epub",
       {"Case five chapter one", "Case five chapter two", "Case five chapter three"},
       {},
       false},
      // Read into a buffer of the part's size, the slide fits the memory bound: read whole.
      {"comment-slide.pptx",
       {"Case seven slide one", "Case seven slide two", "Case seven slide three"},
       {},
       false},
  };
  const fs::path work =
      fs::temp_directory_path() / ("quorlin-uncharged-work-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::string make =
      std::string(QUORLIN_PYTHON) + " " + QUORLIN_UNCHARGED_WORK_FIXTURES + " " + work.string();
  for (const auto& c : cases) make += std::string(" ") + c.File;
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const fs::path file = work / c.File;
    const TRun run = Convert(file, work);
    EXPECT_EQ(run.Status, 0) << run.Err;
    for (const std::string& text : c.Present)
      EXPECT_NE(run.Out.find(text), std::string::npos) << text;
    for (const std::string& text : c.Absent)
      EXPECT_EQ(run.Out.find(text), std::string::npos) << text;
    const std::string report = ReportOf(run.Err);
    if (c.Partial) EXPECT_TRUE(report.starts_with("partial: ")) << run.Err;
    else EXPECT_EQ(report, "ok") << run.Err;
    EXPECT_LE(run.CpuSeconds, TimeAllowance(5).count()) << fs::file_size(file) << " bytes";
    EXPECT_LE(run.Seconds, TimeAllowance(60).count());
    EXPECT_LE(run.PeakKB, 500 * 1024 * kSanitizedMemoryScale) << fs::file_size(file) << " bytes";
  }
  fs::remove_all(work);
}

}  // namespace uncharged_work_test
