/*
 * Checks how TBaseElementStyle::Compute turns a tag name, a style attribute and an optional parent
 * style into a resolved style. The tests cover tag defaults, author overrides, inheritance of font
 * and colour but not of box properties, font flags, borders, alignment, list types and
 * backgrounds. Styled builds each style from strings. The last test instead takes nodes of a
 * parsed THtDocument and computes each one against its parent's result, so a parent is always
 * computed before its children.
 */
#include <gtest/gtest.h>

#include "platform/ElementStyle.h"
#include "platform/HtDocument.h"

namespace css_element_style_test {

namespace {

// Parses the style text into a TCSSStyleSet and computes one element. The default empty style
// leaves only the tag defaults. A null parent leaves inherited properties at their initial values,
// as body shows in the inheritance test.
TBaseElementStyle Styled(const char16_t* tag, const char16_t* style = u"",
                         const TBaseElementStyle* parent = nullptr) {
  return TBaseElementStyle::Compute(tag, TCSSStyleSet(style), parent);
}

}  // namespace

TEST(ElementStyle, TagDefaultsGiveDisplayAndBox) {
  struct Case {
    const char16_t* tag;
    TDisplay display;
    double marginTop, paddingLeft;
  };
  // Expected values are in pixels. ul has a 16 top margin and 40 left padding, td has a padding of
  // 1, and h1 has a 21.44 top margin. An unknown tag such as custom-tag is inline with no box, and
  // head is not displayed.
  const Case cases[] = {
      {u"p", TDisplay::Block, 16, 0},     {u"span", TDisplay::Inline, 0, 0},
      {u"li", TDisplay::ListItem, 0, 0},  {u"ul", TDisplay::Block, 16, 40},
      {u"table", TDisplay::Table, 0, 0},  {u"tbody", TDisplay::TableRowGroup, 0, 0},
      {u"tr", TDisplay::TableRow, 0, 0},  {u"td", TDisplay::TableCell, 0, 1},
      {u"h1", TDisplay::Block, 21.44, 0}, {u"head", TDisplay::None, 0, 0},
      {u"img", TDisplay::Inline, 0, 0},   {u"custom-tag", TDisplay::Inline, 0, 0},
  };
  for (const Case& c : cases) {
    const TBaseElementStyle s = Styled(c.tag);
    // Each message names the tag, so a failing row in the loop can be told apart.
    EXPECT_EQ(s.Display, c.display) << Utf16ToUtf8(c.tag);
    EXPECT_NEAR(s.MarginTop, c.marginTop, 1e-9) << Utf16ToUtf8(c.tag);
    EXPECT_NEAR(s.PaddingLeft, c.paddingLeft, 1e-9) << Utf16ToUtf8(c.tag);
  }
}

TEST(ElementStyle, AuthorDeclarationsOverrideTagDefaults) {
  const TBaseElementStyle p =
      Styled(u"p", u"margin:0 2pt;display:inline-block;position:absolute;float:right");
  EXPECT_EQ(p.MarginTop, 0);
  // margin:0 2pt gives top and bottom 0 and left and right 2pt. Lengths convert at 96 px per inch,
  // so 2pt is 2*96/72 = 8/3 px.
  EXPECT_NEAR(p.MarginLeft, 8.0 / 3, 1e-9);
  EXPECT_EQ(p.Display, TDisplay::InlineBlock);
  EXPECT_EQ(p.Position, TPosition::Absolute);
  EXPECT_EQ(p.Float, TFloat::Right);
  // A longhand wins over a shorthand whatever their order in the attribute.
  EXPECT_EQ(Styled(u"div", u"margin-left:5px;margin:1px").MarginLeft, 5);
  // Three values mean top, then left-and-right, then bottom, so the left padding is the middle
  // value, 2px.
  EXPECT_EQ(Styled(u"div", u"padding:1px 2px 3px").PaddingLeft, 2);
  // A negative padding ends up as 0.
  EXPECT_EQ(Styled(u"div", u"padding:-1px").PaddingLeft, 0);
  // An auto margin resolves to 0.
  EXPECT_EQ(Styled(u"div", u"margin:auto").MarginLeft, 0);
  // An unsupported value such as grid leaves div as Block, the same as its tag default.
  EXPECT_EQ(Styled(u"div", u"display:grid").Display, TDisplay::Block);
}

TEST(ElementStyle, FontAndColoursInheritBoxDoesNot) {
  // With no parent, body gets the initial font, opaque black text with alpha in the top byte, and
  // a background of 0, which is fully transparent.
  const TBaseElementStyle body = Styled(u"body");
  EXPECT_EQ(body.FontFamily, u"Times New Roman");
  EXPECT_EQ(body.FontSizePx, 16);
  EXPECT_EQ(body.Color, 0xFF000000u);
  EXPECT_EQ(body.BackgroundColor, 0u);
  const TBaseElementStyle div = Styled(
      u"div",
      u"font-family:'Courier New', monospace;font-size:12pt;color:#ff0000;background-color:yellow;"
      u"text-align:justify;direction:rtl;margin:3px;width:50%",
      &body);
  // b inherits from div. 1.5em of div's 12pt (16px) gives 24px. The family list keeps only its
  // first name with the quotes removed. Colour, text-align and direction pass down, and the b tag
  // adds the bold flag.
  const TBaseElementStyle span = Styled(u"b", u"font-size:1.5em", &div);
  EXPECT_EQ(span.FontFamily, u"Courier New");
  EXPECT_EQ(span.FontSizePx, 24);
  EXPECT_EQ(span.Color, 0xFFFF0000u);
  EXPECT_EQ(span.TextAlign, thJustify);
  EXPECT_EQ(span.Direction, TDirection::Rtl);
  EXPECT_EQ(span.FontStyle, kFontBold);
  // Background, margin and width stay on div, so the child has a transparent background, zero
  // margin and no valid width.
  EXPECT_EQ(span.BackgroundColor, 0u);
  EXPECT_EQ(span.MarginLeft, 0);
  EXPECT_FALSE(span.Width.Valid());
  EXPECT_EQ(div.Width.Unit, TMeasureUnit::Percent);
  // A percentage width keeps its unit, but WidthPx reports 0 for it.
  EXPECT_EQ(div.WidthPx(), 0);
  // With no author or inherited value, text-align stays thInherit rather than a concrete side.
  EXPECT_EQ(Styled(u"p").TextAlign, thInherit);
}

TEST(ElementStyle, FontSizesAndStyleFlags) {
  // The 20px body is the base for every row, so em, percent and small are all relative to 20.
  const TBaseElementStyle body = Styled(u"body", u"font-size:20px");
  struct Case {
    const char16_t* tag;
    const char16_t* style;
    double sizePx;
    uint8_t flags;
  };
  // 150% of 20 gives 30, and small divides by 1.2. A negative size keeps the inherited 20. Weight
  // 700 adds bold to i's italic, while normal removes strong's bold. Oblique counts as italic, and
  // 550 is not bold. h2 gives 1.5 times the parent, which is 30.
  const Case cases[] = {
      {u"span", u"font-size:large", 18, 0},
      {u"span", u"font-size:150%", 30, 0},
      {u"small", u"", 20 / 1.2, 0},
      {u"span", u"font-size:-3px", 20, 0},
      {u"i", u"font-weight:700", 20, kFontBold | kFontItalic},
      {u"strong", u"font-weight:normal", 20, 0},
      {u"u", u"text-decoration:line-through", 20, kFontUnderline | kFontStrike},
      {u"span", u"font-style:oblique;font-weight:550", 20, kFontItalic},
      {u"h2", u"", 30, kFontBold},
  };
  for (const Case& c : cases) {
    const TBaseElementStyle s = Styled(c.tag, c.style, &body);
    EXPECT_NEAR(s.FontSizePx, c.sizePx, 1e-9) << Utf16ToUtf8(c.style);
    EXPECT_EQ(s.FontStyle, c.flags) << Utf16ToUtf8(c.style);
  }
  // An ancestor's underline cannot be switched off below it.
  const TBaseElementStyle u = Styled(u"u");
  EXPECT_EQ(Styled(u"span", u"text-decoration:none", &u).FontStyle, kFontUnderline);
}

TEST(ElementStyle, BordersFromShorthandsAndSides) {
  // td has no border by default, so BorderPresent is false.
  const TBaseElementStyle none = Styled(u"td");
  EXPECT_FALSE(none.BorderPresent());
  // The shorthand sets all four sides to 1px solid green. border-left then replaces width and
  // style, and since it gives no colour, the left side uses currentColor. border-top-style:none
  // removes the top border, whose width then reads 0. 3pt is 4px.
  const TBaseElementStyle a =
      Styled(u"td", u"border:1px solid #00ff00;border-left:3pt double;border-top-style:none");
  EXPECT_TRUE(a.BorderPresent());
  EXPECT_EQ(a.BorderSideStyle(bsTop), lsNone);
  EXPECT_EQ(a.BorderTopWidthPx(), 0);
  EXPECT_EQ(a.BorderSideStyle(bsRight), lsSolid);
  EXPECT_EQ(a.BorderRightWidthPx(), 1);
  EXPECT_EQ(a.BorderSideColor(bsRight), 0xFF00FF00u);
  EXPECT_EQ(a.BorderSideStyle(bsLeft), lsDouble);
  EXPECT_EQ(a.BorderLeftWidthPx(), 4);
  EXPECT_EQ(a.BorderSideColor(bsLeft), 0xFF000000u);  // currentColor
  const TBaseElementStyle b =
      Styled(u"div", u"color:blue;border-style:dashed dotted;border-width:thin");
  EXPECT_EQ(b.BorderSideStyle(bsBottom), lsDashed);
  EXPECT_EQ(b.BorderSideStyle(bsLeft), lsDotted);
  EXPECT_EQ(b.BorderBottomWidthPx(), 1);
  EXPECT_EQ(b.BorderSideColor(bsTop), 0xFF0000FFu);
  // Without a style the border draws nothing, whatever its width.
  EXPECT_FALSE(Styled(u"div", u"border-width:4px;border-color:red").BorderPresent());
  // A shorthand with an extra unknown word is dropped whole, leaving no border.
  EXPECT_FALSE(Styled(u"div", u"border:1px solid red bogus").BorderPresent());
}

TEST(ElementStyle, AlignmentListsAndBackgrounds) {
  // td is computed with tr and tbody above it, and its vertical-align resolves to middle.
  const TBaseElementStyle tbody = Styled(u"tbody");
  const TBaseElementStyle tr = Styled(u"tr", u"", &tbody);
  EXPECT_EQ(Styled(u"td", u"", &tr).VerticalAlign, vaMiddle);
  EXPECT_EQ(Styled(u"sup").VerticalAlign, vaSuper);
  EXPECT_EQ(Styled(u"span", u"vertical-align:text-bottom").VerticalAlign, vaTextBottom);
  EXPECT_EQ(Styled(u"th").TextAlign, thCenter);
  // -webkit-center maps to its own value, distinct from center.
  EXPECT_EQ(Styled(u"div", u"text-align:-webkit-center").TextAlign, thXCenter);
  EXPECT_EQ(Styled(u"ol").ListStyleType, lstDecimal);
  // The list-style shorthand sets the type, and inside does not change it.
  EXPECT_EQ(Styled(u"ul", u"list-style:square inside").ListStyleType, lstSquare);
  const TBaseElementStyle ol = Styled(u"ol", u"list-style-type:upper-roman");
  // li takes its list type from its ol parent.
  EXPECT_EQ(Styled(u"li", u"", &ol).ListStyleType, lstUpperRoman);
  // The background shorthand yields its colour token even next to an image and a repeat value.
  EXPECT_EQ(Styled(u"div", u"background:url(a.png) no-repeat #112233").BackgroundColor,
            0xFF112233u);
  EXPECT_EQ(Styled(u"div", u"background:none").BackgroundColor, 0u);
  // An unparseable colour gives opaque black, the same as the default.
  EXPECT_EQ(Styled(u"div", u"color:nonsense").Color, 0xFF000000u);
  // 10em at the default 16px font is 160px, and 2in at 96 per inch is 192px.
  EXPECT_EQ(Styled(u"div", u"width:10em;height:2in").WidthPx(), 160);
  EXPECT_EQ(Styled(u"div", u"width:10em;height:2in").HeightPx(), 192);
}

TEST(ElementStyle, NodesOfAParsedPage) {
  THtDocument doc;
  doc.Parse(
      u"<body style='color:#336699'><p style=\"font-size:12pt;text-align:center;background:#ffff00;"
      u"margin:5px;border:1px solid\">one<sup>2</sup></p></body>");
  // Styles are computed top down, and each node receives its parent's result.
  THtNode* body = doc.Root()->FindFirst(u"body");
  ASSERT_NE(body, nullptr);
  const TBaseElementStyle b = TBaseElementStyle::Compute(*body, nullptr);
  THtNode* p = body->FindFirst(u"p");
  ASSERT_NE(p, nullptr);
  const TBaseElementStyle ps = TBaseElementStyle::Compute(*p, &b);
  // The text node under p is inline. It inherits size 16 (from 12pt), colour, alignment and even
  // p's background colour, but not p's margin or border.
  const TBaseElementStyle text = TBaseElementStyle::Compute(*p->FirstChild(), &ps);
  EXPECT_EQ(ps.Display, TDisplay::Block);
  EXPECT_EQ(text.Display, TDisplay::Inline);
  EXPECT_EQ(text.FontSizePx, 16);
  EXPECT_EQ(text.Color, 0xFF336699u);
  EXPECT_EQ(text.TextAlign, thCenter);
  EXPECT_EQ(text.MarginTop, 0);
  EXPECT_FALSE(text.BorderPresent());
  EXPECT_EQ(text.BackgroundColor, 0xFFFFFF00u);
  const THtNode* sup = p->FindFirst(u"sup");
  const TBaseElementStyle supStyle = TBaseElementStyle::Compute(*sup, &ps);
  // The text inside sup takes the super alignment of its sup parent.
  EXPECT_EQ(TBaseElementStyle::Compute(*sup->FirstChild(), &supStyle).VerticalAlign, vaSuper);
}

}  // namespace css_element_style_test
