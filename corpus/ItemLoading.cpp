#include "corpus/ItemLoading.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "corpus/CorpusSave.h"
#include "docconv/base/DocumentConverter.h"
#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "pdf/PDFDocument.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/TextLines.h"
#include "platform/TextSearch.h"
#include "readers/DocumentFormats.h"

namespace fs = std::filesystem;

namespace {

// Windows-1252 stands in for the ANSI code page, which Linux does not have.
constexpr int kAnsiCodePage = 1252;

std::span<const uint8_t> WithoutMark(std::span<const uint8_t> bytes, int codePage) {
  const TByteOrderMark mark = DetectByteOrderMark(bytes);
  return mark.CodePage == codePage ? bytes.subspan(mark.Length) : bytes;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EHtException("Cannot open the file.");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EHtException("Cannot read the file.");
  return bytes;
}

UString PathText(const fs::path& path) { return Utf8ToUtf16(path.string()); }

// The walk of a format whose markup is walked whole.
TWalkLines WalkOfMarkup(TFormatWalk walk, const THtDocument& document) {
  switch (walk) {
    case TFormatWalk::DocxMarkup: return WalkDocxOutput(document);
    case TFormatWalk::EpubMarkup: return WalkEpubOutput(document);
    case TFormatWalk::RtfMarkup: return WalkRtfOutput(document);
    case TFormatWalk::SlideMarkup: return WalkSlideOutput(document);
    default: break;
  }
  throw EHtException("No walk reads this file type.");
}

// How a file of the type is read: through the converter and the walk of its format where a reader
// reads it; every other extension as plain text. A file without an extension is taken for a
// document of no known type, which no walk reads: it fails for want of a converter.
TFormatWalk ItemWalkOf(UStringView fileType) {
  const TDocumentFormat* format = FindDocumentFormat(fileType);
  if (format && IsReaderWalk(format->Walk)) return format->Walk;
  return fileType.empty() ? TFormatWalk::NotAnItem : TFormatWalk::PlainText;
}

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

UString FileTypeOf(const fs::path& path) {
  const std::string ext = path.extension().string();
  return AsciiUpperCase(Utf8ToUtf16(ext.empty() ? ext : ext.substr(1)));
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

}  // namespace

TLoadResult LoadItemFile(const fs::path& path, const TLoadOptions& options) {
  TLoadResult result;
  result.BaseName = Utf8ToUtf16(path.stem().string());
  const UString type = FileTypeOf(path);
  const TFormatWalk walk = ItemWalkOf(type);
  const bool converted = walk != TFormatWalk::PlainText;
  try {
    WithOwnExceptions([&] {
      if (!converted) {
        const std::string bytes = ReadBytes(path);
        const UString text =
            DecodeTextFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                           options.Encoding);
        result.Lines = std::move(TTextLines(text).Lines());
        result.LinesTaken = true;
        return;
      }
      const auto converter =
          IsReaderWalk(walk) ? THtDocumentConverter::GetConverter(type) : nullptr;
      if (!converter) throw EHtException("No converter for this file type.");
      switch (walk) {
        case TFormatWalk::PdfRuns: {
          // The reader's runs are collected as it reads the pages: no markup is written, and
          // only what the walk reads is kept of a page. The reader is let go before the walk.
          TPdfRuns runs;
          {
            const std::unique_ptr<TPDFDocument> document = PdfReaderOf(*converter);
            document->LoadFromFile(path);
            runs = CollectPdfRuns(*document);
          }
          result.LinesTaken = true;
          result.Notice = std::move(runs.Notice);
          result.Lines = WalkPdfRuns(std::move(runs), PdfWalkOptions(options));
          return;
        }
        case TFormatWalk::WordParts: {
          if (options.ThroughMarkup) {
            // The body a few blocks at a time, each part's tree let go once walked.
            TWordLines lines;
            result.Notice = WalkParts(
                *converter, path, [&lines](const THtDocument& part) { AddWordLines(part, lines); });
            result.Lines = TakeWordLines(std::move(lines));
          } else {
            // The lines read as the reader writes them: no tree.
            TWordWalk lines;
            converter->FiletoWalkInput(path, {}, lines);
            result.Notice = lines.Notice();
            result.Lines = lines.TakeLines();
          }
          // Walked: a file that fails leaves the intake buffer as it was.
          result.LinesTaken = true;
          return;
        }
        case TFormatWalk::SlideParts:
          if (options.ThroughMarkup) {
            result.Notice = WalkParts(*converter, path, [&result](const THtDocument& document) {
              for (UString& line : WalkSlideOutput(document))
                result.Lines.push_back(std::move(line));
            });
          } else {
            // The slides' lines are read as the reader writes them: no tree is built.
            TSlideWalk slides;
            converter->FiletoWalkInput(path, {}, slides);
            result.Lines = slides.TakeLines();
            result.Notice = slides.TakeNotice();
          }
          result.LinesTaken = true;
          return;
        case TFormatWalk::DocxMarkup:
        case TFormatWalk::EpubMarkup:
        case TFormatWalk::RtfMarkup:
        case TFormatWalk::SlideMarkup: {
          if (options.ThroughMarkup) {
            THtDocument document;
            // The HTML is let go once parsed: the walk reuses its memory.
            document.Parse(converter->FiletoWalkHTML(path, {}));
            result.LinesTaken = true;
            result.Lines = WalkOfMarkup(walk, document);
            result.Notice = ReaderNotice(document);
            return;
          }
          if (walk == TFormatWalk::RtfMarkup) {
            // The paragraphs' lines are read as the reader writes them: no tree is built. The
            // first notice is the one a whole tree would give.
            TRtfWalk paragraphs(kRtfBlocksPerPart);
            converter->FiletoWalkInput(path, {}, paragraphs);
            result.LinesTaken = true;
            result.Lines = paragraphs.TakeLines();
            result.Notice = paragraphs.Notice();
            return;
          }
          // The reader's output as the walk reads it: its elements and text, no markup.
          TWalkTree tree;
          converter->FiletoWalkInput(path, {}, tree);
          result.LinesTaken = true;
          result.Lines = WalkOfMarkup(walk, tree.Document());
          result.Notice = ReaderNotice(tree.Document());
          return;
        }
        case TFormatWalk::NotAnItem:
        case TFormatWalk::PlainText: break;
      }
      throw EHtException("No walk reads this file type.");
    });
  } catch (const EHtException& e) {
    // A walk that fails part way has given lines already: a failed document gives none.
    result.Lines.clear();
    result.Notice.clear();
    const bool tip = !converted && e.Message().find(u"mapping") != UString::npos;
    result.Message = LoadFailureMessage(path, tip);
    result.Reason = e.Message();
    return result;
  }
  // A symbol font's private-use character that a reader could not tie to its font is read as the
  // Symbol font's: none reaches a text. (The PDF reader maps its fonts' codes itself.)
  if (converted && walk != TFormatWalk::PdfRuns)
    for (UString& line : result.Lines)
      if (HoldsUnitIn(line, kSymbolPrivateUseFirst, kSymbolPrivateUseLast))
        line = WithoutSymbolPrivateUse(line);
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
