#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "pdf/PDFDocument.h"
#include "pdf/PDFSecurity.h"
#include "pdf_test_support.h"
#include "platform/Exceptions.h"
#include "tests/TimeAllowance.h"

namespace pdf_document_test {

using namespace pdftest;

namespace {

std::unique_ptr<TPDFDocument> Load(const std::vector<uint8_t>& bytes) {
  auto doc = std::make_unique<TPDFDocument>();
  doc->LoadFromBytes(bytes);
  return doc;
}

std::unique_ptr<TPDFDocument> Load(const std::string& text) { return Load(Bytes(text)); }

std::string PageContent(TPDFDocument& doc, int index) {
  TPDFPage& page = *doc.GetPage(index);
  page.LoadContents();
  return Text(page.ContentBytes);
}

// What the fixture script wrote into every variant of its three-page document.
void ExpectFixtureDocument(TPDFDocument& doc, const std::u16string& title) {
  EXPECT_EQ(doc.Title, title);
  EXPECT_EQ(doc.Author, u"Ann Author");
  EXPECT_EQ(doc.Keywords, u"corpus, pdf");
  ASSERT_EQ(doc.PageCount(), 3);
  struct PageCase {
    float width, height;
    int rotate;
    const char* text;
  };
  const PageCase pages[] = {{816, 1056, 0, "(First page)"},
                            {1056, 816, 90, "(Second page)"},  // /Rotate inherited
                            {793.7067f, 1122.52f, 0, "(Third page)"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(doc.GetPage(i)->Width, pages[i].width, 0.01);
    EXPECT_NEAR(doc.GetPage(i)->Height, pages[i].height, 0.01);
    EXPECT_EQ(doc.GetPage(i)->Rotate, pages[i].rotate);
    EXPECT_NE(PageContent(doc, i).find(pages[i].text), std::string::npos);
  }
  ASSERT_EQ(doc.TOC.size(), 2u);
  EXPECT_EQ(doc.TOC[0].Text, u"Kapitel Eins");
  EXPECT_EQ(doc.TOC[0].Level, 1);
  EXPECT_EQ(doc.TOC[0].Link, u"pdfpage1");
  EXPECT_EQ(doc.TOC[1].Text, u"Named");  // a named destination
  EXPECT_EQ(doc.TOC[1].Link, u"pdfpage2");
}

}  // namespace

TEST(PDFDocument, EveryWrittenFormOfTheFixtureReadsTheSame) {
  const char* files[] = {
      "plain.pdf",          "objstm.pdf",     "linearized.pdf",        "rc4-40.pdf",
      "rc4-40-objstm.pdf",  "rc4-128.pdf",    "rc4-128-objstm.pdf",    "aes-128.pdf",
      "aes-128-objstm.pdf", "aes-256-r5.pdf", "aes-256-r5-objstm.pdf", "aes-256.pdf",
      "aes-256-objstm.pdf"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    auto doc = Load(ReadFile(Fixture(file)));
    ExpectFixtureDocument(*doc, u"Grüße – Test");
  }
}

TEST(PDFDocument, IncrementalUpdateRewritesAndFreesObjects) {
  auto doc = Load(ReadFile(Fixture("incremental.pdf")));
  ExpectFixtureDocument(*doc, u"Updated title");
  EXPECT_EQ(doc->GetObject(8), nullptr);  // freed by the update: the old offset stays hidden
}

TEST(PDFDocument, UserPasswordRaisesFileIsEncrypted) {
  try {
    Load(ReadFile(Fixture("user-password.pdf")));
    FAIL() << "opened";
  } catch (const EHtOfficeFileEncrypted& e) {
    EXPECT_EQ(e.Message(), u"File is encrypted");
  }
}

TEST(PDFDocument, SecondLoadReplacesEverything) {
  TPDFDocument doc;
  doc.LoadFromBytes(ReadFile(Fixture("plain.pdf")));
  doc.LoadFromBytes(Bytes(BuildPDF(OnePage(), "/Root 1 0 R")));
  EXPECT_EQ(doc.Title, u"");
  EXPECT_EQ(doc.Author, u"");
  EXPECT_TRUE(doc.TOC.empty());
  EXPECT_EQ(doc.PageCount(), 1);
}

TEST(PDFDocument, PageFramesAndStyleSheet) {
  auto objects = OnePage();
  auto doc = Load(BuildPDF(objects, "/Root 1 0 R"));
  const std::u16string html = doc->HTMLWithStyle();
  const std::u16string frame =
      u"<doc-section size=\"816px 1056px portrait\"/><div class=\"part pdfpage\" "
      u"orientation=\"portrait\" _toc_id=\"pdfpage0\" index=\"0\" id=\"pdfpage0\" "
      u"style=\"width:816px;height:1056px;\">\r\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      u"xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100%\" height=\"100%\"><style>image "
      u"{position:absolute;left:0px;top:0px;width:1px;height:1px;transform-origin:0 "
      u"0}</style></svg>\r\n</div></doc-section>";
  EXPECT_NE(html.find(frame), std::u16string::npos) << Utf16ToUtf8(html);
  EXPECT_EQ(html.rfind(u"<style>@page {size:letter portrait; margin:0}\r\n@media screen "
                       u"{.pdfpage{margin:10px;}}.pdfpage{position:relative;",
                       0),
            0u)
      << Utf16ToUtf8(html);
}

TEST(PDFDocument, PageSizesAndRotation) {
  struct Case {
    const char* page;
    const char* size;   // the doc-section size
    const char* style;  // the div's rounded size
    bool landscape;
  };
  const Case cases[] = {
      {"/MediaBox [0 0 612 792]", "816px 1056px", "width:816px;height:1056px;", false},
      {"/MediaBox [0 0 612 792] /Rotate 90", "1056px 816px", "width:1056px;height:816px;", true},
      {"/MediaBox [0 0 612 792] /Rotate 450", "1056px 816px", "width:1056px;height:816px;", true},
      {"/MediaBox [0 0 612 792] /Rotate -180", "816px 1056px", "width:816px;height:1056px;", false},
      // No media box: A4 at 96 pixels per inch; 1122.5 rounds to the even 1122.
      {"", "793.7px 1122.5px", "width:794px;height:1122px;", false},
      {"/MediaBox [0 792 612 0]", "816px 1056px", "width:816px;height:1056px;", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    auto objects = OnePage();
    objects[3] = std::string("<< /Type /Page /Parent 2 0 R ") + c.page + " >>";
    auto doc = Load(BuildPDF(objects, "/Root 1 0 R"));
    const std::string html = Utf16ToUtf8(doc->GetPage(0)->GetHTML());
    EXPECT_NE(
        html.find(std::string("size=\"") + c.size + (c.landscape ? " landscape" : " portrait")),
        std::string::npos)
        << html;
    EXPECT_NE(html.find(c.style), std::string::npos) << html;
  }
  // The page matrix puts the media box's top-left corner at (0, 0), y growing downwards.
  auto objects = OnePage();
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 792 612 0] >>";
  auto doc = Load(BuildPDF(objects, "/Root 1 0 R"));
  const TPointF corner = doc->GetPage(0)->Matrix.TransformPoint(0, 792);
  EXPECT_NEAR(corner.X, 0, 0.01);
  EXPECT_NEAR(corner.Y, 0, 0.01);
}

TEST(PDFDocument, TextStrings) {
  struct Case {
    const char* value;
    std::u16string text;
  };
  const Case cases[] = {
      {"<FEFF00410000>", u"A "},  // hex strings: NUL becomes a space
      {"(\\376\\377\\000A\\000\\000)", std::u16string(u"A\0", 2)},  // literal strings keep it
      {"(\\200\\240caf\\351)", u"\u2022\u20ACcaf\u00E9"},           // PDFDocEncoding
      {"<EFBBBF4772C3BC>", u"Grü"},  // UTF-8 with its byte-order mark
      // The three codes PDFDocEncoding leaves undefined give NUL, like any NUL of the string.
      {"(\\177\\237\\255A)", std::u16string(u"\0\0\0A", 4)},
      {"<7F9FAD41>", u"   A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto objects = OnePage();
    objects[4] = std::string("<< /Title ") + c.value + " >>";
    auto doc = Load(BuildPDF(objects, "/Root 1 0 R /Info 4 0 R"));
    EXPECT_EQ(doc->Title, c.text);
  }
}

TEST(PDFDocument, OutlineLevelsLinksAndLoops) {
  auto objects = OnePage();
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>";
  objects[4] = "<< /First 5 0 R >>";
  objects[5] = "<< /Title (One) /Dest [3 0 R /Fit] /First 6 0 R /Next 7 0 R >>";
  objects[6] = "<< /Title (Child) /Dest /NotAString >>";
  // The last item points back to the first: the walk stops instead of looping.
  objects[7] = "<< /Title (Two) /A << /S /GoTo /D [3 0 R /Fit] >> /Next 5 0 R >>";
  auto doc = Load(BuildPDF(objects, "/Root 1 0 R"));
  ASSERT_EQ(doc->TOC.size(), 3u);
  EXPECT_EQ(doc->TOC[0].Link, u"pdfpage0");
  EXPECT_EQ(doc->TOC[1].Level, 2);
  EXPECT_EQ(doc->TOC[1].Link, u"pdfpage-1");
  EXPECT_EQ(doc->TOC[2].Text, u"Two");
  EXPECT_EQ(doc->TOC[2].Link, u"pdfpage0");
}

TEST(PDFDocument, PageTreeInheritanceCyclesAndOrphans) {
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      // The root lists itself and its child node; the child lists the root again.
      {2,
       "<< /Type /Pages /Kids [2 0 R 4 0 R 5 0 R] /MediaBox [0 0 300 300] /Rotate 90 "
       "/Resources << /Font << /F1 9 0 R >> >> >>"},
      {4, "<< /Kids [6 0 R 2 0 R] /Parent 2 0 R >>"},
      {5, "<< /Type /Page /Parent 2 0 R >>"},
      // A leaf without /Type deep in the tree is a page, inheriting through two parents.
      {6, "<< /Parent 4 0 R >>"},
      // A page the tree does not reach.
      {7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
      {9, "<< /Type /Font >>"},
  };
  auto doc = Load(BuildPDF(objects, "/Root 1 0 R"));
  ASSERT_EQ(doc->PageCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(doc->GetPage(i)->Rotate, 90);
    EXPECT_NEAR(doc->GetPage(i)->Width, 400, 0.01);
    ASSERT_NE(doc->GetPage(i)->GetResources(), nullptr);
    EXPECT_TRUE(doc->GetPage(i)->GetResources()->HasKey("Font"));
  }
  EXPECT_EQ(&doc->GetPage(0)->Dictionary, doc->GetObject(6)->AsIndirect()->Value.get());
}

TEST(PDFDocument, CrossReferenceStreamWithIndexAndPredictor) {
  // Objects 0-2 and 10-11 through /Index; rows use PNG filters Up (2) and None (0). Without a
  // type field (/W [0 2 1]) every entry is an object in the file.
  for (const bool typeField : {true, false}) {
    SCOPED_TRACE(typeField ? "/W [1 2 1]" : "/W [0 2 1]");
    std::string out = "%PDF-1.5\n";
    std::map<int, size_t> at;
    auto add = [&](int n, const std::string& body) {
      at[n] = out.size();
      out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
    add(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    const size_t xrefAt = out.size();
    auto row = [&](int type, size_t offset, int third) {
      std::vector<int> r;
      if (typeField) r.push_back(type);
      r.insert(r.end(), {int(offset >> 8), int(offset & 255), third});
      return r;
    };
    std::vector<std::vector<int>> rows = {row(0, 0, 255), row(1, at[1], 0), row(1, at[2], 0),
                                          row(1, at[10], 0), row(1, xrefAt, 0)};
    if (!typeField) rows[0] = row(1, 0, 0);
    const int columns = typeField ? 4 : 3;
    std::string data;
    std::vector<int> previous(size_t(columns), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
      const bool up = r % 2 == 1;
      data += char(up ? 2 : 0);
      for (int i = 0; i < columns; ++i)
        data += char(up ? (rows[r][i] - previous[i]) & 255 : rows[r][i]);
      previous = rows[r];
    }
    out += std::string("11 0 obj\n<< /Type /XRef /Size 12 /Root 1 0 R ") +
           (typeField ? "/W [1 2 1]" : "/W [0 2 1]") +
           " /Index [0 3 10 2] /DecodeParms [null << /Predictor 12 /Columns " +
           std::to_string(columns) + " >>] /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
    out += "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    auto doc = Load(out);
    EXPECT_FALSE(doc->Rebuilt);
    ASSERT_EQ(doc->PageCount(), 1);
    EXPECT_NEAR(doc->GetPage(0)->Width, 266.67, 0.01);
    EXPECT_EQ(doc->OffsetMap.count(2), 1u);
    EXPECT_EQ(doc->OffsetMap.at(10), int64_t(at[10]));
  }
}

TEST(PDFDocument, DamagedFilesAreRebuiltOrRaise) {
  const std::vector<uint8_t> plain = ReadFile(Fixture("plain.pdf"));
  const std::string text = Text(plain);
  struct Case {
    const char* name;
    std::string bytes;
    int pages;  // 0: must raise EHtOfficeException
  };
  std::vector<Case> cases;
  // Every offset shifted by junk after the header line.
  {
    std::string shifted = text;
    shifted.insert(shifted.find('\n') + 1, "%junk junk junk\n");
    cases.push_back({"shifted offsets", shifted, 3});
  }
  // Junk before the header (a mail-saved file): offsets still count from the header.
  cases.push_back({"junk before header", "Content-Type: application/pdf\r\n\r\n" + text, 3});
  // Cut before the cross-reference table: no trailer, the catalog is found by its type.
  cases.push_back({"no xref", text.substr(0, text.rfind("xref")), 3});
  // Cut in the middle of the last page's content.
  cases.push_back({"truncated", text.substr(0, text.size() * 2 / 3), -1});
  // Not a PDF at all, and an empty file.
  cases.push_back({"garbage", std::string(5000, 'x'), 0});
  cases.push_back({"empty", "", 0});
  // A /Prev chain that loops back to itself.
  {
    std::string looped = BuildPDF(OnePage(), "/Root 1 0 R");
    const size_t xref = looped.rfind("\nxref\n") + 1;
    looped.insert(looped.rfind(">>\nstartxref"), "/Prev " + std::to_string(xref) + " ");
    cases.push_back({"prev loop", looped, 1});
  }
  // Entries of the wrong kind count as absent.
  cases.push_back({"prev of the wrong kind", BuildPDF(OnePage(), "/Root 1 0 R /Prev (12)"), 1});
  cases.push_back({"trailer root of the wrong kind", BuildPDF(OnePage(), "/Root [1 0 R]"), 1});
  // A /Length that points far beyond the file, and a catalog with no page tree.
  {
    auto objects = OnePage();
    objects[4] = "<< /Length 99999999999 >>\nstream\nBT ET\nendstream";
    objects[3] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>";
    cases.push_back({"bad length", BuildPDF(objects, "/Root 1 0 R"), 1});
    objects[2] = "<< /Type /Pages /Kids 5 >>";
    objects.erase(3);
    cases.push_back({"no pages", BuildPDF(objects, "/Root 1 0 R"), 0});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    if (c.pages == 0) {
      EXPECT_THROW(Load(c.bytes), EHtOfficeException);
    } else {
      try {
        auto doc = Load(c.bytes);
        if (c.pages > 0) {
          EXPECT_EQ(doc->PageCount(), c.pages);
        }
        for (int i = 0; i < doc->PageCount(); ++i) PageContent(*doc, i);
        doc->HTMLWithStyle();
      } catch (const EHtOfficeException&) {
        EXPECT_LT(c.pages, 0) << "raised";
      }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(1));
  }
}

// A damaged file whose catalog names its page tree in an object stream that only a
// cross-reference stream lists: the scan skips the stream's "4 0 obj" (a letter stands before
// it), so looking for the catalog and then for loose pages parses it and its forty objects while
// the list of objects is being walked.
TEST(PDFDocument, ObjectsParsedWhileLookingForTheCatalogAfterARebuild) {
  std::string header, inner;
  for (int n = 3; n <= 42; ++n) {
    header += std::to_string(n) + " " + std::to_string(inner.size()) + " ";
    inner += n == 3 ? "7 " : n == 5 ? "<< /Type /Page /MediaBox [0 0 612 792] >> " : "1 ";
  }
  std::string text = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\nx";
  const size_t streamAt = text.size();
  text += "4 0 obj\n<< /Type /ObjStm /N 40 /First " + std::to_string(header.size()) + " /Length " +
          std::to_string(header.size() + inner.size()) + " >>\nstream\n" + header + inner +
          "\nendstream\nendobj\n";
  // Object 3 lies first in stream 4; object 4 at its offset.
  const std::string rows = {
      '\x02', '\x00', '\x04', '\x00', '\x01', char(streamAt >> 8), char(streamAt & 0xFF), '\x00'};
  text += "9 0 obj\n<< /Type /XRef /W [1 2 1] /Index [3 2] /Size 43 /Length 8 >>\nstream\n" + rows +
          "\nendstream\nendobj\n%%EOF\n";
  auto doc = Load(text);
  EXPECT_TRUE(doc->Rebuilt);
  EXPECT_EQ(doc->Catalog, nullptr);  // its /Pages is a number
  EXPECT_EQ(doc->PageCount(), 1);
}

TEST(PDFDocument, ObjectAtAWrongOffsetIsNotTakenForTheOneAskedFor) {
  auto objects = OnePage();
  objects[4] = "<< /Marker (four) >>";
  objects[5] = "<< /Marker (five) >>";
  std::string text = BuildPDF(objects, "/Root 1 0 R");
  // Swap the table entries of objects 4 and 5.
  const size_t table = text.rfind("\nxref\n") + 1;
  size_t pos = text.find('\n', text.find('\n', table) + 1) + 1;  // first entry
  const size_t entry4 = pos + 4 * 20, entry5 = pos + 5 * 20;
  const std::string four = text.substr(entry4, 20), five = text.substr(entry5, 20);
  text.replace(entry4, 20, five);
  text.replace(entry5, 20, four);
  auto doc = Load(text);
  TPDFObject* object = ResolvePDFObject(doc->GetObject(4));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->AsDictionary()->GetString("Marker"), "four");
  EXPECT_TRUE(doc->Rebuilt);
}

TEST(PDFDocument, FlateBombIsCapped) {
  std::vector<uint8_t> zeros(size_t(32) << 20, 0);
  uLongf length = compressBound(zeros.size());
  std::vector<uint8_t> packed(length);
  ASSERT_EQ(compress(packed.data(), &length, zeros.data(), zeros.size()), Z_OK);
  packed.resize(length);
  auto objects = OnePage();
  objects[3] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>";
  objects[4] = "<< /Length " + std::to_string(packed.size()) +
               " /Filter /FlateDecode >>\nstream\n" + Text(packed) + "\nendstream";
  TPDFDocument doc;
  doc.MaxStreamBytes = 1 << 20;
  doc.LoadFromBytes(Bytes(BuildPDF(objects, "/Root 1 0 R")));
  EXPECT_EQ(PageContent(doc, 0).size(), size_t(1) << 20);
}

// Three pages of 2,000 decoded bytes each: a document budget that runs out on a page tells which
// pages lost text, after the pages that were written; the pages themselves stay.
TEST(PDFDocument, PagesPastTheDecodeBudgetAreTold) {
  const std::string content = "BT /F1 12 Tf 72 700 Td (page text) Tj ET" + std::string(1960, ' ');
  // The content deflated, or written in hex digits (4,000 bytes) and those deflated.
  auto deflated = [](const std::string& bytes, const char* filter) {
    uLongf length = compressBound(bytes.size());
    std::vector<uint8_t> packed(length);
    EXPECT_EQ(compress(packed.data(), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                       bytes.size()),
              Z_OK);
    packed.resize(length);
    return "<< /Length " + std::to_string(packed.size()) + " /Filter " + filter + " >>\nstream\n" +
           Text(packed) + "\nendstream";
  };
  std::string hex;
  for (unsigned char c : content)
    hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
  const std::string streams[] = {deflated(content, "/FlateDecode"),
                                 deflated(hex, "[/FlateDecode /ASCIIHexDecode]")};
  const struct {
    size_t budget;
    const char* notice;
    bool hex = false;
  } cases[] = {
      {size_t(2) << 30, nullptr},
      {6000, nullptr},  // exactly enough
      {3000,
       "Only part of this PDF was read: its content decodes to more than 2 KB, so the text "
       "of pages 2 to 3 is missing or incomplete."},
      {5999,
       "Only part of this PDF was read: its content decodes to more than 5 KB, so the text "
       "of page 3 is missing or incomplete."},
      {100,
       "Only part of this PDF was read: its content decodes to more than 100 bytes, so the "
       "text of pages 1 to 3 is missing or incomplete."},
      // A stage of a filter chain the budget stopped, though the last stage gives less.
      {8000, nullptr, true},
      {3000,
       "Only part of this PDF was read: its content decodes to more than 2 KB, so the text "
       "of pages 1 to 3 is missing or incomplete.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    SCOPED_TRACE(c.hex);
    const std::string& stream = streams[c.hex ? 1 : 0];
    const std::map<int, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"},
        {5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>"},
        {6, stream},
        {7, stream},
        {8, stream}};
    TPDFDocument doc;
    doc.MaxDocumentDecodedBytes = c.budget;
    doc.LoadFromBytes(Bytes(BuildPDF(objects, "/Root 1 0 R")));
    const std::string html = Utf16ToUtf8(doc.HTMLWithStyle());
    const size_t notice = html.find("<div class=\"readernotice\">");
    EXPECT_NE(html.find("id=\"pdfpage2\""), std::string::npos);
    if (!c.notice) {
      EXPECT_EQ(notice, std::string::npos);
      continue;
    }
    ASSERT_NE(notice, std::string::npos);
    EXPECT_EQ(html.substr(notice),
              std::string("<div class=\"readernotice\">") + c.notice + "</div>");
  }
  // A cut in a document without pages names none.
  TPDFDocument empty;
  empty.MaxDocumentDecodedBytes = 100;
  empty.FirstPageOverBudget = 0;
  EXPECT_EQ(
      Utf16ToUtf8(empty.BudgetNotice()),
      "Only part of this PDF was read: its content decodes to more than 100 bytes, so its text is "
      "missing or incomplete.");
}

TEST(PDFDocument, ObjectStreamRegistersItsObjectsButNotNull) {
  // Objects 10, 11 and 12 in one object stream; 11 is null.
  const std::string objects = "<< /A 1 >> null (twelve)";
  const std::string header = "10 0 11 11 12 16 ";
  auto pdf = OnePage();
  pdf[5] = "<< /Type /ObjStm /N 3 /First " + std::to_string(header.size()) + " /Length " +
           std::to_string(header.size() + objects.size()) + " >>\nstream\n" + header + objects +
           "\nendstream";
  auto doc = Load(BuildPDF(pdf, "/Root 1 0 R"));
  doc->LoadObjectStream(5);
  EXPECT_NE(doc->ObjectMap.count(10), 0u);
  EXPECT_EQ(doc->ObjectMap.count(11), 0u);
  ASSERT_NE(doc->ObjectMap.count(12), 0u);
  EXPECT_EQ(ResolvePDFObject(doc->ObjectMap.at(12))->GetText(), "twelve");
}

TEST(PDFSecurity, UnsupportedMethodsRaiseAndIdentityLeavesDataAlone) {
  struct Case {
    const char* dictionary;
    bool raises;
  };
  const Case cases[] = {
      {"<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /None >> >> /StmF /StdCF "
       "/StrF /StdCF /O <00> /U <00> /P -4 >>",
       true},
      {"<< /Filter /Standard /V 3 /R 3 /O <00> /U <00> /P -4 >>", true},
      {"<< /Filter /Other /V 2 /R 3 /O <00> /U <00> /P -4 >>", true},
      {"<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 >> >> /StmF "
       "/Identity /StrF /Identity /O <00> /U <00> /P -4 >>",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dictionary);
    const auto bytes = Bytes(c.dictionary);
    TPDFTokenizer t(bytes);
    t.NextToken();
    auto object = ParsePDFObject(t, nullptr);
    ASSERT_TRUE(object && object->AsDictionary());
    if (c.raises) {
      try {
        TPDFEncryption encryption(*object->AsDictionary(), {});
        FAIL() << "accepted";
      } catch (const EHtOfficeFileEncrypted& e) {
        EXPECT_EQ(e.Message(), u"Unsupported PDF encryption");
      }
    } else {
      TPDFEncryption encryption(*object->AsDictionary(), {});
      std::vector<uint8_t> data = Bytes("as stored");
      encryption.DecryptData(data, 4, 0);
      EXPECT_EQ(Text(data), "as stored");
    }
  }
}

TEST(PDFDocument, HybridFileFindsObjectsListedOnlyInItsCrossReferenceStream) {
  // Object 10 (the information dictionary) lies in object stream 4, which only the
  // cross-reference stream named by /XRefStm lists.
  const std::string inner = "<< /Title (Hidden) >>";
  const std::string header = "10 0 ";
  auto objects = OnePage();
  objects[4] = "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length " +
               std::to_string(header.size() + inner.size()) + " >>\nstream\n" + header + inner +
               "\nendstream";
  const std::string row("\x02\x00\x04\x00", 4);
  objects[5] = "<< /Type /XRef /W [1 2 1] /Index [10 1] /Size 11 /Length 4 >>\nstream\n" + row +
               "\nendstream";
  std::string text = BuildPDF(objects, "/Root 1 0 R /Info 10 0 R /XRefStm 0000000000");
  const size_t xrefStm = text.find("5 0 obj");
  const std::string offset = std::to_string(xrefStm);
  text.replace(text.find("/XRefStm 0000000000") + 9 + 10 - offset.size(), offset.size(), offset);
  auto doc = Load(text);
  EXPECT_EQ(doc->Title, u"Hidden");
  EXPECT_FALSE(doc->Rebuilt);
}

}  // namespace pdf_document_test
