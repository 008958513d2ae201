// The output budget and the work meter over every reader: a document that says one line again and
// again, read within a budget far below what it writes (or with a meter far below the work it
// takes), keeps the lines written before the cut and says that the rest was not read; read within
// a budget it stays under, it is read exactly as without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ReaderMarkup.h"
#include "pdf/PDFDocument.h"
#include "platform/HtDocument.h"
#include "readers/DocumentReaders.h"
#include "tests/docconv/package_builder.h"
#include "tests/officebin/ppt_builder.h"
#include "tests/officebin/word_builder.h"
#include "tests/pdf/pdf_test_support.h"
#include "tests/presentation/pptx_test_support.h"

namespace output_budget_test {

namespace {

using Bytes = std::vector<uint8_t>;

// Far below what the long documents write, far above what the short ones do.
constexpr int64_t kBudget = 6000;
constexpr int kLong = 1000;
constexpr int kShort = 3;

std::string Line(int k) { return "Line " + std::to_string(k) + " of a text said again"; }

Bytes Rtf(int lines) {
  std::string text = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
  for (int k = 0; k < lines; ++k) text += Line(k) + "\\par ";
  text += "}";
  return {text.begin(), text.end()};
}

Bytes Doc(int lines) {
  std::string text;
  for (int k = 0; k < lines; ++k) text += Line(k) + "\r";
  WordBuilder word;
  word.AddPiece8(text);
  word.WritePieceTable();
  return word.File();
}

Bytes Docx(int lines) {
  std::string body;
  for (int k = 0; k < lines; ++k) body += packagetest::Paragraph(Line(k));
  return packagetest::Zip({{"word/document.xml", packagetest::WordDocument(body)}});
}

Bytes Epub(int lines) {
  std::string chapter = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
  for (int k = 0; k < lines; ++k) chapter += "<p>" + Line(k) + "</p>";
  chapter += "</body></html>";
  return packagetest::Zip(
      {{"META-INF/container.xml",
        "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"},
       {"content.opf",
        "<package><manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "</manifest><spine><itemref idref=\"a\"/></spine></package>"},
       {"a.xhtml", chapter}});
}

// Ten lines a page, a line every 14 points from the top.
Bytes Pdf(int lines) {
  constexpr int kPerPage = 10;
  std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                     {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  std::string kids;
  const int pages = (lines + kPerPage - 1) / kPerPage;
  for (int p = 0; p < pages; ++p) {
    std::string content = "BT /F1 10 Tf";
    for (int k = p * kPerPage; k < std::min(lines, (p + 1) * kPerPage); ++k)
      content +=
          " 1 0 0 1 72 " + std::to_string(760 - 14 * (k % kPerPage)) + " Tm (" + Line(k) + ") Tj";
    content += " ET";
    const int page = 10 + 2 * p;
    objects[page] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
        ">> >> /Contents " +
        std::to_string(page + 1) + " 0 R >>";
    objects[page + 1] =
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    kids += std::to_string(page) + " 0 R ";
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return pdftest::Bytes(pdftest::BuildPDF(objects, "/Root 1 0 R"));
}

// A slide a line.
Bytes Ppt(int lines) {
  using namespace ppt;
  Stream s;
  std::vector<uint32_t> offsets;
  std::vector<Bytes> list;
  for (int k = 0; k < lines; ++k) {
    const std::string line = Line(k);
    offsets.push_back(s.Add(Slide({Shape(2, {TextHeader(1), BytesAtom(line)})})));
    list.push_back(SlidePersist(static_cast<uint32_t>(k) + 2, static_cast<uint32_t>(k) + 256));
  }
  offsets.insert(offsets.begin(), s.Add(Document(list)));
  s.Edit(1, offsets);
  return File(s.data, CurrentUser(s.lastEdit));
}

Bytes Pptx(int lines) {
  pptxtest::TDeck deck;
  for (int k = 0; k < lines; ++k) deck.Slides.push_back(pptxtest::Shape(pptxtest::Para(Line(k))));
  return packagetest::Zip(deck.Entries());
}

struct TFormat {
  const char* Name;
  const char16_t* Type;
  Bytes (*Make)(int lines);
  TWalkLines (*Walk)(const THtDocument& document);
};

// Every line of every page, running headers and footers too: the lines differ in a number.
TWalkLines WalkPdfLines(TPdfRuns runs) {
  TPdfWalkOptions options;
  options.RemoveHeadersFooters = false;
  return WalkPdfRuns(std::move(runs), options);
}
TWalkLines WalkPdfMarkup(const THtDocument& document) { return WalkPdfLines(PdfRunsOf(document)); }

// A PDF is read into its page markup (the one-call conversions), and into the runs item loading
// collects (no walk named).
const TFormat kFormats[] = {
    {"RTF", u"RTF", Rtf, WalkRtfOutput},        {"DOC", u"DOC", Doc, WalkWordOutput},
    {"DOCX", u"DOCX", Docx, WalkDocxOutput},    {"EPUB", u"EPUB", Epub, WalkEpubOutput},
    {"PDF markup", u"PDF", Pdf, WalkPdfMarkup}, {"PDF", u"PDF", Pdf, nullptr},
    {"PPT", u"PPT", Ppt, WalkSlideOutput},      {"PPTX", u"PPTX", Pptx, WalkSlideOutput},
};

struct TRead {
  UString Markup;  // the whole output as item loading takes it (of a PDF, the runs' text)
  TWalkLines Lines;
  UString Notice;
};

// Reads as item loading does, within `budget` characters (0: the reader's own budget) and with
// the work meter's bounds set by `meter` (none: the reader's own).
TRead Read(const TFormat& format, const Bytes& bytes, int64_t budget,
           void (*meter)(TReaderLimits&) = nullptr) {
  std::unique_ptr<THtOfficeDocument> document =
      THtDocumentConverter::GetConverter(format.Type)->DocumentClass()();
  document->Limits.MaxOutputChars = budget;
  if (meter) meter(document->Limits);
  document->LoadFromBytes(bytes);
  TRead read;
  if (format.Walk == nullptr) {
    TPdfRuns runs = CollectPdfRuns(dynamic_cast<TPDFDocument&>(*document));
    for (const TPdfRun& run : runs.Items) read.Markup += run.Text;
    read.Notice = runs.Notice;
    read.Lines = WalkPdfLines(std::move(runs));
  } else {
    read.Markup = document->TakeHTMLWithStyle();
    THtDocument tree;
    tree.Parse(read.Markup);
    read.Lines = format.Walk(tree);
    read.Notice = ReaderNotice(tree);
  }
  return read;
}

// Reads as item loading does for a walk: through the reader's walk input.
TRead ReadForWalk(const TFormat& format, const Bytes& bytes, int64_t budget) {
  std::unique_ptr<THtOfficeDocument> document =
      THtDocumentConverter::GetConverter(format.Type)->DocumentClass()();
  document->Limits.MaxOutputChars = budget;
  TWalkTree tree;
  document->ForTextWalk = true;
  document->WalkInput = &tree;
  document->LoadFromBytes(bytes);
  document->WriteWalkInput(tree);
  TRead read;
  read.Lines = format.Walk(tree.Document());
  read.Notice = ReaderNotice(tree.Document());
  return read;
}

size_t TextLines(const TWalkLines& lines) {
  size_t count = 0;
  for (const UString& line : lines)
    if (!Trim(ReplaceAll(line, u"<p/>", u"")).empty()) ++count;
  return count;
}

class OutputBudget : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }
};

}  // namespace

TEST_F(OutputBudget, ADocumentPastItsBudgetKeepsWhatWasWrittenAndSaysSo) {
  for (const TFormat& format : kFormats) {
    SCOPED_TRACE(format.Name);
    const Bytes bytes = format.Make(kLong);
    const TRead whole = Read(format, bytes, 0);
    const TRead cut = Read(format, bytes, kBudget);
    EXPECT_EQ(whole.Notice, u"");
    EXPECT_EQ(cut.Notice, reader_markup::kOutputBudgetNotice);
    // The reading and what closes it each stay within the budget.
    EXPECT_LE(cut.Markup.size(), size_t{2} * kBudget + 1000);
    // The lines before the cut are those of the whole document, in order; the last may be cut.
    const size_t kept = TextLines(cut.Lines);
    EXPECT_GE(kept, 3u);
    EXPECT_LT(kept, TextLines(whole.Lines) / 4);
    ASSERT_LE(cut.Lines.size(), whole.Lines.size());
    for (size_t i = 0; i + 2 < cut.Lines.size(); ++i) EXPECT_EQ(cut.Lines[i], whole.Lines[i]) << i;
  }
}

// The same through the walk input: what the reader writes for a walk is charged, and a document
// past its budget ends with the notice, read in part.
TEST_F(OutputBudget, ADocumentReadForAWalkPastItsBudgetKeepsWhatWasReadAndSaysSo) {
  for (const TFormat& format : kFormats) {
    // Item loading reads a Word binary document's parts as they come, not one walk input.
    if (format.Walk == nullptr || std::string(format.Name) == "DOC") continue;
    SCOPED_TRACE(format.Name);
    const Bytes bytes = format.Make(kLong);
    const TRead whole = ReadForWalk(format, bytes, 0);
    const TRead cut = ReadForWalk(format, bytes, kBudget);
    EXPECT_EQ(whole.Notice, u"");
    EXPECT_EQ(cut.Notice, reader_markup::kOutputBudgetNotice);
    const size_t kept = TextLines(cut.Lines);
    EXPECT_GE(kept, 3u);
    EXPECT_LT(kept, TextLines(whole.Lines) / 4);
    ASSERT_LE(cut.Lines.size(), whole.Lines.size());
    for (size_t i = 0; i + 2 < cut.Lines.size(); ++i) EXPECT_EQ(cut.Lines[i], whole.Lines[i]) << i;
  }
}

TEST_F(OutputBudget, ADocumentUnderItsBudgetIsReadAsWithoutOne) {
  for (const TFormat& format : kFormats) {
    SCOPED_TRACE(format.Name);
    const Bytes bytes = format.Make(kShort);
    const TRead free = Read(format, bytes, 0);
    const TRead bounded = Read(format, bytes, kBudget);
    EXPECT_EQ(bounded.Notice, u"");
    EXPECT_EQ(bounded.Markup, free.Markup);
    EXPECT_EQ(TextLines(bounded.Lines), static_cast<size_t>(kShort));
  }
}

// Each character written is charged once: a document read within a budget of about the size of
// its whole output (a little more, for what is charged and not written, as a part passed over) is
// read whole.
TEST_F(OutputBudget, ADocumentIsChargedWhatItWritesOnce) {
  for (const TFormat& format : kFormats) {
    const std::string name = format.Name;
    if (name != "RTF" && name != "DOCX" && name != "EPUB" && name != "PDF markup") continue;
    SCOPED_TRACE(name);
    const Bytes bytes = format.Make(kLong);
    const TRead free = Read(format, bytes, 0);
    const TRead bounded =
        Read(format, bytes, static_cast<int64_t>(free.Markup.size() + free.Markup.size() / 50));
    EXPECT_EQ(bounded.Notice, u"");
    EXPECT_EQ(bounded.Markup.size(), free.Markup.size());
  }
}

namespace {

size_t Count(UStringView text, UStringView part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != UStringView::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

// A PDF cut by its budget: its markup runs to about the budget, the page the cut falls in is
// closed like the others, and the runs item loading collects stop at about the same line.
TEST_F(OutputBudget, APdfCutByItsBudgetEndsItsPagesWhereItsRunsStop) {
  const TFormat& markup = kFormats[4];
  const TFormat& runs = kFormats[5];
  ASSERT_EQ(std::string(markup.Name), "PDF markup");
  const Bytes bytes = Pdf(kLong);
  for (const int64_t budget : {3000, 4400, 5100, 6000, 7700, 9300}) {
    SCOPED_TRACE(budget);
    const TRead html = Read(markup, bytes, budget);
    const TRead collected = Read(runs, bytes, budget);
    EXPECT_EQ(html.Notice, reader_markup::kOutputBudgetNotice);
    EXPECT_EQ(collected.Notice, reader_markup::kOutputBudgetNotice);
    // The pages, without the style sheet in front: about the budget, no more than one page over.
    const UString pages = html.Markup.substr(html.Markup.find(u"</style>"));
    EXPECT_GE(pages.size(), static_cast<size_t>(budget) * 9 / 10);
    EXPECT_LE(pages.size(), static_cast<size_t>(budget) + 1500);
    const size_t opened = Count(pages, u"<div class=\"part pdfpage\"");
    EXPECT_GE(opened, 1u);
    EXPECT_EQ(Count(pages, u"</div></doc-section>"), opened);
    const size_t htmlLines = TextLines(html.Lines), collectedLines = TextLines(collected.Lines);
    EXPECT_LE(std::max(htmlLines, collectedLines) - std::min(htmlLines, collectedLines), 1u)
        << htmlLines << " " << collectedLines;
  }
}

namespace {

// A QuickDraw picture of a text a line (as a document holds it: without the 512 bytes a picture
// file has in front).
Bytes Pict(int lines) {
  Bytes out;
  const auto u16 = [&out](int v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  const auto op = [&out, &u16](int code) {
    if (out.size() % 2 != 0) out.push_back(0);
    u16(code);
  };
  // Size word, frame, version 2 and its header.
  for (int v : {0,    0, 0,    792, 612, 0x0011, 0x02FF, 0x0C00, 0xFFFE, 0,
                0x48, 0, 0x48, 0,   0,   0,      792,    612,    0,      0})
    u16(v);
  for (int k = 0; k < lines; ++k) {
    const std::string line = Line(k);
    op(0x0028);  // long text: position, length, characters
    u16(14 + 14 * (k % 50));
    u16(72);
    out.push_back(static_cast<uint8_t>(line.size()));
    out.insert(out.end(), line.begin(), line.end());
  }
  op(0x00FF);
  return out;
}

TWalkLines NoWalk(const THtDocument&) { return {}; }

void WorkBoundLow(TReaderLimits& limits) { limits.MaxWorkUnits = 20; }
void MemoryBoundLow(TReaderLimits& limits) { limits.MaxWorkBytes = 16 << 10; }

class WorkMeter : public OutputBudget {};

}  // namespace

// Every reader, and a picture read on its own, stops where its work meter runs out, by work or by
// memory: what it read is kept and the document says that the rest was not read.
TEST_F(WorkMeter, AReadingPastItsMeterKeepsWhatItReadAndSaysSo) {
  std::vector<TFormat> formats(std::begin(kFormats), std::end(kFormats));
  formats.push_back({"PICT", u"PICT", Pict, NoWalk});
  for (const TFormat& format : formats) {
    SCOPED_TRACE(format.Name);
    const Bytes bytes = format.Make(kLong);
    const TRead whole = Read(format, bytes, 0);
    EXPECT_EQ(whole.Notice, u"");
    for (void (*meter)(TReaderLimits&) : {WorkBoundLow, MemoryBoundLow}) {
      SCOPED_TRACE(meter == WorkBoundLow ? "work" : "memory");
      const TRead cut = Read(format, bytes, 0, meter);
      EXPECT_EQ(cut.Notice, reader_markup::kWorkMeterNotice);
      EXPECT_LT(cut.Markup.size(), whole.Markup.size());
      ASSERT_LE(cut.Lines.size(), whole.Lines.size());
      for (size_t i = 0; i + 2 < cut.Lines.size(); ++i) EXPECT_EQ(cut.Lines[i], whole.Lines[i]);
    }
  }
}

}  // namespace output_budget_test
