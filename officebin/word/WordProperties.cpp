/*
 * Reads Word property lists (an opcode followed by its operand, repeated) from binary buffers in
 * two encodings and turns them into CSS declarations for paragraphs, frames, characters and table
 * rows. ReadAt, Parse and Parse6 fill a TWordPropertyList through ParseEntries. Find searches a
 * list's own entries from newest to oldest and then its shared Base, so the last entry for an
 * opcode wins. The CSS builders walk Base entries first and then the list's own entries, so later
 * entries override earlier ones. Base caches paragraph and character style sets, style items cache
 * their character fold, and character conversion draws on the document's StyleWorkLeft budget.
 */
#include "officebin/word/WordProperties.h"

#include <algorithm>
#include <cstdlib>

#include "docconv/base/OfficeHelpers.h"
#include "officebin/word/WordDocument.h"
#include "officebin/word/WordSprms.h"
#include "platform/CSSStyleSet.h"
#include "platform/Numbers.h"
#include "platform/WorkMeter.h"

using namespace WordSprm;

namespace {

// Offsets outside the buffer, negative ones included, read as 0, so every reader here can run past
// a truncated operand without its own bounds check.
uint8_t ByteAt(std::span<const uint8_t> bytes, int64_t offset) {
  return offset >= 0 && offset < static_cast<int64_t>(bytes.size())
             ? bytes[static_cast<size_t>(offset)]
             : 0;
}

// Reads little-endian, low byte first: bytes 0x34 0x12 give 0x1234. If only the first byte is in
// range, the high byte reads as 0.
uint16_t U16At(std::span<const uint8_t> bytes, int64_t offset) {
  return static_cast<uint16_t>(ByteAt(bytes, offset) | (ByteAt(bytes, offset + 1) << 8));
}

// The operand of `size` bytes at `position`: copied when it lies wholly inside the buffer, zeros
// otherwise.
TWordOperand OperandAt(std::span<const uint8_t> bytes, int64_t position, int64_t size) {
  // A negative size gives an empty operand instead of a huge allocation.
  TWordOperand operand(static_cast<size_t>(std::max<int64_t>(size, 0)));
  // The check needs the whole operand in range, so an operand cut short by the end of the buffer
  // is not copied even in part.
  if (size > 0 && position >= 0 && position + size <= static_cast<int64_t>(bytes.size()))
    std::copy_n(bytes.begin() + position, size, operand.data());
  return operand;
}

// Keeps the sign, because margins and indents can be negative; PaddingPx below floors at 0px
// because CSS rejects negative padding.
UString Px(int32_t twips) { return IntToStrU(TwipsToPixels(twips)) + u"px"; }

UString PaddingPx(int32_t twips) { return IntToStrU(std::max(0, TwipsToPixels(twips))) + u"px"; }

// Border type 3 maps to double, 6 to dotted and 7 to 9 to dashed; any other code, unknown ones
// included, falls back to solid.
UString BorderStyle(uint8_t type) {
  if (type == 3) return u"double";
  if (type == 6) return u"dotted";
  if (type >= 7 && type <= 9) return u"dashed";
  return u"solid";
}

// The width is in eighths of a point with a floor of 2: width 0 or 1 gives 0.25, and width 12
// gives 1.5.
double EighthsOfPoint(uint8_t width) { return std::max<int>(width, 2) / 8.0; }

// Adds the word after whatever text-decoration already holds. With an empty value this gives "
// line-through", which trim reduces to "line-through"; without trim the leading space stays.
void AppendDecoration(TCSSStyleSet& style, UStringView word, bool trim) {
  UString value = style.GetValue(u"text-decoration") + u" " + UString(word);
  style.SetValue(u"text-decoration", trim ? Trim(value) : value);
}

// An empty value removes the property, so a later entry can clear what an earlier entry set.
void SetOrRemove(TCSSStyleSet& style, UStringView name, const UString& value) {
  if (value.empty()) style.Remove(name);
  else style.SetValue(name, value);
}

// Appends property entries of `count` bytes of `bytes` from `position`, moving `position` on.
// With `withIstd` the first two bytes are the style index. `readHead` reads one opcode into the
// entry and returns its operand size, moving `position` and `count` past what it read.
template <typename ReadHead>
void ParseEntries(TWordPropertyList& list, std::span<const uint8_t> bytes, int64_t& position,
                  int64_t count, bool withIstd, ReadHead readHead) {
  const auto size = static_cast<int64_t>(bytes.size());
  if (withIstd) {
    // The index is read before the loops, and position and count step past it even when the buffer
    // is too short to hold it.
    list.Istd = U16At(bytes, position);
    position += 2;
    count -= 2;
  }
  // Counted first: the list grows once.
  size_t entries = 0;
  // This counting pass runs readHead on copies, at and left, so position and count stay untouched.
  // It stops on the same conditions as the filling loop below, so the reserved count matches the
  // number of entries pushed.
  for (int64_t at = position, left = count; left > 0 && at + 2 < size; ++entries) {
    CheckWork();
    TWordProperty head;
    // A negative size is clamped to 0 so the cursor never moves back. readHead has already stepped
    // past the opcode, so each pass moves forward at least one byte and the loop ends.
    const int64_t operandSize = std::max<int64_t>(readHead(head, at, left), 0);
    at += operandSize;
    left -= operandSize;
  }
  list.Entries.reserve(list.Entries.size() + entries);
  // At least three bytes must remain from position, so an entry that starts in the last two bytes
  // of the buffer is not read.
  while (count > 0 && position + 2 < size) {
    CheckWork();
    TWordProperty property;
    const int64_t operandSize = std::max<int64_t>(readHead(property, position, count), 0);
    // readHead has already moved position past the opcode and any length field, so the operand is
    // taken from the bytes that follow them.
    property.Operand = OperandAt(bytes, position, operandSize);
    position += operandSize;
    count -= operandSize;
    list.Entries.push_back(std::move(property));
  }
}

}  // namespace

// ---- Operands

TWordOperand::TWordOperand(size_t size) : size_(size) {
  // Operands longer than kInPlace bytes live in a zero-filled heap array that this object owns;
  // shorter ones use the inline buffer.
  if (size_ > kInPlace) heap_ = new uint8_t[size_]();
}

TWordOperand::TWordOperand(const TWordOperand& other) : size_(other.size_) {
  // The copy allocates its own array, so two operands never share heap storage.
  if (size_ > kInPlace) heap_ = new uint8_t[size_];
  std::copy_n(other.data(), size_, data());
}

// Takes over the heap pointer. Setting other.size_ to 0 keeps the moved-from object from freeing
// it, because Release deletes only when size_ is above kInPlace.
TWordOperand::TWordOperand(TWordOperand&& other) noexcept : size_(other.size_) {
  if (size_ > kInPlace) heap_ = other.heap_;
  else std::copy_n(other.inPlace_, kInPlace, inPlace_);
  other.size_ = 0;
}

TWordOperand& TWordOperand::operator=(const TWordOperand& other) {
  // Builds a temporary copy and move-assigns it, and the move assignment frees the old storage
  // first.
  if (this != &other) *this = TWordOperand(other);
  return *this;
}

TWordOperand& TWordOperand::operator=(TWordOperand&& other) noexcept {
  if (this == &other) return *this;
  // Frees this object's own heap array, if it has one, before taking over other's storage.
  Release();
  size_ = other.size_;
  if (size_ > kInPlace) heap_ = other.heap_;
  else std::copy_n(other.inPlace_, kInPlace, inPlace_);
  other.size_ = 0;
  return *this;
}

// After this, size_ is 0, so the object counts as an empty inline operand and a second Release
// does nothing.
void TWordOperand::Release() {
  if (size_ > kInPlace) delete[] heap_;
  size_ = 0;
}

// ---- Parsing

void TWordPropertyList::Parse(std::span<const uint8_t> bytes, int64_t& position, int64_t count,
                              bool withIstd) {
  ParseEntries(*this, bytes, position, count, withIstd,
               [&](TWordProperty& property, int64_t& at, int64_t& left) {
                 property.Opcode = U16At(bytes, at);
                 at += 2;
                 left -= 2;
                 int64_t operandSize = 0;
                 // The top three bits of the opcode pick the operand size: 0 and 1 give 1 byte, 2,
                 // 4 and 5 give 2, 3 gives 4, 7 gives 3, and 6 is variable. For example, 0x6412 >>
                 // 13 is 3, so its operand is 4 bytes.
                 switch (property.Opcode >> 13) {
                   case 0:
                   case 1: operandSize = 1; break;
                   case 2:
                   case 4:
                   case 5: operandSize = 2; break;
                   case 3: operandSize = 4; break;
                   case 7: operandSize = 3; break;
                   default:
                     // sprmTDefTable has a 16-bit length after the opcode, and the operand is one
                     // byte shorter than that value. A stored 5 gives 4 bytes; a stored 0 gives
                     // -1, which ParseEntries clamps to 0.
                     if (property.Opcode == sprmTDefTable) {
                       operandSize = static_cast<int64_t>(U16At(bytes, at)) - 1;
                       at += 2;
                       left -= 2;
                     } else {
                       // Every other variable operand has a one-byte length, which at then steps
                       // past.
                       operandSize = ByteAt(bytes, at);
                       // A length of 255 on sprmPChgTabs means the size comes from the counts: the
                       // deleted count at at+1 and the added count after 4 bytes per deleted tab.
                       // With 2 deleted and 1 added the size is 4*2 + 3*1 = 11.
                       if (property.Opcode == sprmPChgTabs && operandSize == 255) {
                         const uint8_t deleted = ByteAt(bytes, at + 1);
                         const uint8_t added = ByteAt(bytes, at + 2 + 4 * deleted);
                         operandSize = 4 * deleted + 3 * added;
                       }
                       at += 1;
                       left -= 1;
                     }
                     break;
                 }
                 return operandSize;
               });
}

// Returns -1 for opcodes whose operand starts with its own length byte, 3, 4, 5 or 12 for fixed
// sizes listed here, 1 for the long list below and 2 for anything else. For example, op 73 gives
// 3, op 4 gives 1 and op 16 gives 2.
int Word6OperandSize(uint8_t op) {
  switch (op) {
    case 3:
    case 12:
    case 15:
    case 23:
    case 68:
    case 74:
    case 81:
    case 82:
    case 103:
    case 105:
    case 106:
    case 108:
    case 120:
    case 133:
    case 188: return -1;
    case 73:
    case 95:
    case 136:
    case 137: return 3;
    case 20:
    case 70:
    case 192:
    case 196:
    case 200: return 4;
    case 193:
    case 199: return 5;
    case 187: return 12;
    default: break;
  }
  if ((op >= 4 && op <= 11) || op == 13 || op == 14 || op == 24 || op == 25 || op == 29 ||
      op == 37 || op == 44 || op == 50 || op == 51 || (op >= 65 && op <= 67) || op == 71 ||
      op == 75 || (op >= 85 && op <= 92) || op == 94 || (op >= 98 && op <= 102) || op == 104 ||
      (op >= 117 && op <= 119) || op == 131 || op == 132 || op == 138 || op == 139 || op == 142 ||
      op == 143 || op == 146 || op == 147 || (op >= 150 && op <= 153) || op == 158 || op == 159 ||
      op == 162 || op == 185 || op == 186)
    return 1;
  return 2;
}

void TWordPropertyList::Parse6(std::span<const uint8_t> bytes, int64_t& position, int64_t count,
                               bool withIstd) {
  ParseEntries(*this, bytes, position, count, withIstd,
               [&](TWordProperty& property, int64_t& at, int64_t& left) {
                 // One-byte opcodes are stored in the 16-bit Opcode field, so Find and the CSS
                 // builders compare them against the same opcode constants.
                 const uint8_t op = ByteAt(bytes, at);
                 property.Opcode = op;
                 at += 1;
                 left -= 1;
                 int64_t operandSize = Word6OperandSize(op);
                 // For a variable operand the next byte is its length. Op 3 followed by 6 yields a
                 // 6-byte operand that starts after that length byte.
                 if (operandSize < 0) {
                   operandSize = ByteAt(bytes, at);
                   at += 1;
                   left -= 1;
                 }
                 return operandSize;
               });
}

void TWordPropertyList::ReadAt(std::span<const uint8_t> stream, int64_t offset, bool word6) {
  // The list is cleared first, so a rejected offset leaves it empty and not holding stale entries.
  Clear();
  int64_t position = offset + 2;
  // The 16-bit length counts the bytes after it: with offset 100 and length 6, bytes 102 to 107
  // are parsed. U16At bounds-checks the read, so it is harmless ahead of the offset check.
  const int64_t length = U16At(stream, offset);
  if (offset < 0 || offset + 2 > static_cast<int64_t>(stream.size())) return;
  // A standalone property block has no leading style index, so withIstd is false.
  if (word6) Parse6(stream, position, length, false);
  else Parse(stream, position, length, false);
}

const TWordProperty* TWordPropertyList::Find(uint16_t opcode) const {
  // Searches from the back, so the last entry for an opcode wins. The returned pointer points into
  // Entries and becomes invalid if the vector reallocates.
  for (auto it = Entries.rbegin(); it != Entries.rend(); ++it)
    if (it->Opcode == opcode) return &*it;
  // Base::Find uses its map of each opcode's last index, which matches the newest-wins rule of
  // this loop.
  return Base != nullptr ? Base->Find(opcode) : nullptr;
}

bool TWordPropertyList::IsOn(uint16_t opcode) const {
  const TWordProperty* p = Find(opcode);
  // Only 1 and 0x81 count as on; 0, any other value and a missing entry count as off.
  return p != nullptr && (p->Byte(0) == 1 || p->Byte(0) == 0x81);
}

uint16_t TWordPropertyList::Value16(uint16_t opcode, uint16_t defaultValue) const {
  const TWordProperty* p = Find(opcode);
  return p != nullptr ? p->U16() : defaultValue;
}

void TWordPropertyList::Merge(const TWordPropertyList& other) {
  // other's entries go in front, so this list's own entries still win both in Find, which searches
  // from the back, and in the CSS builders, which walk forward. other's Base is not merged.
  Entries.insert(Entries.begin(), other.Entries.begin(), other.Entries.end());
}

bool TWordPropertyList::Empty() const {
  // A list counts as empty only when neither its own entries nor its Base hold anything.
  return Entries.empty() && (Base == nullptr || Base->Entries().empty());
}

namespace {

// A table depth through one entry; other entries leave it.
void StepTableDepth(const TWordProperty& p, int64_t& depth) {
  // sprmPItap sets an absolute depth and sprmPDtap adds a signed step: Itap 2 followed by Dtap -1
  // gives 1.
  if (p.Opcode == sprmPItap) depth = p.U16();
  else if (p.Opcode == sprmPDtap) depth += p.I16();
}

}  // namespace

int32_t TWordPropertyList::TableDepth() const {
  // The in-table flag gives a starting depth of 1. IsOn also looks in Base, so the flag may come
  // from shared entries.
  int64_t depth = IsOn(sprmPFInTable) ? 1 : 0;
  if (Base != nullptr) {
    const TWordSharedProperties::TDepthStep& step = Base->DepthStep();
    // The Base summary replays its entries in one step. For example, Itap 3 then Dtap +1 gives
    // Sets true, Value 3 and Added 1, so the depth is 4. Without an Itap, only Added shifts the
    // starting depth.
    depth = (step.Sets ? step.Value : depth) + step.Added;
  }
  for (const TWordProperty& p : Entries) StepTableDepth(p, depth);
  // The int64 sum of many 16-bit steps can exceed the int32 range, so it is clamped and not
  // truncated.
  return static_cast<int32_t>(std::clamp<int64_t>(depth, INT32_MIN, INT32_MAX));
}

TWordSharedProperties::TWordSharedProperties(std::vector<TWordProperty> entries)
    : entries_(std::move(entries)) {
  last_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TWordProperty& p = entries_[i];
    // Later entries overwrite earlier ones, so last_ holds the index of the last entry for each
    // opcode.
    last_[p.Opcode] = i;
    bytes_ += p.Operand.size();
    // An Itap resets Added to 0, so only steps after the last Itap are summed. For the sequence
    // Dtap +1, Itap 2, Dtap +1 this gives {true, 2, 1} = 3, the same as stepping one entry at a
    // time.
    if (p.Opcode == sprmPItap) depth_ = {true, p.U16(), 0};
    else if (p.Opcode == sprmPDtap) depth_.Added += p.I16();
  }
}

const TWordProperty* TWordSharedProperties::Find(uint16_t opcode) const {
  const auto at = last_.find(opcode);
  return at != last_.end() ? &entries_[at->second] : nullptr;
}

// ---- Colours and borders

UString WordColorToHTML(uint32_t ico) {
  static const char16_t* const kColors[] = {u"#000000", u"#0000ff", u"#00ffff", u"#00ff00",
                                            u"#ff00ff", u"#ff0000", u"#ffff00", u"#ffffff",
                                            u"#000080", u"#008080", u"#008000", u"#800080",
                                            u"#800000", u"#808000", u"#808080", u"#c0c0c0"};
  // Palette indexes run from 1 to 16; 0 and anything above 16 give an empty string, so callers can
  // drop the property. For example, ico 6 gives "#ff0000".
  if (ico == 0 || ico > 16) return {};
  return kColors[ico - 1];
}

UString WordColorRefToHTML(uint32_t value) {
  // A top byte of 0xFF, or all-zero colour bytes, gives an empty result. Otherwise the low byte
  // moves to bits 16–23 and bits 16–23 move to the low byte, the middle byte stays, and the top
  // byte is set before HtColorToCSS. So 0x000000FF becomes 0xFFFF0000.
  if ((value >> 24) == 0xFF || (value & 0xFFFFFF) == 0) return {};
  return HtColorToCSS(0xFF000000u | ((value & 0xFF) << 16) | (value & 0xFF00) |
                      ((value >> 16) & 0xFF));
}

UString WordShdToCSS(std::span<const uint8_t> shd) {
  auto u32 = [&](int64_t o) {
    return U16At(shd, o) | (static_cast<uint32_t>(U16At(shd, o + 2)) << 16);
  };
  const uint32_t fore = u32(0), back = u32(4);
  const uint16_t pattern = U16At(shd, 8);
  // The operand holds the foreground colour at byte 0, the background at byte 4 and a 16-bit
  // pattern at byte 8. The background is used when the foreground is one of the two sentinels or
  // the pattern is 0. With foreground 0xFF000000 the background wins.
  uint32_t value = (fore == 0xFF000000u || fore == 0xFFFFFFFFu || pattern == 0) ? back : fore;
  if (value == 0xFF000000u || value == 0xFFFFFFFFu) return {};
  return HtColorToCSS(0xFF000000u | ((value & 0xFF) << 16) | (value & 0xFF00) |
                      ((value >> 16) & 0xFF));
}

UString WordBrc80ToCSS(std::span<const uint8_t> brc) {
  const uint8_t width = ByteAt(brc, 0), type = ByteAt(brc, 1), ico = ByteAt(brc, 2);
  // Type 0, or all four bytes 0xFF, means no border and an empty result.
  if (type == 0 || (width == 0xFF && type == 0xFF && ico == 0xFF && ByteAt(brc, 3) == 0xFF))
    return {};
  // Width 4, type 1 and ico 6 give a solid border in palette red, 0.5 point wide, printed with two
  // decimals.
  return BorderStyle(type) + u" " + WordColorToHTML(ico) + u" " +
         FormatFloatU(EighthsOfPoint(width), 2) + u"pt";
}

UString WordBrc80CellToCSS(std::span<const uint8_t> brc) {
  const uint8_t width = ByteAt(brc, 0), type = ByteAt(brc, 1);
  // Unlike WordBrc80ToCSS, this drops the border when width and type are both 0xFF and leaves out
  // the colour and its space when the colour is auto.
  if (type == 0 || (width == 0xFF && type == 0xFF)) return {};
  const UString color = WordColorToHTML(ByteAt(brc, 2));
  return BorderStyle(type) + u" " + color + (color.empty() ? u"" : u" ") +
         FormatFloatU(EighthsOfPoint(width), 1) + u"pt";
}

UString WordBrcToCSS(std::span<const uint8_t> brc) {
  // The operand holds RGB in bytes 0 to 2, a flag in byte 3, the width in byte 4 and the type in
  // byte 5. A non-zero flag forces black.
  const uint8_t width = ByteAt(brc, 4), type = ByteAt(brc, 5);
  if (type == 0 || type == 255) return {};
  UString text = BorderStyle(type);
  if (ByteAt(brc, 3) != 0) text += u" black";
  else
    text +=
        u" " + HtColorToCSS(PackRGB(ByteAt(brc, 0), ByteAt(brc, 1), ByteAt(brc, 2)) | 0xFF000000u);
  text += u" ";
  // Types below 64 give the width in eighths of a point (width 16 is 2); from 64 up, the width
  // byte is used directly as points.
  text += type < 64 ? FormatFloatU(EighthsOfPoint(width), 2) : FormatFloatU(width, 1);
  return text + u"pt";
}

// ---- Paragraphs

namespace {

size_t TabStopCount(UStringView value) {
  size_t count = 0;
  // Each tab stop written by AddTabStops ends in "px", so counting "px" gives the number of stops
  // already present.
  for (size_t at = value.find(u"px"); at != UStringView::npos; at = value.find(u"px", at + 2))
    ++count;
  return count;
}

// sprmPChgTabsPapx: cTabsDel, the deleted positions, cTabsAdd, the added positions, one TBD per
// added tab. The added ones are written after those before them, up to kMaxTabStops in all.
void AddTabStops(const TWordProperty& p, TCSSStyleSet& style) {
  const UString before = style.GetValue(u"tab-stops");
  const size_t had = TabStopCount(before);
  // Once kMaxTabStops are present, further tab entries change nothing.
  if (had >= static_cast<size_t>(kMaxTabStops)) return;
  const size_t deleted = p.Byte(0);
  // Deleted positions take 2 bytes each after the count byte, and the added count follows them.
  // With 1 deleted, the added count is byte 3, positions start at byte 4, and the tab kinds follow
  // the 2*added position bytes.
  const size_t addedAt = 1 + 2 * deleted;
  const size_t added = p.Byte(addedAt);
  UString text;
  for (size_t i = 0; i < added && had + i < static_cast<size_t>(kMaxTabStops); ++i) {
    // The low three bits of the tab kind byte give 1 for center and 2 for right; any other kind
    // writes only the position.
    const uint8_t kind = p.Byte(addedAt + 1 + 2 * added + i) & 7;
    if (kind == 2) text += u"right ";
    if (kind == 1) text += u"center ";
    text += IntToStrU(TwipsToPixels(p.I16(addedAt + 1 + 2 * i))) + u"px ";
  }
  style.SetValue(u"tab-stops", before + u" " + Trim(text));
}

void AddParagraphDeclaration(const TWordProperty& p, bool inCell, TCSSStyleSet& style) {
  const bool on = p.Byte(0) == 1 || p.Byte(0) == 0x81;
  switch (p.Opcode) {
    case sprmPJc80:
    case sprmPJc: {
      const uint8_t jc = p.Byte(0);
      // jc 0 to 2 map to left, center and right, and 3 to 5 map to justify. Anything higher
      // removes text-align.
      SetOrRemove(style, u"text-align",
                  jc == 0   ? u"left"
                  : jc == 1 ? u"center"
                  : jc == 2 ? u"right"
                  : jc <= 5 ? u"justify"
                            : u"");
      break;
    }
    case sprmPFKeep:
    case sprmPFWidowControl:
      // Keep counts as on for 1 or 0x81, but widow control only for exactly 1. Neither opcode
      // removes the value once it is set.
      if ((p.Opcode == sprmPFKeep && on) || (p.Opcode == sprmPFWidowControl && p.Byte(0) == 1))
        style.SetValue(u"page-break-inside", u"avoid");
      break;
    case sprmPFPageBreakBefore:
      if (on) style.SetValue(u"page-break-before", u"always");
      break;
    case sprmPFWordWrap:
      // Word wrap switched off (0) maps to break-word; other values leave the style as it is.
      if (p.Byte(0) == 0) style.SetValue(u"word-break", u"break-word");
      break;
    case sprmPFBiDi:
      if (on) style.SetValue(u"direction", u"rtl");
      break;
    case sprmPDyaLine: {
      const int16_t line = p.I16(0);
      const uint16_t multiple = p.U16(2);
      // Multiple 1 gives a unitless multiplier in 240ths of a line, so 360 gives 1.5. Multiple 0
      // with a negative line gives an exact height from -line twips. Other combinations are
      // ignored.
      if (multiple == 1 && line < 31680)
        style.SetValue(u"line-height", FormatFloatU(line / 240.0, 2));
      else if (multiple == 0 && line >= -31680 && line <= -1)
        style.SetValue(u"line-height", IntToStrU(TwipsToPixels(-line)) + u"px");
      break;
    }
    case sprmPBrcTop80:
    case sprmPBrcLeft80:
    case sprmPBrcBottom80:
    case sprmPBrcRight80: {
      static const char16_t* const kSides[] = {u"top", u"left", u"bottom", u"right"};
      // The index is the opcode's distance from sprmPBrcTop80, so the four opcodes must be
      // consecutive in kSides order.
      const UString side = kSides[p.Opcode - sprmPBrcTop80];
      SetOrRemove(style, u"border-" + side, WordBrc80ToCSS(p.Operand));
      // The low five bits of byte 3 give the spacing in points: 0x24 gives 4pt.
      if ((p.Byte(3) & 0x1F) != 0)
        style.SetValue(u"padding-" + side, IntToStrU(p.Byte(3) & 0x1F) + u"pt");
      break;
    }
    case sprmPDxaRight80:
    case sprmPDxaLeft80:
    case sprmPDyaBefore:
    case sprmPDyaAfter: {
      // Spacing around the paragraph; written straight into a cell it pads the cell instead.
      const char16_t* side = p.Opcode == sprmPDxaRight80  ? u"right"
                             : p.Opcode == sprmPDxaLeft80 ? u"left"
                             : p.Opcode == sprmPDyaBefore ? u"top"
                                                          : u"bottom";
      if (inCell) style.SetValue(u"padding-" + UString(side), PaddingPx(p.I16()));
      else style.SetValue(u"margin-" + UString(side), Px(p.I16()));
      break;
    }
    case sprmPDxaLeft180:
    case sprmPDxaLeft1:
      // The old form keeps positive indents only; the new one any non-zero indent.
      if (p.Opcode == sprmPDxaLeft180 ? p.I16() > 0 : p.I16() != 0)
        style.SetValue(u"text-indent", Px(p.I16()));
      else style.Remove(u"text-indent");
      break;
    case sprmPChgTabsPapx: AddTabStops(p, style); break;
    case sprmPShd:
      // Only the first 10 bytes are passed on: the foreground, the background and the pattern.
      SetOrRemove(style, u"background-color",
                  WordShdToCSS(std::span<const uint8_t>(p.Operand).first(
                      std::min<size_t>(10, p.Operand.size()))));
      break;
    default: break;
  }
}

}  // namespace

UString WordParagraphCSS(const TWordPropertyList& list, bool inCell) {
  TCSSStyleSet style;
  if (list.Base != nullptr) {
    // The Base caches one fold per value of inCell, because inCell turns spacing into padding
    // instead of margins. It is built from an empty set once and then copied for each list that
    // shares the Base.
    std::optional<TCSSStyleSet>& shared = list.Base->ParagraphStyle[inCell ? 1 : 0];
    if (!shared) {
      shared.emplace();
      for (const TWordProperty& p : list.Base->Entries())
        AddParagraphDeclaration(p, inCell, *shared);
    }
    style = *shared;
  }
  for (const TWordProperty& p : list.Entries) AddParagraphDeclaration(p, inCell, style);
  return style.AsString();
}

UString WordFrameCSS(const TWordPropertyList& list, const TWordDocument& document) {
  TCSSStyleSet style;
  const TWordProperty* pc = list.Find(sprmPPc);
  // Bits 4–5 of the positioning byte give the vertical relation and bits 6–7 the horizontal one;
  // without sprmPPc both default to 3.
  const int pcVert = pc != nullptr ? (pc->Byte(0) >> 4) & 3 : 3;
  const int pcHorz = pc != nullptr ? (pc->Byte(0) >> 6) & 3 : 3;
  const int32_t left = document.PageMargins[0], right = document.PageMargins[2];
  const TWordSection* section = document.FirstSection();
  // A max-width is set only when the list or its Base has entries: the rounded page width less the
  // left and right margins.
  if (!list.Empty())
    style.SetValue(
        u"max-width",
        IntToStrU(static_cast<int64_t>(RoundHalfEven(document.Width)) - left - right) + u"px");
  if (const TWordProperty* p = list.Find(sprmPDxaAbs)) {
    const int16_t v = p->I16();
    // -8 floats the frame right, and -12 sets no left offset. Any other value removes float and
    // sets left from the value, which in a footer is shifted by the left margin unless the
    // horizontal relation is 2, and elsewhere is reduced by it when the relation is 2.
    if (v == -8) {
      style.SetValue(u"float", u"right");
    } else {
      style.Remove(u"float");
      if (v != -12) {
        if (document.InFooter)
          style.SetValue(u"left", pcHorz == 2 ? Px(v) : IntToStrU(TwipsToPixels(v) + left) + u"px");
        else
          style.SetValue(u"left", pcHorz == 2 ? IntToStrU(TwipsToPixels(v) - left) + u"px" : Px(v));
      }
    }
  }
  if (const TWordProperty* p = list.Find(sprmPDyaAbs)) {
    const int16_t v = p->I16();
    // These special vertical values skip positioning; any other value is placed according to the
    // vertical relation.
    if (v != 0 && v != -4 && v != -8 && v != -12 && v != -16 && v != -20) {
      // Relations 0 and 1 place the frame absolutely. In a footer, top is v plus the bottom margin
      // and footer distance less the page height; elsewhere it is v less the header distance.
      // Relation 2 offsets it relatively, and 3 sets nothing.
      if (pcVert == 0 || pcVert == 1) {
        style.SetValue(u"position", u"absolute");
        const int32_t bottom = document.PageMargins[3];
        const int32_t footer = section != nullptr ? section->FooterDistance : 0;
        const int32_t header = section != nullptr ? section->HeaderDistance : 0;
        const int32_t height = section != nullptr ? section->PageHeight : 0;
        style.SetValue(u"top", document.InFooter
                                   ? IntToStrU(TwipsToPixels(v) + bottom + footer - height) + u"px"
                                   : IntToStrU(TwipsToPixels(v) - header) + u"px");
      } else if (pcVert == 2) {
        style.SetValue(u"position", u"relative");
        style.SetValue(u"top", Px(v));
      }
    }
  }
  // The check reads the width unsigned but writes it signed, and a zero width sets nothing.
  if (const TWordProperty* p = list.Find(sprmPDxaWidth); p != nullptr && p->U16() != 0)
    style.SetValue(u"width", Px(p->I16()));
  return style.AsString();
}

// ---- Characters

namespace {

// Character styles named by sprmCIstd are converted where they are named; a style met again
// further up is skipped, and one conversion takes in at most kMaxStyleVisits styles, so chains and
// styles naming many others stay cheap.
constexpr int kMaxStyleVisits = 64;

bool IsStyleList(const TWordPropertyList& list, const TWordDocument& document) {
  // The test uses addresses: it is true only when the list object lies inside the style array's
  // storage. std::less gives a total order even for unrelated pointers.
  const std::vector<TWordStyleItem>& styles = document.StyleSheet.Styles;
  const std::less<const void*> before;
  return !styles.empty() && !before(&list, styles.data()) &&
         before(&list, styles.data() + styles.size());
}

// One conversion of character properties into a style set: the lists being converted, outermost
// first, and the styles taken in so far.
class TCharacterFold {
 public:
  TCharacterFold(TWordDocument& document, bool topIsStyle)
      : document_(document), topIsStyle_(topIsStyle) {}

  void Fold(const TWordPropertyList& list, TCSSStyleSet& style) {
    // active_ holds every list being folded, outermost first, so TakeStyle can skip a style that
    // would fold into itself.
    active_.push_back(&list);
    // Find also searches Base, so a symbol entry in shared entries changes font handling here too.
    const bool hasSymbol = list.Find(sprmCSymbol) != nullptr;
    if (list.Base != nullptr) FoldShared(*list.Base, hasSymbol, style);
    for (const TWordProperty& p : list.Entries) Add(p, hasSymbol, style);
    active_.pop_back();
  }

 private:
  // The shared entries in front of the list's own. From an empty set at the top of a conversion
  // they give the same every time: folded once, then copied.
  void FoldShared(const TWordSharedProperties& shared, bool hasSymbol, TCSSStyleSet& style) {
    // The cache is used only at the top of a fold with an empty set and no styles taken; anywhere
    // else the shared entries are applied directly.
    if (!style.Empty() || visits_ != 0 || active_.size() != 1) {
      for (const TWordProperty& p : shared.Entries()) Add(p, hasSymbol, style);
      return;
    }
    // There are two caches because hasSymbol changes how sprmCRgFtc0 applies.
    std::optional<TWordCharacterFold>& kept = shared.CharacterStyle[hasSymbol ? 1 : 0];
    if (!kept) {
      TWordCharacterFold fold;
      for (const TWordProperty& p : shared.Entries()) Add(p, hasSymbol, fold.Style);
      // The visit count is stored with the result, so copying the cached set also restores how
      // much of kMaxStyleVisits was used.
      fold.Visits = visits_;
      kept = std::move(fold);
    }
    style = kept->Style;
    visits_ = kept->Visits;
  }

  void TakeStyle(uint16_t istd, TCSSStyleSet& style) {
    if (istd >= document_.StyleSheet.Styles.size()) return;
    TWordStyleItem& item = document_.StyleSheet.Styles[istd];
    const TWordPropertyList& list = item.Properties;
    // Visits are counted only for styles that are not already active, and the cap is checked after
    // the increment, so the 65th new style is the first refused.
    if (std::find(active_.begin(), active_.end(), &list) != active_.end() ||
        ++visits_ > kMaxStyleVisits)
      return;
    // A style taken into an empty set at the top of a conversion whose own list is no style
    // gives the same every time: converted once, then copied.
    const bool keep = style.Empty() && visits_ == 1 && active_.size() == 1 && !topIsStyle_;
    if (keep && item.CharacterFold) {
      style = item.CharacterFold->Style;
      visits_ = item.CharacterFold->Visits;
      return;
    }
    const auto work = static_cast<int64_t>(list.Entries.size());
    // The cost is the style's own entry count, charged against StyleWorkLeft on the document, so
    // the budget is shared across every conversion. A style the budget cannot cover is skipped
    // whole.
    if (work > document_.StyleWorkLeft) return;
    document_.StyleWorkLeft -= work;
    Fold(list, style);
    // The cache is filled only under the same conditions under which it may be read.
    if (keep) item.CharacterFold = TWordCharacterFold{style, visits_};
  }

  void Add(const TWordProperty& p, bool hasSymbol, TCSSStyleSet& style) {
    // Only entries whose Sgc() is 2 are handled; any other group is ignored here.
    if (p.Sgc() != 2) return;
    const bool on = p.Byte(0) == 1 || p.Byte(0) == 0x81;
    switch (p.Opcode) {
      case sprmCFRMarkDel:
        if (on) {
          const UString value = style.GetValue(u"class");
          // The class is appended only once, even when several deletion marks apply.
          if (value.find(u"_deleted") == UString::npos)
            style.SetValue(u"class", value + u" _deleted");
        }
        break;
      case sprmCFFldVanish:
      case sprmCFVanish:
        if (on) style.SetValue(u"visibility", u"hidden");
        break;
      case sprmCFBold:
        if (on) style.SetValue(u"font-weight", u"bold");
        break;
      case sprmCFItalic:
        if (on) style.SetValue(u"font-style", u"italic");
        break;
      case sprmCFStrike:
        if (on) AppendDecoration(style, u"line-through", true);
        else style.Remove(u"text-decoration");
        break;
      case sprmCFShadow:
        if (on) style.SetValue(u"text-shadow", u"2px 2px");
        break;
      case sprmCFSmallCaps:
        if (on) {
          style.SetValue(u"text-transform", u"uppercase");
          style.SetValue(u"font-size", u"smaller");
        }
        break;
      case sprmCFCaps:
        if (on) style.SetValue(u"text-transform", u"uppercase");
        break;
      case sprmCFImprint:
        if (on) style.SetValue(u"text-shadow", u"-1px -1px");
        break;
      case sprmCFEmboss:
        if (on) style.SetValue(u"text-shadow", u"1px 1px");
        break;
      case sprmCFBiDi:
        if (on) style.SetValue(u"direction", u"rtl");
        break;
      case sprmCHighlight:
        if (UString c = WordColorToHTML(p.Byte(0)); !c.empty())
          style.SetValue(u"background-color", c);
        break;
      case sprmCKul:
        // Any non-zero underline kind gives plain underline; 0 clears text-decoration.
        if (p.Byte(0) != 0) AppendDecoration(style, u"underline", false);
        else style.Remove(u"text-decoration");
        break;
      case sprmCIco: SetOrRemove(style, u"color", WordColorToHTML(p.Byte(0))); break;
      case sprmCIss:
        if (p.Byte(0) == 1) style.SetValue(u"vertical-align", u"super");
        if (p.Byte(0) == 2) style.SetValue(u"vertical-align", u"sub");
        break;
      case sprmCFDStrike:
        if (on) AppendDecoration(style, u"line-through", false);
        break;
      case sprmCIstd: TakeStyle(p.U16(), style); break;
      // Half-points are halved with integer division: 24 gives 12pt, and 25 also gives 12pt.
      case sprmCHps: style.SetValue(u"font-size", IntToStrU(p.U16() / 2) + u"pt"); break;
      case sprmCRgFtc0:
        // A sprmCSymbol anywhere in the list or its Base blocks this font. Out-of-range indexes
        // are ignored.
        if (!hasSymbol && p.U16() < document_.Fonts.size())
          style.SetValue(u"font-family", u"'" + document_.Fonts[p.U16()].Name + u"'");
        break;
      case sprmCBrc80: {
        // Unlike the paragraph form, this always sets a solid border from the palette colour and
        // the width in eighths, even for type 0.
        style.SetValue(u"border", u"solid " + WordColorToHTML(p.Byte(2)) + u" " +
                                      FormatFloatU(EighthsOfPoint(p.Byte(0)), 1) + u"pt");
        break;
      }
      case sprmCCv: SetOrRemove(style, u"color", WordColorRefToHTML(p.U32())); break;
      case sprmCCvUl:
        SetOrRemove(style, u"text-decoration-color", WordColorRefToHTML(p.U32()));
        break;
      case sprmCSymbol: {
        // Only the low byte of the first word is used as the font index, and the name is written
        // without quotes.
        const uint16_t font = p.U16() & 0xFF;
        if (font < document_.Fonts.size())
          style.SetValue(u"font-family", document_.Fonts[font].Name);
        break;
      }
      case sprmCShd:
        SetOrRemove(style, u"background-color",
                    WordShdToCSS(std::span<const uint8_t>(p.Operand).first(
                        std::min<size_t>(10, p.Operand.size()))));
        break;
      case sprmCBrc:
        // The RGB comes from bytes 0 to 2 and the width from byte 4 in eighths of a point.
        style.SetValue(u"border",
                       u"solid " +
                           HtColorToCSS(PackRGB(p.Byte(0), p.Byte(1), p.Byte(2)) | 0xFF000000u) +
                           u" " + FormatFloatU(EighthsOfPoint(p.Byte(4)), 1) + u"pt");
        break;
      default: break;
    }
  }

  TWordDocument& document_;
  const bool topIsStyle_;
  std::vector<const TWordPropertyList*> active_;
  int visits_ = 0;
};

}  // namespace

void WordCharacterCSS(const TWordPropertyList& list, TWordDocument& document, TCSSStyleSet& style) {
  // Declarations are added into the caller's style, so anything it already holds can be overridden
  // or extended.
  TCharacterFold(document, IsStyleList(list, document)).Fold(list, style);
}

// ---- Table rows

UString WordTableRowCSS(const TWordPropertyList& list) {
  // Pairs keep the order in which each name was first set; a later set replaces the value in
  // place.
  std::vector<std::pair<UString, UString>> values;
  auto set = [&](UStringView name, UString value) {
    for (auto& [n, v] : values)
      if (n == name) {
        v = std::move(value);
        return;
      }
    values.emplace_back(UString(name), std::move(value));
  };
  list.ForEach([&](const TWordProperty& p) {
    // Only entries whose Sgc() is 2 … only entries whose Sgc() is 5 are handled; all others are
    // skipped.
    if (p.Sgc() != 5) return;
    switch (p.Opcode) {
      case sprmTFCantSplit90:
      case sprmTFKeepFollow:
        if (p.Byte(0) == 1) set(u"page-break-inside", u"avoid");
        break;
      case sprmTFBiDi:
        if (p.Byte(0) == 1) set(u"direction", u"rtl");
        break;
      case sprmTDyaRowHeight:
        // The sign is dropped, so -360 and 360 give the same height.
        if (p.I16() != 0) set(u"height", IntToStrU(std::abs(TwipsToPixels(p.I16()))) + u"px");
        break;
      case sprmTTableBorders80: {
        const std::span<const uint8_t> operand(p.Operand);
        auto brc = [&](size_t index) {
          // Each border is 4 bytes at index*4. A short operand gives an empty span, which reads as
          // zeros, meaning type 0 and no border.
          return index * 4 + 4 <= operand.size() ? operand.subspan(index * 4, 4)
                                                 : std::span<const uint8_t>();
        };
        // Border 4 sets both top and bottom, and border 5 sets both left and right.
        if (UString h = WordBrc80CellToCSS(brc(4)); !h.empty()) {
          set(u"border-top", h);
          set(u"border-bottom", h);
        }
        if (UString v = WordBrc80CellToCSS(brc(5)); !v.empty()) {
          set(u"border-left", v);
          set(u"border-right", v);
        }
        break;
      }
      default: break;
    }
  });
  UString text;
  for (const auto& [name, value] : values)
    if (!value.empty()) text += name + u":" + value + u";";
  return text;
}
