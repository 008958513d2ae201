#include "readers/DocumentReaders.h"

#include <cstdint>
#include <memory>
#include <span>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ImageConverter.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXNode.h"
#include "docconv/epub/EPUBDocument.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "officebin/rtf/RTFDocument.h"
#include "officebin/word/WordDocument.h"
#include "pdf/PDFDocument.h"
#include "presentation/pictures/PictImage.h"
#include "presentation/pptx/PPTXDocument.h"

namespace {

struct TConverterRow {
  const char16_t* FileType;
  const char16_t* Name;
  std::shared_ptr<IHtDocumentConverter> (*Make)();
};

template <class T>
std::shared_ptr<IHtDocumentConverter> MakeConverter() {
  return std::make_shared<TConverterOf<T>>();
}

// The converter of Word binary documents.
using TDOCConverterInt = TConverterOf<TWordDocument>;

std::shared_ptr<IHtDocumentConverter> MakeDOCConverter() {
  return std::make_shared<TDOCConverterInt>();
}

// The converter of PowerPoint binary presentations.
using TPPTConverterInt = TConverterOf<TPowerPointDocument>;

std::shared_ptr<IHtDocumentConverter> MakePPTConverter() {
  return std::make_shared<TPPTConverterInt>();
}

// One row per reader that exists, in this order: DOC, DOCX, PPT, PPTX, EPUB, PDF, RTF, then the
// picture types. Each reader adds its row when it is built; a type without a row has no
// converter.
std::span<const TConverterRow> ConverterTable() {
  static const TConverterRow kRows[] = {
      {u"DOC", u"Word 97-2003 document", MakeDOCConverter},
      {u"DOCX", u"Word document", MakeConverter<TDOCXDocument>},
      {u"PPT", u"PowerPoint 97-2003 presentation", MakePPTConverter},
      {u"PPTX", u"Presentation", MakeConverter<TPPTXDocument>},
      {u"EPUB", u"EPUB book", MakeConverter<TEPUBDocument>},
      {u"PDF", u"PDF document", MakeConverter<TPDFDocument>},
      {u"RTF", u"Rich Text Format", MakeConverter<TRTFDocument>},
      {u"PICT", u"QuickDraw picture", MakeConverter<TPictImage>},
      {u"PCT", u"QuickDraw picture", MakeConverter<TPictImage>},
  };
  return kRows;
}

}  // namespace

void InitializeDocumentReaders() {
  RegisterDOCXElementClasses();
  for (const TConverterRow& row : ConverterTable()) {
    const UString type = row.FileType;
    THtDocumentConverter::RegisterConverter(type, u"*." + AsciiLowerCase(type), row.Name,
                                            row.Make());
  }
  // Loading outside text-only mode needs an image converter; this program's leaves pictures as
  // they are.
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
}

void FinalizeDocumentReaders() { THtDocumentConverter::UnRegisterImageConverter(); }
