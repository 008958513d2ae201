// Loads arbitrary bytes as a PDF document and converts it as the program does: every page's
// content streams run into the page markup (text runs, clips, forms, links and annotations), then
// each page's content and every stream are decoded on their own, and the same document is read
// once more in text-only mode. Only the reader's own exceptions may come out; anything else is a
// finding. The decode caps and work budgets are lowered so that a run stays fast, and the output
// budget is that of a fuzzed input: a markup past it is a finding too.
// Item loading parses the markup a page at a time: the PDF walk must read the same from the pages
// of a second load parsed one by one as from the first load's whole markup parsed at once, or the
// input is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/ReaderFuzz.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

namespace {

void LoadCapped(TPDFDocument& doc, const uint8_t* data, size_t size) {
  // Budgets far below the reader's own: an input that would run long (a form drawn again and
  // again, a flood of operators) ends early and the run goes on to the next.
  doc.MaxStreamBytes = size_t(1) << 20;
  doc.MaxDocumentDecodedBytes = size_t(4) << 20;
  doc.MaxDocumentOperators = 50'000;
  doc.MaxDocumentTextChars = 20'000;
  doc.MaxDocumentRuns = 2'000;
  LowerFuzzLimits(doc, size);
  doc.LoadFromBytes(std::vector<uint8_t>(data, data + size));
}

void ComparePagedWithWhole(const UString& html, const uint8_t* data, size_t size) {
  TPdfRuns all, paged;
  try {
    THtDocument tree;
    tree.Parse(html);
    all = PdfRunsOf(tree);
    TPDFDocument doc;
    LoadCapped(doc, data, size);
    size_t written = 0;
    doc.WriteHTMLParts([&](UString&& part) {
      written += part.size();
      AddPdfRuns(std::move(part), paged);
    });
    CheckOutputBudget(written, size);
  } catch (const EHtException&) {
    return;
  }
  TPdfWalkOptions options;
  if (all.Notice != paged.Notice || WalkPdfRuns(all, options) != WalkPdfRuns(paged, options))
    std::abort();
  options.Joining = TPdfRunJoining::LinePerParagraph;
  options.LimitPages = true;
  options.Pages = ParsePdfPageRange(u"2-");
  if (WalkPdfRuns(all, options) != WalkPdfRuns(paged, options)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UString html;
  try {
    TPDFDocument doc;
    LoadCapped(doc, data, size);
    // The whole markup first, as a freshly loaded document gives it: the paged reading of the
    // second load is compared with it below.
    html = doc.HTMLWithStyle();
    CheckOutputBudget(html.size(), size);
    for (int i = 0; i < doc.PageCount(); ++i) {
      TPDFPage& page = *doc.GetPage(i);
      page.LoadContents();
      page.ContentBytes.clear();
    }
    for (size_t i = 0; i < doc.Objects.size(); ++i) {
      TPDFObject* object = ResolvePDFObject(doc.Objects[i].get());
      if (TPDFStreamObject* stream = object ? object->AsStream() : nullptr) stream->EnsureDecoded();
    }
    doc.TextOnly = true;
    doc.GetText();
  } catch (const EHtException&) {
    return 0;
  }
  ComparePagedWithWhole(html, data, size);
  return 0;
}
