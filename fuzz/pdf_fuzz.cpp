// Loads arbitrary bytes as a PDF document and converts it as the program does: every page's
// content streams run into the page markup (text runs, clips, forms, links and annotations), then
// the same document once more in text-only mode. Only the reader's own exceptions may come
// out; anything else is a finding. The decode caps are lowered so that a run stays fast.
// Item loading parses the markup a page at a time: the PDF walk must read the same from the pages
// parsed one by one as from the whole markup parsed at once, or the input is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

namespace {

void LoadCapped(TPDFDocument& doc, const uint8_t* data, size_t size) {
  doc.MaxStreamBytes = size_t(4) << 20;
  doc.MaxDocumentDecodedBytes = size_t(32) << 20;
  doc.LoadFromBytes(std::vector<uint8_t>(data, data + size));
}

void ComparePagedWithWhole(const uint8_t* data, size_t size) {
  TPdfRuns all, paged;
  try {
    TPDFDocument whole;
    LoadCapped(whole, data, size);
    THtDocument tree;
    tree.Parse(whole.HTMLWithStyle());
    all = PdfRunsOf(tree);
    TPDFDocument doc;
    LoadCapped(doc, data, size);
    doc.WriteHTMLParts([&paged](UString&& part) { AddPdfRuns(std::move(part), paged); });
  } catch (const EHtException&) {
    return;
  }
  TPdfWalkOptions options;
  if (all.Notice != paged.Notice || WalkPdfRuns(all, options) != WalkPdfRuns(paged, options)) std::abort();
  options.Joining = TPdfRunJoining::LinePerParagraph;
  options.LimitPages = true;
  options.Pages = ParsePdfPageRange(u"2-");
  if (WalkPdfRuns(all, options) != WalkPdfRuns(paged, options)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TPDFDocument doc;
    LoadCapped(doc, data, size);
    for (int i = 0; i < doc.PageCount(); ++i) {
      TPDFPage& page = *doc.GetPage(i);
      page.LoadContents();
      page.ContentBytes.clear();
    }
    doc.HTMLWithStyle();
    for (size_t i = 0; i < doc.Objects.size(); ++i) {
      TPDFObject* object = ResolvePDFObject(doc.Objects[i].get());
      if (TPDFStreamObject* stream = object ? object->AsStream() : nullptr) stream->EnsureDecoded();
    }
    doc.TextOnly = true;
    doc.GetText();
  } catch (const EHtException&) {
    return 0;
  }
  ComparePagedWithWhole(data, size);
  return 0;
}
