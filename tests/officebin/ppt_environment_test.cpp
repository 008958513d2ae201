// What a PowerPoint presentation keeps beside its slides, over hand-built presentations: the font
// collection that names fonts, the colour schemes of slides and masters, and embedded OLE objects
// drawn from their presentation pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

#include "officebin/ppt/PowerPointDocument.h"
#include "platform/Exceptions.h"
#include "readers/DocumentReaders.h"
#include "tests/officebin/ppt_builder.h"

namespace ppt_environment_test {

using namespace ppt;
using namespace ppt_records;

namespace {

Bytes FontEntity(const std::u16string& name) {
  Bytes b;
  for (size_t i = 0; i < 32; ++i) Put16(b, i < name.size() ? name[i] : 0);
  b.insert(b.end(), {0, 0, 4, 0x22});
  return Rec(0x0FB7, b);
}

Bytes Environment(const std::vector<Bytes>& fonts) {
  return Container(0x03F2, {Container(0x07D5, fonts)});
}

Bytes Scheme(uint32_t first, uint16_t instance = 1) {
  Bytes b;
  for (uint32_t i = 0; i < 8; ++i) Put32(b, first + i);
  return Rec(0x07F0, b, static_cast<uint16_t>(instance << 4));
}

std::unique_ptr<TPowerPointDocument> Load(const Stream& s) {
  auto doc = std::make_unique<TPowerPointDocument>();
  doc->SetTextOnly(true);
  doc->LoadFromBytes(File(s.data, CurrentUser(s.lastEdit)));
  return doc;
}

Bytes ReadFixture(const std::string& path) {
  std::ifstream in(std::string(QUORLIN_FIXTURES) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(PowerPointEnvironment, FontCollectionNamesFonts) {
  Stream s;
  const uint32_t slide = s.Add(Slide({Shape(2, {Chars(u"Hello")})}));
  const uint32_t doc =
      s.Add(DocumentWith({Environment({FontEntity(u"Times New Roman"), Rec(0x0FB8, Bytes(12, 0)),
                                       FontEntity(u"A font name of exactly thirty-two")})},
                         {SlidePersist(2, 256)}));
  s.Edit(1, {doc, slide});
  const auto d = Load(s);
  struct Case {
    int32_t index;
    std::u16string name;
  } cases[] = {
      {0, u"Times New Roman"},
      {1, u"A font name of exactly thirty-tw"},  // 32 characters, no terminator
      {2, u"Arial"},
      {-1, u"Arial"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d->GetFontName(c.index), c.name) << c.index;
    EXPECT_EQ(d->Slides[0]->GetFontName(c.index), c.name) << c.index;
  }

  Stream bad;
  const uint32_t badSlide = bad.Add(Slide({}));
  const uint32_t badDoc = bad.Add(
      DocumentWith({Environment({FontEntity(u"Arial"), TextHeader(0)})}, {SlidePersist(2, 256)}));
  bad.Edit(1, {badDoc, badSlide});
  try {
    Load(bad);
    FAIL() << "a stray record in the font collection loaded";
  } catch (const EHtOfficeException& e) {
    EXPECT_NE(std::string(e.what()).find("font collection"), std::string::npos) << e.what();
  }
}

TEST(PowerPointEnvironment, SchemeColorsFromTheSlideOrUpItsMasters) {
  Stream s;
  // Master 1 keeps schemes offered for choice (instance 6) besides its own; master 2 has none
  // and follows master 1; masters 3 and 4 name each other and have none.
  const uint32_t m1 = s.Add(SlideWith(0x03F8, 0, {Scheme(0x00AA0000, 6), Scheme(0x00112230)}));
  const uint32_t m2 = s.Add(SlideWith(0x03F8, 0x80000001, {}));
  const uint32_t m3 = s.Add(SlideWith(0x03F8, 0x80000004, {}));
  const uint32_t m4 = s.Add(SlideWith(0x03F8, 0x80000003, {}));
  const uint32_t own = s.Add(SlideWith(0x03EE, 0x80000001, {Scheme(0x00445560)}));
  const uint32_t viaMaster = s.Add(SlideWith(0x03EE, 0x80000002, {}));
  const uint32_t looped = s.Add(SlideWith(0x03EE, 0x80000003, {}));
  const uint32_t doc =
      s.Add(DocumentWith({}, {SlidePersist(6, 256), SlidePersist(7, 257), SlidePersist(8, 258)},
                         {SlidePersist(2, 0x80000001), SlidePersist(3, 0x80000002),
                          SlidePersist(4, 0x80000003), SlidePersist(5, 0x80000004)}));
  s.Edit(1, {doc, m1, m2, m3, m4, own, viaMaster, looped});
  const auto d = Load(s);
  ASSERT_EQ(d->Slides.size(), 3u);
  struct Case {
    size_t slide;
    uint32_t value;
    uint32_t color;
  } cases[] = {
      {0, 0x03000000, 0xFF445563},  // scheme colour 3 of the slide, alpha 0xFF
      {0, 0xFFFFFFFF, 0xFF445560},  // "no colour" counts as scheme colour 0
      {0, 0xFE123456, 0xFE123456},  // a plain colour
      {0, 0x08000002, 0x08000002},  // past the scheme
      {1, 0x07000000,
       0xFF112237},  // from master 1 through master 2, not a scheme offered for choice
      {2, 0x01000000, 0x01000000},  // masters naming each other: no scheme, no hang
  };
  for (const Case& c : cases)
    EXPECT_EQ(d->Slides[c.slide]->GetSchemeColor(static_cast<int32_t>(c.value)), c.color)
        << c.slide << " " << std::hex << c.value;

  // A chain of masters, each naming the next, is cut: the scheme of the last is not reached.
  Stream chain;
  std::vector<uint32_t> offsets{0};
  std::vector<Bytes> masterList;
  const uint32_t count = 20;
  for (uint32_t i = 1; i <= count; ++i) {
    offsets.push_back(chain.Add(
        SlideWith(0x03F8, i < count ? 0x80000000 + i + 1 : 0,
                  i == count ? std::vector<Bytes>{Scheme(0x00112230)} : std::vector<Bytes>{})));
    masterList.push_back(SlidePersist(1 + i, 0x80000000 + i));
  }
  offsets.push_back(chain.Add(SlideWith(0x03EE, 0x80000001, {})));
  offsets[0] = chain.Add(DocumentWith({}, {SlidePersist(count + 2, 256)}, masterList));
  chain.Edit(1, offsets);
  const auto deep = Load(chain);
  EXPECT_EQ(deep->Masters[count - 1]->GetSchemeColor(0x03000000), 0xFF112233u);
  EXPECT_EQ(deep->Slides[0]->GetSchemeColor(0x03000000), 0x03000000u);

  // Two masters share an id and the first names it: that one follows the second, not itself.
  Stream twins;
  const uint32_t t1 = twins.Add(SlideWith(0x03F8, 0x80000001, {}));
  const uint32_t t2 = twins.Add(SlideWith(0x03F8, 0, {Scheme(0x00112230)}));
  const uint32_t onTwins = twins.Add(SlideWith(0x03EE, 0x80000001, {}));
  const uint32_t twinDoc = twins.Add(DocumentWith(
      {}, {SlidePersist(4, 256)}, {SlidePersist(2, 0x80000001), SlidePersist(3, 0x80000001)}));
  twins.Edit(1, {twinDoc, t1, t2, onTwins});
  const auto twin = Load(twins);
  ASSERT_EQ(twin->Masters.size(), 2u);
  ASSERT_EQ(twin->Slides.size(), 1u);
  EXPECT_EQ(twin->Masters[0]->Master, twin->Masters[1].get());
  EXPECT_EQ(twin->Masters[1]->Master, nullptr);
  EXPECT_EQ(twin->Slides[0]->Master, twin->Masters[0].get());
  EXPECT_EQ(twin->Slides[0]->GetSchemeColor(0x03000000), 0xFF112233u);
}

TEST(PowerPointEnvironment, EmbeddedObjectsDrawTheirPresentationPicture) {
  InitializeDocumentReaders();
  const Bytes wmf = ReadFixture("metafile/chart-labels.wmf");
  const Bytes storage = OleStorage(wmf);
  Bytes bomb = U32s({0xFFFFFFFF});  // inflates past what an object may grow to
  const Bytes zeros = DeflatedZeros(size_t{65} << 20);
  bomb.insert(bomb.end(), zeros.begin(), zeros.end());
  // An object whose own data follows its picture, as a saved object's does; a compressed object
  // is inflated only as far as its picture.
  const Bytes withData = OleStorage(wmf, Incompressible(64 << 10, 1));
  // `storage` compressed, declaring `declared` bytes, its deflate data cut to `keep` bytes.
  auto packed = [](const Bytes& storage, uint32_t declared, size_t keep) {
    Bytes body = U32s({declared});
    const Bytes data = Deflate(storage);
    body.insert(body.end(), data.begin(), data.begin() + std::min(keep, data.size()));
    return Rec(0x1011, body, 0x0010);
  };
  const auto withDataSize = static_cast<uint32_t>(withData.size());
  const auto storageSize = static_cast<uint32_t>(storage.size());
  struct Case {
    const char* what;
    Bytes object;
    int32_t askFor;
    bool drawn;
  } cases[] = {
      {"compressed", ObjectStorage(storage, true), 7, true},
      {"stored as it stands", ObjectStorage(storage, false), 7, true},
      {"size declared larger than the data", ObjectStorage(storage, true, 0xFFFFFFFF), 7, true},
      {"another object's id", ObjectStorage(storage, true), 8, false},
      {"not a compound file", ObjectStorage(Bytes(600, 0x41), true), 7, false},
      {"damaged deflate data", Rec(0x1011, U32s({4096, 0x12345678, 0x9ABCDEF0}), 0x0010), 7, false},
      {"deflate data cut short after the picture",
       packed(withData, withDataSize, Deflate(withData).size() - 4096), 7, true},
      {"deflate data cut short within the picture",
       packed(storage, storageSize, Deflate(storage).size() / 2), 7, false},
      {"size declared short of the object's own data",
       packed(withData, withDataSize - 4096, SIZE_MAX), 7, true},
      {"size declared short of the picture", packed(withData, storageSize / 2, SIZE_MAX), 7, false},
      {"inflating past the cap", Rec(0x1011, bomb, 0x0010), 7, false},
      {"not a storage record", Rec(0x0FA0, Bytes(8, 0)), 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    const uint32_t slide = s.Add(Slide({Shape(2, {Chars(u"Chart")})}));
    const uint32_t object = s.Add(c.object);
    const uint32_t doc = s.Add(DocumentWith(
        {Container(0x0409, {Rec(0x040A, U32s({1})), OleEmbed(7, 3)})}, {SlidePersist(2, 256)}));
    s.Edit(1, {doc, slide, object});
    const auto d = Load(s);
    const UString svg = d->Slides[0]->GetOLEObjectHTML(c.askFor, 100, 100);
    if (c.drawn) {
      EXPECT_EQ(svg.rfind(u"<svg", 0), 0u) << Utf16ToUtf8(svg.substr(0, 200));
      EXPECT_NE(svg.find(u"luminance"), UString::npos);
    } else {
      EXPECT_EQ(svg, u"");
    }
  }
}

namespace {

// A paragraph format: the mask, then the fields it names (as 16-bit values, in the format's order).
Bytes PF(uint32_t mask, std::initializer_list<uint16_t> fields) {
  Bytes b = U32s({mask});
  for (uint16_t f : fields) Put16(b, f);
  return b;
}
// A character format: the mask, then the style flags, font, size (16 bits) and colour (32 bits)
// the mask names.
Bytes CF(uint32_t mask, uint16_t flags, uint16_t font, uint16_t size, uint32_t color) {
  Bytes b = U32s({mask});
  if (mask & 0x3EB7) Put16(b, flags);
  if (mask & 0x10000) Put16(b, font);
  if (mask & 0x20000) Put16(b, size);
  if (mask & 0x40000) Put32(b, color);
  return b;
}
// A text master style atom of text type `type`: its levels, each a paragraph and a character
// format (types from 5 on number their levels).
Bytes MasterStyle(uint16_t type, const std::vector<std::pair<Bytes, Bytes>>& levels) {
  Bytes b;
  Put16(b, static_cast<uint16_t>(levels.size()));
  for (size_t i = 0; i < levels.size(); ++i) {
    if (type >= 5) Put16(b, static_cast<uint16_t>(i));
    b.insert(b.end(), levels[i].first.begin(), levels[i].first.end());
    b.insert(b.end(), levels[i].second.begin(), levels[i].second.end());
  }
  return Rec(0x0FA3, b, static_cast<uint16_t>(type << 4));
}

std::string StyleOf(const TStyleTypeLevelArray& levels, size_t type, size_t level) {
  if (type >= levels.size() || level >= levels[type].size()) return "(none)";
  return Utf16ToUtf8(levels[type][level].Style.AsString());
}

}  // namespace

TEST(PowerPointEnvironment, TextMasterStyleLevels) {
  const Bytes margins =
      PF(0x800 | 0x100 | 0x400, {1, 576, 1152});  // centred, margin 1 in, indent 2 in
  struct Case {
    const char* what;
    Bytes atom;
    size_t type, level;
    std::string paragraph, character;
    int32_t color, font;
  } cases[] = {
      {"first line indented from the margin",
       MasterStyle(0, {{margins, CF(0x70000, 0, 2, 44, 0x01000000)}}), 0, 0,
       "margin-left:96px;text-align:center;text-indent:96px;", "font-size:44pt;", 0x01000000, 2},
      {"hanging indent dropped", MasterStyle(1, {{PF(0x500, {1152, 576}), CF(0, 0, 0, 0, 0)}}), 1,
       0, "margin-left:192px;", "", 0, -1},
      {"a level without colour takes the one read before",
       MasterStyle(
           1, {{PF(0, {}), CF(0x40000, 0, 0, 0, 0x02000000)}, {PF(0, {}), CF(0x1, 1, 0, 0, 0)}}),
       1, 1, "", "font-weight:bold;", 0x02000000, -1},
      {"numbered levels of a centred type",
       MasterStyle(5, {{PF(0, {}), CF(0, 0, 0, 0, 0)}, {PF(0x800, {2}), CF(0x2, 2, 0, 0, 0)}}), 5,
       1, "text-align:right;", "font-style:italic;", 0, -1},
      {"levels past the fifth passed over",
       MasterStyle(1, std::vector<std::pair<Bytes, Bytes>>(7, {PF(0, {}), CF(0, 0, 0, 0, 0)})), 1,
       5, "(none)", "(none)", 0, -1},
      {"text types past the last passed over",
       MasterStyle(9, {{PF(0x800, {1}), CF(0, 0, 0, 0, 0)}}), 9, 0, "(none)", "(none)", 0, -1},
      {"a format cut short", Rec(0x0FA3, Bytes{1, 0, 0x00, 0x08}, 0x0000), 0, 0, "text-align:left;",
       "", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRecord r;
    ASSERT_TRUE(ReadRecord(c.atom, 0, c.atom.size(), r));
    TStyleTypeLevelArray paragraphs, characters;
    ReadPPTTextMasterStyle(c.atom, r, nullptr, paragraphs, characters);
    EXPECT_EQ(StyleOf(paragraphs, c.type, c.level), c.paragraph);
    EXPECT_EQ(StyleOf(characters, c.type, c.level), c.character);
    if (c.type < characters.size() && c.level < characters[c.type].size()) {
      EXPECT_EQ(characters[c.type][c.level].Color, c.color);
      EXPECT_EQ(characters[c.type][c.level].FontIndex, c.font);
    }
  }
}

// The document's styles are where every slide starts; a master's own style atoms overlay them for
// that master only; the centred, half and quarter types are completed from title and body.
TEST(PowerPointEnvironment, StylesOfDocumentMastersAndSlides) {
  Stream s;
  const uint32_t master =
      s.Add(SlideWith(0x03F8, 0, {MasterStyle(0, {{PF(0x800, {2}), CF(0x1, 1, 0, 0, 0)}})}));
  const uint32_t slide = s.Add(SlideWith(0x03EE, 0x80000001, {}));
  const uint32_t doc = s.Add(DocumentWith(
      {Container(0x03F2, {Container(0x07D5, {FontEntity(u"Arial")}),
                          MasterStyle(0, {{PF(0x800, {1}), CF(0x20000, 0, 0, 44, 0)}}),
                          MasterStyle(1, {{PF(0x100, {576}), CF(0x40000, 0, 0, 0, 0x05000000)}}),
                          MasterStyle(5, {{PF(0x800, {1}), CF(0, 0, 0, 0, 0)}}),
                          Rec(0x0FA4, CF(0x20000, 0, 0, 18, 0))})},
      {SlidePersist(3, 256), TextHeader(0), Chars(u"Plain\r"), TextHeader(6), Chars(u"One\rTwo"),
       Rec(0x0FA1,
           [] {
             Bytes b = U32s({4});  // paragraph run "One\r"
             Put16(b, 0);
             const Bytes f = PF(0x800, {2});
             b.insert(b.end(), f.begin(), f.end());
             const Bytes rest = U32s({4, 0});  // "Two" and one past it, no format
             b.insert(b.end(), rest.begin(), rest.begin() + 4);
             Put16(b, 0);
             b.insert(b.end(), {0, 0, 0, 0});
             const Bytes c = U32s({8, 0});  // one character run, no format
             b.insert(b.end(), c.begin(), c.end());
             return b;
           }())},
      {SlidePersist(2, 0x80000001)}));
  s.Edit(1, {doc, master, slide});
  const auto d = Load(s);
  const TPowerPointSlide& m = *d->Masters[0];
  const TPowerPointSlide& sl = *d->Slides[0];
  EXPECT_EQ(sl.Width, 960.0f);  // 10 x 7.5 inches in pixels
  EXPECT_EQ(sl.Height, 720.0f);
  EXPECT_EQ(StyleOf(m.ParagraphLevels, 0, 0), "text-align:right;");
  EXPECT_EQ(StyleOf(m.CharacterLevels, 0, 0), "font-size:44pt;font-weight:bold;");
  // The centred title was completed from the document's title before the master's overlay: it
  // keeps the document's alignment and gains what only the master's title sets.
  EXPECT_EQ(StyleOf(m.ParagraphLevels, 6, 0), "text-align:center;");
  EXPECT_EQ(StyleOf(m.CharacterLevels, 6, 0), "font-size:44pt;font-weight:bold;");
  EXPECT_EQ(StyleOf(sl.ParagraphLevels, 0, 0), "text-align:center;");
  EXPECT_EQ(StyleOf(sl.ParagraphLevels, 5, 0),
            "margin-left:96px;text-align:center;");  // own, then body's
  EXPECT_EQ(StyleOf(sl.CharacterLevels, 7, 0), "");
  EXPECT_EQ(sl.CharacterLevels[7][0].Color, 0x05000000);
  EXPECT_EQ(Utf16ToUtf8(d->TextInfo.DefaultCharacterStyle.AsString()), "font-size:18pt;");
  EXPECT_TRUE(d->TextInfo.ParagraphLevels.empty());

  // The slide list's centred title: both its paragraphs are centred; the text before has no runs.
  ASSERT_EQ(sl.Texts.size(), 2u);
  EXPECT_TRUE(sl.Texts[0]->ParagraphRuns.empty());
  ASSERT_EQ(sl.Texts[1]->ParagraphRuns.size(), 2u);
  for (const TOfficeTextRun& run : sl.Texts[1]->ParagraphRuns)
    EXPECT_EQ(Utf16ToUtf8(run.Style.GetValue(u"text-align")), "center");
  EXPECT_EQ(sl.Texts[1]->CharacterRuns.size(), 1u);
  EXPECT_EQ(d->Slides[0]->GetTextBoxText(1)->Text, u"One\rTwo");
  EXPECT_EQ(d->Slides[0]->GetTextBoxText(2), nullptr);
}

TEST(PowerPointEnvironment, BlipStoreFromTheDocumentAndThePicturesStream) {
  const Bytes wmf = ReadFixture("metafile/chart-labels.wmf");
  const Bytes delayedBlip = MetafileBlip(0xF01B, wmf);
  Bytes picturesStream(40, 0);  // the delayed picture lies at offset 40
  picturesStream.insert(picturesStream.end(), delayedBlip.begin(), delayedBlip.end());
  Stream s;
  const uint32_t slide = s.Add(Slide({Shape(2, {Chars(u"Text")})}));
  const uint32_t doc = s.Add(DocumentWith(
      {DrawingGroup({Fbse(2, 0xFFFFFFFF, MetafileBlip(0xF01A, Bytes{1, 0, 0, 0, 8, 0, 0, 0})),
                     Fbse(3, 40), Fbse(3, 0x7FFFFFF0), Rec(0xF00B, {}), Fbse(3, 40)})},
      {SlidePersist(2, 256)}));
  s.Edit(1, {doc, slide});
  const Bytes user = CurrentUser(s.lastEdit);
  for (bool withPictures : {true, false}) {
    SCOPED_TRACE(withPictures ? "with Pictures" : "without Pictures");
    std::vector<CdfTestEntry> entries{{u"Root Entry", 5, {}, 0},
                                      {u"Current User", 2, user, 0},
                                      {u"PowerPoint Document", 2, s.data, 0}};
    if (withPictures) entries.push_back({u"Pictures", 2, picturesStream, 0});
    TPowerPointDocument d;
    d.SetTextOnly(true);
    d.LoadFromBytes(WriteCdf(entries).bytes);
    ASSERT_EQ(d.PictureCount(), 4u);
    EXPECT_EQ(d.GetPicture(0)->Kind, u"EMF");
    EXPECT_EQ(d.GetPicture(0)->Data, (Bytes{1, 0, 0, 0, 8, 0, 0, 0}));
    EXPECT_EQ(d.GetPicture(1)->Kind, withPictures ? u"WMF" : u"");
    EXPECT_EQ(d.GetPicture(1)->Data, withPictures ? wmf : Bytes());
    EXPECT_TRUE(d.GetPicture(2)->Data.empty());               // past the stream
    EXPECT_EQ(d.GetPicture(3)->Data, d.GetPicture(1)->Data);  // the same delayed picture again
    EXPECT_EQ(d.GetPicture(4), nullptr);
    EXPECT_EQ(d.Slides[0]->GetPicture(4), d.GetPicture(3));  // a slide answers the last one
    EXPECT_EQ(d.Slides[0]->GetPicture(0), d.GetPicture(0));
  }
}

// The pictures of every BLIP store of a presentation share one budget, each copy charged. A
// picture that does not fit what is left spends it: no entry asked for later is inflated, in this
// store or another, however little it would take.
TEST(PowerPointEnvironment, BlipStoresShareOnePictureBudget) {
  // One delayed metafile named four times leaves four bytes of the budget; then two entries whose
  // pictures inflate far past that, and a small one that would still fit.
  const size_t large = 100000;
  const Bytes zeros = DeflatedZeros(large);
  const Bytes delayedBlip = MetafileBlip(0xF01B, large, zeros);
  const Bytes inflatesFar = Fbse(3, 0xFFFFFFFF, MetafileBlip(0xF01B, large, zeros));
  const std::vector<Bytes> first(4, Fbse(3, 0));
  const std::vector<Bytes> second{inflatesFar, inflatesFar,
                                  Fbse(2, 0xFFFFFFFF, MetafileBlip(0xF01A, Bytes{1, 2}))};
  Stream s;
  const uint32_t slide = s.Add(Slide({Shape(2, {Chars(u"Text")})}));
  const uint32_t doc =
      s.Add(DocumentWith({DrawingGroup(first), DrawingGroup(second)}, {SlidePersist(2, 256)}));
  s.Edit(1, {doc, slide});
  TPowerPointDocument d;
  d.SetTextOnly(true);
  d.PictureStoreLeft = 4 * large + 4;
  d.LoadFromBytes(WriteCdf({{u"Root Entry", 5, {}, 0},
                            {u"Current User", 2, CurrentUser(s.lastEdit), 0},
                            {u"PowerPoint Document", 2, s.data, 0},
                            {u"Pictures", 2, delayedBlip, 0}})
                      .bytes);
  ASSERT_EQ(d.PictureCount(), first.size() + second.size());
  for (size_t i = 0; i < d.PictureCount(); ++i)
    EXPECT_EQ(d.GetPicture(static_cast<int32_t>(i))->Data.size(), i < first.size() ? large : 0)
        << i;
  EXPECT_EQ(d.PictureStoreLeft, 0u);
}

// A picture of the BLIP store is read when a shape that is written shows it, and charged to the
// budget then, once however many of the shape's properties name it; an entry no written shape
// shows (none names it, or only a master placeholder the slide leaves out) is never inflated,
// with pictures on or off.
TEST(PowerPointEnvironment, StorePicturesAreReadWhenAWrittenShapeShowsThem) {
  InitializeDocumentReaders();
  const Bytes emf{1, 0, 0, 0, 8, 0, 0, 0};
  const Bytes wmf = ReadFixture("metafile/chart-labels.wmf");
  const size_t large = 300000;
  const Bytes store =
      DrawingGroup({Fbse(2, 0xFFFFFFFF, MetafileBlip(0xF01A, emf)),
                    Fbse(3, 0xFFFFFFFF, MetafileBlip(0xF01B, wmf)),
                    Fbse(3, 0xFFFFFFFF, MetafileBlip(0xF01B, large, DeflatedZeros(large)))});
  const Bytes text = Shape(2, {Chars(u"Words")});
  auto picture = [](uint32_t id, const std::vector<Prop>& props) {
    Bytes anchor;
    for (uint16_t v : {0, 0, 576, 576}) Put16(anchor, v);
    return Container(0xF004, {Rec(0xF00A, U32s({id, 0xA00}), 0x0002 | (75 << 4)),
                              PropertyTable(props), Rec(0xF010, anchor)});
  };
  // A master whose only shape is a placeholder showing the large entry.
  const Bytes master = Slide({ShapeWith(9, 0xA00, {{0x0104, 3}}, true, {Chars(u"Title")})}, 0x03F8);
  struct Case {
    const char* what;
    std::vector<Bytes> shapes;
    size_t charged;
  } cases[] = {
      {"no shape shows a picture", {text}, 0},
      {"a shape shows the second entry", {text, picture(3, {{0x0104, 2}})}, wmf.size()},
      {"two properties of a shape and a second shape name it",
       {text, picture(3, {{0x0104, 2}, {0x0104, 2}}), picture(4, {{0x0104, 2}})},
       wmf.size()},
      {"a shape shows the first entry", {text, picture(3, {{0x0104, 1}})}, emf.size()},
  };
  for (const Case& c : cases) {
    for (bool images : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (images ? ", pictures on" : ", pictures off"));
      Stream s;
      const uint32_t masterAt = s.Add(master);
      const uint32_t slide = s.Add(Slide(c.shapes, 0x03EE, 0x80000000));
      const uint32_t doc =
          s.Add(DocumentWith({store}, {SlidePersist(3, 256)}, {SlidePersist(2, 0x80000000)}));
      s.Edit(1, {doc, masterAt, slide});
      TPowerPointDocument d;
      d.SetTextOnly(true);
      d.Images = images;
      d.LoadFromBytes(File(s.data, CurrentUser(s.lastEdit)));
      ASSERT_EQ(d.PictureCount(), 3u);
      EXPECT_EQ(d.PictureStoreLeft, kMaxPPTPictureStore);  // nothing read with the slides
      const UString html = d.TakeHTMLWithStyle();
      EXPECT_NE(html.find(u"Words"), UString::npos);
      EXPECT_EQ(kMaxPPTPictureStore - d.PictureStoreLeft, c.charged);
    }
  }
}

// Shapes inherit from the master shape they name, then from the text styles of the slide and its
// masters, level by level; a shape without runs gets one over its whole text.
TEST(PowerPointEnvironment, ShapesInheritFromMasterShapesAndTextStyles) {
  TPowerPointDocument doc;
  TPowerPointSlide master(doc), slide(doc);
  slide.Master = &master;
  master.Master = &slide;  // a loop of masters ends at the repeated member
  auto levels = [](std::initializer_list<const char16_t*> styles) {
    TStyleTypeLevelArray array(2);
    for (const char16_t* style : styles) {
      TOfficeTextRun run;
      run.Style.ParseDeclarations(style);
      array[1].push_back(run);
    }
    return array;
  };
  slide.ParagraphLevels = levels({u"text-align:left", u"margin-left:40px"});
  master.ParagraphLevels = levels({u"line-height:1.2", u"margin-left:80px;text-indent:10px"});
  slide.CharacterLevels = levels({u"font-size:20pt"});
  master.CharacterLevels = levels({u"font-size:32pt;font-weight:bold"});
  master.CharacterLevels[1][0].Color = 0x01000000;

  TOfficeArtShapes masterShapes;
  auto& placeholder = *masterShapes.emplace_back(std::make_unique<TOfficeArtShape>(&master, false));
  placeholder.ShapeId = 7;
  placeholder.ParagraphStyle.ParseDeclarations(u"margin-top:5px");
  placeholder.AddParagraphRun(1, 4, TCSSStyleSet(u"text-align:right"), u"", 0);
  placeholder.CharacterStyle.ParseDeclarations(u"font-style:italic");

  TOfficeArtShapes shapes;
  // Named by hspMaster, without runs of its own.
  auto& plain = *shapes.emplace_back(std::make_unique<TOfficeArtShape>(&slide, false));
  plain.TextType = 1;
  plain.Text = u"Body";
  plain.Properties.push_back({0x0301, 7, {}});
  // Runs of its own: a second-level paragraph and a character run.
  auto& own = *shapes.emplace_back(std::make_unique<TOfficeArtShape>(&slide, false));
  own.TextType = 1;
  own.Text = u"A\rB";
  own.AddParagraphRun(1, 2, TCSSStyleSet(), u"", 0);
  own.AddParagraphRun(3, 2, TCSSStyleSet(u"margin-left:5px"), u"", 1);
  own.AddCharacterRun(1, 4, nullptr, 0, 0);
  // A text type no style covers.
  auto& other = *shapes.emplace_back(std::make_unique<TOfficeArtShape>(&slide, false));
  other.TextType = 4;
  other.Text = u"Note";

  StylePPTShapes(shapes, &masterShapes, slide.MasterChain());

  EXPECT_EQ(plain.MasterShape, &placeholder);
  ASSERT_EQ(plain.ParagraphRuns.size(), 1u);
  EXPECT_EQ(plain.ParagraphRuns[0].Count, 4);
  EXPECT_EQ(Utf16ToUtf8(plain.ParagraphRuns[0].Style.AsString()),
            "line-height:1.2;text-align:right;");
  ASSERT_EQ(plain.CharacterRuns.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(plain.CharacterRuns[0].Style.AsString()),
            "font-size:20pt;font-weight:bold;");
  EXPECT_EQ(plain.CharacterRuns[0].Color, 0x01000000);
  EXPECT_EQ(Utf16ToUtf8(plain.CharacterStyle.AsString()), "font-size:32pt;font-weight:bold;");

  ASSERT_EQ(own.ParagraphRuns.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(own.ParagraphRuns[0].Style.AsString()), "line-height:1.2;text-align:left;");
  EXPECT_EQ(Utf16ToUtf8(own.ParagraphRuns[1].Style.AsString()),
            "margin-left:5px;text-indent:10px;");
  EXPECT_EQ(Utf16ToUtf8(own.CharacterRuns[0].Style.AsString()), "font-size:20pt;font-weight:bold;");

  ASSERT_EQ(other.ParagraphRuns.size(), 1u);
  EXPECT_TRUE(other.ParagraphRuns[0].Style.Empty());
  ASSERT_EQ(other.CharacterRuns.size(), 1u);
  EXPECT_EQ(other.CharacterRuns[0].Count, 4);
}

}  // namespace ppt_environment_test
