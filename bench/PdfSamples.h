// The real PDF files the PDF benchmarks time: the manuals under /usr/share/doc, the "pdf" folder
// of QUORLIN_CORPUS_DIR when it is set, and ../shared/corpus/pdf, read once per run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pdf_samples {

struct TSample {
  std::filesystem::path path;
  std::vector<uint8_t> bytes;
};

inline const std::vector<TSample>& Samples() {
  static const std::vector<TSample> samples = [] {
    std::vector<TSample> out;
    std::vector<std::filesystem::path> dirs = {"/usr/share/doc"};
    if (const char* dir = std::getenv("QUORLIN_CORPUS_DIR"))
      dirs.push_back(std::filesystem::path(dir) / "pdf");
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

inline double TotalMB() {
  double bytes = 0;
  for (const auto& sample : Samples()) bytes += double(sample.bytes.size());
  return bytes / (1024.0 * 1024.0);
}

// Runs a peer tool once per sample as `tool [options] 'path' [tail]`, the path quoted for the
// shell; the time includes starting one process per file.
inline void RunPeerOnEach(const std::string& tool, const std::string& options,
                          const std::string& tail) {
  for (const auto& sample : Samples()) {
    std::string quoted;
    for (char c : sample.path.string())
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string command =
        tool + " " + options + " '" + quoted + "' " + tail + " >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
  }
}

}  // namespace pdf_samples
