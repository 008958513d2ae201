#include "platform/XMLScan.h"

#include <array>
#include <cstring>

#include "platform/WorkMeter.h"

namespace {

// The input is read in steps of this size between two checks of the work meter, as expat is fed.
constexpr size_t kCheckStep = size_t{1} << 20;

// What a byte is to the scan.
enum : uint8_t {
  kIsNameChar = 1,   // may continue a name
  kIsNameStart = 2,  // may begin a name (':' may too, but such names are left to expat)
  kIsSpace = 4,      // white space inside tags and outside the document element
  kIsText = 8,       // stands for itself in text
  kIsValue = 16,     // stands for itself in an attribute value
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = kIsText | kIsValue;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kIsNameChar | kIsNameStart;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kIsNameChar | kIsNameStart;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kIsNameChar;
  t['_'] |= kIsNameChar | kIsNameStart;
  t[':'] |= kIsNameChar;
  t['.'] |= kIsNameChar;
  t['-'] |= kIsNameChar;
  t['<'] = 0;
  t['&'] = 0;
  t[']'] &= ~kIsText;
  t['"'] &= ~kIsValue;
  t['\''] &= ~kIsValue;
  t['\t'] = kIsSpace | kIsText;
  t['\n'] = kIsSpace | kIsText;
  t[' '] |= kIsSpace;
  // A CR is white space too; in text and values it is not plain, as XML reads a CR LF pair or a
  // lone CR as one line feed there (see Decode).
  t['\r'] = kIsSpace;
  return t;
}

constexpr std::array<uint8_t, 256> kClass = MakeClasses();

inline bool Is(uint8_t c, uint8_t what) { return (kClass[c] & what) != 0; }

inline uint32_t HashStep(uint32_t h, uint8_t c) { return (h ^ c) * 16777619u; }
constexpr uint32_t kHashSeed = 2166136261u;

// A character XML allows, as a reference may name it.
bool IsXMLChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A reference at p ("&amp;", "&#233;", "&#xE9;"): moves p past it and gives the character it
// stands for; 0 for anything else (other named entities, malformed or forbidden references).
uint32_t Reference(const uint8_t*& p, const uint8_t* end) {
  const uint8_t* q = p + 1;
  if (q < end && *q == '#') {
    ++q;
    const bool hex = q < end && *q == 'x';
    if (hex) ++q;
    uint32_t value = 0;
    int digits = 0;
    for (; q < end; ++q) {
      uint32_t d;
      if (*q >= '0' && *q <= '9') d = *q - '0';
      else if (hex && *q >= 'a' && *q <= 'f') d = *q - 'a' + 10;
      else if (hex && *q >= 'A' && *q <= 'F') d = *q - 'A' + 10;
      else break;
      // Seven digits name every character there is, in either base.
      if (++digits > 7) return 0;
      value = value * (hex ? 16 : 10) + d;
    }
    if (digits == 0 || q >= end || *q != ';' || !IsXMLChar(value)) return 0;
    p = q + 1;
    return value;
  }
  static constexpr struct {
    std::string_view Name;
    uint32_t Char;
  } kPredefined[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  const auto left = static_cast<size_t>(end - q);
  for (const auto& [name, c] : kPredefined)
    if (left >= name.size() && std::memcmp(q, name.data(), name.size()) == 0) {
      p = q + name.size();
      return c;
    }
  return 0;
}

// A UTF-8 sequence at p that stands for a character XML allows: moves p past it and gives the
// character; 0 for an invalid or overlong sequence, a surrogate, U+FFFE or U+FFFF.
uint32_t Utf8Char(const uint8_t*& p, const uint8_t* end) {
  const uint8_t c = *p;
  const auto left = static_cast<size_t>(end - p);
  auto tail = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) {
    if (!tail(1)) return 0;
    const uint32_t v = (uint32_t{c} & 0x1F) << 6 | (p[1] & 0x3F);
    p += 2;
    return v;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (!tail(1) || !tail(2)) return 0;
    const uint32_t v = (uint32_t{c} & 0x0F) << 12 | uint32_t{p[1] & 0x3Fu} << 6 | (p[2] & 0x3F);
    if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF) return 0;
    p += 3;
    return v;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!tail(1) || !tail(2) || !tail(3)) return 0;
    const uint32_t v = (uint32_t{c} & 0x07) << 18 | uint32_t{p[1] & 0x3Fu} << 12 |
                       uint32_t{p[2] & 0x3Fu} << 6 | (p[3] & 0x3F);
    if (v < 0x10000 || v > 0x10FFFF) return 0;
    p += 4;
    return v;
  }
  return 0;
}

// Whether `length` bytes at a and at b are the same, for 1 * sizeof(W) <= length <= 2 *
// sizeof(W): compared as the word at each end, which overlap for a length between.
template <class W>
bool SameEnds(const uint8_t* a, const uint8_t* b, size_t length) {
  W a0, b0, a1, b1;
  std::memcpy(&a0, a, sizeof(W));
  std::memcpy(&b0, b, sizeof(W));
  std::memcpy(&a1, a + length - sizeof(W), sizeof(W));
  std::memcpy(&b1, b + length - sizeof(W), sizeof(W));
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether `length` bytes at a and at b are the same; names and short values are compared in a word
// or two.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t length) {
  if (length >= 8 && length <= 16) return SameEnds<uint64_t>(a, b, length);
  if (length >= 4 && length < 8) return SameEnds<uint32_t>(a, b, length);
  if (length > 16) return std::memcmp(a, b, length) == 0;
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Probing steps an interned string may take before the scan gives up.
constexpr int kMaxSteps = 64;

// Attributes an element may have for the scan; the check for duplicates compares each with those
// before it.
constexpr uint32_t kMaxAttributes = 64;

bool SkipSpace(const uint8_t*& p, const uint8_t* end) {
  const uint8_t* start = p;
  while (p < end && Is(*p, kIsSpace)) ++p;
  return p != start;
}

bool Literal(const uint8_t*& p, const uint8_t* end, std::string_view text) {
  if (static_cast<size_t>(end - p) < text.size() || std::memcmp(p, text.data(), text.size()) != 0)
    return false;
  p += text.size();
  return true;
}

// `name` S? "=" S? quoted value, the value one of `allowed` (compared without case when `anyCase`).
bool Pseudo(const uint8_t*& p, const uint8_t* end, std::string_view name,
            std::initializer_list<std::string_view> allowed, bool anyCase) {
  if (!Literal(p, end, name)) return false;
  SkipSpace(p, end);
  if (!Literal(p, end, "=")) return false;
  SkipSpace(p, end);
  if (p >= end || (*p != '"' && *p != '\'')) return false;
  const uint8_t quote = *p++;
  const uint8_t* value = p;
  while (p < end && *p != quote) ++p;
  if (p >= end) return false;
  const auto length = static_cast<size_t>(p - value);
  ++p;
  for (std::string_view a : allowed) {
    if (a.size() != length) continue;
    bool same = true;
    for (size_t i = 0; i < length && same; ++i) {
      uint8_t x = value[i];
      if (anyCase && x >= 'a' && x <= 'z') x = static_cast<uint8_t>(x - 32);
      same = x == static_cast<uint8_t>(a[i]);
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

bool TXMLScan::Declaration(const uint8_t*& p) {
  // <?xml version="1.0" [encoding="UTF-8"] [standalone="yes"|"no"] ?>
  const uint8_t* q = p + 5;
  if (!SkipSpace(q, FEnd) || !Pseudo(q, FEnd, "version", {"1.0"}, false)) return false;
  bool space = SkipSpace(q, FEnd);
  if (space && q < FEnd && *q == 'e') {
    if (!Pseudo(q, FEnd, "encoding", {"UTF-8"}, true)) return false;
    space = SkipSpace(q, FEnd);
  }
  if (space && q < FEnd && *q == 's') {
    if (!Pseudo(q, FEnd, "standalone", {"yes", "no"}, false)) return false;
    SkipSpace(q, FEnd);
  }
  if (!Literal(q, FEnd, "?>")) return false;
  p = q;
  return true;
}

void TXMLScan::GrowTable() {
  if (FTable.empty()) {
    // The first table of a Read takes the room an earlier Read left.
    FTable.assign(256, 0);
    return;
  }
  std::vector<uint32_t> table(FTable.size() * 2, 0);
  const size_t mask = table.size() - 1;
  for (uint32_t slot : FTable) {
    if (!slot) continue;
    size_t i = FStrings[slot - 1].Hash & mask;
    while (table[i]) i = (i + 1) & mask;
    table[i] = slot;
  }
  FTable = std::move(table);
}

inline uint32_t TXMLScan::Intern(const uint8_t* begin, size_t length, uint32_t hash, bool plain,
                                 bool name) {
  const auto offset = static_cast<uint32_t>(begin - FBegin);
  if (length > kSharedValueBytes && !name) {
    FStrings.push_back({offset, static_cast<uint32_t>(length), hash, plain});
    return static_cast<uint32_t>(FStrings.size() - 1);
  }
  if ((FInterned + 1) * 2 > FTable.size()) GrowTable();
  const size_t mask = FTable.size() - 1;
  size_t i = hash & mask;
  // A table half empty seldom needs more than a few steps; strings made to collide would need
  // ever more, so the document goes to expat, whose hash is keyed.
  int steps = 0;
  while (const uint32_t slot = FTable[i]) {
    const TString& s = FStrings[slot - 1];
    if (s.Hash == hash && s.Length == length && SameBytes(FBegin + s.Offset, begin, length))
      return slot - 1;
    if (++steps > kMaxSteps) return kNoString;
    i = (i + 1) & mask;
  }
  FStrings.push_back({offset, static_cast<uint32_t>(length), hash, plain});
  FTable[i] = static_cast<uint32_t>(FStrings.size());
  ++FInterned;
  return static_cast<uint32_t>(FStrings.size() - 1);
}

bool TXMLScan::StartTag(const uint8_t*& p, size_t maxDepth, bool& empty, TOpen& open) {
  const uint8_t* end = FEnd;
  const uint8_t* q = p + 1;
  if (q >= end || !Is(*q, kIsNameStart)) return false;
  const uint8_t* name = q;
  uint32_t hash = kHashSeed;
  while (q < end && Is(*q, kIsNameChar)) hash = HashStep(hash, *q++);
  if (FOpen.size() >= maxDepth) return false;
  const uint32_t nameId = Intern(name, static_cast<size_t>(q - name), hash, true, true);
  // The id shares its event word with the kind (kNoString does not fit either).
  if (nameId >= (uint32_t{1} << 30)) return false;
  const size_t head = FEvents.size();
  // Open elements are found again by their place in the events.
  if (head >= UINT32_MAX) return false;
  if (!FOpen.empty()) ++FEvents[FOpen.back().Head + 2];
  FEvents.push_back(nameId << 2 | kStart);
  FEvents.push_back(0);
  FEvents.push_back(0);
  uint32_t count = 0;
  for (;;) {
    const bool space = SkipSpace(q, end);
    if (q >= end) return false;
    if (*q == '>') {
      empty = false;
      break;
    }
    if (*q == '/') {
      if (++q >= end || *q != '>') return false;
      empty = true;
      break;
    }
    if (!space || !Is(*q, kIsNameStart)) return false;
    const uint8_t* attribute = q;
    hash = kHashSeed;
    while (q < end && Is(*q, kIsNameChar)) hash = HashStep(hash, *q++);
    const uint32_t attributeId =
        Intern(attribute, static_cast<size_t>(q - attribute), hash, true, true);
    if (attributeId == kNoString || count == kMaxAttributes) return false;
    if (FXmlSpace == kNoString && q - attribute == 9 && std::memcmp(attribute, "xml:space", 9) == 0)
      FXmlSpace = attributeId;
    // Duplicates are expat's to report. Elements seldom carry more than a handful of attributes.
    for (uint32_t k = 0; k < count; ++k)
      if (FEvents[head + 3 + 2 * k] == attributeId) return false;
    SkipSpace(q, end);
    if (q >= end || *q != '=') return false;
    ++q;
    SkipSpace(q, end);
    if (q >= end || (*q != '"' && *q != '\'')) return false;
    const uint8_t quote = *q++;
    const uint8_t* value = q;
    bool plain = true;
    hash = kHashSeed;
    for (;;) {
      if (q >= end) return false;
      const uint8_t c = *q;
      if (Is(c, kIsValue)) {
        hash = HashStep(hash, c);
        ++q;
        continue;
      }
      if (c == quote) break;
      if (c == '"' || c == '\'') {
        hash = HashStep(hash, c);
        ++q;
        continue;
      }
      plain = false;
      const uint8_t* at = q;
      if (c == '&') {
        if (!Reference(q, end)) return false;
      } else if (c == '\t' || c == '\n' || c == '\r') {
        ++q;
      } else if (c >= 0x80) {
        if (!Utf8Char(q, end)) return false;
      } else {
        return false;  // '<' or a control character
      }
      while (at < q) hash = HashStep(hash, *at++);
    }
    const uint32_t valueId = Intern(value, static_cast<size_t>(q - value), hash, plain, false);
    if (valueId == kNoString) return false;
    ++q;
    FEvents.push_back(attributeId);
    FEvents.push_back(valueId);
    ++count;
  }
  FEvents[head + 1] = count;
  ++FElements;
  FAttributes += count;
  open = {nameId, static_cast<uint32_t>(head)};
  p = q + 1;
  return true;
}

bool TXMLScan::Read(std::string_view utf8, size_t maxDepth) {
  FInput = utf8;
  FEvents.clear();
  FStrings.clear();
  FTable.clear();
  FInterned = 0;
  FOpen.clear();
  FXmlSpace = kNoString;
  FElements = FAttributes = FTexts = FTextBytes = 0;
  if (utf8.size() >= UINT32_MAX) return false;
  FBegin = reinterpret_cast<const uint8_t*>(utf8.data());
  FEnd = FBegin + utf8.size();
  const uint8_t* end = FEnd;
  const uint8_t* p = FBegin;
  CheckWork();
  size_t nextCheck = kCheckStep;
  if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return false;
  if (end - p >= 5 && std::memcmp(p, "<?xml", 5) == 0 && !Declaration(p)) return false;
  bool rootDone = false;
  for (;;) {
    if (FOpen.empty()) {
      // Outside the document element only white space may stand.
      SkipSpace(p, end);
      if (p == end) return rootDone;
      if (*p != '<' || rootDone) return false;
    } else {
      // Text up to the next tag.
      const uint8_t* text = p;
      bool plain = true;
      while (p < end) {
        const uint8_t c = *p;
        if (Is(c, kIsText)) {
          ++p;
          continue;
        }
        if (c == '<') break;
        if (c == ']') {
          if (end - p >= 3 && p[1] == ']' && p[2] == '>') return false;
          ++p;
          continue;
        }
        plain = false;
        if (c == '&') {
          if (!Reference(p, end)) return false;
        } else if (c >= 0x80) {
          if (!Utf8Char(p, end)) return false;
        } else if (c == '\r') {
          ++p;
        } else {
          return false;  // a control character
        }
      }
      if (p == end) return false;
      if (p != text) {
        FEvents.push_back(kText | (plain ? kPlainText : 0));
        FEvents.push_back(static_cast<uint32_t>(text - FBegin));
        FEvents.push_back(static_cast<uint32_t>(p - text));
        if (!Is(*text, kIsSpace) || !Is(p[-1], kIsSpace)) {
          ++FTexts;
          FTextBytes += static_cast<size_t>(p - text);
        }
      }
    }
    if (static_cast<size_t>(p - FBegin) >= nextCheck) {
      CheckWork();
      nextCheck = static_cast<size_t>(p - FBegin) + kCheckStep;
    }
    // A tag at p.
    if (end - p < 2) return false;
    if (p[1] == '/') {
      if (FOpen.empty()) return false;
      const TString& open = FStrings[FOpen.back().Name];
      const uint8_t* q = p + 2;
      if (static_cast<size_t>(end - q) <= open.Length ||
          !SameBytes(q, FBegin + open.Offset, open.Length))
        return false;
      q += open.Length;
      SkipSpace(q, end);
      if (q >= end || *q != '>') return false;
      p = q + 1;
      FEvents.push_back(kEnd);
      FOpen.pop_back();
      rootDone = FOpen.empty();
      continue;
    }
    bool empty = false;
    TOpen open{};
    if (!StartTag(p, maxDepth, empty, open)) return false;
    if (empty) {
      FEvents.push_back(kEnd);
      rootDone = FOpen.empty();
    } else {
      FOpen.push_back(open);
    }
  }
}

void TXMLScan::Decode(std::string_view bytes, bool attributeValue, UString& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = p + bytes.size();
  const size_t start = out.size();
  out.resize(start + bytes.size());
  char16_t* o = out.data() + start;
  while (p < end) {
    const uint8_t c = *p;
    if (c == '\r') {
      // A line end: CR LF or a lone CR, one line feed (a blank in a value).
      *o++ = attributeValue ? u' ' : u'\n';
      p += p + 1 < end && p[1] == '\n' ? 2 : 1;
      continue;
    }
    if (c < 0x80 && c != '&') {
      *o++ = attributeValue && (c == '\t' || c == '\n') ? u' ' : c;
      ++p;
      continue;
    }
    const uint32_t v = c == '&' ? Reference(p, end) : Utf8Char(p, end);
    if (v == 0) break;  // bytes the scan did not take: nothing more is read
    // The scan took these bytes: every reference and sequence is whole and valid, and none gives
    // more UTF-16 units than it has bytes.
    if (v >= 0x10000) {
      *o++ = static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(v);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}
