// Metafile and PICT pictures to SVG: time per picture, and the text a picture yields, for the
// side-by-side run against wmf2svg and LibreOffice (picture_peers.py).
//   picture_convert_bench --text FILE    the picture's text, as a reader's walk reads it
//   picture_convert_bench --svg FILE [--draw]   the SVG (drawing mode with --draw)
//   picture_convert_bench [benchmark flags]     times every picture of QUORLIN_PICTURES (a folder)
// A file ending in .pct or .pict is a PICT picture (a 512-byte file header is skipped when the
// bytes do not start a picture), anything else a metafile.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ImageConverter.h"
#include "drawing/pictures/EMFImage.h"
#include "drawing/pictures/PictPicture.h"
#include "platform/HtDocument.h"
#include "platform/UString.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool IsPict(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".pct" || ext == ".pict" || ext == ".PCT" || ext == ".PICT";
}

UString ToSVG(const fs::path& path, const std::vector<uint8_t>& data, bool draw) {
  if (IsPict(path)) {
    // Files carry a 512-byte header; a picture embedded in a document does not.
    std::span<const uint8_t> body(data);
    if (body.size() > 512) body = body.subspan(512);
    return TPictPicture::PictToSVG(body, 0, 0, 0, 0, u"", !draw);
  }
  return THtEMFImage::MetafileToSVG(data, TIntRect{}, u"", !draw);
}

void ConvertAll(benchmark::State& state,
                std::vector<std::pair<fs::path, std::vector<uint8_t>>> files) {
  for (auto _ : state)
    for (const auto& [path, data] : files) benchmark::DoNotOptimize(ToSVG(path, data, false));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

}  // namespace

int main(int argc, char** argv) {
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
  if (argc >= 3 && (std::string(argv[1]) == "--text" || std::string(argv[1]) == "--svg")) {
    const bool draw = argc >= 4 && std::string(argv[3]) == "--draw";
    const UString svg = ToSVG(argv[2], ReadFile(argv[2]), draw);
    if (std::string(argv[1]) == "--svg") {
      std::cout << Utf16ToUtf8(svg) << '\n';
      return 0;
    }
    THtDocument document;
    document.Parse(svg);
    std::cout << Utf16ToUtf8(document.Root()->TextContent()) << '\n';
    return 0;
  }
  std::vector<std::pair<fs::path, std::vector<uint8_t>>> files;
  if (const char* folder = std::getenv("QUORLIN_PICTURES"))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.emplace_back(entry.path(), ReadFile(entry.path()));
  benchmark::RegisterBenchmark("PicturesToSVG",
                               [files](benchmark::State& state) { ConvertAll(state, files); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
