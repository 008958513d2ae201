// What the command-line tools share: whole-file reads, writes that replace a file only once it is
// complete, messages made fit for one tab-separated report line, the settings file, the output
// folder or standard output, and cleaning a text as the window does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cleaning/CleaningPipeline.h"
#include "cleaning/EbookMarkers.h"
#include "corpus/CleaningSnapshot.h"
#include "corpus/OptionStates.h"
#include "corpus/SettingsFile.h"
#include "platform/Exceptions.h"
#include "platform/LargeBuffers.h"
#include "platform/ReplaceFile.h"

namespace tool_files {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw EHtException("Cannot open the file.");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw EHtException("Cannot open the file.");
  const std::streamoff size = in.tellg();
  if (size < 0) throw EHtException("Cannot read the file.");
  std::string bytes;
  ReserveLarge(bytes, static_cast<size_t>(size));
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(bytes.data(), size)) throw EHtException("Cannot read the file.");
  return bytes;
}

// Writes through a temporary file and a rename, so a failed write leaves any earlier output.
inline void WriteFile(const fs::path& path, const std::string& bytes) {
  try {
    WriteFileBeside(path, bytes);
  } catch (const EFileWrite&) {
    throw EHtException("Cannot write " + path.string() + ".");
  }
}

inline std::string OneLine(const std::string& text) {
  // Each break (a line end of one or two characters, a tab) becomes one blank.
  std::string line;
  line.reserve(text.size());
  bool inBreak = false;
  for (const char c : text) {
    const bool breaking = c == '\t' || c == '\n' || c == '\r';
    if (!breaking) line += c;
    else if (!inBreak) line += ' ';
    inBreak = breaking;
  }
  return line;
}

// Prints the problem and the usage to standard error; returns the exit status of a usage error.
inline int UsageError(const char* tool, const char* usage, const std::string& problem) {
  std::cerr << tool << ": " << problem << "\n" << usage;
  return 2;
}

// Applies the settings file to the options; false, with the message on standard error, when it
// cannot be read.
inline bool ApplySettingsFile(const char* tool, const fs::path& path, TOptionStates& options) {
  try {
    options.Apply(ParseSettingsFile(ReadBytes(path)));
    return true;
  } catch (const std::exception& e) {
    std::cerr << tool << ": Unable to load settings file: " << path.string() << ": "
              << OneLine(e.what()) << "\n";
    return false;
  }
}

// Creates the output folder; false, with the message on standard error, when it cannot be.
inline bool MakeOutputFolder(const char* tool, const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (fs::is_directory(dir, error)) return true;
  std::cerr << tool << ": cannot create the folder " << dir.string() << "\n";
  return false;
}

// Where each file's output goes: outDir/name, or standard output without a folder. A later file
// of the run whose output would take the name an earlier one wrote fails instead of replacing it.
// The run's output names are known before it starts: each file is given the first file of its
// name and each name one flag, written or not, so that what the run holds does not grow with the
// files it writes and is a few bytes a file. `nameOf` gives the output name of the n-th file.
class TToolOutput {
 public:
  TToolOutput(std::optional<fs::path> dir, size_t count,
              const std::function<std::string(size_t)>& nameOf)
      : dir_(std::move(dir)) {
    if (!dir_) return;
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Among files of one name the earliest comes first.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return nameOf(a) < nameOf(b); });
    firstOfName_.resize(count);
    std::string previous;
    for (size_t k = 0; k < count; ++k) {
      std::string name = nameOf(order[k]);
      firstOfName_[order[k]] = k > 0 && name == previous ? firstOfName_[order[k - 1]] : order[k];
      previous = std::move(name);
    }
    written_.assign(count, false);
  }

  // Raises the error Write would give when an earlier file of the run took the name of `file`'s
  // output: a batch asks before it reads the input.
  void CheckFree(size_t file, const std::string& name) const {
    if (dir_ && written_[firstOfName_[file]])
      throw EHtException("An earlier file of this run was written to " + (*dir_ / name).string() +
                         ".");
  }

  // Whether `file` is the earliest of its output name: no other file of the run can take its name
  // first, so it may be written whenever it is read.
  bool FirstOfItsName(size_t file) const { return dir_ && firstOfName_[file] == file; }

  // Writes `file`'s output without the run's bookkeeping, from any thread: for the earliest file
  // of its name only, whose write is then recorded in order with Written.
  void WriteFirstOfName(size_t file, const std::string& name, const std::string& utf8) const {
    if (!FirstOfItsName(file)) throw EHtException("Cannot write " + name + " out of turn.");
    WriteFile(*dir_ / name, utf8);
  }
  void Written(size_t file) { written_[firstOfName_[file]] = true; }

  void Write(size_t file, const std::string& name, const std::string& utf8) {
    if (dir_) {
      CheckFree(file, name);
      WriteFile(*dir_ / name, utf8);
      Written(file);
      return;
    }
    std::cout.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    std::cout.flush();
    if (!std::cout) throw EHtException("Cannot write to standard output.");
  }

 private:
  std::optional<fs::path> dir_;
  std::vector<uint32_t> firstOfName_;
  std::vector<bool> written_;  // by the first file of each name
};

struct TCleaned {
  bool Ok = false;  // false when the run did not finish cleaning
  UString Text;
  size_t CharsIn = 0;
};

// Cleans an intake text (lines joined by CR LF) through the window's snapshot code with its
// designed e-book markers.
inline TCleaned CleanAsTheWindowDoes(UString intakeText, const TOptionStates& options) {
  TCleaningJob job;
  TakeSettingsSnapshot(options,
                       {std::move(intakeText), DesignedEbookStartMarkers(),
                        DesignedEbookEndMarkers(), u"<NEWTEXTFILE/>"},
                       job);
  TCleaned result;
  result.CharsIn = job.newtext.size();
  if (RunCleaningSteps(job, nullptr) == TCleaningOutcome::Cleaned) {
    result.Ok = true;
    result.Text = std::move(job.outtext);
  }
  return result;
}

}  // namespace tool_files
