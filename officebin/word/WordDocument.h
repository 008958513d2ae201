// Reader of Word binary documents: Word 97-2003 and the older Word 6/95 layout inside a compound
// file, and plain Word 2 files. The load reads the File Information Block, the text pieces, the
// sections and the tables of the table stream (styles, paragraph and character runs, fonts,
// footnotes, lists, text boxes, headers and footers). The body is built when its output is first
// asked for, as an HTML tree: one `div` per paragraph (headings, list items and table cells as
// their own elements) under a `div` of class "part docbody", with the page headers and footers in
// front of it. Each block of the body is written out and let go as soon as nothing can change it
// any more, so that the tree never holds more than the blocks still open. Read for a walk, the
// body is built without its look (no style declarations or classes) and each block is handed to
// the walk input as its markup would parse, without being written as markup.
//
// Text follows the document's character order: the pieces are kept in the order of the piece
// table and a file offset maps to its character through the piece that holds it, so text a
// fast save left unreferenced in the file never appears. Every offset and count read from the file
// is checked; a damaged table is skipped, and only a file that cannot be read at all raises.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docconv/base/OfficeArtPicture.h"
#include "docconv/base/OfficeBinaryDocument.h"
#include "officebin/officeart/OfficeArtShape.h"
#include "officebin/word/WordProperties.h"
#include "platform/HtDocument.h"
#include "platform/StyleIndexer.h"

// One text piece. Start and End are byte offsets in "WordDocument" (End inclusive); a piece of
// n characters ends at Start + n - 1 (8-bit) or Start + 2n - 1 (UTF-16).
struct TWordTextBlock {
  int64_t Start = 0;
  int64_t End = -1;
  int64_t Count = 0;
  int Shift = 0;  // 1 for UTF-16 pieces
  int64_t Cp = 0;
  bool EightBit = true;
  uint16_t Prm = 0;
  // The characters: where they lie in "WordDocument" (UTF-16 text read in place: Count units),
  // else decoded.
  UStringView Text() const {
    return InPlace != nullptr ? UStringView(InPlace, static_cast<size_t>(Count)) : Own;
  }
  const char16_t* InPlace = nullptr;  // points into the document's main stream
  UString Own;
};

// The pieces in character order, with an index by file offset for the reverse look-up.
class TWordText {
 public:
  std::vector<TWordTextBlock> Pieces;

  // Appends a piece after the ones added so far; its character position follows theirs.
  void AddPiece(TWordTextBlock piece);
  int64_t Length() const { return length_; }
  // The index of the piece holding byte `fc`, -1 when none does.
  int PieceAt(int64_t fc) const;
  // The 1-based position of the character at `fc`; for a byte no piece holds, the position of
  // the last character before it in file order.
  int64_t PositionOf(int64_t fc) const;
  // The characters at positions first..last (1-based, inclusive).
  UString TextOfPositions(int64_t first, int64_t last) const;
  // The last character of the range ForEachOfRange reads; -1 when it is empty.
  int LastOfRange(int64_t firstFc, int64_t lastFc) const;
  // The piece whose characters include position `cp` (0-based), -1 when none.
  int PieceAtCp(int64_t cp) const;
  // Calls `take` with the characters of bytes firstFc..lastFc (inclusive) that pieces hold, in
  // file order: a view of each piece's part.
  template <class F>
  void ForEachOfRange(int64_t firstFc, int64_t lastFc, F&& take) const;

 private:
  std::vector<int> byFc_;  // piece indexes ordered by Start
  int64_t length_ = 0;
};

template <class F>
void TWordText::ForEachOfRange(int64_t firstFc, int64_t lastFc, F&& take) const {
  auto at = std::upper_bound(byFc_.begin(), byFc_.end(), firstFc, [this](int64_t f, int i) {
    return f < Pieces[static_cast<size_t>(i)].Start;
  });
  if (at != byFc_.begin()) --at;
  for (; at != byFc_.end(); ++at) {
    const TWordTextBlock& piece = Pieces[static_cast<size_t>(*at)];
    if (piece.Start > lastFc) break;
    if (piece.End < firstFc) continue;
    const int64_t from = (std::max(firstFc, piece.Start) - piece.Start) >> piece.Shift;
    const int64_t to = ((std::min(lastFc, piece.End) - piece.Start) >> piece.Shift) + 1;
    const UStringView text = piece.Text();
    const auto available = static_cast<int64_t>(text.size());
    if (from < to && from < available)
      take(text.substr(static_cast<size_t>(from),
                       static_cast<size_t>(std::min(to, available) - from)));
  }
}

struct TWordSection {
  int32_t LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
  int32_t HeaderDistance = 0, FooterDistance = 0;
  bool TitlePage = false;
  int32_t PageWidth = 0, PageHeight = 0;
  uint8_t BreakCode = 2;
  int64_t StartCp = 0, EndCp = 0;
};

struct TWordStyleItem {
  uint8_t Base[10] = {};
  bool Empty = true;
  UString Name;
  TWordPropertyList Properties;
  // What the style gives a run's empty character set, once converted (WordCharacterCSS).
  std::optional<TWordCharacterFold> CharacterFold;
  int Kind() const { return (Base[2] | (Base[3] << 8)) & 0xF; }
  int BaseIndex() const { return (Base[2] | (Base[3] << 8)) >> 4; }
};

struct TWordStyleSheet {
  uint8_t Stshi[18] = {};
  std::vector<TWordStyleItem> Styles;
};

// The properties of a paragraph or character run; runs of one FKP page pointing at the same
// entry share one.
// A symbol font whose codes a run's text is in: none, the Symbol font or Wingdings; Unread
// until the run's declarations are read for it.
enum class TWordSymbolFont : uint8_t { Unread, None, Symbol, Wingdings };

struct TWordParaStyle {
  TWordPropertyList Own;       // paragraphs: emptied into Resolved
  TWordPropertyList Resolved;  // paragraphs: own properties, then the style chain
  // What the paragraphs or runs of these properties convert to, kept once converted: the
  // character declarations (where converting them took none of the document's style work, so
  // that they come out the same every time) and the paragraph's, outside and inside a cell.
  std::optional<TCSSStyleSet> CharacterCSS;
  std::optional<UString> ParagraphCSS[2];
  // Runs: the class and the style attribute of their span, from CharacterCSS as it is.
  struct TSpan {
    UString Class, Style;
  };
  std::optional<TSpan> RunSpan;
  // Runs: the symbol font CharacterCSS names, once read.
  TWordSymbolFont SymbolFont = TWordSymbolFont::Unread;
  // Paragraphs: Resolved's table depth, read once it is resolved.
  int32_t TableDepth = 0;
  // Paragraphs: what Resolved says of a paragraph's place, read once it is resolved (its entries
  // and those of its shared lists stay where they are while the document is read): an inner
  // cell's end, an inner row's end, a row's end, a frame's width and position, an outline level.
  struct TMarks {
    bool InnerCellEnd = false, InnerRowEnd = false, RowEnd = false;
    const TWordProperty* Width = nullptr;
    const TWordProperty* Position = nullptr;
    const TWordProperty* Outline = nullptr;
  };
  TMarks Marks;
  // Paragraphs: whether Resolved names a list (without one no paragraph of it is a list item).
  bool NamesList = false;
  // Paragraphs: Resolved names no table (a depth, a cell or row end) and no frame.
  bool PlainProperties() const {
    return TableDepth <= 0 && !Marks.InnerCellEnd && !Marks.InnerRowEnd && !Marks.RowEnd &&
           Marks.Width == nullptr && Marks.Position == nullptr;
  }
};

// The character declarations a run is written with: those kept on the run's properties (Owner),
// until a change makes them the run's own.
struct TWordRunCSS {
  TCSSStyleSet Own;
  const TCSSStyleSet* Set = &Own;
  TWordParaStyle* Owner = nullptr;
  // The symbol font whose codes the run's text is in, read from the run's font before a piece of
  // the run changes the font its markup names.
  using TSymbolFont = TWordSymbolFont;
  TSymbolFont SymbolFont = TSymbolFont::Unread;

  TWordRunCSS() = default;
  TWordRunCSS(const TWordRunCSS&) = delete;
  TWordRunCSS& operator=(const TWordRunCSS&) = delete;
  // The declarations to change, copied from the kept ones first.
  TCSSStyleSet& Change() {
    if (Set != &Own) Own = *Set;
    Set = &Own;
    Owner = nullptr;
    return Own;
  }
};

// One paragraph or character run of a bin table: bytes Start..End of "WordDocument".
struct TWordPara {
  int64_t Start = 0;
  int64_t End = -1;
  TWordParaStyle* Style = nullptr;  // owned by TWordDocument::ParaStyles
};

// The order of runs in a bin table: by their first byte.
inline bool StartsBefore(const TWordPara& a, const TWordPara& b) { return a.Start < b.Start; }

struct TWordFont {
  uint8_t Ffn[39] = {};
  UString Name;
  UString AltName;
};

struct TWordFootnote {
  int64_t RefCp = 0;
  UString Text;
};

struct TWordTextBox {
  int64_t FirstPosition = 0, LastPosition = 0;
  int64_t AnchorCp = -1;
  uint32_t ShapeId = 0;
  UString Text;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// An inline picture written: where the store entry of its picture lies, so that the picture can
// be read again by name ("P" and its index).
struct TWordPictureRef {
  const TMemoryStream* Stream = nullptr;
  int64_t Position = 0;  // of the entry's body
};

// Pixels cut from each side of a picture.
struct TPictureCrop {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Any() const { return Left != 0 || Top != 0 || Right != 0 || Bottom != 0; }
};

struct TWordFloatPic {
  int64_t Cp = 0;
  uint32_t ShapeId = 0;
  int WrapKind = 0;
  int WrapSide = 0;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TWordListFormat {
  uint8_t Lstf[28] = {};
  uint32_t Lsid() const {
    return Lstf[0] | (Lstf[1] << 8) | (Lstf[2] << 16) | (static_cast<uint32_t>(Lstf[3]) << 24);
  }
  bool Simple() const { return (Lstf[26] & 1) != 0; }
  size_t FirstLevel =
      0;  // where this list's levels start in ListLevels (one level if simple, else nine)
};

struct TLVLF {
  uint8_t Lvlf[28] = {};
  UString NumberText;
  // The paragraph, then the character properties, parsed when first asked for: most levels of a
  // document's lists are never used.
  const TWordPropertyList& Properties() const;
  // Where the properties lie: the table stream, which outlives the level, and the offset of the
  // paragraph properties in it (the character properties follow).
  std::span<const uint8_t> Table;
  int64_t PropertiesAt = 0;
  int32_t StartAt() const {
    return static_cast<int32_t>(Lvlf[0] | (Lvlf[1] << 8) | (Lvlf[2] << 16) |
                                (static_cast<uint32_t>(Lvlf[3]) << 24));
  }
  int Nfc() const { return Lvlf[4]; }

 private:
  mutable std::optional<TWordPropertyList> properties_;
};

struct TWordListOverrideLevel {
  bool Formatting = false;
  int Level = 0;
  int32_t StartAt = 0;
  uint32_t Flags = 0;
  TLVLF Definition;
};

struct TWordListOverrideData {
  uint32_t Lsid = 0;
  uint8_t IbstFltAutoNum = 0;
  std::vector<TWordListOverrideLevel> Levels;
  int ListIndex = -1;  // into ListFormats; -1 when no list has the lsid
  int32_t Counters[11] = {};
};

enum class THtHeaderFooterPageType { None, Default, First, Even, Odd };

class THtPageHeaderFooter {
 public:
  explicit THtPageHeaderFooter(THtOfficeDocument& document) : Document(document) {}
  virtual ~THtPageHeaderFooter() = default;
  virtual UString GetHTML() { return {}; }

  THtOfficeDocument& Document;
  bool IsHeader = true;
  THtHeaderFooterPageType PageType = THtHeaderFooterPageType::None;
};

class TWordPageHeaderFooter : public THtPageHeaderFooter {
 public:
  using THtPageHeaderFooter::THtPageHeaderFooter;
  UString GetHTML() override { return HTML; }
  UString HTML;
  // The frame its story was rendered into, which a walk reads for it (a frame of another page
  // rule, the same class and the same story); null for a frame left empty.
  const THtNode* Rendered = nullptr;
};

using THtHeaderFooterList = std::vector<std::unique_ptr<THtPageHeaderFooter>>;

// What a cell definition of a row's table definition gives its cell: style declarations, the
// merge marks (null: none) and the width (empty: none). Style stays empty when the document is
// read for a walk.
struct TWordCellDefinition {
  UString Style;
  const char16_t* Rowspan = nullptr;
  const char16_t* Colspan = nullptr;
  UString Width;
};

struct TWordListStackItem {
  THtNode* List = nullptr;
  int32_t Ilfo = 0;
  int32_t Level = 0;
};

struct TWordField {
  THtNode* Node = nullptr;
  UString Instruction;
  bool Gathering = true;
};

// A paragraph in character order: its text as byte ranges, each inside one piece, and the run
// of the bin table that holds its paragraph mark (-1 for text no run covers).
struct TWordSegment {
  int64_t FirstFc = 0, LastFc = -1;
  int64_t Cp = 0;  // of the first character
  int Piece = 0;
};
struct TWordParagraph {
  size_t FirstSegment = 0, SegmentCount = 0;
  int Run = -1;
  int64_t FirstCp = 0, LastCp = -1;
};

class TWordDocument : public THtOfficeBinaryDocument {
 public:
  TWordDocument();
  ~TWordDocument() override;

  // The table stream; in a Word 6/95 file the main stream itself.
  TMemoryStream* TableStream = nullptr;
  std::unique_ptr<TMemoryStream> DataStream;
  std::vector<uint8_t> Fib;   // FibBase and the variable blocks as read
  std::vector<uint8_t> Fib6;  // Word 6/95 files: their first 392 bytes
  int CodePage = 1252;
  uint16_t WIdent = 0;
  uint16_t FibFlags = 0;
  TWordText Text;
  TWordStyleSheet StyleSheet;
  int32_t DefaultFontAscii = 0, DefaultFontFarEast = 0;
  std::vector<TWordPara> ParagraphRuns;
  std::vector<TWordPara> CharacterRuns;
  std::vector<std::unique_ptr<TWordParaStyle>> ParaStyles;
  std::vector<TWordFont> Fonts;
  std::vector<TWordFootnote> Footnotes;  // ordered by reference position
  std::vector<TWordTextBox> TextBoxes;
  std::vector<TWordFloatPic> FloatingPictures;
  std::vector<TWordListFormat> ListFormats;
  std::vector<TLVLF> ListLevels;
  std::vector<TWordListOverrideData> ListOverrides;
  std::vector<TWordSection> Sections;
  int32_t PageMargins[4] = {16, 16, 16, 16};  // left, top, right, bottom
  THtHeaderFooterList Headers, Footers;
  std::unique_ptr<THtNode> Root;
  THtNode* Current = nullptr;
  std::unique_ptr<TStyleIndexer> StyleIndexer;
  UString DocumentCSS;
  bool InFooter = false;
  // The shapes of the drawings (a group's members are its Children) and of inline pictures.
  TOfficeArtShapes Shapes;
  // The picture store of the drawing group, in store order.
  std::vector<TOfficeArtPicture> Pictures;
  std::vector<TWordPictureRef> PictureStack;

  // Paragraphs in character order (built after the runs are read).
  std::vector<TWordSegment> Segments;
  std::vector<TWordParagraph> Paragraphs;

  // ---- The reader base.
  void Load() override;
  // The output functions render the body first when it is still to be written.
  UString GetHTML() override;
  UString TakeHTMLWithStyle() override;
  // The page headers and footers as one part, then the body a few blocks at a time, each part a
  // `div` of class kWordBodyClass holding whole top-level blocks; no style sheet. A body that
  // cannot be cut safely (a damaged one whose paragraphs may change the body element itself)
  // comes whole, in one part with the headers and footers.
  void WriteHTMLParts(const THtPartEvent& part) override;
  // The same parts as the walk reads their parse, without markup: the page headers and footers,
  // then the body a few blocks at a time. A part holding an element the parser would move, close
  // or drop is written as markup and parsed.
  void WriteWalkInput(TWalkInput& input) override;
  // What the last walk input was written as: the body's top-level blocks handed on as they stand,
  // those of parts written as markup and parsed, and those parts (the headers and footers, a body
  // that could not be cut, a part holding a block that does not parse as it stands).
  size_t WalkBlocksDirect = 0, WalkBlocksAsMarkup = 0, WalkPartsAsMarkup = 0;
  UString GetCSS() override;
  UString GetFontName(int32_t index) override;
  bool SupportsTextOnly() const override { return true; }
  bool IsPagedMedia() const override { return false; }
  // The text of every piece in character order, each followed by a blank. The callback, when
  // given, sees the text after each piece; false stops.
  UString GetText(const THtTextCallback& onText = {}) override;
  const TOfficeArtPicture* GetPicture(int32_t index) override;
  // The story of text box id >> 16 (counting from 1) of the drawing being read, without runs.
  std::shared_ptr<const TOfficeText> GetTextBoxText(int32_t id) override;
  // "P" + n: the picture of inline picture n; other names as the base reads them.
  std::vector<uint8_t> ImageData(const UString& name) override;

  bool IsWord6() const { return WIdent <= 0xA5EB; }
  // FIB values by their published index (0 when the FIB is too short).
  int32_t FibLong(int index) const;
  uint32_t FibFc(int pair) const;
  uint32_t FibLcb(int pair) const;
  // The bytes of the "Data" stream, empty when the file has none.
  std::span<const uint8_t> GetDataStream();
  void SetCurrent(THtNode* node) { Current = node; }
  const TWordSection* FirstSection() const { return Sections.empty() ? nullptr : &Sections[0]; }

  // ---- Tables (WordTables.cpp).
  void ReadStyleSheet(uint32_t fc, uint32_t length);
  void ReadParagraphRuns(uint32_t fc, uint32_t length);
  void ReadCharacterRuns();
  void ReadFonts();
  void ReadFootnotes();
  void ReadLists();
  void ReadTextBoxes();
  void ReadHeadersFooters();
  // The paragraph's own properties on its style chain, or the long list of the "Data" stream that
  // takes the place of both; either is resolved once per document and shared.
  void ResolveParagraphStyle(TWordParaStyle& style);
  // The properties of style `istd` with those of the styles it is based on in front, up to
  // kMaxStyleChain styles and each style once; null for style 0 and for no style.
  const TWordSharedProperties* StyleChain(uint16_t istd);
  static constexpr int kMaxStyleChain = 6;
  // The property list at `offset` of the "Data" stream (sprmPHugePapx); null past what the
  // stream can hold in distinct lists.
  const TWordSharedProperties* HugePropertyList(uint32_t offset);
  // Property entries the character styles named by runs may still take in, beyond what is
  // converted once and kept: a run naming a style after other properties converts it again.
  int64_t StyleWorkLeft = int64_t{1} << 24;
  // The drawing group: its picture store and the shapes of the main and header drawings. A
  // damaged group leaves the document without drawings.
  void ReadDrawings();
  // Indexes the shapes read and the floating shapes by anchor for the look-ups while rendering.
  void IndexDrawings();
  // Renders the paragraphs whose first character lies at positions first..last (1-based).
  void RenderStoryRange(int64_t first, int64_t last);
  // The indexes [from, to) of those paragraphs; from == to when there are none.
  std::pair<size_t, size_t> StoryParagraphs(int64_t first, int64_t last) const;
  // The body's markup is handed on whenever this much has gathered.
  static constexpr size_t kBodyPartChars = size_t{1} << 16;
  // What header and footer stories named again by a damaged table may copy in all.
  static constexpr int64_t kMaxRepeatedStoryChars = int64_t{8} << 20;
  // List markers of all list overrides together; many overrides of one list level each repeat
  // its marker, so the style sheet stops taking markers past this many characters.
  static constexpr size_t kMaxListMarkerCSSChars = size_t{4} << 20;

  // ---- HTML building (WordHTML.cpp, WordTableCells.cpp).
  void RenderParagraphs(size_t first, size_t last);
  void WriteText(UStringView text);
  // The same for text the caller is done with: it becomes the text node when all of it is kept.
  void WriteOwnText(UString&& text);
  void WriteRun(UString text, TWordRunCSS& style);
  void WriteRunText(UStringView text, int64_t firstFc, int shift, int runIndex, TWordRunCSS& style,
                    bool ordinary = false);
  void HandleMarkCharacter(char16_t c, int64_t fc, int runIndex);
  // The footnote whose reference mark follows a character of positions first..last (0-based
  // character positions), -1 when none.
  int FindFootnote(int64_t firstCp, int64_t lastCp) const;
  int FindTextBox(int64_t anchorCp) const;

  // ---- Pictures, drawings and text boxes (WordDrawings.cpp).
  // Parses `html` and appends what it holds to the current node.
  void AppendHTML(UStringView html);
  // One picture at the current node: a metafile as SVG (its text also with pictures off), any
  // other kind as an `img` only with pictures on. `name` is what ImageData answers to.
  void WritePicture(std::span<const uint8_t> data, const UString& type, int32_t width,
                    int32_t height, const UString& name, const TPictureCrop& crop);
  // The text box anchored at `anchorCp` as an inline block holding its story; true when its shape
  // was found (or the box was already written).
  bool RenderTextBox(int64_t anchorCp);
  // The inline picture whose PICF lies at `offset` of the "Data" stream.
  void WriteInlinePicture(uint32_t offset);
  // The first floating shape anchored at firstCp..lastCp, placed by its wrapping.
  void WriteFloatingPicture(int64_t firstCp, int64_t lastCp, bool freeStanding);
  static double OfficeArtPropertyAsFloat(const TOfficeArtShape& shape, uint16_t id);
  // Opaque 0xAARRGGBB; 0 when the shape names no line colour.
  static uint32_t ShapeLineColor(const TOfficeArtShape& shape);
  static UString ShapeLineStyle(const TOfficeArtShape& shape);

  const TWordPropertyList& ParagraphList(const TWordParagraph& paragraph) const;
  // What the paragraph's properties say of its place (TWordParaStyle::Marks); none without them.
  const TWordParaStyle::TMarks& ParagraphMarks(const TWordParagraph& paragraph) const;
  // The properties of the paragraph's run; null when no run holds it.
  TWordParaStyle* ParagraphStyle(const TWordParagraph& paragraph) const;
  // The table depth of the paragraph's list (TWordPropertyList::TableDepth), read once.
  int32_t ParagraphTableDepth(const TWordParagraph& paragraph) const;
  // WordCharacterCSS of `list`, the properties of `owner` (null: none), from an empty set:
  // converted once per owner where that can be kept, and then the kept set; otherwise null, the
  // declarations converted into the empty `style`.
  const TCSSStyleSet* CharacterCSSOf(TWordParaStyle* owner, const TWordPropertyList& list,
                                     TCSSStyleSet& style) {
    if (owner != nullptr && owner->CharacterCSS) return &*owner->CharacterCSS;
    return ConvertCharacterCSS(owner, list, style);
  }
  const TCSSStyleSet* ConvertCharacterCSS(TWordParaStyle* owner, const TWordPropertyList& list,
                                          TCSSStyleSet& style);

 private:
  struct TTableState {
    int Tables = 0, Rows = 0, Cells = 0;
    bool HasFrameWidth = false, HasFramePos = false;
    uint16_t FrameWidth = 0, FramePos = 0;
  };

  void LoadWord2();
  // Renders the body once: into Output after the headers and footers, or handed to `part`.
  void RenderBody();
  // To `part` when given, else to `walk` when given, else into Output.
  void WriteBody(const THtPartEvent* part, TWalkInput* walk);
  // False when a paragraph of the first `count` may render into the body element itself (a cell
  // end outside any table) and so change its tag: the body is then written whole at the end.
  bool BodyCanBeCut(size_t count) const;
  // Writes out the body's finished blocks and lets them go; the last call closes the body.
  void FlushBody(bool last);
  // Hands `markup` to `part`, uncharged: the taker's work is not this document's output.
  static void HandOver(const THtPartEvent& part, UString markup);
  // ---- Reading for a walk (WordWalkInput.cpp).
  // Whether the document is read for a walk input: its stories are built without their look
  // (style declarations and classes).
  bool ForWalk() const { return WalkInput != nullptr; }
  // Hands the body's finished blocks to the walk input and lets them go, ending a part whenever
  // enough text has gathered and at the last call.
  void WriteBodyBlocksForWalk(bool last);
  // Ends the walk input's part when one is open.
  void EndWalkPart();
  // `markup` parsed (uncharged: it was charged as written) and handed to the walk input as a
  // part of its own.
  void WriteMarkupForWalk(UStringView markup);
  // The body written whole (one that could not be cut, whose element may have changed) handed
  // to the walk input as a part of its own: as it stands where it parses so, else its markup
  // parsed.
  void WriteWholeBodyForWalk();
  // The page headers and footers, whose markup is `front`, handed to the walk input as a part of
  // their own: their frames as they stand where each parses so, else `front` parsed.
  void WriteHeadersFootersForWalk(UStringView front);
  // A plain body paragraph (IsPlainBodyParagraph) rendered for the walk: the nodes its runs would
  // make are charged and kept as the texts they hold, then handed to the walk input as its block
  // would be. Cut short by the output budget or the work meter, what was kept becomes the nodes,
  // in the body, that the paragraph loop would have left there.
  void WritePlainParagraphForWalk(const TWordParagraph& paragraph, UStringView tag,
                                  UStringView tocLevel);
  // Where the paragraph loop writes a text node: the current node, or the plain paragraph being
  // read for the walk.
  void AddTextNode(UString&& text);
  // A text node of the plain paragraph read for the walk. `ordinary`: the text is known to hold
  // only ordinary characters (IsOrdinaryTextUnit), which its checks then need not look for.
  void AddPlainText(UStringView text, bool ordinary = false);
  // The same, its text charged already.
  void KeepPlainText(UStringView text, bool ordinary);
  // A run of ordinary characters that lies in its piece, read for a walk: charged now and held back
  // as text joined to the runs just before it that lie before it in the same text (the node it
  // would go to is theirs). False where the run is written otherwise: in a span, or into a field's
  // instruction.
  bool OrdinaryRunJoins(UStringView text, TWordRunCSS& style);
  // Writes the text OrdinaryRunJoins charged and held back, into the plain paragraph or the current
  // node; before anything else is written, and when the paragraph's runs end.
  void KeepHeldRunText();
  // Whether a run of ordinary characters written with `style` goes into a text node, not a span.
  bool OrdinaryRunIsText(TWordRunCSS& style);
  // A piece of a run without mark characters read for a walk, as WriteRun writes it.
  void WriteRunView(UStringView text, TWordRunCSS& style, bool ordinary = false);
  // AddTextNode for text kept elsewhere.
  void AddTextView(UStringView text, bool ordinary = false);
  // Where the text goes elsewhere than into a node of its own (the plain paragraph, the text
  // node before it): true when it went there.
  bool JoinsTextBefore(UStringView text, bool ordinary = false);
  // The symbol font whose codes the run's text is in (TWordRunCSS::SymbolFont), when unread.
  void ReadSymbolFont(TWordRunCSS& style);
  void ReadFib();
  void ReadPieceTable();
  void AddPieceBytes(int64_t start, int64_t count, bool eightBit, int codePage, uint16_t prm);
  void ReadSections(uint32_t fc, uint32_t length);
  void BuildParagraphs();
  void WriteWord6Text();

  void RenderParagraph(const TWordParagraph& paragraph, TTableState& state);
  // The paragraph's text; held in `joined` where it spans more than one part of the pieces.
  UStringView ParagraphText(const TWordParagraph& paragraph, UString& joined);
  // A positioned paragraph (a frame) opens its frame's element, or styles the table it stands in;
  // the paragraph after the last of one frame leaves it.
  void PlaceFrame(const TWordPropertyList& list, const TWordParaStyle::TMarks& marks,
                  TTableState& state);
  // The end of a cell's paragraph: back to the cell, which when empty is marked as merged with
  // the one above or given a no-break space (in the look of the paragraph's last run).
  void EndCell(const TWordParagraph& paragraph, const TWordPropertyList& list);
  // Whether the paragraph, rendered now, would be a block of its text alone in the body, cut
  // after it: an element (`div`, or a heading) holding text and spans of no class, with no table,
  // frame, list, field, footnote, break or drawn object in or around it. Read for a walk, such a
  // paragraph goes to the walk input straight from its runs (WriteParagraphForWalk), no node
  // made.
  bool IsPlainBodyParagraph(const TWordParagraph& paragraph, const TWordPropertyList& list,
                            UStringView text, const TTableState& state);
  // The list override and level a paragraph's list item is placed in, null when it is none.
  TWordListOverrideData* ListItemOf(const TWordPropertyList& list, int32_t& ilfo, int& level);
  void RenderRuns(const TWordParagraph& paragraph);
  void RenderRunsOf(const TWordParagraph& paragraph);
  // The first character run starting after byte `fc` (upper_bound by Start).
  std::vector<TWordPara>::iterator RunAfter(int64_t fc);
  void PlaceListItem(const TWordPropertyList& list, const TWordParagraph& paragraph);
  void LeaveList();
  void EndField(bool atParagraphEnd);
  THtNode* AddElement(UStringView tag);
  bool Attached(const THtNode* node) const;
  void RenderStory(int64_t first, int64_t last, THtNode* container);
  // Adds what the text box's shape says about its place and border; true when it was found.
  bool StyleTextBoxShape(const TWordTextBox& box, TCSSStyleSet& style);
  // Reads the store entry at `position` of `stream` and the picture behind it; false when it
  // gives no bytes.
  bool ReadStoredBlip(std::span<const uint8_t> stream, int64_t position,
                      TOfficeArtPicture& picture);

  // `depth`: the list's table depth.
  void SyncTableDepth(const TWordPropertyList& list, int32_t depth, bool cellEnd, bool& closedTable,
                      TTableState& state);
  void EndTableRow(const TWordPropertyList& list, TTableState& state);
  void FinishTable(THtNode* table);
  void RemoveNode(THtNode* node);

  int sectionBreakCount_ = 0;
  // Where RunAfter found its last run.
  size_t runHint_ = 0;
  // Field begins past the deepest nesting kept are counted instead, and so are their ends.
  int skippedFields_ = 0;
  // Text boxes by anchor position, for the drawn-object characters.
  std::vector<std::pair<int64_t, int>> boxAnchors_;
  std::vector<TWordField> fieldStack_;
  std::vector<TWordListStackItem> listStack_;
  std::set<int> renderingBoxes_;
  std::vector<bool> boxRendered_;
  int storyDepth_ = 0;
  // Nodes taken out of the tree while it is built stay alive until the load ends, so that a
  // field or list still pointing into them never points at freed memory.
  std::vector<std::unique_ptr<THtNode>> removed_;
  std::unique_ptr<TMemoryStream> tableStream_;
  bool dataRead_ = false;
  std::unordered_map<uint16_t, std::unique_ptr<TWordSharedProperties>> styleChains_;
  std::unordered_map<uint32_t, std::unique_ptr<TWordSharedProperties>> hugeLists_;
  // The cells' part of the table definitions of rows, by the property entry.
  std::unordered_map<const TWordProperty*, std::vector<TWordCellDefinition>> cellDefinitions_;
  // Read for a walk, the widths rows' definitions give their cells, by table, kept here instead
  // of on the cells until the table is finished: only a table whose cells merge reads them (the
  // markup road keeps them on the cells). A cell's last entry is its width.
  struct TWalkCellWidth {
    const THtNode* Cell;
    const UString* Width;  // in cellDefinitions_
  };
  std::unordered_map<const THtNode*, std::vector<TWalkCellWidth>> walkCellWidths_;
  // Operand bytes the distinct long property lists may still take; set on first use.
  int64_t hugeBytesLeft_ = -1;
  size_t mainTextBoxCount_ = 0;
  // Characters GetTextBoxText may still hand to shapes: many shapes naming one long story would
  // otherwise each copy it.
  int64_t textBoxCharsLeft_ = 0;
  // The characters text-box stories may still render.
  int64_t boxWorkLeft_ = 0;
  // Shapes by id as the two searches find them, and floating shapes by anchor (with their index).
  std::unordered_map<uint32_t, TOfficeArtShape*> shapeById_, shapeInGroups_;
  std::vector<std::pair<int64_t, size_t>> floatAnchors_;
  // The body is still to be rendered (set by the load).
  bool bodyPending_ = false;
  // While the body renders: whether finished blocks are written out as it goes, the markup
  // gathered and not yet handed on, and where it goes (Output when null).
  bool cuttingBody_ = false;
  UString bodyOpenTag_;
  UString bodyMarkup_;
  const THtPartEvent* bodyParts_ = nullptr;
  // While the body is written for a walk: where to, whether a part of it is open there, and
  // the characters of text that part holds.
  TWalkInput* walkInput_ = nullptr;
  bool walkPartOpen_ = false;
  size_t walkPartChars_ = 0;
  // The plain paragraph being read for the walk: the texts of the text nodes its runs would make,
  // one after another in Texts, each with its length and whether a `span` holds it; while null,
  // the runs make nodes.
  struct TPlainParagraph {
    struct TNode {
      size_t Length = 0;
      bool InSpan = false;
      bool Ordinary = false;  // all its text ordinary characters, which read as written
    };
    UString Texts;
    std::vector<TNode> Nodes;
    bool SpanOpen = false;  // a span made, its text still to come
  };
  TPlainParagraph plainParagraph_;
  // The text of the run being written, its memory kept from run to run.
  UString runText_;
  TPlainParagraph* plain_ = nullptr;
  // Ordinary runs charged and not yet written, one after another in their piece's text
  // (OrdinaryRunJoins); empty whenever the paragraph's runs are not being read.
  UStringView heldRunText_;
  // Whether a symbol character of a run may stand for a mark character (a break, a field, a
  // drawn object): then no paragraph is taken for plain. Read once, when first asked.
  std::optional<bool> symbolMarks_;
  bool readingHeaderDrawing_ = false;
  bool writingInlineShape_ = false;
  std::vector<uint8_t> data_;
};

// ---- The body read for a walk (WordWalkInput.cpp).
// Whether the markup of `block`, an element or text standing in the body element, parses back into
// the tree as it stands: the same elements in the same places, with text other than white space
// only where HTML keeps it. (The parser adds a table's implied sections, which no walk reads.)
bool BodyBlockParsesAsItStands(const THtNode& block);
// Hands element `block` to `input` as the parse of its markup reads, where it parses as it stands:
// each run of adjacent text as the parser reads it, a `span` of no class or id left out (its text
// runs on in its parent's). Answers the characters of text handed.
size_t WriteBodyBlock(const THtNode& block, TWalkInput& input);
