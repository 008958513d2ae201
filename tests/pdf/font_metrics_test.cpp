/*
 * Checks the font metrics layer against hand-worked numbers: standard-font widths and their
 * aliases, the per-CID width table ReadCIDWidths builds from /W elements given directly or parsed
 * from text, the width of a run of codes, the scaling of ascent and descent, and the mapping of
 * PostScript names to a family with bold and italic flags. The CID cases pin how out-of-range,
 * incomplete and overlapping /W entries are clamped, dropped or overridden.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pdf/FontMetrics.h"
#include "pdf/PDFObjects.h"
#include "tests/TimeAllowance.h"

namespace font_metrics_test {

TEST(FontMetrics, StandardFontWidths) {
  // Codes 32 'space', 65 'A', 87 'W', 97 'a', 109 'm', 128 Euro, 149 bullet, 255 'ydieresis'.
  const int codes[] = {32, 65, 87, 97, 109, 128, 149, 255};
  struct {
    const char* Font;
    std::vector<int> Widths;
  } cases[] = {
      {"Helvetica", {278, 667, 944, 556, 833, 556, 350, 500}},
      {"Arial", {278, 667, 944, 556, 833, 556, 350, 500}},
      {"Helvetica-Oblique", {278, 667, 944, 556, 833, 556, 350, 500}},
      {"Helvetica-Bold", {278, 722, 944, 556, 889, 556, 350, 556}},
      {"Helvetica-BoldOblique", {278, 722, 944, 556, 889, 556, 350, 556}},
      {"Times-Roman", {250, 722, 944, 444, 778, 500, 350, 500}},
      {"Times", {250, 722, 944, 444, 778, 500, 350, 500}},
      {"Times-Italic", {250, 611, 833, 500, 722, 500, 350, 444}},
      {"Times-Oblique", {250, 611, 833, 500, 722, 500, 350, 444}},
      {"Times-Bold", {250, 722, 1000, 500, 833, 500, 350, 500}},
      {"Times-BoldItalic", {250, 667, 889, 500, 778, 500, 350, 444}},
      {"Courier", {600, 600, 600, 600, 600, 600, 600, 600}},
      {"Courier-Bold", {600, 600, 600, 600, 600, 600, 600, 600}},
      {"Courier-BoldOblique", {600, 600, 600, 600, 600, 600, 600, 600}},
      {"Symbol", {250, 722, 768, 631, 576, 790, 0, 0}},
      {"ZapfDingbats", {278, 692, 776, 789, 873, 390, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::vector<int32_t> w = Standard14Widths(c.Font);
    ASSERT_EQ(w.size(), 226u) << c.Font;
    for (size_t i = 0; i < std::size(codes); ++i)
      EXPECT_EQ(w[codes[i] - kStandard14FirstChar], c.Widths[i]) << c.Font << " " << codes[i];
  }
  const std::vector<int32_t> helvetica = Standard14Widths("Helvetica");
  const std::vector<int32_t> times = Standard14Widths("Times-Bold");
  // The two leading entries are a font-wide pair rather than widths; the last
  // NormalizeAscentDescent case below starts from the Times-Bold pair 891 and -216.
  EXPECT_EQ(helvetica[0], 905);
  EXPECT_EQ(helvetica[1], -212);
  EXPECT_EQ(times[0], 891);
  EXPECT_EQ(times[1], -216);
  // Codes with no WinAnsi glyph, and 0xA0 and 0xAD, read 0.
  for (int code : {127, 129, 141, 143, 144, 157, 160, 173})
    EXPECT_EQ(helvetica[code - 30], 0) << code;
  // Lookup is by exact name, so lower case, the comma style, an MT suffix, Courier-Italic and the
  // empty name give no table.
  for (const char* name : {"helvetica", "Helvetica,Bold", "ArialMT", "Courier-Italic", ""})
    EXPECT_TRUE(Standard14Widths(name).empty()) << name;
}

// Each element is a number or a list (V): "c [w1 w2 ...]" sets consecutive CIDs from c, "c1 c2 w"
// sets c1 through c2, and gaps read DW. FirstWidthCID is the start of the first element kept, not
// the lowest CID set, as the cases starting at 5 and 20 show.
TEST(FontMetrics, CompositeWidths) {
  using V = std::vector<double>;
  struct {
    std::vector<TWidthsElement> W;
    int32_t DW;
    std::vector<std::pair<int, int>> CIDWidths;  // CID, width; beyond the array: -1
    int32_t FirstWidthCID;
  } cases[] = {
      {{1.0, V{500, 600}, 10.0, 12.0, 700.0},
       1000,
       {{1, 500}, {2, 600}, {5, 1000}, {10, 700}, {12, 700}, {13, 1000}},
       1},
      {{1.0, V{500, 600}, 10.0, 12.0, 700.0}, 0, {{5, 0}, {11, 700}}, 1},
      {{3.0, V{499.5, 500.5}}, 0, {{3, 500}, {4, 500}}, 3},  // rounded halves to even
      {{5.0, 6.0}, 0, {{5, -1}}, -1},                        // incomplete range: ignored
      {{5.0}, 0, {{5, -1}}, -1},
      {{2147483648.0, V{500}, 7.0, 7.0, 300.0}, 0, {{7, 300}}, 7},  // a CID far beyond 65,535
      {{65535.0, V{1, 2}}, 0, {{65535, 1}}, 65535},
      {{-5.0, 3.0, 250.0}, 0, {{0, 250}, {3, 250}}, 0},
      {{100.0, 4294967296.0, 9.0}, 0, {{65535, 9}, {100, 9}}, 100},
      // A later range or list overrides what an earlier one set, in either order.
      {{0.0, 10.0, 500.0, 5.0, V{700, 800}},
       0,
       {{4, 500}, {5, 700}, {6, 800}, {7, 500}, {63, 0}, {64, -1}},
       0},
      {{5.0, V{700, 800}, 0.0, 10.0, 500.0, 8.0, 8.0, 1.0},
       0,
       {{5, 500}, {6, 500}, {8, 1}, {68, 0}, {69, -1}},
       5},
      {{-2.0, V{1, 2, 3}}, 0, {{0, 3}, {1, 0}}, 0},  // a list that starts below CID 0
      // The wide range fills the gaps around two later ones and keeps the earliest from showing.
      {{20.0, 30.0, 7.0, 0.0, 100.0, 1.0, 40.0, 50.0, 9.0, 60.0, V{4, 5}},
       0,
       {{0, 1},
        {20, 1},
        {39, 1},
        {40, 9},
        {50, 9},
        {51, 1},
        {60, 4},
        {61, 5},
        {62, 1},
        {100, 1},
        {147, 0},
        {148, -1}},
       20},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    const TCIDWidths w = ReadCIDWidths(c.W, c.DW);
    EXPECT_EQ(w.FirstWidthCID, c.FirstWidthCID) << k;
    // The expected ends (64 from CID 0, 69 from 5, 148 from 20) fit a table whose length past
    // FirstWidthCID is a whole number of 64-CID blocks filled with DW; this bound leaves room for
    // one block past kMaxWidthCID.
    EXPECT_LE(w.Widths.size(), size_t(kMaxWidthCID) + 64) << k;
    for (auto [cid, width] : c.CIDWidths)
      EXPECT_EQ(size_t(cid) < w.Widths.size() ? w.Widths[cid] : -1, width) << k << " CID " << cid;
  }
}

TEST(FontMetrics, CompositeWidthsSetEachCIDOnce) {
  // Ten thousand ranges over every CID: each CID is painted once, by the range that wins, and
  // the table is that one range, not a width for each of 65,536 CIDs.
  std::vector<TWidthsElement> w;
  // Each iteration adds the range "0 65535 i", so width 9999 must win everywhere; repainting every
  // CID for each range would be 655,360,000 writes, which the time allowance catches.
  for (int i = 0; i < 10'000; ++i) {
    w.emplace_back(0.0);
    w.emplace_back(65535.0);
    w.emplace_back(double(i));
  }
  const auto start = std::chrono::steady_clock::now();
  const TCIDWidths widths = ReadCIDWidths(w, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, TimeAllowance(0.5));
  ASSERT_EQ(widths.Widths.size(), size_t(kMaxWidthCID) + 1);
  EXPECT_EQ(widths.Widths[0], 9999);
  EXPECT_EQ(widths.Widths[65535], 9999);
  EXPECT_EQ(widths.Widths.RunCount(), 1u);
}

TEST(FontMetrics, CompositeWidthsFromAParsedArray) {
  const std::string text = "[1 [500 600] 10 12 700 /Junk [1 2]]";
  TPDFTokenizer tokenizer(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  tokenizer.NextToken();
  std::unique_ptr<TPDFObject> w = ParsePDFObject(tokenizer, nullptr);
  ASSERT_TRUE(w && w->AsArray());
  const std::vector<TWidthsElement> elements = WidthsElements(*w->AsArray());
  // FirstWidthCID stays 1, where the first element starts, even though the later /Junk list sets
  // CID 0; CID 5 falls in a gap and reads the DW of 1000.
  const TCIDWidths widths = ReadCIDWidths(elements, 1000);
  EXPECT_EQ(widths.FirstWidthCID, 1);
  EXPECT_EQ(widths.Widths[1], 2);  // the name reads as CID 0, whose list sets CIDs 0 and 1
  EXPECT_EQ(widths.Widths[0], 1);
  EXPECT_EQ(widths.Widths[2], 600);
  EXPECT_EQ(widths.Widths[5], 1000);
  EXPECT_EQ(widths.Widths[12], 700);
}

TEST(FontMetrics, LineWidthAndDescriptorMetrics) {
  const std::vector<int32_t> widths = {500, 0};
  const std::vector<uint32_t> codes = {65, 66};
  // Widths count in thousandths of the size: B's zero entry falls back to the missing width 600,
  // so (500 + 600) * 10 / 1000 = 11; codes outside the table take 600 too, 18 for three, and with
  // missing width 0 the last call sums 500 + 600 + 0.
  EXPECT_FLOAT_EQ(LineWidth(widths, 65, 600, codes, 10), 11);
  const std::vector<uint32_t> outside = {64, 67, 0xFFFFFFFF};
  EXPECT_FLOAT_EQ(LineWidth(widths, 65, 600, outside, 10), 18);
  const std::vector<int32_t> simple = {500, 600};
  const std::vector<uint32_t> abc = {65, 66, 67};
  EXPECT_FLOAT_EQ(LineWidth(simple, 65, 0, abc, 1000), 1100);

  struct {
    int32_t Ascent, Descent, WantAscent, WantDescent;
  } cases[] = {{750, -250, 750, -250},
               {1500, -500, 750, -250},
               {0, 0, 0, 0},
               {-100, 50, -100, 50},
               {891, -216, 805, -195}};
  // A span above 1000 is scaled to 1000 and rounded: 891 and -216 span 1107, giving 891 * 1000 /
  // 1107 = 805 and -195; a span of exactly 1000, zero or below zero is kept.
  for (auto c : cases) {
    const TAscentDescent r = NormalizeAscentDescent(c.Ascent, c.Descent);
    EXPECT_EQ(r.Ascent, c.WantAscent) << c.Ascent << " " << c.Descent;
    EXPECT_EQ(r.Descent, c.WantDescent) << c.Ascent << " " << c.Descent;
  }
}

TEST(FontMetrics, FontNames) {
  struct {
    const char16_t* Name;
    bool HasProgram;
    std::u16string Family;
    bool Bold, Italic;
  } cases[] = {
      {u"Arial,BoldItalic", false, u"Arial", true, true},
      {u"Arial,Bold", false, u"Arial", true, false},
      {u"Arial, Italic", false, u"Arial", false, true},
      {u"Arial-BoldMT", false, u"Arial", true, false},
      {u"Arial-Bold", false, u"Arial", true, false},
      {u"Helvetica-Oblique", false, u"Arial", false, false},
      {u"ArialMT", false, u"Arial", false, false},
      {u"TimesNewRomanPSMT", false, u"Times New Roman", false, false},
      {u"Times-Roman", false, u"Times New Roman", false, false},
      {u"CourierNewPSMT", false, u"Courier New", false, false},
      {u"Verdana-Italic", false, u"Verdana", false, false},
      {u"TrebuchetMS", false, u"Trebuchet MS", false, false},
      {u"OpenSans-Regular", false, u"Lucida Sans", false, false},
      {u"Garamond-Light", false, u"Garamond Light", false, false},
      {u"", false, u"Arial", false, false},
      {u"ABCDEF+Arial-BoldMT", true, u"ABCDEF+Arial12", false, false},
      {u"ABCDEF+Arial,Bold", true, u"ABCDEF+Arial,Bold12", false, false},
  };
  // Bold after a hyphen or comma sets bold, but Italic or Oblique sets italic only after a comma,
  // as the Helvetica-Oblique and Verdana-Italic rows show; with a program the whole name, subset
  // prefix included, comes back with the size appended and both flags false.
  for (const auto& c : cases) {
    bool bold = false, italic = false;
    EXPECT_EQ(NormalizeFontName(c.Name, c.HasProgram, 12, bold, italic), c.Family);
    EXPECT_EQ(bold, c.Bold) << std::string(c.Family.begin(), c.Family.end());
    EXPECT_EQ(italic, c.Italic) << std::string(c.Family.begin(), c.Family.end());
  }
  // bold starts true here, so the call must clear it rather than only leave it untouched.
  bool bold = true, italic = false;
  NormalizeFontName(u"ABCDEF+Arial", true, 7, bold, italic);
  EXPECT_FALSE(bold);  // an embedded program draws its own weight
}

}  // namespace font_metrics_test
