// A run superseded while a long step works: the step ends early instead of finishing a result
// that the next checkpoint throws away.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cleaning/CleaningPipeline.h"
#include "cleaning/EbookMarkers.h"

namespace superseded_run_test {

TEST(SupersededRun, TheChapterProcessorStopsAtItsNextPollAndTheRunAtTheNextCheckpoint) {
  std::ifstream file(QUORLIN_FIXTURES "/cleaning/books/alice_en.txt", std::ios::binary);
  ASSERT_TRUE(file) << "fixture missing";
  std::stringstream bytes;
  bytes << file.rdbuf();
  for (bool newerRun : {false, true}) {
    SCOPED_TRACE(newerRun);
    TCleaningJob job;
    job.newtext = Utf8ToUtf16(bytes.str());
    job.waslistbox1 = DesignedEbookStartMarkers();
    job.waslistbox2 = DesignedEbookEndMarkers();
    job.languageset = 1;
    job.UseGutenbergCheckBox8IsChecked = job.CheckBox9IsChecked = true;
    // The run counter: a newer run's snapshot takes it over at the chapter step's second poll.
    int counter = 1, polls = 0;
    job.superseded = [&] {
      if (++polls == 2 && newerRun) counter = 2;
      return counter != 1;
    };
    std::vector<int> checkpoints;
    const TCleaningOutcome outcome = RunCleaningSteps(job, [&](int number) {
      checkpoints.push_back(number);
      return counter == 1;
    });
    if (newerRun) {
      EXPECT_EQ(outcome, TCleaningOutcome::Superseded);
      EXPECT_EQ(polls, 2) << "the chapter step ends at the poll that sees the newer run";
      EXPECT_EQ(checkpoints.back(), 5);
    } else {
      EXPECT_EQ(outcome, TCleaningOutcome::Cleaned);
      EXPECT_GT(polls, 2) << "a whole book is polled several times";
      EXPECT_GT(job.outtext.size(), 100000u);
    }
  }
}

}  // namespace superseded_run_test
