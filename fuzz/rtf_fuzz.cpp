// Loads arbitrary bytes as an RTF document the way item loading does (HTML with its style sheet,
// parsed and walked into lines), then in text-only mode, and walks the document's walk input
// beside its markup parsed, each within the output budget of a fuzzed input. Input that does not
// start like an RTF file gets "{\rtf1 " put in front, so that the mutations reach the processor
// instead of the check of the file's first bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/ReaderFuzz.h"
#include "fuzz/WalkRoadsFuzz.h"
#include "officebin/rtf/RTFDocument.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"

namespace {

// The lines of the document's walk input, or of its markup parsed, and whether the output budget
// cut the reading short; nullopt when the document does not load.
TRoadLines RtfLinesOf(const std::vector<uint8_t>& bytes, bool throughMarkup) {
  return WholeDocumentRoadLines<TRTFDocument>(bytes, throughMarkup, WalkRtfOutput);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr char kHead[] = "{\\rtf1 ";
  std::vector<uint8_t> bytes;
  if (size < 5 || std::memcmp(data, kHead, 5) != 0) bytes.assign(kHead, kHead + sizeof kHead - 1);
  bytes.insert(bytes.end(), data, data + size);
  for (int mode = 0; mode < 2; ++mode) {
    try {
      TRTFDocument document;
      LowerFuzzLimits(document, bytes.size());
      document.SetTextOnly(mode == 1);
      document.LoadFromBytes(bytes);
      if (mode == 0) {
        UString markup = document.HTMLWithStyle();
        CheckOutputBudget(markup.size(), bytes.size());
        THtDocument html;
        html.Parse(std::move(markup));
        WalkRtfOutput(html);
      } else {
        CheckOutputBudget(document.GetText().size(), bytes.size());
      }
      CheckWorkMeter(document);
    } catch (const EHtException&) {
    }
  }
  AbortUnlessRoadsAgree(RtfLinesOf(bytes, false), RtfLinesOf(bytes, true));
  return 0;
}
