// Real compound files written by spreadsheet programs, as Debian ships them with the Perl
// spreadsheet readers (package libspreadsheet-parseexcel-perl, which brings
// libole-storage-lite-perl). The expected sizes and checksums were taken with an independent
// reader (python3-olefile).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "docconv/cfb/CDFContainer.h"
#include "platform/Stream.h"

namespace cdf_corpus {

namespace {

// Every file in this directory is opened by the first test, whatever its name.
const std::filesystem::path kExcelSamples =
    "/usr/share/doc/libspreadsheet-parseexcel-perl/examples/sample/Excel";
const std::filesystem::path kStorageSample =
    "/usr/share/doc/libole-storage-lite-perl/examples/test.xls";

// Folds each byte into h by xor and then multiply, wrapping modulo 2^32; empty data returns the
// starting value, and the cases' checksums are compared with this result.
uint32_t Fnv1a(std::span<const uint8_t> data) {
  uint32_t h = 0x811C9DC5u;
  for (const uint8_t b : data) h = (h ^ b) * 0x01000193u;
  return h;
}

// The entry reached by following `path` from the top level through nested storages.
int Find(const TCDFContainer& cdf, const std::vector<std::u16string>& path) {
  // path[0] is read without a check, so `path` must hold at least one name; each later name is
  // looked up among the children of the entry found before it, and a negative index stops the loop
  // and is returned as is.
  int index = cdf.IndexOf(path[0]);
  for (size_t i = 1; i < path.size() && index >= 0; ++i) index = cdf.IndexOfChild(path[i], index);
  return index;
}

// Both tests skip unless the sample directory and the single storage sample exist.
bool SamplesInstalled() {
  return std::filesystem::is_directory(kExcelSamples) && std::filesystem::exists(kStorageSample);
}

}  // namespace

TEST(CDFContainerCorpus, EveryWorkbookOpensAndStartsWithItsBeginRecord) {
  if (!SamplesInstalled())
    GTEST_SKIP() << "libspreadsheet-parseexcel-perl is not installed (scripts/setup installs it)";
  // The storage sample comes first, then every directory entry unfiltered; at least twelve files
  // are required so that a partial install fails instead of passing on few files.
  std::vector<std::filesystem::path> files{kStorageSample};
  for (const auto& e : std::filesystem::directory_iterator(kExcelSamples))
    files.push_back(e.path());
  ASSERT_GE(files.size(), 12u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    TFileStream file(path);
    const TCDFContainer cdf(file);
    // Excel 97 and later name the stream "Workbook", Excel 95 "Book".
    int index = cdf.IndexOf(u"Workbook");
    // "Book" is looked up only when "Workbook" is missing.
    if (index < 0) index = cdf.IndexOf(u"Book");
    ASSERT_GE(index, 0);
    const auto stream = cdf.StreamByIndex(index);
    const std::span<const uint8_t> book = stream->Bytes();
    // The bytes read must match the size the directory records for that entry.
    EXPECT_EQ(book.size(), cdf.Entries()[index].Size);
    ASSERT_GE(book.size(), 2u);
    EXPECT_EQ(book[0], 0x09);
    EXPECT_EQ(book[1], 0x08);
    // Every entry below the root is reached by the tree walk and reads whole.
    for (size_t i = 1; i < cdf.Entries().size(); ++i) {
      const TCDFDirEntry& entry = cdf.Entries()[i];
      EXPECT_GE(entry.Parent, 0) << Utf16ToUtf8(entry.Name);
      // Type 2 is a stream in the numbering the test writer also uses (1 storage, 2 stream, 5
      // root); storages are not read here.
      if (entry.ObjectType == 2) {
        EXPECT_EQ(cdf.StreamByIndex(static_cast<int>(i))->Size(), entry.Size);
      }
    }
  }
}

TEST(CDFContainerCorpus, StreamsEqualWhatAnIndependentReaderReads) {
  if (!SamplesInstalled())
    GTEST_SKIP() << "libspreadsheet-parseexcel-perl is not installed (scripts/setup installs it)";
  struct Case {
    std::filesystem::path file;
    std::vector<std::u16string> path;
    size_t size;
    uint32_t checksum;
  };
  const Case cases[] = {
      {kStorageSample, {u"Workbook"}, 4096, 0x747BDCFB},
      {kExcelSamples / "AuthorK.xls", {u"Workbook"}, 4151, 0x596124B2},
      {kExcelSamples / "FmtTest.xls", {u"Workbook"}, 15161, 0xE9D49FAF},
      {kExcelSamples / "Test95.xls", {u"Book"}, 4158, 0xDF527E75},
      {kExcelSamples / "Test95.xls", {u"\u0005DocumentSummaryInformation"}, 4096, 0x72E43172},
      {kExcelSamples / "Test97.xls", {u"\u0005SummaryInformation"}, 208, 0xD0A74898},
      {kExcelSamples / "Test97.xls", {u"Workbook"}, 5460, 0xE46367F6},
      {kExcelSamples / "Test97.xls", {u"_VBA_PROJECT_CUR", u"VBA", u"dir"}, 668, 0xDF8AE916},
      {kExcelSamples / "Test97J.xls", {u"_VBA_PROJECT_CUR", u"VBA", u"dir"}, 661, 0x399D7B53},
  };
  for (const auto& c : cases) {
    // The trace names the file and the last name of the path, so a failure points at one stream.
    SCOPED_TRACE(c.file.filename().string() + " " + Utf16ToUtf8(c.path.back()));
    TFileStream file(c.file);
    const TCDFContainer cdf(file);
    const int index = Find(cdf, c.path);
    ASSERT_GE(index, 0);
    const auto data = cdf.StreamByIndex(index);
    // Sizes are compared as int64_t, the type Size returns here.
    EXPECT_EQ(data->Size(), static_cast<int64_t>(c.size));
    EXPECT_EQ(Fnv1a(data->Bytes()), c.checksum);
  }
}

}  // namespace cdf_corpus
