// The streaming text pass (THtSAXXMLParser): events for the readers' text-only modes, the plain
// layout of XHTML chapters, and entities read as the tree parse reads them.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/XMLNode.h"
#include "platform/XMLTextReader.h"

namespace {

// The DOCX text pass: a line end after each paragraph and table cell, the text of w:t elements.
class TDocxTextPass : public THtSAXXMLParser::TCallback {
 public:
  void EndElement(const UString& name, TFastString& out) override {
    if (name == u"w:p" || name == u"w:tc") out.AppendAscii("\r\n");
  }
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
  EXPECT_EQ(out.Str(),
            u"Chapter\u00A01\r\nFirst line, caf\u00E9 & more.\r\nA\r\nB C\r\n  kept\n  as is\r\n"
            u"\u263A\u2014\r\n");
}

std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const EHtXML& e) {
    return Utf16ToUtf8(e.Message());
  }
  return "(no EHtXML)";
}

// Every piece of text, as the tree's TextContent joins it.
class TAllText : public THtSAXXMLParser::TCallback {
 public:
  void Text(const UString& text, const UString&, TFastString& out) override { out.Append(text); }
};

// The tree parse and the streaming pass read entities alike: HTML's named entities where the
// DOCTYPE names XHTML, "undefined entity" everywhere else; nothing vanishes without an error.
TEST(XMLTextReader, TreeAndStreamingAgreeOnNamedEntities) {
  const std::string xhtml11 =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
      "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">";
  struct Case {
    std::string xml;
    const char16_t* text;   // nullptr: both parses raise "undefined entity"
    const char16_t* title;  // the root's title attribute in the tree
  };
  const Case cases[] = {
      {xhtml11 + "<html title=\"caf&eacute; au lait\">caf&eacute; au lait</html>",
       u"caf\u00E9 au lait", u"caf\u00E9 au lait"},
      {"<!DOCTYPE html><html title=\"a&nbsp;b\"><p>a&nbsp;b&hellip;</p></html>",
       u"a\u00A0b\u2026", u"a\u00A0b"},
      {xhtml11 + "<html title=\"&lt;&amp;&#x41;&eacute;&#10;\tz&#9;\r\n\">x</html>", u"x",
       u"<&A\u00E9\n z\t "},
      {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x\">"
       "<html>&semi;&notin;</html>",
       u";\u2209", u""},
      {"<html>caf&eacute; au lait</html>", nullptr, nullptr},
      {"<html title=\"caf&eacute;\">x</html>", nullptr, nullptr},
      {"<!DOCTYPE r SYSTEM \"r.dtd\"><r>caf&eacute; au lait</r>", nullptr, nullptr},
      {"<!DOCTYPE r SYSTEM \"r.dtd\"><r title=\"caf&eacute; au lait\">x</r>", nullptr, nullptr},
      {"<!DOCTYPE r [ ]><r>caf&eacute;</r>", nullptr, nullptr},
      {xhtml11 + "<html>B &unknownentity; C</html>", nullptr, nullptr},
      {xhtml11 + "<html title=\"&unknownentity;\">x</html>", nullptr, nullptr},
      {xhtml11 + "<html>&notit;</html>", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    THtXMLNode root;
    TFastString streamed;
    TAllText all;
    if (!c.text) {
      const std::string tree = Message([&] { root.Parse(c.xml); });
      const std::string stream = Message([&] { THtSAXXMLParser::ExtractText(c.xml, streamed, &all); });
      EXPECT_EQ(tree.rfind("XML error: undefined entity at line 1", 0), 0u) << tree;
      EXPECT_EQ(stream, tree);
      continue;
    }
    ASSERT_NO_THROW(root.Parse(c.xml));
    EXPECT_EQ(root.TextContent(), c.text);
    EXPECT_EQ(root.GetAttribute(u"title"), c.title);
    ASSERT_NO_THROW(THtSAXXMLParser::ExtractText(c.xml, streamed, &all));
    EXPECT_EQ(streamed.Str(), c.text);
  }
}

TEST(XMLTextReader, AttributeListDeclarationsAreRefused) {
  std::string xml = "<!DOCTYPE r [<!ATTLIST a x CDATA \"" + std::string(8192, 'x') + "\">]><r>";
  for (int i = 0; i < 2000; ++i) xml += "<a/>";
  xml += "</r>";
  TFastString out;
  try {
    THtSAXXMLParser::ExtractText(xml, out);
    ADD_FAILURE() << "no EHtXML";
  } catch (const EHtXML& e) {
    EXPECT_EQ(Utf16ToUtf8(e.Message()).rfind("XML attribute-list declarations are not allowed", 0),
              0u);
  }
}

TEST(XMLTextReader, MalformedOrHostileInputRaisesEHtXMLAndKeepsEarlierText) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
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
  EXPECT_EQ(out.Str(), u"kept\r\n");
}

}  // namespace
