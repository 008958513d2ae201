// The reader-output walk over parsed HTML: the order FirstChildTag / NextSibling / NextNode give,
// and what the format walks read from the nodes they visit.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/HtDocument.h"

namespace html_walk_test {

namespace {

UString ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUORLIN_FIXTURES) + "/html/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return Utf8ToUtf16(s.str());
}

// The walk of the workspace: each node is visited once; `descend` says whether the rule enters
// the node's child elements; a node left undescended is still entered through NextNode when it
// has no next sibling.
void Walk(THtNode* root, const std::function<bool(THtNode*)>& visit) {
  for (THtNode* node = root; node;) {
    THtNode* next = visit(node) ? node->FirstChildTag() : nullptr;
    if (!next) next = node->NextSibling();
    if (!next) next = node->NextNode();
    node = next;
  }
}

std::string Describe(const THtNode* n) {
  if (n->IsText()) return "'" + Utf16ToUtf8(n->Text()) + "'";
  return Utf16ToUtf8(n->Tag());
}

std::vector<std::string> VisitOrder(const UString& html,
                                    const std::function<bool(THtNode*)>& descend) {
  THtDocument doc;
  doc.Parse(html);
  std::vector<std::string> seen;
  Walk(doc.Root(), [&](THtNode* n) {
    seen.push_back(Describe(n));
    return descend(n);
  });
  return seen;
}

const UString kNbsp(1, u'\u00A0');

TEST(HtmlWalk, VisitOrder) {
  struct Case {
    const char* name;
    UString html;
    std::function<bool(THtNode*)> descend;
    std::vector<std::string> expected;
  };
  auto all = [](THtNode*) { return true; };
  const std::vector<Case> cases = {
      {"pdf pages with svg text runs: only the last run's text node is visited",
       ReadFixture("pdf_pages.html"),
       all,
       {"#document", "html", "head", "style", "'.s1{font-size:12px}.s2{font-size:18px}'", "body",
        "div", "svg", "text", "text", "text", "text", "'second\u00A0line'", "div", "svg", "text",
        "'Page two'", "'\n'"}},
      {"a rule that does not descend: the last div is still entered through NextNode",
       u"<div class=slide><p>x</p></div><div class=slide><p>y</p><p>z</p></div>",
       [](THtNode* n) { return n->Tag() != u"div"; },
       {"#document", "html", "head", "body", "div", "div", "p", "p", "'z'"}},
      {"comments are skipped by FirstChildTag but reached through NextNode",
       u"<body><!--c--><p>a</p><!--d--></body>",
       all,
       {"#document", "html", "head", "body", "p", "!"}},
      {"text between elements is visited only as a last child",
       u"<p><b>x</b> mid <i>y</i> end</p>",
       all,
       {"#document", "html", "head", "body", "p", "b", "' mid '", "i", "' end'"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VisitOrder(c.html, c.descend), c.expected) << c.name;
  }
}

// The PDF walk reads class, y and transform in attribute order and the untrimmed text content.
TEST(HtmlWalk, PdfRunsKeepAttributeOrderAndText) {
  THtDocument doc;
  doc.Parse(ReadFixture("pdf_pages.html"));
  std::vector<std::string> runs;
  int pages = 0;
  Walk(doc.Root(), [&](THtNode* n) {
    if (n->FTag == u"text") {
      std::string attrs;
      for (const auto& a : n->Attributes())
        attrs += Utf16ToUtf8(a.Name) + "=" + Utf16ToUtf8(a.Value) + ";";
      runs.push_back(attrs + "|" + Utf16ToUtf8(n->TextContent()));
      return false;
    }
    for (const auto& a : n->Attributes()) {
      if (a.Name == u"_toc_id" && a.Value.starts_with(u"pdfpage")) ++pages;
    }
    return true;
  });
  EXPECT_EQ(pages, 2);
  const std::vector<std::string> expected = {
      "class=s2;y=40.5;x=96;|Header",
      "class=s1;y=100;x=96;|First line & more",
      "class=s1;transform=matrix(0 1 -1 0 50 60);dx=1;|Turned",
      "class=s1;y=114.25;x=96;|second\u00A0line",
      "class=s1;y=100;x=96;|Page two",
  };
  EXPECT_EQ(runs, expected);
}

// The DOCX walk: docpara paragraphs by text content, spans outside paragraphs collected as loose
// text that reaches the buffer at the next div.
TEST(HtmlWalk, DocxParagraphs) {
  THtDocument doc;
  doc.Parse(ReadFixture("docx_paras.html"));
  std::vector<UString> lines;
  UString loose;
  auto classBegins = [](const THtNode* n, UStringView prefix) {
    return n && n->GetAttribute(u"class").starts_with(prefix);
  };
  Walk(doc.Root(), [&](THtNode* n) {
    if (n->FTag == u"div") {
      if (loose != kNbsp && loose.size() > 1) {
        lines.push_back(loose);
        lines.push_back(u"");
        loose.clear();
      }
      if (classBegins(n, u"docpara")) {
        loose.clear();
        UString para = n->TextContent();
        if (para != kNbsp) {
          lines.push_back(para);
          lines.push_back(u"");
        }
      }
    } else if (n->FTag == u"span") {
      const THtNode* p = n->Parent();
      if (p->FTag != u"li" && !classBegins(p, u"docpara")) loose += n->TextContent();
    } else if (n->FTag == u"li") {
      UString para = n->TextContent();
      if (para != kNbsp) {
        lines.push_back(para);
        lines.push_back(u"<p/>");
      }
    }
    return true;
  });
  const std::vector<UString> expected = {u"Alpha beta", u"", u"Item one", u"<p/>",
                                         u"Linked",     u"", u"Linked",   u""};
  EXPECT_EQ(lines, expected);
}

// The Word walk: a span or li whose inner HTML is exactly "&nbsp;" closes the paragraph.
TEST(HtmlWalk, WordSpansEndingInNbsp) {
  THtDocument doc;
  doc.Parse(ReadFixture("word_spans.html"));
  std::vector<UString> lines;
  UString para;
  Walk(doc.Root(), [&](THtNode* n) {
    if (n->FTag == u"span" || n->FTag == u"li") {
      if (n->InnerHTML() == u"&nbsp;") {
        if (para != kNbsp) {
          lines.push_back(para);
          lines.push_back(u"");
        }
        para.clear();
      } else {
        para += n->TextContent();
      }
    }
    return true;
  });
  if (para != kNbsp) lines.push_back(para);
  const std::vector<UString> expected = {u"Hello world", u"", u"Second <one>", u"",
                                         u"Listed",      u"", u"Last"};
  EXPECT_EQ(lines, expected);
}

}  // namespace

}  // namespace html_walk_test
