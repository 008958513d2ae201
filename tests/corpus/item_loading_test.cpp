// Loading one local item: plain text in each input encoding, the type test, the converter path and
// the failure messages the window shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "corpus/ItemLoading.h"
#include "docconv/base/DocumentConverter.h"
#include "docconv/base/ReaderMarkup.h"
#include "pdf/PDFDocument.h"
#include "platform/Exceptions.h"
#include "readers/DocumentReaders.h"
#include "tests/pdf/pdf_test_support.h"

namespace item_loading_test {

namespace fs = std::filesystem;

namespace {

class ItemLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quorlin-loading-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

UString Failure(const fs::path& path) {
  return u"There was a problem loading this file:\n\r" + Utf8ToUtf16(path.string());
}

TEST_F(ItemLoading, PlainTextInEachEncoding) {
  const UString kTip = u"\n\nTip: Check file encoding settings";
  struct Case {
    const char* Name;
    std::string Bytes;
    TInputEncoding Encoding;
    std::vector<UString> Lines;  // empty: the load fails
    bool Tip;
  };
  const Case cases[] = {
      {"bom.txt",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\nline two\n",
       TInputEncoding::System,
       {u"café", u"line two"},
       false},
      {"plain.UTF-8", "caf\xC3\xA9\rb", TInputEncoding::System, {u"café", u"b"}, false},
      {"utf16bom.xml",
       std::string("\xFF\xFE"
                   "c\0\xE9\0\n\0",
                   8),
       TInputEncoding::System,
       {u"cé"},
       false},
      {"utf16.txt", std::string("c\0\xE9\0", 4), TInputEncoding::Utf16, {u"cé"}, false},
      {"utf8bom.txt",
       "\xEF\xBB\xBF"
       "ok",
       TInputEncoding::Utf8,
       {u"ok"},
       false},
      {"ansi.txt", "caf\xE9 \x80", TInputEncoding::Ansi, {u"café €"}, false},
      {"ansi-as-utf8.txt", "caf\xE9", TInputEncoding::Utf8, {}, true},
      {"ansi-as-system.txt", "caf\xE9", TInputEncoding::System, {}, true},
      {"odd.txt", std::string("c\0\xE9", 3), TInputEncoding::Utf16, {}, true},
      // Only the exact converted types are converted: these are plain text.
      {"letter.F", "text", TInputEncoding::System, {u"text"}, false},
      {"notes.OC", "text", TInputEncoding::System, {u"text"}, false},
      {"notes", "text", TInputEncoding::System, {}, false},
      {"empty.txt", "", TInputEncoding::System, {}, false},
      {"blank.txt", " \r\n\t\r\n", TInputEncoding::System, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path path = Write(c.Name, c.Bytes);
    TLoadOptions options;
    options.Encoding = c.Encoding;
    const TLoadResult result = LoadItemFile(path, options);
    EXPECT_EQ(result.BaseName, Utf8ToUtf16(path.stem().string()));
    if (!c.Lines.empty()) {
      EXPECT_TRUE(result.Ok) << Utf16ToUtf8(result.Message);
      EXPECT_EQ(result.Lines, c.Lines);
      EXPECT_TRUE(result.Message.empty());
      continue;
    }
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Message.substr(0, Failure(path).size()), Failure(path));
    EXPECT_EQ(result.Message.find(kTip) != UString::npos, c.Tip);
  }
}

TEST_F(ItemLoading, FailureMessages) {
  const fs::path noExtension = Write("notes", "text");
  EXPECT_EQ(LoadItemFile(noExtension, {}).Message, Failure(noExtension));
  const fs::path missing = dir_ / "missing.txt";
  EXPECT_EQ(LoadItemFile(missing, {}).Message, Failure(missing));
  const fs::path empty = Write("empty.txt", "");
  EXPECT_EQ(LoadItemFile(empty, {}).Message,
            Failure(empty) + u"\n\nThere was no text found in this file.");
}

// A document its reader cannot read is not walked, on either road: the intake buffer keeps what
// it held (LinesTaken stays false).
TEST_F(ItemLoading, ADamagedDocumentLeavesTheIntakeBufferAsItWas) {
  InitializeDocumentReaders();
  for (const char* name : {"bad.doc", "bad.ppt", "bad.pptx", "bad.docx", "bad.epub", "bad.pdf"}) {
    for (const bool throughMarkup : {false, true}) {
      SCOPED_TRACE(std::string(name) + (throughMarkup ? " through markup" : ""));
      TLoadOptions options;
      options.ThroughMarkup = throughMarkup;
      const TLoadResult result = LoadItemFile(Write(name, "garbage, not a document"), options);
      EXPECT_FALSE(result.Ok);
      EXPECT_FALSE(result.LinesTaken);
      EXPECT_TRUE(result.Lines.empty());
      EXPECT_NE(result.Reason, u"No converter for this file type.");
    }
  }
  FinalizeDocumentReaders();
}

// A type is read only through the walk its format names: a file without an extension, or of a
// reader's type whose converter is not there, fails; a type registered for embedded pictures only
// is no item format and reads as plain text, like any extension no format names.
TEST_F(ItemLoading, ATypeWithoutItsReaderFails) {
  THtDocumentConverter::Reset();
  for (const fs::path& path : {Write("notes", "text"), Write("paper.pdf", "%PDF-1.4")}) {
    SCOPED_TRACE(path.filename().string());
    const TLoadResult result = LoadItemFile(path, {});
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.LinesTaken);
    EXPECT_EQ(result.Message, Failure(path));
    EXPECT_EQ(result.Reason, u"No converter for this file type.");
  }
  InitializeDocumentReaders();
  ASSERT_NE(THtDocumentConverter::GetConverter(u"PCT"), nullptr);
  const TLoadResult picture = LoadItemFile(Write("drawing.pct", "text"), {});
  EXPECT_TRUE(picture.Ok);
  EXPECT_EQ(picture.Lines, std::vector<UString>{u"text"});
  FinalizeDocumentReaders();
  THtDocumentConverter::Reset();
}

// What a reader writes to tell what it did not read.
UString NoticeDiv(UStringView notice) {
  return u"<div class=\"" + UString(reader_markup::kReaderNoticeClass) + u"\">" + UString(notice) +
         u"</div>";
}

// A converter that stands in for a reader: gives fixed HTML, or throws what a reader might.
class TFakeConverter : public TBaseConverterInt {
 public:
  explicit TFakeConverter(std::function<UString()> make) : make_(std::move(make)) {}
  UString FiletoHTML(const std::filesystem::path&, const THtPasswordEvent&) override {
    return make_();
  }

 private:
  std::function<UString()> make_;
};

TEST_F(ItemLoading, DocumentsGoThroughTheRegistryAndTheWalkOfTheirType) {
  THtDocumentConverter::RegisterConverter(
      u"DOCX", u"*.docx", u"test", std::make_shared<TFakeConverter>([] {
        return UString(u"<div class=\"docpara\">Alpha</div><ol><li>One</li></ol>");
      }));
  THtDocumentConverter::RegisterConverter(u"RTF", u"*.rtf", u"test",
                                          std::make_shared<TFakeConverter>([]() -> UString {
                                            throw std::runtime_error("reader bug");
                                          }));
  THtDocumentConverter::RegisterConverter(
      u"PPT", u"*.ppt", u"test", std::make_shared<TFakeConverter>([]() -> UString {
        throw EHtOfficeException("Office container file is corrupted");
      }));
  THtDocumentConverter::RegisterConverter(
      u"EPUB", u"*.epub", u"test", std::make_shared<TFakeConverter>([] {
        return UString(u"<div class=\"chapter\"><img src=\"a.png\"></div>");
      }));

  const fs::path docx = Write("report.Docx", "");
  const TLoadResult loaded = LoadItemFile(docx, {});
  EXPECT_TRUE(loaded.Ok);
  EXPECT_EQ(loaded.Lines, (std::vector<UString>{u"Alpha", u"", u"One", u"<p/>"}));
  EXPECT_EQ(loaded.BaseName, u"report");

  // A reader's own message is not shown, only kept as the reason, and a reader that throws
  // anything costs only its item.
  for (const char* name : {"broken.rtf", "broken.ppt"}) {
    const fs::path path = Write(name, "");
    EXPECT_EQ(LoadItemFile(path, {}).Message, Failure(path)) << name;
  }
  EXPECT_EQ(LoadItemFile(Write("broken.ppt", ""), {}).Reason,
            u"Office container file is corrupted");
  const fs::path pictures = Write("pictures.epub", "");
  EXPECT_EQ(LoadItemFile(pictures, {}).Message,
            Failure(pictures) + u"\n\nThere was no text found in this file.");
  // A converted type without a converter fails without the encoding tip.
  const fs::path pdf = Write("paper.pdf", "%PDF-1.4");
  if (!THtDocumentConverter::GetConverter(u"PDF")) {
    EXPECT_EQ(LoadItemFile(pdf, {}).Message, Failure(pdf));
  }
}

// The PDF reader with a budget of `Runs` runs of text: what it reads past them is cut, and its
// notice says so.
template <int Runs>
class TRunBudgetPdf : public TPDFDocument {
 public:
  TRunBudgetPdf() { MaxDocumentRuns = Runs; }
};

// The PDF reader with an output budget of `Chars` characters.
template <int Chars>
class TOutputBudgetPdf : public TPDFDocument {
 public:
  TOutputBudgetPdf() { Limits.MaxOutputChars = Chars; }
};

// Two pages of one line each.
std::string TwoPagePdf() {
  const auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  auto objects = pdftest::OnePage();
  objects[2] = "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>";
  for (const auto& [page, text] : {std::pair{3, "Kept text"}, std::pair{6, "Lost text"}}) {
    objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                    std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
    objects[page + 1] = stream("BT /F1 10 Tf 100 700 Td (" + std::string(text) + ") Tj ET");
  }
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  return pdftest::BuildPDF(objects, "/Root 1 0 R");
}

// The PDF reader ends its pages with a notice when it could not read some of them in full, or
// when what it kept of them ran past the document's output budget: the pages read are loaded, and
// the notice goes with them, never into the text.
TEST_F(ItemLoading, APdfReadInPartKeepsItsTextAndTellsWhatIsMissing) {
  InitializeDocumentReaders();
  const struct {
    const char* What;
    std::shared_ptr<IHtDocumentConverter> Converter;
    UString Notice;
  } cases[] = {
      {"run budget", std::make_shared<TConverterOf<TRunBudgetPdf<1>>>(),
       u"Only part of this PDF was read: its text is split into more than 1 runs, "
       u"so the text of page 2 is missing or incomplete."},
      // The first page fits (its frame and its run's element, some 460 characters), the second
      // does not.
      {"output budget", std::make_shared<TConverterOf<TOutputBudgetPdf<600>>>(),
       UString(reader_markup::kOutputBudgetNotice)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    THtDocumentConverter::RegisterConverter(u"PDF", u"*.pdf", u"test", c.Converter);
    TLoadOptions options;
    options.RemovePdfHeadersFooters = false;
    const TLoadResult loaded = LoadItemFile(Write("large.pdf", TwoPagePdf()), options);
    EXPECT_TRUE(loaded.Ok);
    EXPECT_TRUE(loaded.Message.empty());
    EXPECT_EQ(loaded.Notice, c.Notice);
    ASSERT_FALSE(loaded.Lines.empty());
    EXPECT_EQ(loaded.Lines[0], u"Kept text");
    for (const UString& line : loaded.Lines) {
      EXPECT_EQ(line.find(u"Lost"), UString::npos);
      EXPECT_EQ(line.find(c.Notice), UString::npos);
    }
  }
}

// A book that lost chapters, a deck that lost slides or a document that ran past its output
// budget loads what it kept and tells what it lost, whatever its format; a PDF whose every page
// was over the decode budget fails with that notice as the reason, not as a file without text.
TEST_F(ItemLoading, NoticesOfDocumentsReadInPart) {
  const UString budget(reader_markup::kOutputBudgetNotice);
  const struct {
    const char16_t* Type;
    UString Markup;
    std::vector<UString> Lines;
    UString Notice;
  } cases[] = {
      {u"EPUB",
       NoticeDiv(u"1 chapter(s) could not be read") +
           u"<div class=\"part docbody\"><p>Kept</p></div>",
       {u"Kept"},
       u"1 chapter(s) could not be read"},
      {u"PPTX",
       NoticeDiv(
           u"The presentation was read in part: 2 slide(s) past the first 10000 were not read") +
           u"<div class=\"slide part\"><span>Kept</span></div>",
       {u"Kept", u""},
       u"The presentation was read in part: 2 slide(s) past the first 10000 were not read"},
      // A Word document's walk takes every div for a paragraph: the notice is none.
      {u"DOC",
       NoticeDiv(budget) + u"<div class=\"part docbody\"><p>Kept</p>",
       {u"Kept", u""},
       budget},
      {u"RTF", NoticeDiv(budget) + u"<p>Kept", {u"Kept", u""}, budget},
  };
  for (const auto& c : cases) {
    const UString type = c.Type;
    SCOPED_TRACE(Utf16ToUtf8(type));
    THtDocumentConverter::RegisterConverter(
        type, u"*." + AsciiLowerCase(type), u"test",
        std::make_shared<TFakeConverter>([&] { return c.Markup; }));
    const TLoadResult loaded =
        LoadItemFile(Write("item." + Utf16ToUtf8(AsciiLowerCase(type)), ""), {});
    EXPECT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Lines, c.Lines);
    EXPECT_EQ(loaded.Notice, c.Notice);
  }

  const UString notice =
      u"Only part of this PDF was read: its text is split into more than 0 runs, so the text of "
      u"pages 1 to 2 is missing or incomplete.";
  InitializeDocumentReaders();
  THtDocumentConverter::RegisterConverter(u"PDF", u"*.pdf", u"test",
                                          std::make_shared<TConverterOf<TRunBudgetPdf<0>>>());
  const fs::path pdf = Write("huge.pdf", TwoPagePdf());
  const TLoadResult lost = LoadItemFile(pdf, {});
  EXPECT_FALSE(lost.Ok);
  EXPECT_EQ(lost.Message, Failure(pdf) + u"\n\nThere was no text found in this file.");
  EXPECT_EQ(lost.Reason, notice);
}

TEST(TextRowBaseName, KeepsTheNameInsideItsFolder) {
  const struct {
    UStringView Cell, Name;
  } cases[] = {
      {u"WOS:000123", u"WOS_000123"},
      {u"../../.config/autostart/x", u"_.._.config_autostart_x"},
      {u"a\\b\tc", u"a_b_c"},
      {u"...", u"text"},
      {u"", u"text"},
      {u"résumé", u"résumé"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextRowBaseName(c.Cell), c.Name) << Utf16ToUtf8(c.Cell);
  EXPECT_EQ(TextRowBaseName(UString(500, u'a')).size(), 120u);
}

}  // namespace

}  // namespace item_loading_test
