// The markup the presentation reader writes for a walk alone (ForTextWalk: the text, tables and
// text boxes without their style attributes) gives the slide walk the lines and the notice of the
// whole markup, also where the share of repeated content or the output budget runs out part way.
#include <gtest/gtest.h>

#include <string>

#include "corpus/ReaderWalks.h"
#include "platform/HtDocument.h"
#include "pptx_test_support.h"

namespace pptx_walk_markup_test {

namespace {

using namespace pptxtest;

struct TRead {
  TWalkLines Lines;
  UString Notice;
  size_t Size = 0;
};

TRead Read(const TDeck& deck, bool forWalk, int64_t budget) {
  TPPTXDocument document;
  document.ForTextWalk = forWalk;
  document.Limits.MaxOutputChars = budget;
  document.LoadFromBytes(packagetest::Zip(deck.Entries()));
  const UString markup = document.TakeHTMLWithStyle();
  THtDocument tree;
  tree.Parse(markup);
  return {WalkSlideOutput(tree), ReaderNotice(tree), markup.size()};
}

std::string Table(int slide) {
  std::string rows;
  for (int r = 0; r < 3; ++r) {
    rows += "<a:tr h=\"370840\">";
    for (int c = 0; c < 3; ++c)
      rows += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/>" +
              Para("cell " + std::to_string(slide) + "." + std::to_string(r) + std::to_string(c)) +
              "</a:txBody><a:tcPr><a:solidFill><a:srgbClr val=\"DDEEFF\"/></a:solidFill>"
              "</a:tcPr></a:tc>";
    rows += "</a:tr>";
  }
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"9\" name=\"t\"/><p:cNvGraphicFramePr/>"
         "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3000000\" "
         "cy=\"1000000\"/></p:xfrm><a:graphic><a:graphicData><a:tbl><a:tblGrid><a:gridCol "
         "w=\"1000000\"/></a:tblGrid>" +
         rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// Slides of a title, bulleted and numbered points in several run styles, a table on every third;
// the master draws a shape of `drawnParagraphs` paragraphs on every slide.
TDeck Deck(int slides, int drawnParagraphs) {
  TDeck deck;
  deck.Theme = kTheme;
  std::string drawn;
  for (int i = 0; i < drawnParagraphs; ++i)
    drawn += Para("drawn " + std::to_string(i), "", "<a:rPr lang=\"en-US\" sz=\"1000\" b=\"1\"/>");
  deck.Master = Part("p:sldMaster", DrawnShape(drawn), "", "",
                     "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"/>");
  for (int s = 0; s < slides; ++s) {
    const std::string n = std::to_string(s);
    std::string points;
    for (int p = 0; p < 6; ++p)
      points +=
          Para("point " + n + "." + std::to_string(p),
               p % 2 ? "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>"
                     : "<a:pPr><a:buFont typeface=\"Arial\"/><a:buChar char=\"&amp;\"/></a:pPr>",
               p % 3 ? "<a:rPr lang=\"en-US\" i=\"1\" baseline=\"30000\"/>" : "");
    deck.Slides.push_back(Shape(Para("Title " + n), "<p:ph type=\"title\"/>") +
                          Shape(points, "<p:ph idx=\"1\"/>") + (s % 3 == 0 ? Table(s) : ""));
  }
  return deck;
}

}  // namespace

TEST(PptxWalkMarkup, GivesTheLinesAndNoticeOfTheWholeMarkup) {
  const struct {
    const char* Name;
    int Slides, DrawnParagraphs;
    double Budget;           // of the whole markup's size; 0: the reader's own budget
    const char16_t* Notice;  // what the notice holds
  } kCases[] = {
      {"read whole", 12, 3, 0, u""},
      {"repeated share spent", 60, 900, 0, u"master and layout shapes of"},
      {"budget cut in the first slide", 12, 3, 0.07, u"the rest was not read"},
      {"budget cut a third of the way", 12, 3, 0.3, u"the rest was not read"},
      {"budget cut further on", 12, 3, 0.61, u"the rest was not read"},
      {"budget cut in the repeated layers", 60, 900, 0.5, u"the rest was not read"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    const TDeck deck = Deck(c.Slides, c.DrawnParagraphs);
    const int64_t budget =
        static_cast<int64_t>(c.Budget * static_cast<double>(Read(deck, false, 0).Size));
    const TRead whole = Read(deck, false, budget);
    const TRead forWalk = Read(deck, true, budget);
    EXPECT_EQ(forWalk.Lines, whole.Lines);
    EXPECT_EQ(forWalk.Notice, whole.Notice);
    EXPECT_NE(whole.Notice.find(c.Notice), UString::npos) << Utf16ToUtf8(whole.Notice);
    EXPECT_FALSE(whole.Lines.empty());
    if (budget == 0) {
      EXPECT_LT(forWalk.Size * 2, whole.Size);
    }
  }
}

}  // namespace pptx_walk_markup_test
