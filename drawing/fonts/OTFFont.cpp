/*
 * Reads an sfnt font program into typed table objects and writes it back out as WOFF or as a CSS
 * @font-face rule. LoadFromBytes copies the bytes and sets a read budget. ReadFontTables then
 * walks the table directory, makes one table object per record and reads maxp, head and hhea first
 * so that hmtx can size itself from them, then the rest. Last, it hands the CFF bytes to the CFF
 * reader. Table readers charge their work to the font's budget, which throws once a damaged
 * directory makes reading cost far more than the data's size. ToWOFF packs one table per tag,
 * zlib-compressed when that is smaller, and FontFaceRule base64-encodes that into a data URL.
 */
#include "drawing/fonts/OTFFont.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "drawing/fonts/CFFFont.h"
#include "platform/Exceptions.h"
#include "platform/WorkMeter.h"

// Takes the top byte first, so 0x636D6170 gives "cmap".
std::string OTFTagText(uint32_t tag) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i)
    text[static_cast<size_t>(i)] = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
  return text;
}

// Swaps the two bytes of each 16-bit value; the buffer must hold 2 * count bytes.
void SwapWords(void* buffer, size_t count) {
  auto* b = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) std::swap(b[2 * i], b[2 * i + 1]);
}

// Reverses each 4-byte group (0x11223344 stored becomes 44 33 22 11); the buffer must hold 4 *
// count bytes.
void SwapLongWords(void* buffer, size_t count) {
  auto* b = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) {
    std::swap(b[4 * i], b[4 * i + 3]);
    std::swap(b[4 * i + 1], b[4 * i + 2]);
  }
}

uint64_t Swap64(uint64_t value) {
  uint64_t out = 0;
  // Each pass moves the next-lowest byte of value into the low end of out and shifts earlier ones
  // up, so 0x0102030405060708 becomes 0x0807060504030201.
  for (int i = 0; i < 8; ++i) out = (out << 8) | ((value >> (8 * i)) & 0xFF);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Tables

void TOTFTable::Read(const TBinaryReader& r) {
  Bytes = r.Bytes(Offset, Length);
  // Loaded is what lets ReadFontTables skip tables already read by name before its final catch-all
  // pass.
  Loaded = true;
}

void TOTFFontHeaderTable::Read(const TBinaryReader& r) {
  TOTFTable::Read(r);
  const int64_t o = Offset;
  majorVersion = r.U16BE(o);
  minorVersion = r.U16BE(o + 2);
  fontRevision = r.U32BE(o + 4);
  checksumAdjustment = r.U32BE(o + 8);
  magicNumber = r.U32BE(o + 12);
  flags = r.U16BE(o + 16);
  unitsPerEm = r.U16BE(o + 18);
  // created and modified are 8 bytes each, at 20 and 28, which puts xMin at 36.
  created = r.U64BE(o + 20);
  modified = r.U64BE(o + 28);
  xMin = r.I16BE(o + 36);
  yMin = r.I16BE(o + 38);
  xMax = r.I16BE(o + 40);
  yMax = r.I16BE(o + 42);
  macStyle = r.U16BE(o + 44);
  lowestRecPPEM = r.U16BE(o + 46);
  fontDirectionHint = r.I16BE(o + 48);
  indexToLocFormat = r.I16BE(o + 50);
  glyphDataFormat = r.I16BE(o + 52);
}

void TOTFHHeaderTable::Read(const TBinaryReader& r) {
  TOTFTable::Read(r);
  const int64_t o = Offset;
  majorVersion = r.U16BE(o);
  minorVersion = r.U16BE(o + 2);
  ascender = r.I16BE(o + 4);
  descender = r.I16BE(o + 6);
  lineGap = r.I16BE(o + 8);
  advanceWidthMax = r.U16BE(o + 10);
  minLeftSideBearing = r.I16BE(o + 12);
  minRightSideBearing = r.I16BE(o + 14);
  xMaxExtent = r.I16BE(o + 16);
  caretSlopeRise = r.I16BE(o + 18);
  caretSlopeRun = r.I16BE(o + 20);
  caretOffset = r.I16BE(o + 22);
  // The four reserved shorts fill bytes 24 to 31, so metricDataFormat sits at 32.
  for (int i = 0; i < 4; ++i) reserved[i] = r.I16BE(o + 24 + 2 * i);
  metricDataFormat = r.I16BE(o + 32);
  numberOfHMetrics = r.U16BE(o + 34);
}

void TOTFMaxProfileTable::Read(const TBinaryReader& r) {
  TOTFTable::Read(r);
  const int64_t o = Offset;
  version = r.U32BE(o);
  numGlyphs = r.U16BE(o + 4);
  // Tables of any other version carry only version and numGlyphs; the max fields keep their zero
  // defaults.
  if (version != 0x00010000) return;
  // The pointer array lets one loop read the 13 fields in declared order from offset 6, two bytes
  // apart, so maxComponentDepth comes from offset 30.
  uint16_t* fields[] = {&maxPoints,
                        &maxContours,
                        &maxCompositePoints,
                        &maxCompositeContours,
                        &maxZones,
                        &maxTwilightPoints,
                        &maxStorage,
                        &maxFunctionDefs,
                        &maxInstructionDefs,
                        &maxStackElements,
                        &maxSizeOfInstructions,
                        &maxComponentElements,
                        &maxComponentDepth};
  for (size_t i = 0; i < std::size(fields); ++i)
    *fields[i] = r.U16BE(o + 6 + 2 * static_cast<int64_t>(i));
}

void TOTFHMetricsTable::Read(const TBinaryReader& r) {
  TOTFTable::Read(r);
  const int64_t o = Offset;
  // Both counts come from hhea and maxp, which ReadFontTables reads before hmtx; a missing table
  // makes its count 0.
  const int64_t metrics = Font && Font->hhea ? Font->hhea->numberOfHMetrics : 0;
  const int64_t glyphs = Font && Font->maxp ? Font->maxp->numGlyphs : 0;
  // The declared count is capped by what fits in the data: with 1000 bytes after the offset, a
  // numberOfHMetrics of 500 keeps at most 250 records.
  const uint64_t kept = OTFFitting(r, o, static_cast<uint64_t>(metrics), 4);
  hMetrics.resize(kept);
  for (uint64_t i = 0; i < kept; ++i)
    hMetrics[i] = {r.U16BE(o + 4 * static_cast<int64_t>(i)),
                   r.I16BE(o + 4 * static_cast<int64_t>(i) + 2)};
  // The bearings start after the declared number of metric records, even when fewer were kept, so
  // their offsets follow the table's layout.
  const int64_t at = o + 4 * metrics;
  const uint64_t extra =
      OTFFitting(r, at, static_cast<uint64_t>(std::max<int64_t>(glyphs - metrics, 0)), 2);
  leftSideBearings.resize(extra);
  for (uint64_t i = 0; i < extra; ++i)
    leftSideBearings[i] = r.I16BE(at + 2 * static_cast<int64_t>(i));
  // Charges 4 bytes per kept metric and 2 per bearing, plus 64 for the table itself.
  if (Font) Font->Charge(static_cast<int64_t>(4 * kept + 2 * extra) + 64);
}

void TOTFOS2Table::Read(const TBinaryReader& r) {
  TOTFTable::Read(r);
  int64_t o = Offset;
  // Each lambda reads at o and moves o past the field, so the fields below must stay in the
  // table's byte order.
  auto u16 = [&]() {
    const uint16_t v = r.U16BE(o);
    o += 2;
    return v;
  };
  auto i16 = [&]() { return static_cast<int16_t>(u16()); };
  auto u32 = [&]() {
    const uint32_t v = r.U32BE(o);
    o += 4;
    return v;
  };
  version = u16();
  xAvgCharWidth = i16();
  usWeightClass = u16();
  usWidthClass = u16();
  fsType = u16();
  ySubscriptXSize = i16();
  ySubscriptYSize = i16();
  ySubscriptXOffset = i16();
  ySubscriptYOffset = i16();
  ySuperscriptXSize = i16();
  ySuperscriptYSize = i16();
  ySuperscriptXOffset = i16();
  ySuperscriptYOffset = i16();
  yStrikeoutSize = i16();
  yStrikeoutPosition = i16();
  sFamilyClass = i16();
  // panose is 10 single bytes, then four 32-bit Unicode range words, then the 4 vendor bytes.
  for (uint8_t& b : panose) b = r.U8(o++);
  for (uint32_t& v : ulUnicodeRange) v = u32();
  for (uint8_t& b : achVendID) b = r.U8(o++);
  fsSelection = u16();
  usFirstCharIndex = u16();
  usLastCharIndex = u16();
  sTypoAscender = i16();
  sTypoDescender = i16();
  sTypoLineGap = i16();
  usWinAscent = u16();
  usWinDescent = u16();
  // The version decides how far the table goes: 0 ends here, 1 adds the code page ranges, 2 to 4
  // add sxHeight through usMaxContext, and 5 and above add the optical sizes; fields past the end
  // keep their previous values.
  if (version == 0) return;
  ulCodePageRange1 = u32();
  ulCodePageRange2 = u32();
  if (version == 1) return;
  sxHeight = i16();
  sCapHeight = i16();
  usDefaultChar = u16();
  usBreakChar = u16();
  usMaxContext = u16();
  if (version <= 4) return;
  usLowerOpticalPointSize = u16();
  usUpperOpticalPointSize = u16();
}

void TOTFPostScriptTable::Read(const TBinaryReader& r) {
  TOTFTable::Read(r);
  const int64_t o = Offset;
  version = r.U32BE(o);
  italicAngle = r.I32BE(o + 4);
  underlinePosition = r.I16BE(o + 8);
  underlineThickness = r.I16BE(o + 10);
  isFixedPitch = r.U32BE(o + 12);
  minMemType42 = r.U32BE(o + 16);
  maxMemType42 = r.U32BE(o + 20);
  minMemType1 = r.U32BE(o + 24);
  maxMemType1 = r.U32BE(o + 28);
  // Only version 2.0 has the glyph name index and its name strings.
  if (version != 0x00020000) return;
  const uint16_t numGlyphs = r.U16BE(o + 32);
  // This glyph count is post's own, not maxp's, and it is capped by the bytes that can hold the
  // index.
  glyphNameIndex.resize(OTFFitting(r, o + 34, numGlyphs, 2));
  for (size_t i = 0; i < glyphNameIndex.size(); ++i)
    glyphNameIndex[i] = r.U16BE(o + 34 + 2 * static_cast<int64_t>(i));
  // The strings start after the whole declared index array, even when fewer index entries were
  // kept.
  int64_t at = o + 34 + 2 * static_cast<int64_t>(numGlyphs);
  for (const uint16_t index : glyphNameIndex) {
    // Indexes 0 to 257 take no string; each higher index, in order, takes the next length-prefixed
    // string.
    if (index <= 257) continue;
    if (at >= r.Size()) break;  // the rest would all be empty names read past the end
    const uint8_t n = r.U8(at);
    // One length byte then n bytes of name, so a 3-byte name moves at forward by 4.
    const auto bytes = r.Bytes(at + 1, n);
    names.emplace_back(bytes.begin(), bytes.end());
    at += 1 + n;
  }
  if (Font)
    Font->Charge(2 * static_cast<int64_t>(glyphNameIndex.size()) +
                 32 * static_cast<int64_t>(names.size()) + 64);
}

void TOTFNameTable::Read(const TBinaryReader& r) {
  TOTFTable::Read(r);
  const int64_t o = Offset;
  format = r.U16BE(o);
  count = r.U16BE(o + 2);
  stringOffset = r.U16BE(o + 4);
  // Name records are 12 bytes each, starting 6 bytes into the table.
  records.resize(OTFFitting(r, o + 6, count, 12));
  for (int64_t i = 0; i < static_cast<int64_t>(records.size()); ++i) {
    const int64_t at = o + 6 + 12 * i;
    TRecord& record = records[static_cast<size_t>(i)];
    record = {r.U16BE(at),
              r.U16BE(at + 2),
              r.U16BE(at + 4),
              r.U16BE(at + 6),
              r.U16BE(at + 8),
              r.U16BE(at + 10),
              {}};
    // A record's string lies at stringOffset plus the record's own offset, both counted from the
    // table's start.
    record.bytes = r.Bytes(o + stringOffset + record.offset, record.length);
  }
  if (format == 1) {
    // Format 1 puts the language tag count after the declared number of name records, even when
    // fewer were kept.
    const int64_t at = o + 6 + 12 * static_cast<int64_t>(count);
    const uint16_t langTagCount = r.U16BE(at);
    langTags.resize(OTFFitting(r, at + 2, langTagCount, 4));
    for (int64_t i = 0; i < static_cast<int64_t>(langTags.size()); ++i)
      langTags[i] = {r.U16BE(at + 2 + 4 * i), r.U16BE(at + 4 + 4 * i)};
  }
  if (Font)
    Font->Charge(32 * static_cast<int64_t>(records.size()) +
                 4 * static_cast<int64_t>(langTags.size()) + 64);
}

// ---------------------------------------------------------------------------------------------
// Font

TOTFFont::TOTFFont() = default;
TOTFFont::~TOTFFont() = default;

void TOTFFont::Charge(int64_t bytes) {
  // LoadFromBytes starts the budget at 4 times the data size plus 65536, so a 10,000-byte font may
  // charge 105,536 bytes before this throws.
  budget_ -= bytes;
  if (budget_ < 0) throw EHtFontException("Font file is damaged");
}

TOTFTable* TOTFFont::FindTable(uint32_t tag) const {
  // A linear scan that returns the first match; tables sharing a tag are kept side by side, not
  // merged.
  for (const auto& table : Tables)
    if (table->Tag == tag) return table.get();
  return nullptr;
}

// Must run after every change to Tables, or the typed pointers below would point at removed
// tables. CFF stays a plain table pointer because no CFF table class is created.
void TOTFFont::RefreshReferences() {
  auto find = [&](const char(&tag)[5]) { return FindTable(OTFTag(tag)); };
  cmap = dynamic_cast<TOTFCMAPTable*>(find("cmap"));
  head = dynamic_cast<TOTFFontHeaderTable*>(find("head"));
  hhea = dynamic_cast<TOTFHHeaderTable*>(find("hhea"));
  maxp = dynamic_cast<TOTFMaxProfileTable*>(find("maxp"));
  name = dynamic_cast<TOTFNameTable*>(find("name"));
  hmtx = dynamic_cast<TOTFHMetricsTable*>(find("hmtx"));
  OS2 = dynamic_cast<TOTFOS2Table*>(find("OS/2"));
  post = dynamic_cast<TOTFPostScriptTable*>(find("post"));
  loca = dynamic_cast<TOTFLocaTable*>(find("loca"));
  glyf = dynamic_cast<TOTFGlyphTable*>(find("glyf"));
  GPOS = dynamic_cast<TOTFGPOSTable*>(find("GPOS"));
  GSUB = dynamic_cast<TOTFGSUBTable*>(find("GSUB"));
  kern = dynamic_cast<TOTFKerningTable*>(find("kern"));
  CFF = find("CFF ");
}

void TOTFFont::DeleteTable(uint32_t tag) {
  // Removes only the first table with the tag; any later duplicate stays and becomes the one the
  // pointers find.
  for (auto it = Tables.begin(); it != Tables.end(); ++it)
    if ((*it)->Tag == tag) {
      Tables.erase(it);
      break;
    }
  RefreshReferences();
}

void TOTFFont::LoadFromBytes(std::span<const uint8_t> bytes) {
  // The font keeps its own copy, because every table's Bytes span points into data_.
  data_.assign(bytes.begin(), bytes.end());
  budget_ = 4 * static_cast<int64_t>(data_.size()) + 65536;
  ReadFontTables();
}

namespace {

// Picks the table class for a tag; any tag not listed, CFF included, gets TOTFUnknownTable, which
// only keeps its bytes.
std::unique_ptr<TOTFTable> CreateTable(uint32_t tag) {
  switch (tag) {
    case OTFTag("cmap"): return std::make_unique<TOTFCMAPTable>();
    case OTFTag("head"): return std::make_unique<TOTFFontHeaderTable>();
    case OTFTag("hhea"): return std::make_unique<TOTFHHeaderTable>();
    case OTFTag("hmtx"): return std::make_unique<TOTFHMetricsTable>();
    case OTFTag("maxp"): return std::make_unique<TOTFMaxProfileTable>();
    case OTFTag("name"): return std::make_unique<TOTFNameTable>();
    case OTFTag("OS/2"): return std::make_unique<TOTFOS2Table>();
    case OTFTag("post"): return std::make_unique<TOTFPostScriptTable>();
    case OTFTag("glyf"): return std::make_unique<TOTFGlyphTable>();
    case OTFTag("loca"): return std::make_unique<TOTFLocaTable>();
    case OTFTag("kern"): return std::make_unique<TOTFKerningTable>();
    case OTFTag("GPOS"): return std::make_unique<TOTFGPOSTable>();
    case OTFTag("GSUB"): return std::make_unique<TOTFGSUBTable>();
    default: return std::make_unique<TOTFUnknownTable>();
  }
}

}  // namespace

void TOTFFont::ReadFontTables() {
  const TBinaryReader r(data_, TPastEnd::Zero);
  OffsetTable.sfntVersion = r.U32BE(0);
  OffsetTable.numTables = r.U16BE(4);
  OffsetTable.searchRange = r.U16BE(6);
  OffsetTable.entrySelector = r.U16BE(8);
  OffsetTable.rangeShift = r.U16BE(10);
  // numTables is 16-bit, so the records stay few even when the data does not hold them all.
  for (int64_t i = 0; i < OffsetTable.numTables; ++i) {
    CheckWork();
    const int64_t at = 12 + 16 * i;
    // Stops at the first record that starts past the data; a record that runs over the end reads
    // zeros for its missing bytes.
    if (at >= r.Size()) break;
    TableRecords.push_back({r.U32BE(at), r.U32BE(at + 4), r.U32BE(at + 8), r.U32BE(at + 12)});
  }
  for (const TTableRecord& record : TableRecords) {
    // FFTM records get no table object, so they are also left out of the WOFF output.
    if (record.tag == OTFTag("FFTM")) continue;
    if (record.tag == OTFTag("CFF ")) HasCFF = true;
    // Every table is read, and written back to WOFF, once per record: records that name the same
    // bytes again and again count against the size of the program.
    Charge(static_cast<int64_t>(std::min<uint64_t>(record.length, data_.size())) + 16);
    auto table = CreateTable(record.tag);
    table->Font = this;
    table->Offset = record.offset;
    table->Length = record.length;
    table->Tag = record.tag;
    Tables.push_back(std::move(table));
  }
  RefreshReferences();

  // Reads the first table with the tag, or throws when a required one is missing.
  auto readKnown = [&](const char(&tag)[5], bool required) {
    TOTFTable* table = FindTable(OTFTag(tag));
    if (!table) {
      if (required)
        throw EHtFontException(std::string("Required table ") + tag + " not found in font file");
      return;
    }
    table->Read(r);
  };
  // maxp and hhea must come before hmtx, which sizes its arrays from their counts; these tables
  // are required only when there is no CFF table.
  readKnown("maxp", !HasCFF);
  readKnown("head", !HasCFF);
  readKnown("hhea", !HasCFF);
  // loca is required unless the sfnt version is the 'OTTO' tag.
  readKnown("loca", OffsetTable.sfntVersion != OTFTag("OTTO"));
  for (const char* tag :
       {"hmtx", "glyf", "OS/2", "cmap", "name", "post", "GPOS", "GSUB", "kern", "CFF "}) {
    // readKnown takes a char[5] array, so each tag is copied into a NUL-ended key.
    char key[5] = {};
    std::memcpy(key, tag, 4);
    readKnown(key, false);
  }
  // Reads what the named reads left: unknown tags and any later table with a tag already read.
  for (const auto& table : Tables)
    if (!table->Loaded) table->Read(r);

  // The CFF program is parsed only when the font is not TrueType and has a CFF table; it reads
  // from that table's span into data_.
  if (OffsetTable.sfntVersion != 0x00010000 && CFF) {
    CFFFont = std::make_unique<TCFFFont>(GlyphNameResolver);
    CFFFont->LoadCFFFont(CFF->Bytes);
  }
}

// ---------------------------------------------------------------------------------------------
// WOFF

namespace {

// Writes big-endian into bytes that out must already have.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}

// The sfnt checksum of a table; the head table's checksum adjustment counts as zero.
uint32_t TableChecksum(std::span<const uint8_t> bytes, bool isHead) {
  // Adds up big-endian 32-bit words modulo 2^32, padding the last partial word with zeros: the 5
  // bytes 00 00 00 01 02 sum to 0x02000001.
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) {
      const size_t at = i + k;
      const bool adjustment = isHead && at >= 8 && at < 12;
      word = (word << 8) | (at < bytes.size() && !adjustment ? bytes[at] : 0);
    }
    sum += word;
  }
  return sum;
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

}  // namespace

std::vector<uint8_t> TOTFFont::ToWOFF() const {
  // One table per tag, in tag order, as the format asks.
  std::map<uint32_t, const TOTFTable*> tables;
  // emplace keeps the first table of each tag, and the map orders the tags by number.
  for (const auto& table : Tables) tables.emplace(table->Tag, table.get());

  const size_t headerSize = 44;
  const size_t directorySize = 20 * tables.size();
  std::vector<uint8_t> out(headerSize + directorySize, 0);
  // The sfnt size counts a 12-byte header and 16 bytes per directory entry, plus each table padded
  // to 4.
  uint32_t totalSfntSize = 12 + 16 * static_cast<uint32_t>(tables.size());
  size_t entry = headerSize;
  for (const auto& [tag, table] : tables) {
    const std::span<const uint8_t> bytes = table->Bytes;
    // compressBound is zlib's worst-case size, so compress2 always has room.
    std::vector<uint8_t> compressed(compressBound(static_cast<uLong>(bytes.size())));
    uLongf compressedSize = static_cast<uLongf>(compressed.size());
    // A table is stored compressed only when zlib succeeds and the result is smaller; otherwise
    // the stored length equals the original length, which marks it as uncompressed. Empty tables
    // are stored as zero bytes.
    const bool packed = !bytes.empty() &&
                        compress2(compressed.data(), &compressedSize, bytes.data(),
                                  static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) == Z_OK &&
                        compressedSize < bytes.size();
    const size_t offset = out.size();
    if (packed)
      out.insert(out.end(), compressed.begin(),
                 compressed.begin() + static_cast<std::ptrdiff_t>(compressedSize));
    else out.insert(out.end(), bytes.begin(), bytes.end());
    const size_t stored = out.size() - offset;
    // Pads with zeros to 4 bytes; the stored length in the entry leaves the padding out.
    out.resize(offset + Align4(stored), 0);
    PutU32(out, entry, tag);
    PutU32(out, entry + 4, static_cast<uint32_t>(offset));
    PutU32(out, entry + 8, static_cast<uint32_t>(stored));
    PutU32(out, entry + 12, static_cast<uint32_t>(bytes.size()));
    PutU32(out, entry + 16, TableChecksum(bytes, tag == OTFTag("head")));
    totalSfntSize += static_cast<uint32_t>(Align4(bytes.size()));
    entry += 20;
  }
  // The header goes in last, once the total length is known; version fields, metadata and private
  // data that are not set stay zero.
  PutU32(out, 0, OTFTag("wOFF"));
  PutU32(out, 4, OffsetTable.sfntVersion);
  PutU32(out, 8, static_cast<uint32_t>(out.size()));
  PutU16(out, 12, static_cast<uint16_t>(tables.size()));
  PutU32(out, 16, totalSfntSize);
  // Major font version 1.
  PutU16(out, 20, 1);
  return out;
}

std::vector<uint8_t> TOTFFont::ConvertToWOFF(std::span<const uint8_t> bytes) {
  TOTFFont font;
  font.SkipLayoutTables = true;
  font.LoadFromBytes(bytes);
  return font.ToWOFF();
}

// The family as the text of a single-quoted CSS string: quotes, backslashes, line breaks and the
// angle brackets (which could end the style element) become CSS escapes.
UString CSSStringText(UStringView text) {
  UString out;
  for (const char16_t c : text) {
    if (c == u'\'' || c == u'\\' || c == u'<' || c == u'>' || c == u'"' || c < 0x20 || c == 0x7F) {
      static const char16_t* const kHex = u"0123456789ABCDEF";
      out += u'\\';
      bool started = false;
      // Prints the hex digits without leading zeros, and the space after them ends the escape: '<'
      // (0x3C) becomes "\3C " and a line feed becomes "\A ".
      for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (c >> shift) & 15;
        if (digit != 0 || started || shift == 0) {
          out += kHex[digit];
          started = true;
        }
      }
      out += u' ';
    } else {
      out += c;
    }
  }
  return out;
}

UString TOTFFont::FontFaceRule(UStringView family) const {
  const std::vector<uint8_t> woff = ToWOFF();
  // EVP_EncodeBlock writes 4 characters for each 3 bytes, padded, and then a NUL: 10 bytes need 16
  // characters plus 1.
  std::string base64(4 * ((woff.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), woff.data(),
                                      static_cast<int>(woff.size()));
  // Trims to the count EVP_EncodeBlock returns, which leaves out the NUL.
  base64.resize(static_cast<size_t>(std::max(written, 0)));
  UString rule =
      u"@font-face {font-family: '" + CSSStringText(family) + u"'; src:url('data:font/woff;base64,";
  // The base64 text is ASCII, so each char is widened to one UTF-16 unit.
  rule.append(base64.begin(), base64.end());
  rule += u"') format('woff');}";
  return rule;
}
