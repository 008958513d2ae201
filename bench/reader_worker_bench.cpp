// A small document's item load in process and through a reader worker, side by side: what reading
// in a worker costs per document (a process made for it, the request, the lines coming back, the
// watch on its limits). The pool's template is started before the timing, as it is in a list run.
// Beside them, what the machine charges for any process and memory, which bounds what a process per
// document can cost here:
//   FirstReading  a new pool's first reading: a worker started and confined, then one reading;
//   Process/fork  a copy of this process made, ended and waited for (no reading);
//   Process/touch 256 pages of memory new to the process written once (per iteration: 1 MB).
//   build/bench/reader_worker_bench
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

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

void ThroughReading(benchmark::State& state, const char* name) {
  TReaderPool pool({QUORLIN_READER_TOOL}, 1);
  const std::filesystem::path path = std::string(kFixtures) + name;
  if (!pool.LoadItem(path, {}).Ok) state.SkipWithError("the worker did not read the file");
  for (auto _ : state) benchmark::DoNotOptimize(pool.LoadItem(path, {}));
}

// A worker per document: the template's start, charged to the reading.
void FirstReading(benchmark::State& state, const char* name) {
  const std::filesystem::path path = std::string(kFixtures) + name;
  for (auto _ : state) {
    TReaderPool pool({QUORLIN_READER_TOOL}, 1);
    if (!pool.LoadItem(path, {}).Ok) state.SkipWithError("the worker did not read the file");
  }
}

void ProcessMade(benchmark::State& state) {
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status;
    waitpid(child, &status, 0);
  }
}

void MemoryTouched(benchmark::State& state) {
  constexpr size_t kPages = 256;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (auto _ : state) {
    void* memory =
        mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      state.SkipWithError("no memory");
      break;
    }
    for (size_t i = 0; i < kPages; ++i) static_cast<volatile char*>(memory)[i * page] = 1;
    munmap(memory, kPages * page);
  }
}

}  // namespace

BENCHMARK_CAPTURE(FirstReading, rtf, "office/sample.rtf")->Unit(benchmark::kMillisecond);
BENCHMARK(ProcessMade)->Name("Process/fork")->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryTouched)->Name("Process/touch")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcess, docx, "office/sample.docx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughReading, docx, "office/sample.docx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcess, rtf, "office/sample.rtf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughReading, rtf, "office/sample.rtf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcess, pptx, "pptx/features.pptx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughReading, pptx, "pptx/features.pptx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcess, pdf, "pages/paragraphs.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughReading, pdf, "pages/paragraphs.pdf")->Unit(benchmark::kMillisecond);
