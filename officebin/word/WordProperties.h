// Property lists of Word binary files: the sequences of single property modifiers (SPRMs) that
// FKP entries, style UPXs, list levels and section descriptions hold, and the converters that turn
// a list into CSS for paragraphs, positioned paragraphs, character runs and table rows. The parser
// never reads outside the bytes it is given: an operand that does not fit is kept zero-filled.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/CSSStyleSet.h"
#include "platform/UString.h"

class TWordDocument;

// The bytes of an operand, zero-filled when made. Most operands take one to four bytes, and a
// document holds a great many: the short ones are kept in place, only longer ones on the heap.
class TWordOperand {
 public:
  TWordOperand() = default;
  explicit TWordOperand(size_t size);
  TWordOperand(const TWordOperand& other);
  TWordOperand(TWordOperand&& other) noexcept;
  TWordOperand& operator=(const TWordOperand& other);
  TWordOperand& operator=(TWordOperand&& other) noexcept;
  ~TWordOperand() { Release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t* data() { return size_ > kInPlace ? heap_ : inPlace_; }
  const uint8_t* data() const { return size_ > kInPlace ? heap_ : inPlace_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  uint8_t operator[](size_t index) const { return data()[index]; }

 private:
  static constexpr size_t kInPlace = 16;
  void Release();

  size_t size_ = 0;
  union {
    uint8_t inPlace_[kInPlace] = {};
    uint8_t* heap_;
  };
};

// One SPRM: its opcode (a Word 6/95 one-byte opcode is kept as a 16-bit value) and its operand,
// for variable-length SPRMs the bytes after the length field.
struct TWordProperty {
  uint16_t Opcode = 0;
  TWordOperand Operand;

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

class TWordSharedProperties;

// A property list in the order its entries were read or merged. Look-ups search from the last
// entry back, so a later entry wins; Merge puts the other list's entries in front, where they lose
// against every entry already there. A list may stand on a shared one (Base): a paragraph's own
// properties on its style chain, which every paragraph of the style shares instead of a copy; the
// shared entries come before the list's own.
class TWordPropertyList {
 public:
  // The style index of a paragraph FKP entry or a paragraph style's first UPX; 0 otherwise.
  uint16_t Istd = 0;
  std::vector<TWordProperty> Entries;
  // Not owned (the document keeps it); null when the list stands alone.
  const TWordSharedProperties* Base = nullptr;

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
  // Puts the own entries of `other` in front.
  void Merge(const TWordPropertyList& other);
  void Clear() {
    Entries.clear();
    Istd = 0;
    Base = nullptr;
  }
  // No entries, own or shared.
  bool Empty() const;
  // Calls `visit` with every entry in order: the shared ones, then the own.
  template <class F>
  void ForEach(F&& visit) const;
  // The nesting depth of a table paragraph: 0 outside tables.
  int32_t TableDepth() const;
};

// Character declarations folded from a list into an empty set, and the styles that fold took in
// (sprmCIstd); kept so that the fold is done once.
struct TWordCharacterFold {
  TCSSStyleSet Style;
  int Visits = 0;
};

// Properties many paragraphs share, read once per document: a style with the styles it is based
// on, or a long property list of the "Data" stream. Look-ups go through an index built once, and
// what paragraphs derive from the entries (their CSS, their table depth) is worked out on first
// use and kept, so a paragraph costs its own entries, not the shared ones again.
class TWordSharedProperties {
 public:
  explicit TWordSharedProperties(std::vector<TWordProperty> entries);

  const std::vector<TWordProperty>& Entries() const { return entries_; }
  // The last entry of the opcode, or null.
  const TWordProperty* Find(uint16_t opcode) const;
  // Operand bytes of all entries, what the document charges its caches with.
  size_t Bytes() const { return bytes_; }

  // What the entries do to a table depth: set it (sprmPItap) and then add to it, or only add.
  struct TDepthStep {
    bool Sets = false;
    int64_t Value = 0;
    int64_t Added = 0;
  };
  const TDepthStep& DepthStep() const { return depth_; }

  // Filled on first use by the converters below: paragraph declarations by "written into a
  // cell", character declarations by "the list holds a symbol".
  mutable std::optional<TCSSStyleSet> ParagraphStyle[2];
  mutable std::optional<TWordCharacterFold> CharacterStyle[2];

 private:
  std::vector<TWordProperty> entries_;
  std::unordered_map<uint16_t, size_t> last_;
  size_t bytes_ = 0;
  TDepthStep depth_;
};

template <class F>
void TWordPropertyList::ForEach(F&& visit) const {
  if (Base != nullptr)
    for (const TWordProperty& p : Base->Entries()) visit(p);
  for (const TWordProperty& p : Entries) visit(p);
}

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

// A paragraph keeps at most kMaxTabStops tab stops, as many as the format lets a paragraph have.
inline constexpr int kMaxTabStops = 64;
UString WordParagraphCSS(const TWordPropertyList& list, bool inCell);
UString WordFrameCSS(const TWordPropertyList& list, const TWordDocument& document);
// Adds the character declarations of `list` to `style`; styles named by sprmCIstd are converted
// in place (a style met again further up is skipped). What a style gives from an empty set is
// kept in the document's style sheet, and what the styles take in all is bounded by the
// document's size (TWordDocument::StyleWorkLeft).
void WordCharacterCSS(const TWordPropertyList& list, TWordDocument& document, TCSSStyleSet& style);
UString WordTableRowCSS(const TWordPropertyList& list);
