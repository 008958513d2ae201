// PDF fonts as the pages use them: embedded programs read once per stream, the document's font
// cache with the maps derived from predefined CMaps, and what a built font answers (widths,
// glyphs, a shown string decoded into a line). Building a font from its dictionary is in
// PDFFontBuilder.cpp, the decoding of codes into a line in PDFLine.cpp.
#include "pdf/PDFFont.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "drawing/fonts/CFFFont.h"
#include "drawing/fonts/OTFFont.h"
#include "pdf/CMapStream.h"
#include "pdf/FontMetrics.h"
#include "pdf/GlyphList.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFFontParts.h"
#include "pdf/PDFObjects.h"
#include "platform/Exceptions.h"
#include "platform/WorkMeter.h"

namespace pdf_font {

// Non-finite input gives 0, and clamping to the int32 range keeps the conversion in range; under
// the default rounding mode nearbyint rounds halves to even, so 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -2147483648.0, 2147483647.0);
  return int32_t(std::nearbyint(v));
}

// Only the bytes 'a' to 'z' change, so the bytes of UTF-8 sequences pass through untouched;
// DerivedMap keys use this so that names differing only in ASCII case share one map.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

// The code of the first record whose values include u.
std::optional<uint32_t> CodeOfValue(const THtCMap& map, uint32_t u) {
  // This is a reverse lookup. A record maps codes CStart..CEnd to values CBase onwards, and
  // records are tried in stored order. For example, the record 0x20..0x7E with base 0x41 gives u =
  // 0x43 the offset 2 and so code 0x22.
  for (const THtCMapRec& r : map.Records()) {
    // An inverted range holds no codes and is skipped.
    if (r.CEnd < r.CStart) continue;
    // Using 64-bit arithmetic means a range that spans nearly all 32-bit codes cannot wrap and
    // falsely match.
    if (u >= r.CBase && uint64_t(u) - r.CBase <= uint64_t(r.CEnd) - r.CStart)
      return uint32_t(uint64_t(u) + r.CStart - r.CBase);
  }
  return std::nullopt;
}

}  // namespace pdf_font

using pdf_font::CodeOfValue;
using pdf_font::DecodeCodesWithActual;
using pdf_font::DecodeRaw;
using pdf_font::RoundHalfEven;
using pdf_font::UpperAscii;

namespace {

// Glyph names of font programs resolved through the shared glyph list.
class TGlyphListResolver : public TGlyphNameResolver {
 public:
  // The name's characters are written to text and its single code is returned, cut to 16 bits.
  char16_t GlyphNameToUnicode(std::string_view name, UString& text) const override {
    int32_t code = 0;
    text.clear();
    ::GlyphNameToUnicode(AdobeGlyphList(), name, code, text);
    return char16_t(code);
  }
  uint16_t GlyphNameCode(std::string_view name) const override {
    return uint16_t(::GlyphNameCode(AdobeGlyphList(), name));
  }
};

const TGlyphListResolver& GlyphResolver() {
  // The resolver is built once and never freed, so every font program that points at it can keep
  // using it for as long as the process runs.
  static const TGlyphListResolver* resolver = [] {
    TUnmeteredWork unmetered;  // shared by every document: charged to none
    return new TGlyphListResolver();
  }();
  return *resolver;
}

}  // namespace

// Each UTF-16 unit goes through UnicodetoGID and then GetWidths. A unit with no mapping counts as
// code 0, whose width is MissingWidth unless code 0 has an entry.
float THtBaseFont::TextWidth(UStringView text) const {
  float width = 0;
  for (char16_t c : text) width += float(GetWidths(int32_t(UnicodetoGID(c))));
  return width;
}

UString THtBaseFont::CSSFamily() const { return u"'" + CSSStringText(FontName) + u"'"; }

TPDFFontStream::TPDFFontStream(TPDFStreamObject& stream, uint8_t programKind)
    : Stream(&stream), ProgramKind(programKind) {
  try {
    const TPDFBytes& bytes = stream.DecodedBytes();
    // The size is recorded before the emptiness check, so an empty program reports 0 bytes and the
    // message in Error.
    ProgramBytes = bytes.size();
    if (bytes.empty()) throw EHtFontException("Font program is empty");
    if (programKind == 0) {
      OTFFont = std::make_unique<TOTFFont>();
      OTFFont->SkipLayoutTables = true;
      OTFFont->GlyphNameResolver = &GlyphResolver();
      OTFFont->LoadFromBytes(bytes);
    } else {
      CFFFont = std::make_unique<TCFFFont>(&GlyphResolver());
      // Kind 1 is read as CFF, and any other nonzero kind as Type 1.
      if (programKind == 1) CFFFont->LoadCFFFont(bytes);
      else CFFFont->LoadType1Font(bytes);
    }
    Loaded = true;
  } catch (const EHtException& e) {
    Error = e.Message();
  } catch (const std::exception& e) {
    Error = Utf8ToUtf16(e.what());
  }
  // A program that raised part way through is dropped, so a non-null program object always means
  // Loaded.
  if (!Loaded) {
    CFFFont.reset();
    OTFFont.reset();
  }
}

TPDFFontStream::~TPDFFontStream() = default;

TPDFFontCache::TPDFFontCache() = default;
TPDFFontCache::~TPDFFontCache() = default;

const THtCMap& TPDFFontCache::StreamCMap(TPDFStreamObject& stream) {
  // A CMap found here was parsed earlier in this document.
  auto it = CMaps.find(&stream);
  if (it != CMaps.end()) {
    // Parsed once, but each font that takes it walks and copies its records again.
    static const THtCMap empty;
    // When the budget refuses the reuse, the shared empty map is returned rather than the parsed
    // one.
    if (Document && !Document->ChargeReuse(it->second->Count() * sizeof(THtCMapRec))) return empty;
    return *it->second;
  }
  std::unique_ptr<THtCMap> map;
  try {
    map = ParseCMapStream(stream);
  } catch (const EHtException&) {
    map.reset();
  }
  // Both a parse that raised and one that returned null are cached as an empty map, so a damaged
  // stream is parsed once and never again.
  if (!map) map = std::make_unique<THtCMap>();
  return *CMaps.emplace(&stream, std::move(map)).first->second;
}

namespace {

// Maps derived from the predefined CMaps, built once per process like the CMaps themselves and
// read-only afterwards: code to CID, and code to Unicode through a character collection.
struct TDerivedMaps {
  std::mutex Lock;
  std::unordered_map<std::string, std::unique_ptr<THtCMap>> Maps;
};

TDerivedMaps& DerivedMaps() {
  static TDerivedMaps maps;
  return maps;
}

template <class Build>
const THtCMap* DerivedMap(const std::string& key, Build build) {
  // Building runs outside the lock, so two threads may build the same key. try_emplace keeps
  // whichever map was stored first and drops the other, so both callers get the same pointer.
  TDerivedMaps& cache = DerivedMaps();
  {
    std::lock_guard lock(cache.Lock);
    auto it = cache.Maps.find(key);
    if (it != cache.Maps.end()) return it->second.get();
  }
  // Shared by every document: charged to none.
  TUnmeteredWork unmetered;
  std::unique_ptr<THtCMap> map = build();
  std::lock_guard lock(cache.Lock);
  return cache.Maps.try_emplace(key, std::move(map)).first->second.get();
}

}  // namespace

const THtCMap* TPDFFontCache::CIDMap(const std::string& name) { return PredefinedCIDCMap(name); }

// This composes the CMap's code-to-CID map with the collection's CID-to-Unicode map. For example,
// the record 0x8141..0x8142 with CID base 633 sends code 0x8142 to CID 634 and then to
// unicode->Decode(634). A missing half gives null.
const THtCMap* TPDFFontCache::CodeToUnicode(const std::string& name, const std::string& ordering) {
  const THtCMap* cids = CIDMap(name);
  const THtCMap* unicode = CIDToUnicodeMap(ordering);
  if (!cids || !unicode) return nullptr;
  return DerivedMap("UNI/" + UpperAscii(name) + "/" + UpperAscii(ordering), [&] {
    auto result = std::make_unique<THtCMap>();
    // Each code of the CMap's ranges, through its CID, to the collection's Unicode value. A
    // damaged range cannot make this walk more than the 65,536 two-byte codes.
    for (const THtCMapRec& r : cids->Records()) {
      // Ranges that start past 0xFFFF are skipped and the rest are cut at 0xFFFF, which bounds the
      // walk.
      if (r.CEnd < r.CStart || r.CStart > 0xFFFF) continue;
      const uint32_t last = std::min<uint32_t>(r.CEnd, 0xFFFF);
      for (uint32_t code = r.CStart; code <= last; ++code) {
        const uint32_t u = unicode->Decode(r.CBase + (code - r.CStart));
        // A value of 0 counts as no mapping, so such codes get no record and decode as unmapped.
        if (u != 0) result->AddRec(code, code, u);
      }
    }
    // The derived map splits strings into codes exactly as the source CMap does.
    result->CodeSpaceBytes = cids->CodeSpaceBytes;
    result->Sort();
    return result;
  });
}

TPDFFontCache& FontCacheOf(TPDFDocument& document) {
  // The cache is made on first use and tied to its document, so StreamCMap can charge later reuse.
  if (!document.FontCache) {
    document.FontCache = std::make_unique<TPDFFontCache>();
    document.FontCache->Document = &document;
  }
  return *document.FontCache;
}

TPDFFont::TPDFFont(TPDFDocument& document, TPDFDictionary& fontDict, uint8_t fontKind)
    : Document(document), FontDict(fontDict), FontKind(fontKind) {
  FontObjectNumber = fontDict.Number;
  // A descriptor of the wrong kind is passed over: the font is built without one.
  if (TPDFObject* d = fontDict.GetItem("FontDescriptor")) FontDescriptor = d->AsDictionary();
  // Out-of-range values, including negative ones, are clamped into 0..0xFFFF.
  FirstChar = int32_t(std::clamp<int64_t>(fontDict.GetInteger("FirstChar", 0), 0, 0xFFFF));
  LastChar = int32_t(std::clamp<int64_t>(fontDict.GetInteger("LastChar", 0), 0, 0xFFFF));
  BaseFont = AsciiToUtf16(fontDict.GetString("BaseFont"));
  FontName = BaseFont.empty() ? AsciiToUtf16(fontDict.GetString("Name")) : BaseFont;
  // Control characters in the name become '_'.
  for (char16_t& c : FontName)
    if (c < 32) c = u'_';
  CodeBytes = 1;
}

TPDFFont::~TPDFFont() = default;

TPDFType0Font::TPDFType0Font(TPDFDocument& document, TPDFDictionary& fontDict)
    : TPDFFont(document, fontDict, pfkType0) {
  if (TPDFArray* descendants = fontDict.GetArray("DescendantFonts")) {
    if (TPDFObject* first = descendants->GetItem(0)) DescendantFont = first->AsDictionary();
  }
  // A glyph map or glyph set whose stream cannot be decoded is left out.
  if (DescendantFont) {
    // The top-level descriptor is replaced by the descendant's, and it becomes null when the
    // descendant has none.
    FontDescriptor = nullptr;
    if (TPDFObject* d = DescendantFont->GetItem("FontDescriptor"))
      FontDescriptor = d->AsDictionary();
    if (TPDFStreamObject* map = DescendantFont->GetStream("CIDToGIDMap")) {
      try {
        // The span points into bytes the document keeps, so it stays valid as long as the document
        // does.
        if (const TPDFBytes* bytes = document.ReusedStreamBytes(*map)) CIDToGIDMap = *bytes;
      } catch (const EHtException&) {
        CIDToGIDMap = {};
      }
    }
  }
  if (FontDescriptor) {
    if (TPDFStreamObject* set = FontDescriptor->GetStream("CIDSet")) {
      try {
        // CIDs are 16-bit: bits past CID 65535 are never asked for.
        if (const TPDFBytes* bytes = document.ReusedStreamBytes(*set))
          GlyphSet.assign(bytes->begin(),
                          bytes->begin() + std::min<size_t>(bytes->size(), 0x10000 / 8));
      } catch (const EHtException&) {
        GlyphSet.clear();
      }
      for (uint8_t b : GlyphSet) CIDSetCount += std::popcount(b);
    }
  }
  // Raw codes of composite fonts are two bytes, shifted into the private-use area from U+E000.
  CodeBytes = 2;
  CodeShift = 0xE000;
}

void TPDFFont::LoadWidths() {
  // On a refused charge the font keeps no widths.
  if (TPDFArray* w = FontDict.GetArray("Widths")) {
    // Fonts may share one array: each use is charged, the table is read once.
    if (!Document.ChargeReuse(w->Count() * sizeof(int32_t))) return;
    // FirstChar is part of the key because it decides how many entries are kept.
    TPDFWidths::TTable& table = FontCacheOf(Document).WidthTables[{w, false, FirstChar}].Table;
    if (!table) {
      // A simple font's codes are single bytes: entries past code 255 are never asked for.
      const size_t count = std::min<size_t>(w->Count(), size_t(std::max(1, 256 - FirstChar)));
      std::vector<int32_t> widths(count);
      for (size_t i = 0; i < count; ++i) widths[i] = RoundHalfEven(w->GetNumberAt(i));
      table = std::make_shared<const TWidthRuns>(std::move(widths));
    }
    Widths = TPDFWidths(table);
    return;
  }
  // Without /Widths the standard-14 metrics apply, and FirstChar and LastChar switch to their
  // range.
  std::vector<int32_t> standard = Standard14Widths(Utf16ToUtf8(BaseFont));
  if (!standard.empty()) {
    FirstChar = kStandard14FirstChar;
    LastChar = kStandard14LastChar;
    Widths = std::move(standard);
  }
}

void TPDFType0Font::LoadWidths() {
  if (!DescendantFont) return;
  const int32_t dw =
      int32_t(std::clamp<int64_t>(DescendantFont->GetInteger("DW", 0), INT32_MIN, INT32_MAX));
  TPDFArray* w = DescendantFont->GetArray("W");
  if (!w) return;
  // Fonts may share one array: each use of it is charged, the table is read once.
  if (!Document.ChargeReuse(w->Count() * sizeof(TWidthsElement))) return;
  // DW is part of the key because ReadCIDWidths receives it, so the same array read with another
  // default width gets its own table.
  TPDFFontCache::TWidthTable& table = FontCacheOf(Document).WidthTables[{w, true, dw}];
  if (!table.Table) {
    const std::vector<TWidthsElement> elements = WidthsElements(*w);
    TCIDWidths widths = ReadCIDWidths(elements, dw);
    table.Table = std::make_shared<const TWidthRuns>(std::move(widths.Widths));
    table.FirstWidthCID = widths.FirstWidthCID;
  }
  Widths = TPDFWidths(table.Table);
  FirstWidthCID = table.FirstWidthCID;
}

void TPDFFont::LoadToUnicode() {
  TPDFStreamObject* stream = FontDict.GetStream("ToUnicode");
  if (!stream) return;
  ToUnicodeMap = &FontCacheOf(Document).StreamCMap(*stream);
  // The map is kept even when ambiguous, but decoding then stays on the encoding path.
  if (ToUnicodeMap->Unambiguous(LastChar)) DecodeMode = pdmToUnicode;
}

int32_t TPDFFont::GetWidths(int32_t gid) const {
  // The index is computed in 64 bits so extreme values cannot overflow. With FirstChar 32, gid 65
  // reads entry 33, and an index out of range gives MissingWidth.
  const int64_t i = int64_t(gid) - FirstChar;
  if (i >= 0 && i < int64_t(Widths.size())) return Widths[size_t(i)];
  return MissingWidth;
}

uint32_t TPDFFont::UnicodetoGID(uint32_t code) const {
  // ToUnicodeMap is searched first, then EncodingMap; 0 means neither has the value.
  const THtCMap* map = ToUnicodeMap ? ToUnicodeMap : EncodingMap;
  if (!map) return 0;
  return CodeOfValue(*map, code).value_or(0);
}

uint16_t TPDFFont::GIDtoUnicode(uint16_t code) const {
  if (!ToUnicodeMap) return 0;
  return uint16_t(ToUnicodeMap->Decode(uint32_t(code) + uint32_t(FirstChar)));
}

uint16_t TPDFFont::GIDtoCID(uint16_t gid) const {
  // Without a CIDSet, glyph ids count on from FirstWidthCID.
  if (GlyphSet.empty()) return uint16_t(FirstWidthCID + gid);
  uint32_t g = gid;
  // When CID 0's bit is clear, glyph 0 still maps to CID 0 and later glyphs count one fewer among
  // the set bits. With bits 5 and 9 set, glyphs 0, 1 and 2 give 0, 5 and 9.
  if ((GlyphSet[0] & 0x80) == 0) {
    if (g == 0) return 0;
    --g;
  }
  uint32_t passed = 0;
  const uint32_t bits = uint32_t(GlyphSet.size() * 8);
  for (uint32_t code = 0; code < bits; ++code) {
    if (GlyphSet[code >> 3] & (0x80 >> (code & 7))) {
      if (passed == g) return uint16_t(code);
      ++passed;
    }
  }
  // A glyph past the last set bit gives the number of bits in the set.
  return uint16_t(bits);
}

void TPDFFont::MarkGlyphUsed(uint32_t code) {
  // Codes above 0xFFFF are ignored, and the set grows only as far as the largest marked code.
  if (code > 0xFFFF) return;
  const size_t byte = code >> 3;
  if (GlyphSet.size() <= byte) GlyphSet.resize(byte + 1);
  GlyphSet[byte] |= uint8_t(0x80 >> (code & 7));
}

bool TPDFFont::HasGlyph(uint32_t code) const {
  const size_t byte = code >> 3;
  // An empty set, or a code past its end, counts as present.
  if (GlyphSet.empty() || GlyphSet.size() <= byte) return true;
  return (GlyphSet[byte] & (0x80 >> (code & 7))) != 0;
}

std::string TPDFFont::GlyphName(uint32_t code) const {
  if (!EncodingMap) return {};
  PCMAPRec r = EncodingMap->Find(code);
  // Only a record that starts exactly at the code gives its name.
  if (!r || r->CStart != code || r->Name.empty()) return {};
  return Utf16ToUtf8(r->Name);
}

float TPDFFont::LineWidth(const TPDFLine& line, float size) const {
  double sum = 0;
  for (int32_t k = 0; k < line.Count; ++k) {
    uint32_t code = line.Codes[size_t(k)];
    // Composite codes from a predefined CMap are widths by CID, so they are mapped before the
    // lookup.
    if (CIDMap) code = CIDMap->Decode(code);
    const int64_t i = int64_t(code) - FirstChar;
    int32_t w = MissingWidth;
    // A width of 0 counts as missing, unlike in GetWidths. Three codes of width 500 at size 12
    // give 1500 × 12 / 1000 = 18.
    if (i >= 0 && i < int64_t(Widths.size()) && Widths[size_t(i)] != 0) w = Widths[size_t(i)];
    sum += w;
  }
  return float(sum * size / 1000.0);
}

void TPDFFont::DecodeString(std::span<const uint8_t> bytes, TPDFLine& line) const {
  // The old length marks where the new characters start, so symbol reading touches only what this
  // call appends.
  const int32_t from = line.Length;
  DecodeStringCodes(bytes, line);
  // Symbol reading is skipped once the line carries actual text.
  if (!line.HasActual) ReadSymbolCharacters(line, from, SymbolFont);
}

void TPDFFont::DecodeStringCodes(std::span<const uint8_t> bytes, TPDFLine& line) const {
  const TCodeSpace* space = CodeSpace.Empty() ? nullptr : &CodeSpace;
  // The order of attempts is the encoding with actual text, then the encoding alone, then a CMap
  // encoding read through ToUnicode with ligatures, then ToUnicode mode. Anything left falls
  // through to raw codes plus CodeShift.
  switch (DecodeMode) {
    case pdmEncoding:
      if (EncodingMap && ActualTextMap) {
        DecodeCodesWithActual(*EncodingMap, *ActualTextMap, bytes, line, CodeBytes, space);
        return;
      }
      if (EncodingMap) {
        DecodeCodes(*EncodingMap, bytes, line, CodeBytes, false, space);
        return;
      }
      if (EncodingKind == 1 && ToUnicodeMap) {
        DecodeCodes(*ToUnicodeMap, bytes, line, CodeBytes, true, space);
        return;
      }
      break;
    case pdmToUnicode:
      if (ToUnicodeMap) {
        DecodeCodes(*ToUnicodeMap, bytes, line, CodeBytes, true, space);
        return;
      }
      break;
    default: break;
  }
  DecodeRaw(bytes, line, CodeBytes, CodeShift, space);
}

TPDFFont* FindFont(TPDFDocument& document, const TPDFDictionary& fontDict) {
  // This never creates the cache, unlike FontCacheOf.
  if (!document.FontCache) return nullptr;
  auto it = document.FontCache->Fonts.find(&fontDict);
  return it == document.FontCache->Fonts.end() ? nullptr : it->second.get();
}
