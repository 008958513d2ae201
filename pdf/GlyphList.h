// Glyph names to Unicode, and the fixed code maps of the symbol fonts and of PDF text strings.
// Everything here is built once, on first use (thread-safe), and read-only afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf/CMap.h"
#include "platform/UString.h"

// Glyph name (case-sensitive) to its first UTF-16 unit: the Adobe Glyph List plus Char20..CharFF.
class TAdobeGlyphList {
 public:
  void Add(std::string_view name, uint16_t value);
  // 0 when the list has no such name.
  bool Find(std::string_view name, uint16_t& value) const;
  size_t Count() const { return names_.size(); }

 private:
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, uint16_t, THash, std::equal_to<>> names_;
};

// The shared glyph list, loaded from the ADOBEGLYPH resource on first use.
const TAdobeGlyphList& AdobeGlyphList();

// The text of a glyph name: components separated by '_' (after cutting at the first '.'), each a
// list name, "uniXXXX[XXXX…]" or "uXXXX[XX]"; up to four UTF-16 units. code receives the first
// unit (0 for an unknown name); text receives all units when there are more than one, else stays
// empty.
void GlyphNameToUnicode(const TAdobeGlyphList& list, std::string_view name, int32_t& code,
                        UString& text);

// The Unicode value of a single glyph name (the part before any '.', '_' or space), 0 when
// unknown.
int32_t GlyphNameCode(const TAdobeGlyphList& list, std::string_view name);

// ZapfDingbats font codes, PDFDocEncoding text-string codes and Wingdings font codes to Unicode.
const THtCMap& ZapfDingbatsMap();
const THtCMap& PDFDocEncodingMap();
const THtCMap& WingdingsMap();
