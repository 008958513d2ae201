#include "readers/DocumentReaders.h"

#include <memory>
#include <span>

#include "docconv/DOCXDocument.h"
#include "docconv/DOCXNode.h"
#include "docconv/DocumentConverter.h"
#include "docconv/EPUBDocument.h"
#include "docconv/FontEmbedding.h"
#include "docconv/ImageConverter.h"
#include "docconv/ShapeGeometry.h"
#include "pdf/OTFFont.h"
#include "pdf/PDFDocument.h"
#include "presentation/OOShapeLibrary.h"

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

// One row per reader that exists, in this order: DOC, DOCX, PPT, PPTX, EPUB, PDF, RTF. Each
// reader adds its row when it is built; a type without a row has no converter.
std::span<const TConverterRow> ConverterTable() {
  static const TConverterRow kRows[] = {
      {u"DOCX", u"Word document", MakeConverter<TDOCXDocument>},
      {u"EPUB", u"EPUB book", MakeConverter<TEPUBDocument>},
      {u"PDF", u"PDF document", MakeConverter<TPDFDocument>},
  };
  return kRows;
}

}  // namespace

void InitializeDocumentReaders() {
  RegisterDOCXElementClasses();
  // Embedded fonts of books and DOCX font tables become WOFF through the font-program reader.
  SetFontToWOFF(&TOTFFont::ConvertToWOFF);
  // Drawing shapes of the package readers take their geometry from the presentation library.
  SetShapeGeometryToSVG(&DrawShapeGeometry);
  for (const TConverterRow& row : ConverterTable()) {
    const UString type = row.FileType;
    THtDocumentConverter::RegisterConverter(type, u"*." + AsciiLowerCase(type), row.Name, row.Make());
  }
  // Loading outside text-only mode needs an image converter; this program's leaves pictures as
  // they are.
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
}

void FinalizeDocumentReaders() {
  THtDocumentConverter::UnRegisterImageConverter();
  SetFontToWOFF(nullptr);
  SetShapeGeometryToSVG(nullptr);
}
