// Arbitrary bytes as a reader's HTML output: parse, then run every format's walk over the tree,
// the PDF walk with and without header removal and in both ways of joining runs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corpus/ReaderWalks.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THtDocument doc;
  try {
    doc.Parse(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
  } catch (const EHtException&) {
    return 0;
  }
  size_t total = WalkDocxOutput(doc).size() + WalkWordOutput(doc).size() +
                 WalkRtfOutput(doc).size() + WalkSlideOutput(doc).size() +
                 WalkEpubOutput(doc).size();
  TPdfWalkOptions options;
  options.LimitPages = size % 2 == 0;
  options.Pages = ParsePdfPageRange(u"2-3");
  total += WalkPdfOutput(doc, options).size();
  options.RemoveHeadersFooters = false;
  options.Joining = TPdfRunJoining::LinePerParagraph;
  total += WalkPdfOutput(doc, options).size();
  return total == static_cast<size_t>(-1);
}
