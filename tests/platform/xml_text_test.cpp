// The streaming text pass (THtSAXXMLParser): events for the readers' text-only modes and the
// plain layout of XHTML chapters.
#include <string>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/XMLTextReader.h"

namespace xml_text_test {

namespace {

// The DOCX text pass: a line end after each paragraph and table cell, the text of w:t elements.
class TDocxTextPass : public THtSAXXMLParser::TCallback {
 public:
  // Closing a paragraph or a table cell ends a line, so a paragraph inside a cell yields two line
  // ends, as the first test expects.
  void EndElement(const UString& name, TFastString& out) override {
    if (name == u"w:p" || name == u"w:tc") out.AppendAscii("\r\n");
  }
  // Only text whose innermost element is w:t is kept, so w:instrText field codes and the line
  // breaks between tags are dropped.
  void Text(const UString& text, const UString& element, TFastString& out) override {
    if (element == u"w:t") out.Append(text);
  }
};

TEST(XMLTextReader, DocxTextPassSeesTextWithItsElement) {
  const char* xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:document><w:body>\n"
      "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:t xml:space=\"preserve\"> &amp; </w:t></w:r>"
      "<w:r><w:instrText> PAGE </w:instrText><w:tab/></w:r><w:r><w:t>b</w:t></w:r></w:p>\n"
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl>\n"
      "</w:body></w:document>";
  TFastString out;
  TDocxTextPass pass;
  THtSAXXMLParser::ExtractText(xml, out, &pass);
  // Traced: a, then the preserved " & " with its entity decoded, then b, then the end of the first
  // w:p; then c, the end of its w:p and the end of the w:tc.
  EXPECT_EQ(out.Str(), u"a & b\r\nc\r\n\r\n");
}

TEST(XMLTextReader, PlainLayoutOfXhtmlWithHtmlEntities) {
  const char* xhtml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
      "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Book</title>"
      "<style>p { x: y }</style></head>\n<body>\n"
      "<h1>Chapter&nbsp;1</h1>\n<p>First   line,\n  <i>caf&eacute;</i> &amp; more.</p>"
      "<p>A<br/>B C</p><pre>  kept\n  as is</pre><div>&#x263A;&mdash;</div>"
      "</body></html>";
  TFastString out;
  THtSAXXMLParser::ExtractText(xhtml, out);
  // The title and style text are dropped. Runs of blanks and line breaks fold to one space. A br
  // and each block end give CRLF, pre keeps its text, and named and numeric entities decode.
  EXPECT_EQ(out.Str(),
            u"Chapter\u00A01\r\nFirst line, caf\u00E9 & more.\r\nA\r\nB C\r\n  kept\n  as is\r\n"
            u"\u263A\u2014\r\n");
}

TEST(XMLTextReader, AttributeListDeclarationsAreRefused) {
  // The declared default is 8192 bytes and each of the 2000 elements could take it, so applying it
  // would add about 16 MB of attribute text; the pass refuses the declaration instead.
  std::string xml = "<!DOCTYPE r [<!ATTLIST a x CDATA \"" + std::string(8192, 'x') + "\">]><r>";
  for (int i = 0; i < 2000; ++i) xml += "<a/>";
  xml += "</r>";
  TFastString out;
  try {
    THtSAXXMLParser::ExtractText(xml, out);
    ADD_FAILURE() << "no EHtXML";
  } catch (const EHtXML& e) {
    // rfind at position 0 only matches a prefix, so the message may go on after this text.
    EXPECT_EQ(Utf16ToUtf8(e.Message()).rfind("XML attribute-list declarations are not allowed", 0),
              0u);
  }
}

TEST(XMLTextReader, MalformedOrHostileInputRaisesEHtXMLAndKeepsEarlierText) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  // The cases are nested entity expansion, an external entity and 100000 open elements, each
  // placed inside an open r element.
  const std::string cases[] = {
      "<!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><p>&b;</p>",
      "<!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><p>&x;</p>",
      deep,
  };
  for (const auto& xml : cases) {
    SCOPED_TRACE(xml.substr(0, 60));
    TFastString out;
    EXPECT_THROW(THtSAXXMLParser::ExtractText("<r>" + xml, out), EHtXML);
  }
  TFastString out;
  EXPECT_THROW(THtSAXXMLParser::ExtractText("<r><p>kept</p><p>lost", out), EHtXML);
  // The first paragraph and its line end, written before the error, stay in out.
  EXPECT_EQ(out.Str(), u"kept\r\n");
}

}  // namespace

}  // namespace xml_text_test
