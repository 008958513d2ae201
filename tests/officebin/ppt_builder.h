// Builds small PowerPoint binary files for tests: records as byte strings, a "PowerPoint
// Document" stream laid out as document, slides, edits and persist directories, wrapped in a
// compound file with its "Current User" stream.
#pragma once

#include <cstdint>
#include <string>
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

}  // namespace ppt
