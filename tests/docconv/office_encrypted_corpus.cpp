// Packages that LibreOffice encrypted (standard encryption, tests/fixtures/office): the one saved
// with the format's default password opens and its parts equal the plain package saved from the
// same document; the one saved with another password is refused as encrypted.
#include <gtest/gtest.h>

#include <filesystem>

#include "docconv/ooxml/OODocument.h"
#include "ooxml_test_support.h"
#include "platform/Exceptions.h"

namespace office_encrypted_corpus {

namespace {

const std::filesystem::path kOffice = std::filesystem::path(QUORLIN_FIXTURES) / "office";

}  // namespace

TEST(OfficeEncryptedPackages, DefaultPasswordOpensToTheSamePartsAsThePlainPackage) {
  if (!std::filesystem::exists(kOffice / "encrypted-default.docx"))
    GTEST_SKIP() << "no office fixtures";
  TOODocument doc;
  doc.LoadFromBytes(ooxmltest::ReadFile(kOffice / "encrypted-default.docx"));
  ASSERT_NE(doc.Package, nullptr);
  auto plain = TZipFile::OpenBytes(ooxmltest::ReadFile(kOffice / "sample.docx"));
  ASSERT_EQ(doc.Package->Count(), plain->Count());
  for (int i = 0; i < plain->Count(); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(plain->Name(i)));
    EXPECT_EQ(doc.Package->Bytes(plain->Name(i)), plain->Bytes(i));
  }
}

TEST(OfficeEncryptedPackages, PresentationWithTheDefaultPasswordOpens) {
  if (!std::filesystem::exists(kOffice / "encrypted-default.pptx"))
    GTEST_SKIP() << "no office fixtures";
  TOODocument doc;
  doc.LoadFromBytes(ooxmltest::ReadFile(kOffice / "encrypted-default.pptx"));
  ASSERT_NE(doc.Package, nullptr);
  EXPECT_GE(doc.Package->IndexOf(u"ppt/presentation.xml"), 0);
  EXPECT_GE(doc.Package->IndexOf(u"ppt/slides/slide2.xml"), 0);
}

TEST(OfficeEncryptedPackages, AnotherPasswordIsRefusedAsEncrypted) {
  if (!std::filesystem::exists(kOffice / "encrypted-secret.docx"))
    GTEST_SKIP() << "no office fixtures";
  TOODocument doc;
  EXPECT_THROW(doc.LoadFromBytes(ooxmltest::ReadFile(kOffice / "encrypted-secret.docx")),
               EHtOfficeFileEncrypted);
}

}  // namespace office_encrypted_corpus
