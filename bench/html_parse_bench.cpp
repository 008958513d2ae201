// Parse time and peak memory of a generated ~20 MB reader-output HTML page (PDF pages of SVG text
// runs and DOCX paragraphs) through THtDocument::Parse, against gumbo alone on the same bytes.
// The difference is the cost of the project's own tree: UTF-16 to UTF-8, the copy, and freeing.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <cstdlib>
#include <new>
#include <string>

#include "platform/HtDocument.h"
#include "platform/WorkMeter.h"

namespace {

const UString& SampleHtml() {
  static const UString html = [] {
    static const char* const kWords[] = {"corpus", "text",   "line",   "page", "the",
                                         "reader", "output", "&amp;",  "with", "runs",
                                         "of",     "words",  "&nbsp;", "and",  "SVG"};
    std::string s = "<style>.s1{font-size:12px}.s2{font-size:16px}</style>";
    unsigned seed = 12345;
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    auto words = [&](int count) {
      std::string w;
      for (int i = 0; i < count; ++i) {
        if (i) w += ' ';
        w += kWords[next() % (sizeof(kWords) / sizeof(kWords[0]))];
      }
      return w;
    };
    for (int page = 1; s.size() < 20u * 1024 * 1024; ++page) {
      const std::string n = std::to_string(page);
      s += "<div class=\"part pdfpage\" _toc_id=\"pdfpage" + n + "\" index=\"" + n +
           "\" id=\"pdfpage" + n +
           "\" style=\"width:816px;height:1056px;\"><svg width=\"816\" height=\"1056\">";
      for (int line = 0; line < 45; ++line) {
        s += "<text class=\"s" + std::to_string(1 + next() % 2) + "\" y=\"" +
             std::to_string(96 + line * 14) + ".25\" x=\"96\">" + words(8 + next() % 6) + "</text>";
      }
      s += "</svg></div>";
      for (int para = 0; para < 6; ++para) {
        s += "<div class=\"docpara\" style=\"margin-top:4px\"><span>" + words(12) +
             "</span><span style=\"font-weight:bold\">" + words(3) + "</span></div>";
      }
    }
    return Utf8ToUtf16(s);
  }();
  return html;
}

const std::string& SampleUtf8() {
  static const std::string utf8 = Utf16ToUtf8(SampleHtml());
  return utf8;
}

void* GumboAllocate(void*, size_t size) { return ::operator new(size); }
void GumboDeallocate(void*, void* ptr) { ::operator delete(ptr); }

void GumboAlone() {
  const std::string& utf8 = SampleUtf8();
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboAllocate;
  options.deallocator = &GumboDeallocate;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
  gumbo_destroy_output(&options, output);
}

void ParseIntoTree() {
  THtDocument doc;
  doc.Parse(SampleHtml());
  benchmark::DoNotOptimize(doc.Root()->ChildCount());
}

// Peak of the heap bytes `work` holds at once, counted by the work meter's allocation functions
// (platform/WorkMeter.h) with no bound.
double PeakMB(void (*work)()) {
  TWorkMeter meter;
  {
    TWorkMeterScope scope(meter);
    work();
  }
  return static_cast<double>(meter.PeakBytes()) / 1048576.0;
}

void Run(benchmark::State& state, void (*work)()) {
  SampleHtml();
  SampleUtf8();
  const double peak = PeakMB(work);
  for (auto _ : state) work();
  state.counters["input_MB"] = SampleUtf8().size() / 1048576.0;
  state.counters["peak_MB"] = peak;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(SampleUtf8().size()));
}

void BM_GumboAlone(benchmark::State& state) { Run(state, GumboAlone); }
void BM_HtDocumentParse(benchmark::State& state) { Run(state, ParseIntoTree); }

BENCHMARK(BM_GumboAlone)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_HtDocumentParse)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
