// The WordprocessingML paragraph (`w:p`): one HTML block per paragraph — a "docpara" div, a
// heading h1..h6, or a list item — with the CSS of its properties, and around it what a paragraph
// opens or closes: the lists that carry Word numbering (through the document's list stack), a
// wrapper for consecutive paragraphs of one text frame or one border, and the section a
// section-ending paragraph carries. Reading never changes the tree.
#pragma once

#include <cstdint>
#include <vector>

#include "docconv/docx/DOCXNode.h"
#include "platform/CSSStyleSet.h"
#include "platform/Matrix.h"

class TDOCXDocument;
class TDOCXNumbering;
class TDOCXRNode;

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
  void AsWalk(TDOCXWalkWriter& out) override;
  void AsText(TFastString& out) override;

  UString HTMLTag();
  bool IsEmpty() const;
  // The w:pPr child, or null; never creates one.
  const THtXMLNode* FindProps() const { return DOCXChildTagged(*this, u"w:pPr"); }
  // The w:pPr child, inserted first when missing (for the writer only).
  THtXMLNode* Props();
  // The paragraph's own indentation (left, right) and spacing (top, bottom) in pixels; 0 where
  // its properties give none. Reads only: rendering must not change the children it walks.
  TRectF IndentRect() const;
  bool IsNumbered();
  int32_t NumId();
  // The level of the numbering, or -1 when w:ilvl names none of the numbering's levels.
  int32_t ListLevel();
  TDOCXNumbering* Numbering();
  // Whether the paragraph takes part in a list: an item, or one that ends the lists before it.
  bool InList() { return IsNumbered() && NumId() != 0 && ListLevel() >= 0; }
  bool ContextualSpacing();
  const THtXMLNode* FrameProps();
  // Points: the mark's size, else the style's, else 10.
  double FontSize();
  UString TabStopsCSS();
  UString ParaPlainText();

  // ---- Writing. Each creates the property elements it needs.
  // A new run with empty properties at the end of the paragraph.
  TDOCXRNode* AddSpan();
  // A line break (a column break when asked) at the end of the paragraph, in a run of its own.
  THtXMLNode* AddLineBreak(bool columnBreak);
  // Pixels: start and end indentation, spacing before and after, all four written.
  void SetIndentAndSpacing(double left, double top, double right, double bottom);
  void SetShading(TColor32 color);
  // thInherit and thXCenter write nothing.
  void SetAlignment(THAlign align);
  void SetNumId(int32_t value);
  void SetListLevel(int32_t value);
  // Indentation, spacing, shading and alignment of an HTML block element. The start indentation
  // adds the margins and paddings of the enclosing blocks in normal flow up to the body, and
  // the nearest of them with a background gives the shading when the element has none.
  void ApplyHTMLParaStyle(const TDOCXHTMLElement& source);

  TCSSStyleSet ParaStyle;
  std::vector<TDOCXTabStop> TabStops;
  // Set while the paragraph renders when it shows text of its own (text that is not white space,
  // a symbol, a check box or a list marker): its runs then need no zero-width space to keep them
  // from being empty, and writing one would put a character into the text that the document
  // does not hold.
  bool ShowsText = false;

 private:
  // The wrappers a paragraph stands in: one for consecutive paragraphs of one text frame, one for
  // consecutive paragraphs with the same border.
  struct TWrappers {
    const THtXMLNode* Frame = nullptr;
    bool SameNext = true;  // the next paragraph is of the same frame
    bool BorderGroup = false;
    bool BorderNext = true;  // the border group goes on past this paragraph
  };
  // Opens the wrappers that start at this paragraph.
  template <class Out>
  TWrappers OpenWrappers(TDOCXDocument* document, Out& out);
  // Closes those that end at it.
  template <class Out>
  void CloseWrappers(const TWrappers& wrappers, TDOCXDocument* document, Out& out);
  // The first of the paragraph's own and its style's `element` below w:pPr.
  const THtXMLNode* OwnOrStyle(UStringView element);
  const THtXMLNode* NumPr();
  bool HasBorder();
  const THtXMLNode* Borders();
  void AddTabStop(UStringView name, int64_t position, bool clear);
  void AddTabStops(const THtXMLNode* tabs);
  bool FTOCRegistered = false;
  const THtXMLNode* FStyleNode = nullptr;
  const THtXMLNode** StyleNodeCache() override { return &FStyleNode; }
};

// Closes every list still open (at the end of the body, so the HTML stays balanced).
void CloseDOCXLists(TDOCXDocument& document, TFastString& out);
void CloseDOCXLists(TDOCXDocument& document, TDOCXWalkWriter& out);
// Closes the elements of the open lists but keeps the lists: a table, a cell, a content control
// or a wrapper of framed or bordered paragraphs starts or ends, and a list must not reach into it
// or out of it. The next item of a kept list opens it again; any other paragraph ends it as it
// would have ended it anyway.
void CloseDOCXListTags(TDOCXDocument& document, TFastString& out);
void CloseDOCXListTags(TDOCXDocument& document, TDOCXWalkWriter& out);
