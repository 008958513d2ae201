/*
 * Checks three types. TCSSStyleSet is a name-sorted set of declarations parsed from style
 * attributes. TStyleIndexer maps style texts to class names and writes a stylesheet. TMeasure
 * parses CSS lengths and converts them to pixels. The set tests cover case folding, parser edge
 * cases, merging and the attribute form. The indexer tests cover name choice, aliases, escaping
 * and sheet order. Some tests bound the time taken on large input with TimeAllowance.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "platform/CSSStyleSet.h"
#include "platform/FastString.h"
#include "platform/Measure.h"
#include "platform/Numbers.h"
#include "platform/StyleIndexer.h"
#include "tests/TimeAllowance.h"

namespace css_styleset_test {

TEST(CSSStyleSet, KeepsNamesSortedWithOneValueEach) {
  TCSSStyleSet s;
  // Names are lower-cased on entry and looked up without regard to case. A second value for a name
  // replaces the first, and AsString lists names in sorted order.
  s.SetValue(u"margin-top", u"0");
  s.SetValue(u"color", u"#ff0000");
  s.SetValue(u"Font-Size", u"12pt");
  s.SetValue(u"color", u"blue");
  EXPECT_EQ(s.Count(), 3u);
  EXPECT_EQ(s.AsString(), u"color:blue;font-size:12pt;margin-top:0;");
  EXPECT_EQ(s.GetValue(u"FONT-SIZE"), u"12pt");
  EXPECT_EQ(s.GetValue(u"absent"), u"");
}

TEST(CSSStyleSet, EmptiedValueCountsButIsNotWritten) {
  TCSSStyleSet s;
  s.SetValue(u"color", u"red");
  s.SetValue(u"width", u"10px");
  // An empty or blank value keeps its name as an entry, counted by Count and Has, but AsString and
  // AsStyleAttr leave it out.
  s.SetValue(u"color", u"");
  s.SetValue(u"height", u"  ");
  EXPECT_EQ(s.Count(), 3u);
  EXPECT_TRUE(s.Has(u"color"));
  EXPECT_EQ(s.GetValue(u"color"), u"");
  EXPECT_EQ(s.AsString(), u"width:10px;");
  EXPECT_EQ(s.AsStyleAttr(), u" style=\"width:10px;\"");
  s.SetValue(u"width", u"");
  // When nothing printable remains, AsStyleAttr gives an empty string rather than an empty
  // attribute, even though the set is not Empty.
  EXPECT_EQ(s.AsStyleAttr(), u"");
  EXPECT_FALSE(s.Empty());
  s.SetValue(u"font-family", u"\"A&B\"");
  // Quotes and ampersands in values are written as HTML entities inside the attribute.
  EXPECT_EQ(s.AsStyleAttr(), u" style=\"font-family:&quot;A&amp;B&quot;;\"");
  s.SetValue(u"font-family", u"");
  s.Remove(u"Color");
  s.Remove(u"absent");
  // Remove ignores case and absent names. Of the four names only color goes, leaving width, height
  // and font-family.
  EXPECT_EQ(s.Count(), 3u);
  EXPECT_FALSE(s.Has(u"color"));
}

TEST(CSSStyleSet, StyleAttrWrittenIntoABufferEqualsTheStringForm) {
  // The cases mix empty, blank, entity-needing and unsorted declarations, plus an empty set, so
  // that WriteStyleAttr appending to a buffer can be compared with AsStyleAttr.
  const std::vector<std::vector<std::pair<UStringView, UStringView>>> cases = {
      {},
      {{u"color", u""}, {u"width", u"  "}},
      {{u"width", u"10px"}},
      {{u"font-family", u"\"A&B\" <x>"}, {u"color", u""}, {u"Margin-Top", u"0"}},
      {{u"z-index", u"1"}, {u"color", u"red"}, {u"background-color", u"\t"}},
  };
  for (const auto& declarations : cases) {
    TCSSStyleSet s;
    for (const auto& [name, value] : declarations) s.SetValue(name, value);
    TFastString out(0);
    out.AppendAscii("<span");
    s.WriteStyleAttr(out);
    // The attribute is appended after the buffer's existing text, which must survive.
    EXPECT_EQ(out.Str(), u"<span" + s.AsStyleAttr());
  }
}

TEST(CSSStyleSet, ParsesStyleAttributes) {
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  };
  // Names are trimmed and lower-cased, and a later duplicate wins. A part lacking a colon, name or
  // value is skipped. Semicolons inside quotes or parentheses do not end a value. Comments and
  // !important are stripped. Names with spaces or non-ASCII letters are dropped. A string broken
  // by a newline loses its declaration. An unclosed quote, parenthesis or comment runs to the end.
  const Case cases[] = {
      {u"a:b; c:d", u"a:b;c:d;"},
      {u"  COLOR : Red ;;; ", u"color:Red;"},
      {u"color:red;color:blue", u"color:blue;"},
      {u"width:1px;junk;:novalue;noname:;height:2px", u"height:2px;width:1px;"},
      {u"font-family:\"A;B\", 'C;D';x:1", u"font-family:\"A;B\", 'C;D';x:1;"},
      {u"background:url(data:image/png;base64,AA==) no-repeat",
       u"background:url(data:image/png;base64,AA==) no-repeat;"},
      {u"color:red /* c:d; */; margin:0", u"color:red;margin:0;"},
      {u"color:red !important; margin : 0 ! IMPORTANT", u"color:red;margin:0;"},
      {u"bad name:1; fo\u00E9:2; ok_1:3", u"ok_1:3;"},
      {u"a:'open\nstill; b:2", u"b:2;"},
      {u"a:1; b:'unclosed", u"a:1;b:'unclosed;"},
      {u"a:1; /* never closed b:2", u"a:1;"},
      {u"a:f(g(;h:1", u"a:f(g(;h:1;"},
      {u"position:absolute;left:10pt;mso-position-horizontal:center",
       u"left:10pt;mso-position-horizontal:center;position:absolute;"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCSSStyleSet(c.text).AsString(), c.expected) << Utf16ToUtf8(c.text);
  }
}

TEST(CSSStyleSet, ParseAddsToExistingDeclarations) {
  TCSSStyleSet s(u"color:red;width:5px");
  // ParseDeclarations adds to the existing set and replaces values for names already present.
  s.ParseDeclarations(u"width:6px;height:1px");
  EXPECT_EQ(s.AsString(), u"color:red;height:1px;width:6px;");
}

TEST(CSSStyleSet, GetLengthReadsPixels) {
  // GetLength returns pixels, so 72pt and 1in are both 96. Percent, auto and absent names give 0
  // with the default base. em uses a 16px font, so 2em is 32. With 200 as the percentage base, 50%
  // gives 100.
  const TCSSStyleSet s(u"width:72pt;height:1in;left:-12.5px;top:50%;margin:auto;font-size:2em");
  EXPECT_DOUBLE_EQ(s.GetLength(u"width"), 96);
  EXPECT_DOUBLE_EQ(s.GetLength(u"height"), 96);
  EXPECT_DOUBLE_EQ(s.GetLength(u"left"), -12.5);
  EXPECT_DOUBLE_EQ(s.GetLength(u"top"), 0);
  EXPECT_DOUBLE_EQ(s.GetLength(u"margin"), 0);
  EXPECT_DOUBLE_EQ(s.GetLength(u"absent"), 0);
  EXPECT_DOUBLE_EQ(s.GetLength(u"font-size"), 32);
  EXPECT_DOUBLE_EQ(s.GetLength(u"top", TMeasureBase{16, 200, 0, 0}), 100);
}

TEST(CSSStyleSet, AddMissingKeepsOwnEntriesAndMergeOverwrites) {
  TCSSStyleSet own(u"padding-left:1px");
  own.SetValue(u"padding-top", u"");
  const TCSSStyleSet defaults(u"padding-left:5px;padding-top:5px;padding-right:5px");
  // AddMissing copies only names the set lacks. A name present with an empty value counts as
  // present, so padding-top stays empty. Merge overwrites every name, that one included.
  TCSSStyleSet a = own;
  a.AddMissing(defaults);
  EXPECT_EQ(a.AsString(), u"padding-left:1px;padding-right:5px;");
  TCSSStyleSet b = own;
  b.Merge(defaults);
  EXPECT_EQ(b.AsString(), u"padding-left:5px;padding-right:5px;padding-top:5px;");
}

TEST(CSSStyleSet, HostileTextStaysLinearAndBounded) {
  // The 200000 open parentheses never close, so a's value runs to the end and swallows ;b:1,
  // leaving one entry.
  UString deep(200000, u'(');
  deep = u"a:" + deep + u";b:1";
  EXPECT_EQ(TCSSStyleSet(deep).Count(), 1u);
  UString many;
  // 20000 declarations over 500 distinct names collapse to 500 entries.
  for (int i = 0; i < 20000; ++i) many += u"p" + IntToStrU(i % 500) + u":v;";
  EXPECT_EQ(TCSSStyleSet(many).Count(), 500u);
  // Distinct names, each sorting before all read so far: inserted one at a time, every entry read
  // before would move each time, and a 2 MB style attribute would take minutes.
  constexpr int kDistinct = 200000;
  UString distinct;
  for (int i = kDistinct; i > 0; --i) distinct += u"p" + IntToStrU(1000000 + i) + u":v;";
  const auto start = std::chrono::steady_clock::now();
  TCSSStyleSet set(distinct);
  EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(10));
  EXPECT_EQ(set.Count(), size_t(kDistinct));
  // Sorting by name puts the last written declaration first.
  EXPECT_EQ(set.Properties().front().Name, u"p1000001");
  TCSSStyleSet merged(u"p1000002:old;a:1");
  // Merge overwrites p1000002 with v, and AddMissing adds p0 but keeps a:1. That makes the 200000
  // names plus a and p0.
  merged.Merge(set);
  merged.AddMissing(TCSSStyleSet(u"a:2;p0:x"));
  EXPECT_EQ(merged.Count(), size_t(kDistinct) + 2);
  EXPECT_EQ(merged.GetValue(u"p1000002"), u"v");
  EXPECT_EQ(merged.GetValue(u"a"), u"1");
}

TEST(StyleIndexer, FirstRegistrationNamesTheClass) {
  TStyleIndexer ix;
  // The first name offered for a text becomes its class. A later name for the same text becomes an
  // alias that MappedName resolves to the class. An unknown name maps to itself.
  EXPECT_EQ(ix.ClassForStyle(u"color:red;", u"s_Normal"), u"s_Normal");
  EXPECT_EQ(ix.ClassForStyle(u"color:red;", u"s_Body"), u"s_Normal");
  EXPECT_EQ(ix.MappedName(u"s_Body"), u"s_Normal");
  EXPECT_EQ(ix.MappedName(u"s_Normal"), u"s_Normal");
  EXPECT_EQ(ix.MappedName(u"s_Unknown"), u"s_Unknown");
  // A name already used for another text cannot be taken over: the new text gets a generated class.
  EXPECT_EQ(ix.ClassForStyle(u"color:blue;", u"s_Normal"), u"f0");
  EXPECT_EQ(ix.MappedName(u"s_Normal"), u"s_Normal");
  EXPECT_EQ(ix.Count(), 2u);
}

TEST(StyleIndexer, GeneratedNamesCountPerIndexerAndSkipTakenNames) {
  TStyleIndexer ix;
  // Without a preferred name, classes are named f plus a counter. f1, taken by the caller, is
  // skipped, so the next generated name is f2. A new indexer starts again at f0.
  EXPECT_EQ(ix.ClassForStyle(u"font-size:16px;font-family:'Arial';fill:#000000"), u"f0");
  EXPECT_EQ(ix.ClassForStyle(u"x:1", u"f1"), u"f1");
  EXPECT_EQ(ix.ClassForStyle(u"font-size:16px;font-family:'Arial';fill:#000000"), u"f0");
  EXPECT_EQ(ix.ClassForStyle(u"stroke:#000000"), u"f2");
  TStyleIndexer other;
  EXPECT_EQ(other.ClassForStyle(u"stroke:#000000"), u"f0");
}

TEST(StyleIndexer, ClassForStyleSetTakesTheFiveRunProperties) {
  TStyleIndexer ix;
  // ClassForStyleSet moves background-color, color, font-family, font-size and line-height into a
  // class and empties them in the set, which still counts them. Other properties, such as
  // font-weight, stay.
  TCSSStyleSet run(
      u"font-weight:bold;font-family:Arial;font-size:12pt;color:#ff0000;line-height:1.2;background-color:yellow");
  const UString cls = ix.ClassForStyleSet(run);
  EXPECT_EQ(cls, u"f0");
  EXPECT_EQ(run.AsString(), u"font-weight:bold;");
  EXPECT_EQ(run.Count(), 6u);
  TCSSStyleSet same(
      u"color:#ff0000;background-color:yellow;line-height:1.2;font-size:12pt;font-family:Arial");
  EXPECT_EQ(ix.ClassForStyleSet(same), u"f0");
  TCSSStyleSet none(u"font-weight:bold");
  none.SetValue(u"color", u"");
  // When none of the five holds a value, no class is made and an empty name comes back.
  EXPECT_EQ(ix.ClassForStyleSet(none), u"");
  EXPECT_EQ(none.AsString(), u"font-weight:bold;");
  EXPECT_EQ(none.Count(), 2u);
  TCSSStyleSet partial(u"color:blue");
  EXPECT_EQ(ix.ClassForStyleSet(partial), u"f1");
  EXPECT_EQ(partial.Count(), 1u);
  // Each class lists its moved declarations sorted by name, one rule per CRLF-terminated line.
  EXPECT_EQ(
      ix.CSS(),
      u".f0{background-color:yellow;color:#ff0000;font-family:Arial;font-size:12pt;line-height:1.2;}\r\n"
      u".f1{color:blue;}\r\n");
}

TEST(StyleIndexer, SheetListsClassesInRegistrationOrder) {
  TStyleIndexer ix;
  // Texts are written as given, with no sorting or added semicolon. An alias adds no line, and an
  // empty text still gets an empty rule.
  ix.ClassForStyle(u"margin:0;", u"s_Normal");
  ix.ClassForStyle(u"font-size:16px");
  ix.ClassForStyle(u"margin:0;", u"s_Other");
  ix.ClassForStyle(u"", u"s_Empty");
  EXPECT_EQ(ix.CSS(), u".s_Normal{margin:0;}\r\n.f0{font-size:16px}\r\n.s_Empty{}\r\n");
  TFastString out(16);
  out.AppendAscii("x");
  // WriteCSS appends the same sheet after the buffer's content.
  ix.WriteCSS(out);
  EXPECT_EQ(out.Str(), u"x" + ix.CSS());
}

TEST(StyleIndexer, SheetEscapesNamesAndCannotCloseTheStyleElement) {
  TStyleIndexer ix;
  // Names are escaped as CSS identifiers: a dot gets a backslash, while a leading digit and <
  // become hex escapes followed by a space. < in the text is escaped too, so the text cannot close
  // the style element. MappedName takes the unescaped name.
  ix.ClassForStyle(u"a:1;", u"s_Heading.1");
  ix.ClassForStyle(u"a:2;", u"1st");
  ix.ClassForStyle(u"font-family:'</style><b>';", u"s_x<y");
  EXPECT_EQ(ix.CSS(),
            u".s_Heading\\.1{a:1;}\r\n"
            u".\\31 st{a:2;}\r\n"
            u".s_x\\3c y{font-family:'\\3c /style>\\3c b>';}\r\n");
  EXPECT_EQ(ix.MappedName(u"s_Heading.1"), u"s_Heading.1");
}

// Many classes, texts of one and of two bytes a character, names of the caller's beside generated
// ones, texts longer than the indexer's blocks: each class is found again by its text and by its
// name, and the sheet lists them all in registration order.
TEST(StyleIndexer, ManyClassesAreFoundAgainByTextAndName) {
  // Some texts carry non-ASCII font names. Rows where i % 9000 is 1 get a run of 40000 or 70000
  // characters, chosen by k, of one-byte or wider characters.
  constexpr int kClasses = 30'000;
  const auto text = [](int i) {
    UString t = u"font-size:10px;fill:#" + IntToStrU(i);
    if (i % 7 == 0) t += u";font-family:'\u660E\u671D'";
    if (i % 5 == 0) t += u";font-family:'Caf\u00E9'";
    if (const int k = i / 9000; i % 9000 == 1)
      t += UString(k % 2 ? 70'000 : 40'000, k < 2 ? u'x' : k == 2 ? u'\u00FF' : u'\u660E');
    return t;
  };
  TStyleIndexer ix;
  std::vector<UString> names;
  int generated = 0;
  for (int i = 0; i < kClasses; ++i) {
    // Every tenth text, starting at 3, offers its own name, half of those with a non-ASCII letter.
    // The others take generated names, counted in generated so the expected names follow the
    // indexer's counter.
    const UString preferred =
        i % 10 == 3 ? (i % 20 == 3 ? u"s\u898B" : u"s") + IntToStrU(i) : UString();
    names.push_back(preferred.empty() ? u"f" + IntToStrU(generated++) : preferred);
    ASSERT_EQ(ix.ClassForStyle(text(i), preferred), names.back()) << i;
  }
  EXPECT_EQ(ix.Count(), size_t(kClasses));
  TFastString sheet(16);
  for (int i = 0; i < kClasses; ++i) {
    // The second pass offers a fresh alias for each text. The class stays the same, the alias maps
    // to it, and the expected sheet is built from name and text in order.
    ASSERT_EQ(ix.ClassForStyle(text(i), u"alias" + IntToStrU(i)), names[size_t(i)]) << i;
    ASSERT_EQ(ix.MappedName(u"alias" + IntToStrU(i)), names[size_t(i)]) << i;
    ASSERT_EQ(ix.MappedName(names[size_t(i)]), names[size_t(i)]) << i;
    sheet.Append(u'.').Append(names[size_t(i)]).Append(u'{').Append(text(i)).AppendAscii("}\r\n");
  }
  EXPECT_EQ(ix.Count(), size_t(kClasses));
  EXPECT_EQ(ix.CSS(), sheet.Str());
  // Names taken, generated or chosen or aliases, are not given to a new text.
  EXPECT_EQ(ix.ClassForStyle(u"new:1", u"f5"), u"f" + IntToStrU(generated));
  EXPECT_EQ(ix.ClassForStyle(u"new:2", u"s\u898B3"), u"f" + IntToStrU(generated + 1));
  EXPECT_EQ(ix.ClassForStyle(u"new:3", u"alias7"), u"f" + IntToStrU(generated + 2));
  EXPECT_EQ(ix.ClassForStyle(u"new:4", u"s13"), u"f" + IntToStrU(generated + 3));
  // A free name is taken, and a later call with no preferred name finds the class by its text.
  EXPECT_EQ(ix.ClassForStyle(u"new:5", u"s_new"), u"s_new");
  EXPECT_EQ(ix.ClassForStyle(u"new:5"), u"s_new");
  EXPECT_EQ(ix.Count(), size_t(kClasses) + 5);
}

TEST(Measure, ConvertsEveryUnitAt96PerInch) {
  struct Case {
    const char16_t* text;
    TMeasureUnit unit;
    double value;
    double px;
  };
  // The base gives a font size of 20, a percentage base of 300, and 1000 and 500 for vw and vh. So
  // 1.5em is 30, 2ex is 20, 50% is 150, 10vw is 100 and 10vh is 50.
  const TMeasureBase base{20, 300, 1000, 500};
  // A bare number is pixels, unit names ignore case, and a sign, leading dot or exponent is
  // accepted.
  const Case cases[] = {
      {u"10px", TMeasureUnit::Px, 10, 10},
      {u"12pt", TMeasureUnit::Pt, 12, 16},
      {u"1pc", TMeasureUnit::Pc, 1, 16},
      {u"0.5in", TMeasureUnit::In, 0.5, 48},
      {u"2.54cm", TMeasureUnit::Cm, 2.54, 96},
      {u"25.4mm", TMeasureUnit::Mm, 25.4, 96},
      {u"1.5em", TMeasureUnit::Em, 1.5, 30},
      {u"2ex", TMeasureUnit::Ex, 2, 20},
      {u"50%", TMeasureUnit::Percent, 50, 150},
      {u"10vw", TMeasureUnit::Vw, 10, 100},
      {u"10vh", TMeasureUnit::Vh, 10, 50},
      {u" 7 ", TMeasureUnit::Px, 7, 7},
      {u"-.5PT", TMeasureUnit::Pt, -0.5, -0.5 * 96 / 72},
      {u"+1e1px", TMeasureUnit::Px, 10, 10},
      {u"1e2em", TMeasureUnit::Em, 100, 2000},
  };
  for (const Case& c : cases) {
    const TMeasure m = TMeasure::Parse(c.text);
    EXPECT_EQ(m.Unit, c.unit);
    EXPECT_DOUBLE_EQ(m.Value, c.value);
    EXPECT_NEAR(m.ToPixels(base), c.px, 1e-9);
  }
}

TEST(Measure, RejectsWhatIsNotALength) {
  // These are refused: no number, a space before the unit, an unknown unit, a trailing dot, a
  // double sign, an overflowing exponent, non-finite words, a comma decimal and non-ASCII digits.
  // Each gives an invalid measure worth 0 px.
  for (const char16_t* text : {u"", u"px", u"auto", u"12 pt", u"12pts", u"1.px", u"--1px",
                               u"1e999px", u"nan", u"inf", u"1,5pt", u"\u0661px"}) {
    const TMeasure m = TMeasure::Parse(text);
    EXPECT_FALSE(m.Valid());
    EXPECT_EQ(m.ToPixels(), 0);
  }
}

TEST(Measure, RelativeUnitsAreMarked) {
  // em, percent and viewport units are relative; a bare number is not.
  EXPECT_TRUE(TMeasure::Parse(u"1em").IsRelative());
  EXPECT_TRUE(TMeasure::Parse(u"1%").IsRelative());
  EXPECT_TRUE(TMeasure::Parse(u"1vh").IsRelative());
  EXPECT_FALSE(TMeasure::Parse(u"1pt").IsRelative());
  EXPECT_FALSE(TMeasure::Parse(u"1").IsRelative());
  EXPECT_STREQ(MeasureUnitName(TMeasureUnit::Percent), "%");
}

}  // namespace css_styleset_test
