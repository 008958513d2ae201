// Load time per MB of real PDF files (../shared/corpus/pdf, or QUORLIN_CORPUS_DIR, and the PDF
// manuals under /usr/share/doc): the reader's load with every page's content streams decoded,
// against poppler's pdfinfo on the same files in the same run. pdfinfo's time includes starting
// a process per file, which the ratio should be read with.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"

namespace {

struct TSample {
  std::filesystem::path path;
  std::vector<uint8_t> bytes;
};

const std::vector<TSample>& Samples() {
  static const std::vector<TSample> samples = [] {
    std::vector<TSample> out;
    std::vector<std::filesystem::path> dirs = {"/usr/share/doc"};
    if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR")) dirs.push_back(std::filesystem::path(dir) / "pdf");
    dirs.push_back(std::filesystem::path(QUORLIN_SOURCE_DIR) / "../shared/corpus/pdf");
    for (const auto& dir : dirs) {
      std::error_code error;
      if (!std::filesystem::exists(dir, error)) continue;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        out.push_back({entry.path(), {std::istreambuf_iterator<char>(in), {}}});
      }
    }
    return out;
  }();
  return samples;
}

double TotalMB() {
  double bytes = 0;
  for (const auto& sample : Samples()) bytes += double(sample.bytes.size());
  return bytes / (1024.0 * 1024.0);
}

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
  state.counters["s_per_MB"] =
      benchmark::Counter(TotalMB(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Pdfinfo(benchmark::State& state) {
  if (std::system("pdfinfo -v >/dev/null 2>&1") != 0) state.SkipWithError("pdfinfo is not installed");
  for (auto _ : state) {
    for (const auto& sample : Samples()) {
      std::string quoted;
      for (char c : sample.path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      const std::string command = "pdfinfo '" + quoted + "' >/dev/null 2>&1";
      benchmark::DoNotOptimize(std::system(command.c_str()));
    }
  }
  state.counters["MB"] = TotalMB();
  state.counters["s_per_MB"] =
      benchmark::Counter(TotalMB(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(PDFLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pdfinfo)->Unit(benchmark::kMillisecond)->UseRealTime();
