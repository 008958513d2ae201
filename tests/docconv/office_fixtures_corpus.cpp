// Compound files written by an office suite (LibreOffice, headless): Word, PowerPoint and Excel
// binary documents, a password-protected Word document and password-protected OOXML packages.
// The files and the script that regenerates them live in tests/fixtures/office/; the checks
// here hold for any regeneration, since they look only at what every writer of these formats
// puts in: the stream names, the first record of each stream and text known to be in the
// document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "docconv/cfb/CDFContainer.h"
#include "platform/Stream.h"

namespace office_fixtures_corpus {

namespace {

const std::filesystem::path kOffice = std::filesystem::path(QUORLIN_FIXTURES) / "office";

using Bytes = std::vector<uint8_t>;

Bytes Utf16Le(std::u16string_view text) {
  Bytes out;
  for (const char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

bool Contains(std::span<const uint8_t> haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

bool StartsWith(std::span<const uint8_t> data, const Bytes& prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// The names of the stream entries, sorted, for comparing with what the writer is known to make.
std::vector<std::u16string> StreamNames(const TCDFContainer& cdf) {
  std::vector<std::u16string> names;
  for (const TCDFDirEntry& e : cdf.Entries())
    if (e.ObjectType == 2) names.emplace_back(e.Name);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Printable(const std::vector<std::u16string>& names) {
  std::string out;
  for (const auto& n : names) {
    for (const char16_t c : n) {
      if (c < 0x20) {
        out += "\\x";
        out += "0123456789ABCDEF"[c >> 4];
        out += "0123456789ABCDEF"[c & 15];
      } else {
        out += Utf16ToUtf8(std::u16string(1, c));
      }
    }
    out += "; ";
  }
  return out;
}

bool FixturesPresent() { return std::filesystem::is_directory(kOffice); }

constexpr const char* kMissing =
    "tests/fixtures/office is missing (scripts/make-office-fixtures writes it)";

struct StreamCheck {
  std::u16string name;
  Bytes head;       // the stream begins with these bytes; none: the stream is empty
  Bytes text = {};  // and holds these somewhere, when not empty
};

struct FileCase {
  const char* file;
  std::vector<std::u16string> streams;  // every stream in the file, sorted
  std::vector<StreamCheck> checks;
};

const Bytes kPropertySet{0xFE, 0xFF};          // property set byte order mark
const Bytes kCompObj{0x01, 0x00, 0xFE, 0xFF};  // CompObj header: reserved, byte order

std::vector<FileCase> BinaryCases() {
  const std::vector<std::u16string> wordStreams{u"\u0001CompObj",
                                                u"\u0001Ole",
                                                u"\u0005DocumentSummaryInformation",
                                                u"\u0005SummaryInformation",
                                                u"1Table",
                                                u"WordDocument"};
  return {
      {"sample.doc",
       wordStreams,
       {
           // The file information block starts with the Word magic number.
           {u"WordDocument", {0xEC, 0xA5}, Utf16Le(u"Café — naïve — Ελληνικά — 中文")},
           {u"\u0005SummaryInformation", kPropertySet},
           {u"\u0001CompObj", kCompObj},
       }},
      {"encrypted.doc",
       wordStreams,
       {
           // Still the Word magic number, but the text is ciphered: no plain sentence left.
           {u"WordDocument", {0xEC, 0xA5}},
           // The table stream opens with the RC4 encryption header, version 1.1.
           {u"1Table", {0x01, 0x00, 0x01, 0x00}},
       }},
      {"sample.ppt",
       {u"\u0001CompObj", u"\u0001Ole", u"\u0005DocumentSummaryInformation",
        u"\u0005SummaryInformation", u"Current User", u"Pictures", u"PowerPoint Document"},
       {
           // A DocumentContainer record (version 0xF, type 0x03E8) comes first.
           {u"PowerPoint Document", {0x0F, 0x00, 0xE8, 0x03}, Utf16Le(u"Ελληνικά")},
           // The CurrentUserAtom record (type 0x0FF6).
           {u"Current User", {0x00, 0x00, 0xF6, 0x0F}},
           {u"Pictures", {}},
       }},
      {"sample.xls",
       {u"\u0001CompObj", u"\u0001Ole", u"\u0005DocumentSummaryInformation",
        u"\u0005SummaryInformation", u"Workbook"},
       {
           // A BOF record. The workbook is small enough for the mini stream; its shared strings
           // keep Latin-1 text in single bytes.
           {u"Workbook",
            {0x09, 0x08},
            {'n', 'o', 't', 'e', 's', '/', 'c', 'a', 'f', 0xE9, '.', 'r', 't', 'f'}},
           {u"\u0005DocumentSummaryInformation", kPropertySet},
       }},
  };
}

}  // namespace

TEST(OfficeFixturesCorpus, BinaryDocumentsOpenWithTheirStreams) {
  if (!FixturesPresent()) GTEST_SKIP() << kMissing;
  for (const FileCase& c : BinaryCases()) {
    SCOPED_TRACE(c.file);
    TFileStream file(kOffice / c.file);
    const TCDFContainer cdf(file);
    const auto names = StreamNames(cdf);
    EXPECT_EQ(names, c.streams) << "streams: " << Printable(names);

    // Every entry below the root is reached by the tree walk, and every stream reads whole,
    // by index and by name alike.
    ASSERT_FALSE(cdf.Entries().empty());
    EXPECT_EQ(cdf.Entries()[0].ObjectType, 5);
    for (size_t i = 1; i < cdf.Entries().size(); ++i) {
      const TCDFDirEntry& entry = cdf.Entries()[i];
      EXPECT_GE(entry.Parent, 0) << Utf16ToUtf8(entry.Name);
      if (entry.ObjectType != 2) continue;
      const auto byIndex = cdf.StreamByIndex(static_cast<int>(i));
      const auto byName = cdf.StreamByName(entry.Name);
      EXPECT_EQ(byIndex->Size(), static_cast<int64_t>(entry.Size)) << Utf16ToUtf8(entry.Name);
      EXPECT_TRUE(std::ranges::equal(byIndex->Bytes(), byName->Bytes())) << Utf16ToUtf8(entry.Name);
    }

    for (const StreamCheck& check : c.checks) {
      SCOPED_TRACE(Utf16ToUtf8(check.name));
      const auto stream = cdf.StreamByName(check.name);
      const std::span<const uint8_t> data = stream->Bytes();
      if (check.head.empty()) {
        EXPECT_EQ(data.size(), 0u);
        continue;
      }
      EXPECT_TRUE(StartsWith(data, check.head));
      if (!check.text.empty()) {
        EXPECT_TRUE(Contains(data, check.text));
      }
    }
  }
}

TEST(OfficeFixturesCorpus, EncryptedWordDocumentIsMarkedAndCiphered) {
  if (!FixturesPresent()) GTEST_SKIP() << kMissing;
  TFileStream file(kOffice / "encrypted.doc");
  const TCDFContainer cdf(file);
  const auto stream = cdf.StreamByName(u"WordDocument");
  const std::span<const uint8_t> fib = stream->Bytes();
  ASSERT_GE(fib.size(), 12u);
  // fEncrypted is bit 8 of the flags word at offset 10; fObfuscated (bit 15) stays clear for RC4.
  const uint16_t flags = static_cast<uint16_t>(fib[10] | (fib[11] << 8));
  EXPECT_NE(flags & 0x0100, 0);
  EXPECT_EQ(flags & 0x8000, 0);
  EXPECT_FALSE(Contains(fib, Utf16Le(u"Ελληνικά")));
}

TEST(OfficeFixturesCorpus, EncryptedPackagesAreCompoundFilesWithTheirEncryptionStreams) {
  if (!FixturesPresent()) GTEST_SKIP() << kMissing;
  for (const char* name :
       {"encrypted-default.docx", "encrypted-default.pptx", "encrypted-secret.docx"}) {
    SCOPED_TRACE(name);
    TFileStream file(kOffice / name);
    const TCDFContainer cdf(file);
    const auto names = StreamNames(cdf);
    EXPECT_NE(std::ranges::find(names, u"EncryptionInfo"), names.end())
        << "streams: " << Printable(names);
    EXPECT_NE(std::ranges::find(names, u"EncryptedPackage"), names.end())
        << "streams: " << Printable(names);

    // The standard scheme: EncryptionInfo version 3.2 with the CryptoAPI and AES flags.
    const auto info = cdf.StreamByName(u"EncryptionInfo");
    EXPECT_TRUE(StartsWith(info->Bytes(), {0x03, 0x00, 0x02, 0x00, 0x24, 0x00, 0x00, 0x00}));

    // The package: its plain size in 64 bits, then whole AES blocks holding that many bytes.
    const auto package = cdf.StreamByName(u"EncryptedPackage");
    const std::span<const uint8_t> data = package->Bytes();
    ASSERT_GT(data.size(), 8u);
    uint64_t plainSize = 0;
    for (int i = 7; i >= 0; --i) plainSize = (plainSize << 8) | data[static_cast<size_t>(i)];
    const uint64_t cipherSize = data.size() - 8;
    EXPECT_EQ(cipherSize % 16, 0u);
    EXPECT_GE(cipherSize, plainSize);
    EXPECT_LT(cipherSize - plainSize, 16u);
    // Nothing of the ZIP package shows through.
    EXPECT_FALSE(Contains(data, {'P', 'K', 0x03, 0x04}));
  }
}

}  // namespace office_fixtures_corpus
