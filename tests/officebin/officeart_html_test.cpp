// OfficeArt shapes written as HTML: the box and its transform, fill, line and shadow, preset and
// freeform geometry, pictures, and the text as one element per paragraph.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "docconv/base/OfficeDocument.h"
#include "drawing/pictures/PictureConversion.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "platform/Numbers.h"
#include "platform/UString.h"
#include "tests/TimeAllowance.h"
#include "tests/officebin/ppt_builder.h"
#include "tests/presentation/MetafileBuilder.h"

namespace officeart_html_test {

using namespace ppt;

namespace {

std::unique_ptr<TOfficeArtShape> MakeShape(int32_t type, TOfficeArtRect anchor,
                                           const std::vector<Prop>& props, bool word = false,
                                           const std::u16string& text = {}) {
  auto shape = std::make_unique<TOfficeArtShape>(nullptr, word);
  shape->ShapeId = 5;
  shape->ShapeType = type;
  shape->ClientAnchor = anchor;
  for (const Prop& p : props)
    shape->Properties.push_back({p.id, static_cast<int32_t>(p.value), p.complex});
  shape->Text = text;
  return shape;
}

// An owner of one scheme colour, fonts with awkward names and one EMF picture holding a text.
class Owner : public TOfficeObject {
 public:
  TOfficeArtPicture Emf;
  Owner() {
    Emf.Data = TEMFBuilder().Text(10, 10, u"Fig").Build();
    Emf.Kind = u"EMF";
  }
  UString GetFontName(int32_t index) override { return index == 1 ? u"Bad\"Font><i>" : u"Arial"; }
  uint32_t GetSchemeColor(int32_t value) override {
    return (value >> 24) == 2 ? 0x00332211 : 0x00FFFFFF;
  }
  const TOfficeArtPicture* GetPicture(int32_t index) override {
    return index == 0 ? &Emf : nullptr;
  }
};

// An owner whose pictures are charged to a document.
class DocumentOwner : public Owner {
 public:
  class Document : public THtOfficeDocument {
   public:
    void Load() override {}
  } Doc;
  THtOfficeDocument& GetDocument() override { return Doc; }
};

size_t Count(const UString& html, const char16_t* part) {
  size_t n = 0;
  for (size_t at = html.find(part); at != UString::npos; at = html.find(part, at + 1)) ++n;
  return n;
}

UString Html(TOfficeArtShape& shape, TOfficeObject* owner = nullptr) {
  int32_t counter = 0;
  return shape.AsHTML(owner, counter, u"");
}

bool Has(const UString& html, const char16_t* part) { return html.find(part) != UString::npos; }

}  // namespace

TEST(OfficeArtHTML, BoxFillLineAndShadow) {
  struct Case {
    const char* name;
    int32_t type;
    std::vector<Prop> props;
    bool word;
    std::u16string text;
    std::vector<const char16_t*> present;
    std::vector<const char16_t*> absent;
  } cases[] = {
      {"nothing to show", 1, {}, false, u"", {}, {}},
      {"fill only keeps its box",
       1,
       {{0x0181, 0x0000FF}},
       false,
       u"",
       {u"background: #ff0000;", u" left: 10px; top: 20px; width: 200px; height: 100px;\">"},
       {u"border"}},
      {"fill opacity and a transparent fill colour",
       1,
       {{0x0181, 0x00FF00}, {0x0182, 0x8000}},
       false,
       u"",
       {u"background: #00ff0080;"},
       {}},
      {"turned 90 degrees",
       1,
       {{0x0004, 90u << 16}},
       false,
       u"x",
       {u"left: 60px; top: -30px; height: 200px; width: 100px;", u"transform:  rotate(90deg);"},
       {}},
      {"turned -90 degrees",
       1,
       {{0x0004, static_cast<uint32_t>(-90 * 65536)}},
       false,
       u"x",
       {u"left: 60px; top: -30px; height: 200px; width: 100px;", u"rotate(-90deg)"},
       {}},
      {"flipped", 1, {}, false, u"x", {u"transform:  scale(-1, 1);"}, {u"rotate"}},
      {"rounded rectangle",
       2,
       {},
       false,
       u"x",
       {u"white-space: pre-line; border-radius: 20px;"},
       {u"<svg"}},
      {"ellipse", 3, {}, false, u"x", {u"white-space: pre-line;border-radius: 50%;"}, {u"<svg"}},
      {"Word rectangle without a line colour",
       1,
       {},
       true,
       u"x",
       {u" border: solid black 1px;"},
       {}},
      {"PowerPoint rectangle without a line colour", 1, {}, false, u"x", {}, {u"border"}},
      {"PowerPoint rectangle whose geometry allows a line",
       1,
       {{0x017F, 0x00080008}},
       false,
       u"x",
       {u" border: solid black 1px;"},
       {}},
      {"line colour, width and dashes",
       1,
       {{0x01C0, 0x0000FF}, {0x01CB, 19050}, {0x01CE, 2}},
       false,
       u"",
       {u"border-top: dotted #ff0000 2px;border-left: dotted #ff0000 2px;border-bottom: dotted #ff0000 2px;"
        u"border-right: dotted #ff0000 2px;"},
       {}},
      {"line switched off",
       1,
       {{0x01C0, 0x0000FF}, {0x01FF, 0x00080000}},
       false,
       u"x",
       {},
       {u"border"}},
      {"system colour", 1, {{0x0181, 0x10000005}}, false, u"", {u"background: #ffffff;"}, {}},
      {"colour naming the fill colour itself",
       1,
       {{0x0181, 0x100000F0}},
       false,
       u"",
       {u"background: #000000"},
       {}},
      {"shadow colour alone draws no shadow",
       1,
       {{0x0201, 0x808080}},
       false,
       u"x",
       {},
       {u"box-shadow"}},
      {"shadow with its style",
       1,
       {{0x0201, 0x808080}, {0x023F, 0x00020002}, {0x0205, 38100}},
       false,
       u"x",
       {u"box-shadow: 4px 2px 2px #808080;"},
       {}},
      {"middle anchored text",
       1,
       {{0x0087, 1}},
       false,
       u"x",
       {u"<div style=\"position: absolute; top: 50%; width:100%; transform: translatey(-50%);\">"},
       {}},
      {"no wrap", 1, {{0x0085, 2}}, false, u"x", {u"style=\"white-space: nowrap;"}, {}},
  };
  for (const Case& c : cases) {
    auto shape = MakeShape(c.type, {10, 20, 210, 120}, c.props, c.word, c.text);
    if (std::string(c.name) == "flipped") shape->Flags = 0x40;
    const UString html = Html(*shape);
    if (c.present.empty() && c.absent.empty()) {
      EXPECT_EQ(html, u"") << c.name;
      continue;
    }
    for (const char16_t* part : c.present)
      EXPECT_TRUE(Has(html, part)) << c.name << ": " << Utf16ToUtf8(html);
    for (const char16_t* part : c.absent)
      EXPECT_FALSE(Has(html, part)) << c.name << ": " << Utf16ToUtf8(html);
  }
  auto flipped = MakeShape(1, {0, 0, 10, 10}, {}, false, u"x");
  flipped->Flags = 0x40 | 0x80;
  EXPECT_TRUE(Has(Html(*flipped), u"transform:  scale(-1, -1);"));
}

TEST(OfficeArtHTML, TextParagraphsAndRuns) {
  // Without runs: one element, line breaks for the separators, blanks kept visible.
  struct Plain {
    std::u16string text;
    const char16_t* html;
  } plains[] = {{u" ", u">&nbsp;</div>"},
                {u"a<b\rc", u">a&lt;b<br>c</div>"},
                {u"l1\x0Bl2", u">l1<br>l2</div>"}};
  for (const Plain& p : plains) {
    auto shape = MakeShape(1, {0, 0, 100, 50}, {}, false, p.text);
    EXPECT_TRUE(Has(Html(*shape), p.html)) << Utf16ToUtf8(Html(*shape));
  }

  // Three paragraphs in two paragraph runs (the second holding two lines), a bulleted first
  // paragraph, character runs splitting the second line, a font name that must not break out.
  Owner owner;
  auto shape = MakeShape(1, {0, 0, 300, 200}, {}, false, u"Bullet\rOne\rTwo and more");
  TCSSStyleSet centred;
  centred.SetValue(u"text-align", u"center");
  shape->AddParagraphRun(1, 7, {}, u"&#8226;", 0);
  shape->AddParagraphRun(8, 18, centred, u"", 0);
  TCSSStyleSet bold;
  bold.SetValue(u"font-weight", u"bold");
  bold.SetValue(u"font-size", u"20pt");
  shape->AddCharacterRun(1, 14, &bold, 0, -1);
  shape->AddCharacterRun(15, 12, nullptr, 0x02000000, 1);
  int32_t counter = 0;
  const UString html = shape->AsHTML(&owner, counter, u"position: absolute;");
  EXPECT_TRUE(
      Has(html,
          u"<div style=\"font-size:20pt;position:relative;margin-left: 10px;margin-right: 10px;\">"
          u"<span style=\"font-size:20pt;font-weight:bold;\">&#8226;Bullet<br></span></div>"))
      << Utf16ToUtf8(html);
  EXPECT_TRUE(Has(
      html,
      u"<div style=\"font-size:20pt;text-align:center;position:relative;margin-left: 10px;"
      u"margin-right: 10px;\"><span style=\"font-size:20pt;font-weight:bold;\">One<br></span></div>"))
      << Utf16ToUtf8(html);
  EXPECT_TRUE(Has(
      html,
      u"<span style=\"font-size:20pt;font-weight:bold;\">Two</span><span style=\"color: #112233;"
      u"font-family: 'Bad&quot;Font&gt;&lt;i&gt;';\"> and more</span></div></div>"))
      << Utf16ToUtf8(html);
  EXPECT_FALSE(Has(html, u"<i>"));
  EXPECT_FALSE(Has(html, u"<ul>"));

  // List items: a bare "li" prefix, or a master level above 0.
  auto items = MakeShape(1, {0, 0, 300, 200}, {}, false, u"A\rB");
  items->AddParagraphRun(1, 2, {}, u"li", 0);
  items->AddParagraphRun(3, 2, {}, u"", 0);
  items->MasterTextRuns.push_back({1, 0});
  items->MasterTextRuns.push_back({3, 1});
  const UString list = Html(*items);
  EXPECT_TRUE(
      Has(list,
          u"<ul><li style=\"position:relative;margin-left: 10px;margin-right: 10px;\">A<br></li>"
          u"<li style=\"position:relative;margin-left: 10px;margin-right: 10px;\">B</li></ul>"))
      << Utf16ToUtf8(list);
}

// A paragraph is a list item when the first master text run covering its start (from the run's
// start to its start plus its count) has a level above 0. Damaged counts step back or far ahead.
TEST(OfficeArtHTML, MasterTextLevelsOfDamagedAndManyRuns) {
  // Six paragraphs of one character each; the tags they get, in order ("l" for li, "d" for div).
  auto tags = [](const std::vector<TMasterTextRun>& runs) {
    auto shape = MakeShape(1, {0, 0, 300, 200}, {}, false, u"abcdef");
    for (int32_t p = 1; p <= 6; ++p) shape->AddParagraphRun(p, 1, {}, u"", 0);
    shape->MasterTextRuns = runs;
    const UString html = Html(*shape);
    std::string out;
    for (size_t at = html.find(u" style=\"position:relative;"); at != UString::npos;
         at = html.find(u" style=\"position:relative;", at + 1))
      out += html.compare(at - 3, 3, u"<li") == 0 ? 'l' : 'd';
    return out;
  };
  struct Case {
    const char* name;
    std::vector<TMasterTextRun> runs;
    const char* tags;
  } cases[] = {
      {"a run's last position is the next run's first, and stays with the first",
       {{2, 1}, {3, 0}, {1, 1}},
       "lllddd"},
      {"a negative count steps back; positions already held keep their run",
       {{3, 0}, {-2, 1}, {3, 1}},
       "ddddld"},
      {"a run from before the text", {{-10, 1}, {12, 1}}, "lllddd"},
      {"runs of no characters hold their one position", {{0, 0}, {0, 1}, {0, 1}, {2, 1}}, "dllddd"},
      {"counts at the ends of their range", {{INT32_MIN, 1}, {INT32_MAX, 1}}, "dddddd"},
      {"no runs", {}, "dddddd"},
  };
  for (const Case& c : cases) EXPECT_EQ(tags(c.runs), c.tags) << c.name;

  // Many paragraphs over far more runs of no characters: each paragraph's level is found without
  // a walk of all the runs before it.
  constexpr int32_t kParagraphs = 20'000;
  auto many = MakeShape(1, {0, 0, 300, 200}, {}, false, std::u16string(kParagraphs, u'x'));
  for (int32_t p = 1; p <= kParagraphs; ++p) many->AddParagraphRun(p, 1, {}, u"", 0);
  many->MasterTextRuns.assign(1'000'000, TMasterTextRun{0, 0});
  many->MasterTextRuns.push_back({kParagraphs, 1});
  const auto start = std::chrono::steady_clock::now();
  const UString html = Html(*many);
  EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(3));
  EXPECT_EQ(Count(html, u"<li "), static_cast<size_t>(kParagraphs - 1));
}

TEST(OfficeArtHTML, GeometryPicturesAndChildren) {
  // A triangle: its SVG comes before the div, whose box is the preset's text rectangle. With
  // pictures off (no owner) the outline is not drawn and the text stays.
  Owner drawing;
  auto triangle = MakeShape(5, {100, 100, 300, 200}, {{0x0181, 0x0000FF}}, false, u"Tri");
  const UString undrawn = Html(*triangle);
  EXPECT_FALSE(Has(undrawn, u"<svg")) << Utf16ToUtf8(undrawn);
  EXPECT_TRUE(Has(undrawn, u">Tri</div>")) << Utf16ToUtf8(undrawn);
  const UString html = Html(*triangle, &drawing);
  ASSERT_EQ(html.rfind(u"<svg", 0), 0u) << Utf16ToUtf8(html);
  EXPECT_LT(html.find(u"</svg>"), html.find(u"<div shape-id"));
  EXPECT_TRUE(Has(html, u"left: 150px; top: 150px; width: 100px; height: 50px;"))
      << Utf16ToUtf8(html);
  EXPECT_FALSE(Has(html, u"background:"));
  EXPECT_TRUE(Has(html, u"Tri"));

  // A freeform of 16-bit points (cbElem 4) and a segment of 300 lines: every point is drawn.
  Bytes vertices = {3, 0, 3, 0, 4, 0};
  for (uint16_t v : {0, 0, 100, 0, 100, 50}) Put16(vertices, v);
  Bytes segments = {2, 0, 2, 0, 2, 0};
  Put16(segments, 0x4000);
  Put16(segments, 300);
  auto freeform =
      MakeShape(1, {0, 0, 200, 100},
                {{0x0145, 0, vertices}, {0x0146, 0, segments}, {0x0142, 100}, {0x0143, 50}});
  EXPECT_FALSE(Has(Html(*freeform), u"<svg"));
  const UString path = Html(*freeform, &drawing);
  EXPECT_TRUE(
      Has(path, u"<path stroke=\"none\"  fill=\"none\" d=\"M 0 0 L 200 0 L 200 100 \"/></svg>"))
      << Utf16ToUtf8(path);

  // An EMF picture becomes SVG holding its text, with pictures off.
  Owner owner;
  auto picture = MakeShape(75, {0, 0, 100, 100}, {{0x0104, 1}, {0x0104, 9}});
  int32_t counter = 0;
  const UString svg = picture->AsHTML(&owner, counter, u"");
  EXPECT_TRUE(Has(svg, u"<svg")) << Utf16ToUtf8(svg);
  EXPECT_TRUE(Has(svg, u"Fig")) << Utf16ToUtf8(svg);
  // A shape naming one picture by several properties shows it once, charged once; a picture
  // shown by shape after shape is shown only while the document's budget lasts.
  DocumentOwner charged;
  const auto size = static_cast<int64_t>(charged.Emf.Data.size());
  charged.Doc.PictureBytesLeft = size * 3 / 2;
  auto thrice = MakeShape(75, {0, 0, 100, 100}, {{0x0104, 1}, {0x0104, 1}, {0x0104, 1}});
  const UString once = thrice->AsHTML(&charged, counter, u"");
  EXPECT_EQ(Count(once, u"Fig"), 1u) << Utf16ToUtf8(once);
  EXPECT_EQ(charged.Doc.PictureBytesLeft, size * 3 / 2 - size);
  const UString none = thrice->AsHTML(&charged, counter, u"");
  EXPECT_EQ(Count(none, u"Fig"), 0u) << Utf16ToUtf8(none);
  EXPECT_EQ(charged.Doc.PictureBytesLeft, 0);

  // A group writes its children inside itself.
  auto group = MakeShape(1, {0, 0, 100, 100}, {});
  group->Flags = 1;
  group->GroupRect = {0, 0, 1000, 1000};
  group->Children = std::make_unique<TOfficeArtShapes>();
  auto child = MakeShape(1, {}, {}, false, u"child");
  child->ShapeId = 6;
  child->ChildAnchor = {500, 0, 1000, 500};
  child->Parent = group.get();
  group->Children->push_back(std::move(child));
  const UString tree = Html(*group);
  EXPECT_TRUE(Has(tree, u"<div shape-id=\"5\" isgroup=\"true\" style=")) << Utf16ToUtf8(tree);
  EXPECT_TRUE(Has(
      tree,
      u"<div shape-id=\"6\" style=\"white-space: pre-line;position: absolute; left: 50px; top: 0px; "
      u"width: 50px; height: 50px;\">"))
      << Utf16ToUtf8(tree);
  // Group coordinates at the ends of their range still place the member.
  group->GroupRect = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_TRUE(Has(Html(*group), u">child</div>"));
}

TEST(OfficeArtHTML, PictureShownByManyShapesIsConvertedOncePerDrawing) {
  DocumentOwner owner;
  int32_t counter = 0;
  // A thousand shapes of two widths show one picture, as a picture, as a fill, and with a
  // transparent colour: one conversion for each way it is drawn, and every shape shows it.
  UString html;
  for (int i = 0; i < 1000; ++i) {
    const int32_t width = i % 2 == 0 ? 100 : 200;
    for (const std::vector<Prop>& props :
         {std::vector<Prop>{{0x0104, 1}}, std::vector<Prop>{{0x0186, 1}},
          std::vector<Prop>{{0x0104, 1}, {0x0107, 0xFFFFFF}}})
      html += MakeShape(75, {0, 0, width, 100}, props)->AsHTML(&owner, counter, u"");
  }
  EXPECT_EQ(owner.Doc.MetafileSVGs.Count(), 6u);
  EXPECT_EQ(Count(html, u">Fig</text>"), 3000u);
  EXPECT_EQ(Count(html, u" width=\"200\""), 1500u);
  // Without a document to keep them, each shape converts its own.
  Owner alone;
  UString own;
  for (int i = 0; i < 3; ++i)
    own += MakeShape(75, {0, 0, 100, 100}, {{0x0104, 1}})->AsHTML(&alone, counter, u"");
  EXPECT_EQ(Count(own, u">Fig</text>"), 3u);
}

TEST(OfficeArtHTML, PropertyValuesAtTheEndsOfTheirRange) {
  Owner owner;
  // Picture references count from 1; the lowest value names no picture, as 0 does.
  const std::pair<std::vector<Prop>, bool> pictures[] = {
      {{{0x0104, 1}}, true}, {{{0x0104, 0x80000000}}, false}, {{{0x0104, 0}}, false},
      {{{0x0186, 1}}, true}, {{{0x0186, 0x80000000}}, false},
  };
  for (const auto& [props, shown] : pictures) {
    const UString html = Html(*MakeShape(75, {0, 0, 100, 100}, props), &owner);
    EXPECT_EQ(Has(html, u">Fig</text>"), shown)
        << props[0].id << " " << props[0].value << Utf16ToUtf8(html);
  }

  // An inscribed text rectangle far outside the anchor: the insets stay at the ends of their
  // range once the text margins are added.
  Bytes inscribe = {1, 0, 1, 0, 16, 0};
  for (uint32_t v : {0x7FFFFFFFu, 0u, 0x80000000u, 100u}) Put32(inscribe, v);
  const UString text = Html(*MakeShape(1, {0, 0, 100, 100}, {{0x0157, 0, inscribe}}, false, u"x"));
  EXPECT_TRUE(Has(text, u"margin-left: 2147483647px;margin-right: 2147483647px;"))
      << Utf16ToUtf8(text);
}

TEST(OfficeArtHTML, PresetNames) {
  const std::pair<int32_t, const char16_t*> cases[] = {{0, u""},
                                                       {1, u""},
                                                       {5, u"triangle"},
                                                       {13, u"rightArrow"},
                                                       {14, u""},
                                                       {32, u"straightConnector1"},
                                                       {120, u"ellipse"},
                                                       {136, u""},
                                                       {176, u"flowChartAlternateProcess"},
                                                       {200, u"actionButtonMovie"},
                                                       {201, u""},
                                                       {-1, u""}};
  for (const auto& [type, name] : cases) EXPECT_EQ(PresetShapeName(type), name) << type;
}

}  // namespace officeart_html_test
