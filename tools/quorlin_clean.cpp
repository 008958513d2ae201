// quorlin-clean: cleans plain-text files exactly as the window does, for measuring the cleaning
// engine and checking it on real books. The options are the window's designed defaults, changed
// by a settings file when one is given; each file is decoded as "System default" input is, and
// the job is built by the window's own snapshot code.
//
//   quorlin-clean [--settings FILE.vqzLoomwork] [--save-as txt|utf16|xml|docx] [--out DIR] PATH...
//
// One file without --out: the cleaned text goes to standard output as UTF-8. Otherwise each file's
// text goes to DIR/<file name>.txt. With --save-as (which needs --out) each cleaned text is saved
// into DIR by the window's save with that output kind: the same file names (the file's name as
// without its extension as the base, counters on collision), the split into files at new-text
// markers, the <text> wrapper, paragraph option and escaping; no log workbook is written. Standard
// error gets one tab-separated line per file: path, milliseconds (reading, decoding and cleaning),
// characters in, characters out; a file that fails gets its path and the message instead (a save
// that writes nothing fails with its reason), and a step the settings turn on whose entries no
// settings file holds (file splitting, cut strings) is named once ahead of them. A file is read
// as the window reads a plain-text file: what is no document file (a folder, a FIFO, a device, a
// socket, a file of /proc) and a file of more than 256 MiB fail at once. A file
// that is no text (a ZIP package, a compound file, a PDF, NUL bytes in its first kilobyte without a
// UTF-16 or UTF-32 byte-order mark) fails with "not a text file: convert it with quorlin-convert
// --settings" and nothing is written for it. Exit status: 0 when every file was cleaned, 1 when
// one failed or the settings file could not be read, 2 for a usage error.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ToolFiles.h"
#include "corpus/CorpusSave.h"
#include "corpus/ItemLoading.h"
#include "corpus/OptionStates.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/FreedMemory.h"
#include "platform/Numbers.h"
#include "platform/TextLines.h"
#include "readers/DocumentReaders.h"

namespace fs = std::filesystem;
using namespace tool_files;

namespace {

constexpr const char* kTool = "quorlin-clean";
constexpr const char* kUsage =
    "usage: quorlin-clean [--settings FILE.vqzLoomwork] [--save-as txt|utf16|xml|docx] [--out DIR] PATH...\n";

std::optional<TOutputKind> OutputKindOf(const std::string& name) {
  if (name == "txt") return TOutputKind::Utf8Text;
  if (name == "utf16") return TOutputKind::Utf16Text;
  if (name == "xml") return TOutputKind::Xml;
  if (name == "docx") return TOutputKind::Docx;
  return std::nullopt;
}

// The cleaned text saved as the window saves it, with the options' save settings; the file's
// name without its extension is the base and its path the XML id; `listing` keeps the output
// folder's names from one file's save to the next. Raises with the save's messages when it
// stopped.
std::vector<TSavedFile> SaveAsTheWindowDoes(const fs::path& path, const UString& text,
                                            const TOptionStates& options, TOutputKind kind,
                                            const fs::path& outDir, TCategoryListing& listing) {
  TCorpusSaveRequest request;
  request.CategoryFolder = outDir;
  request.Base = CorpusBaseName({Utf8ToUtf16(path.stem().string()), options.Text(u"Edit3")});
  request.PreviewText = text;
  request.Marker = u"<NEWTEXTFILE/>";
  request.Mode =
      ChooseSplitMode({options.IsChecked(u"UseGutenbergCheckBox8"),
                       options.IsChecked(u"RadioButtonreplacingCheckBox10"),
                       options.IsChecked(u"RadioButtonreplacingCheckBox48"),
                       options.IsChecked(u"CheckBox30"), options.IsChecked(u"CheckBox38")});
  request.GroupEntries = TTextLines(options.Text(u"Memo1")).Lines();
  request.Kind = kind;
  request.TextWrapper = options.IsChecked(u"CheckBox34");
  request.ParagraphTags = options.IsChecked(u"CheckBox36");
  request.OmitFirstCounter = options.IsChecked(u"CheckBox37");
  int64_t padding = 3;
  if (TryParseInt(options.Text(u"SpinBox3"), padding))
    request.FilePadding = static_cast<int>(padding);
  padding = 3;
  if (TryParseInt(options.Text(u"SpinBox4"), padding))
    request.SubPadding = static_cast<int>(padding);
  request.Xml.Id = Utf8ToUtf16(path.string());
  TSaveCounters counters;
  const TCorpusSaveResult result = SaveCorpusText(request, counters, &listing);
  if (result.Stopped) {
    std::string message;
    for (const UString& m : result.Messages)
      message += (message.empty() ? "" : " ") + Utf16ToUtf8(m);
    throw std::runtime_error(message.empty() ? "the save stopped" : message);
  }
  return result.Files;
}

// A document (a ZIP package, a compound file, a PDF) or other binary data would be cleaned as if
// it were text: it is refused. NUL bytes are binary unless a byte-order mark says UTF-16 or
// UTF-32, which hold them in every ASCII character.
void RefuseDocuments(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 1024);
  const int encoding =
      DetectByteOrderMark(std::span(reinterpret_cast<const uint8_t*>(head.data()), head.size()))
          .CodePage;
  const bool wide = encoding == 1200 || encoding == 1201 || encoding == 12000 || encoding == 12001;
  if (head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06") ||
      head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || head.starts_with("%PDF-") ||
      (!wide && head.find('\0') != std::string_view::npos))
    throw EHtException("not a text file: convert it with quorlin-convert --settings");
}

// The settings file holds no file-splitting entries and no cut strings: a step the settings turn
// on that needs them does nothing here, and the user is told so once.
void WarnOfStepsWithoutEntries(const TOptionStates& options) {
  const struct {
    const char16_t* Check;
    const char16_t* Entries;
    const char* Label;
    const char* Effect;
  } steps[] = {
      {u"CheckBox30", u"Memo1", "Split files", "no text is split into files at its entries"},
      {u"CheckBox40", u"Memo2", "Cut strings", "nothing is cut"},
  };
  for (const auto& step : steps)
    if (options.IsChecked(step.Check) && TTextLines(options.Text(step.Entries)).Lines().empty())
      std::cerr << kTool << ": the settings turn on \"" << step.Label
                << "\", but its entries are not in a settings file: " << step.Effect << "\n";
}

TCleaned CleanFile(const fs::path& path, const TOptionStates& options) {
  // Read as the window reads a plain-text file: a document file only, within its cap.
  const TByteBuffer bytes = ReadPlainTextFile(path);
  RefuseDocuments(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // The intake buffer holds the file as lines, so its text has CR LF breaks and none at the end.
  UString intake = DecodeWithByteOrderMark(bytes);
  MakeLineBreaksCrLf(intake, false);
  return CleanAsTheWindowDoes(std::move(intake), options);
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForTheRun();
  std::optional<fs::path> settingsPath, outDir;
  std::optional<TOutputKind> saveAs;
  // The files as the command line names them: a run holds nothing more for each file.
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--save-as") {
      if (i + 1 >= argc) return UsageError(kTool, kUsage, arg + " needs a value");
      saveAs = OutputKindOf(argv[++i]);
      if (!saveAs) return UsageError(kTool, kUsage, "--save-as takes txt, utf16, xml or docx");
    } else if (arg == "--settings" || arg == "--out") {
      if (i + 1 >= argc) return UsageError(kTool, kUsage, arg + " needs a value");
      (arg == "--settings" ? settingsPath : outDir) = fs::path(argv[++i]);
    } else if (arg == "--") {
      for (++i; i < argc; ++i) files.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(kTool, kUsage, "unknown option " + arg);
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) return UsageError(kTool, kUsage, "no file to clean");
  if (saveAs && !outDir) return UsageError(kTool, kUsage, "--save-as needs --out DIR");
  if (files.size() > 1 && !outDir) return UsageError(kTool, kUsage, "several files need --out DIR");

  TOptionStates options;
  if (settingsPath && !ApplySettingsFile(kTool, *settingsPath, options)) return 1;
  if (outDir && !MakeOutputFolder(kTool, *outDir)) return 1;
  WarnOfStepsWithoutEntries(options);

  // As the window and quorlin-convert start it: a DOCX saved here is written as theirs would be.
  InitializeDocumentReaders();
  const auto outputNameOf = [](const fs::path& path) { return path.stem().string() + ".txt"; };
  TToolOutput output(saveAs ? std::optional<fs::path>() : outDir, files.size(),
                     [&](size_t file) { return outputNameOf(files[file]); });
  TCategoryListing listing;
  int status = 0;
  for (size_t file = 0; file < files.size(); ++file) {
    const fs::path path(files[file]);
    try {
      const std::string outputName = outputNameOf(path);
      if (!saveAs) output.CheckFree(file, outputName);
      const auto start = std::chrono::steady_clock::now();
      const TCleaned cleaned = CleanFile(path, options);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
      if (saveAs) SaveAsTheWindowDoes(path, cleaned.Text, options, *saveAs, *outDir, listing);
      else output.Write(file, outputName, Utf16ToUtf8(cleaned.Text));
      std::cerr << path.string() << '\t' << ms << '\t' << cleaned.CharsIn << '\t'
                << cleaned.Text.size() << '\n';
    } catch (const std::exception& e) {
      std::cerr << path.string() << '\t' << OneLine(e.what()) << '\n';
      status = 1;
    }
  }
  FinalizeDocumentReaders();
  return status;
}
