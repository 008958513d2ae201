// Metadata of listed documents: which values reach the two columns from each format's reader,
// duplicates dropped, and files that cannot be read or have no reader leaving their cells empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "corpus/ListMetadata.h"
#include "platform/ZipPackage.h"
#include "readers/DocumentReaders.h"
#include "tests/pdf/pdf_test_support.h"

namespace list_metadata_test {

namespace fs = std::filesystem;

namespace {

class ListMetadata : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }
  static void TearDownTestSuite() { FinalizeDocumentReaders(); }
  void SetUp() override {
    FFolder = fs::temp_directory_path() / ("quorlin-metadata-" + std::to_string(::getpid()));
    fs::create_directories(FFolder);
  }
  void TearDown() override { fs::remove_all(FFolder); }

  fs::path Docx(
      const std::string& name, const std::string& core,
      const std::string& document =
          R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p/></w:body></w:document>)") {
    auto writer = TZipWriter::ToMemory();
    writer->Add(u"word/document.xml", std::vector<uint8_t>(document.begin(), document.end()),
                TZipCompression::Deflated);
    const std::string props =
        R"(<cp:coreProperties xmlns:cp="c" xmlns:dc="d">)" + core + "</cp:coreProperties>";
    writer->Add(u"docProps/core.xml", std::vector<uint8_t>(props.begin(), props.end()),
                TZipCompression::Deflated);
    const std::vector<uint8_t> bytes = writer->Close();
    return Write(name, std::string(bytes.begin(), bytes.end()));
  }

  // A page without text whose document information holds `info`.
  fs::path Pdf(const std::string& name, const std::string& info) {
    auto objects = pdftest::OnePage();
    objects[9] = "<< " + info + " >>";
    return Write(name, pdftest::BuildPDF(objects, "/Root 1 0 R /Info 9 0 R"));
  }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = FFolder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path FFolder;
};

}  // namespace

TEST_F(ListMetadata, ColumnsFromTheDocument) {
  struct {
    const char* Name;
    fs::path File;
    UString Text, Producer;
  } cases[] = {
      {"subject equal to the title, author equal to the modifier",
       Docx(
           "a.docx",
           "<dc:title>Title</dc:title><dc:subject>Title</dc:subject><cp:keywords>Keywords</cp:keywords>"
           "<dc:creator>Ann</dc:creator><cp:lastModifiedBy>Ann</cp:lastModifiedBy>"),
       u"Title\r\nKeywords", u"Ann"},
      {"keywords equal to the subject",
       Docx("b.docx",
            "<dc:title>T</dc:title><dc:subject>S</dc:subject><cp:keywords>S</cp:keywords>"
            "<dc:creator>Ann</dc:creator><cp:lastModifiedBy>Bob</cp:lastModifiedBy>"),
       u"T\r\nS", u"Ann\r\nBob"},
      {"a damaged document", Write("c.docx", "PK not a package"), u"", u""},
      // Only the core properties are read: a body that would not load costs nothing here.
      {"a damaged body", Docx("e.docx", "<dc:title>Kept</dc:title>", "<w:document><w:body><w:p>"),
       u"Kept", u""},
      {"a kind without metadata", Write("d.txt", "text"), u"", u""},
      // A presentation package: the same core properties part.
      {"keywords and a last modifier of a presentation",
       Docx("f.pptx",
            "<dc:title>T</dc:title><cp:keywords>K</cp:keywords>"
            "<dc:creator>Ann</dc:creator><cp:lastModifiedBy>Bob</cp:lastModifiedBy>"),
       u"T\r\nK", u"Ann\r\nBob"},
      {"a damaged compound file", Write("g.doc", std::string("\xD0\xCF\x11\xE0", 4)), u"", u""},
      // The summary information LibreOffice writes into binary documents.
      {"a Word 97 document", QUORLIN_FIXTURES "/office/sample.doc", u"A small sample document",
       u"Quorlin fixtures"},
      {"a PowerPoint 97 presentation", QUORLIN_FIXTURES "/office/sample.ppt",
       u"A small sample presentation", u"Quorlin fixtures"},
      {"a presentation", QUORLIN_FIXTURES "/office/sample.pptx", u"A small sample presentation",
       u"Quorlin fixtures"},
      {"an RTF document's information group", QUORLIN_FIXTURES "/office/sample.rtf",
       u"A small sample document", u"Quorlin fixtures"},
      // The book reader joins its creators, each followed by a space.
      {"a book", QUORLIN_FIXTURES "/small/epub-notes.epub", u"Notes", u"Ann "},
      {"a PDF's information", QUORLIN_FIXTURES "/pdf/plain.pdf",
       u"Gr\u00FC\u00DFe \u2013 Test\r\ncorpus, pdf", u"Ann Author"},
      {"a PDF whose keywords repeat its title",
       Pdf("h.pdf", "/Title (T) /Keywords (T) /Author (A)"), u"T", u"A"},
  };
  for (const auto& c : cases) {
    const TListMetadata cells = ReadListMetadata(c.File);
    EXPECT_EQ(cells.Text, c.Text) << c.Name;
    EXPECT_EQ(cells.Producer, c.Producer) << c.Name;
  }
}

// Each file is read by a reader of its own: nothing of one file's values is left for the next.
TEST_F(ListMetadata, AFileAfterAnotherHasOnlyItsOwnValues) {
  const fs::path first = Docx("a.docx",
                              "<dc:title>One</dc:title><dc:subject>S</dc:subject>"
                              "<cp:keywords>K</cp:keywords><dc:creator>Ann</dc:creator>");
  const fs::path second = Docx("b.docx", "");
  EXPECT_EQ(ReadListMetadata(first).Text, u"One\r\nS\r\nK");
  const TListMetadata cells = ReadListMetadata(second);
  EXPECT_EQ(cells.Text, u"");
  EXPECT_EQ(cells.Producer, u"");
}

}  // namespace list_metadata_test
