// The PPTX reader on small presentations built in memory: slide frames, the outline, masters and
// layouts, placeholders, colours, backgrounds, pictures and the failures of damaged decks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docconv/ooxml/DrawingMLFill.h"
#include "drawing/pictures/EMFImage.h"
#include "platform/Exceptions.h"
#include "pptx_test_support.h"
#include "tests/presentation/MetafileBuilder.h"

namespace pptx_reader_test {

using namespace pptxtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string Title(const std::string& text) { return Shape(Para(text), "<p:ph type=\"title\"/>"); }

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(PPTXDocument, SlideFrameSizeAndStyleSheet) {
  struct Case {
    std::string Size;
    std::string Frame;
  } cases[] = {
      {"<p:sldSz cx=\"9144000\" cy=\"6858000\"/>",
       "<div class=\"slide part\" style=\"position: relative; overflow: hidden; width: 960px; height: 720px;\" "
       "id=\"slide0\" _toc_id=\"slide0\">\r\n"},
      {"", "width: 1024px; height: 768px;"},
      // A malformed or absurd size keeps the default rather than failing the deck.
      {"<p:sldSz cx=\"wide\" cy=\"-5\"/>", "width: 1024px; height: 768px;"},
  };
  for (const Case& c : cases) {
    TDeck deck;
    deck.PresentationExtra = c.Size;
    deck.Slides = {Title("Hello")};
    auto document = Load(deck);
    EXPECT_THAT(Utf16ToUtf8(document->HTMLWithStyle()), HasSubstr(c.Frame)) << c.Size;
    EXPECT_EQ(
        Utf16ToUtf8(document->HTMLWithStyle())
            .rfind(
                "<style>.slide {background:white;page-break-inside:avoid;page-break-before:always;} "
                ".slide svg {fill:none;stroke:none;}",
                0),
        0u);
  }
}

TEST(PPTXDocument, MaxPartsAndOutline) {
  TDeck deck;
  for (const char* t : {"One &lt;&amp;&gt;", "Two", "Three", "Four", "Five"})
    deck.Slides.push_back(Title(t));
  auto document = Load(deck, 2);
  const std::string html = Utf16ToUtf8(document->GetHTML());
  EXPECT_EQ(Count(html, "class=\"slide part\""), 2u);
  ASSERT_EQ(document->TOC.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(document->TOC[0].Text), "1. One &lt;&amp;&gt;");
  EXPECT_EQ(Utf16ToUtf8(document->TOC[1].Text), "2. Two");
  EXPECT_EQ(document->TOC[1].Level, 1);
  EXPECT_EQ(Utf16ToUtf8(document->TOC[1].Link), "slide1");
  EXPECT_EQ(document->GetPartCount(), 2);
  EXPECT_THAT(Utf16ToUtf8(document->GetPart(1).GetHTML()), HasSubstr("id=\"slide1\""));
  // The cached output comes back unchanged.
  EXPECT_EQ(Utf16ToUtf8(document->GetHTML()), html);
}

TEST(PPTXDocument, MissingRelationsAndDamagedInput) {
  TDeck deck;
  deck.Slides = {Title("x")};
  packagetest::Entries entries = deck.Entries();
  for (auto& [name, text] : entries)
    if (name == "ppt/presentation.xml")
      text.replace(text.find("r:id=\"rId10\""), 12, "r:id=\"rId7\"");
  TPPTXDocument slide;
  try {
    slide.LoadFromBytes(packagetest::Zip(entries));
    ADD_FAILURE() << "no exception";
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "Relation for slide rId7 not found");
  }
  for (auto& [name, text] : entries)
    if (name == "ppt/presentation.xml")
      text.replace(text.find("r:id=\"rId1\""), 11, "r:id=\"rId9\"");
  TPPTXDocument master;
  EXPECT_THROW(master.LoadFromBytes(packagetest::Zip(entries)), EHtOfficeException);

  TPPTXDocument notZip;
  EXPECT_THROW(notZip.LoadFromBytes({'n', 'o', 't', ' ', 'z', 'i', 'p'}), EHtOfficeException);
  // A slide nested past the parser's limit costs that slide, with a notice naming it; the other
  // slides are read.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a:x>";
  for (int i = 0; i < 300; ++i) deep += "</a:x>";
  deck.Slides = {Title("kept"), Title("x") + deep};
  {
    const auto nested = Load(deck);
    const std::string html = Utf16ToUtf8(nested->GetHTML());
    EXPECT_THAT(html, HasSubstr("kept"));
    EXPECT_THAT(html, HasSubstr("slide 2 could not be read"));
  }
  // A part of nothing but tiny elements is refused before its tree is built.
  std::string many = "<p:sld " + kNS + ">";
  for (int i = 0; i < 4000001; ++i) many += "<a/>";
  deck.Slides = {many + "</p:sld>"};
  try {
    Load(deck);
    ADD_FAILURE() << "no exception";
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "The presentation holds too many elements to read");
  }
  // A presentation without a slide list loads with no slides.
  TDeck empty;
  auto none = Load(empty);
  EXPECT_EQ(none->GetPartCount(), 0);
  EXPECT_EQ(Utf16ToUtf8(none->GetHTML()), "");
}

TEST(PPTXDocument, GroupsAreLoadedOnceAndCutWhenDeep) {
  const std::string inner = Shape(Para("A")) + Shape(Para("B")) + Shape(Para("C"));
  const std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"3\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/>"
      "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"100\" cy=\"100\"/></a:xfrm></p:grpSpPr>";
  TDeck deck;
  deck.Slides = {group + inner + "</p:grpSp>"};
  auto document = Load(deck);
  const auto& slide = *document->Slides[0];
  ASSERT_EQ(slide.Shapes.size(), 3u);               // the tree's own properties and the group
  EXPECT_EQ(slide.Shapes[2]->Children.size(), 5u);  // properties and three shapes
  const std::string html = Utf16ToUtf8(document->GetHTML());
  EXPECT_EQ(Count(html, ">A</span>"), 1u);
  EXPECT_EQ(Count(html, "class=\"groupshape\""), 1u);

  // Nesting far past the cap: the deck converts, and the shapes below the cap are left out.
  std::string nested;
  for (int i = 0; i < 100; ++i) nested += group;
  nested += Shape(Para("Deepest"));
  for (int i = 0; i < 100; ++i) nested += "</p:grpSp>";
  deck.Slides = {nested};
  const std::string deepHtml = Html(deck);
  EXPECT_EQ(Count(deepHtml, "class=\"groupshape\""),
            static_cast<size_t>(TPPTXSlide::kMaxGroupDepth) + 1);
  EXPECT_THAT(deepHtml, Not(HasSubstr("Deepest")));
}

TEST(PPTXDocument, LayoutsMastersAndPlaceholders) {
  const std::string box =
      "<a:xfrm><a:off x=\"952500\" y=\"1905000\"/><a:ext cx=\"952500\" cy=\"952500\"/></a:xfrm>";
  TDeck deck;
  deck.Layout = Part(
      "p:sldLayout",
      Shape(Para("Layout title prompt"), "<p:ph type=\"title\"/>", box) +
          Shape(Para("Layout body prompt"), "<p:ph idx=\"1\"/>", box) +
          DrawnShape(Para("Layout drawn")),
      "", "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></p:bgPr></p:bg>");
  deck.Master =
      Part("p:sldMaster", DrawnShape(Para("Master drawn")) + Shape(Para("Master plain"), ""), "",
           "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></p:bgPr></p:bg>");
  deck.Slides = {
      Shape(Para("Slide title"), "<p:ph type=\"ctrTitle\"/>") +
          Shape(Para("Slide body"), "<p:ph idx=\"1\"/>"),
      Part("p:sld", Shape(Para("Hidden master")), " showMasterSp=\"0\"",
           "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></p:bgPr></p:bg>")};
  auto document = Load(deck);
  EXPECT_EQ(document->Layouts.size(), 1u);  // shared by both slides
  const TPPTXSlide& first = *document->Slides[0];
  ASSERT_EQ(first.Shapes.size(), 4u);
  // ctrTitle finds no ctrTitle and inherits the layout's title; idx 1 finds idx 1.
  ASSERT_NE(first.Shapes[2]->Inherited, nullptr);
  EXPECT_EQ(first.Shapes[2]->InheritedShape()->PhType, u"title");
  ASSERT_NE(first.Shapes[3]->Inherited, nullptr);
  EXPECT_EQ(first.Shapes[3]->InheritedShape()->PhIdx, u"1");

  const std::string one = Utf16ToUtf8(document->Slides[0]->GetHTML());
  // The inherited box: 100px, 200px.
  EXPECT_THAT(one, HasSubstr("left:100px;top:200px;"));
  // Master background, then layout background; user-drawn master and layout shapes show their
  // text, the layout's placeholders do not.
  EXPECT_LT(one.find("background: #0000FF"), one.find("background: #00FF00"));
  EXPECT_THAT(one, HasSubstr("Master drawn"));
  EXPECT_THAT(one, Not(HasSubstr("Master plain")));
  EXPECT_THAT(one, HasSubstr("Layout drawn"));
  EXPECT_THAT(one, Not(HasSubstr("prompt")));
  EXPECT_THAT(one, HasSubstr("Slide title"));

  const std::string two = Utf16ToUtf8(document->Slides[1]->GetHTML());
  EXPECT_THAT(two, Not(HasSubstr("#0000FF")));
  EXPECT_THAT(two, Not(HasSubstr("Master drawn")));
  EXPECT_THAT(two, Not(HasSubstr("Layout drawn")));
  EXPECT_THAT(two, HasSubstr("background: #00FF00"));
  EXPECT_THAT(two, HasSubstr("background: #FF0000"));
  EXPECT_THAT(two, HasSubstr("Hidden master"));
}

TEST(PPTXDocument, MasterListedAgainIsLoadedOnce) {
  TDeck deck;
  deck.Master = Part("p:sldMaster", DrawnShape(Para("Master drawn")));
  deck.Slides = {Shape(Para("Slide"))};
  packagetest::Entries entries = deck.Entries();
  const std::string entry = "<p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/>";
  for (auto& e : entries)
    if (e.first == "ppt/presentation.xml") {
      std::string again;
      for (int i = 0; i < 50; ++i) again += entry;
      e.second = Replace(e.second, entry, entry + again);
    }
  auto document = std::make_unique<TPPTXDocument>();
  document->LoadFromBytes(packagetest::Zip(entries));
  EXPECT_EQ(document->Masters.size(), 1u);
  EXPECT_THAT(Utf16ToUtf8(document->GetHTML()), HasSubstr("Master drawn"));
}

namespace {

// A deck of `slideCount` slides and `masterCount` masters. The first slide and master are the
// usual parts; the other masters are parts the package lacks; the other slides all name one part
// the package lacks or, with `ownLayouts`, are parts of their own, each naming a layout the
// package lacks.
packagetest::Entries ManyPartsDeck(size_t masterCount, size_t slideCount, bool ownLayouts) {
  TDeck deck;
  deck.Slides = {Shape(Para("Slide text"))};
  std::string masterIds, slideIds, rels;
  for (size_t i = 1; i < masterCount; ++i) {
    masterIds += "<p:sldMasterId r:id=\"m" + std::to_string(i) + "\"/>";
    rels += Rel("m" + std::to_string(i), "slideMaster",
                "slideMasters/other" + std::to_string(i) + ".xml");
  }
  for (size_t i = 1; i < slideCount; ++i) {
    const std::string n = std::to_string(i + 1);
    slideIds += "<p:sldId r:id=\"" + (ownLayouts ? "s" + n : std::string("missing")) + "\"/>";
    if (!ownLayouts) continue;
    rels += Rel("s" + n, "slide", "slides/slide" + n + ".xml");
    deck.Extra.push_back(
        {"ppt/slides/slide" + n + ".xml", Part("p:sld", Shape(Para("Slide text")))});
    deck.Extra.push_back({"ppt/slides/_rels/slide" + n + ".xml.rels",
                          Rels(Rel("rId1", "slideLayout", "../slideLayouts/own" + n + ".xml"))});
  }
  rels += Rel("missing", "slide", "slides/missing.xml");
  packagetest::Entries entries = deck.Entries();
  for (auto& [name, text] : entries) {
    if (name == "ppt/presentation.xml") {
      text = Replace(text, "</p:sldMasterIdLst>", masterIds + "</p:sldMasterIdLst>");
      text = Replace(text, "</p:sldIdLst>", slideIds + "</p:sldIdLst>");
    } else if (name == "ppt/_rels/presentation.xml.rels") {
      text = Replace(text, "</Relationships>", rels + "</Relationships>");
    }
  }
  return entries;
}

}  // namespace

TEST(PPTXDocument, DecksPastThePartCapsAreReadInPart) {
  // Tiny or missing parts, or one part listed again and again, cost the XML budgets little: the
  // numbers of slides, masters and layouts loaded are capped, and the output says what was left
  // out.
  const size_t slides = TPPTXDocument::kMaxSlides, masters = TPPTXDocument::kMaxMasters,
               layouts = TPPTXDocument::kMaxLayouts;
  const std::string readInPart = "The presentation was read in part: ";
  struct Case {
    const char* Name;
    size_t Masters, Slides;
    bool OwnLayouts;
    size_t LoadedSlides, LoadedMasters, LoadedLayouts;
    std::string Notice;
  } cases[] = {
      {"at the caps", masters, layouts, true, layouts, masters, layouts, ""},
      {"masters past the cap", masters + 5, 1, false, 1, masters, 1,
       readInPart + "slide masters past the first 1000 were not read"},
      {"layouts past the cap", 1, layouts + 3, true, layouts + 3, 1, layouts,
       readInPart + "3 slide(s) were read without their layout (more than 1000 layouts)"},
      {"slides past the cap", 1, slides + 2, false, slides, 1, 1,
       readInPart + "2 slide(s) past the first 10000 were not read"},
  };
  for (const Case& c : cases) {
    auto document = std::make_unique<TPPTXDocument>();
    document->LoadFromBytes(packagetest::Zip(ManyPartsDeck(c.Masters, c.Slides, c.OwnLayouts)));
    EXPECT_EQ(document->Slides.size(), c.LoadedSlides) << c.Name;
    EXPECT_EQ(document->Masters.size(), c.LoadedMasters) << c.Name;
    EXPECT_EQ(document->Layouts.size(), c.LoadedLayouts) << c.Name;
    EXPECT_EQ(Utf16ToUtf8(document->Notice()), c.Notice) << c.Name;
    const std::string html = Utf16ToUtf8(document->GetHTML());
    EXPECT_EQ(Count(html, "class=\"slide part\""), c.LoadedSlides) << c.Name;
    EXPECT_EQ(Count(html, "Slide text"), c.OwnLayouts ? c.LoadedSlides : 1) << c.Name;
    if (c.Notice.empty()) EXPECT_THAT(html, Not(HasSubstr("readernotice"))) << c.Name;
    else
      EXPECT_THAT(html, HasSubstr("<div class=\"readernotice\">" + c.Notice + "</div>")) << c.Name;
  }
}

TEST(PPTXDocument, PlaceholderLookUpAmongManyShapes) {
  // The layout's tree: its two property elements, many picture placeholders, a group holding a
  // body placeholder, a title and a second body placeholder with the same index.
  constexpr size_t kPictures = 2000;
  std::string tree;
  for (size_t i = 0; i < kPictures; ++i)
    tree += Shape("", "<p:ph type=\"pic\" idx=\"" + std::to_string(i) + "\"/>");
  tree +=
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"3\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
      Shape("", "<p:ph type=\"body\" idx=\"7\"/>") + "</p:grpSp>";
  tree +=
      Shape("", "<p:ph type=\"title\" idx=\"1\"/>") + Shape("", "<p:ph type=\"body\" idx=\"7\"/>");
  TDeck deck;
  deck.Layout = Part("p:sldLayout", tree);
  deck.Slides = {Shape(Para("x"), "<p:ph type=\"body\" idx=\"7\"/>")};
  auto document = Load(deck);
  TPPTXSlide& layout = *document->Layouts.at(0);
  ASSERT_EQ(layout.Shapes.size(), kPictures + 5);
  TPPTXShape* const group = layout.Shapes[kPictures + 2].get();
  ASSERT_EQ(group->Children.size(), 3u);
  TPPTXShape* const grouped = static_cast<TPPTXShape*>(group->Children[2].get());
  TPPTXShape* const title = layout.Shapes[kPictures + 3].get();
  const struct {
    const char16_t *Type, *Idx;
    TPPTXShape* Expected;
  } cases[] = {
      {u"pic", u"42", layout.Shapes[44].get()},
      {u"", u"42", layout.Shapes[44].get()},
      {u"pic", u"", layout.Shapes[2].get()},
      // A group's direct children come right after the group: the first body 7 is the grouped one.
      {u"body", u"7", grouped},
      {u"body", u"", grouped},
      {u"", u"7", layout.Shapes[9].get()},
      // No exact match: the first top-level shape of the type, whatever its index.
      {u"title", u"99", title},
      {u"", u"nope", layout.Shapes[0].get()},
      {u"chart", u"1", nullptr},
      {u"", u"", nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout.FindPlaceholder(c.Type, c.Idx), c.Expected)
        << Utf16ToUtf8(c.Type) << " " << Utf16ToUtf8(c.Idx);
  EXPECT_EQ(document->Slides[0]->Shapes[2]->Inherited, grouped);
}

TEST(PPTXDocument, MasterLookUpsPastManyStrayElements) {
  // A master whose root holds thousands of stray elements before its colour map and text styles,
  // and thousands of shapes it never writes on a slide: every slide shape still finds the map and
  // the styles, and only the drawn shape shows.
  std::string stray, unseen;
  for (int i = 0; i < 5000; ++i) stray += "<p:junk/>";
  for (int i = 0; i < 5000; ++i) unseen += Shape(Para("unseen"));
  TDeck deck;
  deck.Theme = kTheme;
  deck.Master =
      "<p:sldMaster " + kNS + ">" + stray + "<p:cSld><p:spTree>" + unseen +
      DrawnShape(Para("Master drawn")) +
      "</p:spTree></p:cSld><p:clrMap tx1=\"dk2\"/><p:txStyles><p:bodyStyle><a:lvl1pPr><a:defRPr sz=\"1234\"/>"
      "</a:lvl1pPr></p:bodyStyle></p:txStyles></p:sldMaster>";
  std::string shapes;
  for (int i = 0; i < 300; ++i)
    shapes += Shape(
        Para("body", "", "<a:rPr><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:rPr>"),
        "<p:ph type=\"body\"/>");
  deck.Slides = {shapes, shapes};
  const std::string html = Html(deck);
  EXPECT_EQ(Count(html, "#1F497D"), 600u);
  EXPECT_EQ(Count(html, "<div style=\"font-size:12.34pt;\">"), 600u);
  EXPECT_EQ(Count(html, "Master drawn"), 2u);
  EXPECT_THAT(html, Not(HasSubstr("unseen")));
}

TEST(PPTXDocument, ColourResolution) {
  TDeck deck;
  deck.Theme = kTheme;
  deck.Slides = {Title("x")};
  auto document = Load(deck);
  TPPTXSlide& slide = *document->Slides[0];
  struct Case {
    const char* Fill;
    const char* Css;
  } cases[] = {
      {"<a:srgbClr val=\"4F81BD\"/>", "#4F81BD"},
      {"<a:srgbClr val='4F81BD\"&gt;&lt;b&gt;'/>", "#000000"},  // only six hex digits pass
      {"<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>", "#3b618e"},
      // Value 100 x 0.2 + 80 = 100: white stays white.
      {"<a:schemeClr val=\"bg1\"><a:lumMod val=\"20000\"/><a:lumOff val=\"80000\"/></a:schemeClr>",
       "#ffffff"},
      {"<a:schemeClr val=\"tx1\"><a:lumMod val=\"20000\"/><a:lumOff val=\"80000\"/></a:schemeClr>",
       "#cccccc"},
      {"<a:schemeClr val=\"tx2\"/>", "#1F497D"},  // through the master's colour map
      {"<a:prstClr val=\"dkBlue\"/>", "#00008b"},
      {"<a:prstClr val=\"medPurple\"/>", "#9370db"},
      {"<a:prstClr val=\"red&quot; onload=&quot;x\"/>", "#000000"},
      {"<a:sysClr val=\"window\" lastClr=\"FFFFFF\"/>", "#FFFFFF"},
      {"<a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr>", "#ff000080"},
      {"<a:schemeClr val=\"phClr\"/>", "#000000"},
      // Linear light brought to the sRGB curve: half of full is #bcbcbc, not #808080.
      {"<a:scrgbClr r=\"100000\" g=\"0\" b=\"0\"/>", "#ff0000"},
      {"<a:scrgbClr r=\"50000\" g=\"50000\" b=\"50000\"/>", "#bcbcbc"},
      {"<a:scrgbClr r=\"x\" g=\"200000\" b=\"-5\"/>",
       "#00ff00"},  // out of range is clamped, junk is 0
      {"<a:hslClr hue=\"0\" sat=\"100000\" lum=\"50000\"/>", "#ff0000"},
      {"<a:hslClr hue=\"14400000\" sat=\"100000\" lum=\"25000\"/>", "#000080"},
      {"<a:hslClr hue=\"7200000\" sat=\"0\" lum=\"100000\"/>", "#ffffff"},
      {"<a:hslClr hue=\"0\" sat=\"100000\" lum=\"50000\"><a:lumMod val=\"50000\"/></a:hslClr>",
       "#800000"},
      {"", ""},
  };
  for (const Case& c : cases) {
    THtXMLNode fill;
    fill.ParseText(
        Utf8ToUtf16(std::string("<a:solidFill xmlns:a=\"a\">") + c.Fill + "</a:solidFill>"));
    EXPECT_EQ(Utf16ToUtf8(slide.ResolveColor(fill, u"", false, false)), c.Css) << c.Fill;
  }
  // A fill reference to a gradient writes the gradient with the reference's colour for phClr.
  THtXMLNode ref;
  ref.ParseText(u"<a:fillRef idx=\"2\"><a:srgbClr val=\"112233\"/></a:fillRef>");
  EXPECT_EQ(Utf16ToUtf8(slide.ResolveColor(ref, u"", false, false)),
            "linear-gradient(to bottom,#112233 0%,#FFFFFF 100%)");
  EXPECT_THAT(
      Utf16ToUtf8(slide.ResolveColor(ref, u"", false, true)),
      HasSubstr("<linearGradient id=\"1\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0%\" "
                "stop-color=\"#112233\"/>"));
  // Gradient ids count up per document.
  EXPECT_THAT(Utf16ToUtf8(slide.ResolveColor(ref, u"", false, true)), HasSubstr("id=\"2\""));
  THtXMLNode line;
  line.ParseText(u"<a:lnRef idx=\"1\"><a:schemeClr val=\"accent2\"/></a:lnRef>");
  EXPECT_EQ(Utf16ToUtf8(slide.ResolveColor(line, u"", false, false)), "#C0504D");
}

TEST(PPTXDocument, BackgroundReferenceTakesItsOwnColour) {
  TDeck deck;
  deck.Theme = kTheme;
  deck.Slides = {
      Part("p:sld", Title("x"), "",
           "<p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"accent2\"/></p:bgRef></p:bg>")};
  EXPECT_THAT(Html(deck), HasSubstr("height: 100%; background: #C0504D\"></div>"));
  // An index outside the theme's list draws nothing.
  deck.Slides = {
      Part("p:sld", Title("x"), "",
           "<p:bg><p:bgRef idx=\"1009\"><a:schemeClr val=\"accent2\"/></p:bgRef></p:bg>")};
  EXPECT_THAT(Html(deck), Not(HasSubstr("height: 100%; background")));
}

TEST(DrawingMLHelpers, GradientAngleAndCrop) {
  struct Case {
    const char* Xml;
    int32_t Angle;
  } angles[] = {{"<a:lin ang=\"0\"/>", 90},        {"<a:lin ang=\"2700000\"/>", 135},
                {"<a:lin ang=\"5400000\"/>", 180}, {"<a:lin ang=\"10800000\"/>", 270},
                {"<a:lin ang=\"16200000\"/>", 0},  {"", 90},
                {"<a:lin ang=\"x\"/>", 90},        {"<a:lin ang=\"999999999999999\"/>", 196}};
  for (const Case& c : angles) {
    THtXMLNode grad;
    grad.ParseText(
        Utf8ToUtf16(std::string("<a:gradFill xmlns:a=\"a\">") + c.Xml + "</a:gradFill>"));
    EXPECT_EQ(LinearGradientAngle(grad), c.Angle) << c.Xml;
  }
  THtXMLNode crop;
  crop.ParseText(u"<p:blipFill><a:blip/><a:srcRect l=\"25000\"/></p:blipFill>");
  TRectF rect;
  ASSERT_TRUE(GetSrcRect(crop, rect));
  EXPECT_EQ(rect.Left, 25);
  EXPECT_EQ(rect.Top, 0);
  EXPECT_EQ(rect.Right, 0);
  EXPECT_EQ(rect.Bottom, 0);
  THtXMLNode none;
  none.ParseText(u"<p:blipFill><a:blip/></p:blipFill>");
  EXPECT_FALSE(GetSrcRect(none, rect));
}

TEST(PPTXDocument, Pictures) {
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rId5\"><a:alphaModFix amt=\"50000\"/></a:blip></p:blipFill><p:spPr><a:xfrm>"
      "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"952500\" cy=\"952500\"/></a:xfrm></p:spPr></p:pic>";
  TDeck deck;
  deck.Slides = {picture};
  deck.SlideRelsExtra = Rel("rId5", "image", "/ppt/media/a&quot;b.png");
  deck.Extra = {{"ppt/media/a\"b.png", "\x89PNG"}};
  // Pictures off: a raster picture writes nothing.
  EXPECT_THAT(Html(deck), Not(HasSubstr("<img")));
  auto document = std::make_unique<TPPTXDocument>();
  document->Images = true;
  document->ImagePrefix = u"pics/";
  document->LoadFromBytes(packagetest::Zip(deck.Entries()));
  const std::string html = Utf16ToUtf8(document->GetHTML());
  EXPECT_THAT(html, HasSubstr("opacity:0.5;\" loading=\"lazy\" src=\"pics/a&quot;b.png\"/>"));
  EXPECT_THAT(html, HasSubstr("width:100px;height:100px;"));
  EXPECT_EQ(document->ImageData(u"a\"b.png").size(), 4u);
  EXPECT_TRUE(document->ImageData(u"none.png").empty());
}

// A diagram's drawing writes its own shapes inside the slide's frame; the master's drawn shapes
// belong to the slide, which writes them once.
TEST(PPTXDocument, DiagramDrawingWritesOnlyItsOwnShapes) {
  TPPTXDocument document;
  document.LoadFromBytes(ReadFile(QUORLIN_FIXTURES "/pptx/crafted/diagram-over-drawn-master.pptx"));
  const std::string html = Utf16ToUtf8(document.GetHTML());
  EXPECT_EQ(Count(html, "Drawn on the master"), 1u) << html;
  EXPECT_EQ(Count(html, "Diagram step"), 1u);
  EXPECT_EQ(Count(html, "Slide title"), 1u);
  EXPECT_EQ(Count(html, "class=\"slide part\""), 1u);
}

// One metafile shown by pictures of several sizes: each showing is what converting the picture
// for its box gives. Showings past what the deck may repeat are left out, and the deck says so.
TEST(PPTXDocument, MetafileShownByManyPictures) {
  const std::vector<uint8_t> emf = TEMFBuilder(0, 0, 100, 50).Text(5, 5, u"Logo text").Build();
  auto picture = [](int size) {
    const std::string emu = std::to_string(size * 9525);
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
           "<p:blipFill><a:blip r:embed=\"rId5\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" "
           "y=\"0\"/><a:ext cx=\"" +
           emu + "\" cy=\"" + emu + "\"/></a:xfrm></p:spPr></p:pic>";
  };
  TDeck deck;
  deck.Slides = {picture(40) + picture(60), picture(40)};
  deck.SlideRelsExtra = Rel("rId5", "image", "../media/logo.emf");
  deck.Extra = {{"ppt/media/logo.emf", std::string(emf.begin(), emf.end())}};

  auto document = Load(deck);
  const std::string html = Utf16ToUtf8(document->GetHTML());
  for (const int32_t size : {40, 60}) {
    const std::string own = Utf16ToUtf8(
        THtEMFImage::MetafileToSVG(emf, {0, 0, size, size}, u"position: absolute;", true));
    EXPECT_THAT(html, HasSubstr(own)) << size;
  }
  EXPECT_EQ(Count(html, "Logo text"), 3u);
  EXPECT_TRUE(document->Notice().empty());

  auto spent = Load(deck);
  const size_t one =
      THtEMFImage::MetafileToSVG(emf, {0, 0, 60, 60}, u"position: absolute;", true).size();
  spent->RepeatedCharsLeft = static_cast<int64_t>(one);
  EXPECT_EQ(Count(Utf16ToUtf8(spent->GetHTML()), "Logo text"), 2u);
  EXPECT_THAT(Utf16ToUtf8(spent->Notice()), HasSubstr("1 picture(s) shown again were left out"));
}

}  // namespace pptx_reader_test
