/*
 * Implements the reader base. A load from a file, bytes or a stream sets Stream and its size,
 * resets the output budget and the work meter from Limits, and runs the derived Load; notices
 * raised during a cut are put in front of the output. The output is then read back in several
 * forms: HTML with its CSS in front, plain text, walk input built from parsed parts, a PNG drawn
 * by the registered image converter, or UTF-16LE bytes written to a file. OLE presentation streams
 * become SVG through the picture converters. The one-call statics create a reader from its class,
 * load it and return the result, turning a spent budget into a failure that carries its notice.
 */
#include "docconv/base/OfficeDocument.h"

#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <typeinfo>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/OfficeArtPicture.h"
#include "docconv/base/ReaderMarkup.h"
#include "docconv/cfb/CDFContainer.h"
#include "drawing/pictures/PictureConversion.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/ReplaceFile.h"

namespace {

// The markup is parsed into a tree and the root's inner text is taken.
UString InnerTextOf(const UString& html) {
  THtDocument document;
  document.Parse(html);
  return document.Root()->InnerText();
}

void WriteUtf16LE(std::ostream& out, UStringView text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    // Each UTF-16 unit is written low byte first, with no byte-order mark: u'A' (0x0041) becomes
    // 0x41 0x00, and a surrogate pair is written as two such units.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads a little-endian 32-bit value or raises when the presentation stream ends first.
uint32_t ReadU32(TReadStream& stream) {
  uint8_t b[4];
  stream.ReadExact(b, 4);
  // Bytes 01 02 03 04 give 0x04030201.
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

void Skip(TReadStream& stream, int64_t count) {
  // A count larger than the bytes left (say 20 with 16 left) raises the container error instead of
  // seeking past the end.
  if (count > stream.Size() - stream.Position())
    throw EHtOfficeException("Office container file is corrupted");
  stream.Seek(count, TSeekOrigin::Current);
}

// A document whose output ran past its budget outside the reader's own handling (a part asked
// for on its own, a reader that writes after its load without WriteWithinBudget) fails with the
// notice, as a load fails with its reason.
template <class F>
decltype(auto) WithBudgetAsFailure(F&& work) {
  try {
    return WithOwnExceptions(std::forward<F>(work));
  } catch (const EOutputSpent&) {
    // Either exception from spending a budget becomes an EHtOfficeException whose message is the
    // matching notice text.
    throw EHtOfficeException(UString(reader_markup::kOutputBudgetNotice));
  } catch (const EWorkSpent&) {
    throw EHtOfficeException(UString(reader_markup::kWorkMeterNotice));
  }
}

// These are the Windows clipboard format numbers CF_METAFILEPICT and CF_ENHMETAFILE, as an OLE
// presentation stream records them.
constexpr uint32_t kClipboardMetafilePict = 3;
constexpr uint32_t kClipboardEnhMetafile = 14;
constexpr uint32_t kClipboardPict = 0x50494354;  // "PICT" read big-endian

}  // namespace

// Trims an unfinished tag or character reference off the end of the output. Here after(c, from)
// tells whether the last c lies beyond `from`. For example, "<p>a<b" has its last '<' at 4 with no
// '>' after it, so the output is cut to "<p>a". In "<p>a &am" the '<' at 0 has a '>' at 2 after it
// and stays, but the '&' at 5 has neither ';' nor '>' after it, so the output is cut to "<p>a ".
void EndAfterWholeTag(TFastString& output) {
  const auto after = [&output](char16_t c, size_t from) {
    const size_t at = output.Str().rfind(c);
    return at != UString::npos && (from == UString::npos || at > from);
  };
  const size_t open = output.Str().rfind(u'<');
  if (open != UString::npos && !after(u'>', open)) output.Truncate(open);
  const size_t reference = output.Str().rfind(u'&');
  // An '&' followed later by a '>' is kept, as in an attribute inside a tag that has been closed.
  if (reference != UString::npos && !after(u';', reference) && !after(u'>', reference))
    output.Truncate(reference);
}

// ---- TOfficeObject

UString TOfficeObject::GetText(const THtTextCallback&) { return InnerTextOf(GetHTML()); }

// Works only when the object is itself a THtOfficeDocument; otherwise dynamic_cast on a reference
// throws std::bad_cast.
THtOfficeDocument& TOfficeObject::GetDocument() { return dynamic_cast<THtOfficeDocument&>(*this); }

// ---- THtOfficeDocument

THtOfficeDocument::THtOfficeDocument() : Output(std::make_unique<TFastString>()) {}

THtOfficeDocument::THtOfficeDocument(size_t outputCapacity)
    : Output(std::make_unique<TFastString>(outputCapacity)) {}

THtOfficeDocument::~THtOfficeDocument() = default;

// The name of the dynamic type, demangled through the C++ ABI where possible; when demangling
// fails the mangled name is used. The buffer that __cxa_demangle allocates is released with free.
std::string THtOfficeDocument::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  // The class's own name, without the namespaces it is declared in.
  if (size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void THtOfficeDocument::MakeTransparent(std::vector<uint8_t>& data, UString& ext,
                                        uint32_t transparentColor) {
  // Without a registered image converter the picture's bytes and extension are left as they are.
  if (auto converter = THtDocumentConverter::ImageConverter())
    converter->MakeTransparent(data, ext, transparentColor);
}

// Empty when there is no output buffer.
UString THtOfficeDocument::GetHTML() { return Output ? Output->Str() : UString(); }

UString THtOfficeDocument::GetText(const THtTextCallback&) {
  const bool images = GetImages();
  const bool embedImages = EmbedImages;
  const bool embedFonts = EmbedFonts;
  // Images, embedded images and embedded fonts are off while the HTML is read. TRestore's
  // destructor puts the old settings back, also when GetHTML raises, so taking the text leaves
  // these settings as they were.
  SetImages(false);
  EmbedImages = false;
  EmbedFonts = false;
  struct TRestore {
    THtOfficeDocument& Doc;
    bool Images, EmbedImages, EmbedFonts;
    ~TRestore() {
      Doc.SetImages(Images);
      Doc.EmbedImages = EmbedImages;
      Doc.EmbedFonts = EmbedFonts;
    }
  } restore{*this, images, embedImages, embedFonts};
  return InnerTextOf(GetHTML());
}

void THtOfficeDocument::RequireImageConverter() const {
  // Text-only loads need no image converter; any other load fails here, before any input is
  // opened.
  if (!TextOnly && !THtDocumentConverter::ImageConverter())
    throw EHtOfficeException("No image converter registered");
}

void THtOfficeDocument::LoadFromFile(const std::filesystem::path& fileName) {
  RequireImageConverter();
  FullFileName = fileName;
  // FileName is the last path component converted from UTF-8 to UTF-16, and FullFileName keeps the
  // whole path.
  FileName = Utf8ToUtf16(fileName.filename().string());
  // The document owns this file stream until its next load or its destruction.
  FOwnedStream = std::make_unique<TFileStream>(fileName);
  Stream = FOwnedStream.get();
  StreamNotOwned = false;
  StreamSize = Stream->Size();
  RunLoad();
}

void THtOfficeDocument::LoadFromBytes(std::vector<uint8_t> bytes) {
  // Unlike LoadFromFile and LoadFromStream, this load does not ask for an image converter.
  FOwnedStream = std::make_unique<TMemoryStream>(std::move(bytes));
  Stream = FOwnedStream.get();
  StreamNotOwned = false;
  StreamSize = Stream->Size();
  RunLoad();
}

void THtOfficeDocument::LoadFromStream(TReadStream& stream) {
  RequireImageConverter();
  FOwnedStream.reset();
  // The caller's stream is borrowed, so it must outlive the document's use of Stream; any stream
  // owned from an earlier load is released.
  Stream = &stream;
  StreamNotOwned = true;
  StreamSize = stream.Size();
  RunLoad();
}

void THtOfficeDocument::RunLoad() {
  // A document read inside another's output (an embedded object) charges the outer budget, and
  // the outer reader handles the cut.
  const bool outermost = TOutputBudgetScope::Current() == nullptr;
  if (outermost) outputBudget_.Reset(Limits.OutputCharsFor(StreamSize));
  // Inside another document's reading the outer meter stays in place and this one is not used.
  workMeter_.Reset(Limits.WorkBytesFor(StreamSize), Limits.WorkUnitsFor(StreamSize),
                   Limits.WorkNanosFor(StreamSize));
  // Notices from an earlier load are dropped, so each load reports only its own.
  notices_.clear();
  noticesInFront_ = 0;
  // Load runs inside WriteWithinBudget, and any error it raises comes out as the library's own
  // exception type.
  WithOwnExceptions([this] { WriteWithinBudget([this] { Load(); }); });
  // A reader that writes its output after the load (its parts when asked) puts its notices there.
  if (outermost && (ReadInPart() || (Output && !Output->Empty()))) PutNoticesInFront();
}

void THtOfficeDocument::EndCutOutput() {
  // The closing work is neither charged nor metered, so finishing a cut cannot itself exceed the
  // limits. The tail is first trimmed to whole markup, then one notice is added for each meter
  // that cut, and both meters enter their closing phase.
  TUnchargedOutput uncharged;
  TUnmeteredWork unmetered;
  if (Output) EndAfterWholeTag(*Output);
  if (outputBudget_.Cut()) AddNotice(reader_markup::kOutputBudgetNotice);
  if (workMeter_.Cut()) AddNotice(reader_markup::kWorkMeterNotice);
  outputBudget_.BeginClosing();
  workMeter_.BeginClosing();
}

void THtOfficeDocument::AddNotice(UStringView notice) {
  // Empty notices and repeats are ignored, so a budget that cuts several times still gives a
  // single notice.
  if (notice.empty()) return;
  for (const UString& given : notices_)
    if (given == notice) return;
  notices_.emplace_back(notice);
}

UString THtOfficeDocument::NoticeHTML() const { return NoticesFrom(0); }

UString THtOfficeDocument::NoticesFrom(size_t first) const {
  // Notices from `first` on are joined with single spaces, HTML-encoded and wrapped in one div of
  // the reader-notice class: "A" and "B" become <div class="...">A B</div>.
  if (first >= notices_.size()) return {};
  UString text;
  for (size_t i = first; i < notices_.size(); ++i)
    text += (text.empty() ? u"" : u" ") + notices_[i];
  return u"<div class=\"" + UString(reader_markup::kReaderNoticeClass) + u"\">" +
         HtHTMLEncode(text) + u"</div>";
}

void THtOfficeDocument::WriteNoticesAsWalkInput(TWalkInput& input) const {
  // Gives the same joined text as NoticesFrom(0) to the walk, as one div holding one unencoded
  // text node.
  if (notices_.empty()) return;
  UString text;
  for (const UString& notice : notices_) text += (text.empty() ? u"" : u" ") + notice;
  input.Open(u"div", reader_markup::kReaderNoticeClass);
  input.Text(text);
  input.Close();
}

void THtOfficeDocument::WriteWalkInput(TWalkInput& input) {
  WriteHTMLParts([&input](UString&& part) {
    // The markup was charged as it was written: its parse and tree are not output again.
    TUnchargedOutput uncharged;
    THtDocument document;
    document.Parse(std::move(part));
    WriteTreeAsWalkInput(*document.Root(), input);
    input.EndPart();
  });
}

void THtOfficeDocument::PutNoticesInFront() {
  // Only notices added since the last call are prepended: with three notices and noticesInFront_
  // at 1, the second and third go in front of the block already there. The prepended text is not
  // charged to the output budget.
  if (!Output || noticesInFront_ == notices_.size()) return;
  TUnchargedOutput uncharged;
  Output->Prepend(NoticesFrom(noticesInFront_));
  noticesInFront_ = notices_.size();
}

void THtOfficeDocument::SetTextOnly(bool value) {
  TextOnly = value;
  // Turning text-only on also switches images and embedded fonts off; turning it off again
  // restores neither.
  if (value) {
    Images = false;
    UseEmbeddedFonts = false;
  }
}

TOfficeObject& THtOfficeDocument::GetPart(int32_t) {
  // The base has no parts; readers that have parts override this method.
  throw EHtOfficeException(ClassName() + " do not support parts");
}

UString THtOfficeDocument::HTMLWithStyle() { return WithStyleInFront(GetHTML(), GetCSS()); }

UString THtOfficeDocument::WithStyleInFront(UString html, UStringView css) {
  // The CSS goes at the very front inside a style element; without CSS the markup is returned
  // unchanged.
  if (!css.empty()) html.insert(0, u"<style>" + UString(css) + u"</style>");
  return html;
}

std::vector<uint8_t> THtOfficeDocument::ImageData(const UString& name) {
  int64_t index = 0;
  // Picture names are decimal indices into the picture store. No bytes are returned for a name
  // TryParseInt refuses, for a value outside int32, or for an index GetPicture does not find.
  if (!TryParseInt(name, index) || index < INT32_MIN || index > INT32_MAX) return {};
  const TOfficeArtPicture* picture = GetPicture(static_cast<int32_t>(index));
  return picture ? picture->Data : std::vector<uint8_t>();
}

bool THtOfficeDocument::ToPNG(std::vector<uint8_t>& png, int32_t pngWidth, int32_t pngHeight) {
  // Returns false when no image converter is registered.
  auto converter = THtDocumentConverter::ImageConverter();
  if (!converter) return false;
  UString html;
  TOfficeObject* part = nullptr;
  // Without parts the whole document with its style is drawn; otherwise only the first part is
  // drawn, with the document's CSS in front.
  if (GetPartCount() < 1) {
    html = HTMLWithStyle();
  } else {
    part = &GetPart(0);
    UString css = GetCSS();
    html = (css.empty() ? UString() : u"<style>" + css + u"</style>") + part->GetHTML();
  }
  png.clear();
  // The converter fetches pictures by name through ImageData; the lambda captures this, so it must
  // not outlive the document.
  THtImageSource images = [this](const UString& name) { return ImageData(name); };
  const bool paged = IsPagedMedia();
  int32_t width = 0, height = 0;
  // The part's size is passed only for paged media, rounded half to even (612.5 becomes 612);
  // otherwise 0 x 0 is passed.
  if (paged && part) {
    width = static_cast<int32_t>(RoundHalfEven(part->Width));
    height = static_cast<int32_t>(RoundHalfEven(part->Height));
  }
  return converter->HTMLtoPNG(*this, html, pngWidth, pngHeight, width, height, images, png, paged);
}

void THtOfficeDocument::SaveToStream(std::ostream& stream) {
  // Both the CSS and the output are written as UTF-16LE without a byte-order mark.
  UString css = GetCSS();
  if (!css.empty()) WriteUtf16LE(stream, u"<style>" + css + u"</style>");
  if (Output) WriteUtf16LE(stream, Output->Str());
}

void THtOfficeDocument::SaveToFile(const std::filesystem::path& fileName) {
  const std::string cannotCreate = "Cannot create file \"" + fileName.string() + "\"";
  const std::string cannotWrite = "Cannot write file \"" + fileName.string() + "\"";
  try {
    // The content is written to the temporary path that WriteFileBeside supplies. Its create and
    // write errors map to the same two messages, so every failure names the target path.
    WriteFileBeside(fileName, [&](const std::filesystem::path& temporary) {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      if (!out) throw EHtOfficeException(cannotCreate);
      SaveToStream(out);
      // The flush comes before the state check, so that write errors are detected while still
      // inside the callback.
      out.flush();
      if (!out) throw EHtOfficeException(cannotWrite);
    });
  } catch (const EFileWrite& e) {
    throw EHtOfficeException(e.Step == EFileWrite::TStep::Create ? cannotCreate : cannotWrite);
  }
}

UString THtOfficeDocument::OLEPresentationToSVG(TReadStream& stream, int64_t, int32_t width,
                                                int32_t height, const UString& style) {
  // The position argument is not used; the picture comes from the presentation stream of the OLE
  // container read from `stream`.
  return OLEPictureToSVG(ReadOLEPresentation(stream), width, height, style);
}

THtOfficeDocument::TOLEPresentation THtOfficeDocument::ReadOLEPresentation(TReadStream& stream) {
  TCDFContainer container(stream);
  const int index = container.IndexOf(u"\u0002OlePres000");
  // A container without a presentation stream gives an empty presentation.
  if (index < 0) return {};
  std::unique_ptr<TMemoryStream> presentation = container.StreamByIndex(index);
  TReadStream& p = *presentation;
  uint32_t format = ReadU32(p);
  // A first value of 0xFFFFFFFE or 0xFFFFFFFF is followed by the real format number.
  if (format == 0xFFFFFFFEu || format == 0xFFFFFFFFu) format = ReadU32(p);
  const uint32_t targetDeviceSize = ReadU32(p);
  // After its 4-byte field, a target-device size of 4 or less skips nothing more; a larger one
  // skips that many bytes, so 20 skips 20.
  if (targetDeviceSize > 4) Skip(p, targetDeviceSize);
  Skip(p, 16);
  ReadU32(p);  // extents, not used
  ReadU32(p);
  const uint32_t dataSize = ReadU32(p);
  // The size comes from the file: never allocate more than the stream still holds.
  if (dataSize > p.Size() - p.Position())
    throw EHtOfficeException("Office container file is corrupted");
  // Formats other than the three picture formats give an empty presentation, but only after the
  // data size has been checked.
  if (format != kClipboardMetafilePict && format != kClipboardEnhMetafile &&
      format != kClipboardPict)
    return {};
  const std::span<const uint8_t> data =
      presentation->Bytes().subspan(static_cast<size_t>(p.Position()), dataSize);
  // The data is copied out, so the presentation stream can be released when this returns.
  return {format, std::vector<uint8_t>(data.begin(), data.end())};
}

UString THtOfficeDocument::OLEPictureToSVG(const TOLEPresentation& picture, int32_t width,
                                           int32_t height, const UString& style) {
  // Metafile formats go to MetafileToSVG with integer bounds, and PICT goes to PictToSVG with the
  // same bounds as floats, both from (0,0) to (width,height). With images off, the converter is
  // told to skip drawing.
  const bool skipDrawing = !GetImages();
  if (picture.Format == kClipboardMetafilePict || picture.Format == kClipboardEnhMetafile)
    return MetafileToSVG(picture.Data, 0, 0, width, height, style, skipDrawing);
  if (picture.Format == kClipboardPict)
    return PictToSVG(picture.Data, 0.0f, 0.0f, static_cast<float>(width),
                     static_cast<float>(height), style, skipDrawing);
  // Any other format gives an empty string, which callers read as no picture.
  return {};
}

// ---- One-call conversions

UString THtOfficeDocument::FiletoHTML(const THtOfficeDocumentClass& documentClass,
                                      const std::filesystem::path& fileName,
                                      const THtPasswordEvent& onPassword) {
  // Each one-call conversion creates a new reader, so one converter object can serve several
  // threads at once.
  return WithBudgetAsFailure([&] {
    std::unique_ptr<THtOfficeDocument> document = documentClass();
    document->OnPassword = onPassword;
    document->LoadFromFile(fileName);
    return document->TakeHTMLWithStyle();
  });
}

void THtOfficeDocument::FiletoHTMLParts(const THtOfficeDocumentClass& documentClass,
                                        const std::filesystem::path& fileName,
                                        const THtPasswordEvent& onPassword,
                                        const THtPartEvent& part) {
  WithBudgetAsFailure([&] {
    std::unique_ptr<THtOfficeDocument> document = documentClass();
    document->OnPassword = onPassword;
    document->LoadFromFile(fileName);
    // WriteHTMLParts hands the parts to the callback after the whole load has finished.
    document->WriteHTMLParts(part);
  });
}

void THtOfficeDocument::FiletoWalkInput(const THtOfficeDocumentClass& documentClass,
                                        const std::filesystem::path& fileName,
                                        const THtPasswordEvent& onPassword, TWalkInput& input) {
  WithBudgetAsFailure([&] {
    std::unique_ptr<THtOfficeDocument> document = documentClass();
    document->OnPassword = onPassword;
    document->ForTextWalk = true;
    // ForTextWalk and WalkInput are set before the load, so the reader can already see them while
    // it loads.
    document->WalkInput = &input;
    document->LoadFromFile(fileName);
    document->WriteWalkInput(input);
  });
}

UString THtOfficeDocument::StreamtoHTML(const THtOfficeDocumentClass& documentClass,
                                        TReadStream& stream, const THtPasswordEvent& onPassword) {
  return WithBudgetAsFailure([&] {
    std::unique_ptr<THtOfficeDocument> document = documentClass();
    document->OnPassword = onPassword;
    document->LoadFromStream(stream);
    return document->TakeHTMLWithStyle();
  });
}

UString THtOfficeDocument::StreamtoText(const THtOfficeDocumentClass& documentClass,
                                        TReadStream& stream, const THtPasswordEvent& onPassword,
                                        const THtTextCallback& onText) {
  return WithBudgetAsFailure([&] {
    std::unique_ptr<THtOfficeDocument> document = documentClass();
    document->OnPassword = onPassword;
    // Text-only mode is set only for readers that support it, while images and embedded fonts are
    // switched off for every reader; onText is passed on to GetText.
    if (document->SupportsTextOnly()) document->SetTextOnly(true);
    document->SetImages(false);
    document->UseEmbeddedFonts = false;
    document->LoadFromStream(stream);
    return document->GetText(onText);
  });
}
