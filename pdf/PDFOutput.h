// What the content-stream processors of one page produce: clip-path definitions, path elements
// inside clip groups, and the text as SVG `text` elements (one per run, with a style class, a
// position and per-character offsets). After the content stream, link annotations wrap the text
// elements they cover in `a` elements, and free-text annotations and form fields add HTML
// elements. The workspace reads the `text` elements back as lines, by their `y` attribute and
// their class, so the attribute order class, y or transform, x or dx is fixed. A run whose
// characters do not read as they are shown (right-to-left script, which stands in visual order;
// substitutes that select the glyphs of a font) carries its text in reading order in data-text.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/PDFFont.h"
#include "platform/FastString.h"
#include "platform/Matrix.h"
#include "platform/SvgPath.h"
#include "platform/UString.h"

class TPDFDocument;
class TPDFPage;
class TPDFArray;
class TPDFFont;

// One output item. Kinds: 0 text (a `text` element or an annotation's HTML element), 1 path,
// 3 start of a clip group (ClipNumber), 4 end of a group. A page may hold millions of text items
// (a run per glyph), so an item is a few numbers: a text item's markup stands in the output's
// Markup buffer, a path's in its Paths entry, and a link target in Links.
struct TPDFRec {
  uint8_t Kind = 0;
  int32_t ClipNumber = 0;
  uint32_t Link = 0;  // 1 + the index of the item's link target in Links; 0 for none
  uint32_t Path = 0;  // a path's index in Paths
  uint32_t Length = 0;
  size_t At = 0;  // a text item's markup: Length characters of Markup from At
  TRectF Box;
};

// A path element: Start is the element up to its data, Data the path data.
struct TPDFPathRec {
  UString Start, Data;
};

// Numbers as the page markup writes them: at most `digits` decimals, trailing zeros dropped, no
// point for a whole number and no 0 before the point (".5", "-.25").
void AddPDFNumber(TFastString& out, double value, int digits);

// The text of an annotation string: a byte-order mark selects UTF-8 or UTF-16, without one the
// bytes are Windows-1252; NUL becomes a space.
UString DecodeAnnotationText(std::span<const uint8_t> bytes);

// The text content of rich-text markup: tags dropped, character references decoded.
UString RichTextToPlain(UStringView html);

// A link target the page may carry: http, https, ftp and mailto URIs and the reader's own page
// anchors; anything else (javascript:, file:, data: ...) gives "".
UString SafeLinkTarget(const UString& href);

// Whether text holds a Latin presentation-form ligature (U+FB00..U+FB06), which the reading text
// gives as its letters.
bool HasLigatureLetters(UStringView text);

class TPDFOutput {
 public:
  TPDFOutput(TPDFDocument& document, TPDFPage* page);

  TFastString TextBuffer{1 << 10};
  TFastString GraphicsBuffer{1 << 10};
  TPDFDocument& Document;
  TPDFPage* Page;
  int32_t ClipDepth = 0;
  UString PendingClip;
  UString DefsExtra;
  bool LastClipIsRect = false;
  TRectF LastClipRect;
  bool RunHasClip = false;
  TRectF RunClipRect;

  // The open run. RunOffsets[k] is the extra displacement between character k and k + 1.
  std::u16string RunChars;
  std::vector<float> RunOffsets;
  float RunLead = 0;
  float RunSize = 0;
  float RunAdvance = 0;
  bool PendingSpace = false;
  UString RunClass;
  bool RunTransformed = false;
  THtMatrixData RunMatrix;
  const TPDFFont* RunFont = nullptr;
  TPointF RunEnd;
  size_t RunCount() const { return RunChars.size(); }
  void AppendRunChar(char16_t c, float offset) {
    RunChars.push_back(c);
    RunOffsets.push_back(offset);
    if (RunHasActual) AppendActualPart(UStringView(&c, 1));
  }
  // A shown character that reads as `actual` (Line.ActualPart). Runs whose characters all read
  // as themselves and hold no right-to-left script keep no actual text.
  void AppendRunChar(char16_t c, float offset, UStringView actual) {
    if (!RunHasActual && (actual.size() != 1 || actual[0] != c || IsRightToLeftUnit(c)))
      StartRunActual();
    RunChars.push_back(c);
    RunOffsets.push_back(offset);
    if (RunHasActual) AppendActualPart(actual);
  }
  // The run's text as it reads: each glyph's actual text, right-to-left script (which pages
  // show in visual order) turned into reading order. With gapSpaces, a space follows each
  // character whose offset is a word gap (as the text-only mode writes runs).
  // Latin ligatures (U+FB00..U+FB06) read as their letters.
  UString RunReadingText(bool gapSpaces) const;

  // The open run's actual text, kept once it differs from RunChars: RunActualEnds[k] is where
  // character k's part of RunActual ends.
  bool RunHasActual = false;
  UString RunActual;
  std::vector<uint32_t> RunActualEnds;
  // Starts the actual text with the characters of the run so far, each reading as itself.
  void StartRunActual();
  void AppendActualPart(UStringView part) {
    RunActual.append(part);
    RunActualEnds.push_back(uint32_t(RunActual.size()));
  }
  void ClearRunActual() {
    RunHasActual = false;
    RunActual.clear();
    RunActualEnds.clear();
  }
  // Takes the open run's last character back (an accent that goes onto the letter after it).
  void PopRunChar() {
    RunChars.pop_back();
    RunOffsets.pop_back();
    if (RunHasActual && !RunActualEnds.empty()) {
      RunActualEnds.pop_back();
      RunActual.resize(RunActualEnds.empty() ? 0 : RunActualEnds.back());
    }
  }

  // A deque: a page of a million runs grows it without moving (and holding twice) what it has.
  std::deque<TPDFRec> Items;
  TFastString Markup{1 << 10};
  std::vector<TPDFPathRec> Paths;
  std::vector<UString> Links;
  // Operators the page's processors may still run (forms that multiply stop there).
  int64_t Budget = 20'000'000;
  // Forms and pattern cells the page may still run: forms that call each other several times
  // each would otherwise multiply beyond any time limit before reaching the depth limit.
  int32_t FormBudget = 10000;

  TPDFRec& AddItem(uint8_t kind);
  // A text item of that markup (a run, an annotation's element).
  TPDFRec& AddMarkup(UStringView markup);
  // The markup of a text element that is no item.
  void AppendMarkup(UStringView markup);
  // Whether each run's element is an item too: links are matched against the items' boxes. A
  // page without annotations has no links, and its runs are only their markup, written in order.
  bool TextItems = true;
  UStringView MarkupOf(const TPDFRec& item) const {
    return UStringView(Markup.Str()).substr(item.At, item.Length);
  }
  void WriteTextRun();
  // The plain text of the open run (text-only mode).
  void FlushTextOnly();
  void SetClipPath(const THtCustomPath& path);
  void OpenClipGroup();
  void AddPath(const UString& head, THtCustomPath path, const THtMatrixData* matrix);
  // Closes the clip levels above `depth` (restoring a saved state).
  void CloseClipLevels(int32_t depth);
  // Ends the page: the open run, the clip levels, the annotations; then the graphics go to
  // GraphicsBuffer and the text to TextBuffer.
  void AssemblePage();
  // The same in two steps for a page written straight into `out`: the graphics, then the text
  // (a page of a million runs is not copied through TextBuffer).
  void FinishPage();
  void WriteGraphics(TFastString& out);
  // `tail`: room to keep for what the caller writes after the text. The items' markup may go
  // over to `out`: nothing reads it afterwards.
  void WriteText(TFastString& out, size_t tail = 0);
  void SetLink(const TRectF& box, const UString& href);
  void AddAnnotations(TPDFArray& annots, const THtMatrixData& pageMatrix);
  UString FormFieldStyle(std::span<const uint8_t> da);

 private:
  struct TClip {
    UString PathData;
    int32_t Number = 0;
  };
  std::vector<TClip> clips_;
  std::unordered_map<UString, size_t> clipIndex_;
  // The text items a link may cover, by the cells of a grid over them that they overlap, made at
  // the page's first link: each link looks at the items of its own cells, not at every item.
  struct TLinkGrid {
    double Left = 0, Top = 0, CellWidth = 1, CellHeight = 1;
    int32_t Columns = 0;  // cells per side: the grid is square
    std::vector<std::vector<uint32_t>> Cells;
    std::vector<uint32_t> Large;  // items over too many cells, looked at by every link
    std::vector<uint32_t> Seen;   // the stamp of the link that last looked at each item
    uint32_t Stamp = 0;
    size_t ItemCount = 0;  // the items there were when it was made
  };
  std::unique_ptr<TLinkGrid> linkGrid_;
  void MakeLinkGrid();
  TFastString element_{1024};
};
