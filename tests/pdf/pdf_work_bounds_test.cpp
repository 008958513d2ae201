// Work and memory a page may cost: small files that expand into long content must end within
// the page's budget, and page contents are not kept decoded once the page is done.
#include <gtest/gtest.h>

#include <zlib.h>
#include <algorithm>
#include <chrono>
#include <map>
#include <string>

#include "pdf/PDFDocument.h"
#include "pdf/PDFObjects.h"
#include "pdf_test_support.h"
#include "tests/TimeAllowance.h"

namespace pdf_work_bounds_test {

using namespace pdftest;

namespace {

std::string Deflated(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 9);
  out.resize(size);
  return out;
}

std::string Stream(const std::string& dict, const std::string& data) {
  const std::string packed = Deflated(data);
  return "<< " + dict + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
         " >>\nstream\n" + packed + "\nendstream";
}

std::string Repeat(const std::string& unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

const char* kFont =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

std::unique_ptr<TPDFDocument> Load(const std::string& content,
                                   std::map<int, std::string> extra = {},
                                   const std::string& xobjects = "") {
  auto objects = OnePage();
  objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> /XObject << " +
      xobjects + " >> >> >>";
  objects[4] = Stream("", content);
  objects[5] = kFont;
  for (auto& [number, body] : extra) objects[number] = body;
  auto doc = std::make_unique<TPDFDocument>();
  doc->TextOnly = true;
  doc->LoadFromBytes(Bytes(BuildPDF(objects, "/Root 1 0 R")));
  return doc;
}

std::string PageText(TPDFDocument& doc) { return Utf16ToUtf8(doc.GetPage(0)->GetText()); }

}  // namespace

TEST(PDFWorkBounds, OperandFloodsAndSelfDrawingFormsEnd) {
  const std::string text = " BT /F1 12 Tf 72 700 Td (end) Tj ET";
  struct Case {
    const char* name;
    std::string content;
    std::map<int, std::string> extra;
    std::string xobjects;
    bool textKept;
  } cases[] = {
      // A million operands with no operator: they are dropped, the text after them is read.
      {"operand flood", Repeat("1 ", 1'000'000) + text, {}, "", true},
      // A form of operands only that draws itself twice: its runs end with the page's budget,
      // not after 2^depth runs of the whole stream.
      {"self-drawing form",
       "/X0 Do" + text,
       {{6, Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]",
                   Repeat("1 ", 200'000) + "/X0 Do /X0 Do")}},
       "/X0 6 0 R",
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Load(c.content, c.extra, c.xobjects);
    const std::string got = PageText(*doc);
    if (c.textKept) {
      EXPECT_NE(got.find("end"), std::string::npos) << got;
    }
  }
}

TEST(PDFWorkBounds, PageContentsAreNotKeptDecoded) {
  auto doc = Load("BT /F1 12 Tf 72 700 Td (first) Tj ET");
  TPDFStreamObject* contents = doc->GetPage(0)->Contents->AsStream();
  ASSERT_NE(contents, nullptr);
  const size_t raw = contents->Data.size();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_NE(PageText(*doc).find("first"), std::string::npos);
    EXPECT_FALSE(contents->Decoded);
    EXPECT_EQ(contents->Data.size(), raw);
  }
}

namespace {

// A document of `pages` pages that share one content stream and one set of resources; `extra`
// adds objects from number 10 on. Read in text-only mode with the budgets given.
struct TBudgets {
  int64_t Operators = 100'000'000;
  int64_t TextChars = 16'000'000;
  size_t Decoded = size_t(2) << 30;
};

struct TRead {
  std::string Text;
  std::string Notice;
};

TRead ReadShared(const std::string& content, const std::string& resources,
                 const std::map<int, std::string>& extra, int pages, const TBudgets& budgets) {
  std::map<int, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(100 + i) + " 0 R ";
    objects[100 + i] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources 3 0 R >>";
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  objects[3] = "<< /Font << /F1 5 0 R >> " + resources + " >>";
  objects[4] = Stream("", content);
  objects[5] = kFont;
  for (auto& [number, body] : extra) objects[number] = body;
  TPDFDocument doc;
  doc.TextOnly = true;
  doc.MaxDocumentOperators = budgets.Operators;
  doc.MaxDocumentTextChars = budgets.TextChars;
  doc.MaxDocumentDecodedBytes = budgets.Decoded;
  doc.LoadFromBytes(Bytes(BuildPDF(objects, "/Root 1 0 R")));
  TRead read;
  read.Text = Utf16ToUtf8(doc.GetText());
  read.Notice = Utf16ToUtf8(doc.BudgetNotice());
  return read;
}

size_t CountOf(const std::string& text, char c) {
  return size_t(std::count(text.begin(), text.end(), c));
}

}  // namespace

// Data used many times (a form drawn again and again, a form shared by every page) costs each
// time it is used: the document's budgets end the read, the user is told, and what was read
// before stays. Each case is read small (under the budget, nothing told) and with the reuse
// multiplied (the budget ends it after work bounded by the budget, not by the reuse).
TEST(PDFWorkBounds, ReusedDataIsChargedEachTimeItIsUsed) {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 3 0 R";
  const std::string textForm =
      Stream(form, "BT /F1 12 Tf 72 700 Td (" + std::string(10'000, 'Z') + ") Tj ET");
  const std::string cheapForm = Stream(form, Repeat("q Q\n", 30'000));
  const std::string pathForm =
      Stream(form, Repeat("0 0 m\n", 2'000));  // 12,000 bytes, 4,000 operators
  const std::string after = " BT /F1 12 Tf 72 600 Td (Yend) Tj ET";
  struct Case {
    const char* name;
    std::string content;
    std::string form;
    int pages;
    TBudgets budgets;
    size_t maxZ;         // the 'Z's the text may hold
    const char* notice;  // the notice's start; null: none
  } cases[] = {
      {"form drawn twice",
       Repeat("/X0 Do\n", 2) + after,
       textForm,
       1,
       {100'000'000, 50'000},
       20'000,
       nullptr},
      {"form drawn 2,000 times",
       Repeat("/X0 Do\n", 2'000) + after,
       textForm,
       1,
       {100'000'000, 50'000},
       50'000,
       "Only part of this PDF was read: its text runs to more than 50000 characters, so the text of "
       "page 1 is missing or incomplete."},
      {"form of 60,000 operators on 1 page", "/X0 Do" + after, cheapForm, 1, {100'000}, 0, nullptr},
      {"form of 60,000 operators on 40 pages",
       "/X0 Do" + after,
       cheapForm,
       40,
       {100'000},
       0,
       "Only part of this PDF was read: its content runs more than 100000 operators, so the text of "
       "pages 2 to 40 is missing or incomplete."},
      {"form of 12,000 bytes drawn 3 times",
       Repeat("/X0 Do\n", 3) + after,
       pathForm,
       1,
       {100'000'000, 16'000'000, 50'000},
       0,
       nullptr},
      {"form of 12,000 bytes drawn 100,000 times",
       Repeat("/X0 Do\n", 100'000) + after,
       pathForm,
       1,
       {100'000'000, 16'000'000, 50'000},
       0,
       "Only part of this PDF was read: its content decodes to more than 48 KB, so the text of page 1 "
       "is missing or incomplete."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const TRead read =
        ReadShared(c.content, "/XObject << /X0 10 0 R >>", {{10, c.form}}, c.pages, c.budgets);
    EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(3));
    EXPECT_LE(CountOf(read.Text, 'Z'), c.maxZ);
    if (c.maxZ) {
      EXPECT_GT(CountOf(read.Text, 'Z'), c.maxZ / 2);
    }
    if (!c.notice) {
      EXPECT_EQ(read.Notice, "");
      EXPECT_EQ(CountOf(read.Text, 'Y'), size_t(c.pages)) << read.Text.substr(0, 200);
    } else {
      EXPECT_EQ(read.Notice, c.notice);
    }
  }
}

// Each of these small files made a reader rescan or re-walk its data once per use; they read in
// time proportional to their size.
TEST(PDFWorkBounds, ReusedNamesAndUnclosedStringsReadInLinearTime) {
  std::string names;
  for (int i = 0; i < 50'000; ++i) names += "/K" + std::to_string(i) + " 5 0 R ";
  struct Case {
    const char* name;
    std::string content;
    std::string resources;
  } cases[] = {
      // Each line's string never closes: each ends with its line, after one walk of the data.
      {"200,000 unclosed strings", Repeat("(\n", 200'000), ""},
      {"unclosed strings between closed ones", Repeat("(a\n(b) (c\n", 50'000), ""},
      // A name looked up 100,000 times in a dictionary of 50,000 names.
      {"missing names in a large dictionary", Repeat("/missing Do\n", 100'000),
       "/XObject << " + names + ">>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const TRead read =
        ReadShared(c.content + " BT /F1 12 Tf 72 600 Td (Yend) Tj ET", c.resources, {}, 1, {});
    EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(2));
    EXPECT_NE(read.Text.find("Yend"), std::string::npos);
    EXPECT_EQ(read.Notice, "");
  }
}

// A TJ array is the text it shows: however long, none of it is dropped.
TEST(PDFWorkBounds, LongTextArraysKeepEveryWord) {
  std::string words;
  for (int i = 0; i < 100'000; ++i) words += "(w" + std::to_string(i) + ") -250 ";
  const TRead read =
      ReadShared("BT /F1 12 Tf 72 700 Td 1 2 3 [" + words + "] TJ ET", "", {}, 1, {});
  EXPECT_EQ(read.Notice, "");
  for (const char* word : {"w0 ", "w1 ", "w50000 ", "w99999"})
    EXPECT_NE(read.Text.find(word), std::string::npos) << word;
}

// Cross-reference data that inflates to millions of rows registers no more entries than the
// file could hold objects, however far it inflates.
TEST(PDFWorkBounds, InflatedCrossReferenceRowsAreBoundedByTheFile) {
  for (size_t rows : {size_t(1) << 20, size_t(8) << 20}) {
    SCOPED_TRACE(rows);
    std::string file = BuildPDF({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                 {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}},
                                "/Root 1 0 R");
    const size_t table = std::stoul(file.substr(file.rfind("startxref\n") + 10));
    const size_t at = file.size();
    file +=
        "20 0 obj\n" +
        Stream("/Type /XRef /Size " + std::to_string(1000 + rows) + " /W [0 1 0] /Index [1000 " +
                   std::to_string(rows) + "] /Prev " + std::to_string(table) + " /Root 1 0 R",
               std::string(rows, '\x07')) +
        "\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    const auto start = std::chrono::steady_clock::now();
    TPDFDocument doc;
    doc.LoadFromBytes(Bytes(file));
    EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(2));
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_LE(doc.OffsetMap.size(), 4096 + file.size() * 4 + 3);  // and the table's three
  }
}

// A run per glyph (the fill colour changing at each) costs a text element per glyph: the
// document's budget of elements ends the read, and the user is told.
TEST(PDFWorkBounds, RunsPerGlyphAreCharged) {
  std::string glyphs;
  for (int i = 0; i < 2'000; ++i) glyphs += std::to_string(i % 100) + " 0 0 rg (Z) Tj ";
  for (const int64_t budget : {int64_t(5'000), int64_t(1'000)}) {
    SCOPED_TRACE(budget);
    auto objects = OnePage();
    objects[3] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>";
    objects[4] = Stream("", "BT /F1 12 Tf 72 700 Td " + glyphs + "ET");
    objects[5] = kFont;
    TPDFDocument doc;
    doc.MaxDocumentRuns = budget;
    doc.LoadFromBytes(Bytes(BuildPDF(objects, "/Root 1 0 R")));
    const std::string html = Utf16ToUtf8(doc.HTMLWithStyle());
    const size_t runs = CountOf(html, 'Z');
    EXPECT_EQ(runs, size_t(std::min<int64_t>(budget, 2'000)));
    EXPECT_EQ(Utf16ToUtf8(doc.BudgetNotice()),
              budget >= 2'000
                  ? ""
                  : "Only part of this PDF was read: its text is split into more than 1000 runs, "
                    "so the text of page 1 is missing or incomplete.");
  }
}

// Data that fonts and colour spaces share (a CMap, a font program, a glyph map, a width array, a
// tint function) is read or parsed once but taken again by each font or space that names it: each
// further use is charged to the document's decoding budget, so a small file that names one large
// object from thousands of fonts ends with the notice instead of running on.
TEST(PDFWorkBounds, SharedFontAndColourDataIsChargedPerUse) {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  for (int block = 0; block < 20; ++block) {
    cmap += "100 beginbfrange\n";
    for (int i = 0; i < 100; ++i) {
      char line[64];
      const int code = block * 100 + i;
      std::snprintf(line, sizeof line, "<%04X> <%04X> <%04X>\n", code, code, 0x4E00 + code);
      cmap += line;
    }
    cmap += "endbfrange\n";
  }
  cmap += "endcmap end end";
  std::string widths = "[";
  for (int i = 0; i < 100'000; ++i) widths += "500 ";
  widths += "]";
  const std::string wArray = "[" + Repeat("0 65535 500 ", 10'000) + "]";
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
      "/Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> ";
  const struct {
    const char* What;
    std::string Shared;  // object 10
    std::string Font;    // each font's dictionary; empty for the colour-space case
  } cases[] = {
      {"ToUnicode CMap", Stream("", cmap),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 10 0 R >>"},
      {"font program", Stream("", std::string(300'000, 'x')),
       "<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor << /Type /FontDescriptor /FontName /X "
       "/Flags 32 /FontFile2 10 0 R >> >>"},
      {"glyph map", Stream("", std::string(300'000, '\0')), type0 + "/CIDToGIDMap 10 0 R >>] >>"},
      {"/W array", wArray, type0 + "/W 10 0 R >>] >>"},
      {"/Widths array", widths,
       "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 0 /LastChar 99999 /Widths 10 0 R >>"},
      {"tint function",
       Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
              "{" + Repeat(" 0 pop", 50'000) + " dup dup }"),
       ""},
  };
  for (const auto& c : cases) {
    for (const int uses : {3, 100}) {
      SCOPED_TRACE(std::string(c.What) + ", used " + std::to_string(uses) + " times");
      auto objects = OnePage();
      std::string content, resources;
      if (!c.Font.empty()) {
        content = "BT ";
        resources = "/Font <<";
        for (int i = 0; i < uses; ++i) {
          content += "/F" + std::to_string(i) + " 12 Tf 72 700 Td <0041> Tj ";
          resources += " /F" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R";
          objects[100 + i] = c.Font;
        }
        content += "ET";
        resources += " >>";
      } else {
        // Two spaces on one function, set in turn: each setting makes its space again.
        resources =
            "/ColorSpace << /A [/Separation /A /DeviceRGB 10 0 R] /B [/Separation /B /DeviceRGB 10 0 R] >>"
            " /Font << /F0 5 0 R >>";
        objects[5] = kFont;
        content = "BT /F0 12 Tf 72 700 Td " +
                  Repeat("/A cs 0.5 sc (a) Tj /B cs 0.5 sc (b) Tj ", size_t(uses / 2)) + "ET";
      }
      objects[3] =
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " +
          resources + " >> >>";
      objects[4] = Stream("", content);
      objects[10] = c.Shared;
      const auto start = std::chrono::steady_clock::now();
      TPDFDocument doc;
      doc.MaxDocumentDecodedBytes = size_t(4) << 20;
      doc.LoadFromBytes(Bytes(BuildPDF(objects, "/Root 1 0 R")));
      doc.HTMLWithStyle();
      EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(3));
      const std::string notice = Utf16ToUtf8(doc.BudgetNotice());
      if (uses == 3) EXPECT_EQ(notice, "");
      else EXPECT_NE(notice.find("decodes to more than 4 MB"), std::string::npos) << notice;
    }
  }
}

}  // namespace pdf_work_bounds_test

namespace pdf_work_bounds_test {

// A page whose content array names one stream again reads it each time it is named, in order,
// decoding it once; each naming after the first is charged to the decoding budget, which can end
// the page there.
TEST(PDFWorkBounds, AStreamNamedAgainByTheContentsIsReadEachTimeAndCharged) {
  const std::string again = "BT /F1 12 Tf 72 700 Td (again) Tj ET";
  const std::string middle = "BT /F1 12 Tf 72 600 Td (middle) Tj ET";
  struct Case {
    const char* name;
    size_t budget;
    const char* text;
    bool cut;
  } const cases[] = {
      {"within the budget", size_t(2) << 30, " again\rmiddle\ragain\r", false},
      {"the second naming past it", 2 * again.size() + middle.size(), " again\rmiddle\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = OnePage();
    objects[3] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 6 0 R 4 0 R] "
        "/Resources << /Font << /F1 5 0 R >> >> >>";
    objects[4] = Stream("", again);
    objects[5] = kFont;
    objects[6] = Stream("", middle);
    TPDFDocument doc;
    doc.TextOnly = true;
    doc.MaxDocumentDecodedBytes = c.budget;
    doc.LoadFromBytes(Bytes(BuildPDF(objects, "/Root 1 0 R")));
    EXPECT_EQ(Utf16ToUtf8(doc.GetText()), c.text);
    EXPECT_EQ(doc.BudgetNotice().empty(), !c.cut);
  }
}

// The tables every document shares (predefined CMaps, glyph lists, encodings), built once per
// process on first use, are charged to no document: a document costs the same units read first in
// the process as after others, and a bound cuts it at the same place. (ctest runs each test in a
// process of its own, so the first reading here is the process's first.)
TEST(PDFWorkBounds, ADocumentIsChargedTheSameReadFirstInAProcessOrAfterOthers) {
  struct TRead {
    int64_t Units = 0, Peak = 0;
    std::string Text;
  };
  const auto read = [](const std::string& file, int64_t maxUnits) {
    TPDFDocument doc;
    doc.TextOnly = true;
    doc.Limits.MaxWorkUnits = maxUnits;
    doc.LoadFromBytes(ReadFile(Fixture(file)));
    TRead r;
    r.Text = Utf16ToUtf8(doc.GetText());
    r.Units = doc.WorkMeter().UsedUnits();
    r.Peak = doc.WorkMeter().PeakBytes();
    return r;
  };
  const std::string cut = "encodings/gbk-mixed-codes.pdf";
  constexpr int64_t kCutUnits = 200;
  const std::vector<std::string> files = {
      "encodings/rksj-mixed-codes.pdf", "encodings/embedded-cmap-tounicode.pdf",
      "documents/pdftex.pdf", "documents/libreoffice-japanese.pdf"};
  const TRead cutFirst = read(cut, kCutUnits);
  std::vector<TRead> first;
  for (const std::string& file : files) first.push_back(read(file, 0));
  const TRead whole = read(cut, 0);
  EXPECT_GT(whole.Units, kCutUnits);
  const TRead cutAgain = read(cut, kCutUnits);
  EXPECT_EQ(cutAgain.Text, cutFirst.Text);
  EXPECT_EQ(cutAgain.Units, cutFirst.Units);
  EXPECT_LT(cutFirst.Text.size(), whole.Text.size());
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const TRead again = read(files[i], 0);
    EXPECT_EQ(again.Units, first[i].Units);
    EXPECT_NEAR(static_cast<double>(again.Peak), static_cast<double>(first[i].Peak), 64 << 10);
    EXPECT_EQ(again.Text, first[i].Text);
  }
}

}  // namespace pdf_work_bounds_test
