// The converter registry: look-ups without regard to case, replacement by exact type, the base
// converter's missing class, readers freed when they fail, the reader library's start-up, and
// conversions on two threads through one converter.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "docconv/DocumentConverter.h"
#include "docconv/DocumentReaders.h"
#include "platform/Exceptions.h"

namespace {

std::atomic<int> gAliveReaders{0};

class TCountedReader : public THtOfficeDocument {
 public:
  TCountedReader() { ++gAliveReaders; }
  ~TCountedReader() override { --gAliveReaders; }
  void Load() override {
    if (Stream->Size() == 0) throw EHtOfficeException("empty input");
    Output->Append(u"<p>");
    Output->Append(AsciiToUtf16(std::to_string(Stream->Size())));
    Output->Append(u"</p>");
  }
};

std::shared_ptr<IHtDocumentConverter> Counted() { return std::make_shared<TConverterOf<TCountedReader>>(); }

}  // namespace

TEST(ConverterRegistry, LooksTypesUpWithoutRegardToCase) {
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"DOCX"), nullptr);
  EXPECT_EQ(THtDocumentConverter::Count(), 0) << "a look-up must not create the registry";

  const char16_t* types[] = {u"DOC", u"DOCX", u"PPT", u"PPTX", u"EPUB", u"PDF", u"RTF"};
  for (const char16_t* type : types)
    THtDocumentConverter::RegisterConverter(type, u"*." + AsciiLowerCase(type), u"test", Counted());
  ASSERT_EQ(THtDocumentConverter::Count(), 7);
  EXPECT_EQ(THtDocumentConverter::Converters(1).FileType, u"DOCX");
  EXPECT_EQ(THtDocumentConverter::Converters(1).FileExt, u"*.docx");

  auto docx = THtDocumentConverter::GetConverter(u"DOCX");
  ASSERT_NE(docx, nullptr);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"docx"), docx);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"Docx"), docx);
  EXPECT_NE(THtDocumentConverter::GetConverter(u"DOC"), docx);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"XYZ"), nullptr);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u""), nullptr);

  // The same type replaces; another spelling appends an entry that the first always shadows.
  auto replacement = Counted();
  THtDocumentConverter::RegisterConverter(u"DOCX", u"*.docx", u"test", replacement);
  EXPECT_EQ(THtDocumentConverter::Count(), 7);
  EXPECT_EQ(THtDocumentConverter::Converters(1).Converter, replacement);
  THtDocumentConverter::RegisterConverter(u"docx", u"*.docx", u"test", Counted());
  EXPECT_EQ(THtDocumentConverter::Count(), 8);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"docx"), replacement);
  EXPECT_THROW(THtDocumentConverter::Converters(8), std::out_of_range);
}

TEST(ConverterRegistry, ConvertersPassReaderFailuresOnAndFreeTheReader) {
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
  auto converter = Counted();
  TMemoryStream three(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(converter->StreamtoHTML(three, {}), u"<p>3</p>");
  TMemoryStream empty;
  EXPECT_THROW(converter->StreamtoHTML(empty, {}), EHtOfficeException);
  EXPECT_THROW(converter->StreamtoText(empty, {}, {}), EHtOfficeException);
  EXPECT_THROW(converter->FiletoHTML("/nonexistent", {}), EHtOfficeException);
  EXPECT_EQ(gAliveReaders, 0);
  THtDocumentConverter::UnRegisterImageConverter();
}

TEST(ConverterRegistry, BaseConverterHasNoDocumentClass) {
  TBaseConverterInt converter;
  TMemoryStream stream;
  try {
    converter.StreamtoHTML(stream, {});
    FAIL() << "no exception";
  } catch (const EHtException& e) {
    EXPECT_EQ(e.Message(), u"DocumentClass not implemented");
  }
}

TEST(ConverterRegistry, StartUpRegistersTheImageConverterAndShutdownClearsIt) {
  THtDocumentConverter::UnRegisterImageConverter();
  const int before = THtDocumentConverter::Count();
  InitializeDocumentReaders();
  EXPECT_NE(THtDocumentConverter::ImageConverter(), nullptr);
  // No reader is linked in yet, so no converter is added.
  EXPECT_EQ(THtDocumentConverter::Count(), before);
  FinalizeDocumentReaders();
  EXPECT_EQ(THtDocumentConverter::ImageConverter(), nullptr);
}

TEST(ConverterRegistry, OneConverterServesTwoThreadsAtOnce) {
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
  THtDocumentConverter::RegisterConverter(u"TST", u"*.tst", u"test", Counted());
  std::atomic<int> wrong{0};
  auto work = [&wrong](size_t size) {
    for (int i = 0; i < 200; ++i) {
      auto converter = THtDocumentConverter::GetConverter(u"tst");
      TMemoryStream stream(std::vector<uint8_t>(size, 0));
      if (converter->StreamtoHTML(stream, {}) != u"<p>" + AsciiToUtf16(std::to_string(size)) + u"</p>")
        ++wrong;
    }
  };
  std::thread a(work, 5), b(work, 7);
  a.join();
  b.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(gAliveReaders, 0);
  THtDocumentConverter::UnRegisterImageConverter();
}
