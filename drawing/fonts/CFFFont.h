// CFF and Type 1 font programs read into one model: the glyph records (a Unicode value, a code and
// a glyph name per glyph), the name-to-glyph index that the PDF encoding code asks, the charstrings
// and subroutines as bytes, and the font-level values. A CFF program (FontFile3, the 'CFF ' table
// of an OpenType program) is parsed directly; a Type 1 program (FontFile, .pfa/.pfb/.t1) is run by
// the PostScript interpreter and its font dictionary taken apart. Charstrings are not interpreted.
//
// What the PDF fonts read after a load:
//  - GlyphIndexOfName(name): whether the program has a glyph of that name (−1 when not);
//  - Glyphs[i]: Name, Unicode (and Ligature) per glyph; Code is the SID (or the CID of a CID-keyed
//    CFF) for CFF and the encoding code for Type 1, so a Type 1 program's built-in encoding is the
//    list of (Code, Name) of its glyphs, and EncodingName when it named a standard encoding;
//  - EncodingCodes[i]: the code of glyph i in a custom CFF encoding (the CFF built-in encoding).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/UString.h"

// The glyph list, supplied by the PDF encoding code that owns it: turns glyph names into Unicode.
class TGlyphNameResolver {
 public:
  virtual ~TGlyphNameResolver() = default;
  // The first UTF-16 unit of the name's text; `text` gets the whole text when it has more than one
  // unit, and is cleared otherwise.
  virtual char16_t GlyphNameToUnicode(std::string_view name, UString& text) const = 0;
  // The Unicode value of a single glyph name, 0 when unknown.
  virtual uint16_t GlyphNameCode(std::string_view name) const = 0;
};

struct TCFFGlyph {
  uint16_t Unicode = 0;
  uint16_t Code = 0;
  std::string Name;
  UString Ligature;
};

// A list of byte strings (charstrings, subroutines, names, DICT data).
using TCFFIndex = std::vector<std::vector<uint8_t>>;

struct TCFFDictValue {
  int Operator = 0;  // a two-byte operator 12 b is 3072 + b
  std::vector<double> Operands;
};

class TCFFDict {
 public:
  static TCFFDict Parse(std::span<const uint8_t> data);
  // The last entry with the operator, or none.
  const TCFFDictValue* Find(int op) const;
  bool Has(int op) const { return Find(op) != nullptr; }
  // The first operand rounded (0 without operands), or `defaultValue` when the operator is absent.
  int64_t IntValue(int op, int64_t defaultValue) const;

  std::vector<TCFFDictValue> Values;
};

class TCFFFont {
 public:
  // `names` resolves glyph names to Unicode values; without it every named glyph has Unicode 0.
  explicit TCFFFont(const TGlyphNameResolver* names = nullptr) : names_(names) {}

  // Parses a CFF program. Malformed data reads as zeros within bounds; a program whose counts and
  // offsets would make the reader copy far more than the program holds raises EHtFontException.
  void LoadCFFFont(std::span<const uint8_t> data);
  // Runs a Type 1 program (PFB segment headers are taken off first); interpreter errors raise.
  void LoadType1Font(std::span<const uint8_t> data);

  int GlyphIndexOfName(std::string_view name) const;
  std::string SIDString(int64_t sid) const;
  void AddGlyph(uint16_t unicode, uint16_t code, std::string name, UString ligature = {});

  std::unordered_map<std::string, int> GlyphNames;
  TCFFIndex Names, TopDicts, Strings, GlobalSubrs, CharStrings, FDArray;
  std::vector<TCFFIndex> LocalSubrs;
  TCFFDict TopDict;
  std::vector<TCFFDict> Privates;
  std::vector<TCFFDict> FDDicts;
  int64_t CharsetOffset = 0;
  std::vector<TCFFGlyph> Glyphs;
  std::vector<uint16_t> EncodingCodes;
  struct TFDSelectRange {
    uint16_t First = 0;
    uint8_t FD = 0;
  };
  std::vector<TFDSelectRange> FDSelect;
  bool IsCFF = false;
  bool IsCIDKeyed = false;
  std::array<float, 6> FontMatrix{0.001f, 0, 0, 0.001f, 0, 0};
  int32_t ItalicAngle = 0;
  int32_t UnderlinePosition = -100;
  int32_t UnderlineThickness = 50;
  int32_t CharstringType = 2;
  int16_t DefaultWidthX = 0;
  int16_t NominalWidthX = 0;
  std::string FontName, Version, Notice, Copyright, FullName, FamilyName, Weight;
  bool IsFixedPitch = false;
  std::string EncodingName;

 private:
  void ReadCharset(std::span<const uint8_t> data);
  void AddNamedGlyph(uint16_t code, std::string name);

  const TGlyphNameResolver* names_;
};

// The bytes of a Type 1 program without the PFB segment headers (0x80, type, 32-bit length);
// a program without them is returned unchanged.
std::vector<uint8_t> StripPFBHeaders(std::span<const uint8_t> data);
