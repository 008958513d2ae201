// The walks from reader output to intake lines, on small HTML written the way each reader writes
// its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "pdf/PDFDocument.h"
#include "platform/HtDocument.h"
#include "platform/HtmlEncode.h"
#include "tests/pdf/pdf_test_support.h"

namespace reader_walks_test {

namespace {

using Lines = std::vector<UString>;
using Walk = TWalkLines (*)(const THtDocument&);

TWalkLines RunWalk(Walk walk, const char* html) {
  THtDocument document;
  document.Parse(Utf8ToUtf16(html));
  return walk(document);
}

struct WalkCase {
  const char* What;
  Walk Rule;
  const char* Html;
  Lines Expected;
};

TEST(ReaderWalks, EachFormatTakesItsParagraphs) {
  const WalkCase cases[] = {
      // DOCX: paragraphs, an empty paragraph, list items with their marks.
      {"docx paragraphs and list",
       WalkDocxOutput,
       "<div class=\"docpara \">Alpha</div><div class=\"docpara\">&nbsp;</div>"
       "<ol><li>One</li><li>Two</li></ol>",
       {u"Alpha", u"", u"One", u"<p/>", u"Two", u"<p/>"}},
      // Runs without text (a page break) stand as zero-width spaces: alone they make no line.
      {"docx paragraphs of zero-width spaces are empty",
       WalkDocxOutput,
       "<div class=\"docpara\"><span>&#8203;</span></div><div class=\"docpara\"> &#8203;&nbsp;&#8203;</div>"
       "<ol><li>&#8203;</li></ol><div class=\"docpara\">A<span>&#8203;</span></div>"
       "<div class=\"docpara\"> </div>",
       {u"A\u200B", u"", u" ", u""}},
      // A line break inside a paragraph keeps the words on either side of it apart.
      {"docx line breaks between words",
       WalkDocxOutput,
       "<div class=\"docpara\">Gutenberg:<br/>This<br/> and <br/><span>x</span><br/></div>"
       "<ol><li>a<span><br/></span>b</li></ol><div class=\"docpara\"><br/>&#8203;</div>",
       {u"Gutenberg: This and x", u"", u"a b", u"<p/>"}},
      {"docx heading adds nothing",
       WalkDocxOutput,
       "<h1><span>Title</span></h1><div class=\"docpara\">Body</div>",
       {u"Body", u""}},
      {"docx link inside a paragraph is taken once",
       WalkDocxOutput,
       "<div class=\"docpara\"><span>See </span><a href=\"x\"><span>here</span></a></div>"
       "<div class=\"docpara\">Next</div>",
       {u"See here", u"", u"Next", u""}},
      {"docx loose text waits for the next div",
       WalkDocxOutput,
       "<div class=\"docpara\">A</div><a><span>Loose</span><span> text</span></a>"
       "<div class=\"docpara\">B</div><span>tail dropped</span>",
       {u"A", u"", u"Loose text", u"", u"B", u""}},
      {"docx nested paragraphs give their own text",
       WalkDocxOutput,
       "<div class=\"docpara\">Outer<div class=\"docpara\">Boxed</div>tail</div>"
       "<ol><li>One<ol><li>Sub</li></ol></li></ol>",
       {u"Outertail", u"", u"Boxed", u"", u"One", u"<p/>", u"Sub", u"<p/>"}},
      // A drawing's own text (WordArt, a metafile's labels) stands apart from the paragraph's; a
      // drawing without text between two runs of a word leaves the word whole.
      {"docx a drawing's text is kept apart",
       WalkDocxOutput,
       "<div class=\"docpara\"><span><div style=\"a\"><svg><text>Word</text><text> Art</text></svg></div></span>"
       "Anchor<svg><g><text>labels</text></g></svg>ed<span><svg><text></text></svg></span>here"
       "<svg><foreignObject><div class=\"docpara\">Boxed</div></foreignObject></svg>!</div>",
       {u"Word Art Anchor labels edhere!", u"", u"Boxed", u""}},
      {"docx nested loose spans once, single characters dropped",
       WalkDocxOutput,
       "<p><span>ab<span>cd</span></span></p><div>x</div><span>y</span><div class=\"docpara\">A</div>",
       {u"abcd", u"", u"A", u""}},
      {"docx table cells row by row, a nested table in its place",
       WalkDocxOutput,
       "<div class=\"docpara \">Before</div><table id=\"_t1\" style=\"border-collapse: collapse;\"><tr>"
       "<td><div class=\"docpara \"><span>a1</span></div></td><td><div class=\"docpara \">b1</div></td></tr>"
       "<tr><td><div class=\"docpara \">a2</div><table id=\"_t2\"><tr><td><div class=\"docpara \">inner</div>"
       "</td></tr></table><div class=\"docpara \">a2 end</div></td><td><div class=\"docpara \">&nbsp;</div></td>"
       "</tr></table><div class=\"docpara \">After</div>",
       {u"Before", u"", u"a1", u"", u"b1", u"", u"a2", u"", u"inner", u"", u"a2 end", u"", u"After",
        u""}},
      // Word binary: one div per paragraph, the paragraph mark as a trailing no-break space.
      {"word paragraphs",
       WalkWordOutput,
       "<div class=\"part docbody\">\n<div>First para&nbsp;</div>\n"
       "<div><span>Bold</span> plain<span>&nbsp;</span></div><div>&nbsp;</div><div></div>"
       "<h1>Head&nbsp;</h1><ol><li>item&nbsp;</li></ol>"
       "<table><tr><td>cell&nbsp;</td></tr></table><div>one<br>two&nbsp;</div>"
       "<div>Last without mark</div>\n</div>",
       {u"First para", u"", u"Bold plain", u"", u"Head", u"", u"item", u"", u"cell", u"",
        u"one two", u"", u"Last without mark", u""}},
      // RTF: p and li, nested items not repeated.
      {"rtf paragraphs and nested list",
       WalkRtfOutput,
       "<p>One</p><p>&nbsp;</p><ul><li>Item<ul><li>Sub</li></ul></li></ul>",
       {u"One", u"", u"Item", u"", u"Sub", u""}},
      {"rtf line break separates words",
       WalkRtfOutput,
       "<p>one<br>two<br/>three</p>",
       {u"one two three", u""}},
      // A page or column break inside a paragraph separates words as a line break does, and
      // adds no blank at either end.
      {"rtf page break separates words",
       WalkRtfOutput,
       "<p><span class=\"pagebreak\"></span>brk<span class=\"pagebreak\"></span>pg"
       "<span class=\"pagebreak\"></span></p>",
       {u"brk pg", u""}},
      {"docx page break separates words",
       WalkDocxOutput,
       "<div class=\"docpara \"><span>brk</span><div class=\"pagebreak\" "
       "style=\"page-break-before: always;\"></div><span>pg</span></div>",
       {u"brk pg", u""}},
      {"word page break separates words",
       WalkWordOutput,
       "<div class=\"part docbody\"><div>brk<div class=\"pagebreak\"></div>pg&nbsp;</div></div>",
       {u"brk pg", u""}},
      // Slides: one line per slide with text, blocks kept apart; a picture's labels apart only
      // where its blank stands (glyphs drawn one by one make one word); the empty text cell of a
      // drawn outline is no text, and a run of one blank between two words keeps them apart.
      {"slides",
       WalkSlideOutput,
       "<div class=\"slide part\"><div><p>Title</p></div><div><p>Body</p></div></div>"
       "<div class=\"slide part\">\n</div>"
       "<div class=\"slide part\"><ul><li>a</li><li>b</li></ul></div>"
       "<div class=\"slide part\"><svg><text>x1</text> <text>x</text><text>2</text></svg>line<br>two</div>"
       "<div class=\"slide part\"><div><svg><foreignObject><div>&nbsp;</div></foreignObject></svg></div></div>"
       "<div class=\"slide part\"><svg><foreignObject><div>&nbsp;</div></foreignObject></svg><p>Star</p></div>"
       "<div class=\"slide part\"><div><span>Set</span><span>&nbsp;</span><span>HOME</span></div></div>"
       "<div class=\"notes\">not a slide</div>",
       {u"Title Body", u"", u"a b", u"", u"x1 x2 line two", u"", u"Star", u"", u"Set HOME", u""}},
      // EPUB: chapters, footnotes and index end them, headings marked.
      {"epub chapters",
       WalkEpubOutput,
       "<p>front</p><div class=\"chapter\"><h2>Ch 1</h2><p>Para</p><ul><li>bullet</li></ul>"
       "<dl><dt>term</dt><dd>def</dd></dl><pre>code</pre><table><tr><td>cell</td></tr></table>"
       "<div class=\"footnotes\"><p>note</p></div><p>after notes</p></div>"
       "<div class=\"chapter extra\"><p>not a chapter</p></div>"
       "<div class=\"chapter\"><hr><header><p>Two</p></header><ul class=\"index\"><li>x</li></ul>"
       "<p>gone</p></div>",
       {u"Ch 1", u"<p/>", u"Para", u"bullet", u"term", u"def", u"Two"}},
      // A preface and an appendix are parts of the book like its chapters; a heading stands
      // apart from the paragraph before it.
      {"epub preface, chapters and appendix",
       WalkEpubOutput,
       "<div class=\"titlepage\"><h1>Manual</h1><div class=\"legalnotice\"><p>licence</p></div></div>"
       "<div class=\"toc\"><p>Contents</p></div><div class=\"preface\"><h2>Preface</h2><p>Why.</p></div>"
       "<div class=\"chapter\"><h2>Chapter 1</h2><p>results.</p><h3>1.1 Setup</h3><p>Do.</p></div>"
       "<section class=\"appendix\"><h2>Appendix A</h2><p>More.</p></section>",
       {u"Preface", u"<p/>", u"Why.", u"<p/>", u"Chapter 1", u"<p/>", u"results.", u"<p/>",
        u"1.1 Setup", u"<p/>", u"Do.", u"<p/>", u"Appendix A", u"<p/>", u"More."}},
      {"epub without chapter divs is one chapter",
       WalkEpubOutput,
       "<div class=\"part docbody\"><h1>T<span>itle</span></h1><p>x<b>y</b></p>"
       "<div class=\"footnotes\"><p>note</p></div></div>",
       {u"Title", u"<p/>", u"xy"}},
      // A notes block or an index ends its own chapter file only.
      {"epub notes end their chapter file only",
       WalkEpubOutput,
       "<div class=\"part docbody\"><div class=\"chapterfile\"></div><p>one</p>"
       "<div class=\"footnotes\"><p>note</p></div><p>after notes</p>"
       "<div class=\"chapterfile\"></div><p>two</p><ul class=\"index\"><li>entry</li></ul>"
       "<div class=\"chapterfile\"></div><p>three</p></div>",
       {u"one", u"two", u"three"}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(RunWalk(c.Rule, c.Html), c.Expected);
  }
}

// ---- PDF

struct Run {
  const char* Class;
  const char* Y;  // nullptr: a run written with a transformation matrix
  const char* Text;
};
using Page = std::vector<Run>;

// Each page's markup as the reader writes it.
std::vector<std::string> PdfPageHtml(const std::vector<Page>& pages) {
  std::vector<std::string> parts;
  int number = 0;
  for (const Page& page : pages) {
    ++number;
    const std::string n = std::to_string(number);
    std::string html = "<div class=\"part pdfpage\" _toc_id=\"pdfpage" + n + "\" index=\"" + n +
                       "\" id=\"pdfpage" + n + "\" style=\"width:816px;height:1056px;\"><svg>";
    for (const Run& run : page) {
      html += std::string("<text class=\"") + run.Class + "\" ";
      html += run.Y ? std::string("y=\"") + run.Y + "\""
                    : std::string("transform=\"matrix(0,1,-1,0,0,0)\"");
      html += std::string(" x=\"72\">") + run.Text + "</text>";
    }
    parts.push_back(html + "</svg></div>");
  }
  return parts;
}

std::string PdfHtml(const std::vector<Page>& pages) {
  std::string html = "<html><body>";
  for (const std::string& page : PdfPageHtml(pages)) html += page;
  return html + "</body></html>";
}

// The walk of the parts' markup, parsed.
TWalkLines WalkPdfParts(const std::vector<std::string>& parts, const TPdfWalkOptions& options,
                        UString* notice = nullptr) {
  std::string html;
  for (const std::string& part : parts) html += part;
  THtDocument document;
  document.Parse(Utf8ToUtf16(html));
  if (notice) *notice = PdfRunsOf(document).Notice;
  return WalkPdfOutput(document, options);
}

TWalkLines WalkPdf(const std::vector<Page>& pages, const TPdfWalkOptions& options) {
  return WalkPdfParts(PdfPageHtml(pages), options);
}

TPdfWalkOptions Options(bool removeRunning, const char* range = nullptr,
                        TPdfRunJoining joining = TPdfRunJoining::LinePerRun) {
  TPdfWalkOptions o;
  o.RemoveHeadersFooters = removeRunning;
  if (range) {
    o.LimitPages = true;
    o.Pages = ParsePdfPageRange(Utf8ToUtf16(range));
  }
  o.Joining = joining;
  return o;
}

// A running header on both pages, words once near the top, page numbers at the top and bottom.
// The typical step is a tie between 5 and 600, which goes to 5.
const std::vector<Page> kRunningPages = {
    {{"c", "50", "Journal X"},
     {"c", "55", "Once only"},
     {"c", "100", "Body"},
     {"c", "700", "Page 1 of 2"}},
    {{"c", "50", "Journal X"},
     {"c", "55", "vii"},
     {"c", "56", "7a"},
     {"c", "100", "Body2"},
     {"c", "700", "Page 2 of 2"}},
};

// Steps of 14 set the typical step; 17 is no break, 18 is; -2 is no break, -3 is.
const std::vector<Page> kSpacingPage = {{{"c", "100", "alpha"},
                                         {"c", "114", "bravo"},
                                         {"c", "128", "charlie"},
                                         {"c", "145", "delta"},
                                         {"c", nullptr, "turned"},
                                         {"c", "163", "echo"},
                                         {"c", "161", "foxtrot"},
                                         {"c", "158", "golf"}}};

// A style change alone, a style change with a break, a style change cancelled by a small step.
const std::vector<Page> kStylePage = {{{"a", "100", "one"},
                                       {"a", "114", "one more"},
                                       {"b", "128", "two"},
                                       {"c", "154", "three"},
                                       {"d", "155", "sub"},
                                       {"e", nullptr, "turned"}}};

// The same with class names as the reader writes them ("f" + a number), and names that only
// look like them: each must still differ from the others.
const std::vector<Page> kReaderStylePage = {{{"f7", "100", "one"},
                                             {"f7", "114", "one more"},
                                             {"f07", "128", "two"},
                                             {"f0", "154", "three"},
                                             {"f2147483648", "155", "sub"},
                                             {"f2147483647", nullptr, "turned"}}};

// Word gaps set by moving the pen come out of the reader as U+200B.
const std::vector<Page> kGapPage = {
    {{"c", "100", "Hello,\xE2\x80\x8Bhere\xE2\x80\x8Bis"}, {"c", "114", "text\xE2\x80\x8B"}}};

// Runs the reader marks as going on with the run before (U+2060): a link and its full stop, a
// lowered letter; a running header or a page number set in two styles is dropped whole.
const std::vector<Page> kContinuedPage = {{{"c", "50", "Journal"},
                                           {"d", "50", "\xE2\x81\xA0 X"},
                                           {"c", "100", "see "},
                                           {"d", "100", "the link"},
                                           {"c", "100", "\xE2\x81\xA0."},
                                           {"c", "114", "T"},
                                           {"c", "116",
                                            "\xE2\x81\xA0"
                                            "E"},
                                           {"c", "114", "\xE2\x81\xA0X"},
                                           {"c", "128", "end"}},
                                          {{"c", "50", "Journal"},
                                           {"d", "50", "\xE2\x81\xA0 X"},
                                           {"c", "100", "more"},
                                           {"c", "150", "Page "},
                                           {"d", "150",
                                            "\xE2\x81\xA0"
                                            "2"}}};

// The reader's mark of a run that goes on from another, on the first run of the document.
const std::vector<Page> kMarkedFirstPage = {{{"c", "100", "\xE2\x81\xA0X"}, {"c", "114", "next"}}};

TEST(ReaderWalks, PdfRunsBecomeLinesWithParagraphMarks) {
  struct Case {
    const char* What;
    const std::vector<Page>* Pages;
    TPdfWalkOptions Options;
    Lines Expected;
  };
  const Case cases[] = {
      {"headers, footers and page numbers dropped",
       &kRunningPages,
       Options(true),
       {u"<p/>", u"Once only", u"<p/>Body", u"<p/>", u"<p/>", u"7a", u"<p/>Body2", u"<p/>"}},
      {"removal off keeps every run",
       &kRunningPages,
       Options(false),
       {u"<p/>Journal X", u"Once only", u"<p/>Body", u"<p/>Page 1 of 2", u"<p/>Journal X", u"vii",
        u"7a", u"<p/>Body2", u"<p/>Page 2 of 2"}},
      {"page range 2-2",
       &kRunningPages,
       Options(true, "2-2"),
       {u"<p/>", u"7a", u"<p/>Body2", u"<p/>"}},
      {"page range 2- past the end", &kRunningPages, Options(true, "3-"), {}},
      {"spacing",
       &kSpacingPage,
       Options(false),
       {u"<p/>alpha", u"bravo", u"charlie", u"delta", u"turned", u"<p/>echo", u"foxtrot",
        u"<p/>golf"}},
      // Joined per paragraph, a run that starts a new line is a word of its own; one without a
      // baseline or a little above the run before goes on where it stands.
      {"spacing with runs joined per paragraph",
       &kSpacingPage,
       Options(false, nullptr, TPdfRunJoining::LinePerParagraph),
       {u"<p/>alpha bravo charlie deltaturned<p/>", u"echofoxtrot<p/>", u"golf"}},
      {"word gaps the reader marks become spaces",
       &kGapPage,
       Options(false),
       {u"<p/>Hello, here is", u"text "}},
      {"continued runs join their line",
       &kContinuedPage,
       Options(true),
       {u"see ", u"the link.", u"TEX", u"end", u"<p/>", u"more"}},
      {"a first run marked as going on keeps no mark",
       &kMarkedFirstPage,
       Options(false),
       {u"X", u"next"}},
      {"continued runs join their paragraph",
       &kContinuedPage,
       Options(false, nullptr, TPdfRunJoining::LinePerParagraph),
       {u"Journal X<p/>", u"see the link. TEX end<p/>", u"Journal X<p/>", u"more Page 2"}},
      {"style changes",
       &kStylePage,
       Options(false),
       {u"<p/>one", u"one more", u"two", u"<p/><p/>", u"", u"three", u"sub", u"turned"}},
      {"style changes between the reader's class names",
       &kReaderStylePage,
       Options(false),
       {u"<p/>one", u"one more", u"two", u"<p/><p/>", u"", u"three", u"sub", u"turned"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(WalkPdf(*c.Pages, c.Options), c.Expected);
  }
}

// What the reader writes besides runs: the values of filled-in form fields (a paragraph each; the
// runs drawn inside a field's paragraph count for the statistics only), the reading-order text of
// runs shown in visual order, and its notice about pages it could not read in full.
TEST(ReaderWalks, PdfFormFieldsReadingTextAndNotice) {
  const std::string field =
      "<div _toc_id=\"pdfpage1\"><svg><text class=\"a\" y=\"100\">Name:</text>"
      "<text class=\"a\" y=\"114\">Town:</text></svg>"
      "<p class=\"pdfformfield\"> Ada <text class=\"a\" y=\"900\">drawn</text></p>"
      "<p class=\"pdfformfield\"> </p></div>";
  const std::string secondPage =
      "<div _toc_id=\"pdfpage2\"><svg><text class=\"a\" y=\"100\">Next page</text>"
      "<text class=\"b\" y=\"114\" data-text=\"reading order\">redro gnidaer</text></svg></div>";
  const std::string notice = "<div class=\"readernotice\">Only part of this PDF was read.</div>";
  const struct {
    const char* What;
    std::vector<std::string> Parts;
    TPdfWalkOptions Options;
    Lines Expected;
    UStringView Notice;
  } cases[] = {
      {"a field's value is a paragraph of its own",
       {field, secondPage},
       Options(false),
       {u"<p/>Name:", u"Town:", u"<p/>Ada drawn", u"<p/>Next page", u"reading order"},
       u""},
      {"joined per paragraph",
       {field, secondPage},
       Options(false, nullptr, TPdfRunJoining::LinePerParagraph),
       {u"<p/>Name: Town:<p/>", u"Ada drawn<p/>", u"<p/>Next page<p/>", u"reading order"},
       u""},
      {"a field outside the page range",
       {field, secondPage},
       Options(false, "2-"),
       {u"<p/>Next page", u"reading order"},
       u""},
      {"the notice is not text",
       {field, notice},
       Options(false),
       {u"<p/>Name:", u"Town:", u"<p/>Ada drawn"},
       u"Only part of this PDF was read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    UString told;
    EXPECT_EQ(WalkPdfParts(c.Parts, c.Options, &told), c.Expected);
    EXPECT_EQ(told, c.Notice);
  }
}

std::string StreamObject(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page PDF of `content` with a Helvetica (F1) and a font whose two-byte codes read, through
// its ToUnicode map, as the characters the markup treats specially and as Hebrew letters (F2),
// and `annots`.
std::vector<uint8_t> PdfOfContent(const std::string& content, const std::string& annots = "",
                                  std::map<int, std::string> extra = {}) {
  auto objects = pdftest::OnePage();
  objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> " +
      annots + " >>";
  objects[4] = StreamObject(content);
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  objects[6] =
      "<< /Type /Font /Subtype /Type0 /BaseFont /Odd /Encoding /Identity-H "
      "/DescendantFonts [8 0 R] /ToUnicode 7 0 R >>";
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
      "<0000> <FFFF> endcodespacerange 17 beginbfchar <0001> <0000> <0002> <0001> <0003> <000B> "
      "<0004> <000D> <0005> <000D000A> <0006> <D800> <0007> <FFFE> <0008> <D83FDFFE> "
      "<0009> <0026> <000A> <0085> <000B> <D83DDE00> <000C> <00A0> <000D> <2665> <000E> <0009> "
      "<000F> <0041> <0010> <05D0> <0011> <05D1> endbfchar endcmap end end";
  objects[7] = StreamObject(cmap);
  objects[8] =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Odd /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /DW 500 >>";
  for (auto& [number, body] : extra) objects[number] = body;
  return pdftest::Bytes(pdftest::BuildPDF(objects, "/Root 1 0 R"));
}

// The runs the reader's page markup gives through the parser, and those collected from the
// reader as it reads.
std::pair<TPdfRuns, TPdfRuns> RunsBothWays(const std::vector<uint8_t>& file, int64_t maxRuns = 0) {
  TPDFDocument markup, collected;
  for (TPDFDocument* reader : {&markup, &collected}) {
    if (maxRuns) reader->MaxDocumentRuns = maxRuns;
    reader->LoadFromBytes(file);
  }
  THtDocument tree;
  tree.Parse(markup.HTMLWithStyle());
  return {PdfRunsOf(tree), CollectPdfRuns(collected)};
}

UString RunTexts(const TPdfRuns& runs) {
  UString text;
  for (const TPdfRun& run : runs.Items) {
    if (run.Kind == TPdfRun::TKind::PageStart) text += u"[page]";
    if (run.Kind == TPdfRun::TKind::FormField) text += u"[field]";
    text += run.Text + u'|';
  }
  return text;
}

// The PDF reader's two devices, its page markup and the run collector, give the walk the same
// runs: the text, the baseline and the look of each run, page starts, form field values and the
// notice; characters the markup cannot hold read alike from both (U+0000 left out, CR LF and CR
// as LF, controls, noncharacters and lone surrogates as U+FFFD) whatever else their run holds.
TEST(ReaderWalks, PdfRunsCollectedFromTheReaderAreThoseOfItsMarkup) {
  const std::string field =
      "<< /Subtype /Widget /FT /Tx /T (f) /V <FEFF0041000D000A00420000FFFE> /DA (/F1 9 Tf 0 g) "
      "/Rect [300 300 400 320] >>";
  const std::string link =
      "<< /Subtype /Link /Rect [90 690 200 720] /A << /URI (https://e.org) >> >>";
  const struct {
    const char* What;
    std::string Content;
    std::string Annots;
    std::map<int, std::string> Extra;
    int64_t MaxRuns;
    UString Texts;  // "" to leave unchecked
  } cases[] = {
      {"characters the markup treats specially, alone and beside an ampersand",
       "BT /F2 10 Tf 100 700 Td <000F00010002000F> Tj 0 -20 Td <00030004000F0005000A> Tj "
       "0 -20 Td <000600070008> Tj 0 -20 Td <000B000C000D000E> Tj "
       "0 -20 Td <000F000100020009000F00030004000F0005000A> Tj 0 -20 Td <0006000700080009> Tj ET",
       "",
       {},
       0,
       u"[page]|A\u0001A|\uFFFD\nA\n\uFFFD|\uFFFD\uFFFD\uFFFD|\U0001F600\u00A0\u2665\u2005|"
       u"A\u0001&A\uFFFD\nA\n\uFFFD|\uFFFD\uFFFD\uFFFD&|"},
      {"looks, baselines, a transformed run, a clip, a link and a form field",
       "BT /F1 10 Tf 100 700 Td (plain) Tj 1 0 0 rg (red) Tj 0 g 0 -14 Td (next) Tj "
       "0 1 -1 0 300 300 Tm (turned) Tj 3 Tr 1 0 0 1 100 600 Tm (hidden) Tj ET "
       "q 0 0 m 50 0 l 50 50 l 0 50 l h W n BT 0 Tr /F1 10 Tf 100 500 Td (clipped) Tj ET Q",
       "/Annots [8 0 R 9 0 R]",
       {{8, link}, {9, field}},
       0,
       u"[page]|plain|\u2060red|next|turned|hidden|[field]A\nB \uFFFD|"},
      {"right-to-left text read in reading order",
       "BT /F2 10 Tf 100 700 Td <000F> Tj 0 -20 Td <00100011> Tj ET",
       "",
       {},
       0,
       u"[page]|A|\u05D1\u05D0|"},
      {"the run budget's notice",
       "BT /F1 10 Tf 100 700 Td (a) Tj 0 -20 Td (b) Tj 0 -20 Td (c) Tj 0 -20 Td (d) Tj ET",
       "",
       {},
       2,
       u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const auto [markup, collected] =
        RunsBothWays(PdfOfContent(c.Content, c.Annots, c.Extra), c.MaxRuns);
    EXPECT_EQ(RunTexts(collected), RunTexts(markup));
    EXPECT_TRUE(collected == markup);
    if (!c.Texts.empty()) {
      EXPECT_EQ(RunTexts(collected), c.Texts) << Utf16ToUtf8(RunTexts(collected));
    }
    if (c.MaxRuns) {
      EXPECT_NE(collected.Notice.find(u"more than 2 runs"), UString::npos);
    }
  }
}

// A page of 20,000 glyphs whose fill colour changes at each is 20,000 runs of 20,000 looks: the
// collector gives them as the markup does, and the walk reads the same lines.
TEST(ReaderWalks, PdfPageOfARunPerGlyphIsCollectedAsItsMarkupReads) {
  constexpr int kGlyphs = 20'000;
  std::string content = "BT /F1 10 Tf 20 780 Td 12 TL ";
  for (int i = 0; i < kGlyphs; ++i) {
    char colour[48];
    std::snprintf(colour, sizeof colour, "%.4f %.4f 0 rg ", (i & 255) / 255.0,
                  ((i >> 8) & 255) / 255.0);
    content +=
        colour + std::string(i % 5 == 4 ? "( ) Tj " : "(x) Tj ") + (i % 60 == 59 ? "T* " : "");
  }
  content += "ET";
  const auto [markup, collected] = RunsBothWays(PdfOfContent(content));
  size_t runs = 0;
  for (const TPdfRun& run : collected.Items) runs += run.Kind == TPdfRun::TKind::Run;
  EXPECT_GT(runs, size_t(kGlyphs / 2));
  std::unordered_set<uint32_t> classes;
  for (const TPdfRun& run : collected.Items) classes.insert(run.Class);
  EXPECT_GT(classes.size(), size_t(kGlyphs / 2));
  EXPECT_TRUE(collected == markup);
  for (const TPdfRunJoining joining :
       {TPdfRunJoining::LinePerRun, TPdfRunJoining::LinePerParagraph}) {
    TPdfWalkOptions options;
    options.Joining = joining;
    EXPECT_EQ(WalkPdfRuns(collected, options), WalkPdfRuns(markup, options));
  }
}

TEST(ReaderWalks, ReaderNoticeIsNoTextOfTheDocument) {
  THtDocument book;
  book.Parse(
      u"<div class=\"readernotice\">2 chapter(s) could not be read</div><div class=\"part docbody\"><p>x</p></div>");
  EXPECT_EQ(ReaderNotice(book), u"2 chapter(s) could not be read");
  EXPECT_EQ(WalkEpubOutput(book), Lines{u"x"});
  EXPECT_EQ(WalkWordOutput(book), (Lines{u"x", u""}));
  THtDocument whole;
  whole.Parse(u"<div class=\"part docbody\"><p>x</p></div>");
  EXPECT_EQ(ReaderNotice(whole), u"");
}

TEST(ReaderWalks, PdfStatisticsIgnoreEmptyRunsAndUnreadableBaselines) {
  THtDocument document;
  document.Parse(Utf8ToUtf16(PdfHtml({{{"c", "40", " "},
                                       {"c", "1,5", "comma"},
                                       {"c", "60", "a"},
                                       {"c", "72", "b"},
                                       {"c", "84", "c"},
                                       {"c", "200", "d"}}})));
  const TPdfStatistics stats = PdfRunStatistics(document);
  EXPECT_EQ(stats.MinY, 60);
  EXPECT_EQ(stats.MaxY, 200);
  EXPECT_EQ(stats.TypicalStep, 12);
  THtDocument empty;
  empty.Parse(u"<p>no runs</p>");
  const TPdfStatistics none = PdfRunStatistics(empty);
  EXPECT_EQ(none.MinY, 10000);
  EXPECT_EQ(none.MaxY, -1);
  EXPECT_EQ(none.TypicalStep, 10);
}

TEST(ReaderWalks, PageNumberLines) {
  const struct {
    UStringView Line;
    bool PageNumber;
  } cases[] = {
      {u"Page 3 of 10", true},
      {u"xiv", true},
      {u"- 12 -", true},
      {u"第3頁", true},
      {u"Página 4 de 9", true},
      {u"(iv)", true},
      {u"12\u00A0", true},
      {u"", true},
      {u"7a", false},
      {u"Chapter 1", false},
      {u"page 3", false},
      {u"12\t", false},
      // Numbers written as text are not page numbers, nor are words of Roman letters.
      {u"1,250", false},
      {u"12.03.2024", false},
      {u"Civil", false},
      {u"xxxx", false},
      {u"Xiv", false},
      {u"1 2 3", false},
      {u"3.", true},
      {u"3 / 10", true},
      {u"MCMXCIX", true},
      {u"第三頁", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPageNumberLine(c.Line), c.PageNumber) << Utf16ToUtf8(c.Line);
}

TEST(ReaderWalks, PageRangeField) {
  const struct {
    UStringView Typed, Kept;
    int64_t First, Last;
  } cases[] = {
      {u"3-7x-9", u"3-7", 3, 7},
      {u"5", u"5", 5, 5},
      {u"-7", u"-7", 1, 7},
      {u"3-", u"3-", 3, 999999999},
      {u"1-2-3", u"1-2", 1, 2},
      {u"a1", u"", 1, 999999999},
      {u"99999999999999999999-", u"99999999999999999999-", 1, 999999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Typed));
    const UString kept = ValidPageRangeText(c.Typed);
    EXPECT_EQ(kept, c.Kept);
    const TPdfPageRange range = ParsePdfPageRange(kept);
    EXPECT_EQ(range.First, c.First);
    EXPECT_EQ(range.Last, c.Last);
  }
}

// Text near the top or bottom of the page that only looks running: a total row of numbers, a
// date and a last word of Roman letters on a one-page letter, a title drawn twice on one page to
// look bold. Running headers and page numbers repeat from page to page; these stay.
TEST(ReaderWalks, PdfTextThatOnlyLooksRunningStays) {
  const struct {
    const char* What;
    std::vector<Page> Pages;
    Lines Expected;
  } cases[] = {
      {"a table's last row on one page",
       {{{"c", "100", "Item"},
         {"c", "114", "Pens"},
         {"c", "128", "Total"},
         {"c", "128", "1,250"},
         {"c", "128", "3,400"}}},
       {u"<p/>Item", u"Pens", u"Total", u"1,250", u"3,400"}},
      {"a one-page letter",
       {{{"c", "100", "12.03.2024"}, {"c", "114", "Dear Sir,"}, {"c", "128", "Civil"}}},
       {u"<p/>12.03.2024", u"Dear Sir,", u"Civil"}},
      {"a title drawn twice on one of two pages",
       {{{"c", "100", "Title"}, {"c", "100.4", "Title"}, {"c", "114", "Body"}, {"c", "128", "end"}},
        {{"c", "100", "More"}, {"c", "128", "last"}}},
       {u"<p/>Title", u"Title", u"Body", u"end", u"<p/>More", u"<p/>last"}},
      {"a total row on two pages",
       {{{"c", "100", "Head"}, {"c", "128", "Total"}, {"c", "128", "1,250"}},
        {{"c", "100", "Head"}, {"c", "128", "Total"}, {"c", "128", "3,400"}}},
       {u"<p/>", u"1,250", u"<p/>", u"3,400"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(WalkPdf(c.Pages, Options(true)), c.Expected);
  }
}

// A long reader output is walked in one go: every page's header goes, every body run stays.
TEST(ReaderWalks, PdfWalkOfTwoThousandPages) {
  std::string html = "<html><body>";
  html.reserve(2000 * 1400);
  for (int page = 1; page <= 2000; ++page) {
    const std::string n = std::to_string(page);
    html += "<div class=\"part pdfpage\" _toc_id=\"pdfpage" + n + "\"><svg>";
    html += "<text class=\"h\" y=\"40\" x=\"72\">Running head</text>";
    for (int line = 0; line < 20; ++line)
      html += "<text class=\"b\" y=\"" + std::to_string(100 + 14 * line) + "\" x=\"72\">line " +
              std::to_string(line) + " of page " + n + "</text>";
    html += "<text class=\"h\" y=\"900\" x=\"72\">" + n + "</text></svg></div>";
  }
  html += "</body></html>";
  THtDocument document;
  document.Parse(Utf8ToUtf16(html));
  const TWalkLines lines = WalkPdfOutput(document, Options(true, "1000-1999"));
  size_t bodyLines = 0;
  for (const UString& line : lines) {
    EXPECT_EQ(line.find(u"Running head"), UString::npos);
    if (line.find(u"line ") != UString::npos) ++bodyLines;
  }
  EXPECT_EQ(bodyLines, 1000u * 20u);
}

}  // namespace

namespace {

// Paragraph elements nested in one another each give their own text once, so the lines of a deeply
// nested output stay as long as its text.
TEST(ReaderWalks, NestedParagraphsGiveTheirOwnText) {
  for (const char* open : {"<div class=\"docpara\">a", "<li>a", "<div>a", "<p>a"}) {
    std::string html;
    for (int i = 0; i < 5000; ++i) html += open;
    THtDocument document;
    document.Parse(Utf8ToUtf16(html));
    for (Walk walk :
         {WalkDocxOutput, WalkWordOutput, WalkRtfOutput, WalkSlideOutput, WalkEpubOutput}) {
      size_t characters = 0;
      for (const UString& line : walk(document)) characters += line.size();
      EXPECT_LE(characters, 10u * 5000u) << open;
    }
  }
}

}  // namespace

}  // namespace reader_walks_test
