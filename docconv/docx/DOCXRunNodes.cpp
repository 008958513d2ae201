#include "docconv/docx/DOCXRunNodes.h"

#include <algorithm>
#include <cmath>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXMeasures.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXWalkWriter.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/UString.h"

namespace {

// Hexadecimal digits only; false for anything else, an empty text or a value past 32 bits.
bool ParseHexCode(UStringView text, uint32_t& code) {
  if (text.empty() || text.size() > 8) return false;
  code = 0;
  for (char16_t c : text) {
    uint32_t digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    code = code << 4 | digit;
  }
  return true;
}

void AppendDecimal(TFastString& out, uint32_t value) {
  out.Append(IntToStrU(static_cast<int64_t>(value)));
}

// The character a `w:sym` shows; false for none (a code that is not a hexadecimal number, or one
// its font shows nothing for). A Wingdings code shows its character; other fonts' codes (and
// Wingdings codes the font leaves empty) lose their private-use offset.
bool SymbolCharacter(const THtXMLNode& symbol, char32_t& shown) {
  uint32_t code = 0;
  if (!ParseHexCode(symbol.GetAttribute(u"w:char"), code)) return false;
  const UString& font = symbol.GetAttribute(u"w:font");
  if (font == u"Symbol") {
    shown = SymbolFontCodePoint(code, false);
    return shown != 0;
  }
  if (const char32_t wingding =
          DOCXSymbolFontOf(font) == TDOCXSymbolFont::Wingdings ? WingdingsCharToUnicode(code) : 0)
    code = wingding;
  else if (code > 0xF000) code -= 0xF000;
  if (code > 0x10FFFF || IsSurrogate(code)) return false;
  shown = code;
  return true;
}

}  // namespace

TDOCXSymbolFont DOCXSymbolFontOf(UStringView family) {
  if (family.size() >= 2 && family.front() == u'\'' && family.back() == u'\'')
    family = family.substr(1, family.size() - 2);
  if (family == u"Symbol") return TDOCXSymbolFont::Symbol;
  if (family == u"Wingdings") return TDOCXSymbolFont::Wingdings;
  return TDOCXSymbolFont::None;
}

UString SymbolFontTextToUnicode(TDOCXSymbolFont font, UStringView text) {
  if (font == TDOCXSymbolFont::None) return UString(text);
  UString result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if ((c >= 0x20 && c <= 0xFF) || IsSymbolPrivateUse(c))
      result += SymbolFontCodeText(c, font == TDOCXSymbolFont::Wingdings);
    else result += c;
  }
  return result;
}

// ---- TDOCXRNode

UString TDOCXRNode::GetStyleId() const {
  return DOCXGrandchildAttribute(*this, u"w:rPr", u"w:rStyle", u"w:val");
}

void TDOCXRNode::SetStyleId(UStringView value) { SetNode(u"w:rPr/w:rStyle/@w:val", value); }

const THtXMLNode* TDOCXRNode::FindProps() const { return DOCXChildTagged(*this, u"w:rPr"); }

THtXMLNode* TDOCXRNode::Props() {
  if (THtXMLNode* props = NodebyName(u"w:rPr")) return props;
  return Insert(0, u"w:rPr");
}

TDOCXPNode& TDOCXRNode::Para() const {
  for (THtXMLNode* n = Parent(); n; n = n->Parent()) {
    if (auto* paragraph = DOCXCast<TDOCXPNode>(n)) return *paragraph;
  }
  throw EHtOfficeException("w:r element do not have w:p parent");
}

bool TDOCXRNode::HasPicture() const {
  return DOCXChildTagged(*this, u"w:pict") != nullptr ||
         DOCXChildTagged(*this, u"w:drawing") != nullptr;
}

UString TDOCXRNode::RunPlainText() const {
  const THtXMLNode* text = NodebyName(u"w:t");
  if (!text) return {};
  if (text->NodebyName(u"w:br")) return u"\r\n";
  return text->Text();
}

// ---- TDOCXRNode: properties as the writer compares them

namespace {

double HalfPoints(const THtXMLNode& size) {
  int64_t value = 0;
  return TryParseInt(size.GetAttribute(u"w:val"), value) ? static_cast<double>(value) / 2 : 0;
}

// The colour of a w:highlight name or a w:shd fill; 0 for none.
TColor32 BackgroundOf(const THtXMLNode& node) {
  TColor32 color = 0;
  if (node.Tag() == u"w:highlight") {
    const UString css = HighlightColor(node.GetAttribute(u"w:val"));
    if (!css.empty()) TryParseCSSColor(css, color);
  } else {
    TryParseCSSColor(node.GetAttribute(u"w:fill"), color);
  }
  return color;
}

}  // namespace

TCSSStyleSet TDOCXRNode::ResolveStyle() {
  TCSSStyleSet css;
  TDOCXDocument* document = GetDocument();
  if (const THtXMLNode* style = StyleNode()) {
    if (const THtXMLNode* props = style->NodebyName(u"w:rPr"))
      ParseStyle(*props, css, document, false);
  }
  if (const THtXMLNode* props = FindProps()) ParseStyle(*props, css, document, false);
  return css;
}

UString TDOCXRNode::FontName() { return ResolveStyle().GetValue(u"font-family"); }

double TDOCXRNode::FontSize() {
  if (const THtXMLNode* size = NodebyName(u"w:rPr/w:sz")) return HalfPoints(*size);
  if (const THtXMLNode* style = StyleNode()) {
    if (const THtXMLNode* size = style->NodebyName(u"w:rPr/w:sz")) return HalfPoints(*size);
  }
  return Para().FontSize();
}

TColor32 TDOCXRNode::Color() {
  const THtXMLNode* color = NodebyName(u"w:rPr/w:color");
  if (!color) {
    const THtXMLNode* style = StyleNode();
    color = style ? style->NodebyName(u"w:rPr/w:color") : nullptr;
  }
  if (!color) return 0;
  const UString& value = color->GetAttribute(u"w:val");
  return value == u"auto" ? 0xFF000000 : ParseCSSColor(value);
}

TColor32 TDOCXRNode::BackgroundColor() {
  const THtXMLNode* style = StyleNode();
  for (const THtXMLNode* owner : {static_cast<const THtXMLNode*>(this), style}) {
    if (!owner) continue;
    for (const char16_t* path : {u"w:rPr/w:highlight", u"w:rPr/w:shd"}) {
      if (const THtXMLNode* node = owner->NodebyName(path)) return BackgroundOf(*node);
    }
  }
  return 0;
}

uint8_t TDOCXRNode::FontStyle() {
  static constexpr struct {
    const char16_t* Path;
    uint8_t Flag;
  } kFlags[] = {{u"w:rPr/w:b", kFontBold},
                {u"w:rPr/w:i", kFontItalic},
                {u"w:rPr/w:u", kFontUnderline},
                {u"w:rPr/w:strike", kFontStrike}};
  const THtXMLNode* style = StyleNode();
  uint8_t flags = 0;
  for (const auto& f : kFlags) {
    const THtXMLNode* node = NodebyName(f.Path);
    if (!node && style) node = style->NodebyName(f.Path);
    if (!node) continue;
    const UString& value = node->GetAttribute(u"w:val");
    if (value != u"0" && value != u"none" && value != u"false") flags |= f.Flag;
  }
  return flags;
}

// ---- TDOCXRNode: writing

void TDOCXRNode::AddLineBreak() { Add(u"w:br"); }

void TDOCXRNode::SetText(UStringView text) {
  for (size_t i = ChildCount(); i-- > 0;) {
    if (Child(i)->Tag() == u"w:t") RemoveChild(Child(i));
  }
  // A line break alone is one w:t holding the break.
  if (text == u"\r\n") {
    Add(u"w:t")->Add(u"w:br");
    return;
  }
  UStringView rest = text;
  bool hasCR = false;
  // The text up to the next CR; `rest` moves past that CR.
  auto cut = [&rest, &hasCR]() {
    hasCR = rest.find(u'\r') != UStringView::npos;
    const size_t start = std::min(rest.find_first_not_of(u'\r'), rest.size());
    rest.remove_prefix(start);
    const size_t cr = rest.find(u'\r');
    const UStringView piece = rest.substr(0, cr);
    rest = cr == UStringView::npos ? UStringView() : rest.substr(cr + 1);
    return piece;
  };
  for (UStringView piece = cut(); !piece.empty(); piece = cut()) {
    if (piece.front() == u'\n') piece.remove_prefix(1);
    THtXMLNode* t = Add(u"w:t");
    t->SetText(piece);
    if (!piece.empty() && (piece.front() <= u' ' || piece.back() <= u' '))
      t->SetAttribute(u"xml:space", u"preserve");
    if (hasCR) Add(u"w:t")->Add(u"w:br");
  }
  if (hasCR) Add(u"w:t")->Add(u"w:br");
}

void TDOCXRNode::SetFontName(UStringView name) { Props()->SetNode(u"w:rFonts/@w:ascii", name); }

void TDOCXRNode::SetFontSize(double points) {
  Props()->SetNode(u"w:sz/@w:val", IntToStrU(RoundHalfEven(points * 2)));
}

void TDOCXRNode::SetColor(TColor32 color) {
  Props()->SetNode(u"w:color/@w:val", DOCXHexColor(color));
}

void TDOCXRNode::SetBackgroundColor(TColor32 color) {
  THtXMLNode* props = Props();
  if (THtXMLNode* highlight = props->NodebyName(u"w:highlight")) props->RemoveChild(highlight);
  DOCXSetShadingFill(*props, DOCXHexColor(color));
}

void TDOCXRNode::SetFontStyle(uint8_t flags) {
  const uint8_t changed = flags ^ FontStyle();
  THtXMLNode* props = Props();
  static constexpr struct {
    const char16_t* Path;
    uint8_t Flag;
    const char16_t* On;
    const char16_t* Off;
  } kFlags[] = {{u"w:b/@w:val", kFontBold, u"1", u"0"},
                {u"w:i/@w:val", kFontItalic, u"1", u"0"},
                {u"w:u/@w:val", kFontUnderline, u"single", u"none"},
                {u"w:strike/@w:val", kFontStrike, u"1", u"0"}};
  for (const auto& f : kFlags) {
    if (changed & f.Flag) props->SetNode(f.Path, flags & f.Flag ? f.On : f.Off);
  }
}

void TDOCXRNode::SetVerticalAlign(TVAlign align) {
  switch (align) {
    case vaTop: Props()->SetNode(u"w:textAlignment/@w:val", u"top"); break;
    case vaBottom: Props()->SetNode(u"w:textAlignment/@w:val", u"bottom"); break;
    case vaMiddle: Props()->SetNode(u"w:textAlignment/@w:val", u"center"); break;
    case vaSub: Props()->SetNode(u"w:vertAlign/@w:val", u"subscript"); break;
    case vaSuper: Props()->SetNode(u"w:vertAlign/@w:val", u"superscript"); break;
    default: break;
  }
}

void TDOCXRNode::ApplyHTMLSpanStyle(const TBaseElementStyle& source) {
  if (source.FontFamily != FontName()) SetFontName(source.FontFamily);
  const double size = source.FontSizePx * 72 / 96;
  const double current = FontSize();
  if (std::fabs(size - current) > 1e-9 * std::max({1.0, std::fabs(size), std::fabs(current)}))
    SetFontSize(size);
  if (source.Color != 0 && source.Color != Color()) SetColor(source.Color);
  if (source.BackgroundColor != 0 && source.BackgroundColor != BackgroundColor())
    SetBackgroundColor(source.BackgroundColor);
  if (source.FontStyle != FontStyle()) SetFontStyle(source.FontStyle);
  if (source.VerticalAlign != vaBaseLine) SetVerticalAlign(source.VerticalAlign);
}

// ---- TDOCXRNode: rendering

void TDOCXRNode::AsHTML(TFastString& out) {
  if (ChildCount() == 0) return;
  // The run's CSS lives while it is written only: a document has tens of thousands of runs.
  TCSSStyleSet style;
  SymbolFont = TDOCXSymbolFont::None;
  const THtXMLNode* props = FindProps();
  if (props && props->ChildCount() == 0) {
    TDOCXNode::AsHTML(out);
    return;
  }
  TDOCXDocument* document = GetDocument();
  if (props) ParseStyle(*props, style, document, false);
  if (const TCSSProperty* family = style.Find(u"font-family"))
    SymbolFont = DOCXSymbolFontOf(family->Value);
  if (SymbolFont == TDOCXSymbolFont::Symbol) style.SetValue(u"font-family", u"Cambria");

  UString cls;
  const UString styleId = GetStyleId();
  if (!styleId.empty() && document) cls = document->StyleClass(styleId);
  // Only whether the run opened an abbr matters once its children are written.
  const bool commented = document && !document->CurrentComment.empty();
  const bool wrapped = !cls.empty() || !style.Empty();
  // For a walk the run keeps its element, not what shows it.
  const bool shown = !document || !document->ForTextWalk;
  if (shown && !style.Empty() && document) {
    const UString shared = document->StyleIndexer.ClassForStyleSet(style);
    if (!shared.empty()) {
      cls += u' ';
      cls += shared;
    }
  }
  if (commented) {
    out.AppendAscii("<abbr title=\"");
    out.AppendAttrEncoded(document->CurrentComment);
    out.AppendAscii("\"");
  } else if (wrapped) {
    out.AppendAscii("<span");
  }
  if (shown && !cls.empty()) {
    out.AppendAscii(" class=\"");
    out.AppendAttrEncoded(cls);
    out.AppendAscii("\"");
  }
  if (shown) style.WriteStyleAttr(out);
  if (commented || wrapped) out.AppendAscii(">");
  TDOCXNode::AsHTML(out);
  // A run without text (a tab, a break, a field character, a picture) keeps its paragraph from
  // reading as empty with a zero-width space, unless the paragraph shows text anyway.
  if (!DOCXChildTagged(*this, u"w:t")) {
    const TDOCXPNode* paragraph = nullptr;
    for (THtXMLNode* n = Parent(); n && !paragraph; n = n->Parent())
      paragraph = DOCXCast<TDOCXPNode>(n);
    if (!paragraph || !paragraph->ShowsText) out.AppendAscii("&#8203;");
  }
  if (commented) out.AppendAscii("</abbr>");
  else if (wrapped) out.AppendAscii("</span>");
}

namespace {

// The font-family the run properties `px` give, as ParseStyle sets it (the last w:rFonts that
// names a font, quoted), without the rest of their style.
void RunFontFamily(const THtXMLNode& px, TDOCXDocument* document, bool isPara, UString& family) {
  for (size_t i = 0; i < px.ChildCount(); ++i) {
    const THtXMLNode& child = *px.Child(i);
    const UString& tag = child.Tag();
    const size_t colon = tag.find(u':');
    const UStringView name =
        colon == UString::npos ? UStringView(tag) : UStringView(tag).substr(colon + 1);
    if (name == u"rFonts") {
      UString font = child.GetAttribute(u"w:ascii");
      if (font.empty()) font = child.GetAttribute(u"w:asciiTheme");
      if (font.empty()) font = child.GetAttribute(u"w:hAnsiTheme");
      if (!font.empty()) family = CSSQuoted(document ? document->GetThemeFontName(font) : font);
    } else if (name == u"pPr") {
      RunFontFamily(child, document, isPara, family);
    } else if (name == u"rPr" && !isPara) {
      RunFontFamily(child, document, false, family);
    }
  }
}

// Whether a field character stands anywhere in the run.
bool HoldsFieldCharacter(const THtXMLNode& run) {
  for (const THtXMLNode* n = run.NextInDocument(&run); n != nullptr; n = n->NextInDocument(&run))
    if (n->Tag() == u"w:fldChar") return true;
  return false;
}

}  // namespace

void TDOCXRNode::AsWalk(TDOCXWalkWriter& out) {
  if (ChildCount() == 0) return;
  SymbolFont = TDOCXSymbolFont::None;
  const THtXMLNode* props = FindProps();
  if (props && props->ChildCount() == 0) {
    TDOCXNode::AsWalk(out);
    return;
  }
  if (props) {
    UString family;
    RunFontFamily(*props, GetDocument(), false, family);
    if (!family.empty()) SymbolFont = DOCXSymbolFontOf(family);
  }
  // The run's own element is left out: inside its paragraph a walk reads the text, and the text
  // reads the same with or without an element around it. A commented run's element is not a span.
  // Where a link's `a` is pending or may open inside the run, the span's start and end still
  // count: the parse opens the `a` again in front of it, and ends one opened inside it with it.
  TDOCXDocument* document = GetDocument();
  const bool commented = document && !document->CurrentComment.empty();
  // What the run's element holds, an `a` opened again in front of it not among them.
  size_t depth = 0;
  bool element = commented;
  if (commented) {
    out.Open(u"abbr");
    depth = out.Depth() - 1;
  } else if (props && (out.LinkPending() || (document && DOCXLinkFieldOpen(*document)) ||
                       HoldsFieldCharacter(*this))) {
    TCSSStyleSet style;
    ParseStyle(*props, style, document, false);
    const UString styleId = GetStyleId();
    element =
        !style.Empty() || (!styleId.empty() && document && !document->StyleClass(styleId).empty());
    if (element) depth = out.BeginRunElement();
  }
  TDOCXNode::AsWalk(out);
  if (!DOCXChildTagged(*this, u"w:t")) {
    const TDOCXPNode* paragraph = nullptr;
    for (THtXMLNode* n = Parent(); n && !paragraph; n = n->Parent())
      paragraph = DOCXCast<TDOCXPNode>(n);
    if (!paragraph || !paragraph->ShowsText) out.Text(u"\u200B");
  }
  if (element) out.EndRunElement(depth);
}

// ---- TDOCXTNode

void TDOCXTNode::AsHTML(TFastString& out) {
  // The cached page number of a page field gives way to the page-number placeholder.
  if (const TDOCXDocument* document = GetDocument(); document && DOCXFieldHidesResult(*document))
    return;
  const UString& tag = Tag();
  if (tag == u"w:tab") {
    out.AppendAscii("&#9;");
  } else if (tag == u"w:sym") {
    char32_t code = 0;
    if (!SymbolCharacter(*this, code)) return;
    const UString& font = GetAttribute(u"w:font");
    out.AppendAscii("<span style=\"font-family: ");
    out.Append(font == u"Symbol" ? UString(u"Cambria") : HtAttrEncode(CSSQuoted(font)));
    out.AppendAscii("\">&#");
    AppendDecimal(out, code);
    out.AppendAscii(";</span>");
  } else if (tag == u"w:checkBox") {
    const THtXMLNode* checked = NodebyName(u"w:checked");
    const bool on = checked && (checked->GetAttribute(u"w:val") != u"0");
    out.AppendAscii(on ? "&#9745;" : "&#9744;");
  } else {
    const auto* run = DOCXCast<TDOCXRNode>(Parent());
    const UString text = Text();
    out.AppendHTMLEncoded(run ? SymbolFontTextToUnicode(run->SymbolFont, text) : text);
    TDOCXNode::AsHTML(out);
  }
}

void TDOCXTNode::AsWalk(TDOCXWalkWriter& out) {
  if (const TDOCXDocument* document = GetDocument(); document && DOCXFieldHidesResult(*document))
    return;
  const UString& tag = Tag();
  if (tag == u"w:tab") {
    out.Text(u"\t");
  } else if (tag == u"w:sym") {
    char32_t code = 0;
    if (!SymbolCharacter(*this, code)) return;
    // The markup writes the character as a reference: it reads as the parse reads that.
    UString text;
    HtAppendReferenceAsRead(text, code);
    out.Open(u"span");
    out.Text(text);
    out.Close();
  } else if (tag == u"w:checkBox") {
    const THtXMLNode* checked = NodebyName(u"w:checked");
    const bool on = checked && (checked->GetAttribute(u"w:val") != u"0");
    out.Text(on ? u"\u2611" : u"\u2610");
  } else {
    const auto* run = DOCXCast<TDOCXRNode>(Parent());
    const UString& text = Text();
    if (run && run->SymbolFont != TDOCXSymbolFont::None)
      out.EncodedText(SymbolFontTextToUnicode(run->SymbolFont, text));
    else out.EncodedText(text);
    TDOCXNode::AsWalk(out);
  }
}

void TDOCXTNode::AsText(TFastString& out) { out.Append(TextContent()); }

// ---- TDOCXBrNode

void TDOCXBrNode::AsHTML(TFastString& out) {
  if (GetAttribute(u"w:type") == u"page") {
    out.AppendAscii("<div class=\"");
    out.Append(reader_markup::kPageBreakClass);
    out.AppendAscii("\" style=\"page-break-before: always;\"></div>");
  } else out.AppendAscii("<br/>");
  TDOCXNode::AsHTML(out);
}

void TDOCXBrNode::AsWalk(TDOCXWalkWriter& out) {
  if (GetAttribute(u"w:type") == u"page") out.Empty(u"div", reader_markup::kPageBreakClass);
  else out.Empty(u"br");
  TDOCXNode::AsWalk(out);
}

// ---- TDOCXAlternateContentNode

TDOCXNode* TDOCXAlternateContentNode::Chosen() const {
  // One branch only, or a text box written twice (as a shape and as its VML fallback) would
  // reach the text twice: a choice needing only the shapes and groups drawn here, else the
  // fallback, else any choice, else the first element the node holds.
  TDOCXNode* fallback = nullptr;
  TDOCXNode* anyChoice = nullptr;
  TDOCXNode* other = nullptr;
  for (size_t i = 0; i < ChildCount(); ++i) {
    auto* child = DOCXCast<TDOCXNode>(Child(i));
    if (!child) continue;
    if (child->LocalName() == u"Choice") {
      const UString& needs = child->GetAttribute(u"Requires");
      if (needs == u"wps" || needs == u"wpg") return child;
      if (!anyChoice) anyChoice = child;
    } else if (child->LocalName() == u"Fallback") {
      if (!fallback) fallback = child;
    } else if (!other) {
      other = child;
    }
  }
  return fallback ? fallback : anyChoice ? anyChoice : other;
}

void TDOCXAlternateContentNode::AsHTML(TFastString& out) {
  if (TDOCXNode* chosen = Chosen()) chosen->AsHTML(out);
}

void TDOCXAlternateContentNode::AsWalk(TDOCXWalkWriter& out) {
  if (TDOCXNode* chosen = Chosen()) chosen->AsWalk(out);
}

void TDOCXAlternateContentNode::AsText(TFastString& out) {
  if (TDOCXNode* chosen = Chosen()) chosen->AsText(out);
}
