// Property lists of Word binary files: the sequences of single property modifiers (SPRMs) that
// FKP entries, style UPXs, list levels and section descriptions hold, and the converters that turn
// a list into CSS for paragraphs, positioned paragraphs, character runs and table rows. The parser
// never reads outside the bytes it is given: an operand that does not fit is kept zero-filled.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/UString.h"

class TCSSStyleSet;
class TWordDocument;

// One SPRM: its opcode (a Word 6/95 one-byte opcode is kept as a 16-bit value) and its operand,
// for variable-length SPRMs the bytes after the length field.
struct TWordProperty {
  uint16_t Opcode = 0;
  std::vector<uint8_t> Operand;

  // Operand bytes and little-endian values; bytes outside the operand read as zero.
  uint8_t Byte(size_t index) const { return index < Operand.size() ? Operand[index] : 0; }
  uint16_t U16(size_t index = 0) const {
    return static_cast<uint16_t>(Byte(index) | (Byte(index + 1) << 8));
  }
  int16_t I16(size_t index = 0) const { return static_cast<int16_t>(U16(index)); }
  uint32_t U32(size_t index = 0) const {
    return U16(index) | (static_cast<uint32_t>(U16(index + 2)) << 16);
  }
  // The property class of a Word 97 opcode: 1 paragraph, 2 character, 3 picture, 4 section,
  // 5 table.
  int Sgc() const { return (Opcode >> 10) & 7; }
};

// A property list in the order its entries were read or merged. Look-ups search from the last
// entry back, so a later entry wins; Merge puts the other list's entries in front, where they lose
// against every entry already there.
class TWordPropertyList {
 public:
  // The style index of a paragraph FKP entry or a paragraph style's first UPX; 0 otherwise.
  uint16_t Istd = 0;
  std::vector<TWordProperty> Entries;

  // Appends the SPRMs of `count` bytes of `bytes` from `position` (Word 97 opcodes), moving
  // `position` on. With `withIstd` the first two bytes are the style index.
  void Parse(std::span<const uint8_t> bytes, int64_t& position, int64_t count, bool withIstd);
  // The same with the one-byte opcodes of Word 6/95.
  void Parse6(std::span<const uint8_t> bytes, int64_t& position, int64_t count, bool withIstd);
  // Clears the list and parses the list stored at `offset` behind a 16-bit length, with the Word
  // 97 opcodes or those of Word 6/95.
  void ReadAt(std::span<const uint8_t> stream, int64_t offset, bool word6 = false);

  const TWordProperty* Find(uint16_t opcode) const;
  // The entry exists and its first operand byte is 1 or 0x81.
  bool IsOn(uint16_t opcode) const;
  uint16_t Value16(uint16_t opcode, uint16_t defaultValue) const;
  void Merge(const TWordPropertyList& other);
  void Clear() {
    Entries.clear();
    Istd = 0;
  }
  // The nesting depth of a table paragraph: 0 outside tables.
  int32_t TableDepth() const;
};

// Operand sizes of Word 6/95 opcodes: -1 for a length byte followed by that many bytes.
int Word6OperandSize(uint8_t opcode);

// ---- Values (empty when there is no colour or no border)

UString WordColorToHTML(uint32_t ico);
// A COLORREF as red, green, blue and a flag byte in the low to high bytes of `value`.
UString WordColorRefToHTML(uint32_t value);
// A 10-byte SHD (cvFore, cvBack, ipat); fewer bytes read as zero.
UString WordShdToCSS(std::span<const uint8_t> shd);
// Brc80 and Brc structures as stored (4 and 8 bytes; fewer read as zero).
UString WordBrc80ToCSS(std::span<const uint8_t> brc);
UString WordBrc80CellToCSS(std::span<const uint8_t> brc);
UString WordBrcToCSS(std::span<const uint8_t> brc);

// ---- Declarations ("name:value;" each)

UString WordParagraphCSS(const TWordPropertyList& list, bool inCell);
UString WordFrameCSS(const TWordPropertyList& list, const TWordDocument& document);
// Adds the character declarations of `list` to `style`; styles named by sprmCIstd are converted
// in place (a style met again further up is skipped).
void WordCharacterCSS(const TWordPropertyList& list, const TWordDocument& document,
                      TCSSStyleSet& style);
UString WordTableRowCSS(const TWordPropertyList& list);
