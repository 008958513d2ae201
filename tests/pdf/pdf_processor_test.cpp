#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "pdf/PDFColorSpace.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFHtmlOutput.h"
#include "pdf/PDFPageState.h"
#include "pdf/PDFProcessor.h"
#include "pdf_test_support.h"

namespace pdf_processor_test {

using namespace pdftest;

namespace {

// A one-page document whose page has the resources in object 5 (extra objects from 6 on).
std::unique_ptr<TPDFDocument> LoadWithResources(const std::string& resources,
                                                std::map<int, std::string> extra = {},
                                                const std::string& pageEntries = "") {
  auto objects = OnePage();
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R " +
               pageEntries + " >>";
  objects[5] = resources.empty() ? "<< >>" : resources;
  for (auto& [number, body] : extra) objects[number] = body;
  auto doc = std::make_unique<TPDFDocument>();
  doc->TextOnly = true;  // no image converter is needed to load
  doc->LoadFromBytes(Bytes(BuildPDF(objects, "/Root 1 0 R")));
  doc->TextOnly = false;
  return doc;
}

struct TRun {
  std::unique_ptr<TPDFDocument> Doc;
  std::unique_ptr<TFastString> Sink;
  std::unique_ptr<TPDFHtmlOutput> Html;
  std::unique_ptr<TPDFPageState> Output;
  std::unique_ptr<TPDFProcessor> Processor;
  std::string Content;
};

// Runs `content` on the document's first page under the page matrix.
TRun RunContent(const std::string& content, const std::string& resources = "",
                std::map<int, std::string> extra = {}, bool textOnly = false) {
  TRun run;
  run.Doc = LoadWithResources(resources, std::move(extra));
  run.Doc->TextOnly = textOnly;
  run.Content = content;
  TPDFPage* page = run.Doc->GetPage(0);
  run.Sink = std::make_unique<TFastString>();
  run.Html = std::make_unique<TPDFHtmlOutput>(*run.Doc, *run.Sink);
  run.Output = std::make_unique<TPDFPageState>(*run.Doc, page, *run.Html);
  run.Processor = std::make_unique<TPDFProcessor>(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(run.Content.data()),
                               run.Content.size()),
      page, page->GetResources(), *run.Output);
  run.Processor->Run(page->Matrix);
  return run;
}

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

}  // namespace

TEST(PDFProcessor, ColourOperatorsAndSpaces) {
  const std::string spaces =
      "<< /ColorSpace << /Sep [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
      "/C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>] /Calc [/Separation /Red /DeviceRGB 6 0 R] "
      "/Bad [/Separation /Bad /DeviceRGB 7 0 R] /Idx [/Indexed /DeviceRGB 1 <FF0000 00FF00>] "
      "/Gray [/CalGray << /WhitePoint [0.9505 1 1.089] >>] /Pat /Pattern >> >>";
  const std::map<int, std::string> functions = {
      {6, Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ pop 1 0 0 }")},
      {7, Stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ pop pop pop }")}};
  struct Case {
    const char* content;
    uint32_t fill, stroke;
  } cases[] = {
      {"0 0 1 rg", 0xFF0000FF, 0xFF000000},
      {"0.5 0.5 0.5 RG 0.5 0.5 0.5 rg", 0xFF808080, 0xFF7F7F7F},
      {"0.5 g", 0xFF808080, 0xFF000000},
      {"0 0 0 1 k 1 0 0 0 K", 0xFF231F20, 0xFF00ACEF},
      {"/DeviceRGB cs 1 0 0 sc", 0xFFFF0000, 0xFF000000},
      {"/Sep cs 1 scn", 0xFF231F20, 0xFF000000},
      {"/Calc cs 1 scn", 0xFFFF0000, 0xFF000000},
      {"0 0 1 rg /Bad cs 1 scn", 0xFF000000, 0xFF000000},  // a failing function: black
      {"/Idx cs 0.0196 sc", 0xFFFF0000, 0xFF000000},       // index 5 of 2 entries wraps to entry 0
      {"/Gray cs 1 sc", 0xFFFAFAFA, 0xFF000000},
      {"/Pat cs /P0 scn", 0xFFFFFFFF, 0xFF000000},  // no such pattern
      {"/Nothing CS 0 1 0 SC", 0xFF000000, 0xFF00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TRun run = RunContent(c.content, spaces, functions);
    EXPECT_EQ(run.Processor->State.FillColor, c.fill) << std::hex << run.Processor->State.FillColor;
    EXPECT_EQ(run.Processor->State.StrokeColor, c.stroke)
        << std::hex << run.Processor->State.StrokeColor;
  }
  TPDFDocument doc;
  EXPECT_EQ(CreatePDFColorSpace(&doc, nullptr, 4)->ConvertColor(0xFFFFFFFF), 0u);
}

TEST(PDFProcessor, StateOperatorsAndDamagedStreams) {
  const std::string resources =
      "<< /ExtGState << /G1 << /SMask /None /BM /Multiply /OPM 1 >> /G2 << /SMask << /S /Alpha >> >> >> >>";
  TRun leading = RunContent("BT 12 TL T* ET");
  EXPECT_FLOAT_EQ(leading.Processor->State.LineMatrix.f, -12);
  TRun noLeading = RunContent("BT T* ET");
  EXPECT_FLOAT_EQ(noLeading.Processor->State.LineMatrix.f, 0);
  EXPECT_DOUBLE_EQ(RunContent("-50 Tz").Processor->State.HorizScale, 0.5);
  TRun saved = RunContent("3 Tw q 2 Tw 80 Tz Q");
  EXPECT_DOUBLE_EQ(saved.Processor->State.WordSpacing, 3);
  EXPECT_DOUBLE_EQ(saved.Processor->State.HorizScale, 1);

  std::string longDash = "[";
  for (int i = 0; i < 1000; ++i) longDash += "3 ";
  struct DashCase {
    std::string content;
    uint8_t kind;
    size_t values;
  } dashes[] = {{"[3 2] 0 d", 3, 2},
                {"[2 2] 0 d", 1, 2},
                {"[] 0 d", 0, 0},
                {"[4] 0 d", 1, 1},
                {"d", 0, 0},
                // A long pattern keeps its first lengths.
                {longDash + "] 0 d", 1, size_t(TPDFProcessor::kMaxDashValues)}};
  for (const DashCase& c : dashes) {
    SCOPED_TRACE(c.content);
    TRun run = RunContent(c.content);
    EXPECT_EQ(run.Processor->State.DashKind, c.kind);
    EXPECT_EQ(run.Processor->State.DashCount(), c.values);
  }

  TRun none = RunContent("/G2 gs /G1 gs", resources);
  EXPECT_EQ(none.Processor->State.SoftMask, nullptr);
  EXPECT_EQ(none.Processor->State.Blend(), "Multiply");
  EXPECT_EQ(none.Processor->State.OverprintMode, 1);
  EXPECT_NE(RunContent("/G2 gs", resources).Processor->State.SoftMask, nullptr);

  // Unknown operators, missing operands and a Q without q are skipped; the rest still runs and
  // the page matrix stays.
  TRun damaged = RunContent("Q Q (x) Tjx 1 rg 1 0 0 rg 5 Tm Langx 0 0 1 RG 2 0 0 2 0 0 cm 7 cm");
  EXPECT_EQ(damaged.Processor->State.FillColor, 0xFFFF0000);
  EXPECT_EQ(damaged.Processor->State.StrokeColor, 0xFF0000FF);
  EXPECT_NEAR(damaged.Processor->State.CTM.a, 2 * 1.333333, 1e-4);
  EXPECT_NEAR(damaged.Processor->State.CTM.d, -2 * 1.333333, 1e-4);
  // Operands beyond single precision, and matrices that multiply beyond it, stay finite.
  TRun huge = RunContent("1e38 0 0 1e38 0 0 cm 1e38 0 0 1e38 0 0 cm 5e300 Tz BT 1e300 1e300 Td ET");
  EXPECT_TRUE(std::isfinite(huge.Processor->State.CTM.a));
  EXPECT_TRUE(std::isfinite(huge.Processor->State.LineMatrix.e));
}

// Saved states stop at a depth cap on both roads: a q past it is ignored and so is the Q that
// closes it, so the states saved below the cap are restored by their own Q.
TEST(PDFProcessor, SavedStatesStopAtTheDepthCapAndStayMatched) {
  constexpr size_t kPast = 40;
  const size_t cap = TPDFProcessor::kMaxSaveDepth;
  std::string content = "1 Tw ";
  for (size_t i = 0; i < cap + kPast; ++i) content += "q ";
  content += "2 Tw ";
  for (size_t i = 0; i < kPast; ++i) content += "Q ";
  for (bool textOnly : {false, true}) {
    SCOPED_TRACE(textOnly ? "text only" : "full");
    TRun past = RunContent(content, "", {}, textOnly);
    EXPECT_EQ(past.Processor->StateStack.size(), cap);
    EXPECT_DOUBLE_EQ(past.Processor->State.WordSpacing, 2);
    TRun restored = RunContent(content + "Q", "", {}, textOnly);
    EXPECT_EQ(restored.Processor->StateStack.size(), cap - 1);
    EXPECT_DOUBLE_EQ(restored.Processor->State.WordSpacing, 1);
  }
}
TEST(PDFProcessor, InlineImagesAreSteppedOver) {
  struct Case {
    const char* content;
    uint32_t fill;
  } cases[] = {
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID\nAEIB\nEI 1 0 0 rg", 0xFFFF0000},  // EI inside the data
      {"BI /W 2 /H 1 ID ab EI 0 0 1 rg", 0xFF0000FF},                    // a space before EI
      {"BI /W 2 /L 4 ID\n EI \nEI 0 1 0 rg", 0xFF00FF00},                // the length decides
      {"BI /W 2 /H 1 ID\nabc", 0xFF000000},                              // no EI: the end
      {"BI /W 2", 0xFF000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(RunContent(c.content).Processor->State.FillColor, c.fill);
  }
}

TEST(PDFProcessor, FormsRunNestedAndStopAtTheDepthLimit) {
  // Form 6 invokes itself and form 7 twice: without a limit this never ends.
  const std::string resources = "<< /XObject << /Fm 6 0 R >> >>";
  const std::map<int, std::string> forms = {
      {6,
       Stream("/Type /XObject /Subtype /Form /Resources << /XObject << /Fm 6 0 R /Fn 7 0 R >> >>",
              "/Fm Do /Fm Do /Fn Do")},
      {7, Stream("/Subtype /Form /BBox [0 0 1 1]", "q 10 10 m 20 10 l 20 20 l h W n Q")}};
  TRun run = RunContent("q /Fm Do Q 1 0 0 rg", resources, forms);
  EXPECT_EQ(run.Processor->State.FillColor, 0xFFFF0000);
  EXPECT_EQ(run.Output->ClipDepth, 0);
}

TEST(PDFPageMarkup, TextRunElements) {
  TPDFDocument doc;
  struct Case {
    std::u16string chars;
    std::vector<float> offsets;
    bool transformed;
    THtMatrixData matrix;
    const char16_t* expected;
  } cases[] = {
      {u"AB",
       {2.5f, 0},
       false,
       THtMatrixData::Make(1.333333, 0, 0, 1.333333, 100, 200),
       u"<text class=\"f0\" y=\"200\" dx=\"100 2.5\">AB</text>"},
      {u"AB",
       {0.1f, 0.1f},
       false,
       THtMatrixData::Make(1.333333, 0, 0, 1.333333, 100.25, 200.5),
       u"<text class=\"f0\" y=\"200.5\" x=\"100.2\">AB</text>"},
      {u"a&\u00A0b",
       {0, 0, 0, 0},
       false,
       THtMatrixData::Make(1, 0, 0, 1, 0.5, 10),
       u"<text class=\"f0\" y=\"10\" x=\".5\">a&amp;&nbsp;b</text>"},
      {u"a\u00A0b",
       {0, 0, 0},
       false,
       THtMatrixData::Make(1, 0, 0, 1, 0, 10),
       u"<text class=\"f0\" y=\"10\" x=\"0\">a\u00A0b</text>"},
      {u"xy",
       {-0.25f, 0},
       true,
       THtMatrixData::Make(0, 1, 1, 0, 10, 20),
       u"<text class=\"f0\" transform=\"matrix(0,1,1,0,10,20)\" dx=\"0 -.2\">xy</text>"},
      {u"xy",
       {1.5f, 0},
       false,
       THtMatrixData::Make(5, 0, 0, 5, 10, 20),
       u"<text class=\"f0\" y=\"20\" dx=\"10 1.5\">xy</text>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected, c.expected + 20));
    TFastString sink;
    TPDFHtmlOutput html(doc, sink);
    TPDFPageState out(doc, nullptr, html);
    for (size_t i = 0; i < c.chars.size(); ++i) out.AppendRunChar(c.chars[i], c.offsets[i]);
    out.RunMatrix = c.matrix;
    out.RunTransformed = c.transformed;
    out.FinishRun();
    ASSERT_EQ(html.Items.size(), 1u);
    EXPECT_EQ(html.MarkupOf(html.Items[0]), c.expected);
    EXPECT_EQ(out.RunCount(), 0u);
  }
}

// Glyphs are placed from left to right, so a run of right-to-left script holds them in visual
// order; the element keeps them so (its offsets place them) and data-text gives the text in
// reading order, each glyph's text whole, numbers and Latin words left to right.
TEST(PDFPageMarkup, RunsReadInReadingOrder) {
  TPDFDocument doc;
  struct Case {
    std::vector<std::u16string>
        parts;                // each glyph's text, from left to right; "" follows a ligature
    const char16_t* reading;  // nullptr: no data-text
  } cases[] = {
      {{u"A", u"b", u" ", u"1"}, nullptr},
      // Hebrew, and Arabic whose lam-alef is one glyph: reversed.
      {{u"\u05DD", u"\u05D5", u"\u05DC", u"\u05E9"}, u"\u05E9\u05DC\u05D5\u05DD"},
      {{u"\u0645", u"\u0644\u0627", u"", u"\u0633", u" "}, u" \u0633\u0644\u0627\u0645"},
      // A number and a Latin word inside a right-to-left line stay left to right.
      {{u"\u0646", u"\u0639", u" ", u"1", u"2", u" ", u"P", u"y", u" ", u"\u0641"},
       u"\u0641 Py 12 \u0639\u0646"},
      // A mostly Latin line keeps its order; only the Hebrew word turns.
      {{u"T", u"h", u"e", u" ", u"\u05DD", u"\u05D5", u"\u05DC", u"\u05E9", u" ", u"i", u"s"},
       u"The \u05E9\u05DC\u05D5\u05DD is"},
      // A word gap the reader marked stays between the words.
      {{u"\u05D3", u"\u05D2", u"\u200B", u"\u05D1", u"\u05D0"}, u"\u05D0\u05D1\u200B\u05D2\u05D3"},
      // Full stop at the left end of a right-to-left line: it ends the sentence.
      {{u".", u"\u05D1", u"\u05D0"}, u"\u05D0\u05D1."},
      // A run that goes on from the one before keeps its mark in front.
      {{u"\u2060", u"\u05D1", u"\u05D0"}, u"\u2060\u05D0\u05D1"},
      // A character outside the basic plane, given as its two halves, turns whole: an emoji in a
      // Hebrew line, and a supplementary right-to-left script (Adlam).
      {{u"\u05D0", u"\xD83D", u"\xDE00", u"\u05D1"}, u"\u05D1\xD83D\xDE00\u05D0"},
      {{u"\xD83A", u"\xDD00", u"\xD83A", u"\xDD01"}, u"\xD83A\xDD01\xD83A\xDD00"},
      // Latin ligatures, shown or read as one, read as their letters; other presentation forms
      // stay.
      {{u"o", u"\uFB00"}, u"off"},
      {{u"\uFB01", u"n", u"d"}, u"find"},
      {{u"\uFB03", u"x"}, u"ffix"},
      {{u"a", u"\uFB06"}, u"ast"},
      {{u"\uFB13"}, nullptr},
  };
  for (const Case& c : cases) {
    TFastString sink;
    TPDFHtmlOutput html(doc, sink);
    TPDFPageState out(doc, nullptr, html);
    out.RunMatrix = THtMatrixData::Make(1, 0, 0, 1, 10, 20);
    std::u16string shown;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      const char16_t glyph = c.parts[i].empty() ? u'\u0627' : c.parts[i][0];
      shown += glyph;
      out.AppendRunChar(glyph, 0, c.parts[i]);
    }
    SCOPED_TRACE(Utf16ToUtf8(shown));
    out.FinishRun();
    ASSERT_EQ(html.Items.size(), 1u);
    const UString element(html.MarkupOf(html.Items[0]));
    EXPECT_NE(element.find(u">" + shown + u"</text>"), UString::npos) << Utf16ToUtf8(element);
    const size_t at = element.find(u" data-text=\"");
    if (!c.reading) {
      EXPECT_EQ(at, UString::npos) << Utf16ToUtf8(element);
    } else {
      ASSERT_NE(at, UString::npos) << Utf16ToUtf8(element);
      EXPECT_EQ(element.substr(at + 12, element.find(u'"', at + 12) - at - 12), c.reading)
          << Utf16ToUtf8(element);
    }
  }

  // Substitutes that read as other letters, and the text-only form with its word gaps.
  TPDFDevice none;
  TPDFPageState out(doc, nullptr, none);
  out.RunSize = 12;
  out.AppendRunChar(u'+', 0, u"\u0628");
  out.AppendRunChar(u'1', 5, u"\u0628");
  out.AppendRunChar(u'x', 0, u"\u0627");
  EXPECT_EQ(out.RunReadingText(false), u"\u0627\u0628\u0628");
  EXPECT_EQ(out.RunReadingText(true), u"\u0627 \u0628\u0628");
  out.FlushTextOnly();
  EXPECT_EQ(out.TextBuffer.Str(), u"\u0627 \u0628\u0628");
  EXPECT_FALSE(out.RunHasActual);
  out.AppendRunChar(u'a', 0, u"a");
  EXPECT_FALSE(out.RunHasActual);
  out.AppendRunChar(u'\uFB02', 5);
  out.AppendRunChar(u'y', 0);
  out.FlushTextOnly();
  EXPECT_EQ(out.TextBuffer.Str(), u"\u0627 \u0628\u0628 afl y");
}

TEST(PDFPageMarkup, ClipGroupsMergeAndNumbersSkip) {
  TPDFDocument doc;
  doc.ClipCounter = 5;
  TFastString sink;
  TPDFHtmlOutput html(doc, sink);
  TPDFPageState out(doc, nullptr, html);
  TPDFPaint black;
  black.Fill = true;
  black.FillColor = 0xFF000000;
  THtCustomPath square;
  square.AddRect(0, 0, 10, 10);
  for (int i = 0; i < 2; ++i) {  // q <clip> W n <path> f Q, twice with the same clip
    const int32_t saved = out.ClipDepth;
    out.SetClipPath(square);
    out.AddPath(black, square, THtMatrixData::Identity());
    out.CloseClipLevels(saved);
  }
  THtCustomPath empty;
  out.SetClipPath(empty);  // a clip without figures changes nothing
  EXPECT_EQ(out.ClipDepth, 0);
  out.FinishPage();
  TFastString written;
  html.WriteGraphics(written);
  const UString graphics = written.Str();
  EXPECT_EQ(graphics.find(u"<clipPath id=\"cl5\">"), graphics.find(u"<clipPath"));
  EXPECT_EQ(graphics.find(u"<g clip-path=\"url(#cl5)\">"), graphics.rfind(u"<g "));
  EXPECT_NE(graphics.find(u"M0 0L10 0L10 10L0 10Z M0 0L10 0L10 10L0 10Z\" clip-path=\"url(#cl5)\""),
            UString::npos);
  EXPECT_EQ(doc.ClipCounter, 7);
}

TEST(PDFPageMarkup, LinksRichTextAndFieldText) {
  struct LinkCase {
    const char16_t* href;
    const char16_t* kept;
  } links[] = {{u"https://example.org/a?b=1", u"https://example.org/a?b=1"},
               {u"MAILTO:a@b.c", u"MAILTO:a@b.c"},
               {u"#pdfpage2", u"#pdfpage2"},
               {u"javascript:alert(1)", u""},
               {u"file:///etc/passwd", u""}};
  for (const LinkCase& c : links) EXPECT_EQ(SafeLinkTarget(c.href), c.kept);

  struct RichCase {
    const char16_t* html;
    const char16_t* text;
  } rich[] = {{u"<body><p>Fish &amp; chips</p></body>", u"Fish & chips"},
              {u"<p>a</p><p>b&#x41;&#66;</p>", u"a\nbAB"},
              {u"<script>x</script><text y=\"1\">y</text><style>p{}</style>", u"y"},
              {u"5 &lt; 6 & 7", u"5 < 6 & 7"}};
  for (const RichCase& c : rich) EXPECT_EQ(RichTextToPlain(c.html), c.text);

  const uint8_t utf16[] = {0xFE, 0xFF, 0x00, 'h', 0x04, 0x10};
  EXPECT_EQ(DecodeAnnotationText(utf16), u"h\u0410");
  const uint8_t ansi[] = {'a', 0x80, 0};
  EXPECT_EQ(DecodeAnnotationText(ansi), u"a\u20AC ");
}

namespace {

// Helvetica with its widths (F1), Times-Bold without /Widths (F2), a font without any widths
// (F3), a font whose ToUnicode gives two codes the same letter (F4), and a form that shows text.
const char* kTextResources =
    "<< /Font << /F1 6 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >> "
    "/F3 << /Type /Font /Subtype /Type1 /BaseFont /NoMetrics >> /T3 8 0 R /F4 10 0 R >> "
    "/XObject << /Fm 7 0 R >> >>";

std::map<int, std::string> TextObjects() {
  std::string widths = "[";
  const int w[] = {278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
                   556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
                   1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
                   667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
                   333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
                   556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};
  for (int v : w) widths += std::to_string(v) + " ";
  widths += "]";
  return {{6,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 "
           "/Widths " +
               widths + " /Encoding /WinAnsiEncoding >>"},
          {7, Stream("/Type /XObject /Subtype /Form /BBox [0 0 600 800]",
                     "BT /F1 10 Tf 1 0 0 1 113.34 700 Tm (CD) Tj ET")},
          {8,
           "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 50 50] "
           "/FirstChar 65 /LastChar 65 /Widths [50] /Encoding << /Differences [65 /A] >> "
           "/CharProcs << /A 9 0 R >> >>"},
          {9, Stream("", "50 0 d0 0 0 50 50 re f")},
          {10,
           "<< /Type /Font /Subtype /TrueType /BaseFont /Forms /FirstChar 65 /LastChar 76 "
           "/Widths [500 500 500 500 500 500 500 500 500 500 500 500] /ToUnicode 11 0 R >>"},
          {11, Stream("",
                      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                      "1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar "
                      "<41> <0628> <42> <0628> <48> <00A8> endbfchar endcmap end end")}};
}

// The page's `text` elements, whole.
std::vector<std::u16string> TextElements(TRun& run) {
  run.Output->FinishPage();
  TFastString written;
  run.Html->WriteText(written);
  const UString& text = written.Str();
  std::vector<std::u16string> out;
  for (size_t pos = 0; (pos = text.find(u"<text ", pos)) != UString::npos;) {
    const size_t end = text.find(u"</text>", pos);
    out.push_back(text.substr(pos, end + 7 - pos));
    pos = end;
  }
  return out;
}

std::u16string Chars(const std::u16string& element) {
  const size_t open = element.find(u'>');
  return element.substr(open + 1, element.size() - open - 8);
}

// The markup of the document's first page after running `content` over it.
std::string PageMarkup(TPDFDocument& doc, const std::string& content) {
  TPDFPage* page = doc.GetPage(0);
  doc.PageMatrix = page->Matrix;
  TFastString sink;
  TPDFHtmlOutput html(doc, sink);
  TPDFPageState output(doc, page, html);
  TPDFProcessor processor(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
      page, page->GetResources(), output);
  processor.Run(page->Matrix);
  output.FinishPage();
  TFastString text;
  html.WriteText(text);
  return Utf16ToUtf8(text.Str());
}

}  // namespace

TEST(PDFProcessor, TextRuns) {
  struct Case {
    const char* content;
    std::vector<std::u16string> chars;
    const char16_t* attributes;  // expected in the first element
  } cases[] = {
      {"BT /F1 10 Tf 100 700 Td (AB) Tj (CD) Tj ET", {u"ABCD"}, u"y=\"122.7\" x=\"133.3\""},
      // A gap of 3 units is absorbed (4 px) and marked; one of 1 unit is absorbed only.
      {"BT /F1 10 Tf 100 700 Td (A) Tj 9.67 0 Td (B) Tj ET", {u"A\u200BB"}, u"dx=\"133.3 4\""},
      {"BT /F1 10 Tf 100 700 Td (A) Tj 7.67 0 Td (B) Tj ET", {u"AB"}, u"dx=\"133.3 1.3\""},
      // Without widths any gap starts a new element; the word gap stays marked.
      {"BT /F3 10 Tf 100 700 Td (A) Tj 30 0 Td (B) Tj ET", {u"A\u200B", u"B"}, u""},
      // 0.4 px below continues the run, 0.6 px below starts another that goes on with the
      // text (U+2060); far away, a line below or a word gap after it starts an unmarked one.
      {"BT /F1 10 Tf 100 700 Td (A) Tj 6.67 -0.3 Td (B) Tj ET", {u"AB"}, u""},
      {"BT /F1 10 Tf 100 700 Td (A) Tj 6.67 -0.45 Td (B) Tj ET", {u"A", u"\u2060B"}, u""},
      {"BT /F1 10 Tf 100 700 Td (A) Tj 60 0 Td (B) Tj ET", {u"A", u"B"}, u""},
      {"BT /F1 10 Tf 14 TL 100 700 Td (A) Tj T* (B) Tj ET", {u"A", u"B"}, u""},
      // A colour change right after a character starts a run that goes on with the word; after
      // a word gap it starts a run of its own.
      {"BT /F1 10 Tf 100 700 Td (A) Tj 1 0 0 rg (B) Tj ET", {u"A", u"\u2060B"}, u""},
      {"BT /F1 10 Tf 100 700 Td (A) Tj 1 0 0 rg 9.67 0 Td (B) Tj ET", {u"A\u200B", u"B"}, u""},
      // A lowered letter inside a word (a TeX logo) goes on with it too.
      {"BT /F1 10 Tf 100 700 Td (T) Tj 5 -2 Td (E) Tj 6 2 Td (X) Tj ET",
       {u"T", u"\u2060E", u"\u2060X"},
       u""},
      // So does a smaller raised letter tucked back under the one before (the LaTeX logo).
      {"BT /F1 10 Tf 100 700 Td (L) Tj /F1 7 Tf 1.96 2 Td (A) Tj /F1 10 Tf 3.17 -2 Td (TEX) Tj ET",
       {u"L", u"\u2060A", u"\u2060TEX"},
       u""},
      // A raised or lowered run a word gap after the run before (a footnote mark set apart
      // from its word, the text after the mark) goes on with the line, across the gap; on the
      // same baseline a word gap still starts a run of its own (above).
      {"BT /F1 10 Tf 100 700 Td (sea.) Tj /F1 7 Tf 21 4 Td (1) Tj /F1 10 Tf 6 -4 Td (and) Tj ET",
       {u"sea.", u"\u2060\u200B1\u200B", u"\u2060and"},
       u""},
      // A gap of a sixth of the size written rounded down (a thin space) is still a word gap.
      {"BT /F1 10 Tf 100 700 Td (A) Tj 8.336 0 Td (B) Tj ET", {u"A\u200BB"}, u""},
      // An accent the pen moves back from goes onto the next letter, in one string or when the
      // letter comes a little lower in the next; without the move back it stays as it is.
      {"BT /F1 10 Tf 100 700 Td [(Gr\\250) 500 (o\\337e)] TJ ET", {u"Gr\u00F6\u00DFe"}, u""},
      // The gap before the letter counts, not the smaller one before its accent.
      {"BT /F1 10 Tf 100 700 Td [(ja,) -100 (~) 484 (n)] TJ ET", {u"ja,\u200B\u00F1"}, u""},
      {"BT /F1 10 Tf 100 700 Td (^) Tj -1 -2.5 Td (Ole) Tj ET", {u"\u00D4le"}, u""},
      {"BT /F1 10 Tf 100 700 Td (h) Tj (~) Tj 5 0 Td (X) Tj ET", {u"hX\u0303"}, u""},
      {"BT /F1 10 Tf 100 700 Td (a~b x^2 \\250o) Tj ET", {u"a~b x^2 \u00A8o"}, u""},
      // Characters shown as substitutes are not taken for an accent and a letter: what they
      // read as stays whole.
      {"BT /F4 10 Tf 100 700 Td [<4148> 500 <42>] TJ ET",
       {u"\u0628\u00A8B"},
       u"data-text=\"\u0628\u00A8\u0628\""},
      // A TJ word gap keeps the words apart; the offset is written with one decimal.
      {"BT /F1 10 Tf 100 700 Td [(A) -500 (B)] TJ ET", {u"A\u200BB"}, u"dx=\"133.3 6.7\""},
      {"BT /F1 10 Tf 100 700 Td [(A) -50 (B)] TJ ET", {u"AB"}, u"dx=\"133.3 .7\""},
      {"BT /F1 10 Tf 100 700 Td (Why?\tNot) Tj ET", {u"Why?\u2005Not"}, u""},
      {"BT /F1 10 Tf 0 1 -1 0 300 300 Tm (Up) Tj ET",
       {u"Up"},
       u"transform=\"matrix(0,-1.3333,1.3333,0,400,656)\">"},
      {"BT /F1 10 Tf 100 700 Td (A&B) Tj ET", {u"A&amp;B"}, u""},
      // The form's first string continues the page's run.
      {"BT /F1 10 Tf 100 700 Td (AB) Tj ET /Fm Do", {u"ABCD"}, u"class=\"f0\""},
      // Text wholly outside a rectangular clip is dropped; text inside is kept.
      {"10 10 m 200 10 l 200 100 l 10 100 l h W n BT /F1 10 Tf 300 300 Td (X) Tj ET", {}, u""},
      {"10 10 m 200 10 l 200 100 l 10 100 l h W n BT /F1 10 Tf 50 50 Td (Y) Tj ET", {u"Y"}, u""},
      // Nothing is shown before a font is chosen or after a stray Q.
      {"BT 100 700 Td (A) Tj ET Q BT /F1 10 Tf 1 0 0 1 100 700 Tm (B) Tj ET",
       {u"B"},
       u"y=\"122.7\""},
      {"BT /F1 10 Tf 14 TL 100 700 Td 1 2 (x) \" ET", {u"x"}, u"y=\"141.3\""},
      {"BT 3 Tr /F1 10 Tf 100 700 Td (hidden) Tj ET", {u"hidden"}, u""},
      // Type 3 text is text too, advanced by its widths through the font matrix.
      {"BT /T3 10 Tf 100 700 Td (A) Tj 5 0 Td (A) Tj ET", {u"AA"}, u"x=\"133.3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TRun run = RunContent(c.content, kTextResources, TextObjects());
    std::vector<std::u16string> elements = TextElements(run);
    std::vector<std::u16string> chars;
    for (auto& e : elements) chars.push_back(Chars(e));
    EXPECT_EQ(chars, c.chars);
    if (!elements.empty()) {
      EXPECT_NE(elements[0].find(c.attributes), std::u16string::npos) << Utf16ToUtf8(elements[0]);
    }
  }
  TRun quoted = RunContent("BT /F1 10 Tf 1 2 (x) \" ET", kTextResources, TextObjects());
  EXPECT_DOUBLE_EQ(quoted.Processor->State.WordSpacing, 1);
  EXPECT_DOUBLE_EQ(quoted.Processor->State.CharSpacing, 2);
  TRun hidden = RunContent("BT 3 Tr /F1 10 Tf (h) Tj ET", kTextResources, TextObjects());
  EXPECT_NE(TPDFHtmlOutput::StyleSheet(*hidden.Doc).find(u"fill:transparent"), UString::npos);
}

TEST(PDFProcessor, TextOnlyMode) {
  struct Case {
    const char* content;
    const char16_t* text;
  } cases[] = {
      {"BT /F1 10 Tf 14 TL 100 700 Td (inter-) Tj T* (national) Tj ET", u"international"},
      {"BT /F1 10 Tf 14 TL 100 700 Td (one) Tj T* (two) Tj ET", u"one\rtwo"},
      {"BT /F1 10 Tf 100 700 Td (a) Tj 8 0 Td (b) Tj ET", u"a b"},
      {"BT /F1 10 Tf 100 700 Td (a) Tj 20 0 Td (b) Tj ET", u"a\rb"},  // a column apart
      {"BT /F1 10 Tf 100 700 Td [(wide) -400 (gap)] TJ 0 -20 Td (next) Tj ET", u"wide gap\rnext"},
      {"BT /F1 10 Tf 100 700 Td (x) Tj ET Q BI /W 1 ID a EI BT /F1 10 Tf 100 700 Td (y) Tj ET",
       u"x y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    std::unique_ptr<TPDFDocument> doc = LoadWithResources(kTextResources, TextObjects());
    doc->TextOnly = true;
    TPDFPage* page = doc->GetPage(0);
    TPDFDevice none;
    TPDFPageState output(*doc, page, none);
    const std::string content = c.content;
    TPDFProcessor processor(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
        page, page->GetResources(), output);
    processor.Run(THtMatrixData::Identity());
    UString text = output.TextBuffer.Take();
    if (!text.empty() && text[0] == u' ') text.erase(0, 1);
    EXPECT_EQ(text, c.text) << Utf16ToUtf8(text);
  }
}

TEST(PDFPageMarkup, Annotations) {
  const std::string annots = "/Annots [null 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R]";
  std::map<int, std::string> objects = TextObjects();
  objects[10] =
      "<< /Subtype /Link /Rect [90 690 200 720] /A << /S /URI /URI (https://e.org/?q=\"x\"&y) >> >>";
  objects[11] =
      "<< /Subtype /Link /Rect [90 600 200 650] /A << /S /URI /URI (javascript:alert\\(1\\)) >> >>";
  objects[12] = "<< /Subtype /Link /Rect [90 500 200 550] /Dest [3 0 R /XYZ 0 0 0] >>";
  objects[13] =
      "<< /Subtype /FreeText /Rect [10 10 100 50] /RC (<body><p>Fish &amp; <b>chips</b></p>"
      "<script>evil\\(\\)</script><text y=\"1\">fake</text></body>) >>";
  objects[14] =
      "<< /Subtype /Widget /FT /Tx /T (na\"me) /V (a<b) /DA (/Helv 0 Tf 0 g) /Rect [300 300 400 320] >>";
  objects[16] =
      "<< /Subtype /Link /Rect [90 400 200 450] /A << /S /URI /URI /https:#2F#2Fn.org >> >>";
  objects[15] =
      "<< /Subtype /Widget /FT /Tx /T (empty) /DA (/Helv 12 Tf 1 0 0 rg Tjx) /Rect [0 0 1 1] >>";
  std::unique_ptr<TPDFDocument> doc = LoadWithResources(kTextResources, objects, annots);
  const std::string text = PageMarkup(
      *doc,
      "BT /F1 10 Tf 100 700 Td (linked) Tj 0 -80 Td (script) Tj 0 -100 Td (self) Tj 0 -100 Td (name) Tj ET");
  EXPECT_NE(text.find("<a href=\"https://e.org/?q=&quot;x&quot;&amp;y\"><text"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("javascript"), std::string::npos);
  EXPECT_NE(text.find("<a href=\"#pdfpage0\"><text"), std::string::npos);
  EXPECT_NE(text.find("<a href=\"https://n.org\"><text"), std::string::npos);  // a name as URI
  EXPECT_NE(
      text.find(
          "ann xfreetext\" style=\"position:absolute;left:13px;top:973px;\">Fish &amp; chips\nfake</div>"),
      std::string::npos);
  EXPECT_EQ(text.find("evil"), std::string::npos);
  EXPECT_EQ(text.find("<text y"), std::string::npos);
  EXPECT_NE(
      text.find("<p class=\"pdfformfield\" name=\"na&quot;me\" style=\"margin:0;position:absolute;"
                "left:400px;top:629.33px;width:133px;color:#000000;\">a&lt;b</p>"),
      std::string::npos);
  EXPECT_EQ(text.find("empty"), std::string::npos);

  // An /Annots value that is not an array is no annotation at all.
  std::unique_ptr<TPDFDocument> broken = LoadWithResources("", {}, "/Annots 7");
  TFastString sink;
  TPDFHtmlOutput html(*broken, sink);
  TPDFPageState quiet(*broken, broken->GetPage(0), html);
  quiet.FinishPage();
  TFastString quietText;
  html.WriteText(quietText);
  EXPECT_TRUE(quietText.Empty());
}

// A page of 400 words, each under a link of its own, with a link over the first row listed
// before the words' links and one over the second row listed after them: every word gets the
// last link that covers it, and nothing else does.
TEST(PDFPageMarkup, ManyLinksLandOnTheirWords) {
  constexpr int kRows = 50, kColumns = 8;
  std::map<int, std::string> objects = TextObjects();
  std::string content = "BT /F1 6 Tf ", annots = "/Annots [100 0 R";
  objects[100] =
      "<< /Subtype /Link /Rect [10 740 600 752] /A << /S /URI /URI (https://row.org/0) >> >>";
  int next = 101;
  const auto at = [](int row, int column) { return std::pair{20 + column * 70, 740 - row * 14}; };
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const auto [x, y] = at(r, c);
      const std::string word = "r" + std::to_string(r) + "c" + std::to_string(c);
      content +=
          "1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm (" + word + ") Tj ";
      objects[next] = "<< /Subtype /Link /Rect [" + std::to_string(x - 1) + " " +
                      std::to_string(y - 1) + " " + std::to_string(x + 20) + " " +
                      std::to_string(y + 5) + "] /A << /S /URI /URI (https://w.org/" + word +
                      ") >> >>";
      annots += " " + std::to_string(next++) + " 0 R";
    }
  content += "ET";
  objects[next] =
      "<< /Subtype /Link /Rect [10 725 600 731] /A << /S /URI /URI (https://row.org/1) >> >>";
  annots += " " + std::to_string(next) + " 0 R ]";
  std::unique_ptr<TPDFDocument> doc = LoadWithResources(kTextResources, objects, annots);
  const std::string text = PageMarkup(*doc, content);
  std::map<std::string, std::string> linkOf;  // word -> link
  size_t words = 0;
  for (size_t start = text.find("<text"); start != std::string::npos;
       start = text.find("<text", start + 1)) {
    ++words;
    const size_t open = text.find('>', start) + 1;
    const std::string word = text.substr(open, text.find('<', open) - open);
    const size_t a = text.rfind("<a href=\"", start);
    if (a != std::string::npos && text.compare(text.find('>', a) + 1, 5, "<text") == 0 &&
        text.find('>', a) + 1 == start)
      linkOf[word] = text.substr(a + 9, text.find('"', a + 9) - a - 9);
  }
  EXPECT_EQ(words, size_t(kRows * kColumns));
  ASSERT_EQ(linkOf.size(), words);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const std::string word = "r" + std::to_string(r) + "c" + std::to_string(c);
      EXPECT_EQ(linkOf[word], r == 1 ? "https://row.org/1" : "https://w.org/" + word);
    }
}

// Words drawn upwards at a slant end above where they start; the link over such a word still
// reaches it however the page's runs fall on the link grid.
TEST(PDFPageMarkup, LinksReachWordsDrawnUpwards) {
  std::map<int, std::string> objects = TextObjects();
  std::string content = "BT /F1 10 Tf ";
  for (int i = 0; i < 8; ++i)
    content += "1 0 0 1 " + std::to_string(300 + i * 30) + " " + std::to_string(60 + i * 80) +
               " Tm (w" + std::to_string(i) + ") Tj ";
  content += "0.7071 0.7071 -0.7071 0.7071 100 300 Tm (upwardsandonwardsandupwards) Tj ET";
  objects[100] =
      "<< /Subtype /Link /Rect [95 295 260 470] /A << /S /URI /URI (https://up.org/) >> >>";
  std::unique_ptr<TPDFDocument> doc =
      LoadWithResources(kTextResources, objects, "/Annots [100 0 R]");
  const std::string text = PageMarkup(*doc, content);
  const size_t link = text.find("<a href=\"https://up.org/\"");
  ASSERT_NE(link, std::string::npos) << text;
  EXPECT_LT(link, text.find("upwardsandonwardsandupwards"));
  EXPECT_EQ(text.find("<a ", link + 1), std::string::npos) << text;
}

}  // namespace pdf_processor_test
