// The WordprocessingML paragraph (`w:p`): one HTML block per paragraph — a "docpara" div, a
// heading h1..h6, or a list item — with the CSS of its properties, and around it what a paragraph
// opens or closes: the lists that carry Word numbering (through the document's list stack), a
// wrapper for consecutive paragraphs of one text frame or one border, and the section a
// section-ending paragraph carries. Reading never changes the tree.
#pragma once

#include <cstdint>
#include <vector>

#include "docconv/DOCXNode.h"
#include "platform/CSSStyleSet.h"

class TDOCXDocument;
class TDOCXNumbering;

struct TDOCXTabStop {
  UString Name;
  int64_t Position = 0;
  bool Cleared = false;
};

class TDOCXPNode : public TDOCXNode {
 public:
  UString GetStyleId() const override;
  void SetStyleId(UStringView value) override;
  void AsHTML(TFastString& out) override;
  void AsText(TFastString& out) override;

  UString HTMLTag();
  bool IsEmpty() const;
  // The w:pPr child, or null; never creates one.
  const THtXMLNode* FindProps() const { return NodebyName(u"w:pPr"); }
  // The w:pPr child, inserted first when missing (for the writer only).
  THtXMLNode* Props();
  bool IsNumbered();
  int32_t NumId();
  // The level of the numbering, or -1 when w:ilvl names none of the numbering's levels.
  int32_t ListLevel();
  TDOCXNumbering* Numbering();
  bool ContextualSpacing();
  const THtXMLNode* FrameProps();
  // Points: the mark's size, else the style's, else 10.
  double FontSize();
  UString TabStopsCSS();
  UString ParaPlainText();

  TCSSStyleSet ParaStyle;
  std::vector<TDOCXTabStop> TabStops;

 private:
  // The first of the paragraph's own and its style's elements at `path` below w:pPr.
  const THtXMLNode* OwnOrStyle(UStringView path);
  const THtXMLNode* NumPr();
  bool HasBorder();
  const THtXMLNode* Borders();
  void AddTabStop(UStringView name, int64_t position, bool clear);
  void AddTabStops(const THtXMLNode* tabs);
  bool FTOCRegistered = false;
};

// Closes every list still open (at the end of the body, so the HTML stays balanced).
void CloseDOCXLists(TDOCXDocument& document, TFastString& out);
