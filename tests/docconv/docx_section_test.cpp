// DOCX sections with their headers and footers: where the blocks and page descriptions stand in
// the output, which references are skipped, lengths, and parts that refer back to themselves.
#include <gtest/gtest.h>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXSectionNodes.h"
#include "docx_test_support.h"

namespace docx_section_test {

using namespace packagetest;

namespace {

// Wraps relationship entries in a package Relationships root with its namespace, so the r:id
// values in a part can be resolved against it.
std::string Rels(const std::string& inner) {
  return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         inner + "</Relationships>";
}

// Builds one Relationship element. The tests rely on its Id and on a Target that is resolved next
// to the referring part, so "header1.xml" finds the "word/header1.xml" entry.
std::string Rel(const std::string& id, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"t\" Target=\"" + target + "\"/>";
}

// Counts matches of piece in text. The search resumes one character after each hit, so matches may
// overlap: "aaa" holds "aa" twice.
size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A section with a default header (rId1), an even-page footer (rId2) and a first-page header
// (rId3) on an A4 page given in twips. Its right margin is written in points: 72pt equals 1440
// twips, so it comes out the same as top and bottom. There is no title-page flag, so the
// first-page header should never render.
const std::string kSection =
    R"(<w:sectPr><w:headerReference w:type="default" r:id="rId1"/><w:footerReference w:type="even" r:id="rId2"/>)"
    R"(<w:headerReference w:type="first" r:id="rId3"/><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1440" w:right="72pt" w:bottom="1440" w:left="1800"/></w:sectPr>)";

}  // namespace

TEST(DOCXSections, HeadersAndFootersAroundTheBody) {
  const Entries parts = {
      {"word/document.xml", WordDocument(Paragraph("body") + kSection)},
      {"word/_rels/document.xml.rels",
       Rels(Rel("rId1", "header1.xml") + Rel("rId2", "footer1.xml") + Rel("rId3", "header2.xml"))},
      {"word/header1.xml", WordPart("w:hdr", Paragraph("Head"))},
      {"word/footer1.xml", WordPart("w:ftr", Paragraph("Foot"))},
      {"word/header2.xml", WordPart("w:hdr", Paragraph("First"))},
  };
  // The whole package is converted in one call; every check below searches the resulting HTML
  // text.
  const std::string html = DocxHtml(parts);
  // Once ahead of the body with the page, once after it without.
  EXPECT_EQ(Count(html, ">Head</div>"), 2u) << html;
  EXPECT_EQ(Count(html, ">Foot</div>"), 2u);
  // Without a title-page element in the section, the first-page header reference is skipped
  // altogether.
  EXPECT_EQ(Count(html, "First"), 0u) << "a first-page header without a title page";
  EXPECT_EQ(Count(html, "<doc-section"), 1u);
  // The margins are written top, right, bottom, left in pixels at 15 twips per pixel: 1440 twips
  // gives 96px and the left 1800 gives 120px. The right margin's 72pt gives the same 96px.
  EXPECT_NE(html.find("margins=\"96px 96px 96px 120px\">"), std::string::npos) << html;

  // The section frame lists its references as empty elements. The even footer carries its type as
  // a page:even style, and the default header carries none.
  EXPECT_NE(
      html.find(
          "<header ref=\"rId1\"></header><footer ref=\"rId2\" style=\"page:even\"></footer></doc-section>"),
      std::string::npos);
  // The frame with the page description closes before the body text starts, so it really stands
  // ahead of the body.
  EXPECT_LT(html.find("</doc-section>"), html.find(">body<"));
  // The last header copy comes after the body text, which shows that the second rendering trails
  // the section's content.
  EXPECT_GT(html.rfind(">Head</div>"), html.find(">body<"));
  // The rendered footer block is keyed by its relationship id and keeps the even-page style.
  EXPECT_NE(html.find("<div class=\"pagefooter\" id=\"rId2\" style=\"page:even;"),
            std::string::npos);
}

// Each margin stands apart from the next, whichever of them are equal.
TEST(DOCXSections, ABodyLinkFieldEndsBeforeAHeaderWrittenInItsMidstAndGoesOnAfter) {
  auto run = [](const std::string& inner) { return "<w:r>" + inner + "</w:r>"; };
  // A complex field: the begin marker, a HYPERLINK instruction, and the separate marker. The runs
  // after separate, up to the end marker, form the field result that becomes the link text.
  const std::string begin = run(R"(<w:fldChar w:fldCharType="begin"/>)") +
                            run(R"(<w:instrText> HYPERLINK "https://example.org" </w:instrText>)") +
                            run(R"(<w:fldChar w:fldCharType="separate"/>)");
  const std::string end = run(R"(<w:fldChar w:fldCharType="end"/>)");
  // The field opens in the first paragraph. The second paragraph ends a section through its own
  // pPr, which places that section's header inside the field result. The field closes in the third
  // paragraph, and an empty final sectPr closes the body.
  const Entries parts = {
      {"word/document.xml",
       WordDocument("<w:p>" + begin + run("<w:t>site</w:t>") + "</w:p><w:p><w:pPr>" + kSection +
                    "</w:pPr>" + run("<w:t>still</w:t>") + "</w:p><w:p>" + run("<w:t>end</w:t>") +
                    end + run("<w:t> after</w:t>") + "</w:p>" + Paragraph("Out") + "<w:sectPr/>")},
      {"word/_rels/document.xml.rels", Rels(Rel("rId1", "header1.xml"))},
      {"word/header1.xml", WordPart("w:hdr", Paragraph("Head"))},
  };
  const std::string html = DocxHtml(parts);
  // The header stands between the section's paragraphs, outside the link, which goes on after it
  // and ends where its field does.
  const size_t header = html.rfind(">Head</div>");
  ASSERT_NE(header, std::string::npos) << html;
  // Two anchors with the same target are expected, because the link is split around the header
  // block instead of enclosing it.
  EXPECT_EQ(Count(html, "<a href=\"https://example.org\""), 2u) << html;
  EXPECT_EQ(Count(html, "</a>"), 2u) << html;
  // The first anchor must close before the header block opens.
  EXPECT_LT(html.find("</a>"), html.rfind("class=\"pageheader\"")) << html;
  // The second anchor reopens only after the header text.
  EXPECT_GT(html.rfind("<a href"), header) << html;
  // The link closes at the field's end marker, before the text of the run that follows it.
  EXPECT_LT(html.rfind("</a>"), html.find(" after")) << html;
}

// Equal margins are never folded into a shorter CSS form. Each case must yield all four values in
// top, right, bottom, left order, with 1440 twips giving 96px and 1800 giving 120px.
TEST(DOCXSections, MarginsApartWhateverTheirValues) {
  const struct {
    const char* Margins;
    const char* Expected;
  } cases[] = {
      {R"(w:top="1440" w:right="1440" w:bottom="1440" w:left="1440")", "96px 96px 96px 96px"},
      {R"(w:top="1800" w:right="1440" w:bottom="1440" w:left="1440")", "120px 96px 96px 96px"},
      {R"(w:top="1440" w:right="1800" w:bottom="1440" w:left="1800")", "96px 120px 96px 120px"},
  };
  for (const auto& c : cases) {
    const std::string html =
        DocxHtml({{"word/document.xml",
                   WordDocument(Paragraph("body") +
                                "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar " +
                                c.Margins + "/></w:sectPr>")}});
    EXPECT_NE(html.find(std::string("margins=\"") + c.Expected + "\">"), std::string::npos)
        << c.Margins << "\n"
        << html;
  }
}

TEST(DOCXSections, SecondSectionAndHostileParts) {
  // Two sections that both use rId1. The first ends at the paragraph "one" through its pPr. The
  // second is the continuous body section.
  const std::string twoSections =
      R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId1"/></w:sectPr></w:pPr>)"
      R"(<w:r><w:t>one</w:t></w:r></w:p>)" +
      Paragraph("two") +
      R"(<w:sectPr><w:headerReference w:type="default" r:id="rId1"/><w:type w:val="continuous"/></w:sectPr>)";
  // Each case lists the pieces that must appear, and how many times a header text followed
  // directly by a tag ("Head<") must occur.
  struct {
    const char* Name;
    Entries Parts;
    std::vector<std::string> Present;
    size_t Heads;
  } cases[] = {
      {"a header of the second section is marked",
       {{"word/document.xml", WordDocument(twoSections)},
        {"word/_rels/document.xml.rels", Rels(Rel("rId1", "header1.xml"))},
        {"word/header1.xml", WordPart("w:hdr", Paragraph("Head"))}},
       {"style=\"page:9922;", "<div class=\"docpara \">one</div>"},
       3},
      {"a header that refers to itself renders once",
       {{"word/document.xml", WordDocument(Paragraph("b") + kSection)},
        {"word/_rels/document.xml.rels", Rels(Rel("rId1", "header1.xml"))},
        {"word/header1.xml",
         WordPart(
             "w:hdr",
             R"(<w:p><w:pPr><w:sectPr><w:headerReference r:id="rId1" xmlns:r="r"/></w:sectPr></w:pPr>)"
             R"(<w:r><w:t>Head</w:t></w:r></w:p>)")},
        {"word/_rels/header1.xml.rels", Rels(Rel("rId1", "header1.xml"))}},
       {},
       2},
      {"a missing header part writes an empty block",
       {{"word/document.xml", WordDocument(Paragraph("b") + kSection)},
        {"word/_rels/document.xml.rels", Rels(Rel("rId1", "header9.xml"))}},
       {"<div class=\"pageheader\" id=\"rId1\""},
       0},
      {"a list open at the end of a header closes there",
       {{"word/document.xml", WordDocument(Paragraph("b") + kSection)},
        {"word/_rels/document.xml.rels", Rels(Rel("rId1", "header1.xml"))},
        {"word/header1.xml",
         WordPart(
             "w:hdr",
             R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>Head</w:t></w:r></w:p>)")},
        {"word/numbering.xml",
         WordPart(
             "w:numbering",
             R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)")}},
       {"Head</li></ul></div>"},
       2},
  };
  for (const auto& c : cases) {
    std::string html;
    // Every hostile package must convert without throwing. That covers self-reference, missing
    // targets and lists left open.
    ASSERT_NO_THROW(html = DocxHtml(c.Parts)) << c.Name;
    for (const std::string& piece : c.Present)
      EXPECT_NE(html.find(piece), std::string::npos) << c.Name << "\n" << html;
    // Counting "Head<" ignores the frame elements, which carry only a ref attribute. It counts the
    // rendered header texts only.
    EXPECT_EQ(Count(html, "Head<"), c.Heads) << c.Name << "\n" << html;
  }
}

// Section lengths in pixels: twips are divided by 15 and rounded, so 11906 gives 793.7, which
// rounds to 794. Points are scaled by 4/3, so 72pt gives 96. Empty text, text that is not a
// number, and values out of range all give 0.
TEST(DOCXSections, LengthsInPixels) {
  struct {
    const char16_t* Text;
    int32_t Px;
  } cases[] = {{u"11906", 794}, {u"16838", 1123}, {u"1440", 96}, {u"72pt", 96},
               {u"", 0},        {u"x", 0},        {u"1e300", 0}};
  for (const auto& c : cases) EXPECT_EQ(SectionLengthToPx(c.Text), c.Px) << Utf16ToUtf8(c.Text);
}

TEST(DOCXSections, ManySectionsSharingALargeHeaderStopRepeatingIt) {
  // Forty sections share a header of a million characters: each section writes it again until
  // the repeats have written their budget; the frames stay.
  const std::string head = "Head" + std::string(size_t{1} << 20, 'x');
  std::string body;
  // Forty sections end in paragraphs; the final body sectPr adds a forty-first, all pointing at
  // the same header.
  for (int i = 0; i < 40; ++i)
    body +=
        R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId1"/></w:sectPr></w:pPr>)"
        R"(<w:r><w:t>s</w:t></w:r></w:p>)";
  body += R"(<w:sectPr><w:headerReference w:type="default" r:id="rId1"/></w:sectPr>)";
  const std::string html =
      DocxHtml({{"word/document.xml", WordDocument(body)},
                {"word/_rels/document.xml.rels", Rels(Rel("rId1", "header1.xml"))},
                {"word/header1.xml", WordPart("w:hdr", Paragraph(head))}});
  // One header frame comes ahead of the body plus one after each of the 41 sections: 1 + 41 = 42.
  // This matches the 2 frames of the single-section test.
  EXPECT_EQ(Count(html, "<div class=\"pageheader\" id=\"rId1\""), 42u);
  const size_t heads = Count(html, "Headxxxx");
  // Only some of the frames get the full text. The bounds allow a handful of copies while ruling
  // out all 42.
  EXPECT_GE(heads, 5u);
  EXPECT_LT(heads, 20u);
  // The output stays within the repeat budget plus a few copies of the header, so the repeated
  // text is what gets capped.
  EXPECT_LT(html.size(), size_t{TDOCXDocument::kMaxRepeatedPartChars} + 4 * head.size());
}

}  // namespace docx_section_test
