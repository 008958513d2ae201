// The Word fixtures through item loading (converter, HTML parser, Word walk) against the text
// LibreOffice gives for the same files (tests/fixtures/word/<name>.txt, made by
// scripts/make-word-fixtures): word-level F1 over runs of letters and digits.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "corpus/ItemLoading.h"
#include "corpus/ReaderWalks.h"
#include "officebin/word/WordDocument.h"
#include "platform/HtDocument.h"
#include "platform/UString.h"
#include "readers/DocumentReaders.h"
#include "tests/officebin/text_f1.h"

namespace word_fixtures_corpus {

namespace {

const std::string kWord = std::string(QUORLIN_FIXTURES) + "/word/";

}  // namespace

TEST(WordFixtures, LinesHoldLibreOfficesWords) {
  InitializeDocumentReaders();
  struct Case {
    const char* name;
    double least;
  } cases[] = {
      {"styles", 0.98},
      {"tables", 0.98},
      {"fields", 0.98},
      {"cyrillic", 0.98},
      {"cjk", 0.98},
      {"landscape", 0.98},
      // LibreOffice's text writes list numbers and leaves out text boxes, headers, footers,
      // footnotes and the text of shapes and metafiles, which the reader keeps.
      {"lists", 0.9},
      {"textbox", 0.8},
      {"headers", 0.5},
      {"pictures", 0.75},
      {"shapes", 0.8},
  };
  for (const Case& c : cases) {
    TLoadOptions options;
    const TLoadResult result = LoadItemFile(kWord + c.name + ".doc", options);
    ASSERT_TRUE(result.Ok) << c.name;
    UString ours;
    for (const UString& line : result.Lines) ours += line + u"\n";
    std::ifstream in(kWord + c.name + ".txt", std::ios::binary);
    const std::string reference((std::istreambuf_iterator<char>(in)), {});
    const double f1 = F1(ours, Utf8ToUtf16(reference));
    EXPECT_GE(f1, c.least) << c.name << "\n" << Utf16ToUtf8(ours) << "\n--\n" << reference;
  }
}

// The body handed on a few blocks at a time, each part parsed and walked on its own, gives the
// lines of the whole output: cuts fall only between finished top-level blocks, and the body's own
// text gathered over the parts keeps its place.
TEST(WordFixtures, BodyByPartsWalksAsTheWhole) {
  InitializeDocumentReaders();
  const char* names[] = {"styles",
                         "tables",
                         "fields",
                         "cyrillic",
                         "cjk",
                         "landscape",
                         "lists",
                         "textbox",
                         "headers",
                         "pictures",
                         "shapes",
                         "repeating/huge-papx-page",
                         "repeating/long-font-name",
                         "repeating/style-cycle",
                         "repeating/tab-stop-style"};
  size_t cutDocuments = 0;
  for (const char* name : names) {
    const std::string path = kWord + name + ".doc";
    TWordLines byParts;
    size_t parts = 0;
    {
      TWordDocument reader;
      reader.LoadFromFile(path);
      reader.WriteHTMLParts([&](UString&& part) {
        ++parts;
        THtDocument document;
        document.Parse(std::move(part));
        AddWordLines(document, byParts);
      });
    }
    TWordDocument reader;
    reader.LoadFromFile(path);
    THtDocument whole;
    whole.Parse(reader.HTMLWithStyle());
    EXPECT_EQ(TakeWordLines(std::move(byParts)), WalkWordOutput(whole)) << name;
    cutDocuments += parts > 2;
  }
  // The long ones come in several parts.
  EXPECT_GT(cutDocuments, 0u);
}

}  // namespace word_fixtures_corpus
