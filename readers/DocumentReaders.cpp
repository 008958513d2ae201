#include "readers/DocumentReaders.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/FontEmbedding.h"
#include "docconv/base/ImageConverter.h"
#include "docconv/base/ShapeGeometry.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXNode.h"
#include "docconv/epub/EPUBDocument.h"
#include "officebin/ppt/PowerPointDocument.h"
#include "officebin/rtf/RTFDocument.h"
#include "officebin/word/WordDocument.h"
#include "pdf/OTFFont.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFFont.h"
#include "platform/DateText.h"
#include "presentation/drawingml/OOShapeLibrary.h"
#include "presentation/pictures/PictImage.h"
#include "presentation/pictures/PictureConverters.h"
#include "presentation/pptx/PPTXDocument.h"
#include "readers/DocumentFormats.h"

namespace {

std::optional<std::vector<uint8_t>> NoInstalledFonts(UStringView) { return std::nullopt; }

}  // namespace

void InitializeDocumentReaders(const TDocumentReaderOptions& options) {
  RegisterDOCXElementClasses();
  // DATE fields show today in the locale's short date format, whoever loads the document.
  SetDOCXDateText(
      [locale = options.DateLocale.empty() ? EnvironmentDateLocale() : options.DateLocale] {
        return ShortDateText(LocalToday(), locale);
      });
  SetInstalledFontLookup(options.InstalledFonts ? nullptr : &NoInstalledFonts);
  // Embedded fonts of books and DOCX font tables become WOFF through the font-program reader.
  SetFontToWOFF(&TOTFFont::ConvertToWOFF);
  // Drawing shapes of the package readers take their geometry from the presentation library.
  SetShapeGeometryToSVG(&DrawShapeGeometry);
  // Metafile and PICT pictures of documents and embedded objects become SVG for their text.
  InstallPictureConverters();
  for (const TDocumentFormat& format : DocumentFormats()) {
    if (!format.MakeConverter) continue;
    const UString type(format.Type);
    THtDocumentConverter::RegisterConverter(type, u"*." + AsciiLowerCase(type),
                                            UString(format.Description), format.MakeConverter());
  }
  // Loading outside text-only mode needs an image converter; this program's leaves pictures as
  // they are.
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
}

void FinalizeDocumentReaders() {
  THtDocumentConverter::UnRegisterImageConverter();
  SetDOCXDateText({});
  SetInstalledFontLookup(nullptr);
  SetFontToWOFF(nullptr);
  SetShapeGeometryToSVG(nullptr);
  UninstallPictureConverters();
}
