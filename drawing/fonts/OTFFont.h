// TrueType and OpenType font programs: fonts embedded in PDF files (FontFile2, OpenType FontFile3)
// and DOCX packages, and installed fonts whose character map the PDF fonts borrow. TOTFFont reads
// the table directory, the required tables, every cmap subtable format and the other tables it
// knows; tables kept for writing only (glyf, loca, kern, GPOS, GSUB, unknown tags) stay as bytes.
// A loaded font converts itself to WOFF for an @font-face rule.
//
// The font keeps its own copy of the program; tables refer into it. Every count read from the
// program is bounded by the bytes that hold it, and reads past the end of the data give zeros.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/BinaryReader.h"
#include "platform/UString.h"

class TCFFFont;
class TGlyphNameResolver;
class TOTFFont;

// Four-byte tags as numbers: 'cmap' is 0x636D6170.
constexpr uint32_t OTFTag(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}
std::string OTFTagText(uint32_t tag);

class TOTFTable {
 public:
  virtual ~TOTFTable() = default;
  // Reads the table from the font's data; the base keeps the bytes and marks it loaded.
  virtual void Read(const TBinaryReader& r);

  TOTFFont* Font = nullptr;
  uint32_t Offset = 0;
  uint32_t Length = 0;
  uint32_t Tag = 0;
  bool Loaded = false;
  std::span<const uint8_t> Bytes;  // the table's bytes inside the font's data, cut at its end
};

// Tables this reader keeps as bytes only.
class TOTFUnknownTable : public TOTFTable {};
class TOTFGlyphTable : public TOTFTable {};
class TOTFLocaTable : public TOTFTable {};
class TOTFKerningTable : public TOTFTable {};
class TOTFGPOSTable : public TOTFTable {};
class TOTFGSUBTable : public TOTFTable {};

class TOTFFontHeaderTable : public TOTFTable {
 public:
  void Read(const TBinaryReader& r) override;
  uint16_t majorVersion = 0, minorVersion = 0;
  uint32_t fontRevision = 0, checksumAdjustment = 0, magicNumber = 0;
  uint16_t flags = 0, unitsPerEm = 0;
  uint64_t created = 0, modified = 0;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t macStyle = 0, lowestRecPPEM = 0;
  int16_t fontDirectionHint = 0, indexToLocFormat = 0, glyphDataFormat = 0;
};

class TOTFHHeaderTable : public TOTFTable {
 public:
  void Read(const TBinaryReader& r) override;
  uint16_t majorVersion = 0, minorVersion = 0;
  int16_t ascender = 0, descender = 0, lineGap = 0;
  uint16_t advanceWidthMax = 0;
  int16_t minLeftSideBearing = 0, minRightSideBearing = 0, xMaxExtent = 0;
  int16_t caretSlopeRise = 0, caretSlopeRun = 0, caretOffset = 0;
  int16_t reserved[4] = {};
  int16_t metricDataFormat = 0;
  uint16_t numberOfHMetrics = 0;
};

class TOTFMaxProfileTable : public TOTFTable {
 public:
  void Read(const TBinaryReader& r) override;
  uint32_t version = 0;
  uint16_t numGlyphs = 0;
  // The version 1.0 fields, 0 for other versions.
  uint16_t maxPoints = 0, maxContours = 0, maxCompositePoints = 0, maxCompositeContours = 0,
           maxZones = 0, maxTwilightPoints = 0, maxStorage = 0, maxFunctionDefs = 0,
           maxInstructionDefs = 0, maxStackElements = 0, maxSizeOfInstructions = 0,
           maxComponentElements = 0, maxComponentDepth = 0;
};

class TOTFHMetricsTable : public TOTFTable {
 public:
  void Read(const TBinaryReader& r) override;
  struct TMetric {
    uint16_t advanceWidth = 0;
    int16_t lsb = 0;
  };
  std::vector<TMetric> hMetrics;
  std::vector<int16_t> leftSideBearings;
};

class TOTFOS2Table : public TOTFTable {
 public:
  void Read(const TBinaryReader& r) override;
  uint16_t version = 0;
  int16_t xAvgCharWidth = 0;
  uint16_t usWeightClass = 0, usWidthClass = 0, fsType = 0;
  int16_t ySubscriptXSize = 0, ySubscriptYSize = 0, ySubscriptXOffset = 0, ySubscriptYOffset = 0,
          ySuperscriptXSize = 0, ySuperscriptYSize = 0, ySuperscriptXOffset = 0,
          ySuperscriptYOffset = 0, yStrikeoutSize = 0, yStrikeoutPosition = 0, sFamilyClass = 0;
  uint8_t panose[10] = {};
  uint32_t ulUnicodeRange[4] = {};
  uint8_t achVendID[4] = {};
  uint16_t fsSelection = 0, usFirstCharIndex = 0, usLastCharIndex = 0;
  int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
  uint16_t usWinAscent = 0, usWinDescent = 0;
  uint32_t ulCodePageRange1 = 0, ulCodePageRange2 = 0;
  int16_t sxHeight = 0, sCapHeight = 0;
  uint16_t usDefaultChar = 0, usBreakChar = 0, usMaxContext = 0;
  uint16_t usLowerOpticalPointSize = 0, usUpperOpticalPointSize = 0;
};

class TOTFPostScriptTable : public TOTFTable {
 public:
  void Read(const TBinaryReader& r) override;
  uint32_t version = 0;
  int32_t italicAngle = 0;
  int16_t underlinePosition = 0, underlineThickness = 0;
  uint32_t isFixedPitch = 0, minMemType42 = 0, maxMemType42 = 0, minMemType1 = 0, maxMemType1 = 0;
  std::vector<uint16_t> glyphNameIndex;  // version 2.0
  std::vector<std::string> names;        // the names of the indexes above 257, in order
};

class TOTFNameTable : public TOTFTable {
 public:
  void Read(const TBinaryReader& r) override;
  struct TRecord {
    uint16_t platformID = 0, encodingID = 0, languageID = 0, nameID = 0, length = 0, offset = 0;
    std::span<const uint8_t> bytes;
  };
  struct TLangTag {
    uint16_t length = 0, offset = 0;
  };
  uint16_t format = 0, count = 0, stringOffset = 0;
  std::vector<TRecord> records;
  std::vector<TLangTag> langTags;
};

// One cmap subtable.
class TCMAPFormatTable {
 public:
  virtual ~TCMAPFormatTable() = default;
  // Reads the subtable at `offset` of the font's data.
  virtual void Read(const TBinaryReader& r, int64_t offset) = 0;
  virtual uint32_t LastCode() const { return 0; }
  // The glyph of a character code, 0 for none.
  virtual uint32_t CharToGlyph(uint32_t) const { return 0; }
  // A character code of a glyph, 0 for none.
  virtual uint32_t GlyphToChar(uint32_t) const { return 0; }
  // How many bytes of the data the subtable covers once read (for the font's read budget).
  virtual int64_t ReadSize() const { return 4; }

  uint16_t PlatformID = 0;
  uint16_t EncodingID = 3;
  uint16_t Format = 0;
};

class TCMAPFormat0Table : public TCMAPFormatTable {
 public:
  void Read(const TBinaryReader& r, int64_t offset) override;
  uint32_t CharToGlyph(uint32_t c) const override;
  uint32_t GlyphToChar(uint32_t g) const override;
  int64_t ReadSize() const override { return 262; }
  uint16_t length = 0, language = 0;
  uint8_t glyphIdArray[256] = {};
};

class TCMAPFormat4Table : public TCMAPFormatTable {
 public:
  void Read(const TBinaryReader& r, int64_t offset) override;
  uint32_t LastCode() const override;
  uint32_t CharToGlyph(uint32_t c) const override;
  uint32_t GlyphToChar(uint32_t g) const override;
  int64_t ReadSize() const override {
    return 16 + 8 * static_cast<int64_t>(endCode.size()) +
           2 * static_cast<int64_t>(glyphIdArray.size());
  }
  // The glyph of code c through segment `segment` (idRangeOffset not 0), as the glyph array gives
  // it.
  uint16_t SegmentGlyph(size_t segment, uint32_t c) const;
  uint16_t length = 0, language = 0, segCountX2 = 0, searchRange = 0, entrySelector = 0,
           rangeShift = 0;
  std::vector<uint16_t> endCode, startCode, idRangeOffset;
  std::vector<int16_t> idDelta;
  uint16_t reservedPad = 0;
  std::vector<uint16_t> glyphIdArray;
};

class TCMAPFormat6Table : public TCMAPFormatTable {
 public:
  void Read(const TBinaryReader& r, int64_t offset) override;
  uint32_t LastCode() const override;
  uint32_t CharToGlyph(uint32_t c) const override;
  int64_t ReadSize() const override { return 10 + 2 * static_cast<int64_t>(glyphIdArray.size()); }
  uint16_t length = 0, language = 0, firstCode = 0, entryCount = 0;
  std::vector<uint16_t> glyphIdArray;
};

struct TCMAPGroup {
  uint32_t startCharCode = 0, endCharCode = 0, startGlyphID = 0;
};

class TCMAPFormat8Table : public TCMAPFormatTable {
 public:
  void Read(const TBinaryReader& r, int64_t offset) override;
  int64_t ReadSize() const override { return 8208 + 12 * static_cast<int64_t>(groups.size()); }
  uint32_t length = 0, language = 0;
  std::vector<uint8_t> is32;
  std::vector<TCMAPGroup> groups;
};

class TCMAPFormat10Table : public TCMAPFormatTable {
 public:
  void Read(const TBinaryReader& r, int64_t offset) override;
  uint32_t CharToGlyph(uint32_t c) const override;
  int64_t ReadSize() const override { return 20 + 2 * static_cast<int64_t>(glyphs.size()); }
  uint32_t length = 0, language = 0, startCharCode = 0;
  std::vector<uint16_t> glyphs;
};

// Formats 12 and 13.
class TCMAPFormat12Table : public TCMAPFormatTable {
 public:
  void Read(const TBinaryReader& r, int64_t offset) override;
  uint32_t CharToGlyph(uint32_t c) const override;
  uint32_t GlyphToChar(uint32_t g) const override;
  int64_t ReadSize() const override { return 16 + 12 * static_cast<int64_t>(groups.size()); }
  uint32_t length = 0, language = 0;
  std::vector<TCMAPGroup> groups;
};

class TCMAPFormat14Table : public TCMAPFormatTable {
 public:
  void Read(const TBinaryReader& r, int64_t offset) override;
  int64_t ReadSize() const override { return 10 + static_cast<int64_t>(raw.size()); }
  struct TRecord {
    uint32_t varSelector = 0, defaultUVSOffset = 0, nonDefaultUVSOffset = 0;
  };
  uint32_t length = 0;
  std::vector<TRecord> records;
  std::span<const uint8_t> raw;  // the rest of the subtable
};

class TCMAPFormatUnknownTable : public TCMAPFormatTable {
 public:
  void Read(const TBinaryReader& r, int64_t offset) override;
  int64_t ReadSize() const override { return 4 + static_cast<int64_t>(raw.size()); }
  uint16_t length = 0;
  std::span<const uint8_t> raw;
};

class TOTFCMAPTable : public TOTFTable {
 public:
  void Read(const TBinaryReader& r) override;
  // The first non-zero glyph of the subtables, the last subtable asked first, Unicode subtables
  // (platform 0, Windows Unicode) before the others; 0 when none has one.
  uint32_t UnicodeToGlyph(uint32_t code) const;

  struct TEncodingRecord {
    uint16_t platformID = 0, encodingID = 0;
    uint32_t offset = 0;
  };
  uint16_t version = 0, numTables = 0;
  std::vector<TEncodingRecord> encodingRecords;
  std::vector<std::unique_ptr<TCMAPFormatTable>> Subtables;
  // The first subtable of each of these formats, whatever its platform and encoding.
  TCMAPFormatTable* Format12 = nullptr;
  TCMAPFormat4Table* Format4 = nullptr;
  TCMAPFormat0Table* Format0 = nullptr;
  TCMAPFormat6Table* Format6 = nullptr;
};

class TOTFFont {
 public:
  TOTFFont();
  ~TOTFFont();
  TOTFFont(const TOTFFont&) = delete;
  TOTFFont& operator=(const TOTFFont&) = delete;

  // Reads a font program. A missing required table raises EHtFontException "Required table %s not
  // found in font file"; a CFF program inside raises what the CFF reader raises.
  void LoadFromBytes(std::span<const uint8_t> bytes);
  bool IsTrueType() const { return OffsetTable.sfntVersion == 0x00010000; }
  size_t TableCount() const { return Tables.size(); }
  TOTFTable* TableByIndex(size_t index) const {
    return index < Tables.size() ? Tables[index].get() : nullptr;
  }
  // The first table with the tag, or none.
  TOTFTable* FindTable(uint32_t tag) const;
  void DeleteTable(uint32_t tag);

  // The loaded font as WOFF 1.0 bytes: every table, compressed where that makes it smaller.
  std::vector<uint8_t> ToWOFF() const;
  // "@font-face {font-family: '<family>'; src:url('data:font/woff;base64,...') format('woff');}",
  // with the family escaped for a CSS string.
  UString FontFaceRule(UStringView family) const;
  // A TrueType or OpenType program as WOFF, read with its layout tables kept as bytes.
  static std::vector<uint8_t> ConvertToWOFF(std::span<const uint8_t> bytes);

  // Kern, GPOS and GSUB stay as bytes (the PDF font streams and the DOCX reader set it; this reader
  // never parses them, so it only records the caller's wish).
  bool SkipLayoutTables = false;
  // Resolves the glyph names of a CFF program inside; optional.
  const TGlyphNameResolver* GlyphNameResolver = nullptr;

  struct {
    uint32_t sfntVersion = 0;
    uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
  } OffsetTable;
  struct TTableRecord {
    uint32_t tag = 0, checksum = 0, offset = 0, length = 0;
  };
  std::vector<TTableRecord> TableRecords;
  std::vector<std::unique_ptr<TOTFTable>> Tables;

  TOTFCMAPTable* cmap = nullptr;
  TOTFFontHeaderTable* head = nullptr;
  TOTFHHeaderTable* hhea = nullptr;
  TOTFMaxProfileTable* maxp = nullptr;
  TOTFNameTable* name = nullptr;
  TOTFHMetricsTable* hmtx = nullptr;
  TOTFOS2Table* OS2 = nullptr;
  TOTFPostScriptTable* post = nullptr;
  TOTFLocaTable* loca = nullptr;
  TOTFGlyphTable* glyf = nullptr;
  TOTFGPOSTable* GPOS = nullptr;
  TOTFGSUBTable* GSUB = nullptr;
  TOTFKerningTable* kern = nullptr;
  TOTFTable* CFF = nullptr;
  bool HasCFF = false;
  // The CFF program of an OpenType font with CFF outlines, read after the tables.
  std::unique_ptr<TCFFFont> CFFFont;

  // Counts what the tables read against the size of the program; raises EHtFontException when a
  // damaged directory makes the reader go over the same bytes again and again.
  void Charge(int64_t bytes);

 private:
  void ReadFontTables();
  void RefreshReferences();

  std::vector<uint8_t> data_;
  int64_t budget_ = 0;
};

// How many records of `size` bytes fit in the data from `offset` on: a count read from a font
// never makes the reader keep more records than the bytes that would hold them.
uint64_t OTFFitting(const TBinaryReader& r, int64_t offset, uint64_t count, int64_t size);

// Text that may stand inside a single-quoted CSS string.
UString CSSStringText(UStringView text);

// Reverse the byte order of `count` 16-bit or 32-bit values in place.
void SwapWords(void* buffer, size_t count);
void SwapLongWords(void* buffer, size_t count);
uint64_t Swap64(uint64_t value);
