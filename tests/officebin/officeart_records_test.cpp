// OfficeArt records over hand-built bytes: property tables and their complex data, anchors, the
// PowerPoint text atoms with their paragraph and character runs, shape trees and the searches in
// them, and the pictures of a BLIP store.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <utility>

#include "docconv/base/OfficeDocument.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"
#include "tests/officebin/ppt_builder.h"

namespace officeart_records_test {

using namespace ppt;

namespace {

// A property table record of (raw id, value) entries followed by complex data.
Bytes Opt(const std::vector<std::pair<uint16_t, uint32_t>>& props, const Bytes& complex = {},
          uint16_t type = 0xF00B) {
  Bytes body;
  for (const auto& [id, value] : props) {
    Put16(body, id);
    Put32(body, value);
  }
  body.insert(body.end(), complex.begin(), complex.end());
  return Rec(type, body, static_cast<uint16_t>(0x0003 | (props.size() << 4)));
}

Bytes Fsp(uint32_t id, uint32_t flags = 0, uint16_t type = 1) {
  return Rec(0xF00A, U32s({id, flags}), static_cast<uint16_t>(0x0002 | (type << 4)));
}

// Reads one shape from the body of a shape container made of `records`.
std::unique_ptr<TOfficeArtShape> ReadShape(const std::vector<Bytes>& records,
                                           TOfficeObject* owner = nullptr) {
  const Bytes sp = Container(0xF004, records);
  TMemoryViewStream stream(sp.data(), sp.size());
  auto shape = std::make_unique<TOfficeArtShape>(owner, false);
  stream.Seek(8);
  shape->ReadRecords(stream, static_cast<int64_t>(sp.size()));
  return shape;
}

class FontOwner : public TOfficeObject {
 public:
  UString GetFontName(int32_t index) override {
    return index == 3   ? u"Evil\"><b>Font"
           : index == 2 ? u"Wingdings"
           : index == 4 ? u"Symbol"
                        : u"Arial";
  }
};

}  // namespace

TEST(OfficeArtRecords, FixedToFloat) {
  const std::pair<uint32_t, double> cases[] = {{0x00018000, 1.5},
                                               {0xFFFF8000, -0.5},
                                               {0xFFFFC000, -0.25},
                                               {0x00000000, 0},
                                               {0x005A0000, 90}};
  for (const auto& [raw, value] : cases)
    EXPECT_DOUBLE_EQ(FixedToFloat(static_cast<int32_t>(raw)), value) << raw;
}

TEST(OfficeArtRecords, PropertyTables) {
  // Three elements of 4 bytes (cbElem 0xFFF0) whatever the property's own value says, then a
  // complex blip name of 4 bytes.
  Bytes vertices = {3, 0, 3, 0, 0xF0, 0xFF};
  for (int i = 0; i < 12; ++i) vertices.push_back(static_cast<uint8_t>(i));
  const Bytes name = {'a', 0, 'b', 0};
  Bytes complex = vertices;
  complex.insert(complex.end(), name.begin(), name.end());
  auto shape = ReadShape(
      {Fsp(1), Opt({{0x0181, 0x0000FF}, {0xC145, 999}, {0x8105, 4}, {0x0181, 0x00FF00}}, complex),
       Opt({{0x0182, 0x8000}}, {}, 0xF121), Opt({{0x0181, 0xFF0000}}, {}, 0xF122)});
  ASSERT_EQ(shape->Properties.size(), 6u);
  // The tertiary table wins over the primary one, and a later entry of one table over an earlier.
  EXPECT_EQ(shape->Property(0x0181)->Value, 0xFF0000);
  shape->Properties.pop_back();
  EXPECT_EQ(shape->Property(0x0181)->Value, 0x00FF00);
  const TOfficeArtProperty* v = shape->Property(0x0145);
  ASSERT_NE(v, nullptr);  // flag bits cleared
  EXPECT_EQ(v->ComplexData, vertices);
  EXPECT_EQ(shape->Property(0x0105)->ComplexData, name);

  // Complex data longer than its record is cut at the record; the next record is still read.
  auto cut = ReadShape({Opt({{0x8105, 0x7FFFFFF0}, {0xC146, 0}}, Bytes{1, 2, 3}), Fsp(42)});
  EXPECT_EQ(cut->Property(0x0105)->ComplexData, (Bytes{1, 2, 3}));
  EXPECT_TRUE(cut->Property(0x0146)->ComplexData.empty());
  EXPECT_EQ(cut->ShapeId, 42u);
  // A table claiming more entries than its record holds keeps those that fit.
  Bytes many = Opt({{0x0181, 5}});
  many[0] = 0xF3;  // instance 0xFFF
  many[1] = 0xFF;
  auto clipped = ReadShape({many, Fsp(7)});
  EXPECT_EQ(clipped->Properties.size(), 1u);
  EXPECT_EQ(clipped->ShapeId, 7u);
}

TEST(OfficeArtRecords, ShapeRecords) {
  struct Case {
    const char* name;
    Bytes anchor;
    TOfficeArtRect client;
  } cases[] = {
      {"8-byte anchor",
       [] {
         Bytes b;
         for (uint16_t v : {576, 1152, 2304, 1728}) Put16(b, v);
         return Rec(0xF010, b);
       }(),
       {192, 96, 384, 288}},
      {"16-byte anchor", Rec(0xF010, U32s({576, 1152, 2304, 1728})), {192, 96, 384, 288}},
      {"Word's 4-byte anchor is skipped", Rec(0xF010, U32s({7})), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto shape = ReadShape({Fsp(9, 0x41 | 0x80 | 0x400, 202), c.anchor,
                            Rec(0xF009, U32s({1, 2, 3, 4})), Rec(0xF00F, U32s({5, 6, 7, 8})),
                            Container(0xF011, {Rec(0x0BC3, Bytes{0, 0, 0, 0, 13, 0, 0, 0}),
                                               Rec(0x0BC1, U32s({17}))})});
    EXPECT_EQ(shape->ClientAnchor.Left, c.client.Left) << c.name;
    EXPECT_EQ(shape->ClientAnchor.Top, c.client.Top) << c.name;
    EXPECT_EQ(shape->ClientAnchor.Right, c.client.Right) << c.name;
    EXPECT_EQ(shape->ClientAnchor.Bottom, c.client.Bottom) << c.name;
    EXPECT_EQ(shape->ShapeId, 9u);
    EXPECT_EQ(shape->ShapeType, 202);
    EXPECT_TRUE(shape->IsGroup() && shape->IsFlipH() && shape->IsFlipV() && shape->IsBackground());
    EXPECT_EQ(shape->GroupRect.Right, 3);
    EXPECT_EQ(shape->ChildAnchor.Bottom, 8);
    EXPECT_EQ(shape->ExObjRefId, 17);
    EXPECT_EQ(shape->PlaceholderType, 13);
  }
}

TEST(OfficeArtRecords, ShapeFlagsFromProperties) {
  struct Case {
    std::vector<std::pair<uint16_t, uint32_t>> props;
    bool hidden, userDrawn;
    uint32_t master;
    TShapeVPositionAnchor anchor;
  } cases[] = {
      {{}, false, false, 0, TShapeVPositionAnchor::vaParagraph},
      {{{0x03BF, 0x00020002}, {0x0392, 1}, {0x0391, 3}},
       true,
       false,
       0,
       TShapeVPositionAnchor::vaBottomMargin},
      {{{0x03BF, 0x00000002}, {0x0392, 1}}, false, false, 0, TShapeVPositionAnchor::vaPage},
      {{{0x03BF, 0x04000400}, {0x0392, 1}, {0x0391, 1}},
       false,
       true,
       0,
       TShapeVPositionAnchor::vaTopMargin},
      {{{0x0301, 5}, {0x0301, 6}, {0x0392, 2}, {0x0391, 1}},
       false,
       false,
       5,
       TShapeVPositionAnchor::vaPage},
      {{{0x0392, 4}}, false, false, 0, TShapeVPositionAnchor::vaLine},
      {{{0x0392, 7}}, false, false, 0, TShapeVPositionAnchor::vaParagraph},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto shape = ReadShape({Fsp(1), Opt(c.props)});
    EXPECT_EQ(shape->IsHidden(), c.hidden) << i;
    EXPECT_EQ(shape->IsUserDrawn(), c.userDrawn) << i;
    EXPECT_EQ(shape->MasterShapeId(), c.master) << i;
    EXPECT_EQ(shape->VerticalAnchor(), c.anchor) << i;
  }
}

TEST(OfficeArtRecords, TextAtomsAndRuns) {
  // 11 characters; paragraph runs of 6 and 6 (the last one past the text), character runs of 6
  // and 6: the second of each covers positions 7 to 12.
  Bytes style;
  // Paragraph 1: bullet with a character, font (encoded) and colour; centred.
  Put32(style, 6);
  Put16(style, 0);
  Put32(style, 0x1 | 0x2 | 0x4 | 0x80 | 0x10 | 0x20 | 0x800);
  Put16(style, 0x7);
  Put16(style, 0x2022);
  Put16(style, 3);
  Put32(style, 0xFE3366FF);
  Put16(style, 1);
  // Paragraph 2: space before in master units, left margin, level 1, no bullet though a
  // character is named.
  Put32(style, 6);
  Put16(style, 1);
  Put32(style, 0x1 | 0x80 | 0x2000 | 0x100);
  Put16(style, 0);
  Put16(style, 0x2022);
  Put16(style, static_cast<uint16_t>(-576));
  Put16(style, 288);
  // Character run 1: bold and italic set, underline cleared, 24 pt, colour 0, and the extension
  // fields past the position, which must be consumed.
  Put32(style, 6);
  Put32(style, 0x7 | 0x20000 | 0x40000 | 0x100000 | 0x1000000 | 0x2000000 | 0x4000000);
  Put16(style, 0x3);
  Put16(style, 24);
  Put32(style, 0);
  Put32(style, 0);
  Put16(style, 0);
  Put16(style, 0);
  Put32(style, 0);
  // Character run 2: font 5, raised.
  Put32(style, 6);
  Put32(style, 0x10000 | 0x80000);
  Put16(style, 5);
  Put16(style, 30);

  FontOwner owner;
  auto shape = ReadShape(
      {Fsp(1), Container(0xF00D, {Rec(0x0F9F, U32s({6})), Chars(u"Hello\rworld"),
                                  Rec(0x0FA1, style), Rec(0x0FA2, Bytes{3, 0, 0, 0, 1, 0})})},
      &owner);
  EXPECT_EQ(shape->Text, u"Hello\rworld");
  EXPECT_EQ(shape->TextType, 6);
  ASSERT_EQ(shape->ParagraphRuns.size(), 2u);
  ASSERT_EQ(shape->CharacterRuns.size(), 2u);
  const TOfficeTextRun& p1 = shape->ParagraphRuns[0];
  EXPECT_EQ(
      p1.Prefix,
      u"<span style=\"color: #ff6633\"><span style=\"font-family: 'Evil&quot;&gt;&lt;b&gt;Font'\">&#8226; </span></span>");
  EXPECT_FALSE(IsListPrefix(p1.Prefix));
  EXPECT_EQ(p1.Style.AsString(), u"text-align:center;");
  const TOfficeTextRun& p2 = shape->ParagraphRuns[1];
  EXPECT_EQ(p2.Start, 7);
  EXPECT_EQ(p2.Count, 6);
  EXPECT_EQ(p2.Level, 1);
  EXPECT_EQ(p2.Prefix, u"");
  EXPECT_EQ(p2.Style.AsString(), u"margin-left:48px;margin-top:96px;");
  const TOfficeTextRun& c1 = shape->CharacterRuns[0];
  EXPECT_EQ(c1.Style.AsString(), u"font-size:24pt;font-style:italic;font-weight:bold;");
  EXPECT_EQ(c1.Color, -1);
  EXPECT_EQ(c1.FontIndex, 0);
  const TOfficeTextRun& c2 = shape->CharacterRuns[1];
  EXPECT_EQ(c2.Start, 7);
  EXPECT_EQ(c2.Count, 6);
  EXPECT_EQ(c2.FontIndex, 5);
  EXPECT_EQ(c2.Style.AsString(), u"font-size:0.8em;vertical-align:super;");
  ASSERT_EQ(shape->MasterTextRuns.size(), 1u);
  EXPECT_EQ(shape->MasterTextRuns[0].Count, 3);
  EXPECT_EQ(shape->MasterTextRuns[0].Level, 1);

  // Bytes atoms are the low bytes of UTF-16; a style atom cut short keeps the runs it holds.
  Bytes shortStyle;
  Put32(shortStyle, 0xFFFFFFFF);  // a count far past the text
  Put16(shortStyle, 0);
  Put32(shortStyle, 0);
  Put32(shortStyle, 4);
  auto bytes = ReadShape({Container(0xF00D, {BytesAtom("caf\xE9"), Rec(0x0FA1, shortStyle)})});
  EXPECT_EQ(bytes->Text, u"caf\u00E9");
  ASSERT_EQ(bytes->ParagraphRuns.size(), 1u);
  EXPECT_EQ(bytes->ParagraphRuns[0].Count, 5);
  EXPECT_TRUE(bytes->CharacterRuns.empty());
}

TEST(OfficeArtRecords, TextBoxTextFromTheOwner) {
  class TextOwner : public TOfficeObject {
   public:
    std::shared_ptr<const TOfficeText> GetTextBoxText(int32_t id) override {
      auto text = std::make_shared<TOfficeText>();
      text->Text = u"story " + IntToStrU(id);
      text->ParagraphRuns.resize(1);
      return text;
    }
  } owner;
  // PowerPoint's reference into the slide list.
  auto ppt = ReadShape({Container(0xF00D, {Rec(0x0F9E, U32s({2}))})}, &owner);
  EXPECT_EQ(ppt->Text, u"story 2");
  EXPECT_EQ(ppt->TextRefIndex, 2);
  EXPECT_EQ(ppt->ParagraphRuns.size(), 1u);
  // Word's lTxid, for Word shapes only.
  const Bytes sp = Container(0xF004, {Fsp(1), Opt({{0x0080, 0x00030000}})});
  for (bool word : {true, false}) {
    TMemoryViewStream stream(sp.data(), sp.size());
    stream.Seek(8);
    TOfficeArtShape shape(&owner, word);
    shape.ReadRecords(stream, static_cast<int64_t>(sp.size()));
    EXPECT_EQ(shape.Text, word ? u"story 196608" : u"") << word;
  }
}

TEST(OfficeArtRecords, ShapeTreesAndSearch) {
  // patriarch 1 { 2, group 3 { 4, group 5 { 6 } } }, and a background shape 7 outside the group.
  const Bytes inner = Group({Container(0xF004, {Fsp(5, 1)}), Container(0xF004, {Fsp(6)})});
  const Bytes middle = Group({Container(0xF004, {Fsp(3, 1)}), Container(0xF004, {Fsp(4)}), inner});
  const Bytes top = Group({Container(0xF004, {Fsp(1, 5)}), Container(0xF004, {Fsp(2)}), middle});
  const Bytes dg =
      Container(0xF002, {Rec(0xF008, U32s({7, 1})), top, Container(0xF004, {Fsp(7, 0x400)})});

  TMemoryViewStream stream(dg.data(), dg.size());
  stream.Seek(8);
  TOfficeArtShapes tree;
  ReadOfficeArtDrawing(stream, static_cast<int64_t>(dg.size()), nullptr, true, tree, false);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0]->ShapeId, 1u);
  EXPECT_EQ(tree[1]->ShapeId, 7u);
  ASSERT_NE(tree[0]->Children, nullptr);
  EXPECT_EQ(tree[0]->Children->size(), 2u);
  // Only the first level of a group is searched by FindShapeInGroups.
  EXPECT_EQ(FindShapeInGroups(tree, 3)->ShapeId, 3u);
  EXPECT_EQ(FindShapeInGroups(tree, 4), nullptr);
  // The index gives the same answers for every id, found or not.
  const auto index = IndexShapesInGroups(tree);
  for (uint32_t id = 0; id <= 8; ++id) {
    const auto found = index.find(id);
    EXPECT_EQ(found != index.end() ? found->second : nullptr, FindShapeInGroups(tree, id)) << id;
  }
  ASSERT_NE(FindShapeById(tree, 6), nullptr);
  EXPECT_EQ(FindShapeById(tree, 6)->Parent->ShapeId, 5u);
  EXPECT_EQ(FindShapeById(tree, 6)->Parent->Parent->ShapeId, 3u);
  EXPECT_EQ(FindShapeById(tree, 99), nullptr);
  EXPECT_EQ(tree.GetShape(5), nullptr);

  // Flat: every shape in file order, each knowing its group.
  stream.Seek(8);
  TOfficeArtShapes flat;
  ReadOfficeArtDrawing(stream, static_cast<int64_t>(dg.size()), nullptr, false, flat, true);
  std::vector<uint32_t> ids, parents;
  for (const auto& s : flat) {
    ids.push_back(s->ShapeId);
    parents.push_back(s->Parent ? s->Parent->ShapeId : 0);
    EXPECT_EQ(s->Children, nullptr);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(parents, (std::vector<uint32_t>{0, 1, 1, 3, 3, 5, 0}));
  EXPECT_EQ(flat[2]->GroupEnd,
            static_cast<int64_t>(8 + 16 + top.size()));  // the end of group 3's container

  // Groups nested past the limit fail clearly.
  Bytes deep = Container(0xF004, {Fsp(1)});
  for (int i = 0; i < kMaxOfficeArtGroupDepth + 2; ++i) deep = Group({deep});
  TMemoryViewStream deepStream(deep.data(), deep.size());
  deepStream.Seek(8);
  TOfficeArtShapes none;
  try {
    ReadOfficeArtGroup(deepStream, static_cast<int64_t>(deep.size()), nullptr, false, none, nullptr,
                       true);
    ADD_FAILURE() << "read";
  } catch (const EHtOfficeException& e) {
    EXPECT_NE(std::string(e.what()).find("nest too deep"), std::string::npos) << e.what();
  }
}

namespace {

// A metafile BLIP: UID, the 34-byte metafile header, the saved bytes.
Bytes MetafileBlip(uint16_t type, uint16_t verInstance, const Bytes& saved, uint32_t cbSize,
                   bool compressed) {
  Bytes body(verInstance == 0x3D50 ? 32 : 16, 0xAB);
  Put32(body, cbSize);
  for (int i = 0; i < 4; ++i) Put32(body, 0);
  Put32(body, 1270000);
  Put32(body, 635000);
  Put32(body, static_cast<uint32_t>(saved.size()));
  body.push_back(compressed ? 0 : 0xFE);
  body.push_back(0xFE);
  body.insert(body.end(), saved.begin(), saved.end());
  return Rec(type, body, verInstance);
}

}  // namespace

TEST(OfficeArtRecords, BlipPictures) {
  Bytes emf;
  Put32(emf, 1);  // EMR_HEADER
  Put32(emf, 108);
  emf.resize(108, 0);
  const Bytes fbse(36, 0);
  Bytes fbseNamed = fbse;
  fbseNamed[28] = fbseNamed[29] = fbseNamed[30] = fbseNamed[31] = 0xFF;
  fbseNamed[33] = 4;
  Bytes dib;
  Put32(dib, 40);
  Put32(dib, 2);
  Put32(dib, 1);
  Put16(dib, 1);
  Put16(dib, 24);
  dib.resize(40, 0);
  dib.resize(48, 0x7F);
  Bytes dibBody(17, 0);
  dibBody.insert(dibBody.end(), dib.begin(), dib.end());
  struct Case {
    const char* name;
    Bytes prefix;  // bytes before the record (a name)
    Bytes record;
    const Bytes* entry;
    bool decode;
    std::u16string kind;
    size_t size;
    uint8_t first;
    int32_t width;
  } cases[] = {
      {"zlib EMF",
       {},
       MetafileBlip(0xF01A, 0x3D40, Deflate(emf), 108, true),
       &fbse,
       false,
       u"EMF",
       108,
       1,
       1270000},
      {"EMF with two UIDs",
       {},
       MetafileBlip(0xF01A, 0x3D50, Deflate(emf), 108, true),
       &fbse,
       false,
       u"EMF",
       108,
       1,
       1270000},
      {"stored WMF",
       {},
       MetafileBlip(0xF01B, 0x2160, Bytes{9, 8, 7}, 3, false),
       &fbse,
       false,
       u"WMF",
       3,
       9,
       1270000},
      {"claimed size caps the inflation",
       {},
       MetafileBlip(0xF01A, 0x3D40, Deflate(emf), 50, true),
       &fbse,
       false,
       u"EMF",
       50,
       1,
       1270000},
      {"named entry",
       {1, 2, 3, 4},
       Rec(
           0xF01E,
           [] {
             Bytes b(17, 0);
             b.push_back(0x89);
             b.push_back('P');
             return b;
           }(),
           0x6E00),
       &fbseNamed,
       false,
       u"PNG",
       2,
       0x89,
       0},
      {"JPEG with two UIDs",
       {},
       Rec(
           0xF01D,
           [] {
             Bytes b(33, 0);
             b.push_back(0xFF);
             return b;
           }(),
           0x46B0),
       &fbse,
       false,
       u"JPEG",
       1,
       0xFF,
       0},
      {"DIB kept", {}, Rec(0xF01F, dibBody, 0x7A80), &fbse, false, u"DIB", 48, 40, 2},
      {"DIB decoded", {}, Rec(0xF01F, dibBody, 0x7A80), &fbse, true, u"PNG", 0, 0x89, 2},
      {"unknown type", {}, Rec(0xF0FF, Bytes(20, 1)), &fbse, false, u"", 0, 0, 0},
      {"truncated metafile header",
       {},
       Rec(0xF01A, Bytes(20, 0), 0x3D40),
       &fbse,
       false,
       u"",
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.prefix;
    bytes.insert(bytes.end(), c.record.begin(), c.record.end());
    TMemoryViewStream stream(bytes.data(), bytes.size());
    TOfficeArtPicture picture;
    ReadBlip(*c.entry, stream, picture, c.decode);
    EXPECT_EQ(picture.Kind, c.kind) << c.name;
    if (c.size != 0) {
      EXPECT_EQ(picture.Data.size(), c.size) << c.name;
    }
    if (!picture.Data.empty()) {
      EXPECT_EQ(picture.Data[0], c.first) << c.name;
    }
    EXPECT_EQ(picture.Width, c.width) << c.name;
  }
}

TEST(OfficeArtRecords, InflationIsCapped) {
  const Bytes zeros(1 << 20, 0);
  const Bytes packed = Deflate(zeros);
  std::vector<uint8_t> out;
  EXPECT_TRUE(InflateZlibCapped(packed, 2 << 20, out));
  EXPECT_EQ(out.size(), zeros.size());
  EXPECT_FALSE(InflateZlibCapped(packed, 1000, out));
  EXPECT_EQ(out.size(), 1000u);
  // A damaged or cut stream keeps what came before the fault.
  EXPECT_FALSE(
      InflateZlibCapped(std::span<const uint8_t>(packed).first(packed.size() / 2), 2 << 20, out));
  EXPECT_FALSE(InflateZlibCapped(Bytes{1, 2, 3, 4}, 100, out));
}

TEST(OfficeArtRecords, InflatingStreamInflatesAsFarAsItIsRead) {
  const Bytes data = Incompressible(300000, 7);
  const Bytes packed = Deflate(data);
  auto readAt = [](TReadStream& stream, int64_t at, size_t count) {
    Bytes got(count);
    stream.Seek(at);
    got.resize(stream.Read(got.data(), count));
    return got;
  };
  auto slice = [&data](size_t at, size_t count) {
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + count));
  };
  TInflateBuffer buffer;
  {
    TInflatingStream stream(packed, data.size(), buffer);
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(readAt(stream, 100000, 16), slice(100000, 16));
    EXPECT_LT(buffer.size(), data.size() / 2);       // the rest is not inflated
    EXPECT_EQ(readAt(stream, 5, 16), slice(5, 16));  // back to what was inflated already
    EXPECT_EQ(readAt(stream, 299990, 100), slice(299990, 10));
    EXPECT_EQ(readAt(stream, 400000, 16), Bytes());
  }
  {
    // The size given bounds the stream, whatever the data inflates to.
    TInflatingStream stream(packed, 1000, buffer);
    EXPECT_EQ(readAt(stream, 990, 100), slice(990, 10));
  }
  {
    // Data cut short reads as far as it inflates, then short.
    const auto half = std::span<const uint8_t>(packed).first(packed.size() / 2);
    TInflatingStream stream(half, data.size(), buffer);
    EXPECT_EQ(readAt(stream, 1000, 16), slice(1000, 16));
    EXPECT_EQ(readAt(stream, 250000, 16), Bytes());
    TInflatingStream damaged(Bytes{1, 2, 3, 4}, 100, buffer);
    EXPECT_EQ(readAt(damaged, 0, 16), Bytes());
  }
}

TEST(OfficeArtRecords, BulletPrefixes) {
  FontOwner owner;
  struct Case {
    const char* name;
    uint32_t mask;
    std::vector<uint16_t> fields;
    std::u16string prefix;
  } cases[] = {
      {"list item without a character", 0x1, {0x1}, u"li"},
      {"no bullet", 0x1, {0x0}, u""},
      {"character named while the flags say no bullet", 0x1 | 0x80, {0x0, 0x2022}, u""},
      {"character without flags", 0x80, {0x2022}, u"&#8226; "},
      {"Wingdings bullet as the character it shows",
       0x3 | 0x80 | 0x10,
       {0x3, 0xF0A7, 2},
       u"<span style=\"font-family: 'Wingdings'\">&#9642; </span>"},
      {"Symbol bullet",
       0x3 | 0x80 | 0x10,
       {0x3, 0xF0B7, 4},
       u"<span style=\"font-family: 'Symbol'\">&#8226; </span>"},
      // A private-use bullet of a font of no known map is Symbol's; one its map leaves empty
      // shows no character: the paragraph stays a list item.
      {"private-use bullet of another font",
       0x3 | 0x80 | 0x10,
       {0x3, 0xF0B7, 1},
       u"<span style=\"font-family: 'Arial'\">&#8226; </span>"},
      {"Wingdings code the font leaves empty",
       0x3 | 0x80 | 0x10,
       {0x3, 0xF0FF, 2},
       u"<span style=\"font-family: 'Wingdings'\">li</span>"},
      {"size in points and percent",
       0x9 | 0x80 | 0x40,
       {0x9, 0x2013, static_cast<uint16_t>(-12)},
       u"<span style=\"font-size: 12pt\">&#8211; </span>"},
  };
  for (const Case& c : cases) {
    Bytes b;
    Put32(b, c.mask);
    for (uint16_t f : c.fields) Put16(b, f);
    Put32(b, 0xDEADBEEF);  // what follows the format
    TMemoryViewStream stream(b.data(), b.size());
    UString prefix;
    TCSSStyleSet style;
    ReadParagraphFormat(stream, &owner, prefix, style);
    EXPECT_EQ(prefix, c.prefix) << c.name;
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(b.size() - 4)) << c.name;
  }
}

}  // namespace officeart_records_test

namespace officeart_records_test {
namespace {

// What a walk is handed, as text: elements with their id and class, texts merged as a parse
// holds them (adjacent ones as one, none empty).
class EventText final : public TWalkInput {
 public:
  void Open(UStringView tag, UStringView cls, UStringView id) override {
    Flush();
    out_ += u"<" + UString(tag) + u"#" + UString(id) + u"." + UString(cls) + u">";
  }
  void Text(UStringView text) override { text_ += text; }
  void Close() override {
    Flush();
    out_ += u"</>";
  }
  void EndPart() override { Flush(); }
  std::string Take() {
    Flush();
    return Utf16ToUtf8(out_);
  }

 private:
  void Flush() {
    if (!text_.empty()) out_ += u"[" + std::exchange(text_, UString()) + u"]";
  }
  UString out_, text_;
};

}  // namespace

TEST(OfficeArtRecords, BulletPrefixesReadForAWalkAsTheirMarkupParses) {
  // Every bullet character a paragraph format names, each in the spans of some of its font, size
  // and colour (the font name one the markup must escape), against the parse of its markup: the
  // characters the parser reads as others (C1 controls, a carriage return, lone surrogates) and
  // the supplementary ones a symbol font's map may give included.
  FontOwner owner;
  EventText direct;
  UString markup;
  size_t written = 0;
  for (uint32_t code = 1; code <= 0xFFFF; ++code) {
    const uint16_t flags = static_cast<uint16_t>(0x1 | ((code % 8) << 1));
    Bytes b;
    Put32(b, 0xF | 0x80 | 0x10 | 0x20 | 0x40);
    Put16(b, flags);
    Put16(b, static_cast<uint16_t>(code));
    Put16(b, 3);    // the font
    Put16(b, 120);  // the size
    Put32(b, 0x00336699);
    TMemoryViewStream stream(b.data(), b.size());
    UString prefix;
    TCSSStyleSet style;
    ReadParagraphFormat(stream, &owner, prefix, style);
    if (IsListPrefix(prefix)) continue;
    ASSERT_TRUE(WritePrefixAsRead(prefix, direct)) << code;
    direct.Empty(u"br");
    markup += prefix + u"<br>";
    ++written;
  }
  // References past what a 16-bit bullet names: supplementary, a noncharacter, past Unicode.
  for (const char32_t code : {0x10000u, 0x1F600u, 0x10FFFFu, 0x110000u, 0u}) {
    const UString prefix = u"&#" + IntToStrU(static_cast<int64_t>(code)) + u"; ";
    ASSERT_TRUE(WritePrefixAsRead(prefix, direct)) << static_cast<uint32_t>(code);
    direct.Empty(u"br");
    markup += prefix + u"<br>";
  }
  EXPECT_GT(written, 60000u);
  EventText parsed;
  WriteMarkupAsWalkInput(markup, parsed);
  EXPECT_EQ(direct.Take(), parsed.Take());

  // Markup of another form is left to the parse, nothing written.
  for (const char16_t* other : {u"&#8226;", u"&#x2022; ", u"<b>&#8226; </b>", u"&#; ",
                                u"<span style=\"a\">&#8226; ", u"&#99999999; ", u"x"}) {
    EventText none;
    EXPECT_FALSE(WritePrefixAsRead(other, none)) << Utf16ToUtf8(other);
    EXPECT_EQ(none.Take(), "");
  }
}

}  // namespace officeart_records_test
