// Every PPTX file of the shared corpus and the office fixtures through the window's loading (the
// converter, the HTML parse and the slide walk): each loads, except the deck without slides,
// which fails as an item with the "no text" message; every slide with text is one line followed
// by an empty line; a damaged copy of a deck fails as that item, quickly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unistd.h>

#include "corpus/ItemLoading.h"
#include "corpus/ReaderWalks.h"
#include "docconv/base/DocumentConverter.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/XMLNode.h"
#include "platform/ZipPackage.h"
#include "presentation/pptx/PPTXDocument.h"
#include "readers/DocumentReaders.h"
#include "tests/TextAgreement.h"

namespace pptx_corpus {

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
    if (entry.is_regular_file() && entry.path().extension() == ".pptx")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Whether a slide part of the package holds a non-empty a:t element.
bool SlidePartsHoldText(const fs::path& deck) {
  std::ifstream in(deck, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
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
      EXPECT_THAT(Utf16ToUtf8(result.Message), HasSubstr("There was no text found in this file."))
          << deck;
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
      {fs::path(QUORLIN_FIXTURES) / "office/sample.pptx",
       {"First Slide", "Text boxes hold the body of a slide."}},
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
      // The diagram's text comes from its drawing part (dsp: shapes in a dsp: group).
      {Corpus() / "pptx/python-pptx/features/steps/test_files/shp-shapes.pptx",
       {"shapes[5]", "Smart Art"}},
  };
  for (const Case& c : cases) {
    if (!fs::exists(c.File)) continue;
    const TLoadResult result = LoadItemFile(c.File, {});
    ASSERT_TRUE(result.Ok) << c.File << Utf16ToUtf8(result.Message);
    const std::string text = Joined(result);
    for (const std::string& line : c.Lines) EXPECT_THAT(text, HasSubstr(line)) << c.File;
  }
}

TEST_F(PPTXCorpus, SlideTextAgreesWithLibreOffice) {
  // tests/fixtures/pptx/golden holds, per deck, the text of LibreOffice's PDF export of it
  // (pdftotext; scripts/make-pptx-fixtures). The slide lines must agree with it at word F1 0.98,
  // unless the reference differs for reasons that are not the reader's: then the table names the
  // measure that still holds at 0.98 and why. Letter pairs are adjacent letters and digits of the
  // whole text, so a word the reference breaks at a line end still counts.
  enum class TMeasure { F1, Precision, Recall };
  struct TKnownDifference {
    const char* Deck;
    TMeasure Measure;
    bool LetterPairs;
  } const known[] = {
      // The reference breaks words at line ends in narrow boxes ("Inherite d", "margin s") and
      // pdftotext joins a word hyphenated at a line end ("directlyapplied").
      {"dml-line", TMeasure::F1, true},
      {"tbl-cell", TMeasure::F1, true},
      // The reference also draws the text of master shapes not marked user-drawn (the drawn
      // band of the LibreOffice-made master); the reader leaves such master text out.
      {"features", TMeasure::Precision, false},
      // Chart labels: charts are not converted.
      {"ph-populated-placeholders", TMeasure::Precision, false},
      {"shp-shapes", TMeasure::Precision, false},
      // Chart labels, and words broken in narrow shapes ("shap e").
      {"shp-common-props", TMeasure::Precision, true},
      // The reference clips text that overflows its box; ours is whole.
      {"txt-fit-text", TMeasure::Recall, true},
  };
  const fs::path golden = fs::path(QUORLIN_FIXTURES) / "pptx/golden";
  std::map<std::string, fs::path> decks;
  for (const fs::path& deck : CorpusDecks()) decks.emplace(deck.stem().string(), deck);
  for (const auto& entry : fs::directory_iterator(fs::path(QUORLIN_FIXTURES) / "pptx"))
    if (entry.path().extension() == ".pptx") decks[entry.path().stem().string()] = entry.path();
  auto isWord = [](char16_t c) { return u_isalnum(c) != 0; };
  size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(golden)) {
    const std::string name = entry.path().stem().string();
    const auto deck = decks.find(name);
    if (deck == decks.end()) continue;  // a corpus deck, without the corpus
    const TLoadResult result = LoadItemFile(deck->second, {});
    ASSERT_TRUE(result.Ok) << name << Utf16ToUtf8(result.Message);
    std::ifstream in(entry.path(), std::ios::binary);
    const UString reference = Utf8ToUtf16(std::string((std::istreambuf_iterator<char>(in)), {}));
    const UString ours = Utf8ToUtf16(Joined(result));
    TMeasure measure = TMeasure::F1;
    bool pairs = false;
    for (const TKnownDifference& k : known)
      if (name == k.Deck) measure = k.Measure, pairs = k.LetterPairs;
    const TTextAgreement agreement =
        TokenAgreement(WordTokens(ours, pairs, isWord), WordTokens(reference, pairs, isWord));
    const double value = measure == TMeasure::F1          ? agreement.F1
                         : measure == TMeasure::Precision ? agreement.Precision
                                                          : agreement.Recall;
    EXPECT_GE(value, 0.98) << name << "\n" << Utf16ToUtf8(ours) << "--\n" << Utf16ToUtf8(reference);
    ++compared;
  }
  EXPECT_GE(compared, 3u);  // the fixture decks at least
  if (!CorpusDecks().empty()) {
    EXPECT_GE(compared, 25u);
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
      for (size_t n = svg.find("&nbsp;"); n != std::string::npos; n = svg.find("&nbsp;", n))
        svg.replace(n, 6, "&#160;");
      THtXMLNode parsed;
      EXPECT_NO_THROW(parsed.ParseText(Utf8ToUtf16(svg))) << deck << ": " << svg;
      ++outlines;
    }
  }
  if (!decks.empty()) {
    EXPECT_GT(outlines, 0u);
  }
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
    EXPECT_THAT(Utf16ToUtf8(result.Message), HasSubstr("There was a problem loading this file"))
        << c.Name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.Name;
  }
  fs::remove_all(dir);
}

// Every deck of the corpus, the fixtures and the fuzz seeds walked straight, without markup: the
// layers' walk counts what their markup counts, and only a drawing (a metafile or an embedded
// object's picture) is parsed for its text, in a deck that holds one.
TEST_F(PPTXCorpus, WalkParsesNothingButDrawings) {
  std::vector<fs::path> decks = CorpusDecks();
  for (const fs::path& folder :
       {fs::path(QUORLIN_FIXTURES), fs::path(QUORLIN_SOURCE_DIR) / "fuzz/seeds"})
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().extension() == ".pptx")
        decks.push_back(entry.path());
  size_t walked = 0, direct = 0;
  for (const fs::path& deck : decks) {
    SCOPED_TRACE(deck.string());
    std::ifstream in(deck, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    bool drawings = false;
    try {
      auto zip = TZipFile::OpenBytes(bytes);
      for (int i = 0; i < zip->Count(); ++i) {
        const std::string name = Utf16ToUtf8(zip->Name(i));
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        drawings = drawings || lower.ends_with(".emf") || lower.ends_with(".wmf") ||
                   lower.find("embeddings/") != std::string::npos;
      }
    } catch (const EHtException&) {
      continue;  // not a package of its own (an encrypted deck)
    }
    TWalkTree tree([](const THtDocument& part) { WalkSlideOutput(part); });
    TPPTXDocument document;
    document.ForTextWalk = true;
    document.WalkInput = &tree;
    try {
      document.LoadFromBytes(bytes);
      document.WriteWalkInput(tree);
    } catch (const EHtException&) {
      continue;
    }
    ++walked;
    EXPECT_EQ(document.LayerWalksMiscounted, 0u);
    if (document.DrawingsParsedForWalk == 0) ++direct;
    else EXPECT_TRUE(drawings) << document.DrawingsParsedForWalk << " drawings parsed";
  }
  EXPECT_GT(walked, 60u);
  RecordProperty("decks_walked", static_cast<int>(walked));
  RecordProperty("decks_walked_without_parsing", static_cast<int>(direct));
  std::printf("%zu of %zu decks walked without parsing any markup\n", direct, walked);
}

}  // namespace pptx_corpus
