// The reader base: defaults, the three loads and their image-converter requirement, the one-call
// conversions (the reader is freed on every way out), GetText's restored flags, parts, picture
// data by index, and the OLE presentation header.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "docconv/base/DocumentConverter.h"
#include "docconv/base/OfficeArtPicture.h"
#include "docconv/base/OfficeBinaryDocument.h"
#include "docconv/base/OfficeDocument.h"
#include "ooxml_test_support.h"
#include "platform/Exceptions.h"

namespace office_document_test {

using ooxmltest::AppendU32;
using ooxmltest::Bytes;
using ooxmltest::CompoundFile;

// A reader whose output, failures and life are set by the test.
class TProbeReader : public THtOfficeDocument {
 public:
  // Shared with the test so it outlives each reader. Alive counts readers built minus readers
  // destroyed, so a value of 0 after a one-call conversion means every reader the factory made was
  // destroyed. ImagesDuringLoad and Loaded record what Load saw.
  struct TProbe {
    int Alive = 0;
    bool ImagesDuringLoad = true;
    bool Loaded = false;
  };
  // A null probe is allowed; that reader then counts and records nothing.
  explicit TProbeReader(TProbe* probe = nullptr) : probe_(probe) {
    if (probe_) ++probe_->Alive;
  }
  ~TProbeReader() override {
    if (probe_) --probe_->Alive;
  }

  UString Html = u"<p>Hello <b>world</b></p>";
  UString Css;
  bool ThrowInLoad = false;
  bool ThrowInGetHTML = false;
  TOfficeArtPicture Picture3;

  // The Images flag is recorded before the possible throw, so a failing load still reports what it
  // saw. Html is appended to Output only when the load does not throw.
  void Load() override {
    if (probe_) {
      probe_->ImagesDuringLoad = GetImages();
      probe_->Loaded = true;
    }
    if (ThrowInLoad) throw EHtOfficeException("broken input");
    Output->Append(Html);
  }
  UString GetHTML() override {
    if (ThrowInGetHTML) throw EHtOfficeException("no HTML");
    return THtOfficeDocument::GetHTML();
  }
  UString GetCSS() override { return Css; }
  // Only index 3 has a picture, which lets the ImageData test tell an index that parsed from one
  // that was rejected.
  const TOfficeArtPicture* GetPicture(int32_t index) override {
    return index == 3 ? &Picture3 : nullptr;
  }

 private:
  TProbe* probe_;
};

class OfficeDocument : public ::testing::Test {
 protected:
  // Registered before every test because loads from a file or stream outside text-only mode throw
  // without one. TearDown removes it so a test that unregisters it leaves no state behind.
  void SetUp() override {
    THtDocumentConverter::RegisterImageConverter(std::make_shared<TBasicImageConverter>());
  }
  void TearDown() override { THtDocumentConverter::UnRegisterImageConverter(); }
};

TEST_F(OfficeDocument, NewReaderHasTheDocumentedDefaults) {
  TProbeReader reader;
  EXPECT_FALSE(reader.Images);
  EXPECT_FALSE(reader.EmbedImages);
  EXPECT_FALSE(reader.EmbedFonts);
  EXPECT_TRUE(reader.UseEmbeddedFonts);
  EXPECT_EQ(reader.MaxElements, 2147483647);
  EXPECT_EQ(reader.MaxParts, 2147483647);
  ASSERT_TRUE(reader.Output);
  EXPECT_TRUE(reader.Output->Empty());
  EXPECT_TRUE(reader.IsPagedMedia());
  EXPECT_FALSE(reader.SupportsTextOnly());
  EXPECT_EQ(&reader.GetDocument(), &reader);

  // Images is set before SetTextOnly to show that text-only mode turns pictures and embedded fonts
  // off rather than keeping the caller's values.
  reader.Images = true;
  reader.SetTextOnly(true);
  EXPECT_TRUE(reader.TextOnly);
  EXPECT_FALSE(reader.Images);
  EXPECT_FALSE(reader.UseEmbeddedFonts);
}

TEST_F(OfficeDocument, HTMLWithStyleAddsAStyleBlockOnlyForCSS) {
  struct Case {
    const char16_t* Css;
    const char16_t* Expected;
  };
  // Empty CSS yields the bare HTML, while "x{}" is wrapped in a style element placed before the
  // HTML. In both cases GetHTML itself stays without the style block.
  for (const Case& c : {Case{u"", u"<p>x</p>"}, Case{u"x{}", u"<style>x{}</style><p>x</p>"}}) {
    TProbeReader reader;
    reader.Html = u"<p>x</p>";
    reader.Css = c.Css;
    // Even an empty byte list runs Load, which puts Html into Output.
    reader.LoadFromBytes({});
    EXPECT_EQ(reader.HTMLWithStyle(), c.Expected);
    EXPECT_EQ(reader.GetHTML(), u"<p>x</p>");
  }
}

TEST_F(OfficeDocument, PartsAreRefusedWithTheClassName) {
  TProbeReader reader;
  EXPECT_EQ(reader.GetPartCount(), 0);
  try {
    reader.GetPart(0);
    FAIL() << "no exception";
  } catch (const EHtOfficeException& e) {
    // The message starts with the reader's class name, here TProbeReader.
    EXPECT_EQ(e.Message(), u"TProbeReader do not support parts");
  }
}

TEST_F(OfficeDocument, LoadingOutsideTextOnlyNeedsAnImageConverter) {
  // Removes the converter the fixture registered. The missing path then reports the converter
  // message, not an open error, so the check comes before the file is opened.
  THtDocumentConverter::UnRegisterImageConverter();
  TProbeReader::TProbe probe;
  {
    TProbeReader reader(&probe);
    try {
      reader.LoadFromFile("/nonexistent/file.docx");
      FAIL() << "no exception";
    } catch (const EHtOfficeException& e) {
      EXPECT_EQ(e.Message(), u"No image converter registered");
    }
    TMemoryStream stream(Bytes{1, 2, 3});
    EXPECT_THROW(reader.LoadFromStream(stream), EHtOfficeException);
    // Neither refused load reached Load.
    EXPECT_FALSE(probe.Loaded);
    // Bytes need no converter.
    reader.LoadFromBytes({1, 2, 3});
    EXPECT_TRUE(probe.Loaded);
    // StreamSize is the count of bytes handed in, 3.
    EXPECT_EQ(reader.StreamSize, 3);
  }
  TProbeReader reader;
  // With text-only set, no converter is required, so the same missing path now fails when opening
  // the file.
  reader.SetTextOnly(true);
  try {
    reader.LoadFromFile("/nonexistent/file.docx");
    FAIL() << "no exception";
  } catch (const EHtOfficeException& e) {
    EXPECT_NE(e.Message().find(u"Cannot open file"), UString::npos);
  }
}

TEST_F(OfficeDocument, LoadFromFileRecordsTheNames) {
  const auto path = ooxmltest::Fixture("plain.docx");
  TProbeReader reader;
  reader.LoadFromFile(path);
  EXPECT_EQ(reader.FullFileName, path);
  EXPECT_EQ(reader.FileName, u"plain.docx");
  // StreamSize matches the file's size on disk, and the reader owns the stream it opened itself.
  EXPECT_EQ(reader.StreamSize, static_cast<int64_t>(std::filesystem::file_size(path)));
  EXPECT_FALSE(reader.StreamNotOwned);
}

TEST_F(OfficeDocument, LoadFromStreamLeavesTheCallersStreamAlive) {
  TMemoryStream stream(Bytes{7, 8, 9});
  {
    TProbeReader reader;
    reader.LoadFromStream(stream);
    EXPECT_TRUE(reader.StreamNotOwned);
    EXPECT_EQ(reader.Stream, &stream);
  }
  // After the reader is destroyed, the stream still reads from the start and gives back its first
  // byte, 7.
  stream.Seek(0);
  uint8_t b = 0;
  EXPECT_EQ(stream.Read(&b, 1), 1u);
  EXPECT_EQ(b, 7);
}

TEST_F(OfficeDocument, OneCallConversionsFreeTheReaderOnEveryWayOut) {
  TProbeReader::TProbe probe;
  bool failing = false;
  // Builds a fresh reader per call. failing is captured by reference, so setting it later makes
  // the later readers throw in Load.
  THtOfficeDocumentClass cls = [&] {
    auto reader = std::make_unique<TProbeReader>(&probe);
    reader->Images = true;
    reader->ThrowInLoad = failing;
    reader->Css = u"p{}";
    return std::unique_ptr<THtOfficeDocument>(std::move(reader));
  };
  TMemoryStream stream(Bytes{});
  // The factory's CSS p{} comes out as a style block in front of the loaded HTML.
  EXPECT_EQ(THtOfficeDocument::StreamtoHTML(cls, stream, {}),
            u"<style>p{}</style><p>Hello <b>world</b></p>");
  EXPECT_EQ(THtOfficeDocument::FiletoHTML(cls, ooxmltest::Fixture("plain.docx"), {}),
            u"<style>p{}</style><p>Hello <b>world</b></p>");
  EXPECT_EQ(probe.Alive, 0);

  // A reader without text-only support: pictures off during Load, the HTML's inner text out.
  EXPECT_EQ(THtOfficeDocument::StreamtoText(cls, stream, {}, {}), u"Hello world");
  // False although the factory set Images to true: StreamtoText switched pictures off before
  // calling Load.
  EXPECT_FALSE(probe.ImagesDuringLoad);
  EXPECT_EQ(probe.Alive, 0);

  failing = true;
  EXPECT_THROW(THtOfficeDocument::StreamtoHTML(cls, stream, {}), EHtOfficeException);
  EXPECT_THROW(THtOfficeDocument::StreamtoText(cls, stream, {}, {}), EHtOfficeException);
  // A missing file fails as well. On every failing path the reader is still freed, as Alive
  // returns to 0.
  EXPECT_THROW(THtOfficeDocument::FiletoHTML(cls, "/nonexistent", {}), EHtOfficeException);
  EXPECT_EQ(probe.Alive, 0);
}

TEST_F(OfficeDocument, GetTextPutsThePictureAndFontFlagsBack) {
  // Runs once with a successful GetHTML and once with GetHTML throwing. Either way, the three
  // flags set to true must read true afterwards.
  for (bool failing : {false, true}) {
    TProbeReader reader;
    reader.LoadFromBytes({});
    reader.Images = true;
    reader.EmbedImages = true;
    reader.EmbedFonts = true;
    reader.ThrowInGetHTML = failing;
    if (failing) EXPECT_THROW(reader.GetText(), EHtOfficeException);
    else EXPECT_EQ(reader.GetText(), u"Hello world");
    EXPECT_TRUE(reader.Images);
    EXPECT_TRUE(reader.EmbedImages);
    EXPECT_TRUE(reader.EmbedFonts);
  }
}

TEST_F(OfficeDocument, ImageDataTakesTheNameAsAPictureIndex) {
  TProbeReader reader;
  reader.Picture3.Data = {0x89, 'P', 'N', 'G'};
  // "3" parses to index 3, the only index that has a picture.
  EXPECT_EQ(reader.ImageData(u"3"), reader.Picture3.Data);
  // Another index, a non-number, the empty name, a decimal and a value too large for int32 all
  // give empty data.
  for (const char16_t* name : {u"2", u"x", u"", u"3.0", u"99999999999999"})
    EXPECT_TRUE(reader.ImageData(name).empty()) << Utf16ToUtf8(name);
}

TEST_F(OfficeDocument, ToPNGAnswersWhatTheImageConverterDoes) {
  TProbeReader reader;
  reader.LoadFromBytes({});
  Bytes png = {1};
  // The program's converter cannot draw; without one there is nothing to ask.
  EXPECT_FALSE(reader.ToPNG(png, 100, 100));
  EXPECT_TRUE(png.empty());
  THtDocumentConverter::UnRegisterImageConverter();
  // With no converter registered the answer is also false.
  EXPECT_FALSE(reader.ToPNG(png, 100, 100));
}

TEST_F(OfficeDocument, SaveToFileWritesStyleAndOutputAsUtf16) {
  TProbeReader reader;
  reader.Html = u"<p>\u00e9</p>";
  reader.Css = u"p{}";
  reader.LoadFromBytes({});
  const auto path = std::filesystem::temp_directory_path() / "quorlin_save_to_file_test.html";
  reader.SaveToFile(path);
  const Bytes bytes = ooxmltest::ReadFile(path);
  std::filesystem::remove(path);
  const UString expected = u"<style>p{}</style><p>\u00e9</p>";
  // Two bytes per UTF-16 unit with no byte order mark. The 18 units of "<style>p{}</style>" plus
  // the 8 units of "<p>é</p>" make 26 units, so 52 bytes.
  ASSERT_EQ(bytes.size(), expected.size() * 2);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(bytes[2 * i] | bytes[2 * i + 1] << 8, expected[i]);
}

namespace {

// An OLE presentation stream: marker, format, target device, 16 fixed bytes, extents, data.
Bytes Presentation(std::initializer_list<uint32_t> head, uint32_t dataSize, size_t dataBytes) {
  Bytes b;
  for (uint32_t v : head) AppendU32(b, v);
  b.insert(b.end(), 16, 0xFF);  // the fixed bytes
  AppendU32(b, 100);            // extents
  AppendU32(b, 50);
  // dataSize is written independently of dataBytes, so a case can claim more data than actually
  // follows.
  AppendU32(b, dataSize);
  b.insert(b.end(), dataBytes, 0x01);
  return b;
}

}  // namespace

// The metafile and PICT converters are not linked in yet, so every picture comes back as "";
// a wrongly parsed header shows as a corruption error instead.
TEST_F(OfficeDocument, OLEPresentationHeaderIsReadAndChecked) {
  // The third word, 0x10, equals the count of 0xEE bytes that follow it. The remaining parts are
  // 16 fixed bytes, extents 1 and 1, then a data size of 8 matched by eight data bytes.
  Bytes targetDevice;
  AppendU32(targetDevice, 0xFFFFFFFF);
  AppendU32(targetDevice, 14);
  AppendU32(targetDevice, 0x10);
  targetDevice.insert(targetDevice.end(), 16, 0xEE);  // skipped before the fixed bytes
  Bytes withDevice = targetDevice;
  withDevice.insert(withDevice.end(), 16, 0xFF);
  AppendU32(withDevice, 1);
  AppendU32(withDevice, 1);
  AppendU32(withDevice, 8);
  withDevice.insert(withDevice.end(), 8, 0x02);

  struct Case {
    const char* What;
    Bytes File;
    bool Corrupted;
  };
  // The stream name begins with the control character U+0002.
  const UString name = u"\u0002OlePres000";
  // The cases that must not throw cover format words 3 and 2, PICT, and a file with no
  // presentation stream. The corrupted cases claim a data size of 0xFFFFFF00 with only 8 bytes
  // present, or a target device of 0x7FFFFFFF. Others stop after five bytes or are not compound
  // files at all.
  const Case cases[] = {
      {"EMF after a target-device block", CompoundFile({{name, withDevice}}), false},
      {"metafile picture", CompoundFile({{name, Presentation({3, 0}, 8, 8)}}), false},
      {"PICT", CompoundFile({{name, Presentation({0xFFFFFFFE, 0x50494354, 4}, 4, 4)}}), false},
      {"bitmap format 2", CompoundFile({{name, Presentation({2, 0}, 4, 4)}}), false},
      {"no presentation stream", CompoundFile({{u"Contents", Bytes(40, 1)}}), false},
      {"data size beyond the stream", CompoundFile({{name, Presentation({14, 0}, 0xFFFFFF00u, 8)}}),
       true},
      {"target device beyond the stream",
       CompoundFile({{name, Presentation({14, 0x7FFFFFFF}, 0, 0)}}), true},
      {"header cut short", CompoundFile({{name, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 14}}}), true},
      {"not a compound file", Bytes(600, 0x41), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TProbeReader reader;
    TMemoryStream stream(c.File);
    if (c.Corrupted) {
      // The size given is the whole stream's size.
      EXPECT_THROW(reader.OLEPresentationToSVG(stream, stream.Size(), 200, 100, u""),
                   EHtOfficeException);
    } else {
      EXPECT_NO_THROW(reader.OLEPresentationToSVG(stream, stream.Size(), 200, 100, u""));
    }
  }
}

TEST_F(OfficeDocument, BinaryDocumentOpensItsInputAsACompoundFile) {
  // An empty subclass, so loading runs entirely in THtOfficeBinaryDocument.
  class TBinaryProbe : public THtOfficeBinaryDocument {};
  TBinaryProbe reader;
  reader.LoadFromBytes(CompoundFile({{u"WordDocument", Bytes{0xEC, 0xA5}}}));
  ASSERT_TRUE(reader.Container);
  const int index = reader.Container->IndexOf(u"WordDocument");
  ASSERT_GE(index, 0);
  // The stream reads back at its written size of 2 bytes.
  EXPECT_EQ(reader.Container->StreamByIndex(index)->Size(), 2);

  TBinaryProbe junk;
  try {
    // One hundred zero bytes do not form a compound file and produce the corruption message.
    junk.LoadFromBytes(Bytes(100, 0));
    FAIL() << "no exception";
  } catch (const EHtOfficeException& e) {
    EXPECT_EQ(e.Message(), u"Office container file is corrupted");
  }
}

}  // namespace office_document_test
