// The style sheet of a DOCX document: fixed rules of the frame, the page rule of the first
// section, the document defaults as ".docpara", one class per style and the table-style rules.
#include <unordered_set>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXMeasures.h"
#include "docconv/docx/DOCXNode.h"
#include "platform/CSSColor.h"
#include "platform/Numbers.h"

namespace {

// Marks the tags whose children ApplyStyleProperties hands to TDOCXNode::ParseStyle: paragraph,
// run, table, cell and row properties. Any other child of a style, such as w:name or w:basedOn, is
// skipped.
bool IsPropertiesTag(const UString& tag) {
  return tag == u"w:pPr" || tag == u"w:rPr" || tag == u"w:tblPr" || tag == u"w:tcPr" ||
         tag == u"w:trPr";
}

// These are the w:val texts that turn a toggle property such as w:b off. An empty value is none of
// them, so a toggle written without a value counts as on.
bool IsOff(const UString& value) { return value == u"0" || value == u"none" || value == u"false"; }

// Sets the top eight bits of the parsed value before formatting it as CSS.
UString CSSColorOf(const UString& text) {
  return HtColorToCSS(HtParseCSSColor(text) | 0xFF000000u);
}

// A length in twips for a declaration: the value / 20 with at most one decimal, in points.
UString Pt(const UString& twips) { return TwipsToCSSNumber(twips, 20, true) + u"pt;"; }

}  // namespace

// Writes the whole sheet in one pass, and the order matters where a later step reads what an
// earlier one set. The page rule needs Width, Height and the margins read here. The table-cell
// rule reads DefaultTableStyle, which StyleToCSS sets while walking the styles.
void TDOCXDocument::BuildDocumentCSS() {
  DocumentCSS +=
      u".pageheader {position: running(heading); font-size: 10px; left: 0%; width: 100%; }\r\n";
  DocumentCSS +=
      u".pagefooter {position: running(footer);  font-size: 10px; left: 0%; width: 100%; }\r\n";
  AddCSS(u".pagenum:before {content:counter(page)}");
  // In print, the on-screen .docheader and .docfooter copies are hidden and .bottomanchor is
  // pinned to the page bottom. On screen the running copies are hidden and .bottomanchor stays in
  // flow.
  AddCSS(
      u"@media print {.docheader, .docfooter {display: none} .bottomanchor {position:fixed!important;bottom:0px;}}");
  AddCSS(
      u"@media screen {.pageheader, .pagefooter {display: none} .bottomanchor {position:relative;} "
      u".docbody {background:white;padding:10pt 10pt}}");
  AddCSS(u".docbody a, .part a {color:inherit;text-decoration:inherit} td {position: relative}");
  // These are the page size in pixels used when the first section has no w:pgSz, or lacks one of
  // its attributes. The pgSz values replace them at twips / 15, so w:w="12240" gives 816.
  Width = 793;
  Height = 1122;
  UString margins;
  if (!Sections.empty()) {
    // Only the first section decides the page rule; later sections' sizes and margins are not read
    // here.
    const THtXMLNode& section = *Sections.front();
    if (const THtXMLNode* pgMar = section.NodebyName(u"w:pgMar")) {
      struct TSide {
        const char16_t* Attribute;
        const char16_t* Property;
        size_t Index;
      };
      // Index is the slot in PageMargins, ordered left, top, right, bottom, while the margins text
      // follows table order. For example, w:left="1440" stores 96 px in PageMargins[0] and adds
      // "margin-left:72pt;".
      static constexpr TSide kSides[] = {{u"w:left", u"margin-left:", 0},
                                         {u"w:right", u"margin-right:", 2},
                                         {u"w:top", u"margin-top:", 1},
                                         {u"w:bottom", u"margin-bottom:", 3}};
      for (const TSide& side : kSides) {
        // A side without its attribute keeps its earlier PageMargins value and adds nothing to the
        // rule.
        if (!pgMar->HasAttribute(side.Attribute)) continue;
        const UString& value = pgMar->GetAttribute(side.Attribute);
        PageMargins[side.Index] = static_cast<float>(ParseTwips(value) / 15.0);
        margins += side.Property + Pt(value);
      }
      // The header and footer distances go to slots 1 and 3 of HeaderFooterMargins, in pixels like
      // the page margins.
      if (pgMar->HasAttribute(u"w:header"))
        HeaderFooterMargins[1] =
            static_cast<float>(ParseTwips(pgMar->GetAttribute(u"w:header")) / 15.0);
      if (pgMar->HasAttribute(u"w:footer"))
        HeaderFooterMargins[3] =
            static_cast<float>(ParseTwips(pgMar->GetAttribute(u"w:footer")) / 15.0);
    }
    if (const THtXMLNode* pgSz = section.NodebyName(u"w:pgSz")) {
      if (pgSz->HasAttribute(u"w:w"))
        Width = static_cast<float>(ParseTwips(pgSz->GetAttribute(u"w:w")) / 15);
      if (pgSz->HasAttribute(u"w:h"))
        Height = static_cast<float>(ParseTwips(pgSz->GetAttribute(u"w:h")) / 15);
    }
  }
  // Width and Height are rounded half to even before PageSizeName turns them into the size value
  // of the @page rule.
  const UString size = PageSizeName(static_cast<float>(RoundHalfEven(Width)),
                                    static_cast<float>(RoundHalfEven(Height)));
  // Any margin read from w:pgMar replaces the fixed "10mm 3mm" fallback, even when only one side
  // was given.
  if (!margins.empty()) AddCSS(u" @page{size:" + size + u";" + margins + u"}");
  else AddCSS(u"@page{size:" + size + u";margin:10mm 3mm;}");
  // The .docpara rule is written before the style classes, so it precedes them in the sheet.
  BuildDefaultParagraphCSS();
  if (StylesPart) {
    // ResolvedStyle caches its results by node pointer, and the cache is emptied before and after
    // the walk. It therefore holds entries only during this pass, and references ResolvedStyle
    // returns last only until the second clear.
    resolvedStyles_.clear();
    // Every child of the styles part is offered here; StyleToCSS ignores any child that is not a
    // w:style.
    for (size_t i = 0; i < StylesPart->ChildCount(); ++i) StyleToCSS(*StylesPart->Child(i), false);
    resolvedStyles_.clear();
  }
  // This is read after the walk, since StyleToCSS sets DefaultTableStyle from the table style
  // marked w:default="1".
  if (DefaultTableStyle) {
    if (const THtXMLNode* margins = DefaultTableStyle->NodebyName(u"w:tblPr/w:tblCellMar"))
      AddCSS(u".docbody td, .docbody th, .part td, .part th {" + CellMarginsToCSS(*margins) + u"}");
  }
  // The main part's w:background gives the body color; without a MainPart the lookup is skipped.
  if (const THtXMLNode* background = MainPart ? MainPart->NodebyName(u"w:background") : nullptr)
    AddCSS(u"body{background:" + CSSColorOf(background->GetAttribute(u"w:color")) + u"}");
  AddCSS(u"body,table {font-size: 10pt;}ol,ul{padding:0px;margin:0px}");
  AddCSS(u".docpara{white-space:pre-wrap;tab-interval:48px;}");
  AddCSS(u"td,th{vertical-align:top}.sdt{display:inline}");
  AddCSS(u".shape {box-sizing:border-box}");
}

// Builds the .docpara rule in one TCSSStyleSet, in this order: zero margins, the default paragraph
// properties, the default run properties, then each paragraph or character style marked as
// default, in document order.
void TDOCXDocument::BuildDefaultParagraphCSS() {
  // The zero margins come first so that a w:spacing in the defaults can still replace them.
  DefaultStyle.SetValue(u"margin-top", u"0");
  DefaultStyle.SetValue(u"margin-bottom", u"0");
  if (StylesPart) {
    if (const THtXMLNode* p = StylesPart->NodebyName(u"w:docDefaults/w:pPrDefault/w:pPr"))
      TDOCXNode::ParseStyle(*p, DefaultStyle, this, false);
    if (const THtXMLNode* r = StylesPart->NodebyName(u"w:docDefaults/w:rPrDefault/w:rPr"))
      TDOCXNode::ParseStyle(*r, DefaultStyle, this, false);
    // Default table and numbering styles are also selected, but the type test below passes over
    // them.
    for (const THtXMLNode* style : StylesPart->SelectNodes(u"//w:style[@w:default=\"1\"]")) {
      const UString& type = style->GetAttribute(u"w:type");
      if (type != u"paragraph" && type != u"character") continue;
      if (const THtXMLNode* p = style->NodebyName(u"w:pPr"))
        TDOCXNode::ParseStyle(*p, DefaultStyle, this, false);
      if (const THtXMLNode* r = style->NodebyName(u"w:rPr"))
        TDOCXNode::ParseStyle(*r, DefaultStyle, this, false);
    }
  }
  // DefaultStyle is a member, so it keeps these values after this call.
  AddCSS(u".docpara {" + DefaultStyle.AsString() + u"}");
}

// A style's properties over those of the styles it is based on, the farthest base first. Each
// style of the chain is resolved once and kept, so long basedOn chains cost linear time; a style
// met twice ends the chain, so a loop cannot run forever.
const TCSSStyleSet& TDOCXDocument::ResolvedStyle(const THtXMLNode& styleNode, bool isPara) {
  // Walks up basedOn from styleNode and collects the uncached styles in chain. The walk stops at a
  // cached style, a repeated one or a missing base. For C based on B based on A, with nothing
  // cached, the chain is C, B, A.
  std::vector<const THtXMLNode*> chain;
  std::unordered_set<const THtXMLNode*> seen;
  TCSSStyleSet style;
  for (const THtXMLNode* node = &styleNode; node;) {
    // A cached ancestor already includes all of its own bases, so its set becomes the starting
    // point and the walk stops.
    if (auto found = resolvedStyles_.find(node); found != resolvedStyles_.end()) {
      style = found->second;
      break;
    }
    // A basedOn loop such as A → B → A stops at the second A, leaving the chain A, B.
    if (!seen.insert(node).second) break;
    chain.push_back(node);
    const THtXMLNode* based = node->NodebyName(u"w:basedOn");
    node = based ? FindStyle(based->GetAttribute(u"w:val")) : nullptr;
  }
  // Applies the farthest base first so that nearer styles override it. Each step's running result
  // is cached under its node, so B's entry holds A's properties and then B's.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    ApplyStyleProperties(**it, style, isPara);
    resolvedStyles_.insert_or_assign(*it, style);
  }
  // The entry always exists: the first pass either finds styleNode in the cache or pushes it onto
  // chain, and the loop above then caches it.
  return resolvedStyles_.at(&styleNode);
}

void TDOCXDocument::ApplyStyleProperties(const THtXMLNode& source, TCSSStyleSet& style,
                                         bool isPara) {
  // Each properties child is parsed into style in child order, so later children override earlier
  // ones where ParseStyle sets the same property.
  for (size_t i = 0; i < source.ChildCount(); ++i) {
    const THtXMLNode& child = *source.Child(i);
    if (IsPropertiesTag(child.Tag())) TDOCXNode::ParseStyle(child, style, this, isPara);
  }
}

// Builds one style's class from three layers, each parsed over the last: the resolved base style,
// the linked style's own properties, then the style's own properties. Table styles also get
// first-row and first-column rules.
void TDOCXDocument::StyleToCSS(const THtXMLNode& styleNode, bool isPara) {
  if (styleNode.Tag() != u"w:style") return;
  TCSSStyleSet style;
  if (const THtXMLNode* based = styleNode.NodebyName(u"w:basedOn")) {
    const THtXMLNode* parent = FindStyle(based->GetAttribute(u"w:val"));
    // A style naming itself as its base is skipped, so it does not start from its own resolution.
    if (parent && parent != &styleNode) style = ResolvedStyle(*parent, isPara);
  }
  auto apply = [&](const THtXMLNode& source) { ApplyStyleProperties(source, style, isPara); };
  // Only the linked style's own properties are applied here, not those of its bases, and this
  // style's own properties override them.
  if (const THtXMLNode* link = styleNode.NodebyName(u"w:link")) {
    if (const THtXMLNode* linked = FindStyle(link->GetAttribute(u"w:val"))) apply(*linked);
  }
  apply(styleNode);

  // Each kept condition is written as "@ selector {declarations} ". The '@' marks where one rule
  // begins for the split below.
  UString conditions;
  for (size_t i = 0; i < styleNode.ChildCount(); ++i) {
    const THtXMLNode& condition = *styleNode.Child(i);
    if (condition.Tag() != u"w:tblStylePr") continue;
    const UString& type = condition.GetAttribute(u"w:type");
    // Only firstRow and firstCol conditions become CSS; every other w:tblStylePr type is dropped.
    if (type != u"firstRow" && type != u"firstCol") continue;
    UString text;
    for (size_t j = 0; j < condition.ChildCount(); ++j) {
      const THtXMLNode& c = *condition.Child(j);
      // These go through PropertiesToCSS as text, not ParseStyle, so they never enter a
      // TCSSStyleSet.
      if (c.Tag() == u"w:pPr" || c.Tag() == u"w:rPr" || c.Tag() == u"w:tcPr" ||
          c.Tag() == u"w:trPr")
        text += PropertiesToCSS(c);
    }
    conditions += type == u"firstRow" ? u"@ tr:first-child > td {" + text + u"} "
                                      : u"@ td:first-child {" + text + u"} ";
  }

  const UString& id = styleNode.GetAttribute(u"w:styleId");
  // The Hyperlink style loses text-decoration and color, leaving links to the ".docbody a, .part
  // a" rule, which inherits both.
  if (SameTextAscii(id, u"Hyperlink")) {
    style.Remove(u"text-decoration");
    style.Remove(u"color");
  }
  // Any style id starting with "heading", case ignored, gets zero margins and an inherited font
  // size wherever its own properties set none.
  if (AsciiLowerCase(id).starts_with(u"heading")) {
    if (style.GetValue(u"margin-top").empty()) style.SetValue(u"margin-top", u"0");
    if (style.GetValue(u"margin-bottom").empty()) style.SetValue(u"margin-bottom", u"0");
    if (style.GetValue(u"font-size").empty()) style.SetValue(u"font-size", u"inherit");
  }
  const UString name = StyleClassName(id);
  // Without conditions, the class is handed to StyleIndexer under name. With conditions, the class
  // and each condition rule are written directly.
  if (conditions.empty()) {
    StyleIndexer.ClassForStyle(style.AsString(), name);
  } else {
    AddCSS(u"." + name + u"{" + style.AsString() + u"}");
    size_t start = 0;
    // Splits conditions at each '@'. For "@ A {x} @ B {y} " this adds ".name  A {x} " and ".name
    // B {y} ". The at > start test skips the empty piece before the first '@', and start passes
    // size after the last piece.
    while (start <= conditions.size()) {
      size_t at = conditions.find(u'@', start);
      if (at == UString::npos) at = conditions.size();
      if (at > start) AddCSS(u"." + name + u" " + conditions.substr(start, at - start));
      start = at + 1;
    }
  }
  // Records the default table style for BuildDocumentCSS's cell-margin rule; a later default table
  // style replaces an earlier one.
  if (styleNode.GetAttribute(u"w:default") == u"1" && styleNode.GetAttribute(u"w:type") == u"table")
    DefaultTableStyle = &styleNode;
}

// Turns one properties element into declaration text, child by child. Each child passes three
// separate tests below, but no tag is named in more than one of them, so each child adds text from
// at most one test.
UString TDOCXDocument::PropertiesToCSS(const THtXMLNode& propertiesNode) {
  UString out;
  for (size_t i = 0; i < propertiesNode.ChildCount(); ++i) {
    const THtXMLNode& c = *propertiesNode.Child(i);
    const UString& tag = c.Tag();
    const UString& val = c.GetAttribute(u"w:val");
    // First test.
    if (tag == u"w:jc") {
      // "end" and "right" both give right alignment. Other values such as "start" or "left" add
      // nothing.
      if (val == u"end" || val == u"right") out += u"text-align: right;";
      else if (val == u"center") out += u"text-align: center;";
      else if (val == u"both") out += u"text-align: justify;";
    } else if (tag == u"w:pBdr" || tag == u"w:tcBorders") {
      out += BordersToCSS(c);
    } else if (tag == u"w:tcMar") {
      out += CellMarginsToCSS(c);
    } else if (tag == u"w:tblCellMar" || tag == u"w:tblBorders" || tag == u"w:pStyle" ||
               tag == u"w:rStyle" || tag == u"w:tblStyle" || tag == u"w:tcStyle") {
    } else if (tag == u"w:textAlignment") {
      if (val == u"top") out += u"vertical-align: top;";
      else if (val == u"bottom") out += u"vertical-align: bottom;";
      else if (val == u"center") out += u"vertical-align: middle;";
    } else if (tag == u"w:ind") {
      // Both the logical and the physical names are read. When both appear, two margin-left
      // declarations are written and the later one, from w:left, wins in CSS.
      for (UStringView a : {u"w:start", u"w:left"})
        if (c.HasAttribute(a)) out += u" margin-left: " + Pt(c.GetAttribute(a));
      for (UStringView a : {u"w:end", u"w:right"})
        if (c.HasAttribute(a)) out += u" margin-right: " + Pt(c.GetAttribute(a));
      // Hanging takes precedence over firstLine and is negated: w:hanging="360" gives
      // "text-indent: -18pt;".
      if (c.HasAttribute(u"w:hanging"))
        out +=
            u" text-indent: " + TwipsToCSSNumber(c.GetAttribute(u"w:hanging"), -20, true) + u"pt;";
      else if (c.HasAttribute(u"w:firstLine"))
        out += u" text-indent: " + Pt(c.GetAttribute(u"w:firstLine"));
    } else if (tag == u"w:spacing") {
      if (c.HasAttribute(u"w:before")) out += u" margin-top: " + Pt(c.GetAttribute(u"w:before"));
      if (c.HasAttribute(u"w:after")) out += u" margin-bottom: " + Pt(c.GetAttribute(u"w:after"));
      // For atLeast and exact rules the value is in twips, so 276 gives 13.8pt. Otherwise it
      // counts 240ths of a line, mapped so that single spacing is 1.2: 360 gives (360 - 240) / 240
      // + 1.2 = 1.7. A value that fails to parse counts as 0.
      if (c.HasAttribute(u"w:line")) {
        const UString& line = c.GetAttribute(u"w:line");
        const UString& rule = c.GetAttribute(u"w:lineRule");
        int64_t value = 0;
        if (!TryParseInt(line, value)) value = 0;
        if (rule == u"atLeast" || rule == u"exact" || rule == u"exactly")
          out += u" line-height: " + FormatFloatU(static_cast<double>(value) / 20, 2) + u"pt;";
        else if (line == u"240") out += u"line-height: 1.2;";
        else
          out += u" line-height: " + FormatFloatU(static_cast<double>(value - 240) / 240 + 1.2, 2) +
                 u";";
      }
    } else if (tag == u"w:rFonts") {
      // Only the ASCII font is used, passed through GetThemeFontName before quoting; the other
      // font slots of w:rFonts are not read.
      const UString& font = c.GetAttribute(u"w:ascii");
      if (!font.empty()) out += u" font-family: " + CSSQuoted(GetThemeFontName(font)) + u";";
    } else if (tag == u"w:wordWrap") {
      if (val == u"off") out += u" white-space: nowrap;";
    } else if (tag == u"w:noWrap") {
      out += u" white-space: nowrap;";
    } else if (!IsOff(val)) {
      // Every tag not matched above reaches this branch, including w:color and w:sz, which match
      // none of these names. The empty branch above keeps style references and table-level margins
      // and borders out of it.
      if (tag == u"w:b") out += u"font-weight: bold;";
      else if (tag == u"w:i") out += u"font-style: italic;";
      else if (tag == u"w:u") out += u"text-decoration: underline;";
      else if (tag == u"w:strike") out += u"text-decoration: line-through;";
      else if (tag == u"w:caps") out += u" text-transform: uppercase;";
      else if (tag == u"w:smallCaps") out += u" font-variant: small-caps;";
      else if (tag == u"w:emboss") out += u"text-shadow: 1px 1px 2px white;";
      else if (tag == u"w:imprint") out += u"text-shadow: -1px -1px 2px white;";
    }
    // Second test.
    if (tag == u"w:bdr") {
      // w:bdr is the single border drawn around a run.
      out += u"border:" + BorderToCSS(c) + u";";
    } else if (tag == u"w:color") {
      out += u"color:" + ColorValue(c) + u";";
    } else if (tag == u"w:shd") {
      // An empty, "auto" or "none" fill adds no background; the pattern and foreground color of
      // w:shd are not read.
      const UString& fill = c.GetAttribute(u"w:fill");
      if (!fill.empty() && fill != u"auto" && fill != u"none")
        out += u"background-color: " + CSSColorOf(fill) + u";";
    } else if (tag == u"w:highlight") {
      // An empty result from HighlightColor adds nothing.
      const UString color = HighlightColor(val);
      if (!color.empty()) out += u"background-color: " + color + u";";
    } else if (tag == u"w:rtl") {
      out += u"direction: rtl;";
    } else if (tag == u"w:sz") {
      // w:sz counts half-points, so 24 gives "font-size: 12pt;". A value that fails to parse gives
      // 0pt.
      int64_t size = 0;
      if (!TryParseInt(val, size)) size = 0;
      out += u"font-size: " + FormatFloatU(static_cast<double>(size) / 2, 2) + u"pt;";
    } else if (tag == u"w:vanish") {
      // Unlike the toggles above, only "0" turns hiding off here; "false" or "none" still hide.
      if (val != u"0") out += u"display: none;";
    } else if (tag == u"w:vertAlign") {
      if (val == u"subscript") out += u"vertical-align: sub;";
      else if (val == u"superscript") out += u"vertical-align: super;";
    } else if (tag == u"w:tblW") {
      // Table widths (tblW) and cell widths (tcW) both go through WidthToCSS, from different
      // tests.
      out += u"width:" + WidthToCSS(c) + u";";
    }
    // Third test.
    if (tag == u"w:tcW") {
      out += u"width:" + WidthToCSS(c) + u";";
    } else if (tag == u"w:keepLines") {
      out += u" page-break-inside: avoid;";
    } else if (tag == u"w:pageBreakBefore") {
      if (val != u"0") out += u" page-break-before: always;";
    }
  }
  return out;
}
