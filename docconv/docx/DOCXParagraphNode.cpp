// A DOCX paragraph (DOCXParagraphNode.h). In this file, in order: the paragraph's style and the
// properties it takes from it (numbering, frames, borders, tab stops), what the DOCX writer sets
// on a new paragraph (indents, spacing, shading, alignment, list level) from an HTML element, and
// the paragraph's HTML and text: the element it is written as, its lists, fields and runs.
#include "docconv/docx/DOCXParagraphNode.h"

#include <cmath>

#include "docconv/base/ReaderMarkup.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXMeasures.h"
#include "docconv/docx/DOCXNumbering.h"
#include "docconv/docx/DOCXRunNodes.h"
#include "docconv/docx/DOCXWalkWriter.h"
#include "platform/CSSColor.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

namespace {

// Unparsable or missing text counts as 0.
int64_t IntOrZero(const UString& text) {
  int64_t value = 0;
  return TryParseInt(text, value) ? value : 0;
}

// Only U+0020 is removed, so a lowercased style name "Heading 2" becomes "heading2" and matches
// the heading table in HTMLTag.
UString WithoutBlanks(UString text) {
  UString result;
  for (char16_t c : text) {
    if (c != u' ') result += c;
  }
  return result;
}

// A list ends with the element it opened with (DOCXListTag).
void CloseList(TFastString& out, const TDOCXListStackItem& item) {
  // An item whose element CloseListTags has already closed writes nothing, so it is not closed
  // twice.
  if (!item.TagOpen) return;
  out.AppendAscii("</").Append(DOCXListTag(item)).Append(u'>');
}

// The walk writer's forms below write the markup's while the writer writes markup.
void CloseList(TDOCXWalkWriter& out, const TDOCXListStackItem& item) {
  // While the walk writer collects raw markup, the markup is written directly. Otherwise the
  // opened element is closed through the writer.
  if (TFastString* markup = out.Markup()) CloseList(*markup, item);
  else if (item.TagOpen) out.Close();
}

void OpenPlainList(TFastString& out) { out.AppendAscii("<ul>"); }

void OpenPlainList(TDOCXWalkWriter& out) {
  if (TFastString* markup = out.Markup()) OpenPlainList(*markup);
  else out.OpenAs(u"ul", {}, {}, TDOCXWalkWriter::TOpened::List);
}

// The list-style-type of a numbered level's list, null for the formats a bullet list shows.
const char* OrderedListType(const TDOCXNumbering& numbering, int32_t level) {
  // Any format not listed here, including lstCircle, lstDisk and lstNone, gives null, and the
  // level is written as a ul.
  switch (numbering.Format[level]) {
    case lstDecimal: return "decimal";
    case lstLowerAlpha: return "lower-alpha";
    case lstUpperAlpha: return "upper-alpha";
    case lstLowerRoman: return "lower-roman";
    case lstUpperRoman: return "upper-roman";
    default: return nullptr;
  }
}

void OpenList(TFastString& out, const TDOCXNumbering& numbering, int32_t level) {
  // A circle bullet keeps the browser's default marker. Any other unordered format hides it,
  // because the marker comes from elsewhere or is absent.
  if (DOCXListTag(numbering, level) == u"ul") {
    out.AppendAscii(numbering.Format[level] == lstCircle ? "<ul>"
                                                         : "<ul style=\"list-style-type:none\">");
    return;
  }
  const UString numId = numbering.Num ? numbering.Num->GetAttribute(u"w:numId") : UString();
  out.AppendAscii("<ol start=\"");
  // Callers run Advance before opening the list, so the counter already includes this item. With
  // start 1 the first item writes start="1". A list reopened after an interruption starts at the
  // running count.
  out.Append(IntToStrU(std::max(numbering.Start[level], numbering.Counter[level])));
  out.AppendAscii("\" class=\"lfm");
  out.Append(HtAttrEncode(numId));
  out.AppendAscii("_");
  out.Append(IntToStrU(level));
  out.AppendAscii("\" style=\"list-style-position:inside;marker-offset:1em;list-style-type:");
  // Never null here, because DOCXListTag chose "ol" exactly when OrderedListType returned a value.
  out.AppendAscii(OrderedListType(numbering, level));
  out.AppendAscii(";\">");
}

// The list element OpenList writes, as its markup parses.
void OpenList(TDOCXWalkWriter& out, const TDOCXNumbering& numbering, int32_t level) {
  if (TFastString* markup = out.Markup()) {
    OpenList(*markup, numbering, level);
    return;
  }
  if (DOCXListTag(numbering, level) == u"ul") {
    out.OpenAs(u"ul", {}, {}, TDOCXWalkWriter::TOpened::List);
    return;
  }
  const UString numId = numbering.Num ? numbering.Num->GetAttribute(u"w:numId") : UString();
  // Only the marker class is carried over, because the walk skips styling.
  out.OpenAs(u"ol", HtEncodedTextAsRead(u"lfm" + numId + u"_" + IntToStrU(level)), {},
             TDOCXWalkWriter::TOpened::List);
}

template <class Out>
void CloseLists(TDOCXDocument& document, Out& out) {
  while (!document.ListStack.empty()) CloseList(out, document.PopList());
}

template <class Out>
void CloseListTags(TDOCXDocument& document, Out& out) {
  // Closes innermost first but keeps the items on the stack with TagOpen cleared, so
  // ReopenListTags can open them again after a wrapper element.
  for (auto item = document.ListStack.rbegin(); item != document.ListStack.rend(); ++item) {
    CloseList(out, *item);
    item->TagOpen = false;
  }
}

}  // namespace

UStringView DOCXListTag(const TDOCXNumbering& numbering, int32_t level) {
  // Unordered exactly where OrderedListType has no list type.
  return OrderedListType(numbering, level) ? u"ol" : u"ul";
}

UStringView DOCXListTag(const TDOCXListStackItem& item) {
  // An item without a numbering, or with a level outside 0..20, was opened as a plain ul, so it
  // closes as one.
  return item.Numbering && TDOCXNumbering::ValidLevel(item.Level)
             ? DOCXListTag(*item.Numbering, item.Level)
             : u"ul";
}

void CloseDOCXLists(TDOCXDocument& document, TFastString& out) { CloseLists(document, out); }

void CloseDOCXLists(TDOCXDocument& document, TDOCXWalkWriter& out) { CloseLists(document, out); }

void CloseDOCXListTags(TDOCXDocument& document, TFastString& out) { CloseListTags(document, out); }

void CloseDOCXListTags(TDOCXDocument& document, TDOCXWalkWriter& out) {
  CloseListTags(document, out);
}

namespace {

// Opens again, outermost first, the lists whose elements CloseDOCXListTags closed.
template <class Out>
void ReopenListTags(TDOCXDocument& document, Out& out) {
  // Iterates from the front, which is the outermost list. Items that are still open are skipped.
  for (TDOCXListStackItem& item : document.ListStack) {
    if (item.TagOpen) continue;
    if (item.Numbering && TDOCXNumbering::ValidLevel(item.Level))
      OpenList(out, *item.Numbering, item.Level);
    else OpenPlainList(out);
    item.TagOpen = true;
  }
}

// Moves the document's list stack to the paragraph's numbering at `level` (null for none),
// closing and opening the list elements that takes.
template <class Out>
void EnterLists(TDOCXDocument& document, TDOCXNumbering* numbering, int32_t level, Out& out) {
  if (numbering) {
    // An interrupted numbering leaves the stack untouched. Its paragraph is written as a div that
    // carries its marker as text.
    if (numbering->Interrupted) return;
    auto& stack = document.ListStack;
    // A different numbering on top of the stack marks that numbering as interrupted and closes
    // every open list.
    if (!stack.empty() && stack.back().Numbering != numbering) {
      if (stack.back().Numbering) stack.back().Numbering->Interrupted = true;
      CloseDOCXLists(document, out);
    }
    while (!stack.empty() && level < stack.back().Level) CloseList(out, document.PopList());
    ReopenListTags(document, out);
    // A new nested list opens only when the stack is empty or its top is shallower than this
    // level.
    if (stack.empty() || stack.back().Level < level) {
      OpenList(out, *numbering, level);
      document.PushList(numbering, level);
    }
  } else if (!document.ListStack.empty()) {
    // A paragraph without numbering ends every list and marks the numbering that was on top as
    // interrupted, so its later items print their markers inline.
    if (document.ListStack.back().Numbering)
      document.ListStack.back().Numbering->Interrupted = true;
    CloseDOCXLists(document, out);
  }
}

UString FrameCSS(const THtXMLNode& frame, const TDOCXDocument* document) {
  UString css;
  // Absolute positioning depends on w:y being present. The vertical offset is written only for
  // page-anchored frames, and so is the height.
  const bool hasY = !frame.GetAttribute(u"w:y").empty();
  const bool pageAnchor = frame.GetAttribute(u"w:vAnchor") == u"page";
  if (hasY) css += u"position:absolute;";
  if (frame.HasAttribute(u"w:x"))
    css += u"left:" + TwipsToCSSNumber(frame.GetAttribute(u"w:x"), 20, true) + u"pt;";
  if (hasY && pageAnchor) {
    const double headerDistance = document ? document->HeaderFooterMargins[1] : 0;
    const double top =
        static_cast<double>(IntOrZero(frame.GetAttribute(u"w:y"))) / 20 - headerDistance * 72 / 96;
    css += u"top:" + FormatFloatU(top, 2) + u"pt;";
  }
  if (frame.HasAttribute(u"w:w"))
    css += u"width:" + TwipsToCSSNumber(frame.GetAttribute(u"w:w"), 20, true) + u"pt;";
  if (frame.HasAttribute(u"w:h") && pageAnchor)
    css += u"height:" + TwipsToCSSNumber(frame.GetAttribute(u"w:h"), 20, true) + u"pt;";
  return css;
}

}  // namespace

UString TDOCXPNode::GetStyleId() const {
  return DOCXGrandchildAttribute(*this, u"w:pPr", u"w:pStyle", u"w:val");
}

void TDOCXPNode::SetStyleId(UStringView value) { SetNode(u"w:pPr/w:pStyle/@w:val", value); }

THtXMLNode* TDOCXPNode::Props() {
  if (THtXMLNode* props = NodebyName(u"w:pPr")) return props;
  // Inserted at position 0 because w:pPr must be the first child of w:p in WordprocessingML.
  return Insert(0, u"w:pPr");
}

TRectF TDOCXPNode::IndentRect() const {
  TRectF rect;
  const THtXMLNode* props = FindProps();
  if (!props) return rect;
  auto px = [](const THtXMLNode& node, UStringView name, double& side) {
    // Twips to pixels at 96 per 1440: 720 twips become 48px. Sides without the attribute stay 0.
    if (node.HasAttribute(name)) side = ParseTwips(node.GetAttribute(name)) * 96.0 / 1440;
  };
  if (const THtXMLNode* ind = DOCXChildTagged(*props, u"w:ind")) {
    px(*ind, u"w:start", rect.Left);
    // Read after w:start, so when both are present w:left wins. The same holds for w:right over
    // w:end.
    px(*ind, u"w:left", rect.Left);
    px(*ind, u"w:end", rect.Right);
    px(*ind, u"w:right", rect.Right);
  }
  if (const THtXMLNode* spacing = DOCXChildTagged(*props, u"w:spacing")) {
    px(*spacing, u"w:before", rect.Top);
    px(*spacing, u"w:after", rect.Bottom);
  }
  return rect;
}

const THtXMLNode* TDOCXPNode::OwnOrStyle(UStringView element) {
  // Only the paragraph's own w:pPr and its direct style are searched, not the styles that style is
  // based on.
  if (const THtXMLNode* own = DOCXGrandchild(*this, u"w:pPr", element)) return own;
  const THtXMLNode* style = StyleNode();
  return style ? DOCXGrandchild(*style, u"w:pPr", element) : nullptr;
}

// ---- Writing

TDOCXRNode* TDOCXPNode::AddSpan() {
  auto* run = static_cast<TDOCXRNode*>(Add(u"w:r"));
  // Gives the new run an empty property element that later formatting fills in.
  run->Add(u"w:rPr");
  return run;
}

THtXMLNode* TDOCXPNode::AddLineBreak(bool columnBreak) {
  // A break stands inside a run: Word refuses a paragraph that holds one directly.
  THtXMLNode* br = Add(u"w:r")->Add(u"w:br");
  if (columnBreak) br->SetAttribute(u"w:type", u"column");
  return br;
}

void TDOCXPNode::SetIndentAndSpacing(double left, double top, double right, double bottom) {
  THtXMLNode* props = Props();
  props->SetNode(u"w:ind/@w:start", DOCXPxToTwips(left));
  props->SetNode(u"w:ind/@w:end", DOCXPxToTwips(right));
  props->SetNode(u"w:spacing/@w:before", DOCXPxToTwips(top));
  props->SetNode(u"w:spacing/@w:after", DOCXPxToTwips(bottom));
}

void TDOCXPNode::SetShading(TColor32 color) { DOCXSetShadingFill(*Props(), DOCXHexColor(color)); }

void TDOCXPNode::SetAlignment(THAlign align) {
  const char16_t* value = nullptr;
  switch (align) {
    case thStart: value = u"start"; break;
    case thEnd: value = u"end"; break;
    case thLeft: value = u"left"; break;
    case thRight: value = u"right"; break;
    case thCenter: value = u"center"; break;
    // WordprocessingML spells justified alignment "both". Alignments not listed leave any existing
    // w:jc unchanged.
    case thJustify: value = u"both"; break;
    default: return;
  }
  Props()->SetNode(u"w:jc/@w:val", value);
}

void TDOCXPNode::SetNumId(int32_t value) {
  Props()->SetNode(u"w:numPr/w:numId/@w:val", IntToStrU(value));
}

void TDOCXPNode::SetListLevel(int32_t value) {
  Props()->SetNode(u"w:numPr/w:ilvl/@w:val", IntToStrU(value));
}

void TDOCXPNode::ApplyHTMLParaStyle(const TDOCXHTMLElement& source) {
  const TBaseElementStyle& e = source.Style;
  const bool rtl = e.Direction == TDirection::Rtl;
  // In right-to-left text the right padding lies on the start side, so it joins the start indent.
  double start = e.MarginLeft + (rtl ? e.PaddingRight : e.PaddingLeft);
  const double end = e.MarginRight + (rtl ? e.PaddingLeft : e.PaddingRight);
  TColor32 color = e.BackgroundColor;
  // Blocks in normal flow below the body pass their indentation on.
  auto passesIndent = [](const TDOCXHTMLElement& a) {
    if (a.Style.Position != TPosition::Static || a.Tag == u"body") return false;
    switch (a.Style.Display) {
      case TDisplay::Block:
      case TDisplay::Table:
      case TDisplay::TableRow:
      case TDisplay::TableRowGroup:
      case TDisplay::ListItem:
      case TDisplay::Flex: return true;
      default: return false;
    }
  };
  // Climbs through the ancestors until the first one that does not pass indentation on. Only the
  // start side accumulates. For example, own margin 10 under a div with margin 20 and padding 5
  // gives a start of 35.
  for (const TDOCXHTMLElement* a = source.Parent; a && passesIndent(*a); a = a->Parent) {
    const TBaseElementStyle& s = a->Style;
    start += s.MarginLeft + (s.Direction == TDirection::Rtl ? s.PaddingRight : s.PaddingLeft);
    // A color of 0 counts as none, so the nearest ancestor with a background supplies the shading.
    if (color == 0) color = s.BackgroundColor;
  }
  SetIndentAndSpacing(start, e.MarginTop, end, e.MarginBottom);
  if (color != 0) SetShading(color);
  SetAlignment(e.TextAlign);
}

namespace {

bool IsBlankText(UStringView text) {
  for (char16_t c : text)
    if (c > u' ' && c != 0x00A0) return false;
  return true;
}

// Whether the paragraph's own runs show something: text other than white space, a symbol or a
// check box. Paragraphs nested in it (a text box's) show their own.
bool HoldsShownText(const THtXMLNode& paragraph) {
  // A non-recursive pre-order walk. It does not descend into nested w:p, w:txbxContent or the
  // contents of w:t.
  const THtXMLNode* node = paragraph.FirstChild();
  while (node != nullptr) {
    const UString& tag = node->Tag();
    bool descend = tag != u"w:p" && tag != u"w:txbxContent";
    if (tag == u"w:t") {
      if (!IsBlankText(node->Text())) return true;
      descend = false;
    } else if (tag == u"w:sym" || tag == u"w:checkBox" || tag == u"w14:checkbox") {
      return true;
    }
    if (descend && node->FirstChild() != nullptr) {
      node = node->FirstChild();
      continue;
    }
    // Climbs until an ancestor has a next sibling. Reaching the paragraph itself ends the walk.
    for (; node != nullptr && node != &paragraph; node = node->Parent()) {
      if (const THtXMLNode* sibling = node->NextSibling()) {
        node = sibling;
        break;
      }
    }
    if (node == &paragraph) node = nullptr;
  }
  return false;
}

}  // namespace

bool TDOCXPNode::IsEmpty() const {
  // Only the run FindDescendant returns is checked, so a paragraph whose first run is empty counts
  // as empty.
  const THtXMLNode* run = FindDescendant(u"w:r");
  return !run || run->ChildCount() == 0;
}

const THtXMLNode* TDOCXPNode::NumPr() { return OwnOrStyle(u"w:numPr"); }

bool TDOCXPNode::IsNumbered() { return NumPr() != nullptr; }

int32_t TDOCXPNode::NumId() {
  const THtXMLNode* numPr = NumPr();
  const int64_t id = numPr ? IntOrZero(numPr->Value(u"w:numId/@w:val")) : 0;
  // A missing, unparsable or out-of-range w:numId gives 0.
  return id < INT32_MIN || id > INT32_MAX ? 0 : static_cast<int32_t>(id);
}

int32_t TDOCXPNode::ListLevel() {
  const THtXMLNode* numPr = NumPr();
  const int64_t level = numPr ? IntOrZero(numPr->Value(u"w:ilvl/@w:val")) : 0;
  // A missing w:ilvl means level 0. A value outside 0..20 gives -1.
  return TDOCXNumbering::ValidLevel(level) ? static_cast<int32_t>(level) : -1;
}

TDOCXNumbering* TDOCXPNode::Numbering() {
  TDOCXDocument* document = GetDocument();
  // The numbering is looked up by the id's text form, so an id of 0 looks up "0".
  return document ? document->GetNumbering(IntToStrU(NumId())) : nullptr;
}

bool TDOCXPNode::ContextualSpacing() {
  const THtXMLNode* node = OwnOrStyle(u"w:contextualSpacing");
  if (!node) return false;
  const UString& val = node->GetAttribute(u"w:val");
  // A w:contextualSpacing with no w:val turns the setting on. Only "off", "0" and "false" turn it
  // off.
  return val != u"off" && val != u"0" && val != u"false";
}

const THtXMLNode* TDOCXPNode::FrameProps() { return OwnOrStyle(u"w:framePr"); }

double TDOCXPNode::FontSize() {
  if (const THtXMLNode* size = NodebyName(u"w:pPr/w:rPr/w:sz"))
    return static_cast<double>(IntOrZero(size->GetAttribute(u"w:val"))) / 2;
  if (const THtXMLNode* style = StyleNode()) {
    if (const THtXMLNode* size = style->NodebyName(u"w:rPr/w:sz"))
      return static_cast<double>(IntOrZero(size->GetAttribute(u"w:val"))) / 2;
  }
  return 10;
}

const THtXMLNode* TDOCXPNode::Borders() { return OwnOrStyle(u"w:pBdr"); }

bool TDOCXPNode::HasBorder() {
  const THtXMLNode* style = StyleNode();
  // Only the style's w:pBdr counts here, and it must have at least one side.
  const THtXMLNode* borders = style ? DOCXGrandchild(*style, u"w:pPr", u"w:pBdr") : nullptr;
  return borders && borders->ChildCount() > 0;
}

namespace {

bool SameBorders(THtXMLNode* other, const THtXMLNode* aBorders) {
  auto* b = DOCXCast<TDOCXPNode>(other);
  if (!b || !aBorders) return false;
  // The sibling's own w:pBdr is used when present, otherwise its style's.
  const THtXMLNode* bBorders =
      b->FindProps() ? DOCXChildTagged(*b->FindProps(), u"w:pBdr") : nullptr;
  if (!bBorders) {
    const THtXMLNode* style = b->StyleNode();
    bBorders = style ? DOCXGrandchild(*style, u"w:pPr", u"w:pBdr") : nullptr;
  }
  if (!bBorders) return false;
  TCSSStyleSet x, y;
  TDOCXNode::ParseBorders(*aBorders, x);
  TDOCXNode::ParseBorders(*bBorders, y);
  // Borders match when their top, bottom and shorthand CSS values are equal. Left and right are
  // not compared.
  for (UStringView side : {u"border-top", u"border-bottom", u"border"}) {
    if (x.GetValue(side) != y.GetValue(side)) return false;
  }
  return true;
}

UString SiblingStyleId(const THtXMLNode* sibling) {
  return sibling ? DOCXGrandchildAttribute(*sibling, u"w:pPr", u"w:pStyle", u"w:val") : UString();
}

}  // namespace

UString TDOCXPNode::HTMLTag() {
  const UString id = GetStyleId();
  const UString a = WithoutBlanks(AsciiLowerCase(id));
  const THtXMLNode* style = StyleNode();
  const UString b =
      style ? WithoutBlanks(AsciiLowerCase(DOCXChildAttribute(*style, u"w:name", u"w:val")))
            : UString();
  UString tag;
  static constexpr const char16_t* kHeadings[] = {u"heading1", u"heading2", u"heading3",
                                                  u"heading4", u"heading5", u"heading6"};
  static constexpr const char16_t* kTags[] = {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"};
  // Either the style id or the style name can make a heading, and the first of h1..h6 that matches
  // wins.
  for (size_t k = 0; k < 6 && tag.empty(); ++k) {
    if (a == kHeadings[k] || b == kHeadings[k]) tag = kTags[k];
  }
  if (tag.empty()) {
    TDOCXNumbering* numbering = IsNumbered() ? Numbering() : nullptr;
    tag = numbering && !numbering->Interrupted ? u"li" : u"div";
  }
  // Header paragraphs render once per section: the outline takes each paragraph once.
  const UString upper = AsciiUpperCase(id);
  // Ids of exactly four characters starting with "TOC", such as "toc2", register as outline
  // entries. FTOCRegistered keeps a paragraph rendered more than once from registering twice.
  if (!FTOCRegistered && upper.size() == 4 && upper.starts_with(u"TOC")) {
    FTOCRegistered = true;
    if (TDOCXDocument* document = GetDocument()) document->AddTOCEntry(*this, id);
  }
  return tag;
}

void TDOCXPNode::AddTabStop(UStringView name, int64_t position, bool clear) {
  auto at = TabStops.begin();
  while (at != TabStops.end() && at->Position < position) ++at;
  if (clear) {
    // A clear marks only a stop at exactly that position. Because clears arrive after the
    // inherited stops, a paragraph's own w:tabs can cancel its style's stops.
    if (at != TabStops.end() && at->Position == position) at->Cleared = true;
    return;
  }
  TabStops.insert(at, TDOCXTabStop{UString(name), position, false});
}

void TDOCXPNode::AddTabStops(const THtXMLNode* tabs) {
  if (!tabs) return;
  // At most 64 stops are gathered.
  for (size_t i = 0; i < tabs->ChildCount() && TabStops.size() < 64; ++i) {
    const THtXMLNode& tab = *tabs->Child(i);
    const UString& val = tab.GetAttribute(u"w:val");
    AddTabStop(val, IntOrZero(tab.GetAttribute(u"w:pos")), val == u"clear");
  }
}

UString TDOCXPNode::TabStopsCSS() {
  TabStops.clear();
  const THtXMLNode* style = StyleNode();
  // The left indent, the paragraph's own or else its style's, is added as the first stop.
  if (const THtXMLNode* ind = DOCXGrandchild(*this, u"w:pPr", u"w:ind"))
    AddTabStop(u"left", IntOrZero(ind->GetAttribute(u"w:left")), false);
  else if (const THtXMLNode* styleInd =
               style ? DOCXGrandchild(*style, u"w:pPr", u"w:ind") : nullptr)
    AddTabStop(u"left", IntOrZero(styleInd->GetAttribute(u"w:left")), false);
  if (style) {
    const UString basedOn = DOCXChildAttribute(*style, u"w:basedOn", u"w:val");
    if (!basedOn.empty()) {
      if (TDOCXDocument* document = GetDocument()) {
        // Only one w:basedOn step is followed. The stops are added in order base style, style,
        // then paragraph, so each later source can clear earlier stops.
        if (const THtXMLNode* base = document->FindStyle(basedOn))
          AddTabStops(DOCXGrandchild(*base, u"w:pPr", u"w:tabs"));
      }
    }
    AddTabStops(DOCXGrandchild(*style, u"w:pPr", u"w:tabs"));
  }
  AddTabStops(DOCXGrandchild(*this, u"w:pPr", u"w:tabs"));
  UString css;
  for (const TDOCXTabStop& stop : TabStops) {
    if (stop.Cleared) continue;
    css +=
        stop.Name + u" " +
        IntToStrU(static_cast<int64_t>(std::nearbyint(static_cast<double>(stop.Position) / 15))) +
        u"px ";
  }
  return css;
}

UString TDOCXPNode::ParaPlainText() {
  UString text;
  // NextInDocument bounded by this paragraph visits only its descendants, and the text of every
  // run is concatenated.
  for (THtXMLNode* n = NextInDocument(this); n; n = n->NextInDocument(this)) {
    if (auto* run = DOCXCast<TDOCXRNode>(n)) text += run->RunPlainText();
  }
  return text;
}

namespace {

template <class Css>
void OpenWrapper(TFastString& out, Css css) {
  out.AppendAscii("<div style=\"");
  // The CSS is built only when markup is written. The walk form never calls css.
  out.Append(HtAttrEncode(css()));
  out.AppendAscii("\">");
}

template <class Css>
void OpenWrapper(TDOCXWalkWriter& out, Css css) {
  if (TFastString* markup = out.Markup()) OpenWrapper(*markup, css);
  else out.OpenAs(u"div", {}, {}, TDOCXWalkWriter::TOpened::Wrapper);
}

void CloseWrapper(TFastString& out) { out.AppendAscii("</div>"); }

void CloseWrapper(TDOCXWalkWriter& out) {
  if (TFastString* markup = out.Markup()) CloseWrapper(*markup);
  else out.Close();
}

}  // namespace

template <class Out>
TDOCXPNode::TWrappers TDOCXPNode::OpenWrappers(TDOCXDocument* document, Out& out) {
  TWrappers wrappers;
  // Consecutive paragraphs of one text frame share one wrapper.
  const THtXMLNode* frame = FrameProps();
  wrappers.Frame = frame;
  if (frame) {
    auto sameFrame = [&](THtXMLNode* sibling) {
      auto* paragraph = DOCXCast<TDOCXPNode>(sibling);
      const THtXMLNode* other = paragraph ? paragraph->FrameProps() : nullptr;
      // Frames match when their whole w:framePr XML is identical.
      return other && other->XMLText() == frame->XMLText();
    };
    wrappers.SameNext = sameFrame(NextSibling());
    // Only the first paragraph of a frame run opens the wrapper. Lists are closed first so that
    // they do not straddle the div.
    if (!sameFrame(PreviousSibling())) {
      if (document) CloseDOCXListTags(*document, out);
      OpenWrapper(out, [&] { return FrameCSS(*frame, document); });
      if (document) ++document->WrappersOpen;
    }
  }

  // Consecutive paragraphs with the same border share one bordered wrapper.
  const bool border = HasBorder();
  const THtXMLNode* borders = Borders();
  const bool borderPrev = SameBorders(PreviousSibling(), borders);
  wrappers.BorderNext = SameBorders(NextSibling(), borders);
  // A group needs a style border and identical borders with a neighbour, so a lone bordered
  // paragraph keeps its own border.
  wrappers.BorderGroup = border && (borderPrev || wrappers.BorderNext);
  if (wrappers.BorderGroup) {
    // Only the first paragraph of the group opens the wrapper and draws its borders.
    if (!borderPrev) {
      if (document) CloseDOCXListTags(*document, out);
      OpenWrapper(out, [&] {
        TCSSStyleSet groupStyle;
        if (borders) ParseBorders(*borders, groupStyle);
        return groupStyle.AsString();
      });
      if (document) ++document->WrappersOpen;
    }
  } else {
    wrappers.BorderNext = true;
  }
  return wrappers;
}

template <class Out>
void TDOCXPNode::CloseWrappers(const TWrappers& wrappers, TDOCXDocument* document, Out& out) {
  const bool borderEnds = wrappers.BorderGroup && !wrappers.BorderNext;
  const bool frameEnds = wrappers.Frame && !wrappers.SameNext;
  // A wrapper's lists end inside it.
  if (document && (borderEnds || frameEnds)) CloseDOCXListTags(*document, out);
  // The border wrapper was opened inside the frame wrapper, so it closes first.
  if (borderEnds) CloseWrapper(out);
  if (frameEnds) CloseWrapper(out);
  if (document) document->WrappersOpen -= static_cast<int32_t>(borderEnds) + frameEnds;
}

void TDOCXPNode::AsHTML(TFastString& out) {
  TDOCXDocument* document = GetDocument();
  const THtXMLNode* props = FindProps();
  const bool empty = IsEmpty();
  // Style values for properties that apply only to content are passed on only when the paragraph
  // has content.
  if (props) ParseStyle(*props, ParaStyle, document, !empty);

  const THtXMLNode* ownSection = DOCXGrandchild(*this, u"w:pPr", u"w:sectPr");
  // Column settings come only from a w:sectPr in the paragraph's own properties.
  if (const THtXMLNode* cols = ownSection ? NodebyName(u"w:pPr/w:sectPr/w:cols") : nullptr) {
    if (!cols->GetAttribute(u"w:num").empty())
      ParaStyle.SetValue(u"column-count", cols->GetAttribute(u"w:num"));
    if (!cols->GetAttribute(u"w:space").empty())
      ParaStyle.SetValue(u"column-gap",
                         TwipsToCSSNumber(cols->GetAttribute(u"w:space"), 20, true) + u"pt");
  }

  const TWrappers wrappers = OpenWrappers(document, out);
  if (wrappers.BorderGroup) {
    // The group wrapper draws the border, so the paragraph's own border is cleared.
    ParaStyle.SetValue(u"border", u"none");
    ParaStyle.Remove(u"border-top");
    ParaStyle.Remove(u"border-bottom");
  }

  if (ContextualSpacing()) {
    const UString id = GetStyleId();
    // With contextual spacing, the space between neighbours of the same style is removed.
    if (PreviousSibling() && SiblingStyleId(PreviousSibling()) == id)
      ParaStyle.SetValue(u"margin-top", u"0");
    if (NextSibling() && SiblingStyleId(NextSibling()) == id)
      ParaStyle.SetValue(u"margin-bottom", u"0");
  }

  if (ParaStyle.GetValue(u"color").empty() && !ParaStyle.GetValue(u"background-color").empty()) {
    const TColor32 color = HtParseCSSColor(ParaStyle.GetValue(u"background-color"));
    const uint32_t brightest = std::max({(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF});
    // When the brightest channel of a dark background is below 30% of 255, white text is set. For
    // #202020, 32*100/255 = 12.
    if (brightest * 100 / 255 < 30) ParaStyle.SetValue(u"color", u"white");
  }

  if (auto* section = DOCXCast<TDOCXSectionNode>(DOCXGrandchild(*this, u"w:pPr", u"w:sectPr"))) {
    section->AsHTML(out);
    if (document) {
      // The section after this one starts on a new page unless it continues this page.
      THtXMLNode* next = nullptr;
      // Finds the section that follows this paragraph's own section in the document's list.
      for (size_t i = 0; i + 1 < document->Sections.size(); ++i) {
        if (document->Sections[i] == section) next = document->Sections[i + 1];
      }
      if (next && next->Value(u"w:type/@w:val") != u"continuous")
        ParaStyle.SetValue(u"page-break-after", u"always");
    }
  }

  const bool numbered = InList();
  TDOCXNumbering* numbering = numbered ? Numbering() : nullptr;
  const int32_t level = ListLevel();
  if (numbering && document) {
    // Runs before EnterLists, so a list opened for this item starts at its own count.
    numbering->Advance(level);
    if (const THtXMLNode* levelProps = numbering->LevelPPr[level]) {
      TCSSStyleSet listStyle;
      ParseStyle(*levelProps, listStyle, document, false);
      // The level's paragraph properties fill only what the paragraph's own style leaves unset.
      ParaStyle.AddMissing(listStyle);
    }
  }
  if (document) EnterLists(*document, numbering, level, out);

  // A level out of range makes no list item either.
  UString tag = HTMLTag();
  // InList being false leaves numbering null, so a numbered-looking paragraph that takes no list
  // part is a div.
  if (tag == u"li" && !numbering) tag = u"div";
  out.AppendAscii("<");
  out.Append(tag);
  out.AppendAscii(" class=\"");
  if (tag == u"div") out.Append(reader_markup::kDocParagraphClass).Append(u' ');
  const UString styleId = GetStyleId();
  if (!styleId.empty() && document) out.AppendAttrEncoded(document->StyleClass(styleId));
  out.AppendAscii("\"");

  // Paragraphs inside a table cell lose their vertical margins.
  if (FindAncestor(u"w:tc")) {
    ParaStyle.SetValue(u"margin-top", u"0");
    ParaStyle.SetValue(u"margin-bottom", u"0");
  }
  size_t first = 0;
  while (first < ChildCount() && Child(first)->Tag() == u"w:pPr") ++first;
  if (first < ChildCount()) {
    // A paragraph that opens with a picture drops its first-line indent.
    if (auto* run = DOCXCast<TDOCXRNode>(Child(first)); run && run->HasPicture())
      ParaStyle.SetValue(u"text-indent", u"0");
  }
  // For a walk the paragraph keeps its element and class, not what shows it.
  if (!document || !document->ForTextWalk) {
    const UString tabs = TabStopsCSS();
    if (!tabs.empty()) ParaStyle.SetValue(u"tab-stops", tabs);
    ParaStyle.WriteStyleAttr(out);
  }
  out.AppendAscii(">");
  const bool marker = numbering && numbering->Interrupted;
  // The marker text is markup already (its level text encoded, a bullet as its reference).
  if (marker) out.Append(numbering->MarkerText(level));
  ShowsText = marker || HoldsShownText(*this);
  for (size_t i = first; i < ChildCount(); ++i) {
    if (auto* child = DOCXCast<TDOCXNode>(Child(i))) child->AsHTML(out);
  }
  // An empty paragraph gets a no-break space so it keeps its line height. A paragraph holding a
  // w:sectPr child does not.
  if (empty && !DOCXChildTagged(*this, u"w:sectPr")) out.AppendAscii("&nbsp;");
  // A page number never runs past its paragraph: one whose end is missing must not hide the text
  // that follows.
  if (document && DOCXFieldHidesResult(*document)) document->CurrentField = nullptr;
  out.AppendAscii("</");
  out.Append(tag);
  out.AppendAscii(">");
  CloseWrappers(wrappers, document, out);
  // The section count moves on only after the paragraph carrying the w:sectPr has been written, so
  // that paragraph belongs to the earlier section.
  if (props && DOCXChildTagged(*props, u"w:sectPr") && document) ++document->CurrentSection;
}

void TDOCXPNode::AsWalk(TDOCXWalkWriter& out) {
  // AsHTML's elements and text, in its order and with its effects on the document (lists,
  // numbering, sections, the outline), without the paragraph's style.
  TDOCXDocument* document = GetDocument();
  const THtXMLNode* props = FindProps();
  const bool empty = IsEmpty();

  const TWrappers wrappers = OpenWrappers(document, out);

  if (auto* section = DOCXCast<TDOCXSectionNode>(DOCXGrandchild(*this, u"w:pPr", u"w:sectPr")))
    section->AsWalk(out);

  const bool numbered = InList();
  TDOCXNumbering* numbering = numbered ? Numbering() : nullptr;
  const int32_t level = ListLevel();
  if (numbering && document) numbering->Advance(level);
  if (document) EnterLists(*document, numbering, level, out);

  UString tag = HTMLTag();
  if (tag == u"li" && !numbering) tag = u"div";
  UString cls;
  if (tag == u"div") cls.append(reader_markup::kDocParagraphClass).push_back(u' ');
  const UString styleId = GetStyleId();
  if (!styleId.empty() && document) cls += document->StyleClass(styleId);
  // Its end tag ends a link's `a` opened inside it too.
  const size_t depth = out.Depth();
  // The depth is taken before opening, so CloseTo closes this element and anything opened inside
  // it.
  out.Open(tag, HtEncodedTextAsRead(cls));
  size_t first = 0;
  while (first < ChildCount() && Child(first)->Tag() == u"w:pPr") ++first;
  const bool marker = numbering && numbering->Interrupted;
  // The plain-text marker is passed to EncodedText, while AsHTML appends its markup form.
  if (marker) out.EncodedText(numbering->MarkerPlainText(level));
  ShowsText = marker || HoldsShownText(*this);
  for (size_t i = first; i < ChildCount(); ++i) {
    if (auto* child = DOCXCast<TDOCXNode>(Child(i))) child->AsWalk(out);
  }
  // The same no-break space as AsHTML's &nbsp;, written as text.
  if (empty && !DOCXChildTagged(*this, u"w:sectPr")) out.Text(u"\u00A0");
  if (document && DOCXFieldHidesResult(*document)) document->CurrentField = nullptr;
  out.CloseTo(depth);
  CloseWrappers(wrappers, document, out);
  if (props && DOCXChildTagged(*props, u"w:sectPr") && document) ++document->CurrentSection;
}

void TDOCXPNode::AsText(TFastString& out) {
  TDOCXNode::AsText(out);
  // Every paragraph's text ends with a CRLF line break.
  out.AppendAscii("\r\n");
}
