// The converter registry: look-ups without regard to case, replacement by exact type, emptying, the
// base converter's missing class, readers freed when they fail, foreign exceptions turned into the
// program's own at every reader entry point, and conversions on two threads through one
// converter.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "docconv/base/DocumentConverter.h"
#include "docconv/cfb/CDFContainer.h"
#include "docconv/ooxml/OODocument.h"
#include "platform/Exceptions.h"

namespace converter_registry_test {

namespace {

// Counts readers alive across every test in this file: each constructor adds one and each
// destructor removes one, so zero after a test means every reader it created was destroyed.
std::atomic<int> gAliveReaders{0};

class TCountedReader : public THtOfficeDocument {
 public:
  // The counter changes here rather than in Load so that readers whose Load throws are counted
  // too.
  TCountedReader() { ++gAliveReaders; }
  ~TCountedReader() override { --gAliveReaders; }
  void Load() override {
    // An empty input raises the program's own exception, which the failure test expects from every
    // entry point.
    if (Stream->Size() == 0) throw EHtOfficeException("empty input");
    Output->Append(u"<p>");
    // The input's size is written in decimal, so a 3-byte stream gives "<p>3</p>".
    Output->Append(AsciiToUtf16(std::to_string(Stream->Size())));
    Output->Append(u"</p>");
  }
};

// Each call makes a new converter, so the registry tests can tell entries apart by pointer.
std::shared_ptr<IHtDocumentConverter> Counted() {
  return std::make_shared<TConverterOf<TCountedReader>>();
}

}  // namespace

TEST(ConverterRegistry, LooksTypesUpWithoutRegardToCase) {
  // The registry is shared by all tests in the process, so it is emptied first to make the counts
  // below start at zero.
  THtDocumentConverter::Reset();
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"DOCX"), nullptr);
  EXPECT_EQ(THtDocumentConverter::Count(), 0) << "a look-up must not create the registry";

  const char16_t* types[] = {u"DOC", u"DOCX", u"PPT", u"PPTX", u"EPUB", u"PDF", u"RTF"};
  for (const char16_t* type : types)
    THtDocumentConverter::RegisterConverter(type, u"*." + AsciiLowerCase(type), u"test", Counted());
  ASSERT_EQ(THtDocumentConverter::Count(), 7);
  // Index 1 holds the second type registered, so entries keep the order of registration.
  EXPECT_EQ(THtDocumentConverter::Converters(1).FileType, u"DOCX");
  EXPECT_EQ(THtDocumentConverter::Converters(1).FileExt, u"*.docx");

  auto docx = THtDocumentConverter::GetConverter(u"DOCX");
  ASSERT_NE(docx, nullptr);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"docx"), docx);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"Docx"), docx);
  // "DOC" must not match "DOCX" as a prefix; the two have different converter instances.
  EXPECT_NE(THtDocumentConverter::GetConverter(u"DOC"), docx);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"XYZ"), nullptr);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u""), nullptr);

  // The same type replaces; another spelling appends an entry that the first always shadows.
  auto replacement = Counted();
  // Registering the exact same spelling again keeps the count at 7 and puts the new converter at
  // the old entry's index.
  THtDocumentConverter::RegisterConverter(u"DOCX", u"*.docx", u"test", replacement);
  EXPECT_EQ(THtDocumentConverter::Count(), 7);
  EXPECT_EQ(THtDocumentConverter::Converters(1).Converter, replacement);
  // "docx" differs in case from the stored "DOCX", so it is added as an eighth entry instead of
  // replacing.
  THtDocumentConverter::RegisterConverter(u"docx", u"*.docx", u"test", Counted());
  EXPECT_EQ(THtDocumentConverter::Count(), 8);
  // The look-up returns the earlier matching entry, which holds the replacement and not the
  // converter registered just above.
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"docx"), replacement);
  // Valid indices run from 0 to 7 after eight entries, so 8 is one past the end.
  EXPECT_THROW(THtDocumentConverter::Converters(8), std::out_of_range);
  THtDocumentConverter::Reset();
  EXPECT_EQ(THtDocumentConverter::Count(), 0);
  EXPECT_EQ(THtDocumentConverter::GetConverter(u"DOCX"), nullptr);
}

TEST(ConverterRegistry, ConvertersPassReaderFailuresOnAndFreeTheReader) {
  // The image converter is registered for the test's duration and removed at its end, so later
  // tests start without it.
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
  auto converter = Counted();
  TMemoryStream three(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(converter->StreamtoHTML(three, {}), u"<p>3</p>");
  TMemoryStream empty;
  EXPECT_THROW(converter->StreamtoHTML(empty, {}), EHtOfficeException);
  EXPECT_THROW(converter->StreamtoText(empty, {}, {}), EHtOfficeException);
  // A path that cannot be opened also ends in the program's own exception.
  EXPECT_THROW(converter->FiletoHTML("/nonexistent", {}), EHtOfficeException);
  // One reader succeeded and three failed; all four must have been destroyed.
  EXPECT_EQ(gAliveReaders, 0);
  THtDocumentConverter::UnRegisterImageConverter();
}

TEST(ConverterRegistry, BaseConverterHasNoDocumentClass) {
  // The base converter names no reader class, so every conversion it starts fails with the message
  // checked below.
  TBaseConverterInt converter;
  TMemoryStream stream;
  try {
    converter.StreamtoHTML(stream, {});
    FAIL() << "no exception";
  } catch (const EHtException& e) {
    EXPECT_EQ(e.Message(), u"DocumentClass not implemented");
  }
}

TEST(ConverterRegistry, OneConverterServesTwoThreadsAtOnce) {
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
  THtDocumentConverter::RegisterConverter(u"TST", u"*.tst", u"test", Counted());
  std::atomic<int> wrong{0};
  // Each thread converts 200 inputs of its own size; a reader or output shared between the threads
  // would show up as the other thread's size in the result.
  auto work = [&wrong](size_t size) {
    for (int i = 0; i < 200; ++i) {
      // The look-up spells the type in lower case, so case-insensitive look-up also runs on both
      // threads at once.
      auto converter = THtDocumentConverter::GetConverter(u"tst");
      TMemoryStream stream(std::vector<uint8_t>(size, 0));
      if (converter->StreamtoHTML(stream, {}) !=
          u"<p>" + AsciiToUtf16(std::to_string(size)) + u"</p>")
        ++wrong;
    }
  };
  // Sizes 5 and 7 give different expected outputs, "<p>5</p>" and "<p>7</p>".
  std::thread a(work, 5), b(work, 7);
  a.join();
  b.join();
  EXPECT_EQ(wrong, 0);
  // After 400 conversions on two threads, no reader may remain alive.
  EXPECT_EQ(gAliveReaders, 0);
  THtDocumentConverter::UnRegisterImageConverter();
}

namespace {

// Raises, on its first read, what a library or the allocator might raise inside a reader; the
// first byte of the input chooses which.
[[noreturn]] void RaiseForeign(uint8_t kind) {
  switch (kind) {
    case 1: throw std::bad_alloc();
    case 2: throw std::length_error("vector::reserve");
    case 3: throw std::runtime_error("zlib stream error");
    case 4: throw 42;
    default: throw EHtXML("not well-formed (invalid token) at line 1");
  }
}

class TForeignStream final : public TReadStream {
 public:
  explicit TForeignStream(uint8_t kind) : FKind(kind) {}
  // Every read raises, so a reader built on this stream fails at its first read. No return is
  // needed because RaiseForeign never returns.
  size_t Read(void*, size_t) override { RaiseForeign(FKind); }
  // Seek reports any offset as reached while Position stays 0, and Size claims 1,048,576 bytes, so
  // nothing fails before the first read.
  int64_t Seek(int64_t offset, TSeekOrigin) override { return offset; }
  int64_t Position() const override { return 0; }
  int64_t Size() const override { return 1 << 20; }

 private:
  uint8_t FKind;
};

class TForeignReader : public THtOfficeDocument {
 public:
  void Load() override {
    uint8_t kind = 0;
    // If the read delivered nothing, kind stays 0 and the default branch raises the program's own
    // XML exception.
    Stream->Read(&kind, 1);
    RaiseForeign(kind);
  }
};

}  // namespace

// Whatever a reader meets, its entry points end the item with the program's own exception and a
// message; the program's own exceptions pass unchanged.
TEST(ConverterRegistry, ForeignExceptionsLeaveAsTheProgramsOwn) {
  struct Case {
    uint8_t Kind;
    UString Message;
  };
  // A bad_alloc gets its own message. Other standard exceptions get the fixed text followed by
  // their what() string. A thrown int adds nothing to the fixed text. The program's own XML
  // exception keeps its message.
  const Case cases[] = {
      {1, u"Not enough memory to read the document"},
      {2, u"The document cannot be read: vector::reserve"},
      {3, u"The document cannot be read: zlib stream error"},
      {4, u"The document cannot be read"},
      {5, u"not well-formed (invalid token) at line 1"},
  };
  THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
  auto converter = std::make_shared<TConverterOf<TForeignReader>>();
  // The five entry points are: the converter to HTML, the converter to text, a reader loading
  // bytes directly, an OOXML document loading from a raising stream, and a compound-file container
  // built on one.
  const std::function<void(uint8_t)> entries[] = {
      [&](uint8_t kind) {
        TMemoryStream stream(std::vector<uint8_t>{kind});
        converter->StreamtoHTML(stream, {});
      },
      [&](uint8_t kind) {
        TMemoryStream stream(std::vector<uint8_t>{kind});
        converter->StreamtoText(stream, {}, {});
      },
      [](uint8_t kind) { TForeignReader().LoadFromBytes({kind}); },
      [](uint8_t kind) {
        TForeignStream stream(kind);
        TOODocument doc;
        // The document receives a raw pointer to the stream. The stream is declared first, so it
        // outlives the document.
        doc.Stream = &stream;
        doc.Load();
      },
      [](uint8_t kind) {
        TForeignStream stream(kind);
        // Building the container is what reads the stream, so the constructor itself is the entry
        // point under test.
        TCDFContainer container(stream);
      },
  };
  for (const Case& c : cases) {
    for (size_t entry = 0; entry < std::size(entries); ++entry) {
      SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind) << ", entry " << entry);
      try {
        entries[entry](c.Kind);
        // Reached only when the entry returned normally.
        ADD_FAILURE() << "no exception";
      } catch (const EHtException& e) {
        EXPECT_EQ(e.Message(), c.Message);
        // Only kind 5 must still be an XML exception; the other four must have been turned into a
        // different exception of the program.
        EXPECT_EQ(c.Kind == 5, dynamic_cast<const EHtXML*>(&e) != nullptr);
      } catch (...) {
        ADD_FAILURE() << "a foreign exception escaped";
      }
    }
  }
  THtDocumentConverter::UnRegisterImageConverter();
}

}  // namespace converter_registry_test
