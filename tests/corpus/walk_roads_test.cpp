// Every fixture and fuzz seed a reader reads for a walk gives the same lines through the reader's
// walk input as through its markup.
#include <filesystem>

#include "readers/DocumentReaders.h"
#include "tests/corpus/WalkRoads.h"

namespace walk_roads_test {

class WalkRoads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }
};

TEST_F(WalkRoads, FixturesAndSeedsReadAlikeBothWays) {
  for (const char* folder : {QUORLIN_FIXTURES, QUORLIN_SOURCE_DIR "/fuzz/seeds"}) {
    SCOPED_TRACE(folder);
    EXPECT_GT(walk_roads::ExpectBothRoadsAlike(folder), 0u);
  }
}

}  // namespace walk_roads_test
