// DOCX lists next to and inside tables, paragraph wrappers and content controls: a list ends
// before such a block starts, a list in a cell, a wrapper or a control ends there, and a
// list that goes on past a table or into a cell is opened again there, so the written HTML keeps
// lists and blocks apart and the HTML parser nests them as the document does.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "docconv/docx/DOCXDocument.h"
#include "docx_test_support.h"
#include "platform/HtDocument.h"

namespace docx_list_table_test {

using namespace packagetest;

namespace {

const std::string kStyles = WordPart(
    "w:styles",
    R"(<w:style w:type="paragraph" w:styleId="Boxed"><w:name w:val="Boxed"/><w:pPr><w:pBdr>)"
    R"(<w:top w:val="single" w:sz="4" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:color="auto"/>)"
    R"(</w:pBdr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Framed"><w:name w:val="Framed"/><w:pPr>)"
    R"(<w:framePr w:w="2000" w:x="100"/></w:pPr></w:style>)");

std::string Decimal(int level, const std::string& text) { return ListItem(1, level, text); }
std::string Bullet(const std::string& text) { return ListItem(2, 0, text); }
std::string Styled(const std::string& style, const std::string& numPr, const std::string& text) {
  return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/>" + numPr + "</w:pPr><w:r><w:t>" + text +
         "</w:t></w:r></w:p>";
}
const std::string kBulletNumPr = R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr>)";
std::string Tc(const std::string& content) { return "<w:tc>" + content + "</w:tc>"; }
std::string Table(const std::string& cells) { return "<w:tbl><w:tr>" + cells + "</w:tr></w:tbl>"; }

bool Shown(const THtNode& n) {
  const UString& t = n.Tag();
  return t == u"ul" || t == u"ol" || t == u"li" || t == u"table" || t == u"td" ||
         (t == u"div" && n.GetAttribute(u"class").rfind(u"docpara", 0) == 0);
}

void Skeleton(const THtNode& parent, std::string& out);

// An element as "tag:text(children)": the text is what it holds outside the shown elements below
// it.
void Describe(const THtNode& n, std::string& out) {
  if (!out.empty() && out.back() != '(') out += ' ';
  out += Utf16ToUtf8(n.Tag() == u"div" ? UString(u"div") : n.Tag());
  std::string text;
  std::vector<const THtNode*> pending{&n};
  while (!pending.empty()) {
    const THtNode* at = pending.back();
    pending.pop_back();
    for (size_t i = at->ChildCount(); i-- > 0;) {
      const THtNode* child = at->Child(i);
      if (child->IsText()) pending.push_back(child);
      else if (child->IsElement() && !Shown(*child)) pending.push_back(child);
    }
    if (at->IsText()) text += Utf16ToUtf8(at->Text());
  }
  if (!text.empty()) out += ":" + text;
  std::string inner;
  Skeleton(n, inner);
  if (!inner.empty()) out += "(" + inner + ")";
}

void Skeleton(const THtNode& parent, std::string& out) {
  for (size_t i = 0; i < parent.ChildCount(); ++i) {
    const THtNode& child = *parent.Child(i);
    if (!child.IsElement()) continue;
    if (Shown(child)) Describe(child, out);
    else Skeleton(child, out);
  }
}

// The body as the HTML parser builds it.
std::string ParsedBody(const std::string& html) {
  THtDocument document;
  document.Parse(Utf8ToUtf16(html));
  for (THtNode* div : document.Root()->FindAll(u"div")) {
    if (div->GetAttribute(u"class") != u"docbody part") continue;
    std::string out;
    Skeleton(*div, out);
    return out;
  }
  return "(no body)";
}

// Where the written list, table and block tags stop nesting properly; empty when they do.
std::string Unbalanced(const std::string& html) {
  static const std::regex tag("<(/?)(ul|ol|li|table|tr|td|div)[ >]");
  std::vector<std::string> open;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator();
       ++it) {
    const std::string name = (*it)[2];
    if ((*it)[1].length() == 0) {
      open.push_back(name);
    } else if (open.empty() || open.back() != name) {
      return "</" + name + "> at " + std::to_string(it->position()) + " closes " +
             (open.empty() ? std::string("nothing") : "<" + open.back() + ">");
    } else {
      open.pop_back();
    }
  }
  return open.empty() ? std::string() : "<" + open.back() + "> left open";
}

}  // namespace

TEST(DOCXListsAndTables, ListsEndAtTablesCellsAndWrappers) {
  struct {
    const char* Name;
    std::string Body;
    std::string Parsed;
    std::vector<std::string> InOrder;  // pieces of the written HTML, in this order
  } cases[] = {
      {"bullets then a table",
       Bullet("a") + Bullet("b") + Table(Tc(Paragraph("x")) + Tc(Paragraph("y"))) +
           Paragraph("after"),
       "ul(li:a li:b) table(td(div:x) td(div:y)) div:after",
       {"</li></ul><table"}},
      {"numbers then a table",
       Decimal(0, "a") + Decimal(0, "b") + Table(Tc(Paragraph("x"))) + Paragraph("after"),
       "ol(li:a li:b) table(td(div:x)) div:after",
       {"</li></ol><table"}},
      {"nested levels then a table",
       Decimal(0, "a") + Decimal(1, "b") + Table(Tc(Paragraph("x"))) + Paragraph("after"),
       "ol(li:a ol(li:b)) table(td(div:x)) div:after",
       {"</li></ol></ol><table"}},
      // The paragraph in the cell ends the list as any paragraph would: its later items carry their
      // numbers.
      {"a list, a table, the list again",
       Decimal(0, "a") + Decimal(0, "b") + Table(Tc(Paragraph("x"))) + Decimal(0, "c"),
       "ol(li:a li:b) table(td(div:x)) div:3. c",
       {}},
      {"a list in a cell before a paragraph of the cell",
       Table(Tc(Paragraph("head") + Bullet("a") + Bullet("b") + Paragraph("tail")) +
             Tc(Paragraph("y"))) +
           Paragraph("after"),
       "table(td(div:head ul(li:a li:b) div:tail) td(div:y)) div:after",
       {}},
      {"a list at the end of the last cell",
       Table(Tc(Paragraph("x")) + Tc(Paragraph("y") + Bullet("a") + Bullet("b"))) +
           Paragraph("after"),
       "table(td(div:x) td(div:y ul(li:a li:b))) div:after",
       {"</li></ul></td>"}},
      {"one list through neighbouring cells",
       Table(Tc(Bullet("a")) + Tc(Bullet("b"))) + Paragraph("after"),
       "table(td(ul(li:a)) td(ul(li:b))) div:after",
       {}},
      {"a list from the last cell goes on after the table",
       Table(Tc(Bullet("a"))) + Bullet("b"),
       "table(td(ul(li:a))) ul(li:b)",
       {}},
      // Numbering goes on across the table: each reopened list starts at its item's number.
      {"a list goes on inside a cell and after the table",
       Decimal(0, "a") + Table(Tc(Decimal(0, "b"))) + Decimal(0, "c"),
       "ol(li:a) table(td(ol(li:b))) ol(li:c)",
       {"start=\"1\"", "start=\"2\"", "start=\"3\""}},
      {"nested levels go on inside a cell",
       Decimal(0, "a") + Decimal(1, "b") + Table(Tc(Decimal(1, "c"))) + Decimal(0, "d"),
       "ol(li:a ol(li:b)) table(td(ol(ol(li:c)))) ol(li:d)",
       {"class=\"lfm1_1\"", "start=\"2\"", "start=\"2\""}},
      {"a list before a table nested in its cell",
       Table(Tc(Bullet("a") + Table(Tc(Paragraph("x"))) + Paragraph("y"))) + Paragraph("after"),
       "table(td(ul(li:a) table(td(div:x)) div:y)) div:after",
       {}},
      {"another list in the next cell",
       Table(Tc(Bullet("a")) + Tc(Decimal(0, "b"))) + Bullet("c"),
       "table(td(ul(li:a)) td(ol(li:b))) div:* c",
       {}},
      // Paragraphs of one border or one frame share a wrapper element, which holds lists the same
      // way.
      {"a list then bordered paragraphs",
       Bullet("a") + Styled("Boxed", "", "x") + Styled("Boxed", "", "y"),
       "ul(li:a) div:x div:y",
       {"</li></ul><div style=\"border"}},
      {"a bordered list then its next item",
       Styled("Boxed", kBulletNumPr, "a") + Styled("Boxed", kBulletNumPr, "b") + Bullet("c"),
       "ul(li:a li:b) ul(li:c)",
       {"<div style=\"border", "</li></ul></div><ul>"}},
      {"a framed list",
       Bullet("a") + Styled("Framed", kBulletNumPr, "b") + Styled("Framed", kBulletNumPr, "c") +
           Paragraph("after"),
       "ul(li:a) ul(li:b li:c) div:after",
       {"</li></ul><div style=\"left", "</li></ul></div><div class"}},
      {"a list then a content control around paragraphs and a list",
       Bullet("a") + "<w:sdt><w:sdtPr><w:id w:val=\"7\"/></w:sdtPr><w:sdtContent>" +
           Paragraph("x") + Bullet("b") + "</w:sdtContent></w:sdt>" + Bullet("c"),
       "ul(li:a) div:x div:* b div:* c",
       {"</li></ul><div class=\"sdt\""}},
      {"a list goes on into a content control and out of it",
       Bullet("a") + "<w:sdt><w:sdtContent>" + Bullet("b") + "</w:sdtContent></w:sdt>" +
           Bullet("c"),
       "ul(li:a) ul(li:b) ul(li:c)",
       {"</li></ul></div><ul>"}},
  };
  for (const auto& c : cases) {
    const std::string html = DocxBodyHtml(
        c.Body, {{"word/numbering.xml", kListNumbering}, {"word/styles.xml", kStyles}});
    EXPECT_EQ(Unbalanced(html), "") << c.Name << "\n" << html;
    EXPECT_EQ(ParsedBody(html), c.Parsed) << c.Name << "\n" << html;
    size_t at = 0;
    for (const std::string& piece : c.InOrder) {
      const size_t found = html.find(piece, at);
      if (found == std::string::npos) {
        ADD_FAILURE() << c.Name << ": " << piece << "\n" << html;
        break;
      }
      at = found + piece.size();
    }
  }
}

// An item after a paragraph that interrupted its list stands in a plain paragraph that carries its
// marker as text: the marker reads as the characters it shows, encoded once.
TEST(DOCXListsAndTables, AnInterruptedItemsMarkerReadsAsItsCharacters) {
  struct {
    const char* Name;
    std::string Level;  // the one level of list 1
    std::string Parsed;
  } cases[] = {
      {"bullet without a level text", R"(<w:numFmt w:val="bullet"/>)",
       "ul(li:a) div:x div:\u25CF b"},
      {"bullet level text",
       R"(<w:numFmt w:val="bullet"/><w:lvlText w:val=")"
       "\u2022"
       R"("/>)",
       "ul(li:a) div:x div:\u2022 b"},
      {"level text with markup characters",
       R"(<w:numFmt w:val="decimal"/><w:lvlText w:val="&lt;%1&amp;&gt;"/>)",
       "ol(li:a) div:x div:<2&> b"},
  };
  for (const auto& c : cases) {
    const std::string numbering = WordPart(
        "w:numbering",
        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0">)" + c.Level +
            R"(</w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)");
    const std::string html =
        DocxBodyHtml(ListItem(1, 0, "a") + Paragraph("x") + ListItem(1, 0, "b"),
                     {{"word/numbering.xml", numbering}});
    EXPECT_EQ(ParsedBody(html), c.Parsed) << c.Name << "\n" << html;
  }
}

// Whatever its format, a list level ends with the element it opened with, also when a level
// below it and an interruption end it.
TEST(DOCXListsAndTables, EveryListFormatClosesTheElementItOpened) {
  const char* const formats[] = {"decimal",     "lowerLetter", "upperLetter", "lowerRoman",
                                 "upperRoman",  "bullet",      "none",        "lowerLatin",
                                 "upperLatin",  "ordinal",     "decimalZero", "chicago",
                                 "cardinalText"};
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    const std::string level =
        std::string(R"(<w:start w:val="1"/><w:numFmt w:val=")") + format + R"("/>)";
    const std::string numbering = WordPart(
        "w:numbering",
        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0">)" + level +
            R"(</w:lvl><w:lvl w:ilvl="1">)" + level +
            R"(</w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)");
    const std::string html = DocxBodyHtml(
        ListItem(1, 0, "a") + ListItem(1, 1, "b") + ListItem(1, 0, "c") + Paragraph("x"),
        {{"word/numbering.xml", numbering}});
    const std::string body = html.substr(html.find("docbody"));
    std::vector<std::string> open;
    const std::regex tag("<(/?)(ol|ul)[ >]");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), tag);
         it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      if (m[1].length() == 0) {
        open.push_back(m[2]);
      } else {
        ASSERT_FALSE(open.empty()) << html;
        EXPECT_EQ(open.back(), m[2].str()) << html;
        open.pop_back();
      }
    }
    EXPECT_TRUE(open.empty()) << html;
  }
}

}  // namespace docx_list_table_test
