// The HTML tree built from gumbo's parse: tag names, attributes, entities, serialisation, text
// extraction and hostile nesting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/WorkMeter.h"

namespace html_tree_test {

namespace {

// The first element with `tag` in a parse of `html`.
struct TParsed {
  THtDocument doc;
  THtNode* node = nullptr;
  TParsed(const UString& html, UStringView tag) {
    doc.Parse(html);
    node = doc.FindFirst(tag);
  }
};

TEST(HtmlTree, TagNames) {
  struct Case {
    UString html;
    std::vector<std::string> tags;  // every element below body, in document order
  };
  const std::vector<Case> cases = {
      {u"<DIV><Span>x</Span></DIV>", {"div", "span"}},
      {u"<svg><Text y=1>a</Text><textPath>b</textPath><foreignObject><p>c</p></foreignObject></svg>",
       {"svg", "text", "textpath", "foreignobject", "p"}},
      {u"<svg><text/><TEXT\ty=2>x</TEXT></svg>", {"svg", "text", "text"}},
      {u"<My-Tag a=1>x</My-Tag><math><mi>x</mi></math>", {"my-tag", "math", "mi"}},
      {u"<span/>tail", {"span"}},  // not self-closing in HTML: the tail is inside
  };
  for (const Case& c : cases) {
    THtDocument doc;
    doc.Parse(c.html);
    std::vector<std::string> tags;
    THtNode* body = doc.FindFirst(u"body");
    for (THtNode* n = body->NextNode(); n; n = n->NextNode()) {
      if (n->IsElement()) tags.push_back(Utf16ToUtf8(n->Tag()));
    }
    EXPECT_EQ(tags, c.tags) << Utf16ToUtf8(c.html);
  }
  TParsed self(u"<span/>tail", u"span");
  EXPECT_EQ(self.node->TextContent(), u"tail");
}

TEST(HtmlTree, NodeKindsAndTags) {
  THtDocument doc;
  doc.Parse(u"<!--top--><p>a<!--in-->b</p>");
  EXPECT_EQ(doc.Root()->Tag(), u"#document");
  EXPECT_EQ(doc.Root()->FirstChild()->Tag(), u"!");
  EXPECT_EQ(doc.Root()->FirstChild()->Text(), u"top");
  THtNode* p = doc.FindFirst(u"p");
  ASSERT_EQ(p->ChildCount(), 3u);
  EXPECT_TRUE(p->Child(0)->IsText());
  EXPECT_EQ(p->Child(0)->Tag(), u"");
  EXPECT_TRUE(p->Child(1)->IsComment());
  EXPECT_EQ(p->FirstChildTag(), nullptr);
  EXPECT_EQ(p->TextContent(), u"ab");
  EXPECT_EQ(p->Root(), doc.Root());
  EXPECT_EQ(p->Child(2)->PreviousSibling(), p->Child(1));
}

TEST(HtmlTree, HasTextContentSaysWhatTextContentGives) {
  // Built trees, so that empty text nodes and comments stand where a parse would leave none.
  auto element = [] { return THtNode::NewElement(u"td"); };
  std::vector<std::unique_ptr<THtNode>> nodes;
  nodes.push_back(element());
  nodes.push_back(element());
  nodes.back()->AddText(u"");
  nodes.push_back(element());
  nodes.back()->AppendChild(THtNode::NewComment(u"note"));
  nodes.push_back(element());
  nodes.back()->AddElement(u"div")->AddElement(u"span")->AddText(u"");
  nodes.push_back(element());
  nodes.back()->AddElement(u"div")->AddText(u"");
  nodes.back()->AddElement(u"div")->AddElement(u"span")->AddText(u"x");
  nodes.push_back(THtNode::NewText(u""));
  nodes.push_back(THtNode::NewText(u"x"));
  nodes.push_back(THtNode::NewComment(u"note"));
  for (size_t i = 0; i < nodes.size(); ++i)
    EXPECT_EQ(nodes[i]->HasTextContent(), !nodes[i]->TextContent().empty()) << i;
  EXPECT_TRUE(nodes[4]->HasTextContent());
}

TEST(HtmlTree, AttributesInOrderWithEntitiesDecoded) {
  TParsed t(
      u"<p class=\"a &amp; b\" ID='x&quot;y' data-v=&lt;3&gt; title=\"&#x41;&#66;&nbsp;&copy;&euro;\" "
      u"empty>t</p>",
      u"p");
  std::vector<std::pair<UString, UString>> got;
  for (const auto& a : t.node->Attributes()) got.emplace_back(a.Name, a.Value);
  const std::vector<std::pair<UString, UString>> expected = {{u"class", u"a & b"},
                                                             {u"id", u"x\"y"},
                                                             {u"data-v", u"<3>"},
                                                             {u"title", u"AB\u00A0\u00A9\u20AC"},
                                                             {u"empty", u""}};
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(t.node->HasAttribute(u"empty"));
  EXPECT_FALSE(t.node->HasAttribute(u"ID"));  // names are lower case and compared exactly
  EXPECT_TRUE(t.node->HasAttributeValue(u"class", u"a & b"));
  EXPECT_FALSE(t.node->HasAttributeValue(u"class", u"a"));
  EXPECT_FALSE(t.node->HasAttributeValue(u"missing", u""));
  EXPECT_EQ(t.node->GetAttribute(u"missing"), u"");
  EXPECT_EQ(t.node->Attributes().GetAttribute(u"id"), u"x\"y");
}

// A repeated attribute is dropped, the first of its name kept, and the attributes after it keep
// their own names, with or without a value, after a blank or a slash.
TEST(HtmlTree, RepeatedAttributesLeaveTheNamesAfterThemAlone) {
  struct TCase {
    const char16_t* Markup;
    std::vector<std::pair<UString, UString>> Expected;
  };
  const TCase cases[] = {
      {u"<p a=1 a b=2 A c>t</p>", {{u"a", u"1"}, {u"b", u"2"}, {u"c", u""}}},
      {u"<p a=1 a/b=2>t</p>", {{u"a", u"1"}, {u"b", u"2"}}},
      {u"<p a=1 a a a=3 b>t</p>", {{u"a", u"1"}, {u"b", u""}}},
      {u"<p a=1 a=2 b=3>t</p>", {{u"a", u"1"}, {u"b", u"3"}}},
      {u"<p \u00E9=1 \u00E9 \U0001F600=2>t</p>", {{u"\u00E9", u"1"}, {u"\U0001F600", u"2"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Markup));
    TParsed t(c.Markup, u"p");
    std::vector<std::pair<UString, UString>> got;
    for (const auto& a : t.node->Attributes()) got.emplace_back(a.Name, a.Value);
    EXPECT_EQ(got, c.Expected);
  }
}

TEST(HtmlTree, ForeignAttributesKeepTheirPrefix) {
  TParsed t(
      u"<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 1 1\">"
      u"<image xlink:href=\"a.png\" xml:lang=\"en\"/></svg>",
      u"svg");
  EXPECT_EQ(t.node->GetAttribute(u"xmlns:xlink"), u"http://www.w3.org/1999/xlink");
  EXPECT_EQ(t.node->GetAttribute(u"viewBox"), u"0 0 1 1");
  std::vector<THtNode*> images = t.doc.Root()->FindAll(u"image");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->GetAttribute(u"xlink:href"), u"a.png");
  EXPECT_EQ(images[0]->GetAttribute(u"xml:lang"), u"en");
}

TEST(HtmlTree, TextEntitiesDecoded) {
  struct Case {
    UString html;
    UString text;
  };
  const std::vector<Case> cases = {
      {u"<p>&lt;a&gt; &amp; &quot;b&quot;</p>", u"<a> & \"b\""},
      {u"<p>&nbsp;</p>", u"\u00A0"},
      {u"<p>&#233;&#xE9;&eacute;&#x1F600;</p>", u"\u00E9\u00E9\u00E9\U0001F600"},
      // legacy names without ";" are read, others are left as written
      {u"<p>&amp &copy x &euro &notit;</p>", u"& \u00A9 x &euro \u00ACit;"},
      {u"<p>a<![CDATA[x]]>b</p>", u"ab"},  // CDATA outside SVG/MathML is a comment
  };
  for (const Case& c : cases) {
    TParsed t(c.html, u"p");
    EXPECT_EQ(t.node->TextContent(), c.text) << Utf16ToUtf8(c.html);
  }
  TParsed cdata(u"<svg><text><![CDATA[a<b]]></text></svg>", u"text");
  EXPECT_EQ(cdata.node->TextContent(), u"a<b");
}

TEST(HtmlTree, InnerAndOuterHtml) {
  struct Case {
    UString html;
    const char16_t* tag;
    UString inner;
    UString outer;
  };
  const std::vector<Case> cases = {
      {u"<span>\u00A0</span>", u"span", u"&nbsp;", u"<span>&nbsp;</span>"},
      {u"<span>&nbsp;</span>", u"span", u"&nbsp;", u"<span>&nbsp;</span>"},
      {u"<p id=\"a\">x<b>&amp;&lt;</b></p>", u"p", u"x<b>&amp;&lt;</b>",
       u"<p id=\"a\">x<b>&amp;&lt;</b></p>"},
      {u"<p><a title='say \"hi\" &amp; go'>x</a></p>",
       u"p",
       u"<a title=\"say &quot;hi&quot; &amp; go\">x</a>",
       {}},
      {u"<p>a<br>b<img src=x.png></p>", u"p", u"a<br>b<img src=\"x.png\">", {}},
      {u"<p><!--c-->x</p>", u"p", u"<!--c-->x", {}},
      {u"<div><style>a>b{content:\"&\"}</style></div>",
       u"div",
       u"<style>a>b{content:\"&\"}</style>",
       {}},
      {u"<svg><text class=\"s1\" y=\"10\">A&lt;\u2192</text></svg>",
       u"svg",
       u"<text class=\"s1\" y=\"10\">A&lt;&rarr;</text>",
       {}},
  };
  for (const Case& c : cases) {
    TParsed t(c.html, c.tag);
    ASSERT_NE(t.node, nullptr) << Utf16ToUtf8(c.html);
    EXPECT_EQ(t.node->InnerHTML(), c.inner) << Utf16ToUtf8(c.html);
    EXPECT_EQ(t.node->OuterHTMLLength(), t.node->OuterHTML().size()) << Utf16ToUtf8(c.html);
    if (!c.outer.empty()) {
      EXPECT_EQ(t.node->OuterHTML(), c.outer) << Utf16ToUtf8(c.html);
    }
  }
}

// Serialising and parsing again gives the same text and markup.
TEST(HtmlTree, OuterHtmlReparsesToTheSameTree) {
  const UString html =
      u"<div class=\"a&quot;b\"><p>x &amp; y\u00A0z<br>\u20AC\U0001F600</p><ul><li>1</li><li>2</li></ul>"
      u"<svg><text y=\"1\">&lt;t&gt;</text></svg><script>if (a < b && c) {}</script></div>";
  TParsed first(html, u"div");
  const UString outer = first.node->OuterHTML();
  TParsed second(outer, u"div");
  EXPECT_EQ(second.node->OuterHTML(), outer);
  EXPECT_EQ(second.node->TextContent(), first.node->TextContent());
}

// Elements keep the namespace the parser put them in; raw text is written raw only under the HTML
// elements whose text the parser reads literally, so serialised markup parses back to the same
// elements and text.
TEST(HtmlTree, SerialisedForeignContentParsesBackToTheSameTree) {
  auto shape = [](const THtDocument& doc) {
    std::string out;
    for (const THtNode* n = doc.Root(); n; n = n->NextNode()) {
      if (n->IsElement()) {
        out += "<" + Utf16ToUtf8(n->Tag()) + "@" +
               std::to_string(static_cast<int>(n->Namespace())) + ">";
      } else if (n->IsText()) {
        out += "[" + Utf16ToUtf8(n->Text()) + "]";
      }
    }
    return out;
  };
  const std::vector<UString> cases = {
      u"<svg><style>&lt;/style&gt;&lt;img src=x onerror=alert(1)&gt;</style></svg>",
      u"<math><style>&lt;/style&gt;&lt;img src=x&gt;</style></math>",
      u"<svg><script>&lt;/script&gt;&lt;b&gt;x</script><title>&lt;/svg&gt;</title></svg>",
      u"<math><mtext><xmp>&lt;/xmp&gt;</xmp></mtext><iframe>&lt;b&gt;</iframe></math>",
      u"<svg><source>kept</source><track>also</track></svg>",
      u"<svg><foreignObject><style>a>b{}</style><p>&lt;p&gt;</p></foreignObject></svg>",
      u"<style>a>b{content:\"&amp;\"}</style><xmp>&lt;b&gt;</xmp><noframes>&lt;</noframes>",
  };
  for (const UString& html : cases) {
    SCOPED_TRACE(Utf16ToUtf8(html));
    THtDocument first;
    first.Parse(html);
    THtDocument second;
    second.Parse(first.Root()->OuterHTML());
    EXPECT_EQ(shape(second), shape(first));
    EXPECT_EQ(second.Root()->FindAll(u"img").size(), 0u);
  }
}

TEST(HtmlTree, ElementsKnowTheirNamespace) {
  THtDocument doc;
  doc.Parse(
      u"<p>x</p><svg><g/><foreignObject><b>y</b></foreignObject></svg>"
      u"<math><mi>z</mi></math>");
  const std::pair<const char16_t*, THtNamespace> cases[] = {
      {u"p", THtNamespace::Html},    {u"svg", THtNamespace::Svg},
      {u"g", THtNamespace::Svg},     {u"foreignobject", THtNamespace::Svg},
      {u"b", THtNamespace::Html},    {u"math", THtNamespace::MathML},
      {u"mi", THtNamespace::MathML},
  };
  for (const auto& [tag, ns] : cases) {
    const THtNode* node = doc.FindFirst(tag);
    ASSERT_NE(node, nullptr) << Utf16ToUtf8(tag);
    EXPECT_EQ(node->Namespace(), ns) << Utf16ToUtf8(tag);
  }
  EXPECT_EQ(THtNode::NewElement(u"style")->Namespace(), THtNamespace::Html);
}

TEST(HtmlTree, InnerText) {
  struct Case {
    UString html;
    const char16_t* tag;
    UString text;
  };
  const std::vector<Case> cases = {
      {u"<div>  a \n b  <span>c</span>\t</div>", u"div", u"a b c"},
      {u"<div><p>one</p><p>two</p></div>", u"div", u"one\r\n\r\ntwo"},
      {u"<div><div>one</div> <div>two</div>x</div>", u"div", u"one\r\ntwo\r\nx"},
      {u"<div>a<br>b<br><br>c</div>", u"div", u"a\r\nb\r\n\r\nc"},
      {u"<div><pre> a\n  b </pre></div>", u"div", u" a\n  b "},
      {u"<table><tr><td>a </td> <td> b</td></tr>\n<tr><th>c</th></tr></table>", u"table",
       u"a\tb\r\nc"},
      {u"<div>x<script>var y;</script><style>p{}</style><!--z--></div>", u"div", u"x"},
      {u"<svg><text y=1>run one</text><text y=2>run two</text></svg>", u"svg",
       u"run one\r\nrun two"},
      {u"<ul><li><span>Step </span><a href=#>one</a></li></ul>", u"li", u"Step one"},
      {u"<p>\u00A0</p>", u"p", u"\u00A0"},
  };
  for (const Case& c : cases) {
    TParsed t(c.html, c.tag);
    ASSERT_NE(t.node, nullptr) << Utf16ToUtf8(c.html);
    EXPECT_EQ(t.node->InnerText(), c.text) << Utf16ToUtf8(c.html);
  }
  THtDocument whole;
  whole.Parse(u"<title>T</title><p>body text</p>");
  EXPECT_EQ(whole.Root()->InnerText(), u"body text");
}

TEST(HtmlTree, BuildAndSerialise) {
  THtDocument doc;
  doc.Parse(u"<div class=\"part docbody\"></div>");
  THtNode* div = doc.FindFirst(u"div");
  THtNode* span = div->AddElement(u"span");
  span->SetAttribute(u"style", u"font-weight:bold");
  span->AddText(u"a < b\u00A0");
  div->AddElement(u"span")->AddText(u"\u00A0");
  div->InsertChild(0, THtNode::NewComment(u"c"));
  EXPECT_EQ(div->InnerHTML(),
            u"<!--c--><span style=\"font-weight:bold\">a &lt; b&nbsp;</span><span>&nbsp;</span>");
  EXPECT_EQ(span->IndexInParent(), 1u);
  std::unique_ptr<THtNode> removed = div->RemoveChild(0);
  EXPECT_EQ(removed->Parent(), nullptr);
  EXPECT_EQ(span->IndexInParent(), 0u);
  EXPECT_EQ(span->NextSibling()->InnerHTML(), u"&nbsp;");
  span->SetAttribute(u"style", u"x");
  span->SetTag(u"b");
  EXPECT_EQ(span->OuterHTML(), u"<b style=\"x\">a &lt; b&nbsp;</b>");
  span->Attributes().RemoveAttribute(u"style");
  EXPECT_FALSE(span->HasAttribute(u"style"));
}

TEST(HtmlTree, GetAttrB) {
  THtDocument doc;
  doc.Parse(u"<p a=1 b=TRUE c=on d=0 e=yes>x</p>");
  THtNode* p = doc.FindFirst(u"p");
  EXPECT_TRUE(p->GetAttrB(u"a"));
  EXPECT_TRUE(p->GetAttrB(u"b"));
  EXPECT_TRUE(p->GetAttrB(u"c"));
  EXPECT_FALSE(p->GetAttrB(u"d"));
  EXPECT_FALSE(p->GetAttrB(u"e"));
  EXPECT_FALSE(p->GetAttrB(u"missing"));
}

TEST(HtmlTree, FindStaysInsideTheSubtree) {
  THtDocument doc;
  doc.Parse(u"<div id=a><p>1</p></div><div id=b><img src=1><p>2</p><img src=2></div><img src=3>");
  THtNode* a = doc.FindFirst(u"div");
  EXPECT_EQ(a->FindFirst(u"img"), nullptr);
  THtNode* b = a->NextSibling();
  EXPECT_EQ(b->FindFirst(u"p")->TextContent(), u"2");
  EXPECT_EQ(b->FindAll(u"img").size(), 2u);
  EXPECT_EQ(doc.Root()->FindAll(u"img").size(), 3u);
}

// Nesting far beyond any real page: parse, walk, serialise and free without deep recursion.
TEST(HtmlTree, DeepNestingDoesNotRecurse) {
  constexpr int kDepth = 100000;
  UString html;
  for (int i = 0; i < kDepth; ++i) html += u"<span>";
  html += u"x&amp;";
  THtDocument doc;
  doc.Parse(html);
  int depth = 0;
  THtNode* n = doc.FindFirst(u"body");
  while (THtNode* c = n->FirstChildTag()) {
    n = c;
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(doc.Root()->TextContent(), u"x&");
  EXPECT_EQ(doc.Root()->InnerText(), u"x&");
  const UString inner = doc.FindFirst(u"body")->InnerHTML();
  EXPECT_EQ(inner.size(), kDepth * (6 + 7) + 6u);
  EXPECT_EQ(doc.Root()->FindAll(u"span").size(), size_t(kDepth));
  doc.Parse(inner);  // the old tree is freed here
  EXPECT_EQ(doc.Root()->TextContent(), u"x&");

  std::unique_ptr<THtNode> chain = THtNode::NewElement(u"div");
  THtNode* tip = chain.get();
  for (int i = 0; i < 1000000; ++i) tip = tip->AddElement(u"div");
  EXPECT_EQ(tip->Root(), chain.get());
  chain.reset();
}

// Deeply nested divs make the HTML5 tree builder quadratic; the parse ends within its deadline
// either with the tree or with an exception, never with a crash.
TEST(HtmlTree, HundredThousandNestedDivs) {
  UString html;
  for (int i = 0; i < 100000; ++i) html += u"<div>";
  html += u"x";
  THtDocument doc;
  doc.Parse(u"<p>kept</p>");
  const auto start = ThreadProcessorTime();
  try {
    doc.Parse(html);
    EXPECT_EQ(doc.Root()->TextContent(), u"x");
  } catch (const EHtException& e) {
    EXPECT_EQ(doc.Root()->TextContent(), u"kept");  // a failed parse leaves the old tree
  }
  EXPECT_LT(ThreadProcessorTime() - start, std::chrono::seconds(20));
}

// Thousands of unclosed formatting elements, each `<p>` re-creating all of them: 40 KB of input
// would make gumbo hold gigabytes. The parse gives up with a message instead.
TEST(HtmlTree, RecreatedFormattingElementsStayBounded) {
  std::string utf8 = "<p>";
  for (int i = 0; i < 3000; ++i) utf8 += "<b a=" + std::to_string(i) + ">";
  for (int i = 0; i < 3000; ++i) utf8 += "<p>x";
  THtDocument doc;
  doc.Parse(u"<p>kept</p>");
  const auto start = ThreadProcessorTime();
  try {
    doc.Parse(Utf8ToUtf16(utf8));
    ADD_FAILURE() << "a parse of millions of elements succeeded";
  } catch (const EHtException& e) {
    // Which bound ends it first depends on the machine's speed (a sanitizer build on a loaded
    // machine reaches the deadline before the memory cap); either way the parse is refused.
    EXPECT_TRUE(e.Message() == u"The HTML page needs too much memory to parse" ||
                e.Message() == u"The HTML page takes too long to parse")
        << Utf16ToUtf8(e.Message());
  }
  EXPECT_EQ(doc.Root()->TextContent(), u"kept");
  EXPECT_LT(ThreadProcessorTime() - start, std::chrono::seconds(20));
}

// Text under a formatting element deep in the tree: gumbo looks the element up in its stack of
// open elements for every character, without allocating anything, so only a timer can end it.
// The timer ends that parse only; another thread parses meanwhile, undisturbed.
TEST(HtmlTree, LongTextUnderDeepFormattingEndsWithinTheDeadline) {
  std::string utf8;
  for (int i = 0; i < 100000; ++i) utf8 += "<span>";
  utf8 += "<b>";
  utf8.append(1500000, 'x');
  std::atomic<bool> done{false};
  std::thread slow([&] {
    THtDocument doc;
    doc.Parse(u"<p>kept</p>");
    const auto start = ThreadProcessorTime();
    try {
      doc.Parse(Utf8ToUtf16(utf8));
      EXPECT_EQ(doc.Root()->TextContent().size(), 1500000u);
    } catch (const EHtException& e) {
      EXPECT_EQ(e.Message(), u"The HTML page takes too long to parse");
      EXPECT_EQ(doc.Root()->TextContent(), u"kept");
    }
    EXPECT_LT(ThreadProcessorTime() - start, std::chrono::seconds(20));
    // The watchdog is gone with the parse: a later page parses in full.
    doc.Parse(u"<b>after</b>");
    EXPECT_EQ(doc.Root()->TextContent(), u"after");
    done = true;
  });
  int parses = 0;
  while (!done) {
    THtDocument doc;
    doc.Parse(u"<p><b>1</b>&nbsp;2</p>");
    EXPECT_EQ(doc.Root()->TextContent(), u"1\u00A02");
    ++parses;
  }
  slow.join();
  EXPECT_GT(parses, 0);
}

}  // namespace

// The parser's memory is handed out in blocks of many sizes and taken back while the tree is
// copied: every attribute value and text of every length, small and large, many times over, must
// come through intact, each element keeping its own.
TEST(HtmlTree, ValuesOfEveryLengthComeThroughIntact) {
  const auto valueOf = [](size_t length, size_t copy) {
    UString v;
    for (size_t i = 0; i < length; ++i) v += static_cast<char16_t>(u'a' + (length + copy + i) % 26);
    return v;
  };
  constexpr size_t kLongest = 1100;
  constexpr size_t kCopies = 3;
  UString html = u"<body>";
  for (size_t copy = 0; copy < kCopies; ++copy) {
    for (size_t length = 1; length <= kLongest; ++length) {
      html += u"<p data-v=\"" + valueOf(length, copy) + u"\" id=\"x\">" +
              valueOf(length, copy + 1) + u"</p>";
    }
  }
  html += u"</body>";
  THtDocument doc;
  doc.Parse(UString(html));
  const std::vector<THtNode*> paragraphs = doc.Root()->FindAll(u"p");
  ASSERT_EQ(paragraphs.size(), kCopies * kLongest);
  size_t index = 0;
  for (size_t copy = 0; copy < kCopies; ++copy) {
    for (size_t length = 1; length <= kLongest; ++length, ++index) {
      const THtNode* p = paragraphs[index];
      ASSERT_EQ(p->GetAttribute(u"data-v"), valueOf(length, copy)) << "length " << length;
      ASSERT_EQ(p->GetAttribute(u"id"), u"x") << "length " << length;
      ASSERT_EQ(p->TextContent(), valueOf(length, copy + 1)) << "length " << length;
    }
  }
}

}  // namespace html_tree_test
