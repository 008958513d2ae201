// Loads arbitrary bytes as a PDF document and converts it as the program does: every page's
// content streams run into the page markup (text runs, clips, forms, links and annotations), then
// each page's content and every stream are decoded on their own, and the same document is read
// once more in text-only mode. Only the reader's own exceptions may come out; anything else is a
// finding. The decode caps and work budgets are lowered so that a run stays fast, and the output
// budget is that of a fuzzed input: a markup or a collection of runs past it is a finding too.
// The reader reads its pages into one of two devices: the page markup, or the run collector that
// item loading uses. Unless the output budget cut either reading (the collector is charged what
// the markup writes for its pages and runs, not for paths and annotations), the runs collected
// from a second load must be the runs the PDF walk reads of the first load's markup through the
// parser, or the input is a finding.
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

// `markupInPart`: the output budget cut the reading of `html`.
void CompareCollectedWithMarkup(const UString& html, bool markupInPart, const uint8_t* data,
                                size_t size) {
  TPdfRuns markup, collected;
  try {
    THtDocument tree;
    tree.Parse(html);
    markup = PdfRunsOf(tree);
    TPDFDocument doc;
    LoadCapped(doc, data, size);
    collected = CollectPdfRuns(doc);
    size_t kept = collected.Notice.size();
    for (const TPdfRun& run : collected.Items) kept += run.Text.size();
    CheckOutputBudget(kept, size);
    CheckWorkMeter(doc);
    if (markupInPart || doc.ReadInPart()) return;
  } catch (const EHtException&) {
    return;
  }
  if (!(collected == markup)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UString html;
  bool markupInPart = false;
  try {
    TPDFDocument doc;
    LoadCapped(doc, data, size);
    // The whole markup first, as a freshly loaded document gives it: the runs collected from the
    // second load are compared with it below.
    html = doc.HTMLWithStyle();
    CheckOutputBudget(html.size(), size);
    CheckWorkMeter(doc);
    markupInPart = doc.ReadInPart();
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
  CompareCollectedWithMarkup(html, markupInPart, data, size);
  return 0;
}
