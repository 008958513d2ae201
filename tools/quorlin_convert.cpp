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
// Files are read as the window reads them, each in a process of its own (quorlin-reader, beside
// this program) under the limits of worker/ReaderPool.h, plain text as well as documents; only a
// file without an extension stays here, where it fails unread as it does in the window. --jobs N
// reads a batch in N processes at once (by default one a processor): the files written and the
// lines reported are those of one job, the lines in the order of the inputs.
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

// What a conversion was asked for on its command line.
struct TConvertRequest {
  TLoadOptions Load;
  std::optional<fs::path> SettingsPath, OutDir;
  size_t Jobs = std::max(1u, std::thread::hardware_concurrency());
  std::vector<fs::path> Paths;
};

// Takes the value of an option that has one; gives the usage problem of a value it refuses.
std::string TakeOptionValue(const std::string& option, const std::string& value,
                            TConvertRequest& request) {
  if (option == "--encoding") {
    if (value == "system") request.Load.Encoding = TInputEncoding::System;
    else if (value == "ansi") request.Load.Encoding = TInputEncoding::Ansi;
    else if (value == "utf8") request.Load.Encoding = TInputEncoding::Utf8;
    else if (value == "utf16") request.Load.Encoding = TInputEncoding::Utf16;
    else return "unknown encoding " + value;
  } else if (option == "--jobs") {
    size_t& jobs = request.Jobs;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (error != std::errc() || end != value.data() + value.size() || jobs == 0)
      return "--jobs needs a number of at least 1";
  } else if (option == "--pages") {
    request.Load.LimitPdfPages = true;
    request.Load.PdfPageRange = ValidPageRangeText(Utf8ToUtf16(value));
  } else {
    (option == "--settings" ? request.SettingsPath : request.OutDir) = fs::path(value);
  }
  return {};
}

// Reads the options and paths of a conversion; the exit status of a usage error, if there is one.
std::optional<int> ReadRequest(int argc, char** argv, TConvertRequest& request) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--encoding" || arg == "--pages" || arg == "--settings" || arg == "--out" ||
        arg == "--jobs") {
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      if (const std::string problem = TakeOptionValue(arg, argv[++i], request); !problem.empty())
        return Usage(problem);
    } else if (arg == "--keep-headers") {
      request.Load.RemovePdfHeadersFooters = false;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) request.Paths.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      request.Paths.emplace_back(arg);
    }
  }
  if (request.Paths.empty()) return Usage("no file to convert");
  return std::nullopt;
}

std::string OutputNameOf(const fs::path& path) { return path.filename().string() + ".txt"; }

// A run's files, what reads them and where they are written; and the run's exit status.
struct TBatch {
  const std::vector<fs::path>& Files;
  TReaderPool& Pool;
  const TLoadOptions& Load;
  const TOptionStates* Options;
  TToolOutput& Output;
  int Status = 0;

  TReadFile Read(size_t file) { return ReadFile(Pool, Files[file], Load, Options); }
};

// Reads a file and, when no earlier file can take its output name, writes it at once: a batch's
// writes then run side by side as its reads do, not one by one in the order of the inputs.
TReadFile ReadAndWrite(TBatch& batch, size_t file) {
  TReadFile done = batch.Read(file);
  if (done.Failed || !batch.Output.FirstOfItsName(file)) return done;
  try {
    batch.Output.WriteFirstOfName(file, OutputNameOf(batch.Files[file]), done.Utf8);
    done.Written = true;
  } catch (const EHtException& e) {
    done.Message = OneLine(e.what());
    done.Failed = true;
  }
  std::string().swap(done.Utf8);
  done.Took = std::chrono::steady_clock::now() - done.Start;
  return done;
}

// Writes a file's output and reports it, in the order of the inputs. A file whose output name an
// earlier file of the run took fails before what was read of it is used.
void Finish(TBatch& batch, size_t file, TReadFile done) {
  const auto writing = std::chrono::steady_clock::now();
  const std::string outputName = OutputNameOf(batch.Files[file]);
  try {
    batch.Output.CheckFree(file, outputName);
  } catch (const EHtException& e) {
    done.Characters = 0;
    done.Message = OneLine(e.what());
    done.Failed = true;
  }
  try {
    if (done.Written) batch.Output.Written(file);
    else if (!done.Failed) batch.Output.Write(file, outputName, done.Utf8);
  } catch (const EHtException& e) {
    done.Message = OneLine(e.what());
    done.Failed = true;
  }
  if (done.Failed) batch.Status = 1;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      done.Took + (std::chrono::steady_clock::now() - writing))
                      .count();
  std::cerr << batch.Files[file].string() << '\t' << ms << '\t' << done.Characters << '\t'
            << done.Message << '\n';
}

// The files of a batch read ahead of the one written next. Each reading thread takes the next file
// not yet taken while what waits to be written stays small: a few files ahead of the one written
// next, and further while the texts read and not yet written hold less than kHeldBytes, so that
// one slow file does not hold up the others.
class TReadAhead {
 public:
  TReadAhead(TBatch& batch, size_t ahead)
      : batch_(batch), ahead_(ahead), done_(batch.Files.size()) {}

  // Reads (and writes where it may) file after file until none is left to take.
  void ReadFiles() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        return next_ >= done_.size() || next_ < written_ + ahead_ || held_ < kHeldBytes;
      });
      if (next_ >= done_.size()) return;
      const size_t file = next_++;
      lock.unlock();
      TReadFile result = ReadAndWrite(batch_, file);
      lock.lock();
      held_ += result.Utf8.size();
      done_[file] = std::move(result);
      changed_.notify_all();
    }
  }

  // Waits for `file` to be read and takes it, the next file in the order of the inputs.
  TReadFile Take(size_t file) {
    TReadFile result;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return done_[file].has_value(); });
      result = std::move(*done_[file]);
      done_[file].reset();
      held_ -= result.Utf8.size();
      written_ = file + 1;
    }
    changed_.notify_all();
    return result;
  }

 private:
  static constexpr size_t kHeldBytes = size_t{64} << 20;
  TBatch& batch_;
  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<TReadFile>> done_;
  size_t next_ = 0, written_ = 0, held_ = 0;
};

// Converts several files in `jobs` readings at once. There are two threads a job, one job
// included: while one turns a text into UTF-8 and writes it, the other keeps a reading going.
void ConvertSideBySide(TBatch& batch, size_t jobs) {
  TReadAhead ahead(batch, 2 * jobs);
  std::vector<std::thread> threads;
  while (threads.size() < std::min(2 * jobs, batch.Files.size()))
    threads.emplace_back([&] { ahead.ReadFiles(); });
  for (size_t file = 0; file < batch.Files.size(); ++file) Finish(batch, file, ahead.Take(file));
  for (std::thread& thread : threads) thread.join();
}

// Converts the files a request names: reads each as the window does, writes its text and reports
// it. The exit status of the run.
int Convert(const TConvertRequest& request) {
  const std::vector<fs::path> files = ListedFiles(request.Paths);
  if (files.size() > 1 && !request.OutDir) return Usage("several files need --out DIR");
  const size_t jobs = std::min(request.Jobs, files.size());
  TReaderPool pool(DefaultReaderCommand(), jobs);
  // The template of the readings starts while the settings, the output folder and the readers
  // are made ready.
  if (!files.empty()) pool.StartOne();

  std::optional<TOptionStates> options;
  if (request.SettingsPath && !ApplySettingsFile(kTool, *request.SettingsPath, options.emplace()))
    return 1;
  if (request.OutDir && !MakeOutputFolder(kTool, *request.OutDir)) return 1;

  TToolOutput output(request.OutDir, files.size(),
                     [&](size_t file) { return OutputNameOf(files[file]); });
  InitializeDocumentReaders();
  TBatch batch{files, pool, request.Load, options ? &*options : nullptr, output};
  if (files.size() <= 1) {
    for (size_t file = 0; file < files.size(); ++file) Finish(batch, file, batch.Read(file));
  } else {
    ConvertSideBySide(batch, jobs);
  }
  FinalizeDocumentReaders();
  return batch.Status;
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
  TConvertRequest request;
  if (const std::optional<int> usage = ReadRequest(argc, argv, request)) return *usage;
  return Convert(request);
}
