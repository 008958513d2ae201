// The PDF walk of item loading over generated reader output of 500 to 4,000 pages (45 runs a page,
// a running header and a page number): the reported complexity should be linear in the pages.
#include <benchmark/benchmark.h>

#include <string>

#include "corpus/ReaderWalks.h"
#include "platform/HtDocument.h"

namespace {

UString PdfOutput(int pages) {
  std::string s;
  for (int page = 1; page <= pages; ++page) {
    const std::string n = std::to_string(page);
    s += "<div class=\"part pdfpage\" _toc_id=\"pdfpage" + n + "\"><svg>";
    s += "<text class=\"h\" y=\"60.5\" x=\"96\">Running head</text>";
    for (int line = 0; line < 45; ++line)
      s += "<text class=\"s" + std::to_string(1 + (line % 7 == 0)) + "\" y=\"" +
           std::to_string(96 + line * 14) + ".25\" x=\"96\">line " + std::to_string(line) +
           " of page " + n + "</text>";
    s += "<text class=\"h\" y=\"1000\" x=\"96\">- " + n + " -</text></svg></div>";
  }
  return Utf8ToUtf16(s);
}

void BM_PdfWalk(benchmark::State& state) {
  THtDocument document;
  document.Parse(PdfOutput(static_cast<int>(state.range(0))));
  TPdfWalkOptions options;
  for (auto _ : state) benchmark::DoNotOptimize(WalkPdfOutput(document, options));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PdfWalk)
    ->RangeMultiplier(2)
    ->Range(500, 4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
