// quorlin-convert: loads documents exactly as the window's item loading does (the converter of the
// file's type, the parse and the walk of its format, or plain text in the chosen encoding), for
// measuring the readers side by side with their peer tools. With a settings file the loaded text
// is also cleaned through the window's snapshot code, showing the text a save would write.
//
//   quorlin-convert [--encoding system|ansi|utf8|utf16] [--keep-headers] [--pages RANGE]
//                   [--settings FILE.vqzLoomwork] [--out DIR] [--jobs N] PATH...
//   quorlin-convert --page-text FILE.html
//   quorlin-convert --metadata PATH...
//
// --page-text reads a saved web page as the browser tab reads a captured one (the same page-text
// walk, without a browser and without a Web Skip list) and prints its text lines.
//
// --metadata prints one tab-separated line per file to standard output: the path, the title and
// the author that adding the file to the list reads ("Add file title and author as metadata"),
// each the first line of its metadata cell, as a saved text's title and author attributes take
// them; empty for a kind without metadata or a file that cannot be read.
//
// A folder stands for the files directly inside it whose type the list accepts. One file without
// --out: its lines go to standard output as UTF-8, each ended by LF. Otherwise each file's lines go
// to DIR/<file name>.txt. Standard error gets one tab-separated line per file: path, milliseconds,
// characters, and "ok", "partial: " and the notice of what was not read, or the message the window
// would show followed by ": " and the reader's own reason. Exit status: 0 when every file loaded,
// 1 when one failed or the settings file could not be read, 2 for a usage error.
//
// Documents are read as the window reads them, by reader workers (quorlin-reader, beside this
// program) under the limits of worker/ReaderPool.h; plain-text files are decoded here. --jobs N
// reads a batch in N workers at once (by default one a processor): the files written and the lines
// reported are those of one job, the lines in the order of the inputs.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ToolFiles.h"
#include "corpus/ItemLoading.h"
#include "corpus/ListMetadata.h"
#include "corpus/OptionStates.h"
#include "corpus/PageText.h"
#include "platform/Exceptions.h"
#include "platform/FreedMemory.h"
#include "platform/LargeBuffers.h"
#include "platform/TextLines.h"
#include "readers/DocumentFormats.h"
#include "readers/DocumentReaders.h"
#include "worker/ReaderPool.h"

namespace fs = std::filesystem;
using namespace tool_files;

namespace {

constexpr const char* kTool = "quorlin-convert";
constexpr const char* kUsage =
    "usage: quorlin-convert [--encoding system|ansi|utf8|utf16] [--keep-headers] [--pages RANGE]\n"
    "                       [--settings FILE.vqzLoomwork] [--out DIR] [--jobs N] PATH...\n"
    "       quorlin-convert --page-text FILE.html\n"
    "       quorlin-convert --metadata PATH...\n";

int Usage(const std::string& problem) { return UsageError(kTool, kUsage, problem); }

// The document types the list accepts from a folder (a file without an extension is not one).
bool IsListedType(const fs::path& path) {
  const TDocumentFormat* format = FindDocumentFormat(FileTypeOf(path));
  return format && format->List == TListIntake::Document;
}

// The loaded lines, cleaned when a settings file was given.
std::vector<UString> Clean(const std::vector<UString>& lines, const TOptionStates& options) {
  TTextLines intake;
  intake.Lines() = lines;
  const TCleaned cleaned = CleanAsTheWindowDoes(intake.Text(), options);
  if (!cleaned.Ok) return {};
  return TTextLines(cleaned.Text).Lines();
}

// The files a path stands for: a file itself, a folder the files directly inside it whose type
// the list accepts, in name order.
std::vector<fs::path> ListedFiles(const std::vector<fs::path>& paths) {
  std::vector<fs::path> files;
  for (const fs::path& path : paths) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      files.push_back(path);
      continue;
    }
    std::vector<fs::path> inside;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
      if (entry.is_regular_file(error) && IsListedType(entry.path()))
        inside.push_back(entry.path());
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

// The first line of a metadata cell, with tabs made spaces so that the line keeps its fields.
std::string FirstLine(const UString& cell) {
  const TTextLines lines(cell);
  return lines.Empty() ? std::string() : OneLine(Utf16ToUtf8(lines[0]));
}

// One file read and made ready to write: its UTF-8 text, or why it failed.
struct TReadFile {
  std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
  // How long the reading took: a file read ahead does not count its wait to be written.
  std::chrono::steady_clock::duration Took{};
  std::string Utf8;
  size_t Characters = 0;
  std::string Message = "ok";
  bool Failed = false;
  // Written where it was read: the earliest file of its output name need not wait its turn.
  bool Written = false;
};

// Loads the file as the window does, cleans it when asked, and makes its text UTF-8.
TReadFile ReadFile(TReaderPool& pool, const fs::path& path, const TLoadOptions& load,
                   const TOptionStates* options) {
  TReadFile done;
  try {
    TLoadResult result = LoadItemThroughPool(pool, path, load);
    if (!result.Ok)
      throw EHtException(result.Reason.empty() ? result.Message
                                               : result.Message + u": " + result.Reason);
    if (!result.Notice.empty()) done.Message = Utf16ToUtf8(PartialReadNote(result.Notice));
    std::vector<UString> lines = WithOwnExceptions(
        [&] { return options ? Clean(result.Lines, *options) : std::move(result.Lines); });
    // Room for the text as it is most often, a byte a unit: no copy as it grows.
    size_t units = 0;
    for (const UString& line : lines) units += line.size() + 1;
    ReserveLarge(done.Utf8, units);
    for (UString& line : lines) {
      done.Characters += line.size();
      AppendUtf8(done.Utf8, line);
      done.Utf8 += '\n';
      UString().swap(line);
    }
  } catch (const EHtException& e) {
    done.Message = OneLine(e.what());
    done.Failed = true;
  }
  done.Took = std::chrono::steady_clock::now() - done.Start;
  return done;
}

}  // namespace

int PrintMetadata(const std::vector<fs::path>& paths) {
  int status = 0;
  TReaderPool pool(DefaultReaderCommand(), 1);
  for (const fs::path& path : ListedFiles(paths)) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
      std::cerr << kTool << ": " << path.string() << ": Cannot open the file.\n";
      status = 1;
      continue;
    }
    const TListMetadata cells = pool.ListMetadata(path);
    std::cout << OneLine(path.string()) << '\t' << FirstLine(cells.Text) << '\t'
              << FirstLine(cells.Producer) << '\n';
  }
  return status;
}

int PrintPageText(const fs::path& path) {
  try {
    TReaderPool pool(DefaultReaderCommand(), 1);
    const TPageText text = pool.PageText(DecodeSavedPage(ReadBytes(path)), u"", {});
    for (const UString& line : text.Lines) std::cout << Utf16ToUtf8(line) << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "quorlin-convert: " << path.string() << ": " << OneLine(e.what()) << "\n";
    return 1;
  }
}

int main(int argc, char** argv) {
  KeepFreedMemoryForTheRun();
  if (argc >= 2 && std::string(argv[1]) == "--page-text") {
    if (argc != 3) return Usage("--page-text needs one file");
    return PrintPageText(argv[2]);
  }
  if (argc >= 2 && std::string(argv[1]) == "--metadata") {
    if (argc < 3) return Usage("--metadata needs a file");
    return PrintMetadata(std::vector<fs::path>(argv + 2, argv + argc));
  }
  TLoadOptions load;
  std::optional<fs::path> settingsPath, outDir;
  size_t jobs = std::max(1u, std::thread::hardware_concurrency());
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--encoding" || arg == "--pages" || arg == "--settings" || arg == "--out" ||
        arg == "--jobs") {
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--encoding") {
        if (value == "system") load.Encoding = TInputEncoding::System;
        else if (value == "ansi") load.Encoding = TInputEncoding::Ansi;
        else if (value == "utf8") load.Encoding = TInputEncoding::Utf8;
        else if (value == "utf16") load.Encoding = TInputEncoding::Utf16;
        else return Usage("unknown encoding " + value);
      } else if (arg == "--jobs") {
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
        if (error != std::errc() || end != value.data() + value.size() || jobs == 0)
          return Usage("--jobs needs a number of at least 1");
      } else if (arg == "--pages") {
        load.LimitPdfPages = true;
        load.PdfPageRange = ValidPageRangeText(Utf8ToUtf16(value));
      } else {
        (arg == "--settings" ? settingsPath : outDir) = fs::path(value);
      }
    } else if (arg == "--keep-headers") {
      load.RemovePdfHeadersFooters = false;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) paths.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.empty()) return Usage("no file to convert");

  const std::vector<fs::path> files = ListedFiles(paths);
  if (files.size() > 1 && !outDir) return Usage("several files need --out DIR");
  const size_t workers = std::min(jobs, files.size());
  TReaderPool pool(DefaultReaderCommand(), workers);
  // The template of the workers starts while the settings, the output folder and the readers
  // are made ready.
  if (!files.empty()) pool.StartOne();

  std::optional<TOptionStates> options;
  if (settingsPath && !ApplySettingsFile(kTool, *settingsPath, options.emplace())) return 1;
  if (outDir && !MakeOutputFolder(kTool, *outDir)) return 1;

  const auto outputNameOf = [](const fs::path& path) { return path.filename().string() + ".txt"; };
  TToolOutput output(outDir, files.size(), [&](size_t file) { return outputNameOf(files[file]); });
  InitializeDocumentReaders();
  const auto read = [&](size_t file) {
    return ReadFile(pool, files[file], load, options ? &*options : nullptr);
  };
  // Reads a file and, when no earlier file can take its output name, writes it at once: a batch's
  // writes then run side by side as its reads do, not one by one in the order of the inputs.
  const auto readAndWrite = [&](size_t file) {
    TReadFile done = read(file);
    if (done.Failed || !output.FirstOfItsName(file)) return done;
    try {
      output.WriteFirstOfName(file, outputNameOf(files[file]), done.Utf8);
      done.Written = true;
    } catch (const EHtException& e) {
      done.Message = OneLine(e.what());
      done.Failed = true;
    }
    std::string().swap(done.Utf8);
    done.Took = std::chrono::steady_clock::now() - done.Start;
    return done;
  };
  int status = 0;
  // Writes a file's output and reports it, in the order of the inputs. A file whose output name
  // an earlier file of the run took fails before what was read of it is used.
  const auto finish = [&](size_t file, TReadFile done) {
    const auto writing = std::chrono::steady_clock::now();
    const std::string outputName = outputNameOf(files[file]);
    try {
      output.CheckFree(file, outputName);
    } catch (const EHtException& e) {
      done.Characters = 0;
      done.Message = OneLine(e.what());
      done.Failed = true;
    }
    try {
      if (done.Written) output.Written(file);
      else if (!done.Failed) output.Write(file, outputName, done.Utf8);
    } catch (const EHtException& e) {
      done.Message = OneLine(e.what());
      done.Failed = true;
    }
    if (done.Failed) status = 1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        done.Took + (std::chrono::steady_clock::now() - writing))
                        .count();
    std::cerr << files[file].string() << '\t' << ms << '\t' << done.Characters << '\t'
              << done.Message << '\n';
  };
  if (files.size() <= 1) {
    for (size_t file = 0; file < files.size(); ++file) finish(file, read(file));
  } else {
    // Each thread reads the next file not yet taken while what waits to be written stays small: a
    // few files ahead of the one written next, and further while the texts read and not yet
    // written hold less than kHeldBytes, so that one slow file does not hold up the others. There
    // are two threads a job, one job included: while one turns a text into UTF-8 and writes it,
    // the other keeps a reading going.
    const size_t ahead = 2 * workers;
    constexpr size_t kHeldBytes = size_t{64} << 20;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<TReadFile>> done(files.size());
    size_t next = 0, written = 0, held = 0;
    std::vector<std::thread> threads;
    const auto reading = [&] {
      for (;;) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] {
          return next >= files.size() || next < written + ahead || held < kHeldBytes;
        });
        if (next >= files.size()) return;
        const size_t file = next++;
        lock.unlock();
        TReadFile result = readAndWrite(file);
        lock.lock();
        held += result.Utf8.size();
        done[file] = std::move(result);
        changed.notify_all();
      }
    };
    while (threads.size() < std::min(2 * workers, files.size())) threads.emplace_back(reading);
    for (size_t file = 0; file < files.size(); ++file) {
      TReadFile result;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done[file].has_value(); });
        result = std::move(*done[file]);
        done[file].reset();
        held -= result.Utf8.size();
        written = file + 1;
      }
      changed.notify_all();
      finish(file, std::move(result));
    }
    for (std::thread& thread : threads) thread.join();
  }
  FinalizeDocumentReaders();
  return status;
}
