// The PowerPoint reader's walk input against its markup parsed, over hand-built presentations:
// each slide's elements, ids and text must be what the parse of its markup holds, whatever the
// shapes' text, bullets, anchors, fills, pictures and embedded objects, and the master shapes a
// slide shows must be left out from the same slide on either way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corpus/ReaderWalks.h"
#include "docconv/base/ReaderMarkup.h"
#include "fuzz/CdfParts.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/Numbers.h"
#include "readers/DocumentReaders.h"
#include "tests/officebin/ppt_builder.h"

namespace ppt_walk_test {

using namespace ppt;

namespace {

// The elements below `parent` with their tags, ids and text; a class only where a walk looks for
// it (slides, notices): the markup's style classes are its look, which the walk input leaves out.
void AppendTree(const THtNode& parent, UString& out) {
  for (const THtNode* node = parent.FirstChild(); node; node = node->NextSibling()) {
    if (node->IsText()) {
      out += u"[" + node->Text() + u"]";
    } else if (node->IsElement()) {
      out += u"<" + node->FTag;
      if (const UString& id = node->GetAttribute(u"id"); !id.empty()) out += u"#" + id;
      const UString& cls = node->GetAttribute(u"class");
      if (cls.starts_with(reader_markup::kSlideClass) || cls == reader_markup::kReaderNoticeClass)
        out += u"." + cls;
      out += u">";
      AppendTree(*node, out);
      out += u"</>";
    }
  }
}

struct TRoads {
  UString Walked, Parsed;
  std::vector<UString> WalkedNotices, ParsedNotices;
  TOfficeArtWalkCounts Counts;  // what the walk input was written as
};

// How the presentation shows its pictures.
enum class TPictures { Off, On, Embedded };

// The presentation read both ways, each part's tree in turn: its walk input, and its markup
// parts parsed (what the body of each holds).
// `sharedChars`, when not 0, is the budget of shared drawings, whatever the file's size.
TRoads ReadBothWays(const Bytes& file, TPictures pictures, int64_t outputChars = 0,
                    size_t sharedChars = 0) {
  TRoads roads;
  auto limit = [&](TPowerPointDocument& doc) {
    doc.Images = pictures != TPictures::Off;
    doc.EmbedImages = pictures == TPictures::Embedded;
    doc.Limits.MaxOutputChars = outputChars;
    if (sharedChars == 0) return;
    doc.SharedDrawingPerByte = 0;
    doc.MinSharedDrawing = sharedChars;
  };
  {
    TPowerPointDocument doc;
    limit(doc);
    TWalkTree tree([&roads](const THtDocument& part) {
      AppendTree(*part.Root(), roads.Walked);
      roads.Walked += u"|";
    });
    doc.ForTextWalk = true;
    doc.WalkInput = &tree;
    doc.LoadFromBytes(file);
    doc.WriteWalkInput(tree);
    roads.WalkedNotices = doc.Notices();
    roads.Counts = doc.WalkCounts();
  }
  TPowerPointDocument doc;
  limit(doc);
  doc.LoadFromBytes(file);
  doc.WriteHTMLParts([&roads](UString&& part) {
    THtDocument document;
    document.Parse(std::move(part));
    if (const THtNode* body = document.FindFirst(u"body")) AppendTree(*body, roads.Parsed);
    roads.Parsed += u"|";
  });
  roads.ParsedNotices = doc.Notices();
  return roads;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Bytes ReadFixture(const std::string& path) {
  return ReadFile(std::string(QUORLIN_FIXTURES) + "/" + path);
}

// A shape of MSOSPT `type` with FSP flags, properties, an anchor (top, left, right, bottom in
// master units; none when empty), client data and a client text box of the given records.
Bytes ShapeOf(uint32_t id, uint16_t type, uint32_t flags, const std::vector<Prop>& props,
              std::vector<uint16_t> anchor, const std::vector<Bytes>& clientData,
              const std::vector<Bytes>& text) {
  std::vector<Bytes> children{Rec(0xF00A, U32s({id, flags}), static_cast<uint16_t>(2 | type << 4))};
  if (!props.empty()) children.push_back(PropertyTable(props));
  if (!anchor.empty()) {
    Bytes a;
    for (uint16_t v : anchor) Put16(a, v);
    children.push_back(Rec(0xF010, a));
  }
  if (!clientData.empty()) children.push_back(Container(0xF011, clientData));
  if (!text.empty()) children.push_back(Container(0xF00D, text));
  return Container(0xF004, children);
}

Bytes StyleAtom(const std::vector<Bytes>& runs) {
  Bytes body;
  for (const Bytes& run : runs) body.insert(body.end(), run.begin(), run.end());
  return Rec(0x0FA1, body);
}
// A paragraph run of `count` characters at `level`: its format mask, then its fields as 16-bit
// values in the format's order (a colour takes two).
Bytes ParagraphRun(uint32_t count, uint16_t level, uint32_t mask,
                   std::initializer_list<uint16_t> fields) {
  Bytes b = U32s({count});
  Put16(b, level);
  Put32(b, mask);
  for (uint16_t f : fields) Put16(b, f);
  return b;
}
// A character run of `count` characters naming font 0.
Bytes CharacterRun(uint32_t count) {
  Bytes b = U32s({count, 0x10000});
  Put16(b, 0);
  return b;
}
Bytes MasterLevels(std::initializer_list<std::pair<uint32_t, uint16_t>> runs) {
  Bytes b;
  for (const auto& [count, level] : runs) {
    Put32(b, count);
    Put16(b, level);
  }
  return Rec(0x0FA2, b);
}

}  // namespace

TEST(PowerPointWalk, SlidesReadAsTheirMarkupParses) {
  InitializeDocumentReaders();
  const Bytes wmf = ReadFixture("metafile/chart-labels.wmf");
  const std::vector<uint16_t> box{288, 576, 1152, 864};
  const std::u16string encoded(
      u"a&b<c>\u00A0d\x01"
      u"e\x1F"
      u"f\xD800g\U0001F600h\0i\x0C"
      u"j",
      19);
  // Bullets: a list item; a character bullet in spans of its font, size and colour; a bullet
  // character the parser reads as another; one that reads as a carriage return; a lone
  // surrogate; the spans of a bullet with no character.
  const Bytes bullets =
      StyleAtom({ParagraphRun(4, 0, 0x1, {0x1}),
                 ParagraphRun(4, 0, 0xFF, {0xF, 0x2022, 0, 80, 0x3412, 0x0056}),
                 ParagraphRun(4, 1, 0x80, {0x80}), ParagraphRun(4, 0, 0x80, {0x0D}),
                 ParagraphRun(4, 0, 0x80, {0xD800}), ParagraphRun(3, 0, 0x4F, {0xE, 50}),
                 CharacterRun(6), CharacterRun(18)});
  // A freeform of three points.
  Bytes vertices;
  for (uint16_t v : {3, 3, 0xFFF0, 0, 0, 100, 0, 50, 100}) Put16(vertices, v);
  struct Case {
    const char* what;
    std::vector<Bytes> shapes;
  } cases[] = {
      {"paragraphs and line breaks", {Shape(2, {Chars(u"First\rSecond\x0Bline\r\rLast\r")})}},
      {"characters the markup encodes", {Shape(2, {Chars(encoded)})}},
      {"texts of blanks",
       {Shape(2, {Chars(u" \t ")}), Shape(3, {Chars(std::u16string(u"\0 \x1E", 3))}),
        Shape(4, {Chars(u" \x0B ")})}},
      {"bullets and list items", {Shape(2, {Chars(u"One\rTwo\rSix\rTen\rOdd\rNil"), bullets})}},
      {"levels of the master's text make list items",
       {Shape(2, {Chars(u"Top\rInner\rTop"), MasterLevels({{4, 0}, {6, 1}, {4, 0}})})}},
      {"text anchored in the middle and at the bottom",
       {ShapeOf(2, 1, 0, {{0x0087, 1}}, box, {}, {Chars(u"Middle")}),
        ShapeOf(3, 1, 0, {{0x0087, 9}}, box, {}, {Chars(u"Bottom")})}},
      {"shapes with nothing to show are left out",
       {ShapeOf(2, 1, 0, {}, box, {}, {}), ShapeOf(3, 1, 0, {{0x0181, 0x0000FF}}, box, {}, {}),
        ShapeOf(4, 1, 0, {{0x0181, 0x0000FF}, {0x01BF, 0x00100000}}, box, {}, {}),
        ShapeOf(5, 1, 0, {{0x01C0, 0x00FF00}}, box, {}, {}), ShapeOf(6, 1, 0, {}, {}, {}, {}),
        Shape(7, {Chars(u"Kept")})}},
      {"a drawn outline", {ShapeOf(2, 12, 0, {{0x01C0, 0x00FF00}}, box, {}, {Chars(u"Star")})}},
      {"background shapes first",
       {Shape(2, {Chars(u"Front")}), ShapeOf(3, 1, 0x400, {}, box, {}, {Chars(u"Back")})}},
      {"a group and its members",
       {Group({ShapeOf(4, 0, 0x201, {}, {}, {}, {}), Shape(5, {Chars(u"Member")}),
               Shape(6, {Chars(u"Other")})})}},
      {"pictures", {ShapeOf(2, 75, 0, {{0x0104, 1}}, box, {}, {}), Shape(3, {Chars(u"Caption")})}},
      {"a picture fill", {ShapeOf(2, 1, 0, {{0x0186, 1}}, box, {}, {Chars(u"Filled")})}},
      {"bitmaps, alone and beside a metafile",
       {ShapeOf(2, 75, 0, {{0x0104, 2}}, box, {}, {}),
        ShapeOf(3, 75, 0, {{0x0104, 2}, {0x0104, 1}}, box, {}, {Chars(u"Both")})}},
      {"a bitmap fill, and a bitmap pattern behind a drawn outline",
       {ShapeOf(2, 1, 0, {{0x0186, 2}}, box, {}, {Chars(u"Filled")}),
        ShapeOf(3, 12, 0, {{0x0180, 1}, {0x0186, 2}}, box, {}, {Chars(u"Star")}),
        ShapeOf(4, 12, 0, {{0x0180, 1}, {0x0186, 2}}, box, {}, {Chars(u"Again")})}},
      {"freeforms, plain and of a bitmap pattern",
       {ShapeOf(2, 0, 0, {{0x0145, 0, vertices}, {0x01C0, 0x00FF00}}, box, {}, {Chars(u"Free")}),
        ShapeOf(3, 0, 0, {{0x0145, 0, vertices}, {0x0180, 1}, {0x0186, 2}}, box, {}, {}),
        ShapeOf(4, 12, 0, {}, box, {}, {Chars(u"After")})}},
      {"an embedded object",
       {ShapeOf(2, 75, 0, {}, box, {Rec(0x0BC1, U32s({7}))}, {Chars(u"Chart")}),
        ShapeOf(3, 75, 0, {}, box, {Rec(0x0BC1, U32s({8}))}, {})}},
  };
  // A bitmap: a PNG's signature is all the reader looks at.
  Bytes png(17, 0);
  png.insert(png.end(), {0x89, 'P', 'N', 'G', 13, 10, 26, 10});
  for (const Case& c : cases) {
    for (const TPictures pictures : {TPictures::Off, TPictures::On, TPictures::Embedded}) {
      SCOPED_TRACE(std::string(c.what) + (pictures == TPictures::Off  ? ", pictures off"
                                          : pictures == TPictures::On ? ", pictures on"
                                                                      : ", pictures embedded"));
      Stream s;
      const uint32_t slide = s.Add(Slide(c.shapes));
      const uint32_t object = s.Add(ObjectStorage(OleStorage(wmf), true));
      const uint32_t doc =
          s.Add(DocumentWith({Container(0x0409, {Rec(0x040A, U32s({1})), OleEmbed(7, 3)}),
                              DrawingGroup({Fbse(3, 0xFFFFFFFF, MetafileBlip(0xF01B, wmf)),
                                            Fbse(6, 0xFFFFFFFF, Rec(0xF01E, png, 0x6E00))})},
                             {SlidePersist(2, 256)}));
      s.Edit(1, {doc, slide, object});
      const TRoads roads = ReadBothWays(File(s.data, CurrentUser(s.lastEdit)), pictures);
      EXPECT_EQ(Utf16ToUtf8(roads.Walked), Utf16ToUtf8(roads.Parsed));
      EXPECT_EQ(roads.WalkedNotices, roads.ParsedNotices);
      // Bullets and shapes, with their pictures or without, are written as they read.
      EXPECT_EQ(roads.Counts.BulletsAsMarkup, 0u);
      EXPECT_EQ(roads.Counts.ShapesAsMarkup, 0u);
    }
  }
}

TEST(PowerPointWalk, MasterShapesLeftOutFromTheSameSlideEitherWay) {
  // A master shape of a long text over many slides: what the slides repeat of it passes the
  // budget of shared drawings part way through, on both roads at the same slide.
  const std::u16string longText(300000, u'm');
  const Bytes master =
      Slide({Shape(10, {Chars(u"Band " + longText)}), ShapeWith(11, 0, {}, true, {Chars(u"Ask")}),
             ShapeOf(12, 1, 0x400, {}, {}, {}, {Chars(u"Backdrop")})},
            0x03F8);
  Stream s;
  const uint32_t masterAt = s.Add(master);
  std::vector<uint32_t> offsets;
  std::vector<Bytes> list;
  constexpr uint32_t kSlides = 20;
  for (uint32_t i = 0; i < kSlides; ++i) {
    offsets.push_back(s.Add(
        Slide({Shape(20, {Chars(u"Slide " + IntToStrU(i))})}, 0x03EE, 0x80000000, i == 3 ? 0 : 1)));
    list.push_back(SlidePersist(3 + i, 256 + i));
  }
  const uint32_t doc = s.Add(Document(list, {SlidePersist(2, 0x80000000)}));
  offsets.insert(offsets.begin(), {doc, masterAt});
  s.Edit(1, offsets);
  const TRoads roads = ReadBothWays(File(s.data, CurrentUser(s.lastEdit)), TPictures::Off);
  EXPECT_EQ(Utf16ToUtf8(roads.Walked), Utf16ToUtf8(roads.Parsed));
  ASSERT_EQ(roads.ParsedNotices.size(), 1u);
  EXPECT_NE(roads.ParsedNotices[0].find(u"master shapes"), UString::npos);
  EXPECT_EQ(roads.WalkedNotices, roads.ParsedNotices);
  // The slides before the budget ran out show the band, the slides after it only their own text.
  EXPECT_NE(roads.Walked.find(u"[Slide 0]"), UString::npos);
  EXPECT_NE(roads.Walked.find(u"[Slide " + IntToStrU(kSlides - 1) + u"]"), UString::npos);
}

TEST(PowerPointWalk, SecondMasterLeftOutFromTheSameSlideEitherWay) {
  // Two masters, each with a band of text. The slides of the first each give their own text a
  // size of its own, so that the markup's style sheet has many classes before the second
  // master's band is first written; the walk has no style classes. Whatever the budget of
  // shared drawings, both roads leave the bands out from the same slide.
  auto sized = [](uint32_t id, const std::u16string& text, uint16_t points) {
    Bytes run = U32s({static_cast<uint32_t>(text.size() + 1), 0x20000});
    Put16(run, points);
    return Shape(
        id, {Chars(text),
             StyleAtom({ParagraphRun(static_cast<uint32_t>(text.size() + 1), 0, 0, {}), run})});
  };
  Stream s;
  const uint32_t first = s.Add(Slide({Shape(10, {Chars(u"First band")})}, 0x03F8));
  const uint32_t second = s.Add(Slide({sized(10, u"Second band", 30)}, 0x03F8));
  std::vector<uint32_t> offsets;
  std::vector<Bytes> list;
  constexpr uint32_t kSlides = 40;
  for (uint32_t i = 0; i < kSlides; ++i) {
    const bool early = i < 16;
    const std::u16string text = u"Slide " + IntToStrU(i);
    offsets.push_back(s.Add(
        Slide({early ? sized(20, text, static_cast<uint16_t>(8 + i)) : Shape(20, {Chars(text)})},
              0x03EE, early ? 0x80000000 : 0x80000001)));
    list.push_back(SlidePersist(4 + i, 256 + i));
  }
  const uint32_t doc =
      s.Add(Document(list, {SlidePersist(2, 0x80000000), SlidePersist(3, 0x80000001)}));
  offsets.insert(offsets.begin(), {doc, first, second});
  s.Edit(1, offsets);
  const Bytes file = File(s.data, CurrentUser(s.lastEdit));
  bool spent = false;
  for (size_t budget = 400; budget <= 12000; budget += 200) {
    SCOPED_TRACE(budget);
    const TRoads roads = ReadBothWays(file, TPictures::Off, 0, budget);
    EXPECT_EQ(Utf16ToUtf8(roads.Walked), Utf16ToUtf8(roads.Parsed));
    EXPECT_EQ(roads.WalkedNotices, roads.ParsedNotices);
    spent = spent || !roads.ParsedNotices.empty();
  }
  EXPECT_TRUE(spent);
}

TEST(PowerPointWalk, OutputBudgetCutsBothRoadsAtASlide) {
  // Slides of a long text each, more than the output budget holds: both roads read the slides
  // before the cut alike, the walk (without markup) at least as many, and both say what happened.
  Stream s;
  std::vector<uint32_t> offsets;
  std::vector<Bytes> list;
  for (uint32_t i = 0; i < 40; ++i) {
    offsets.push_back(s.Add(
        Slide({Shape(2, {Chars(u"Slide " + IntToStrU(i) + u" " + std::u16string(2000, u'w'))})})));
    list.push_back(SlidePersist(2 + i, 256 + i));
  }
  offsets.insert(offsets.begin(), s.Add(Document(list)));
  s.Edit(1, offsets);
  const TRoads roads = ReadBothWays(File(s.data, CurrentUser(s.lastEdit)), TPictures::Off, 40000);
  auto parts = [](const UString& parts) {
    std::vector<UString> out;
    for (size_t at = 0, bar; (bar = parts.find(u'|', at)) != UString::npos; at = bar + 1)
      out.push_back(parts.substr(at, bar - at));
    return out;
  };
  const std::vector<UString> walked = parts(roads.Walked), parsed = parts(roads.Parsed);
  // The slides read whole, then the one cut short, then the notice.
  ASSERT_GE(parsed.size(), 3u);
  ASSERT_GE(walked.size(), parsed.size());
  EXPECT_LT(walked.size(), 41u);
  for (size_t i = 0; i + 2 < parsed.size(); ++i) EXPECT_EQ(walked[i], parsed[i]) << i;
  for (const auto* notices : {&roads.WalkedNotices, &roads.ParsedNotices}) {
    ASSERT_EQ(notices->size(), 1u);
    EXPECT_EQ(notices->front(), reader_markup::kOutputBudgetNotice);
  }
  EXPECT_NE(walked.back().find(reader_markup::kOutputBudgetNotice), UString::npos);
}

TEST(PowerPointWalk, SlidesLetGoAreCreditedToTheMeter) {
  // A long deck read a slide at a time, each slide's lines counted: the slides' shapes and what
  // each slide was written into are let go once it is walked, and credited to the meter that paid
  // for them, so that the meter holds less after the slides than after the load, on either road.
  Stream s;
  std::vector<uint32_t> offsets;
  std::vector<Bytes> list;
  constexpr uint32_t kSlides = 200;
  for (uint32_t i = 0; i < kSlides; ++i) {
    offsets.push_back(s.Add(
        Slide({Shape(2, {Chars(u"Slide " + IntToStrU(i) + u" " + std::u16string(2000, u'w'))})})));
    list.push_back(SlidePersist(2 + i, 256 + i));
  }
  offsets.insert(offsets.begin(), s.Add(Document(list)));
  s.Edit(1, offsets);
  const Bytes file = File(s.data, CurrentUser(s.lastEdit));
  for (const bool walked : {true, false}) {
    SCOPED_TRACE(walked ? "walk input" : "markup parts");
    size_t lines = 0;
    auto keep = [&lines](const THtDocument& part) { lines += WalkSlideOutput(part).size(); };
    TPowerPointDocument doc;
    TWalkTree tree(keep);
    doc.ForTextWalk = walked;
    if (walked) doc.WalkInput = &tree;
    doc.LoadFromBytes(file);
    const int64_t loaded = doc.WorkMeter().HeldBytes();
    if (walked) {
      doc.WriteWalkInput(tree);
    } else {
      doc.WriteHTMLParts([&keep](UString&& part) {
        THtDocument document;
        document.Parse(std::move(part));
        keep(document);
      });
    }
    EXPECT_EQ(lines, 2 * kSlides);
    EXPECT_LT(doc.WorkMeter().HeldBytes(), loaded);
  }
}

TEST(PowerPointWalk, FixturesSeedsAndDecksReadAsTheirMarkupParses) {
  InitializeDocumentReaders();
  // The presentations of the fixtures, the fuzz seeds as the fuzz target makes them files, and
  // the decks of a folder QUORLIN_PPT_DIR names (scripts/fetch-debian-ppt fetches some).
  std::vector<std::pair<std::filesystem::path, Bytes>> files;
  auto add = [&files](const std::filesystem::path& folder, const char* extension, bool cut) {
    if (!std::filesystem::is_directory(folder)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != extension) continue;
      Bytes bytes = ReadFile(entry.path());
      if (cut)
        bytes = FuzzCompoundFile(bytes.data(), bytes.size(),
                                 {u"Current User", u"PowerPoint Document", u"Pictures"});
      files.emplace_back(entry.path(), std::move(bytes));
    }
  };
  add(QUORLIN_FIXTURES, ".ppt", false);
  add(QUORLIN_SOURCE_DIR "/fuzz/seeds/ppt", ".cut", true);
  if (const char* decks = std::getenv("QUORLIN_PPT_DIR")) add(decks, ".ppt", false);
  EXPECT_GE(files.size(), 10u);
  TOfficeArtWalkCounts all;
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path.string());
    TRoads roads;
    try {
      roads = ReadBothWays(bytes, TPictures::Off);
    } catch (const EHtException&) {
      continue;  // a seed of a damaged file fails alike on both roads (the fuzz target checks)
    }
    EXPECT_EQ(Utf16ToUtf8(roads.Walked), Utf16ToUtf8(roads.Parsed));
    EXPECT_EQ(roads.WalkedNotices, roads.ParsedNotices);
    EXPECT_EQ(roads.Counts.BulletsAsMarkup, 0u);
    EXPECT_EQ(roads.Counts.ShapesAsMarkup, 0u);
    all.Bullets += roads.Counts.Bullets;
    all.Shapes += roads.Counts.Shapes;
    all.Objects += roads.Counts.Objects;
  }
  std::printf("%zu presentations: %zu shapes, %zu bullets, %zu embedded objects\n", files.size(),
              all.Shapes, all.Bullets, all.Objects);
}

}  // namespace ppt_walk_test
