// The Word reader's HTML: paragraphs, runs, lists, fields, footnotes, text boxes and tables, on
// the LibreOffice fixtures and on hand-built files, and the lines the Word walk takes from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/ReaderWalks.h"
#include "docconv/base/DocumentConverter.h"
#include "fuzz/CdfParts.h"
#include "officebin/word/WordDocument.h"
#include "officebin/word/WordTextScan.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "readers/DocumentReaders.h"
#include "tests/TimeAllowance.h"
#include "tests/officebin/word_builder.h"

namespace word_html_test {

namespace {

const std::string kWord = std::string(QUORLIN_FIXTURES) + "/word/";

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(kWord + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Html(std::vector<uint8_t> bytes) {
  TWordDocument doc;
  doc.LoadFromBytes(std::move(bytes));
  return Utf16ToUtf8(doc.GetHTML());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::vector<uint8_t> OnePiece(const std::u16string& text) {
  WordBuilder b;
  b.AddPiece16(text);
  b.WritePieceTable();
  return b.File();
}

class WordLines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static std::vector<std::string> Lines(const std::string& name) {
    TLoadOptions options;
    options.RemovePdfHeadersFooters = false;
    const TLoadResult result = LoadItemFile(kWord + name, options);
    EXPECT_TRUE(result.Ok) << Utf16ToUtf8(result.Message);
    std::vector<std::string> lines;
    for (const UString& line : result.Lines)
      if (!line.empty()) lines.push_back(Utf16ToUtf8(line));
    return lines;
  }
};

}  // namespace

TEST(WordHtml, FixtureFragments) {
  struct Case {
    const char* file;
    const char* fragment;
  } cases[] = {
      {"styles.doc", ">Styles and headings&nbsp;</h1>"},
      {"styles.doc", "_toc_level=\"1\""},
      {"styles.doc", "<span style=\"font-weight:bold;\">bold words</span>"},
      {"styles.doc",
       "<span class=\"f1\" style=\"color:#ff0000;\">red text</span> in the default font.&nbsp;</div>"},
      {"lists.doc",
       "<ol style=\"list-style-type:decimal;\" class=\"lfm1_0\" id=\"1\" level=\"0\"><li"},
      // A level-1 list nests inside the level-0 list, after its item; the next level-0 item goes
      // back into the outer list, and the paragraph after the list follows it.
      {"lists.doc",
       "Second numbered item</span>&nbsp;</li><ol style=\"list-style-type:lower-alpha;\" class=\"lfm1_1\""},
      {"lists.doc", "</ol></ol><li"},
      {"lists.doc",
       "</ol><div style=\"text-align:left;\"><span class=\"f0\" style=\"font-family:'Times New Roman';\">Between"},
      {"lists.doc", "<ul class=\"lfm2_0\" id=\"2\" level=\"0\">"},
      {"tables.doc", "vertical-align: top;\" colspan=\"2\">"},
      {"tables.doc", "vertical-align: top;\" rowspan=\"3\">"},
      {"tables.doc", "<col width=\"200\">"},
      {"fields.doc",
       "<a href=\"http://example.com/page\"><span class=\"f0\" style=\"font-family:'Times New Roman';\">the example site</span></a>"},
      {"fields.doc", "<a href=\"#_Toc1\">"},
      {"fields.doc", "Line one</span><br>"},
      {"headers.doc", "<span style=\"float:footnote\"> The footnote text itself. </span>"},
      {"cyrillic.doc", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
  };
  for (const Case& c : cases) {
    const std::string html = Html(Fixture(c.file));
    EXPECT_NE(html.find(c.fragment), std::string::npos) << c.file << " lacks " << c.fragment << "\n"
                                                        << html;
  }
  const std::string tables = Html(Fixture("tables.doc"));
  // 2 x 2: cells of a row apart by CR LF, two columns.
  EXPECT_NE(tables.find("Alpha cell</span></td>\r\n<td"), std::string::npos);
  EXPECT_EQ(Count(tables, "<table"), 4u);
  // The nested table opens inside the outer row's first cell.
  const size_t outer = tables.find("Outer left"), inner = tables.find("Inner one"),
               right = tables.find("Outer right");
  EXPECT_LT(tables.rfind("<table", inner), tables.find("</td>", outer));
  EXPECT_LT(inner, right);
  EXPECT_EQ(Count(Html(Fixture("textbox.doc")), "Text inside the box"), 1u);
}

TEST(WordHtml, FieldsOfHandBuiltFiles) {
  struct Case {
    std::u16string text;
    const char* fragment;
  } cases[] = {
      {u"\x13 HYPERLINK \"http://x/\" \x14link\x15 after\r",
       "<a href=\"http://x/\">link</a> after"},
      {u"\x13HYPERLINK http://y/a?b=1 \x14link\x15\r", "<a href=\"http://y/a?b=1\">"},
      {u"\x13HYPERLINK \\l \"bm\"\x14link\x15\r", "<a href=\"#bm\">"},
      {u"\x13HYPERLINK \"http://z/\" \\l \"part\"\x14link\x15\r", "<a href=\"http://z/#part\">"},
      {u"\x13HYPERLINK \"http://q/\x22><b>\"\x14link\x15\r", "<a href=\"http://q/\">"},
      // A page reference inside a hyperlink of a contents entry underlines the entry.
      {u"\x13HYPERLINK \\l \"t\"\x14"
       u"Entry\t\x13PAGEREF t \\h\x14"
       u"1\x15\x15\r",
       "border-bottom: dotted gray 1px"},
      // A field whose separator never comes ends with its paragraph; the next paragraph follows.
      {u"\x13 SEQ broken\rNext paragraph\r",
       "<span> SEQ broken&nbsp;</span></div><div>Next paragraph&nbsp;</div>"},
      {u"\x15\x14Stray marks\r", "<div>Stray marks&nbsp;</div>"},
      {u"one  two\r", "one &nbsp;two&nbsp;"},
  };
  for (const Case& c : cases) {
    const std::string html = Html(OnePiece(c.text));
    EXPECT_NE(html.find(c.fragment), std::string::npos) << c.fragment << "\n" << html;
  }
}

TEST(WordHtml, SelfAnchoredTextBoxRendersOnce) {
  // Main text "A", a drawn object, "B": the text box story claims the main text itself, and its
  // shape is anchored at the drawn object inside that text.
  WordBuilder b;
  b.AddPiece16(
      u"A\x08"
      u"B\r");
  b.WritePieceTable();
  // The box and the table's last entry, which names no box.
  std::vector<uint8_t> boxes;
  WordBuilder::Put32(boxes, 0, static_cast<uint32_t>(-4));
  WordBuilder::Put32(boxes, 4, 0);
  WordBuilder::Put32(boxes, 8, 0);
  boxes.resize(12 + 2 * 22, 0);
  WordBuilder::Put32(boxes, 12 + 14, 7);
  b.SetPair(56, b.AddTable(boxes), static_cast<uint32_t>(boxes.size()));
  std::vector<uint8_t> shapes;
  WordBuilder::Put32(shapes, 0, 1);
  WordBuilder::Put32(shapes, 4, 4);
  shapes.resize(8 + 26, 0);
  WordBuilder::Put32(shapes, 8, 7);
  b.SetPair(40, b.AddTable(shapes), static_cast<uint32_t>(shapes.size()));
  const std::string html = Html(b.File());
  EXPECT_EQ(
      Count(
          html,
          "<div>A<div style=\"display:inline-block;draggable:true;height:0px;resize:both;width:0px;\">"),
      1u)
      << html;
  EXPECT_LE(Count(html, "A"), 3u);
}

TEST(WordHtml, ManyPiecesConvertInLinearTime) {
  auto build = [](int pieces) {
    WordBuilder b;
    std::string text;
    for (int i = 0; i < 10; ++i) text += "paragraph " + std::to_string(i) + "\r";
    for (int i = 0; i < pieces; ++i) b.AddPiece8(text);
    b.WritePieceTable();
    return b.File();
  };
  auto seconds = [](std::vector<uint8_t> file) {
    const auto start = std::chrono::steady_clock::now();
    TWordDocument doc;
    doc.LoadFromBytes(std::move(file));
    EXPECT_GT(doc.GetHTML().size(), 0u);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double small = seconds(build(1000));
  const double large = seconds(build(10000));  // 100,000 paragraphs
  EXPECT_LT(large, std::max(0.5, small * 40));
  EXPECT_LT(std::chrono::duration<double>(large), TimeAllowance(10));
}

TEST_F(WordLines, WalkTakesParagraphsInOrder) {
  const std::vector<std::string> tables = Lines("tables.doc");
  const std::vector<std::string> rows = {"Alpha cell", "Beta cell", "Gamma cell", "Delta cell",
                                         "Between tables."};
  auto at = std::search(tables.begin(), tables.end(), rows.begin(), rows.end());
  EXPECT_NE(at, tables.end());
  const std::vector<std::string> headers = Lines("headers.doc");
  ASSERT_FALSE(headers.empty());
  EXPECT_EQ(headers.front(), "Even page header text");
  EXPECT_LT(
      std::find(headers.begin(), headers.end(), "First page footer text") - headers.begin(),
      std::find(headers.begin(), headers.end(), "Body paragraph on page one.") - headers.begin());
  for (const char* name : {"lists.doc", "styles.doc", "fields.doc", "textbox.doc"}) {
    std::vector<std::string> lines = Lines(name);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end())
        << name << ": a paragraph twice";
  }
}

// A page break or a column break inside a paragraph keeps the words on either side apart, as a
// line break does.
TEST_F(WordLines, BreaksInsideAParagraphKeepWordsApart) {
  const std::string path = ::testing::TempDir() + "word-breaks.doc";
  const std::vector<uint8_t> bytes = OnePiece(u"brk\x0Cpg, col\x0Eumn, line\x0Btwo\r");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const TLoadResult loaded = LoadItemFile(path, {});
  ASSERT_TRUE(loaded.Ok) << Utf16ToUtf8(loaded.Message + loaded.Reason);
  ASSERT_FALSE(loaded.Lines.empty());
  EXPECT_EQ(loaded.Lines[0], u"brk pg, col umn, line two");
  std::remove(path.c_str());
}

// Read for a walk, the bodies of the fixtures (styles, tables, fields, lists, text boxes, headers,
// pictures, shapes) are handed on as they stand, none parsed from its markup: a part parsed comes
// with the parser's `html` element around its body element.
TEST(WordHtml, FixtureBodiesReachTheWalkUnparsed) {
  InitializeDocumentReaders();
  struct Recorder final : TWalkInput {
    bool InParse = false;
    size_t Bodies = 0, ParsedBodies = 0;
    void Open(UStringView tag, UStringView cls, UStringView) override {
      if (tag == u"html") InParse = true;
      if (tag == u"div" && cls == u"part docbody") ++(InParse ? ParsedBodies : Bodies);
    }
    void Text(UStringView) override {}
    void Close() override {}
    void EndPart() override { InParse = false; }
  };
  for (const char* name : {"styles", "tables", "fields", "cyrillic", "cjk", "landscape", "lists",
                           "textbox", "headers", "pictures", "shapes"}) {
    Recorder recorder;
    TWordDocument reader;
    reader.ForTextWalk = true;
    reader.WalkInput = &recorder;
    reader.LoadFromFile(kWord + name + ".doc");
    reader.WriteWalkInput(recorder);
    EXPECT_GT(recorder.Bodies, 0u) << name;
    EXPECT_EQ(recorder.ParsedBodies, 0u) << name;
  }
}

// A Word document read both ways, each part's tree in turn: the lines a walk reads from the walk
// input and from the markup parts parsed, and what the walk input was written as.
struct TWordRoads {
  TWalkLines Walked, Parsed;
  size_t Direct = 0, AsMarkup = 0, PartsAsMarkup = 0;
};
TWordRoads ReadBothWays(const std::vector<uint8_t>& bytes) {
  TWordRoads roads;
  TWordLines walked, parsed;
  {
    TWordDocument reader;
    TWalkTree tree([&walked](const THtDocument& part) { AddWordLines(part, walked); });
    reader.ForTextWalk = true;
    reader.WalkInput = &tree;
    reader.LoadFromBytes(bytes);
    reader.WriteWalkInput(tree);
    roads.Direct = reader.WalkBlocksDirect;
    roads.AsMarkup = reader.WalkBlocksAsMarkup;
    roads.PartsAsMarkup = reader.WalkPartsAsMarkup;
  }
  TWordDocument reader;
  reader.LoadFromBytes(bytes);
  reader.WriteHTMLParts([&parsed](UString&& part) {
    THtDocument document;
    document.Parse(std::move(part));
    AddWordLines(document, parsed);
  });
  roads.Walked = TakeWordLines(std::move(walked));
  roads.Parsed = TakeWordLines(std::move(parsed));
  return roads;
}

// The Word documents of the fixtures and the fuzz seeds (as the fuzz target makes them files)
// read both ways: the walk reads the same lines from both, and the walk input holds no part
// parsed from its markup (page headers and footers, a body written whole, blocks).
TEST(WordHtml, FixturesAndSeedsReadAlikeBothWaysWithoutMarkup) {
  InitializeDocumentReaders();
  std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> files;
  auto add = [&files](const std::filesystem::path& folder, const char* extension, bool cut) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != extension) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      if (cut)
        bytes = FuzzCompoundFile(bytes.data(), bytes.size(), {u"WordDocument", u"1Table", u"Data"},
                                 "\xDB\xA5");
      files.emplace_back(entry.path(), std::move(bytes));
    }
  };
  add(QUORLIN_FIXTURES, ".doc", false);
  add(QUORLIN_SOURCE_DIR "/fuzz/seeds/doc", ".cut", true);
  add(QUORLIN_SOURCE_DIR "/fuzz/seeds/doc", ".doc", false);
  EXPECT_GE(files.size(), 40u);
  size_t direct = 0, asMarkup = 0, partsAsMarkup = 0;
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path.string());
    TWordRoads roads;
    try {
      roads = ReadBothWays(bytes);
    } catch (const EHtException&) {
      continue;  // a seed of a damaged file fails alike on both roads (the fuzz target checks)
    }
    EXPECT_EQ(roads.Walked, roads.Parsed);
    direct += roads.Direct;
    asMarkup += roads.AsMarkup;
    partsAsMarkup += roads.PartsAsMarkup;
  }
  std::printf("%zu documents: %zu body blocks direct, %zu as markup; %zu parts as markup\n",
              files.size(), direct, asMarkup, partsAsMarkup);
  EXPECT_EQ(asMarkup, 0u);
  EXPECT_EQ(partsAsMarkup, 0u);
}

TEST(WordHtml, SharedHeaderStoriesReadAlikeBothWays) {
  // A story every section names: its frames repeat it, then stay empty once the copies' budget
  // is spent; or ranges of it that overlap, each rendered once.
  for (const bool overlapping : {false, true}) {
    SCOPED_TRACE(overlapping ? "overlapping" : "whole");
    const TWordRoads roads = ReadBothWays(overlapping ? SharedHeaderFile(40, 50, true)
                                                      : SharedHeaderFile(400, 2000, false));
    EXPECT_EQ(roads.Walked, roads.Parsed);
    EXPECT_EQ(roads.PartsAsMarkup, 0u);
  }
}

// Runs of one paragraph, bold or plain: the walk input joins a bold run's text to the text around
// it only where the markup's spans would read the same.
TEST(WordHtml, StyledRunsReadAlikeBothWays) {
  struct Run {
    std::u16string Text;
    bool Bold;
  };
  struct Case {
    const char* What;
    std::vector<Run> Runs;
  };
  const Case cases[] = {
      {"bold and plain words", {{u"one ", true}, {u"two", false}, {u"\tthree", true}}},
      {"a surrogate pair split over two bold runs", {{u"a\xD83D", true}, {u"\xDE00z", true}}},
      {"a bold run of a dropped control between a pair's halves",
       {{u"a\xD83D", false}, {u"\x16", true}, {u"\xDE00z", false}}},
      {"a bold run ending in a dropped control", {{u"a\x16", true}, {u"b", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::u16string text;
    for (const Run& run : c.Runs) text += run.Text;
    WordBuilder b;
    b.AddPiece16(text + u"\r");
    b.WritePieceTable();
    uint32_t fc = b.pieces[0].fc;
    std::vector<WordBuilder::CharacterRun> runs;
    for (const Run& run : c.Runs) {
      const auto limit = fc + static_cast<uint32_t>(2 * run.Text.size());
      runs.push_back(
          {fc, limit, run.Bold ? std::vector<uint8_t>{0x35, 0x08, 0x01} : std::vector<uint8_t>{}});
      fc = limit;
    }
    runs.push_back({fc, fc + 2, {}});
    b.WriteCharacterRuns(runs);
    const TWordRoads roads = ReadBothWays(b.File());
    EXPECT_FALSE(roads.Parsed.empty());
    EXPECT_EQ(roads.Walked, roads.Parsed);
  }
}

// A table whose first row merges its two cells, the second of them as wide as two columns of
// the row below: the column grid makes that cell span two columns, so it stays with its text.
// Its widths come from the row's definition, which the walk input keeps apart from the cells.
TEST(WordHtml, MergedCellsSpanningColumnsReadAlikeBothWays) {
  // Paragraphs: the cells "A", "B", a row end, the cells "C", "D", "E", a row end, "after".
  const std::u16string cells[][3] = {{u"A", u"B"}, {u"C", u"D", u"E"}};
  // Column edges in twips (1,500 to 100 px) and the merge flags of each row's cells.
  const std::vector<int16_t> edges[] = {{0, 1500, 3000}, {0, 1500, 2250, 3000}};
  const std::vector<uint16_t> merges[] = {{1, 2}, {0, 0, 0}};
  std::u16string text;
  struct TParagraph {
    size_t First, Length;
    std::vector<uint8_t> Properties;
  };
  std::vector<TParagraph> paragraphs;
  const std::vector<uint8_t> inCell{0, 0, 0x16, 0x24, 1};
  for (size_t row = 0; row < 2; ++row) {
    for (const std::u16string& cell : cells[row]) {
      if (cell.empty()) continue;
      paragraphs.push_back({text.size(), cell.size() + 1, inCell});
      text += cell + u"\x07";
    }
    // The row end: in the table, the row's end mark, and its definition.
    std::vector<uint8_t> definition{static_cast<uint8_t>(merges[row].size())};
    for (const int16_t edge : edges[row]) WordBuilder::Put16(definition, definition.size(), edge);
    for (const uint16_t flags : merges[row]) {
      const size_t at = definition.size();
      definition.resize(at + 20, 0);
      WordBuilder::Put16(definition, at, flags);
    }
    std::vector<uint8_t> rowEnd{0, 0, 0x16, 0x24, 1, 0x17, 0x24, 1, 0x08, 0xD6};
    WordBuilder::Put16(rowEnd, rowEnd.size(), static_cast<uint16_t>(definition.size() + 1));
    rowEnd.insert(rowEnd.end(), definition.begin(), definition.end());
    paragraphs.push_back({text.size(), 1, rowEnd});
    text += u"\x07";
  }
  paragraphs.push_back({text.size(), 6, {0, 0}});
  text += u"after\r";
  WordBuilder b;
  b.AddPiece16(text);
  b.WritePieceTable();
  const uint32_t fc = b.pieces[0].fc;
  std::vector<WordBuilder::ParagraphRun> runs;
  for (const TParagraph& paragraph : paragraphs)
    runs.push_back({fc + static_cast<uint32_t>(2 * paragraph.First),
                    fc + static_cast<uint32_t>(2 * (paragraph.First + paragraph.Length)),
                    paragraph.Properties});
  b.WriteParagraphRuns(runs);
  const TWordRoads roads = ReadBothWays(b.File());
  EXPECT_EQ(roads.Walked, roads.Parsed);
  EXPECT_NE(std::find(roads.Walked.begin(), roads.Walked.end(), u"B"), roads.Walked.end());
  EXPECT_NE(std::find(roads.Walked.begin(), roads.Walked.end(), u"E"), roads.Walked.end());
}

// A paragraph of four runs read for a walk, cut by the output budget anywhere: the runs charged
// before the cut are kept, each whole, and every one of them can be the last kept. Alone in the
// body it is a plain paragraph; in a table cell its runs go into the cell's nodes.
TEST(WordHtml, RunsChargedBeforeABudgetCutAreKeptWhole) {
  const std::u16string runs[] = {u"one ", u"two ", u"three ", u"four"};
  std::u16string text;
  for (const std::u16string& run : runs) text += run;
  for (const bool inCell : {false, true}) {
    SCOPED_TRACE(inCell ? "in a cell" : "plain");
    WordBuilder b;
    b.AddPiece16(text + (inCell ? u"\x07\x07" : u"\r"));
    b.WritePieceTable();
    uint32_t fc = b.pieces[0].fc;
    std::vector<WordBuilder::CharacterRun> characterRuns;
    for (const std::u16string& run : runs) {
      const auto limit = fc + static_cast<uint32_t>(2 * run.size());
      characterRuns.push_back({fc, limit, {0x35, 0x08, 0x01}});
      fc = limit;
    }
    characterRuns.push_back({fc, fc + 2, {}});
    b.WriteCharacterRuns(characterRuns);
    if (inCell) {
      // The cell's paragraph, then the row's end.
      const uint32_t first = b.pieces[0].fc;
      b.WriteParagraphRuns({{first, fc + 2, {0, 0, 0x16, 0x24, 1}},
                            {fc + 2, fc + 4, {0, 0, 0x16, 0x24, 1, 0x17, 0x24, 1}}});
    }
    const std::vector<uint8_t> file = b.File();
    auto firstLine = [&file](int64_t budget) {
      TWordLines walked;
      TWordDocument reader;
      reader.Limits.MaxOutputChars = budget;
      TWalkTree tree([&walked](const THtDocument& part) { AddWordLines(part, walked); });
      reader.ForTextWalk = true;
      reader.WalkInput = &tree;
      reader.LoadFromBytes(file);
      reader.WriteWalkInput(tree);
      const TWalkLines lines = TakeWordLines(std::move(walked));
      return lines.empty() ? UString() : lines[0];
    };
    std::vector<UString> wholeRuns{u""};
    for (const std::u16string& run : runs) wholeRuns.push_back(wholeRuns.back() + run);
    std::vector<bool> seen(wholeRuns.size(), false);
    for (int64_t budget = 1; !seen.back() && budget < 300; ++budget) {
      SCOPED_TRACE(budget);
      const UString line = firstLine(budget);
      const auto at = std::find(wholeRuns.begin(), wholeRuns.end(), line);
      ASSERT_NE(at, wholeRuns.end()) << Utf16ToUtf8(line);
      seen[static_cast<size_t>(at - wholeRuns.begin())] = true;
    }
    for (size_t k = 1; k < seen.size(); ++k) EXPECT_TRUE(seen[k]) << Utf16ToUtf8(wholeRuns[k]);
  }
}

// A paragraph whose text a damaged piece table reads from another piece than its runs read (an
// 8-bit piece over the first bytes of a UTF-16 one): the line break its runs hold still counts.
TEST(WordHtml, RunsOfAnotherPieceThanTheParagraphsTextReadAlikeBothWays) {
  WordBuilder b;
  b.AddPiece16(
      u"ab\x0B"
      u"c\r");
  b.pieces.push_back({b.pieces[0].fc, 2, true});
  b.WritePieceTable();
  const TWordRoads roads = ReadBothWays(b.File());
  EXPECT_FALSE(roads.Parsed.empty());
  EXPECT_EQ(roads.Walked, roads.Parsed);
}

TEST(WordHtml, SymbolFontRunsConvertEveryPiece) {
  // A run in the font table's only font, split by line breaks inside it: each piece's codes
  // become the characters the font shows ("a" alpha, "b" beta; Wingdings "J" a smiley), and each
  // piece names the font that shows them.
  struct Case {
    const char16_t* Font;
    std::u16string Text;
    std::vector<std::string> Shown;
  } cases[] = {
      {u"Symbol",
       u"a\x0B"
       u"b",
       {">\xCE\xB1</span><br><span", ">\xCE\xB2</span>"}},
      {u"Symbol",
       u"ab\x0B"
       u"ba\x0B"
       u"a",
       {">\xCE\xB1\xCE\xB2<", ">\xCE\xB2\xCE\xB1<", ">\xCE\xB1<"}},
      {u"Wingdings", u"J\x0BJ", {">\xE2\x98\xBA</span><br><span", ">\xE2\x98\xBA</span>&nbsp;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    WordBuilder b;
    b.AddPiece16(c.Text + u"\r");
    b.WritePieceTable();
    // The font table: a count, then each font's 40-byte header and zero-ended name.
    std::vector<uint8_t> fonts(4 + 40, 0);
    WordBuilder::Put16(fonts, 0, 1);
    for (const char16_t* ch = c.Font;; ++ch) {
      WordBuilder::Put16(fonts, fonts.size(), *ch);
      if (*ch == 0) break;
    }
    fonts[4] = static_cast<uint8_t>(fonts.size() - 5);
    b.SetPair(15, b.AddTable(fonts), static_cast<uint32_t>(fonts.size()));
    const uint32_t fc = b.pieces[0].fc, limit = fc + static_cast<uint32_t>(2 * c.Text.size());
    b.WriteCharacterRuns({{fc, limit, {0x4F, 0x4A, 0x00, 0x00}}, {limit, limit + 2, {}}});
    const std::string html = Html(b.File());
    for (const std::string& shown : c.Shown)
      EXPECT_NE(html.find(shown), std::string::npos) << shown << "\n" << html;
    EXPECT_EQ(Count(html, "font-family:Cambria;"), c.Shown.size()) << html;
    const TWordRoads roads = ReadBothWays(b.File());
    EXPECT_EQ(roads.Walked, roads.Parsed);
  }
}

TEST(WordHtml, ConverterGivesStyleSheetAndBody) {
  InitializeDocumentReaders();
  const UString html =
      THtDocumentConverter::GetConverter(u"DOC")->FiletoHTML(kWord + "styles.doc", {});
  EXPECT_EQ(html.rfind(u"<style>@page", 0), 0u);
}

TEST(WordHtml, DamagedFieldsAndRowsStayBounded) {
  // Thousands of fields that never end, one a paragraph, and a row of many cell marks.
  std::u16string text;
  for (int i = 0; i < 5000; ++i) text += u"\x13 field\x14open\r";
  for (int i = 0; i < 5000; ++i) text += u"cell\x07";
  text += u"end\r";
  const auto start = std::chrono::steady_clock::now();
  const std::string html = Html(OnePiece(text));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start),
            TimeAllowance(5));
  EXPECT_EQ(Count(html, "open"), 5000u);
  EXPECT_NE(html.find("end&nbsp;"), std::string::npos);
}

TEST(WordHtml, ListMarkersOfManyOverridesStayBounded) {
  // Two lists of one lsid (the first, of nine levels, is the one overrides name); each level's
  // number text holds `placeholders` numbers of the first level and a dot; `overrides` overrides
  // of that lsid.
  auto build = [](uint32_t overrides, uint16_t placeholders) {
    WordBuilder b;
    b.AddPiece16(u"item\r");
    b.WritePieceTable();
    std::vector<uint8_t> lists;
    WordBuilder::Put16(lists, 0, 2);
    for (uint8_t simple : {0, 1}) {
      std::vector<uint8_t> lstf(28, 0);
      lstf[0] = 7;
      lstf[26] = simple;
      lists.insert(lists.end(), lstf.begin(), lstf.end());
    }
    for (int level = 0; level < 10; ++level) {
      const std::vector<uint8_t> lvlf(28, 0);  // decimal, no properties
      lists.insert(lists.end(), lvlf.begin(), lvlf.end());
      WordBuilder::Put16(lists, lists.size(), static_cast<uint16_t>(placeholders + 1));
      for (uint16_t k = 0; k < placeholders; ++k) WordBuilder::Put16(lists, lists.size(), 0);
      WordBuilder::Put16(lists, lists.size(), u'.');
    }
    b.SetPair(73, b.AddTable(lists), static_cast<uint32_t>(lists.size()));
    std::vector<uint8_t> lfo;
    WordBuilder::Put32(lfo, 0, overrides);
    for (uint32_t i = 0; i < overrides; ++i) {
      WordBuilder::Put32(lfo, 4 + 16 * i, 7);
      WordBuilder::Put32(lfo, 4 + 16 * i + 12, 0);
    }
    b.SetPair(74, b.AddTable(lfo), static_cast<uint32_t>(lfo.size()));
    TWordDocument doc;
    doc.LoadFromBytes(b.File());
    return Utf16ToUtf8(doc.GetCSS());
  };
  const std::string few = build(2, 2);
  EXPECT_NE(
      few.find(
          ".lfm2_8 li::marker {content:counter(list-item, decimal)counter(list-item, decimal)\".\"}"),
      std::string::npos)
      << few;
  // A thousand overrides of nine long levels would repeat 80 million characters of markers.
  const std::string many = build(1000, 300);
  EXPECT_NE(many.find(".lfm1_0 li::marker"), std::string::npos);
  EXPECT_LT(many.size(), TWordDocument::kMaxListMarkerCSSChars + 100000);
}

// A block of the body handed to a walk reads as its markup parsed: where the parser keeps the
// tree as it stands, each run of text is read as the parser reads it (CR LF and lone CR, lone
// surrogates, a pair split over adjacent text nodes or kept apart by spans, controls); where it
// would move, close or drop elements, the block is not taken as it stands.
TEST(WordHtml, BodyBlocksReadAsTheirMarkup) {
  auto element = [](THtNode* parent, const char16_t* tag) { return parent->AddElement(tag); };
  auto text = [](THtNode* parent, UString value) { parent->AddText(std::move(value)); };
  struct BlockCase {
    const char* What;
    bool AsItStands;
    std::function<void(THtNode&)> Build;
  };
  const BlockCase cases[] = {
      {"paragraphs, lists, a table with line breaks between its cells", true,
       [&](THtNode& body) {
         text(element(&body, u"div"), u"one\r\ntwo\rthree");
         THtNode* list = element(&body, u"ol");
         THtNode* item = element(list, u"li");
         text(element(item, u"span"), u"item ");
         element(item, u"br");
         text(item, u"\xA0end\xA0");
         THtNode* table = element(&body, u"table");
         THtNode* row = element(table, u"tr");
         text(row, u"\r\n");
         text(element(row, u"td"), u"cell");
         text(row, u"\r\n");
         text(element(row, u"td"), u"next");
         element(table, u"col");
         THtNode* link = element(element(&body, u"h2"), u"a");
         link->SetAttribute(u"href", u"x");
         text(link, u"heading");
         text(&body, u"own ");
         text(&body, u"text");
       }},
      {"a surrogate pair split over two text nodes, a lone one, controls", true,
       [&](THtNode& body) {
         THtNode* div = element(&body, u"div");
         text(div, u"a\xD83D");
         text(div,
              u"\xDE00"
              u"b\xDC00"
              u"c\x0080"
              u"d\x0001");
       }},
      {"a surrogate pair and CR LF kept apart by spans", true,
       [&](THtNode& body) {
         THtNode* div = element(&body, u"div");
         text(element(div, u"span"), u"a\xD83D");
         text(element(div, u"span"),
              u"\xDE00"
              u"b\r");
         text(div, u"\nc");
       }},
      {"a field's paragraphs inside its link, a cell's link inside another", true,
       [&](THtNode& body) {
         THtNode* link = element(element(&body, u"div"), u"a");
         text(element(link, u"div"), u"first");
         THtNode* row = element(element(link, u"table"), u"tr");
         text(element(element(row, u"td"), u"a"), u"cell link");
       }},
      {"a block inside a paragraph", false,
       [&](THtNode& body) { text(element(element(&body, u"p"), u"div"), u"x"); }},
      {"a cell outside a table", false,
       [&](THtNode& body) { text(element(element(&body, u"div"), u"td"), u"x"); }},
      {"text in a table row", false,
       [&](THtNode& body) {
         THtNode* row = element(element(&body, u"table"), u"tr");
         text(row, u"moved");
         text(element(row, u"td"), u"x");
       }},
      {"a paragraph in a table row", false,
       [&](THtNode& body) {
         THtNode* row = element(element(&body, u"table"), u"tr");
         text(element(row, u"div"), u"moved");
       }},
      {"a link inside a link", false,
       [&](THtNode& body) { text(element(element(element(&body, u"div"), u"a"), u"a"), u"x"); }},
      {"a list item inside a span of a list item", false,
       [&](THtNode& body) {
         THtNode* item = element(element(&body, u"ul"), u"li");
         text(element(element(item, u"span"), u"li"), u"x");
       }},
      {"a heading inside a heading", false,
       [&](THtNode& body) { text(element(element(&body, u"h1"), u"h2"), u"x"); }},
  };
  for (const BlockCase& c : cases) {
    THtNode body(THtNodeKind::Element, u"div");
    body.SetAttribute(u"class", u"part docbody");
    c.Build(body);
    bool asItStands = true;
    for (const THtNode* block = body.FirstChild(); block != nullptr; block = block->NextSibling())
      asItStands = asItStands && BodyBlockParsesAsItStands(*block);
    EXPECT_EQ(asItStands, c.AsItStands) << c.What;
    if (!asItStands) continue;
    THtDocument parsed;
    parsed.Parse(body.OuterHTML());
    TWordLines fromMarkup, written;
    AddWordLines(parsed, fromMarkup);
    TWalkTree tree([&](const THtDocument& part) { AddWordLines(part, written); });
    tree.Open(u"div", u"part docbody", {});
    for (const THtNode* block = body.FirstChild(); block != nullptr; block = block->NextSibling())
      if (block->IsElement()) WriteBodyBlock(*block, tree);
      else tree.Text(block->Text());
    tree.EndPart();
    EXPECT_EQ(TakeWordLines(std::move(written)), TakeWordLines(std::move(fromMarkup))) << c.What;
  }
}

}  // namespace word_html_test

namespace word_html_test {

// Every boundary of the ordinary ranges, at every place of a text both in its blocks of eight
// and in its tail.
TEST(WordTextScan, StopsAtTheFirstUnitThatIsNotOrdinary) {
  const struct {
    char16_t Unit;
    bool Ordinary;
  } kCases[] = {{0x00, false},   {0x09, false},   {0x1F, false},   {0x20, true},   {0x7E, true},
                {0x7F, false},   {0x9F, false},   {0xA0, true},    {0x20AC, true}, {0xD7FF, true},
                {0xD800, false}, {0xDFFF, false}, {0xE000, false}, {0xFFFF, false}};
  for (const auto& c : kCases) {
    for (size_t at = 0; at < 21; ++at) {
      UString text(21, u'a');
      text[at] = c.Unit;
      SCOPED_TRACE(testing::Message() << "unit " << static_cast<unsigned>(c.Unit) << " at " << at);
      EXPECT_EQ(SkipOrdinaryText(text), c.Ordinary ? text.size() : at);
      EXPECT_EQ(SkipOrdinaryText(text, at + 1), text.size());
      EXPECT_EQ(AnyTextUnit(text, [&](char16_t u) { return u == c.Unit; }), !c.Ordinary);
    }
  }
  EXPECT_EQ(SkipOrdinaryText(u""), 0u);
}

}  // namespace word_html_test

namespace word_html_test {

// The blanks of a run set eight units at a time as one by one: runs of spaces of every length
// and CRs and NULs at every place of a block and across blocks, and short runs; what it says of
// the run's units, and what the look before it says, as the scan says.
TEST(WordTextScan, SetsRunBlanksAsOneByOne) {
  auto oneByOne = [](UString text) {
    char16_t previous = 0;
    for (char16_t& c : text) {
      if (c <= u' ') {
        if (c == u'\r') c = 0xA0;
        if (c == 0) c = u' ';
        if (c == u' ' && previous == u' ') c = 0xA0;
      }
      previous = c;
    }
    return text;
  };
  const UString pieces[] = {
      u"a",  u" ",      u"  ", u"   ", u"\r", u"\r ", UString(1, u'\0'), UString(u"\0 ", 2),
      u"\t", u"bcdefgh"};
  for (const UString& first : pieces)
    for (const UString& second : pieces)
      for (size_t at = 0; at < 17; ++at) {
        UString text = UString(at, u'x') + first + u"yz" + second + UString(at % 5, u' ') +
                       (at % 3 == 0 ? u"\u0085" : u"");
        const UString expected = oneByOne(text);
        const TRunBlanks scan = ScanRunBlanks(text);
        EXPECT_EQ(scan.Change, expected != text) << at;
        if (!scan.Change) {
          EXPECT_EQ(scan.Ordinary, SkipOrdinaryText(text) == text.size()) << at;
        }
        const bool ordinary = SetRunBlanks(text.data(), text.size());
        EXPECT_EQ(text, expected) << at;
        EXPECT_EQ(ordinary, SkipOrdinaryText(expected) == expected.size()) << at;
      }
  // Every text of up to four units of a blank, a CR, a NUL, a unit that is not ordinary and one
  // that is: the scan of a text shorter than a block.
  const char16_t units[] = {u' ', u'\r', 0, 0x85, u'a'};
  std::vector<UString> texts{UString()};
  for (size_t from = 0; texts.back().size() < 4;) {
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (const char16_t unit : units) texts.push_back(texts[i] + unit);
    from = to;
  }
  for (const UString& text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(text.begin(), text.end())));
    const TRunBlanks scan = ScanRunBlanks(text);
    EXPECT_EQ(scan.Change, oneByOne(text) != text);
    if (!scan.Change) {
      EXPECT_EQ(scan.Ordinary, SkipOrdinaryText(text) == text.size());
    }
  }
}

}  // namespace word_html_test
