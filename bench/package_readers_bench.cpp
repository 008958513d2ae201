// Conversion time of DOCX documents and EPUB books through the converter registry, one benchmark
// per file: the DOCX files of the shared corpus (or QUORLIN_BENCH_DOCX, a folder) and the EPUB
// books of Debian's documentation packages (or QUORLIN_BENCH_EPUB). bench/package_readers_peers.sh
// runs the same files through docx2txt and pandoc and prints the time ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "docconv/base/DocumentConverter.h"
#include "readers/DocumentReaders.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesBelow(const fs::path& folder, const char* extension) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    if (it->path().extension() == extension) files.push_back(it->path());
  return files;
}

void Convert(benchmark::State& state, const char16_t* type, const fs::path& file) {
  auto converter = THtDocumentConverter::GetConverter(type);
  size_t characters = 0;
  for (auto _ : state) {
    UString html = converter->FiletoHTML(file, {});
    characters = html.size();
    benchmark::DoNotOptimize(html);
  }
  state.counters["chars"] = static_cast<double>(characters);
}

struct TRegistration {
  TRegistration() {
    InitializeDocumentReaders();
    const char* docx = std::getenv("QUORLIN_BENCH_DOCX");
    const char* epub = std::getenv("QUORLIN_BENCH_EPUB");
    std::vector<fs::path> books =
        FilesBelow(epub ? epub : "/usr/share/developers-reference", ".epub");
    for (const fs::path& extra : FilesBelow(epub ? epub : "/usr/share/doc/debian-policy", ".epub"))
      books.push_back(extra);
    for (const fs::path& file : FilesBelow(docx ? docx : QUORLIN_BENCH_CORPUS "/docx", ".docx"))
      benchmark::RegisterBenchmark(("docx/" + file.filename().string()).c_str(),
                                   [file](benchmark::State& s) { Convert(s, u"DOCX", file); })
          ->Unit(benchmark::kMillisecond);
    for (const fs::path& file : books)
      benchmark::RegisterBenchmark(("epub/" + file.string()).c_str(), [file](benchmark::State& s) {
        Convert(s, u"EPUB", file);
      })->Unit(benchmark::kMillisecond);
  }
} gRegistration;

}  // namespace
