/*
 * Reads real DOCX files from the shared corpus through TZipFile. One known package is checked part
 * by part, and every .docx under the corpus's docx folder must open and read each of its entries.
 * Both tests stop with an assertion when the corpus path is missing.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/ZipPackage.h"

namespace zip_corpus {

namespace fs = std::filesystem;

TEST(ZipCorpus, RealDocxListsItsParts) {
  const fs::path path = fs::path(QUORLIN_CORPUS) / "docx/python-docx/tests/test_files/test.docx";
  ASSERT_TRUE(fs::exists(path)) << "the shared corpus is missing: " << path;
  auto package = TZipFile::OpenFile(path);
  // The entry count and the 1820-byte size below belong to this one corpus file.
  EXPECT_EQ(package->Count(), 17);
  EXPECT_EQ(package->Name(0), u"[Content_Types].xml");
  // WORD/Document.xml differs from word/document.xml only in ASCII case, so it must be found too.
  for (const char16_t* part : {u"_rels/.rels", u"word/document.xml", u"word/styles.xml",
                               u"docProps/core.xml", u"WORD/Document.xml"})
    EXPECT_GE(package->IndexOf(part), 0) << Utf16ToUtf8(part);
  std::vector<uint8_t> document = package->Bytes(u"word/document.xml");
  EXPECT_EQ(document.size(), 1820u);
  std::string xml(document.begin(), document.end());
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  EXPECT_NE(xml.find("</w:document>"), std::string::npos);
}

// Every DOCX of the corpus opens and every part reads in full.
TEST(ZipCorpus, EveryCorpusDocxReads) {
  const fs::path root = fs::path(QUORLIN_CORPUS) / "docx";
  ASSERT_TRUE(fs::exists(root)) << "the shared corpus is missing: " << root;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".docx") continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    auto package = TZipFile::OpenFile(entry.path());
    EXPECT_GE(package->IndexOf(u"[content_types].xml"), 0);
    // The bytes are not compared; only that each read of every entry completes.
    for (int i = 0; i < package->Count(); ++i) package->Bytes(i);
  }
  // Requiring more than ten files keeps a walk that finds none from passing vacuously.
  EXPECT_GT(files, 10);
}

}  // namespace zip_corpus
