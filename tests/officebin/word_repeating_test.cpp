// Small Word documents that name one shared part many times (tests/fixtures/word/repeating,
// written by tests/fixtures/word/src/make_repeating_docs.py): a property page named again, a long
// property list of the "Data" stream, a style's tab stops, a cycle of styles, a long font name.
// Each loads through item loading, in a child process held to one core, within a bound of time and
// peak memory, with every paragraph's text.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "corpus/ItemLoading.h"
#include "platform/UString.h"
#include "readers/DocumentReaders.h"
#include "tests/TimeAllowance.h"

namespace word_repeating_test {

namespace {

struct TChildRun {
  bool Exited = false;
  long Paragraphs = -1;  // lines holding the paragraph text, as the child counted them
  double Seconds = 0;
  // How far the child's peak resident memory rose above what it shared with this process when
  // it started (a sanitizer build's test process is large before the load begins).
  long PeakGrowthKB = -1;
};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

// Loads `path` in a child process bound to one processor and counts the lines holding `text`.
TChildRun LoadInChild(const std::string& path, const UString& text) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &cpus)) continue;
        CPU_ZERO(&cpus);
        CPU_SET(cpu, &cpus);
        sched_setaffinity(0, sizeof cpus, &cpus);
        break;
      }
    }
    const long startKB = StatusKB("VmRSS");
    InitializeDocumentReaders();
    const TLoadResult result = LoadItemFile(path, TLoadOptions{});
    long answer[2] = {result.Ok ? 0 : -1, StatusKB("VmHWM") - startKB};
    for (const UString& line : result.Lines)
      if (line == text && answer[0] >= 0) ++answer[0];
    const ssize_t written = write(pipeEnds[1], answer, sizeof answer);
    _exit(written == sizeof answer ? 0 : 1);
  }
  close(pipeEnds[1]);
  TChildRun run;
  if (pid < 0) {
    close(pipeEnds[0]);
    return run;
  }
  long answer[2] = {-1, -1};
  if (read(pipeEnds[0], answer, sizeof answer) == sizeof answer) {
    run.Paragraphs = answer[0];
    run.PeakGrowthKB = answer[1];
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace

TEST(WordRepeating, SharedPartsAreResolvedOnce) {
  struct Case {
    const char* name;
    long paragraphs;
  } cases[] = {
      {"huge-papx-page", 16},
      {"tab-stop-style", 3000},
      {"style-cycle", 3000},
      {"long-font-name", 3000},
  };
  for (const Case& c : cases) {
    const TChildRun run =
        LoadInChild(std::string(QUORLIN_FIXTURES) + "/word/repeating/" + c.name + ".doc",
                    u"Repeated paragraph");
    EXPECT_TRUE(run.Exited) << c.name;
    EXPECT_EQ(run.Paragraphs, c.paragraphs) << c.name;
    EXPECT_LT(run.Seconds, TimeAllowance(2).count()) << c.name;
    EXPECT_GE(run.PeakGrowthKB, 0) << c.name;
    EXPECT_LT(run.PeakGrowthKB, 300 * 1024) << c.name;
  }
}

}  // namespace word_repeating_test
