// DOCX fields, links, bookmarks, comment ranges, content controls and math as HTML: what each
// writes, page numbers replacing their cached results, form fields showing what was typed,
// fields left open, and document values escaped in attributes.
#include <gtest/gtest.h>

#include <regex>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docx_test_support.h"

namespace docx_field_test {

using namespace packagetest;

namespace {

// Builds a run around the given inner XML, used by the other helpers to produce whole runs.
std::string WRun(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string Char(const std::string& type) {
  return WRun("<w:fldChar w:fldCharType=\"" + type + "\"/>");
}
// xml:space="preserve" keeps the spaces around instructions, which the hyperlink case's title
// shows as a leading space.
std::string Instr(const std::string& text) {
  return WRun("<w:instrText xml:space=\"preserve\">" + text + "</w:instrText>");
}
std::string Text(const std::string& text) { return WRun("<w:t>" + text + "</w:t>"); }

}  // namespace

// Each paragraph is followed by one holding "after", so a field that swallows the rest of the
// document fails the check at the end of the loop.
TEST(DOCXFields, FieldsLinksAndAnchors) {
  // Absent lists pieces that must not appear anywhere in the output.
  struct {
    const char* Name;
    std::string Paragraph;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
  } cases[] = {
      {"hyperlink field with a tip split over two instructions",
       Char("begin") + Instr(" HYPERLINK \"doc.htm\" ") + Instr("\\o \"Tip\" ") + Char("separate") +
           Text("go") + Char("end"),
       {"<a href=\"doc.htm\" title=\" &quot;Tip&quot;\">", "go", "</a>"},
       {}},
      {"page numbers replace their cached digits",
       Text("Page ") + Char("begin") + Instr(" PAGE ") + Char("separate") + Text("3") +
           Char("end") + Text(" of ") + Char("begin") + Instr(" NUMPAGES ") + Char("separate") +
           Text("10") + Char("end"),
       {"<span class=\"pagenum\"></span>", "<span class=\"pagecount\"></span>", " of "},
       {">3<", ">10<", "/>"}},
      {"a time field keeps its result",
       Char("begin") + Instr(" TIME ") + Char("separate") + Text("12:00") + Char("end"),
       {"12:00"},
       {}},
      {"a filled-in form field shows what was typed",
       WRun(
           R"(<w:fldChar w:fldCharType="begin"><w:ffData><w:textInput><w:default w:val="Name"/></w:textInput></w:ffData></w:fldChar>)") +
           Instr(" FORMTEXT ") + Char("separate") + Text("Ann") + Char("end"),
       {"Ann"},
       {"Name"}},
      {"a page field left open ends with its paragraph",
       Char("begin") + Instr(" PAGE ") + Char("separate") + Text("1"),
       {"<span class=\"pagenum\"></span>"},
       {}},
      {"a bookmark link",
       R"(<w:hyperlink w:anchor="_Toc1">)" + Text("t") + "</w:hyperlink>",
       {"<a href=\"#_Toc1\">t</a>"},
       {}},
      {"an external link gives no anchor",
       R"(<w:hyperlink r:id="rId5">)" + Text("e") + "</w:hyperlink>",
       {"e"},
       {"<a"}},
      {"a bookmark name is escaped",
       R"(<w:bookmarkStart w:id="0" w:name="a&quot;&gt;x"/>)",
       {"<a class=\"bookmark\" id=\"a&quot;&gt;x\" _toc_id=\"a&quot;&gt;x\"></a>"},
       {}},
      {"a fraction",
       R"(<m:oMath xmlns:m="m"><m:f><m:num><m:r><m:t>1</m:t></m:r></m:num><m:den><m:r><m:t>2</m:t></m:r></m:den></m:f></m:oMath>)",
       {"<math><mfrac><mrow><mi>1</mi></mrow><mrow><mi>2</mi></mrow></mfrac></math>"},
       {}},
  };
  // The page case checks that no "/>" appears, so the empty page spans are written with closing
  // tags, and the cached digits 3 and 10 must not appear as element text. The form field case
  // expects the typed Ann and not the default Name.
  for (const auto& c : cases) {
    const std::string html =
        DocxBodyHtml("<w:p>" + c.Paragraph + "</w:p>" + "<w:p>" + Text("after") + "</w:p>");
    for (const std::string& piece : c.Present)
      EXPECT_NE(html.find(piece), std::string::npos) << c.Name << "\n" << html;
    for (const std::string& piece : c.Absent)
      EXPECT_EQ(html.find(piece), std::string::npos) << c.Name << "\n" << html;
    // Checked for every case, including the page field that is never closed.
    EXPECT_NE(html.find(">after</div>"), std::string::npos) << c.Name << "\n" << html;
  }
}

// A content control and a comment range in one body. The comments part is found by its name, with
// no relationship.
TEST(DOCXFields, ControlsAndComments) {
  const std::string html = DocxBodyHtml(
      R"(<w:sdt><w:sdtPr><w:id w:val="5"/><w:tag w:val="t&quot;g"/></w:sdtPr><w:sdtContent>)" +
          std::string("<w:p>") + Text("in") + "</w:p></w:sdtContent></w:sdt>" +
          R"(<w:p><w:commentRangeStart w:id="1"/>)" + Text("noted") +
          R"(<w:commentRangeEnd w:id="1"/>)" + Text("plain") + "</w:p>",
      {{"word/comments.xml",
        WordPart(
            "w:comments",
            R"(<w:comment w:id="1"><w:p><w:r><w:t>Say "why"</w:t></w:r></w:p></w:comment>)")}});
  // The control's id and tag become attributes, and the tag's quote stays escaped.
  EXPECT_NE(
      html.find(
          "<div class=\"sdt\" sd-id=\"5\" sd-tag=\"t&quot;g\"><div class=\"docpara \">in</div></div>"),
      std::string::npos)
      << html;
  // The commented run is wrapped in abbr with the comment text as its title. The run after the
  // range end is written plain.
  EXPECT_NE(html.find("<abbr title=\"Say &quot;why&quot;\">noted</abbr>plain"), std::string::npos)
      << html;
}

// 5000 comments with ids 0 to 4999, then a second comment reusing id 4999.
TEST(DOCXFields, CommentsFoundAmongMany) {
  // Every range finds its own comment among thousands; of two comments with one id the first
  // counts.
  std::string comments;
  for (int i = 0; i < 5000; ++i)
    comments += "<w:comment w:id=\"" + std::to_string(i) + "\"><w:p><w:r><w:t>c" +
                std::to_string(i) + "</w:t></w:r></w:p></w:comment>";
  comments += R"(<w:comment w:id="4999"><w:p><w:r><w:t>second</w:t></w:r></w:p></w:comment>)";
  std::string body;
  // Ranges at the end, middle and start of the id list.
  for (const char* id : {"4999", "17", "0"})
    body += std::string("<w:p><w:commentRangeStart w:id=\"") + id + "\"/>" + Text("t") +
            "<w:commentRangeEnd w:id=\"" + id + "\"/></w:p>";
  const std::string html =
      DocxBodyHtml(body, {{"word/comments.xml", WordPart("w:comments", comments)}});
  for (const char* title : {"c4999", "c17", "c0"})
    EXPECT_NE(html.find(std::string("<abbr title=\"") + title + "\">t</abbr>"), std::string::npos)
        << title << "\n"
        << html;
  // The duplicate comment's text is never used as a title.
  EXPECT_EQ(html.find("second"), std::string::npos);
}

// 1000 one-letter runs share a comment range, so the title is repeated 1000 times.
TEST(DOCXFields, ALongCommentGivesEachRunOfItsRangeAShortTitle) {
  // Each run of the range repeats the title: a 100 000-character comment over a thousand runs
  // would write a hundred million characters.
  std::string runs;
  for (int i = 0; i < 1000; ++i) runs += Text("r");
  // 1023 'c's, a four-byte character and 100000 'd's, so the title cut falls on that character.
  const std::string comment =
      std::string(1023, 'c') + "\xF0\x9F\x98\x80" + std::string(100000, 'd');
  const std::string html = DocxBodyHtml(
      R"(<w:p><w:commentRangeStart w:id="1"/>)" + runs + R"(<w:commentRangeEnd w:id="1"/></w:p>)",
      {{"word/comments.xml",
        WordPart("w:comments", R"(<w:comment w:id="1"><w:p><w:r><w:t>)" + comment +
                                   "</w:t></w:r></w:p></w:comment>")}});
  // The cut falls between the halves of a surrogate pair and moves before it.
  const std::string title = "<abbr title=\"" + std::string(1023, 'c') + "\xE2\x80\xA6\">r</abbr>";
  // Counts the full expected title, including the cut and the trailing ellipsis.
  size_t titles = 0;
  for (size_t at = html.find(title); at != std::string::npos; at = html.find(title, at + 1))
    ++titles;
  // One title per run in the range.
  EXPECT_EQ(titles, 1000u);
  // 1000 titles of about 1030 bytes stay under 2 MiB, which the uncut comment would pass many
  // times over.
  EXPECT_LT(html.size(), size_t{2} << 20);
}

// A DATE field is written as today's date. Its cached result, 1/2/2003, must never appear.
TEST(DOCXFields, DateFieldWritesTodayThroughTheDateWriter) {
  const std::string body = "<w:p>" + Char("begin") + Instr(" DATE \\@ \"M/d/yyyy\" ") +
                           Char("separate") + Text("1/2/2003") + Char("end") + "</w:p>";
  // Each call builds a fresh document, so the date writer and locale of one call do not leak into
  // the next.
  auto html = [&](std::function<UString()> own, std::string locale = {}) {
    TDOCXDocument document;
    document.Options.DateText = std::move(own);
    document.Options.DateLocale = std::move(locale);
    document.LoadFromBytes(Zip({{"word/document.xml", WordDocument(body)}}));
    return Utf16ToUtf8(document.GetHTML());
  };
  // The document's own writer, its text escaped, and one date only: the field's stored result
  // is dropped.
  const std::string own = html([] { return u"13.12.26 <b>"; });
  EXPECT_NE(own.find("13.12.26 &lt;b&gt;"), std::string::npos);
  EXPECT_EQ(own.find("1/2/2003"), std::string::npos) << own;
  // Without one: today in the short date format of the document's locale, alone.
  const std::string locale = html({}, "de_DE");
  // A German short date looks like day.month.year with dots, matched loosely because the date
  // changes from run to run.
  EXPECT_TRUE(std::regex_search(locale, std::regex("[0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{2,4}")));
  EXPECT_EQ(locale.find("1/2/2003"), std::string::npos) << locale;
}

}  // namespace docx_field_test
