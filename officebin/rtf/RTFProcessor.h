// The RTF engine: the group state and its stack, the paragraphs and destinations that collect
// what a file says, and the processor whose dispatch loop sends text to the current destination
// and control words to their handlers (the control-word table is built once and only read
// afterwards). TRTFDocument (RTFDocument.h) runs one processor per load and writes the paragraphs
// it collected as HTML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "docconv/base/ReaderLimits.h"
#include "docconv/base/WalkInput.h"
#include "officebin/rtf/RTFTokenizer.h"
#include "platform/CSSStyleSet.h"
#include "platform/CommandTable.h"
#include "platform/FastString.h"
#include "platform/StyleIndexer.h"
#include "platform/UString.h"

class TRTFDocument;
class TRTFProcessor;
class TRTFDestination;

using TRTFCommandRec = TCommandRecOf<TRTFProcessor>;

// Borders being defined, per side top, right, bottom, left.
struct TRTFBorder {
  int32_t Side = 0;
  int32_t Widths[4] = {0, 0, 0, 0};   // pixels; 0 = none
  uint32_t Colors[4] = {0, 0, 0, 0};  // 0xFFRRGGBB when set

  bool Empty() const {
    return Widths[0] == 0 && Widths[1] == 0 && Widths[2] == 0 && Widths[3] == 0;
  }
};

// Adds the border declarations ("border-top" ... "border-left") of the sides with a width.
void BorderToCSS(const TRTFBorder& border, TCSSStyleSet& style);

// A style set that group states, paragraphs, style sheet entries and cell definitions share until
// one of them changes it: a copy copies a pointer, and a change copies the set first when another
// holder still shares it. So a long style in force over many paragraphs, runs or rows is held (and
// turned into text) once, not once per holder.
class TRTFSharedStyle {
 public:
  const TCSSStyleSet& Set() const { return data_ ? data_->Set : Empty(); }
  UString GetValue(UStringView name) const { return Set().GetValue(name); }
  const TCSSProperty* Find(UStringView name) const { return Set().Find(name); }
  bool Has(UStringView name) const { return Set().Has(name); }
  double GetLength(UStringView name) const { return Set().GetLength(name); }
  // TCSSStyleSet::AsString, made once for every holder of this set.
  const UString& AsString() const;
  bool SameSet(const TRTFSharedStyle& other) const { return data_ == other.data_; }
  // The same set or one with the same entries in the same order.
  bool SameEntries(const TRTFSharedStyle& other) const;

  // Changes copy the set first when it is shared; setting a value it already holds changes
  // nothing.
  void SetValue(UStringView name, UStringView value);
  void Remove(UStringView name);
  void Clear() { data_.reset(); }
  // The set, this holder's own, for changes of several entries at once.
  TCSSStyleSet& Edit();

 private:
  struct TData {
    TCSSStyleSet Set;
    mutable UString Text;
    mutable bool TextMade = false;
  };
  static const TCSSStyleSet& Empty();
  std::shared_ptr<TData> data_;
};

// The state of one open group.
struct TRTFState {
  TRTFDestination* Destination = nullptr;  // not owned
  TRTFSharedStyle ParaStyle;
  TRTFSharedStyle SpanStyle;
  int32_t CodePage = 0;
  // The decoding font in force (owned by the processor's font table).
  const TRTFFont* Font = nullptr;
  // The symbol font of the run, which \u characters are shown in.
  TRTFSymbolFont SymbolFont = TRTFSymbolFont::None;
  TRTFBorder Border;
  bool InTable = false;
  bool CellEnd = false;
  bool RowEnd = false;
  bool LastRow = false;
  int32_t ListOverride = 0;
  int32_t ListLevel = 0;
  int32_t UnicodeSkip = 1;
  // Inside \htmlrtf in a document that wraps HTML: the RTF here only stands in for HTML kept in
  // \htmltag groups, and nothing but groups and \htmlrtf itself is read.
  bool HtmlRtf = false;

  // The state a group opened inside this one starts with: everything but Border and LastRow is
  // copied.
  std::unique_ptr<TRTFState> Inherit() const;
};

// The formatting a paragraph ends with, as its writing reads it. Paragraphs that end alike share
// one (TRTFProcessor::ParagraphState): none is changed once a paragraph holds it.
struct TRTFParaState {
  TRTFSharedStyle ParaStyle;
  TRTFBorder Border;
  int32_t ListOverride = 0;
  int32_t ListLevel = 0;
  bool ParaStart = false;
  bool InTable = false;
  bool CellEnd = false;
  bool RowEnd = false;

  // The same formatting: equal style sets (entry by entry, in order), borders and marks.
  bool SameAs(const TRTFParaState& other) const;
};

struct TRTFListLevel {
  int32_t StartAt = 0;
  int32_t NumberFormat = 0;
  int32_t Justification = 0;
  int32_t Follow = 0;
  int32_t Picture = 0;
};

struct TRTFListStyle {
  int64_t ListId = 0;
  int64_t TemplateId = 0;
  bool Simple = false;
  int64_t StyleId = 0;
  std::vector<TRTFListLevel> Levels;
};

struct TRTFListOverride {
  int32_t Number = 0;
  const TRTFListStyle* List = nullptr;  // not owned; none when the list table lacks the id
};

// The units of a cell's preferred width (\clftsWidth).
inline constexpr int32_t kRTFWidthFiftiethsOfPercent = 2;
inline constexpr int32_t kRTFWidthTwips = 3;

// Number formats of list levels (\levelnfc) the reader names.
inline constexpr int32_t kRTFNumberBullet = 23;
inline constexpr int32_t kRTFNumberNone = 255;

// One cell definition of a table row.
struct TRTFCellProp {
  int32_t WidthType = 0;  // kRTFWidthFiftiethsOfPercent or kRTFWidthTwips
  double Right = 0;       // pixels
  double PreferredWidth = 0;
  bool VMergeContinue = false;
  // The paragraph formatting in force at the cell's definition, with the cell's borders.
  TRTFSharedStyle Style;
};

// The cell definitions of a table row. A row begun without a definition of its own takes over
// the cells of the row before it: the rows share one list, which is copied only when one of them
// changes it, so a definition taken over by many rows is held once.
class TRTFRowCells {
 public:
  size_t size() const { return data_ ? data_->size() : 0; }
  bool empty() const { return size() == 0; }
  const TRTFCellProp& operator[](size_t index) const { return (*data_)[index]; }
  const TRTFCellProp& back() const { return data_->back(); }
  std::span<const TRTFCellProp> First(size_t count) const {
    return data_ ? std::span<const TRTFCellProp>(*data_).first(count)
                 : std::span<const TRTFCellProp>();
  }
  // The list, this row's own, for changes.
  std::vector<TRTFCellProp>& Edit();

 private:
  std::shared_ptr<std::vector<TRTFCellProp>> data_;
};

// A break inside a paragraph read for a walk: a line break or a page (or column) break, before
// the character At of its text.
struct TRTFBreak {
  size_t At = 0;
  bool Page = false;
};

// What few paragraphs hold, kept apart so that the many others are smaller: read for a walk, the
// breaks in the text and a text box's paragraphs; a table row's definition.
struct TRTFParaRare {
  // The breaks in the text, in order.
  std::vector<TRTFBreak> Breaks;
  // A text box's paragraphs, written for a walk when the box ended and kept until the body is
  // written.
  std::unique_ptr<TRecordedWalkInput> Box;
  TRTFRowCells Cells;
  // The row's alignment (\trqc, \trql, \trqr): "center", "left", "right"; none when null.
  const char16_t* RowAlign = nullptr;
};

struct TRTFPara {
  // Null while the paragraph is open, and for a section's mark. Held by the processor
  // (TRTFProcessor::ParagraphState), perhaps for several paragraphs.
  const TRTFParaState* State = nullptr;
  // The paragraph's markup; read for a walk, its text as the parse of that markup reads it.
  UString HTML;
  // How many characters of HTML were charged to the output budget as the runs were collected.
  size_t Charged = 0;
  std::unique_ptr<TRTFParaRare> Rare;
  // Appends HTML, charging only what was not charged as it was collected.
  void WriteHTML(TFastString& out) const;
  // Nothing was written into the paragraph (read for a walk, markup that reads as no text, a link
  // or a page number, counts as written).
  bool Empty() const { return HTML.empty() && !Written; }
  std::span<const TRTFBreak> Breaks() const {
    return Rare ? std::span<const TRTFBreak>(Rare->Breaks) : std::span<const TRTFBreak>();
  }
  const TRecordedWalkInput* Box() const { return Rare ? Rare->Box.get() : nullptr; }
  const TRTFRowCells& Cells() const;
  const char16_t* RowAlign() const { return Rare ? Rare->RowAlign : nullptr; }
  // The rare parts, made on first use.
  TRTFParaRare& EditRare();

  const TRTFListOverride* ListOverride = nullptr;
  int32_t LevelFormat = -1;
  int32_t PnNumberType = -1;
  int32_t CloseLevels = 0;
  // (The flags lie together: a file may hold a paragraph for every few bytes.)
  bool Written = false;
  bool Raw = false;
  bool KeepItemOpen = false;
  // Table rows.
  bool RowStart = false;
  bool LastRow = false;
};

using TRTFParaList = std::vector<std::unique_ptr<TRTFPara>>;

// Where the processor sends text, ready markup, group ends and new paragraphs.
class TRTFDestination {
 public:
  explicit TRTFDestination(TRTFProcessor& processor) : Processor(processor) {}
  virtual ~TRTFDestination() = default;
  TRTFDestination(const TRTFDestination&) = delete;
  TRTFDestination& operator=(const TRTFDestination&) = delete;

  virtual void WriteText(UStringView text);
  virtual void WriteHTML(UStringView html);
  virtual void GroupEnded();
  // Takes the paragraph; the pointer stays valid while the destination keeps it.
  virtual void AddParagraph(std::unique_ptr<TRTFPara> para);

  TRTFProcessor& Processor;
  TRTFParaList Paragraphs;
  UString Name;
};

class TRTFMainDestination final : public TRTFDestination {
 public:
  using TRTFDestination::TRTFDestination;
};

// Drops everything written to it.
class TRTFNoneDestination final : public TRTFDestination {
 public:
  using TRTFDestination::TRTFDestination;
  void WriteText(UStringView) override {}
  void WriteHTML(UStringView) override {}
};

// Collects the text of a field instruction.
class TRTFPlainDestination final : public TRTFDestination {
 public:
  using TRTFDestination::TRTFDestination;
  void WriteText(UStringView text) override;
  void WriteHTML(UStringView html) override;
  UString Text;
};

// The numbering groups of old-style lists: their text is dropped.
class TRTFListDestination final : public TRTFDestination {
 public:
  using TRTFDestination::TRTFDestination;
  void WriteText(UStringView) override {}
};

// The document information group: title, author and keywords.
class TRTFInfoDestination final : public TRTFDestination {
 public:
  using TRTFDestination::TRTFDestination;
  void WriteText(UStringView text) override;
  void GroupEnded() override;
  UString Text;
};

// Encapsulated HTML (\htmltag): written as it stands into raw paragraphs of the body.
class TRTFHTMLDestination final : public TRTFDestination {
 public:
  using TRTFDestination::TRTFDestination;
  void WriteText(UStringView text) override;
  void AddParagraph(std::unique_ptr<TRTFPara> para) override;
};

// The text of a shape, written as one absolutely placed text box when the shape ends.
class TRTFShapeDestination final : public TRTFDestination {
 public:
  using TRTFDestination::TRTFDestination;
  void GroupEnded() override;

 private:
  // The box's paragraphs as its markup, into `para`.
  void WriteTextBox(TRTFPara& para);
};

class TRTFProcessor {
 public:
  // Groups deeper than this are passed over whole.
  static constexpr int32_t kMaxGroupDepth = 1024;
  // Field instructions read inside field instructions deeper than this are passed over.
  static constexpr int32_t kMaxNestedGroupReads = 64;
  // Characters of a font name that are kept.
  static constexpr size_t kMaxFontName = 255;

  // Reads `stream` from its position; the stream and `document` must outlive the processor.
  TRTFProcessor(TReadStream& stream, TRTFDocument& document);
  ~TRTFProcessor();
  TRTFProcessor(const TRTFProcessor&) = delete;
  TRTFProcessor& operator=(const TRTFProcessor&) = delete;

  void Run();
  // The dispatch loop; returns at the end of the data or at the "}" that closes the group it was
  // entered in, leaving that "}" current.
  void ProcessGroup();
  void PushState();
  void CloseGroup();
  // Passes over the group the current token belongs to; the token after it becomes current.
  void SkipGroup();
  // SkipGroup, then the group is closed like any other.
  void SkipAndCloseGroup();
  void PushGroupName();
  void PopGroupName();
  // Reads the next token; false at the end of the data.
  bool Next() { return Tokenizer.NextToken(); }
  const TRTFToken& Token() const { return Tokenizer.Token; }

  void FlushRun();
  void SetSpanProperty(UStringView name, UStringView value);
  TRTFPara& CurrentParagraph();
  TRTFPara& StartParagraph();
  void EndParagraph();
  // \par: ends the paragraph, an empty one too.
  void ParagraphMark();
  void SetCodePage(int32_t codePage);
  int32_t LanguageCodePage(int32_t language) const;
  // Appends markup to the current paragraph, the pending run written first; read for a walk or as
  // text, `text` (what the parse of the markup reads as text) is appended instead.
  void AppendParagraphHTML(UStringView html, UStringView text = {});

  // Reads the tokens of one table entry up to its "}", which is read over: nested groups are
  // passed over and every other token is handed to `look`.
  template <class Look>
  void ReadEntry(Look&& look) {
    const TRTFToken& token = Tokenizer.Token;
    while (!Tokenizer.AtEnd) {
      if (token.Is(TRTFTokenKind::GroupStart)) {
        if (!Next()) break;
        SkipGroup();
        continue;
      }
      if (token.Is(TRTFTokenKind::GroupEnd)) {
        Next();
        break;
      }
      look(token);
      Next();
    }
  }

  void ReadFontTable();
  void ReadFontEntry();
  void ReadColorTable();

  // Colour table entry as an opaque CSS colour; false for an index outside the table.
  bool ColorAt(int64_t index, uint32_t& color) const;

  // The handler of a control word; null when the table lacks it.
  static const TRTFCommandRec* FindCommand(std::string_view word);

  // The paragraphs are read for a walk (TRTFDocument::WalkInput): they collect their text and
  // breaks, and no markup, style or class is made.
  const bool Walk;
  // Only the information group is wanted (THtOfficeDocument::PropertiesOnly): the reading ends at
  // the first text of the body (BodyText).
  const bool PropertiesOnly;
  // Called with text the body is about to take (the main text, a header, footer, shape or the
  // file's own markup); reading properties only, text other than blanks ends the reading with
  // ERTFBodyReached. The information group belongs to the file's header, which ends where the
  // body's text begins, so nothing read after it could be a property.
  void BodyText(UStringView text) const;

  // ---- Fields, in the order the handlers use them.
  UString SavedFontSize;
  UString SavedVerticalAlign;
  int32_t CellIndex = 0;
  TRTFPara* Paragraph = nullptr;  // owned by a destination
  std::vector<std::string> GroupNames;
  int32_t GroupDepth = 0;
  TRTFPara* RowParagraph = nullptr;  // owned by a destination
  // The cell definitions of the last row ended.
  TRTFRowCells LastRowCells;
  int32_t DocumentCodePage = 0;
  int32_t DefaultFont = 0;
  bool ParagraphStartMark = false;
  bool DefiningRow = false;
  bool LinkOpen = false;
  TCSSStyleSet ShapeStyle;
  int32_t PictureCount = 0;
  bool BorderBlockOpen = false;
  int32_t ListNumberType = -1;
  UString PageBackground;
  bool FieldResultSuppressed = false;
  TRTFPara* SectionParagraph = nullptr;  // owned by the main destination
  TRTFDestination* SectionHeader = nullptr;
  TRTFDestination* SectionFooter = nullptr;
  TRTFTokenizer Tokenizer;
  TRTFDocument& Document;
  TRTFDestination* Destination = nullptr;
  TFastString PendingRun{65535};
  std::unique_ptr<TRTFState> State;
  // The states paragraphs end with, each held once for every paragraph that ends alike.
  std::vector<std::unique_ptr<TRTFParaState>> ParaStates;
  // A shared state like `state`: the last one made when it is the same, else a new one.
  const TRTFParaState* ParagraphState(TRTFParaState state);
  std::unique_ptr<TRTFMainDestination> MainDestination;
  std::unique_ptr<TRTFHTMLDestination> HTMLDestination;
  std::vector<std::unique_ptr<TRTFDestination>> HeaderFooters;
  TRTFDestination* LastHeader = nullptr;
  TRTFDestination* LastFooter = nullptr;
  std::unique_ptr<TRTFDestination> FirstPageHeader;
  std::unique_ptr<TRTFDestination> FirstPageFooter;
  std::unique_ptr<TRTFNoneDestination> NoneDestination;
  std::unique_ptr<TRTFShapeDestination> ShapeDestination;
  std::unique_ptr<TRTFInfoDestination> InfoDestination;
  std::unique_ptr<TRTFListDestination> ListDestination;
  std::vector<std::unique_ptr<TRTFState>> Stack;
  std::map<int32_t, std::unique_ptr<TRTFFont>> Fonts;
  std::vector<uint32_t> Colors;
  std::map<int32_t, std::unique_ptr<TRTFListStyle>> Lists;
  // Lists replaced by a later list with the same id; overrides may still point at them.
  std::vector<std::unique_ptr<TRTFListStyle>> RetiredLists;
  std::map<int32_t, std::unique_ptr<TRTFListOverride>> ListOverrides;
  std::unordered_map<std::string, std::unique_ptr<TRTFState>> Styles;
  std::string GroupName;
  // Field instruction destinations, kept until the processor ends because group states may still
  // name them.
  std::vector<std::unique_ptr<TRTFDestination>> RetiredDestinations;
  // Paragraphs of text boxes already written.
  TRTFParaList RetiredParagraphs;
  // Nesting of ProcessGroup calls made by handlers.
  int32_t NestedGroupReads = 0;
  // True while the style sheet is read: words that write output do nothing there.
  bool InStyleSheet = false;
  // The document says it wraps HTML (\fromhtml): only then does \htmlrtf hide what follows.
  bool FromHtml = false;
  // Paragraphs and cell definitions made so far.
  int64_t Elements = 0;
  // Paragraphs and table cell definitions the file may make (TReaderLimits::RTFElementsFor): a
  // paragraph costs some hundred bytes however short its text, so a file of nothing but paragraph
  // marks would otherwise take memory many times its size.
  int64_t MaxElements = TReaderLimits::kRTFElements;
  // A group deeper than kMaxGroupDepth was passed over.
  bool GroupsTooDeep = false;
  // The classes paragraph and cell styles are written as: each style's declarations once in the
  // style sheet, however many paragraphs or cells share it.
  TStyleIndexer StyleClasses;
  // Counts `count` more paragraphs or cell definitions; past MaxElements the load ends with
  // EHtOfficeException.
  void CountElements(int64_t count);
};

// Handler tables of the parts of the reader, gathered into the control-word table.
std::span<const TRTFCommandRec> RTFFormattingCommands();
std::span<const TRTFCommandRec> RTFTableCommands();
std::span<const TRTFCommandRec> RTFFieldCommands();

// Style sheet entries apply only the words that set formatting.
bool IsRTFStyleWord(std::string_view word);

// Writes ` class="`, `fixedClass` and the class of `style`'s declarations, and `"`; nothing when
// both are empty.
void AppendStyleClass(TRTFProcessor& processor, TFastString& out, std::string_view fixedClass,
                      const TRTFSharedStyle& style);

// Writes the paragraphs of a destination's list.
void WriteParagraphs(TRTFProcessor& processor, const TRTFParaList& paragraphs, TFastString& output);

// Writes a table that begins at paragraph `index` of `paragraphs` and moves `index` past it.
void RTFTableToHTML(TRTFProcessor& processor, const TRTFParaList& paragraphs, size_t& index,
                    TFastString& output);

// The same for a walk (TRTFProcessor::Walk): one paragraph as the element `tag` with its text and
// breaks, the paragraphs of a destination's list as a walk reads their markup, and the paragraphs
// of a table.
void WriteParagraphForWalk(const TRTFPara& para, UStringView tag, TWalkInput& input);
// With `release`, each paragraph (a table's all at once) is let go as soon as it is written, so
// that what the walk builds of them takes the memory they held.
void WriteParagraphsForWalk(TRTFParaList& paragraphs, TWalkInput& input, bool release = false);
void WriteRTFTableForWalk(const TRTFParaList& paragraphs, size_t& index, TWalkInput& input);

// Raised by a control word that brings markup of the file's own into the body (\htmltag) while
// the paragraphs are read for a walk: that markup is for the HTML parser to read, and the load
// reads the file again for its markup.
struct ERTFMarkupNeeded {};

// Raised, reading properties only (TRTFProcessor::PropertiesOnly), where the body's text begins.
struct ERTFBodyReached {};
