// Work and memory a page may cost: small files that expand into long content must end within
// the page's budget, and page contents are not kept decoded once the page is done.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <zlib.h>

#include "pdf/PDFDocument.h"
#include "pdf/PDFObjects.h"
#include "pdf_test_support.h"

using namespace pdftest;

namespace {

std::string Deflated(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            uLong(data.size()), 9);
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

const char* kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

std::unique_ptr<TPDFDocument> Load(const std::string& content, std::map<int, std::string> extra = {},
                                   const std::string& xobjects = "") {
  auto objects = OnePage();
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /Font << /F1 5 0 R >> /XObject << " + xobjects + " >> >> >>";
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
    if (c.textKept) EXPECT_NE(got.find("end"), std::string::npos) << got;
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
