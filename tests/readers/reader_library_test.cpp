// The reader library's start-up: every reader that exists gets its converter, looked up by file
// type without regard to case, creating that reader; the image converter comes and goes with
// start-up and shutdown.
#include <gtest/gtest.h>

#include <typeinfo>

#include "docconv/base/DocumentConverter.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/epub/EPUBDocument.h"
#include "officebin/rtf/RTFDocument.h"
#include "officebin/word/WordDocument.h"
#include "pdf/PDFDocument.h"
#include "presentation/pictures/PictImage.h"
#include "presentation/pptx/PPTXDocument.h"
#include "readers/DocumentReaders.h"

namespace reader_library_test {

TEST(ReaderLibrary, StartUpRegistersEveryReaderAndTheImageConverter) {
  THtDocumentConverter::UnRegisterImageConverter();
  InitializeDocumentReaders();
  EXPECT_NE(THtDocumentConverter::ImageConverter(), nullptr);
  struct TCase {
    const char16_t* Type;
    const std::type_info& Reader;
  };
  const TCase cases[] = {{u"DOCX", typeid(TDOCXDocument)}, {u"epub", typeid(TEPUBDocument)},
                         {u"Pdf", typeid(TPDFDocument)},   {u"doc", typeid(TWordDocument)},
                         {u"PICT", typeid(TPictImage)},    {u"pct", typeid(TPictImage)},
                         {u"pptx", typeid(TPPTXDocument)}, {u"rtf", typeid(TRTFDocument)}};
  for (const TCase& c : cases) {
    auto converter = THtDocumentConverter::GetConverter(c.Type);
    ASSERT_NE(converter, nullptr) << Utf16ToUtf8(c.Type);
    auto reader = converter->DocumentClass()();
    const THtOfficeDocument& made = *reader;
    EXPECT_EQ(typeid(made), c.Reader) << Utf16ToUtf8(c.Type);
  }
  // Starting twice replaces the entries instead of adding more.
  const int count = THtDocumentConverter::Count();
  InitializeDocumentReaders();
  EXPECT_EQ(THtDocumentConverter::Count(), count);
  FinalizeDocumentReaders();
  EXPECT_EQ(THtDocumentConverter::ImageConverter(), nullptr);
}

}  // namespace reader_library_test
