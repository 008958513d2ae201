// The properties the list reads of a file, read alone, are those the reader holds after loading
// the whole document, for every fixture and fuzz seed of a format with a property reader.
#include "readers/DocumentReaders.h"
#include "tests/readers/PropertiesRoads.h"

namespace properties_roads_test {

TEST(PropertiesRoads, FixturesAndSeedsReadAlikeBothWays) {
  InitializeDocumentReaders();
  std::map<UString, size_t> compared;
  for (const char* folder : {QUORLIN_FIXTURES, QUORLIN_SOURCE_DIR "/fuzz/seeds"})
    for (const auto& [type, count] : properties_roads::ExpectPropertiesRoadsAlike(folder))
      compared[type] += count;
  FinalizeDocumentReaders();
  for (const char16_t* type : {u"DOCX", u"DOC", u"RTF", u"PPT", u"EPUB", u"PDF"})
    EXPECT_GT(compared[type], 0u) << Utf16ToUtf8(type);
}

}  // namespace properties_roads_test
