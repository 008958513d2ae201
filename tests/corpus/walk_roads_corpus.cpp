// Every document of the shared corpus a reader reads for a walk gives the same lines through the
// reader's walk input as through its markup.
#include <cstdlib>
#include <filesystem>

#include "readers/DocumentReaders.h"
#include "tests/corpus/WalkRoads.h"

namespace walk_roads_corpus {

// The shared corpus; QUORLIN_CORPUS_DIR may name it for a checkout elsewhere.
std::filesystem::path CorpusDir() {
  if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR")) return dir;
  return QUORLIN_CORPUS;
}

TEST(WalkRoadsCorpus, CorpusDocumentsReadAlikeBothWays) {
  if (!std::filesystem::is_directory(CorpusDir())) GTEST_SKIP() << "no corpus at " << CorpusDir();
  InitializeDocumentReaders();
  EXPECT_GT(walk_roads::ExpectBothRoadsAlike(CorpusDir()), 0u);
  FinalizeDocumentReaders();
}

}  // namespace walk_roads_corpus
