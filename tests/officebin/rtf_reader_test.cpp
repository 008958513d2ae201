// The RTF reader on small hand-written files: text decoding and control words, formatting,
// lists, tables, fields, headers, shapes and pictures, metadata, and damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "officebin/rtf/RTFDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

namespace rtf_reader_test {

namespace {

// Copies the characters byte for byte, so escapes such as \'e9 reach the reader as raw bytes and
// all decoding is the reader's own.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The HTML of a file whose body is `body`, after a header naming code page 1252.
UString Html(const std::string& body, const std::string& head = "{\\rtf1\\ansi\\ansicpg1252 ") {
  // A fresh document for each call, so fonts, colours and lists declared by one case never reach
  // the next.
  TRTFDocument document;
  // The bodies never close the outer group; the brace added here does. A body that closes it early
  // loses whatever follows, as the stray-brace case expects.
  document.LoadFromBytes(Bytes(head + body + "}"));
  return document.GetHTML();
}

// The same with the style sheet in front, which holds the paragraph and cell classes.
UString StyledHtml(const std::string& body) {
  TRTFDocument document;
  document.LoadFromBytes(Bytes("{\\rtf1\\ansi\\ansicpg1252 " + body + "}"));
  // The style sheet and the body come back in one string, so a case can look for a class rule such
  // as ".f0{...}" as easily as for inline markup.
  return document.TakeHTMLWithStyle();
}

// The text of each `p` and `li` of the reader's HTML, joined by "|".
UString ParagraphTexts(const UString& html) {
  THtDocument document;
  document.Parse(html);
  UString out;
  // Every node is visited in document order, including a li nested inside another li, and
  // TextContent takes all descendant text. So a nested item's text shows both in its own entry and
  // in its parent's, which is why the list test expects "AB|B".
  for (THtNode* node = document.Root(); node != nullptr; node = node->NextNode()) {
    if (!node->IsElement() || (node->Tag() != u"p" && node->Tag() != u"li")) continue;
    // The bar goes before every entry but the first. One paragraph gives no bar, and an empty
    // paragraph shows as two bars in a row, as in "boxed||after".
    if (!out.empty()) out += u'|';
    out += node->TextContent();
  }
  return out;
}

// Used where a case checks only which text is read, not how it is marked up.
UString Text(const std::string& body, const std::string& head = "{\\rtf1\\ansi\\ansicpg1252 ") {
  return ParagraphTexts(Html(body, head));
}

bool Contains(const UString& html, const char16_t* part) {
  return html.find(part) != UString::npos;
}

// One named case: an RTF body and the text expected from it. In the text-only test, Expected is
// the whole GetText output rather than bar-joined paragraphs.
struct TTextCase {
  const char* Name;
  std::string Body;
  UString Expected;
};

TEST(RTFReader, TextOfControlWordsAndEscapes) {
  // The cases below rely on these \fcharset values: 134 makes \f1 a double-byte font, 204 makes
  // \f2 Cyrillic, and 2 marks \f3 and \f4 as symbol fonts.
  const std::string fonts =
      "{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset134 SimSun;}{\\f2\\fcharset204 Cyr;}{\\f3\\fcharset2 Wingdings;}"
      "{\\f4\\fcharset2 Symbol;}}";
  const TTextCase cases[] = {
      {"ignorable unknown group disappears", "{\\*\\unknown {a}{b}}x", u"x"},
      {"unknown group keeps its text", "{\\unknown text}", u"text"},
      {"unicode with default fallback", "\\u8364?", u"\u20AC"},
      {"unicode without fallback", "\\uc0\\u8364?", u"\u20AC?"},
      {"negative unicode", "\\uc0\\u-3 x", u"\uFFFDx"},
      {"escape as fallback", "\\uc1\\u8364\\'80", u"\u20AC"},
      {"fallback stops at a group end", "{\\u8364}x", u"\u20ACx"},
      {"control word fallback is one character", "\\uc1\\u8220\\ldblquote x", u"\u201Cx"},
      {"surrogate pair", "\\u-10179?\\u-9047?", u"\U0001F4A9"},
      {"escapes in either case", "\\'e9 and \\'E9", u"\u00E9 and \u00E9"},
      {"blank between escapes", "\\'e9 \\'e8", u"\u00E9 \u00E8"},
      {"double-byte escapes decode together", fonts + "\\f1\\'b0\\'a1", u"\u554A"},
      {"font code page ends with its group", fonts + "{\\f2 \\'c0}\\'c0", u"\u0410\u00C0"},
      // A symbol font's byte codes show that font's characters.
      {"symbol charset escapes", fonts + "\\f4\\'61\\'b7", u"\u03B1\u2022"},
      {"wingdings escapes", fonts + "\\f3\\'61\\'a7", u"\u264B\u25AA"},
      {"unknown code page reads as 1252", "\\ansicpg845 \\'e9", u"\u00E9"},
      {"soft hyphen inside a run", "abc\\-def", u"abc-def"},
      {"no-break space swallows its blank", "\\~ x", u"\u00A0x"},
      {"htmlrtf content is dropped", "\\fromhtml1 \\htmlrtf {\\b gone}\\htmlrtf0 kept", u"kept"},
      {"htmlrtf ends with its group", "\\fromhtml1 a{\\htmlrtf b}c", u"ac"},
      {"htmlrtf hides nothing in a file that wraps no HTML", "a{\\htmlrtf b}c \\htmlrtf d",
       u"abc d"},
      {"symbol font characters",
       "{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}{\\f1 \\u61537?\\u97?}", u"\u03B1\u03B1"},
      {"wingdings characters, one beyond the first plane",
       "{\\fonttbl{\\f1\\fcharset2 Wingdings;}}\\f1 \\u61692?\\u61473?", u"\u2714\U0001F589"},
      {"a code wingdings leaves empty shows nothing", "{\\fonttbl{\\f1 Wingdings;}}\\f1 \\u61695?",
       u""},
      // A symbol font's private-use code in another font (list text under \plain) is Symbol's.
      {"private-use bullet outside a symbol font", "\\u61623?x", u"\u2022x"},
      {"symbol mapping ends with the font",
       "{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}\\deff0{\\f1 \\u97?}\\u97?\\f1\\u97?\\plain\\u97?",
       u"\u03B1a\u03B1a"},
      {"semicolon after a group is text", "{\\b x};y", u"x;y"},
      {"special characters", "\\lquote a\\rquote \\emdash\\endash", u"\u2018a\u2019\u2014\u2013"},
      {"binary data is passed over", "x\\bin3 }}{y", u"xy"},
      {"thirty-digit number", "\\fs999999999999999999999999999999 x", u"x"},
      {"pntext dropped, listtext kept", "{\\pntext\\f1 1.\\tab}{\\listtext A}B", u"AB"},
      {"field result kept, instruction dropped", "{\\field{\\*\\fldinst FILENAME}{\\fldrslt name}}",
       u"name"},
      {"page field result dropped", "p{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}.", u"p."},
      {"page field without a result drops nothing after it",
       "{\\field{\\*\\fldinst PAGE}}{\\field{\\*\\fldinst FILENAME}{\\fldrslt kept}}", u"kept"},
      {"pictures leave no trace",
       "a{\\pict\\wmetafile8 0100{\\x}}b{\\*\\shppict{\\pict\\pngblip 89\\bin2 }{}}c{\\nonshppict{\\pict 00}}",
       u"abc"},
      {"style sheet writes nothing", "{\\stylesheet{\\s1\\par Heading;}}x", u"x"},
      {"text after a stray closing brace is lost", "a}}b", u"a"},
  };
  // Each case loads its own document, and the name in the failure message tells which one broke.
  for (const TTextCase& c : cases) EXPECT_EQ(Text(c.Body), c.Expected) << c.Name;
}

TEST(RTFReader, ParagraphsBreaksAndEmptyParagraphs) {
  // The \par at the very end makes no empty trailing paragraph: two marks give exactly two
  // paragraphs.
  EXPECT_EQ(Text("one\\par two\\par"), u"one|two");
  // A backslash before a line end ends the paragraph, as \par does; \line breaks the line.
  EXPECT_EQ(Text("one\\\ntwo\\\r\nthree\\\rfour"), u"one|two|three|four");
  // In the HTML, the backslash-newline opens a new p, while \line becomes a br inside the same p.
  const UString html = Html("a\\\nb\\line c\\par\\par");
  EXPECT_TRUE(Contains(html, u"a</span></p><p class=\"MsoNormal\"><span>b</span><br><span>c"));
  // The second of the two closing \par marks gives a paragraph with no text, written as a p
  // holding &nbsp;.
  EXPECT_TRUE(Contains(html, u"<p class=\"MsoNormal\">&nbsp;</p>"));
  // An empty document gives no paragraph at all.
  EXPECT_EQ(Html(""), u"");
}

TEST(RTFReader, CharacterAndParagraphFormatting) {
  struct TCase {
    const char* Name;
    std::string Body;
    const char16_t* Part;
  };
  const std::string colors = "{\\colortbl;\\red0\\green255\\blue0;\\red255;\\red0\\green0\\blue0;}";
  // Twips divide by 20 for points and by 15 for pixels: \fi-360 is -18pt, \li720 and \tx720 are
  // 48px, and \tx2220 is 148px. \fs and \dn count half points, so \fs21 is 10.5pt and \dn6 is 3pt.
  // \sl is measured against 240 for single spacing: 360 gives 150%, -360 gives the same, and 120
  // gives 100%. Border widths 10 and 30 become 1px and 2px.
  const TCase cases[] = {
      {"bold", "\\b x", u"<span style=\"font-weight:bold;\">x</span>"},
      {"bold off", "\\b\\b0 x", u"<span>x</span>"},
      {"ulnone takes strike away", "\\strike\\ulnone x", u"<span>x</span>"},
      {"half points", "\\fs21 x", u"font-size:10.5pt;"},
      {"first-line indent", "\\fi-360 x", u"text-indent:-18pt;"},
      {"left margin", "\\li720 x", u"margin-left:48px;"},
      {"single spacing", "\\sl240 x", u"line-height:normal;"},
      {"one and a half", "\\sl360 x", u"line-height:150%;"},
      {"spacing below single", "\\sl120 x", u"line-height:100%;"},
      {"exact spacing", "\\sl-360 x", u"line-height:150%;"},
      {"one tab stop once", "\\tx720\\tx720 x", u"tab-stops: 48px;"},
      {"lowered", "\\dn6 x", u"top:3pt;;"},
      {"superscript twice, then back", "\\fs20 a\\super b\\super c\\nosupersub d",
       u"<span style=\"font-size:.83em;vertical-align:super;\">bc</span><span style=\"font-size:10pt;\">d</span>"},
      {"colour table", colors + "\\cf1 a\\cf2 b",
       u"color:#00ff00;\">a</span><span style=\"color:#ffff00;\">b"},
      {"black and auto write no colour", colors + "\\cf3 a\\cf0 b", u"<span>ab</span>"},
      {"colour outside the table", colors + "\\cf99 a", u"<span>a</span>"},
      {"bottom border", colors + "{\\b x}\\pard\\brdrb\\brdrs\\brdrw10\\brdrcf2 y",
       u"<div style=\"border-bottom:solid #ffff00 1px;\">"},
      {"thick border", "{\\b x}\\pard\\brdrt\\brdrs\\brdrw30 y", u"border-top:solid #000000 2px;"},
      {"style applies its paragraph formatting only",
       "{\\stylesheet{\\s1\\qc\\b Heading 1;}}\\s1 x",
       u"<p class=\"MsoNormal f0\"><span>x</span></p>"},
      {"paragraph formatting is the paragraph's class",
       "{\\stylesheet{\\s1\\qc\\b Heading 1;}}\\s1 x", u".f0{text-align:center;}"},
      {"tab stops are told apart whole", "\\tx2220\\tx720 x", u"tab-stops: 148px 48px;"},
      {"font family", "{\\fonttbl{\\f0 Times \"New\";}}\\f0 x",
       u"font-family:'Times &quot;New&quot;';"},
      {"tab", "a\\tab b", u"<span style=\"font-family: Arial\">\t</span>"},
  };
  // Each body gets a closing \par, so its paragraph is written out before the check looks for the
  // part.
  for (const TCase& c : cases) {
    const UString html = StyledHtml(c.Body + "\\par");
    EXPECT_TRUE(Contains(html, c.Part)) << c.Name << "\n" << Utf16ToUtf8(html);
  }
}

// Each check loads its own document and looks only for the family named in the span's style.
TEST(RTFReader, FontTables) {
  // Entries without braces each end at their ";"; the first entry of a number wins.
  EXPECT_TRUE(
      Contains(Html("{\\fonttbl\\f0\\fswiss Arial;\\f1 Times;}\\f0 x"), u"font-family:'Arial';"));
  // \f1 reaches Times only if Arial's entry stopped at its semicolon, since the table has no inner
  // braces to divide the entries.
  EXPECT_TRUE(
      Contains(Html("{\\fonttbl\\f0\\fswiss Arial;\\f1 Times;}\\f1 x"), u"font-family:'Times';"));
  EXPECT_TRUE(
      Contains(Html("{\\fonttbl{\\f0 Arial;}{\\f0 Times;}}\\f0 x"), u"font-family:'Arial';"));
  // The Symbol font changes neither the family nor the decoding.
  EXPECT_TRUE(Contains(Html("{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\\f0 a\\f1 b"),
                       u"<span style=\"font-family:'Arial';\">ab</span>"));
}

TEST(RTFReader, InformationGroup) {
  TRTFDocument document;
  // This head has no \ansicpg, so the information group is read without a named code page.
  // \operator is present but fills none of the three fields checked.
  document.LoadFromBytes(Bytes(
      "{\\rtf1{\\info{\\title A report}{\\author Someone}{\\operator Other}{\\keywords x, y}}Body}"));
  EXPECT_EQ(document.Title, u"A report");
  EXPECT_EQ(document.Author, u"Someone");
  EXPECT_EQ(document.Keywords, u"x, y");
  EXPECT_EQ(ParagraphTexts(document.GetHTML()), u"Body");
  // With no margin control words in the file, the page rule gives 48px, which is 720 twips, on
  // each side.
  EXPECT_TRUE(Contains(document.GetCSS(), u"@page {margin: 48px 48px 48px 48px;}"));
}

// Reading properties alone (PropertiesOnly) decodes the information group as the whole load does,
// whatever the header around it, and reads no further than the first text of the body: of a
// header and a long body, it reads little more than the header.
TEST(RTFReader, InformationGroupReadAloneStopsWhereTheBodyBegins) {
  struct {
    const char* Name;
    std::string Head;
    UString Title, Author;
  } cases[] = {
      {"title, author and keywords",
       "{\\rtf1{\\info{\\title A report}{\\author Someone}{\\operator Other}{\\keywords x, y}}",
       u"A report", u"Someone"},
      {"escapes in the document's code page",
       "{\\rtf1\\ansi\\ansicpg1251{\\info{\\title \\'cf\\'f0\\'e8}{\\author \\'c0\\'ed\\'ed}}",
       u"\u041F\u0440\u0438", u"\u0410\u043D\u043D"},
      {"Unicode characters and their stand-ins",
       "{\\rtf1\\ansi\\uc1{\\info{\\title \\u1055?\\u1088?a}{\\author \\uc2\\u8364??b}}",
       u"\u041F\u0440a", u"\u20ACb"},
      {"tables, a style sheet and blanks between the groups before it",
       "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0\\froman Times;}{\\f1\\fcharset204 Arial;}} \r\n"
       "{\\colortbl;\\red255\\green0\\blue0;} {\\stylesheet{\\s0\\f1\\fs24 Normal;}"
       "{\\s1\\b heading 1;}}\n{\\*\\generator Writer 1.0;}{\\*\\listtable{\\list"
       "{\\listlevel{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}\\listid1}} "
       "{\\info{\\title The {\\i title}}{\\author A. Writer}{\\*\\company C}}"
       "\\paperw11906\\margl1134\\sectd\\pard\\plain\\f1 ",
       u"The title", u"A. Writer"},
      {"no information group", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\pard ", u"", u""},
  };
  // The body is repeated to at least 4 MiB, sixteen times the 256 KiB bound checked below, so
  // reading it through would fail that check.
  std::string body;
  while (body.size() < (4u << 20)) body += "Words of the body \\'e9t\\'e9 {\\b bold}.\\par\n";
  // Each head is loaded twice over the same short body, once whole and once for its properties
  // alone, and the two loads' fields are compared.
  for (const auto& c : cases) {
    TRTFDocument whole;
    whole.LoadFromBytes(Bytes(c.Head + "Body text\\par}"));
    TRTFDocument alone;
    // The flag is set before LoadFromBytes, which is the call that reads the file.
    alone.PropertiesOnly = true;
    alone.LoadFromBytes(Bytes(c.Head + "Body text\\par}"));
    EXPECT_EQ(alone.Title, c.Title) << c.Name;
    EXPECT_EQ(alone.Author, c.Author) << c.Name;
    EXPECT_EQ(alone.Title, whole.Title) << c.Name;
    EXPECT_EQ(alone.Author, whole.Author) << c.Name;
    EXPECT_EQ(alone.Keywords, whole.Keywords) << c.Name;
    // A properties-only load writes no paragraphs at all.
    EXPECT_TRUE(alone.GetHTML().empty()) << c.Name;

    // The long file shows that the values are still found, and that the stream position stays near
    // the head however long the body runs.
    TRTFDocument large;
    large.PropertiesOnly = true;
    large.LoadFromBytes(Bytes(c.Head + body + "}"));
    EXPECT_EQ(large.Title, c.Title) << c.Name;
    EXPECT_EQ(large.Author, c.Author) << c.Name;
    // How far the file was read: the tokenizer reads ahead by a window of 64 KB.
    EXPECT_LE(large.Stream->Position(), 256 << 10) << c.Name;
  }
}

// One list, id 7, with two levels: a bullet level (\levelnfc23) and a decimal level (\levelnfc0).
// Paragraphs reach it through override \ls1.
const std::string kListTables =
    "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}"
    "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid7}}"
    "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}";

TEST(RTFReader, ListsNestAndClose) {
  // A is at level 0, B at level 1 and C back at 0. D is plain, E is in the list with no \ilvl, and
  // F is plain again.
  const UString html =
      Html(kListTables +
           "\\pard\\ls1\\ilvl0 A\\par\\pard\\ls1\\ilvl1 B\\par\\pard\\ls1\\ilvl0 C\\par"
           "\\pard D\\par\\pard\\ls1 E\\par\\pard F\\par");
  // Keeps only the ul, li and p tags, each cut at its first blank or ">", so the string compared
  // shows nesting alone, without attributes or spans.
  auto tags = [](const UString& h) {
    UString out;
    for (size_t i = h.find(u'<'); i != UString::npos; i = h.find(u'<', i + 1)) {
      const size_t end = h.find_first_of(u" >", i);
      const UString tag = h.substr(i, end - i);
      if (tag == u"<ul" || tag == u"</ul" || tag == u"<li" || tag == u"</li" || tag == u"<p" ||
          tag == u"</p")
        out += tag + u">";
    }
    return out;
  };
  // Traced: B opens a nested ul inside A's li and C closes it. D's p stays inside the open ul, E
  // continues the same list, and the ul closes only before F. A's li is written without a closing
  // tag.
  EXPECT_EQ(tags(html), u"<ul><li><ul><li></li></ul><li></li><p></p><li></li></ul><p></p>");
  EXPECT_TRUE(Contains(html, u"list-style-type:disc;padding-left:0;"));
  EXPECT_TRUE(Contains(html, u"list-style-type:decimal;"));
  // A's entry reads "AB" because B's li sits inside A's li, and TextContent takes both.
  EXPECT_EQ(ParagraphTexts(html), u"AB|B|C|D|E|F");
  // An override naming a list the table lacks still gives list items.
  EXPECT_EQ(Text("{\\*\\listoverridetable{\\listoverride\\listid9\\ls2}}\\ls2 x\\par"), u"x");
  // Old-style bullets: the numbering group is dropped, the item kept.
  const UString old = StyledHtml("{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}x\\par");
  // The old-style numbering group's text is dropped, but x still becomes a list item, and its
  // class carries the disc style.
  EXPECT_TRUE(Contains(old, u"<li class=\"MsoNormal f0\""));
  EXPECT_TRUE(Contains(old, u".f0{list-style-type:disc;"));
  // A plain paragraph after it that ends in the same formatting stays plain.
  const UString after = StyledHtml("{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}x\\par\\pard y\\par");
  // After \pard, y's paragraph gets the plain MsoNormal class, not the list's f0.
  EXPECT_TRUE(Contains(after, u"<p class=\"MsoNormal\"><span>y</span></p>")) << Utf16ToUtf8(after);
}

TEST(RTFReader, Tables) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::vector<const char16_t*> Parts;
  };
  // Two cells with right edges at 1440 and 2880 twips, that is 96 and 192 pixels.
  const std::string row = "\\trowd\\cellx1440\\cellx2880\\intbl a\\cell b\\cell\\row";
  // A later row whose single cell ends at 2880 spans both columns, giving colspan 2 and width 192.
  // 1470 twips is 98px, within two pixels of 96, so both rows share one edge. 1485 is 99px, three
  // away, so the rows get separate edges and a colspan appears. \clvmrg merges a cell into the one
  // above, and "gone" is dropped. \clftsWidth3 widths are twips (2880 is 192px); \clftsWidth2
  // widths are fiftieths of a percent (2500 is 50%).
  const TCase cases[] = {
      {"spanning cell",
       row + "\\trowd\\cellx2880\\intbl c\\cell\\row",
       {u"<td width=\"96\"><p class=\"MsoNormal\"><span>a</span></p></td>",
        u"<td colspan=\"2\" width=\"192\">"}},
      {"edges within two pixels are one",
       "\\trowd\\cellx1440\\intbl a\\cell\\row\\trowd\\cellx1470\\intbl b\\cell\\row",
       {u"<td width=\"98\"><p"}},
      {"edges three pixels apart are two",
       "\\trowd\\cellx1440\\cellx2880\\intbl a\\cell b\\cell\\row\\trowd\\cellx1485\\cellx2880\\intbl c\\cell d\\cell\\row",
       {u"<td colspan=\"2\""}},
      {"vertical merge",
       "\\trowd\\cellx1440\\cellx2880\\intbl a\\cell b\\cell\\row"
       "\\trowd\\clvmrg\\cellx1440\\cellx2880\\intbl gone\\cell d\\cell\\row",
       {u"<td rowspan=\"2\" width=\"96\">",
        u"<tr><td width=\"96\"><p class=\"MsoNormal\"><span>d</span>"}},
      {"preferred widths",
       "\\trowd\\clftsWidth3\\clwWidth2880\\cellx2880\\clftsWidth2\\clwWidth2500\\cellx5000"
       "\\intbl a\\cell b\\cell\\row",
       {u"width=\"192\"", u"width=\"50%\""}},
      {"centred",
       "\\trowd\\trqc\\cellx1440\\intbl a\\cell\\row",
       {u"border-collapse: collapse;clear:both\"  align=\"center\">"}},
      {"right",
       "\\trowd\\trqr\\cellx1440\\intbl a\\cell\\row",
       {u"<div align=\"right\"><table", u"</table></div>"}},
      {"a row that takes over the cells before it and adds one leaves that row's cells alone",
       row + "\\intbl\\cellx4320 c\\cell d\\cell e\\cell\\row" + row,
       {u"<span>b</span></p></td></tr><tr>", u"<span>e</span></p></td></tr><tr>"}},
      {"cell shading and borders",
       "{\\colortbl;\\red255\\green0\\blue0;}\\trowd\\clbrdrb\\brdrs\\clcbpat1\\cellx1440\\intbl a\\cell\\row",
       {u"<td class=\"f0\"", u".f0{background-color:#ff0000;border-bottom:solid #000000 1px;}"}},
  };
  // A case may list several parts, and every one of them must appear in the same output.
  for (const TCase& c : cases) {
    const UString html = StyledHtml(c.Body);
    for (const char16_t* part : c.Parts)
      EXPECT_TRUE(Contains(html, part)) << c.Name << "\n" << Utf16ToUtf8(html);
  }
  // A \par inside a cell splits its text into two paragraphs of that cell. Text after \row is a
  // paragraph outside the table.
  EXPECT_EQ(Text("\\trowd\\cellx1440\\cellx2880\\intbl a\\cell b\\par b2\\cell\\row after\\par"),
            u"a|b|b2|after");
  // A row without a definition of its own keeps the cells of the row before it.
  EXPECT_EQ(
      Text(
          "\\trowd\\cellx1440\\cellx2880\\intbl a\\cell b\\cell\\row\\pard\\intbl c\\cell d\\cell\\row"),
      u"a|b|c|d");
  // Cells past a row's definition are passed over up to the row's end, which marks the last of
  // them alone.
  EXPECT_EQ(
      Text("\\trowd\\cellx1440\\intbl a\\cell b\\cell\\row\\trowd\\cellx1440\\intbl c\\cell\\row"),
      u"a|c");
  // The last row ends its table even when in-table paragraphs follow.
  const UString two =
      Html("\\trowd\\cellx1440\\intbl a\\cell\\lastrow\\row\\trowd\\cellx1440\\intbl b\\cell\\row");
  // Different positions for the first and last "<table" mean two tables: \lastrow closed the
  // first, and the next row began another.
  EXPECT_NE(two.find(u"<table"), two.rfind(u"<table")) << Utf16ToUtf8(two);
  // Cells of a nested table stay apart.
  EXPECT_EQ(
      Text(
          "\\trowd\\cellx2880\\intbl x\\par{\\*\\nesttableprops\\trowd\\cellx1440\\nestrow}\\itap2 in1\\nestcell in2"
          "\\nestcell\\nestrow\\itap1 \\cell\\row"),
      u"x|in1|in2|");
}

TEST(RTFReader, Fields) {
  struct TCase {
    const char* Name;
    std::string Body;
    const char16_t* Part;
  };
  // SYMBOL 183 in Symbol is U+2022, 97 is U+03B1, and 0x3C in Arial is "<", written as &lt;. The
  // C++ "\\\\l" is "\\l" in the RTF, read as the \l switch naming a place, which becomes "#part2".
  // PAGE and NUMPAGES give empty placeholder spans in place of their results.
  const TCase cases[] = {
      {"hyperlink", "{\\field{\\*\\fldinst HYPERLINK \"target.htm\"}{\\fldrslt link}}",
       u"<a href=\"target.htm\"><span>link</span></a>"},
      {"place in a file",
       "{\\field{\\*\\fldinst HYPERLINK \"doc.rtf\" \\\\l \"part2\"}{\\fldrslt x}}",
       u"href=\"doc.rtf#part2\""},
      {"place alone", "{\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt x}}",
       u"href=\"#part2\""},
      {"address is encoded", "{\\field{\\*\\fldinst HYPERLINK \"a?b=1&c=<2>\"}{\\fldrslt x}}",
       u"href=\"a?b=1&amp;c=&lt;2&gt;\""},
      {"page", "{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}", u"<span class=\"pagenum\"></span>"},
      {"page count", "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}",
       u"<span class=\"pagecount\"></span>"},
      {"symbol", "{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\" \\\\s 10}{\\fldrslt r}}",
       u"<span style=\"font-family: Symbol\">\u2022</span><span>r</span>"},
      {"symbol without switches", "{\\field{\\*\\fldinst SYMBOL 97}{\\fldrslt}}",
       u"<span style=\"font-family: Symbol\">\u03B1</span>"},
      {"symbol in hex of another font",
       "{\\field{\\*\\fldinst SYMBOL 0x3C \\\\f \"Arial\"}{\\fldrslt}}",
       u"<span style=\"font-family: Arial\">&lt;</span>"},
  };
  // Html(c.Body) runs a second time only to print the output when the check fails.
  for (const TCase& c : cases)
    EXPECT_TRUE(Contains(Html(c.Body), c.Part)) << c.Name << "\n" << Utf16ToUtf8(Html(c.Body));
  // Even with HYPERLINK wrapped in a formatting group, the instruction's words stay out of the
  // text and only the result "here" is read.
  EXPECT_EQ(Text("see {\\field{\\*\\fldinst {\\b HYPERLINK} \"x\"}{\\fldrslt here}}."),
            u"see here.");
}

TEST(RTFReader, HeadersFootersAndShapes) {
  const UString html =
      Html("{\\header \\pard head\\par}{\\footer \\pard foot\\par}body\\par{\\header h2\\par}");
  // Ids count headers and footers together in file order: header0, footer1, header2.
  const size_t header = html.find(u"<div id=\"header0\" class=\"pageheader\"");
  ASSERT_NE(header, UString::npos) << Utf16ToUtf8(html);
  EXPECT_LT(header, html.find(u"body"));
  EXPECT_TRUE(Contains(html, u"<div id=\"footer1\" class=\"pagefooter\""));
  // Each header also leaves a doc-section mark naming its id where it stood, so the header after
  // the body points at header2.
  EXPECT_TRUE(Contains(html, u"<doc-section><header ref=\"header0\"/></doc-section>"));
  EXPECT_TRUE(Contains(html, u"<doc-section><header ref=\"header2\"/></doc-section>"));
  // \headerf, the first page's header, is expected with page:0 in its style.
  EXPECT_TRUE(
      Contains(Html("{\\headerf first\\par}x"), u"<div class=\"pageheader\" style=\"page:0;"));

  // Traced: \shpleft1440 and \shptop720 give left 96px and top 48px. The box is 2880-1440 twips
  // wide (96px) and 1440-720 twips high (48px). fLine 1 gives the black 1px border, and the
  // picture in pib leaves nothing.
  const UString shape = Html(
      "{\\shp{\\*\\shpinst\\shpleft1440\\shptop720\\shpright2880\\shpbottom1440{\\sp{\\sn fLine}{\\sv 1}}"
      "{\\sp{\\sn pib}{\\sv {\\pict 00}}}{\\shptxt \\pard boxed\\par}}{\\shprslt}}after\\par");
  EXPECT_TRUE(Contains(
      shape,
      u"<div class=\"textbox\" style=\"position:absolute; border:solid black 1px;height:48px;"
      u"left:96px;top:48px;width:96px;\"><p class=\"MsoNormal\"><span>boxed</span>"))
      << Utf16ToUtf8(shape);
  // The text box's paragraph holds a block, which ends the paragraph around it when parsed: the
  // box's text is read once.
  EXPECT_EQ(ParagraphTexts(shape), u"boxed||after");
  // The background's shape holds no text, so x is the only text read.
  EXPECT_EQ(Text("{\\*\\background {\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv 255}}}}}x"), u"x");
}

TEST(RTFReader, EncapsulatedHTML) {
  // Mail written as HTML and wrapped in RTF: the HTML tags pass through as they are, the RTF that
  // only stands in for them is dropped, the text in between is read.
  const UString html = Html(
      "\\fromhtml1 {\\*\\htmltag19 <html>}{\\*\\htmltag50 <body>}\\htmlrtf {\\b\\htmlrtf0 "
      "{\\*\\htmltag84 <p class=\"x\">}Hello \\htmlrtf\\par\\htmlrtf0 {\\*\\htmltag84 &amp;}friends"
      "{\\*\\htmltag72 </p>}}\\htmlrtf }\\htmlrtf0 {\\*\\htmltag58 </body>}");
  // The tags in the output come only from the htmltag groups. The \par between \htmlrtf and
  // \htmlrtf0 makes no paragraph of its own, and "&amp;" passes through as written.
  EXPECT_EQ(html,
            u"<html><body><p class=\"x\"><span>Hello </span>&amp;<span>friends</span></p></body>");
  // Parsed back, the entity from the htmltag group becomes a plain "&" between the two spans'
  // text.
  EXPECT_EQ(ParagraphTexts(html), u"Hello &friends");
}

// Read as text, a document gives its text alone: what the markup road writes as tags (a tab's
// span, a link, a field's placeholder, a text box) and entities is no part of it.
TEST(RTFReader, TextOnlyModeWritesTextWithoutMarkup) {
  // In text mode, each paragraph ends in CR LF and a \line in LF alone. An empty paragraph is a
  // no-break space and the header is left out. PAGE and NUMPAGES write nothing, leaving two
  // blanks, and \page and \column each become a single blank.
  const TTextCase cases[] = {
      {"paragraphs, a header passed over, a tab and a line break",
       "{\\b A & B}\\par\\par{\\header h\\par}C\\tab D\\line E\\par",
       u"A & B\r\n\u00A0\r\nC\tD\nE\r\n"},
      {"tabs at the start and end", "\\tab x\\tab\\par", u"\tx\t\r\n"},
      {"hyperlink",
       "See {\\field{\\*\\fldinst HYPERLINK \"http://x/?a=1&b=<2>\"}{\\fldrslt the site}} now.\\par",
       u"See the site now.\r\n"},
      {"hyperlink to a place, its result formatted",
       "{\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt {\\b see} {\\i there}}}\\par",
       u"see there\r\n"},
      {"page fields",
       "p {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}\\par",
       u"p  of \r\n"},
      {"symbol field", "{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}{\\fldrslt}}x\\par",
       u"\u2022x\r\n"},
      {"page and column breaks between words", "a\\page b\\column c\\par", u"a b c\r\n"},
      {"embedded object's place", "a\\objattph b\\par", u"ab\r\n"},
      {"text box",
       "{\\shp{\\*\\shpinst{\\sp{\\sn fLine}{\\sv 1}}{\\shptxt \\pard one\\par two\\par}}}after\\par",
       u"one\r\ntwo\r\nafter\r\n"},
      {"text that reads like markup", "<b>&amp;</b>\\par", u"<b>&amp;</b>\r\n"},
  };
  for (const TTextCase& c : cases) {
    TRTFDocument document;
    // Text mode is chosen before the load, and GetText is read after it.
    document.SetTextOnly(true);
    document.LoadFromBytes(Bytes("{\\rtf1\\ansi " + c.Body + "}"));
    // Compared as UTF-8, so a failure prints readable text rather than code units.
    EXPECT_EQ(Utf16ToUtf8(document.GetText()), Utf16ToUtf8(c.Expected)) << c.Name;
  }
}

TEST(RTFReader, DamagedAndHostileInputEndsCleanly) {
  struct TCase {
    const char* Name;
    std::string File;
    UString Expected;
  };
  const TCase cases[] = {
      {"deep nesting",
       "{\\rtf1 a" + std::string(100000, '{') + "deep" + std::string(100000, '}') + "b}", u"ab"},
      {"deep field instructions",
       "{\\rtf1 a" +
           [] {
             // None of the field groups is closed. The single brace after them ends only the
             // innermost group, so "b" stays inside an instruction and is dropped.
             std::string s;
             for (int i = 0; i < 2000; ++i) s += "{\\field{\\*\\fldinst ";
             return s;
           }() +
           "}b",
       u"a"},
      {"unbalanced braces", "{\\rtf1 a{{{b", u"ab"},
      {"truncated escape", "{\\rtf1 a\\'e", u"a"},
      {"truncated control word", "{\\rtf1 a\\pa", u"a"},
      {"trailing backslash", "{\\rtf1 a\\", u"a"},
      {"binary data past the end", "{\\rtf1 a\\bin999999999 b", u"a"},
      {"unicode fallback past the end", "{\\rtf1 a\\uc9\\u8364", u"a\u20AC"},
      {"endless font table", "{\\rtf1 {\\fonttbl{\\f0 A", u""},
      {"endless colour table", "{\\rtf1 {\\colortbl;\\red9", u""},
      {"endless style sheet", "{\\rtf1 {\\stylesheet{\\s1 x", u""},
      {"endless list table", "{\\rtf1 {\\*\\listtable{\\list{\\listlevel", u""},
      {"field without end", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x", u""},
      {"shape property without end", "{\\rtf1 {\\sp{\\sn fLine}{\\sv", u""},
      {"text box ended inside a field of its own",
       "{\\rtf1 {\\shp{\\*\\shpinst{\\shptxt a{\\field{\\*\\fldinst {\\*\\shpinst }}{\\fldrslt b}}c\\par}}}d}",
       u"a||||d"},
  };
  for (const TCase& c : cases) {
    TRTFDocument document;
    // A throw ends the whole test here, before ParagraphTexts reads a document whose load failed.
    ASSERT_NO_THROW(document.LoadFromBytes(Bytes(c.File))) << c.Name;
    EXPECT_EQ(ParagraphTexts(document.GetHTML()), c.Expected) << c.Name;
  }
  // A file of nothing but paragraph marks or cell definitions would take memory many times its
  // size: the count a caller sets refuses it (by default it grows with the file, and the work
  // meter bounds the memory).
  std::string marks = "{\\rtf1 ";
  // Just over a million \par marks; the cells file below repeats \intbl\row as many times after
  // one row definition.
  for (int i = 0; i < 1000001; ++i) marks += "\\par";
  std::string cells = "{\\rtf1 \\trowd\\cellx9\\intbl\\row";
  for (int i = 0; i < 1000001; ++i) cells += "\\intbl\\row";
  for (const std::string& file : {marks, cells}) {
    TRTFDocument document;
    // The fixed constant replaces the default that grows with the file, so these files of a few
    // megabytes go over it.
    document.Limits.MaxRTFElements = TReaderLimits::kRTFElements;
    try {
      document.LoadFromBytes(Bytes(file));
      // Reaching this line means the load returned without the limit being applied.
      ADD_FAILURE() << "no exception for a file of " << file.size() << " bytes";
    } catch (const EHtOfficeException& e) {
      EXPECT_EQ(e.Message(),
                u"The RTF file holds more paragraphs and table cells than can be converted");
    }
  }
  // Zero bytes, plain text and a PDF header all lack the RTF opening, and each must throw this
  // same message rather than load as an empty document.
  for (const std::string& file :
       {std::string(), std::string("plain text"), std::string("%PDF-1.4\n")}) {
    TRTFDocument document;
    try {
      document.LoadFromBytes(Bytes(file));
      ADD_FAILURE() << "no exception for \"" << file << "\"";
    } catch (const EHtOfficeException& e) {
      EXPECT_EQ(e.Message(), u"The file is not an RTF document");
    }
  }
}

}  // namespace

}  // namespace rtf_reader_test
