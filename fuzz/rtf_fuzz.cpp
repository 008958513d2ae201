// Loads arbitrary bytes as an RTF document the way item loading does (HTML with its style sheet,
// parsed and walked into lines), then in text-only mode, then for its properties alone (the list's
// metadata, which ends the reading where the body's text begins), and walks the document's walk
// input beside its markup parsed, each within the output budget of a fuzzed input, and checks the
// RTF walk read as the walk input comes against its parts' trees walked. Input that does not start
// like an RTF file gets "{\rtf1 " put in front, so that the mutations reach the processor instead
// of the check of the file's first bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// The lines of the document's walk input read by the RTF walk as item loading reads it, or of its
// markup parsed; and whether the output budget cut the reading short; nullopt when the document
// does not load. `kept` receives the walk input.
TRoadLines RtfLinesOf(const std::vector<uint8_t>& bytes, bool throughMarkup,
                      TRecordedWalkInput& kept) {
  if (throughMarkup) return WholeDocumentRoadLines<TRTFDocument>(bytes, true, WalkRtfOutput);
  TRtfWalk walk(kRtfBlocksPerPart);
  return StreamedRoadLines<TRTFDocument>(bytes, walk, kept);
}

// The walk input read as it comes gives the lines and the notice its parts' trees give, the parts
// cut every few blocks as item loading cuts them and every two, so that small inputs end parts.
void AbortUnlessWalksAgree(const TRecordedWalkInput& input) {
  for (const size_t blocksPerPart : {size_t{2}, kRtfBlocksPerPart}) {
    std::vector<UString> lines;
    UString notice;
    TWalkTree tree(
        [&](const THtDocument& part) {
          for (UString& line : WalkRtfOutput(part)) lines.push_back(std::move(line));
          if (notice.empty()) notice = ReaderNotice(part);
        },
        blocksPerPart);
    input.Replay(tree);
    TRtfWalk walk(blocksPerPart);
    input.Replay(walk);
    if (walk.Notice() != notice || walk.TakeLines() != lines) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr char kHead[] = "{\\rtf1 ";
  std::vector<uint8_t> bytes;
  if (size < 5 || std::memcmp(data, kHead, 5) != 0) bytes.assign(kHead, kHead + sizeof kHead - 1);
  bytes.insert(bytes.end(), data, data + size);
  for (int mode = 0; mode < 3; ++mode) {
    try {
      TRTFDocument document;
      LowerFuzzLimits(document, bytes.size());
      document.SetTextOnly(mode == 1);
      document.PropertiesOnly = mode == 2;
      document.LoadFromBytes(bytes);
      if (mode == 0) {
        UString markup = document.HTMLWithStyle();
        CheckOutputBudget(markup.size(), bytes.size());
        THtDocument html;
        html.Parse(std::move(markup));
        WalkRtfOutput(html);
      } else if (mode == 1) {
        CheckOutputBudget(document.GetText().size(), bytes.size());
      }
      CheckWorkMeter(document);
    } catch (const EHtException&) {
    }
  }
  TRecordedWalkInput kept;
  AbortUnlessRoadsAgree(RtfLinesOf(bytes, false, kept), RtfLinesOf(bytes, true, kept));
  AbortUnlessWalksAgree(kept);
  return 0;
}
