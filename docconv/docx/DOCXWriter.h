// The DOCX writer: parsed HTML imported into the body of a loaded template package, and the
// package written again with the edited parts and the added ones. The writer works on a
// TDOCXDocument that loaded the template (so the template's styles, numbering and relationships
// are there to add to); the document's node classes build the paragraphs, runs, tables and
// pictures, and the writer decides where each piece of the HTML goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ElementStyle.h"
#include "platform/UString.h"

class TDOCXDocument;
class THtDocument;
class THtNode;
class THtXMLNode;
class TZipWriter;
struct TDOCXHTMLElement;

// The state of one table while HTML is imported (one more instance serves the top level):
// per column the rows a vertically merged cell still covers, the span of the merged cell that
// starts there, and the width taken from single-column cells and col elements. The columns are
// grown as they are used, up to kColumns; columns beyond are ignored.
struct THtmlImportData {
  static constexpr int64_t kColumns = 32769;
  static constexpr int64_t kMaxRowSpan = 1000;
  std::vector<int32_t> RowSpanLeft;
  std::vector<int32_t> ColSpan;
  std::vector<float> ColWidth;
  int64_t Column = 0;
  int64_t LastColumn = 0;
  int64_t ColIndex = 0;
  // Makes the arrays hold `column` (when below kColumns).
  void Reserve(int64_t column);
  int32_t RowSpanAt(int64_t column) const;
  int32_t ColSpanAt(int64_t column) const;
  float ColWidthAt(int64_t column) const;
};

// The widest run of the document's text that cannot be broken, in pixels: white space breaks a
// run, and East Asian wide characters stand alone; a character counts half its font size, a wide
// one its whole font size.
double HTMLMinContentWidth(const THtDocument& document);

class TDOCXWriter {
 public:
  // Elements nested deeper than this have their text imported as one text.
  static constexpr int32_t kMaxImportDepth = 200;

  // `document` holds the loaded template and outlives the writer.
  explicit TDOCXWriter(TDOCXDocument& document) : document_(document) {}
  TDOCXWriter(const TDOCXWriter&) = delete;
  TDOCXWriter& operator=(const TDOCXWriter&) = delete;

  // Sets the page size from the document's minimum content width (landscape when the content is
  // wider than a portrait page, never wider than word processors open) and appends the content
  // to the body, before the body's section properties.
  void ImportHTML(const THtDocument& html);
  // Writes the template's entries again (edited parts serialised, deleted ones left out) and then
  // the added parts, with the core properties brought up to date. SavePackage goes through a
  // temporary file that replaces the target only when complete.
  void SavePackage(const std::filesystem::path& fileName);
  void WritePackage(TZipWriter& zip);

 private:
  // ---- Import steps, in the order ImportNode takes them.
  void ImportNode(THtXMLNode* parent, const THtNode& node, const TDOCXHTMLElement& element,
                  int32_t numId, THtmlImportData& data, int32_t depth);
  void ImportText(THtXMLNode* p, const THtNode& node, const TBaseElementStyle& style);
  // The element's own container: a paragraph for a block, a table, row or cell, or the parent.
  // A table opens its own table state in `tableData`, which `d` then points at. Null when the
  // element has no place (a row outside a table, a cell outside a row or past the grid).
  THtXMLNode* OpenElement(THtXMLNode* p, const THtNode& node, const TDOCXHTMLElement& element,
                          int32_t numId, std::unique_ptr<THtmlImportData>& tableData,
                          THtmlImportData*& d);
  THtXMLNode* OpenParagraph(THtXMLNode* p, const TDOCXHTMLElement& element, int32_t numId);
  THtXMLNode* OpenTable(THtXMLNode* p, const THtNode& node, const TBaseElementStyle& style);
  THtXMLNode* OpenCell(THtXMLNode* p, const THtNode& node, const TBaseElementStyle& style,
                       THtmlImportData& d);
  // What an element of its tag adds: a link, a picture, a list's numbering, a column's width.
  // False when the element is done (pictures and drawings take nothing from their children).
  bool ApplyTag(THtXMLNode*& p, const THtNode& node, const TBaseElementStyle& style, int32_t& numId,
                THtmlImportData& d);
  void ImportChildren(THtXMLNode*& p, const THtNode& node, const TDOCXHTMLElement& element,
                      int32_t numId, THtmlImportData& d, int32_t depth);
  // Ends a table (its grid columns; no rows: no table), a cell (ends with a paragraph) or a row
  // (no cells: no row).
  void CloseElement(THtXMLNode* p, TDisplay display, THtmlImportData& d);

  // ---- Pieces of the body.
  THtXMLNode* GetCreateBody();
  THtXMLNode* AddBlock(THtXMLNode* parent, const UString& tag);
  THtXMLNode* EnsureParagraph(THtXMLNode* p);
  THtXMLNode* EnsureRun(THtXMLNode* p, const TBaseElementStyle& style);
  // An `img` whose bytes come in a data: address, as an inline or floating picture (an anchored
  // one at the page's corner when positioned); nothing for any other source or on failure.
  void ImportPicture(THtXMLNode* p, const THtNode& node, const TBaseElementStyle& style,
                     bool positioned);
  void AppendContinuationCell(THtXMLNode& row, THtmlImportData& data);
  // Whether an element of the imported HTML has a block or table element below it (pictures and
  // drawings not searched); remembered per element for one import.
  bool HoldsBlock(const THtNode& element);

  // ---- The package.
  void SetPageWidth(int32_t px);
  void SetPageHeight(int32_t px);
  // A one-level list definition added to the numbering part; returns its new w:num.
  THtXMLNode* WriteNumbering(TListStyleType listType);
  void UpdateCoreProperties();

  TDOCXDocument& document_;
  std::unordered_map<const THtNode*, bool> holdsBlock_;
  // The alignment of the cells being imported, taken by the paragraphs made in them.
  std::unordered_map<const THtXMLNode*, THAlign> cellAlignment_;
};
