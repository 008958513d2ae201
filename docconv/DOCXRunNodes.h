// The content of a WordprocessingML paragraph: runs (`w:r`) with their character properties, the
// text-like elements inside them (text, tabs, symbols, check boxes) and breaks. A run becomes a
// span with the class of its style and a shared class for its font, size and colours, or an abbr
// while a comment range is open; text is HTML-encoded, Symbol-font characters mapped to Unicode.
#pragma once

#include "docconv/DOCXNode.h"
#include "platform/CSSStyleSet.h"

class TDOCXPNode;

class TDOCXRNode : public TDOCXNode {
 public:
  UString GetStyleId() const override;
  void SetStyleId(UStringView value) override;
  void AsHTML(TFastString& out) override;

  // The w:rPr child without creating one; null when the run has none.
  const THtXMLNode* FindProps() const;
  // The w:rPr child; a missing one is inserted as the first child (for the writer only).
  THtXMLNode* Props();
  // The nearest paragraph; raises EHtOfficeException for a run outside any paragraph.
  TDOCXPNode& Para() const;
  bool WebHidden() const { return NodebyName(u"w:rPr/w:webHidden") != nullptr; }
  bool HasPicture() const;
  // CR LF for a writer's line break, else the text of the first w:t.
  UString RunPlainText() const;

  TCSSStyleSet Style;
  // Set while the run renders when its font is Symbol; read by its text children.
  bool Symbol = false;
};

// `w:t`, `w:tab`, `w:sym`, `w:checkBox`, `w14:checkbox`.
class TDOCXTNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsText(TFastString& out) override;
};

// `w:br`, `w:cr`.
class TDOCXBrNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
};

// `mc:AlternateContent`: one of its choices is rendered, so that the same content written twice
// (a drawing and its VML fallback) reaches the output once.
class TDOCXAlternateContentNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsText(TFastString& out) override;

 private:
  TDOCXNode* Chosen() const;
};

// Every character of text mapped from the Symbol font to Unicode.
UString SymbolTextToUnicode(UStringView text);
