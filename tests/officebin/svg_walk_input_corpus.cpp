// Every metafile and PICT picture of the shared corpus read for a walk without the parse and
// through it. QUORLIN_CORPUS_DIR names the corpus when the checkout is not beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/officebin/SvgWalkPictures.h"

namespace svg_walk_input_corpus {

namespace {

TEST(SvgWalkInputCorpus, CorpusPicturesReadAlike) {
  const char* dir = std::getenv("QUORLIN_CORPUS_DIR");
  const std::string corpus = dir != nullptr ? dir : QUORLIN_CORPUS;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const auto pictures = svg_walk_pictures::PicturesBelow(corpus);
  EXPECT_GT(pictures.size(), 0u);
  svg_walk_pictures::ExpectPicturesReadDirectlyAlike(pictures);
}

}  // namespace

}  // namespace svg_walk_input_corpus
