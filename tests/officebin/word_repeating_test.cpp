// Small Word documents that name one shared part many times (tests/fixtures/word/repeating,
// written by tests/fixtures/word/src/make_repeating_docs.py): a property page named again, a long
// property list of the "Data" stream, a style's tab stops, a cycle of styles, a long font name.
// Each loads through item loading, in a child process held to one core, within a bound of time and
// peak memory, with every paragraph's text.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
  long PeakKB = 0;
};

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
    InitializeDocumentReaders();
    const TLoadResult result = LoadItemFile(path, TLoadOptions{});
    long count = result.Ok ? 0 : -1;
    for (const UString& line : result.Lines)
      if (line == text) ++count;
    const ssize_t written = write(pipeEnds[1], &count, sizeof count);
    _exit(written == sizeof count ? 0 : 1);
  }
  close(pipeEnds[1]);
  TChildRun run;
  if (pid < 0) {
    close(pipeEnds[0]);
    return run;
  }
  if (read(pipeEnds[0], &run.Paragraphs, sizeof run.Paragraphs) != sizeof run.Paragraphs)
    run.Paragraphs = -1;
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.PeakKB = usage.ru_maxrss;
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
    const TChildRun run = LoadInChild(
        std::string(QUORLIN_FIXTURES) + "/word/repeating/" + c.name + ".doc", u"Repeated paragraph");
    EXPECT_TRUE(run.Exited) << c.name;
    EXPECT_EQ(run.Paragraphs, c.paragraphs) << c.name;
    EXPECT_LT(run.Seconds, TimeAllowance(2).count()) << c.name;
    EXPECT_LT(run.PeakKB, 300 * 1024) << c.name;
  }
}

}  // namespace word_repeating_test
