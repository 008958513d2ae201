// Conversion time of real PDF files (../shared/corpus/pdf, or QUORLIN_CORPUS_DIR, and the PDF
// manuals under /usr/share/doc): load and the page markup of every page, as the workspace converts
// a PDF item, and the text-only mode, against poppler's pdftotext on the same files in the same
// run (pdftotext's time includes starting one process per file). The peak resident size of the
// conversion is reported against the largest file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "PdfSamples.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"

namespace {

using pdf_samples::Samples;
using pdf_samples::TotalMB;

void Convert(benchmark::State& state, bool textOnly) {
  if (Samples().empty()) state.SkipWithError("no PDF files found (set QUORLIN_CORPUS_DIR)");
  size_t characters = 0;
  for (auto _ : state) {
    for (const auto& sample : Samples()) {
      try {
        TPDFDocument doc;
        doc.TextOnly = true;  // loading needs no image converter then
        doc.LoadFromBytes(sample.bytes);
        doc.TextOnly = textOnly;
        characters += (textOnly ? doc.GetText() : doc.HTMLWithStyle()).size();
      } catch (const EHtException&) {
      }
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  size_t largest = 0;
  for (const auto& sample : Samples()) largest = std::max(largest, sample.bytes.size());
  state.counters["MB"] = TotalMB();
  state.counters["files"] = double(Samples().size());
  state.counters["chars"] = double(characters) / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["peak_RSS_per_largest_file"] =
      double(usage.ru_maxrss) * 1024 / double(std::max<size_t>(largest, 1));
}

void PDFConvertHTML(benchmark::State& state) { Convert(state, false); }
void PDFConvertText(benchmark::State& state) { Convert(state, true); }

void Pdftotext(benchmark::State& state) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0)
    state.SkipWithError("pdftotext is not installed");
  for (auto _ : state) {
    pdf_samples::RunPeerOnEach("pdftotext", "-q -enc UTF-8", "-");
  }
  state.counters["MB"] = TotalMB();
}

}  // namespace

BENCHMARK(PDFConvertHTML)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PDFConvertText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
