/*
 * Renders the runs of a WordprocessingML paragraph, and the elements inside them, as HTML. A run's
 * AsHTML refills its Style and Symbol fields from its w:rPr. It then opens a span, or an abbr
 * while the document has a current comment, and lets the base class render its children. Text
 * children read the parent run's Symbol flag during that call, so the flag reflects only the run
 * being rendered. Symbol-font codes go through SymbolCharToUnicode. An alternate-content node
 * passes rendering to its first child that is a document node.
 */
#include "docconv/DOCXRunNodes.h"

#include "docconv/DOCXDocument.h"
#include "docconv/DOCXFieldNodes.h"
#include "docconv/DOCXMeasures.h"
#include "docconv/DOCXParagraphNode.h"
#include "docconv/OfficeHelpers.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

namespace {

// Hexadecimal digits only; false for anything else, an empty text or a value past 32 bits.
bool ParseHexCode(UStringView text, uint32_t& code) {
  // Eight digits fill 32 bits and a ninth would shift bits out, so longer text is refused even
  // when it has leading zeros.
  if (text.empty() || text.size() > 8) return false;
  code = 0;
  for (char16_t c : text) {
    uint32_t digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    // Each digit moves the value one hex place left: "3A" gives 0x3, then 0x3A = 58.
    code = code << 4 | digit;
  }
  return true;
}

void AppendDecimal(TFastString& out, uint32_t value) { out.Append(IntToStrU(static_cast<int64_t>(value))); }

}  // namespace

UString SymbolTextToUnicode(UStringView text) {
  UString result(text);
  // Code units outside the Symbol ranges come back unchanged, so a surrogate pair passes through
  // as it was.
  for (char16_t& c : result) c = SymbolCharToUnicode(c);
  return result;
}

// ---- TDOCXRNode

UString TDOCXRNode::GetStyleId() const { return Value(u"w:rPr/w:rStyle/@w:val"); }

void TDOCXRNode::SetStyleId(UStringView value) { SetNode(u"w:rPr/w:rStyle/@w:val", value); }

const THtXMLNode* TDOCXRNode::FindProps() const { return NodebyName(u"w:rPr"); }

THtXMLNode* TDOCXRNode::Props() {
  if (THtXMLNode* props = NodebyName(u"w:rPr")) return props;
  // Index 0 keeps the properties ahead of the run's content, where WordprocessingML places them.
  return Insert(0, u"w:rPr");
}

TDOCXPNode& TDOCXRNode::Para() const {
  // Every ancestor is tried, not only the direct parent, so a run wrapped in another element
  // inside the paragraph still finds it.
  for (THtXMLNode* n = Parent(); n; n = n->Parent()) {
    if (auto* paragraph = dynamic_cast<TDOCXPNode*>(n)) return *paragraph;
  }
  throw EHtOfficeException("w:r element do not have w:p parent");
}

bool TDOCXRNode::HasPicture() const {
  return NodebyName(u"w:pict") != nullptr || NodebyName(u"w:drawing") != nullptr;
}

UString TDOCXRNode::RunPlainText() const {
  const THtXMLNode* text = NodebyName(u"w:t");
  if (!text) return {};
  if (text->NodebyName(u"w:br")) return u"\r\n";
  return text->Text();
}

void TDOCXRNode::AsHTML(TFastString& out) {
  // An empty run writes nothing, not even the zero-width space added below.
  if (ChildCount() == 0) return;
  // Both fields are rebuilt on each render, so a run rendered twice starts afresh and its text
  // children see this render's font.
  Style.Clear();
  Symbol = false;
  const THtXMLNode* props = FindProps();
  // An empty w:rPr means no formatting: the children are written without a wrapper and Symbol
  // stays false.
  if (props && props->ChildCount() == 0) {
    TDOCXNode::AsHTML(out);
    return;
  }
  TDOCXDocument* document = GetDocument();
  if (props) ParseStyle(*props, Style, document, false);
  const UString family = Style.GetValue(u"font-family");
  // Both the bare and the quoted font name are matched; the run is then shown in Cambria and its
  // characters are mapped instead.
  Symbol = family == u"Symbol" || family == u"'Symbol'";
  if (Symbol) Style.SetValue(u"font-family", u"Cambria");

  UString cls;
  const UString styleId = GetStyleId();
  if (!styleId.empty() && document) cls = document->StyleClass(styleId);
  const UString comment = document ? document->CurrentComment : UString();
  if (!Style.Empty() && document) {
    // Properties shared across runs are given one indexed class; the inline style attribute is
    // still written as well.
    const UString shared = document->StyleIndexer.ClassForStyleSet(Style);
    if (!shared.empty()) cls += u" " + shared;
  }
  // With no class and no inline style, and no comment open, the children are written without any
  // wrapper element.
  const bool wrapped = !cls.empty() || !Style.Empty();
  // An open comment takes precedence: the abbr carries the comment in its title and also takes the
  // class and style, so a run never gets both wrappers.
  if (!comment.empty()) {
    out.AppendAscii("<abbr title=\"");
    out.Append(HtAttrEncode(comment));
    out.AppendAscii("\"");
  } else if (wrapped) {
    out.AppendAscii("<span");
  }
  if (!cls.empty()) {
    out.AppendAscii(" class=\"");
    out.Append(HtAttrEncode(cls));
    out.AppendAscii("\"");
  }
  out.Append(Style.AsStyleAttr());
  if (!comment.empty() || wrapped) out.AppendAscii(">");
  TDOCXNode::AsHTML(out);
  // A run without w:t, such as one holding only a tab, a break or a drawing, gets a zero-width
  // space after its children.
  if (!NodebyName(u"w:t")) out.AppendAscii("&#8203;");
  if (!comment.empty()) out.AppendAscii("</abbr>");
  else if (wrapped) out.AppendAscii("</span>");
}

// ---- TDOCXTNode

void TDOCXTNode::AsHTML(TFastString& out) {
  // The cached page number of a page field gives way to the page-number placeholder.
  if (const TDOCXDocument* document = GetDocument(); document && DOCXFieldHidesResult(*document)) return;
  const UString& tag = Tag();
  if (tag == u"w:tab") {
    out.AppendAscii("&#9;");
  } else if (tag == u"w:sym") {
    uint32_t code = 0;
    // A symbol whose code is not a hexadecimal number is left out; the run goes on.
    if (!ParseHexCode(GetAttribute(u"w:char"), code)) return;
    const UString& font = GetAttribute(u"w:font");
    // Only a font named exactly Symbol is mapped through the Symbol table and shown in Cambria;
    // any other font keeps its code and its name.
    if (font == u"Symbol") {
      out.AppendAscii("<span style=\"font-family: Cambria\">&#");
      AppendDecimal(out, SymbolCharToUnicode(code));
      out.AppendAscii(";</span>");
    } else {
      // Codes above 0xF000 are moved down by 0xF000, so F0E0 becomes 0xE0; 0xF000 itself is kept.
      if (code > 0xF000) code -= 0xF000;
      // A value past 0x10FFFF or in the surrogate range is not a Unicode scalar value, so the
      // symbol is dropped.
      if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return;
      out.AppendAscii("<span style=\"font-family: ");
      out.Append(HtAttrEncode(CSSQuoted(font)));
      out.AppendAscii("\">&#");
      AppendDecimal(out, code);
      out.AppendAscii(";</span>");
    }
  } else if (tag == u"w:checkBox") {
    const THtXMLNode* checked = NodebyName(u"w:checked");
    // Only a w:val of "0" turns the box off, so a w:checked without w:val counts as checked; a
    // missing w:checked means unchecked.
    const bool on = checked && (checked->GetAttribute(u"w:val") != u"0");
    out.AppendAscii(on ? "&#9745;" : "&#9744;");
  } else {
    const auto* run = dynamic_cast<const TDOCXRNode*>(Parent());
    const UString text = Text();
    // A text node whose parent is not a run is encoded as it is.
    out.Append(HtHTMLEncode(run && run->Symbol ? SymbolTextToUnicode(text) : text));
    TDOCXNode::AsHTML(out);
  }
}

void TDOCXTNode::AsText(TFastString& out) { out.Append(TextContent()); }

// ---- TDOCXBrNode

void TDOCXBrNode::AsHTML(TFastString& out) {
  // Only type page becomes a page-break div; any other type, and w:cr, become <br/>.
  if (GetAttribute(u"w:type") == u"page") out.AppendAscii("<div style=\"page-break-before: always;\"></div>");
  else out.AppendAscii("<br/>");
  TDOCXNode::AsHTML(out);
}

// ---- TDOCXAlternateContentNode

TDOCXNode* TDOCXAlternateContentNode::Chosen() const {
  // Children that are not document nodes are skipped and the first one that is wins, so at most
  // one choice is rendered.
  for (size_t i = 0; i < ChildCount(); ++i) {
    if (auto* child = dynamic_cast<TDOCXNode*>(Child(i))) return child;
  }
  return nullptr;
}

void TDOCXAlternateContentNode::AsHTML(TFastString& out) {
  if (TDOCXNode* chosen = Chosen()) chosen->AsHTML(out);
}

void TDOCXAlternateContentNode::AsText(TFastString& out) {
  if (TDOCXNode* chosen = Chosen()) chosen->AsText(out);
}
