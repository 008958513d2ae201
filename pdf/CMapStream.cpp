#include "pdf/CMapStream.h"

#include <algorithm>
#include <string>

#include "pdf/PDFObjects.h"

namespace {

constexpr size_t kMaxLigatureUnits = 15;
// A bfrange that maps each code to several characters gives one record per code; PDF lets only
// the last byte of such a range vary, so longer ranges are cut to this many codes.
constexpr uint32_t kMaxLigatureRange = 256;

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

std::vector<uint32_t> Units(const TPDFBytes& b) {
  std::vector<uint32_t> units;
  for (size_t i = 0; i + 1 < b.size(); i += 2) units.push_back((uint32_t(b[i]) << 8) | b[i + 1]);
  return units;
}

uint32_t BigEndian(const TPDFBytes& b) {
  uint32_t v = 0;
  for (uint8_t x : b) v = (v << 8) | x;
  return v;
}

// The last character of UTF-16 text (a surrogate pair gives its code point).
uint32_t LastCharacter(const TPDFBytes& b) {
  const std::vector<uint32_t> u = Units(b);
  if (u.size() >= 2 && IsHighSurrogate(u[u.size() - 2]) && u.back() > 0xDBFF && u.back() <= 0xDFFF)
    return 0x10000 + ((u[u.size() - 2] - 0xD800) << 10) + (u.back() - 0xDC00);
  return u.empty() ? 0 : u.back();
}

// A source code: the bytes big-endian when there are 1 to 4 (four-byte codes are whole codes, as
// in the predefined CMaps, so <0001F200> and <F200> stay apart); a longer string gives its last
// character.
uint32_t SourceCode(const TPDFBytes& b) { return b.size() <= 4 ? BigEndian(b) : LastCharacter(b); }

// The first value of a bfrange or an element of its array: up to 3 bytes big-endian, else UTF-16.
uint32_t RangeValue(const TPDFBytes& b) { return b.size() <= 3 ? BigEndian(b) : LastCharacter(b); }

struct TDestination {
  uint32_t Value = 0;
  UString Ligature;
};

// A destination string: one byte or one UTF-16 unit is the value; a longer string is UTF-16,
// whose characters become the ligature text when there is more than one (at most 15 units kept),
// the value being its last character.
TDestination Destination(const TPDFBytes& b) {
  TDestination d;
  if (b.size() == 1) {
    d.Value = b[0];
    return d;
  }
  if (b.size() == 2) {
    d.Value = (uint32_t(b[0]) << 8) | b[1];
    return d;
  }
  const std::vector<uint32_t> u = Units(b);
  UString kept;
  for (size_t i = 0; i < u.size() && kept.size() < kMaxLigatureUnits; ++i) {
    if (!IsSurrogate(u[i])) {
      kept.push_back(char16_t(u[i]));
      d.Value = u[i];
    } else if (IsHighSurrogate(u[i]) && i + 1 < u.size() && u[i + 1] > 0xDBFF &&
               u[i + 1] <= 0xDFFF && kept.size() + 2 <= kMaxLigatureUnits) {
      kept.push_back(char16_t(u[i]));
      kept.push_back(char16_t(u[i + 1]));
      d.Value = 0x10000 + ((u[i] - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
  }
  if (kept.size() > 2 || (kept.size() == 2 && d.Value < 0xFFFF)) d.Ligature = kept;
  return d;
}

void AddDestination(THtCMap& map, uint32_t code, const TDestination& d) {
  if (d.Value == 0xFFFD && d.Ligature.empty()) return;
  map.AddRec(code, code, d.Value, d.Ligature);
}

class TCMapReader {
 public:
  explicit TCMapReader(std::span<const uint8_t> bytes) : tok_(bytes) {}

  std::unique_ptr<THtCMap> Read() {
    auto map = std::make_unique<THtCMap>();
    std::string lastName, parent;
    while (Next()) {
      TPDFToken& t = tok_.Current();
      if (t.Kind == ptName) {
        lastName = t.Name;
        continue;
      }
      if (t.Kind != ptOperator) continue;
      const std::string word = tok_.TokenText(t);
      if (word == "begincodespacerange") CodeSpace(*map);
      else if (word == "beginbfchar") BfChar(*map);
      else if (word == "beginbfrange") BfRange(*map);
      else if (word == "begincidrange") CidRange(*map);
      else if (word == "begincidchar") CidChar(*map);
      else if (word == "usecmap" && !lastName.empty()) parent = lastName;
    }
    // The named CMap lies under this one: codes this CMap maps itself keep their values.
    const THtCMap* base = parent.empty() ? nullptr : PredefinedCIDCMap(parent);
    if (base) map->LayOver(*base);
    else map->Sort();
    return map;
  }

 private:
  // One token; the history is kept to the current token so that long CMaps use little memory.
  bool Next() {
    if (!tok_.NextToken()) return false;
    tok_.KeepCurrentOnly();
    return true;
  }
  bool IsEnd(const TPDFToken& t, std::string_view end) {
    return t.Kind == ptOperator && tok_.TokenText(t) == end;
  }
  // The next token of a block, false at its end keyword or at the end of the data. Bytes of a
  // string token are copied out, since the history does not keep the token.
  struct TItem {
    uint8_t Kind;
    TPDFBytes Data;
    double Number;
  };
  bool Item(std::string_view end, TItem& item) {
    if (!Next()) return false;
    const TPDFToken& t = tok_.Current();
    if (IsEnd(t, end)) return false;
    item.Kind = t.Kind;
    item.Data = t.Data;
    item.Number = t.Kind == ptNumber ? t.RealValue : 0;
    return true;
  }
  bool IsString(const TItem& i) { return i.Kind == ptString || i.Kind == ptHexString; }

  // The array that follows an opening bracket: its string elements in order.
  std::vector<TPDFBytes> ArrayItems(std::string_view end, bool& ended) {
    std::vector<TPDFBytes> items;
    TItem i;
    while (true) {
      if (!Item(end, i)) {
        ended = true;
        break;
      }
      if (i.Kind == ptArrayEnd) break;
      if (IsString(i)) items.push_back(std::move(i.Data));
    }
    return items;
  }

  void CodeSpace(THtCMap& map) {
    TItem low, high;
    if (!Item("endcodespacerange", low) || !Item("endcodespacerange", high)) return;
    map.CodeSpaceBytes = high.Data.size() <= 1 ? 1 : 2;
    // Every range counts for how the bytes split into codes; the first one's length stays the
    // length of codes where no range is given.
    while (true) {
      if (IsString(low) && IsString(high)) map.CodeSpace.Add(low.Data, high.Data);
      if (!Item("endcodespacerange", low) || !Item("endcodespacerange", high)) break;
    }
  }

  void BfChar(THtCMap& map) {
    TItem src, dst;
    while (Item("endbfchar", src) && Item("endbfchar", dst)) {
      if (!IsString(src) || !IsString(dst) || dst.Data.empty()) continue;
      AddDestination(map, SourceCode(src.Data), Destination(dst.Data));
    }
  }

  // The elements of a bfrange array map low, low + 1, ... in turn.
  void AddArray(THtCMap& map, uint32_t low, uint32_t high, const std::vector<TPDFBytes>& items) {
    uint64_t code = low;
    for (const TPDFBytes& b : items) {
      if (code > high) break;
      if (!b.empty() && b.size() <= 3) {
        const uint32_t value = RangeValue(b);
        if (value != 0xFFFD) map.AddRec(uint32_t(code), uint32_t(code), value);
      } else if (!b.empty()) {
        AddDestination(map, uint32_t(code), Destination(b));
      }
      ++code;
    }
  }

  void BfRange(THtCMap& map) {
    TItem low, high, dst;
    while (Item("endbfrange", low) && Item("endbfrange", high) && Item("endbfrange", dst)) {
      if (!IsString(low) || !IsString(high)) continue;
      const uint32_t lo = SourceCode(low.Data), hi = SourceCode(high.Data);
      if (dst.Kind == ptArrayStart) {
        bool ended = false;
        AddArray(map, lo, hi, ArrayItems("endbfrange", ended));
        if (ended) return;
        continue;
      }
      if (!IsString(dst) || dst.Data.empty() || hi < lo) continue;
      const TDestination d = Destination(dst.Data);
      if (d.Ligature.empty()) {
        map.AddRec(lo, hi, RangeValue(dst.Data));
        continue;
      }
      // Several characters per code: the last one rises with the code.
      TPDFBytes b = dst.Data;
      for (uint32_t k = 0; k <= hi - lo && k < kMaxLigatureRange; ++k) {
        TDestination dk = Destination(b);
        AddDestination(map, lo + k, dk);
        for (size_t i = b.size(); i-- > 0;)
          if (++b[i] != 0) break;
      }
    }
  }

  void CidRange(THtCMap& map) {
    TItem low, high, cid;
    while (Item("endcidrange", low) && Item("endcidrange", high) && Item("endcidrange", cid)) {
      if (!IsString(low) || !IsString(high)) continue;
      const uint32_t lo = SourceCode(low.Data), hi = SourceCode(high.Data);
      if (cid.Kind == ptArrayStart) {
        bool ended = false;
        AddArray(map, lo, hi, ArrayItems("endcidrange", ended));
        if (ended) return;
      } else if (cid.Kind == ptNumber && cid.Number >= 0 && cid.Number <= 0xFFFFFFFF) {
        map.AddRec(lo, hi, int64_t(cid.Number));
      }
    }
  }

  void CidChar(THtCMap& map) {
    TItem code, cid;
    while (Item("endcidchar", code) && Item("endcidchar", cid)) {
      if (!IsString(code) || cid.Kind != ptNumber || cid.Number < 0 || cid.Number > 0xFFFFFFFF)
        continue;
      const uint32_t c = SourceCode(code.Data);
      map.AddRec(c, c, int64_t(cid.Number));
    }
  }

  TPDFTokenizer tok_;
};

}  // namespace

std::unique_ptr<THtCMap> ParseCMapBytes(std::span<const uint8_t> bytes) {
  return TCMapReader(bytes).Read();
}

std::unique_ptr<THtCMap> ParseCMapStream(TPDFStreamObject& stream) {
  return ParseCMapBytes(stream.DecodedBytes());
}
