// Parsing into THtXMLNode trees: white space, encodings, entities (read as the streaming pass
// reads them), hostile input, node classes and hooks.
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/WorkMeter.h"
#include "platform/XMLNode.h"
#include "platform/XMLScan.h"
#include "platform/XMLTextReader.h"
#include "tests/platform/xml_tree_dump.h"

namespace xml_parse_test {

namespace {

std::unique_ptr<THtXMLNode> ParseXML(std::string_view bytes) {
  auto root = std::make_unique<THtXMLNode>();
  root->Parse(bytes);
  return root;
}

std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const EHtXML& e) {
    return Utf16ToUtf8(e.Message());
  }
  return "(no EHtXML)";
}

// Each case holds the input and the expected XMLText serialisation. Text made only of white space
// between elements is dropped. It is kept where it is an element's only content, or where
// xml:space="preserve" is in force, until an inner xml:space="default" turns that off again.
// "\t\r\n" comes back as "\t\n" because line ends are normalised. CDATA comes back as escaped
// text, character references are resolved, and the declaration, comments and processing
// instructions leave no trace.
TEST(XMLParse, WhiteSpaceBetweenElementsIsDroppedUnlessItIsTheOnlyContentOrPreserved) {
  struct Case {
    const char* xml;
    const char16_t* serialised;
  };
  const Case cases[] = {
      {"<a>\n  <b/>\n  <c> x </c>\n</a>", u"<a><b/><c> x </c></a>"},
      {"<w:t xml:space=\"preserve\"> </w:t>", u"<w:t xml:space=\"preserve\"> </w:t>"},
      {"<w:r><w:t xml:space=\"preserve\"> </w:t>\n</w:r>",
       u"<w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"},
      {"<w:t> </w:t>", u"<w:t> </w:t>"},
      {"<w:t>\t\r\n</w:t>", u"<w:t>\t\n</w:t>"},
      {"<a xml:space=\"preserve\"> <b/> </a>", u"<a xml:space=\"preserve\"> <b/> </a>"},
      {"<a xml:space=\"preserve\"><c xml:space=\"default\"> <b/> </c></a>",
       u"<a xml:space=\"preserve\"><c xml:space=\"default\"><b/></c></a>"},
      {"<a>x <b/> y</a>", u"<a>x <b/> y</a>"},
      {"<a><![CDATA[<x> ]]></a>", u"<a>&lt;x&gt; </a>"},
      {"<a>&lt;&#x41;&#66;&amp;&quot;&apos;</a>", u"<a>&lt;AB&amp;\"'</a>"},
      {"<?xml version=\"1.0\"?><!-- note --><a><?pi x?><!--c-->t</a>", u"<a>t</a>"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags any failure with the input, so a failing case in the table can be told
    // apart.
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(ParseXML(c.xml)->XMLText(), c.serialised);
  }
}

// Tag keeps the prefix and the case as written, and LocalName is the part after the colon.
// Namespace declarations stay ordinary attributes in source order, and the prefix m, which is
// never declared, is not an error.
TEST(XMLParse, NamesStayAsWrittenWithTheirPrefixes) {
  auto root = ParseXML(
      "<w:document xmlns:w=\"urn:w\" w:x=\"1\"><w:body><W:P/><m:oMathPara/></w:body>"
      "</w:document>");
  EXPECT_EQ(root->Tag(), u"w:document");
  EXPECT_EQ(root->LocalName(), u"document");
  ASSERT_EQ(root->AttributeCount(), 2u);
  EXPECT_EQ(root->AttributeAt(0).Name, u"xmlns:w");
  EXPECT_EQ(root->AttributeAt(1).Name, u"w:x");
  EXPECT_EQ(root->Child(0)->Child(0)->Tag(), u"W:P");
  EXPECT_EQ(root->Child(0)->Child(1)->LocalName(), u"oMathPara");
}

TEST(XMLParse, EncodingComesFromTheByteOrderMarkOrTheDeclaration) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    const char16_t* text;
  };
  // A byte order mark chooses UTF-8, UTF-16 in either byte order or UTF-32 in either byte order.
  // Without one, "<\0?\0" is read as UTF-16 little-endian, and otherwise the encoding declaration
  // chooses. A declared UTF-16 over single-byte content still reads as UTF-8, and no declaration
  // at all means UTF-8.
  const Case cases[] = {
      {"\xEF\xBB\xBF<a>\xC3\xA9\xE2\x82\xAC</a>", u"\u00E9\u20AC"},
      {"\xFF\xFE<\0a\0>\0\xE9\0\xAC\x20<\0/\0a\0>\0"s, u"\u00E9\u20AC"},
      {"\xFE\xFF\0<\0a\0>\0\xE9\x20\xAC\0<\0/\0a\0>"s, u"\u00E9\u20AC"},
      {"\xFF\xFE\0\0<\0\0\0a\0\0\0>\0\0\0\xE9\0\0\0\x00\xF6\x01\0<\0\0\0/\0\0\0a\0\0\0>\0\0\0"s,
       u"\u00E9\U0001F600"},
      {"\0\0\xFE\xFF\0\0\0<\0\0\0a\0\0\0>\0\0\0\xE9\0\0\0<\0\0\0/\0\0\0a\0\0\0>"s, u"\u00E9"},
      {"<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0'\0\x31\0.\0\x30\0'\0?\0>\0<\0a\0>\0\xE9\0<\0/\0a\0>\0"s,
       u"\u00E9"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\xE9\x93q\x94</a>",
       u"\u20AC\u00E9\u201Cq\u201D"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", u"\u00E9"},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x93\xfa\x96\x7b</a>", u"\u65E5\u672C"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA9</a>", u"\u00E9"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xC3\xA9</a>", u"\u00E9"},
      {"<a>\xC3\xA9</a>", u"\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Text compares the root's text, after decoding, with the expected UTF-16.
    EXPECT_EQ(ParseXML(c.bytes)->Text(), c.text);
  }
}

TEST(XMLParse, DecodedTextIgnoresItsDeclaration) {
  THtXMLNode root;
  // The input is already UTF-16, so ParseText neither strips anything for the leading U+FEFF nor
  // re-decodes it as windows-1252. The characters outside that code page, including one needing a
  // surrogate pair, come through unchanged.
  root.ParseText(u"\uFEFF<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\u20AC\U0001F600</a>");
  EXPECT_EQ(root.Text(), u"\u20AC\U0001F600");
}

TEST(XMLParse, MalformedAndHostileInputRaisesEHtXML) {
  std::string deep;
  // 100000 nested elements lie far above the depth limit, so the parse must stop with an error
  // rather than recurse that deep.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  // l0 is "ha", and each of l1 to l9 refers ten times to the one before it. &l9; would therefore
  // expand to 10^9 copies, and the parse has to refuse at the declarations.
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY l0 \"ha\">";
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&l" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><l>&l9;</l>";
  struct Case {
    std::string xml;
    const char* message;
  };
  const Case cases[] = {
      {"<a><b></a>", "XML error: mismatched tag at line 1, column 9"},
      {"<a>\n<b x='1' x='2'/></a>", "XML error: duplicate attribute at line 2"},
      {"<a>", "XML error: no element found at line 1"},
      {"", "XML error: no element found"},
      {"<a>&nbsp;</a>", "XML error: undefined entity"},
      {"<a>\x01</a>", "XML error: not well-formed"},
      {"<a/><b/>", "XML error: junk after document element"},
      {deep, "XML elements nested deeper than 256 levels at line 1"},
      {bomb, "XML entity declarations are not allowed"},
      {"<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
       "XML entity declarations are not allowed"},
      {"<!DOCTYPE a [<!ENTITY % p SYSTEM \"http://127.0.0.1/x.dtd\"> %p;]><a/>",
       "XML entity declarations are not allowed"},
      {"<?xml version=\"1.0\" encoding=\"x-no-such-code-page\"?><a/>",
       "Unsupported XML encoding: x-no-such-code-page"},
      // Attribute defaults would be copied into every element that omits the attribute.
      {"<!DOCTYPE r [<!ATTLIST a x CDATA \"" + std::string(4096, 'x') + "\">]><r><a/><a/></r>",
       "XML attribute-list declarations are not allowed at line 1"},
      {"<!DOCTYPE r [\n<!ATTLIST r id ID #IMPLIED>]><r/>",
       "XML attribute-list declarations are not allowed at line 2"},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
       "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\" [<!ATTLIST p class CDATA \"c\">]>"
       "<html><p/></html>",
       "XML attribute-list declarations are not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml.substr(0, 80));
    // Each case runs through Message, so a case that throws nothing yields "(no EHtXML)" and fails
    // the prefix check below.
    const std::string message = Message([&] { ParseXML(c.xml); });
    // rfind with position 0 returns 0 only when the message begins with the expected text. The
    // cases can therefore leave out trailing details such as columns.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
}

// Every piece of text, as the tree's TextContent joins it.
class TAllText : public THtSAXXMLParser::TCallback {
 public:
  // Every text callback is appended in arrival order, and the other two arguments are ignored, so
  // the streamed result can be compared with TextContent.
  void Text(const UString& text, const UString&, TFastString& out) override { out.Append(text); }
};

// The tree parse and the streaming pass read entities alike: HTML's named entities where the
// DOCTYPE names XHTML, "undefined entity" everywhere else; nothing vanishes without an error.
TEST(XMLParse, TreeAndStreamingAgreeOnNamedEntities) {
  // With this public identifier the DOCTYPE names XHTML 1.1, which turns on HTML's named entities.
  const std::string xhtml11 =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
      "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">";
  struct Case {
    std::string xml;
    const char16_t* text;   // nullptr: both parses raise "undefined entity"
    const char16_t* title;  // the root's title attribute in the tree
  };
  // The third case shows attribute normalisation: a literal tab and CR LF become spaces, while
  // &#10; and &#9; survive as a newline and a tab. An XHTML DOCTYPE in upper case also turns on
  // entities, and a root without a title reads as "". A SYSTEM identifier, an empty internal
  // subset or no DOCTYPE at all leaves entities undefined. Under XHTML an unknown name such as
  // notit is an error, not a shorter known name followed by leftover letters.
  const Case cases[] = {
      {xhtml11 + "<html title=\"caf&eacute; au lait\">caf&eacute; au lait</html>",
       u"caf\u00E9 au lait", u"caf\u00E9 au lait"},
      {"<!DOCTYPE html><html title=\"a&nbsp;b\"><p>a&nbsp;b&hellip;</p></html>", u"a\u00A0b\u2026",
       u"a\u00A0b"},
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
      const std::string stream =
          Message([&] { THtSAXXMLParser::ExtractText(c.xml, streamed, &all); });
      EXPECT_EQ(tree.rfind("XML error: undefined entity at line 1", 0), 0u) << tree;
      EXPECT_EQ(stream, tree);
      continue;
    }
    // The success branch checks the tree and the streaming pass against the same expected text.
    ASSERT_NO_THROW(root.Parse(c.xml));
    EXPECT_EQ(root.TextContent(), c.text);
    EXPECT_EQ(root.GetAttribute(u"title"), c.title);
    ASSERT_NO_THROW(THtSAXXMLParser::ExtractText(c.xml, streamed, &all));
    EXPECT_EQ(streamed.Str(), c.text);
  }
}

TEST(XMLParse, NestingUpToTheLimitParses) {
  // Depth kMaxParseDepth is the last depth that parses, and one level deeper must throw EHtXML.
  for (int depth : {THtXMLNode::kMaxParseDepth, THtXMLNode::kMaxParseDepth + 1}) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<a>";
    xml += "x";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    if (depth <= THtXMLNode::kMaxParseDepth) {
      EXPECT_EQ(ParseXML(xml)->TextContent(), u"x");
    } else {
      EXPECT_THROW(ParseXML(xml), EHtXML);
    }
  }
}

TEST(XMLParse, ExternalDoctypeIsNeitherLoadedNorAnError) {
  // The system identifier points at a local file. The parse must still succeed and read only the
  // document's own content.
  auto root = ParseXML(
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"file:///etc/passwd\"><html>x</html>");
  EXPECT_EQ(root->Text(), u"x");
}

// A node family like the readers': the factory chooses classes by folded tag, hooks record order.
struct TLog {
  std::vector<std::string> events;
  // -1 means no limit. A value n makes ChildParsed return false once the parent holds n children.
  int stopAfterChildren = -1;
};

// Log reaches the TLog through TagObject. The caller must therefore set the root's tag object
// before Parse, and the test at 275 shows children carrying the same pointer.
class TTestNode : public THtXMLNode {
 public:
  THtXMLNodeClass GetElementClass(const UString& tag) const override;
  void ElementParsed() override { Log().events.push_back("end " + Utf16ToUtf8(Tag())); }
  bool ChildParsed(THtXMLNode& child) override {
    Log().events.push_back("child " + Utf16ToUtf8(child.Tag()) + " of " + Utf16ToUtf8(Tag()));
    // With stopAfterChildren 2, the second child leaves ChildCount at 2, 2 < 2 is false, and the
    // parse stops.
    return Log().stopAfterChildren < 0 ||
           ChildCount() < static_cast<size_t>(Log().stopAfterChildren);
  }
  TLog& Log() const { return *static_cast<TLog*>(TagObject()); }
};

class TParaNode : public TTestNode {};

THtXMLNodeClass TTestNode::GetElementClass(const UString& tag) const {
  // The tag is folded to ASCII lower case, so "W:P" and "w:p" both become TParaNode, while w:tbl
  // and w:r stay TTestNode.
  if (AsciiLowerCase(tag) == u"w:p") return XMLNodeClassOf<TParaNode>;
  return XMLNodeClassOf<TTestNode>;
}

TEST(XMLParse, ParsesIntoTheCallersRootWithClassesFromTheParentsFactory) {
  TLog log;
  TTestNode root;
  root.SetTagObject(&log);
  // Parse fills this root object itself with w:document instead of making a new top node, so the
  // root keeps the caller's class.
  root.Parse("<w:document><w:body><w:p><w:r/></w:p><W:P/><w:tbl/></w:body></w:document>");
  EXPECT_EQ(root.Tag(), u"w:document");
  EXPECT_EQ(root.TagObject(), &log);
  const THtXMLNode* body = root.Child(0);
  ASSERT_EQ(body->ChildCount(), 3u);
  EXPECT_NE(dynamic_cast<const TParaNode*>(body->Child(0)), nullptr);
  EXPECT_NE(dynamic_cast<const TParaNode*>(body->Child(1)), nullptr);
  EXPECT_EQ(dynamic_cast<const TParaNode*>(body->Child(2)), nullptr);
  EXPECT_NE(dynamic_cast<const TTestNode*>(body->Child(0)->Child(0)), nullptr);
  EXPECT_EQ(body->Child(0)->Child(0)->TagObject(), &log);

  // A child's ElementParsed runs before its parent's ChildParsed for it, so events arrive
  // bottom-up and in document order among siblings.
  const std::vector<std::string> expected = {
      "end w:r",    "child w:r of w:p",           "end w:p",       "child w:p of w:body",
      "end W:P",    "child W:P of w:body",        "end w:tbl",     "child w:tbl of w:body",
      "end w:body", "child w:body of w:document", "end w:document"};
  EXPECT_EQ(log.events, expected);

  // A second parse replaces the content and keeps the object and its tag object.
  root.Parse("<other a='1'/>");
  // The old children and attributes are replaced: no child remains, and only the new attribute a
  // is present.
  EXPECT_EQ(root.Tag(), u"other");
  EXPECT_EQ(root.ChildCount(), 0u);
  EXPECT_EQ(root.AttributeCount(), 1u);
  EXPECT_EQ(root.TagObject(), &log);
}

TEST(XMLParse, EarlyStopLeavesTheRestUnread) {
  TLog log;
  log.stopAfterChildren = 2;
  TTestNode root;
  root.SetTagObject(&log);
  // The junk after the second child would fail the parse if it were read.
  root.Parse("<w:body><w:p>a</w:p><w:p>b</w:p><w:p>c</w:p><<<not xml");
  // ChildParsed returned false after the second w:p, so parsing ended there. The junk tail was
  // never reached, and the tree keeps what was built up to the stop.
  ASSERT_EQ(root.ChildCount(), 2u);
  EXPECT_EQ(root.TextContent(), u"ab");
  EXPECT_EQ(log.events.back(), "child w:p of w:body");
}

class TThrowingNode : public THtXMLNode {
 public:
  // Every descendant is made a TThrowingNode, so the hook runs for every element, including
  // <bad/>.
  THtXMLNodeClass GetElementClass(const UString&) const override {
    return XMLNodeClassOf<TThrowingNode>;
  }
  void ElementParsed() override {
    if (Tag() == u"bad") throw EHtXML("Tag order error: /a expected, /bad found at position 0");
  }
};

TEST(XMLParse, AnExceptionFromAHookEndsTheParseAndReachesTheCaller) {
  TThrowingNode root;
  // The exception reaches Message unchanged, with exactly the hook's text, and <never/> is not
  // parsed.
  EXPECT_EQ(Message([&] { root.Parse("<a><ok/><bad/><never/></a>"); }),
            "Tag order error: /a expected, /bad found at position 0");
}

// The tree (or the error) of one parse, as the readers parse (the strict scan, expat where it gives
// up) or through expat alone.
std::string Outcome(std::string_view xml, bool expatOnly) {
  // The optional creates the TXMLExpatOnly only when asked, and it lives until the function
  // returns, so it covers the whole parse.
  std::optional<TXMLExpatOnly> only;
  if (expatOnly) only.emplace();
  THtXMLNode root;
  try {
    root.Parse(xml);
  } catch (const EHtXML& e) {
    // The error and the tree are both turned into strings, so the two roads can be compared with a
    // single EXPECT_EQ.
    return "error: " + Utf16ToUtf8(e.Message());
  }
  return DumpXMLTree(root);
}

bool Scanned(std::string_view xml) {
  TXMLScan scan;
  // The scan is given the same depth limit as the tree parse, so a document one level too deep is
  // declined by both.
  return scan.Read(xml, THtXMLNode::kMaxParseDepth);
}

std::string Nested(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<a>";
  xml += "x";
  for (int i = 0; i < depth; ++i) xml += "</a>";
  return xml;
}

// An element with `count` attributes and then `rest`.
std::string ManyAttributes(int count, const std::string& rest) {
  std::string xml = "<a";
  // Each attribute gets a distinct name a0, a1 and so on, so duplicates only come from `rest`.
  for (int i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "='v'";
  return xml + rest;
}

TEST(XMLScan, HandsToExpatWhatItDoesNotTakeOn) {
  // The scan declines many inputs. It declines a DOCTYPE, entities other than the predefined ones,
  // a byte order mark, a non-UTF-8 or version 1.1 declaration, and a declaration after white
  // space. It also declines non-ASCII names, control characters, and invalid UTF-8 (truncated,
  // overlong, surrogate, above U+10FFFF, U+FFFE or U+FFFF). CDATA, comments, processing
  // instructions, duplicate attributes and 65 attributes are declined as well, against 64 taken in
  // the next test. So are bad character references, including an eight-digit one where seven
  // digits are taken, all syntax errors, and one level past the limit.
  const std::string cases[] = {
      "<!DOCTYPE a><a/>",
      "<!DOCTYPE html><html>&nbsp;</html>",
      "<a>&nbsp;</a>",
      "<a b='&eacute;'/>",
      "\xEF\xBB\xBF<a/>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>x</a>",
      "<?xml version=\"1.1\"?><a/>",
      " <?xml version=\"1.0\"?><a/>",
      "<a\xC3\xA9/>",
      "<a \xC3\xA9='1'/>",
      "<:a/>",
      "<a>\x01</a>",
      "<a b='\x1F'/>",
      "<a>\xC3</a>",
      "<a>\xFF</a>",
      "<a>\xC0\xAF</a>",
      "<a>\xE0\x80\xAF</a>",
      "<a>\xED\xA0\x80</a>",
      "<a>\xF4\x90\x80\x80</a>",
      "<a>\xEF\xBF\xBE</a>",
      "<a b='\xEF\xBF\xBF'/>",
      "<a><![CDATA[x]]></a>",
      "<a><!--c--></a>",
      "<!--c--><a/>",
      "<a/><!--c-->",
      "<a><?pi x?></a>",
      "<?xml-stylesheet href='s'?><a/>",
      "<a b='<'/>",
      "<a b='1' b='2'/>",
      "<a " + std::string(65, 'x') + "='1' " + std::string(65, 'x') + "='2'/>",
      ManyAttributes(40, " a7='again'/>"),
      ManyAttributes(65, "/>"),
      "<a>]]></a>",
      "<a b></a>",
      "<a b=1/>",
      "<a b='1'c='2'/>",
      "<a/ >",
      "<1a/>",
      "<a",
      "<a>",
      "",
      " ",
      "<a></b>",
      "<a></ab>",
      "<ab></a>",
      "<a/><b/>",
      "<a/>x",
      "x<a/>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a>&#xFFFE;</a>",
      "<a>&#x110000;</a>",
      "<a>&#X41;</a>",
      "<a>&#x;</a>",
      "<a>&amp</a>",
      "<a>&#00000065;</a>",
      Nested(THtXMLNode::kMaxParseDepth + 1),
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml.substr(0, 80));
    EXPECT_FALSE(Scanned(xml));
    // Whether expat then builds a tree or raises an error, the scan having tried first must not
    // change the outcome.
    EXPECT_EQ(Outcome(xml, false), Outcome(xml, true));
  }
}

// `count` elements whose names or values differ in a few characters only, where `pattern` has its
// "#": the hash table of the scan's strings takes such families as well as any other.
std::string Family(const std::string& pattern, int count) {
  std::string xml = "<r>";
  // Only the first '#' is replaced. For example, "<s x='#'/>" with count 3 gives "<r><s x='0'/><s
  // x='1'/><s x='2'/></r>".
  const size_t at = pattern.find('#');
  for (int i = 0; i < count; ++i)
    xml += pattern.substr(0, at) + std::to_string(i) + pattern.substr(at + 1);
  return xml + "</r>";
}

TEST(XMLScan, BuildsTheTreeExpatBuilds) {
  // The Family cases give the scan's string table thousands of near-identical keys. The other
  // cases include declarations with standalone, CR and CR LF normalisation in text and attributes,
  // a character reference &#13; that survives, and both quote styles. They also include multi-byte
  // UTF-8, mixed content, white-space-only text, xml:space spelt with a character reference, the
  // name characters _ - . :, 64 attributes and the deepest nesting allowed.
  const std::string cases[] = {
      Family("<s name='Shape #'/>", 3000),
      Family("<s r:id='rId#'/>", 3000),
      Family("<s x='#'/>", 3000),
      Family("<s id='{6F9619FF-8B86-D011-#-00C04FC964FF}'/>", 3000),
      Family("<e# a='1'/>", 3000),
      Family("<w:e w:val='a#'/>", 3000),
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a/>\n",
      "<?xml version='1.0' encoding='utf-8' ?><a>x</a>",
      "<?xml version=\"1.0\"?>\t<a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a\r\nb='1'\r/>\r\n",
      "<a>&lt;&gt;&amp;&quot;&apos;</a>",
      "<a b='x\r\ny\rz\r\r\n' c='&#13;\r'>x\r\ny\rz\r\r\n<b>\r\n</b>\r\n  <c/>\r</a>",
      "<a>&#65;&#x42;&#x1F600;&#13;&#9;&#0000065;</a>",
      "<a b='x\ty\nz' c='&#9;&#10;&#13;' d=\"it's\" e='say \"hi\"' f='&lt;&amp;' g=''/>",
      "<a><b c='x&amp;y' d='x&amp;y'/><b c='x&amp;y'>&amp;</b></a>",
      "<a b=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\x85\x7F</a>",
      "<p>one <b>two</b> three<i/>four</p>",
      "<a>\n  <b/>\n  <c> </c>\n  <d>\t</d>\n</a>",
      "<a> </a>",
      "<a>&#32;<b/>&#10;</a>",
      "<a xml:space='preserve'> <b/> <c xml:space='default'> <d/> </c> </a>",
      "<a xml:space='pre&#115;erve'> <b/> </a>",
      "<r><a xml:space='preserve'/> <b/></r>",
      "<a><b/><c></c><d x='1'/><e\n\tx = \"1\"\n/></a  >",
      "<a b='>'>a > b ]] ]></a>",
      "<w:p w:rsidR='00A1' w:rsidP='00A1'><w:r><w:t>x</w:t></w:r><w:r><w:t>y</w:t></w:r></w:p>",
      "<a b='" + std::string(100, 'v') + "' c='" + std::string(100, 'v') + "'/>",
      "<a_b-c.d:e f:g.h-i_j='1'>x</a_b-c.d:e>",
      ManyAttributes(64, "/>"),
      Nested(THtXMLNode::kMaxParseDepth),
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml.substr(0, 80));
    EXPECT_TRUE(Scanned(xml));
    const std::string tree = Outcome(xml, true);
    // The expat road must succeed here, so the comparison below compares two trees, not two
    // errors.
    EXPECT_EQ(tree.rfind("error", 0), std::string::npos) << tree;
    EXPECT_EQ(Outcome(xml, false), tree);
  }
}

// Node classes, the order of the hooks and where a hook stops the parse, through either road.
TEST(XMLScan, HooksRunAsThroughExpat) {
  const std::string xml =
      "<w:document><w:body><w:p><w:r/><w:r/></w:p><W:P/><w:tbl><w:tr/></w:tbl><w:p/></w:body>"
      "</w:document>";
  ASSERT_TRUE(Scanned(xml));
  for (int stop : {-1, 1, 2, 3}) {
    SCOPED_TRACE(stop);
    // Both arrays are indexed by expatOnly: 0 for the scan road, 1 for expat alone.
    std::vector<std::string> events[2];
    std::string trees[2];
    for (bool expatOnly : {false, true}) {
      std::optional<TXMLExpatOnly> only;
      if (expatOnly) only.emplace();
      TLog log;
      log.stopAfterChildren = stop;
      TTestNode root;
      root.SetTagObject(&log);
      root.Parse(xml);
      std::string classes;
      // NextInDocument walks every node in document order, so each node adds one letter: P for
      // TParaNode and n otherwise. The class of each node is compared as well as the dump.
      for (const THtXMLNode* n = &root; n; n = n->NextInDocument())
        classes += dynamic_cast<const TParaNode*>(n) ? "P" : "n";
      events[expatOnly] = log.events;
      trees[expatOnly] = DumpXMLTree(root) + classes;
    }
    EXPECT_EQ(events[0], events[1]);
    EXPECT_EQ(trees[0], trees[1]);
  }
}

TEST(XMLScan, ChecksTheWorkMeterAsItBuilds) {
  std::string xml = "<a>";
  for (int i = 0; i < 1000; ++i) xml += "<b/>";
  xml += "</a>";
  ASSERT_TRUE(Scanned(xml));
  for (bool expatOnly : {false, true}) {
    std::optional<TXMLExpatOnly> only;
    if (expatOnly) only.emplace();
    TWorkMeter meter;
    // Among Reset's three figures, only the second is small (500). With 1001 elements, both roads
    // must throw EWorkSpent part-way, so each must check the meter while it builds.
    meter.Reset(int64_t{1} << 40, 500, int64_t{1} << 62);
    // The scope makes this meter the current one for the parse, and it is released when the loop
    // body ends.
    TWorkMeterScope scope(meter);
    THtXMLNode root;
    EXPECT_THROW(root.Parse(xml), EWorkSpent) << expatOnly;
  }
}

// The scan's lists keep their room from one parse on a thread to the next: the meter counts that
// room while a parse holds it, as if the parse had taken it, and not once the parse is over.
TEST(XMLScan, ChargesTheWorkMeterForTheRoomKeptBetweenParses) {
  class TMeasured : public THtXMLNode {
   public:
    int64_t HeldAtEnd = 0;
    // Each element overwrites this value as its end hook runs, and the root's end comes last. It
    // is thus what the meter holds when the root is finished, while the scan's room is still in
    // use.
    void ElementParsed() override { HeldAtEnd = TWorkMeterScope::Current()->HeldBytes(); }
  };
  std::string xml = "<a>";
  for (int i = 0; i < 2000; ++i) xml += "<b c=\"" + std::to_string(i) + "\" d=\"x\">t</b>";
  xml += "</a>";
  ASSERT_TRUE(Scanned(xml));
  std::vector<int64_t> during, after;
  // Each round uses a new meter, so `during` and `after` for each parse are measured from zero.
  for (int i = 0; i < 3; ++i) {
    TWorkMeter meter;
    meter.Reset(int64_t{1} << 40, int64_t{1} << 40, int64_t{1} << 62);
    TWorkMeterScope scope(meter);
    {
      TMeasured root;
      root.Parse(xml);
      // The node goes out of scope before `after` is read, so the tree's own memory is released as
      // well.
      during.push_back(root.HeldAtEnd);
    }
    after.push_back(meter.HeldBytes());
  }
  // The first parse may take the scan object itself; nothing else differs.
  for (int i = 1; i < 3; ++i) EXPECT_NEAR(during[i], during[0], 512) << i;
  // Once each parse is over, the meter must be back near zero, within 512 bytes, even though the
  // thread keeps the scan's room.
  for (int64_t held : after) EXPECT_NEAR(held, 0, 512);
}

// What a load's parses charge follows from its document alone: a thread that parsed a large part
// for an earlier document charges a later one as a fresh thread does; within one load the room
// is reused and each parse holds what the first held.
TEST(XMLScan, ALoadsChargesDoNotDependOnWhatTheThreadParsedBefore) {
  const auto part = [](int elements) {
    std::string xml = "<a>";
    for (int i = 0; i < elements; ++i) xml += "<b c=\"" + std::to_string(i) + "\">t</b>";
    return xml + "</a>";
  };
  const std::string large = part(8000), small = part(300);
  struct TCharges {
    int64_t Units = 0, Peak = 0;
    std::vector<int64_t> Held;
  };
  // Three parses of the small part share one meter, and held bytes are sampled after each.
  const auto load = [&small] {
    TWorkMeter meter;
    meter.Reset(int64_t{1} << 40, int64_t{1} << 40, int64_t{1} << 62);
    TWorkMeterScope scope(meter);
    TCharges charges;
    for (int i = 0; i < 3; ++i) {
      THtXMLNode root;
      root.Parse(small);
      charges.Held.push_back(meter.HeldBytes());
    }
    charges.Units = meter.UsedUnits();
    charges.Peak = meter.PeakBytes();
    return charges;
  };
  TCharges fresh, after;
  // Each road runs on a new thread, so `fresh` starts with no room kept from earlier parses.
  std::thread([&] { fresh = load(); }).join();
  std::thread([&] {
    {
      TWorkMeter earlier;
      earlier.Reset(int64_t{1} << 40, int64_t{1} << 40, int64_t{1} << 62);
      TWorkMeterScope scope(earlier);
      THtXMLNode root;
      // The large parse is charged to `earlier`. It leaves this thread holding room sized for 8000
      // elements before `load` runs.
      root.Parse(large);
    }
    after = load();
  }).join();
  // Units must match exactly, because kept room must not change the work counted.
  EXPECT_EQ(after.Units, fresh.Units);
  // malloc may hand a block a few bytes larger than asked, depending on what it holds free.
  EXPECT_NEAR(after.Peak, fresh.Peak, 512);
  // Later parses within one load must hold what the first held, so the room taken the first time
  // is reused.
  for (int i = 1; i < 3; ++i) EXPECT_NEAR(fresh.Held[i], fresh.Held[0], 512) << i;
}

}  // namespace

}  // namespace xml_parse_test
