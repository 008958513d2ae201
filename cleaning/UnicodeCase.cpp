#include "cleaning/UnicodeCase.h"
#include "platform/UString.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using TMapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// ICU takes 32-bit lengths, so a longer text is mapped in pieces cut between code points. The one
// context-dependent mapping (final sigma in lower-casing) can differ at such a cut; no line or key
// reaches that size in practice.
constexpr size_t kPieceLength = size_t{1} << 26;

void MapPiece(TMapper mapper, UStringView piece, UString& out) {
  const size_t start = out.size();
  // One code unit can map to at most three.
  int32_t capacity = static_cast<int32_t>(piece.size()) + 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(start + static_cast<size_t>(capacity));
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = mapper(reinterpret_cast<UChar*>(out.data() + start), capacity,
                                  reinterpret_cast<const UChar*>(piece.data()),
                                  static_cast<int32_t>(piece.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      capacity = length;
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error("case mapping failed");
    out.resize(start + static_cast<size_t>(length));
    return;
  }
  throw std::runtime_error("case mapping failed");
}

UString MapCase(TMapper mapper, UStringView text) {
  UString out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = std::min(kPieceLength, text.size() - pos);
    const size_t end = pos + length;
    if (end < text.size() && IsHighSurrogate(text[end - 1])) --length;
    MapPiece(mapper, text.substr(pos, length), out);
    pos += length;
  }
  return out;
}

// The root locale maps case without regard to context when upper-casing, so a text whose every
// unit has an upper-case form of one unit is mapped unit by unit. kComplex marks the units that
// map to more than one (as "ß" to "SS") and the surrogates; a text holding one goes to ICU whole.
constexpr char16_t kComplex = 0xFFFF;

// The mapping of one unit alone: its single unit, or kComplex when it maps to more than one or
// ICU fails.
char16_t MapUnit(TMapper mapper, char16_t unit) {
  char16_t mapped[4];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = mapper(reinterpret_cast<UChar*>(mapped), 4,
                                reinterpret_cast<const UChar*>(&unit), 1, "", &status);
  return U_SUCCESS(status) && length == 1 ? mapped[0] : kComplex;
}

// Per unit, its upper-case form (see kComplex). Only the units that Unicode says upper-casing
// changes are mapped one by one: the tables are built at every start, and most units have no case.
const std::vector<char16_t>& UpperUnits() {
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> units(0x10000, kComplex);
    for (char32_t c = 0; c < 0x10000; ++c)
      if (!IsSurrogate(c) && u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_UPPERCASED))
        units[c] = MapUnit(u_strToUpper, static_cast<char16_t>(c));
      else if (!IsSurrogate(c)) units[c] = static_cast<char16_t>(c);
    return units;
  }();
  return table;
}

// Per unit, whether lower-casing changes it. Lower-casing in the root locale maps each character
// alone but for the final sigma, and capital sigma changes in either of its forms; no mapping is
// empty, so a text changes exactly when one of its characters does. Surrogates are left out: a
// text that holds one goes to ICU. Built apart from the upper-case table, as only the capitals
// test needs it.
const std::vector<bool>& LowerChanges() {
  static const std::vector<bool> table = [] {
    std::vector<bool> changes(0x10000, false);
    for (char32_t c = 0; c < 0x10000; ++c)
      if (!IsSurrogate(c) && u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED))
        changes[c] = MapUnit(u_strToLower, static_cast<char16_t>(c)) != c;
    return changes;
  }();
  return table;
}

}  // namespace

void AssignFullUpperCase(UStringView text, UString& out) {
  out.assign(text);
  // ASCII letters need no table.
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
    for (char16_t& c : out)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
    return;
  }
  const std::vector<char16_t>& upper = UpperUnits();
  for (char16_t& c : out) {
    c = upper[c];
    if (c == kComplex) {
      out = MapCase(u_strToUpper, text);
      return;
    }
  }
}

UString FullUpperCase(UStringView text) {
  UString out;
  AssignFullUpperCase(text, out);
  return out;
}

UString FullLowerCase(UStringView text) { return MapCase(u_strToLower, text); }

bool IsInCapitals(UStringView text) {
  // A lower-case ASCII letter always changes under upper-casing: the common case needs no mapping.
  for (char16_t c : text)
    if (c >= u'a' && c <= u'z') return false;
  // Upper-casing maps each character alone and never to nothing, so the text keeps its form
  // exactly when each character does; lower-casing likewise (see LowerChanges).
  const std::vector<char16_t>& upper = UpperUnits();
  const std::vector<bool>& lowerChanges = LowerChanges();
  bool lowerDiffers = false;
  for (char16_t c : text) {
    const char16_t mapped = upper[c];
    if (mapped == kComplex) {
      if (IsSurrogate(c) || c == kComplex)
        return FullUpperCase(text) == text && FullLowerCase(text) != text;
      return false;  // upper-cased to more than one unit
    }
    if (mapped != c) return false;
    lowerDiffers = lowerDiffers || lowerChanges[c];
  }
  return lowerDiffers;
}

const int8_t* UnitCharTypes() {
  static const std::vector<int8_t> types = [] {
    std::vector<int8_t> table(0x10000);
    for (char32_t unit = 0; unit < 0x10000; ++unit) table[unit] = u_charType(unit);
    return table;
  }();
  return types.data();
}

bool IsPunctuation(char16_t c) {
  if (c == 0x00AD) return true;
  switch (UnitCharType(c)) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION: return true;
    default: return false;
  }
}
