// Metafile pictures to SVG: the text elements users read back, the frame of the svg element, the
// state and object records that shape them, EMF+ records, and damaged pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drawing/pictures/EMFImage.h"
#include "drawing/pictures/PictureConversion.h"
#include "platform/HtDocument.h"
#include "platform/UString.h"
#include "tests/presentation/MetafileBuilder.h"

namespace metafiletests {

namespace {

// Converts with THtEMFImage::MetafileToSVG and turns the UTF-16 result into UTF-8 so it can be
// searched as std::string. Drawing is skipped by default, which most text checks rely on. An empty
// rect and style leave the frame to the picture.
std::string Svg(const std::vector<uint8_t>& data, bool skipDrawing = true, TIntRect rect = {},
                const UString& style = u"") {
  return Utf16ToUtf8(THtEMFImage::MetafileToSVG(data, rect, style, skipDrawing));
}

// The text a reader's walk gets from the picture.
std::string TextOf(const std::string& svg) {
  // Parsing the SVG as a document and taking the root's text content gives the reading the
  // expectations compare against, with spaces between separate labels. The raw SVG would also hold
  // markup and escapes such as &amp;.
  THtDocument document;
  document.Parse(Utf8ToUtf16(svg));
  return Utf16ToUtf8(document.Root()->TextContent());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Each search resumes one character past the last hit, so overlapping occurrences are each
  // counted.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::vector<uint8_t> ReadFixture(const std::string& name) {
  // A missing or unreadable fixture yields an empty vector rather than an error, which is why the
  // real-file checks assert non-empty data first.
  std::ifstream in(std::string(QUORLIN_FIXTURES) + "/metafile/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Set in an object index given to record 37, it picks a stock object instead of one the picture
// created; the brush and pen cases show which low index gives which fill or stroke.
constexpr uint32_t kStock = 0x80000000u;

}  // namespace

// ---- EMF text

TEST(MetafileEmfText, BoldArialRunIsWrittenExactly) {
  TEMFBuilder emf;
  // Font object 1 is 12 high, Arial, weight 700, and record 37 makes it current. Record 22 sets
  // alignment 0, so the run gets bold weight and a dy of 9.6, which is 0.8 of the 12 px size.
  emf.Font(1, -12, u"Arial", 700).Record(37, {1}).Record(22, {0}).Text(120, 48, u"Total");
  EXPECT_NE(Svg(emf.Build())
                .find("<text x=\"120\" y=\"48\"  dy=\"9.6\" style=\"font-weight:bold;fill:#000000;"
                      "font-size: 12px;font-family:'Arial'\">Total</text>"),
            std::string::npos);
}

TEST(MetafileEmfText, AlignmentGivesShiftAndAnchor) {
  // Each case gives an alignment value, a fragment that must appear and one that must not. With
  // the 12 px font, 0 shifts down by 9.6 (0.8 em), 8 shifts up by 2.4 (0.2 em) and 24 adds no dy.
  // Value 6 centres the anchor and 2 ends it, and both keep the 9.6 shift.
  struct Case {
    uint32_t align;
    const char* expected;
    const char* absent;
  } cases[] = {
      {24, "y=\"48\"  style", "dy="},
      {8, "dy=\"-2.4\"", "text-anchor"},
      {0, "dy=\"9.6\"", "text-anchor"},
      {6, "text-anchor=\"middle\" dy=\"9.6\"", "text-anchor=\"end\""},
      {2, "text-anchor=\"end\" dy=\"9.6\"", "middle"},
  };
  for (const Case& c : cases) {
    TEMFBuilder emf;
    // A positive height of 12 here gives the same 9.6 shift as the -12 of the bold case, so the
    // sign does not change the size used.
    emf.Font(1, 12, u"Arial").Record(37, {1}).Record(22, {c.align}).Text(120, 48, u"x");
    const std::string svg = Svg(emf.Build());
    EXPECT_NE(svg.find(c.expected), std::string::npos) << c.align << ": " << svg;
    EXPECT_EQ(svg.find(c.absent), std::string::npos) << c.align << ": " << svg;
  }
}

TEST(MetafileEmfText, RotationColourEncodingAndEmptyRuns) {
  TEMFBuilder emf;
  // The fifth Font value 900 ends as rotate(-90, 10, 20), turning about the text's own point. The
  // colour 0x1FFFFFFF, with bits above the 24 colour bits, still leaves the fill at #000000.
  emf.Font(1, 20, u"Arial", 400, 900).Record(37, {1}).Record(24, {0x1FFFFFFF}).Text(10, 20, u"Up");
  // Colours are read as 0x00BBGGRR, so 0x0000FF becomes fill #ff0000. The face name carries a
  // single quote, a double quote and angle brackets to exercise the escaping of the font-family
  // value.
  emf.Font(2, 20, u"Ari'al\"<b>")
      .Record(37, {2})
      .Record(24, {0x0000FF})
      .Text(10, 60, u"a&b<c", {}, true);
  // An empty run writes no text element, which keeps the count below at two.
  emf.Text(10, 90, u"");
  const std::string svg = Svg(emf.Build());
  EXPECT_NE(svg.find("transform=\"rotate(-90, 10, 20)\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill:#000000;font-size: 20px"), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill:#ff0000;"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">a&amp;b&lt;c</text>"), std::string::npos) << svg;
  // A face name cannot leave its quotes or the attribute.
  EXPECT_NE(svg.find("font-family:'Ari\\'al&quot;&lt;b&gt;'"), std::string::npos) << svg;
  EXPECT_EQ(Count(svg, "<text"), 2u);
}

TEST(MetafileEmfText, SmallTextOutBytesAndGraphicsMode) {
  TEMFBuilder emf;
  // World transform scaling by 2: advanced mode maps through it, compatible mode does not.
  TMetafileBytes xform;
  // Six floats that scale x and y by 2 with no shift, given to record 35 as the world transform.
  xform.F32(2).F32(0).F32(0).F32(2).F32(0).F32(0);
  emf.Record(35, xform);
  TMetafileBytes small;
  // Point (10, 20), four characters, options 0x300, graphics mode 2, both scales 1, then single
  // bytes. With mode 2 the point goes through the doubling transform to (20, 40), and the bytes
  // come out as "Café".
  small.I32(10).I32(20).U32(4).U32(0x300).U32(2).F32(1).F32(1).Ascii("Caf\xE9");
  emf.Record(108, small);
  TMetafileBytes compatible;
  // The same layout with options 0x100, mode 1 and UTF-16 text; mode 1 leaves the point at (10,
  // 40), untouched by the transform.
  compatible.I32(10).I32(40).U32(2).U32(0x100).U32(1).F32(1).F32(1).Utf16(u"ok");
  emf.Record(108, compatible);
  const std::string svg = Svg(emf.Build());
  EXPECT_NE(svg.find("<text x=\"20\" y=\"40\" "), std::string::npos) << svg;
  EXPECT_NE(svg.find(">Café</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<text x=\"10\" y=\"40\" "), std::string::npos) << svg;
}

TEST(MetafileEmfText, WindowToViewportMapping) {
  // Window extent (record 9) and viewport extent (record 11) scale the point (500, 200). With 100
  // over 1000 it becomes (50, 20); when either extent is 0 the point is left as it is.
  struct Case {
    int32_t vx, vy, wx, wy;
    const char* expected;
  } cases[] = {
      {100, 100, 1000, 1000, "<text x=\"50\" y=\"20\""},
      {0, 0, 1000, 1000, "<text x=\"500\" y=\"200\""},
      {100, 100, 0, 0, "<text x=\"500\" y=\"200\""},
  };
  for (const Case& c : cases) {
    TEMFBuilder emf;
    emf.Record(9, {static_cast<uint32_t>(c.wx), static_cast<uint32_t>(c.wy)});
    emf.Record(11, {static_cast<uint32_t>(c.vx), static_cast<uint32_t>(c.vy)});
    emf.Text(500, 200, u"p");
    EXPECT_NE(Svg(emf.Build()).find(c.expected), std::string::npos) << c.vx << " " << c.wx;
  }
}

// Separate labels read as separate words; characters drawn one record each stay one word.
TEST(MetafileEmfText, LabelsStaySeparateAndSplitWordsStayWhole) {
  TEMFBuilder emf;
  emf.Font(1, 10, u"Arial").Record(37, {1});
  // W at 0 advances 9 to where o starts, and o advances 6 to where "rd" starts, so the three
  // records read as one word. Far at 60, Below on a lower line, and M and e at 0 and 8 on the
  // third line give the expected spacing.
  emf.Text(0, 10, u"W", {9}).Text(9, 10, u"o", {6}).Text(15, 10, u"rd", {4, 6});
  emf.Text(60, 10, u"Far").Text(0, 40, u"Below").Text(0, 70, u"M").Text(8, 70, u"e");
  EXPECT_EQ(TextOf(Svg(emf.Build())), "Word Far Below Me");
}

// ---- Frame

TEST(MetafileFrame, SizeAndViewBox) {
  // 1440 by 720 units at 1440 units per inch is 1 by 0.5 inch, which at 96 pixels per inch gives
  // 96 by 48.
  const std::vector<uint8_t> placeable = TWMFBuilder().Placeable(0, 0, 1440, 720, 1440).Build();
  // A units-per-inch of 0 still gives 96 by 48, as the case list expects.
  const std::vector<uint8_t> zeroInch = TWMFBuilder().Placeable(0, 0, 1440, 720, 0).Build();
  // The two values of record 0x020C come out as height 1000 and width 2000.
  const std::vector<uint8_t> plain = TWMFBuilder().Record(0x020C, {1000, 2000}).Build();
  struct Case {
    const std::vector<uint8_t>* data;
    TIntRect rect;
    UString style;
    const char* expected;
  } cases[] = {
      {&placeable, {}, u"", "width=\"96\" height=\"48\" viewbox=\"0 0 96 48\""},
      {&placeable, {0, 0, 300, 200}, u"", "width=\"300\" height=\"200\""},
      {&zeroInch, {}, u"", "width=\"96\" height=\"48\""},
      {&plain, {}, u"", "width=\"2000\" height=\"1000\" viewbox=\"0 0 2000 1000\""},
      {&plain,
       {},
       u"width: 5px",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" viewbox=\"0 0 2000 1000\" style=\"width: 5px\">"},
  };
  // A given rect's size replaces the picture's width and height. With a style given, width and
  // height attributes are left out and the style attribute follows the viewbox.
  for (const Case& c : cases) {
    const std::string svg = Svg(*c.data, true, c.rect, c.style);
    EXPECT_NE(svg.find(c.expected), std::string::npos) << svg;
  }
  // EMF bounds (10, 20) to (110, 70) give a 100 by 50 size and a viewbox starting at the bounds'
  // corner.
  TEMFBuilder emf(10, 20, 110, 70);
  EXPECT_NE(Svg(emf.Build()).find("width=\"100\" height=\"50\" viewbox=\"10 20 100 50\""),
            std::string::npos);
}

// ---- State, objects and colours (drawing mode, where the shapes show them)

TEST(MetafileState, BrushesPensAndStockObjects) {
  // Each case runs its records, then draws one rectangle so the current brush and pen show. Brush
  // record 39 takes index, style, colour and hatch. Style 0 fills solid and 1 fills none. Style 2
  // hatches: red at half alpha when record 18 gives 1, and #808080 from black lines on the white
  // background of record 25 when it gives 2. A restore of -1 with nothing saved keeps the black
  // stock brush; after a save, a change and a restore, black returns.
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> records;
    const char* expected;
  } cases[] = {
      {"solid brush", {{39, {1, 0, 0x0000FF, 0}}, {37, {1}}}, "fill=\"#ff0000\""},
      {"null brush", {{39, {1, 1, 0x0000FF, 0}}, {37, {1}}}, "fill=\"none\""},
      {"hatch, transparent",
       {{39, {1, 2, 0x0000FF, 3}}, {18, {1}}, {37, {1}}},
       "fill=\"#ff000080\""},
      {"hatch, opaque",
       {{25, {0xFFFFFF}}, {39, {1, 2, 0x000000, 3}}, {18, {2}}, {37, {1}}},
       "fill=\"#808080\""},
      {"grey stock brush", {{37, {kStock | 2}}}, "fill=\"#808080\""},
      {"null stock brush", {{37, {kStock | 1}}, {37, {kStock | 5}}}, "fill=\"none\""},
      {"white stock pen", {{37, {kStock | 6}}}, "stroke=\"#ffffff\" stroke-width=\"1\""},
      {"dashed pen",
       {{38, {1, 1, 3, 0, 0x00FF00}}, {37, {1}}},
       "stroke=\"#00ff00\" stroke-width=\"3\" stroke-dasharray=\"8\""},
      {"null stock pen", {{37, {kStock | 7}}, {37, {kStock | 8}}}, "stroke=\"none\""},
      {"restore with nothing saved", {{37, {kStock | 4}}, {34, {0xFFFFFFFF}}}, "fill=\"#000000\""},
      {"restore of a save",
       {{37, {kStock | 4}}, {33, {}}, {37, {kStock | 0}}, {34, {0xFFFFFFFF}}},
       "fill=\"#000000\""},
  };
  for (const Case& c : cases) {
    TEMFBuilder emf;
    // Every value is written as a 32-bit word, so 0xFFFFFFFF in a restore record reads as level
    // -1.
    for (const auto& [type, values] : c.records) {
      TMetafileBytes p;
      for (uint32_t v : values) p.U32(v);
      emf.Record(type, p);
    }
    // The rectangle is drawn last, and Svg is called with drawing on because skipped drawing
    // leaves no rect to carry fill and stroke.
    emf.Record(43, {10, 10, 20, 20});
    const std::string svg = Svg(emf.Build(), false);
    EXPECT_NE(svg.find(c.expected), std::string::npos) << c.name << ": " << svg;
  }
}

// A black brush, a save and a white brush come first, then kMaxSavedStates + 10 more saves. The
// same number of restores must leave white current for the first rectangle, and one restore more
// must bring back black for the second, so white appears before black.
TEST(MetafileState, SavesPastTheKeptLimitStillPairWithRestores) {
  // Black brush saved, white selected, then more saves than are kept: the matching restores
  // must still lead back to the first save, in order.
  const size_t extra = THtEMFImage::kMaxSavedStates + 10;
  TEMFBuilder emf;
  emf.Record(37, {kStock | 4}).Record(33, {}).Record(37, {kStock | 0});
  for (size_t i = 0; i < extra; ++i) emf.Record(33, {});
  for (size_t i = 0; i < extra; ++i) emf.Record(34, {0xFFFFFFFF});
  emf.Record(43, {10, 10, 20, 20}).Record(34, {0xFFFFFFFF}).Record(43, {30, 30, 40, 40});
  const std::string svg = Svg(emf.Build(), false);
  const size_t white = svg.find("fill=\"#ffffff\"");
  const size_t black = svg.find("fill=\"#000000\"");
  ASSERT_NE(white, std::string::npos) << svg;
  ASSERT_NE(black, std::string::npos) << svg;
  EXPECT_LT(white, black);
}

namespace {

// The fill colour of each text element, in order.
std::vector<std::string> TextFills(const std::string& svg) {
  // For each text element, the first "fill:#" after its start is found and the seven characters
  // from '#' are taken, such as "#ff0000". An element with no later fill gives an empty string.
  std::vector<std::string> fills;
  for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
    const size_t fill = svg.find("fill:#", at);
    fills.push_back(fill == std::string::npos ? "" : svg.substr(fill + 5, 7));
  }
  return fills;
}

}  // namespace

// Colours 0x0000FF, 0x00FF00 and 0xFF0000 read as red, green and blue. Restoring -2 leaves only
// red saved, so b gets red. Restoring -3 empties the stack, so the later -1 finds nothing and red
// stays. A level of -5 reaches past three saves and is ignored, as are EMF levels 0 and 1. WMF
// level 1 names the first save (red) and empties the stack, while 4 names no save.
TEST(MetafileState, RestoreHonoursItsLevel) {
  // Red, green and blue saved in turn, white current; then a restore of `level`, text "a", a
  // restore of the last save left, text "b". EMF levels count back from the last save; WMF ones
  // count back too, or name a save by its number when positive.
  struct Case {
    bool wmf;
    int32_t level;
    const char* a;
    const char* b;
  } cases[] = {
      {false, -1, "#0000ff", "#00ff00"}, {false, -2, "#00ff00", "#ff0000"},
      {false, -3, "#ff0000", "#ff0000"}, {false, -5, "#ffffff", "#0000ff"},
      {false, 0, "#ffffff", "#0000ff"},  {false, 1, "#ffffff", "#0000ff"},
      {true, -1, "#0000ff", "#00ff00"},  {true, -2, "#00ff00", "#ff0000"},
      {true, -5, "#ffffff", "#0000ff"},  {true, 0, "#ffffff", "#0000ff"},
      {true, 1, "#ff0000", "#ff0000"},   {true, 2, "#00ff00", "#ff0000"},
      {true, 4, "#ffffff", "#0000ff"},
  };
  const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  for (const Case& c : cases) {
    std::vector<uint8_t> data;
    if (c.wmf) {
      TWMFBuilder wmf;
      for (int i = 0; i < 4; ++i) {
        wmf.Record(0x0209, TMetafileBytes().U32(colours[i]));
        if (i < 3) wmf.Record(0x001E, {});
      }
      // A restore with the case level, text a, a restore of -1, then text b; TextOut takes
      // single-byte text.
      wmf.Record(0x0127, {c.level}).TextOut(1, 2, "a").Record(0x0127, {-1}).TextOut(1, 30, "b");
      data = wmf.Build();
    } else {
      TEMFBuilder emf;
      for (int i = 0; i < 4; ++i) {
        emf.Record(24, {colours[i]});
        if (i < 3) emf.Record(33, {});
      }
      // The level is cast to unsigned 32 bits, so -1 is written as 0xFFFFFFFF.
      emf.Record(34, {static_cast<uint32_t>(c.level)}).Text(1, 2, u"a");
      emf.Record(34, {0xFFFFFFFF}).Text(1, 30, u"b");
      data = emf.Build();
    }
    const std::string svg = Svg(data);
    EXPECT_EQ(TextFills(svg), (std::vector<std::string>{c.a, c.b}))
        << (c.wmf ? "WMF " : "EMF ") << c.level << ": " << svg;
  }

  // Past the kept limit: a restore among the saves that were only counted keeps the state, and
  // one reaching back past them restores the kept save.
  const int32_t extra = static_cast<int32_t>(THtEMFImage::kMaxSavedStates) + 10;
  TEMFBuilder emf;
  emf.Record(24, {0x0000FF}).Record(33, {}).Record(24, {0xFFFFFF});
  for (int32_t i = 0; i < extra; ++i) emf.Record(33, {});
  emf.Record(34, {static_cast<uint32_t>(-5)}).Text(1, 2, u"a");
  // After the first restore, 1 + extra - 5 saves are still open, which is extra - 5 + 1. Restoring
  // that many reaches back exactly to the first save, which holds red, while the -5 before it
  // landed among the counted saves and left white.
  emf.Record(34, {static_cast<uint32_t>(-(extra - 5 + 1))}).Text(1, 30, u"b");
  EXPECT_EQ(TextFills(Svg(emf.Build())), (std::vector<std::string>{"#ffffff", "#ff0000"}));
}

TEST(MetafileState, SkippedDrawingKeepsTextOnly) {
  TEMFBuilder emf;
  TMetafileBytes poly;
  // 16 zero bytes for the bounds, then three points (0,0), (10,0) and (10,10), which record 3
  // turns into the closed path checked below when drawing is on.
  poly.Zeros(16).U32(3).I32(0).I32(0).I32(10).I32(0).I32(10).I32(10);
  // A rectangle, an ellipse and a polygon come before the text; with drawing skipped none of the
  // three elements appears, but the text does.
  emf.Record(43, {10, 10, 20, 20}).Record(42, {0, 0, 5, 5}).Record(3, poly).Text(1, 2, u"kept");
  const std::string skipped = Svg(emf.Build(), true);
  EXPECT_EQ(skipped.find("<rect"), std::string::npos);
  EXPECT_EQ(skipped.find("<ellipse"), std::string::npos);
  EXPECT_EQ(skipped.find("<path"), std::string::npos);
  EXPECT_EQ(TextOf(skipped), "kept");
  const std::string drawn = Svg(emf.Build(), false);
  EXPECT_NE(drawn.find("<rect"), std::string::npos);
  EXPECT_NE(drawn.find("<ellipse"), std::string::npos);
  EXPECT_NE(drawn.find("d=\"M0 0 L10 0 L10 10 z \""), std::string::npos) << drawn;
}

TEST(MetafileState, EndRecordStopsTheLoop) {
  TEMFBuilder emf;
  // Record type 0xFFFFFFFF ends the conversion, so the later text is never reached and only
  // "before" is read.
  emf.Text(1, 2, u"before").Record(0xFFFFFFFF, {}).Text(1, 30, u"after");
  EXPECT_EQ(TextOf(Svg(emf.Build())), "before");
}

// ---- WMF text

TEST(MetafileWmfText, CharsetsFontsAndSpacing) {
  // Each case's charset decides how its single-byte text is decoded. The Symbol face is kept in
  // font-family, while the Western Arial case is written with 'Times New Roman'. All cases share
  // the position and a dy of 13 for the 16 px font.
  struct Case {
    const char* name;
    uint8_t charset;
    std::string face;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"Symbol", 2, "Symbol", "a", "font-family: 'Symbol';fill:#000000\">\xCE\xB1</text>"},
      {"Cyrillic", 204, "Arial", "\xC0\xE1", ">\xD0\x90\xD0\xB1</text>"},
      {"Mac Cyrillic", 77, "Arial", "\x80", ">\xD0\x90</text>"},
      {"Western", 0, "Arial", "\xE9",
       "font-family: 'Times New Roman';fill:#000000\">\xC3\xA9</text>"},
  };
  for (const Case& c : cases) {
    TWMFBuilder wmf;
    // Font height -16 gives 16 px, and record 0x012D with index 0 makes the font current before
    // the text.
    wmf.Font(-16, c.face, c.charset).Record(0x012D, {0}).TextOut(5, 7, c.bytes);
    const std::string svg = Svg(wmf.Build());
    EXPECT_NE(svg.find(c.expected), std::string::npos) << c.name << ": " << svg;
    EXPECT_NE(svg.find("<text x=\"5\" y=\"7\"  dy=\"13\" style=\"font-size: 16px; font-family:"),
              std::string::npos)
        << c.name << ": " << svg;
  }
}

TEST(MetafileWmfText, ExtTextOutForms) {
  TWMFBuilder wmf;
  // Alignment 24 gives no dy, and the advances 10 and 12 split "ab" into two elements: a at x 10
  // and b at x 20.
  wmf.Record(0x012E, {24}).ExtTextOut(10, 20, "ab", 0, {10, 12});
  wmf.ExtTextOut(10, 50, "opaque", 2);
  // The four elements counted are a, b, opaque and one empty element. The empty one's "16px;
  // font-family" spacing is that of the TextOut form checked in CharsetsFontsAndSpacing.
  wmf.Record(0x012E, {8}).ExtTextOut(10, 80, "");
  wmf.TextOut(10, 90, "");
  const std::string svg = Svg(wmf.Build());
  EXPECT_NE(
      svg.find(
          "<text x=\"10\" y=\"20\"  style=\"font-size: 16px;font-family: 'Times New Roman';fill:#000000\">a</text>"
          "<text x=\"20\" y=\"20\"  style=\"font-size: 16px;font-family"),
      std::string::npos)
      << svg;
  EXPECT_NE(svg.find(">opaque</text>"), std::string::npos);
  EXPECT_NE(
      svg.find(
          "dy=\"-0\" style=\"font-size: 16px; font-family: 'Times New Roman';fill:#000000\"></text>"),
      std::string::npos)
      << svg;
  EXPECT_EQ(Count(svg, "<text"), 4u);
}

TEST(MetafileWmfText, ShapesInBothModesAndPathsStartWithAMove) {
  TWMFBuilder wmf;
  // Rectangle values come bottom, right, top, left, so {20, 20, 10, 10} gives x 10, y 10 and a 10
  // by 10 size, written even with drawing skipped.
  wmf.Record(0x041B, {20, 20, 10, 10});
  // Polygon (0,0), (5,0), (5,5); only with drawing on does its "L5 0" appear.
  wmf.Record(0x0324, TMetafileBytes().U16(3).I16(0).I16(0).I16(5).I16(0).I16(5).I16(5));
  // Move and line records give y before x, so (9, 0) then (9, 30) make the path "M0 9 L30 9".
  wmf.Record(0x0214, {9, 0}).Record(0x0213, {9, 30});
  EXPECT_NE(Svg(wmf.Build(), true).find("<rect x=\"10\" y=\"10\" width=\"10\" height=\"10\""),
            std::string::npos);
  EXPECT_EQ(Svg(wmf.Build(), true).find("L5 0"), std::string::npos);
  const std::string drawn = Svg(wmf.Build(), false);
  EXPECT_NE(drawn.find("L5 0"), std::string::npos);
  EXPECT_NE(drawn.find("d=\"M0 9 L30 9 \""), std::string::npos) << drawn;
}

// ---- EMF+

namespace {

// Font object payload: the shared leading word, em size, unit, style and a zero, then the family
// length in UTF-16 units and the family itself. An em size of 12 with unit 3 comes out as 16 px
// (12 × 4/3), and style 1 comes out as bold.
TMetafileBytes PlusFont(float em, uint32_t unit, uint32_t style, const std::u16string& family) {
  TMetafileBytes f;
  f.U32(0xDBC01002)
      .F32(em)
      .U32(unit)
      .U32(style)
      .U32(0)
      .U32(static_cast<uint32_t>(family.size()))
      .Utf16(family);
  return f;
}

// DrawString payload: brush, a zero, the character count, a 100 by 20 layout box at (x, y), then
// the UTF-16 text padded to a 4-byte multiple, in a record of type 0x401C. With flag 0x8000 the
// brush word is taken as an ARGB colour, so 0xFF0000FF gives fill #0000ff.
TMetafileBytes DrawString(uint16_t flags, uint32_t brush, float x, float y,
                          const std::u16string& text) {
  TMetafileBytes d;
  d.U32(brush)
      .U32(0)
      .U32(static_cast<uint32_t>(text.size()))
      .F32(x)
      .F32(y)
      .F32(100)
      .F32(20)
      .Utf16(text)
      .PadTo(4);
  return PlusRecord(0x401C, flags, d);
}

}  // namespace

TEST(MetafileEmfPlus, DrawStringStyleAndBrushes) {
  TEMFBuilder emf;
  TMetafileBytes solid;
  // Solid brush with ARGB 0xFF00FF00, which the first fill rectangle shows as #00ff00.
  solid.U32(0xDBC01002).U32(0).U32(0xFF00FF00);
  TMetafileBytes hatch;
  hatch.U32(0xDBC01002).U32(1).U32(12).U32(0xFFFFFFFF).U32(0xFF000000);
  TMetafileBytes rect;
  rect.U32(1).U32(1).F32(1).F32(2).F32(3).F32(4);
  TMetafileBytes hatchRect;
  hatchRect.U32(2).U32(1).I16(1).I16(2).I16(3).I16(4);
  // Records 0x4008 hold the font and the two brushes. The first fill record 0x400A uses brush 1
  // with the float rectangle (1, 2, 3, 4). The second sets flag 0x4000, gives 16-bit coordinates
  // and uses the white-and-black hatch, seen as #808080. Both rectangles are written although
  // drawing is skipped.
  emf.Plus(Concat({PlusRecord(0x4008, 0x0600, PlusFont(12, 3, 1, u"Segoe 'UI")),
                   PlusRecord(0x4008, 0x0101, solid), PlusRecord(0x4008, 0x0102, hatch),
                   DrawString(0x8000, 0xFF0000FF, 5, 6, u"Hi"), PlusRecord(0x400A, 0, rect),
                   PlusRecord(0x400A, 0x4000, hatchRect)}));
  const std::string svg = Svg(emf.Build(), true);
  EXPECT_NE(svg.find("<text x=\"5\" y=\"6\"  style=\"font-weight:bold;fill:#0000ff;font-size: 16px;"
                     "font-family:'Segoe \\'UI'\">Hi</text>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"  fill=\"#00ff00\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("fill=\"#808080\""), std::string::npos) << svg;
}

TEST(MetafileEmfPlus, DualPictureWritesItsTextOnce) {
  TEMFBuilder emf;
  TMetafileBytes header;
  // With this header, flags 1, the picture is read as dual, so the plain EMF copy of "Once" is not
  // written a second time.
  header.U32(0xDBC01002).U32(1).U32(96).U32(96);
  emf.Plus(Concat({PlusRecord(0x4001, 1, header),
                   PlusRecord(0x4008, 0x0600, PlusFont(10, 2, 0, u"Arial")),
                   DrawString(0x8000, 0xFF000000, 5, 6, u"Once")}));
  emf.Text(5, 6, u"Once");
  EXPECT_EQ(Count(Svg(emf.Build()), ">Once<"), 1u);
}

TEST(MetafileEmfPlus, NestedMetafileImages) {
  // A picture whose image object is a picture, nested `depth` times, drawn into (10, 20, 60, 70).
  auto nested = [](int depth) {
    std::vector<uint8_t> inner = TEMFBuilder(0, 0, 100, 100).Text(1, 2, u"deep").Build();
    for (int i = 0; i < depth; ++i) {
      TMetafileBytes image;
      image.U32(0xDBC01002).U32(2).U32(3).U32(static_cast<uint32_t>(inner.size())).Raw(inner);
      TMetafileBytes points;
      points.U32(0)
          .U32(2)
          .F32(0)
          .F32(0)
          .F32(100)
          .F32(100)
          .U32(3)
          .F32(10)
          .F32(20)
          .F32(60)
          .F32(20)
          .F32(10)
          .F32(70);
      TEMFBuilder outer(0, 0, 100, 100);
      outer.Plus(Concat({PlusRecord(0x4008, 0x0500, image), PlusRecord(0x401B, 0, points)}));
      inner = outer.Build();
    }
    return inner;
  };
  const std::string one = Svg(nested(1));
  EXPECT_NE(one.find("<g width=\"100\" height=\"100\" viewbox=\"0 0 100 100\" style=\"\" "
                     "transform=\"translate(10, 20) scale(0.5, 0.5)\">"),
            std::string::npos)
      << one;
  // Depth 4 still yields the inner text. Depth 10 yields none and must still finish within a
  // second, so nesting stops being followed somewhere between.
  EXPECT_EQ(TextOf(one), "deep");
  EXPECT_EQ(TextOf(Svg(nested(4))), "deep");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TextOf(Svg(nested(10))), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// A nested picture drawn again and again: each drawing is drawn, but with drawing skipped its
// text (all the SVG then holds) is written once, until the image object is defined anew.
TEST(MetafileEmfPlus, NestedPictureDrawnAgainWritesItsTextOnce) {
  const std::vector<uint8_t> inner = TEMFBuilder(0, 0, 100, 100).Text(1, 2, u"deep").Build();
  TMetafileBytes image;
  image.U32(0xDBC01002).U32(2).U32(3).U32(static_cast<uint32_t>(inner.size())).Raw(inner);
  TMetafileBytes points;
  points.U32(0).U32(2).F32(0).F32(0).F32(100).F32(100).U32(3);
  points.F32(10).F32(20).F32(60).F32(20).F32(10).F32(70);
  const TMetafileBytes define = PlusRecord(0x4008, 0x0500, image),
                       draw = PlusRecord(0x401B, 0, points);
  TEMFBuilder outer(0, 0, 100, 100);
  outer.Plus(Concat({define, draw, draw, draw}));
  outer.Plus(Concat({define, draw, draw}));
  const std::vector<uint8_t> picture = outer.Build();
  // One define with three draws, then another define with two. With drawing skipped "deep" appears
  // once per definition, two in all; with drawing on it appears once per draw, five in all.
  EXPECT_EQ(Count(Svg(picture, true), "deep"), 2u);
  EXPECT_EQ(Count(Svg(picture, false), "deep"), 5u);
}

// Converting once and placing many times gives what converting for each box gives.
TEST(MetafileFrame, PlacedPictureEqualsOneConvertedForItsBox) {
  const std::vector<uint8_t> emf = TEMFBuilder(10, 20, 110, 70).Text(12, 30, u"label").Build();
  const std::vector<uint8_t> placeable =
      TWMFBuilder().Placeable(0, 0, 1440, 720, 1440).TextOut(5, 5, "wmf").Build();
  const std::vector<uint8_t> plain = TWMFBuilder().Record(0x020C, {1000, 2000}).Build();
  const TIntRect boxes[] = {{}, {0, 0, 300, 200}, {5, 5, 5, 9}, {0, 0, 1, 1}};
  const UString styles[] = {u"", u"position: absolute;", u"width: 5px"};
  for (const std::vector<uint8_t>* data : {&emf, &placeable, &plain}) {
    for (const bool skip : {true, false}) {
      // Convert parses once into an optional TConvertedMetafile. Place must then match a fresh
      // MetafileToSVG for every box and style, for EMF, placeable WMF and plain WMF, with drawing
      // both skipped and on.
      const std::optional<TConvertedMetafile> converted = THtEMFImage::Convert(*data, skip);
      ASSERT_TRUE(converted);
      for (const TIntRect& box : boxes)
        for (const UString& style : styles)
          EXPECT_EQ(converted->Place(box, style),
                    THtEMFImage::MetafileToSVG(*data, box, style, skip))
              << box.Right << " " << Utf16ToUtf8(style);
    }
  }
  // Three bytes that form no picture give an empty optional.
  EXPECT_FALSE(THtEMFImage::Convert(std::vector<uint8_t>{1, 2, 3}, true));
}

// ---- Damaged pictures

TEST(MetafileDamaged, EndsWhereTheFaultIsAndKeepsEarlierText) {
  // Each damaged picture must still produce a closed svg element, keep the text read before the
  // fault, and finish within a second.
  struct Case {
    const char* name;
    // In the character-count case the string follows 68 payload bytes: the 16-byte bounds, three
    // 4-byte fields, the point, count, offset, options, a 16-byte rectangle and the dx offset. Its
    // offset 76 therefore counts 8 bytes before the payload. Its count 0x7FFFFFF0 is far past the
    // four characters present, yet "abcd" is read.
    std::vector<uint8_t> data;
    const char* text;
  } cases[] = {
      {"zero-length EMF record",
       TEMFBuilder().Text(1, 2, u"kept").RawRecord(18, 4).Text(1, 30, u"lost").Build(), "kept"},
      {"zero-length EMF+ record",
       TEMFBuilder()
           .Text(1, 2, u"kept")
           .Plus(TMetafileBytes().U16(0x4008).U16(0).U32(4).U32(0))
           .Text(1, 30, u"lost")
           .Build(),
       "kept"},
      {"zero-length WMF record",
       TWMFBuilder().TextOut(1, 2, "kept").RawRecord(2, 0x0102).TextOut(1, 30, "lost").Build(),
       "kept"},
      {"object index 0x7FFFFFFF",
       TEMFBuilder()
           .Record(39, {0x7FFFFFFF, 0, 0, 0})
           .Record(37, {0x7FFFFFFF})
           .Record(37, {0})
           .Text(1, 2, u"ok")
           .Build(),
       "ok"},
      {"character count beyond the record",
       TEMFBuilder()
           .Record(84, TMetafileBytes()
                           .Zeros(16)
                           .U32(1)
                           .F32(1)
                           .F32(1)
                           .I32(0)
                           .I32(0)
                           .U32(0x7FFFFFF0)
                           .U32(76)
                           .U32(0)
                           .Zeros(16)
                           .U32(0)
                           .Utf16(u"abcd"))
           .Build(),
       "abcd"},
      {"string offset past the record",
       TEMFBuilder()
           .Record(84, TMetafileBytes()
                           .Zeros(16)
                           .U32(1)
                           .F32(1)
                           .F32(1)
                           .I32(0)
                           .I32(0)
                           .U32(4)
                           .U32(0xFFFFFFF0)
                           .U32(0)
                           .Zeros(16)
                           .U32(0))
           .Build(),
       ""},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string svg = Svg(c.data);
    EXPECT_EQ(TextOf(svg), c.text) << c.name << ": " << svg;
    EXPECT_NE(svg.find("</svg>"), std::string::npos) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
  }
}

TEST(MetafileDamaged, TruncationAndUnusableHeaders) {
  std::vector<uint8_t> emf = TEMFBuilder().Text(1, 2, u"start").Text(1, 30, u"end").Build();
  // With the last 60 bytes gone the first run is still read, and the second is not.
  std::vector<uint8_t> cut(emf.begin(), emf.end() - 60);
  EXPECT_EQ(TextOf(Svg(cut)), "start");
  // Only the first 40 bytes, an empty input, or two bytes all give an empty string rather than an
  // svg element.
  EXPECT_EQ(Svg(std::vector<uint8_t>(emf.begin(), emf.begin() + 40)), "");
  EXPECT_EQ(Svg({}), "");
  EXPECT_EQ(Svg({0xD7, 0xCD}), "");
}

// ---- Real pictures

TEST(MetafileRealFiles, TextOfPicturesFromDocuments) {
  struct Case {
    const char* file;
    const char* text;
  } cases[] = {
      {"sarnoff.wmf", "Sarnoff Corporation"},
      {"symbol-pi.wmf", "\xCF\x80"},
      {"chart-labels.wmf",
       "0.001 0.01 0.1 1 0.01 0.1 1 10 100 1000 mean luminance (cd/m 2 ) contrast threshold vN & B data JND Model"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = ReadFixture(c.file);
    ASSERT_FALSE(data.empty()) << c.file;
    // Each real picture must give the same reading with drawing skipped and with drawing on.
    EXPECT_EQ(TextOf(Svg(data)), c.text) << c.file;
    EXPECT_EQ(TextOf(Svg(data, false)), c.text) << c.file;
  }
}

// The readers' entry point converts without any start-up.
TEST(MetafileInstall, EntryPointAnswersWithoutStartUp) {
  const std::vector<uint8_t> data = TEMFBuilder().Text(1, 2, u"direct").Build();
  // The free MetafileToSVG takes the rectangle as four integers and returns UTF-16; it is called
  // here with no set-up before it.
  EXPECT_NE(MetafileToSVG(data, 0, 0, 0, 0, u"", true).find(u">direct</text>"), UString::npos);
}

}  // namespace metafiletests
