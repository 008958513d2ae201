// Loads arbitrary bytes as a PDF document and converts it as the program does: every page's
// content streams run into the page markup (text runs, clips, forms, links and annotations), then
// the same document once more in text-only mode. Only the reader's own exceptions may come
// out; anything else is a finding. The decode caps are lowered so that a run stays fast.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TPDFDocument doc;
    doc.MaxStreamBytes = size_t(4) << 20;
    doc.MaxDocumentDecodedBytes = size_t(32) << 20;
    doc.LoadFromBytes(std::vector<uint8_t>(data, data + size));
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
  }
  return 0;
}
