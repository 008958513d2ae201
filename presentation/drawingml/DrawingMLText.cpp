// The text of DrawingML shapes and tables: text boxes, paragraphs with bullets, runs with the
// text-style cascade, and tables with their table styles.
// - Property readers: body, paragraph and run properties to CSS;
// - Text box, runs and paragraphs: the box with its insets, each run, each paragraph with its
//   bullet; a presentation shape's paragraph and run defaults, found once per shape;
// - Tables: borders, the table style's parts by cell (applied once per pair of parts and
//   table), the cells and their paragraphs.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/ooxml/OODocument.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "presentation/drawingml/DrawingMLShape.h"
#include "presentation/drawingml/DrawingMLValues.h"
#include "presentation/pptx/PPTXDocument.h"

namespace {

// Scans only the direct children, in order. It returns the first one whose tag matches exactly, or
// nullptr when none does.
const THtXMLNode* ChildTagged(const THtXMLNode& parent, UStringView tag) {
  for (size_t i = 0; i < parent.ChildCount(); ++i)
    if (parent.Child(i)->Tag() == tag) return parent.Child(i);
  return nullptr;
}

// NaN and infinite values are printed as 0, so a bad length in the source never reaches the CSS as
// text that cannot be parsed.
UString Px(double value) { return FormatFloatU(std::isfinite(value) ? value : 0, 2); }

// Non-finite input gives 0. The rounded value is clamped to the int32_t range before the cast, so
// a huge length saturates instead of overflowing; for example 2.5 rounds to 2 and 3.5 to 4.
int32_t RoundPx(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX));
}

// An EMU length as whole pixels.
UString EMUPx(int64_t emu) { return IntToStrU(RoundHalfEven(static_cast<double>(emu) / 9525)); }

// A font family as a quoted CSS string.
UString QuotedFamily(UStringView family) {
  // Each quote or backslash gets a backslash before it, and characters below a space are dropped.
  // For example, O'Neil becomes 'O\'Neil'.
  UString out = u"'";
  for (char16_t c : family) {
    if (c == u'\'' || c == u'\\') out += u'\\';
    if (c >= u' ') out += c;
  }
  return out + u"'";
}

// Only web and mail addresses are kept as link targets.
bool IsSafeLink(UStringView target) {
  const UString lower = AsciiLowerCase(Trim(target));
  return lower.starts_with(u"http://") || lower.starts_with(u"https://") ||
         lower.starts_with(u"mailto:");
}

// A scale given as 1000ths of a percent, or as a percentage ("62.5%").
double Percentage(UStringView text) {
  // A bare integer is read as 1000ths of a percent, so "62500" gives 0.625, and "62.5%" also gives
  // 0.625. Any other text, including an empty string or "62.5" without the sign, gives 1, which
  // leaves a value unscaled.
  int64_t value = 0;
  if (TryParseInt(text, value)) return static_cast<double>(value) / 100000.0;
  double d = 0;
  if (text.ends_with(u'%') && TryParseDouble(text.substr(0, text.size() - 1), d)) return d / 100.0;
  return 1;
}

}  // namespace

// ---- Property readers

void TMSOShape::BodyProperties(TCSSStyleSet& style, const THtXMLNode& bodyPr) {
  // "b" and "t" map to the flex ends, and any other non-empty anchor centres the text. With no
  // anchor, justify-content stays unset, so a shape further up the inheritance chain can still
  // supply it through AddMissing.
  const UString& anchor = bodyPr.GetAttribute(u"anchor");
  if (anchor == u"b") style.SetValue(u"justify-content", u"flex-end");
  else if (anchor == u"t") style.SetValue(u"justify-content", u"flex-start");
  else if (!anchor.empty()) style.SetValue(u"justify-content", u"center");
  // Each row pairs a bodyPr attribute with its CSS property. An inset is written only when its
  // attribute is present, converted from EMU, so lIns="91440" gives padding-left:10px.
  static const char16_t* const kInsets[4][2] = {{u"lIns", u"padding-left"},
                                                {u"rIns", u"padding-right"},
                                                {u"tIns", u"padding-top"},
                                                {u"bIns", u"padding-bottom"}};
  for (const auto& inset : kInsets)
    if (bodyPr.HasAttribute(inset[0]))
      style.SetValue(inset[1], EMUPx(IntAttr(bodyPr, inset[0])) + u"px");
  if (bodyPr.GetAttribute(u"wrap") == u"none") style.SetValue(u"white-space", u"pre");
}

void TMSOShape::ParagraphProperties(TCSSStyleSet& style, const THtXMLNode& pPr) const {
  // An alignment not listed here, or no algn at all, keeps whatever text-align the style already
  // had from earlier layers.
  const UString& algn = pPr.GetAttribute(u"algn");
  if (algn == u"ctr") style.SetValue(u"text-align", u"center");
  else if (algn == u"r") style.SetValue(u"text-align", u"right");
  else if (algn == u"l") style.SetValue(u"text-align", u"left");
  else if (algn == u"just" || algn == u"distr") style.SetValue(u"text-align", u"justify");
  // A false latinLnBrk clears a break-all set by an earlier layer by writing an empty value. It
  // does this only when the property is already there.
  if (pPr.HasAttribute(u"latinLnBrk")) {
    if (pPr.GetAttrB(u"latinLnBrk")) style.SetValue(u"word-break", u"break-all");
    else if (style.Has(u"word-break")) style.SetValue(u"word-break", u"");
  }
  // Any pPr without wrap="none" resets an inherited white-space to normal. The last layer applied
  // therefore decides wrapping.
  if (pPr.GetAttribute(u"wrap") == u"none") style.SetValue(u"white-space", u"pre");
  else if (style.Has(u"white-space")) style.SetValue(u"white-space", u"normal");
  // Each tab stop's pos is converted from EMU to whole pixels, and the stops are joined with
  // trailing spaces. For example, positions 91440 and 182880 give "10px 20px ".
  if (const THtXMLNode* tabs = ChildTagged(pPr, u"a:tabLst")) {
    UString stops;
    for (size_t i = 0; i < tabs->ChildCount(); ++i)
      stops += EMUPx(IntAttr(*tabs->Child(i), u"pos")) + u"px ";
    style.SetValue(u"tab-stops", stops);
  }
  // Percent line spacing becomes a unitless line-height relative to a 1.2 base. For example, val
  // 150000 gives 150000 × 1.2 / 100000 = 1.8.
  if (const THtXMLNode* pct = pPr.NodebyName(u"a:lnSpc/a:spcPct"))
    style.SetValue(u"line-height", Px(static_cast<double>(IntAttr(*pct, u"val")) * 1.2 / 100000));
  // Space before is given either in hundredths of a point (600 gives 6pt) or in 1000ths of a
  // percent of the font size (50000 gives 0.5em). When both are present, the point form wins.
  if (const THtXMLNode* before = ChildTagged(pPr, u"a:spcBef")) {
    if (const THtXMLNode* pts = ChildTagged(*before, u"a:spcPts"))
      style.SetValue(u"padding-top", Px(static_cast<double>(IntAttr(*pts, u"val")) / 100) + u"pt");
    else if (const THtXMLNode* pct = ChildTagged(*before, u"a:spcPct"))
      style.SetValue(u"padding-top",
                     Px(static_cast<double>(IntAttr(*pct, u"val")) / 100000) + u"em");
  }
  // This runs after the spacing above, so the shape's autofit reduction replaces any line-height
  // set earlier. For example, lnSpcReduction "20000" gives (1 − 0.2) × 1.2 = 0.96.
  const THtXMLNode* autofit = Autofit();
  if (autofit && autofit->HasAttribute(u"lnSpcReduction"))
    style.SetValue(u"line-height",
                   Px((1 - Percentage(autofit->GetAttribute(u"lnSpcReduction"))) * 1.2));
}

void TMSOShape::RunProperties(TCSSStyleSet& style, const THtXMLNode& rPr) {
  // sz is in hundredths of a point, and the autofit fontScale shrinks it. For example, sz 1800
  // with fontScale "62500" gives 18 × 0.625 = 11.25pt.
  if (rPr.HasAttribute(u"sz")) {
    double size = static_cast<double>(IntAttr(rPr, u"sz")) / 100;
    const THtXMLNode* autofit = Autofit();
    if (autofit && autofit->HasAttribute(u"fontScale"))
      size *= Percentage(autofit->GetAttribute(u"fontScale"));
    style.SetValue(u"font-size", Px(size) + u"pt");
  }
  if (rPr.GetAttrB(u"b")) style.SetValue(u"font-weight", u"bold");
  if (rPr.GetAttrB(u"i")) style.SetValue(u"font-style", u"italic");
  const UString& u = rPr.GetAttribute(u"u");
  // Underline comes either from a value GetAttrB reads as true or from one of the listed kinds.
  // Other kinds, such as "none", leave the decoration as it was.
  if (rPr.GetAttrB(u"u") || u == u"sng" || u == u"dbl" || u == u"words" || u == u"dash" ||
      u == u"dotted")
    style.SetValue(u"text-decoration", u"underline");
  // Strike-through writes the same property as underline, so a run with both shows only the
  // line-through.
  if (rPr.GetAttribute(u"strike") == u"sngStrike")
    style.SetValue(u"text-decoration", u"line-through");
  // A non-zero baseline sets the pseudo-property "tag", which RunHTML turns into a sup or sub
  // element and then removes. An existing font size is scaled to 70% of its GetLength value and
  // written in px.
  const int64_t baseline = IntAttr(rPr, u"baseline");
  if (baseline != 0) {
    style.SetValue(u"tag", baseline > 0 ? u"sup" : u"sub");
    if (style.Has(u"font-size"))
      style.SetValue(u"font-size", Px(style.GetLength(u"font-size") * 0.7) + u"px");
  }
  // A solid fill wins over a gradient. A gradient contributes only the colour of the stop that
  // NodebyName finds under a:gsLst.
  if (const THtXMLNode* fill = ChildTagged(rPr, u"a:solidFill")) {
    style.SetValue(u"color", GetColor(*fill, UString(), false));
  } else if (const THtXMLNode* grad = ChildTagged(rPr, u"a:gradFill")) {
    if (const THtXMLNode* stop = grad->NodebyName(u"a:gsLst/a:gs"))
      style.SetValue(u"color", GetColor(*stop, UString(), false));
  }
  if (const THtXMLNode* shadow = rPr.NodebyName(u"a:effectLst/a:outerShdw"))
    style.SetValue(u"text-shadow", ShadowCSS(*shadow));
  // The typeface goes through the document's theme-font lookup before it is quoted for CSS.
  if (const THtXMLNode* latin = ChildTagged(rPr, u"a:latin"))
    style.SetValue(u"font-family",
                   QuotedFamily(GetDocument().GetThemeFontName(latin->GetAttribute(u"typeface"))));
}

// ---- Text box, runs and paragraphs

UString TMSOShape::TextBoxHTML(const TShapeRect& rect, const UString& transform, bool withText,
                               const TOORelations* relations) {
  const UString p = GetPrefix();
  TCSSStyleSet box;
  // This walks the shape and its inherited shapes, at most 8 in all, which also stops a chain that
  // loops back on itself. AddMissing only fills properties that are still absent, so the nearest
  // shape's bodyPr value wins.
  int steps = 0;
  for (TMSOShape* shape = this; shape && steps < 8; shape = shape->Inherited, ++steps) {
    if (const THtXMLNode* bodyPr = shape->OwnNode(TPrefixedPath({p, u"txBody/a:bodyPr"}))) {
      TCSSStyleSet own;
      BodyProperties(own, *bodyPr);
      box.AddMissing(own);
    }
  }
  // Whatever no shape in the chain set is filled with 5px insets and top anchoring.
  TCSSStyleSet defaults;
  for (const char16_t* side :
       {u"padding-left", u"padding-right", u"padding-top", u"padding-bottom"})
    defaults.SetValue(side, u"5px");
  defaults.SetValue(u"justify-content", u"flex-start");
  box.AddMissing(defaults);
  // The left and right insets narrow the box. For example, a rect from 0 to 200 with 10px insets
  // gives left 10 and width 180, while top and height follow the rect unchanged.
  const double left = rect.Left + box.GetLength(u"padding-left");
  const double right = rect.Right - box.GetLength(u"padding-right");
  UString style = u"position:absolute;display:flex;flex-direction:column;left:" +
                  IntToStrU(RoundPx(left)) + u"px;top:" + IntToStrU(RoundPx(rect.Top)) +
                  u"px;width:" + IntToStrU(RoundPx(right - left)) + u"px;height:" +
                  IntToStrU(RoundPx(rect.Bottom - rect.Top)) + u"px;";
  if (!transform.empty()) style += u"transform:" + transform + u";";
  // The merged box properties are HTML-encoded and appended after the position string built above.
  HtAttrEncodeTo(style, box.AsString());
  UString out = u"<div";
  AppendStyleAttr(out, style);
  out += u">";
  // Paragraphs are written only when withText is set. ForEachNumberedParagraph supplies the number
  // that an auto-numbered bullet prints.
  if (const THtXMLNode* body = OwnNode(TPrefixedPath({p, u"txBody"})); body && withText)
    ForEachNumberedParagraph(*body, [&](const THtXMLNode& paragraph, int32_t number) {
      out += ParagraphHTML(paragraph, relations, number, nullptr);
    });
  out += u"</div>";
  return out;
}

// The result carries the run's final font-size next to its markup, so ParagraphHTML can size the
// bullet from the first run.
TRunHTML TMSOShape::RunHTML(const THtXMLNode& run, const TOORelations* relations,
                            const TCSSStyleSet* runStyle, const TCSSStyleSet& defaults) {
  TCSSStyleSet style;
  // A caller-supplied runStyle, such as a table's text style, is the base. The body's list
  // defaults and the shape defaults are layered on top, then the run's own rPr.
  if (runStyle) style = *runStyle;
  const THtXMLNode* paragraph = run.Parent();
  const THtXMLNode* body = paragraph ? paragraph->Parent() : nullptr;
  if (const THtXMLNode* listDefaults = body ? ListRunDefaults(*body) : nullptr)
    RunProperties(style, *listDefaults);
  style.Merge(defaults);
  UString element = u"span", href, text;
  bool symbol = false;
  for (size_t i = 0; i < run.ChildCount(); ++i) {
    const THtXMLNode& child = *run.Child(i);
    if (child.Tag() == u"a:rPr") {
      RunProperties(style, child);
      // A hyperlink makes the element an anchor. It gets an href only when relations are given and
      // the resolved target passes IsSafeLink, so otherwise the <a> has no href.
      if (const THtXMLNode* link = ChildTagged(child, u"a:hlinkClick")) {
        element = u"a";
        if (relations) {
          const UString target = relations->Target(link->GetAttribute(u"r:id"));
          if (IsSafeLink(target)) href = u" href=\"" + HtAttrEncode(target) + u"\"";
        }
      }
      if (const THtXMLNode* sym = ChildTagged(child, u"a:sym");
          sym && sym->GetAttribute(u"typeface") == u"Symbol")
        symbol = true;
    } else if (child.Tag() == u"a:t") {
      // A run may hold several a:t children, and their text is joined in order.
      text += child.TextContent();
    }
  }
  // The end-of-paragraph mark carries no text of its own. It is given one space, so it still
  // produces a styled span with the paragraph's closing size.
  if (run.Tag() == u"a:endParaRPr") text = u" ";
  // A link keeps its <a> element even when the baseline asked for sup or sub.
  if (element != u"a") {
    const UString tag = style.GetValue(u"tag");
    if (!tag.empty()) element = tag;
  }
  // "tag" is not a CSS property, so it is dropped before the style is written out.
  style.Remove(u"tag");
  UString body2;
  // Codes 0x20–0xFF and the symbol private-use range go through the Symbol font map, and other
  // characters pass unchanged. Each result becomes a numeric character reference, and a zero
  // result is dropped.
  if (symbol && run.Tag() != u"a:endParaRPr") {
    // Symbol's characters, none for a code its map leaves empty.
    for (char16_t c : text) {
      const char32_t shown =
          (c >= 0x20 && c <= 0xFF) || IsSymbolPrivateUse(c) ? SymbolFontCodePoint(c, false) : c;
      if (shown != 0) body2 += u"&#" + IntToStrU(shown) + u";";
    }
  } else {
    body2 = HtHTMLEncode(text);
  }
  TRunHTML result;
  result.FontSize = style.GetValue(u"font-size");
  result.HTML = u"<" + element + href;
  AppendStyleAttr(result.HTML, HtAttrEncode(style.AsString()));
  result.HTML += u">" + body2 + u"</" + element + u">";
  return result;
}

UString TPPTXShape::ParagraphHTML(const THtXMLNode& paragraph, const TOORelations* relations,
                                  int32_t number, const TCSSStyleSet* runStyle) {
  TPPTXDocument& document = Slide.Document;
  // The shape's paragraph and run defaults are computed once and reused for every paragraph of the
  // shape.
  const TTextDefaults& shapeDefaults = TextDefaults();
  TCSSStyleSet style = shapeDefaults.Paragraph;
  const THtXMLNode* pPr = ChildTagged(paragraph, u"a:pPr");
  if (pPr) ParagraphProperties(style, *pPr);

  // buChar wins over buAutoNum. An auto number prints as the number followed by a period, so
  // number 3 gives "3.".
  UString bullet;
  if (pPr) {
    if (const THtXMLNode* buChar = ChildTagged(*pPr, u"a:buChar"))
      bullet = buChar->GetAttribute(u"char");
    else if (ChildTagged(*pPr, u"a:buAutoNum")) bullet = IntToStrU(number) + u".";
  }
  TCSSStyleSet defaults = shapeDefaults.Run;
  // The paragraph div takes its font size from the run defaults. That size also serves as the
  // bullet's size when no run has one.
  style.SetValue(u"font-size", defaults.GetValue(u"font-size"));

  UString runs, firstSize;
  for (size_t i = 0; i < paragraph.ChildCount(); ++i) {
    const THtXMLNode& child = *paragraph.Child(i);
    TRunHTML run;
    if (child.Tag() == u"a:r" || child.Tag() == u"a:fld") {
      run = RunHTML(child, relations, runStyle, defaults);
    } else if (child.Tag() == u"a:br") {
      runs += u"<br> ";
      continue;
    } else if (child.Tag() == u"a:endParaRPr") {
      // The end mark's defaults are rebuilt from runStyle plus its own rPr. Because defaults is
      // overwritten, any child after it in this loop would use the changed set.
      if (runStyle) defaults = *runStyle;
      RunProperties(defaults, child);
      run = RunHTML(child, relations, runStyle, defaults);
    } else {
      continue;
    }
    // The first non-empty run font size is kept for the bullet.
    if (firstSize.empty()) firstSize = run.FontSize;
    runs += run.HTML;
  }
  runs += u" ";

  UString out = u"<div";
  AppendStyleAttr(out, HtAttrEncode(style.AsString()));
  out += u">";
  if (!bullet.empty()) {
    TCSSStyleSet span = shapeDefaults.Run;
    span.SetValue(u"font-size", firstSize.empty() ? style.GetValue(u"font-size") : firstSize);
    // pPr is non-null here, because a bullet is only ever found through it.
    if (const THtXMLNode* font = ChildTagged(*pPr, u"a:buFont")) {
      const UString& typeface = font->GetAttribute(u"typeface");
      if (!typeface.empty()) span.SetValue(u"font-family", document.GetThemeFontName(typeface));
      // Charset "2" marks a symbol font. Its bullet characters are mapped through the Wingdings
      // table when the family is exactly "Wingdings" and through the Symbol table otherwise, and
      // the span is then set to Arial to show the mapped characters.
      if (font->GetAttribute(u"charset") == u"2") {
        const bool wingdings = span.GetValue(u"font-family") == u"Wingdings";
        UString mapped;
        for (char16_t c : bullet) {
          // The font's character, or none where the font has none.
          const char32_t shown = (c >= 0x20 && c <= 0xFF) || IsSymbolPrivateUse(c)
                                     ? SymbolFontCodePoint(c, wingdings)
                                     : c;
          if (shown != 0) mapped += u"&#" + IntToStrU(shown) + u";";
        }
        bullet = mapped;
        span.SetValue(u"font-family", u"Arial");
      } else {
        bullet = HtHTMLEncode(WithoutSymbolPrivateUse(bullet));
      }
      // The family is quoted only at the end, after the charset branch may have replaced it.
      if (span.Has(u"font-family"))
        span.SetValue(u"font-family", QuotedFamily(span.GetValue(u"font-family")));
    } else {
      bullet = HtHTMLEncode(WithoutSymbolPrivateUse(bullet));
    }
    out += u"<span";
    AppendStyleAttr(out, HtAttrEncode(span.AsString()));
    out += u">" + bullet + u" </span>";
  }
  out += runs + u"</div>";
  return out;
}

const TPPTXShape::TTextDefaults& TPPTXShape::TextDefaults() {
  // The defaults are built lazily on first use and cached in FTextDefaults for the shape's
  // lifetime. Paragraph defaults are built before run defaults.
  if (!FTextDefaults) {
    FTextDefaults = std::make_unique<TTextDefaults>();
    ParagraphDefaults(FTextDefaults->Paragraph);
    RunDefaults(FTextDefaults->Run);
  }
  return *FTextDefaults;
}

void TPPTXShape::ParagraphDefaults(TCSSStyleSet& style) {
  TPPTXDocument& document = Slide.Document;
  // The layers go from broad to narrow: the presentation's default level-1 style, then the root
  // master's title or body style, then the inherited shape's list style. Each later layer
  // overwrites what it sets.
  if (const THtXMLNode* defaults =
          document.MainPart ? document.PartNode(*document.MainPart, u"p:defaultTextStyle/a:lvl1pPr")
                            : nullptr)
    ParagraphProperties(style, *defaults);
  if (TPPTXSlide* root = Slide.RootMaster(); root && root->Part) {
    const THtXMLNode* master = nullptr;
    // ctrTitle, title and subTitle take the title style, and body takes the body style. Any other
    // placeholder type gets no master paragraph style.
    if (PhType == u"ctrTitle" || PhType == u"title" || PhType == u"subTitle")
      master = document.PartNode(*root->Part, u"p:txStyles/p:titleStyle/a:lvl1pPr");
    else if (PhType == u"body")
      master = document.PartNode(*root->Part, u"p:txStyles/p:bodyStyle/a:lvl1pPr");
    if (master) ParagraphProperties(style, *master);
  }
  if (Inherited && Inherited->Node)
    if (const THtXMLNode* list =
            SharedNode(*Inherited->Node,
                       TPrefixedPath({Inherited->GetPrefix(), u"txBody/a:lstStyle/a:lvl1pPr"})))
      ParagraphProperties(style, *list);
}

void TPPTXShape::RunDefaults(TCSSStyleSet& style) {
  TPPTXDocument& document = Slide.Document;
  // The layers go in order: presentation default, then the slide's text styles, then the master
  // style chosen by placeholder type, then the list style, then the theme font colour. Each later
  // layer overrides the earlier ones.
  if (const THtXMLNode* defaults =
          document.MainPart
              ? document.PartNode(*document.MainPart, u"p:defaultTextStyle/a:lvl1pPr/a:defRPr")
              : nullptr)
    RunProperties(style, *defaults);
  Slide.ApplyTextStyles(style, PhType, *this);
  TPPTXShape* inherited = InheritedShape();
  TPPTXShape* inherited2 = inherited ? inherited->InheritedShape() : nullptr;
  if (TPPTXSlide* root = Slide.RootMaster(); root && root->Part) {
    // An empty placeholder type is taken from the inherited shape, then from that shape's own
    // parent. Unlike ParagraphDefaults, subTitle here falls to the body style, and a shape with no
    // type at all falls to the other style.
    UString type = PhType;
    if (type.empty() && inherited) type = inherited->PhType;
    if (type.empty() && inherited2) type = inherited2->PhType;
    UStringView path = type == u"ctrTitle" || type == u"title"
                           ? u"p:txStyles/p:titleStyle/a:lvl1pPr/a:defRPr"
                       : !type.empty() ? u"p:txStyles/p:bodyStyle/a:lvl1pPr/a:defRPr"
                                       : u"p:txStyles/p:otherStyle/a:lvl1pPr/a:defRPr";
    if (const THtXMLNode* master = document.PartNode(*root->Part, path))
      RunProperties(style, *master);
  }
  constexpr UStringView kListDefaults = u"p:txBody/a:lstStyle/a:lvl1pPr/a:defRPr";
  const THtXMLNode* list =
      inherited && inherited->Node ? SharedNode(*inherited->Node, kListDefaults) : nullptr;
  // Only the nearer shape's list style is used. The grandparent's list style is consulted only
  // when the parent has none.
  if (!list && inherited2 && inherited2->Node) list = SharedNode(*inherited2->Node, kListDefaults);
  if (list) RunProperties(style, *list);
  if (const THtXMLNode* fontRef = OwnNode(TPrefixedPath({GetPrefix(), u"style/a:fontRef"}))) {
    // The fontRef colour applies only when ResolveColor returns a non-empty value.
    const UString color = Slide.ResolveColor(*fontRef, UString(), false, false);
    if (!color.empty()) style.SetValue(u"color", color);
  }
}

// ---- Tables

UString TMSOShape::BorderValue(const THtXMLNode& line) {
  // Builds a border shorthand of style, colour and width, with w converted from EMU to pixels. For
  // example, w 12700 gives about 1.33px; with no solid fill, the colour part is empty.
  UString value = u"solid ";
  if (const THtXMLNode* fill = ChildTagged(line, u"a:solidFill"))
    value += GetColor(*fill, UString(), false);
  return value + u" " + Px(static_cast<double>(IntAttr(line, u"w")) / 9525) + u"px";
}

void TMSOShape::ApplyTableStylePart(const THtXMLNode& part, TCSSStyleSet& cellStyle,
                                    TCSSStyleSet& textStyle) {
  // A table style serves every table that names it: its look-ups are remembered.
  if (const THtXMLNode* text = SharedNode(part, u"a:tcTxStyle")) {
    if (text->GetAttrB(u"b")) textStyle.SetValue(u"font-weight", u"bold");
    // The text colour is taken only when the text style holds a scheme colour.
    if (SharedNode(*text, u"a:schemeClr"))
      textStyle.SetValue(u"color", GetColor(*text, UString(), false));
  }
  if (const THtXMLNode* borders = SharedNode(part, u"a:tcStyle/a:tcBdr")) {
    // Clearing all four sides first means a part that defines borders replaces the whole table's
    // borders completely, including sides it leaves undefined.
    for (const char16_t* side : {u"border-left", u"border-right", u"border-top", u"border-bottom"})
      cellStyle.SetValue(side, u"");
    static const char16_t* const kSides[4][2] = {{u"a:left", u"border-left"},
                                                 {u"a:top", u"border-top"},
                                                 {u"a:right", u"border-right"},
                                                 {u"a:bottom", u"border-bottom"}};
    for (const auto& side : kSides) {
      const THtXMLNode* edge = SharedNode(*borders, side[0]);
      if (const THtXMLNode* ln = edge ? SharedNode(*edge, u"a:ln") : nullptr)
        cellStyle.SetValue(side[1], BorderValue(*ln));
    }
  }
  if (const THtXMLNode* fill = SharedNode(part, u"a:tcStyle/a:fill/a:solidFill"))
    cellStyle.SetValue(u"background", GetColor(*fill, UString(), false));
}

const THtXMLNode* TMSOShape::TableStylePart(const THtXMLNode& tableStyle, UStringView name) {
  return SharedNode(tableStyle, name);
}

// Only one part is returned, never a combination. Rows count from 0, so with firstRow set, row 1
// is the first band1H row and row 2 uses band2H; a requested part the style lacks falls through to
// the next choice.
const THtXMLNode* TMSOShape::CellStylePart(const THtXMLNode& tableStyle, int64_t row,
                                           int64_t column, bool lastRow, bool lastColumn,
                                           const TTableOptions& options) {
  // The first row or the last, then the row bands, then the first column or the last, then the
  // column bands: the first of these that the table asks for and the style holds.
  const THtXMLNode* part = nullptr;
  if (row == 0 && options.FirstRow) part = TableStylePart(tableStyle, u"a:firstRow");
  else if (lastRow && options.LastRow) part = TableStylePart(tableStyle, u"a:lastRow");
  if (!part && options.BandRow)
    part = TableStylePart(tableStyle, row % 2 == 1 ? u"a:band1H" : u"a:band2H");
  if (!part) {
    if (column == 0 && options.FirstColumn) part = TableStylePart(tableStyle, u"a:firstCol");
    else if (lastColumn && options.LastColumn) part = TableStylePart(tableStyle, u"a:lastCol");
  }
  if (!part && options.BandColumn)
    part = TableStylePart(tableStyle, column % 2 == 1 ? u"a:band1V" : u"a:band2V");
  return part;
}

UString TMSOShape::TableHTML(const THtXMLNode& table, const TOORelations* relations, int32_t left,
                             int32_t top, int32_t width, int32_t height) {
  UString out = u"<table";
  AppendStyleAttr(
      out, u"position: absolute; table-layout: fixed; border-collapse: collapse; left: " +
               IntToStrU(left) + u"; top: " + IntToStrU(top) + u"; width: " + IntToStrU(width) +
               u"; height:" + IntToStrU(height) + u";");
  out += u">";
  // Each grid column's width is converted from EMU to whole pixels.
  if (const THtXMLNode* grid = ChildTagged(table, u"a:tblGrid"))
    for (size_t i = 0; i < grid->ChildCount(); ++i)
      out += u"<col width=\"" + EMUPx(IntAttr(*grid->Child(i), u"w")) + u"\"/>";
  const THtXMLNode* tableStyle = nullptr;
  const THtXMLNode* tblPr = ChildTagged(table, u"a:tblPr");
  TOODocument& document = GetDocument();
  // With no style id, or an id the document does not know, tableStyle stays null and no style
  // parts apply.
  if (const THtXMLNode* id = tblPr ? ChildTagged(*tblPr, u"a:tableStyleId") : nullptr)
    tableStyle = document.TableStyle(Trim(id->TextContent()));
  // A table without tblPr has every option off.
  auto flag = [tblPr](UStringView name) { return tblPr && tblPr->GetAttrB(name); };
  const TTableOptions options{flag(u"firstRow"), flag(u"lastRow"), flag(u"bandRow"),
                              flag(u"firstCol"), flag(u"lastCol"), flag(u"bandCol")};
  // The cell and text styles of each pair of style parts, applied once per table.
  struct TStyleCache {
    TMSOShape& Shape;
    std::map<std::pair<const THtXMLNode*, const THtXMLNode*>, TTableStyleStyles> Pairs;
    const TTableStyleStyles& Of(const THtXMLNode* whole, const THtXMLNode* part) {
      auto [at, added] = Pairs.try_emplace({whole, part});
      if (added) {
        if (whole) Shape.ApplyTableStylePart(*whole, at->second.Cell, at->second.Text);
        if (part) Shape.ApplyTableStylePart(*part, at->second.Cell, at->second.Text);
      }
      return at->second;
    }
  } styleCache{*this, {}};
  // r counts only a:tr children, starting at 0, so other children of the table node do not shift
  // the row bands.
  int64_t r = -1;
  for (size_t i = 0; i < table.ChildCount(); ++i) {
    const THtXMLNode& row = *table.Child(i);
    if (row.Tag() != u"a:tr") continue;
    ++r;
    // True only when this row is the table node's final child.
    const bool isLastRow = i + 1 == table.ChildCount();
    out += u"<tr height=\"" + EMUPx(IntAttr(row, u"h")) + u"\">";
    int64_t c = -1;
    for (size_t j = 0; j < row.ChildCount(); ++j) {
      const THtXMLNode& cell = *row.Child(j);
      // Merge-continuation cells are covered by the spans of the cell that starts the merge, so
      // they are skipped and not counted in c.
      if (cell.Tag() != u"a:tc" || cell.GetAttrB(u"vMerge") || cell.GetAttrB(u"hMerge")) continue;
      ++c;
      const bool isLastCol = j + 1 == row.ChildCount();
      out += u"<td ";
      // Spans are held to what an HTML table honours.
      if (cell.HasAttribute(u"rowSpan"))
        out += u"rowspan=\"" +
               IntToStrU(std::clamp<int64_t>(IntAttr(cell, u"rowSpan", 1), 0, 65534)) + u"\" ";
      if (cell.HasAttribute(u"gridSpan"))
        out += u"colspan=\"" +
               IntToStrU(std::clamp<int64_t>(IntAttr(cell, u"gridSpan", 1), 1, 1000)) + u"\" ";
      // The cached styles are copied, so the cell's own fill and borders below never alter the
      // cache shared by other cells.
      TCSSStyleSet cellStyle, textStyle;
      if (tableStyle) {
        const TTableStyleStyles& styles =
            styleCache.Of(TableStylePart(*tableStyle, u"a:wholeTbl"),
                          CellStylePart(*tableStyle, r, c, isLastRow, isLastCol, options));
        cellStyle = styles.Cell;
        textStyle = styles.Text;
      }
      // The cell's own fill and edges come after the table style and override it side by side;
      // lnL, for example, replaces only border-left.
      if (const THtXMLNode* tcPr = ChildTagged(cell, u"a:tcPr")) {
        if (const THtXMLNode* fill = ChildTagged(*tcPr, u"a:solidFill"))
          cellStyle.SetValue(u"background-color", GetColor(*fill, UString(), false));
        static const char16_t* const kLines[4][2] = {{u"a:lnL", u"border-left"},
                                                     {u"a:lnR", u"border-right"},
                                                     {u"a:lnT", u"border-top"},
                                                     {u"a:lnB", u"border-bottom"}};
        for (const auto& line : kLines)
          if (const THtXMLNode* ln = ChildTagged(*tcPr, line[0]))
            cellStyle.SetValue(line[1], BorderValue(*ln));
      }
      // The style attribute is written only when the cell has some style.
      if (!cellStyle.AsString().empty()) AppendStyleAttr(out, HtAttrEncode(cellStyle.AsString()));
      out += u">";
      // Every paragraph of the cell: later paragraphs hold text as much as the first.
      if (const THtXMLNode* body = ChildTagged(cell, u"a:txBody"))
        for (size_t k = 0; k < body->ChildCount(); ++k)
          if (body->Child(k)->Tag() == u"a:p")
            out += ParagraphHTML(*body->Child(k), relations, 0, &textStyle);
      out += u"</td>";
    }
  }
  out += u"</table>";
  return out;
}
