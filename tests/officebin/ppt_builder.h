// Builds small PowerPoint binary files for tests: records as byte strings, a "PowerPoint
// Document" stream laid out as document, slides, edits and persist directories, wrapped in a
// compound file with its "Current User" stream.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/docconv/cdf_writer.h"

namespace ppt {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline Bytes Rec(uint16_t type, const Bytes& body, uint16_t verInstance = 0) {
  Bytes b;
  Put16(b, verInstance);
  Put16(b, type);
  Put32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
inline Bytes Container(uint16_t type, const std::vector<Bytes>& children, uint16_t instance = 0) {
  Bytes body;
  for (const Bytes& c : children) body.insert(body.end(), c.begin(), c.end());
  return Rec(type, body, static_cast<uint16_t>(0x000F | (instance << 4)));
}
inline Bytes U32s(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) Put32(b, v);
  return b;
}
inline Bytes Chars(const std::u16string& text) {
  Bytes b;
  for (char16_t c : text) Put16(b, c);
  return Rec(0x0FA0, b);
}
inline Bytes BytesAtom(const std::string& latin1) {
  return Rec(0x0FA8, Bytes(latin1.begin(), latin1.end()));
}
inline Bytes TextHeader(uint32_t type) { return Rec(0x0F9F, U32s({type})); }
inline Bytes OutlineRef(uint32_t index) { return Rec(0x0F9E, U32s({index})); }
inline Bytes SlidePersist(uint32_t persistId, uint32_t slideId) {
  return Rec(0x03F3, U32s({persistId, 0, 1, slideId, 0}));
}

// A shape container: its FSP (shape id) and a client text box of the given records.
inline Bytes Shape(uint32_t id, const std::vector<Bytes>& text) {
  std::vector<Bytes> children{Rec(0xF00A, U32s({id, 0}), 0x0002)};
  if (!text.empty()) children.push_back(Container(0xF00D, text));
  return Container(0xF004, children);
}
// A shape with properties (id, value) in its FOPT, a placeholder atom when asked, and text.
inline Bytes ShapeWith(uint32_t id, uint32_t fspFlags,
                       const std::vector<std::pair<uint16_t, uint32_t>>& props, bool placeholder,
                       const std::vector<Bytes>& text) {
  Bytes opt;
  for (const auto& [pid, value] : props) {
    Put16(opt, pid);
    Put32(opt, value);
  }
  std::vector<Bytes> children{
      Rec(0xF00A, U32s({id, fspFlags}), 0x0002),
      Rec(0xF00B, opt, static_cast<uint16_t>(0x0003 | (props.size() << 4)))};
  if (placeholder) children.push_back(Container(0xF011, {Rec(0x0BC3, Bytes(8, 0))}));
  children.push_back(Container(0xF00D, text));
  return Container(0xF004, children);
}
inline Bytes Group(const std::vector<Bytes>& shapes) { return Container(0xF003, shapes); }
// A slide container: its SlideAtom and a drawing of the given shapes and groups.
inline Bytes Slide(const std::vector<Bytes>& shapes, uint16_t type = 0x03EE, uint32_t masterId = 0,
                   uint16_t flags = 1) {
  Bytes atom(12, 0);
  Put32(atom, masterId);
  Put32(atom, 0);
  Put16(atom, flags);
  Put16(atom, 0);
  Bytes dg = Container(0xF002, [&] {
    std::vector<Bytes> c{Rec(0xF008, U32s({1, 1}))};
    c.push_back(Group(shapes));
    return c;
  }());
  return Container(type, {Rec(0x03EF, atom, 0x0002), Container(0x040C, {dg})});
}

// The "PowerPoint Document" stream under construction: objects are appended and given persist
// ids; each edit writes a persist directory and a user edit over the objects given.
struct Stream {
  Bytes data;
  uint32_t lastEdit = 0;
  bool hasEdit = false;

  uint32_t Add(const Bytes& record) {
    const auto at = static_cast<uint32_t>(data.size());
    data.insert(data.end(), record.begin(), record.end());
    return at;
  }
  // One edit: persist ids first.. take `offsets`; returns the user edit's offset.
  uint32_t Edit(uint32_t firstId, const std::vector<uint32_t>& offsets, uint32_t docPersistId = 1) {
    Bytes dir;
    Put32(dir, firstId | (static_cast<uint32_t>(offsets.size()) << 20));
    for (uint32_t o : offsets) Put32(dir, o);
    const uint32_t dirAt = Add(Rec(0x1772, dir));
    const uint32_t previous = hasEdit ? lastEdit : 0;
    lastEdit = Add(Rec(0x0FF5, U32s({0, 0, previous, dirAt, docPersistId, 10, 0})));
    hasEdit = true;
    return lastEdit;
  }
};

inline Bytes CurrentUser(uint32_t offsetToCurrentEdit, uint32_t headerToken = 0xE391C05F) {
  Bytes body = U32s({20, headerToken, offsetToCurrentEdit});
  Put16(body, 0);
  Put16(body, 0x03F4);
  Put16(body, 0x0003);
  Put16(body, 0);
  return Rec(0x0FF6, body);
}

inline Bytes File(const Bytes& mainStream, const Bytes& currentUser) {
  return WriteCdf({{u"Root Entry", 5, {}, 0},
                   {u"Current User", 2, currentUser, 0},
                   {u"PowerPoint Document", 2, mainStream, 0}})
      .bytes;
}

// The document container with a 10 x 7.5 inch slide size and the given slide list.
inline Bytes Document(const std::vector<Bytes>& slideList,
                      const std::vector<Bytes>& masterList = {}) {
  Bytes atom = U32s({5760, 4320});
  atom.resize(40, 0);
  std::vector<Bytes> children{Rec(0x03E9, atom, 0x0001)};
  if (!masterList.empty()) children.push_back(Container(0x0FF0, masterList, 1));
  children.push_back(Container(0x0FF0, slideList, 0));
  return Container(0x03E8, children);
}

// A property table record: (id, value) entries, each id with 0x8000 when it has complex data,
// followed by the complex data of those entries in order.
struct Prop {
  uint16_t id;
  uint32_t value;
  Bytes complex = {};
};
inline Bytes PropertyTable(const std::vector<Prop>& props, uint16_t type = 0xF00B) {
  Bytes body, complex;
  for (const Prop& p : props) {
    Put16(body, p.complex.empty() ? p.id : static_cast<uint16_t>(p.id | 0x8000));
    Put32(body, p.complex.empty() ? p.value : static_cast<uint32_t>(p.complex.size()));
    complex.insert(complex.end(), p.complex.begin(), p.complex.end());
  }
  body.insert(body.end(), complex.begin(), complex.end());
  return Rec(type, body, static_cast<uint16_t>(0x0003 | (props.size() << 4)));
}

// The document container with extra children ahead of its slide lists.
inline Bytes DocumentWith(const std::vector<Bytes>& extra, const std::vector<Bytes>& slideList,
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
inline Bytes SlideWith(uint16_t type, uint32_t masterId, const std::vector<Bytes>& children) {
  Bytes atom(12, 0);
  Put32(atom, masterId);
  Put32(atom, 0);
  Put16(atom, 1);
  Put16(atom, 0);
  std::vector<Bytes> all{Rec(0x03EF, atom, 0x0002)};
  all.insert(all.end(), children.begin(), children.end());
  return Container(type, all);
}

// An OLE object's storage whose presentation stream holds a Windows metafile, followed by the
// object's own data ("Contents") when there is any.
inline Bytes OleStorage(const Bytes& wmf, const Bytes& contents = {}) {
  Bytes presentation = U32s({3, 4});  // CF_METAFILEPICT, no target device
  presentation.resize(presentation.size() + 16, 0);
  Bytes tail = U32s({1000, 1000, static_cast<uint32_t>(wmf.size())});
  presentation.insert(presentation.end(), tail.begin(), tail.end());
  presentation.insert(presentation.end(), wmf.begin(), wmf.end());
  std::vector<CdfTestEntry> entries{{u"Root Entry", 5, {}, 0},
                                    {u"\u0002OlePres000", 2, presentation, 0}};
  if (!contents.empty()) entries.push_back({u"Contents", 2, contents, 0});
  return WriteCdf(entries).bytes;
}

// `size` bytes that deflate cannot shrink, so that a place in the packed data stands for about
// the same place in the inflated data.
inline Bytes Incompressible(size_t size, uint32_t seed) {
  Bytes out(size);
  for (uint8_t& byte : out) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  return out;
}

inline Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress(out.data(), &size, data.data(), data.size());
  out.resize(size);
  return out;
}

// `size` zero bytes deflated a chunk at a time.
inline Bytes DeflatedZeros(size_t size) {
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
inline Bytes ObjectStorage(const Bytes& storage, bool compressed, uint32_t declaredSize = 0) {
  if (!compressed) return Rec(0x1011, storage);
  Bytes body = U32s({declaredSize != 0 ? declaredSize : static_cast<uint32_t>(storage.size())});
  const Bytes packed = Deflate(storage);
  body.insert(body.end(), packed.begin(), packed.end());
  return Rec(0x1011, body, 0x0010);
}

// An embedded object list entry naming object `id` stored at persist object `persistId`.
inline Bytes OleEmbed(uint32_t id, uint32_t persistId) {
  return Container(
      0x0FCC, {Rec(0x0FCD, U32s({0, 1})), Rec(0x0FC3, U32s({1, 0, id, 0, persistId, 0}), 0x0001)});
}

// A BLIP of kind `type` (0xF01A EMF, 0xF01B WMF) holding `size` bytes deflated to `packed`.
inline Bytes MetafileBlip(uint16_t type, size_t size, const Bytes& packed) {
  Bytes body(16, 0xAB);  // the picture's id
  const Bytes header = U32s({static_cast<uint32_t>(size), 0, 0, 100, 100, 914400, 457200,
                             static_cast<uint32_t>(packed.size())});
  body.insert(body.end(), header.begin(), header.end());
  body.insert(body.end(), {0, 0xFE});  // deflated, no filter
  body.insert(body.end(), packed.begin(), packed.end());
  return Rec(type, body, type == 0xF01A ? 0x3D40 : 0x2160);
}
inline Bytes MetafileBlip(uint16_t type, const Bytes& data) {
  return MetafileBlip(type, data.size(), Deflate(data));
}

// A BLIP store entry: the picture follows it (foDelay 0xFFFFFFFF) or lies in "Pictures" at foDelay.
inline Bytes Fbse(uint8_t kind, uint32_t foDelay, const Bytes& blip = {}) {
  Bytes body{kind, kind};
  body.insert(body.end(), 16, 0xAB);
  Put16(body, 0);
  Put32(body, static_cast<uint32_t>(blip.size()));
  Put32(body, 1);
  Put32(body, foDelay);
  body.insert(body.end(), {0, 0, 0, 0});
  body.insert(body.end(), blip.begin(), blip.end());
  return Rec(0xF007, body, static_cast<uint16_t>(0x0002 | (kind << 4)));
}

inline Bytes DrawingGroup(const std::vector<Bytes>& entries) {
  const Bytes fdgg = Rec(0xF006, U32s({1026, 3, 2, 1, 1, 2}));  // one cluster after the header
  return Container(0x040B,
                   {Container(0xF000, {fdgg, Container(0xF001, entries,
                                                       static_cast<uint16_t>(entries.size()))})});
}

}  // namespace ppt
