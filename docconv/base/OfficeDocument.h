// The base of every document reader and of the parts readers hand out (slides, pages).
// `TOfficeObject` answers the questions shapes and runs ask their owner (fonts, pictures, scheme
// colours, embedded objects); `THtOfficeDocument` adds the options, the size limits, the input
// stream, the HTML output buffer and metadata, the three loads that end in the reader's `Load`,
// and the one-call conversions the converters use. A reader class is created through a factory
// (`THtOfficeDocumentClass`), the stand-in for a virtual constructor.
//
// Every character a reader writes is charged to the document's output budget
// (platform/OutputBudget.h): the loads read within it, and so does WriteWithinBudget, which a
// reader that writes its output after the load (page by page, slide by slide) goes through. When
// the budget runs out the reader stops writing; the document keeps what was written, ended after
// its last whole tag, and its notices (AddNotice) say that the rest was not read. The document's
// work meter (platform/WorkMeter.h), in place over the same spans, bounds the memory and time the
// reading spends, and its running out cuts the output the same way.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "docconv/base/ReaderLimits.h"
#include "docconv/base/ReaderOptions.h"
#include "docconv/base/WalkInput.h"
#include "drawing/pictures/PictureConversion.h"
#include "platform/FastString.h"
#include "platform/OutputBudget.h"
#include "platform/Stream.h"
#include "platform/UString.h"
#include "platform/WorkMeter.h"

class THtNode;
class THtOfficeDocument;
struct TOfficeArtPicture;
struct TOfficeText;  // defined with the OfficeArt records of the binary readers

// Asked for another password when the one tried fails; answering false gives up.
using THtPasswordEvent = std::function<bool(THtOfficeDocument& sender, UString& password)>;
// Called by a text-only reader after each part with the text so far; false stops the reader.
using THtTextCallback = std::function<bool(THtOfficeDocument& sender, TFastString& text)>;
// Receives a reader's output a piece at a time (WriteHTMLParts).
using THtPartEvent = std::function<void(UString&& part)>;
// Asked with an object the PDF reader could not parse; true makes the object count as missing.
using THtErrorEvent = std::function<bool(THtOfficeDocument& sender, const std::exception& error)>;

// An outline entry.
struct THtTOCRec {
  UString Text;
  int32_t Level = 0;
  UString Link;
};

class TOfficeObject {
 public:
  TOfficeObject() = default;
  virtual ~TOfficeObject() = default;
  TOfficeObject(const TOfficeObject&) = delete;
  TOfficeObject& operator=(const TOfficeObject&) = delete;

  float Width = 0;  // CSS pixels
  float Height = 0;

  virtual bool GetImages() { return true; }
  virtual void SetImages(bool) {}
  virtual UString GetFontName(int32_t) { return {}; }
  virtual uint32_t GetSchemeColor(int32_t) { return 0; }
  // Not owned; null when there is no such picture.
  virtual const TOfficeArtPicture* GetPicture(int32_t) { return nullptr; }
  // Null stands for the empty text (no characters, no runs).
  virtual std::shared_ptr<const TOfficeText> GetTextBoxText(int32_t) { return nullptr; }
  virtual UString GetOLEObjectHTML(int32_t /*id*/, int32_t /*width*/, int32_t /*height*/) {
    return {};
  }
  virtual void MakeTransparent(std::vector<uint8_t>& /*data*/, UString& /*ext*/,
                               uint32_t /*transparentColor*/) {}
  virtual UString GetHTML() { return {}; }
  virtual UString GetAlternateHTML() { return GetHTML(); }
  // The inner text of GetHTML as the HTML parser builds it; the callback is not used here.
  virtual UString GetText(const THtTextCallback& onText = {});
  // The owning document; the object itself for a document. Raises std::bad_cast for an object
  // that is neither a document nor a part that overrides this.
  virtual THtOfficeDocument& GetDocument();
};

// Creates a new, empty reader of one class.
using THtOfficeDocumentClass = std::function<std::unique_ptr<THtOfficeDocument>()>;

// Ends markup that a budget cut after its last whole tag and character reference: markup written
// after a tag the cut left open would be read as part of that tag.
void EndAfterWholeTag(TFastString& output);

template <class T>
THtOfficeDocumentClass DocumentClassOf() {
  return [] { return std::unique_ptr<THtOfficeDocument>(std::make_unique<T>()); };
}

class THtOfficeDocument : public TOfficeObject {
 public:
  static constexpr int32_t kUnlimited = 2147483647;

  THtOfficeDocument();
  ~THtOfficeDocument() override;

  // ---- Options and metadata.
  bool Images = false;
  UString Title;
  bool EmbedImages = false;
  bool EmbedFonts = false;
  bool UseEmbeddedFonts = true;
  // The output is read by a walk for its text alone (item loading sets it): a reader may leave
  // out what only shows the text (its style sheet, style attributes, embedded fonts), but keeps
  // every element and the classes and ids the walks read.
  bool ForTextWalk = false;
  // Where a reader that can writes for a walk (set before loading, with ForTextWalk): the
  // elements and text of its output, in place of markup. Null: the reader writes markup.
  TWalkInput* WalkInput = nullptr;
  double Modified = 0;  // days since 1899-12-30, 0 when unknown
  UString Author;
  double Created = 0;
  UString LastModifiedBy;
  UString Keywords;
  int32_t MaxElements = kUnlimited;
  // Empty means the package format's default password (encrypted packages).
  UString Password;
  THtPasswordEvent OnPassword;
  // Set before loading; a caller that must answer quickly (a fuzzer, a test) lowers them.
  TReaderLimits Limits;
  // What the reading takes from its surroundings (the DATE text, installed fonts); set before
  // loading.
  TReaderOptions Options;
  std::filesystem::path FullFileName;
  UString FileName;
  int32_t MaxParts = kUnlimited;
  THtErrorEvent OnError;
  std::unique_ptr<TFastString> Output;
  // The input: owned unless StreamNotOwned (LoadFromStream).
  TReadStream* Stream = nullptr;
  bool StreamNotOwned = false;
  UString ImagePrefix;
  bool TextOnly = false;
  // Load reads the document's properties (Title, Author, LastModifiedBy, Keywords) and nothing
  // else: no body, no style sheet, no HTML. For listing a file's metadata; the DOCX, PPTX, DOC,
  // PPT, RTF, EPUB and PDF readers honour it.
  bool PropertiesOnly = false;
  int64_t StreamSize = 0;
  std::vector<THtTOCRec> TOC;
  // Numbers the picture patterns of shape drawings so ids stay unique in one output.
  int32_t PatternCounter = 0;
  // Picture bytes the binary readers' shape drawings may use in all, charged at each use: a
  // picture stored once may be named by any number of shapes.
  int64_t PictureBytesLeft = int64_t{256} << 20;
  // Metafile pictures converted so far, so that a picture shown the same way again is not
  // converted again.
  TMetafileSVGCache MetafileSVGs;
  // PDF form text fields as `input` elements instead of paragraphs.
  bool FormFieldInputs = false;

  // ---- Answers of the reader class. A reader that honours TextOnly answers true; a flowing
  // (unpaged) format answers false to IsPagedMedia.
  virtual bool SupportsTextOnly() const { return false; }
  virtual bool IsPagedMedia() const { return true; }
  virtual bool ReservedClassQuery() const { return false; }
  // The class name as messages show it ("TDOCXDocument").
  std::string ClassName() const;

  // ---- TOfficeObject.
  bool GetImages() override { return Images; }
  void SetImages(bool value) override { Images = value; }
  void MakeTransparent(std::vector<uint8_t>& data, UString& ext,
                       uint32_t transparentColor) override;
  UString GetHTML() override;
  // Parses GetHTML with pictures and embedded fonts off and gives its inner text; the three
  // flags are put back on every way out.
  UString GetText(const THtTextCallback& onText = {}) override;

  // ---- Loading. Each sets Stream and StreamSize and calls Load; exceptions of Load pass on as
  // the program's own (RethrowAsOwnException: running out of memory or a library's exception
  // becomes EHtOfficeException).
  // Outside text-only mode LoadFromFile and LoadFromStream first require a registered image
  // converter and raise EHtOfficeException "No image converter registered" without one.
  void LoadFromFile(const std::filesystem::path& fileName);
  void LoadFromBytes(std::vector<uint8_t> bytes);
  // The caller keeps the stream, positioned where the document starts, alive while the document
  // is used.
  void LoadFromStream(TReadStream& stream);
  // Parses Stream. Every reader overrides it.
  virtual void Load() = 0;

  // ---- Output budget and notices.
  // Runs `write` charged to this document's output budget and answers whether it ran to its end.
  // When the budget runs out, Output ends after its last whole tag, the notice is added, and the
  // reader may write what closes its output (collected paragraphs, a style sheet) within one more
  // allowance of the budget. Inside another document's output (an embedded object) the cut is
  // left to that document: it passes on.
  // The work meter (platform/WorkMeter.h) is in place for the same span, and its running out
  // cuts the output the same way.
  template <class F>
  bool WriteWithinBudget(F&& write) {
    TOutputBudgetScope scope(outputBudget_);
    TWorkMeterScope meterScope(workMeter_);
    const bool cutBefore = ReadInPart();
    try {
      write();
      // A handler that took the cut for damage went on; the budget and the meter still know.
      if (cutBefore || !ReadInPart()) return true;
    } catch (const EOutputSpent&) {
      if (TOutputBudgetScope::Current() != &outputBudget_) throw;
    } catch (const EWorkSpent&) {
      if (TWorkMeterScope::Current() != &workMeter_) throw;
    }
    EndCutOutput();
    return false;
  }
  // Runs `release` under the meter WriteWithinBudget charged, so that memory a written part
  // gives back (its tree, its markup, the part itself) is credited to the meter that paid for it.
  template <class F>
  void ReleaseUnderMeter(F&& release) {
    TWorkMeterScope meterScope(workMeter_);
    release();
  }
  // The output budget or the work meter ran out: the document was read in part.
  bool ReadInPart() const { return outputBudget_.Cut() || workMeter_.Cut(); }
  // The meter of this document's reading, for the checks of a caller that measures it.
  const TWorkMeter& WorkMeter() const { return workMeter_; }
  // Adds what the user is told about the document (what was not read); a notice given before is
  // not added again.
  void AddNotice(UStringView notice);
  const std::vector<UString>& Notices() const { return notices_; }
  // The notices as one `div` of the readers' notice class (docconv/base/ReaderMarkup.h), joined
  // by blanks; empty without notices.
  UString NoticeHTML() const;

  void SetTextOnly(bool value);

  // ---- Parts.
  virtual int32_t GetPartCount() { return 0; }
  // The base raises EHtOfficeException "<class name> do not support parts".
  virtual TOfficeObject& GetPart(int32_t index);

  // ---- Output.
  virtual UString GetCSS() { return {}; }
  // "<style>" + CSS + "</style>" + HTML, or the HTML alone when the CSS is empty.
  virtual UString HTMLWithStyle();
  // HTMLWithStyle for a caller that is done with the document (the one-call conversions): a
  // reader may hand its output over instead of copying it, leaving the document without it.
  virtual UString TakeHTMLWithStyle() { return HTMLWithStyle(); }
  // The markup of HTMLWithStyle handed to `part` a piece at a time, each piece parsing on its own
  // and the pieces' parses, in order, holding the elements of the whole parse in document order;
  // a reader may leave its style sheet out. A reader of long output (a PDF gives a page a piece)
  // lets the caller be done with one piece before it writes the next; the base hands over
  // HTMLWithStyle() whole.
  virtual void WriteHTMLParts(const THtPartEvent& part) { part(HTMLWithStyle()); }
  // The output handed to `input` as a walk reads it, a part at a time as WriteHTMLParts hands it
  // over. The base parses each part of markup and hands over its tree; a reader that wrote to
  // WalkInput while it loaded hands over what is left (its notices).
  virtual void WriteWalkInput(TWalkInput& input);
  // `html` with "<style>" + css + "</style>" in front, put there in place (mostly in the room the
  // taken output buffer has to spare) rather than copying both into a third string; `html` alone
  // when css is empty.
  static UString WithStyleInFront(UString html, UStringView css);
  // The bytes of the picture whose index the decimal name gives; empty otherwise.
  virtual std::vector<uint8_t> ImageData(const UString& name);
  // Draws the document (its first part, when it has parts) into a PNG picture of pngWidth x
  // pngHeight pixels through the image converter; false when none is registered or it cannot draw.
  bool ToPNG(std::vector<uint8_t>& png, int32_t pngWidth, int32_t pngHeight);
  // The style block (when there is CSS) and Output as UTF-16 LE code units, no byte-order mark.
  void SaveToStream(std::ostream& stream);
  // As SaveToStream, into a file that is replaced only when the write succeeds.
  void SaveToFile(const std::filesystem::path& fileName);
  virtual int32_t ReservedQuery() { return 0; }
  virtual bool IsMarkupSource() const { return false; }

  // The SVG of an embedded OLE object's presentation picture. `stream` holds the object's
  // compound file; `size` is not used. Empty when the object has no "\x02OlePres000" stream or
  // its picture is not a metafile or PICT; a stream that is not a compound file raises the
  // compound-file error.
  UString OLEPresentationToSVG(TReadStream& stream, int64_t size, int32_t width, int32_t height,
                               const UString& style);
  // The same in two steps, so that an object shown many times is read once: its presentation
  // picture as read from the compound file (Format 0 and no data when there is none, or when it
  // is not a metafile or PICT), and that picture's SVG.
  struct TOLEPresentation {
    uint32_t Format = 0;
    std::vector<uint8_t> Data;
  };
  static TOLEPresentation ReadOLEPresentation(TReadStream& stream);
  UString OLEPictureToSVG(const TOLEPresentation& picture, int32_t width, int32_t height,
                          const UString& style);

  // ---- One-call conversions: create a reader of the class, load, return the result; the reader
  // is freed on every way out, and every failure leaves as an EHtException.
  static UString FiletoHTML(const THtOfficeDocumentClass& documentClass,
                            const std::filesystem::path& fileName,
                            const THtPasswordEvent& onPassword);
  static UString StreamtoHTML(const THtOfficeDocumentClass& documentClass, TReadStream& stream,
                              const THtPasswordEvent& onPassword);
  // FiletoHTML through WriteHTMLParts.
  static void FiletoHTMLParts(const THtOfficeDocumentClass& documentClass,
                              const std::filesystem::path& fileName,
                              const THtPasswordEvent& onPassword, const THtPartEvent& part);
  // Loads the file for a walk (ForTextWalk, WalkInput set to `input`) and hands its output to
  // `input` (WriteWalkInput).
  static void FiletoWalkInput(const THtOfficeDocumentClass& documentClass,
                              const std::filesystem::path& fileName,
                              const THtPasswordEvent& onPassword, TWalkInput& input);
  // Text-only mode when the class supports it, pictures and embedded fonts off; the result is
  // GetText(onText).
  static UString StreamtoText(const THtOfficeDocumentClass& documentClass, TReadStream& stream,
                              const THtPasswordEvent& onPassword, const THtTextCallback& onText);

 protected:
  // For readers whose output is small (a picture's SVG): the buffer starts with this capacity.
  explicit THtOfficeDocument(size_t outputCapacity);
  // Puts NoticeHTML in front of Output (where no element the output left open can hold it), once:
  // a later call puts it there only when notices were added since.
  void PutNoticesInFront();
  // The notices added so far as the element NoticeHTML writes, to `input`; nothing when none is.
  void WriteNoticesAsWalkInput(TWalkInput& input) const;

 private:
  void RequireImageConverter() const;
  // Load, within a fresh output budget unless the document is read inside another's output; a
  // cut load keeps its output, with the notices in front.
  void RunLoad();
  // Ends Output after its last whole tag, adds the notice and opens the closing allowance.
  void EndCutOutput();
  // The notices from the first-th on as one notice element; empty when there are none.
  UString NoticesFrom(size_t first) const;
  std::unique_ptr<TReadStream> FOwnedStream;
  TOutputBudget outputBudget_{TReaderLimits::kMinOutputChars};
  TWorkMeter workMeter_;
  std::vector<UString> notices_;
  size_t noticesInFront_ = 0;
};
