// Every PPTX file of the shared corpus and the office fixtures through the window's loading (the
// converter, the HTML parse and the slide walk): each loads, except the deck without slides,
// which fails as an item with the "no text" message; every slide with text is one line followed
// by an empty line; a damaged copy of a deck fails as that item, quickly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "docconv/DocumentConverter.h"
#include "platform/Exceptions.h"
#include "platform/XMLNode.h"
#include "platform/ZipPackage.h"
#include "presentation/PPTXDocument.h"
#include "readers/DocumentReaders.h"
#include "corpus/ItemLoading.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class PPTXCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }
};

// The shared corpus; QUORLIN_CORPUS_DIR may name it for a checkout elsewhere.
fs::path Corpus() {
  if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR")) return dir;
  return QUORLIN_CORPUS;
}

std::vector<fs::path> CorpusDecks() {
  std::vector<fs::path> files;
  const fs::path root = Corpus() / "pptx";
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".pptx") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Whether a slide part of the package holds a non-empty a:t element.
bool SlidePartsHoldText(const fs::path& deck) {
  std::ifstream in(deck, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto zip = TZipFile::OpenBytes(std::move(bytes));
  for (int i = 0; i < zip->Count(); ++i) {
    const std::string name = Utf16ToUtf8(zip->Name(i));
    if (name.rfind("ppt/slides/slide", 0) != 0) continue;
    const std::vector<uint8_t> part = zip->Bytes(i);
    const std::string xml(part.begin(), part.end());
    for (size_t at = xml.find("<a:t>"); at != std::string::npos; at = xml.find("<a:t>", at + 1))
      if (at + 5 < xml.size() && xml[at + 5] != '<') return true;
  }
  return false;
}

std::string Joined(const TLoadResult& result) {
  std::string text;
  for (const UString& line : result.Lines) text += Utf16ToUtf8(line) + "\n";
  return text;
}

}  // namespace

TEST_F(PPTXCorpus, EveryDeckLoadsAsSlideLines) {
  const std::vector<fs::path> decks = CorpusDecks();
  if (decks.empty()) GTEST_SKIP() << "no corpus";
  size_t loaded = 0;
  for (const fs::path& deck : decks) {
    const TLoadResult result = LoadItemFile(deck, {});
    if (deck.filename() == "no-slides.pptx") {
      EXPECT_FALSE(result.Ok);
      EXPECT_THAT(Utf16ToUtf8(result.Message), HasSubstr("There was no text found in this file."));
      continue;
    }
    // A deck whose slides hold no text (pictures, charts, empty placeholders) is a "no text" item.
    if (!result.Ok) {
      EXPECT_THAT(Utf16ToUtf8(result.Message), HasSubstr("There was no text found in this file.")) << deck;
      EXPECT_FALSE(SlidePartsHoldText(deck)) << deck;
      continue;
    }
    ++loaded;
    ASSERT_EQ(result.Lines.size() % 2, 0u) << deck;
    for (size_t i = 0; i < result.Lines.size(); i += 2) {
      EXPECT_FALSE(Trim(result.Lines[i]).empty()) << deck;
      EXPECT_EQ(result.Lines[i].find_first_of(u"\r\n"), UString::npos) << deck;
      EXPECT_TRUE(result.Lines[i + 1].empty()) << deck;
    }
  }
  EXPECT_GT(loaded, 0u);
}

TEST_F(PPTXCorpus, KnownTextOfRealDecks) {
  struct Case {
    fs::path File;
    std::vector<std::string> Lines;
  } cases[] = {
      {fs::path(QUORLIN_FIXTURES) / "office/sample.pptx", {"First Slide", "Text boxes hold the body of a slide."}},
      {fs::path(QUORLIN_FIXTURES) / "office/encrypted-default.pptx", {"First Slide"}},
      {fs::path(QUORLIN_FIXTURES) / "pptx/features.pptx",
       {"\u2022 Plain bullet point", "1. Numbered one  2. Numbered two  3. Numbered three",
        "\u25aa Wingdings bullet", "\u2022 Symbol bullet", "Visit the example site or write.",
        "First line second line after a soft break", "E = mc2 stays apart",
        "Merged across two  Merged down  Cell paragraph one  Cell paragraph two  Plain cell",
        "Grouped rectangle", "Inner ellipse", "Inner star",
        "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 \u4e2d\u6587\u6587\u672c"}},
      {Corpus() / "pptx/python-pptx/features/steps/test_files/tbl-cell.pptx",
       {"having custom margins", "vert anchor is inherited", "merged cell"}},
      {Corpus() / "pptx/python-pptx/features/steps/test_files/ph-populated-placeholders.pptx",
       {"Title Text", "Body text"}},
      {Corpus() / "pptx/python-pptx/features/steps/test_files/txt-text.pptx", {"yahoo.com"}},
  };
  for (const Case& c : cases) {
    if (!fs::exists(c.File)) continue;
    const TLoadResult result = LoadItemFile(c.File, {});
    ASSERT_TRUE(result.Ok) << c.File << Utf16ToUtf8(result.Message);
    const std::string text = Joined(result);
    for (const std::string& line : c.Lines) EXPECT_THAT(text, HasSubstr(line)) << c.File;
  }
}

TEST_F(PPTXCorpus, ShapeOutlinesAreWellFormed) {
  // Every shape outline of the real decks parses as XML (its one HTML entity spelt as XML).
  std::vector<fs::path> decks = CorpusDecks();
  decks.push_back(fs::path(QUORLIN_FIXTURES) / "pptx/features.pptx");
  size_t outlines = 0;
  for (const fs::path& deck : decks) {
    if (deck.filename() == "no-slides.pptx" || !fs::exists(deck)) continue;
    TPPTXDocument document;
    try {
      document.LoadFromFile(deck);
    } catch (const EHtException&) {
      continue;  // the loading test above checks which decks fail and how
    }
    const std::string html = Utf16ToUtf8(document.GetHTML());
    for (size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) {
      const size_t tagEnd = html.find('>', at), end = html.find("</svg>", at);
      if (tagEnd == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << deck << ": svg without its end";
        break;
      }
      if (html.substr(at, tagEnd - at).find("class=\"oo-shape\"") == std::string::npos) continue;
      std::string svg = html.substr(at, end + 6 - at);
      for (size_t n = svg.find("&nbsp;"); n != std::string::npos; n = svg.find("&nbsp;", n)) svg.replace(n, 6, "&#160;");
      THtXMLNode parsed;
      EXPECT_NO_THROW(parsed.ParseText(Utf8ToUtf16(svg))) << deck << ": " << svg;
      ++outlines;
    }
  }
  if (!decks.empty()) EXPECT_GT(outlines, 0u);
}

TEST_F(PPTXCorpus, WrongPasswordFails) {
  const fs::path file = fs::path(QUORLIN_FIXTURES) / "office/encrypted-default.pptx";
  TPPTXDocument document;
  document.Password = u"not the password";
  EXPECT_THROW(document.LoadFromFile(file), EHtOfficeException);
}

TEST_F(PPTXCorpus, DamagedDeckFailsQuickly) {
  const fs::path source = fs::path(QUORLIN_FIXTURES) / "office/sample.pptx";
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  const fs::path dir = fs::temp_directory_path() / ("quorlin-pptx-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"cut.pptx", bytes.substr(0, bytes.size() / 2)},
      {"notzip.pptx", "this is not a package"},
      {"empty.pptx", ""},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / c.Name;
    std::ofstream(file, std::ios::binary) << c.Bytes;
    const auto start = std::chrono::steady_clock::now();
    const TLoadResult result = LoadItemFile(file, {});
    EXPECT_FALSE(result.Ok) << c.Name;
    EXPECT_THAT(Utf16ToUtf8(result.Message), HasSubstr("There was a problem loading this file")) << c.Name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.Name;
  }
  fs::remove_all(dir);
}
