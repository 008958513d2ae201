// Small font programs built in memory for the font-program tests: CFF programs, Type 1 programs
// with their eexec and charstring encryption, and sfnt containers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "drawing/fonts/CFFFont.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

inline void PutBE(Bytes& out, uint64_t v, int size) {
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A CFF INDEX with 4-byte offsets.
inline Bytes Index(const std::vector<Bytes>& items) {
  Bytes out;
  PutBE(out, items.size(), 2);
  if (items.empty()) return out;
  out.push_back(4);
  uint32_t offset = 1;
  PutBE(out, offset, 4);
  for (const Bytes& item : items) PutBE(out, offset += static_cast<uint32_t>(item.size()), 4);
  for (const Bytes& item : items) Append(out, item);
  return out;
}

// A DICT operand in its five-byte form, so that sizes do not depend on values.
inline Bytes Int(int32_t v) {
  Bytes out{29};
  PutBE(out, static_cast<uint32_t>(v), 4);
  return out;
}

struct TCFFSpec {
  std::vector<std::string> strings;
  Bytes charset;          // written after the header INDEXes; empty: use charsetOffset
  int charsetOffset = 0;  // 0, 1 or 2 when charset is empty
  int glyphs = 3;
  Bytes topDict;             // extra Top DICT entries (ROS, FontMatrix, ...)
  Bytes encoding;            // written after the charset when not empty
  Bytes privateDict;         // the Private DICT without Subrs; empty: no Private
  std::vector<Bytes> subrs;  // local subroutines; only with a Private DICT
};

inline Bytes BuildCFF(const TCFFSpec& spec) {
  const Bytes header{1, 0, 4, 4};
  const Bytes names = Index({FromText("TestFont")});
  std::vector<Bytes> stringItems;
  for (const auto& s : spec.strings) stringItems.push_back(FromText(s));
  const Bytes strings = Index(stringItems);
  const Bytes globalSubrs = Index({});
  Bytes privateDict = spec.privateDict;
  if (!privateDict.empty() && !spec.subrs.empty()) {
    Append(privateDict, Int(static_cast<int32_t>(privateDict.size() + 6)));
    privateDict.push_back(19);
  }
  std::vector<Bytes> charstrings(static_cast<size_t>(spec.glyphs), Bytes{14});
  const Bytes charStringIndex = Index(charstrings);

  // The Top DICT's size is fixed by the five-byte operands, so the offsets can be computed first.
  const size_t topSize = spec.topDict.size() + 6 + 6 + (spec.encoding.empty() ? 0 : 6) +
                         (privateDict.empty() ? 0 : 11);
  const size_t prefix = header.size() + names.size() + Index({Bytes(topSize)}).size() +
                        strings.size() + globalSubrs.size();
  const size_t charsetAt = prefix;
  const size_t encodingAt = charsetAt + spec.charset.size();
  const size_t charStringsAt = encodingAt + spec.encoding.size();
  const size_t privateAt = charStringsAt + charStringIndex.size();

  Bytes top = spec.topDict;
  Append(top, Int(spec.charset.empty() ? spec.charsetOffset : static_cast<int32_t>(charsetAt)));
  top.push_back(15);
  Append(top, Int(static_cast<int32_t>(charStringsAt)));
  top.push_back(17);
  if (!spec.encoding.empty()) {
    Append(top, Int(static_cast<int32_t>(encodingAt)));
    top.push_back(16);
  }
  if (!privateDict.empty()) {
    Append(top, Int(static_cast<int32_t>(privateDict.size())));
    Append(top, Int(static_cast<int32_t>(privateAt)));
    top.push_back(18);
  }
  Bytes out = header;
  Append(out, names);
  Append(out, Index({top}));
  Append(out, strings);
  Append(out, globalSubrs);
  Append(out, spec.charset);
  Append(out, spec.encoding);
  Append(out, charStringIndex);
  Append(out, privateDict);
  if (!privateDict.empty() && !spec.subrs.empty()) Append(out, Index(spec.subrs));
  return out;
}

// The published Type 1 encryption. The four leading bytes are chosen, as font makers do, so that
// the cipher text starts with no white space and is not all hexadecimal digits.
inline std::string Encrypt(const std::string& plain, uint16_t key) {
  for (int lead = 0;; ++lead) {
    std::string out;
    uint16_t r = key;
    for (char ch : std::string(4, static_cast<char>(lead)) + plain) {
      const uint8_t c = static_cast<uint8_t>(static_cast<uint8_t>(ch) ^ (r >> 8));
      r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
      out.push_back(static_cast<char>(c));
    }
    const std::string head = out.substr(0, 4);
    if (head.find_first_of(" \t\r\n") == std::string::npos &&
        head.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return out;
  }
}

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += digits[static_cast<uint8_t>(bytes[i]) >> 4];
    out += digits[static_cast<uint8_t>(bytes[i]) & 15];
    if (i % 32 == 31) out += '\n';
  }
  return out;
}

inline std::string Trailer() {
  std::string z = "\n";
  for (int line = 0; line < 8; ++line) z += std::string(64, '0') + "\n";
  return z;
}

// A Type 1 program: `encoding` is the PostScript that leaves the Encoding value on the stack;
// `glyphs` maps glyph names to their plain charstrings.
inline std::string Type1Program(const std::string& encoding,
                                const std::map<std::string, std::string>& glyphs,
                                bool hex = false) {
  std::string privatePart =
      "dup /Private 8 dict dup begin\n"
      "/RD {string currentfile exch readstring pop} executeonly def\n"
      "/ND {noaccess def} executeonly def\n"
      "/NP {noaccess put} executeonly def\n"
      "/Subrs 2 array\n";
  for (int i = 0; i < 2; ++i) {
    const std::string subr = Encrypt(std::string("subr") + char('0' + i), 4330);
    privatePart +=
        "dup " + std::to_string(i) + " " + std::to_string(subr.size()) + " RD " + subr + " NP\n";
  }
  privatePart += "ND\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
  for (const auto& [name, plain] : glyphs) {
    const std::string cs = Encrypt(plain, 4330);
    privatePart += "/" + name + " " + std::to_string(cs.size()) + " RD " + cs + " ND\n";
  }
  privatePart +=
      "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
      "mark currentfile closefile\n";
  const std::string encrypted = Encrypt(privatePart, 55665);
  return "%!PS-AdobeFont-1.0: Test 001\n"
         "12 dict begin\n"
         "/FontInfo 3 dict dup begin /ItalicAngle -12.5 def /UnderlineThickness 40 def end readonly def\n"
         "/FontName /Test def\n"
         "/Encoding " +
         encoding +
         " readonly def\n"
         "currentdict end\n"
         "currentfile eexec\n" +
         (hex ? Hex(encrypted) : encrypted) + Trailer() + "cleartomark\n";
}

// Glyph names of the tests: the name before a '.' looked up in a short list, uniXXXX, and the
// ligature f_i.
class TTestGlyphNames : public TGlyphNameResolver {
 public:
  char16_t GlyphNameToUnicode(std::string_view name, UString& text) const override {
    text.clear();
    if (name == "f_i") {
      text = u"fi";
      return u'f';
    }
    return static_cast<char16_t>(GlyphNameCode(name));
  }
  uint16_t GlyphNameCode(std::string_view name) const override {
    name = name.substr(0, name.find('.') == 0 ? name.size() : name.find('.'));
    static const std::map<std::string_view, uint16_t> kList = {
        {"A", 0x41},    {"B", 0x42}, {"C", 0x43}, {"dollar", 0x24}, {"quoteright", 0x2019},
        {"space", 0x20}};
    const auto it = kList.find(name);
    return it == kList.end() ? 0 : it->second;
  }
};

}  // namespace fixtures
