// PDF fonts built from font dictionaries in small documents: which map each code's text comes
// from (ToUnicode, encoding with Differences, standard and predefined CMaps, raw codes), programs
// that cannot be read, Type 3 fonts, and the installed-font fall-back of composite fonts.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drawing/fonts/OTFFont.h"
#include "font_program_fixtures.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFFont.h"
#include "pdf/StandardEncodings.h"
#include "pdf_test_support.h"
#include "platform/Exceptions.h"

namespace pdf_font_test {

namespace {

// The system font embedded as the TrueType program in the cases that keep a program.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The dictionary's /Length is always the exact data size. entries go inside the dictionary, for
// example "/Filter /FlateDecode".
std::string Stream(const std::string& data, const std::string& entries = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data +
         "\nendstream";
}

// Read once and kept in a function-local static for every test in the run.
const std::string& DejaVuBytes() {
  static const std::string bytes = pdftest::Text(pdftest::ReadFile(kDejaVu));
  return bytes;
}

// A ToUnicode CMap of one- or two-byte codes from bfchar lines ("<03> <0020>").
std::string ToUnicode(const std::vector<std::string>& bfchar, bool twoBytes = false) {
  // The codespace range decides how codes are split: one byte each, or two bytes each when
  // twoBytes is set. The count before beginbfchar is taken from the vector, so it always matches
  // the lines that follow.
  std::string text =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def\n"
      "1 begincodespacerange " +
      std::string(twoBytes ? "<0000> <FFFF>" : "<00> <FF>") + " endcodespacerange\n" +
      std::to_string(bfchar.size()) + " beginbfchar\n";
  for (const auto& line : bfchar) text += line + "\n";
  return text + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// The document of one page whose object 10 is the font dictionary; objects 11.. hold what it
// refers to.
struct TFontDoc {
  // The document is held by pointer, so FontDict, which points into its objects, stays valid when
  // a TFontDoc is moved.
  std::unique_ptr<TPDFDocument> Doc = std::make_unique<TPDFDocument>();
  TPDFDictionary* FontDict = nullptr;

  // Starts from the objects of OnePage and adds or replaces the numbered ones given. Object 10
  // must be the font. TextOnly is set after loading, before any font is created from the document.
  explicit TFontDoc(const std::map<int, std::string>& objects, bool textOnly = false) {
    auto all = pdftest::OnePage();
    for (const auto& [n, body] : objects) all[n] = body;
    Doc->LoadFromBytes(pdftest::Bytes(pdftest::BuildPDF(all, "/Root 1 0 R")));
    Doc->TextOnly = textOnly;
    TPDFObject* font = ResolvePDFObject(Doc->GetObject(10));
    // FontDict stays null when object 10 is absent or is not a dictionary; the tests assert on
    // this before calling Font.
    FontDict = font ? font->AsDictionary() : nullptr;
  }
  // CreatePDFFont gives the same font back for the same dictionary, so calling this again does not
  // create a new font.
  TPDFFont* Font() { return CreatePDFFont(*Doc, *FontDict); }
};

// Decodes into a freshly cleared line and returns the characters shown. When out is given, the
// caller also gets the codes, adjustments and actual text of that line.
UString Decode(TPDFFont& font, const std::string& bytes, TPDFLine* out = nullptr) {
  TPDFLine line;
  line.Clear();
  font.DecodeString(pdftest::Bytes(bytes), line);
  if (out) *out = line;
  return line.Chars();
}

// Each UTF-16 unit becomes four hex digits and a space, so a mismatch prints readable code units,
// and a surrogate pair shows as its two halves. buf holds the five characters and the terminator.
std::string Hex(const UString& text) {
  std::string out;
  char buf[8];
  for (char16_t c : text) {
    std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
    out += buf;
  }
  return out;
}

// Flags 32 marks the font nonsymbolic; it points at the program in object 12.
const std::string kTrueTypeDescriptor =
    "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 12 0 R >>";
// Same descriptor with Flags 4, the symbolic bit.
const std::string kSymbolicDescriptor =
    "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontFile2 12 0 R >>";
// A descriptor with no FontFile entry, so the font has no program.
const std::string kBareDescriptor = "<< /Type /FontDescriptor /FontName /Sans /Flags 32 >>";

// A Type0 font whose only descendant is object 11. extra lands inside the dictionary, for example
// "/ToUnicode 14 0 R".
std::string Type0(const std::string& encoding, const std::string& descendant,
                  const std::string& extra = "") {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /" + descendant + " /Encoding " + encoding +
         " /DescendantFonts [11 0 R] " + extra + " >>";
}

// One row of the decoding table. Objects are numbered as TFontDoc expects, with the font in 10.
// Bytes are the codes shown. Expected is the characters they show as.
struct TDecodeCase {
  const char* Name;
  std::map<int, std::string> Objects;
  std::string Bytes;
  UString Expected;
  // Compared with HasProgram, so a program that silently fails to load is caught.
  bool Program = false;  // the font keeps an embedded program
  // Empty means the line reads as Expected.
  UString Reads = {};    // what the codes read as where that is not Expected
};

}  // namespace

// Each case builds a one-page document, creates the font from object 10 and checks three things:
// whether a program was kept, the characters the codes show as, and what the line reads as.
// Expected values follow the dictionaries. WinAnsiEncoding turns 0x93 into U+201C. An Identity-H
// code the ToUnicode map leaves out, 0x0100, shows as U+E100, the private-use base plus the code.
// With a wide code range and no map, 0x05 shows as U+E005.
TEST(PDFFont, CodesDecodeThroughTheMapTheFontChooses) {
  // The whole system font as a FontFile2 stream, referenced as object 12 by the cases that embed
  // it.
  const std::string ttf = Stream(DejaVuBytes());
  // A stream that parses but holds no font program, for the cases where reading the program fails.
  const std::string garbage = Stream("this is no font program at all");
  // Where Reads is given, the shown characters differ from the text. Under WinAnsi plus
  // Differences, code 0x80 named /A shows as U+0100 so that it selects its own glyph apart from
  // code 0x41, while the line's actual text still reads A. In the Identity-H CID case, codes 1 and
  // 2 go through the CIDToGIDMap to glyphs whose program cmap entries are A and space.
  const std::vector<TDecodeCase> cases = {
      {"embedded TrueType with WinAnsiEncoding",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 255"
         " /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>"},
        {11, kTrueTypeDescriptor},
        {12, ttf}},
       "\x93\x81"
       "A",
       u"\u201C\u2022A",
       true},
      {"embedded Identity-H with ToUnicode: codes the map leaves out go to the private-use area",
       {{10, Type0("/Identity-H", "DejaVuSans", "/ToUnicode 14 0 R")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /FontDescriptor 13 0 R"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"},
        {12, ttf},
        {13, kTrueTypeDescriptor},
        {14, Stream(ToUnicode({"<0003> <0020>", "<0024> <0041>"}, true))}},
       std::string("\x00\x03\x01\x00\x00\x24", 6),
       u" \uE100A",
       true},
      {"embedded Identity-H without ToUnicode: the program's cmap turned around",
       {{10, Type0("/Identity-H", "DejaVuSans")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /FontDescriptor 13 0 R"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"},
        {12, ttf},
        {13, kTrueTypeDescriptor}},
       std::string("\x00\x24\x00\x03\x01\x00", 6),
       u"A \u013E",
       true},
      {"embedded Identity-H without ToUnicode, through its glyph map",
       {{10, Type0("/Identity-H", "DejaVuSans")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /FontDescriptor 13 0 R"
         " /CIDToGIDMap 14 0 R >>"},
        {12, ttf},
        {13, kTrueTypeDescriptor},
        {14, Stream(std::string("\x00\x00\x00\x24\x00\x03", 6))}},
       std::string("\x00\x01\x00\x02", 4),
       u"A ",
       true},
      {"embedded TrueType, WinAnsiEncoding: a code the ToUnicode map leaves out reads through the encoding",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 255"
         " /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R /ToUnicode 13 0 R >>"},
        {11, kTrueTypeDescriptor},
        {12, ttf},
        {13, Stream(ToUnicode({"<41> <0041>"}))}},
       "A\x93",
       u"A\u201C",
       true},
      {"embedded TrueType: glyph names outside the basic plane read as their characters",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 1 /LastChar 3"
         " /Encoding << /Differences [1 /uni1D44E /u1D44F /A] >> /FontDescriptor 11 0 R >>"},
        {11, kTrueTypeDescriptor},
        {12, ttf}},
       "\x01\x02\x03",
       u"\xD835\u0100A",
       true,
       u"\U0001D44E\U0001D44FA"},
      {"no program, no encoding: an unambiguous ToUnicode tells the text",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Sans /ToUnicode 11 0 R >>"},
        {11, Stream(ToUnicode({"<41> <005A>", "<E9> <0059>"}))}},
       "A\xE9",
       u"ZY"},
      {"no program, no encoding, no ToUnicode: Latin-1",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Sans >>"}},
       "A\xE9",
       u"A\u00E9"},
      {"StandardEncoding is the standard encoding",
       {{10,
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /StandardEncoding >>"}},
       "\x27\x60\xAE",
       u"\u2019\u2018\uFB01"},
      {"an unknown encoding name reads as no encoding",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Sans /Encoding /NoSuchEncoding >>"}},
       "A\xE9",
       u"A\u00E9"},
      {"embedded TrueType: Differences naming a glyph code 65 already gives take a private value",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 0 /LastChar 255"
         " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [128 /A 129 /Aring] >>"
         " /FontDescriptor 11 0 R >>"},
        {11, kTrueTypeDescriptor},
        {12, ttf}},
       "\x80\x81"
       "A\xC5",
       u"\u0100\u0101A\u00C5",
       true,
       u"A\u00C5A\u00C5"},
      {"without a program the same glyph name gives the same letter, another name a private value",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /Sans /FirstChar 0 /LastChar 255"
         " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [128 /A 129 /uni0041] >> >>"}},
       "\x80\x81"
       "A",
       u"A\u0100A",
       false,
       u"AAA"},
      {"unknown glyph names and .notdef below 32 move into the private-use area",
       {{10,
         "<< /Type /Font /Subtype /Type1 /BaseFont /Sans"
         " /Encoding << /Differences [5 /g123 /.notdef 65 /A] >> >>"}},
       "\x05\x06"
       "A",
       u"\uE005\uE000A"},
      {"Type 1: two codes named alike both give the letter",
       {{10,
         "<< /Type /Font /Subtype /Type1 /BaseFont /Sans"
         " /Encoding << /Differences [1 /A 65 /A] >> >>"}},
       "\x01"
       "A",
       u"AA"},
      {"Differences with ligature names and odd elements",
       {{10,
         "<< /Type /Font /Subtype /Type1 /BaseFont /Sans"
         " /Encoding << /Differences [(junk) 12 /fi /f_f_i << >> /quotedblleft] >> >>"}},
       "\x0C\x0D\x0E\x0F",
       u"\uFB01f\u000E\u201C"},
      {"ZapfDingbats without a program",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"}},
       "1",
       u"\u2711"},
      {"Symbol encoding name",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding /SymbolEncoding >>"}},
       "a",
       u"\u03B1"},
      {"symbolic TrueType without encoding, codes among the printable ones stay as they are",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126"
         " /FontDescriptor 11 0 R >>"},
        {11, kSymbolicDescriptor},
        {12, ttf}},
       " A",
       u" A",
       true},
      {"embedded, no map, small range below 32: the first code becomes '!'",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 1 /LastChar 40"
         " /FontDescriptor 11 0 R >>"},
        {11, kTrueTypeDescriptor},
        {12, ttf}},
       "\x01\x02",
       u"!\"",
       true},
      {"embedded, no map, wide range: private-use area",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 0 /LastChar 2000"
         " /FontDescriptor 11 0 R >>"},
        {11, kTrueTypeDescriptor},
        {12, ttf}},
       "\x05",
       u"\uE005",
       true},
      {"a program that cannot be read: the font decodes as one without a program",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FirstChar 0 /LastChar 2000"
         " /FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontName /Broken /Flags 32 /FontFile2 12 0 R >>"},
        {12, garbage}},
       "A\xE9",
       u"A\u00E9"},
      {"a Type 1 program that fails keeps the font's ToUnicode",
       {{10,
         "<< /Type /Font /Subtype /Type1 /BaseFont /Broken /FirstChar 65 /LastChar 66"
         " /FontDescriptor 11 0 R /ToUnicode 13 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontName /Broken /Flags 32 /FontFile 12 0 R >>"},
        {12, Stream("%!PS-AdobeFont-1.0: Broken\n/x 1 def 1 2 gt\n")},
        {13, Stream(ToUnicode({"<41> <0048>", "<42> <0069>"}))}},
       "AB",
       u"Hi"},
      {"Identity-H without a program, ToUnicode with a ligature",
       {{10, Type0("/Identity-H", "Sans", "/ToUnicode 12 0 R")},
        {11, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Sans >>"},
        {12, Stream(ToUnicode({"<0005> <00660069>", "<0006> <D835DC00>"}, true))}},
       std::string("\x00\x05\x00\x06\x00\x07", 6),
       u"fi\U0001D400\uE007"},
      {"UniGB-UCS2-H: the codes are Unicode",
       {{10, Type0("/UniGB-UCS2-H", "STSong-Light")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>"}},
       "\x4E\x2D\x65\x87",
       u"\u4E2D\u6587"},
      {"UniJIS-UTF16-H: a surrogate pair gives its character",
       {{10, Type0("/UniJIS-UTF16-H", "HeiseiMin-W3")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>"}},
       "\x30\x42\xD8\x40\xDC\x0B",
       u"\u3042\U0002000B"},
      {"GBK-EUC-H through the GB character collection",
       {{10, Type0("/GBK-EUC-H", "STSong-Light")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>"}},
       "\xD6\xD0"
       "A",
       u"\u4E2DA"},
      {"GBK-EUC-V, vertical, the same text",
       {{10, Type0("/GBK-EUC-V", "STSong-Light")},
        {11, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light >>"}},
       "\xD6\xD0",
       u"\u4E2D"},
      {"UniJIS-UCS2-H: the codes are Unicode",
       {{10, Type0("/UniJIS-UCS2-H", "HeiseiMin-W3")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>"}},
       "\x30\x42",
       u"\u3042"},
      {"90ms-RKSJ-H through the Japanese character collection",
       {{10, Type0("/90ms-RKSJ-H", "MS-Mincho")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>"}},
       "\x82\xA0",
       u"\u3042"},
      {"Identity-H, no program, no ToUnicode: CIDs through the Japanese collection",
       {{10, Type0("/Identity-H", "MS-Mincho")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>"}},
       std::string("\x03\x4B\x00\x22", 4),
       u"\u3042A"},
      {"Identity-H, CFF descendant: CIDs through the Korean collection",
       {{10, Type0("/Identity-H", "Batang")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Batang"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1) /Supplement 1 >> >>"}},
       std::string("\x04\x3E", 2),
       u"\uAC00"},
      {"Identity-H over the Traditional Chinese collection, a ToUnicode wins",
       {{10, Type0("/Identity-H", "MingLiU", "/ToUnicode 12 0 R")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MingLiU"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> >>"},
        {12, Stream(ToUnicode({"<034B> <0058>"}, true))}},
       std::string("\x03\x4B", 2),
       u"X"},
      {"Identity-H over the Identity ordering keeps the raw codes",
       {{10, Type0("/Identity-H", "Sans")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Sans"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"}},
       std::string("\x03\x4B", 2),
       u"\u034B"},
      {"a descriptor of the wrong kind is passed over",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 5 /Encoding /WinAnsiEncoding >>"}},
       "\x93",
       u"\u201C"},
      {"a descendant of the wrong kind is passed over",
       {{10,
         "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [(x)]"
         " /ToUnicode 11 0 R >>"},
        {11, Stream(ToUnicode({"<0041> <0042>"}, true))}},
       std::string("\x00\x41", 2),
       u"B"},
      {"a glyph map whose stream cannot be decoded leaves the program out, not the font",
       {{10, Type0("/Identity-H", "DejaVuSans", "/ToUnicode 14 0 R")},
        {11,
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /FontDescriptor 13 0 R"
         " /CIDToGIDMap 15 0 R >>"},
        {12, ttf},
        {13, kTrueTypeDescriptor},
        {14, Stream(ToUnicode({"<0024> <0041>"}, true))},
        {15, Stream("garbage", "/Filter /FlateDecode")}},
       std::string("\x00\x24", 2),
       u"A",
       true},
      {"Type 3 with Differences of its own glyph names and a ToUnicode",
       {{10,
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0]"
         " /CharProcs 11 0 R /Encoding << /Differences [65 /g1 /g2] >> /ToUnicode 12 0 R"
         " /FirstChar 65 /LastChar 66 /Widths [500 500] >>"},
        {11, "<< /g1 13 0 R /g2 13 0 R >>"},
        {12, Stream(ToUnicode({"<41> <0048>", "<42> <0069>"}))},
        {13, Stream("500 0 d0")}},
       "AB",
       u"Hi"},
      {"Type 3 whose Differences name .notdef twice and glyphs the list does not know",
       {{10,
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0]"
         " /CharProcs << >> /Encoding << /Differences [14 /a14 /.notdef 98 /a98 /.notdef"
         " 103 /a103 /.notdef 105 /a105] >> /FirstChar 14 /LastChar 105 >>"}},
       "\x0E\x62\x69\x67",
       u"\uE00Ebig"},
      {"Type 3 with glyph-list names and no ToUnicode",
       {{10,
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0]"
         " /CharProcs << >> /Encoding << /Differences [1 /H /i] >> /FirstChar 1 /LastChar 2"
         " /Widths [500 500] >>"}},
       "\x01\x02",
       u"Hi"},
  };
  for (const TDecodeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh document per case, so fonts and maps cached by one case never serve another.
    TFontDoc doc(c.Objects);
    ASSERT_NE(doc.FontDict, nullptr);
    TPDFFont* font = doc.Font();
    ASSERT_NE(font, nullptr);
    // Catches a program that was dropped, or kept where the dictionary gives none.
    EXPECT_EQ(font->HasProgram(), c.Program);
    TPDFLine line;
    const UString text = Decode(*font, c.Bytes, &line);
    // Compared as hex strings, so a failure lists the differing UTF-16 units.
    EXPECT_EQ(Hex(text), Hex(c.Expected));
    // When the line carries actual text, that is what the codes read as; otherwise they read as
    // the shown characters.
    const UString reads = line.HasActual ? line.Actual : text;
    EXPECT_EQ(Hex(reads), Hex(c.Reads.empty() ? c.Expected : c.Reads));
  }
}

// Checks that DecodeString keeps each code and the adjustment set before the string, and how an
// odd trailing byte is treated with and without a code map.
TEST(PDFFont, LinesKeepTheCodesAsReadAndTheAdjustmentBeforeTheString) {
  // A CFF-keyed descendant (its program here is no CFF) reads no characters from the program.
  TFontDoc doc(
      {{10, Type0("/Identity-H", "DejaVuSans")},
       {11,
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /DejaVuSans /FontDescriptor 13 0 R >>"},
       {12, Stream(DejaVuBytes())},
       {13, kTrueTypeDescriptor}});
  TPDFFont* font = doc.Font();
  // The descendant is CIDFontType0 but its FontFile2 is TrueType. The program is still kept, yet
  // it gives the codes no characters, so they fall to private values.
  ASSERT_TRUE(font->HasProgram());
  TPDFLine line;
  line.Clear();
  // Slot 0 holds the adjustment that comes before the first code. Decoding must leave it in place.
  line.Adjustments[0] = -250;
  // Raw two-byte codes: a trailing odd byte is dropped.
  font->DecodeString(pdftest::Bytes(std::string("\x00\x41\x00\x42\x07", 5)), line);
  // Codes with no map show as U+E000 plus the code: 0x41 becomes U+E041.
  EXPECT_EQ(Hex(line.Chars()), Hex(u"\uE041\uE042"));
  ASSERT_EQ(line.Count, 2);
  EXPECT_EQ(line.Codes[0], 0x41);
  EXPECT_EQ(line.Adjustments[0], -250);
  // The slot after the last code (Count is 2) starts cleared, so no adjustment follows the string.
  EXPECT_EQ(line.Adjustments[2], 0);

  // Through a map, the trailing byte is a one-byte code of its own.
  THtCMap identity;
  // One range mapping every two-byte code to itself, offset 0. Sort must run before the map is
  // used for look-ups.
  identity.AddRec(0, 0xFFFF, 0);
  identity.Sort();
  TPDFLine mapped;
  mapped.Clear();
  DecodeCodes(identity, pdftest::Bytes(std::string("\x00\x41\x00\x42\x07", 5)), mapped, 2, false);
  // The five bytes give 0x0041, 0x0042 and the leftover 0x07 as a third code, which maps to
  // U+0007.
  EXPECT_EQ(mapped.Count, 3);
  EXPECT_EQ(Hex(mapped.Chars()), Hex(u"AB\u0007"));
}

// Arabic letter forms are separate glyphs that share one ToUnicode value: the codes show unique
// substitutes (so each selects its own glyph) and read as the shared letters; a ligature glyph
// reads as all its letters, kept together.
TEST(PDFFont, CodesSharingToUnicodeValuesReadAsTheirText) {
  // Each case lists the codes shown and, per shown character, the text it must read as through
  // ActualPart.
  struct Case {
    const char* Name;
    std::map<int, std::string> Objects;
    std::string Bytes;
    std::vector<UString> Parts;  // what each shown character reads as
  } cases[] = {
      {"composite font without a program, two forms of beh and a lam-alef",
       {{10, Type0("/Identity-H", "Sans", "/ToUnicode 12 0 R")},
        {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans >>"},
        {12, Stream(ToUnicode({"<0001> <0628>", "<0002> <0628>", "<0003> <06440627>"}, true))}},
       std::string("\x00\x01\x00\x02\x00\x03", 6),
       {u"\u0628", u"\u0628", u"\u0644\u0627"}},
      {"embedded TrueType, simple codes, two forms of one letter",
       {{10,
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 1 /LastChar 3"
         " /FontDescriptor 11 0 R /ToUnicode 13 0 R >>"},
        {11, kTrueTypeDescriptor},
        {12, Stream(DejaVuBytes())},
        {13, Stream(ToUnicode({"<01> <05D0>", "<02> <0645>", "<03> <0645>"}))}},
       "\x01\x02\x03",
       {u"\u05D0", u"\u0645", u"\u0645"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontDoc doc(c.Objects);
    TPDFFont* font = doc.Font();
    TPDFLine line;
    const UString shown = Decode(*font, c.Bytes, &line);
    // One shown character per code, even for the two-letter lam-alef.
    ASSERT_EQ(shown.size(), c.Parts.size());
    std::set<char16_t> distinct(shown.begin(), shown.end());
    // No two shown characters are equal, even where the ToUnicode values repeat, so each code
    // keeps its own glyph.
    EXPECT_EQ(distinct.size(), shown.size()) << Hex(shown);
    ASSERT_TRUE(line.HasActual);
    // ActualPart(i) is the text behind the i-th shown character.
    for (size_t i = 0; i < c.Parts.size(); ++i)
      EXPECT_EQ(Hex(UString(line.ActualPart(int32_t(i)))), Hex(c.Parts[i]));
  }

  // Read through the ToUnicode map (text-only mode), a right-to-left ligature stays one part.
  TFontDoc textOnly(
      {{10, Type0("/Identity-H", "Sans", "/ToUnicode 12 0 R")},
       {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans >>"},
       {12, Stream(ToUnicode({"<0001> <0628>", "<0003> <06440627>", "<0004> <00660069>"}, true))}},
      true);
  TPDFLine line;
  // In text-only mode the shown characters are the ToUnicode text itself: code 3 gives two letters
  // and code 4 gives "fi".
  EXPECT_EQ(Hex(Decode(*textOnly.Font(), std::string("\x00\x03\x00\x01\x00\x04", 6), &line)),
            Hex(u"\u0644\u0627\u0628fi"));
  ASSERT_TRUE(line.HasActual);
  // The lam-alef stays whole in the first part, and its second character gets an empty part. The
  // left-to-right "fi" is split into one letter per character, so right-to-left ligatures alone
  // stay together.
  const std::vector<UString> parts = {u"\u0644\u0627", u"", u"\u0628", u"f", u"i"};
  for (size_t i = 0; i < parts.size(); ++i)
    EXPECT_EQ(UString(line.ActualPart(int32_t(i))), parts[i]) << i;
}

TEST(PDFFont, WidthsSpaceAndNames) {
  // /Widths covers codes 32 to 66, 35 entries: code 32 is 250, A (65) is 600 and B (66) is 0.
  // ",BoldItalic" is split off the base name into style flags.
  TFontDoc doc({{10,
                 "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,BoldItalic /FirstChar 32"
                 " /LastChar 66 /Widths [250 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"
                 " 0 0 0 0 0 600 0] /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>"},
                {11,
                 "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /Ascent 1500 /Descent -500"
                 " /MissingWidth 400 >>"}});
  TPDFFont* font = doc.Font();
  EXPECT_EQ(font->FontName, u"Arial");
  EXPECT_TRUE(font->Bold());
  EXPECT_TRUE(font->Italic());
  // Space width and code come from code 32's entry under WinAnsiEncoding.
  EXPECT_EQ(font->SpaceWidth, 250u);
  EXPECT_EQ(font->SpaceCode, 32u);
  // The descriptor's Ascent 1500 and Descent -500 come out as Ascent 750 on a FontHeight of 1000.
  EXPECT_EQ(font->Ascent, 750);
  EXPECT_EQ(font->FontHeight, 1000u);
  TPDFLine line;
  // "AB " gives the codes 65, 66 and 32.
  Decode(*font, "AB ", &line);
  // 600 + missing 400 (B's width is 0) + 250, at size 10.
  EXPECT_FLOAT_EQ(font->LineWidth(line, 10), 12.5f);
  // The same dictionary gives the same font.
  EXPECT_EQ(doc.Font(), font);
  // FindFont finds the font already created for this dictionary and returns it without creating
  // another.
  EXPECT_EQ(FindFont(*doc.Doc, *doc.FontDict), font);
}

// Fonts that name one width array share one table read from it; a simple font keeps only the
// widths its single-byte codes can reach, however long its array; a glyph set keeps the bits of
// the CIDs there are.
TEST(PDFFont, WidthTablesAreSharedAndSizedByTheCodes) {
  // 100,000 widths of 500 with 700 at index 33, which is code 65 under FirstChar 32.
  std::string wide = "[";
  for (int i = 0; i < 100'000; ++i) wide += i == 33 ? "700 " : "500 ";
  wide += "]";
  // A Type0 font with an inline descendant whose /W is object 12 and whose CIDSet is object 13.
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
      "/Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> /W 12 0 R /FontDescriptor << /Type /FontDescriptor /FontName /X /CIDSet 13 0 R >> >>] >>";
  // 95 widths for codes 32 to 126, again 700 at code 65.
  std::string ninetyFive = "[";
  for (int i = 0; i < 95; ++i) ninetyFive += i == 33 ? "700 " : "600 ";
  ninetyFive += "]";
  const struct {
    const char* What;
    std::string Font;    // objects 10 and 11, both naming object 12
    std::string Shared;  // object 12
    size_t TableSize;    // at most
    // For the simple fonts, 65 sits at index 33. In /W, CID 1 is the second width of the run
    // starting at 0.
    uint16_t Code;       // a code of width 700
  } cases[] = {
      {"shared /Widths",
       "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126 /Widths 12 0 R >>",
       ninetyFive, 95, 65},
      {"simple font with 100,000 widths",
       "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 99999 /Widths 12 0 R >>",
       wide, 256 - 32, 65},
      {"shared /W", type0, "[0 [250 700] 2 65535 500]", 65536 + 64, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Objects 10 and 11 are identical dictionaries that share object 12. Object 13's 20,000 bytes
    // of set bits (160,000 CIDs) run far past the two-byte code range.
    TFontDoc doc(
        {{10, c.Font}, {11, c.Font}, {12, c.Shared}, {13, Stream(std::string(20'000, '\xFF'))}});
    TPDFFont* first = doc.Font();
    TPDFFont* second =
        CreatePDFFont(*doc.Doc, *ResolvePDFObject(doc.Doc->GetObject(11))->AsDictionary());
    // Two dictionaries give two fonts, but below they must share one width table.
    ASSERT_NE(first, second);
    ASSERT_TRUE(first->Widths.Table());
    EXPECT_EQ(first->Widths.Table(), second->Widths.Table());
    // The table reaches the width-700 code, counted from FirstChar.
    EXPECT_GT(first->Widths.size(), size_t(c.Code - first->FirstChar));
    EXPECT_LE(first->Widths.size(), c.TableSize);
    TPDFLine line;
    line.Codes = {c.Code};
    line.Count = 1;
    // 700 thousandths of the text size 10 gives 7.
    EXPECT_FLOAT_EQ(second->LineWidth(line, 10), 7);
    // The glyph set keeps at most 65536 bits, however long the CIDSet stream is.
    EXPECT_LE(first->GlyphSet.size(), size_t(0x10000 / 8));
  }
}

TEST(PDFFont, NamesFromTheFileAreEscapedForCSS) {
  // The name's #xx escapes give a quote, '<', '/' and '>', whose decoded name must not leak into
  // CSS as written.
  TFontDoc doc({{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Evil#27#3C#2Fstyle#3E >>"}});
  TPDFFont* font = doc.Font();
  // The family is wrapped in single quotes. The quote and the angle brackets become CSS hex
  // escapes (\27, \3C, \3E), each ended by a space, while '/' stays as it is.
  EXPECT_EQ(font->CSSFamily(), u"'Evil\\27 \\3C /style\\3E '");
}

TEST(PDFFont, FontsSharingOneProgramShareTheirName) {
  const std::string simple =
      " /FirstChar 32 /LastChar 126 /Encoding /WinAnsiEncoding /FontDescriptor 12 0 R >>";
  // Two fonts with the same subset-tagged name and the same descriptor, so the same program
  // object.
  TFontDoc doc(
      {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans" + simple},
       {11, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans" + simple},
       {12, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 13 0 R >>"},
       {13, Stream(DejaVuBytes())}});
  TPDFFont* first = doc.Font();
  TPDFFont* second =
      CreatePDFFont(*doc.Doc, *ResolvePDFObject(doc.Doc->GetObject(11))->AsDictionary());
  // The first font's name gets the suffix 10, and the second, sharing the program, takes that same
  // name instead of one of its own.
  EXPECT_EQ(first->FontName, u"ABCDEF+DejaVuSans10");
  EXPECT_EQ(second->FontName, first->FontName);
  EXPECT_EQ(second->FontProgram, first->FontProgram);
}

namespace {

// Counts calls to the installed-font callback; tests reset it before counting.
int g_lookups = 0;

// Finds the family as the machine's look-up does, ASCII letters compared without regard to case.
std::optional<std::vector<uint8_t>> DejaVuAsTestSans(UStringView family) {
  // Counts every call, including those that find nothing.
  ++g_lookups;
  // Only "TestSans" finds a font, in any case of its ASCII letters; any other family gets nullopt.
  if (!SameTextAscii(family, u"TestSans")) return std::nullopt;
  return pdftest::ReadFile(kDejaVu);
}

}  // namespace

TEST(PDFFont, CompositeFontsWithoutMapsBorrowTheInstalledFontOfTheirFamily) {
  TOTFFont dejaVu;
  dejaVu.LoadFromBytes(pdftest::ReadFile(kDejaVu));
  // DejaVu's glyph for 'A'. A CIDFontType2 descendant under Identity-H takes its code as a glyph
  // number, so the code is this glyph number in two big-endian bytes.
  const uint32_t glyphA = dejaVu.cmap->UnicodeToGlyph('A');
  ASSERT_NE(glyphA, 0u);
  const std::string code{char(glyphA >> 8), char(glyphA & 0xFF)};
  struct TCase {
    const char* BaseFont;
    UString Expected;
    const char* Subtype = "CIDFontType2";  // a CFF descendant's codes are CIDs, not glyphs
  };
  // TestSans borrows the installed font and reads the glyph back as "A" through its cmap.
  // OtherSans finds no installed font, so the code shows as itself. A CIDFontType0 descendant,
  // whose codes are CIDs, also shows the raw code, even for TestSans.
  for (const TCase& c : {TCase{"TestSans", u"A"}, TCase{"OtherSans", UString(1, char16_t(glyphA))},
                         TCase{"TestSans", UString(1, char16_t(glyphA)), "CIDFontType0"}}) {
    SCOPED_TRACE(std::string(c.BaseFont) + " " + c.Subtype);
    TFontDoc doc({{10, Type0("/Identity-H", c.BaseFont)},
                  {11, std::string("<< /Type /Font /Subtype /") + c.Subtype + " /BaseFont /" +
                           c.BaseFont + " >>"}});
    // Set after loading but before Font, because the font is built on that first call and consults
    // the callback only then.
    doc.Doc->Options.InstalledFont = &DejaVuAsTestSans;
    EXPECT_EQ(Hex(Decode(*doc.Font(), code)), Hex(c.Expected));
  }
  // Fonts of one family (a subset per page, say), however the case of its letters is spelt, look
  // the installed font up once, and each reads through its map.
  TFontDoc doc({{10, Type0("/Identity-H", "TestSans")},
                {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TestSans >>"},
                {20, Type0("/Identity-H", "TestSans")},
                {30, Type0("/Identity-H", "tESTsANS")}});
  doc.Doc->Options.InstalledFont = &DejaVuAsTestSans;
  g_lookups = 0;
  TPDFFont* first = doc.Font();
  TPDFFont* second =
      CreatePDFFont(*doc.Doc, *ResolvePDFObject(doc.Doc->GetObject(20))->AsDictionary());
  TPDFFont* third =
      CreatePDFFont(*doc.Doc, *ResolvePDFObject(doc.Doc->GetObject(30))->AsDictionary());
  ASSERT_NE(first, second);
  ASSERT_NE(second, third);
  EXPECT_EQ(Hex(Decode(*first, code)), Hex(u"A"));
  EXPECT_EQ(Hex(Decode(*second, code)), Hex(u"A"));
  EXPECT_EQ(Hex(Decode(*third, code)), Hex(u"A"));
  // The three fonts made one look-up between them.
  EXPECT_EQ(g_lookups, 1);
}

// Decoding through a font with a shift of its own must leave the document's parsed map and the
// shared WinAnsi encoding unshifted.
TEST(PDFFont, SharedMapsStayUnchanged) {
  // A font with a shift of its own works on a copy of the ToUnicode map the document parsed.
  TFontDoc doc(
      {{10,
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 0 /LastChar 2000"
        " /FontDescriptor 11 0 R /ToUnicode 13 0 R >>"},
       {11, kTrueTypeDescriptor},
       {12, Stream(DejaVuBytes())},
       {13, Stream(ToUnicode({"<41> <0048>", "<42> <0048>"}))}});
  TPDFFont* font = doc.Font();
  // A maps to H. B also maps to H, so it shows a private value to keep its own glyph. C is not in
  // the map and shows as U+E043.
  EXPECT_EQ(Hex(Decode(*font, "ABC")), Hex(u"H\uE042\uE043"));
  // StreamCMap gives the document's cached parse of object 13, the same map the font was built
  // from.
  const THtCMap& parsed =
      doc.Doc->FontCache->StreamCMap(*ResolvePDFObject(doc.Doc->GetObject(13))->AsStream());
  EXPECT_EQ(parsed.CIDShift, 0);
  EXPECT_EQ(TPDFEncoding::WinAnsi().CIDShift, 0);
}

TEST(PDFFont, EmbeddedType1ProgramsLendTheirOwnEncoding) {
  // A PostScript encoding that starts all .notdef and then names code 1 /A, code 2 /fi and code 3
  // /x23.
  const std::string program = fixtures::Type1Program(
      "256 array 0 1 255 {1 index exch /.notdef put} for dup 1 /A put dup 2 /fi put dup 3 /x23 put",
      {{"A", "a"}, {"fi", "b"}, {"x23", "c"}});
  struct TCase {
    const char* Name;
    std::string Encoding;
    UString Expected;
  };
  // With no /Encoding, /fi gives U+FB01 and the unknown name /x23 gives U+E003. Differences
  // replace only code 2. A named WinAnsiEncoding, which has nothing at codes 1 to 3, leaves the
  // raw codes.
  const std::vector<TCase> cases = {
      {"no /Encoding: the program's encoding", "", u"A\uFB01\uE003"},
      {"/Differences over the program's encoding", "/Encoding << /Differences [2 /B] >>",
       u"AB\uE003"},
      {"a named encoding replaces it", "/Encoding /WinAnsiEncoding", u"\u0001\u0002\u0003"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontDoc doc(
        {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test /FirstChar 1 /LastChar 3 " +
                  c.Encoding + " /FontDescriptor 11 0 R >>"},
         {11, "<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 4 /FontFile 12 0 R >>"},
         {12, Stream(program)}});
    TPDFFont* font = doc.Font();
    // Without the program loaded, no encoding could come from it.
    ASSERT_TRUE(font->HasProgram());
    EXPECT_EQ(Hex(Decode(*font, "\x01\x02\x03")), Hex(c.Expected));
  }
}

}  // namespace pdf_font_test
