// The markup the presentation reader writes for a walk alone (ForTextWalk: the text, tables and
// text boxes without their style attributes) gives the slide walk the lines and the notice of the
// whole markup, also where the share of repeated content or the output budget runs out part way;
// and what the reader writes straight to a walk's input, without markup, reads as that markup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/ReaderWalks.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/HtDocument.h"
#include "pptx_test_support.h"
#include "readers/DocumentReaders.h"
#include "tests/TimeAllowance.h"
#include "tests/presentation/MetafileBuilder.h"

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

namespace {

// The deck read both ways for a walk: its markup parsed, and its walk input.
struct TBothRoads {
  TRead Markup, Input;
  int32_t MarkupGradients = 0, InputGradients = 0;
  int64_t MarkupRepeatedLeft = 0, InputRepeatedLeft = 0;
  size_t DrawingsParsed = 0, LayersMiscounted = 0;
};

// How a deck is read: with pictures or not, and with what share of repeated content (0: the
// reader's own).
struct TReading {
  bool Images = false;
  int64_t RepeatedChars = 0;
};

TBothRoads ReadBothRoads(const TDeck& deck, int64_t budget, TReading reading = {}) {
  TBothRoads both;
  const std::vector<uint8_t> bytes = packagetest::Zip(deck.Entries());
  const auto prepare = [&](TPPTXDocument& document) {
    document.ForTextWalk = true;
    document.Images = reading.Images;
    document.Limits.MaxOutputChars = budget;
    document.LoadFromBytes(bytes);
    if (reading.RepeatedChars > 0) document.RepeatedCharsLeft = reading.RepeatedChars;
  };
  {
    TPPTXDocument document;
    prepare(document);
    THtDocument tree;
    tree.Parse(document.TakeHTMLWithStyle());
    both.Markup = {WalkSlideOutput(tree), ReaderNotice(tree), 0};
    both.MarkupGradients = document.GradientCounter;
    both.MarkupRepeatedLeft = document.RepeatedCharsLeft;
  }
  TWalkTree tree;
  TPPTXDocument document;
  document.WalkInput = &tree;
  prepare(document);
  document.WriteWalkInput(tree);
  both.Input = {WalkSlideOutput(tree.Document()), ReaderNotice(tree.Document()), 0};
  both.InputGradients = document.GradientCounter;
  both.InputRepeatedLeft = document.RepeatedCharsLeft;
  both.DrawingsParsed = document.DrawingsParsedForWalk;
  both.LayersMiscounted = document.LayerWalksMiscounted;
  return both;
}

std::string Run(const std::string& text, const std::string& rPr = "") {
  return "<a:r>" + rPr + "<a:t>" + text + "</a:t></a:r>";
}

std::string Style(const std::string& fillIdx) {
  return "<p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"" +
         fillIdx +
         "\"><a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr "
         "val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/>"
         "</a:fontRef></p:style>";
}

// A shape of `spPr` and a theme style whose fill is the theme's fill `fillIdx` (2: a gradient).
std::string Styled(const std::string& text, const std::string& spPr, const std::string& fillIdx) {
  return Replace(Shape(Para(text), "", spPr), "</p:spPr>", "</p:spPr>" + Style(fillIdx));
}

const std::string kCustom =
    "<a:custGeom><a:avLst/><a:gdLst/><a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path "
    "w=\"100\" h=\"100\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"100\" "
    "y=\"100\"/></a:lnTo></a:path></a:pathLst></a:custGeom>";
const std::string kGradient =
    "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs "
    "pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"0\"/></a:gradFill>";
const std::string kBox =
    "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"900000\" cy=\"600000\"/></a:xfrm>";

std::string Preset(const std::string& name) {
  return kBox + "<a:prstGeom prst=\"" + name + "\"><a:avLst/></a:prstGeom>";
}

// Text as the markup writer encodes it and the parser reads it back: line ends, no-break spaces,
// references, symbol-font runs (their characters written as references), bullets of symbol fonts.
TDeck TextDeck() {
  TDeck deck;
  deck.Theme = kTheme;
  const std::string symbol = "<a:rPr lang=\"en-US\"><a:sym typeface=\"Symbol\"/></a:rPr>";
  const std::string wingdings =
      "<a:pPr><a:buFont typeface=\"Wingdings\" charset=\"2\"/><a:buChar char=\"&#xF0A7;\"/></a:pPr>";
  const std::string symbolBullet =
      "<a:pPr><a:buFont typeface=\"Symbol\" charset=\"2\"/><a:buChar char=\"&#xB7;&#x7F;\"/></a:pPr>";
  const std::string privateBullet = "<a:pPr><a:buChar char=\"&#xF0B7;&#13;\"/></a:pPr>";
  deck.Slides.push_back(
      Shape(Para("cr&#13;alone") + Para("cr&#13;&#10;lf") +
                Para("&lt;&amp;&gt; \xE2\x82\xAC \xCE\xA9 \xF0\x9F\x98\x80"),
            "<p:ph type=\"title\"/>") +
      Shape("<a:p>" + Run("left") + Run("&#160;") + Run("right") + "<a:br/>" + Run("after") +
            "<a:fld id=\"{5}\" type=\"slidenum\"><a:t>7</a:t></a:fld><a:endParaRPr/></a:p><a:p/>"
            "<a:p><a:endParaRPr lang=\"en-US\"/></a:p>" +
            "<a:p>" + Run("sym abc&#9;\xE2\x82\xAC&#x80;&#x9F;&#xF061;\xF0\x9F\x98\x80 z", symbol) +
            Run("") + "</a:p>"));
  deck.Slides.push_back(Shape(
      Para("wingdings", wingdings) + Para("symbol", symbolBullet) + Para("private", privateBullet) +
      Para("one", "<a:pPr><a:buAutoNum type=\"arabicPeriod\" startAt=\"4\"/></a:pPr>") +
      Para("two", "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>") + Para("plain")));
  return deck;
}

// Groups (nested, holding a table), a table of merged cells and a diagram's drawing.
TDeck NestingDeck() {
  TDeck deck;
  deck.Theme = kTheme;
  const std::string cell =
      "<a:tc><a:txBody><a:bodyPr/>" + Para("cell") + Para("second") + "</a:txBody><a:tcPr/></a:tc>";
  const std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"9\" name=\"t\"/><p:cNvGraphicFramePr/>"
      "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3000000\" "
      "cy=\"1000000\"/></p:xfrm><a:graphic><a:graphicData><a:tbl><a:tblGrid><a:gridCol "
      "w=\"1000000\"/></a:tblGrid><a:tr h=\"3\">" +
      Replace(cell, "<a:tc>", "<a:tc gridSpan=\"2\">") +
      "<a:tc hMerge=\"1\"><a:txBody><a:bodyPr/>" + Para("merged away") +
      "</a:txBody></a:tc></a:tr><a:tr h=\"3\">" + cell +
      Replace(cell, "<a:tc>", "<a:tc vMerge=\"1\">") +
      "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  const std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"4\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr><a:xfrm><a:off x=\"10\" y=\"10\"/><a:ext cx=\"100\" cy=\"100\"/><a:chOff x=\"0\" "
      "y=\"0\"/><a:chExt cx=\"50\" cy=\"50\"/></a:xfrm></p:grpSpPr>";
  deck.Slides.push_back(group + Shape(Para("grouped")) + group + Shape(Para("deeper")) + table +
                        "</p:grpSp></p:grpSp>" + Shape(Para("after the group")));
  deck.Slides.push_back(
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"d\"/><p:cNvGraphicFramePr/>"
      "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" "
      "cy=\"100\"/></p:xfrm><a:graphic><a:graphicData><dgm:relIds "
      "xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"rId4\"/>"
      "</a:graphicData></a:graphic></p:graphicFrame>" +
      Shape(Para("beside the diagram")));
  deck.SlideRelsExtra = Rel("rId7", "diagramDrawing", "../diagrams/drawing1.xml");
  deck.Extra.push_back(
      {"ppt/diagrams/drawing1.xml",
       "<dsp:drawing xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" "
       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dsp:spTree>"
       "<dsp:sp><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr/>"
       "<dsp:txBody><a:bodyPr/>" +
           Para("diagram one") + Para("diagram two") +
           "</dsp:txBody></dsp:sp></dsp:spTree></dsp:drawing>"});
  return deck;
}

// Fills drawn as SVG number their gradients, which the master's repeated shapes are measured
// with: the repeated share must be spent alike.
TDeck FillDeck() {
  TDeck deck;
  deck.Theme = kTheme;
  deck.Master = Part("p:sldMaster",
                     Replace(Styled("master", kBox + kCustom + kGradient, "2"), "<p:nvPr>",
                             "<p:nvPr userDrawn=\"1\">"),
                     "", "", "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"/>");
  for (int s = 0; s < 3; ++s)
    deck.Slides.push_back(Styled("star", Preset("star5"), "2") +
                          Styled("star gradient", Preset("star5") + kGradient, "1") +
                          Styled("custom", kBox + kCustom + kGradient, "2") +
                          Styled("custom theme", kBox + kCustom, "2") +
                          Styled("rect", Preset("rect"), "2") + Styled("none", kBox, "2") +
                          Styled("no fill", Preset("star5") + "<a:noFill/>", "2"));
  return deck;
}

// Slides and a diagram drawing whose root elements hold enough children to be indexed for the
// look-ups of their backgrounds and colour maps: each slide's tree is let go once walked and the
// next one read, so what was indexed of one tree must not answer for another.
TDeck ManyElementsDeck() {
  TDeck deck = NestingDeck();
  std::string many;
  for (int i = 0; i < 40; ++i) many += "<p:extLst/>";
  const std::string background =
      "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FFEEDD\"/></a:solidFill></p:bgPr></p:bg>";
  for (int s = 0; s < 3; ++s)
    deck.Slides.push_back("<p:sld " + kNS + "><p:cSld>" + (s % 2 ? background : "") + "<p:spTree>" +
                          Shape(Para("many " + std::to_string(s))) + "</p:spTree></p:cSld>" + many +
                          "</p:sld>");
  deck.Slides.push_back(deck.Slides[1]);
  std::string drawing = deck.Extra.back().second;
  deck.Extra.back().second =
      Replace(drawing, "</dsp:drawing>", Replace(many, "p:", "dsp:") + "</dsp:drawing>");
  return deck;
}

std::string EMF(const std::u16string& text) {
  const std::vector<uint8_t> emf = TEMFBuilder(0, 0, 100, 50).Text(5, 5, text).Build();
  return std::string(emf.begin(), emf.end());
}

std::string Picture(const std::string& id, const std::string& crop = "") {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
         "<p:blipFill><a:blip r:embed=\"" +
         id + "\"/>" + crop + "</p:blipFill><p:spPr>" + kBox + "</p:spPr></p:pic>";
}

std::string Frame(const std::string& graphicData) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"f\"/>"
         "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" "
         "y=\"0\"/><a:ext cx=\"900000\" cy=\"600000\"/></p:xfrm><a:graphic><a:graphicData>" +
         graphicData + "</a:graphicData></a:graphic></p:graphicFrame>";
}

std::string Chart(const std::string& id) {
  return Frame(
      "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "r:id=\"" +
      id + "\"/>");
}

// An embedded object shown by its fallback picture.
std::string Object(const std::string& id) {
  return Frame(
      "<mc:AlternateContent "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Fallback>"
      "<p:oleObj><p:embed/><p:pic><p:nvPicPr><p:cNvPr id=\"0\" name=\"\"/><p:cNvPicPr/><p:nvPr/>"
      "</p:nvPicPr><p:blipFill><a:blip r:embed=\"" +
      id +
      "\"/></p:blipFill><p:spPr><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill></p:spPr>"
      "</p:pic></p:oleObj></mc:Fallback></mc:AlternateContent>");
}

std::string Group(const std::string& shapes) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"7\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x=\"10\" y=\"10\"/><a:ext cx=\"100\" "
         "cy=\"100\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"50\" cy=\"50\"/></a:xfrm>"
         "</p:grpSpPr>" +
         shapes + "</p:grpSp>";
}

// A master and layouts that write shapes, pictures (metafiles that hold text, a cropped raster
// picture), a chart, an embedded object's picture and backgrounds on every slide; slides whose
// layers differ (a second layout, the master's shapes hidden, a background of their own, numbered
// gradients: each slide's layers number their own), and pictures and frames of their own.
// Without `pictures`, the master and layouts show neither pictures nor gradients: their layers
// are the same markup on every slide of a layout.
TDeck LayersDeck(int slides, bool pictures) {
  TDeck deck;
  deck.Theme = kTheme;
  const std::string clrMap = "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"/>";
  const auto drawn = [](const std::string& shape) {
    return Replace(shape, "<p:nvPr>", "<p:nvPr userDrawn=\"1\">");
  };
  deck.Master = Part(
      "p:sldMaster",
      Shape(Para("master title prompt"), "<p:ph type=\"title\"/>") +
          DrawnShape(Para("master drawn")) +
          (pictures
               ? Picture("rId2") + drawn(Styled("master gradient", kBox + kCustom + kGradient, "2"))
               : drawn(Styled("master custom", kBox + kCustom, "1"))),
      "", "<p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>", clrMap);
  if (!pictures) {
    deck.Layout =
        Part("p:sldLayout",
             Shape(Para("layout prompt"), "<p:ph idx=\"1\"/>") + DrawnShape(Para("layout drawn")) +
                 Chart("rId3") + Group(DrawnShape(Para("layout grouped"))),
             "",
             "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FFEEDD\"/></a:solidFill>"
             "</p:bgPr></p:bg>");
    deck.LayoutRelsExtra = Rel("rId3", "chart", "../charts/chart1.xml");
  }
  deck.MasterRelsExtra = Rel("rId2", "image", "../media/master.emf");
  if (pictures)
    deck.Layout = Part("p:sldLayout",
                       Shape(Para("layout prompt"), "<p:ph idx=\"1\"/>") +
                           DrawnShape(Para("layout drawn")) + Chart("rId3") + Object("rId4") +
                           Picture("rId5", "<a:srcRect l=\"10000\" t=\"5000\"/>") +
                           Group(DrawnShape(Para("layout grouped")) + Picture("rId2")),
                       "",
                       "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId6\"/></a:blipFill>"
                       "</p:bgPr></p:bg>");
  if (pictures)
    deck.LayoutRelsExtra =
        Rel("rId2", "image", "../media/master.emf") + Rel("rId3", "chart", "../charts/chart1.xml") +
        Rel("rId4", "image", "../media/object.emf") + Rel("rId5", "image", "../media/photo.png") +
        Rel("rId6", "image", "../media/backdrop.emf");
  deck.Extra = {
      {"ppt/media/master.emf", EMF(u"master logo")},
      {"ppt/media/object.emf", EMF(u"object picture")},
      {"ppt/media/backdrop.emf", EMF(u"layout backdrop")},
      {"ppt/media/slide.emf", EMF(u"slide picture")},
      {"ppt/media/photo.png", "\x89PNG\r\n\x1a\n"},
      {"ppt/charts/chart1.xml", "<c:chartSpace/>"},
      {"ppt/slideLayouts/slideLayout2.xml",
       Part("p:sldLayout", DrawnShape(Para("second layout drawn")), "",
            "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FFEEDD\"/></a:solidFill></p:bgPr>"
            "</p:bg>")},
      {"ppt/slideLayouts/_rels/slideLayout2.xml.rels",
       Rels(Rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"))}};
  deck.SlideRelsExtra =
      Rel("rId5", "image", "../media/slide.emf") + Rel("rId6", "chart", "../charts/chart1.xml");
  for (int s = 0; s < slides; ++s) {
    const std::string n = std::to_string(s);
    std::string tree = Shape(Para("Title " + n), "<p:ph type=\"title\"/>") +
                       Shape(Para("body " + n), "<p:ph idx=\"1\"/>");
    std::string attrs, background;
    switch (s % 5) {
      case 1: attrs = " showMasterSp=\"0\""; break;
      case 2: deck.SlideLayouts[static_cast<size_t>(s)] = "slideLayout2.xml"; break;
      case 3:
        background =
            "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId5\"/></a:blipFill>"
            "</p:bgPr></p:bg>";
        break;
      case 4: tree += Picture("rId5") + Object("rId5") + Chart("rId6"); break;
      default: break;
    }
    deck.Slides.push_back(Part("p:sld", tree, attrs, background));
  }
  return deck;
}

}  // namespace

TEST(PptxWalkInput, ReadsAsTheMarkup) {
  const struct {
    const char* Name;
    TDeck Deck;
    double Budget;  // of the whole markup's size; 0: the reader's own
  } kCases[] = {
      {"text and bullets", TextDeck(), 0},
      {"groups, tables and diagrams", NestingDeck(), 0},
      {"fills that number gradients", FillDeck(), 0},
      {"parts of many elements, read and let go a slide at a time", ManyElementsDeck(), 0},
      {"repeated share spent", Deck(60, 900), 0},
      {"read whole", Deck(12, 3), 0},
      {"budget cut in the first slide", Deck(12, 3), 0.05},
      {"budget cut", Deck(12, 3), 0.1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    const int64_t budget =
        static_cast<int64_t>(c.Budget * static_cast<double>(Read(c.Deck, false, 0).Size));
    const TBothRoads both = ReadBothRoads(c.Deck, budget);
    EXPECT_EQ(both.Input.Notice, both.Markup.Notice);
    EXPECT_FALSE(both.Markup.Lines.empty());
    EXPECT_EQ(both.LayersMiscounted, 0u);
    EXPECT_EQ(both.DrawingsParsed, 0u);  // no pictures: nothing is parsed
    if (budget == 0) {
      EXPECT_EQ(both.Input.Lines, both.Markup.Lines);
      EXPECT_EQ(both.InputGradients, both.MarkupGradients);
      EXPECT_EQ(both.InputRepeatedLeft, both.MarkupRepeatedLeft);
      continue;
    }
    // Cut where each road spent its budget, the walk input later, for it holds no markup: alike
    // before the markup's last slide, which may end inside.
    EXPECT_NE(both.Markup.Notice.find(reader_markup::kOutputBudgetNotice), UString::npos);
    ASSERT_GE(both.Input.Lines.size(), both.Markup.Lines.size());
    for (size_t i = 0; i + 2 < both.Markup.Lines.size(); ++i)
      EXPECT_EQ(both.Input.Lines[i], both.Markup.Lines[i]);
  }
}

// The layers of a master and layouts (shapes, metafile and raster pictures, a chart, an embedded
// object's picture, backgrounds) written straight to the walk read as their markup, with
// pictures or without, and where the share of repeated content runs out part way through the
// deck both roads leave the layers out from the same slide on; only the metafiles' drawings are
// parsed for their text.
TEST(PptxWalkInput, LayersReadAsTheirMarkup) {
  for (const bool layerPictures : {true, false}) {
    SCOPED_TRACE(layerPictures ? "layers of pictures" : "layers alike on every slide");
    const TDeck deck = LayersDeck(10, layerPictures);
    const TBothRoads whole = ReadBothRoads(deck, 0);
    const int64_t spent = TPPTXDocument::kMaxRepeatedChars - whole.MarkupRepeatedLeft;
    ASSERT_GT(spent, 0);
    const struct {
      const char* Name;
      TReading Reading;
      const char16_t* Notice;  // what the notice holds
    } kCases[] = {
        {"read whole", {false, 0}, u""},
        {"raster pictures shown", {true, 0}, u""},
        {"share spent a third of the way", {false, spent / 3}, u"master and layout shapes of"},
        {"share spent half way, raster pictures shown",
         {true, spent / 2},
         u"master and layout shapes of"},
        {"share spent at the first slide", {false, 1}, u"master and layout shapes of"},
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.Name);
      const TBothRoads both = ReadBothRoads(deck, 0, c.Reading);
      EXPECT_EQ(both.Input.Lines, both.Markup.Lines);
      EXPECT_EQ(both.Input.Notice, both.Markup.Notice);
      EXPECT_NE(both.Markup.Notice.find(c.Notice), UString::npos)
          << Utf16ToUtf8(both.Markup.Notice);
      EXPECT_EQ(both.InputGradients, both.MarkupGradients);
      EXPECT_EQ(both.InputRepeatedLeft, both.MarkupRepeatedLeft);
      EXPECT_EQ(both.LayersMiscounted, 0u);
      EXPECT_EQ(both.DrawingsParsed, 0u);  // the metafiles' drawings are read directly
    }
    // Not vacuous: the layers' texts, their pictures' among them, are read on the first slide.
    ASSERT_FALSE(whole.Input.Lines.empty());
    const std::string first = Utf16ToUtf8(whole.Input.Lines[0]);
    std::vector<const char*> texts = {"master drawn", "layout drawn", "layout grouped"};
    if (layerPictures)
      texts.insert(texts.end(),
                   {"master logo", "master gradient", "object picture", "layout backdrop"});
    else texts.push_back("master custom");
    for (const char* text : texts)
      EXPECT_NE(first.find(text), std::string::npos) << text << " in " << first;
    EXPECT_EQ(first.find("layout prompt"), std::string::npos) << first;
  }
}

}  // namespace pptx_walk_markup_test

namespace pptx_walk_markup_test {

namespace {

// The message the load or the walk failed with; empty when it did not.
template <class F>
std::string FailureOf(F&& read) {
  try {
    read();
  } catch (const EHtException& e) {
    return Utf16ToUtf8(e.Message());
  }
  return {};
}

}  // namespace

// A walk reads each slide's part when it walks the slide. A part that is not well-formed XML
// costs its slide on both roads, with the same notice where the writing reaches it; a part past
// the deck's bounds fails the walk as it fails the markup's load, with the same message, also
// when the output was cut before it. Item loading gives no line of a document that failed, and
// the same lines by either road of one that lost a slide.
TEST(PptxWalkInput, FailsAsTheMarkupWhereALaterSlideCannotBeRead) {
  std::string large;
  for (int i = 0; i < 3000; ++i) large += Para("p" + std::to_string(i));
  const UString damaged = u"slide 4 could not be read";
  const struct {
    const char* Name;
    std::string LastSlide;
    int64_t MaxXMLBytes, MaxXMLTags, MaxOutputChars;
    bool Fails;  // else the slide is left out
  } kCases[] = {
      {"malformed", "<p:sld " + kNS + "><p:cSld><p:spTree></p:cSld></p:sld>", 0, 0, 0, false},
      {"not XML at all", "\x01\x02 not xml", 0, 0, 0, false},
      {"past the deck's XML bytes", Shape(large), 100000, 0, 0, true},
      {"past the deck's XML elements", Shape(large), 0, 10000, 0, true},
      {"malformed, the output cut before it", "<p:sld " + kNS + "><p:cSld>", 0, 0, 40, false},
      {"past the deck's XML bytes, the output cut before it", Shape(large), 100000, 0, 40, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    TDeck deck = Deck(3, 1);
    deck.Slides.push_back(c.LastSlide);
    const std::vector<uint8_t> bytes = packagetest::Zip(deck.Entries());
    const auto limited = [&c](TPPTXDocument& document) {
      document.Limits.MaxXMLBytes = c.MaxXMLBytes;
      document.Limits.MaxXMLTags = c.MaxXMLTags;
      document.Limits.MaxOutputChars = c.MaxOutputChars;
    };
    std::vector<UString> markupNotices, inputNotices;
    const std::string markup = FailureOf([&] {
      TPPTXDocument document;
      document.ForTextWalk = true;
      limited(document);
      document.LoadFromBytes(bytes);
      document.TakeHTMLWithStyle();
      markupNotices = document.Notices();
    });
    TWalkTree tree([](const THtDocument& part) { WalkSlideOutput(part); });
    const std::string input = FailureOf([&] {
      TPPTXDocument document;
      document.ForTextWalk = true;
      document.WalkInput = &tree;
      limited(document);
      document.LoadFromBytes(bytes);
      document.WriteWalkInput(tree);
      inputNotices = document.Notices();
    });
    EXPECT_EQ(markup.empty(), !c.Fails) << markup;
    EXPECT_EQ(input, markup);
    EXPECT_EQ(inputNotices, markupNotices);
    const bool named =
        std::find(markupNotices.begin(), markupNotices.end(), damaged) != markupNotices.end();
    // Past a cut of the output the damaged slide is not reached: it is not named.
    EXPECT_EQ(named, !c.Fails && c.MaxOutputChars == 0);
    if (c.MaxXMLBytes != 0 || c.MaxXMLTags != 0 || c.MaxOutputChars != 0) continue;
    // Item loading (with the reader's own limits) by either road.
    InitializeDocumentReaders();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "quorlin-pptx-later-slide-fails.pptx";
    {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<TLoadResult> results;
    for (const bool throughMarkup : {false, true}) {
      TLoadOptions options;
      options.ThroughMarkup = throughMarkup;
      results.push_back(LoadItemFile(file, options));
      const TLoadResult& result = results.back();
      EXPECT_EQ(result.Ok, !c.Fails) << throughMarkup;
      EXPECT_EQ(result.Lines.empty(), c.Fails) << throughMarkup;
      if (c.Fails) EXPECT_EQ(Utf16ToUtf8(result.Reason), markup) << throughMarkup;
      else EXPECT_NE(result.Notice.find(damaged), UString::npos) << throughMarkup;
    }
    EXPECT_EQ(results[0].Lines, results[1].Lines);
    EXPECT_EQ(results[0].Notice, results[1].Notice);
    std::filesystem::remove(file);
    FinalizeDocumentReaders();
  }
}

#ifndef QUORLIN_TESTS_SANITIZED
// A walk holds one slide's tree at a time: the memory it holds at most grows with the deck's
// bytes (the package is held whole), not with the trees of its slides, which take many times
// their packed size. (The meter sees the program's own allocations, which AddressSanitizer
// replaces.)
TEST(PptxWalkInput, HoldsOneSlideAtATime) {
  struct TPeak {
    int64_t Bytes, Peak;
  };
  const auto peakOf = [](int slides) {
    const std::vector<uint8_t> bytes = packagetest::Zip(Deck(slides, 1).Entries());
    TWalkTree tree([](const THtDocument& part) { WalkSlideOutput(part); });
    TPPTXDocument document;
    document.ForTextWalk = true;
    document.WalkInput = &tree;
    document.LoadFromBytes(bytes);
    document.WriteWalkInput(tree);
    return TPeak{static_cast<int64_t>(bytes.size()), document.WorkMeter().PeakBytes()};
  };
  const TPeak few = peakOf(20), many = peakOf(80);
  EXPECT_GT(few.Peak, 0);
  EXPECT_LT(many.Peak - few.Peak, 4 * (many.Bytes - few.Bytes))
      << few.Peak << " bytes at most for 20 slides, " << many.Peak << " for 80";
}
#endif

}  // namespace pptx_walk_markup_test
