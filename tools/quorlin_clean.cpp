// quorlin-clean: cleans plain-text files exactly as the window does, for measuring the cleaning
// engine and checking it on real books. The options are the window's designed defaults, changed
// by a settings file when one is given; each file is decoded as "System default" input is, and
// the job is built by the window's own snapshot code.
//
//   quorlin-clean [--settings FILE.vqzLoomwork] [--out DIR] PATH...
//
// One file without --out: the cleaned text goes to standard output as UTF-8. Otherwise each file's
// text goes to DIR/<file name>.txt. Standard error gets one tab-separated line per file: path,
// milliseconds (reading, decoding and cleaning), characters in, characters out; a file that fails
// gets its path and the message instead. Exit status: 0 when every file was cleaned, 1 when one
// failed or the settings file could not be read, 2 for a usage error.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/TextLines.h"
#include "corpus/OptionStates.h"
#include "ToolFiles.h"

namespace fs = std::filesystem;
using namespace tool_files;

namespace {

constexpr const char* kTool = "quorlin-clean";
constexpr const char* kUsage =
    "usage: quorlin-clean [--settings FILE.vqzLoomwork] [--out DIR] PATH...\n";

TCleaned CleanFile(const fs::path& path, const TOptionStates& options) {
  const std::string bytes = ReadBytes(path);
  // The intake buffer holds the file as lines, so its text has CR LF breaks and none at the end.
  const TTextLines intake(DecodeWithByteOrderMark(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
  return CleanAsTheWindowDoes(intake.Text(), options);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<fs::path> settingsPath, outDir;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--settings" || arg == "--out") {
      if (i + 1 >= argc) return UsageError(kTool, kUsage, arg + " needs a value");
      (arg == "--settings" ? settingsPath : outDir) = fs::path(argv[++i]);
    } else if (arg == "--") {
      for (++i; i < argc; ++i) files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(kTool, kUsage, "unknown option " + arg);
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) return UsageError(kTool, kUsage, "no file to clean");
  if (files.size() > 1 && !outDir) return UsageError(kTool, kUsage, "several files need --out DIR");

  TOptionStates options;
  if (settingsPath && !ApplySettingsFile(kTool, *settingsPath, options)) return 1;
  if (outDir && !MakeOutputFolder(kTool, *outDir)) return 1;

  TToolOutput output(outDir);
  int status = 0;
  for (const fs::path& path : files) {
    try {
      const auto start = std::chrono::steady_clock::now();
      const TCleaned cleaned = CleanFile(path, options);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
      output.Write(path.stem().string() + ".txt", Utf16ToUtf8(cleaned.Text));
      std::cerr << path.string() << '\t' << ms << '\t' << cleaned.CharsIn << '\t'
                << cleaned.Text.size() << '\n';
    } catch (const std::exception& e) {
      std::cerr << path.string() << '\t' << OneLine(e.what()) << '\n';
      status = 1;
    }
  }
  return status;
}
