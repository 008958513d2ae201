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
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cleaning/CleaningPipeline.h"
#include "cleaning/EbookMarkers.h"
#include "platform/Exceptions.h"
#include "platform/CodePages.h"
#include "platform/TextLines.h"
#include "workspace/CleaningSnapshot.h"
#include "workspace/SettingsFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: quorlin-clean [--settings FILE.vqzLoomwork] [--out DIR] PATH...\n";

std::string ReadBytes(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw EHtException("Cannot open the file.");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw EHtException("Cannot open the file.");
  const std::streamoff size = in.tellg();
  if (size < 0) throw EHtException("Cannot read the file.");
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) throw EHtException("Cannot read the file.");
  return bytes;
}

// Writes through a temporary file and a rename, so a failed write leaves any earlier output.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::path temp = path;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw EHtException("Cannot write " + path.string() + ".");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw EHtException("Cannot write " + path.string() + ".");
    }
  }
  std::error_code error;
  fs::rename(temp, path, error);
  if (error) {
    fs::remove(temp, error);
    throw EHtException("Cannot write " + path.string() + ".");
  }
}

struct TCleaned {
  UString Text;
  size_t CharsIn = 0;
};

TCleaned CleanFile(const fs::path& path, const TOptionStates& options) {
  const std::string bytes = ReadBytes(path);
  // The intake buffer holds the file as lines, so its text has CR LF breaks and none at the end.
  const TTextLines intake(DecodeWithByteOrderMark(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
  TCleaningJob job;
  TakeSettingsSnapshot(
      options,
      {intake.Text(), DesignedEbookStartMarkers(), DesignedEbookEndMarkers(), u"<NEWTEXTFILE/>"},
      job);
  TCleaned result;
  result.CharsIn = job.newtext.size();
  if (RunCleaningSteps(job, nullptr) == TCleaningOutcome::Cleaned)
    result.Text = std::move(job.outtext);
  return result;
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<fs::path> settingsPath, outDir;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--settings" || arg == "--out") {
      if (i + 1 >= argc) {
        std::cerr << "quorlin-clean: " << arg << " needs a value\n" << kUsage;
        return 2;
      }
      (arg == "--settings" ? settingsPath : outDir) = fs::path(argv[++i]);
    } else if (arg == "--") {
      for (++i; i < argc; ++i) files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "quorlin-clean: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << "quorlin-clean: no file to clean\n" << kUsage;
    return 2;
  }
  if (files.size() > 1 && !outDir) {
    std::cerr << "quorlin-clean: several files need --out DIR\n" << kUsage;
    return 2;
  }

  TOptionStates options;
  if (settingsPath) {
    try {
      options.Apply(ParseSettingsFile(ReadBytes(*settingsPath)));
    } catch (const EHtException& e) {
      std::cerr << "quorlin-clean: Unable to load settings file: " << settingsPath->string() << ": "
                << OneLine(e.what()) << "\n";
      return 1;
    }
  }
  if (outDir) {
    std::error_code error;
    fs::create_directories(*outDir, error);
    if (!fs::is_directory(*outDir)) {
      std::cerr << "quorlin-clean: cannot create the folder " << outDir->string() << "\n";
      return 1;
    }
  }

  int status = 0;
  for (const fs::path& path : files) {
    try {
      const auto start = std::chrono::steady_clock::now();
      const TCleaned cleaned = CleanFile(path, options);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
      const std::string utf8 = Utf16ToUtf8(cleaned.Text);
      if (outDir) {
        WriteFile(*outDir / (path.stem().string() + ".txt"), utf8);
      } else {
        std::cout.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
        std::cout.flush();
        if (!std::cout) throw EHtException("Cannot write to standard output.");
      }
      std::cerr << path.string() << '\t' << ms << '\t' << cleaned.CharsIn << '\t'
                << cleaned.Text.size() << '\n';
    } catch (const std::exception& e) {
      std::cerr << path.string() << '\t' << OneLine(e.what()) << '\n';
      status = 1;
    }
  }
  return status;
}
