#include "corpus/ItemLoading.h"

#include <fstream>
#include <iterator>
#include <string>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ReaderMarkup.h"
#include "pdf/PDFDocument.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/TextLines.h"

namespace fs = std::filesystem;

namespace {

// Windows-1252 stands in for the ANSI code page, which Linux does not have.
constexpr int kAnsiCodePage = 1252;

bool StartsWith(UStringView text, UStringView prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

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

TWalkLines WalkOfType(UStringView type, const THtDocument& document) {
  if (StartsWith(type, u"DOCX")) return WalkDocxOutput(document);
  if (StartsWith(type, u"DOC")) return WalkWordOutput(document);
  if (type == u"RTF") return WalkRtfOutput(document);
  if (StartsWith(type, u"PPT")) return WalkSlideOutput(document);
  return WalkEpubOutput(document);
}

TPdfWalkOptions PdfWalkOptions(const TLoadOptions& options) {
  TPdfWalkOptions pdf;
  pdf.RemoveHeadersFooters = options.RemovePdfHeadersFooters;
  pdf.LimitPages = options.LimitPdfPages;
  if (pdf.LimitPages) pdf.Pages = ParsePdfPageRange(options.PdfPageRange);
  return pdf;
}

// No line holds anything but white space and paragraph marks.
bool HasNoText(const TWalkLines& lines) {
  for (const UString& line : lines)
    if (!Trim(ReplaceAll(line, u"<p/>", u"")).empty()) return false;
  return true;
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

bool IsConvertedType(UStringView fileType) {
  for (UStringView t : {u"PDF", u"DOCX", u"DOC", u"PPTX", u"PPT", u"EPUB", u"RTF"})
    if (fileType == t) return true;
  return false;
}

UString LoadFailureMessage(const fs::path& path, bool encodingTip, UStringView reason) {
  UString message = u"There was a problem loading this file:\n\r" + PathText(path);
  if (encodingTip) message += u"\n\nTip: Check file encoding settings";
  if (!reason.empty()) message += u"\n\n" + UString(reason);
  return message;
}

namespace {

// The converter's markup a part at a time, each part parsed and handed to `walk`, its tree let go
// once walked; answers the reader's notice, which may stand in any part. With `tree`, the parts
// the reader holds as trees are offered to it first, and only those it does not take come as
// markup.
template <class F>
UString WalkParts(IHtDocumentConverter& converter, const fs::path& path, F&& walk,
                  const THtTreePartEvent& tree = {}) {
  UString notice;
  const THtPartEvent markup = [&](UString&& part) {
    THtDocument document;
    document.Parse(std::move(part));
    walk(document);
    if (UString given = ReaderNotice(document); !given.empty()) notice = std::move(given);
  };
  if (tree) converter.FiletoHTMLTreeParts(path, {}, markup, tree);
  else converter.FiletoHTMLParts(path, {}, markup);
  return notice;
}

}  // namespace

TLoadResult LoadItemFile(const fs::path& path, const TLoadOptions& options) {
  TLoadResult result;
  result.BaseName = Utf8ToUtf16(path.stem().string());
  const UString type = FileTypeOf(path);
  const bool converted = type.empty() || IsConvertedType(type);
  try {
    WithOwnExceptions([&] {
      if (converted) {
        const auto converter = THtDocumentConverter::GetConverter(type);
        if (type.empty() || !converter) throw EHtException("No converter for this file type.");
        if (type == u"PDF") {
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
        } else if (type == u"DOC") {
          // The body a few blocks at a time, each part's tree let go once walked; the reader's
          // own tree of a body part is walked as it stands where it reads as its markup would.
          TWordLines lines;
          result.Notice = WalkParts(
              *converter, path,
              [&lines](const THtDocument& document) { AddWordLines(document, lines); },
              [&lines](THtNode& part) { return AddWordTreeLines(part, lines); });
          result.LinesTaken = true;
          result.Lines = TakeWordLines(std::move(lines));
        } else if (type == u"PPT") {
          // A slide at a time: each slide's markup and tree are let go once walked.
          result.Notice = WalkParts(*converter, path, [&result](const THtDocument& document) {
            for (UString& line : WalkSlideOutput(document)) result.Lines.push_back(std::move(line));
          });
          result.LinesTaken = true;
        } else {
          THtDocument document;
          // The HTML is let go once parsed: the walk reuses its memory.
          // Without what only shows the text: the walk reads the elements, never a style.
          document.Parse(converter->FiletoWalkHTML(path, {}));
          result.LinesTaken = true;
          result.Lines = WalkOfType(type, document);
          result.Notice = ReaderNotice(document);
        }
      } else {
        const std::string bytes = ReadBytes(path);
        const UString text =
            DecodeTextFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                           options.Encoding);
        result.Lines = std::move(TTextLines(text).Lines());
        result.LinesTaken = true;
      }
    });
  } catch (const EHtException& e) {
    const bool tip = !converted && e.Message().find(u"mapping") != UString::npos;
    result.Message = LoadFailureMessage(path, tip);
    result.Reason = e.Message();
    return result;
  }
  if (HasNoText(result.Lines)) {
    result.Message = LoadFailureMessage(path, false, u"There was no text found in this file.");
    result.Reason = result.Notice;
    return result;
  }
  result.Ok = true;
  return result;
}

UString TextRowBaseName(UStringView cell) {
  constexpr size_t kMaxLength = 120;
  UString name;
  for (char16_t c : cell) {
    if (name.empty() && c == u'.') continue;
    const bool unsafe = c == u':' || c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F;
    name += unsafe ? u'_' : c;
  }
  if (name.size() > kMaxLength) {
    size_t cut = kMaxLength;
    if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut;  // keep surrogate pairs whole
    name.resize(cut);
  }
  if (Trim(name).empty()) return u"text";
  return name;
}
