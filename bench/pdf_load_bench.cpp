// Load time per MB of real PDF files (../shared/corpus/pdf, or QUORLIN_CORPUS_DIR, and the PDF
// manuals under /usr/share/doc): the reader's load with every page's content streams decoded,
// against poppler's pdfinfo on the same files in the same run. pdfinfo's time includes starting
// a process per file, which the ratio should be read with.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "PdfSamples.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"

namespace {

using pdf_samples::Samples;
using pdf_samples::TotalMB;

void PDFLoad(benchmark::State& state) {
  if (Samples().empty()) state.SkipWithError("no PDF files found (set QUORLIN_CORPUS_DIR)");
  for (auto _ : state) {
    for (const auto& sample : Samples()) {
      try {
        TPDFDocument doc;
        doc.LoadFromBytes(sample.bytes);
        for (int i = 0; i < doc.PageCount(); ++i) {
          doc.GetPage(i)->LoadContents();
          doc.GetPage(i)->ContentBytes.clear();
        }
      } catch (const EHtException&) {
      }
    }
  }
  state.counters["MB"] = TotalMB();
  state.counters["files"] = double(Samples().size());
  state.counters["s_per_MB"] = benchmark::Counter(
      TotalMB(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Pdfinfo(benchmark::State& state) {
  if (std::system("pdfinfo -v >/dev/null 2>&1") != 0)
    state.SkipWithError("pdfinfo is not installed");
  for (auto _ : state) {
    pdf_samples::RunPeerOnEach("pdfinfo", "", "");
  }
  state.counters["MB"] = TotalMB();
  state.counters["s_per_MB"] = benchmark::Counter(
      TotalMB(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(PDFLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pdfinfo)->Unit(benchmark::kMillisecond)->UseRealTime();
