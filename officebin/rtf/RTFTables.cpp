// RTF tables: the control words that mark rows and cells while the file is read, and the writer
// that turns a run of in-table paragraphs into one HTML table over a grid of column edges.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>

#include "docconv/base/OfficeHelpers.h"
#include "officebin/rtf/RTFProcessor.h"
#include "officebin/rtf/RTFTable.h"
#include "platform/CSSColor.h"
#include "platform/Numbers.h"

namespace {

using P = TRTFProcessor;

constexpr double kEdgeTolerance = 2;

const TRTFToken& Tok(P& p) { return p.Tokenizer.Token; }

// A row begun by \intbl without a \trowd of its own keeps the cells of the row before it, as
// row definitions hold until the next \trowd.
void CreateRowParagraph(P& p, bool inheritCells) {
  p.CountElements(1 + (inheritCells ? static_cast<int64_t>(p.LastRowCells.size()) : 0));
  auto para = std::make_unique<TRTFPara>();
  if (inheritCells) para->EditRare().Cells = p.LastRowCells;
  TRTFParaState row;
  row.InTable = true;
  para->State = p.ParagraphState(std::move(row));
  para->RowStart = true;
  p.RowParagraph = para.get();
  p.Destination->Paragraphs.push_back(std::move(para));
}

TRTFCellProp& CurrentCell(P& p) {
  const size_t held = p.RowParagraph->Cells().size();
  if (held <= static_cast<size_t>(p.CellIndex))
    p.CountElements(static_cast<int64_t>(p.CellIndex) + 1 - static_cast<int64_t>(held));
  auto& cells = p.RowParagraph->EditRare().Cells.Edit();
  if (cells.size() <= static_cast<size_t>(p.CellIndex))
    cells.resize(static_cast<size_t>(p.CellIndex) + 1);
  return cells[static_cast<size_t>(p.CellIndex)];
}

void On_trowd(P& p) {
  p.DefiningRow = true;
  p.CellIndex = 0;
  if (p.RowParagraph == nullptr) CreateRowParagraph(p, false);
}

void On_intbl(P& p) {
  p.State->InTable = true;
  if (p.RowParagraph == nullptr) CreateRowParagraph(p, true);
}

void On_cellx(P& p) {
  if (p.RowParagraph == nullptr) return;
  TRTFCellProp& cell = CurrentCell(p);
  cell.Right = TwipsToPixels(Tok(p).Param32());
  if (p.DefiningRow) {
    cell.Style = p.State->ParaStyle;
    if (!p.State->Border.Empty()) BorderToCSS(p.State->Border, cell.Style.Edit());
    p.State->ParaStyle.Clear();
  }
  ++p.CellIndex;
}

void On_clwWidth(P& p) {
  if (p.RowParagraph != nullptr)
    CurrentCell(p).PreferredWidth = static_cast<double>(Tok(p).Param32());
}
void On_clftsWidth(P& p) {
  if (p.RowParagraph != nullptr) CurrentCell(p).WidthType = Tok(p).Param32();
}
void On_clvmrg(P& p) {
  if (p.RowParagraph != nullptr) CurrentCell(p).VMergeContinue = true;
}

void Shade(P& p, bool replace) {
  const int64_t index = Tok(p).Param;
  uint32_t color = 0;
  if (index <= 0 || !p.ColorAt(index, color)) return;
  if (!replace && p.State->ParaStyle.Has(u"background-color")) return;
  p.State->ParaStyle.SetValue(u"background-color", HtColorToCSS(color));
}
void On_clcbpat(P& p) { Shade(p, false); }
void On_clcfpat(P& p) { Shade(p, true); }

void Align(P& p, const char16_t* align) {
  if (p.RowParagraph != nullptr) p.RowParagraph->EditRare().RowAlign = align;
}
void On_trqc(P& p) { Align(p, u"center"); }
void On_trql(P& p) { Align(p, u"left"); }
void On_trqr(P& p) { Align(p, u"right"); }

void On_cell(P& p) {
  if (p.InStyleSheet) return;
  p.State->CellEnd = true;
  p.CurrentParagraph();
  p.EndParagraph();
}

void On_row(P& p) {
  if (p.InStyleSheet) return;
  if (p.RowParagraph != nullptr) p.LastRowCells = p.RowParagraph->Cells();
  p.RowParagraph = nullptr;
  if (p.Paragraph != nullptr) {
    p.State->RowEnd = true;
    p.EndParagraph();
  } else if (!p.Destination->Paragraphs.empty() &&
             p.Destination->Paragraphs.back()->State != nullptr) {
    // The ended paragraph may share its state: it is given one of its own with the row's end.
    TRTFPara& ended = *p.Destination->Paragraphs.back();
    TRTFParaState state = *ended.State;
    state.RowEnd = true;
    ended.State = p.ParagraphState(std::move(state));
  }
  p.State->InTable = false;
  p.DefiningRow = false;
}

void On_lastrow(P& p) {
  p.State->LastRow = true;
  if (p.Paragraph == nullptr && !p.Destination->Paragraphs.empty())
    p.Destination->Paragraphs.back()->LastRow = true;
}

// Cells of nested tables become paragraphs of the outer cell.
void On_nestcell(P& p) {
  if (p.InStyleSheet) return;
  p.CurrentParagraph();
  p.EndParagraph();
}
void On_nestrow(P& p) {
  if (p.Paragraph != nullptr || !p.PendingRun.Empty()) On_nestcell(p);
}

const TRTFCommandRec kTableCommands[] = {
    {"trowd", On_trowd},       {"cellx", On_cellx},
    {"clwWidth", On_clwWidth}, {"clftsWidth", On_clftsWidth},
    {"clvmrg", On_clvmrg},     {"clcbpat", On_clcbpat},
    {"clcfpat", On_clcfpat},   {"intbl", On_intbl},
    {"cell", On_cell},         {"row", On_row},
    {"lastrow", On_lastrow},   {"trqc", On_trqc},
    {"trql", On_trql},         {"trqr", On_trqr},
    {"nestcell", On_nestcell}, {"nestrow", On_nestrow},
};

bool EndsCell(const TRTFPara& para) {
  return para.State != nullptr && (para.State->CellEnd || para.State->RowEnd);
}

}  // namespace

std::span<const TRTFCommandRec> RTFTableCommands() { return kTableCommands; }

std::vector<TRTFCellProp>& TRTFRowCells::Edit() {
  if (!data_) data_ = std::make_shared<std::vector<TRTFCellProp>>();
  else if (data_.use_count() > 1) data_ = std::make_shared<std::vector<TRTFCellProp>>(*data_);
  return *data_;
}

namespace {

// Adds an edge unless one lies within the tolerance of it. The edges are gathered in a tree: a
// table whose rows differ has as many edges as cells, and a sorted list would move the edges after
// each new one.
void AddColumnEdge(std::set<double>& edges, double x) {
  const auto near = edges.lower_bound(x - kEdgeTolerance);
  if (near != edges.end() && *near <= x + kEdgeTolerance) return;
  edges.insert(x);
}

}  // namespace

int32_t TOfficeTable::ColumnSpan(double x, double width) const {
  const auto start = std::lower_bound(Columns.begin(), Columns.end(), x - kEdgeTolerance);
  if (start == Columns.end() || *start > x + kEdgeTolerance) return 1;
  const double right = x + width;
  // The first edge after the start that lies strictly within the tolerance of the right side.
  auto e = std::upper_bound(start + 1, Columns.end(), right - kEdgeTolerance);
  if (e == Columns.end() || std::abs(right - *e) >= kEdgeTolerance) return 1;
  return static_cast<int32_t>(e - start);
}

const TOfficeTableCell* TOfficeTable::CellAtColumn(size_t rowIndex, int32_t column) const {
  if (rowIndex >= Rows.size()) return nullptr;
  int32_t at = 0;
  for (const TOfficeTableCell& cell : Rows[rowIndex]) {
    if (at == column) return &cell;
    if (at > column) break;
    at += cell.ColSpan;
  }
  return nullptr;
}

void TOfficeTable::Layout() {
  std::set<double> edges;
  AddColumnEdge(edges, 0);
  for (auto& row : Rows) {
    double x = 0;
    for (TOfficeTableCell& cell : row) {
      double w;
      if (cell.PreferredWidth != 0 && cell.WidthType == kRTFWidthTwips)
        w = TwipsToPixels(
            static_cast<int32_t>(std::clamp(std::nearbyint(cell.PreferredWidth), -2e9, 2e9)));
      else if (cell.PreferredWidth != 0 && cell.WidthType == kRTFWidthFiftiethsOfPercent)
        w = cell.PreferredWidth;
      else w = std::max(0.0, cell.Right - x);
      cell.Width = w;
      AddColumnEdge(edges, x + w);
      x += w;
    }
  }
  Columns.assign(edges.begin(), edges.end());
  for (auto& row : Rows) {
    double x = 0;
    for (TOfficeTableCell& cell : row) {
      cell.ColSpan = ColumnSpan(x, cell.Width);
      x += cell.Width;
    }
  }
  // Row spans from the bottom up: below[c] counts the merge continuations that start at column c
  // of the row below and go on downwards.
  std::map<int32_t, int32_t> below;
  for (size_t r = Rows.size(); r-- > 0;) {
    std::map<int32_t, int32_t> here;
    int32_t column = 0;
    for (TOfficeTableCell& cell : Rows[r]) {
      const auto found = below.find(column);
      cell.RowSpan = 1 + (found == below.end() ? 0 : found->second);
      if (cell.VMergeContinue) here[column] = 1 + (found == below.end() ? 0 : found->second);
      column += cell.ColSpan;
    }
    below = std::move(here);
  }
}

namespace {

// Reads the row definitions of the table that begins at paragraph `index`, handing each row's
// cells to `addRow`, with its alignment (that of the last row that has one); answers the paragraph
// after the table.
template <class AddRow>
size_t ReadTableRows(const TRTFParaList& paragraphs, size_t index, UString& alignment,
                     AddRow&& addRow) {
  size_t i = index;
  while (i < paragraphs.size()) {
    TRTFPara& p = *paragraphs[i];
    if (p.State != nullptr && !p.State->InTable) break;
    if (p.RowStart) {
      if (p.RowAlign() != nullptr) alignment = p.RowAlign();
      // A definition begun after the row's last \cellx is no cell.
      size_t cells = p.Cells().size();
      if (cells > 0 && p.Cells().back().Right == 0) --cells;
      addRow(p.Cells(), cells);
    }
    ++i;
    if (p.LastRow) break;
  }
  return i;
}

// The rows of a table with their layout, for its markup.
size_t ReadTableRows(const TRTFParaList& paragraphs, size_t index, TOfficeTable& table,
                     UString& alignment) {
  return ReadTableRows(paragraphs, index, alignment, [&](const TRTFRowCells& cells, size_t count) {
    auto& row = table.Rows.emplace_back();
    row.reserve(count);
    for (size_t c = 0; c < count; ++c) row.emplace_back(cells[c]);
  });
}

// Goes through the rows of `table`, whose paragraphs are those of [k, end): each row and each cell
// that shows is opened and closed on `visitor`, with the cell's paragraphs in between. A cell that
// continues a vertical merge shows nothing, and paragraphs beyond a row's cells are passed over.
template <class Rows, class Visitor>
void VisitTable(const TRTFParaList& paragraphs, size_t k, size_t end, const Rows& rows,
                Visitor& visitor) {
  for (const auto& row : rows) {
    visitor.RowStart();
    ++k;
    bool rowEnded = false;
    for (const auto& cell : row) {
      if (cell.VMergeContinue) {
        while (k < end) {
          const TRTFPara& para = *paragraphs[k++];
          rowEnded = para.State != nullptr && para.State->RowEnd;
          if (EndsCell(para)) break;
        }
        continue;
      }
      visitor.CellStart(cell);
      while (k < end) {
        const TRTFPara& para = *paragraphs[k++];
        visitor.Paragraph(para);
        rowEnded = para.State != nullptr && para.State->RowEnd;
        if (EndsCell(para)) break;
      }
      visitor.CellEnd();
    }
    if (!rowEnded) {
      while (k < end) {
        const TRTFPara& para = *paragraphs[k++];
        if (para.State != nullptr && para.State->RowEnd) break;
      }
    }
    visitor.RowEnd();
  }
}

struct THTMLTableWriter {
  TRTFProcessor& Processor;
  TFastString& Out;

  void RowStart() { Out.AppendAscii("<tr>"); }
  void RowEnd() { Out.AppendAscii("</tr>"); }
  void CellEnd() { Out.AppendAscii("</td>"); }
  void Paragraph(const TRTFPara& para) {
    Out.AppendAscii("<p");
    AppendStyleClass(Processor, Out, "MsoNormal",
                     para.State != nullptr ? para.State->ParaStyle : TRTFSharedStyle());
    Out.Append(u'>');
    para.WriteHTML(Out);
    Out.AppendAscii("</p>");
  }
  void CellStart(const TOfficeTableCell& cell) {
    Out.AppendAscii("<td");
    if (cell.ColSpan != 1) {
      Out.AppendAscii(" colspan=\"");
      Out.AppendInt(cell.ColSpan);
      Out.Append(u'"');
    }
    if (cell.RowSpan != 1) {
      Out.AppendAscii(" rowspan=\"");
      Out.AppendInt(cell.RowSpan);
      Out.Append(u'"');
    }
    AppendStyleClass(Processor, Out, {}, cell.Style);
    if (cell.PreferredWidth != 0) {
      if (cell.WidthType == kRTFWidthFiftiethsOfPercent) {
        Out.AppendAscii(" width=\"");
        Out.AppendFloat(cell.PreferredWidth / 50, 1);
        Out.AppendAscii("%\"");
      } else if (cell.WidthType == kRTFWidthTwips) {
        Out.AppendAscii(" width=\"");
        Out.AppendInt(TwipsToPixels(
            static_cast<int32_t>(std::clamp(std::nearbyint(cell.PreferredWidth), -2e9, 2e9))));
        Out.Append(u'"');
      }
    } else if (cell.Right != 0) {
      Out.AppendAscii(" width=\"");
      Out.AppendInt(RoundHalfEven(cell.Width));
      Out.Append(u'"');
    }
    Out.AppendAscii(">");
  }
};

// A walk reads a table's paragraphs alone: rows and cells hold no text of their own.
struct TWalkTableWriter {
  TWalkInput& Input;

  void RowStart() {}
  void RowEnd() {}
  void CellStart(const TRTFCellProp&) {}
  void CellEnd() {}
  void Paragraph(const TRTFPara& para) {
    if (para.Raw) {
      // A section's mark: its header or footer element ends the cell's paragraph, which holds
      // nothing, and the paragraph's end tag then stands for another empty one.
      Input.Empty(u"p");
      Input.Empty(u"p");
      return;
    }
    WriteParagraphForWalk(para, u"p", Input);
  }
};

}  // namespace

void RTFTableToHTML(TRTFProcessor& processor, const TRTFParaList& paragraphs, size_t& index,
                    TFastString& out) {
  TOfficeTable table;
  UString alignment;
  const size_t end = ReadTableRows(paragraphs, index, table, alignment);
  table.Layout();

  if (alignment == u"right") out.AppendAscii("<div align=\"right\">");
  out.AppendAscii("<table cellspacing=\"0\" style=\"border-collapse: collapse;clear:both\" ");
  if (alignment == u"center") out.AppendAscii(" align=\"center\"");
  out.AppendAscii(">");
  THTMLTableWriter writer{processor, out};
  VisitTable(paragraphs, index, end, table.Rows, writer);
  index = end;
  out.AppendAscii("</table>");
  if (alignment == u"right") out.AppendAscii("</div>");
}

void WriteRTFTableForWalk(const TRTFParaList& paragraphs, size_t& index, TWalkInput& input) {
  // A walk needs no layout: the rows' cells are read where their paragraphs hold them.
  std::vector<std::span<const TRTFCellProp>> rows;
  UString alignment;
  const size_t end = ReadTableRows(
      paragraphs, index, alignment,
      [&](const TRTFRowCells& cells, size_t count) { rows.push_back(cells.First(count)); });
  TWalkTableWriter writer{input};
  VisitTable(paragraphs, index, end, rows, writer);
  index = end;
}
