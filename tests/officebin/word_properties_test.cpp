// Property lists of Word files: parsing, look-ups, style resolution and the CSS converters.
#include <gtest/gtest.h>

#include <vector>

#include "officebin/word/WordDocument.h"
#include "officebin/word/WordProperties.h"
#include "platform/CSSStyleSet.h"

namespace word_properties_test {

namespace {

// Parses the whole buffer from offset 0; `word6` switches to `Parse6`, where opcodes are one byte
// (68 and 85 below) rather than two little-endian bytes.
TWordPropertyList Parsed(std::vector<uint8_t> bytes, bool word6 = false) {
  TWordPropertyList list;
  int64_t position = 0;
  if (word6) list.Parse6(bytes, position, static_cast<int64_t>(bytes.size()), false);
  else list.Parse(bytes, position, static_cast<int64_t>(bytes.size()), false);
  return list;
}

// Converts against an empty `TWordDocument`, so any font look-up finds nothing, which is why the
// font case below yields no CSS.
std::string CharacterCSS(std::vector<uint8_t> bytes) {
  TWordDocument doc;
  TCSSStyleSet style;
  WordCharacterCSS(Parsed(std::move(bytes)), doc, style);
  return Utf16ToUtf8(style.AsString());
}

// Copies the operand into a vector so `EXPECT_EQ` can compare it and print it on failure.
std::vector<uint8_t> Bytes(const TWordOperand& operand) { return {operand.begin(), operand.end()}; }

// `inCell` is passed through unchanged; the paragraph table shows it turning a negative
// space-before into `padding-top:0px` instead of a margin.
std::string ParagraphCSS(std::vector<uint8_t> bytes, bool inCell = false) {
  return Utf16ToUtf8(WordParagraphCSS(Parsed(std::move(bytes)), inCell));
}

}  // namespace

TEST(WordProperties, ParsingKeepsOperandSizesAndStaysInside) {
  // Word 6/95: opcode 68 has a length byte; 3 bytes follow; the next opcode parses normally.
  const TWordPropertyList six = Parsed({68, 3, 1, 2, 3, 85, 1, 0}, true);
  ASSERT_EQ(six.Entries.size(), 2u);
  EXPECT_EQ(Bytes(six.Entries[0].Operand), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(six.Entries[1].Opcode, 85);
  // sprmTDefTable: a 16-bit length, operand of length − 1 bytes.
  const TWordPropertyList def = Parsed({0x08, 0xD6, 4, 0, 9, 8, 7, 0x35, 0x08, 1, 0});
  ASSERT_EQ(def.Entries.size(), 2u);
  EXPECT_EQ(Bytes(def.Entries[0].Operand), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_TRUE(def.IsOn(0x0835));
  // An operand past the end stays zero-filled; a huge sprmPChgTabs stays inside its buffer.
  const TWordPropertyList cut = Parsed({0x00, 0x00, 0x0F, 0x64, 0xFF, 0x7F});
  ASSERT_FALSE(cut.Entries.empty());
  // The expected 800-byte operand is far longer than this 7-byte input, so its content can only
  // come from zero-fill; `Byte(0)` reading 0 shows nothing was read past the buffer.
  const TWordPropertyList tabs = Parsed({0x15, 0xC6, 255, 200, 1, 2, 3});
  ASSERT_EQ(tabs.Entries.size(), 1u);
  EXPECT_EQ(tabs.Entries[0].Operand.size(), 800u);
  EXPECT_EQ(tabs.Entries[0].Byte(0), 0);
}

TEST(WordProperties, LookupsAndTableDepth) {
  // Opcode 0x0835 appears twice, first with 0x81 and then with 0x80, and 0x2416 with value 1 marks
  // the paragraph as inside a table at depth 1.
  TWordPropertyList list = Parsed({0x35, 0x08, 0x81, 0x35, 0x08, 0x80, 0x16, 0x24, 1});
  EXPECT_FALSE(list.IsOn(0x0835));  // the later entry wins
  EXPECT_EQ(list.TableDepth(), 1);
  TWordPropertyList style = Parsed({0x36, 0x08, 1});
  // After `Merge`, the style's entry comes first, so the list's own later entries still win
  // look-ups.
  list.Merge(style);
  EXPECT_EQ(list.Entries.front().Opcode, 0x0836);
  EXPECT_TRUE(list.IsOn(0x0836));
  // The four-byte depth 3 followed by an all-0xFF four-byte operand resolves to 2, which matches 3
  // plus −1.
  EXPECT_EQ(Parsed({0x16, 0x24, 1, 0x49, 0x66, 3, 0, 0, 0, 0x4A, 0x66, 0xFF, 0xFF, 0xFF, 0xFF})
                .TableDepth(),
            2);
  // An opcode that is absent returns the caller's default.
  EXPECT_EQ(list.Value16(0x1234, 7), 7);
}

TEST(WordProperties, CharacterCSS) {
  // Each row is a property list and the exact CSS it should produce; the empty rows show a later
  // or zero operand cancelling an earlier one, e.g. colour index 6 then 0.
  struct Case {
    std::vector<uint8_t> sprms;
    const char* css;
  } cases[] = {
      {{0x35, 0x08, 0x81}, "font-weight:bold;"},
      {{0x35, 0x08, 0x80}, ""},
      {{0x3E, 0x2A, 1, 0x37, 0x08, 1}, "text-decoration:underline line-through;"},
      {{0x3E, 0x2A, 1}, "text-decoration: underline;"},
      {{0x3E, 0x2A, 1, 0x37, 0x08, 0}, ""},
      {{0x42, 0x2A, 6, 0x42, 0x2A, 0}, ""},
      {{0x42, 0x2A, 6}, "color:#ff0000;"},
      {{0x70, 0x68, 0, 0, 0, 0}, ""},
      {{0x70, 0x68, 0x12, 0x34, 0x56, 0}, "color:#123456;"},
      {{0x43, 0x4A, 23, 0}, "font-size:11pt;"},
      {{0x48, 0x2A, 1}, "vertical-align:super;"},
      {{0x4F, 0x4A, 50, 0}, ""},  // no such font
  };
  // Font size 23 is in half-points: 23 / 2 = 11.5, which is written as 11pt.
  for (auto& c : cases) EXPECT_EQ(CharacterCSS(c.sprms), c.css);
}

// Worked values: 0x0168 = 360, so 360 / 240 = 1.5 lines; 0x05A0 = 1440 twips = 96px at 15 twips
// per pixel; 0xFEE8 = −280 twips ≈ −18.7, giving −19px.
TEST(WordProperties, ParagraphAndRowCSS) {
  struct Case {
    std::vector<uint8_t> sprms;
    bool inCell;
    const char* css;
  } cases[] = {
      {{0x12, 0x64, 0x68, 0x01, 1, 0}, false, "line-height:1.5;"},
      {{0x12, 0x64, 0x10, 0xFF, 0, 0}, false, "line-height:16px;"},
      {{0x12, 0x64, 0x2C, 0x01, 0, 0}, false, ""},
      {{0x61, 0x24, 1, 0x61, 0x24, 2}, false, "text-align:right;"},
      {{0x24, 0x64, 0xFF, 0xFF, 0xFF, 0xFF}, false, "padding-top:31pt;"},  // no border
      {{0x24, 0x64, 8, 1, 1, 0}, false, "border-top:solid #000000 1pt;"},
      {{0x13, 0xA4, 0xA0, 0x05}, false, "margin-top:96px;"},
      {{0x13, 0xA4, 0x60, 0xFA}, true, "padding-top:0px;"},
      {{0x60, 0x84, 0xE8, 0xFE}, false, "text-indent:-19px;"},
      // A style's centre tab at 720 and the paragraph's right tab at 1440 add up.
      {{0x0D, 0xC6, 5, 0, 1, 0xD0, 0x02, 1, 0x0D, 0xC6, 5, 0, 1, 0xA0, 0x05, 2},
       false,
       "tab-stops: center 48px right 96px;"},
  };
  for (auto& c : cases) EXPECT_EQ(ParagraphCSS(c.sprms, c.inCell), c.css);
  // 0xFED4 is −300 twips, and the row height comes out as its magnitude, 20px.
  EXPECT_EQ(Utf16ToUtf8(WordTableRowCSS(Parsed({0x07, 0x94, 0xD4, 0xFE}))), "height:20px;");
  EXPECT_EQ(Utf16ToUtf8(WordShdToCSS(std::vector<uint8_t>{0x10, 0x20, 0x30, 0, 0, 0, 0, 0, 1, 0})),
            "#102030");
  EXPECT_EQ(Utf16ToUtf8(WordShdToCSS(std::vector<uint8_t>{0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0})),
            "");
  // Colour index 17 lies outside the palette and gives an empty string.
  EXPECT_EQ(Utf16ToUtf8(WordColorToHTML(17)), "");
}

TEST(WordProperties, StyleResolution) {
  TWordDocument doc;
  doc.StyleSheet.Styles.resize(6);
  // Packs the 12-bit base index into the high nibble of `Base[2]` and into `Base[3]`: base 0xFFF
  // gives 0xF1 and 0xFF, and base 5 gives 0x51 and 0.
  auto style = [&](size_t index, int base, std::vector<uint8_t> sprms) {
    TWordStyleItem& item = doc.StyleSheet.Styles[index];
    item.Empty = false;
    item.Base[2] = static_cast<uint8_t>((base << 4) | 1);
    item.Base[3] = static_cast<uint8_t>(base >> 4);
    item.Properties = Parsed(std::move(sprms));
  };
  style(0, 0xFFF, {0x35, 0x08, 1});  // Normal: bold
  style(1, 0, {0x61, 0x24, 1});      // based on Normal: centred
  style(2, 1, {0x36, 0x08, 1});      // based on 1: italic
  style(3, 3, {0x61, 0x24, 3});      // based on itself
  // Based on each other, each adding a tab stop and an underline.
  style(4, 5, {0x0D, 0xC6, 5, 0, 1, 0x90, 0x00, 0, 0x3E, 0x2A, 1});
  style(5, 4, {0x0D, 0xC6, 5, 0, 1, 0x20, 0x01, 0, 0x3E, 0x2A, 1});
  struct Case {
    uint16_t istd;
    std::vector<uint8_t> own;
    const char* paragraph;
    const char* characters;
  } cases[] = {
      {0, {}, "", ""},  // Normal is never merged
      {2, {}, "text-align:center;", "font-style:italic;"},
      {2, {0x61, 0x24, 2}, "text-align:right;", "font-style:italic;"},
      {3, {}, "text-align:justify;", ""},
      {9, {0x61, 0x24, 2}, "text-align:right;", ""},  // no such style
      // Each style of the cycle once.
      {4, {}, "tab-stops: 19px 10px;", "text-decoration: underline underline;"},
  };
  // Each case sets the paragraph's style index, resolves it through the chain of bases, and checks
  // both converters on the merged result.
  for (auto& c : cases) {
    TWordParaStyle set;
    set.Own = Parsed(c.own);
    set.Own.Istd = c.istd;
    // In the 4↔5 cycle, tabs at 0x0120 = 288 twips (19px) and 0x0090 = 144 twips (10px) each
    // appear once, with style 5's stop first.
    doc.ResolveParagraphStyle(set);
    EXPECT_EQ(Utf16ToUtf8(WordParagraphCSS(set.Resolved, false)), c.paragraph) << c.istd;
    TCSSStyleSet chars;
    WordCharacterCSS(set.Resolved, doc, chars);
    EXPECT_EQ(Utf16ToUtf8(chars.AsString()), c.characters) << c.istd;
  }
}

TEST(WordProperties, TabStopsStopAtTheMostAParagraphCanHave) {
  // Two changes of 50 stops each: 64 are written.
  std::vector<uint8_t> change{0x0D, 0xC6, 152, 0, 50};
  for (int k = 0; k < 50; ++k) change.insert(change.end(), {static_cast<uint8_t>(k), 1});
  change.insert(change.end(), 50, 0);
  std::vector<uint8_t> sprms = change;
  sprms.insert(sprms.end(), change.begin(), change.end());
  const std::string css = ParagraphCSS(sprms);
  size_t stops = 0;
  // Every stop is written with a `px` unit, so counting the `px` occurrences counts the stops.
  for (size_t at = css.find("px"); at != std::string::npos; at = css.find("px", at + 2)) ++stops;
  EXPECT_EQ(stops, 64u) << css;
}

TEST(WordProperties, CharacterStylesNamingEachOtherEnd) {
  // Each style names itself and the next two by sprmCIstd: cycles are skipped and the branching
  // is bounded.
  TWordDocument doc;
  doc.StyleSheet.Styles.resize(40);
  // Style i names i, i+1 and i+2 (mod 40) through opcode 0x4A30 and then sets bold; the output
  // still holds a single bold declaration.
  for (uint16_t i = 0; i < 40; ++i) {
    std::vector<uint8_t> sprms;
    for (uint16_t next :
         {i, static_cast<uint16_t>((i + 1) % 40), static_cast<uint16_t>((i + 2) % 40)}) {
      sprms.insert(sprms.end(), {0x30, 0x4A, static_cast<uint8_t>(next), 0});
    }
    sprms.insert(sprms.end(), {0x35, 0x08, 1});
    doc.StyleSheet.Styles[i].Properties = Parsed(sprms);
  }
  TCSSStyleSet style;
  WordCharacterCSS(doc.StyleSheet.Styles[0].Properties, doc, style);
  EXPECT_EQ(Utf16ToUtf8(style.AsString()), "font-weight:bold;");
}

}  // namespace word_properties_test
