/*
 * Computes an element's base style from three sources: a built-in per-tag user-agent sheet, the
 * element's own style attribute, and its parent's computed style. Compute first copies the
 * inherited properties from the parent. A TStyleApplier then applies the user-agent declarations,
 * and after them the declared ones, so the declared ones win. Font size and colour are applied
 * before everything else, because em lengths and currentcolor in the other properties read them.
 * Keyword tables map CSS words to enum values, and Tokens and BoxValues split and expand shorthand
 * values. A text node takes its element's style with every box property reset.
 */
#include "platform/ElementStyle.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/HtDocument.h"
#include "platform/Numbers.h"

namespace {

// The built-in user-agent sheet: what a browser gives each tag before any author style. Values
// follow the usual browser defaults (16 px text, "Times New Roman", black on transparent).
struct TTagRule {
  // Names are separated by single blanks; an empty piece from doubled blanks is skipped when the
  // sheet is built.
  const char16_t* Tags;  // blank-separated
  const char16_t* Declarations;
};

// A tag gets the declarations of every rule that lists it, each parsed into the same set in table
// order.
constexpr TTagRule kUserAgentRules[] = {
    {u"head script style title meta link template base noscript area datalist param source track",
     u"display:none"},
    {u"html div article aside footer header nav section main figcaption details summary form fieldset "
     u"legend hgroup dt frameset",
     u"display:block"},
    {u"body", u"display:block;margin:8px"},
    {u"p", u"display:block;margin-top:1em;margin-bottom:1em"},
    {u"blockquote figure", u"display:block;margin:1em 40px"},
    {u"pre", u"display:block;margin:1em 0;font-family:monospace"},
    {u"address", u"display:block;font-style:italic"},
    {u"center", u"display:block;text-align:center"},
    {u"h1", u"display:block;font-size:2em;font-weight:bold;margin:0.67em 0"},
    {u"h2", u"display:block;font-size:1.5em;font-weight:bold;margin:0.83em 0"},
    {u"h3", u"display:block;font-size:1.17em;font-weight:bold;margin:1em 0"},
    {u"h4", u"display:block;font-weight:bold;margin:1.33em 0"},
    {u"h5", u"display:block;font-size:0.83em;font-weight:bold;margin:1.67em 0"},
    {u"h6", u"display:block;font-size:0.67em;font-weight:bold;margin:2.33em 0"},
    {u"ul menu dir", u"display:block;list-style-type:disc;margin:1em 0;padding-left:40px"},
    {u"ol", u"display:block;list-style-type:decimal;margin:1em 0;padding-left:40px"},
    {u"li", u"display:list-item"},
    {u"dl", u"display:block;margin:1em 0"},
    {u"dd", u"display:block;margin-left:40px"},
    {u"hr", u"display:block;margin:0.5em 0;border-style:inset;border-width:1px"},
    {u"table", u"display:table"},
    {u"thead", u"display:table-header-group;vertical-align:middle"},
    {u"tbody", u"display:table-row-group;vertical-align:middle"},
    {u"tfoot", u"display:table-footer-group;vertical-align:middle"},
    {u"tr", u"display:table-row;vertical-align:inherit"},
    {u"td", u"display:table-cell;padding:1px;vertical-align:inherit"},
    {u"th",
     u"display:table-cell;padding:1px;vertical-align:inherit;font-weight:bold;text-align:center"},
    {u"caption", u"display:table-caption;text-align:center"},
    {u"col", u"display:table-column"},
    {u"colgroup", u"display:table-column-group"},
    {u"input button select textarea", u"display:inline-block"},
    {u"b strong", u"font-weight:bold"},
    {u"i em cite var dfn", u"font-style:italic"},
    {u"u ins", u"text-decoration:underline"},
    {u"s strike del", u"text-decoration:line-through"},
    {u"sub", u"vertical-align:sub;font-size:smaller"},
    {u"sup", u"vertical-align:super;font-size:smaller"},
    {u"small", u"font-size:smaller"},
    {u"big", u"font-size:larger"},
    {u"code kbd samp tt", u"font-family:monospace"},
};

// The map is built once, on the first call, by the static local's initialiser. Lookup is by exact
// text, so a tag must be given in lower case as the table writes it. An unlisted tag, such as
// "span", gives nullptr and keeps the initial values.
const TCSSStyleSet* UserAgentStyle(UStringView tag) {
  static const std::unordered_map<UString, TCSSStyleSet> sheet = [] {
    std::unordered_map<UString, TCSSStyleSet> out;
    for (const TTagRule& rule : kUserAgentRules) {
      const UStringView tags(rule.Tags);
      size_t start = 0;
      while (start < tags.size()) {
        size_t end = tags.find(u' ', start);
        if (end == UStringView::npos) end = tags.size();
        // Start and end meet only where two blanks are adjacent, and the empty name between them
        // is skipped.
        if (end > start)
          out[UString(tags.substr(start, end - start))].ParseDeclarations(rule.Declarations);
        start = end + 1;
      }
    }
    return out;
  }();
  auto found = sheet.find(UString(tag));
  return found == sheet.end() ? nullptr : &found->second;
}

template <typename T>
struct TKeyword {
  const char16_t* Name;
  T Value;
};

// The scan is linear, ASCII case-insensitive, and stops at the first match. When nothing matches,
// `value` is not written, so callers keep what the field held before.
template <typename T, size_t N>
bool LookUp(const TKeyword<T> (&table)[N], UStringView text, T& value) {
  for (const TKeyword<T>& k : table) {
    if (SameTextAscii(text, k.Name)) {
      value = k.Value;
      return true;
    }
  }
  return false;
}

constexpr TKeyword<TDisplay> kDisplays[] = {
    {u"inline", TDisplay::Inline},
    {u"block", TDisplay::Block},
    {u"inline-block", TDisplay::InlineBlock},
    {u"list-item", TDisplay::ListItem},
    {u"flex", TDisplay::Flex},
    {u"inline-flex", TDisplay::InlineFlex},
    {u"table", TDisplay::Table},
    {u"inline-table", TDisplay::InlineTable},
    {u"table-row-group", TDisplay::TableRowGroup},
    {u"table-header-group", TDisplay::TableHeaderGroup},
    {u"table-footer-group", TDisplay::TableFooterGroup},
    {u"table-row", TDisplay::TableRow},
    {u"table-column-group", TDisplay::TableColumnGroup},
    {u"table-column", TDisplay::TableColumn},
    {u"table-cell", TDisplay::TableCell},
    {u"table-caption", TDisplay::TableCaption},
    {u"none", TDisplay::None},
};
constexpr TKeyword<TPosition> kPositions[] = {
    {u"static", TPosition::Static},     {u"relative", TPosition::Relative},
    {u"absolute", TPosition::Absolute}, {u"fixed", TPosition::Fixed},
    {u"sticky", TPosition::Sticky},
};
constexpr TKeyword<TFloat> kFloats[] = {
    {u"none", TFloat::None}, {u"left", TFloat::Left}, {u"right", TFloat::Right}};
constexpr TKeyword<TDirection> kDirections[] = {{u"ltr", TDirection::Ltr},
                                                {u"rtl", TDirection::Rtl}};
constexpr TKeyword<TLineStyle> kLineStyles[] = {
    {u"none", lsNone},   {u"hidden", lsHidden}, {u"dotted", lsDotted}, {u"dashed", lsDashed},
    {u"solid", lsSolid}, {u"double", lsDouble}, {u"groove", lsGroove}, {u"ridge", lsRidge},
    {u"inset", lsInset}, {u"outset", lsOutset},
};
constexpr TKeyword<TVAlign> kVAligns[] = {
    {u"baseline", vaBaseLine}, {u"sub", vaSub},
    {u"super", vaSuper},       {u"top", vaTop},
    {u"text-top", vaTextTop},  {u"middle", vaMiddle},
    {u"bottom", vaBottom},     {u"text-bottom", vaTextBottom},
};
constexpr TKeyword<THAlign> kHAligns[] = {
    {u"start", thStart},
    {u"end", thEnd},
    {u"left", thLeft},
    {u"right", thRight},
    {u"center", thCenter},
    {u"justify", thJustify},
    {u"-webkit-center", thXCenter},
    {u"-moz-center", thXCenter},
    {u"-khtml-center", thXCenter},
    {u"initial", thInherit},
};
constexpr TKeyword<TListStyleType> kListTypes[] = {
    {u"circle", lstCircle},
    {u"none", lstNone},
    {u"disc", lstDisk},
    {u"square", lstSquare},
    {u"decimal", lstDecimal},
    {u"lower-alpha", lstLowerAlpha},
    {u"upper-alpha", lstUpperAlpha},
    {u"lower-latin", lstLowerLatin},
    {u"upper-latin", lstUpperLatin},
    {u"lower-roman", lstLowerRoman},
    {u"upper-roman", lstUpperRoman},
};
// Absolute font-size keywords in pixels, relative to the 16 px of "medium".
constexpr TKeyword<double> kFontSizes[] = {
    {u"xx-small", 9}, {u"x-small", 10}, {u"small", 13},    {u"medium", 16},
    {u"large", 18},   {u"x-large", 24}, {u"xx-large", 32}, {u"xxx-large", 48},
};
// The CSS border-width keywords in pixels; "medium" is also the shorthand's initial width.
constexpr TKeyword<double> kBorderWidths[] = {{u"thin", 1}, {u"medium", 3}, {u"thick", 5}};

bool IsInherit(UStringView value) { return SameTextAscii(value, u"inherit"); }

// Splits a value at blanks outside parentheses and quotes ("1px solid rgb(0, 0, 0)").
std::vector<UString> Tokens(UStringView value) {
  // Blanks and control characters split only outside quotes and parentheses, and the quote and
  // parenthesis characters stay in the token. For example, "1px solid rgb(0, 0, 0)" gives "1px",
  // "solid" and "rgb(0, 0, 0)".
  std::vector<UString> out;
  UString current;
  size_t parens = 0;
  char16_t quote = 0;
  for (char16_t c : value) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'(') {
      ++parens;
    } else if (c == u')') {
      // An unmatched ')' is kept as text and cannot drive the depth below zero.
      if (parens > 0) --parens;
    } else if (c <= u' ' && parens == 0) {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// A length in pixels with em and ex taken from `fontSizePx`; percentages of an unknown containing
// block count as 0; "auto" is 0 where allowed.
bool LengthPx(UStringView token, double fontSizePx, bool allowAuto, double& px) {
  if (allowAuto && SameTextAscii(token, u"auto")) {
    px = 0;
    return true;
  }
  const TMeasure m = TMeasure::Parse(token);
  if (!m.Valid()) return false;
  px = m.ToPixels(TMeasureBase{fontSizePx, 0, 0, 0});
  return true;
}

// The four sides of a box shorthand: one to four values for top, right, bottom, left.
template <typename T, typename ReadOne>
bool BoxValues(UStringView value, T (&sides)[4], ReadOne readOne) {
  // The CSS expansion works like this: "1px 2px 3px" gives top 1, right 2, bottom 3, and left 2
  // copied from right. An empty value, more than four tokens, or any token `readOne` rejects
  // returns false and leaves `sides` unwritten.
  const std::vector<UString> tokens = Tokens(value);
  if (tokens.empty() || tokens.size() > 4) return false;
  T read[4];
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!readOne(tokens[i], read[i])) return false;
  }
  const size_t n = tokens.size();
  sides[bsTop] = read[0];
  sides[bsRight] = n > 1 ? read[1] : read[0];
  sides[bsBottom] = n > 2 ? read[2] : read[0];
  sides[bsLeft] = n > 3 ? read[3] : sides[bsRight];
  return true;
}

// Cuts at the first comma outside quotes, trims the result, and strips one pair of matching
// quotes. For example, "\"Times New Roman\", serif" gives "Times New Roman".
UString FirstFamily(UStringView value) {
  size_t end = 0;
  char16_t quote = 0;
  for (; end < value.size(); ++end) {
    const char16_t c = value[end];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u',') {
      break;
    }
  }
  UString family = Trim(value.substr(0, end));
  if (family.size() >= 2 && (family.front() == u'"' || family.front() == u'\'') &&
      family.back() == family.front()) {
    family = Trim(UStringView(family).substr(1, family.size() - 2));
  }
  return family;
}

// Holds the style being built and the style it inherits from, which is the parent's or the initial
// style. Each method reads one group of properties from a declaration set and writes into s_. A
// field is left as it was when its property is absent or its value is not understood, so the
// user-agent set and then the declared set can be applied in turn.
class TStyleApplier {
 public:
  TStyleApplier(TBaseElementStyle& style, const TBaseElementStyle& parent)
      : s_(style), parent_(parent) {}

  // Relative sizes use the parent's size. With a 16 px parent, "smaller" gives 13.33 and "larger"
  // gives 19.2, and em and percentages in the measure branch use it too. Negative or unparseable
  // values are ignored.
  void FontSize(const TCSSStyleSet& set) {
    const UString value = set.GetValue(u"font-size");
    if (value.empty()) return;
    double px = 0;
    if (IsInherit(value)) {
      px = parent_.FontSizePx;
    } else if (LookUp(kFontSizes, value, px)) {
    } else if (SameTextAscii(value, u"smaller")) {
      px = parent_.FontSizePx / 1.2;
    } else if (SameTextAscii(value, u"larger")) {
      px = parent_.FontSizePx * 1.2;
    } else {
      const TMeasure m = TMeasure::Parse(value);
      if (!m.Valid() || m.Value < 0) return;
      px = m.ToPixels(TMeasureBase{parent_.FontSizePx, parent_.FontSizePx, 0, 0});
    }
    s_.FontSizePx = px;
  }

  void Color(const TCSSStyleSet& set) {
    const UString value = set.GetValue(u"color");
    if (value.empty()) return;
    // For the color property itself, currentcolor means the inherited colour, since the element's
    // own is what is being decided.
    if (IsInherit(value) || SameTextAscii(value, u"currentcolor")) {
      s_.Color = parent_.Color;
      return;
    }
    TryParseCSSColor(value, s_.Color);
  }

  // Runs after FontSize and Color on both sets, so s_.FontSizePx and s_.Color are final when the
  // em lengths and currentcolor here are converted.
  void Rest(const TCSSStyleSet& set) {
    Keyword(set, u"display", kDisplays, s_.Display, parent_.Display);
    Keyword(set, u"position", kPositions, s_.Position, parent_.Position);
    Keyword(set, u"float", kFloats, s_.Float, parent_.Float);
    Keyword(set, u"direction", kDirections, s_.Direction, parent_.Direction);
    Keyword(set, u"vertical-align", kVAligns, s_.VerticalAlign, parent_.VerticalAlign);
    Keyword(set, u"text-align", kHAligns, s_.TextAlign, parent_.TextAlign);
    ListStyle(set);
    Size(set, u"width", s_.Width);
    Size(set, u"height", s_.Height);
    Box(set, u"margin", s_.MarginTop, s_.MarginRight, s_.MarginBottom, s_.MarginLeft, true);
    Box(set, u"padding", s_.PaddingTop, s_.PaddingRight, s_.PaddingBottom, s_.PaddingLeft, false);
    Borders(set);
    Background(set);
    Font(set);
  }

 private:
  // "inherit" copies the parent's value; an unknown keyword leaves the field unchanged, because
  // LookUp does not write on failure.
  template <typename T, size_t N>
  void Keyword(const TCSSStyleSet& set, UStringView name, const TKeyword<T> (&table)[N], T& field,
               T inherited) {
    const UString value = set.GetValue(name);
    if (value.empty()) return;
    if (IsInherit(value)) {
      field = inherited;
      return;
    }
    LookUp(table, value, field);
  }

  // The shorthand contributes its first token that names a list type. The list-style-type longhand
  // is applied after it, so the longhand wins when both are given.
  void ListStyle(const TCSSStyleSet& set) {
    const UString shorthand = set.GetValue(u"list-style");
    for (const UString& token : Tokens(shorthand)) {
      if (LookUp(kListTypes, token, s_.ListStyleType)) break;
    }
    Keyword(set, u"list-style-type", kListTypes, s_.ListStyleType, parent_.ListStyleType);
  }

  // "auto" resets the field to a default TMeasure. Em and ex are turned into pixels at the
  // element's own font size, so later readers see a fixed length. Other units, percentages among
  // them, are stored as parsed.
  void Size(const TCSSStyleSet& set, UStringView name, TMeasure& field) {
    const UString value = set.GetValue(name);
    if (value.empty()) return;
    if (SameTextAscii(value, u"auto")) {
      field = TMeasure();
      return;
    }
    TMeasure m = TMeasure::Parse(value);
    if (!m.Valid() || m.Value < 0) return;
    if (m.Unit == TMeasureUnit::Em || m.Unit == TMeasureUnit::Ex) {
      m = TMeasure{m.ToPixels(TMeasureBase{s_.FontSizePx, 0, 0, 0}), TMeasureUnit::Px};
    }
    field = m;
  }

  // Margins accept "auto" (read as 0) and negative lengths, while padding rejects both. The
  // shorthand is applied first and then each side's longhand, built as "margin-top" and so on. A
  // rejected shorthand still lets valid longhands through.
  void Box(const TCSSStyleSet& set, const char16_t* name, double& top, double& right,
           double& bottom, double& left, bool isMargin) {
    const double font = s_.FontSizePx;
    auto readOne = [&](const UString& token, double& px) {
      if (!LengthPx(token, font, isMargin, px)) return false;
      return isMargin || px >= 0;
    };
    double* fields[4] = {&top, &right, &bottom, &left};
    double sides[4];
    if (BoxValues(set.GetValue(name), sides, readOne)) {
      for (int i = 0; i < 4; ++i) *fields[i] = sides[i];
    }
    const char16_t* sideNames[4] = {u"-top", u"-right", u"-bottom", u"-left"};
    for (int i = 0; i < 4; ++i) {
      double px = 0;
      const UString value = set.GetValue(UString(name) + sideNames[i]);
      if (!value.empty() && readOne(value, px)) *fields[i] = px;
    }
  }

  // Percentages and negative lengths are rejected; em is converted at the element's own font size.
  bool BorderWidth(const UString& token, double& px) const {
    if (LookUp(kBorderWidths, token, px)) return true;
    const TMeasure m = TMeasure::Parse(token);
    if (!m.Valid() || m.Unit == TMeasureUnit::Percent || m.Value < 0) return false;
    px = m.ToPixels(TMeasureBase{s_.FontSizePx, 0, 0, 0});
    return true;
  }

  bool BorderColor(const UString& token, TColor32& color) const {
    if (SameTextAscii(token, u"currentcolor")) {
      color = s_.Color;
      return true;
    }
    return TryParseCSSColor(token, color);
  }

  // "1px solid red" in any order; what is left out takes its initial value.
  bool BorderShorthand(UStringView value, double& width, TLineStyle& style, TColor32& color) const {
    double w = 3;
    TLineStyle st = lsNone;
    TColor32 c = s_.Color;
    bool haveWidth = false, haveStyle = false, haveColor = false;
    const std::vector<UString> tokens = Tokens(value);
    if (tokens.empty()) return false;
    for (const UString& token : tokens) {
      if (!haveStyle && LookUp(kLineStyles, token, st)) {
        haveStyle = true;
      } else if (!haveWidth && BorderWidth(token, w)) {
        haveWidth = true;
      } else if (!haveColor && BorderColor(token, c)) {
        haveColor = true;
      } else {
        return false;
      }
    }
    width = w;
    style = st;
    color = c;
    return true;
  }

  // Shorthands first, then the more specific forms, so that the most specific declaration wins
  // whatever order the style attribute wrote them in.
  void Borders(const TCSSStyleSet& set) {
    const char16_t* sideNames[4] = {u"top", u"right", u"bottom", u"left"};
    // Without any border property the rest is skipped; a failed shorthand would write nothing
    // anyway.
    const bool anyBorder =
        std::any_of(set.Properties().begin(), set.Properties().end(),
                    [](const TCSSProperty& p) { return p.Name.starts_with(u"border"); });
    if (!anyBorder) return;
    double w = 0;
    TLineStyle st = lsNone;
    // Only scratch values: BorderShorthand writes them only when it succeeds, and they are reused
    // for each side below.
    TColor32 c = 0;
    if (BorderShorthand(set.GetValue(u"border"), w, st, c)) {
      for (int i = 0; i < 4; ++i) {
        s_.BorderWidths[i] = w;
        s_.BorderStyles[i] = st;
        s_.BorderColors[i] = c;
      }
    }
    double widths[4];
    if (BoxValues(set.GetValue(u"border-width"), widths,
                  [&](const UString& t, double& px) { return BorderWidth(t, px); })) {
      std::copy(widths, widths + 4, s_.BorderWidths);
    }
    TLineStyle styles[4];
    if (BoxValues(set.GetValue(u"border-style"), styles,
                  [](const UString& t, TLineStyle& v) { return LookUp(kLineStyles, t, v); })) {
      std::copy(styles, styles + 4, s_.BorderStyles);
    }
    TColor32 colors[4];
    if (BoxValues(set.GetValue(u"border-color"), colors,
                  [&](const UString& t, TColor32& v) { return BorderColor(t, v); })) {
      std::copy(colors, colors + 4, s_.BorderColors);
    }
    // Per side, the side shorthand comes first ("border-top"), then its -width, -style and -color
    // longhands. Each of these overrides the four-side forms above.
    for (int i = 0; i < 4; ++i) {
      const UString side = u"border-" + UString(sideNames[i]);
      if (BorderShorthand(set.GetValue(side), w, st, c)) {
        s_.BorderWidths[i] = w;
        s_.BorderStyles[i] = st;
        s_.BorderColors[i] = c;
      }
      const UString width = set.GetValue(side + u"-width");
      if (!width.empty()) BorderWidth(width, s_.BorderWidths[i]);
      const UString style = set.GetValue(side + u"-style");
      if (!style.empty()) LookUp(kLineStyles, style, s_.BorderStyles[i]);
      const UString color = set.GetValue(side + u"-color");
      if (!color.empty()) BorderColor(color, s_.BorderColors[i]);
    }
  }

  void Background(const TCSSStyleSet& set) {
    const UString shorthand = set.GetValue(u"background");
    if (!shorthand.empty()) {
      // Starts at 0 and is stored whether or not a token parsed as a colour, so any background
      // shorthand replaces the previous background colour. A background-color longhand, read next,
      // overrides it.
      TColor32 color = 0;
      for (const UString& token : Tokens(shorthand)) {
        if (TryParseCSSColor(token, color)) break;
      }
      s_.BackgroundColor = color;
    }
    const UString value = set.GetValue(u"background-color");
    if (!value.empty()) {
      if (IsInherit(value)) {
        s_.BackgroundColor = parent_.BackgroundColor;
      } else if (SameTextAscii(value, u"currentcolor")) {
        s_.BackgroundColor = s_.Color;
      } else {
        TryParseCSSColor(value, s_.BackgroundColor);
      }
    }
  }

  // Only the first family is kept. Weights are reduced to the bold bit: numbers from 600 up set
  // it, so "700" is bold and "500" is not. "bolder" and "lighter" set or clear the bit rather than
  // stepping relative to the parent.
  void Font(const TCSSStyleSet& set) {
    const UString family = set.GetValue(u"font-family");
    if (!family.empty()) {
      if (IsInherit(family)) {
        s_.FontFamily = parent_.FontFamily;
      } else {
        UString first = FirstFamily(family);
        if (!first.empty()) s_.FontFamily = std::move(first);
      }
    }
    const UString weight = set.GetValue(u"font-weight");
    if (!weight.empty()) {
      int64_t number = 0;
      if (SameTextAscii(weight, u"bold") || SameTextAscii(weight, u"bolder")) {
        s_.FontStyle |= kFontBold;
      } else if (SameTextAscii(weight, u"normal") || SameTextAscii(weight, u"lighter")) {
        s_.FontStyle &= ~kFontBold;
      } else if (IsInherit(weight)) {
        s_.FontStyle = (s_.FontStyle & ~kFontBold) | (parent_.FontStyle & kFontBold);
      } else if (TryParseInt(weight, number)) {
        s_.FontStyle = number >= 600 ? (s_.FontStyle | kFontBold) : (s_.FontStyle & ~kFontBold);
      }
    }
    const UString style = set.GetValue(u"font-style");
    if (!style.empty()) {
      if (SameTextAscii(style, u"italic") || SameTextAscii(style, u"oblique")) {
        s_.FontStyle |= kFontItalic;
      } else if (SameTextAscii(style, u"normal")) {
        s_.FontStyle &= ~kFontItalic;
      } else if (IsInherit(style)) {
        s_.FontStyle = (s_.FontStyle & ~kFontItalic) | (parent_.FontStyle & kFontItalic);
      }
    }
    // Decorations reach the descendants whatever they declare: "none" adds nothing but cannot
    // take away an ancestor's underline, as in a browser.
    for (const char16_t* name : {u"text-decoration", u"text-decoration-line"}) {
      for (const UString& token : Tokens(set.GetValue(name))) {
        if (SameTextAscii(token, u"underline")) s_.FontStyle |= kFontUnderline;
        if (SameTextAscii(token, u"line-through")) s_.FontStyle |= kFontStrike;
      }
    }
  }

  // References into the caller's objects; an applier must not outlive the style it fills or the
  // parent it reads.
  TBaseElementStyle& s_;
  const TBaseElementStyle& parent_;
};

}  // namespace

TBaseElementStyle TBaseElementStyle::Compute(UStringView tag, const TCSSStyleSet& declared,
                                             const TBaseElementStyle* parent) {
  // Stands in for the parent of a root element, so inheritance starts from the initial values.
  const TBaseElementStyle initial;
  const TBaseElementStyle& from = parent ? *parent : initial;
  TBaseElementStyle s;
  // Inherited properties start from the parent; the others keep their initial values.
  s.Color = from.Color;
  s.FontFamily = from.FontFamily;
  s.FontSizePx = from.FontSizePx;
  s.FontStyle = from.FontStyle;
  s.TextAlign = from.TextAlign;
  s.Direction = from.Direction;
  s.ListStyleType = from.ListStyleType;

  const TCSSStyleSet* ua = UserAgentStyle(tag);
  TStyleApplier apply(s, from);
  // Font size and colour first: em lengths and currentColor in the other properties use them.
  if (ua) apply.FontSize(*ua);
  apply.FontSize(declared);
  if (ua) apply.Color(*ua);
  apply.Color(declared);
  // Border colours start as currentColor.
  for (TColor32& c : s.BorderColors) c = s.Color;
  if (ua) apply.Rest(*ua);
  apply.Rest(declared);

  // Applied after every source, so "border-width:4px" with no visible style gives a zero-width
  // side, and BorderPresent sees none.
  for (int i = 0; i < 4; ++i) {
    if (s.BorderStyles[i] == lsNone || s.BorderStyles[i] == lsHidden) s.BorderWidths[i] = 0;
  }
  return s;
}

// An element parses its style attribute into the declared set; any other node copies its parent's
// style.
TBaseElementStyle TBaseElementStyle::Compute(const THtNode& node, const TBaseElementStyle* parent) {
  if (node.IsElement())
    return Compute(node.Tag(), TCSSStyleSet(node.GetAttribute(u"style")), parent);
  // Text is drawn in its element's box: it keeps the element's font, colours, background and
  // vertical alignment (a run inside <sup> is raised), and has no box of its own.
  TBaseElementStyle s = parent ? *parent : TBaseElementStyle();
  const TBaseElementStyle box;
  s.Display = box.Display;
  s.Position = box.Position;
  s.Float = box.Float;
  s.Width = box.Width;
  s.Height = box.Height;
  // Margins and padding are zeroed explicitly, so a text run does not repeat its element's
  // spacing.
  s.MarginTop = s.MarginRight = s.MarginBottom = s.MarginLeft = 0;
  s.PaddingTop = s.PaddingRight = s.PaddingBottom = s.PaddingLeft = 0;
  for (int i = 0; i < 4; ++i) {
    s.BorderStyles[i] = lsNone;
    s.BorderWidths[i] = 0;
  }
  return s;
}

// True when at least one side has a style other than none or hidden and a positive width.
bool TBaseElementStyle::BorderPresent() const {
  for (int i = 0; i < 4; ++i) {
    if (BorderStyles[i] != lsNone && BorderStyles[i] != lsHidden && BorderWidths[i] > 0)
      return true;
  }
  return false;
}

// A relative width or height gives 0, since no containing block is known here.
double TBaseElementStyle::WidthPx() const { return Width.IsRelative() ? 0 : Width.ToPixels(); }

double TBaseElementStyle::HeightPx() const { return Height.IsRelative() ? 0 : Height.ToPixels(); }
