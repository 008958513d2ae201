// The content of a WordprocessingML paragraph: runs (`w:r`) with their character properties, the
// text-like elements inside them (text, tabs, symbols, check boxes) and breaks. A run becomes a
// span with the class of its style and a shared class for its font, size and colours, or an abbr
// while a comment range is open; text is HTML-encoded, Symbol-font characters mapped to Unicode.
#pragma once

#include <cstdint>

#include "docconv/docx/DOCXNode.h"
#include "platform/CSSColor.h"
#include "platform/CSSStyleSet.h"
#include "platform/ElementStyle.h"

class TDOCXPNode;

// The fonts whose character codes show other characters, which have a table here.
enum class TDOCXSymbolFont : uint8_t { None, Symbol, Wingdings };

// The font a CSS font-family value names ("Symbol" and "'Symbol'" alike).
TDOCXSymbolFont DOCXSymbolFontOf(UStringView family);

class TDOCXRNode : public TDOCXNode {
 public:
  UString GetStyleId() const override;
  void SetStyleId(UStringView value) override;
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;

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

  // ---- Character properties as the writer compares them: the run's own, else its style's.
  // The CSS of the style's and then the run's own properties.
  TCSSStyleSet ResolveStyle();
  // The font-family of the resolved properties (a w:rFonts name comes quoted).
  UString FontName();
  // Points: own size, else the style's, else the paragraph's; raises outside a paragraph then.
  double FontSize();
  // 0 without a colour; "auto" is opaque black.
  TColor32 Color();
  // Highlight, else shading (own first, then the style's); 0 without either or for no highlight.
  TColor32 BackgroundColor();
  // kFontBold, kFontItalic, kFontUnderline and kFontStrike.
  uint8_t FontStyle();

  // ---- Writing. Each creates the property elements it needs.
  void AddLineBreak();
  // Replaces the run's text: lines end in a w:t that holds a w:br (CR or CR LF ends a line).
  void SetText(UStringView text);
  void SetFontName(UStringView name);
  void SetFontSize(double points);
  void SetColor(TColor32 color);
  // Shading replaces any highlight.
  void SetBackgroundColor(TColor32 color);
  // Writes the flags that differ from FontStyle.
  void SetFontStyle(uint8_t flags);
  // Top, middle and bottom align the run in its line; sub and super raise or lower it; other
  // values write nothing.
  void SetVerticalAlign(TVAlign align);
  // The properties of an HTML inline element's computed style where they differ from the run's.
  void ApplyHTMLSpanStyle(const TBaseElementStyle& source);

  // Set while the run renders to its font when that is one whose codes stand for other
  // characters (Symbol, Wingdings); read by its text children.
  TDOCXSymbolFont SymbolFont = TDOCXSymbolFont::None;
};

// `w:t`, `w:tab`, `w:sym`, `w:checkBox`, `w14:checkbox`.
class TDOCXTNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  void AsText(TFastString& out) override;
};

// `w:br`, `w:cr`.
class TDOCXBrNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
};

// `mc:AlternateContent`: one of its choices is rendered, so that the same content written twice
// (a drawing and its VML fallback) reaches the output once.
class TDOCXAlternateContentNode : public TDOCXNode {
 public:
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  void AsText(TFastString& out) override;
  // The branch written: a choice needing only what is drawn here, else the fallback, else any
  // choice, else the first element held.
  TDOCXNode* Chosen() const;
};

// Every character of text mapped from the font's codes to Unicode; a code the font's table
// leaves empty stays as it is.
UString SymbolFontTextToUnicode(TDOCXSymbolFont font, UStringView text);
