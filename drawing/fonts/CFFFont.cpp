/*
 * Reads a CFF program by walking the header INDEXes (names, Top DICTs, strings, global
 * subroutines) one after another, then following Top DICT offsets to the charstrings, the FDArray,
 * the Private DICTs with their local subroutines, FDSelect, the encoding and the charset. Every
 * copy a TCFFReader makes is charged against one budget, so damaged counts or offsets raise
 * EHtFontException. TCFFDict::Parse turns DICT bytes into operator and operand lists, and AddGlyph
 * builds the glyph records and the name index together. Type 1 programs lose their PFB headers and
 * are run by TPSProcessor; its charstrings, subroutines and font info fill the same fields.
 */
#include "drawing/fonts/CFFFont.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "drawing/fonts/CFFStandardStrings.h"
#include "drawing/fonts/PostScript.h"
#include "platform/BinaryReader.h"
#include "platform/Exceptions.h"
#include "platform/WorkMeter.h"

namespace {

// Two-byte DICT operators (12 then b) are stored as 3072 + b, as Parse builds them: 12 * 256 =
// 3072.
constexpr int kOpFontMatrix = 3072 + 7;
constexpr int kOpROS = 3072 + 30;
constexpr int kOpFDArray = 3072 + 36;
constexpr int kOpFDSelect = 3072 + 37;

// NaN (the only value for which v == v fails) and values beyond ±1e15 give -1, so the cast to
// int64 can never overflow.
int64_t ToOffset(double v) {
  if (!(v == v) || v < -1e15 || v > 1e15) return -1;
  return static_cast<int64_t>(std::nearbyint(v));
}

// Rounds to the nearest integer and saturates at the int32 limits, so 3e9 gives 2147483647; NaN
// gives 0.
int32_t RoundInt(double v) {
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);
  if (r > 2147483647.0) return 2147483647;
  if (r < -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(r);
}

// Reads the INDEX structures of one CFF program. Offsets inside an INDEX may point anywhere, and
// overlapping items would let a small program ask for huge copies, so all copies draw from one
// budget proportional to the program's size.
class TCFFReader {
 public:
  // The budget is eight bytes per program byte plus 65536: a 10,000-byte program may copy 145,536
  // bytes in all.
  explicit TCFFReader(std::span<const uint8_t> data)
      : r(data, TPastEnd::Zero), budget_(8 * static_cast<int64_t>(data.size()) + 65536) {}

  // Nothing is ever refunded, so the budget covers every read of one load together.
  void Charge(int64_t n) {
    budget_ -= n;
    if (budget_ < 0) throw EHtFontException("CFF font program is damaged");
  }

  // Reads the INDEX at `pos`; returns the position after it.
  int64_t ReadIndex(int64_t pos, TCFFIndex& index) {
    // Clearing first means an empty count or a bad offset size leaves an empty index, not the
    // items of an earlier read.
    index.clear();
    // An INDEX is a 16-bit count, an offset size, count + 1 offsets and then the data; offsets
    // count from 1, hence the - 1 when they are turned into positions.
    const uint16_t count = r.U16BE(pos);
    pos += 2;
    // An empty INDEX is only its two count bytes.
    if (count == 0) return pos;
    const uint8_t offSize = r.U8(pos);
    pos += 1;
    // With an invalid offset size the index stays empty and reading goes on right after the header
    // byte.
    if (offSize < 1 || offSize > 4) return pos;
    // Only the items whose two offsets lie in the data are kept: past its end they would all be
    // empty.
    const int64_t kept = std::clamp<int64_t>((r.Size() - pos) / offSize - 1, 0, count);
    auto offset = [&](int64_t i) {
      uint32_t v = 0;
      // Offsets are big-endian numbers of offSize bytes.
      for (int k = 0; k < offSize; ++k) v = (v << 8) | r.U8(pos + i * offSize + k);
      return static_cast<int64_t>(v);
    };
    // With count 3 and offSize 1 the data starts four bytes after pos.
    const int64_t dataStart = pos + (static_cast<int64_t>(count) + 1) * offSize;
    // The item count itself is charged, so a huge run of empty items also uses up the budget.
    Charge(kept);
    index.reserve(static_cast<size_t>(kept));
    for (int64_t i = 0; i < kept; ++i) {
      CheckWork();
      const int64_t from = offset(i);
      const int64_t to = offset(i + 1);
      std::span<const uint8_t> bytes;
      // Equal or reversed offsets give an empty item instead of a negative length.
      if (to > from) bytes = r.Bytes(dataStart + from - 1, to - from);
      // The 16 extra per item cover the cost of each vector, even an empty one.
      Charge(static_cast<int64_t>(bytes.size()) + 16);
      index.emplace_back(bytes.begin(), bytes.end());
    }
    // The end comes from the last offset even when items were dropped; an offset read past the
    // data is zero and gives dataStart - 1.
    return dataStart + offset(count) - 1;
  }

  // Copies and charges the DICT bytes before parsing them; the reader returns what lies inside the
  // data.
  TCFFDict ParseDict(int64_t offset, int64_t size) {
    std::span<const uint8_t> bytes = r.Bytes(offset, size);
    Charge(static_cast<int64_t>(bytes.size()) + 16);
    return TCFFDict::Parse(bytes);
  }

  TBinaryReader r;

 private:
  int64_t budget_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// DICT

TCFFDict TCFFDict::Parse(std::span<const uint8_t> data) {
  TCFFDict dict;
  std::vector<double> operands;
  size_t i = 0;
  // Reads past the end give 0, so an operand cut short at the end of the data reads zeros.
  auto byte = [&](size_t at) -> uint8_t { return at < data.size() ? data[at] : 0; };
  while (i < data.size()) {
    const uint8_t b0 = data[i];
    // Bytes 0 to 27 and 31 all end an operand list; 28 to 30 are handled below.
    if (b0 <= 21 || (b0 >= 22 && b0 <= 27) || b0 == 31) {
      int op = b0;
      ++i;
      // After the escape byte the next one picks the operator: 12 7 gives 3079, kOpFontMatrix.
      if (b0 == 12) {
        op = 3072 + byte(i);
        ++i;
      }
      // The operands gathered so far belong to this operator; clear() makes the moved-from vector
      // surely empty for the next one.
      dict.Values.push_back({op, std::move(operands)});
      operands.clear();
    } else if (b0 == 28) {
      // A signed 16-bit operand: 28 0xFF 0xFE gives -2.
      operands.push_back(static_cast<int16_t>((byte(i + 1) << 8) | byte(i + 2)));
      i += 3;
    } else if (b0 == 29 || b0 == 255) {
      // Both 29 and 255 are read as a signed 32-bit integer from the next four bytes.
      const uint32_t v = (static_cast<uint32_t>(byte(i + 1)) << 24) | (byte(i + 2) << 16) |
                         (byte(i + 3) << 8) | byte(i + 4);
      operands.push_back(static_cast<int32_t>(v));
      i += 5;
    } else if (b0 == 30) {
      // A real number packed in nibbles, high nibble first: bytes 0xE2 0xA5 0xFF give "-2.5";
      // nibble 0xD adds nothing.
      std::string text;
      ++i;
      bool end = false;
      while (!end && i < data.size()) {
        const uint8_t b = data[i++];
        for (int nibble : {b >> 4, b & 15}) {
          if (end) break;
          if (nibble <= 9) text.push_back(static_cast<char>('0' + nibble));
          else if (nibble == 0xA) text.push_back('.');
          else if (nibble == 0xB) text.push_back('E');
          else if (nibble == 0xC) text += "E-";
          else if (nibble == 0xE) text.push_back('-');
          else if (nibble == 0xF) end = true;
        }
        // Capping the text at 64 characters keeps a long run of nibbles from growing it without
        // limit.
        if (text.size() > 64) text.resize(64);
      }
      float value = 0;
      // When from_chars cannot parse the text the value stays 0.
      std::from_chars(text.data(), text.data() + text.size(), value);
      operands.push_back(value);
    } else if (b0 <= 246) {
      // Bytes 32 to 246 stand alone: b0 - 139, from -107 to 107.
      operands.push_back(b0 - 139);
      ++i;
    } else if (b0 <= 250) {
      // Bytes 247 to 250 with one more byte: 247 0 gives 108, 250 255 gives 1131.
      operands.push_back((b0 - 247) * 256 + byte(i + 1) + 108);
      i += 2;
    } else {
      // Bytes 251 to 254 mirror that: 251 0 gives -108, 254 255 gives -1131.
      operands.push_back(-(b0 - 251) * 256 - byte(i + 1) - 108);
      i += 2;
    }
  }
  // Operands left with no operator after them are dropped.
  return dict;
}

const TCFFDictValue* TCFFDict::Find(int op) const {
  // Searching from the end makes the last entry of a repeated operator the one that counts.
  for (size_t i = Values.size(); i > 0; --i)
    if (Values[i - 1].Operator == op) return &Values[i - 1];
  return nullptr;
}

int64_t TCFFDict::IntValue(int op, int64_t defaultValue) const {
  const TCFFDictValue* value = Find(op);
  if (!value) return defaultValue;
  // An operator present without operands gives 0, not the default.
  if (value->Operands.empty()) return 0;
  const double v = value->Operands[0];
  if (!(v == v)) return 0;
  // Clamping before rounding keeps the cast in range.
  return static_cast<int64_t>(std::nearbyint(std::clamp(v, -1e15, 1e15)));
}

// ---------------------------------------------------------------------------------------------
// Font

int TCFFFont::GlyphIndexOfName(std::string_view name) const {
  // The map's key type is std::string, so the view is copied for the look-up.
  auto it = GlyphNames.find(std::string(name));
  return it == GlyphNames.end() ? -1 : it->second;
}

std::string TCFFFont::SIDString(int64_t sid) const {
  // SIDs 0 to 390 are standard strings and later ones index Strings (391 is Strings[0]); anything
  // else gives an empty string.
  if (sid >= 0 && sid < static_cast<int64_t>(kCFFStandardStringCount))
    return std::string(CFFStandardStrings()[static_cast<size_t>(sid)]);
  const int64_t i = sid - static_cast<int64_t>(kCFFStandardStringCount);
  if (i >= 0 && i < static_cast<int64_t>(Strings.size()))
    return std::string(Strings[static_cast<size_t>(i)].begin(),
                       Strings[static_cast<size_t>(i)].end());
  return {};
}

void TCFFFont::AddGlyph(uint16_t unicode, uint16_t code, std::string name, UString ligature) {
  // emplace keeps an existing entry, so the first glyph with a name keeps that name's index;
  // unnamed glyphs are not indexed.
  if (!name.empty()) GlyphNames.emplace(name, static_cast<int>(Glyphs.size()));
  Glyphs.push_back({unicode, code, std::move(name), std::move(ligature)});
}

void TCFFFont::AddNamedGlyph(uint16_t code, std::string name) {
  UString text;
  // Text of several units is stored as the glyph's Ligature with Unicode 0; otherwise the single
  // unit becomes its Unicode. Without a resolver every glyph gets 0.
  const char16_t u = names_ ? names_->GlyphNameToUnicode(name, text) : 0;
  if (!text.empty()) AddGlyph(0, code, std::move(name), std::move(text));
  else AddGlyph(u, code, std::move(name));
}

void TCFFFont::LoadCFFFont(std::span<const uint8_t> data) {
  IsCFF = true;
  // Reset to 1/1000 units for the case where the Top DICT gives no matrix.
  FontMatrix = {0.001f, 0, 0, 0.001f, 0, 0};
  TCFFReader reader(data);
  TBinaryReader& r = reader.r;

  // The INDEXes after the four header bytes lie end to end, so each read starts where the one
  // before ended.
  int64_t pos = 4;
  pos = reader.ReadIndex(pos, Names);
  pos = reader.ReadIndex(pos, TopDicts);
  // Only the first Top DICT is parsed; a program with several fonts is read as its first font.
  if (!TopDicts.empty()) TopDict = TCFFDict::Parse(TopDicts[0]);
  pos = reader.ReadIndex(pos, Strings);
  reader.ReadIndex(pos, GlobalSubrs);

  // Offsets from the Top DICT, like this CharStrings one, count from the start of the program.
  if (TopDict.Has(17)) reader.ReadIndex(TopDict.IntValue(17, 0), CharStrings);
  if (TopDict.Has(kOpFDArray)) {
    // Each Font DICT of the FDArray is charged before it is parsed, like any other copy.
    reader.ReadIndex(TopDict.IntValue(kOpFDArray, 0), FDArray);
    for (const auto& item : FDArray) {
      reader.Charge(static_cast<int64_t>(item.size()) + 16);
      FDDicts.push_back(TCFFDict::Parse(item));
    }
  }
  // The matrix is replaced only when the operator has at least six operands; more are ignored.
  if (const TCFFDictValue* matrix = TopDict.Find(kOpFontMatrix);
      matrix && matrix->Operands.size() >= 6)
    for (size_t i = 0; i < 6; ++i) FontMatrix[i] = static_cast<float>(matrix->Operands[i]);

  // A Private entry holds its size, then its offset; the Subrs offset (operator 19) counts from
  // the start of the Private DICT.
  auto readPrivate = [&](const TCFFDictValue& entry, TCFFIndex& subrs) {
    const int64_t size = entry.Operands.size() > 0 ? ToOffset(entry.Operands[0]) : 0;
    const int64_t offset = entry.Operands.size() > 1 ? ToOffset(entry.Operands[1]) : 0;
    Privates.push_back(reader.ParseDict(offset, size));
    if (Privates.back().Has(19)) reader.ReadIndex(offset + Privates.back().IntValue(19, 0), subrs);
  };
  // Slot 0 holds the top-level Private's subroutines; the first Font DICT's Private then rereads
  // slot 0, since ReadIndex clears it.
  LocalSubrs.resize(1);
  if (const TCFFDictValue* entry = TopDict.Find(18)) readPrivate(*entry, LocalSubrs[0]);
  if (LocalSubrs.size() < FDDicts.size()) LocalSubrs.resize(FDDicts.size());
  for (size_t i = 0; i < FDDicts.size(); ++i)
    if (const TCFFDictValue* entry = FDDicts[i].Find(18)) readPrivate(*entry, LocalSubrs[i]);

  // Format 3 lists 3-byte ranges (first glyph, FD) after the format byte and a 16-bit count;
  // format 0 gives one FD byte per glyph, stored as one-glyph ranges.
  if (TopDict.Has(kOpFDSelect)) {
    const int64_t at = TopDict.IntValue(kOpFDSelect, 0);
    const uint8_t format = r.U8(at);
    if (format == 3) {
      const uint16_t nRanges = r.U16BE(at + 1);
      reader.Charge(nRanges);
      for (int64_t i = 0; i < nRanges; ++i)
        FDSelect.push_back({r.U16BE(at + 3 + i * 3), r.U8(at + 5 + i * 3)});
    } else if (format == 0) {
      reader.Charge(static_cast<int64_t>(CharStrings.size()));
      for (size_t i = 0; i < CharStrings.size(); ++i)
        FDSelect.push_back({static_cast<uint16_t>(i), r.U8(at + 1 + static_cast<int64_t>(i))});
    }
  }
  if (!Privates.empty()) {
    // Privates[0] is the top-level Private when the Top DICT has one, else the first Font DICT's.
    DefaultWidthX = static_cast<int16_t>(Privates[0].IntValue(20, 0));
    NominalWidthX = static_cast<int16_t>(Privates[0].IntValue(21, 0));
  }
  IsCIDKeyed = TopDict.Has(kOpROS);

  // Offsets 0 to 2 read no custom encoding; 0 and 1 name the predefined encodings.
  if (const int64_t at = TopDict.IntValue(16, 0); at > 2) {
    // Glyph 0 gets code 0 so that EncodingCodes[i] lines up with glyph i.
    EncodingCodes.push_back(0);
    const uint8_t format = r.U8(at);
    // Format 0 lists one code per glyph; format 1 lists ranges of first and nLeft more, so 65 2
    // gives 65, 66, 67. Any other format byte adds only code 0.
    if (format == 0) {
      const uint8_t nCodes = r.U8(at + 1);
      for (int64_t i = 0; i < nCodes; ++i) EncodingCodes.push_back(r.U8(at + 2 + i));
    } else if (format == 1) {
      const uint8_t nRanges = r.U8(at + 1);
      for (int64_t i = 0; i < nRanges; ++i) {
        const int first = r.U8(at + 2 + i * 2);
        const int nLeft = r.U8(at + 3 + i * 2);
        for (int code = first; code <= first + nLeft; ++code)
          EncodingCodes.push_back(static_cast<uint16_t>(code));
      }
    }
  }

  // The charset is read last because it needs IsCIDKeyed, Strings and CharStrings set.
  ReadCharset(data);

  // An absent operator gives the default; one without operands gives 0.
  auto number = [&](int op, double defaultValue) {
    const TCFFDictValue* value = TopDict.Find(op);
    if (!value) return RoundInt(defaultValue);
    return value->Operands.empty() ? 0 : RoundInt(value->Operands[0]);
  };
  CharstringType = number(3072 + 6, 2);
  ItalicAngle = number(3072 + 2, 0);
  UnderlinePosition = number(3072 + 3, -100);
  UnderlineThickness = number(3072 + 4, 50);

  if (!Names.empty()) FontName.assign(Names[0].begin(), Names[0].end());
  auto sidString = [&](int op) {
    // An absent string operator gives an empty string.
    return TopDict.Has(op) ? SIDString(TopDict.IntValue(op, 0)) : std::string();
  };
  Version = sidString(0);
  Notice = sidString(1);
  FullName = sidString(2);
  FamilyName = sidString(3);
  Copyright = sidString(3072 + 0);
  Weight = sidString(4);
  IsFixedPitch = TopDict.IntValue(3072 + 1, 0) != 0;
}

void TCFFFont::ReadCharset(std::span<const uint8_t> data) {
  TBinaryReader r(data, TPastEnd::Zero);
  GlyphNames.clear();
  // Offset 0 adds one glyph per standard string with its SID as the code; offsets 1 and 2 add no
  // glyphs.
  CharsetOffset = TopDict.IntValue(15, 0);
  if (CharsetOffset == 0) {
    const auto& standard = CFFStandardStrings();
    for (size_t sid = 0; sid < standard.size(); ++sid) {
      const std::string name(standard[sid]);
      AddGlyph(names_ ? names_->GlyphNameCode(name) : 0, static_cast<uint16_t>(sid), name);
    }
    return;
  }
  if (CharsetOffset <= 2) return;

  // Glyph 0 is always .notdef and has no charset entry, so the charset lists one SID fewer than
  // there are charstrings.
  AddGlyph(0, 0, ".notdef");
  const int64_t wanted = CharStrings.empty() ? 0 : static_cast<int64_t>(CharStrings.size()) - 1;
  std::vector<uint16_t> sids;
  const int64_t at = CharsetOffset;
  const uint8_t format = r.U8(at);
  if (format == 0) {
    // Format 0 lists one SID per glyph.
    for (int64_t i = 0; i < wanted; ++i) sids.push_back(r.U16BE(at + 1 + 2 * i));
  } else if (format == 1 || format == 2) {
    int64_t pos = at + 1;
    // Ranges give a first SID and nLeft more, in one byte for format 1 or two for format 2: 100 2
    // gives 100, 101, 102. Each range adds at least one SID, so the loop ends even on zeros read
    // past the data.
    while (static_cast<int64_t>(sids.size()) < wanted) {
      const uint16_t first = r.U16BE(pos);
      const int64_t nLeft = format == 1 ? r.U8(pos + 2) : r.U16BE(pos + 2);
      pos += format == 1 ? 3 : 4;
      for (int64_t k = 0; k <= nLeft && static_cast<int64_t>(sids.size()) < wanted; ++k)
        sids.push_back(static_cast<uint16_t>(first + k));
    }
  }
  for (const uint16_t s : sids) {
    // In a CID-keyed font the value is a CID, used as both the Unicode value and the code.
    if (IsCIDKeyed) {
      AddGlyph(s, s, {});
    } else if (s >= kCFFStandardStringCount) {
      // A custom string is resolved by its name; a SID past the String INDEX gets Unicode s + 31
      // and no name.
      const size_t i = s - kCFFStandardStringCount;
      if (i < Strings.size()) AddNamedGlyph(s, std::string(Strings[i].begin(), Strings[i].end()));
      else AddGlyph(static_cast<uint16_t>(s + 31), s, {});
    } else {
      std::string name(CFFStandardStrings()[s]);
      const uint16_t unicode = names_ ? names_->GlyphNameCode(name) : 0;
      AddGlyph(unicode, s, std::move(name));
    }
  }
}

std::vector<uint8_t> StripPFBHeaders(std::span<const uint8_t> data) {
  // Data that does not start with a segment header is copied unchanged.
  if (data.size() < 2 || data[0] != 0x80 || (data[1] != 1 && data[1] != 2))
    return {data.begin(), data.end()};
  std::vector<uint8_t> out;
  size_t pos = 0;
  // Each segment is 0x80, type 1 or 2, a 32-bit little-endian length and the bytes: 80 01 10 00 00
  // 00 carries 16 bytes. Another type byte or a cut-off header ends the loop.
  while (pos + 2 <= data.size() && data[pos] == 0x80 &&
         (data[pos + 1] == 1 || data[pos + 1] == 2)) {
    if (pos + 6 > data.size()) break;
    const uint32_t length = static_cast<uint32_t>(data[pos + 2]) | (data[pos + 3] << 8) |
                            (data[pos + 4] << 16) | (static_cast<uint32_t>(data[pos + 5]) << 24);
    pos += 6;
    // A length beyond the data is cut to the bytes that remain.
    const size_t n = std::min<size_t>(length, data.size() - pos);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  }
  return out;
}

void TCFFFont::LoadType1Font(std::span<const uint8_t> data) {
  GlyphNames.clear();
  IsCFF = false;
  FontMatrix = {0.001f, 0, 0, 0.001f, 0, 0};
  const std::vector<uint8_t> program = StripPFBHeaders(data);
  TPSProcessor processor(program);
  processor.LoadFont();

  // Glyphs follow the Encoding array: a code gets a glyph only when its name has a charstring.
  if (processor.CharStrings && processor.Encoding) {
    CharStrings.clear();
    const auto& encoding = processor.Encoding->Items;
    for (size_t code = 0; code < encoding.size(); ++code) {
      if (!encoding[code]) continue;
      std::string name = encoding[code]->AsText();
      TPSDictionaryItem* entry = nullptr;
      // An Index other than -1 means an earlier code already took this charstring, so the first
      // code of a name gets its glyph.
      if (!processor.CharStrings->Find(name, entry) || entry->Index != -1) continue;
      // Index records where the charstring went in CharStrings.
      entry->Index = static_cast<int32_t>(CharStrings.size());
      const auto bytes = entry->Value ? entry->Value->Bytes() : std::span<const uint8_t>{};
      CharStrings.emplace_back(bytes.begin(), bytes.end());
      AddNamedGlyph(static_cast<uint16_t>(code), std::move(name));
    }
  }
  LocalSubrs.resize(1);
  if (processor.Subrs)
    for (const auto& item : processor.Subrs->Items) {
      // A null item is kept as an empty entry so that subroutine numbers stay in place.
      const auto bytes = item ? item->Bytes() : std::span<const uint8_t>{};
      LocalSubrs[0].emplace_back(bytes.begin(), bytes.end());
    }
  if (processor.OtherSubrs)
    for (const auto& item : processor.OtherSubrs->Items)
      if (item && item->StringStorage()) {
        const auto bytes = item->Bytes();
        GlobalSubrs.emplace_back(bytes.begin(), bytes.end());
      }
  if (processor.FontInfo) {
    // The same defaults as in the CFF Top DICT apply when FontInfo has no value.
    ItalicAngle = RoundInt(processor.FontInfo->GetNumber("ItalicAngle", 0));
    UnderlinePosition = RoundInt(processor.FontInfo->GetNumber("UnderlinePosition", -100));
    UnderlineThickness = RoundInt(processor.FontInfo->GetNumber("UnderlineThickness", 50));
  }
  EncodingName = processor.EncodingName;
}
