// The line a shown string decodes into: its characters, the codes as read and the TJ
// adjustments, and where a glyph reads as other text than it shows, that text. Codes are split as
// the font's code space says and decoded through a map (with its ligatures), raw, or through the
// characters a symbol font's codes stand for.
#include <algorithm>

#include "docconv/base/OfficeHelpers.h"
#include "drawing/fonts/FontText.h"
#include "pdf/PDFFont.h"
#include "pdf/PDFFontParts.h"

void TPDFLine::Clear() {
  Length = 0;
  Count = 0;
  HasActual = false;
  Actual.clear();
  ActualEnds.clear();
  if (Adjustments.empty()) Adjustments.resize(1);
  Adjustments[0] = 0;
}

void TPDFLine::Reserve(int32_t n) {
  if (n < 0) return;
  const size_t need = size_t(Length) + size_t(n);
  if (Text.size() < need) Text.resize(need);
  if (Codes.size() < size_t(Count) + size_t(n)) Codes.resize(size_t(Count) + size_t(n));
  if (Adjustments.size() < need + 1) Adjustments.resize(need + 1);
}

namespace {

void AppendChar(TPDFLine& line, char16_t c) {
  line.Reserve(1);
  line.Text[size_t(line.Length)] = c;
  ++line.Length;
  line.Adjustments[size_t(line.Length)] = 0;
}

void AppendCode(TPDFLine& line, uint32_t code) {
  if (line.Codes.size() <= size_t(line.Count)) line.Codes.resize(size_t(line.Count) + 16);
  line.Codes[size_t(line.Count)] = uint16_t(code);
  ++line.Count;
}

void AppendValue(TPDFLine& line, uint32_t v) {
  if (v <= 0xFFFF) {
    AppendChar(line, char16_t(v));
  } else if (v <= 0x10FFFF) {
    AppendChar(line, char16_t(0xD800 + ((v - 0x10000) >> 10)));
    AppendChar(line, char16_t(0xDC00 + (v & 0x3FF)));
  } else {
    AppendChar(line, u'\uFFFD');
  }
}

void EnsureLine(TPDFLine& line) {
  if (line.Adjustments.size() < size_t(line.Length) + 1)
    line.Adjustments.resize(size_t(line.Length) + 1);
}

// Gives every character appended since the last call its own part of the line's actual text.
void CatchUpActual(TPDFLine& line) {
  if (!line.HasActual) return;
  for (size_t i = line.ActualEnds.size(); i < size_t(line.Length); ++i) {
    line.Actual.push_back(line.Text[i]);
    line.ActualEnds.push_back(int32_t(line.Actual.size()));
  }
}

// The last `count` characters came from one glyph: they become one part.
void JoinLastParts(TPDFLine& line, size_t count) {
  line.HasActual = true;
  CatchUpActual(line);
  const size_t last = size_t(line.Length) - 1;
  for (size_t i = last + 1 - count; i < last; ++i) line.ActualEnds[i] = line.ActualEnds[last];
}

// Appends what a code decodes to through the map; returns the ligature text appended, if any.
UStringView AppendMapped(TPDFLine& line, const THtCMap& map, uint32_t code, bool useLigatures) {
  PCMAPRec r = map.Find(code);
  if (!r) {
    AppendChar(line, char16_t((code + uint32_t(map.CIDShift)) & 0xFFFF));
  } else if (useLigatures && !r->Ligature.empty()) {
    for (char16_t c : r->Ligature) AppendChar(line, c);
    return r->Ligature;
  } else {
    AppendValue(line, uint32_t(uint64_t(code) - r->CStart + r->CBase));
  }
  return {};
}

// The code that starts at bytes[i], i moved past it: as long as the code space says, else of the
// fixed length (a trailing odd byte of a two-byte font is a code by itself).
uint32_t NextCode(std::span<const uint8_t> bytes, size_t& i, uint32_t codeLength,
                  const TCodeSpace* codeSpace) {
  const uint32_t length =
      codeSpace ? codeSpace->CodeLength(bytes, i)
                : uint32_t(std::min<size_t>(codeLength == 2 ? 2 : 1, bytes.size() - i));
  uint32_t code = 0;
  for (uint32_t k = 0; k < length; ++k) code = (code << 8) | bytes[i + k];
  i += length;
  return code;
}

}  // namespace

namespace pdf_font {

void DecodeCodesWithActual(const THtCMap& shown, const THtCMap& actual,
                           std::span<const uint8_t> bytes, TPDFLine& line, uint32_t codeLength,
                           const TCodeSpace* codeSpace) {
  EnsureLine(line);
  line.Reserve(int32_t(std::min<size_t>(bytes.size() * 2 + 2, INT32_MAX / 2)));
  line.HasActual = true;
  CatchUpActual(line);
  TPDFLine read;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint32_t code = NextCode(bytes, i, codeLength, codeSpace);
    AppendCode(line, code);
    const int32_t first = line.Length;
    AppendMapped(line, shown, code, false);
    read.Length = 0;
    AppendMapped(read, actual, code, true);
    line.Actual.append(read.Text, 0, size_t(read.Length));
    for (int32_t k = first; k < line.Length; ++k)
      line.ActualEnds.push_back(int32_t(line.Actual.size()));
  }
}

void DecodeRaw(std::span<const uint8_t> bytes, TPDFLine& line, uint32_t codeBytes, int32_t shift,
               const TCodeSpace* codeSpace) {
  EnsureLine(line);
  // Without a code space, a trailing odd byte of a two-byte font is dropped.
  const size_t end = !codeSpace && codeBytes == 2 ? bytes.size() & ~size_t(1) : bytes.size();
  line.Reserve(int32_t(std::min<size_t>(end + 1, INT32_MAX / 2)));
  size_t i = 0;
  while (i < end) {
    const uint32_t code = NextCode(bytes.first(end), i, codeBytes, codeSpace);
    AppendCode(line, code);
    AppendChar(line, char16_t((code + uint32_t(shift)) & 0xFFFF));
  }
  CatchUpActual(line);
}

}  // namespace pdf_font

void DecodeCodes(const THtCMap& map, std::span<const uint8_t> bytes, TPDFLine& line,
                 uint32_t codeLength, bool useLigatures, const TCodeSpace* codeSpace) {
  EnsureLine(line);
  line.Reserve(int32_t(std::min<size_t>(bytes.size() * 2 + 2, INT32_MAX / 2)));
  size_t i = 0;
  while (i < bytes.size()) {
    const uint32_t code = NextCode(bytes, i, codeLength, codeSpace);
    AppendCode(line, code);
    const UStringView ligature = AppendMapped(line, map, code, useLigatures);
    if (ligature.size() > 1 && HasRightToLeft(ligature)) JoinLastParts(line, ligature.size());
  }
  CatchUpActual(line);
}

TPDFSymbolFont SymbolFontOf(UStringView baseFont) {
  // A subset's tag (six capitals and '+') is not part of the name.
  if (baseFont.size() > 7 && baseFont[6] == u'+' &&
      std::all_of(baseFont.begin(), baseFont.begin() + 6,
                  [](char16_t c) { return c >= u'A' && c <= u'Z'; }))
    baseFont.remove_prefix(7);
  auto family = [&](UStringView name) {
    return baseFont.starts_with(name) &&
           (baseFont.size() == name.size() || baseFont[name.size()] == u'-' ||
            baseFont[name.size()] == u',');
  };
  if (family(u"Wingdings")) return TPDFSymbolFont::Wingdings;
  if (family(u"Symbol") || family(u"SymbolMT")) return TPDFSymbolFont::Symbol;
  return TPDFSymbolFont::None;
}

void ReadSymbolCharacters(TPDFLine& line, int32_t from, TPDFSymbolFont font) {
  // What a character of the symbol font's private-use range (or, in a Wingdings font, a character
  // that only restates a Wingdings code) stands for: its own character, 0 for nothing, or the
  // character itself when it needs no change.
  auto read = [font](char16_t c) -> char32_t {
    const bool privateUse = c >= 0xF020 && c <= 0xF0FF;
    switch (font) {
      case TPDFSymbolFont::Wingdings:
        if (c < 0x20 || c == 0x7F) return 0;
        if (privateUse || (c > 0x20 && c <= 0xFF)) return WingdingsCharToUnicode(c);
        return c;
      case TPDFSymbolFont::WingdingsCodes: return c < 0x20 || c == 0x7F ? 0 : c;
      case TPDFSymbolFont::Symbol:
        if (!privateUse) return c;
        if (const char16_t u = SymbolCharToUnicode(c); u < 0xF020 || u > 0xF0FF) return u;
        return 0;
      case TPDFSymbolFont::None: break;
    }
    return privateUse ? 0 : c;
  };
  bool changes = false;
  for (int32_t i = from; i < line.Length && !changes; ++i)
    changes = read(line.Text[size_t(i)]) != line.Text[size_t(i)];
  if (!changes) return;
  const UString decoded = line.Text.substr(size_t(from), size_t(line.Length - from));
  line.Length = from;
  for (char16_t c : decoded)
    if (const char32_t u = read(c)) AppendValue(line, u);
}
