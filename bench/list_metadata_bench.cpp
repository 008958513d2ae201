// The list's metadata of a large RTF file (a small header with an information group, then 60 MB
// of body): the format table's property reader, which reads the header alone, beside the whole
// document's load, which the list read before. The file is written once to the temporary folder.
// The same for the real PDF files of PdfSamples.h: the properties read alone (the trailer and
// the document information) beside the load the list read them with before (page tree, outline).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "PdfSamples.h"
#include "corpus/ListMetadata.h"
#include "officebin/rtf/RTFDocument.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"
#include "readers/DocumentReaders.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kBodyBytes = size_t{60} << 20;

const fs::path& LargeRtf() {
  static const fs::path file = [] {
    const fs::path path = fs::temp_directory_path() /
                          ("quorlin-metadata-bench-" + std::to_string(::getpid()) + ".rtf");
    std::ofstream out(path, std::ios::binary);
    out << "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}"
           "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0\\f0\\fs24 Normal;}}"
           "{\\info{\\title A long report}{\\author A. Writer}{\\keywords large, rtf}}"
           "\\paperw11906\\sectd\\pard\\plain\\f0\\fs24 ";
    const std::string paragraph =
        "The body of a long document, with {\\b bold} and {\\i italic} words and an "
        "accented \\'e9t\\'e9 in every paragraph of it.\\par\n";
    for (size_t written = 0; written < kBodyBytes; written += paragraph.size()) out << paragraph;
    out << "}";
    return path;
  }();
  return file;
}

struct TReaders {
  TReaders() { InitializeDocumentReaders(); }
  ~TReaders() {
    FinalizeDocumentReaders();
    std::error_code ignored;
    fs::remove(LargeRtf(), ignored);
  }
};

void EnsureReaders() { static TReaders readers; }

void BM_ListMetadataOfLargeRtf(benchmark::State& state) {
  EnsureReaders();
  const fs::path& file = LargeRtf();
  for (auto _ : state) {
    const TListMetadata cells = ReadListMetadata(file);
    if (cells.Text.empty()) state.SkipWithError("no title read");
    benchmark::DoNotOptimize(cells);
  }
  state.counters["MB"] = double(fs::file_size(file)) / (1 << 20);
}
BENCHMARK(BM_ListMetadataOfLargeRtf)->Unit(benchmark::kMillisecond);

// What the list paid before: the whole document loaded for its information group.
void BM_WholeLoadOfLargeRtf(benchmark::State& state) {
  EnsureReaders();
  const fs::path& file = LargeRtf();
  for (auto _ : state) {
    TRTFDocument document;
    document.LoadFromFile(file);
    benchmark::DoNotOptimize(document.Title);
  }
}
BENCHMARK(BM_WholeLoadOfLargeRtf)->Unit(benchmark::kMillisecond)->Iterations(1);

void PdfProperties(benchmark::State& state, bool propertiesOnly) {
  const auto& samples = pdf_samples::Samples();
  if (samples.empty()) state.SkipWithError("no PDF files found (set QUORLIN_CORPUS_DIR)");
  for (auto _ : state) {
    for (const auto& sample : samples) {
      try {
        TPDFDocument document;
        document.PropertiesOnly = propertiesOnly;
        document.LoadFromBytes(sample.bytes);
        benchmark::DoNotOptimize(document.Title);
      } catch (const EHtException&) {
      }
    }
  }
  state.counters["MB"] = pdf_samples::TotalMB();
  state.counters["files"] = double(samples.size());
}
void BM_PdfPropertiesAlone(benchmark::State& state) { PdfProperties(state, true); }
void BM_PdfWholeLoad(benchmark::State& state) { PdfProperties(state, false); }
BENCHMARK(BM_PdfPropertiesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfWholeLoad)->Unit(benchmark::kMillisecond);

}  // namespace
