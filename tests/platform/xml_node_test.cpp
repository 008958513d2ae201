// THtXMLNode as callers edit and walk it: attributes, children, text, traversal, deep trees.
#include <string>

#include <gtest/gtest.h>

#include "platform/XMLNode.h"

namespace xml_node_test {

namespace {

std::unique_ptr<THtXMLNode> ParseXML(std::string_view bytes) {
  auto root = std::make_unique<THtXMLNode>();
  root->Parse(bytes);
  return root;
}

TEST(XMLNode, AttributesKeepDocumentOrderAndNewOnesAreAppended) {
  auto rel = ParseXML("<Relationship Type=\"t\" Target=\"x\"/>");
  rel->SetAttribute(u"Id", u"rId1");
  rel->SetAttribute(u"Type", u"t2");
  ASSERT_EQ(rel->AttributeCount(), 3u);
  EXPECT_EQ(rel->XMLText(), u"<Relationship Type=\"t2\" Target=\"x\" Id=\"rId1\"/>");
  EXPECT_TRUE(rel->RemoveAttribute(u"Target"));
  EXPECT_FALSE(rel->RemoveAttribute(u"Target"));
  EXPECT_FALSE(rel->HasAttribute(u"Target"));
  EXPECT_EQ(rel->GetAttribute(u"Target"), u"");
  EXPECT_EQ(rel->XMLText(), u"<Relationship Type=\"t2\" Id=\"rId1\"/>");
  rel->SetAttribute(u"empty", u"");
  EXPECT_TRUE(rel->HasAttribute(u"empty"));
}

TEST(XMLNode, GetAttrBIsTrueForOneTrueAndOn) {
  struct Case {
    const char16_t* value;
    bool on;
  };
  const Case cases[] = {{u"1", true},     {u"true", true}, {u"on", true},  {u"0", false},
                        {u"TRUE", false}, {u"", false},    {u"off", false}};
  THtXMLNode node(u"a:xfrm");
  EXPECT_FALSE(node.GetAttrB(u"flipH"));
  for (const auto& c : cases) {
    node.SetAttribute(u"flipH", c.value);
    EXPECT_EQ(node.GetAttrB(u"flipH"), c.on) << Utf16ToUtf8(c.value);
  }
}

// Counts destructions, so that removal can be seen to free the node.
class TCounted : public THtXMLNode {
 public:
  explicit TCounted(int& count) : count_(count) {}
  ~TCounted() override { ++count_; }

 private:
  int& count_;
};

TEST(XMLNode, ChildrenInsertRemoveAndSiblings) {
  auto root = ParseXML("<r><a/><c/></r>");
  THtXMLNode* b = root->Insert(1, u"b");
  THtXMLNode* d = root->Add(u"d");
  THtXMLNode* first = root->Insert(99, u"e");
  EXPECT_EQ(first, root->LastChild());
  EXPECT_EQ(root->XMLText(), u"<r><a/><b/><c/><d/><e/></r>");
  EXPECT_EQ(b->IndexInParent(), 1u);
  EXPECT_EQ(d->IndexInParent(), 3u);
  EXPECT_EQ(b->PreviousSibling()->Tag(), u"a");
  EXPECT_EQ(b->NextSibling()->Tag(), u"c");
  EXPECT_EQ(root->FirstChild()->PreviousSibling(), nullptr);
  EXPECT_EQ(root->LastChild()->NextSibling(), nullptr);
  EXPECT_EQ(root->Child(5), nullptr);
  EXPECT_EQ(b->Parent(), root.get());

  int freed = 0;
  THtXMLNode* counted = root->InsertChild(0, std::make_unique<TCounted>(freed));
  counted->Add(u"inner");
  EXPECT_EQ(root->Child(1)->IndexInParent(), 1u);
  EXPECT_TRUE(root->RemoveChild(counted));
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(root->RemoveChild(nullptr));
  EXPECT_FALSE(root->RemoveChild(root.get()));
  EXPECT_EQ(root->XMLText(), u"<r><a/><b/><c/><d/><e/></r>");
  EXPECT_EQ(d->IndexInParent(), 3u);

  std::unique_ptr<THtXMLNode> detached = root->DetachChild(1);
  EXPECT_EQ(detached.get(), b);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(root->Child(1)->Tag(), u"c");
  EXPECT_EQ(root->DetachChild(10), nullptr);
  root->ClearChildren();
  EXPECT_EQ(root->XMLText(), u"<r/>");
}

TEST(XMLNode, OwnTextAndTextContentOfMixedContent) {
  auto root = ParseXML("<p>one <b>two <i>three</i></b> four<br/>five</p>");
  EXPECT_EQ(root->Text(), u"one  fourfive");
  EXPECT_EQ(root->TextContent(), u"one two three fourfive");
  EXPECT_EQ(root->Child(0)->TextContent(), u"two three");

  // Text after a removed child stays with its element, in place.
  root->RemoveChild(root->Child(0));
  EXPECT_EQ(root->XMLText(), u"<p>one  four<br/>five</p>");

  // Collecting an instruction into a field node: the own text grows, the children stay.
  auto field = ParseXML("<w:fldChar w:fldCharType=\"begin\"><w:ffData/></w:fldChar>");
  field->AppendText(u" HYPER");
  field->AppendText(u"LINK \"x\" ");
  EXPECT_EQ(field->Text(), u" HYPERLINK \"x\" ");
  EXPECT_EQ(field->ChildCount(), 1u);
  field->SetText(u"PAGE");
  EXPECT_EQ(field->XMLText(), u"<w:fldChar w:fldCharType=\"begin\">PAGE<w:ffData/></w:fldChar>");
}

TEST(XMLNode, TreeLookupsAndDocumentOrder) {
  auto root = ParseXML(
      "<w:hdr><w:p><w:r><w:t>x</w:t></w:r></w:p><w:tbl><w:tr><w:tc id=\"1\"/><w:tc id=\"2\"/>"
      "</w:tr></w:tbl></w:hdr>");
  int owner = 0;
  root->SetTagObject(&owner);
  THtXMLNode* t = root->FindDescendant(u"w:t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TagObject(), &owner);
  EXPECT_EQ(t->Root(), root.get());
  EXPECT_EQ(t->FindAncestor(u"w:hdr"), root.get());
  EXPECT_EQ(t->FindAncestor(u"w:t"), nullptr);
  EXPECT_EQ(root->FindDescendant(u"w:hdr"), nullptr);
  THtXMLNode* row = root->FindDescendant(u"w:tr");
  EXPECT_EQ(row->ChildByAttribute(u"id", u"2"), row->Child(1));
  EXPECT_EQ(row->ChildByAttribute(u"id", u"3"), nullptr);

  std::u16string order;
  for (THtXMLNode* n = root.get(); n; n = n->NextInDocument()) order += n->LocalName() + u" ";
  EXPECT_EQ(order, u"hdr p r t tbl tr tc tc ");
  std::u16string scoped;
  THtXMLNode* p = root->Child(0);
  for (THtXMLNode* n = p; n; n = n->NextInDocument(p)) scoped += n->LocalName() + u" ";
  EXPECT_EQ(scoped, u"p r t ");
}

TEST(XMLNode, DeepTreesBuiltByCodeNeverOverflowTheStack) {
  auto root = std::make_unique<THtXMLNode>(u"a");
  THtXMLNode* n = root.get();
  for (int i = 0; i < 100000; ++i) {
    n = n->Add(u"a");
    n->SetText(u"x");
  }
  EXPECT_EQ(root->TextContent().size(), 100000u);
  EXPECT_EQ(root->SelectNodes(u"//a").size(), 100000u);
  EXPECT_EQ(root->XMLText().size(), 100000u * 8 + 7);
  EXPECT_EQ(n->FindAncestor(u"none"), nullptr);
  root->Child(0)->ClearChildren();
  root.reset();
}

// The elements of one parse share their names and short values: a change to one element leaves
// the others as they were, and a root (not carved from the parse's blocks) keeps its own strings
// once the parse is over. Under the sanitizers a string freed with the blocks fails the test.
TEST(XMLNode, ElementsOfOneParseChangeOneAtATime) {
  const std::string link(100, 'x');
  auto lone = ParseXML("<w:lone w:val=\"same\" xml:space=\"preserve\" href=\"" + link + "\"/>");
  EXPECT_EQ(lone->XMLText(),
            u"<w:lone w:val=\"same\" xml:space=\"preserve\" href=\"" + Utf8ToUtf16(link) + u"\"/>");

  auto doc = ParseXML(
      "<d><e w:val=\"same\"/><e w:val=\"same\"/><e w:val=\"same\"/><e w:val=\"same\"/></d>");
  doc->Child(0)->SetAttribute(u"w:val", u"first");
  doc->Child(1)->SetTag(u"f");
  doc->Child(2)->RemoveAttribute(u"w:val");
  std::unique_ptr<THtXMLNode> last = doc->DetachChild(3);
  EXPECT_EQ(doc->XMLText(), u"<d><e w:val=\"first\"/><f w:val=\"same\"/><e/></d>");
  doc.reset();
  EXPECT_EQ(last->XMLText(), u"<e w:val=\"same\"/>");
}

// Parsed elements share blocks that stay as long as any of them lives: a subtree taken out of its
// tree outlives the tree, moves into another, and a parse started inside a parse keeps its own
// elements apart from the outer ones. Under the sanitizers a block freed too early or never
// freed fails the test.
class TNestedParse : public THtXMLNode {
 public:
  THtXMLNodeClass GetElementClass(const UString&) const override {
    return XMLNodeClassOf<TNestedParse>;
  }
  void ElementParsed() override {
    if (Tag() != u"inner") return;
    Nested = std::make_unique<THtXMLNode>();
    Nested->Parse("<n a=\"1\"><m>nested text</m></n>");
  }
  std::unique_ptr<THtXMLNode> Nested;
};

// The same parse started from the root's own hook, the root's children being plain elements.
class TNestedParseAtRoot : public THtXMLNode {
 public:
  void ElementParsed() override {
    Nested = std::make_unique<THtXMLNode>();
    Nested->Parse("<n a=\"1\"><m>nested text</m></n>");
  }
  std::unique_ptr<THtXMLNode> Nested;
};

template <class TRoot>
std::unique_ptr<THtXMLNode> NestedParseOutlivingItsTree(THtXMLNode* (*hooked)(TRoot&)) {
  auto outer = std::make_unique<TRoot>();
  outer->Parse("<o><inner><p>outer text</p></inner><after/></o>");
  auto* holder = static_cast<TRoot*>(hooked(*outer));
  if (!holder->Nested) return nullptr;
  std::unique_ptr<THtXMLNode> nested = std::move(holder->Nested);
  outer.reset();
  return nested;
}

TEST(XMLNode, ParsedElementsOutliveTheirTreeAndNestedParsesKeepTheirOwn) {
  auto first =
      ParseXML("<doc><keep id=\"k\"><leaf>text of a kept element</leaf>tail</keep><drop/></doc>");
  std::unique_ptr<THtXMLNode> kept = first->DetachChild(0);
  first.reset();
  ASSERT_EQ(kept->Tag(), u"keep");
  EXPECT_EQ(kept->GetAttribute(u"id"), u"k");
  EXPECT_EQ(kept->TextContent(), u"text of a kept elementtail");

  auto second = ParseXML("<other><x/></other>");
  THtXMLNode* moved = second->AppendChild(std::move(kept));
  second->Child(0)->SetText(u"changed");
  EXPECT_EQ(
      second->XMLText(),
      u"<other><x>changed</x><keep id=\"k\"><leaf>text of a kept element</leaf>tail</keep></other>");
  std::unique_ptr<THtXMLNode> back = second->DetachChild(moved->IndexInParent());
  second.reset();
  EXPECT_EQ(back->ChildCount(), 1u);
  back.reset();

  // The element made by a hook outlives the tree whose parse ran the hook, whether the hook is an
  // inner element's or the root's own.
  std::unique_ptr<THtXMLNode> nested[] = {
      NestedParseOutlivingItsTree<TNestedParse>([](TNestedParse& o) { return o.Child(0); }),
      NestedParseOutlivingItsTree<TNestedParseAtRoot>(
          [](TNestedParseAtRoot& o) -> THtXMLNode* { return &o; })};
  for (const auto& n : nested) {
    ASSERT_TRUE(n);
    EXPECT_EQ(n->XMLText(), u"<n a=\"1\"><m>nested text</m></n>");
  }
}

// A parsed tree that nothing changed goes with its parse's blocks at once; any change made
// anywhere in it (a string or element of its own, an element taken out or brought in) makes it go
// element by element again. Under the sanitizers a block or string lost, or freed while an
// element taken out still uses it, fails the test.
TEST(XMLNode, ATreeChangedAnywhereGoesElementByElement) {
  const std::string xml =
      "<d a=\"root value\">root text<s><t w:val=\"same\">deep text</t>tail</s><u/></d>";
  const std::string longValue(100, 'v');
  std::unique_ptr<THtXMLNode> taken, other;
  struct TCase {
    const char* Change;
    void (*Apply)(THtXMLNode& deep, THtXMLNode& root, std::unique_ptr<THtXMLNode>& taken,
                  std::unique_ptr<THtXMLNode>& other);
  };
  const TCase cases[] = {
      {"nothing", [](THtXMLNode&, THtXMLNode&, auto&, auto&) {}},
      {"attribute", [](THtXMLNode& deep, THtXMLNode&, auto&,
                       auto&) { deep.SetAttribute(u"w:val", UString(100, u'v')); }},
      {"tag", [](THtXMLNode& deep, THtXMLNode&, auto&, auto&) { deep.SetTag(u"w:renamed"); }},
      {"text", [](THtXMLNode& deep, THtXMLNode&, auto&, auto&) { deep.AppendText(u" and more"); }},
      {"new element", [](THtXMLNode& deep, THtXMLNode&, auto&, auto&) { deep.Add(u"w:new"); }},
      {"element taken out",
       [](THtXMLNode& deep, THtXMLNode&, auto& taken, auto&) {
         taken = deep.Parent()->DetachChild(deep.IndexInParent());
       }},
      {"element of another parse", [](THtXMLNode& deep, THtXMLNode&, auto&,
                                      auto& other) { deep.AppendChild(other->DetachChild(0)); }},
      {"children cleared and added",
       [](THtXMLNode&, THtXMLNode& root, auto&, auto&) {
         root.ClearChildren();
         root.Add(u"again")->SetText(u"new text");
       }},
      {"parsed into", [](THtXMLNode& deep, THtXMLNode&, auto&, auto&) {
         deep.Parse("<n a=\"" + std::string(100, 'v') + "\"><m>parsed into</m></n>");
       }}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Change);
    auto root = ParseXML(xml);
    other = ParseXML("<o><from-other>text " + longValue + "</from-other></o>");
    c.Apply(*root->Child(0)->Child(0), *root, taken, other);
    const UString before = root->XMLText();
    root->Parse(xml);
    EXPECT_EQ(root->Child(0)->Child(0)->Text(), u"deep text");
    other = ParseXML("<o><from-other>text " + longValue + "</from-other></o>");
    c.Apply(*root->Child(0)->Child(0), *root, taken, other);
    EXPECT_EQ(root->XMLText(), before);
    root.reset();
    other.reset();
    if (taken) {
      EXPECT_EQ(taken->XMLText(), u"<t w:val=\"same\">deep text</t>");
    }
    taken.reset();
  }
}

// A change as deep as a parse may nest still ends the root's claim to the whole parse (under the
// sanitizers the changed element's own strings leak when the tree goes with its blocks at once).
TEST(XMLNode, AChangeAtTheDeepestParsedElementEndsTheClaim) {
  std::string xml;
  const int depth = THtXMLNode::kMaxParseDepth;
  for (int i = 0; i < depth; ++i) xml += "<e>";
  for (int i = 0; i < depth; ++i) xml += "</e>";
  for (const bool attribute : {false, true}) {
    auto root = ParseXML(xml);
    THtXMLNode* deepest = root.get();
    int levels = 0;
    for (; deepest->ChildCount() > 0; ++levels) deepest = deepest->Child(0);
    ASSERT_EQ(levels, depth - 1);  // the root is the outermost element
    if (attribute) deepest->SetAttribute(u"a", UString(100, u'v'));
    else deepest->AppendText(UString(100, u't'));
    EXPECT_EQ(root->TextContent().size(), attribute ? 0u : 100u);
  }
}

}  // namespace

}  // namespace xml_node_test
