// The page markup: the device (pdf/PDFDevice.h) that writes what the interpreter reports as the
// HTML the converter gives. Each page is a page frame holding one SVG picture: clip-path
// definitions, path elements inside clip groups, and the text as SVG `text` elements, one per run,
// of the class named after the run's look (docconv/base/ReaderMarkup.h), with a position and
// per-character offsets. After the content, link annotations wrap the text elements they cover in
// `a` elements, and free-text annotations and form fields add HTML elements. The style sheet
// gives each look of the document's TPDFStyles its class. What of the markup the PDF walk can
// read (the run's element and the order of its attributes, the page and form field names, the
// notice) is named in docconv/base/ReaderMarkup.h.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pdf/PDFDevice.h"
#include "platform/FastString.h"
#include "platform/Matrix.h"
#include "platform/UString.h"

class TPDFDocument;

// Numbers as the page markup writes them: at most `digits` decimals, trailing zeros dropped, no
// point for a whole number and no 0 before the point (".5", "-.25").
void AddPDFNumber(TFastString& out, double value, int digits);

// Appends the markup that starts a page: its section, its frame and the start of its picture.
void AppendPdfPageStart(TFastString& out, const TPDFPage& page);
// What ends a page's markup.
inline constexpr char16_t kPdfPageEnd[] = u"</svg>\r\n</div></doc-section>";
// Appends the `text` element the page markup gives a run of text.
void AppendPdfRunElement(TFastString& out, const TPDFTextRun& run);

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

class TPDFHtmlOutput : public TPDFDevice {
 public:
  // Pages are written to the end of `out`. The document keeps the numbering the pages share
  // (clip paths) and the style sheet.
  TPDFHtmlOutput(TPDFDocument& document, TFastString& out);

  void BeginPage(TPDFPage& page) override;
  void EndPage(TPDFPage& page) override;
  void TextRun(const TPDFTextRun& run) override;
  void Path(const TPDFPaint& paint, const THtCustomPath& path) override;
  void BeginClip(const UString& pathData) override;
  void EndClip() override;
  void Link(const TRectF& box, const TPDFLinkTarget& target) override;
  void FreeText(const TRectF& box, const UString& text) override;
  void FormField(const TPDFFormField& field) override;
  void Notice(const UString& text) override;

  // The style sheet of the document's looks so far, with the page rules.
  static UString StyleSheet(TPDFDocument& document);

  // ---- The page being written: its items, then its graphics and its text.
  // A deque: a page of a million runs grows it without moving (and holding twice) what it has.
  std::deque<TPDFRec> Items;
  TFastString Markup{1 << 10};
  std::vector<TPDFPathRec> Paths;
  std::vector<UString> Links;
  // Whether each run's element is an item too: links are matched against the items' boxes. A
  // page without annotations has no links, and its runs are only their markup, written in order.
  bool TextItems = true;
  UStringView MarkupOf(const TPDFRec& item) const {
    return UStringView(Markup.Str()).substr(item.At, item.Length);
  }
  void WriteGraphics(TFastString& out);
  // `tail`: room to keep for what the caller writes after the text. The items' markup may go
  // over to `out`: nothing reads it afterwards.
  void WriteText(TFastString& out, size_t tail = 0);

 private:
  TPDFRec& AddItem(uint8_t kind);
  // A text item of that markup (a run, an annotation's element).
  TPDFRec& AddMarkup(UStringView markup);
  // The markup of a text element that is no item.
  void AppendMarkup(UStringView markup);
  void SetLink(const TRectF& box, const UString& href);
  void ClearPage();

  TPDFDocument& document_;
  TFastString& out_;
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
