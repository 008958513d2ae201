#include "corpus/ItemLoading.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "corpus/CorpusSave.h"
#include "docconv/base/DocumentConverter.h"
#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/LargeBuffers.h"
#include "platform/Stream.h"
#include "platform/TextLines.h"
#include "platform/TextSearch.h"
#include "platform/WorkMeter.h"
#include "readers/DocumentFormats.h"

namespace fs = std::filesystem;

namespace {

// Windows-1252 stands in for the ANSI code page, which Linux does not have.
constexpr int kAnsiCodePage = 1252;

std::span<const uint8_t> WithoutMark(std::span<const uint8_t> bytes, int codePage) {
  const TByteOrderMark mark = DetectByteOrderMark(bytes);
  return mark.CodePage == codePage ? bytes.subspan(mark.Length) : bytes;
}

UString PathText(const fs::path& path) { return Utf8ToUtf16(path.string()); }

TPdfWalkOptions PdfWalkOptions(const TLoadOptions& options) {
  TPdfWalkOptions pdf;
  pdf.RemoveHeadersFooters = options.RemovePdfHeadersFooters;
  pdf.LimitPages = options.LimitPdfPages;
  if (pdf.LimitPages) pdf.Pages = ParsePdfPageRange(options.PdfPageRange);
  return pdf;
}

}  // namespace

UString DecodeTextFile(std::span<const uint8_t> bytes, TInputEncoding encoding) {
  switch (encoding) {
    case TInputEncoding::System: {
      const TByteOrderMark mark = DetectByteOrderMark(bytes);
      if (mark.CodePage == 0) return DecodeCodePageExact(bytes, kSystemTextCodePage);
      return DecodeCodePageExact(bytes.subspan(mark.Length), mark.CodePage);
    }
    case TInputEncoding::Utf8: return DecodeCodePageExact(WithoutMark(bytes, 65001), 65001);
    case TInputEncoding::Ansi: return DecodeCodePageExact(bytes, kAnsiCodePage);
    case TInputEncoding::Utf16: break;
  }
  return DecodeCodePageExact(WithoutMark(bytes, 1200), 1200);
}

TByteBuffer ReadPlainTextFile(const fs::path& path) {
  TFileStream file(path);
  if (file.Size() > kMaxPlainTextBytes)
    throw EHtException("The file is larger than " + std::to_string(kMaxPlainTextBytes >> 20) +
                       " MiB, the most a plain-text file may hold.");
  TByteBuffer bytes;
  ReserveLarge(bytes, static_cast<size_t>(file.Size()));
  bytes.resize(static_cast<size_t>(file.Size()));
  // A file cut short while it is read gives what it still held.
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
}

UString FileTypeOf(const fs::path& path) {
  const std::string ext = path.extension().string();
  return AsciiUpperCase(Utf8ToUtf16(ext.empty() ? ext : ext.substr(1)));
}

UString PartialReadNote(UStringView notice) {
  // Each break (a line end of one or two characters, a tab) becomes one blank.
  UString note = u"partial: ";
  note.reserve(note.size() + notice.size());
  bool inBreak = false;
  for (const char16_t c : notice) {
    const bool breaking = c == u'\t' || c == u'\n' || c == u'\r';
    if (!breaking) note += c;
    else if (!inBreak) note += u' ';
    inBreak = breaking;
  }
  return note;
}

UString PartialReadMessage(const fs::path& path, UStringView notice) {
  return PathText(path) + u": " + UString(notice);
}

UString LoadFailureMessage(const fs::path& path, bool encodingTip, UStringView reason) {
  UString message = u"There was a problem loading this file:\n\r" + PathText(path);
  if (encodingTip) message += u"\n\nTip: Check file encoding settings";
  if (!reason.empty()) message += u"\n\n" + UString(reason);
  return message;
}

namespace {

// The converter's markup a part at a time, each part parsed and handed to `walk`, its tree let go
// once walked; answers the reader's notice, which may stand in any part.
template <class F>
UString WalkParts(IHtDocumentConverter& converter, const fs::path& path, F&& walk) {
  UString notice;
  converter.FiletoHTMLParts(path, {}, [&](UString&& part) {
    THtDocument document;
    document.Parse(std::move(part));
    walk(document);
    if (UString given = ReaderNotice(document); !given.empty()) notice = std::move(given);
  });
  return notice;
}

// What a road's loading reads: the file, the options, and the converter of its type (on a road
// through a reader); and whom a loading that finishes lines while it reads tells of them (none:
// nobody asked).
struct TItemFile {
  const fs::path& Path;
  const TLoadOptions& Options;
  IHtDocumentConverter* Converter;
  TLineProgress* Progress;
};

// Each loading fills the lines and the notice; LinesTaken once the file is decoded or walked: a
// file that fails before leaves the intake buffer as it was.
void LoadPlainText(const TItemFile& item, TLoadResult& result) {
  const UString text = DecodeTextFile(ReadPlainTextFile(item.Path), item.Options.Encoding);
  result.Lines = std::move(TTextLines(text).Lines());
  result.LinesTaken = true;
}

// The reader's output as a tree, walked whole: its walk input's elements and text, no markup; or
// its markup, parsed.
template <TWalkLines (*Walk)(const THtDocument&)>
void LoadTree(const TItemFile& item, TLoadResult& result) {
  IHtDocumentConverter& converter = *item.Converter;
  if (item.Options.ThroughMarkup) {
    THtDocument document;
    // The HTML is let go once parsed: the walk reuses its memory.
    document.Parse(converter.FiletoWalkHTML(item.Path, {}));
    result.LinesTaken = true;
    result.Lines = Walk(document);
    result.Notice = ReaderNotice(document);
    return;
  }
  TWalkTree tree;
  converter.FiletoWalkInput(item.Path, {}, tree);
  result.LinesTaken = true;
  result.Lines = Walk(tree.Document());
  result.Notice = ReaderNotice(tree.Document());
}

// A book's tree, walked whole; as it is built, the lines of its chapters are told once they are
// known to stay (TEpubProgress).
void LoadBook(const TItemFile& item, TLoadResult& result) {
  if (item.Options.ThroughMarkup || !item.Progress) return LoadTree<WalkEpubOutput>(item, result);
  TWalkTree tree;
  TEpubProgress chapters(tree, *item.Progress);
  item.Converter->FiletoWalkInput(item.Path, {}, chapters);
  result.LinesTaken = true;
  result.Lines = WalkEpubOutput(tree.Document());
  result.Notice = ReaderNotice(tree.Document());
}

void LoadRtf(const TItemFile& item, TLoadResult& result) {
  if (item.Options.ThroughMarkup) return LoadTree<WalkRtfOutput>(item, result);
  // The paragraphs' lines are read as the reader writes them: no tree is built. The first notice
  // is the one a whole tree would give.
  TRtfWalk paragraphs(kRtfBlocksPerPart);
  paragraphs.SetProgress(item.Progress);
  item.Converter->FiletoWalkInput(item.Path, {}, paragraphs);
  result.LinesTaken = true;
  result.Lines = paragraphs.TakeLines();
  result.Notice = paragraphs.Notice();
}

void LoadSlides(const TItemFile& item, TLoadResult& result) {
  if (item.Options.ThroughMarkup) {
    size_t given = 0;
    result.Notice = WalkParts(*item.Converter, item.Path, [&](const THtDocument& document) {
      for (UString& line : WalkSlideOutput(document)) result.Lines.push_back(std::move(line));
      TellFinishedLines(item.Progress, result.Lines, result.Lines.size(), given);
    });
  } else {
    // The slides' lines are read as the reader writes them: no tree is built.
    TSlideWalk slides;
    slides.SetProgress(item.Progress);
    item.Converter->FiletoWalkInput(item.Path, {}, slides);
    result.Lines = slides.TakeLines();
    result.Notice = slides.TakeNotice();
  }
  result.LinesTaken = true;
}

void LoadWord(const TItemFile& item, TLoadResult& result) {
  if (item.Options.ThroughMarkup) {
    // The body a few blocks at a time, each part's tree let go once walked.
    TWordLines lines;
    size_t given = 0;
    result.Notice = WalkParts(*item.Converter, item.Path, [&](const THtDocument& part) {
      AddWordLines(part, lines);
      TellFinishedLines(item.Progress, lines.Lines, FinishedWordLines(lines), given);
    });
    result.Lines = TakeWordLines(std::move(lines));
  } else {
    // The lines read as the reader writes them: no tree.
    TWordWalk lines;
    lines.SetProgress(item.Progress);
    item.Converter->FiletoWalkInput(item.Path, {}, lines);
    result.Notice = lines.Notice();
    result.Lines = lines.TakeLines();
  }
  result.LinesTaken = true;
}

void LoadPdf(const TItemFile& item, TLoadResult& result) {
  // The reader's runs are collected as it reads the pages: no markup is written, and only what
  // the walk reads is kept of a page. The reader is let go before the walk.
  TPdfRuns runs = ReadPdf(*item.Converter, item.Path, item.Options.InstalledFont).Runs;
  result.LinesTaken = true;
  result.Notice = std::move(runs.Notice);
  result.Lines = WalkPdfRuns(std::move(runs), PdfWalkOptions(item.Options));
}

// How item loading takes a road: its loading (none: no road reads the file), whether it reads
// through the converter of the file's type, and whether the reader's text may hold a symbol
// font's private-use characters that it could not tie to its font (the PDF reader maps its fonts'
// codes itself).
struct TRoadLoading {
  TItemRoad Road;
  void (*Load)(const TItemFile& item, TLoadResult& result);
  bool ThroughReader;
  bool SymbolFontText;
};

constexpr TRoadLoading kRoadLoadings[] = {
    {TItemRoad::NotAnItem, nullptr, false, false},
    {TItemRoad::PlainText, LoadPlainText, false, false},
    {TItemRoad::DocxTree, LoadTree<WalkDocxOutput>, true, true},
    {TItemRoad::EpubTree, LoadBook, true, true},
    {TItemRoad::RtfStream, LoadRtf, true, true},
    {TItemRoad::SlideStream, LoadSlides, true, true},
    {TItemRoad::WordStream, LoadWord, true, true},
    {TItemRoad::PdfRuns, LoadPdf, true, false},
};

// Each road has its loading, at its own place.
constexpr bool EveryRoadLoads() {
  if (std::size(kRoadLoadings) != kItemRoads) return false;
  for (size_t i = 0; i < kItemRoads; ++i) {
    const TRoadLoading& loading = kRoadLoadings[i];
    if (size_t(loading.Road) != i) return false;
    if (loading.ThroughReader != IsReaderRoad(loading.Road)) return false;
    if ((loading.Load != nullptr) != (loading.Road != TItemRoad::NotAnItem)) return false;
  }
  return true;
}
static_assert(EveryRoadLoads());

// The road of a file of the type: its row's where a reader reads it; every other extension is
// read as plain text. A file without an extension is taken for a document of no known type,
// which no road reads: it fails for want of a converter.
TItemRoad ItemRoadOf(UStringView fileType) {
  const TDocumentFormat* format = FindDocumentFormat(fileType);
  if (format && IsReaderRoad(format->Road)) return format->Road;
  return fileType.empty() ? TItemRoad::NotAnItem : TItemRoad::PlainText;
}

// A symbol font's private-use character that a reader could not tie to its font is read as the
// Symbol font's: none reaches a text.
bool HoldsSymbolPrivateUse(const UString& line) {
  return HoldsUnitIn(line, kSymbolPrivateUseFirst, kSymbolPrivateUseLast);
}
void ReadSymbolPrivateUse(UString& line) {
  if (HoldsSymbolPrivateUse(line)) line = WithoutSymbolPrivateUse(line);
}

// Tells the caller of a load of the lines a loading finished, as the load's result holds them.
class TFinishedLines final : public TLineProgress {
 public:
  TFinishedLines(TLineProgress& caller, bool symbolFontText)
      : caller_(caller), symbolFontText_(symbolFontText) {}
  void Add(std::span<const UString> lines) override {
    // Handing lines on is no work of the document's: what it takes here and in the caller (copies,
    // the worker's frames) is charged to no meter, so that a reading is cut where it would be
    // without a caller.
    TUnmeteredWork unmetered;
    if (!symbolFontText_ || std::none_of(lines.begin(), lines.end(), HoldsSymbolPrivateUse)) {
      caller_.Add(lines);
      return;
    }
    read_.assign(lines.begin(), lines.end());
    for (UString& line : read_) ReadSymbolPrivateUse(line);
    caller_.Add(read_);
  }

 private:
  TLineProgress& caller_;
  const bool symbolFontText_;
  TWalkLines read_;
};

}  // namespace

TLoadResult LoadItemFile(const fs::path& path, const TLoadOptions& options,
                         TLineProgress* progress) {
  TLoadResult result;
  result.BaseName = Utf8ToUtf16(path.stem().string());
  const UString type = FileTypeOf(path);
  const TItemRoad road = ItemRoadOf(type);
  const TRoadLoading& loading = kRoadLoadings[size_t(road)];
  std::optional<TFinishedLines> finished;
  if (progress) finished.emplace(*progress, loading.SymbolFontText);
  try {
    WithOwnExceptions([&] {
      const auto converter =
          loading.ThroughReader ? THtDocumentConverter::GetConverter(type) : nullptr;
      if (!loading.Load || (loading.ThroughReader && !converter))
        throw EHtException("No converter for this file type.");
      loading.Load({path, options, converter.get(), finished ? &*finished : nullptr}, result);
    });
  } catch (const EHtException& e) {
    // A walk that fails part way has given lines already: a failed document gives none.
    result.Lines.clear();
    result.Notice.clear();
    const bool tip = road == TItemRoad::PlainText && e.Message().find(u"mapping") != UString::npos;
    result.Message = LoadFailureMessage(path, tip);
    result.Reason = e.Message();
    return result;
  }
  if (loading.SymbolFontText)
    for (UString& line : result.Lines) ReadSymbolPrivateUse(line);
  if (HoldsNoText(result.Lines)) {
    result.Message = LoadFailureMessage(path, false, u"There was no text found in this file.");
    result.Reason = result.Notice;
    result.NoText = true;
    return result;
  }
  result.Ok = true;
  return result;
}

UString TextRowBaseName(UStringView cell) {
  constexpr size_t kMaxBytes = 120;
  UString name;
  for (char16_t c : cell) {
    if (name.empty() && c == u'.') continue;
    const bool unsafe = c == u':' || c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F;
    name += unsafe ? u'_' : c;
  }
  name = CutToUtf8Bytes(name, kMaxBytes);
  if (Trim(name).empty()) return u"text";
  return name;
}
