// The markup a reader writes for a walk alone (no style sheet, no style attributes, no embedded
// fonts) gives the walk of its format the very lines of the full markup, for every DOCX and EPUB
// document among the fixtures and fuzz seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "docconv/base/DocumentConverter.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "readers/DocumentReaders.h"

namespace walk_markup_test {

namespace {

namespace fs = std::filesystem;

class WalkMarkup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }
};

TWalkLines Walk(const std::string& type, UString markup) {
  THtDocument document;
  document.Parse(std::move(markup));
  return type == "DOCX" ? WalkDocxOutput(document) : WalkEpubOutput(document);
}

}  // namespace

TEST_F(WalkMarkup, GivesTheLinesOfTheFullMarkup) {
  int compared = 0;
  for (const fs::path& folder :
       {fs::path(QUORLIN_FIXTURES), fs::path(QUORLIN_SOURCE_DIR) / "fuzz" / "seeds"}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      // The package fixtures hold encrypted packages and inflation bombs, not documents to walk.
      if (entry.path().parent_path().filename() == "ooxml") continue;
      std::string type = entry.path().extension().string();
      if (type != ".docx" && type != ".epub") continue;
      type = type == ".docx" ? "DOCX" : "EPUB";
      SCOPED_TRACE(entry.path().string());
      const auto converter = THtDocumentConverter::GetConverter(Utf8ToUtf16(type));
      UString full, forWalk;
      try {
        full = converter->FiletoHTML(entry.path(), {});
      } catch (const EHtException&) {
        // Damaged and encrypted files fail the same way on both roads.
        EXPECT_ANY_THROW(converter->FiletoWalkHTML(entry.path(), {}));
        continue;
      }
      forWalk = converter->FiletoWalkHTML(entry.path(), {});
      EXPECT_LT(forWalk.size(), full.size());
      EXPECT_EQ(Walk(type, std::move(forWalk)), Walk(type, std::move(full)));
      ++compared;
    }
  }
  EXPECT_GE(compared, 10);
}

}  // namespace walk_markup_test
