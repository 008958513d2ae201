// WordprocessingML tables (`w:tbl`, `w:tr`, `w:tc`) as HTML tables: borders and cell padding from
// the table or its style, horizontal spans from grid spans, vertical spans from merged cells
// (whose continuation cells vanish with their text), skipped grid columns as empty cells, band
// formats of the table style, and the grid's column widths. Counts from the document are clamped
// so that no table makes more cells than a real one can hold.
#pragma once

#include <cstdint>

#include "docconv/docx/DOCXNode.h"
#include "platform/CSSColor.h"
#include "platform/ElementStyle.h"

class TDOCXTableCellNode;
class TDOCXTableRowNode;

class TDOCXTableNode : public TDOCXNode {
 public:
  // Grid columns a table can have; more skipped columns than this are not written.
  static constexpr int64_t kMaxColumns = 64;
  static constexpr int64_t kMaxSpan = 1000;

  UString GetStyleId() const override { return Value(u"w:tblPr/w:tblStyle/@w:val"); }
  void SetStyleId(UStringView value) override { SetNode(u"w:tblPr/w:tblStyle/@w:val", value); }
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;

  // The path under the table, else under its style, else under the style that style is based on.
  const THtXMLNode* FindTableProperty(UStringView path);
  bool UseHBand() const { return Value(u"w:tblPr/w:tblLook/@w:noHBand") != u"1"; }
  bool UseVBand() const { return Value(u"w:tblPr/w:tblLook/@w:noVBand") != u"1"; }
  // The style and band flags the cells read, looked up once: a look-up under the table walks its
  // rows, so asking for each cell of a long table would cost rows times cells.
  struct TBands {
    const THtXMLNode* Style = nullptr;
    bool Horizontal = false, Vertical = false;
  };
  const TBands& Bands();

  // ---- Writing.
  // A grid column at the end of the grid (made after the table's properties when missing); its
  // width in pixels is written unless 0.
  void AddColumn(double widthPx);
  TDOCXTableRowNode* AddRow();
  // The table width from a CSS width: "N%" in fiftieths of a percent, "auto", else a length in
  // twips.
  void SetWidth(UStringView width);

  UString CellStyle;
  UString CellClass;

 private:
  TBands FBands;
  bool FBandsRead = false;
  const THtXMLNode* FStyleNode = nullptr;
  const THtXMLNode** StyleNodeCache() override { return &FStyleNode; }
};

class TDOCXTableRowNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  int64_t SkippedColumns() const;
  // The row's place among the rows before it in its parent, from 0. Rows are written in order, so
  // each asks back only as far as the row before it, which knows its own place.
  int64_t Row() const;
  TDOCXTableCellNode* CellAtColumn(int64_t column) const;
  // A new cell with empty properties at the end of the row.
  TDOCXTableCellNode* AddCell();

 private:
  mutable int64_t FRow = -1;  // Row(), once asked
};

class TDOCXTableCellNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  int64_t GridSpan() const;
  // The grid column the cell starts in: the spans of the cells before it, which (written in
  // order) each keep their own.
  int64_t Column() const;
  bool VMerged() const;
  bool IsMergeStart() const { return Value(u"w:tcPr/w:vMerge/@w:val") == u"restart"; }

  // ---- Writing. Each creates the property elements it needs.
  // The w:tcPr child, inserted first when missing.
  THtXMLNode* Props();
  // Borders, shading, vertical alignment and margins of an HTML cell's computed style.
  void ApplyHTMLCellStyle(const TBaseElementStyle& source);
  void SetGridSpan(int64_t value);
  // The cell starts a vertical merge.
  void SetMergeStart();
  void SetShading(TColor32 color);
  // Top, middle and bottom; other values write nothing.
  void SetVerticalAlign(TVAlign align);
  // Pixels; zeros are written too.
  void SetMargins(double start, double top, double end, double bottom);

 private:
  mutable int64_t FColumn = -1;  // Column(), once asked
};
