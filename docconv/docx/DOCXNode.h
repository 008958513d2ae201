// The node classes of a WordprocessingML body. The DOCX reader parses "word/document.xml" (and
// header, footer and comment parts) into a tree whose element classes come from one table keyed
// by element name; each node renders itself into HTML (AsHTML) or plain text (AsText), by default
// by rendering its children. This header holds the base class, the body root that can stop the
// parse early, the element table, the class tests the renderer makes on every element, and the
// conversion of paragraph, run and cell properties into CSS declarations that the node classes
// and the style sheet share.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/CSSStyleSet.h"
#include "platform/ElementStyle.h"
#include "platform/FastString.h"
#include "platform/UString.h"
#include "platform/XMLNode.h"

class TDOCXDocument;
class TDOCXWalkWriter;
class TDOCXNode;
class TDOCXAlternateContentNode;
class TDOCXFieldNode;
class TDOCXPicNode;
class TDOCXPNode;
class TDOCXRNode;
class TDOCXSectionNode;
class TDOCXShapeGroupNode;
class TDOCXTableCellNode;
class TDOCXTableNode;
class TDOCXTableRowNode;
class TDOCXVGroupNode;
class TDOCXVMLNode;

// The node classes of this reader, as DOCXClassOf tells them apart.
enum class TDOCXClass : uint8_t {
  None,   // not a node of this reader
  Other,  // a class derived elsewhere from one of those below
  Node,
  Root,
  Section,
  Paragraph,
  Run,
  Text,
  Break,
  AlternateContent,
  Table,
  Row,
  Cell,
  HeaderFooter,
  Field,
  Instruction,
  Hyperlink,
  Bookmark,
  Comment,
  SDT,
  Object,
  Math,
  Drawing,
  WordShape,
  Picture,
  ShapeGroup,
  VML,
  Pict,
  VGroup,
  Rect,
  RoundRect,
  Line,
  VShape,
  VTextPath,
  VImage,
  Count
};

// The class of a node exactly, as typeid tells it, found by the address of its type information:
// typeid and dynamic_cast compare type names in this build, which the renderer cannot afford for
// every element it meets.
TDOCXClass DOCXClassOf(const THtXMLNode& node);
// Whether the node's class is `target` or derived from it: 1 or 0, and -1 for a class derived
// elsewhere, of which only dynamic_cast knows.
int DOCXIsA(const THtXMLNode& node, TDOCXClass target);

// The TDOCXClass of the classes DOCXCast takes.
template <class T>
struct TDOCXClassOf;
template <>
struct TDOCXClassOf<TDOCXNode> {
  static constexpr TDOCXClass Value = TDOCXClass::Node;
};
template <>
struct TDOCXClassOf<TDOCXSectionNode> {
  static constexpr TDOCXClass Value = TDOCXClass::Section;
};
template <>
struct TDOCXClassOf<TDOCXPNode> {
  static constexpr TDOCXClass Value = TDOCXClass::Paragraph;
};
template <>
struct TDOCXClassOf<TDOCXRNode> {
  static constexpr TDOCXClass Value = TDOCXClass::Run;
};
template <>
struct TDOCXClassOf<TDOCXAlternateContentNode> {
  static constexpr TDOCXClass Value = TDOCXClass::AlternateContent;
};
template <>
struct TDOCXClassOf<TDOCXTableNode> {
  static constexpr TDOCXClass Value = TDOCXClass::Table;
};
template <>
struct TDOCXClassOf<TDOCXTableRowNode> {
  static constexpr TDOCXClass Value = TDOCXClass::Row;
};
template <>
struct TDOCXClassOf<TDOCXTableCellNode> {
  static constexpr TDOCXClass Value = TDOCXClass::Cell;
};
template <>
struct TDOCXClassOf<TDOCXFieldNode> {
  static constexpr TDOCXClass Value = TDOCXClass::Field;
};
template <>
struct TDOCXClassOf<TDOCXPicNode> {
  static constexpr TDOCXClass Value = TDOCXClass::Picture;
};
template <>
struct TDOCXClassOf<TDOCXShapeGroupNode> {
  static constexpr TDOCXClass Value = TDOCXClass::ShapeGroup;
};
template <>
struct TDOCXClassOf<TDOCXVMLNode> {
  static constexpr TDOCXClass Value = TDOCXClass::VML;
};
template <>
struct TDOCXClassOf<TDOCXVGroupNode> {
  static constexpr TDOCXClass Value = TDOCXClass::VGroup;
};

// dynamic_cast<T*>(node), with its answers, for the paths that meet every element.
template <class T>
T* DOCXCast(THtXMLNode* node) {
  if (node == nullptr) return nullptr;
  const int isA = DOCXIsA(*node, TDOCXClassOf<T>::Value);
  if (isA < 0) return dynamic_cast<T*>(node);
  return isA > 0 ? static_cast<T*>(node) : nullptr;
}
template <class T>
const T* DOCXCast(const THtXMLNode* node) {
  return DOCXCast<T>(const_cast<THtXMLNode*>(node));
}

class TDOCXNode : public THtXMLNode {
 public:
  // The class the element table gives the tag (ASCII letters compared without case), else
  // TDOCXNode.
  THtXMLNodeClass GetElementClass(const UString& tag) const override;

  // The style id the node refers to; paragraphs, runs and tables answer theirs.
  virtual UString GetStyleId() const { return {}; }
  virtual void SetStyleId(UStringView) {}
  // The document that loaded the tree (the root's tag object); null for a tree built elsewhere.
  // Inside a TDOCXDocumentScope, the scope's document.
  TDOCXDocument* GetDocument() const;

  // Render the children in order.
  virtual void AsHTML(TFastString& out);
  virtual void AsText(TFastString& out);
  // What AsHTML writes as the walk input its markup parses into (DOCXWalkWriter.h), without the
  // style: by default the children's.
  virtual void AsWalk(TDOCXWalkWriter& out);
  // AsText into a string.
  UString PlainText();

  // Takes the node out of its parent and hands it over (null for a root).
  virtual std::unique_ptr<THtXMLNode> Delete();

  // The `w:style` element of the styles part whose id is GetStyleId, kept once found by the
  // classes that ask for it while rendering (StyleNodeCache); null when there is none (looked up
  // again next time).
  const THtXMLNode* StyleNode();
  bool IsInHeader() const { return FindAncestor(u"w:hdr") != nullptr; }
  bool IsInFooter() const { return FindAncestor(u"w:ftr") != nullptr; }

  // Adds the CSS declarations of the property elements below `px` (a w:pPr, w:rPr or w:tcPr) to
  // `style`; later calls replace what earlier ones set. `document` resolves theme fonts and may
  // be null. Paragraph properties parsed with isPara ignore highlighting.
  static void ParseStyle(const THtXMLNode& px, TCSSStyleSet& style, TDOCXDocument* document,
                         bool isPara);
  // The border declarations of a border container (w:pBdr, w:tcBorders, w:tblBorders); four equal
  // sides become one "border".
  static void ParseBorders(const THtXMLNode& px, TCSSStyleSet& style);
  // The CSS border value of one border element.
  static UString BorderCSSValue(const THtXMLNode& border);
  // The w:val of a border element for a CSS line style.
  static UString LineStyleToBorder(TLineStyle lineStyle);

 protected:
  // Where StyleNode keeps its answer; null (the base) for not at all, so that the elements a
  // document has most of carry no room for it.
  virtual const THtXMLNode** StyleNodeCache() { return nullptr; }
};

// While it lives, GetDocument answers `document` on this thread without walking up to the root,
// which costs as much as the node is deep (tables in tables). The document opens one while it
// reads and writes its parts: every node that asks then belongs to one of its trees (parsed with
// it as their tag object, none moved between trees). A document read inside another opens its
// own: scopes nest.
class TDOCXDocumentScope {
 public:
  explicit TDOCXDocumentScope(TDOCXDocument& document);
  ~TDOCXDocumentScope();
  TDOCXDocumentScope(const TDOCXDocumentScope&) = delete;
  TDOCXDocumentScope& operator=(const TDOCXDocumentScope&) = delete;

 private:
  TDOCXDocument* FOuter;
};

// `w:document` and `w:body`: stops the parse once the document's MaxElements children are read,
// or, with MaxParts below 2, after the child that holds the first section break.
class TDOCXRootNode : public TDOCXNode {
 public:
  bool ChildParsed(THtXMLNode& child) override;
};

// `w:sectPr`: a section break. Counts itself into the document's SectionCount as it is parsed.
// Leading is set while the document renders its first section ahead of the body.
class TDOCXSectionNode : public TDOCXNode {
 public:
  void ElementParsed() override;
  // The header and footer blocks of its references, then the page of the section that follows
  // (of this one while Leading) as a doc-section element.
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  // The section after this one in the document's list; null for the last or an unlisted one.
  THtXMLNode* NextSection() const;
  bool Leading = false;
};

// ---- Writer helpers.
// An HTML element as the writer sees it while importing parsed HTML: its lower-case tag, its
// computed style and the element that holds it (null above the outermost one given).
struct TDOCXHTMLElement {
  UStringView Tag;
  const TBaseElementStyle& Style;
  const TDOCXHTMLElement* Parent = nullptr;
};
// Red, green and blue as six lower-case hexadecimal digits.
UString DOCXHexColor(TColor32 color);
// Whole twips of a length in CSS pixels, as text.
UString DOCXPxToTwips(double px);
// Sets the fill of the w:shd child of a properties element. A new w:shd also gets the "clear"
// pattern, as the format requires a pattern on every shading element.
void DOCXSetShadingFill(THtXMLNode& props, const UString& fill);

// Quick forms of the child paths the renderer asks for on every element, with the same answers:
// the first child with that tag (NodebyName(tag)), the grandchild, and the attribute of the first
// grandchild `tag`/`grandchild` in document order that carries it, "" when none does
// (Value("tag/grandchild/@name")).
THtXMLNode* DOCXChildTagged(const THtXMLNode& node, UStringView tag);
// The first grandchild `tag`/`grandchild` in document order (NodebyName("tag/grandchild")).
THtXMLNode* DOCXGrandchild(const THtXMLNode& node, UStringView tag, UStringView grandchild);
UString DOCXGrandchildAttribute(const THtXMLNode& node, UStringView tag, UStringView grandchild,
                                UStringView name);
// The attribute of the first child `tag` that carries it, "" when none does (Value("tag/@name")).
UString DOCXChildAttribute(const THtXMLNode& node, UStringView tag, UStringView name);

// Builds the two look-up tables the DOCX reader shares between documents: its element classes by
// tag and the classes' bases. Called once by the reader library's start-up before any document
// is read, so that no reader on another thread builds them; each is built on first use
// otherwise, and only read afterwards.
void BuildDOCXElementTables();
// The class registered for a tag (ASCII letters compared without case), else TDOCXNode.
THtXMLNodeClass DOCXElementClass(UStringView tag);
