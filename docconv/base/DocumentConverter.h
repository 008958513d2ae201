// The converter registry: file type ("DOCX", "PDF", ...) to the converter that turns a file or a
// stream of that type into HTML or text in one call, plus the process-wide image converter. The
// reader library fills it at start-up (InitializeDocumentReaders); afterwards the workspace and
// HTTP worker threads only read it. Look-ups ignore the case of ASCII letters.
#pragma once

#include <filesystem>
#include <memory>

#include "docconv/base/ImageConverter.h"
#include "docconv/base/OfficeDocument.h"
#include "platform/UString.h"

class IHtDocumentConverter {
 public:
  virtual ~IHtDocumentConverter() = default;

  virtual UString FiletoHTML(const std::filesystem::path& fileName,
                             const THtPasswordEvent& onPassword) = 0;
  // FiletoHTML's markup a piece at a time (THtOfficeDocument::WriteHTMLParts); here it is whole.
  virtual void FiletoHTMLParts(const std::filesystem::path& fileName,
                               const THtPasswordEvent& onPassword, const THtPartEvent& part) {
    part(FiletoHTML(fileName, onPassword));
  }
  // FiletoHTML's markup for a walk that reads the text alone (THtOfficeDocument::ForTextWalk):
  // the same elements and text, without what only shows them. Here it is FiletoHTML's.
  virtual UString FiletoWalkHTML(const std::filesystem::path& fileName,
                                 const THtPasswordEvent& onPassword) {
    return FiletoHTML(fileName, onPassword);
  }
  // The file read for a walk: its output handed to `input` a part at a time
  // (THtOfficeDocument::WriteWalkInput). Here FiletoHTMLParts' parts are parsed and handed over.
  virtual void FiletoWalkInput(const std::filesystem::path& fileName,
                               const THtPasswordEvent& onPassword, TWalkInput& input);
  virtual UString StreamtoHTML(TReadStream& stream, const THtPasswordEvent& onPassword) = 0;
  virtual UString StreamtoText(TReadStream& stream, const THtPasswordEvent& onPassword,
                               const THtTextCallback& onText) = 0;
  // The reader class the converter creates.
  virtual THtOfficeDocumentClass DocumentClass() = 0;
};

// A converter that forwards to the one-call conversions of its DocumentClass. A converter keeps
// no state, so one object serves conversions on several threads at once. Its conversions raise
// only EHtException and its descendants (RethrowAsOwnException).
class TBaseConverterInt : public IHtDocumentConverter {
 public:
  UString FiletoHTML(const std::filesystem::path& fileName,
                     const THtPasswordEvent& onPassword) override;
  UString StreamtoHTML(TReadStream& stream, const THtPasswordEvent& onPassword) override;
  UString StreamtoText(TReadStream& stream, const THtPasswordEvent& onPassword,
                       const THtTextCallback& onText) override;
  // Raises EHtException "DocumentClass not implemented"; concrete converters override it.
  THtOfficeDocumentClass DocumentClass() override;

 protected:
  // FiletoWalkHTML through DocumentClass.
  UString WalkHTMLOfClass(const std::filesystem::path& fileName,
                          const THtPasswordEvent& onPassword);
};

// The converter of one reader class.
template <class T>
class TConverterOf final : public TBaseConverterInt {
 public:
  THtOfficeDocumentClass DocumentClass() override { return DocumentClassOf<T>(); }
  UString FiletoWalkHTML(const std::filesystem::path& fileName,
                         const THtPasswordEvent& onPassword) override {
    return WalkHTMLOfClass(fileName, onPassword);
  }
  void FiletoHTMLParts(const std::filesystem::path& fileName, const THtPasswordEvent& onPassword,
                       const THtPartEvent& part) override {
    THtOfficeDocument::FiletoHTMLParts(DocumentClass(), fileName, onPassword, part);
  }
  void FiletoWalkInput(const std::filesystem::path& fileName, const THtPasswordEvent& onPassword,
                       TWalkInput& input) override {
    THtOfficeDocument::FiletoWalkInput(DocumentClass(), fileName, onPassword, input);
  }
};

struct THtDocumentConverterRec {
  UString FileType;  // "DOCX"
  UString FileExt;   // "*.docx"
  UString Name;      // a description
  std::shared_ptr<IHtDocumentConverter> Converter;
};

// The registry's operations. Every operation is safe to call from any thread; registration is
// meant for start-up only.
class THtDocumentConverter {
 public:
  // Replaces the converter of the entry whose FileType equals `fileType` exactly; otherwise
  // appends an entry.
  static void RegisterConverter(const UString& fileType, const UString& fileExt,
                                const UString& name,
                                std::shared_ptr<IHtDocumentConverter> converter);
  // The converter of the first entry whose FileType equals `fileFormat` without regard to ASCII
  // case; null when there is none.
  static std::shared_ptr<IHtDocumentConverter> GetConverter(UStringView fileFormat);
  // The entries in registration order; Converters raises std::out_of_range past the end.
  static int Count();
  static THtDocumentConverterRec Converters(int index);

  // Empties the registry, the image converter too, as it was before the first registration. For
  // tests, each of which starts from what it registers itself; never while a look-up may run.
  static void Reset();

  static void RegisterImageConverter(std::shared_ptr<IHtImageConverter> converter);
  static void UnRegisterImageConverter();
  // Null when none is registered.
  static std::shared_ptr<IHtImageConverter> ImageConverter();
};
