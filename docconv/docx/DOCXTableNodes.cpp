/*
 * Turns WordprocessingML tables, rows and cells into HTML tables, and builds new ones for a
 * writer. A table resolves its properties from its own w:tblPr, then from its style, then from
 * that style's basedOn style. It writes its width, float and indent on the table element, and
 * gathers border and cell-margin CSS into CellStyle or CellClass before its rows are written. Each
 * cell then adds that CSS to its band formatting and its own w:tcPr. Rows and cells compute their
 * row and column indexes once and cache them in each sibling they pass; cells use these for band
 * parity and for rowspan, which is counted from vertically merged cells below. The writing methods
 * create w:tblPr, w:tblGrid, w:tcPr and their child elements as they need them.
 */
#include "docconv/docx/DOCXTableNodes.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXMeasures.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXWalkWriter.h"
#include "platform/HtmlEncode.h"
#include "platform/Measure.h"
#include "platform/Numbers.h"

namespace {

int64_t IntOrZero(const UString& text) {
  int64_t value = 0;
  return TryParseInt(text, value) ? value : 0;
}

UString Number(double value) { return FormatFloatU(value, 2); }

// Only margins of type "dxa" count, read as twips. For example, 108 twips gives 108 × 96 / 1440 =
// 7.2 px, and any other type gives 0.
double CellMargin(const THtXMLNode* side) {
  if (!side || side->GetAttribute(u"w:type") != u"dxa") return 0;
  return static_cast<double>(IntOrZero(side->GetAttribute(u"w:w"))) * 96 / 1440;
}

TDOCXTableNode* TableOf(const THtXMLNode* row) {
  // Starts at the row's parent and goes up, so a table nested in a cell is found before the table
  // around it.
  for (THtXMLNode* n = row ? row->Parent() : nullptr; n; n = n->Parent()) {
    if (auto* table = DOCXCast<TDOCXTableNode>(n)) return table;
  }
  return nullptr;
}

}  // namespace

// ---- TDOCXTableNode

const THtXMLNode* TDOCXTableNode::FindTableProperty(UStringView path) {
  // Looks in three places: the table's own element, then its style, then the style's basedOn
  // style. The basedOn chain is followed for one level only.
  if (const THtXMLNode* own = NodebyName(path)) return own;
  TDOCXDocument* document = GetDocument();
  const UString id = GetStyleId();
  if (!document || id.empty()) return nullptr;
  const THtXMLNode* style = document->FindStyle(id);
  if (!style) return nullptr;
  if (const THtXMLNode* found = style->NodebyName(path)) return found;
  const UString basedOn = style->Value(u"w:basedOn/@w:val");
  const THtXMLNode* base = basedOn.empty() ? nullptr : document->FindStyle(basedOn);
  return base ? base->NodebyName(path) : nullptr;
}

const TDOCXTableNode::TBands& TDOCXTableNode::Bands() {
  // Reads the band settings on the first call and caches them. Every cell of the table reads the
  // same cached copy.
  if (!FBandsRead) {
    FBands = {StyleNode(), UseHBand(), UseVBand()};
    FBandsRead = true;
  }
  return FBands;
}

void TDOCXTableNode::AsHTML(TFastString& out) {
  TDOCXDocument* document = GetDocument();
  // Closes the open list tags first, so the table does not end up inside a list.
  if (document) CloseDOCXListTags(*document, out);
  out.AppendAscii("<table id=\"_t");
  out.Append(IntToStrU(document ? document->NextTableNumber() : 0));
  out.AppendAscii("\"");
  const UString styleId = GetStyleId();
  if (!styleId.empty() && document) {
    out.AppendAscii(" class=\"");
    out.Append(HtAttrEncode(document->StyleClass(styleId)));
    out.AppendAscii("\"");
  }
  UString style = u"border-collapse: collapse;";
  // The width comes only from the table's own w:tblW, never from its style.
  if (const THtXMLNode* width = NodebyName(u"w:tblPr/w:tblW")) {
    const UString css = WidthToCSS(*width);
    if (!css.empty()) style += u"width:" + css + u";;";
  }
  if (const THtXMLNode* floating = FindTableProperty(u"w:tblPr/w:tblpPr")) {
    // A table placed to the right floats right and takes its left gap from leftFromText. Any other
    // table takes only a right margin from rightFromText.
    if (floating->GetAttribute(u"w:tblpXSpec") == u"right") {
      style += u"float:right;clear:both;";
      if (!floating->GetAttribute(u"w:leftFromText").empty())
        style += u"margin-left:" +
                 Number(static_cast<double>(IntOrZero(floating->GetAttribute(u"w:leftFromText"))) *
                        96 / 1440) +
                 u"px;";
    } else if (!floating->GetAttribute(u"w:rightFromText").empty()) {
      style += u"margin-right:" +
               Number(static_cast<double>(IntOrZero(floating->GetAttribute(u"w:rightFromText"))) *
                      96 / 1440) +
               u"px;";
    }
  }
  if (const THtXMLNode* indent = FindTableProperty(u"w:tblPr/w:tblInd")) {
    const UString& w = indent->GetAttribute(u"w:w");
    double px = 0;
    double points = 0;
    // The indent is tried as an absolute length first, then as dxa twips. For example, w:w="720"
    // of type "dxa" gives 48px.
    if (AbsoluteLengthPoints(w, points)) {
      px = std::nearbyint(points * 96 / 72);
    } else if (indent->GetAttribute(u"w:type") == u"dxa") {
      px = static_cast<double>(IntOrZero(w)) * 96 / 1440;
    }
    if (px != 0) style += u"margin-left:" + Number(px) + u"px;";
  }
  out.AppendAscii(" style=\"");
  out.Append(HtAttrEncode(style));
  out.AppendAscii("\">");

  TCSSStyleSet cells;
  if (const THtXMLNode* borders = FindTableProperty(u"w:tblPr/w:tblBorders"))
    ParseBorders(*borders, cells);
  const double top = CellMargin(FindTableProperty(u"w:tblPr/w:tblCellMar/w:top"));
  const double left = CellMargin(FindTableProperty(u"w:tblPr/w:tblCellMar/w:left"));
  const double right = CellMargin(FindTableProperty(u"w:tblPr/w:tblCellMar/w:right"));
  const double bottom = CellMargin(FindTableProperty(u"w:tblPr/w:tblCellMar/w:bottom"));
  // When all four margins are equal, one padding shorthand is written, and it is skipped when they
  // are all 0.
  if (top == left && top == right && top == bottom) {
    if (top != 0) cells.SetValue(u"padding", Number(top) + u"px");
  } else {
    if (top != 0) cells.SetValue(u"padding-top", Number(top) + u"px");
    if (left != 0) cells.SetValue(u"padding-left", Number(left) + u"px");
    if (right != 0) cells.SetValue(u"padding-right", Number(right) + u"px");
    if (bottom != 0) cells.SetValue(u"padding-bottom", Number(bottom) + u"px");
  }
  if (!cells.Empty()) {
    // Tables with at least 20 children share a class through the style indexer, and smaller ones
    // copy the CSS inline into each cell. Either value has to be set before TDOCXNode::AsHTML
    // writes the cells, because the cells read it.
    if (ChildCount() >= 20 && document)
      CellClass = document->StyleIndexer.ClassForStyle(cells.AsString());
    else CellStyle = cells.AsString();
  }
  TDOCXNode::AsHTML(out);
  // Columns are written after the rows. A gridCol of 2880 twips gives width="192", clamped to
  // ±10^9 before rounding.
  if (const THtXMLNode* grid = NodebyName(u"w:tblGrid")) {
    for (size_t i = 0; i < grid->ChildCount(); ++i) {
      const THtXMLNode& column = *grid->Child(i);
      if (column.Tag() != u"w:gridCol") continue;
      if (column.HasAttribute(u"w:w")) {
        const double width =
            static_cast<double>(IntOrZero(column.GetAttribute(u"w:w"))) * 96 / 1440;
        out.AppendAscii("<col width=\"");
        out.Append(IntToStrU(static_cast<int64_t>(std::nearbyint(std::clamp(width, -1e9, 1e9)))));
        out.AppendAscii("\"/>");
      } else {
        out.AppendAscii("<col/>");
      }
    }
  }
  out.AppendAscii("</table>");
}

// ---- TDOCXTableRowNode

void TDOCXTableNode::AsWalk(TDOCXWalkWriter& out) {
  TDOCXDocument* document = GetDocument();
  if (document) CloseDOCXListTags(*document, out);
  const UString id = u"_t" + IntToStrU(document ? document->NextTableNumber() : 0);
  const UString styleId = GetStyleId();
  out.Open(
      u"table",
      !styleId.empty() && document ? HtEncodedTextAsRead(document->StyleClass(styleId)) : UString(),
      id);
  // The parse puts the rows in a body of the table, and the columns written after them in a
  // group of their own.
  bool rows = false;
  for (size_t i = 0; i < ChildCount(); ++i) {
    auto* child = DOCXCast<TDOCXNode>(Child(i));
    if (!child) continue;
    // A tbody is opened at the first row child only. Children written before it stay outside it,
    // and it is closed once all children are written.
    if (!rows && DOCXCast<TDOCXTableRowNode>(child)) {
      out.Open(u"tbody");
      rows = true;
    }
    out.Write(*child);
  }
  if (rows) out.Close();
  bool columns = false;
  if (const THtXMLNode* grid = NodebyName(u"w:tblGrid")) {
    for (size_t i = 0; i < grid->ChildCount(); ++i) {
      if (grid->Child(i)->Tag() != u"w:gridCol") continue;
      // A colgroup is opened only when the grid holds at least one gridCol, and it gets one empty
      // col for each.
      if (!columns) out.Open(u"colgroup");
      columns = true;
      out.Empty(u"col");
    }
  }
  if (columns) out.Close();
  out.Close();
}

int64_t TDOCXTableRowNode::SkippedColumns() const {
  // The gridBefore count is clamped to 0 through kMaxColumns, so a negative or unparsable value
  // adds no leading cells.
  return std::clamp<int64_t>(IntOrZero(Value(u"w:trPr/w:gridBefore/@w:val")), 0,
                             TDOCXTableNode::kMaxColumns);
}

int64_t TDOCXTableRowNode::Row() const {
  // The index is cached in FRow after the first call.
  if (FRow >= 0) return FRow;
  // Back to the nearest row that knows its place (or the first), then forward, each row noting
  // its own.
  std::vector<const TDOCXTableRowNode*> rows{this};
  int64_t row = 0;
  // Walks back and stops at the first row whose index is cached, collecting the uncached rows on
  // the way. For example, if the nearest cached row is 3 and two uncached rows come before this
  // one, they become 4 and 5 and this row becomes 6.
  for (THtXMLNode* n = PreviousSibling(); n; n = n->PreviousSibling()) {
    auto* previous = DOCXCast<TDOCXTableRowNode>(n);
    if (!previous) continue;
    if (previous->FRow >= 0) {
      row = previous->FRow + 1;
      break;
    }
    rows.push_back(previous);
  }
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) (*it)->FRow = row++;
  return FRow;
}

TDOCXTableCellNode* TDOCXTableRowNode::CellAtColumn(int64_t column) const {
  // Subtracts the skipped grid columns, then each w:tc cell's span, until the count goes negative.
  // For example, with gridBefore 1 and spans 2 and 1, column 2 falls in the first cell and column
  // 3 in the second. A column inside the skipped part gives null.
  int64_t n = column - SkippedColumns();
  if (n < 0) return nullptr;
  TDOCXTableCellNode* candidate = nullptr;
  for (size_t i = 0; i < ChildCount(); ++i) {
    auto* cell = DOCXCast<TDOCXTableCellNode>(Child(i));
    if (!cell || Child(i)->Tag() != u"w:tc") continue;
    candidate = cell;
    n -= cell->GridSpan();
    if (n < 0) break;
  }
  return candidate;
}

void TDOCXTableRowNode::AsHTML(TFastString& out) {
  out.AppendAscii("<tr");
  if (const THtXMLNode* height = NodebyName(u"w:trPr/w:trHeight")) {
    out.AppendAscii(" style=\"height:");
    // The height is read as twips, at 15 per pixel, so 300 gives height:20px.
    out.Append(Number(static_cast<double>(IntOrZero(height->GetAttribute(u"w:val"))) / 15));
    out.AppendAscii("px\"");
  }
  out.AppendAscii(">");
  // Each gridBefore column becomes an empty cell ahead of the row's own cells.
  for (int64_t i = SkippedColumns(); i > 0; --i) out.AppendAscii("<td></td>");
  TDOCXNode::AsHTML(out);
  out.AppendAscii("</tr>");
}

// ---- TDOCXTableCellNode

void TDOCXTableRowNode::AsWalk(TDOCXWalkWriter& out) {
  out.Open(u"tr");
  for (int64_t i = SkippedColumns(); i > 0; --i) out.Empty(u"td");
  TDOCXNode::AsWalk(out);
  out.Close();
}

int64_t TDOCXTableCellNode::GridSpan() const {
  // A missing gridSpan means a span of 1. A present one is clamped to 1 through kMaxSpan, so 0 or
  // text that does not parse also gives 1.
  if (!NodebyName(u"w:tcPr/w:gridSpan")) return 1;
  return std::clamp<int64_t>(IntOrZero(Value(u"w:tcPr/w:gridSpan/@w:val")), 1,
                             TDOCXTableNode::kMaxSpan);
}

int64_t TDOCXTableCellNode::Column() const {
  if (FColumn >= 0) return FColumn;
  // Uses the same back-then-forward caching as Row. Each following cell starts at the previous
  // cell's column plus that cell's span, and the first cell starts at 0.
  std::vector<const TDOCXTableCellNode*> cells{this};
  int64_t column = 0;
  for (THtXMLNode* n = PreviousSibling(); n; n = n->PreviousSibling()) {
    auto* cell = DOCXCast<TDOCXTableCellNode>(n);
    if (!cell) continue;
    if (cell->FColumn >= 0) {
      column = cell->FColumn + cell->GridSpan();
      break;
    }
    cells.push_back(cell);
  }
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
    (*it)->FColumn = column;
    column += (*it)->GridSpan();
  }
  return FColumn;
}

bool TDOCXTableCellNode::VMerged() const {
  const THtXMLNode* merge = NodebyName(u"w:tcPr/w:vMerge");
  // A vMerge with no "restart" value continues the merge from the cell above. Such cells are not
  // written at all, because the cell that starts the merge covers them with rowspan.
  return merge && merge->GetAttribute(u"w:val") != u"restart";
}

void TDOCXTableCellNode::AsHTML(TFastString& out) {
  if (VMerged()) return;
  out.AppendAscii("<td");
  const int64_t span = GridSpan();
  if (span > 1) {
    out.AppendAscii(" colspan=\"");
    out.Append(IntToStrU(span));
    out.AppendAscii("\"");
  }
  auto* row = DOCXCast<TDOCXTableRowNode>(Parent());
  TDOCXTableNode* table = TableOf(this);
  if (IsMergeStart() && row && row->Parent()) {
    int64_t count = 1;
    const int64_t column = Column();
    const THtXMLNode* rows = row->Parent();
    // Counts the following rows while their cell at this column continues the merge. Rows with no
    // cell there are passed over, and the first cell that does not continue the merge ends the
    // count.
    for (size_t i = row->IndexInParent() + 1; i < rows->ChildCount(); ++i) {
      auto* next = DOCXCast<TDOCXTableRowNode>(rows->Child(i));
      if (!next) continue;
      TDOCXTableCellNode* below = next->CellAtColumn(column);
      if (!below) continue;
      if (!below->VMerged()) break;
      ++count;
    }
    if (count > 1) {
      out.AppendAscii(" rowspan=\"");
      out.Append(IntToStrU(count));
      out.AppendAscii("\"");
    }
  }
  TCSSStyleSet own;
  TDOCXDocument* document = GetDocument();
  if (table) {
    const TDOCXTableNode::TBands& bands = table->Bands();
    auto band = [&](UStringView type) {
      if (const THtXMLNode* format =
              bands.Style ? bands.Style->ChildByAttribute(u"w:type", type) : nullptr)
        ParseStyle(*format, own, document, false);
    };
    // Odd columns take band1Vert and even columns take band2Vert; rows use band1Horz and band2Horz
    // in the same way. Both are parsed into the set before the cell's own w:tcPr.
    if (bands.Style && bands.Vertical) band(Column() % 2 == 1 ? u"band1Vert" : u"band2Vert");
    if (bands.Style && bands.Horizontal && row)
      band(row->Row() % 2 == 1 ? u"band1Horz" : u"band2Horz");
  }
  if (const THtXMLNode* props = NodebyName(u"w:tcPr")) ParseStyle(*props, own, document, false);
  // The table's shared inline CSS comes first, followed by this cell's own CSS.
  UString style = table ? table->CellStyle : UString();
  if (table && !table->CellClass.empty()) {
    out.AppendAscii(" class=\"");
    out.Append(HtAttrEncode(table->CellClass));
    out.AppendAscii("\"");
  }
  style += own.AsString();
  if (!style.empty()) {
    out.AppendAscii(" style=\"");
    out.Append(HtAttrEncode(style));
    out.AppendAscii("\"");
  }
  out.AppendAscii(">");
  // A bookmark that starts just before the cell is written as an anchor inside it.
  if (const THtXMLNode* previous = PreviousSibling();
      previous && previous->Tag() == u"w:bookmarkStart")
    WriteBookmarkAnchor(previous->GetAttribute(u"w:name"), out);
  TDOCXNode::AsHTML(out);
  // Lists opened inside the cell are closed before the td is closed.
  if (document) CloseDOCXListTags(*document, out);
  out.AppendAscii("</td>");
}

void TDOCXTableCellNode::AsWalk(TDOCXWalkWriter& out) {
  if (VMerged()) return;
  out.Open(u"td");
  if (const THtXMLNode* previous = PreviousSibling();
      previous && previous->Tag() == u"w:bookmarkStart")
    WriteBookmarkAnchor(previous->GetAttribute(u"w:name"), out);
  TDOCXNode::AsWalk(out);
  if (TDOCXDocument* document = GetDocument()) CloseDOCXListTags(*document, out);
  out.Close();
}

// ---- Writing

namespace {

// The table's w:tblPr, made its first child when missing.
THtXMLNode* TableProps(THtXMLNode& table) {
  if (THtXMLNode* props = table.NodebyName(u"w:tblPr")) return props;
  // The properties are inserted as the first child of the table.
  return table.Insert(0, u"w:tblPr");
}

}  // namespace

void TDOCXTableNode::AddColumn(double widthPx) {
  THtXMLNode* grid = NodebyName(u"w:tblGrid");
  if (!grid) {
    // The grid follows the table's properties and comes before the rows.
    const THtXMLNode* props = NodebyName(u"w:tblPr");
    grid = Insert(props ? props->IndexInParent() + 1 : 0, u"w:tblGrid");
  }
  THtXMLNode* column = grid->Add(u"w:gridCol");
  // A width of 0 leaves w:w unset.
  if (widthPx != 0) column->SetAttribute(u"w:w", DOCXPxToTwips(widthPx));
}

TDOCXTableRowNode* TDOCXTableNode::AddRow() {
  // The cast holds only if Add builds a TDOCXTableRowNode for a w:tr element.
  return static_cast<TDOCXTableRowNode*>(Add(u"w:tr"));
}

void TDOCXTableNode::SetWidth(UStringView width) {
  THtXMLNode* element = TableProps(*this)->GetCreateNode(u"w:tblW");
  int64_t twips = 0;
  UStringView type = u"dxa";
  // A percentage is stored in fiftieths of a percent with type "pct", so "50%" gives 2500. The
  // value is clamped before it is multiplied.
  if (!width.empty() && width.back() == u'%') {
    int64_t percent = 0;
    if (TryParseInt(width.substr(0, width.size() - 1), percent))
      twips = std::clamp<int64_t>(percent, -1000000, 1000000) * 50;
    type = u"pct";
  } else if (width == u"auto") {
    // "auto" writes w:w="0" with type "auto".
    type = u"auto";
  } else {
    // Points are exact in twentieths; every other unit goes through its size in pixels.
    const TMeasure measure = TMeasure::Parse(width);
    // For example, "12pt" gives 240 twips and "10px" gives 10 × 1440 / 96 = 150 twips.
    twips = measure.Unit == TMeasureUnit::Pt ? RoundHalfEven(measure.Value * 20)
                                             : RoundHalfEven(measure.ToPixels() * 1440 / 96);
  }
  element->SetAttribute(u"w:w", IntToStrU(twips));
  element->SetAttribute(u"w:type", type);
}

TDOCXTableCellNode* TDOCXTableRowNode::AddCell() {
  auto* cell = static_cast<TDOCXTableCellNode*>(Add(u"w:tc"));
  // Every new cell gets a w:tcPr at once.
  cell->Add(u"w:tcPr");
  return cell;
}

THtXMLNode* TDOCXTableCellNode::Props() {
  if (THtXMLNode* props = NodebyName(u"w:tcPr")) return props;
  return Insert(0, u"w:tcPr");
}

void TDOCXTableCellNode::ApplyHTMLCellStyle(const TBaseElementStyle& source) {
  if (source.BorderPresent()) {
    static constexpr struct {
      TBorderSide Side;
      const char16_t* Path;
    } kSides[] = {{bsTop, u"w:tcBorders/w:top"},
                  {bsRight, u"w:tcBorders/w:end"},
                  {bsBottom, u"w:tcBorders/w:bottom"},
                  {bsLeft, u"w:tcBorders/w:start"}};
    for (const auto& side : kSides) {
      THtXMLNode* border = Props()->GetCreateNode(side.Path);
      // HTML left and right are written as the cell's start and end borders.
      border->SetAttribute(u"w:val", LineStyleToBorder(source.BorderSideStyle(side.Side)));
      border->SetAttribute(u"w:color", HtColorToHex6(source.BorderSideColor(side.Side)));
      // Border widths are in eighths of a point: 1 px is 0.75 pt, which is 6 eighths.
      border->SetAttribute(u"w:sz",
                           IntToStrU(RoundHalfEven(source.BorderWidths[side.Side] * 576 / 96)));
    }
  }
  if (source.BackgroundColor != 0) SetShading(source.BackgroundColor);
  SetVerticalAlign(source.VerticalAlign);
  const bool rtl = source.Direction == TDirection::Rtl;
  // Each side gets the element's margin plus its padding. In right-to-left text the left and right
  // paddings swap, so the padding that sits on the start side goes to start.
  SetMargins(source.MarginLeft + (rtl ? source.PaddingRight : source.PaddingLeft),
             source.MarginTop + source.PaddingTop,
             source.MarginRight + (rtl ? source.PaddingLeft : source.PaddingRight),
             source.MarginBottom + source.PaddingBottom);
}

void TDOCXTableCellNode::SetGridSpan(int64_t value) {
  Props()->SetNode(u"w:gridSpan/@w:val", IntToStrU(value));
}

void TDOCXTableCellNode::SetMergeStart() { Props()->SetNode(u"w:vMerge/@w:val", u"restart"); }

void TDOCXTableCellNode::SetShading(TColor32 color) {
  DOCXSetShadingFill(*Props(), HtColorToHex6(color));
}

void TDOCXTableCellNode::SetVerticalAlign(TVAlign align) {
  const char16_t* value = nullptr;
  switch (align) {
    case vaTop: value = u"top"; break;
    case vaBottom: value = u"bottom"; break;
    // A middle alignment is written as "center". Any other alignment returns before w:tcPr is
    // touched.
    case vaMiddle: value = u"center"; break;
    default: return;
  }
  Props()->SetNode(u"w:vAlign/@w:val", value);
}

void TDOCXTableCellNode::SetMargins(double start, double top, double end, double bottom) {
  // All four sides are written, each as dxa twips converted from pixels, so a zero side is also
  // written out.
  THtXMLNode* margins = Props()->GetCreateNode(u"w:tcMar");
  const std::pair<const char16_t*, double> sides[] = {
      {u"w:start", start}, {u"w:end", end}, {u"w:top", top}, {u"w:bottom", bottom}};
  for (const auto& [tag, px] : sides) {
    THtXMLNode* side = margins->GetCreateNode(tag);
    side->SetAttribute(u"w:w", DOCXPxToTwips(px));
    side->SetAttribute(u"w:type", u"dxa");
  }
}
