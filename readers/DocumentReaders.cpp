/*
 * Fills the converter registry from the format table at start-up and registers the image
 * converter; the shutdown takes back the image converter.
 */
#include "readers/DocumentReaders.h"

#include <memory>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ImageConverter.h"
#include "docconv/docx/DOCXNode.h"
#include "readers/DocumentFormats.h"

void InitializeDocumentReaders() {
  // The DOCX element tables are built here, while no reader thread runs yet.
  BuildDOCXElementTables();
  for (const TDocumentFormat& format : DocumentFormats()) {
    // Rows with no reader (TXT, UTF-8, XML, XLSX, XLS) register nothing.
    if (!format.MakeConverter) continue;
    const UString type(format.Type);
    // The type is registered in upper case ("DOCX") with a lower-case pattern ("*.docx").
    THtDocumentConverter::RegisterConverter(type, u"*." + AsciiLowerCase(type),
                                            UString(format.Description), format.MakeConverter());
  }
  // Loading outside text-only mode needs an image converter; this program's leaves pictures as
  // they are.
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
}

void FinalizeDocumentReaders() { THtDocumentConverter::UnRegisterImageConverter(); }
