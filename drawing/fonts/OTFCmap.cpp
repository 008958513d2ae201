// The cmap table and its subtable formats.
#include <algorithm>
#include <unordered_set>

#include "drawing/fonts/OTFFont.h"

// How many records of `size` bytes fit between offset and the end of the data, capped at count:
// 100 bytes left with size 12 give at most 8. A negative offset or no bytes left give 0.
uint64_t OTFFitting(const TBinaryReader& r, int64_t offset, uint64_t count, int64_t size) {
  const int64_t available = r.Size() - offset;
  if (available <= 0 || offset < 0) return 0;
  return std::min<uint64_t>(count, static_cast<uint64_t>(available / size));
}

// A 6-byte header, then one glyph byte for each of the 256 codes.
void TCMAPFormat0Table::Read(const TBinaryReader& r, int64_t offset) {
  Format = r.U16BE(offset);
  length = r.U16BE(offset + 2);
  language = r.U16BE(offset + 4);
  for (int i = 0; i < 256; ++i) glyphIdArray[i] = r.U8(offset + 6 + i);
}

// Codes above 255 have no glyph.
uint32_t TCMAPFormat0Table::CharToGlyph(uint32_t c) const { return c <= 255 ? glyphIdArray[c] : 0; }

// The lowest code that maps to g; 0 when none does, the same answer as for code 0.
uint32_t TCMAPFormat0Table::GlyphToChar(uint32_t g) const {
  for (uint32_t c = 0; c < 256; ++c)
    if (glyphIdArray[c] == g) return c;
  return 0;
}

// After the 14-byte header come endCode, one pad word, startCode, idDelta and idRangeOffset, each
// with segCount entries, then glyphIdArray up to the table's length.
void TCMAPFormat4Table::Read(const TBinaryReader& r, int64_t offset) {
  Format = r.U16BE(offset);
  length = r.U16BE(offset + 2);
  language = r.U16BE(offset + 4);
  segCountX2 = r.U16BE(offset + 6);
  searchRange = r.U16BE(offset + 8);
  entrySelector = r.U16BE(offset + 10);
  rangeShift = r.U16BE(offset + 12);
  const int64_t segCount = segCountX2 / 2;
  // segCount is at most 32767, so the arrays stay small whatever the data holds.
  int64_t at = offset + 14;
  endCode.resize(static_cast<size_t>(segCount));
  startCode.resize(static_cast<size_t>(segCount));
  idDelta.resize(static_cast<size_t>(segCount));
  idRangeOffset.resize(static_cast<size_t>(segCount));
  for (int64_t i = 0; i < segCount; ++i) endCode[i] = r.U16BE(at + 2 * i);
  at += 2 * segCount;
  reservedPad = r.U16BE(at);
  at += 2;
  for (int64_t i = 0; i < segCount; ++i) startCode[i] = r.U16BE(at + 2 * i);
  at += 2 * segCount;
  for (int64_t i = 0; i < segCount; ++i) idDelta[i] = r.I16BE(at + 2 * i);
  at += 2 * segCount;
  for (int64_t i = 0; i < segCount; ++i) idRangeOffset[i] = r.U16BE(at + 2 * i);
  at += 2 * segCount;
  // The declared length bounds glyphIdArray, and OTFFitting cuts it to the data there is.
  const int64_t rest = offset + length - at;
  if (rest > 0) {
    const uint64_t n = OTFFitting(r, at, static_cast<uint64_t>(rest / 2), 2);
    glyphIdArray.resize(n);
    for (uint64_t i = 0; i < n; ++i) glyphIdArray[i] = r.U16BE(at + 2 * static_cast<int64_t>(i));
  }
}

uint16_t TCMAPFormat4Table::SegmentGlyph(size_t segment, uint32_t c) const {
  // idRangeOffset counts bytes from its own slot; subtracting the (segCount - segment) slots left
  // turns it into an index into glyphIdArray. With 2 segments, segment 0, offset 4 and c =
  // startCode: 0 + 2 + 0 - 2 = 0.
  const int64_t index = static_cast<int64_t>(c) - startCode[segment] + idRangeOffset[segment] / 2 +
                        static_cast<int64_t>(segment) - static_cast<int64_t>(endCode.size());
  if (index < 0 || index >= static_cast<int64_t>(glyphIdArray.size())) return 0;
  const uint16_t g = glyphIdArray[static_cast<size_t>(index)];
  // Glyph 0 stays missing; other glyphs get idDelta added modulo 65536.
  return g == 0 ? 0 : static_cast<uint16_t>(g + idDelta[segment]);
}

uint32_t TCMAPFormat4Table::CharToGlyph(uint32_t c) const {
  if (c > 0xFFFF || endCode.empty()) return 0;
  // The segments are sorted by endCode: the first one ending at or after c is the candidate.
  const auto it = std::lower_bound(endCode.begin(), endCode.end(), static_cast<uint16_t>(c));
  if (it == endCode.end()) return 0;
  const size_t segment = static_cast<size_t>(it - endCode.begin());
  if (startCode[segment] > c) return 0;
  // Without a range offset the glyph is c + idDelta modulo 65536: code 0x41 with delta -29 gives
  // 36.
  if (idRangeOffset[segment] == 0) return static_cast<uint16_t>(c + idDelta[segment]);
  return SegmentGlyph(segment, c);
}

uint32_t TCMAPFormat4Table::GlyphToChar(uint32_t g) const {
  for (size_t s = 0; s < endCode.size(); ++s) {
    if (idRangeOffset[s] != 0) continue;
    // Delta segments are inverted directly: glyph 36 with delta -29 gives code 65 when that lies
    // in the segment.
    const uint16_t c = static_cast<uint16_t>(g - idDelta[s]);
    if (c >= startCode[s] && c <= endCode[s]) return c;
  }
  // Valid segments do not overlap, so at most 65536 codes are walked; damaged ones stop there too.
  uint32_t walked = 0;
  for (size_t s = 0; s < endCode.size(); ++s) {
    if (idRangeOffset[s] == 0) continue;
    for (uint32_t c = startCode[s]; c <= endCode[s]; ++c) {
      if (++walked > 0x10000) return 0;
      if (SegmentGlyph(s, c) == g) return c;
    }
  }
  return 0;
}

uint32_t TCMAPFormat4Table::LastCode() const {
  // The second-to-last endCode, since the last segment ends at 0xFFFF as a terminator.
  return endCode.size() < 2 ? 0 : endCode[endCode.size() - 2];
}

// Format 6 maps the contiguous codes from firstCode onward.
void TCMAPFormat6Table::Read(const TBinaryReader& r, int64_t offset) {
  Format = r.U16BE(offset);
  length = r.U16BE(offset + 2);
  language = r.U16BE(offset + 4);
  firstCode = r.U16BE(offset + 6);
  entryCount = r.U16BE(offset + 8);
  const uint64_t n = OTFFitting(r, offset + 10, entryCount, 2);
  glyphIdArray.resize(n);
  for (uint64_t i = 0; i < n; ++i)
    glyphIdArray[i] = r.U16BE(offset + 10 + 2 * static_cast<int64_t>(i));
}

uint32_t TCMAPFormat6Table::CharToGlyph(uint32_t c) const {
  if (c < firstCode || c - firstCode >= glyphIdArray.size()) return 0;
  return glyphIdArray[c - firstCode];
}

uint32_t TCMAPFormat6Table::LastCode() const {
  // Empty tables starting at 0 give 0 rather than -1.
  const int64_t last = static_cast<int64_t>(firstCode) + entryCount - 1;
  return last < 0 ? 0 : static_cast<uint32_t>(last);
}

namespace {

std::vector<TCMAPGroup> ReadGroups(const TBinaryReader& r, int64_t at, uint32_t numGroups) {
  // Each 12-byte group holds start code, end code and start glyph; OTFFitting caps the count.
  const uint64_t n = OTFFitting(r, at, numGroups, 12);
  std::vector<TCMAPGroup> groups(n);
  for (uint64_t i = 0; i < n; ++i) {
    const int64_t g = at + 12 * static_cast<int64_t>(i);
    groups[i] = {r.U32BE(g), r.U32BE(g + 4), r.U32BE(g + 8)};
  }
  return groups;
}

}  // namespace

void TCMAPFormat8Table::Read(const TBinaryReader& r, int64_t offset) {
  Format = r.U16BE(offset);
  length = r.U32BE(offset + 4);
  language = r.U32BE(offset + 8);
  // The 8192-byte is32 bitmap is padded with zeros when the data stops short; the group count sits
  // at 8204 and the groups at 8208.
  const auto bytes = r.Bytes(offset + 12, 8192);
  is32.assign(bytes.begin(), bytes.end());
  is32.resize(8192);
  groups = ReadGroups(r, offset + 8208, r.U32BE(offset + 8204));
}

void TCMAPFormat10Table::Read(const TBinaryReader& r, int64_t offset) {
  Format = r.U16BE(offset);
  length = r.U32BE(offset + 4);
  language = r.U32BE(offset + 8);
  startCharCode = r.U32BE(offset + 12);
  // The code count sits at +16 and the glyphs start at +20.
  const uint64_t n = OTFFitting(r, offset + 20, r.U32BE(offset + 16), 2);
  glyphs.resize(n);
  for (uint64_t i = 0; i < n; ++i) glyphs[i] = r.U16BE(offset + 20 + 2 * static_cast<int64_t>(i));
}

uint32_t TCMAPFormat10Table::CharToGlyph(uint32_t c) const {
  if (c < startCharCode || c - startCharCode >= glyphs.size()) return 0;
  return glyphs[c - startCharCode];
}

void TCMAPFormat12Table::Read(const TBinaryReader& r, int64_t offset) {
  Format = r.U16BE(offset);
  length = r.U32BE(offset + 4);
  language = r.U32BE(offset + 8);
  // The 32-bit group count sits at +12 and the groups start at +16.
  groups = ReadGroups(r, offset + 16, r.U32BE(offset + 12));
}

uint32_t TCMAPFormat12Table::CharToGlyph(uint32_t c) const {
  // Binary search for the first group ending at or after c, which needs groups sorted by
  // endCharCode.
  size_t lo = 0, hi = groups.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (groups[mid].endCharCode < c) lo = mid + 1;
    else hi = mid;
  }
  if (lo < groups.size() && groups[lo].startCharCode <= c && c <= groups[lo].endCharCode)
    return (groups[lo].startGlyphID + (c - groups[lo].startCharCode)) & 0xFFFF;
  return 0;
}

uint32_t TCMAPFormat12Table::GlyphToChar(uint32_t g) const {
  for (const TCMAPGroup& group : groups)
    if (g >= group.startGlyphID && static_cast<uint64_t>(g - group.startGlyphID) <=
                                       static_cast<uint64_t>(group.endCharCode) -
                                           std::min(group.startCharCode, group.endCharCode))
      return group.startCharCode + (g - group.startGlyphID);
  return 0;
}

void TCMAPFormat14Table::Read(const TBinaryReader& r, int64_t offset) {
  Format = r.U16BE(offset);
  length = r.U32BE(offset + 2);
  // Records are 11 bytes: a 24-bit selector and two 32-bit offsets; the rest of the table is kept
  // raw.
  const uint64_t n = OTFFitting(r, offset + 10, r.U32BE(offset + 6), 11);
  records.resize(n);
  for (uint64_t i = 0; i < n; ++i) {
    const int64_t at = offset + 10 + 11 * static_cast<int64_t>(i);
    records[i] = {(static_cast<uint32_t>(r.U8(at)) << 16) | r.U16BE(at + 1), r.U32BE(at + 3),
                  r.U32BE(at + 7)};
  }
  const int64_t start = offset + 10 + 11 * static_cast<int64_t>(n);
  raw = r.Bytes(start, static_cast<int64_t>(length) - (start - offset));
}

void TCMAPFormatUnknownTable::Read(const TBinaryReader& r, int64_t offset) {
  Format = r.U16BE(offset);
  length = r.U16BE(offset + 2);
  // Unknown formats keep their format, 16-bit length and body bytes.
  raw = r.Bytes(offset + 4, static_cast<int64_t>(length) - 4);
}

void TOTFCMAPTable::Read(const TBinaryReader& r) {
  TOTFTable::Read(r);
  const int64_t start = Offset;
  version = r.U16BE(start);
  numTables = r.U16BE(start + 2);
  // The record count is capped by the 8-byte records that fit after the 4-byte header.
  const uint64_t n =
      std::min<uint64_t>(numTables, r.Size() > start + 4 ? (r.Size() - start - 4) / 8 : 0);
  std::unordered_set<uint32_t> offsets;
  for (uint64_t i = 0; i < n; ++i) {
    const int64_t at = start + 4 + 8 * static_cast<int64_t>(i);
    TEncodingRecord record{r.U16BE(at), r.U16BE(at + 2), r.U32BE(at + 4)};
    encodingRecords.push_back(record);
    // One object per subtable, however many records point at it.
    if (!offsets.insert(record.offset).second) continue;
    // Subtable offsets count from the start of the cmap table.
    const int64_t sub = start + record.offset;
    std::unique_ptr<TCMAPFormatTable> table;
    switch (r.U16BE(sub)) {
      case 0: table = std::make_unique<TCMAPFormat0Table>(); break;
      case 4: table = std::make_unique<TCMAPFormat4Table>(); break;
      case 6: table = std::make_unique<TCMAPFormat6Table>(); break;
      case 8: table = std::make_unique<TCMAPFormat8Table>(); break;
      case 10: table = std::make_unique<TCMAPFormat10Table>(); break;
      case 12:
      case 13: table = std::make_unique<TCMAPFormat12Table>(); break;
      case 14: table = std::make_unique<TCMAPFormat14Table>(); break;
      default: table = std::make_unique<TCMAPFormatUnknownTable>(); break;
    }
    table->PlatformID = record.platformID;
    table->EncodingID = record.encodingID;
    table->Read(r, sub);
    // Each subtable's size is charged against the owning font's budget when there is one.
    if (Font) Font->Charge(table->ReadSize());
    Subtables.push_back(std::move(table));
  }
  for (const auto& table : Subtables) {
    // The first subtable of each format, in record order, fills the shortcut; format 13 counts as
    // 12.
    if ((table->Format == 12 || table->Format == 13) && !Format12) Format12 = table.get();
    if (table->Format == 4 && !Format4) Format4 = static_cast<TCMAPFormat4Table*>(table.get());
    if (table->Format == 0 && !Format0) Format0 = static_cast<TCMAPFormat0Table*>(table.get());
    if (table->Format == 6 && !Format6) Format6 = static_cast<TCMAPFormat6Table*>(table.get());
  }
}

uint32_t TOTFCMAPTable::UnicodeToGlyph(uint32_t code) const {
  // Unicode subtables answer first: a Macintosh Roman or other legacy subtable read with a Unicode
  // value would give the glyph of another character for every code from 128 to 255.
  auto isUnicode = [](const TCMAPFormatTable& t) {
    return t.PlatformID == 0 || (t.PlatformID == 3 && (t.EncodingID == 1 || t.EncodingID == 10));
  };
  // Within each pass later subtables answer first; a glyph of 0 means no mapping, so the search
  // goes on.
  for (const bool unicode : {true, false})
    for (size_t i = Subtables.size(); i > 0; --i)
      if (isUnicode(*Subtables[i - 1]) == unicode)
        if (const uint32_t g = Subtables[i - 1]->CharToGlyph(code)) return g;
  return 0;
}
