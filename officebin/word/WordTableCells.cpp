// Tables of the Word reader: the paragraph loop keeps `table`, `tr` and `td` elements in step with
// the paragraphs' table depth; a row-end paragraph carries the row's cell definitions, borders
// and shading; a finished table gets its column grid, `colspan` and `rowspan`.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

#include "docconv/base/OfficeHelpers.h"
#include "officebin/word/WordDocument.h"
#include "officebin/word/WordSprms.h"
#include "platform/Numbers.h"

using namespace WordSprm;

namespace {

bool IsTag(const THtNode* node, UStringView tag) { return node != nullptr && node->HasTag(tag); }

void AppendStyle(THtNode* node, UStringView css) {
  if (css.empty()) return;
  node->SetAttribute(u"style", node->GetAttribute(u"style") + UString(css));
}

std::vector<THtNode*> Cells(THtNode* row) {
  std::vector<THtNode*> cells;
  if (row == nullptr) return cells;
  cells.reserve(row->ChildCount());
  for (size_t i = 0; i < row->ChildCount(); ++i)
    if (IsTag(row->Child(i), u"td")) cells.push_back(row->Child(i));
  return cells;
}

// The table's column grid: a `col` of each step's width.
void AddColumnGrid(THtNode* table, const std::vector<double>& grid) {
  for (size_t i = 1; i < grid.size(); ++i)
    table->AddElement(u"col")->SetAttribute(u"width", FormatFloatU(grid[i] - grid[i - 1], 2));
}

double WidthOf(UStringView text) {
  double width = 0;
  TryParseDouble(text, width);
  return std::isfinite(width) ? width : 0;
}

int ColspanOf(const THtNode* cell) {
  int64_t span = 1;
  if (!TryParseInt(cell->GetAttribute(u"colspan"), span)) return 1;
  return static_cast<int>(std::clamp<int64_t>(span, 1, 1000));
}

// The grid position within 2 px of x (the first such), or -1; the grid is sorted.
int GridIndex(const std::vector<double>& grid, double x) {
  auto at = std::lower_bound(grid.begin(), grid.end(), x - 2);
  return at != grid.end() && *at <= x + 2 ? static_cast<int>(at - grid.begin()) : -1;
}

// What the cell definitions of a table definition give their cells, one for each definition the
// operand holds; with `looks` off only what places them: merges and widths, no style.
std::vector<TWordCellDefinition> CellDefinitions(const TWordProperty& p, bool looks) {
  std::vector<TWordCellDefinition> definitions;
  const size_t itcMac = p.Byte(0);
  const size_t tcAt = 1 + 2 * (itcMac + 1);
  for (size_t j = 0;; ++j) {
    const size_t tc = tcAt + 20 * j;
    if (tc + 20 > p.Operand.size()) break;
    TWordCellDefinition& definition = definitions.emplace_back();
    const uint16_t flags = p.U16(tc);
    const int vertAlign = (flags >> 7) & 3, vertMerge = (flags >> 5) & 3, horzMerge = flags & 3;
    if (looks) {
      const std::span<const uint8_t> operand(p.Operand);
      const UString top = WordBrc80CellToCSS(operand.subspan(tc + 4, 4));
      const UString left = WordBrc80CellToCSS(operand.subspan(tc + 8, 4));
      const UString bottom = WordBrc80CellToCSS(operand.subspan(tc + 12, 4));
      const UString right = WordBrc80CellToCSS(operand.subspan(tc + 16, 4));
      UString& css = definition.Style;
      if (top == left && top == bottom && top == right) {
        if (!top.empty()) css += u"border: " + top + u";";
      } else {
        if (!top.empty()) css += u"border-top: " + top + u";";
        if (!right.empty()) css += u"border-right: " + right + u";";
        if (!bottom.empty()) css += u"border-bottom: " + bottom + u";";
        if (!left.empty()) css += u"border-left: " + left + u";";
      }
      css += u" vertical-align: ";
      css += vertAlign == 1 ? u"middle" : vertAlign == 2 ? u"bottom" : u"top";
      css += u";";
    }
    if (vertMerge == 3) definition.Rowspan = u"f";
    if (vertMerge == 1) definition.Rowspan = u"s";
    if (horzMerge == 2 || horzMerge == 3) definition.Colspan = u"f";
    if (horzMerge == 1) definition.Colspan = u"s";
    if (j < itcMac)
      definition.Width = FormatFloatU(TwipsToPixelsF(p.I16(1 + 2 * (j + 1)) - p.I16(1 + 2 * j)), 6);
  }
  return definitions;
}

// The table a row stands in: its nearest, which finishes it (the paragraph loop may open a row
// elsewhere than right in a table; no table reads such a row's cells).
const THtNode* TableOf(const THtNode* row) {
  const THtNode* table = row->Parent();
  while (table != nullptr && !IsTag(table, u"table")) table = table->Parent();
  return table;
}

// Gives each cell what its definition says; the widths go to `widthOf` where it is given, else
// onto the cells.
void ApplyTableDefinition(const std::vector<TWordCellDefinition>& definitions,
                          const std::vector<THtNode*>& cells,
                          const std::function<void(const THtNode*, const UString&)>& widthOf) {
  for (size_t j = 0; j < cells.size() && j < definitions.size(); ++j) {
    THtNode* cell = cells[j];
    const TWordCellDefinition& definition = definitions[j];
    AppendStyle(cell, definition.Style);
    if (definition.Rowspan != nullptr) cell->SetAttribute(u"rowspan", definition.Rowspan);
    if (definition.Colspan != nullptr) cell->SetAttribute(u"colspan", definition.Colspan);
    if (definition.Width.empty()) continue;
    if (widthOf) widthOf(cell, definition.Width);
    else cell->SetAttribute(u"width", definition.Width);
  }
}

void ApplyTableBorders(const TWordProperty& p, const std::vector<THtNode*>& cells) {
  const std::span<const uint8_t> operand(p.Operand);
  auto brc = [&](size_t i) {
    return i * 8 + 8 <= operand.size() ? operand.subspan(i * 8, 8) : std::span<const uint8_t>();
  };
  const UString h = WordBrcToCSS(brc(4)), v = WordBrcToCSS(brc(5));
  UString css;
  if (h != v) {
    if (!h.empty()) css += u"border-top: " + h + u"; border-bottom: " + h + u";";
    if (!v.empty()) css += u"border-left: " + v + u"; border-right: " + v + u";";
  } else if (!h.empty()) {
    css = u"border: " + h + u";";
  }
  for (THtNode* cell : cells) AppendStyle(cell, css);
}

void ApplyCellBorderColor(const TWordProperty& p, const std::vector<THtNode*>& cells,
                          UStringView side) {
  for (size_t j = 0; j < cells.size() && 4 * j + 4 <= p.Operand.size(); ++j)
    AppendStyle(cells[j],
                u"border-" + UString(side) + u"-color:" +
                    HtColorToCSS(PackRGB(p.Byte(4 * j), p.Byte(4 * j + 1), p.Byte(4 * j + 2)) |
                                 0xFF000000u) +
                    u";");
}

void ApplyCellShading80(const TWordProperty& p, const std::vector<THtNode*>& cells) {
  for (size_t j = 0; j < cells.size() && 2 * j + 2 <= p.Operand.size(); ++j) {
    const uint16_t shd = p.U16(2 * j);
    const uint16_t fore = shd & 0x1F, back = (shd >> 5) & 0x1F;
    if (fore != 31)
      if (UString c = WordColorToHTML(fore); !c.empty())
        AppendStyle(cells[j], u"background: " + c + u";");
    if (back != 31)
      if (UString c = WordColorToHTML(back); !c.empty())
        AppendStyle(cells[j], u"background: " + c + u";");
  }
}

void ApplyCellShading(const TWordProperty& p, const std::vector<THtNode*>& cells) {
  const std::span<const uint8_t> operand(p.Operand);
  for (size_t j = 0; j < cells.size() && 10 * j < operand.size(); ++j) {
    const UString c =
        WordShdToCSS(operand.subspan(10 * j, std::min<size_t>(10, operand.size() - 10 * j)));
    if (!c.empty()) AppendStyle(cells[j], u"background: " + c + u";");
  }
}

}  // namespace

void TWordDocument::SyncTableDepth(const TWordPropertyList& list, int32_t listDepth, bool cellEnd,
                                   bool& closedTable, TTableState& state) {
  const int32_t depth = std::max(0, listDepth);
  auto open = [&](UStringView tag) { Current = AddElement(tag); };
  // Close down to the paragraph's depth.
  while (depth < state.Tables) {
    while (Current->Parent() != nullptr && !IsTag(Current, u"td") && !IsTag(Current, u"tr") &&
           !IsTag(Current, u"table"))
      Current = Current->Parent();
    if (IsTag(Current, u"td")) {
      Current = Current->Parent();
      --state.Cells;
    }
    if (IsTag(Current, u"tr")) {
      Current = Current->Parent();
      --state.Rows;
    }
    if (IsTag(Current, u"table")) {
      FinishTable(Current);
      if (Current->Parent() != nullptr) Current = Current->Parent();
    }
    --state.Tables;
    state.Cells = std::max(0, std::min(state.Cells, state.Tables));
    state.Rows = std::max(0, std::min(state.Rows, state.Tables));
    closedTable = true;
  }
  if (state.Tables < depth) {
    if (IsTag(Current, u"table")) {
      open(u"tr");
      ++state.Rows;
    }
    if (IsTag(Current, u"tr")) {
      open(u"td");
      ++state.Cells;
    }
    // Nesting is bounded by the table depth a paragraph can name; deeper levels are not opened.
    while (state.Tables < depth && state.Tables < 64) {
      open(u"table");
      open(u"tr");
      open(u"td");
      ++state.Tables;
      ++state.Rows;
      ++state.Cells;
    }
    return;
  }
  if (depth > 0 && state.Rows < depth) {
    open(u"tr");
    open(u"td");
    ++state.Rows;
    ++state.Cells;
    if (cellEnd) return;
    open(u"div");
    return;
  }
  if (!(cellEnd && depth > 0 && !list.IsOn(sprmPFTtp) && !list.IsOn(sprmPFInnerTtp))) return;
  if (IsTag(Current, u"tr")) {
    Current->AddText(u"\r\n");
    open(u"td");
    ++state.Cells;
    return;
  }
  open(u"div");
}

void TWordDocument::EndTableRow(const TWordPropertyList& list, TTableState& state) {
  bool applied = false;
  while (Current->Parent() != nullptr && !IsTag(Current, u"table")) {
    if (IsTag(Current, u"td")) --state.Cells;
    if (IsTag(Current, u"tr")) --state.Rows;
    THtNode* row = Current;
    while (row != nullptr && !IsTag(row, u"tr")) row = row->Parent();
    if (!applied && row != nullptr) {
      applied = true;
      const std::vector<THtNode*> cells = Cells(row);
      // For a walk only what merges cells: their borders and shading are no text.
      const bool looks = !ForWalk();
      list.ForEach([&](const TWordProperty& p) {
        if (!looks && p.Opcode != sprmTDefTable) return;
        switch (p.Opcode) {
          case sprmTDefTable: {
            // The properties of a row stay while the document is read: each table definition
            // is worked out once (a document is read for one road only, so `looks` is the same
            // every time).
            auto [known, added] = cellDefinitions_.try_emplace(&p);
            if (added) known->second = CellDefinitions(p, looks);
            if (looks) {
              ApplyTableDefinition(known->second, cells, {});
            } else {
              std::vector<TWalkCellWidth>& widths = walkCellWidths_[TableOf(row)];
              ApplyTableDefinition(known->second, cells,
                                   [&widths](const THtNode* cell, const UString& width) {
                                     widths.push_back({cell, &width});
                                   });
            }
            break;
          }
          case sprmTTableBorders: ApplyTableBorders(p, cells); break;
          case sprmTBrcTopCv: ApplyCellBorderColor(p, cells, u"top"); break;
          case sprmTBrcLeftCv: ApplyCellBorderColor(p, cells, u"left"); break;
          case sprmTBrcBottomCv: ApplyCellBorderColor(p, cells, u"bottom"); break;
          case sprmTBrcRightCv: ApplyCellBorderColor(p, cells, u"right"); break;
          default: break;
        }
      });
      if (looks) {
        const UString rowCSS = WordTableRowCSS(list);
        if (!rowCSS.empty())
          for (THtNode* cell : cells)
            cell->SetAttribute(u"style", rowCSS + cell->GetAttribute(u"style"));
        list.ForEach([&](const TWordProperty& p) {
          if (p.Opcode == sprmTDefTableShd80) ApplyCellShading80(p, cells);
          if (p.Opcode == sprmTDefTableShd) ApplyCellShading(p, cells);
        });
      }
    }
    Current = Current->Parent();
  }
  state.Cells = std::max(0, state.Cells);
  state.Rows = std::max(0, state.Rows);
}

void TWordDocument::RemoveNode(THtNode* node) {
  THtNode* parent = node->Parent();
  if (parent == nullptr) return;
  removed_.push_back(parent->RemoveChild(node->IndexInParent()));
}

void TWordDocument::FinishTable(THtNode* table) {
  std::vector<THtNode*> rows;
  for (size_t i = 0; i < table->ChildCount(); ++i)
    if (IsTag(table->Child(i), u"tr")) rows.push_back(table->Child(i));
  // The rows' cells before any merge, row after row, with their widths.
  std::vector<THtNode*> cells;
  std::vector<size_t> rowStarts{0};
  // Whether a cell's definition merges it with another (the spans' "s" and "f" marks).
  bool merges = false;
  for (THtNode* row : rows) {
    for (size_t i = 0; i < row->ChildCount(); ++i)
      if (THtNode* cell = row->Child(i); IsTag(cell, u"td")) {
        cells.push_back(cell);
        merges = merges || cell->HasAttribute(u"colspan") || cell->HasAttribute(u"rowspan");
      }
    rowStarts.push_back(cells.size());
  }
  std::vector<double> widths;
  widths.reserve(cells.size());
  if (ForWalk()) {
    // The widths kept for the table's cells, which are let go of here: a table whose cells
    // merge with none is done, as the grid, the spans it gives and the widths are markup the
    // walk does not read.
    std::unordered_map<const THtNode*, UStringView> given;
    if (const auto kept = walkCellWidths_.find(table); kept != walkCellWidths_.end()) {
      if (merges)
        for (const TWalkCellWidth& width : kept->second) given[width.Cell] = *width.Width;
      walkCellWidths_.erase(kept);
    }
    if (!merges) return;
    for (const THtNode* cell : cells) {
      const auto width = given.find(cell);
      widths.push_back(width == given.end() ? 0 : WidthOf(width->second));
    }
  } else {
    for (const THtNode* cell : cells) widths.push_back(WidthOf(cell->GetAttribute(u"width")));
  }
  // 1. The grid: every row's cell edges, merged within 2 px.
  std::set<double> edges{0};
  for (size_t r = 0; r < rows.size(); ++r) {
    double x = 0;
    for (size_t k = rowStarts[r]; k < rowStarts[r + 1]; ++k) {
      x += widths[k];
      auto near = edges.lower_bound(x - 2);
      if (near == edges.end() || *near > x + 2) edges.insert(x);
    }
  }
  const std::vector<double> grid(edges.begin(), edges.end());
  // 2. Cells spanning several grid steps.
  for (size_t r = 0; r < rows.size(); ++r) {
    double x = 0;
    for (size_t k = rowStarts[r]; k < rowStarts[r + 1]; ++k) {
      const double width = widths[k];
      int from = GridIndex(grid, x);
      if (from < 0) from = static_cast<int>(grid.size()) - 1;
      const int to = GridIndex(grid, x + width);
      const int steps = to < 0 ? 1 : to - from;
      if (steps > 1) cells[k]->SetAttribute(u"colspan", IntToStrU(steps));
      x += width;
    }
  }
  // Without merges the spans are in place: every cell stays, and only its width goes.
  if (!merges) {
    for (THtNode* cell : cells) cell->Attributes().RemoveAttribute(u"width");
    AddColumnGrid(table, grid);
    return;
  }
  // 3. Horizontal merges.
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t end = rowStarts[r + 1];
    for (size_t i = rowStarts[r]; i < end; ++i) {
      if (cells[i]->GetAttribute(u"colspan") == u"s") {
        int span = 1;
        for (size_t k = i + 1; k < end && cells[k]->GetAttribute(u"colspan") == u"f"; ++k) ++span;
        cells[i]->SetAttribute(u"colspan", IntToStrU(span));
      }
    }
    for (size_t i = rowStarts[r]; i < end; ++i)
      if (cells[i]->GetAttribute(u"colspan") == u"f") RemoveNode(cells[i]);
  }
  // 4. Vertical merges. A row's cell at a column: its cells' first columns, searched.
  std::vector<std::vector<THtNode*>> rowCells;
  std::vector<std::vector<int64_t>> firstColumns;
  for (THtNode* row : rows) {
    rowCells.push_back(Cells(row));
    std::vector<int64_t>& columns = firstColumns.emplace_back();
    int64_t column = 0;
    for (THtNode* cell : rowCells.back()) {
      columns.push_back(column);
      column += cell->HasAttribute(u"colspan") ? ColspanOf(cell) : 1;
    }
  }
  // Past the row's last cell: its last cell.
  auto cellAtColumn = [&](size_t r, int64_t column) -> THtNode* {
    const std::vector<int64_t>& columns = firstColumns[r];
    if (columns.empty()) return nullptr;
    auto at = std::upper_bound(columns.begin(), columns.end(), column);
    return at == columns.begin() ? nullptr
                                 : rowCells[r][static_cast<size_t>(at - columns.begin()) - 1];
  };

  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i = 0; i < rowCells[r].size(); ++i) {
      THtNode* cell = rowCells[r][i];
      if (cell->GetAttribute(u"rowspan") != u"f") continue;
      int span = 1;
      for (size_t k = r + 1; k < rows.size(); ++k) {
        THtNode* below = cellAtColumn(k, firstColumns[r][i]);
        if (below == nullptr || below->GetAttribute(u"rowspan") != u"s") break;
        ++span;
      }
      cell->SetAttribute(u"rowspan", IntToStrU(span));
    }
  }
  // 5. Clean-up.
  for (const std::vector<THtNode*>& kept : rowCells) {
    for (THtNode* cell : kept) {
      if (cell->GetAttribute(u"rowspan") == u"s" || cell->GetAttribute(u"colspan") == u"s")
        RemoveNode(cell);
      else cell->Attributes().RemoveAttribute(u"width");
    }
  }
  AddColumnGrid(table, grid);
}
