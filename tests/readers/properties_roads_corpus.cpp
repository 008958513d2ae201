// The properties the list reads of a file, read alone, are those the reader holds after loading
// the whole document, for every document of the shared corpus.
#include <cstdlib>

#include "readers/DocumentReaders.h"
#include "tests/readers/PropertiesRoads.h"

namespace properties_roads_corpus {

// The shared corpus; QUORLIN_CORPUS_DIR may name it for a checkout elsewhere.
std::filesystem::path CorpusDir() {
  if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR")) return dir;
  return QUORLIN_CORPUS;
}

TEST(PropertiesRoadsCorpus, CorpusDocumentsReadAlikeBothWays) {
  if (!std::filesystem::is_directory(CorpusDir())) GTEST_SKIP() << "no corpus at " << CorpusDir();
  InitializeDocumentReaders();
  const auto compared = properties_roads::ExpectPropertiesRoadsAlike(CorpusDir());
  FinalizeDocumentReaders();
  for (const char16_t* type : {u"DOCX", u"RTF", u"PDF"})
    EXPECT_GT(compared.count(type) ? compared.at(type) : 0u, 0u) << Utf16ToUtf8(type);
}

}  // namespace properties_roads_corpus
