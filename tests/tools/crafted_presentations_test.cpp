// Presentations crafted to name one part many times (scripts/make-pptx-crafted-fixtures), through
// the converter as a script runs it: each ends quickly and in bounded memory on one core, with
// its text or a notice of what was left out.
#include <gtest/gtest.h>

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/TimeAllowance.h"

namespace crafted_presentations_test {

namespace fs = std::filesystem;

namespace {

struct TRun {
  int Status = -1;
  double Seconds = 0, CpuSeconds = 0;
  long PeakKB = 0;
  std::string Out, Err;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the converter on one file, held to one core, and measures that process alone: its time on
// the core (a shared machine stretches the wall time of a test, not the work it does), and its
// peak memory.
TRun Convert(const fs::path& file, const fs::path& work) {
  const fs::path out = work / "out.txt", err = work / "err.txt";
  TRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    execl(QUORLIN_CONVERT_TOOL, QUORLIN_CONVERT_TOOL, file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.PeakKB = usage.ru_maxrss;
    for (const timeval& t : {usage.ru_utime, usage.ru_stime})
      run.CpuSeconds += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  }
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Out = Read(out);
  run.Err = Read(err);
  return run;
}

}  // namespace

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
