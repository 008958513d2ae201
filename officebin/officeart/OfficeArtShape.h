// One OfficeArt shape as the Word and PowerPoint binary readers read it from a shape container:
// its property table, anchors, group rectangle, client data and, for PowerPoint, the text atoms of
// its client text box with their paragraph and character formats. Group containers become shape
// trees (or, for a reader that wants them so, one flat list whose shapes know their parent group).
// AsHTML writes a shape, and its children, as an absolutely positioned `div`.
//
// The shape's owner (the Word document, the PowerPoint slide) answers the questions a shape asks
// while it is read and written: fonts, scheme colours, pictures, text-box texts, embedded objects.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "docconv/base/ShapeAnchors.h"
#include "docconv/base/WalkInput.h"
#include "officebin/officeart/OfficeArtRecords.h"
#include "platform/CSSStyleSet.h"
#include "platform/Matrix.h"
#include "platform/UString.h"

class TFastString;
class TOfficeObject;
class TReadStream;
class TStyleIndexer;

// Shape groups nest at most this deep; deeper ones raise EHtOfficeException.
inline constexpr int kMaxOfficeArtGroupDepth = 64;

// One run of a text's paragraph or character formatting.
struct TOfficeTextRun {
  int32_t Start = 1;  // 1-based position of the first character
  int32_t Count = 0;
  int32_t Level = 0;  // indent level (paragraph runs)
  // Bullet markup of a paragraph: "li" for a list item, a character reference ("&#8226;") or that
  // wrapped in spans of its font, size and colour.
  UString Prefix;
  TCSSStyleSet Style;
  int32_t Color = 0;       // colour reference of a character run; 0 none
  int32_t FontIndex = -1;  // font of a character run; -1 none
};
using TOfficeTextRuns = std::vector<TOfficeTextRun>;

// A text with its formatting: a PowerPoint text of a slide list, a Word text-box story.
struct TOfficeText {
  UString Text;  // paragraphs end with #13, line breaks inside one are #11
  TOfficeTextRuns ParagraphRuns;
  TOfficeTextRuns CharacterRuns;
  int32_t TextType = 4;  // 0 title, 1 body, 2 notes, 4 other, 5 centred body, 6 centred title ...
};

// The characters of a text atom's body: the low bytes of UTF-16 code units when `lowBytes` (a
// bytes atom), else UTF-16LE (an odd last byte is dropped).
UString TextAtomChars(std::span<const uint8_t> body, bool lowBytes);

// Whether a paragraph prefix makes its paragraph a list item (a bare "li", possibly wrapped in
// the spans of the bullet's font, size or colour).
bool IsListPrefix(UStringView prefix);

// Adds the source's CSS properties the run lacks; takes the source's colour when the run has none
// and its prefix when the run has none.
void MergeRunStyle(TOfficeTextRun& run, const TOfficeTextRun& source);

// PowerPoint's paragraph format (TextPFException) at the stream's position: its fields become
// the paragraph's bullet prefix and CSS properties. `owner` names the bullet font (may be null).
void ReadParagraphFormat(TReadStream& stream, TOfficeObject* owner, UString& prefix,
                         TCSSStyleSet& style);
// PowerPoint's character format (TextCFException) at the stream's position, into the style, the
// colour reference (a read 0 is stored as -1) and the font index. Every field the mask names is
// consumed, the extension fields past the position included.
void ReadCharacterFormat(TReadStream& stream, TCSSStyleSet& style, int32_t& color,
                         int32_t& fontIndex);

// The CSS text of a character run: its style, its colour and its font as the owner resolves them.
UString RunStyle(const TOfficeTextRun& run, TOfficeObject* owner);

// The DrawingML preset name of an OfficeArt shape type, or "" for types without one.
UString PresetShapeName(int32_t shapeType);

struct TOfficeArtRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  // Wide enough for any two coordinates a file gives.
  int64_t Width() const { return int64_t{Right} - Left; }
  int64_t Height() const { return int64_t{Bottom} - Top; }
};

struct TMasterTextRun {
  int32_t Count = 0;
  int16_t Level = 0;
};

class TOfficeArtShape;

// What the shapes of a document wrote for walks: the pieces written as their markup parses, and of
// them those that were written as markup and parsed (a bullet of a form its writer does not
// give, a drawn outline of a fill of markup of its own). Embedded objects' pictures are read as
// the pictures' SVG is.
struct TOfficeArtWalkCounts {
  size_t Bullets = 0, BulletsAsMarkup = 0;
  size_t Shapes = 0, ShapesAsMarkup = 0;
  size_t Objects = 0;
};

// Writes to `input` what the parse of a paragraph's bullet prefix (TOfficeTextRun::Prefix, as
// ReadParagraphFormat writes it: a character reference and a blank, or nothing, in the spans of
// its font, size and colour) reads as: the spans, the character as the parser reads its
// reference, and the blank. False, and nothing written, for a prefix of any other form.
bool WritePrefixAsRead(UStringView prefix, TWalkInput& input);

// A list that owns its shapes.
class TOfficeArtShapes : public std::vector<std::unique_ptr<TOfficeArtShape>> {
 public:
  TOfficeArtShape* GetShape(size_t index) const {
    return index < size() ? (*this)[index].get() : nullptr;
  }
};

class TOfficeArtShape {
 public:
  // `owner` is not owned and may be null (no fonts, colours, pictures or text boxes).
  TOfficeArtShape(TOfficeObject* owner, bool wordDefaults);
  ~TOfficeArtShape();
  TOfficeArtShape(const TOfficeArtShape&) = delete;
  TOfficeArtShape& operator=(const TOfficeArtShape&) = delete;

  int64_t GroupEnd = 0;  // where the group container of a group's first shape ends
  uint32_t ShapeId = 0;
  uint32_t Flags = 0;
  int32_t ShapeType = 0;  // the MSOSPT number
  TOfficeArtProperties Properties;
  TOfficeArtRect ClientAnchor;  // pixels
  TOfficeArtRect GroupRect;     // the group's own coordinates
  TOfficeArtRect ChildAnchor;   // in the parent group's coordinates
  uint8_t TextType = 4;
  int32_t TextRefIndex = -1;
  UString Text;
  TOfficeTextRuns ParagraphRuns;
  TOfficeTextRuns CharacterRuns;
  // The shapes of a group (a tree read); null otherwise.
  std::unique_ptr<TOfficeArtShapes> Children;
  TOfficeArtShape* Parent = nullptr;  // the group holding the shape; not owned
  TOfficeObject* Owner = nullptr;
  // Word shapes that may have a line and name no colour for it get a black one.
  bool WordDefaults = false;
  TOfficeArtShape* MasterShape = nullptr;  // not owned
  std::vector<TMasterTextRun> MasterTextRuns;
  TCSSStyleSet ParagraphStyle;
  TCSSStyleSet CharacterStyle;
  int32_t ExObjRefId = 0;
  // PowerPoint's placeholder atom of the client data: its placementId, -1 without one.
  int32_t PlaceholderType = -1;

  // Reads the records of a shape container's body from the stream's position up to `end`.
  void ReadRecords(TReadStream& stream, int64_t end);

  const TOfficeArtProperty* Property(uint16_t id) const {
    return FindOfficeArtProperty(Properties, id);
  }
  TShapeVPositionAnchor VerticalAnchor() const;
  bool IsGroup() const { return (Flags & 0x1) != 0; }
  bool IsFlipH() const { return (Flags & 0x40) != 0; }
  bool IsFlipV() const { return (Flags & 0x80) != 0; }
  bool IsBackground() const { return (Flags & 0x400) != 0; }
  bool IsHidden() const;
  bool IsUserDrawn() const;
  // The FIRST hspMaster of the table, 0 without one.
  uint32_t MasterShapeId() const;

  void AddParagraphRun(int32_t start, int32_t count, const TCSSStyleSet& style,
                       const UString& prefix, int32_t level);
  void AddCharacterRun(int32_t start, int32_t count, const TCSSStyleSet* style, int32_t color,
                       int32_t fontIndex);
  // The two halves of a StyleTextPropAtom, counted against a text of `textLength` characters.
  void ReadParagraphRuns(TReadStream& stream, int64_t end, int32_t textLength);
  void ReadCharacterRuns(TReadStream& stream, int64_t end, int32_t textLength);

  // The shape as HTML; "" when it has nothing to show. `pictureCounter` numbers picture patterns
  // across the document; `extraStyle` goes into the shape's style; `anchor` is the rectangle the
  // caller places the shape in when the shape has no anchor of its own.
  UString AsHTML(TOfficeObject* owner, int32_t& pictureCounter, const UString& extraStyle,
                 const TOfficeArtRect* anchor = nullptr);
  // AsHTML written at the end of `out`; false, with `out` as it was, when the shape has nothing
  // to show. With `classes`, the elements' declarations become classes of that style sheet
  // instead of style attributes.
  bool WriteHTML(TFastString& out, TOfficeObject* owner, int32_t& pictureCounter,
                 const UString& extraStyle, const TOfficeArtRect* anchor = nullptr,
                 TStyleIndexer* classes = nullptr);
  // What WriteHTML writes, as its parse reads to a walk: the elements, their ids and their text,
  // without the look (no declarations, no classes); false, and nothing written, when the shape
  // has nothing to show. Of the pictures, the picture fill and the embedded object the shape
  // shows only what their drawings hold is read. Budgets are charged as WriteHTML charges them.
  bool WriteWalk(TWalkInput& input, TOfficeObject* owner, int32_t& pictureCounter,
                 TOfficeArtWalkCounts& counts, const TOfficeArtRect* anchor = nullptr);
  // The shape's rectangle in pixels, mapped through its groups.
  TRectF GetRect() const;
  // SVG of a preset geometry over the shape's box, or "" when the preset is unknown; then `rect`
  // becomes the preset's text rectangle. `dashKind`: 0 solid, 1 dashed, 2 dotted.
  UString DrawGeometry(const UString& presetName, const UString& fill, const UString& stroke,
                       int dashKind, int32_t& pictureCounter, TRectF& rect);

 private:
  void LoadTextBoxText(int32_t id);
  void ReadClientTextbox(TReadStream& stream, int64_t end);
  void ReadClientData(TReadStream& stream, int64_t end);
  // The level of the first master text run whose positions (its start to its start plus its
  // count, both included) hold `position`; 0 when none does.
  int32_t MasterTextLevel(int32_t position) const;
  TOfficeArtRect GetTextRect(const TRectF& geometry) const;
  uint32_t ResolveColor(uint32_t value, TOfficeObject* owner, int depth = 0) const;
  UString FreeformSVG(UString& fill, UString& stroke, const TRectF& rect, const TRectF& geometry,
                      int32_t pictureWidth, int32_t pictureHeight, int32_t& pictureCounter) const;
  // The steps of WriteHTML, in the order it takes them; each works out part of the shape's
  // look into the state or writes its part of the markup.
  struct THTMLState;
  // The steps before the shape's element: the state the properties give, the picture fill into
  // `pictureFill`, the line, and the preset geometry (its SVG, "" when none is drawn).
  UString ResolveBox(THTMLState& s, const TOfficeArtRect* anchor, TFastString& pictureFill,
                     int32_t& pictureCounter, UString& radius);
  void ResolveFillColor(THTMLState& s) const;
  // The box of a freeform's coordinates: `box` with the geometry's own edges where it has them.
  TRectF GeometryRect(const TOfficeArtRect& box) const;
  // The markup of the embedded object's picture the shape shows ("" for none), asked of the
  // owner; a picture marks the shape as showing something.
  UString ObjectHTML(THTMLState& s) const;
  // Where the text stands in the box: 0 at the top, 1 in the middle, 2 at the bottom.
  int TextAnchor() const;
  void PlaceBox(THTMLState& s, const TOfficeArtRect* anchor);
  void ResolveShadedFill(THTMLState& s) const;
  void WritePictureFill(TFastString& out, THTMLState& s) const;
  void ResolveLine(THTMLState& s) const;
  UString PresetGeometry(THTMLState& s, int32_t& pictureCounter, UString& radius);
  void WriteShapeElement(TFastString& out, THTMLState& s, const UString& extraStyle,
                         const UString& radius);
  void WriteBoxDecoration(TFastString& style, THTMLState& s) const;
  // Whether the box, drawn without a geometry, shows a border.
  bool DrawsBorder(const THTMLState& s) const;
  void WritePictures(TFastString& out, THTMLState& s);
  void WriteText(TFastString& out, TOfficeObject* owner, const TOfficeArtRect& insets,
                 TStyleIndexer* classes);
  // Where the line of a paragraph run that starts at `pos` ends: at its carriage return, and
  // never past the run's last position `end`.
  int64_t LineStop(int64_t pos, int64_t end) const;
  // The paragraphs of WriteText as their parse reads to a walk.
  void WriteTextWalk(TWalkInput& input, TOfficeArtWalkCounts& counts) const;

  // The positions the master text runs give a level, as disjoint spans in order: a run's span
  // holds what no earlier run holds. Built on the first look-up after the runs change, so that
  // a shape written on every slide, with a paragraph for each of many runs, looks each position
  // up by a search rather than a walk of the runs.
  struct TMasterLevelSpan {
    int64_t First = 0;
    int64_t Last = 0;
    int16_t Level = 0;
  };
  mutable std::vector<TMasterLevelSpan> masterLevels_;
  mutable size_t masterLevelsRuns_ = 0;  // how many runs masterLevels_ was built from
};

// Reads the shapes of a group container's body (from the stream's position to `end`). Its first
// shape is the group itself; the rest, and nested groups, are its members. As a tree (`flat`
// false) the members become the group shape's Children; flat, every shape goes into `shapes`
// in file order and knows its group through Parent. `parent` is the group holding this one (null
// at the top). Groups nested deeper than kMaxOfficeArtGroupDepth raise EHtOfficeException.
void ReadOfficeArtGroup(TReadStream& stream, int64_t end, TOfficeObject* owner, bool wordDefaults,
                        TOfficeArtShapes& shapes, TOfficeArtShape* parent, bool flat,
                        int depth = 0);
// Reads a drawing container's body (OfficeArtDgContainer): its group of shapes and its background
// shape, as ReadOfficeArtGroup does.
void ReadOfficeArtDrawing(TReadStream& stream, int64_t end, TOfficeObject* owner, bool wordDefaults,
                          TOfficeArtShapes& shapes, bool flat);

// The first shape with that id, searching each shape's Children before moving on; null.
TOfficeArtShape* FindShapeById(const TOfficeArtShapes& shapes, uint32_t shapeId);
// A top-level shape with that id, else a direct child of a top-level group; null.
TOfficeArtShape* FindShapeInGroups(const TOfficeArtShapes& shapes, uint32_t shapeId);
// Every answer of FindShapeInGroups over `shapes`, by shape id, for look-ups made many times.
std::unordered_map<uint32_t, TOfficeArtShape*> IndexShapesInGroups(const TOfficeArtShapes& shapes);
