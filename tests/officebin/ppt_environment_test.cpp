// What a PowerPoint presentation keeps beside its slides, over hand-built presentations: the font
// collection that names fonts, the colour schemes of slides and masters, and embedded OLE objects
// drawn from their presentation pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

#include "officebin/PowerPointDocument.h"
#include "platform/Exceptions.h"
#include "readers/DocumentReaders.h"
#include "tests/officebin/ppt_builder.h"

using namespace ppt;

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

// The document container with extra children ahead of its slide lists.
Bytes DocumentWith(const std::vector<Bytes>& extra, const std::vector<Bytes>& slideList,
                   const std::vector<Bytes>& masterList = {}) {
  Bytes atom = U32s({5760, 4320});
  atom.resize(40, 0);
  std::vector<Bytes> children{Rec(0x03E9, atom, 0x0001)};
  children.insert(children.end(), extra.begin(), extra.end());
  if (!masterList.empty()) children.push_back(Container(0x0FF0, masterList, 1));
  children.push_back(Container(0x0FF0, slideList, 0));
  return Container(0x03E8, children);
}

// A slide or master container whose slide atom names `masterId`, with further children.
Bytes SlideWith(uint16_t type, uint32_t masterId, const std::vector<Bytes>& children) {
  Bytes atom(12, 0);
  Put32(atom, masterId);
  Put32(atom, 0);
  Put16(atom, 1);
  Put16(atom, 0);
  std::vector<Bytes> all{Rec(0x03EF, atom, 0x0002)};
  all.insert(all.end(), children.begin(), children.end());
  return Container(type, all);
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

// An OLE object's storage whose presentation stream holds a Windows metafile.
Bytes OleStorage(const Bytes& wmf) {
  Bytes presentation = U32s({3, 4});  // CF_METAFILEPICT, no target device
  presentation.resize(presentation.size() + 16, 0);
  Bytes tail = U32s({1000, 1000, static_cast<uint32_t>(wmf.size())});
  presentation.insert(presentation.end(), tail.begin(), tail.end());
  presentation.insert(presentation.end(), wmf.begin(), wmf.end());
  return WriteCdf({{u"Root Entry", 5, {}, 0}, {u"\u0002OlePres000", 2, presentation, 0}}).bytes;
}

Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress(out.data(), &size, data.data(), data.size());
  out.resize(size);
  return out;
}

// `size` zero bytes deflated a chunk at a time.
Bytes DeflatedZeros(size_t size) {
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  const Bytes zeros(1 << 20, 0);
  Bytes out;
  Bytes buffer(1 << 16);
  for (size_t left = size;;) {
    const size_t take = std::min(left, zeros.size());
    left -= take;
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(take);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      status = deflate(&z, flush);
      out.insert(out.end(), buffer.begin(), buffer.end() - z.avail_out);
    } while (z.avail_out == 0);
    if (status == Z_STREAM_END || left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

// An ExOleObjStg record: compressed (the inflated size first) or the storage as it stands.
Bytes ObjectStorage(const Bytes& storage, bool compressed, uint32_t declaredSize = 0) {
  if (!compressed) return Rec(0x1011, storage);
  Bytes body = U32s({declaredSize != 0 ? declaredSize : static_cast<uint32_t>(storage.size())});
  const Bytes packed = Deflate(storage);
  body.insert(body.end(), packed.begin(), packed.end());
  return Rec(0x1011, body, 0x0010);
}

// An embedded object list entry naming object `id` stored at persist object `persistId`.
Bytes OleEmbed(uint32_t id, uint32_t persistId) {
  return Container(0x0FCC, {Rec(0x0FCD, U32s({0, 1})), Rec(0x0FC3, U32s({1, 0, id, 0, persistId, 0}), 0x0001)});
}

}  // namespace

TEST(PowerPointEnvironment, FontCollectionNamesFonts) {
  Stream s;
  const uint32_t slide = s.Add(Slide({Shape(2, {Chars(u"Hello")})}));
  const uint32_t doc = s.Add(DocumentWith(
      {Environment({FontEntity(u"Times New Roman"), Rec(0x0FB8, Bytes(12, 0)),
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
  const uint32_t badDoc =
      bad.Add(DocumentWith({Environment({FontEntity(u"Arial"), TextHeader(0)})}, {SlidePersist(2, 256)}));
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
  const uint32_t doc = s.Add(DocumentWith(
      {}, {SlidePersist(6, 256), SlidePersist(7, 257), SlidePersist(8, 258)},
      {SlidePersist(2, 0x80000001), SlidePersist(3, 0x80000002), SlidePersist(4, 0x80000003),
       SlidePersist(5, 0x80000004)}));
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
      {1, 0x07000000, 0xFF112237},  // from master 1 through master 2, not a scheme offered for choice
      {2, 0x01000000, 0x01000000},  // masters naming each other: no scheme, no hang
  };
  for (const Case& c : cases)
    EXPECT_EQ(d->Slides[c.slide]->GetSchemeColor(static_cast<int32_t>(c.value)), c.color)
        << c.slide << " " << std::hex << c.value;
}

TEST(PowerPointEnvironment, EmbeddedObjectsDrawTheirPresentationPicture) {
  InitializeDocumentReaders();
  const Bytes storage = OleStorage(ReadFixture("metafile/chart-labels.wmf"));
  Bytes bomb = U32s({0xFFFFFFFF});  // inflates past what an object may grow to
  const Bytes zeros = DeflatedZeros(size_t{65} << 20);
  bomb.insert(bomb.end(), zeros.begin(), zeros.end());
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
      {"inflating past the cap", Rec(0x1011, bomb, 0x0010), 7, false},
      {"not a storage record", Rec(0x0FA0, Bytes(8, 0)), 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    const uint32_t slide = s.Add(Slide({Shape(2, {Chars(u"Chart")})}));
    const uint32_t object = s.Add(c.object);
    const uint32_t doc = s.Add(DocumentWith({Container(0x0409, {Rec(0x040A, U32s({1})), OleEmbed(7, 3)})},
                                            {SlidePersist(2, 256)}));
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
