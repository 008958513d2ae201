// The Word binary reader's load: file variants, streams, pieces, sections, the page style sheet,
// text-only output and damaged files, on hand-built files and on the LibreOffice fixtures.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "officebin/word/WordDocument.h"
#include "platform/Exceptions.h"
#include "tests/officebin/word_builder.h"

namespace word_reader_test {

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(QUORLIN_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Loaded {
  std::string html, css, text, error;
};

Loaded Load(std::vector<uint8_t> bytes, bool textOnly = false) {
  Loaded out;
  TWordDocument doc;
  doc.SetTextOnly(textOnly);
  try {
    doc.LoadFromBytes(std::move(bytes));
    out.html = Utf16ToUtf8(doc.GetHTML());
    out.css = Utf16ToUtf8(doc.GetCSS());
    out.text = Utf16ToUtf8(doc.GetText());
  } catch (const EHtException& e) {
    out.error = e.what();
  }
  return out;
}

std::vector<uint8_t> Word2File(const std::string& text) {
  std::vector<uint8_t> file(32, 0);
  WordBuilder::Put16(file, 0, 0xA5DB);
  WordBuilder::Put32(file, 24, 32);
  WordBuilder::Put32(file, 28, static_cast<uint32_t>(32 + text.size()));
  file.insert(file.end(), text.begin(), text.end());
  return file;
}

// A Word 6/95 file; with `sepx`, one section with those property bytes.
std::vector<uint8_t> Word6File(uint16_t lid, const std::string& text,
                               const std::vector<uint8_t>& sepx = {}) {
  WordBuilder b(0xA5DC, lid, 0);
  b.word.resize(392);
  const uint32_t at = b.AddWord(std::vector<uint8_t>(text.begin(), text.end()));
  // No piece table: fcMin and ccpText lead to the text itself.
  WordBuilder::Put32(b.word, 0x18, at);
  WordBuilder::Put32(b.word, 0x1C, static_cast<uint32_t>(at + text.size()));
  WordBuilder::Put32(b.word, 0x34, static_cast<uint32_t>(text.size()));
  if (!sepx.empty()) {
    std::vector<uint8_t> block;
    WordBuilder::Put16(block, 0, static_cast<uint16_t>(sepx.size()));
    block.insert(block.end(), sepx.begin(), sepx.end());
    const uint32_t fcSepx = b.AddWord(block);
    std::vector<uint8_t> plc;
    WordBuilder::Put32(plc, 0, 0);
    WordBuilder::Put32(plc, 4, static_cast<uint32_t>(text.size()));
    plc.resize(8 + 12, 0);
    WordBuilder::Put32(plc, 8 + 2, fcSepx);
    WordBuilder::Put32(b.word, 0x88, b.AddWord(plc));
    WordBuilder::Put32(b.word, 0x8C, static_cast<uint32_t>(plc.size()));
  }
  b.withTable = false;
  return b.File();
}

}  // namespace

TEST(WordReader, FileVariantsGiveTheirText) {
  // Word 97 compressed text is 1252 whatever the language: E0 is "à" also in a Russian file.
  WordBuilder russian97(0xA5EC, 1049);
  russian97.AddPiece8("Voil\xE0\r");
  russian97.WritePieceTable();
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string fragment;
  } cases[] = {
      {"Word 2 keeps question marks, one p a paragraph", Word2File("Why? Because\rNext"),
       "<p>Why? Because</p><p>Next</p>"},
      {"Word 2 encodes markup", Word2File("a<b"), "<p>a&lt;b</p>"},
      {"Word 6/95 in the language's code page", Word6File(1049, "\xCF\xF0\xE8"),
       "<p style=\"white-space: pre-wrap\">\xD0\x9F\xD1\x80\xD0\xB8</p>"},
      {"Word 6/95 Japanese text is double-byte", Word6File(1041, "\x93\xFA\x96\x7B"),
       "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"Word 97 compressed text", russian97.File(), "Voil\xC3\xA0&nbsp;"},
  };
  for (auto& c : cases) {
    const Loaded loaded = Load(c.file);
    EXPECT_EQ(loaded.error, "") << c.name;
    EXPECT_NE(loaded.html.find(c.fragment), std::string::npos) << c.name << ": " << loaded.html;
  }
}

TEST(WordReader, EncryptedAndMissingStreams) {
  WordBuilder encrypted(0xA5EC, 1033, 0x0100 | 0x0200);
  encrypted.withTable = false;
  EXPECT_EQ(Load(encrypted.File()).error, "File is encrypted");
  EXPECT_EQ(Load(Fixture("office/encrypted.doc")).error, "File is encrypted");

  // fWhichTblStm clear and no "0Table": the table stream is "1Table".
  WordBuilder one(0xA5EC, 1033, 0);
  one.AddPiece8("Through the one table\r");
  one.WritePieceTable();
  EXPECT_NE(Load(one.File()).html.find("Through the one table"), std::string::npos);
  one.tableName = u"0Table";
  EXPECT_NE(Load(one.File()).html.find("Through the one table"), std::string::npos);
  one.withTable = false;
  EXPECT_EQ(Load(one.File()).error, "The Word document is damaged: its table stream is missing");

  EXPECT_EQ(Load({}).error, "Office container file is corrupted");
  // A compound file of another kind (a workbook named as a document): said in the user's words.
  const Loaded workbook =
      Load(WriteCdf({{u"Root Entry", 5, {}, 0}, {u"Workbook", 2, std::vector<uint8_t>(600, 1), 0}})
               .bytes);
  EXPECT_EQ(workbook.error, "Not a Word document, or damaged: its text stream is missing");
  EXPECT_EQ(workbook.error.find("DirEntry"), std::string::npos);
}

TEST(WordReader, PiecesFollowCharacterOrder) {
  // A fast-saved file: three pieces whose file order differs from their character order, one of
  // them UTF-16, and bytes in between that no piece refers to.
  WordBuilder b;
  b.AddWord({'D', 'E', 'L', 'E', 'T', 'E', 'D'});
  const uint32_t third = b.AddWord({'t', 'h', 'i', 'r', 'd', '\r'});
  b.AddWord({'G', 'O', 'N', 'E'});
  std::u16string second = u"zweite ";
  std::vector<uint8_t> secondBytes(second.size() * 2);
  std::memcpy(secondBytes.data(), second.data(), secondBytes.size());
  const uint32_t secondAt = b.AddWord(secondBytes);
  const uint32_t first = b.AddWord({'f', 'i', 'r', 's', 't', ' '});
  b.pieces = {{first, 6, true}, {secondAt, 7, false}, {third, 6, true}};
  b.WritePieceTable();
  const Loaded text = Load(b.File(), true);
  EXPECT_EQ(text.text, "first  zweite  third\r ");
  const Loaded html = Load(b.File());
  EXPECT_NE(html.html.find("first zweite third&nbsp;"), std::string::npos) << html.html;
  for (const Loaded* l : {&text, &html}) {
    EXPECT_EQ(l->text.find("DELETED"), std::string::npos);
    EXPECT_EQ(l->text.find("GONE"), std::string::npos);
  }
}

// A Unicode piece may start at an odd byte of the stream: its units are read whole wherever they
// stand (a sanitizer build checks that none is read in place).
TEST(WordReader, AUnicodePieceAtAnOddOffsetReadsWhole) {
  WordBuilder b;
  b.AddWord({'-'});
  b.AddPiece16(u"odd \u00E9t\u00E9 \u0436\r");
  ASSERT_EQ(b.pieces.back().fc % 2, 1u);
  b.WritePieceTable();
  const Loaded text = Load(b.File(), true);
  EXPECT_NE(text.text.find("odd \u00E9t\u00E9 \u0436"), std::string::npos) << text.text;
}

TEST(WordReader, TextWithoutPieceTableEndsBeforeFcMac) {
  WordBuilder b;
  const uint32_t at = b.AddWord({'p', 'l', 'a', 'i', 'n', '\r', 'X'});
  WordBuilder::Put32(b.word, 24, at);
  WordBuilder::Put32(b.word, 28, at + 6);
  const std::vector<uint8_t> clx{0};
  b.SetPair(33, b.AddTable(clx), 1);
  EXPECT_EQ(Load(b.File(), true).text, "plain\r ");
}

TEST(WordReader, PageStyleSheet) {
  struct Case {
    std::vector<uint8_t> file;
    const char* start;
  } cases[] = {
      // LibreOffice's A4 with 2 cm margins.
      {Fixture("word/styles.doc"), "@page {size: A4 portrait; margin: 76 76 76 76}"},
      {Fixture("word/landscape.doc"), "@page {size: letter landscape; margin: 96 96 96 96}"},
      // Word 6/95 section properties have one-byte opcodes: page width and height (164, 165),
      // left, right, top and bottom margins (166-169).
      {Word6File(1033, "x\r",
                 {164, 0xE0, 0x3D, 165, 0xD0, 0x2F, 166, 0x08, 0x07, 167, 0x08, 0x07, 168, 0x60,
                  0xFA, 169, 0x60, 0xFA}),
       "@page {size: letter landscape; margin: 96 120 96 120}"},
  };
  for (auto& c : cases)
    EXPECT_EQ(Load(c.file).css.rfind(c.start, 0), 0u) << Load(c.file).css.substr(0, 80);
  // Without a section table: A4 portrait and margins of 16 px.
  WordBuilder b;
  b.AddPiece8("x\r");
  b.WritePieceTable();
  EXPECT_EQ(Load(b.File()).css.rfind("@page {size: A4 portrait; margin: 16 16 16 16}", 0), 0u);
  // The body is one docbody div, after the headers and footers.
  const Loaded headers = Load(Fixture("word/headers.doc"));
  const size_t body = headers.html.find("<div class=\"part docbody\">");
  EXPECT_EQ(headers.html.find("<div class=\"part docbody\">", body + 1), std::string::npos);
  EXPECT_LT(headers.html.rfind("pagefooter"), body);
}

TEST(WordReader, TextOnlyGivesEveryPieceAndStopsOnRequest) {
  WordBuilder b;
  b.AddPiece8("one\r");
  b.AddPiece16(u"two\r");
  b.WritePieceTable();
  TWordDocument doc;
  doc.SetTextOnly(true);
  doc.LoadFromBytes(b.File());
  EXPECT_EQ(doc.GetText(), u"one\r two\r ");
  int calls = 0;
  EXPECT_EQ(doc.GetText([&](THtOfficeDocument&, TFastString&) { return ++calls < 1; }), u"one\r ");
  EXPECT_EQ(doc.GetHTML(), u"");
  EXPECT_EQ(Utf16ToUtf8(doc.GetCSS()).find(".docbody"), std::string::npos);
}

TEST(WordReader, DocumentTablesOfTheFixtures) {
  TWordDocument doc;
  doc.LoadFromBytes(Fixture("word/headers.doc"));
  // Footnote texts are the exact characters of their ranges, reference and final mark included.
  ASSERT_EQ(doc.Footnotes.size(), 2u);
  EXPECT_EQ(doc.Footnotes[0].Text, u"\x02 The footnote text itself.\r");
  EXPECT_EQ(doc.Footnotes[1].Text, u"\x02 Another note.\r");
  // Headers and footers: even, odd and (with the title-page flag) first-page stories.
  std::vector<std::string> headers;
  for (auto& h : doc.Headers) headers.push_back(Utf16ToUtf8(h->GetHTML()));
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_NE(headers[0].find(" page:even;"), std::string::npos);
  EXPECT_NE(headers[1].find(" page:odd;"), std::string::npos);
  EXPECT_NE(headers[2].find(" page:1;"), std::string::npos);
  EXPECT_EQ(doc.Footers.size(), 3u);

  TWordDocument styles;
  styles.LoadFromBytes(Fixture("word/styles.doc"));
  EXPECT_EQ(styles.GetFontName(0), u"Times New Roman");
  EXPECT_EQ(styles.GetFontName(-1), u"");
  EXPECT_EQ(styles.GetFontName(10000), u"");
}

TEST(WordReader, HeaderStoriesNamedAgainAreRenderedOnce) {
  auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  {
    // Every section names the whole story: the frames stay, their copies stop at a budget.
    TWordDocument doc;
    doc.LoadFromBytes(SharedHeaderFile(400, 2000, false));
    ASSERT_EQ(doc.Headers.size(), 400u);
    ASSERT_EQ(doc.Footers.size(), 400u);
    const std::string first = Utf16ToUtf8(doc.Headers[0]->GetHTML());
    EXPECT_EQ(count(first, "Head line"), 2000u);
    const std::string second = Utf16ToUtf8(doc.Headers[1]->GetHTML());
    EXPECT_EQ(second.substr(second.find('>')), first.substr(first.find('>')));
    const std::string last = Utf16ToUtf8(doc.Footers.back()->GetHTML());
    EXPECT_EQ(last.rfind("<div class=\"pagefooter\" style=\"", 0), 0u) << last;
    EXPECT_EQ(count(last, "Head line"), 0u);
    const std::string html = Utf16ToUtf8(doc.GetHTML());
    // The budget, the story once more, and 800 frames.
    EXPECT_LT(html.size(),
              size_t{TWordDocument::kMaxRepeatedStoryChars} + 2 * first.size() + 800 * 200);
  }
  {
    // Each slot names a range one paragraph shorter than the last: what is rendered in all stays
    // within a few times the document.
    const Loaded loaded = Load(SharedHeaderFile(400, 2000, true));
    EXPECT_EQ(loaded.error, "");
    EXPECT_GE(count(loaded.html, "Head line"), 2000u);
    EXPECT_LT(count(loaded.html, "Head line"), 3 * 2000u);
  }
}

TEST(WordReader, FontNames) {
  // SttbfFfn: count, extra, then FFNs (39 bytes, a pad byte, the name, an alternative name).
  auto ffn = [](const std::u16string& name, const std::u16string& alt) {
    std::vector<uint8_t> f(40, 0);
    f[5] = alt.empty() ? 0 : static_cast<uint8_t>(name.size() + 1);
    for (char16_t c : name + u'\0' + (alt.empty() ? u"" : alt + u'\0')) {
      f.push_back(static_cast<uint8_t>(c));
      f.push_back(static_cast<uint8_t>(c >> 8));
    }
    return f;
  };
  std::vector<uint8_t> table{3, 0, 0, 0};
  for (auto& f :
       {ffn(u"\u6977\u4F53_GB2312", u""), ffn(u"\u5B8B\u4F53", u"SimSun"), ffn(u"Arial", u"")})
    table.insert(table.end(), f.begin(), f.end());
  WordBuilder b;
  b.AddPiece8("x\r");
  b.WritePieceTable();
  b.SetPair(15, b.AddTable(table), static_cast<uint32_t>(table.size()));
  TWordDocument doc;
  doc.LoadFromBytes(b.File());
  EXPECT_EQ(doc.GetFontName(0), u"KaiTi");
  EXPECT_EQ(doc.GetFontName(1), u"SimSun");
  EXPECT_EQ(doc.GetFontName(2), u"Arial");
}

TEST(WordReader, DamagedFilesEndCleanly) {
  // Cut and scrambled copies of every fixture: each loads or raises the reader's own exception,
  // quickly.
  for (const char* name :
       {"word/tables.doc", "word/headers.doc", "word/lists.doc", "word/fields.doc"}) {
    const std::vector<uint8_t> good = Fixture(name);
    std::vector<std::vector<uint8_t>> variants;
    for (size_t cut : {good.size() / 2, good.size() - 700, good.size() - 1})
      variants.emplace_back(good.begin(), good.begin() + cut);
    // Huge or odd values over the FIB's table pointers and over the table stream's start.
    for (size_t offset = 0; offset < good.size(); offset += 97) {
      std::vector<uint8_t> bad = good;
      for (size_t k = 0; k < 8 && offset + k < bad.size(); ++k)
        bad[offset + k] = static_cast<uint8_t>(0xFF - k * 31);
      variants.push_back(std::move(bad));
    }
    for (const auto& v : variants) {
      const auto start = std::chrono::steady_clock::now();
      TWordDocument doc;
      try {
        doc.LoadFromBytes(v);
      } catch (const EHtException&) {
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
    }
  }
}

}  // namespace word_reader_test
