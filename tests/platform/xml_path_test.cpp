// Paths over THtXMLNode trees: look-ups, queries in document order, creation along a path.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/XMLNode.h"

namespace xml_path_test {

namespace {

// p1 lies directly in w:body, while p2 sits inside a table. The styles use both quote styles for
// w:default. The x/y nesting makes one match contain another.
const char* const kDocument = R"(<w:document xmlns:w="urn:w">
  <w:body>
    <w:p id="p1"><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r id="r1"><w:t>a</w:t></w:r></w:p>
    <w:tbl id="t1"><w:tr><w:tc><w:p id="p2"><w:r id="r2"><w:t>b</w:t></w:r></w:p></w:tc></w:tr></w:tbl>
    <w:sectPr id="s1"><w:pgSz w:w="12240" w:h="15840"/></w:sectPr>
  </w:body>
  <w:styles>
    <w:style w:default="1" w:styleId="A"/><w:style w:default="0" w:styleId="B"/>
    <w:style w:default='1' w:styleId="C" w:type="table"/>
  </w:styles>
  <x id="x1"><y id="y1"><x id="x2"><y id="y2"/></x></y><y id="y3"/></x>
</w:document>)";

// Each node is named by its id, or by w:styleId when it has no id. The names are joined with
// commas, and an empty list gives "".
std::string Ids(const std::vector<THtXMLNode*>& nodes) {
  std::string out;
  for (const THtXMLNode* n : nodes) {
    if (!out.empty()) out += ",";
    out += Utf16ToUtf8(n->HasAttribute(u"id") ? n->GetAttribute(u"id")
                                              : n->GetAttribute(u"w:styleId"));
  }
  return out;
}

class XMLPath : public ::testing::Test {
 protected:
  // The fixture parses again before each test, so changes made by one test never reach another.
  void SetUp() override { root.Parse(kDocument); }
  THtXMLNode root;
};

TEST_F(XMLPath, SelectsAllMatchesInDocumentOrder) {
  struct Case {
    const char16_t* path;
    const char* ids;
  };
  // Paths are relative to the root element: "w:p" finds nothing because p1 is a grandchild, while
  // "//" searches all descendants. A path ending in an attribute step returns the elements that
  // carry the attribute, which is why it yields the style C.
  const Case cases[] = {
      {u"w:body/w:p", "p1"},
      {u"w:p", ""},
      {u"//w:p", "p1,p2"},
      {u".//w:r", "r1,r2"},
      {u"w:body/*", "p1,t1,s1"},
      {u"//w:tc/w:p/w:r", "r2"},
      {u"//w:style[@w:default=\"1\"]", "A,C"},
      {u"//w:style[@w:default='0']", "B"},
      {u"w:styles/w:style[@w:default='1']", "A,C"},
      {u"//*[@id='r2']", "r2"},
      {u"//*[@id='nothing']", ""},
      {u"//w:style/@w:type", "C"},
      // Matches nest here: y2 lies inside x1/y1 and is still met before y3.
      {u"//x/y", "y1,y2,y3"},
      {u"//y", "y1,y2,y3"},
      {u"x/y/x/y", "y2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    EXPECT_EQ(Ids(root.SelectNodes(c.path)), c.ids);
    THtXMLNode* first = root.SelectNode(c.path);
    const std::string all = c.ids;
    // SelectNode must return the first match of SelectNodes, or nullptr when there is none. The
    // substring before the first comma is that match's name.
    EXPECT_EQ(first ? Ids({first}) : "", all.substr(0, all.find(',')));
    // A child path without conditions is also a look-up: its first match.
    if (UStringView(c.path).find_first_of(u"[@*") == UStringView::npos &&
        !UStringView(c.path).starts_with(u"/") && !UStringView(c.path).starts_with(u".")) {
      EXPECT_EQ(root.NodebyName(c.path), first);
    }
  }
}

TEST_F(XMLPath, ValuesReadAsEmptyWhenAbsent) {
  struct Case {
    const char16_t* path;
    const char16_t* value;
  };
  // Value reads an attribute for an @ step and an element's text otherwise, so w:tbl gives the
  // text of its nested run. Any missing step gives "".
  const Case cases[] = {
      {u"w:body/w:sectPr/w:pgSz/@w:w", u"12240"},
      {u"//w:pgSz/@w:h", u"15840"},
      {u"w:body/w:p/w:pPr/w:pStyle/@w:val", u"Heading1"},
      {u"w:body/w:p", u"a"},
      {u"w:body/w:tbl", u"b"},
      {u"w:body/w:sectPr/w:pgSz/@w:missing", u""},
      {u"w:body/w:missing/@w:val", u""},
      {u"w:missing", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    EXPECT_EQ(root.Value(c.path), c.value);
  }
  EXPECT_EQ(root.NodebyName(u"w:body/w:sectPr/w:pgSz"), root.SelectNode(u"//w:pgSz"));
  EXPECT_EQ(root.NodebyName(u"w:body/w:nothing"), nullptr);
}

TEST_F(XMLPath, SearchesNeverLeaveTheContextNodesSubtree) {
  // Even a path starting with "//" is confined to the context node's descendants. The node itself
  // never counts, so "//w:tbl" from the table finds nothing.
  THtXMLNode* table = root.SelectNode(u"//w:tbl");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Ids(table->SelectNodes(u"//w:r")), "r2");
  EXPECT_EQ(Ids(table->SelectNodes(u"//w:tbl")), "");
  THtXMLNode* p2 = root.SelectNode(u"//*[@id='p2']");
  EXPECT_EQ(Ids(p2->SelectNodes(u"//w:p")), "");
  EXPECT_EQ(p2->Value(u"//w:body/w:sectPr/w:pgSz/@w:w"), u"");
  EXPECT_EQ(table->FindDescendant(u"w:sectPr"), nullptr);
}

TEST_F(XMLPath, MalformedPathsRaiseEHtXML) {
  // Every path here is rejected: empty paths, leading or trailing slashes, a bare attribute, an
  // attribute step followed by more steps, an unquoted or badly quoted value, a predicate without
  // @, an empty attribute name, and "//" in the middle.
  for (const char16_t* path :
       {u"", u"/", u"/w:p", u"w:p/", u"//", u"@w:val", u"w:p/@", u"w:p/@a/b", u"w:p[@a=1]",
        u"w:p[@a='1'", u"w:p[@a='1\"]", u"w:p[a='1']", u"w:p[@='1']", u"w:p//w:r"}) {
    SCOPED_TRACE(Utf16ToUtf8(path));
    EXPECT_THROW(root.SelectNodes(path), EHtXML);
    EXPECT_THROW(root.NodebyName(path), EHtXML);
  }
}

// The factory answers a counting class for "w:pgSz", so created levels can be told apart.
class TPageSizeNode;
class TFactoryNode : public THtXMLNode {
 public:
  THtXMLNodeClass GetElementClass(const UString& tag) const override;
};
class TPageSizeNode : public TFactoryNode {};

THtXMLNodeClass TFactoryNode::GetElementClass(const UString& tag) const {
  // The tag is compared exactly with no case folding, so only "w:pgSz" gets TPageSizeNode.
  return tag == u"w:pgSz" ? XMLNodeClassOf<TPageSizeNode> : XMLNodeClassOf<TFactoryNode>;
}

TEST(XMLPathCreate, CreatesMissingLevelsThroughTheFactory) {
  TFactoryNode body;
  body.Parse("<w:body><w:p/></w:body>");
  // The missing w:sectPr and w:pgSz are created, each with the class its new parent's factory
  // returns.
  THtXMLNode* size = body.GetCreateNode(u"w:sectPr/w:pgSz");
  ASSERT_NE(size, nullptr);
  EXPECT_NE(dynamic_cast<TPageSizeNode*>(size), nullptr);
  EXPECT_NE(dynamic_cast<TFactoryNode*>(size->Parent()), nullptr);
  // A second call finds the levels already made and returns the same node instead of adding
  // another.
  EXPECT_EQ(body.GetCreateNode(u"w:sectPr/w:pgSz"), size);
  EXPECT_EQ(body.GetCreateNode(u"w:sectPr"), size->Parent());

  body.SetNode(u"w:sectPr/w:pgSz/@w:w", u"11895");
  body.SetNode(u"w:sectPr/w:pgSz/@w:h", u"16845");
  // Setting w:w again overwrites it in place, so it stays before w:h in the output.
  body.SetNode(u"w:sectPr/w:pgSz/@w:w", u"18000");
  body.SetNode(u"w:p/w:r/w:rPr/w:vertAlign/@w:val", u"superscript");
  // A predicate step creates its element with the attribute it names. The next call with the same
  // predicate finds that element, so w:basedOn joins the same w:style.
  body.SetNode(u"w:style[@w:styleId='X']/w:name/@w:val", u"x");
  body.SetNode(u"w:style[@w:styleId='X']/w:basedOn/@w:val", u"y");
  // Text is stored as given and escaped only when serialised.
  body.SetNode(u"dc:title", u"T & <U>");
  EXPECT_EQ(body.XMLText(),
            u"<w:body><w:p><w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr></w:r></w:p>"
            u"<w:sectPr><w:pgSz w:w=\"18000\" w:h=\"16845\"/></w:sectPr>"
            u"<w:style w:styleId=\"X\"><w:name w:val=\"x\"/><w:basedOn w:val=\"y\"/></w:style>"
            u"<dc:title>T &amp; &lt;U&gt;</dc:title></w:body>");
  EXPECT_EQ(body.Value(u"w:sectPr/w:pgSz/@w:h"), u"16845");
}

TEST(XMLPathCreate, PathsThatCannotBeCreatedRaiseEHtXMLUnlessTheyMatch) {
  THtXMLNode empty;
  empty.Parse("<a/>");
  // Wildcard, descendant and attribute steps cannot say what to create, so each throws, and no
  // child is left behind.
  EXPECT_THROW(empty.GetCreateNode(u"*/d"), EHtXML);
  EXPECT_THROW(empty.GetCreateNode(u"//d"), EHtXML);
  EXPECT_THROW(empty.GetCreateNode(u"b/@x"), EHtXML);
  EXPECT_EQ(empty.ChildCount(), 0u);

  THtXMLNode root;
  root.Parse("<a><b><c/></b></a>");
  // When such a path already matches, GetCreateNode returns the match and changes nothing, as the
  // unchanged serialisation confirms.
  EXPECT_EQ(root.GetCreateNode(u"//c"), root.SelectNode(u"b/c"));
  EXPECT_EQ(root.GetCreateNode(u"*/c"), root.SelectNode(u"b/c"));
  EXPECT_EQ(root.XMLText(), u"<a><b><c/></b></a>");
}

}  // namespace

}  // namespace xml_path_test
