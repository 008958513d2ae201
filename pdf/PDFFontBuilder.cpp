// A PDF font built from its font dictionary (CreatePDFFont): its program, widths and descriptor,
// the encoding it reads its codes through (a ToUnicode map, an /Encoding with its differences, a
// predefined CMap, the program's own encoding or a standard font's) and the gaps one leaves filled
// from another, so that every code the font shows reads as its text.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "drawing/fonts/CFFFont.h"
#include "drawing/fonts/OTFFont.h"
#include "pdf/CMapStream.h"
#include "pdf/FontMetrics.h"
#include "pdf/GlyphList.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFFont.h"
#include "pdf/PDFFontParts.h"
#include "pdf/PDFObjects.h"
#include "pdf/StandardEncodings.h"
#include "platform/Exceptions.h"
#include "platform/WorkMeter.h"

using pdf_font::CodeOfValue;
using pdf_font::RoundHalfEven;
using pdf_font::UpperAscii;

namespace {

// Codes are Unicode values: the Uni…-UCS2 and Uni…-UTF16 CMaps.
const THtCMap& UnicodeCodesMap() {
  static const THtCMap* map = [] {
    TUnmeteredWork unmetered;  // shared by every document: charged to none
    auto* m = new THtCMap();
    m->AddRec(0, 0xFFFF, 0);
    m->CodeSpaceBytes = 2;
    m->Sort();
    return m;
  }();
  return *map;
}

// The characters of a TrueType program's glyphs, by its cmap (format 4, and format 12 for
// characters outside the basic plane) turned around: each glyph gets the first character that
// shows it. With a glyph map (two bytes per code, as a composite font's /CIDToGIDMap holds), the
// result is indexed by code, else by glyph. Null when the cmap gives no glyph a character.
std::unique_ptr<THtCMap> GlyphUnicodeMap(const TOTFFont& program,
                                         std::span<const uint8_t> glyphMap) {
  if (!program.cmap) return nullptr;
  std::vector<uint32_t> character(0x10000, 0);
  auto give = [&](uint32_t glyph, uint32_t c) {
    if (glyph != 0 && glyph < character.size() && character[glyph] == 0 && c != 0)
      character[glyph] = c;
  };
  // Damaged tables can make segments overlap: the walk stops after as many codes as a plane has.
  uint32_t walked = 0;
  if (const TCMAPFormat4Table* table = program.cmap->Format4) {
    const size_t segments = std::min({table->startCode.size(), table->endCode.size(),
                                      table->idDelta.size(), table->idRangeOffset.size()});
    for (size_t s = 0; s < segments && walked <= 0x10000; ++s) {
      for (uint32_t c = table->startCode[s]; c <= table->endCode[s] && ++walked <= 0x10000; ++c)
        give(table->idRangeOffset[s] != 0 ? table->SegmentGlyph(s, c)
                                          : uint16_t(c + uint16_t(table->idDelta[s])),
             c);
    }
  }
  if (const auto* table = dynamic_cast<const TCMAPFormat12Table*>(program.cmap->Format12)) {
    walked = 0;
    for (const TCMAPGroup& group : table->groups) {
      if (group.endCharCode < group.startCharCode || group.endCharCode > 0x10FFFF) continue;
      for (uint32_t c = group.startCharCode; c <= group.endCharCode && ++walked <= 0x20000; ++c)
        give(group.startGlyphID + (c - group.startCharCode), c);
    }
  }
  auto map = std::make_unique<TPDFCMap>();
  auto add = [&](uint32_t code, uint32_t c) {
    if (c == 0) return;
    std::vector<THtCMapRec>& records = map->EditRecords();
    THtCMapRec* last = records.empty() ? nullptr : &records.back();
    if (last && last->CEnd + 1 == code && last->CBase + (last->CEnd - last->CStart) + 1 == c)
      ++last->CEnd;
    else map->AddRec(code, code, c);
  };
  if (glyphMap.empty()) {
    for (uint32_t glyph = 1; glyph < character.size(); ++glyph) add(glyph, character[glyph]);
  } else {
    for (size_t code = 0; 2 * code + 1 < glyphMap.size() && code <= 0xFFFF; ++code)
      add(uint32_t(code), character[(uint32_t(glyphMap[2 * code]) << 8) | glyphMap[2 * code + 1]]);
  }
  if (map->Records().empty()) return nullptr;
  map->Sort();
  return map;
}

// A copy of a map (all records, its shift and code space) that the font may change.
std::unique_ptr<THtCMap> CopyMap(const THtCMap& source) {
  auto copy = std::make_unique<TPDFCMap>();
  copy->Assign(source, INT64_MAX);
  copy->CIDShift = source.CIDShift;
  copy->CodeSpaceBytes = source.CodeSpaceBytes;
  if (auto* pdf = dynamic_cast<const TPDFCMap*>(&source)) copy->EncodingBase = pdf->EncodingBase;
  copy->Sort();
  return copy;
}

// Two maps are taken as equal when both are absent, or both have the same values in order.
bool SameMaps(const THtCMap* a, const THtCMap* b) {
  if (!a || !b) return a == b;
  const std::vector<THtCMapRec>& x = a->Records();
  const std::vector<THtCMapRec>& y = b->Records();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i].CBase != y[i].CBase) return false;
  return true;
}

// The Adobe character collection a predefined CMap's name belongs to, when the font does not say.
std::string OrderingOfCMapName(std::string_view name) {
  const std::string upper = UpperAscii(name);
  auto has = [&](std::string_view part) { return upper.find(part) != std::string::npos; };
  if (has("GB")) return "GB1";
  if (has("CNS") || has("B5") || has("ETEN") || has("HKSCS") || has("UNICNS")) return "CNS1";
  if (has("KSC") || has("UNIKS") || has("KS")) return "Korea1";
  if (has("JIS") || has("RKSJ") || has("EUC") || has("83PV") || has("90") || has("HANKAKU") ||
      has("HIRAGANA") || has("KATAKANA") || has("ROMAN") || has("WP-SYMBOL") || has("ADD") ||
      has("EXT"))
    return "Japan1";
  return {};
}

// Whether an encoding gives no two glyphs one value. Codes named .notdef have no glyph: however
// many there are, they do not make the encoding ambiguous.
bool UnambiguousGlyphs(const THtCMap& encoding, int64_t lastChar) {
  const auto notdef = [](const THtCMapRec& r) { return r.Name == u".notdef"; };
  const std::vector<THtCMapRec>& records = encoding.Records();
  if (std::none_of(records.begin(), records.end(), notdef)) return encoding.Unambiguous(lastChar);
  THtCMap glyphs;
  std::vector<THtCMapRec>& kept = glyphs.EditRecords();
  for (const THtCMapRec& r : records)
    if (!notdef(r)) kept.push_back(r);
  glyphs.Sort();
  return glyphs.Unambiguous(lastChar);
}

class TFontBuilder {
 public:
  TFontBuilder(TPDFFont& font, TPDFFontCache& cache, bool usePrograms)
      : f(font), cache(cache), usePrograms(usePrograms) {}

  void Build();

 private:
  void LoadProgram();
  void ReadEncoding();
  std::unique_ptr<TPDFCMap> EncodingFromDictionary(TPDFDictionary& dict);
  std::unique_ptr<TPDFCMap> BuiltinEncoding() const;
  bool Consistent(const THtCMap& toUnicode, const THtCMap& encoding) const;
  void NamedEncoding(const std::string& name);
  void TakeCodeSpace(const THtCMap& cmap);
  void MakeUniqueValues();
  void ReadDescriptor();
  void BorrowInstalledMap();
  void CollectionEncoding();
  std::unique_ptr<THtCMap> ProgramGlyphMap() const;
  void ReadNamesBehindEncoding();
  void ReadSymbolFontCodes();
  void FillToUnicodeGaps();
  bool DescendantIsCFF() const;
  THtCMap& OwnToUnicode();
  THtCMap& OwnEncoding();
  int64_t EffectiveLastChar() const { return f.LastChar ? f.LastChar : 0xFFFF; }
  bool ProgramHasGlyphs() const {
    return f.FontProgram && f.FontProgram->CFFFont && f.FontKind == pfkType1;
  }

  TPDFFont& f;
  TPDFFontCache& cache;
  bool usePrograms;
  bool programFailed = false;
};

THtCMap& TFontBuilder::OwnToUnicode() {
  if (!f.OwnToUnicode || f.ToUnicodeMap != f.OwnToUnicode.get()) {
    f.OwnToUnicode = CopyMap(*f.ToUnicodeMap);
    f.ToUnicodeMap = f.OwnToUnicode.get();
  }
  return *f.OwnToUnicode;
}

THtCMap& TFontBuilder::OwnEncoding() {
  if (!f.OwnEncoding || f.EncodingMap != f.OwnEncoding.get()) {
    f.OwnEncoding = CopyMap(*f.EncodingMap);
    f.EncodingMap = f.OwnEncoding.get();
  }
  return *f.OwnEncoding;
}

void TFontBuilder::LoadProgram() {
  if (!f.FontDescriptor || !f.Document.UseEmbeddedFonts) return;
  if (!usePrograms) {
    programFailed = true;
    return;
  }
  TPDFStreamObject* stream = nullptr;
  uint8_t kind = 0;
  if ((stream = f.FontDescriptor->GetStream("FontFile2"))) {
    kind = 0;
  } else if ((stream = f.FontDescriptor->GetStream("FontFile3"))) {
    const std::string subtype = stream->Dictionary ? stream->Dictionary->GetString("Subtype") : "";
    kind = UpperAscii(subtype) == "OPENTYPE" ? 0 : 1;
  } else if ((stream = f.FontDescriptor->GetStream("FontFile"))) {
    kind = 2;
  }
  if (!stream) return;
  TPDFFontStream* program = nullptr;
  auto it = cache.Programs.find(stream);
  if (it != cache.Programs.end()) {
    // Read once, but each font built on it walks its glyphs again.
    program = it->second;
    if (!f.Document.ChargeReuse(program->ProgramBytes)) {
      programFailed = true;
      return;
    }
  } else {
    cache.FontStreams.push_back(std::make_unique<TPDFFontStream>(*stream, kind));
    program = cache.FontStreams.back().get();
    cache.Programs.emplace(stream, program);
  }
  // A program that could not be read counts as absent.
  if (program->Loaded) f.FontProgram = program;
  else programFailed = true;
}

// The encoding a Type 1 or CFF program carries itself: its glyphs' codes and names, or the
// standard encoding it names. Nothing for other programs and for CID-keyed CFF.
std::unique_ptr<TPDFCMap> TFontBuilder::BuiltinEncoding() const {
  if (!f.FontProgram || !f.FontProgram->CFFFont ||
      (f.FontKind != pfkType1 && f.FontKind != pfkOther))
    return nullptr;
  const TCFFFont& program = *f.FontProgram->CFFFont;
  if (program.IsCIDKeyed) return nullptr;
  auto map = std::make_unique<TPDFCMap>();
  std::map<uint32_t, THtCMapRec> records;
  auto add = [&](uint32_t code, const TCFFGlyph& glyph) {
    if (code > 0xFF || glyph.Name.empty() || glyph.Name == ".notdef") return;
    // As in /Differences, a name the glyph list does not know gives the code.
    const uint32_t value = glyph.Unicode ? glyph.Unicode : code;
    records.try_emplace(code,
                        THtCMapRec{code, code, value, AsciiToUtf16(glyph.Name), glyph.Ligature});
  };
  if (program.IsCFF && !program.EncodingCodes.empty()) {
    const size_t n = std::min(program.EncodingCodes.size(), program.Glyphs.size());
    for (size_t i = 1; i < n; ++i) add(program.EncodingCodes[i], program.Glyphs[i]);
  } else if (!program.IsCFF && program.EncodingName.empty()) {
    for (const TCFFGlyph& glyph : program.Glyphs) add(glyph.Code, glyph);
  } else {
    const bool winAnsi = program.EncodingName.find("WinAnsi") != std::string::npos;
    map->Assign(winAnsi ? TPDFEncoding::WinAnsi() : TPDFEncoding::Standard(), 0xFF);
    map->Sort();
    return map;
  }
  std::vector<THtCMapRec>& list = map->EditRecords();
  for (auto& [code, r] : records) list.push_back(std::move(r));
  map->Sort();
  return map;
}

std::unique_ptr<TPDFCMap> TFontBuilder::EncodingFromDictionary(TPDFDictionary& dict) {
  auto map = std::make_unique<TPDFCMap>();
  const int64_t lastChar = EffectiveLastChar();
  uint32_t nextPrivate = f.LastChar + 1 >= 256 ? uint32_t(f.LastChar + 1) : 256;

  const std::string base = dict.GetString("BaseEncoding");
  const THtCMap* baseMap = nullptr;
  if (base == "WinAnsiEncoding") {
    baseMap = &TPDFEncoding::WinAnsi();
    map->EncodingBase = 2;
  } else if (base == "MacRomanEncoding") {
    baseMap = &TPDFEncoding::MacRoman();
    map->EncodingBase = 3;
  }
  std::unique_ptr<TPDFCMap> builtin;
  if (!baseMap && (builtin = BuiltinEncoding())) baseMap = builtin.get();
  if (baseMap) {
    if (ProgramHasGlyphs() && !builtin) {
      const TCFFFont& program = *f.FontProgram->CFFFont;
      std::vector<THtCMapRec>& list = map->EditRecords();
      for (const THtCMapRec& r : baseMap->Records())
        if (int64_t(r.CStart) <= lastChar && program.GlyphIndexOfName(Utf16ToUtf8(r.Name)) >= 0)
          list.push_back(r);
    } else {
      map->Assign(*baseMap, lastChar);
    }
  }
  map->Sort();

  TPDFArray* differences = dict.GetArray("Differences");
  if (!differences) return map;

  // The records by code (the base encodings hold one code per record), so that a long
  // /Differences array costs a logarithmic step per name.
  std::map<uint32_t, THtCMapRec> records;
  for (const THtCMapRec& r : map->Records())
    if (r.CEnd >= r.CStart)
      for (uint32_t c = r.CStart; c <= r.CEnd && c <= 0xFFFF; ++c)
        records[c] = THtCMapRec{c, c, r.CBase + (c - r.CStart), c == r.CStart ? r.Name : UString(),
                                c == r.CStart ? r.Ligature : UString()};

  struct TReverse {
    uint32_t Code;
    UString Name;
  };
  std::unordered_map<uint32_t, TReverse> reverse;
  for (const auto& [c, r] : records)
    if (int64_t(c) <= lastChar) reverse.try_emplace(r.CBase, TReverse{c, r.Name});

  const bool nonType1WithProgram = f.FontKind != pfkType1 && f.FontProgram;
  const TAdobeGlyphList& glyphs = AdobeGlyphList();
  int64_t code = -1;
  for (size_t i = 0; i < differences->Count(); ++i) {
    ++code;
    TPDFObject* item = differences->GetItem(i);
    if (!item) continue;
    if (item->IsNumber()) {
      const double n = item->GetNumber();
      code = std::isfinite(n) ? int64_t(std::clamp(n, -1.0, 1e9)) - 1 : -2;
      continue;
    }
    // Anything but a name is passed over; codes outside two bytes take no record.
    if (item->Kind != TPDFObjectKind::Name || code < 0 || code > 0xFFFF) continue;
    const std::string name = item->GetText();
    int32_t value = 0;
    UString ligature;
    GlyphNameToUnicode(glyphs, name, value, ligature);
    uint32_t u = uint32_t(std::max(value, 0));
    if (u == 0 && name != ".notdef") u = uint32_t(code);
    const UString wideName = AsciiToUtf16(name);
    auto r = records.find(uint32_t(code));
    auto q = reverse.find(u);
    if (q != reverse.end() && (r == records.end() || q->second.Code != uint32_t(code)) &&
        (q->second.Name != wideName || nonType1WithProgram)) {
      u = nextPrivate++;
    }
    records[uint32_t(code)] = THtCMapRec{uint32_t(code), uint32_t(code), u, wideName, ligature};
    reverse[u] = TReverse{uint32_t(code), wideName};
  }
  std::vector<THtCMapRec>& list = map->EditRecords();
  list.clear();
  list.reserve(records.size());
  for (auto& [c, r] : records) list.push_back(std::move(r));
  map->Sort();
  return map;
}

bool TFontBuilder::Consistent(const THtCMap& toUnicode, const THtCMap& encoding) const {
  const int64_t lastChar = EffectiveLastChar();
  for (const THtCMapRec& r : encoding.Records())
    if (int64_t(r.CStart) <= lastChar && !toUnicode.Find(r.CStart)) return false;
  std::unordered_map<uint32_t, uint32_t> given;
  size_t work = 0;
  const std::vector<THtCMapRec>& records = toUnicode.Records();
  for (size_t k = records.size(); k-- > 0;) {
    const THtCMapRec& r = records[k];
    if (!r.Ligature.empty() || int64_t(r.CEnd) > lastChar || r.CEnd < r.CStart) continue;
    for (uint32_t code = r.CEnd + 1; code-- > r.CStart;) {
      if (++work > (1u << 20)) return true;
      const uint64_t v = uint64_t(r.CBase) + (code - r.CStart);
      if (v >= 0x100000) continue;
      auto it = given.find(uint32_t(v));
      if (it != given.end() && it->second != code && v != 32 && v != 126 && v != 8226) {
        PCMAPRec a = encoding.Find(code);
        PCMAPRec b = encoding.Find(it->second);
        if (a && b && (encoding.Decode(code) != encoding.Decode(it->second) || a->Name != b->Name))
          return false;
      }
      given[uint32_t(v)] = code;
    }
  }
  return true;
}

// A composite font splits its strings into codes as its CMap's code space says, where that mixes
// codes of different lengths (one-byte ASCII among two-byte codes). A code space of one length
// splits as the fixed code length does.
void TFontBuilder::TakeCodeSpace(const THtCMap& cmap) {
  const std::vector<TCodeSpaceRange>& ranges = cmap.CodeSpace.Ranges;
  const bool mixed = std::any_of(ranges.begin(), ranges.end(), [&](const TCodeSpaceRange& r) {
    return r.Length != ranges.front().Length;
  });
  if (mixed) f.CodeSpace = cmap.CodeSpace;
  else f.CodeSpace = TCodeSpace();
}

void TFontBuilder::NamedEncoding(const std::string& name) {
  const THtCMap* standard = nullptr;
  uint8_t kind = 0;
  if (name == "Identity-H" || name == "H" || name == "Identity-V") {
    f.EncodingKind = 1;
    f.VerticalWriting = name == "Identity-V";
    return;
  }
  if (name == "WinAnsiEncoding") {
    standard = &TPDFEncoding::WinAnsi();
    kind = 2;
  } else if (name == "MacRomanEncoding") {
    standard = &TPDFEncoding::MacRoman();
    kind = 3;
  } else if (name.starts_with("Symbol")) {
    standard = &TPDFEncoding::Symbol();
    kind = 3;
  } else if (name == "StandardEncoding" || name == "MacExpertEncoding") {
    // The standard encoding (also for the expert set, whose glyphs have no table here).
    standard = &TPDFEncoding::Standard();
    kind = 2;
  }
  if (standard) {
    f.EncodingKind = kind;
    f.EncodingMap = standard;
    if (f.DecodeMode != pdmToUnicode) f.DecodeMode = pdmEncoding;
    f.CodeShift = 0;
    if (f.ToUnicodeMap && kind == 3 && name != "MacRomanEncoding")
      OwnToUnicode().CodeSpaceBytes = 1;
    return;
  }
  const THtCMap* cmap = nullptr;
  const THtCMap* cids = nullptr;
  const std::string upper = UpperAscii(name);
  const bool unicodeCodes = upper.starts_with("UNI") && (upper.find("-UCS2") != std::string::npos ||
                                                         upper.find("-UTF16") != std::string::npos);
  if (unicodeCodes) {
    cids = cache.CIDMap(name);
    if (cids) cmap = &UnicodeCodesMap();
  } else if (upper.starts_with("GB")) {
    cmap = LoadPredefinedCMap(name);
    if (cmap) cids = cache.CIDMap(name);
  } else {
    cids = cache.CIDMap(name);
    if (cids) {
      std::string ordering;
      if (auto* t0 = dynamic_cast<TPDFType0Font*>(&f); t0 && t0->DescendantFont)
        if (TPDFDictionary* info = t0->DescendantFont->GetDictionary("CIDSystemInfo"))
          ordering = info->GetString("Ordering");
      if (!CIDToUnicodeMap(ordering)) ordering = OrderingOfCMapName(name);
      cmap = cache.CodeToUnicode(name, ordering);
      // A collection without a Unicode table: the CIDs are all there is.
      if (!cmap) cmap = LoadPredefinedCMap(name);
    }
  }
  if (!cmap) return;  // an unknown name reads as no /Encoding
  f.EncodingKind = 1;
  f.EncodingMap = cmap;
  f.CIDMap = cids;
  f.VerticalWriting = upper.size() >= 2 && upper.substr(upper.size() - 2) == "-V";
  f.CodeBytes = uint32_t(std::clamp(cmap->CodeSpaceBytes, 1, 2));
  // Codes that are UTF-16 units read two bytes at a time: a surrogate pair gives its two units.
  if (unicodeCodes) f.CodeSpace = TCodeSpace();
  else TakeCodeSpace(cids && !cids->CodeSpace.Empty() ? *cids : *cmap);
  if (f.DecodeMode != pdmToUnicode) f.DecodeMode = pdmEncoding;
  f.CodeShift = 0;
}

// The encoding a standard font has of its own, for a font of that name without a program and
// without /Encoding: Symbol's and ZapfDingbats' maps, StandardEncoding for the text fonts.
const THtCMap* StandardFontEncoding(const UString& baseFont, uint8_t& kind) {
  static const char16_t* const kTextFonts[] = {
      u"Courier",     u"Courier-Bold",   u"Courier-Oblique",   u"Courier-BoldOblique",
      u"Helvetica",   u"Helvetica-Bold", u"Helvetica-Oblique", u"Helvetica-BoldOblique",
      u"Times-Roman", u"Times-Bold",     u"Times-Italic",      u"Times-BoldItalic"};
  if (baseFont == u"Symbol") {
    kind = 3;
    return &TPDFEncoding::Symbol();
  }
  if (baseFont == u"ZapfDingbats") {
    kind = 0;
    return &ZapfDingbatsMap();
  }
  for (const char16_t* name : kTextFonts) {
    if (baseFont == name) {
      kind = 2;
      return &TPDFEncoding::Standard();
    }
  }
  return nullptr;
}

void TFontBuilder::ReadEncoding() {
  TPDFObject* encoding = f.FontDict.GetItem("Encoding");
  if (!encoding) {
    // An embedded Type 1 or CFF program without /Encoding encodes by its own encoding.
    if (std::unique_ptr<TPDFCMap> builtin = BuiltinEncoding()) {
      for (THtCMapRec& r : builtin->EditRecords())
        if (r.CBase <= 31) r.CBase += 0xE000;
      f.OwnEncoding = std::move(builtin);
      f.EncodingMap = f.OwnEncoding.get();
      if (f.DecodeMode != pdmToUnicode) f.DecodeMode = pdmEncoding;
      f.CodeShift = 0;
      return;
    }
    // So does a standard font the reader has no program for.
    uint8_t kind = 0;
    const THtCMap* standard = nullptr;
    if (!f.FontProgram && (f.FontKind == pfkType1 || f.FontKind == pfkOther))
      standard = StandardFontEncoding(f.BaseFont, kind);
    if (standard) {
      f.EncodingKind = kind;
      f.EncodingMap = standard;
      if (f.DecodeMode != pdmToUnicode) f.DecodeMode = pdmEncoding;
      f.CodeShift = 0;
    }
    return;
  }
  if (TPDFDictionary* dict = encoding->AsDictionary()) {
    std::unique_ptr<TPDFCMap> map = EncodingFromDictionary(*dict);
    f.EncodingKind = map->EncodingBase;
    f.OwnEncoding = std::move(map);
    f.EncodingMap = f.OwnEncoding.get();
    THtCMap& enc = *f.OwnEncoding;
    // A Type 3 font's glyph names are often its own numbering; an unambiguous ToUnicode map
    // tells its text better.
    if (f.FontKind == pfkType3 && f.DecodeMode == pdmToUnicode) return;
    if (UnambiguousGlyphs(enc, f.LastChar) || f.FontKind == pfkType1) {
      f.DecodeMode = pdmEncoding;
      if (f.ToUnicodeMap && f.ToUnicodeMap->CIDCount() >= enc.CIDCount() &&
          Consistent(*f.ToUnicodeMap, enc)) {
        f.DecodeMode = pdmToUnicode;
        bool empty = false;
        for (const THtCMapRec& r : f.ToUnicodeMap->Records()) empty = empty || r.CBase == 0;
        if (empty) {
          THtCMap& tu = OwnToUnicode();
          for (THtCMapRec& r : tu.EditRecords())
            if (r.CBase == 0) r.CBase = enc.Decode(r.CStart);
        }
      } else if (enc.BaseMin() < 32) {
        // Values that would be control characters go to the private-use area.
        for (THtCMapRec& r : enc.EditRecords())
          if (r.CBase <= 31) r.CBase += 0xE000;
      }
      f.CodeShift = 0;
    }
    return;
  }
  if (TPDFStreamObject* stream = encoding->AsStream()) {
    // An embedded CMap gives CIDs: they index the widths, and the text comes from the ToUnicode
    // map by the CMap's codes where there is one.
    f.EncodingMap = &cache.StreamCMap(*stream);
    f.EncodingKind = 1;
    if (f.FontKind == pfkType0 && f.EncodingMap->Count() > 0) f.CIDMap = f.EncodingMap;
    if (f.DecodeMode != pdmToUnicode) f.DecodeMode = pdmEncoding;
    f.CodeBytes = uint32_t(std::clamp(f.EncodingMap->CodeSpaceBytes, 1, 2));
    TakeCodeSpace(*f.EncodingMap);
    f.CodeShift = 0;
    if (f.EncodingMap->Count() == 0) f.EncodingMap = nullptr;
    return;
  }
  NamedEncoding(encoding->GetText());
}

void TFontBuilder::MakeUniqueValues() {
  auto map = CopyMap(*f.ToUnicodeMap);
  map->CIDShift = f.CodeShift;
  std::unordered_map<uint32_t, bool> seen;
  std::vector<THtCMapRec>& records = map->EditRecords();
  for (size_t i = 0; i < records.size(); ++i) {
    THtCMapRec& r = records[i];
    if (!r.Ligature.empty()) continue;
    if (seen.count(r.CBase)) {
      const uint64_t byIndex = uint64_t(i) + uint32_t(f.CodeShift);
      if (f.FontKind == pfkType1) {
        r.CBase = uint32_t(byIndex);
      } else {
        const uint64_t byCode = uint64_t(uint32_t(f.CodeShift)) + r.CStart;
        r.CBase = uint32_t(byCode < 0xFFF0 ? byCode : byIndex);
      }
    } else {
      seen[r.CBase] = true;
    }
  }
  f.OwnEncoding = std::move(map);
  f.EncodingMap = f.OwnEncoding.get();
  f.ActualTextMap = f.ToUnicodeMap;
}

void TFontBuilder::ReadDescriptor() {
  TPDFDictionary& d = *f.FontDescriptor;
  f.Flags = uint32_t(d.GetInteger("Flags", 0));
  if (TPDFArray* box = d.GetArray("FontBBox"))
    for (size_t i = 0; i < 4; ++i) f.FontBBox[i] = float(box->GetNumberAt(i));
  if (f.FontName.empty()) f.FontName = AsciiToUtf16(d.GetString("FontName"));
  if (f.FontName.empty()) f.FontName = AsciiToUtf16(d.GetString("FontFamily"));
  const TAscentDescent ad = NormalizeAscentDescent(RoundHalfEven(d.GetFloat("Ascent", 0)),
                                                   RoundHalfEven(d.GetFloat("Descent", 0)));
  f.Ascent = ad.Ascent;
  f.Descent = ad.Descent;
  f.ItalicAngle = RoundHalfEven(d.GetFloat("ItalicAngle", 0));
  if (f.ItalicAngle < 0) f.Style |= hfsItalic;
  f.UnderlinePosition = RoundHalfEven(d.GetFloat("UnderlinePosition", 0));
  f.UnderlineThickness = RoundHalfEven(d.GetFloat("UnderlineThickness", 50));
  f.MissingWidth =
      int32_t(std::clamp<int64_t>(d.GetInteger("MissingWidth", 600), INT32_MIN, INT32_MAX));
  if (d.GetInteger("FontWeight", 0) > 400) f.Style |= hfsBold;
}

namespace {

// The map of glyphs to characters of the installed font of `family`; null when none is installed
// or it cannot be read.
std::unique_ptr<THtCMap> InstalledFontMap(TInstalledFontLookup lookup, UStringView family) {
  std::optional<std::vector<uint8_t>> bytes = lookup(family);
  if (!bytes) return nullptr;
  try {
    TOTFFont program;
    program.SkipLayoutTables = true;
    program.LoadFromBytes(*bytes);
    return GlyphUnicodeMap(program, {});
  } catch (const EHtException&) {
    // An installed font that cannot be read lends nothing.
    return nullptr;
  }
}

}  // namespace

void TFontBuilder::BorrowInstalledMap() {
  const TInstalledFontLookup lookup = f.Document.Options.InstalledFont;
  if (f.FontName.empty() || !lookup) return;
  // A family is looked up (its program read and its map made) once, however many of the
  // document's fonts name it and however they spell it: the look-up compares ASCII letters
  // without regard to case, so names that differ only so find the same font.
  const auto [borrowed, first] = cache.BorrowedMaps.try_emplace(AsciiLowerCase(f.FontName));
  if (first) borrowed->second = InstalledFontMap(lookup, f.FontName);
  if (borrowed->second) f.ToUnicodeMap = borrowed->second.get();
}

// The characters of a composite TrueType font's embedded program: its CIDs through the glyph map
// (the identity without one) to glyphs, and glyphs through the program's cmap, inverted.
std::unique_ptr<THtCMap> TFontBuilder::ProgramGlyphMap() const {
  auto* t0 = dynamic_cast<TPDFType0Font*>(&f);
  if (!t0 || !t0->DescendantFont || t0->DescendantFont->GetString("Subtype") != "CIDFontType2" ||
      !f.FontProgram || !f.FontProgram->OTFFont)
    return nullptr;
  return GlyphUnicodeMap(*f.FontProgram->OTFFont, t0->CIDToGIDMap);
}

// The encoding of a simple font with each code read as its glyph name reads where that differs
// from the value the encoding gives it (a second code for one glyph moved out of the way, a name
// of a character outside the basic plane given by its first half); null where none differs.
std::unique_ptr<THtCMap> NamesBehindEncoding(const THtCMap& encoding) {
  auto names = CopyMap(encoding);
  const TAdobeGlyphList& glyphs = AdobeGlyphList();
  bool differs = false;
  for (THtCMapRec& r : names->EditRecords()) {
    if (r.Name.empty() || r.CEnd != r.CStart) continue;
    int32_t value = 0;
    UString text;
    GlyphNameToUnicode(glyphs, Utf16ToUtf8(r.Name), value, text);
    if (value <= 0 || (uint32_t(value) == r.CBase && text == r.Ligature)) continue;
    r.CBase = uint32_t(value);
    r.Ligature = std::move(text);
    differs = true;
  }
  return differs ? std::move(names) : nullptr;
}

// A Wingdings font's codes are Wingdings codes unless a ToUnicode map tells otherwise: they read
// through its map (codes it has no character for read as nothing, see DecodeString).
void TFontBuilder::ReadSymbolFontCodes() {
  f.SymbolFont = SymbolFontOf(f.BaseFont);
  if (f.SymbolFont != TPDFSymbolFont::Wingdings || f.DecodeMode == pdmToUnicode ||
      f.FontKind == pfkType0 || f.FontKind == pfkType3)
    return;
  f.SymbolFont = TPDFSymbolFont::WingdingsCodes;
  f.EncodingMap = &WingdingsMap();
  f.OwnActualText.reset();
  f.ActualTextMap = nullptr;
  f.DecodeMode = pdmEncoding;
  f.CodeShift = 0;
}

// Codes shown through the font's own encoding read as their glyph names say.
void TFontBuilder::ReadNamesBehindEncoding() {
  if (f.DecodeMode != pdmEncoding || !f.OwnEncoding || f.EncodingMap != f.OwnEncoding.get() ||
      f.ActualTextMap)
    return;
  f.OwnActualText = NamesBehindEncoding(*f.EncodingMap);
  f.ActualTextMap = f.OwnActualText.get();
}

// Codes of a simple font that the ToUnicode map leaves out read through the glyph names of its
// encoding, or the encoding itself; only codes neither gives fall back to the raw code. (A
// composite font's map leaves out the glyphs that read as nothing, such as the parts of a word
// whose last glyph carries its text: those stay as they are.)
void TFontBuilder::FillToUnicodeGaps() {
  if (f.DecodeMode != pdmToUnicode || !f.ToUnicodeMap || f.EncodingKind == 1 || !f.EncodingMap)
    return;
  const std::unique_ptr<THtCMap> names = NamesBehindEncoding(*f.EncodingMap);
  const THtCMap* source = names ? names.get() : f.EncodingMap;
  std::vector<THtCMapRec> missing;
  uint64_t work = 0;
  for (const THtCMapRec& r : source->Records()) {
    if (r.CEnd < r.CStart) continue;
    for (uint64_t code = r.CStart; code <= r.CEnd && code <= 0xFFFF && ++work <= (1u << 17);
         ++code) {
      if (f.ToUnicodeMap->Find(uint32_t(code))) continue;
      const uint64_t value = uint64_t(r.CBase) + (code - r.CStart);
      if (value == 0 || value > 0x10FFFF) continue;
      missing.push_back(THtCMapRec{uint32_t(code),
                                   uint32_t(code),
                                   uint32_t(value),
                                   {},
                                   code == r.CStart ? r.Ligature : UString()});
    }
  }
  if (missing.empty()) return;
  THtCMap& toUnicode = OwnToUnicode();
  std::vector<THtCMapRec>& records = toUnicode.EditRecords();
  for (THtCMapRec& r : missing) records.push_back(std::move(r));
  toUnicode.Sort();
}

// A composite font over the Identity encoding has CIDs for codes; when it names an Adobe
// character collection and has no ToUnicode map, the collection's table gives their text.
void TFontBuilder::CollectionEncoding() {
  auto* t0 = dynamic_cast<TPDFType0Font*>(&f);
  if (!t0 || !t0->DescendantFont || f.EncodingKind != 1 || f.EncodingMap || f.ToUnicodeMap) return;
  TPDFDictionary* info = t0->DescendantFont->GetDictionary("CIDSystemInfo");
  if (!info || info->GetString("Registry") != "Adobe") return;
  const THtCMap* map = CIDToUnicodeMap(info->GetString("Ordering"));
  if (!map) return;
  f.EncodingMap = map;
  f.DecodeMode = pdmEncoding;
  f.CodeShift = 0;
}

// The descendant of a composite font keeps its glyphs in a CFF program, indexed by CID.
bool TFontBuilder::DescendantIsCFF() const {
  auto* t0 = dynamic_cast<TPDFType0Font*>(&f);
  return t0 && t0->DescendantFont && t0->DescendantFont->GetString("Subtype") == "CIDFontType0";
}

void TFontBuilder::Build() {
  LoadProgram();
  f.LoadWidths();
  f.LoadToUnicode();
  ReadEncoding();
  CollectionEncoding();
  // A composite TrueType font without any map reads its characters from its own program.
  if (!f.ToUnicodeMap && !f.EncodingMap && f.EncodingKind == 1) {
    if (std::unique_ptr<THtCMap> program = ProgramGlyphMap()) {
      f.OwnToUnicode = std::move(program);
      f.ToUnicodeMap = f.OwnToUnicode.get();
    }
  }
  if (f.ToUnicodeMap && (f.EncodingKind == 2 || f.EncodingKind == 3) &&
      f.ToUnicodeMap->CodeSpaceBytes != 1)
    OwnToUnicode().CodeSpaceBytes = 1;

  if (f.DecodeMode == pdmRaw) {
    const int64_t range = int64_t(f.LastChar) - f.FirstChar;
    if (f.LastChar > 0 && range <= 95) {
      // A small range is moved so that its first code becomes '!', unless it already lies among
      // the printable single-byte codes.
      f.CodeShift = f.FirstChar >= 32 && f.LastChar <= 255 ? 0 : 33 - f.FirstChar;
    } else if (f.LastChar < 1 || range > 1073) {
      f.CodeShift = 0xE000;
    } else {
      f.CodeShift = 255 - f.FirstChar;
    }
  }
  if (f.ToUnicodeMap) {
    if (f.Document.TextOnly) f.DecodeMode = pdmToUnicode;
    if (f.ToUnicodeMap->CIDShift != f.CodeShift) OwnToUnicode().CIDShift = f.CodeShift;
  }
  if (f.EncodingMap && f.EncodingMap->CIDShift != f.CodeShift) OwnEncoding().CIDShift = f.CodeShift;
  if (f.DecodeMode == pdmRaw && f.ToUnicodeMap && !f.EncodingMap) {
    MakeUniqueValues();
    f.DecodeMode = pdmEncoding;
  }

  if (f.FontDescriptor) ReadDescriptor();
  bool bold = f.Bold(), italic = f.Italic();
  f.FontName = NormalizeFontName(f.FontName, f.HasProgram(), f.FontObjectNumber, bold, italic);
  f.Style = (f.Style & ~uint32_t(hfsBold | hfsItalic)) | (bold ? uint32_t(hfsBold) : 0u) |
            (italic ? uint32_t(hfsItalic) : 0u);

  // A Type 3 font draws its own glyphs: its maps are kept as a font with a program keeps them.
  // So are the ToUnicode maps of fonts whose program could not be read: their codes are the
  // program's, not a standard encoding's.
  // A font without one decodes through its encoding, unless its ToUnicode map was found
  // consistent above: that map tells the text for every kind of font.
  const bool decodesAsEmbedded =
      f.HasProgram() || f.FontKind == pfkType3 || (programFailed && f.ToUnicodeMap);
  const bool toUnicodeWins = f.DecodeMode == pdmToUnicode && f.ToUnicodeMap;
  if (!decodesAsEmbedded && !toUnicodeWins && (!f.Document.TextOnly || !f.ToUnicodeMap)) {
    f.DecodeMode = pdmEncoding;
    f.CodeShift = 0;
  }
  ReadSymbolFontCodes();
  ReadNamesBehindEncoding();
  FillToUnicodeGaps();

  if (auto code = f.ToUnicodeMap || f.EncodingMap
                      ? CodeOfValue(f.ToUnicodeMap ? *f.ToUnicodeMap : *f.EncodingMap, 32)
                      : std::nullopt) {
    const int64_t i = int64_t(*code) - f.FirstChar;
    if (i >= 0 && i < int64_t(f.Widths.size())) f.SpaceWidth = uint32_t(f.Widths[size_t(i)]);
  }
  if (f.DecodeMode == pdmRaw) f.SpaceCode = 0xFFFF;
  else if (f.DecodeMode == pdmEncoding && (!f.EncodingMap || f.EncodingMap->Decode(32) == 32))
    f.SpaceCode = 32;
  else if (f.DecodeMode == pdmToUnicode && f.ToUnicodeMap && f.ToUnicodeMap->Decode(32) == 32)
    f.SpaceCode = 32;

  f.FontMatrix = THtMatrixData::Identity();
  if (f.FontKind == pfkType3) {
    f.CharProcs = f.FontDict.GetDictionary("CharProcs");
    if (TPDFArray* m = f.FontDict.GetArray("FontMatrix"); m && m->Count() >= 6)
      f.FontMatrix = m->GetMatrix();
  }
  if (f.FontName == u"ZapfDingbats" && !f.EncodingMap) f.EncodingMap = &ZapfDingbatsMap();

  f.FontHeight = uint32_t(f.Ascent + std::abs(f.Descent));
  if (f.FontHeight == 0) f.FontHeight = 1000;

  if (f.FontProgram) {
    TPDFFont* last = f.FontProgram->Fonts.empty() ? nullptr : f.FontProgram->Fonts.back();
    if (last && last->FontDescriptor == f.FontDescriptor &&
        SameMaps(last->ToUnicodeMap, f.ToUnicodeMap) &&
        SameMaps(last->EncodingMap, f.EncodingMap) && last->Widths.size() == f.Widths.size())
      f.FontName = last->FontName;
    else f.FontProgram->Fonts.push_back(&f);
  } else if (f.FontKind == pfkType0 && !f.ToUnicodeMap && !f.EncodingMap && !DescendantIsCFF()) {
    // The installed font's map is indexed by glyph; the codes of a CFF-based descendant are CIDs.
    BorrowInstalledMap();
  }
}

}  // namespace

TPDFFont* CreatePDFFont(TPDFDocument& document, TPDFDictionary& fontDict) {
  if (TPDFFont* cached = FindFont(document, fontDict)) return cached;
  TPDFFontCache& cache = FontCacheOf(document);
  const std::string subtype = fontDict.GetString("Subtype");
  auto make = [&]() -> std::unique_ptr<TPDFFont> {
    if (subtype == "Type0") return std::make_unique<TPDFType0Font>(document, fontDict);
    uint8_t kind = pfkOther;
    if (subtype == "CIDFontType0") kind = pfkCIDFontType0;
    else if (subtype == "CIDFontType2") kind = pfkCIDFontType2;
    else if (subtype == "Type3") kind = pfkType3;
    else if (subtype == "Type1") kind = pfkType1;
    return std::make_unique<TPDFFont>(document, fontDict, kind);
  };
  std::unique_ptr<TPDFFont> font = make();
  try {
    TFontBuilder(*font, cache, true).Build();
  } catch (const EHtException&) {
    // Whatever of the font or its program could not be read, the font without its program
    // still decodes through its maps. Only when that fails too does the caller go without it.
    if (font->FontProgram) {
      auto& fonts = font->FontProgram->Fonts;
      fonts.erase(std::remove(fonts.begin(), fonts.end(), font.get()), fonts.end());
    }
    font = make();
    TFontBuilder(*font, cache, false).Build();
  }
  TPDFFont* result = font.get();
  cache.Fonts[&fontDict] = std::move(font);
  return result;
}
