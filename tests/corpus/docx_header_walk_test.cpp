// Headers and footers of DOCX sections through the reader and the DOCX walk: the reader writes a
// section's blocks where the section starts and again where it ends; the lines hold the text of
// each header or footer part once.
#include <gtest/gtest.h>

#include <string>

#include "corpus/ReaderWalks.h"
#include "platform/HtDocument.h"
#include "tests/docconv/docx_test_support.h"

namespace docx_header_walk_test {

using namespace packagetest;

namespace {

// rId1 .. rId5: header1, footer1, header2, header3 and header4.
std::string Rels() {
  std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  const char* targets[] = {"header1.xml", "footer1.xml", "header2.xml", "header3.xml",
                           "header4.xml"};
  for (int i = 0; i < 5; ++i)
    rels += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"t\" Target=\"" +
            targets[i] + "\"/>";
  return rels + "</Relationships>";
}

// The section properties with these references ("h1" a default header of rId1, "f2" a default
// footer of rId2, "first5" a first-page header of rId5) and `extra` elements.
std::string Section(std::initializer_list<const char*> refs, const std::string& extra = {}) {
  std::string xml = "<w:sectPr>";
  for (const std::string ref : refs) {
    const bool first = ref.rfind("first", 0) == 0;
    const char kind = first ? 'h' : ref[0];
    const std::string id = "rId" + ref.substr(first ? 5 : 1);
    xml += std::string(kind == 'h' ? "<w:headerReference" : "<w:footerReference") + " w:type=\"" +
           (first ? "first" : "default") + "\" r:id=\"" + id + "\"/>";
  }
  return xml + extra + "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
}

// A paragraph that ends a section with these properties.
std::string Ending(const std::string& text, const std::string& section) {
  return "<w:p><w:pPr>" + section + "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The walk's non-empty lines, joined by "|".
std::string WalkedLines(const std::string& body) {
  THtDocument page;
  page.Parse(
      Utf8ToUtf16(DocxHtml({{"word/document.xml", WordDocument(body)},
                            {"word/_rels/document.xml.rels", Rels()},
                            {"word/header1.xml", WordPart("w:hdr", Paragraph("Alpha head"))},
                            {"word/footer1.xml", WordPart("w:ftr", Paragraph("Alpha foot"))},
                            {"word/header2.xml", WordPart("w:hdr", Paragraph("Beta head"))},
                            {"word/header3.xml", WordPart("w:hdr", Paragraph("Alpha head"))},
                            {"word/header4.xml", WordPart("w:hdr", Paragraph("First head"))}})));
  std::string joined;
  for (const UString& line : WalkDocxOutput(page))
    if (!line.empty()) joined += (joined.empty() ? "" : "|") + Utf16ToUtf8(line);
  return joined;
}

}  // namespace

TEST(DocxHeaderWalk, EachHeaderAndFooterPartOnce) {
  const struct {
    const char* Name;
    std::string Body;
    const char* Lines;
  } cases[] = {
      {"one section: the header ahead of the body, the footer after it",
       Paragraph("Body") + Section({"h1", "f2"}), "Alpha head|Body|Alpha foot"},
      {"two sections referring to one header part",
       Ending("One", Section({"h1"})) + Paragraph("Two") + Section({"h1"}), "Alpha head|One|Two"},
      {"two sections with a part each, of the same text: once per section",
       Ending("One", Section({"h1"})) + Paragraph("Two") + Section({"h4"}),
       "Alpha head|One|Two|Alpha head"},
      {"two sections with different headers",
       Ending("One", Section({"h1", "f2"})) + Paragraph("Two") + Section({"h3"}),
       "Alpha head|Alpha foot|One|Two|Beta head"},
      {"a second section without references keeps the first's header",
       Ending("One", Section({"h1"})) + Paragraph("Two") + Section({}), "Alpha head|One|Two"},
      {"a first-page header with a title page",
       Paragraph("Body") + Section({"h1", "first5"}, "<w:titlePg/>"), "Alpha head|First head|Body"},
      {"a first-page header without a title page is not shown",
       Paragraph("Body") + Section({"h1", "first5"}), "Alpha head|Body"},
  };
  for (const auto& c : cases) EXPECT_EQ(WalkedLines(c.Body), c.Lines) << c.Name;
}

}  // namespace docx_header_walk_test
