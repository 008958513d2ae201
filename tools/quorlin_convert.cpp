// quorlin-convert: loads documents exactly as the window's item loading does (the converter of the
// file's type, the parse and the walk of its format, or plain text in the chosen encoding), for
// measuring the readers side by side with their peer tools. With a settings file the loaded text
// is also cleaned through the window's snapshot code, showing the text a save would write.
//
//   quorlin-convert [--encoding system|ansi|utf8|utf16] [--keep-headers] [--pages RANGE]
//                   [--settings FILE.vqzLoomwork] [--out DIR] PATH...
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
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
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

namespace fs = std::filesystem;
using namespace tool_files;

namespace {

constexpr const char* kTool = "quorlin-convert";
constexpr const char* kUsage =
    "usage: quorlin-convert [--encoding system|ansi|utf8|utf16] [--keep-headers] [--pages RANGE]\n"
    "                       [--settings FILE.vqzLoomwork] [--out DIR] PATH...\n"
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

}  // namespace

int PrintMetadata(const std::vector<fs::path>& paths) {
  int status = 0;
  InitializeDocumentReaders();
  for (const fs::path& path : ListedFiles(paths)) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
      std::cerr << kTool << ": " << path.string() << ": Cannot open the file.\n";
      status = 1;
      continue;
    }
    const TListMetadata cells = ReadListMetadata(path);
    std::cout << OneLine(path.string()) << '\t' << FirstLine(cells.Text) << '\t'
              << FirstLine(cells.Producer) << '\n';
  }
  FinalizeDocumentReaders();
  return status;
}

int PrintPageText(const fs::path& path) {
  try {
    const TPageText text = ExtractPageText(DecodeSavedPage(ReadBytes(path)), u"", {});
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
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--encoding" || arg == "--pages" || arg == "--settings" || arg == "--out") {
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--encoding") {
        if (value == "system") load.Encoding = TInputEncoding::System;
        else if (value == "ansi") load.Encoding = TInputEncoding::Ansi;
        else if (value == "utf8") load.Encoding = TInputEncoding::Utf8;
        else if (value == "utf16") load.Encoding = TInputEncoding::Utf16;
        else return Usage("unknown encoding " + value);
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

  std::optional<TOptionStates> options;
  if (settingsPath && !ApplySettingsFile(kTool, *settingsPath, options.emplace())) return 1;
  if (outDir && !MakeOutputFolder(kTool, *outDir)) return 1;

  const auto outputNameOf = [](const fs::path& path) { return path.filename().string() + ".txt"; };
  TToolOutput output(outDir, files.size(), [&](size_t file) { return outputNameOf(files[file]); });
  InitializeDocumentReaders();
  int status = 0;
  for (size_t file = 0; file < files.size(); ++file) {
    const fs::path& path = files[file];
    const auto start = std::chrono::steady_clock::now();
    const std::string outputName = outputNameOf(path);
    size_t characters = 0;
    std::string message = "ok";
    try {
      output.CheckFree(file, outputName);
      TLoadResult result = LoadItemFile(path, load);
      if (!result.Ok)
        throw EHtException(result.Reason.empty() ? result.Message
                                                 : result.Message + u": " + result.Reason);
      if (!result.Notice.empty()) message = "partial: " + OneLine(Utf16ToUtf8(result.Notice));
      std::vector<UString> lines = WithOwnExceptions(
          [&] { return options ? Clean(result.Lines, *options) : std::move(result.Lines); });
      // Each line goes as soon as it is written, so the text is held about once.
      std::string utf8;
      // Room for the text as it is most often, a byte a unit: no copy as it grows.
      size_t units = 0;
      for (const UString& line : lines) units += line.size() + 1;
      ReserveLarge(utf8, units);
      for (UString& line : lines) {
        characters += line.size();
        AppendUtf8(utf8, line);
        utf8 += '\n';
        UString().swap(line);
      }
      output.Write(file, outputName, utf8);
    } catch (const EHtException& e) {
      message = OneLine(e.what());
      status = 1;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::cerr << path.string() << '\t' << ms << '\t' << characters << '\t' << message << '\n';
  }
  FinalizeDocumentReaders();
  return status;
}
