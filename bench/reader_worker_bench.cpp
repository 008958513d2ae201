// A small document's item load in process and through a reader worker, side by side: what reading
// in a worker costs per document (the request, the lines coming back, the watch on its limits).
// The worker is started and warm before the timing, as it is in a list run.
//   build/bench/reader_worker_bench
#include <benchmark/benchmark.h>

#include "corpus/ItemLoading.h"
#include "platform/FreedMemory.h"
#include "readers/DocumentReaders.h"
#include "worker/ReaderPool.h"

namespace {

const char* const kFixtures = QUORLIN_SOURCE_DIR "/tests/fixtures/";

// In process as the window and the tools read: freed memory kept for the run, as in the worker.
void InProcess(benchmark::State& state, const char* name) {
  KeepFreedMemoryForTheRun();
  InitializeDocumentReaders();
  const std::filesystem::path path = std::string(kFixtures) + name;
  for (auto _ : state) benchmark::DoNotOptimize(LoadItemFile(path, {}));
}

void ThroughWorker(benchmark::State& state, const char* name) {
  TReaderPool pool({QUORLIN_READER_TOOL}, 1);
  const std::filesystem::path path = std::string(kFixtures) + name;
  if (!pool.LoadItem(path, {}).Ok) state.SkipWithError("the worker did not read the file");
  for (auto _ : state) benchmark::DoNotOptimize(pool.LoadItem(path, {}));
}

}  // namespace

BENCHMARK_CAPTURE(InProcess, docx, "office/sample.docx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughWorker, docx, "office/sample.docx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcess, rtf, "office/sample.rtf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughWorker, rtf, "office/sample.rtf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcess, pptx, "pptx/features.pptx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughWorker, pptx, "pptx/features.pptx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcess, pdf, "pages/paragraphs.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughWorker, pdf, "pages/paragraphs.pdf")->Unit(benchmark::kMillisecond);
