/*
 * Maps WordprocessingML element names to node classes, tells node objects apart by a small class
 * enum, and turns Word property elements into CSS declarations. A sorted name table answers
 * DOCXElementClass by binary search. A hashed table keyed by type_info address answers
 * DOCXClassOf, and DOCXIsA walks the stored chain of bases from that answer. Both tables are
 * function-local statics, built on first use or by BuildDOCXElementTables and only read
 * afterwards. GetDocument prefers the thread-local document of a TDOCXDocumentScope over the
 * tree's tag object, and the base node renders by handing each DOCX child on in order.
 */
#include "docconv/docx/DOCXNode.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXDrawingNodes.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXMeasures.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXRunNodes.h"
#include "docconv/docx/DOCXSectionNodes.h"
#include "docconv/docx/DOCXTableNodes.h"
#include "docconv/docx/DOCXVMLNodes.h"
#include "docconv/docx/DOCXWalkWriter.h"
#include "platform/CSSColor.h"
#include "platform/Numbers.h"

namespace {

// Element name in lower case -> node class, sorted by name once built. Each node class adds its
// row here.
struct TElementRow {
  // Lower case with its prefix, e.g. "w:sectpr"; CompareLowered lowers only the tag side, so an
  // upper-case letter here could never match.
  UString Name;
  THtXMLNodeClass Class;
};

struct TElementTable {
  std::vector<TElementRow> Rows;
  void emplace(UString name, THtXMLNodeClass nodeClass) {
    Rows.push_back({std::move(name), nodeClass});
  }
};

// Compares a tag with a lower-case name, the tag's ASCII letters read in lower case.
int CompareLowered(UStringView tag, UStringView lowerName) {
  // The common prefix decides first; on a tie the shorter string orders first, as in a
  // lexicographic comparison, so the search walks the rows in the order the sort gave them.
  const size_t n = std::min(tag.size(), lowerName.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t c = tag[i];
    // Only A to Z are lowered, so "W:P" matches "w:p" while any other character must match
    // exactly.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != lowerName[i]) return c < lowerName[i] ? -1 : 1;
  }
  // E.g. "w:t" against "w:tab": the first three units are equal and the shorter tag orders first,
  // -1.
  return tag.size() < lowerName.size() ? -1 : tag.size() > lowerName.size() ? 1 : 0;
}

TElementTable BuildElementTable() {
  TElementTable table;
  // Several names may share a class, but each name must appear once, or the search would return
  // whichever copy it meets first.
  table.emplace(u"w:sectpr", XMLNodeClassOf<TDOCXSectionNode>);
  table.emplace(u"w:body", XMLNodeClassOf<TDOCXRootNode>);
  table.emplace(u"w:headerreference", XMLNodeClassOf<TDOCXHeaderFooterNode>);
  table.emplace(u"w:footerreference", XMLNodeClassOf<TDOCXHeaderFooterNode>);
  table.emplace(u"w:fldchar", XMLNodeClassOf<TDOCXFieldNode>);
  table.emplace(u"w:instrtext", XMLNodeClassOf<TDOCXInstrNode>);
  table.emplace(u"w:hyperlink", XMLNodeClassOf<TDOCXHyperlinkNode>);
  table.emplace(u"w:bookmarkstart", XMLNodeClassOf<TDOCXBookmarkNode>);
  table.emplace(u"w:commentrangestart", XMLNodeClassOf<TDOCXCommentNode>);
  table.emplace(u"w:commentrangeend", XMLNodeClassOf<TDOCXCommentNode>);
  table.emplace(u"w:sdt", XMLNodeClassOf<TDOCXSDTNode>);
  table.emplace(u"w:object", XMLNodeClassOf<TDOCXObjectNode>);
  table.emplace(u"w:pict", XMLNodeClassOf<TDOCXPictNode>);
  table.emplace(u"v:group", XMLNodeClassOf<TDOCXVGroupNode>);
  table.emplace(u"v:rect", XMLNodeClassOf<TDOCXRectNode>);
  table.emplace(u"v:roundrect", XMLNodeClassOf<TDOCXRoundRectNode>);
  table.emplace(u"v:line", XMLNodeClassOf<TDOCXLineNode>);
  table.emplace(u"v:shape", XMLNodeClassOf<TDOCXVShapeNode>);
  table.emplace(u"v:textpath", XMLNodeClassOf<TDOCXVTextPath>);
  table.emplace(u"v:imagedata", XMLNodeClassOf<TDOCXVImageNode>);
  for (const char16_t* tag : {u"m:omath", u"m:ssub", u"m:ssup", u"m:sub", u"m:e", u"m:num",
                              u"m:den", u"m:f", u"m:r", u"m:t"})
    table.emplace(tag, XMLNodeClassOf<TDOCXMathElementNode>);
  table.emplace(u"w:tbl", XMLNodeClassOf<TDOCXTableNode>);
  table.emplace(u"w:tr", XMLNodeClassOf<TDOCXTableRowNode>);
  table.emplace(u"w:tc", XMLNodeClassOf<TDOCXTableCellNode>);
  table.emplace(u"w:p", XMLNodeClassOf<TDOCXPNode>);
  table.emplace(u"w:r", XMLNodeClassOf<TDOCXRNode>);
  for (const char16_t* tag : {u"w:t", u"w:tab", u"w:sym", u"w:checkbox", u"w14:checkbox"})
    table.emplace(tag, XMLNodeClassOf<TDOCXTNode>);
  table.emplace(u"w:br", XMLNodeClassOf<TDOCXBrNode>);
  table.emplace(u"w:cr", XMLNodeClassOf<TDOCXBrNode>);
  table.emplace(u"mc:alternatecontent", XMLNodeClassOf<TDOCXAlternateContentNode>);
  table.emplace(u"w:drawing", XMLNodeClassOf<TDOCXDrawingNode>);
  table.emplace(u"wps:wsp", XMLNodeClassOf<TDOCXWordShapeNode>);
  table.emplace(u"pic:pic", XMLNodeClassOf<TDOCXPicNode>);
  for (const char16_t* tag : {u"wpg:wgp", u"wpg:grpsp"})
    table.emplace(tag, XMLNodeClassOf<TDOCXShapeGroupNode>);
  // Sorted once so that DOCXElementClass can binary-search the rows; the order of the emplace
  // calls above does not matter.
  std::sort(table.Rows.begin(), table.Rows.end(),
            [](const TElementRow& a, const TElementRow& b) { return a.Name < b.Name; });
  return table;
}

const TElementTable& ElementTable() {
  // A function-local static is initialised once, even with concurrent first calls, and is only
  // read after that.
  static const TElementTable table = BuildElementTable();
  return table;
}

// The node classes by the address of their type information, each with the class it derives
// from. A class met under another address (a copy of its type information elsewhere) or not
// listed is told by dynamic_cast.
class TClassTable {
 public:
  // Each Add records a slot for the class and its base. The chain of bases ends at None, e.g.
  // Picture, WordShape, Node, None, which DOCXIsA walks.
  TClassTable() {
    using C = TDOCXClass;
    Add<THtXMLNode>(C::None, C::None);
    Add<TDOCXNode>(C::Node, C::None);
    Add<TDOCXRootNode>(C::Root, C::Node);
    Add<TDOCXSectionNode>(C::Section, C::Node);
    Add<TDOCXPNode>(C::Paragraph, C::Node);
    Add<TDOCXRNode>(C::Run, C::Node);
    Add<TDOCXTNode>(C::Text, C::Node);
    Add<TDOCXBrNode>(C::Break, C::Node);
    Add<TDOCXAlternateContentNode>(C::AlternateContent, C::Node);
    Add<TDOCXTableNode>(C::Table, C::Node);
    Add<TDOCXTableRowNode>(C::Row, C::Node);
    Add<TDOCXTableCellNode>(C::Cell, C::Node);
    Add<TDOCXHeaderFooterNode>(C::HeaderFooter, C::Node);
    Add<TDOCXFieldNode>(C::Field, C::Node);
    Add<TDOCXInstrNode>(C::Instruction, C::Node);
    Add<TDOCXHyperlinkNode>(C::Hyperlink, C::Node);
    Add<TDOCXBookmarkNode>(C::Bookmark, C::Node);
    Add<TDOCXCommentNode>(C::Comment, C::Node);
    Add<TDOCXSDTNode>(C::SDT, C::Node);
    Add<TDOCXObjectNode>(C::Object, C::Node);
    Add<TDOCXMathElementNode>(C::Math, C::Node);
    Add<TDOCXDrawingNode>(C::Drawing, C::Node);
    Add<TDOCXWordShapeNode>(C::WordShape, C::Node);
    Add<TDOCXPicNode>(C::Picture, C::WordShape);
    Add<TDOCXShapeGroupNode>(C::ShapeGroup, C::Node);
    Add<TDOCXVMLNode>(C::VML, C::Node);
    Add<TDOCXPictNode>(C::Pict, C::VML);
    Add<TDOCXVGroupNode>(C::VGroup, C::VML);
    Add<TDOCXRectNode>(C::Rect, C::VML);
    Add<TDOCXRoundRectNode>(C::RoundRect, C::VML);
    Add<TDOCXLineNode>(C::Line, C::VML);
    Add<TDOCXVShapeNode>(C::VShape, C::VML);
    Add<TDOCXVTextPath>(C::VTextPath, C::VML);
    Add<TDOCXVImageNode>(C::VImage, C::Node);
  }

  // The class listed under that address; Other when none is.
  TDOCXClass Find(const std::type_info& type) const {
    // Linear probing from the hashed slot. The loop ends because at most half the slots are ever
    // filled, which the static_assert bounds, so an empty slot is always reached.
    for (size_t slot = SlotOf(type);; slot = (slot + 1) % kSlots) {
      if (FSlots[slot].Type == &type) return FSlots[slot].Class;
      // An empty slot means the address was never added: Add fills the first empty slot along this
      // same probe sequence, and nothing is ever removed.
      if (FSlots[slot].Type == nullptr) return TDOCXClass::Other;
    }
  }
  // Indexed by the enum value. Entries no Add wrote stay zero-initialised, i.e. None, which ends
  // any chain.
  TDOCXClass Base(TDOCXClass c) const { return FBase[static_cast<size_t>(c)]; }

 private:
  // Room for twice the classes, so that a look-up ends after a step or two.
  static constexpr size_t kSlots = 128;
  static_assert(static_cast<size_t>(TDOCXClass::Count) * 2 <= kSlots);
  struct TSlot {
    const std::type_info* Type = nullptr;
    TDOCXClass Class = TDOCXClass::None;
  };

  static size_t SlotOf(const std::type_info& type) {
    // Multiplies the address by a fixed odd constant and keeps the top seven bits (the shift by
    // 57), a value from 0 to 127, so the modulo leaves it unchanged.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(&type) * 0x9E3779B97F4A7C15ull) >> 57) %
           kSlots;
  }
  template <class T>
  void Add(TDOCXClass c, TDOCXClass base) {
    size_t slot = SlotOf(typeid(T));
    while (FSlots[slot].Type != nullptr) slot = (slot + 1) % kSlots;
    FSlots[slot] = {&typeid(T), c};
    FBase[static_cast<size_t>(c)] = base;
  }

  // Every slot starts with a null Type, which Find reads as the end of a probe.
  TSlot FSlots[kSlots];
  TDOCXClass FBase[static_cast<size_t>(TDOCXClass::Count)] = {};
};

const TClassTable& ClassTable() {
  static const TClassTable table;
  return table;
}

// The document of the innermost TDOCXDocumentScope on this thread.
thread_local TDOCXDocument* tScopeDocument = nullptr;

// An on/off property is off for these values of w:val and on otherwise, also without w:val.
bool IsOff(const UString& value) {
  // An empty value counts as on: a bare <w:b/> turns bold on, while w:val="0" turns it off.
  return value == u"0" || value == u"none" || value == u"false" || value == u"off";
}

int64_t IntOf(const UString& text) {
  int64_t value = 0;
  // Unparseable text gives 0, so a bad w:sz yields a font size of zero.
  return TryParseInt(text, value) ? value : 0;
}

UString Points(UStringView twips, bool allowNegative) {
  // A twip is a twentieth of a point, hence the 20; e.g. 240 twips gives 12 points.
  return TwipsToCSSNumber(twips, 20, allowNegative) + u"pt";
}

UString CSSColorOf(const UString& text) {
  // The top byte of the parsed color is forced to FF before conversion.
  return HtColorToCSS(HtParseCSSColor(text) | 0xFF000000u);
}

void ParseIndent(const THtXMLNode& ind, TCSSStyleSet& style) {
  auto present = [&](UStringView name) { return !ind.GetAttribute(name).empty(); };
  // w:start and w:left both set margin-left. When both are present, w:left, set second, wins, and
  // for it negative values are not allowed.
  if (present(u"w:start"))
    style.SetValue(u"margin-left", Points(ind.GetAttribute(u"w:start"), true));
  if (present(u"w:left"))
    style.SetValue(u"margin-left", Points(ind.GetAttribute(u"w:left"), false));
  if (present(u"w:end")) style.SetValue(u"margin-right", Points(ind.GetAttribute(u"w:end"), true));
  if (present(u"w:right"))
    style.SetValue(u"padding-right", Points(ind.GetAttribute(u"w:right"), false));
  // Hanging takes precedence over firstLine and is negated through the -20; e.g. w:hanging="360"
  // gives a text-indent of -18 points.
  if (present(u"w:hanging"))
    style.SetValue(u"text-indent",
                   TwipsToCSSNumber(ind.GetAttribute(u"w:hanging"), -20, true) + u"pt");
  else if (present(u"w:firstLine"))
    style.SetValue(u"text-indent", Points(ind.GetAttribute(u"w:firstLine"), true));
}

void ParseSpacing(const THtXMLNode& spacing, TCSSStyleSet& style) {
  if (spacing.HasAttribute(u"w:before"))
    style.SetValue(u"margin-top", Points(spacing.GetAttribute(u"w:before"), true));
  if (spacing.HasAttribute(u"w:after"))
    style.SetValue(u"margin-bottom", Points(spacing.GetAttribute(u"w:after"), true));
  const UString& line = spacing.GetAttribute(u"w:line");
  if (line.empty()) return;
  if (line == u"240") {
    // Kept as written: the declaration ends up with a doubled semicolon, which CSS ignores.
    style.SetValue(u"line-height", u"1.2;");
    return;
  }
  const UString& rule = spacing.GetAttribute(u"w:lineRule");
  // The w:line value in twips, read as a number for the three rules below.
  const double value = static_cast<double>(ParseTwips(line));
  if (rule == u"exactly" || rule == u"exact") {
    // Exact height: e.g. 360 twips gives 18 points.
    style.SetValue(u"line-height", FormatFloatU(value / 20, 2) + u"pt");
  } else if (rule == u"atLeast") {
    // atLeast only applies when a font size is already in the style, so a size set by a later
    // sibling is not seen. The size is read in pixels and scaled by 72/96 to points.
    if (!style.GetValue(u"font-size").empty()) {
      const double fontPoints = style.GetLength(u"font-size") * 72 / 96;
      style.SetValue(u"line-height",
                     FormatFloatU(std::max(value / 240, fontPoints) * 1.2, 2) + u"pt");
    }
  } else {
    // Any other rule is proportional, with 240 as single spacing: e.g. 360 gives (360 - 240) / 240
    // = 0.5, plus 1.2, so 1.7 unitless; values below 240 clamp to 1.2.
    style.SetValue(u"line-height", FormatFloatU(std::max(0.0, (value - 240) / 240) + 1.2, 2));
  }
}

}  // namespace

// Each accessor is called only to force its static to be built.
void BuildDOCXElementTables() {
  ElementTable();
  ClassTable();
}

TDOCXClass DOCXClassOf(const THtXMLNode& node) {
  // The exact type by type_info address; here Other only means that no address matched.
  const TDOCXClass c = ClassTable().Find(typeid(node));
  if (c != TDOCXClass::Other) return c;
  // A DOCX-derived class that is not listed, or whose type_info sits at another address, becomes
  // Other; anything not derived from TDOCXNode becomes None.
  return dynamic_cast<const TDOCXNode*>(&node) ? TDOCXClass::Other : TDOCXClass::None;
}

int DOCXIsA(const THtXMLNode& node, TDOCXClass target) {
  const TClassTable& table = ClassTable();
  TDOCXClass c = DOCXClassOf(node);
  // The true class behind Other is unknown. It is surely a TDOCXNode, so Node answers 1; any other
  // target needs dynamic_cast, which -1 asks for.
  if (c == TDOCXClass::Other) return target == TDOCXClass::Node ? 1 : -1;
  // E.g. Picture asked for Node: Picture, then WordShape, then Node matches and gives 1; reaching
  // None gives 0.
  for (; c != TDOCXClass::None; c = table.Base(c))
    if (c == target) return 1;
  return 0;
}

THtXMLNodeClass DOCXElementClass(UStringView tag) {
  // Asked for every element of a part: a binary search that lowers the tag's letters as it
  // compares, without a copy.
  const std::vector<TElementRow>& rows = ElementTable().Rows;
  // Half-open range [low, high); the loop ends when it is empty.
  size_t low = 0, high = rows.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    const int order = CompareLowered(tag, rows[mid].Name);
    if (order == 0) return rows[mid].Class;
    if (order < 0) high = mid;
    else low = mid + 1;
  }
  // Unknown tags still get a DOCX node, so their subtrees still render through the base methods.
  return XMLNodeClassOf<TDOCXNode>;
}

THtXMLNode* DOCXChildTagged(const THtXMLNode& node, UStringView tag) {
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    THtXMLNode* child = node.Child(i);
    // Exact comparison of the tag, case included, unlike DOCXElementClass.
    if (child->Tag() == tag) return child;
  }
  return nullptr;
}

THtXMLNode* DOCXGrandchild(const THtXMLNode& node, UStringView tag, UStringView grandchild) {
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    const THtXMLNode& child = *node.Child(i);
    if (child.Tag() != tag) continue;
    // A child with the tag but without the grandchild does not end the search; later children with
    // the tag are tried.
    if (THtXMLNode* found = DOCXChildTagged(child, grandchild)) return found;
  }
  return nullptr;
}

UString DOCXGrandchildAttribute(const THtXMLNode& node, UStringView tag, UStringView grandchild,
                                UStringView name) {
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    const THtXMLNode& child = *node.Child(i);
    if (child.Tag() != tag) continue;
    for (size_t j = 0; j < child.ChildCount(); ++j) {
      const THtXMLNode& inner = *child.Child(j);
      // A matching grandchild without the attribute is skipped, and the search goes on.
      if (inner.Tag() == grandchild && inner.HasAttribute(name)) return inner.GetAttribute(name);
    }
  }
  return {};
}

UString DOCXChildAttribute(const THtXMLNode& node, UStringView tag, UStringView name) {
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    const THtXMLNode& child = *node.Child(i);
    if (child.Tag() == tag && child.HasAttribute(name)) return child.GetAttribute(name);
  }
  return {};
}

// ---- TDOCXNode

THtXMLNodeClass TDOCXNode::GetElementClass(const UString& tag) const {
  return DOCXElementClass(tag);
}

TDOCXDocument* TDOCXNode::GetDocument() const {
  // The assert checks that the scope's document is the tree's tag object; without assertions, the
  // scope's document is returned unchecked.
  if (TDOCXDocument* document = tScopeDocument) {
    assert(document == TagObject());
    return document;
  }
  // Outside any scope the document comes from TagObject, a null one giving null.
  return static_cast<TDOCXDocument*>(TagObject());
}

// Saves the outer scope's document, so that destruction in reverse order restores it.
TDOCXDocumentScope::TDOCXDocumentScope(TDOCXDocument& document) : FOuter(tScopeDocument) {
  tScopeDocument = &document;
}

TDOCXDocumentScope::~TDOCXDocumentScope() { tScopeDocument = FOuter; }

void TDOCXNode::AsHTML(TFastString& out) {
  for (size_t i = 0; i < ChildCount(); ++i) {
    // Children that are not DOCX nodes (DOCXCast gives null) are skipped along with their
    // subtrees.
    if (auto* child = DOCXCast<TDOCXNode>(Child(i))) child->AsHTML(out);
  }
}

void TDOCXNode::AsWalk(TDOCXWalkWriter& out) {
  for (size_t i = 0; i < ChildCount(); ++i) {
    // Each child is handed to the writer instead of its AsWalk being called here.
    if (auto* child = DOCXCast<TDOCXNode>(Child(i))) out.Write(*child);
  }
}

void TDOCXNode::AsText(TFastString& out) {
  for (size_t i = 0; i < ChildCount(); ++i) {
    if (auto* child = DOCXCast<TDOCXNode>(Child(i))) child->AsText(out);
  }
}

UString TDOCXNode::PlainText() {
  // Renders the whole subtree into a buffer and moves the result out.
  TFastString out(0);
  AsText(out);
  return out.Take();
}

std::unique_ptr<THtXMLNode> TDOCXNode::Delete() {
  THtXMLNode* parent = Parent();
  // A node without a parent returns null and stays with its current owner.
  if (!parent) return nullptr;
  // Ownership passes to the caller; the node no longer sits in the tree.
  return parent->DetachChild(IndexInParent());
}

const THtXMLNode* TDOCXNode::StyleNode() {
  const THtXMLNode** cache = StyleNodeCache();
  // A null cached value means not yet found, so a missing style is looked up again on every call.
  if (cache && *cache) return *cache;
  const TDOCXDocument* document = GetDocument();
  if (!document) return nullptr;
  const THtXMLNode* style = document->FindStyle(GetStyleId());
  // Classes without a cache get the style but keep nothing.
  if (cache) *cache = style;
  return style;
}

void TDOCXNode::ParseStyle(const THtXMLNode& px, TCSSStyleSet& style, TDOCXDocument* document,
                           bool isPara) {
  for (size_t i = 0; i < px.ChildCount(); ++i) {
    const THtXMLNode& child = *px.Child(i);
    const UString& tag = child.Tag();
    if (tag.empty()) continue;
    // The local name, read in place: this runs for every property element of the document.
    const size_t colon = tag.find(u':');
    const UStringView name =
        colon == UString::npos ? UStringView(tag) : UStringView(tag).substr(colon + 1);
    const UString& val = child.GetAttribute(u"w:val");
    // Computed for every child, even for elements that never read it.
    const bool on = !IsOff(val);
    if (name == u"b") {
      style.SetValue(u"font-weight", on ? u"bold" : u"normal");
    } else if (name == u"bdr") {
      style.SetValue(u"border", BorderCSSValue(child));
    } else if (name == u"caps") {
      style.SetValue(u"text-transform", on ? u"uppercase" : u"");
    } else if (name == u"color") {
      style.SetValue(u"color", ColorValue(child));
    } else if (name == u"emboss") {
      style.SetValue(u"text-shadow", u"1px 1px 2px white");
    } else if (name == u"imprint") {
      style.SetValue(u"text-shadow", u"-1px -1px 2px white");
    } else if (name == u"highlight") {
      // Only non-paragraph properties get a highlight background, and unknown highlight values set
      // nothing.
      if (!isPara) {
        const UString color = HighlightColor(val);
        if (!color.empty()) style.SetValue(u"background-color", color);
      }
    } else if (name == u"i") {
      style.SetValue(u"font-style", on ? u"italic" : u"normal");
    } else if (name == u"ind") {
      ParseIndent(child, style);
    } else if (name == u"jc") {
      UStringView align = u"left";
      if (val == u"end" || val == u"right") align = u"right";
      else if (val == u"center") align = u"center";
      else if (val == u"both") align = u"justify";
      style.SetValue(u"text-align", align);
    } else if (name == u"keepLines") {
      style.SetValue(u"page-break-inside", u"avoid");
    } else if (name == u"noWrap") {
      // Reads w:textDirection from px, so noWrap applies only when no direction is given or it is
      // lrTb.
      const UString direction = px.Value(u"w:textDirection/@w:val");
      if (direction.empty() || direction == u"lrTb") style.SetValue(u"white-space", u"nowrap");
    } else if (name == u"pBdr" || name == u"tcBorders") {
      ParseBorders(child, style);
    } else if (name == u"pageBreakBefore") {
      style.SetValue(u"page-break-before", on ? u"always" : u"auto");
    } else if (name == u"pPr") {
      // Recurses into a nested pPr with the same isPara, so its values replace what was set
      // before.
      ParseStyle(child, style, document, isPara);
    } else if (name == u"rFonts") {
      UString font = child.GetAttribute(u"w:ascii");
      if (font.empty()) font = child.GetAttribute(u"w:asciiTheme");
      if (font.empty()) font = child.GetAttribute(u"w:hAnsiTheme");
      if (!font.empty()) {
        // Theme font names resolve through the document; without one, the raw name is quoted as it
        // stands.
        if (document) font = document->GetThemeFontName(font);
        style.SetValue(u"font-family", CSSQuoted(font));
      }
    } else if (name == u"rtl") {
      if (on) style.SetValue(u"direction", u"rtl");
    } else if (name == u"rPr") {
      // Paragraph properties skip the run properties nested in them.
      if (!isPara) ParseStyle(child, style, document, false);
    } else if (name == u"shd") {
      const UString& fill = child.GetAttribute(u"w:fill");
      if (!fill.empty() && fill != u"auto" && fill != u"none") {
        // A white fill is applied only when a background is already set, so it can replace an
        // earlier color but never adds a white background alone.
        if (!style.GetValue(u"background-color").empty() || fill != u"FFFFFF")
          style.SetValue(u"background-color", CSSColorOf(fill));
      }
    } else if (name == u"smallCaps") {
      style.SetValue(u"font-variant", on ? u"small-caps" : u"none");
    } else if (name == u"spacing") {
      // Only w:spacing directly under a w:pPr becomes paragraph spacing; any other parent is
      // ignored.
      if (px.Tag() == u"w:pPr") ParseSpacing(child, style);
    } else if (name == u"strike") {
      style.SetValue(u"text-decoration", on ? u"line-through" : u"");
    } else if (name == u"sz") {
      // w:sz counts half-points: e.g. 24 gives 12 points.
      style.SetValue(u"font-size", FormatFloatU(static_cast<double>(IntOf(val)) / 2, 2) + u"pt");
    } else if (name == u"tcPr") {
      ParseStyle(child, style, document, false);
    } else if (name == u"tcW") {
      // A width of exactly "0" sets no width.
      if (child.GetAttribute(u"w:w") != u"0") style.SetValue(u"width", WidthToCSS(child));
    } else if (name == u"textAlignment" || name == u"vAlign") {
      if (val == u"top") style.SetValue(u"vertical-align", u"top");
      else if (val == u"bottom") style.SetValue(u"vertical-align", u"bottom");
      else if (val == u"center") style.SetValue(u"vertical-align", u"middle");
    } else if (name == u"textDirection") {
      if (val == u"lrTb") style.SetValue(u"writing-mode", u"");
      else if (val == u"tbRl" || val == u"lrTbV" || val == u"tbRlV" || val == u"tbLrV")
        style.SetValue(u"writing-mode", u"vertical-lr");
      else if (val == u"btLr") style.SetValue(u"writing-mode", u"sideways-lr");
    } else if (name == u"u") {
      style.SetValue(u"text-decoration", on ? u"underline" : u"none");
    } else if (name == u"vanish" || name == u"webHidden") {
      if (on) style.SetValue(u"display", u"none");
    } else if (name == u"vertAlign") {
      if (val == u"subscript") style.SetValue(u"vertical-align", u"sub");
      else if (val == u"superscript") style.SetValue(u"vertical-align", u"super");
    } else if (name == u"wordWrap") {
      if (val == u"off") style.SetValue(u"white-space", u"nowrap");
    }
  }
}

void TDOCXNode::ParseBorders(const THtXMLNode& px, TCSSStyleSet& style) {
  for (size_t i = 0; i < px.ChildCount(); ++i) {
    const THtXMLNode& child = *px.Child(i);
    UString tag = child.Tag();
    // Logical sides map to physical ones, so whichever of w:start or w:left comes later wins.
    if (tag == u"w:start") tag = u"w:left";
    else if (tag == u"w:end") tag = u"w:right";
    if (tag == u"w:top" || tag == u"w:left" || tag == u"w:bottom" || tag == u"w:right")
      style.SetValue(u"border-" + tag.substr(2), BorderCSSValue(child));
  }
  const UString top = style.GetValue(u"border-top");
  // The sides are read back from style, so sides set by earlier calls count in this comparison
  // too.
  if (top == style.GetValue(u"border-left") && top == style.GetValue(u"border-right") &&
      top == style.GetValue(u"border-bottom")) {
    for (UStringView side : {u"border-top", u"border-left", u"border-right", u"border-bottom"})
      style.Remove(side);
    style.SetValue(u"border", top);
  }
}

UString TDOCXNode::BorderCSSValue(const THtXMLNode& border) {
  const UString& kind = border.GetAttribute(u"w:val");
  UString result;
  // nil and none end here, with no color or width.
  if (kind == u"nil" || kind == u"none") return u"none";
  if (kind == u"dashed" || kind == u"dotted" || kind == u"double" || kind == u"inset" ||
      kind == u"outset")
    result = kind;
  else if (kind == u"threeDEmboss") result = u"groove";
  else if (kind == u"threeDEngrave") result = u"ridge";
  else result = u"solid";
  const UString& color = border.GetAttribute(u"w:color");
  // auto becomes black; any other value goes through CSSColorOf.
  result += color == u"auto" ? UString(u" black") : u" " + CSSColorOf(color);
  // w:sz counts eighths of a point, hence the 8; e.g. 4 gives half a point.
  result += u" " + TwipsToCSSNumber(border.GetAttribute(u"w:sz"), 8, true) + u"pt";
  return result;
}

// Maps groove and ridge to the names BorderCSSValue turns back into groove and ridge.
UString TDOCXNode::LineStyleToBorder(TLineStyle lineStyle) {
  switch (lineStyle) {
    case lsNone:
    case lsHidden: return u"none";
    case lsDotted: return u"dotted";
    case lsDashed: return u"dashed";
    case lsDouble: return u"double";
    case lsGroove: return u"threeDEmboss";
    case lsRidge: return u"threeDEngrave";
    case lsInset: return u"inset";
    case lsOutset: return u"outset";
    default: return u"single";
  }
}

// ---- Writer helpers

UString DOCXHexColor(TColor32 color) { return CSSColorToString(color | 0xFF000000u).substr(1); }

// 1440 twips per inch over 96 pixels per inch is 15 twips per pixel: 10px gives 150. Halves round
// to even.
UString DOCXPxToTwips(double px) { return IntToStrU(RoundHalfEven(px * 1440 / 96)); }

void DOCXSetShadingFill(THtXMLNode& props, const UString& fill) {
  THtXMLNode* shading = props.SetNode(u"w:shd/@w:fill", fill);
  // An existing w:val is kept; only a shading element without one gets "clear".
  if (shading && !shading->HasAttribute(u"w:val")) shading->SetAttribute(u"w:val", u"clear");
}

// ---- TDOCXRootNode

bool TDOCXRootNode::ChildParsed(THtXMLNode& child) {
  const TDOCXDocument* document = GetDocument();
  // Without a document there are no limits, and parsing goes on.
  if (!document) return true;
  // A negative MaxElements clamps to 0, which stops the parse at the first child.
  const auto maxElements = static_cast<size_t>(std::max(document->MaxElements, 0));
  // Returning false stops the parse once the children already held reach the limit.
  if (ChildCount() >= maxElements) return false;
  // Under w:document, a child (the body) that holds the limit's number of children also stops it.
  if (Tag() == u"w:document" && child.ChildCount() >= maxElements) return false;
  // SectionCount grows in TDOCXSectionNode::ElementParsed, so with MaxParts below 2 the parse
  // stops after the child that held the first section break.
  if (document->MaxParts < 2 && document->SectionCount > 0) return false;
  return true;
}

// ---- TDOCXSectionNode

void TDOCXSectionNode::ElementParsed() {
  // Counted as each section element finishes parsing, before its parent's ChildParsed reads the
  // count.
  if (TDOCXDocument* document = GetDocument()) ++document->SectionCount;
}
