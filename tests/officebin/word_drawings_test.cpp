// Pictures, drawings and text boxes of the Word reader: the LibreOffice fixtures (inline PNG,
// EMF and WMF pictures, a picture in the header, a floating shape, text boxes, linked boxes, a
// group, a floating metafile) and hand-built files whose picture records or drawing group are
// damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "corpus/ItemLoading.h"
#include "officebin/word/WordDocument.h"
#include "platform/Numbers.h"
#include "readers/DocumentReaders.h"
#include "tests/officebin/word_builder.h"

namespace word_drawings_test {

namespace {

const std::string kWord = std::string(QUORLIN_FIXTURES) + "/word/";

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(kWord + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class WordDrawings : public ::testing::Test {
 protected:
  // The metafile converters are installed with the readers.
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
};

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { WordBuilder::Put16(b, at, v); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { WordBuilder::Put32(b, at, v); }

std::vector<uint8_t> Record(uint16_t verInstance, uint16_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> r(8);
  Put16(r, 0, verInstance);
  Put16(r, 2, type);
  Put32(r, 4, static_cast<uint32_t>(body.size()));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4};

// A store entry (FBSE) holding a PNG picture record right behind it.
std::vector<uint8_t> PngEntry(const std::vector<uint8_t>& png = kPng) {
  std::vector<uint8_t> blip(17, 0);  // UID and tag
  blip.insert(blip.end(), png.begin(), png.end());
  std::vector<uint8_t> fbse(36, 0);
  fbse[0] = fbse[1] = 6;  // PNG
  Put32(fbse, 28, 0xFFFFFFFF);
  return Record(0x0062, 0xF007, Join({fbse, Record(0x6E00, 0xF01E, blip)}));
}

// A PICF of a picture shown at 1500 x 750 twips (100 x 50 px), unscaled.
std::vector<uint8_t> Picf(uint32_t lcb) {
  std::vector<uint8_t> p(68, 0);
  Put32(p, 0, lcb);
  Put16(p, 4, 68);
  Put16(p, 6, 0x64);
  Put16(p, 28, 1500);
  Put16(p, 30, 750);
  Put16(p, 32, 1000);
  Put16(p, 34, 1000);
  return p;
}

// A PICF, a picture frame shape with one property, and the picture's store entry.
std::vector<uint8_t> PictureWithShape(uint16_t property, uint32_t value,
                                      const std::vector<uint8_t>& entry) {
  std::vector<uint8_t> table(6, 0);
  Put16(table, 0, property);
  Put32(table, 2, value);
  const std::vector<uint8_t> shape = Record(
      0x000F, 0xF004,
      Join({Record(0x04B2, 0xF00A, std::vector<uint8_t>(8, 0)), Record(0x0013, 0xF00B, table)}));
  return Join({Picf(static_cast<uint32_t>(68 + shape.size() + entry.size())), shape, entry});
}

// Main text "A", a picture character, "B"; the picture character's run names `location` of the
// Data stream (plus `more` properties).
std::vector<uint8_t> InlinePictureFile(const std::vector<uint8_t>& data, uint32_t location,
                                       const std::vector<uint8_t>& more = {},
                                       const std::function<void(WordBuilder&)>& tables = {}) {
  WordBuilder b;
  b.AddPiece16(
      u"A\x01"
      u"B\r");
  b.WritePieceTable();
  const uint32_t fc = b.pieces[0].fc;
  std::vector<uint8_t> picture{0x03, 0x6A, 0, 0, 0, 0};
  Put32(picture, 2, location);
  picture.insert(picture.end(), more.begin(), more.end());
  b.WriteCharacterRuns({{fc, fc + 2, {}}, {fc + 2, fc + 4, picture}, {fc + 4, fc + 8, {}}});
  b.data = data;
  if (tables) tables(b);
  return b.File();
}

// Main text, then the story of the text boxes; boxes from the story's table of positions (its
// last entry kept for reuse, as writers do), box i naming shape 100 + i; floating shapes
// anchored at `anchors`, shape i at anchors[i] naming box i, all of one rectangle (twips).
struct TextBoxFile {
  std::u16string main, story;
  std::vector<int32_t> boxCps;
  std::vector<int32_t> anchors;
  int32_t left = 0, top = 0, right = 1500, bottom = 750;
  std::function<void(WordBuilder&)> more = {};

  std::vector<uint8_t> File() const {
    WordBuilder b;
    b.AddPiece16(main + story);
    b.WritePieceTable();
    b.SetLong(3, static_cast<int32_t>(main.size()));
    b.SetLong(9, static_cast<int32_t>(story.size()));
    std::vector<uint8_t> boxes;
    for (int32_t cp : boxCps) Put32(boxes, boxes.size(), static_cast<uint32_t>(cp));
    for (size_t i = 0; i + 1 < boxCps.size(); ++i) {
      std::vector<uint8_t> ftxbxs(22, 0);
      Put32(ftxbxs, 14, 100 + static_cast<uint32_t>(i));
      boxes.insert(boxes.end(), ftxbxs.begin(), ftxbxs.end());
    }
    b.SetPair(56, b.AddTable(boxes), static_cast<uint32_t>(boxes.size()));
    std::vector<uint8_t> shapes;
    for (int32_t cp : anchors) Put32(shapes, shapes.size(), static_cast<uint32_t>(cp));
    Put32(shapes, shapes.size(), static_cast<uint32_t>(main.size()));
    for (size_t i = 0; i < anchors.size(); ++i) {
      std::vector<uint8_t> fspa(26, 0);
      Put32(fspa, 0, 100 + static_cast<uint32_t>(i));
      Put32(fspa, 4, static_cast<uint32_t>(left));
      Put32(fspa, 8, static_cast<uint32_t>(top));
      Put32(fspa, 12, static_cast<uint32_t>(right));
      Put32(fspa, 16, static_cast<uint32_t>(bottom));
      shapes.insert(shapes.end(), fspa.begin(), fspa.end());
    }
    if (!anchors.empty()) b.SetPair(40, b.AddTable(shapes), static_cast<uint32_t>(shapes.size()));
    if (more) more(b);
    return b.File();
  }
};

std::string Html(std::vector<uint8_t> bytes, bool images = false) {
  TWordDocument doc;
  doc.Images = images;
  doc.ImagePrefix = u"img/";
  doc.LoadFromBytes(std::move(bytes));
  return Utf16ToUtf8(doc.GetHTML());
}

}  // namespace

TEST_F(WordDrawings, MetafilesKeepTheirTextWithPicturesOff) {
  // The EMF and the WMF picture, each where its character stands.
  TLoadOptions options;
  options.RemovePdfHeadersFooters = false;
  const TLoadResult result = LoadItemFile(kWord + "pictures.doc", options);
  ASSERT_TRUE(result.Ok) << Utf16ToUtf8(result.Message);
  std::string lines;
  for (const UString& line : result.Lines) lines += Utf16ToUtf8(line) + "\n";
  EXPECT_NE(lines.find("\nInline enhanced metafile Fig text after the metafile.\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\nInline windows metafile Fig text closing words.\n"), std::string::npos)
      << lines;
  EXPECT_EQ(Count(lines, "Fig text"), 2u) << lines;
  // The header's text box, read from the header's drawing and its own story.
  EXPECT_EQ(Count(lines, "Header box words"), 1u) << lines;
  EXPECT_EQ(Html(Fixture("pictures.doc")).find("<img"), std::string::npos);
}

TEST_F(WordDrawings, RasterPicturesOnlyWithPicturesOn) {
  TWordDocument doc;
  doc.Images = true;
  doc.ImagePrefix = u"img/";
  doc.LoadFromBytes(Fixture("pictures.doc"));
  const std::string html = Utf16ToUtf8(doc.GetHTML());
  // The logo of the header and the picture of the body.
  EXPECT_EQ(Count(html, "loading=\"lazy\" src=\"img/P"), 2u) << html;
  ASSERT_EQ(doc.PictureStack.size(), 4u);  // both metafiles too
  for (size_t i = 0; i < doc.PictureStack.size(); ++i)
    EXPECT_FALSE(doc.ImageData(u"P" + IntToStrU(static_cast<int64_t>(i))).empty()) << i;
  const std::vector<uint8_t> png = doc.ImageData(u"P0");
  EXPECT_TRUE(png.size() > 4 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G');
  for (const char16_t* name : {u"P4", u"P", u"Px", u"P-1"})
    EXPECT_TRUE(doc.ImageData(name).empty()) << Utf16ToUtf8(name);
}

TEST_F(WordDrawings, ShapesAndTextBoxesWriteEachTextOnce) {
  const std::string html = Html(Fixture("shapes.doc"));
  for (const char* text :
       {"Shape words inside", "Text inside the box", "Linked story opening words",
        "Linked story closing words", "Group first member", "Group second member", "Fig text",
        "Anchor paragraph of the floating shape"})
    EXPECT_EQ(Count(html, text), 1u) << text << "\n" << html;
  // A text box is a block of its size (6 x 2 cm) holding its story.
  EXPECT_NE(
      html.find(
          "draggable:true;height:75px;left:0px;position:absolute;resize:both;top:-75px;width:227px;\">"
          "<div>Text inside the box"),
      std::string::npos)
      << html;
  // Shapes ask for their text by box number (high word); a later box of a chain of linked boxes
  // (low word) shows none, as the chain's story is shown by its first box.
  TWordDocument doc;
  doc.LoadFromBytes(Fixture("shapes.doc"));
  // The table's last entry, kept for reuse, is no box.
  ASSERT_EQ(doc.TextBoxes.size(), 5u);
  ASSERT_NE(doc.GetTextBoxText(3 << 16), nullptr);
  EXPECT_EQ(Utf16ToUtf8(doc.GetTextBoxText(3 << 16)->Text),
            "Linked story opening words\rLinked story closing words\r\r");
  for (int32_t id : {(3 << 16) | 1, 6 << 16, 7 << 16, 0, -1})
    EXPECT_EQ(doc.GetTextBoxText(id), nullptr) << id;
  // The metafile wrapped square at 9 cm from the left floats right.
  EXPECT_NE(html.find("<div style=\"float: right;margin: 10px;"), std::string::npos) << html;
}

TEST_F(WordDrawings, InlinePictureRecordsAreReadWithinTheirStream) {
  const std::vector<uint8_t> entry = PngEntry();
  const auto lcb = static_cast<uint32_t>(68 + entry.size());
  const std::vector<uint8_t> good = Join({Picf(lcb), entry});
  // The picture's shape cuts a quarter from its left.
  const std::vector<uint8_t> cropped = PictureWithShape(0x0102, 0x4000, entry);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t location;
    std::vector<uint8_t> more;
    const char* expected;  // null: no picture; empty: either
  } cases[] = {
      {"picture", good, 0, {}, "<img width=\"100\" height=\"50\" loading=\"lazy\" src=\"img/P0\">"},
      // 25 px cut from 100 leave 75 shown at full width: the picture is drawn a third wider.
      {"cropped picture",
       cropped,
       0,
       {},
       "<div style=\"position:relative;display:inline-block;overflow:hidden;width:100px;height:50px;\">"
       "<img style=\"position:absolute;left:-33;top:0\" width=\"133\" height=\"50\" loading=\"lazy\" src=\"img/P0\">"},
      {"picture after other bytes",
       Join({std::vector<uint8_t>(10, 0), good}),
       10,
       {},
       "src=\"img/P0\""},
      {"length past the stream", Join({Picf(0x7FFFFFFF), entry}), 0, {}, "src=\"img/P0\""},
      {"object data, no picture", good, 0, {0x06, 0x08, 0x01}, nullptr},
      {"embedded object: the location names its storage", good, 0, {0x0A, 0x08, 0x01}, nullptr},
      {"location past the stream", good, static_cast<uint32_t>(good.size()), {}, nullptr},
      {"location near the end", good, static_cast<uint32_t>(good.size() - 20), {}, nullptr},
      {"location at 4 GB", good, 0xFFFFFFF0u, {}, nullptr},
      {"length shorter than the PICF", Join({Picf(20), entry}), 0, {}, nullptr},
      {"length cutting the entry", Join({Picf(68 + 30), entry}), 0, {}, nullptr},
      {"no store entry",
       Join({Picf(lcb), Record(0, 0xF00B, std::vector<uint8_t>(entry.size() - 8, 0))}),
       0,
       {},
       nullptr},
      {"name reaching past the length",
       [&] {
         std::vector<uint8_t> p = Picf(69);
         Put16(p, 6, 0x66);
         return Join({p, {0xFF}, entry});
       }(),
       0,
       {},
       nullptr},
      {"picture record longer than its entry",
       [&] {
         std::vector<uint8_t> e = entry;
         Put32(e, 8 + 36 + 4, 0x7FFFFFF0);
         return Join({Picf(lcb), e});
       }(),
       0,
       {},
       ""},
  };
  for (const Case& c : cases) {
    const std::string html = Html(InlinePictureFile(c.data, c.location, c.more), true);
    EXPECT_LT(html.find("A"), html.find("B&nbsp;")) << c.name << "\n" << html;
    EXPECT_NE(html.find("B&nbsp;"), std::string::npos) << c.name << "\n" << html;
    if (c.expected != nullptr)
      EXPECT_NE(html.find(c.expected), std::string::npos) << c.name << "\n" << html;
    else EXPECT_EQ(html.find("<img"), std::string::npos) << c.name << "\n" << html;
  }
  // The picture number of an inline picture's shape counts its own store entries, not the
  // document's: the store's picture is not drawn in its place.
  const std::vector<uint8_t> named = PictureWithShape(0x4104, 1, entry);  // pib 1
  const std::string withStore =
      Html(InlinePictureFile(named, 0, {},
                             [](WordBuilder& b) {
                               const std::vector<uint8_t> info = Record(
                                   0x000F, 0xF000, Record(0x001F, 0xF001, PngEntry({9, 9, 9})));
                               b.SetPair(50, b.AddTable(info), static_cast<uint32_t>(info.size()));
                             }),
           true);
  EXPECT_EQ(Count(withStore, "<img"), 1u) << withStore;
  EXPECT_NE(withStore.find("src=\"img/P0\""), std::string::npos) << withStore;
  // Without pictures the raster picture writes nothing.
  EXPECT_EQ(Html(InlinePictureFile(good, 0), false).find("<img"), std::string::npos);
}

TEST_F(WordDrawings, DamagedDrawingGroupCostsOnlyTheDrawings) {
  // A drawing group: a picture store of one entry whose picture is delayed to `delay` of
  // "WordDocument", then one drawing with a rectangle.
  auto file = [](uint32_t delay, int64_t lengthChange, uint32_t lcbChange, int groups) {
    WordBuilder b;
    b.AddPiece16(u"Body text\r");
    b.WritePieceTable();
    std::vector<uint8_t> fbse(36, 0);
    fbse[0] = fbse[1] = 6;
    Put32(fbse, 28, delay);
    const std::vector<uint8_t> store = Record(0x001F, 0xF001, Record(0x0062, 0xF007, fbse));
    std::vector<uint8_t> group = Record(0x000F, 0xF000, store);
    Put32(group, 4, static_cast<uint32_t>(static_cast<int64_t>(group.size()) - 8 + lengthChange));
    std::vector<uint8_t> fsp(8, 0);
    Put32(fsp, 0, 1025);
    std::vector<uint8_t> shape = Record(0x000F, 0xF004, Record(0x0012, 0xF00A, fsp));
    // Groups nested in groups around the shape.
    for (int i = 0; i < groups; ++i) shape = Record(0x000F, 0xF003, shape);
    const std::vector<uint8_t> drawing =
        Record(0x000F, 0xF002, Join({Record(0x0010, 0xF008, std::vector<uint8_t>(8, 0)), shape}));
    const std::vector<uint8_t> info = Join({group, {0}, drawing});
    b.SetPair(50, b.AddTable(info), static_cast<uint32_t>(info.size()) + lcbChange);
    return b.File();
  };
  struct Case {
    const char* name;
    uint32_t delay;
    int64_t lengthChange;
    uint32_t lcbChange;
    int groups;
    size_t shapes, pictures;
  } cases[] = {
      {"sound group", 0xFFFFFFFF, 0, 0, 0, 1, 1},
      {"picture delayed past the stream", 0x7FFFFFF0, 0, 0, 0, 1, 1},
      {"group longer than the table stream", 0xFFFFFFFF, 1 << 20, 0, 0, 0, 0},
      {"group longer than its table entry", 0xFFFFFFFF, 200, 0, 0, 0, 0},
      {"table entry longer than the stream", 0xFFFFFFFF, 0, 1 << 20, 0, 1, 1},
      {"shape groups nested too deep", 0xFFFFFFFF, 0, 0, 100, 0, 0},
  };
  for (const Case& c : cases) {
    TWordDocument doc;
    doc.LoadFromBytes(file(c.delay, c.lengthChange, c.lcbChange, c.groups));
    EXPECT_NE(Utf16ToUtf8(doc.GetHTML()).find("Body text"), std::string::npos) << c.name;
    EXPECT_EQ(doc.Shapes.size(), c.shapes) << c.name;
    ASSERT_EQ(doc.Pictures.size(), c.pictures) << c.name;
    for (const TOfficeArtPicture& p : doc.Pictures) EXPECT_TRUE(p.Data.empty()) << c.name;
  }
}

TEST_F(WordDrawings, ManyFloatingShapesConvertInLinearTime) {
  // n drawn-object characters, each anchoring a shape of its own.
  auto build = [](int n) {
    WordBuilder b;
    b.AddPiece16(std::u16string(static_cast<size_t>(n), u'\x08') + u"\r");
    b.WritePieceTable();
    const uint32_t fc = b.pieces[0].fc;
    b.WriteCharacterRuns(
        {{fc, fc + 2 * static_cast<uint32_t>(n), {0x55, 0x08, 0x01}},
         {fc + 2 * static_cast<uint32_t>(n), fc + 2 * static_cast<uint32_t>(n) + 2, {}}});
    std::vector<uint8_t> plc;
    for (int i = 0; i <= n; ++i) Put32(plc, plc.size(), static_cast<uint32_t>(i));
    std::vector<uint8_t> shapes;
    for (int i = 0; i < n; ++i) {
      std::vector<uint8_t> fspa(26, 0);
      Put32(fspa, 0, 2000 + static_cast<uint32_t>(i));
      Put32(fspa, 12, 1500);
      Put32(fspa, 16, 750);
      plc.insert(plc.end(), fspa.begin(), fspa.end());
      std::vector<uint8_t> fsp(8, 0);
      Put32(fsp, 0, 2000 + static_cast<uint32_t>(i));
      // Without a line the shape draws nothing, so the time is the look-ups'.
      std::vector<uint8_t> noLine(6, 0);
      Put16(noLine, 0, 0x01FF);
      Put32(noLine, 2, 0x00080000);
      const std::vector<uint8_t> shape = Record(
          0x000F, 0xF004, Join({Record(0x0012, 0xF00A, fsp), Record(0x0013, 0xF00B, noLine)}));
      shapes.insert(shapes.end(), shape.begin(), shape.end());
    }
    b.SetPair(40, b.AddTable(plc), static_cast<uint32_t>(plc.size()));
    const std::vector<uint8_t> drawing =
        Record(0x000F, 0xF002, Join({Record(0x0010, 0xF008, std::vector<uint8_t>(8, 0)), shapes}));
    const std::vector<uint8_t> info = Join({Record(0x000F, 0xF000, {}), {0}, drawing});
    b.SetPair(50, b.AddTable(info), static_cast<uint32_t>(info.size()));
    return b.File();
  };
  auto seconds = [](std::vector<uint8_t> file, size_t shapes) {
    const auto start = std::chrono::steady_clock::now();
    TWordDocument doc;
    doc.LoadFromBytes(std::move(file));
    EXPECT_EQ(doc.Shapes.size(), shapes);
    EXPECT_EQ(doc.FloatingPictures.size(), shapes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Forty times the shapes: forty times the time, not sixteen hundred.
  const double small = seconds(build(1000), 1000);
  const double large = seconds(build(40000), 40000);
  EXPECT_LT(large, std::max(1.0, small * 200)) << small << " s, then " << large << " s";
  EXPECT_EQ(Html(build(3)).find("shape-id"), std::string::npos);
}

TEST_F(WordDrawings, StoreEntriesNamingOnePictureInflateItABoundedNumberOfTimes) {
  // One compressed metafile of 64 MB in "WordDocument", named by six delayed store entries.
  const std::vector<uint8_t> zeros(size_t{64} << 20, 0);
  uLongf packedSize = compressBound(zeros.size());
  std::vector<uint8_t> packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), zeros.size(), 1), Z_OK);
  packed.resize(packedSize);
  std::vector<uint8_t> header(16 + 34, 0);
  Put32(header, 16, static_cast<uint32_t>(zeros.size()));
  Put32(header, 16 + 28, static_cast<uint32_t>(packed.size()));
  header[16 + 33] = 0xFE;
  const std::vector<uint8_t> blip = Record(0x3D40, 0xF01A, Join({header, packed}));
  WordBuilder b;
  b.AddPiece16(u"Body text\r");
  b.WritePieceTable();
  const uint32_t delay = b.AddWord(blip);
  std::vector<uint8_t> entries;
  for (int i = 0; i < 6; ++i) {
    std::vector<uint8_t> fbse(36, 0);
    fbse[0] = fbse[1] = 2;  // EMF
    Put32(fbse, 28, delay);
    const std::vector<uint8_t> entry = Record(0x0022, 0xF007, fbse);
    entries.insert(entries.end(), entry.begin(), entry.end());
  }
  const std::vector<uint8_t> info = Record(0x000F, 0xF000, Record(0x006F, 0xF001, entries));
  b.SetPair(50, b.AddTable(info), static_cast<uint32_t>(info.size()));
  TWordDocument doc;
  // The store's own cap is checked, not the work meter, which would cut the reading first.
  doc.Limits.MaxWorkBytes = int64_t{8} << 30;
  doc.Limits.MaxWorkUnits = int64_t{1} << 40;
  doc.Limits.MaxWorkNanos = int64_t{600} * 1000000000;
  doc.LoadFromBytes(b.File());
  ASSERT_EQ(doc.Pictures.size(), 6u);
  size_t total = 0, inflated = 0;
  for (const TOfficeArtPicture& p : doc.Pictures) {
    total += p.Data.size();
    inflated += p.Data.empty() ? 0 : 1;
  }
  EXPECT_EQ(doc.Pictures[0].Data.size(), zeros.size());
  // Two pictures' worth of inflation beyond the file's own bytes, and the picture that crossed it.
  EXPECT_EQ(inflated, 3u);
  EXPECT_LE(total, size_t{3} * zeros.size());
}

TEST_F(WordDrawings, TextBoxOfAnySidesKeepsItsSize) {
  // A box whose sides are far apart in opposite directions: its width is their true distance.
  TextBoxFile f{
      u"A\x08"
      u"B\r",
      u"Box words\r\r",
      {0, 10, 11},
      {1}};
  f.left = -15;
  f.right = INT32_MAX;
  const std::string html = Html(f.File());
  EXPECT_NE(html.find("height:50px;"), std::string::npos) << html;
  EXPECT_NE(html.find("width:143165577px;"), std::string::npos) << html;
  EXPECT_NE(html.find("Box words"), std::string::npos) << html;
}

TEST_F(WordDrawings, StoriesNamedAgainAndAgainAreCopiedABoundedNumberOfTimes) {
  // Damaged tables whose footnotes, text boxes and shapes all name the whole main text.
  const std::u16string main = std::u16string(20000, u'x') + u"\r";
  const auto whole = -static_cast<int32_t>(main.size());
  const int n = 300;
  TextBoxFile f{main, u"s\r\r", {}, {}};
  for (int i = 0; i < n + 2; ++i) f.boxCps.push_back(i % 2 == 0 ? whole : 0);
  f.more = [&](WordBuilder& b) {
    std::vector<uint8_t> refs, texts;
    for (int i = 0; i <= n; ++i) {
      Put32(refs, refs.size(), static_cast<uint32_t>(i));
      Put32(texts, texts.size(), static_cast<uint32_t>(i % 2 == 0 ? whole : 0));
    }
    refs.resize(refs.size() + 2 * n, 0);
    b.SetPair(2, b.AddTable(refs), static_cast<uint32_t>(refs.size()));
    b.SetPair(3, b.AddTable(texts), static_cast<uint32_t>(texts.size()));
    std::vector<uint8_t> shapes;
    for (int i = 0; i < n; ++i) {
      std::vector<uint8_t> fsp(8, 0);
      Put32(fsp, 0, 2000 + static_cast<uint32_t>(i));
      std::vector<uint8_t> textBox(6, 0);
      Put16(textBox, 0, 0x0080);
      Put32(textBox, 2, 1u << 16);
      const std::vector<uint8_t> shape = Record(
          0x000F, 0xF004, Join({Record(0x0012, 0xF00A, fsp), Record(0x0013, 0xF00B, textBox)}));
      shapes.insert(shapes.end(), shape.begin(), shape.end());
    }
    const std::vector<uint8_t> drawing =
        Record(0x000F, 0xF002, Join({Record(0x0010, 0xF008, std::vector<uint8_t>(8, 0)), shapes}));
    const std::vector<uint8_t> info = Join({Record(0x000F, 0xF000, {}), {0}, drawing});
    b.SetPair(50, b.AddTable(info), static_cast<uint32_t>(info.size()));
  };
  TWordDocument doc;
  doc.LoadFromBytes(f.File());
  const auto length = static_cast<size_t>(doc.Text.Length());
  size_t notes = 0, boxes = 0, shapes = 0;
  for (const TWordFootnote& note : doc.Footnotes) notes += note.Text.size();
  for (const TWordTextBox& box : doc.TextBoxes) boxes += box.Text.size();
  for (const auto& shape : doc.Shapes) shapes += shape->Text.size();
  ASSERT_EQ(doc.Footnotes.size(), size_t{n});
  ASSERT_EQ(doc.TextBoxes.size(), size_t{n});
  ASSERT_EQ(doc.Shapes.size(), size_t{n});
  // The first of each keeps the text it names; together they hold no more than a few times it.
  EXPECT_EQ(doc.Footnotes[0].Text.size(), main.size());
  EXPECT_EQ(doc.TextBoxes[0].Text.size(), main.size());
  EXPECT_EQ(doc.Shapes[0]->Text.size(), main.size());
  EXPECT_LE(notes, length);
  EXPECT_LE(boxes, length);
  EXPECT_LT(shapes, 10 * length);
}

TEST_F(WordDrawings, TextBoxesNamingOneLongStoryRenderItABoundedNumberOfTimes) {
  // n anchors in the first paragraph; every other box names the long second paragraph.
  const int n = 200;
  const std::u16string main =
      std::u16string(n, u'\x08') + u"\r" + std::u16string(20000, u'y') + u"\r";
  TextBoxFile f{main, u"s\r\r", {}, {}};
  const int32_t longParagraph = n + 1 - static_cast<int32_t>(main.size());
  for (int i = 0; i < n + 2; ++i) f.boxCps.push_back(i % 2 == 0 ? longParagraph : 0);
  for (int i = 0; i < n; ++i) f.anchors.push_back(i);
  const std::string html = Html(f.File());
  EXPECT_NE(html.find(std::string(20000, 'y')), std::string::npos);
  EXPECT_LT(html.size(), 8 * main.size());
}

TEST_F(WordDrawings, InlinePictureNamedByManyCharactersIsReadWhileTheBudgetLasts) {
  // Twenty picture characters all naming one shape with a picture of 100 kB, under a budget of
  // three and a half such pictures.
  std::vector<uint8_t> png = kPng;
  png.resize(100000, 7);
  const std::vector<uint8_t> picture = PictureWithShape(0x01C0, 0x0000FF, PngEntry(png));
  const int n = 20;
  WordBuilder b;
  b.AddPiece16(u"A" + std::u16string(n, u'\x01') + u"B\r");
  b.WritePieceTable();
  const uint32_t fc = b.pieces[0].fc, pictures = fc + 2 + 2 * static_cast<uint32_t>(n);
  b.WriteCharacterRuns({{fc, fc + 2, {}},
                        {fc + 2, pictures, {0x03, 0x6A, 0, 0, 0, 0}},
                        {pictures, pictures + 4, {}}});
  b.data = picture;
  TWordDocument doc;
  doc.Images = true;
  doc.ImagePrefix = u"img/";
  doc.PictureBytesLeft = 350000;
  doc.LoadFromBytes(b.File());
  const std::string html = Utf16ToUtf8(doc.GetHTML());
  EXPECT_EQ(Count(html, "shape-id"), 3u) << html;
  EXPECT_EQ(Count(html, "<img"), 3u) << html;
  EXPECT_EQ(doc.PictureStack.size(), 3u);
  EXPECT_NE(html.find("B"), std::string::npos);
}

}  // namespace word_drawings_test
