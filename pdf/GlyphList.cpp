/*
 * Turns glyph names into UTF-16 units and builds the fixed code maps of the symbol fonts and of
 * PDF text strings. Each shared table is made inside a function-local static initializer, so it is
 * built once on first use, and under TUnmeteredWork so its cost is charged to no document. Each
 * THtCMap receives all its records before Sort is called. The glyph list comes from the ADOBEGLYPH
 * resource plus generated Char20..CharFF names; the other maps come from the DINGBATS resource, a
 * range string and WingdingsCharToUnicode. Name lookups try the list first, then read hexadecimal
 * digits from uni and u names.
 */
#include "pdf/GlyphList.h"

#include <algorithm>
#include <cstdio>

#include "docconv/base/OfficeHelpers.h"
#include "platform/Resources.h"
#include "platform/WorkMeter.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The leading hexadecimal digits of text as a number (0 when there are none); at most eight are
// read, so the value stays within 32 bits.
uint32_t ReadHex(std::string_view text) {
  uint32_t v = 0;
  // Reading stops at the first non-digit: "02D8 x" gives 0x2D8, and "123456789" gives 0x12345678.
  for (size_t i = 0; i < text.size() && i < 8 && HexDigit(text[i]) >= 0; ++i)
    v = (v << 4) | uint32_t(HexDigit(text[i]));
  return v;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "uni" and five or six hexadecimal digits: a character outside the basic plane, as some
// producers name it ("uni1D44E") where the glyph list's form is "u1D44E".
bool IsWideUni(std::string_view name) {
  // Lengths 8 and 9 are "uni" plus five or six digits. A four-digit name such as "uni0041" has
  // length 7 and is left to the four-digit reading.
  if (!name.starts_with("uni") || (name.size() != 8 && name.size() != 9)) return false;
  return std::all_of(name.begin() + 3, name.end(), [](char c) { return HexDigit(c) >= 0; });
}

// "CODE:VALUE" or "FIRST-LAST:VALUE" items separated by spaces, codes decimal and values
// hexadecimal, values rising by one within a range: one one-code record per code.
void AddRanges(THtCMap& map, std::string_view ranges) {
  size_t p = 0;
  while (p < ranges.size()) {
    while (p < ranges.size() && ranges[p] == ' ') ++p;
    size_t end = ranges.find(' ', p);
    if (end == std::string_view::npos) end = ranges.size();
    std::string_view item = ranges.substr(p, end - p);
    p = end;
    if (item.empty()) continue;
    const size_t colon = item.find(':');
    const std::string_view codes = item.substr(0, colon);
    const size_t dash = codes.find('-');
    unsigned first = 0, last = 0;
    // A code that does not parse leaves first at 0. Without a dash, last equals first, so the item
    // is a single code.
    std::sscanf(std::string(codes.substr(0, dash)).c_str(), "%u", &first);
    last = first;
    if (dash != std::string_view::npos)
      std::sscanf(std::string(codes.substr(dash + 1)).c_str(), "%u", &last);
    const uint32_t value = ReadHex(item.substr(colon + 1));
    // For "5-7:0041" this adds 5 to 0x41, 6 to 0x42 and 7 to 0x43; a range whose last is below its
    // first adds nothing.
    for (unsigned c = first; c <= last; ++c) map.AddRec(c, c, value + (c - first));
  }
}

// A process-wide map of such ranges, built on first use and never changed.
const THtCMap* MapOfRanges(std::string_view ranges) {
  // The map is allocated and never freed, so the reference a caller keeps in a static stays valid
  // for the whole process.
  TUnmeteredWork unmetered;  // a shared map: charged to none
  auto* m = new THtCMap();
  AddRanges(*m, ranges);
  m->Sort();
  return m;
}

}  // namespace

void TAdobeGlyphList::Add(std::string_view name, uint16_t value) {
  // emplace leaves an existing entry alone, so for a duplicate name the first value added is kept.
  // Resource lines therefore win over the Char names added after them.
  names_.emplace(std::string(name), value);
}

bool TAdobeGlyphList::Find(std::string_view name, uint16_t& value) const {
  // The transparent hash and std::equal_to<> let a string_view be looked up without building a
  // std::string.
  auto it = names_.find(name);
  if (it == names_.end()) return false;
  value = it->second;
  return true;
}

const TAdobeGlyphList& AdobeGlyphList() {
  static const TAdobeGlyphList list = [] {
    TUnmeteredWork unmetered;  // shared by every document: charged to none
    TAdobeGlyphList l;
    if (auto bytes = FindResource("ADOBEGLYPH")) {
      std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      size_t p = 0;
      while (p < text.size()) {
        size_t eol = text.find('\n', p);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(p, eol - p);
        // Dropping a trailing carriage return lets CRLF files read the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        p = eol + 1;
        const size_t semi = line.find(';');
        if (semi == std::string_view::npos || semi == 0) continue;
        // At most four hexadecimal digits after the semicolon are read, so a line listing several
        // values keeps only the first unit.
        l.Add(line.substr(0, semi), static_cast<uint16_t>(ReadHex(line.substr(semi + 1, 4))));
      }
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (int c = 0x20; c <= 0xFF; ++c) {
      // Upper-case digits: code 0x4A becomes "Char4A", and since lookup is case-sensitive,
      // "Char4a" is not found.
      const char name[] = {'C', 'h', 'a', 'r', kHex[c >> 4], kHex[c & 15], 0};
      l.Add(name, static_cast<uint16_t>(c));
    }
    return l;
  }();
  return list;
}

void GlyphNameToUnicode(const TAdobeGlyphList& list, std::string_view name, int32_t& code,
                        UString& text) {
  code = 0;
  text.clear();
  if (name.empty()) return;
  // Everything from the first '.' on is dropped: "a.sc" reads as "a".
  const std::string_view part = name.substr(0, name.find('.'));
  UString units;
  size_t start = 0;
  // Components past the fourth unit are never read, which is what bounds text to four units.
  while (start < part.size() && units.size() < 4) {
    size_t end = part.find('_', start);
    if (end == std::string_view::npos) end = part.find(' ', start);
    if (end == std::string_view::npos) end = part.size();
    const std::string_view comp = part.substr(start, end - start);
    start = end + 1;
    uint16_t value = 0;
    // The list is tried first, so a list name that looks like a uni or u name keeps its list
    // value.
    if (list.Find(comp, value)) {
      units.push_back(value);
    } else if (comp.size() >= 4 && comp.starts_with("uni") && HexDigit(comp[3]) >= 0 &&
               !IsWideUni(comp)) {
      // Four digits per unit: "uni00410042" gives 0x0041 and 0x0042. A shorter final group is read
      // as it stands.
      for (size_t k = 3; k < comp.size() && units.size() < 4; k += 4)
        units.push_back(static_cast<char16_t>(ReadHex(comp.substr(k, 4))));
    } else if ((comp.size() > 2 && comp[0] == 'u' && IsDigit(comp[1])) || IsWideUni(comp)) {
      const uint32_t v = ReadHex(comp.substr(IsWideUni(comp) ? 3 : 1));
      if (v > 0x10FFFF) {
        units.push_back(0);
      } else if (v > 0xFFFF) {
        // A surrogate pair: 0x1D44E gives 0xD835 then 0xDC4E. The low half is dropped when it
        // would be the fifth unit.
        units.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
        if (units.size() < 4) units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
      } else {
        units.push_back(static_cast<char16_t>(v));
      }
    } else {
      // An unknown component still takes a 0 unit, so the positions of the other components are
      // kept.
      units.push_back(0);
    }
  }
  if (units.empty()) return;
  // code is the first unit even when that is 0; text is filled only for two or more units.
  code = units[0];
  if (units.size() > 1) text = units;
}

int32_t GlyphNameCode(const TAdobeGlyphList& list, std::string_view name) {
  // Only the first component counts, and no surrogate pair is formed: "u1D44E" returns 0x1D44E.
  if (name.empty()) return 0;
  std::string_view part = name.substr(0, name.find('.'));
  size_t cut = part.find('_');
  if (cut == std::string_view::npos) cut = part.find(' ');
  if (cut != std::string_view::npos) part = part.substr(0, cut);
  uint16_t value = 0;
  if (list.Find(part, value)) return value;
  // The prefix is tested on the whole name but the digits come from part. A uni name gives its
  // first four digits, so "uni00410042" returns 0x41.
  if (name.size() > 3 && name.starts_with("uni"))
    return static_cast<int32_t>(ReadHex(part.size() > 3 ? part.substr(3, 4) : std::string_view()));
  if (name.size() > 2 && name[0] == 'u' && IsDigit(name[1]))
    return static_cast<int32_t>(ReadHex(part.size() > 1 ? part.substr(1) : std::string_view()));
  return 0;
}

const THtCMap& ZapfDingbatsMap() {
  static const THtCMap* map = [] {
    TUnmeteredWork unmetered;
    auto* m = new THtCMap();
    // Each line holds a hexadecimal code, a tab and a hexadecimal value. A trailing carriage
    // return just ends the value's digits, and lines without a tab are skipped.
    if (auto bytes = FindResource("DINGBATS")) {
      std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      size_t p = 0;
      while (p < text.size()) {
        size_t eol = text.find('\n', p);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(p, eol - p);
        p = eol + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        const uint32_t c = ReadHex(line.substr(0, tab));
        m->AddRec(c, c, ReadHex(line.substr(tab + 1)));
      }
    }
    m->Sort();
    return m;
  }();
  return *map;
}

const THtCMap& PDFDocEncodingMap() {
  // Built through MapOfRanges, so each range in the string maps its codes to values rising by one
  // from the value given.
  static const THtCMap* map = MapOfRanges(
      "0-23:0000 24:02D8 25:02C7 26:02C6 27:02D9 28:02DD 29:02DB 30:02DA 31:02DC "
      "32-126:0020 127:0000 128:2022 129:2020 130:2021 131:2026 132:2014 133:2013 "
      "134:0192 135:2044 136:2039 137:203A 138:2212 139:2030 140:201E 141:201C 142:201D "
      "143:2018 144:2019 145:201A 146:2122 147:FB01 148:FB02 149:0141 150:0152 151:0160 "
      "152:0178 153:017D 154:0131 155:0142 156:0153 157:0161 158:017E 159:0000 160:20AC "
      "161-172:00A1 173:0000 174-255:00AE");
  return *map;
}

const THtCMap& WingdingsMap() {
  static const THtCMap* map = [] {
    TUnmeteredWork unmetered;
    auto* m = new THtCMap();
    for (uint32_t c = 0x20; c <= 0xFF; ++c)
      if (char32_t u = WingdingsCharToUnicode(c)) m->AddRec(c, c, u);
    m->Sort();
    return m;
  }();
  return *map;
}
