// The reader library's start-up: every reader that exists gets its converter, looked up by file
// type without regard to case, creating that reader; the image converter comes and goes with
// start-up and shutdown.
#include <gtest/gtest.h>

#include <typeinfo>

#include "docconv/DOCXDocument.h"
#include "docconv/DocumentConverter.h"
#include "docconv/EPUBDocument.h"
#include "officebin/RTFDocument.h"
#include "pdf/PDFDocument.h"
#include "readers/DocumentReaders.h"

TEST(ReaderLibrary, StartUpRegistersEveryReaderAndTheImageConverter) {
  THtDocumentConverter::UnRegisterImageConverter();
  InitializeDocumentReaders();
  EXPECT_NE(THtDocumentConverter::ImageConverter(), nullptr);
  struct TCase {
    const char16_t* Type;
    const std::type_info& Reader;
  };
  const TCase cases[] = {{u"DOCX", typeid(TDOCXDocument)}, {u"epub", typeid(TEPUBDocument)},
                         {u"Pdf", typeid(TPDFDocument)}, {u"rtf", typeid(TRTFDocument)}};
  for (const TCase& c : cases) {
    auto converter = THtDocumentConverter::GetConverter(c.Type);
    ASSERT_NE(converter, nullptr) << Utf16ToUtf8(c.Type);
    auto reader = converter->DocumentClass()();
    EXPECT_EQ(typeid(*reader), c.Reader) << Utf16ToUtf8(c.Type);
  }
  // Starting twice replaces the entries instead of adding more.
  const int count = THtDocumentConverter::Count();
  InitializeDocumentReaders();
  EXPECT_EQ(THtDocumentConverter::Count(), count);
  FinalizeDocumentReaders();
  EXPECT_EQ(THtDocumentConverter::ImageConverter(), nullptr);
}
