// PDF fonts: simple fonts (Type 1, TrueType and the like), Type 3 fonts and composite (Type 0)
// fonts over CIDFontType0/2 descendants, built from their font dictionaries. A font turns the bytes
// of a shown string into characters (through its ToUnicode CMap, its encoding, a predefined CMap or
// the raw codes moved out of the way) plus the codes as read, whose widths advance the pen.
//
// Fonts belong to their document: CreatePDFFont stores every font it makes in the document's font
// cache, where FindFont finds it again. A font whose program cannot be read is built without its
// program, and so is one whose dictionary cannot be read with it; a descriptor or descendant of
// the wrong kind is passed over. CreatePDFFont raises only when even the font without its program
// cannot be built, and the caller then keeps the font it had.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "pdf/CMap.h"
#include "pdf/FontMetrics.h"
#include "platform/Matrix.h"
#include "platform/UString.h"

class TCFFFont;
class TOTFFont;
class TPDFArray;
class TPDFDictionary;
class TPDFDocument;
class TPDFStreamObject;

// Style flags of a font (bold and italic are what the PDF reader sets).
enum THtFontStyle : uint32_t {
  hfsBold = 1,
  hfsItalic = 2,
  hfsUnderline = 4,
  hfsStrikeOut = 8,
  hfsLight = 16,
  hfsUltraLight = 32,
  hfsBlack = 64,
};

// TPDFFont::FontKind: what /Subtype (of the font, or of a composite font's descendant) says.
enum TPDFFontKind : uint8_t {
  pfkType0 = 0,
  pfkType1 = 1,
  pfkType3 = 2,
  pfkOther = 3,  // TrueType, MMType1, no /Subtype
  pfkCIDFontType0 = 4,
  pfkCIDFontType2 = 5,
};

// TPDFFont::DecodeMode.
enum TPDFDecodeMode : uint8_t {
  pdmRaw = 0,        // code + CodeShift
  pdmEncoding = 1,   // through EncodingMap
  pdmToUnicode = 2,  // through ToUnicodeMap
};

// The decoded text of one show operator. Text[0..Length) are the characters, Codes[0..Count) the
// codes as read (never shifted). One code may give several characters (a ligature's text, a
// surrogate pair), so Length >= Count. Adjustments[k] (k = 0..Length) is the sum of the TJ numbers,
// in thousandths of the text size, that stood after the first k characters; decoding sets the
// entries after the characters it appends to 0 and leaves the entry at the old end alone.
struct TPDFLine {
  UString Text;  // with spare room: only the first Length are used
  int32_t Length = 0;
  std::vector<uint16_t> Codes;  // only the first Count are used
  int32_t Count = 0;
  std::vector<int32_t> Adjustments;  // at least Length + 1 entries
  // The text the line reads as, where it is not simply Text: a font whose codes share ToUnicode
  // values shows substitute characters that select its glyphs, and a glyph of right-to-left
  // script may stand for several characters, which must stay together when the run is put in
  // reading order. With HasActual, character i's part of Actual ends at ActualEnds[i]; the
  // characters after the first of one glyph have empty parts.
  bool HasActual = false;
  UString Actual;
  std::vector<int32_t> ActualEnds;

  // Empties the line: no characters, no codes, adjustment 0 set to 0.
  void Clear();
  // Room for n more characters, codes and adjustments.
  void Reserve(int32_t n);
  // The characters used, as a string.
  UString Chars() const { return Text.substr(0, size_t(Length)); }
  // What character i reads as: its part of Actual, or the character itself.
  UStringView ActualPart(int32_t i) const {
    if (!HasActual || size_t(i) >= ActualEnds.size()) return UStringView(&Text[size_t(i)], 1);
    const int32_t from = i > 0 ? ActualEnds[size_t(i) - 1] : 0;
    return UStringView(Actual).substr(size_t(from), size_t(ActualEnds[size_t(i)] - from));
  }
};

// A UTF-16 unit of a right-to-left script (Hebrew, Arabic, Syriac, Thaana, N'Ko and their
// presentation forms; the high surrogates of the supplementary right-to-left blocks).
inline bool IsRightToLeftUnit(char16_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFE) || (c >= 0xD802 && c <= 0xD803) ||
         (c >= 0xD83A && c <= 0xD83B);
}

inline bool HasRightToLeft(UStringView text) {
  return std::any_of(text.begin(), text.end(), IsRightToLeftUnit);
}

// A simple font's encoding built from an /Encoding dictionary.
class TPDFCMap : public THtCMap {
 public:
  // 2 when built on WinAnsiEncoding, 3 on MacRomanEncoding, 0 otherwise.
  uint8_t EncodingBase = 0;
};

// The abstract font (the part of the font interface shared with the other readers).
class THtBaseFont {
 public:
  virtual ~THtBaseFont() = default;

  UString FontName;  // the family the output writes for the font (CSS), already normalised
  UString FamilyName;
  int32_t Ascent = 0, Descent = 0;  // thousandths of the em, Ascent + |Descent| about 1000
  int32_t UnderlinePosition = 0, UnderlineThickness = 0;
  int32_t ItalicAngle = 0;
  int32_t MissingWidth = 0;
  uint32_t Style = 0;  // THtFontStyle flags
  int32_t FirstChar = 0, LastChar = 0;
  bool IsTrueType = false;

  bool Bold() const { return (Style & hfsBold) != 0; }
  // FontName as a CSS string, with its quotes: "'Arial'". Quotes, backslashes, markup characters
  // and control characters of names taken from the file are escaped.
  UString CSSFamily() const;
  bool Italic() const { return (Style & hfsItalic) != 0; }

  virtual int32_t GetGlyphCount() const { return 0; }
  virtual int32_t GetWidths(int32_t /*gid*/) const { return 0; }
  virtual uint32_t UnicodetoGID(uint32_t /*code*/) const { return 0; }
  virtual uint16_t GIDtoUnicode(uint16_t /*code*/) const { return 0; }
  virtual uint16_t GIDtoCID(uint16_t /*gid*/) const { return 0; }
  virtual const THtCMap* ToUnicode() const { return nullptr; }
  // The sum of the widths of the glyphs UnicodetoGID gives for the characters.
  float TextWidth(UStringView text) const;
};

class TPDFFont;

// An embedded font program, read once per stream object and shared by the fonts built on it.
class TPDFFontStream {
 public:
  // Reads the program of the stream (kind 0 TrueType/OpenType, 1 CFF, 2 Type 1). A program that
  // cannot be read leaves both program objects empty (Loaded false) instead of raising.
  TPDFFontStream(TPDFStreamObject& stream, uint8_t programKind);
  ~TPDFFontStream();

  TPDFStreamObject* Stream;
  uint8_t ProgramKind;
  std::unique_ptr<TCFFFont> CFFFont;
  std::unique_ptr<TOTFFont> OTFFont;
  bool Loaded = false;           // the program was read
  UString Error;                 // why it was not
  size_t ProgramBytes = 0;       // the decoded program's size
  std::vector<TPDFFont*> Fonts;  // the fonts built on this program, in order of creation
};

// A font's widths, never changed once read: fonts that name one width array share one table.
class TPDFWidths {
 public:
  using TTable = std::shared_ptr<const TWidthRuns>;
  TPDFWidths() = default;
  TPDFWidths(std::vector<int32_t> widths)
      : table_(std::make_shared<const TWidthRuns>(std::move(widths))) {}
  explicit TPDFWidths(TTable table) : table_(std::move(table)) {}
  size_t size() const { return table_ ? table_->size() : 0; }
  bool empty() const { return size() == 0; }
  int32_t operator[](size_t i) const { return (*table_)[i]; }
  const TTable& Table() const { return table_; }

 private:
  TTable table_;
};

// Fonts whose glyphs are symbols the reader knows by code. WingdingsCodes: a Wingdings font
// whose codes decode through the Wingdings map itself.
enum class TPDFSymbolFont : uint8_t { None, Symbol, Wingdings, WingdingsCodes };

// The symbol font a /BaseFont names (a subset's tag set aside).
TPDFSymbolFont SymbolFontOf(UStringView baseFont);

// Reads the characters appended since from as the symbol font shows them: its private-use
// characters (U+F020..U+F0FF) and, in a Wingdings font, characters that restate a Wingdings code
// become the font's own characters, or nothing where it has none; control characters of a
// Wingdings font become nothing. In any other font the characters of that private-use range are
// left out.
void ReadSymbolCharacters(TPDFLine& line, int32_t from, TPDFSymbolFont font);

class TPDFFont : public THtBaseFont {
 public:
  TPDFFont(TPDFDocument& document, TPDFDictionary& fontDict, uint8_t fontKind);
  ~TPDFFont() override;

  TPDFDocument& Document;
  TPDFDictionary& FontDict;
  TPDFDictionary* FontDescriptor = nullptr;  // a composite font's: the descendant's
  uint32_t FontObjectNumber = 0;
  UString BaseFont;
  uint8_t FontKind = pfkOther;  // TPDFFontKind

  TPDFWidths Widths;  // index = code - FirstChar (composite fonts: the CID)
  int32_t FirstWidthCID = -1;

  // The maps codes decode through; either may be null. They may be shared (a standard encoding, a
  // predefined CMap, a CMap stream parsed once per document) and are never changed through these
  // pointers; a font that needs a changed map holds its own copy.
  const THtCMap* EncodingMap = nullptr;
  const THtCMap* ToUnicodeMap = nullptr;
  // Composite fonts whose codes are not their CIDs (a predefined CMap): code to CID, for widths.
  const THtCMap* CIDMap = nullptr;
  // Where the codes decode to substitutes made unique (their ToUnicode values repeat): the
  // ToUnicode map that gives what they read as.
  const THtCMap* ActualTextMap = nullptr;
  uint8_t EncodingKind = 0;     // 0 none, 1 CMap, 2 WinAnsi base, 3 MacRoman base or Symbol
  uint8_t DecodeMode = pdmRaw;  // TPDFDecodeMode
  uint32_t CodeBytes = 1;       // bytes per code: 1 or 2
  // A composite font whose CMap mixes codes of different lengths: how its strings split into
  // codes (CodeBytes is then unused); empty otherwise.
  TCodeSpace CodeSpace;
  int32_t CodeShift = 0;    // added to raw codes
  uint32_t SpaceCode = 0;   // 32 when code 32 decodes to a space, 0xFFFF for raw codes
  uint32_t SpaceWidth = 0;  // width of the code that decodes to a space, 0 when unknown

  uint32_t Flags = 0;  // descriptor /Flags
  float FontBBox[4] = {0, 0, 0, 0};
  uint32_t FontHeight = 1000;     // Ascent + |Descent|, 1000 when that is 0
  std::vector<uint8_t> GlyphSet;  // composite fonts: /CIDSet bits, most significant bit first

  TPDFFontStream* FontProgram = nullptr;  // owned by the document

  // Type 3: the glyph procedures (/CharProcs, glyph name -> content stream) and the glyph space
  // (/FontMatrix; the identity for other fonts). The glyph name of a code is GlyphName(code).
  TPDFDictionary* CharProcs = nullptr;
  THtMatrixData FontMatrix;

  // Appends the characters and codes of a string's bytes to the line.
  virtual void DecodeString(std::span<const uint8_t> bytes, TPDFLine& line) const;
  // The font is a symbol font (by its /BaseFont).
  TPDFSymbolFont SymbolFont = TPDFSymbolFont::None;
  // The advance of the line's codes in text-space units at that size: each code's width (or
  // MissingWidth where it has none) times size / 1000.
  float LineWidth(const TPDFLine& line, float size) const;
  // Writes vertically (a composite font with a -V CMap). The reader lays such text out like
  // horizontal text; the flag is for callers that want to know.
  bool Vertical() const { return VerticalWriting; }
  bool VerticalWriting = false;
  bool HasProgram() const { return FontProgram != nullptr; }
  // Composite fonts with a /CIDSet: records and asks whether a code was shown.
  void MarkGlyphUsed(uint32_t code);
  bool HasGlyph(uint32_t code) const;
  // The glyph name of a code (Type 3 glyph procedures are looked up by it); empty when none.
  std::string GlyphName(uint32_t code) const;

  int32_t GetGlyphCount() const override { return int32_t(Widths.size()); }
  int32_t GetWidths(int32_t gid) const override;
  uint32_t UnicodetoGID(uint32_t code) const override;
  uint16_t GIDtoUnicode(uint16_t code) const override;
  uint16_t GIDtoCID(uint16_t gid) const override;
  const THtCMap* ToUnicode() const override { return ToUnicodeMap; }

  virtual void LoadWidths();
  virtual void LoadToUnicode();

  // Maps this font owns (EncodingMap / ToUnicodeMap / ActualTextMap point here when they are the
  // font's own).
  std::unique_ptr<THtCMap> OwnEncoding;
  std::unique_ptr<THtCMap> OwnToUnicode;
  std::unique_ptr<THtCMap> OwnActualText;

 private:
  void DecodeStringCodes(std::span<const uint8_t> bytes, TPDFLine& line) const;
};

class TPDFType0Font : public TPDFFont {
 public:
  TPDFType0Font(TPDFDocument& document, TPDFDictionary& fontDict);

  TPDFDictionary* DescendantFont = nullptr;
  int32_t CIDSetCount = 0;
  // The decoded /CIDToGIDMap stream, which the document keeps: fonts that name one map share it.
  std::span<const uint8_t> CIDToGIDMap;

  void LoadWidths() override;
};

// What a document keeps of its fonts: the fonts by font dictionary, the font programs by stream
// object, and the CMap streams (encodings and ToUnicode maps) parsed once each.
class TPDFFontCache {
 public:
  TPDFFontCache();
  ~TPDFFontCache();
  std::unordered_map<const TPDFDictionary*, std::unique_ptr<TPDFFont>> Fonts;
  std::vector<std::unique_ptr<TPDFFontStream>> FontStreams;
  std::unordered_map<const TPDFStreamObject*, TPDFFontStream*> Programs;
  std::unordered_map<const TPDFStreamObject*, std::unique_ptr<THtCMap>> CMaps;
  // The maps borrowed from installed fonts, by family (its ASCII letters in lower case), each
  // looked up once (null: none lends one); a font that borrows points at its family's map.
  std::unordered_map<UString, std::unique_ptr<THtCMap>> BorrowedMaps;
  // Width tables by the array they were read from and how: a simple font's from its /Widths and
  // /FirstChar, a composite font's from its /W and /DW (with the first CID the array sets).
  struct TWidthTable {
    TPDFWidths::TTable Table;
    int32_t FirstWidthCID = -1;
  };
  std::map<std::tuple<const TPDFArray*, bool, int32_t>, TWidthTable> WidthTables;
  // The document that each further use of a CMap is charged to (FontCacheOf sets it).
  TPDFDocument* Document = nullptr;
  // The CMap of a stream, parsed on first use; never null (text without a CMap is an empty map,
  // as is a CMap used again once the document's decoding budget cannot pay for it).
  const THtCMap& StreamCMap(TPDFStreamObject& stream);
  // Maps of the predefined CMaps, shared by every document and never changed: code to CID by
  // name, and code to Unicode by name and character collection (null where there is none).
  static const THtCMap* CIDMap(const std::string& name);
  static const THtCMap* CodeToUnicode(const std::string& name, const std::string& ordering);
};
TPDFFontCache& FontCacheOf(TPDFDocument& document);

// The font of a font dictionary, made on first use and stored in the document's font cache;
// later calls give the cached font. Raises EHtOfficeException for a font dictionary it cannot
// read (a /FontDescriptor or /DescendantFonts element of the wrong kind); a font program or
// encoding that cannot be read never raises, the font is then built without it.
TPDFFont* CreatePDFFont(TPDFDocument& document, TPDFDictionary& fontDict);

// The cached font of a font dictionary, or null when none was made yet. Fonts are cached per
// dictionary object (two direct font dictionaries of one resource object stay apart).
TPDFFont* FindFont(TPDFDocument& document, const TPDFDictionary& fontDict);

// Appends the characters and codes of the bytes through a map (code length 1 or 2; a trailing odd
// byte of a two-byte map is a one-byte code; with a code space, each code is as long as the range
// its bytes match). Codes the map has no record for give code + the map's CIDShift; with
// ligatures on a record's ligature text replaces its value.
void DecodeCodes(const THtCMap& map, std::span<const uint8_t> bytes, TPDFLine& line,
                 uint32_t codeLength, bool useLigatures, const TCodeSpace* codeSpace = nullptr);
