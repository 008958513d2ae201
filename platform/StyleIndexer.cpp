/*
 * Keeps each class's name and declarations packed together in shared text blocks, and finds them
 * again through two open-addressed hash tables: one over declaration texts, one over names.
 * ClassForStyle looks up the declarations first and copies text only through Add, and only when
 * the text is new. Add stores one or two bytes per character, places the text in the open 64 KiB
 * block or in a block of its own, then grows and fills both tables. Generated "f<n>" names skip
 * any name already used by a class or an alias. WriteCSS walks the classes in registration order.
 */
#include "platform/StyleIndexer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "platform/CSSStyleSet.h"
#include "platform/FastString.h"
#include "platform/Numbers.h"

namespace {

// The run-level properties that ClassForStyleSet moves into a class, in name order so the class
// text reads like TCSSStyleSet::AsString.
constexpr const char16_t* kRunProperties[] = {u"background-color", u"color", u"font-family",
                                              u"font-size", u"line-height"};

// Writes a backslash, the unit's lowercase hex digits without leading zeros, and a closing space
// so that a following hex digit is not read as part of the escape: '<' (0x3C) becomes "\3c ", a
// leading '5' becomes "\35 ".
void AppendHexEscape(TFastString& out, char16_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.Append(u'\\');
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = (c >> shift) & 0xF;
    // The shift == 0 case makes sure at least one digit is written, so U+0000 becomes "\0 ".
    if (digit != 0 || started || shift == 0) {
      out.Append(static_cast<char16_t>(kHex[digit]));
      started = true;
    }
  }
  out.Append(u' ');
}

// A class name as a CSS identifier: letters, digits, "-", "_" and non-ASCII characters stand for
// themselves; other ASCII characters are escaped; a leading digit is escaped by its code.
void AppendSelectorName(TFastString& out, UStringView name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    const bool digit = c >= u'0' && c <= u'9';
    if (letter || c == u'-' || c == u'_' || c >= 0x80 || (digit && i > 0)) {
      out.Append(c);
    } else if (digit || c <= u' ' || c == 0x7F || c == u'<') {
      AppendHexEscape(out, c);
    } else {
      // Any other ASCII punctuation only needs a backslash before it: "a.b" is written "a\.b".
      out.Append(u'\\');
      out.Append(c);
    }
  }
}

// Only '<' is changed; all other characters are written exactly as stored.
void AppendDeclarations(TFastString& out, UStringView text) {
  for (char16_t c : text) {
    if (c == u'<') {
      AppendHexEscape(out, c);
    } else {
      out.Append(c);
    }
  }
}

// Room for the texts of many classes at once; a text longer than a quarter of it gets a block of
// its own.
constexpr size_t kBlockBytes = 64 * 1024;

// FNV-1a over whole 16-bit units. A narrow stored text therefore hashes like the same characters
// held as UTF-16, which lets Insert and Find agree.
uint64_t HashStep(uint64_t hash, char16_t c) { return (hash ^ c) * 0x100000001B3ull; }
constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;

// The high bits folded in: the tables take a slot from the low bits.
uint64_t HashEnd(uint64_t hash) { return hash ^ (hash >> 31); }

uint64_t HashOf(UStringView text) {
  uint64_t hash = kHashStart;
  for (char16_t c : text) hash = HashStep(hash, c);
  return HashEnd(hash);
}

}  // namespace

// `from` and `length` count characters. Wide text is copied two bytes per unit in machine order,
// and narrow bytes are widened one at a time.
void TStyleIndexer::AppendText(const TClass& c, size_t from, size_t length, UString& out) const {
  if (c.Wide) {
    const size_t at = out.size();
    out.resize(at + length);
    std::memcpy(out.data() + at, c.Text + from * 2, length * 2);
  } else {
    for (size_t i = 0; i < length; ++i) out.push_back(char16_t(c.Text[from + i]));
  }
}

bool TStyleIndexer::TextEquals(const TClass& c, size_t from, size_t length,
                               UStringView text) const {
  if (text.size() != length) return false;
  if (c.Wide) return length == 0 || std::memcmp(c.Text + from * 2, text.data(), length * 2) == 0;
  for (size_t i = 0; i < length; ++i)
    if (char16_t(c.Text[from + i]) != text[i]) return false;
  return true;
}

// Must give the same value as HashOf for the same characters, because Insert hashes the stored
// text and Find hashes the query. Wide units are read with memcpy because an odd-length narrow
// text earlier in the block can leave this text at an odd address.
uint64_t TStyleIndexer::TextHash(const TClass& c, bool name) const {
  const size_t from = name ? 0 : c.NameLength;
  const size_t length = name ? c.NameLength : c.DeclarationsLength;
  uint64_t hash = kHashStart;
  for (size_t i = from; i < from + length; ++i) {
    char16_t ch;
    if (c.Wide) std::memcpy(&ch, c.Text + i * 2, 2);
    else ch = c.Text[i];
    hash = HashStep(hash, ch);
  }
  return HashEnd(hash);
}

UString TStyleIndexer::NameOf(const TClass& c) const {
  UString name;
  name.reserve(c.NameLength);
  AppendText(c, 0, c.NameLength, name);
  return name;
}

// Linear probing from the hash's slot, stopping at the first free slot. The loop always ends
// because Add keeps every table at most half full. Before the first Add the table is empty and
// nothing is found.
int64_t TStyleIndexer::Find(const std::vector<uint32_t>& table, bool byName,
                            UStringView text) const {
  if (table.empty()) return -1;
  const size_t mask = table.size() - 1;
  for (size_t slot = size_t(HashOf(text)) & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = table[slot];
    if (entry == 0) return -1;
    const TClass& c = classes_[entry - 1];
    if (byName ? TextEquals(c, 0, c.NameLength, text)
               : TextEquals(c, c.NameLength, c.DeclarationsLength, text))
      return int64_t(entry - 1);
  }
}

// Probes to the first free slot and stores index + 1, so that 0 can mean free. It does not check
// for an equal entry.
void TStyleIndexer::Insert(std::vector<uint32_t>& table, bool byName, uint32_t index) {
  const size_t mask = table.size() - 1;
  size_t slot = size_t(TextHash(classes_[index], byName)) & mask;
  while (table[slot] != 0) slot = (slot + 1) & mask;
  table[slot] = index + 1;
}

// Doubles the table, starting at 64, so its size stays a power of two and `size - 1` works as a
// mask; every entry is then rehashed. The first class grows the table to 64, and the 33rd grows it
// to 128 (66 > 64).
void TStyleIndexer::Grow(std::vector<uint32_t>& table, bool byName) {
  std::vector<uint32_t> old(std::max<size_t>(64, table.size() * 2), 0);
  old.swap(table);
  for (uint32_t entry : old)
    if (entry != 0) Insert(table, byName, entry - 1);
}

void TStyleIndexer::Add(UStringView name, UStringView declarations) {
  // These limits keep index + 1 within uint32_t and the declaration length within its 31-bit
  // field.
  if (classes_.size() >= UINT32_MAX - 1 || name.size() > UINT32_MAX / 4 ||
      declarations.size() > INT32_MAX / 4)
    throw std::length_error("style class too long or too many style classes");
  // A single character above U+00FF makes the whole text, name included, two bytes per character.
  bool wide = false;
  for (UStringView text : {name, declarations})
    for (char16_t ch : text) wide = wide || ch > 0xFF;
  const size_t length = name.size() + declarations.size();
  const size_t bytes = wide ? length * 2 : length;
  uint8_t* at;
  // Texts over 16 KiB get a block of their own.
  if (bytes > kBlockBytes / 4) {
    blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(bytes, 1)));
    at = blocks_.back().get();  // the open block, if any, stays open for the next texts
  } else {
    // A text that does not fit the open block starts a new 64 KiB block. The rest of the old block
    // stays unused: with 100 bytes left, a 200-byte text starts a fresh block.
    if (bytes > blockLeft_) {
      blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes));
      blockFree_ = blocks_.back().get();
      blockLeft_ = kBlockBytes;
    }
    at = blockFree_;
    blockFree_ += bytes;
    blockLeft_ -= bytes;
  }
  uint8_t* out = at;
  // Name and declarations are stored back to back; in narrow form each character keeps only its
  // low byte, which holds all of it.
  for (UStringView text : {name, declarations}) {
    if (wide) {
      if (!text.empty()) std::memcpy(out, text.data(), text.size() * 2);
      out += text.size() * 2;
    } else {
      for (char16_t ch : text) *out++ = uint8_t(ch);
    }
  }
  TClass& c = classes_.emplace_back();
  c.Text = at;
  c.NameLength = uint32_t(name.size());
  c.DeclarationsLength = uint32_t(declarations.size());
  c.Wide = wide;
  const uint32_t index = uint32_t(classes_.size() - 1);
  for (auto* table : {&byDeclarations_, &byName_}) {
    const bool byName = table == &byName_;
    // The table grows before the insert, so it is still at most half full afterwards.
    if (classes_.size() * 2 > table->size()) Grow(*table, byName);
    Insert(*table, byName, index);
  }
}

bool TStyleIndexer::NameTaken(UStringView name) const {
  // A name counts as taken when it names a class or is already an alias.
  return Find(byName_, true, name) >= 0 || aliases_.count(UString(name)) != 0;
}

UString TStyleIndexer::NextGeneratedName() {
  for (;;) {
    // generated_ only moves forward, and a number already taken (such as a caller's own "f3") is
    // skipped.
    UString name = u"f" + IntToStrU(static_cast<int64_t>(generated_++));
    if (!NameTaken(name)) return name;
  }
}

UString TStyleIndexer::ClassForStyle(UStringView declarations, UStringView preferredName) {
  // Looked up before anything is copied: most texts of a long document were seen before.
  const int64_t found = Find(byDeclarations_, false, declarations);
  // Known declarations answer the first class's name. The preferred name becomes an alias only
  // when it is free, so it never shadows a class name or an earlier alias.
  if (found >= 0) {
    UString name = NameOf(classes_[size_t(found)]);
    if (!preferredName.empty() && !NameTaken(preferredName))
      aliases_.emplace(UString(preferredName), name);
    return name;
  }
  // A new class takes the preferred name only when that name is free.
  UString name = (!preferredName.empty() && !NameTaken(preferredName)) ? UString(preferredName)
                                                                       : NextGeneratedName();
  Add(name, declarations);
  return name;
}

UString TStyleIndexer::MappedName(UStringView name) const {
  const UString key(name);
  auto alias = aliases_.find(key);
  // Class names and unknown names both fall through and come back unchanged.
  if (alias != aliases_.end()) return alias->second;
  return key;
}

UString TStyleIndexer::ClassForStyleSet(TCSSStyleSet& style) {
  // One walk over the set, which is kept in name order like kRunProperties: this runs for every
  // run of a document.
  UString& text = setText_;
  text.clear();
  const char16_t* found[std::size(kRunProperties)];
  size_t count = 0;
  size_t next = 0;
  for (const TCSSProperty& p : style.Properties()) {
    // A merge walk that assumes Properties() is in name order. It stops once the last run-level
    // name has been passed.
    while (next < std::size(kRunProperties) &&
           UStringView(kRunProperties[next]) < UStringView(p.Name))
      ++next;
    if (next == std::size(kRunProperties)) break;
    if (UStringView(kRunProperties[next]) != UStringView(p.Name)) continue;
    // Recorded before the blank check, so that a blank run property is also emptied below.
    found[count++] = kRunProperties[next];
    if (IsBlankCSSValue(p.Value)) continue;
    // For example, color "red" and font-size "10pt" give "color:red;font-size:10pt;".
    text += p.Name;
    text += u':';
    text += p.Value;
    text += u';';
  }
  // When every run property is blank or absent, nothing is emptied and "" is answered.
  if (text.empty()) return UString();
  for (size_t i = 0; i < count; ++i) style.SetValue(found[i], u"");
  return ClassForStyle(text);
}

void TStyleIndexer::WriteCSS(TFastString& out) const {
  UString text;
  for (const TClass& c : classes_) {
    text.clear();
    // One reused buffer holds name and declarations together, split at NameLength:
    // ".f0{color:red;}" followed by CR LF.
    AppendText(c, 0, size_t(c.NameLength) + c.DeclarationsLength, text);
    const UStringView all(text);
    out.Append(u'.');
    AppendSelectorName(out, all.substr(0, c.NameLength));
    out.Append(u'{');
    AppendDeclarations(out, all.substr(c.NameLength));
    out.AppendAscii("}\r\n");
  }
}

UString TStyleIndexer::CSS() const {
  TFastString out(1024);
  WriteCSS(out);
  return out.Take();
}
