/*
 * Exercises the ZIP layer end to end. TZipWriter builds packages in memory or into a file, and
 * TZipFile opens them from bytes, a file or a stream and reads entries by index or by name,
 * optionally under a size cap. Helper structs read header offsets straight from the bytes, so
 * tests can damage or rewrite single fields and check which errors the reader raises. Each test
 * gets its own temporary folder, created in SetUp and removed in TearDown. Several tests compare
 * the direct reader with the TZipLibraryOnly path and require the same names, bytes and messages.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/BinaryReader.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "platform/ZipPackage.h"

namespace zip_test {

namespace fs = std::filesystem;

namespace {

// Turns a string into bytes, one per char.
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folders of parallel runs and of different tests
    // apart.
    dir_ = fs::temp_directory_path() /
           ("quorlin_zip_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Removes the folder and everything the test left in it.
  void TearDown() override { fs::remove_all(dir_); }

  // A package of one stored and two deflated entries, the second deflated one empty.
  static std::vector<uint8_t> SamplePackage() {
    auto writer = TZipWriter::ToMemory();
    writer->Add(u"[Content_Types].xml", Text("<Types/>"), TZipCompression::Deflated);
    writer->Add(u"word/media/image1.png", Text(std::string(5000, 'x')), TZipCompression::Stored);
    // An entry with no bytes must still be written, and must read back as empty.
    writer->Add(u"word/empty.xml", {}, TZipCompression::Deflated);
    return writer->Close();
  }

  fs::path dir_;
};

// Reads the uncompressed-size fields of the first local header and its central directory entry.
struct TSizeFields {
  // The uncompressed-size field lies 22 bytes into a local header, and the first local header
  // starts at offset 0.
  int64_t local = 22;
  int64_t central;
  explicit TSizeFields(const std::vector<uint8_t>& zip) {
    TBinaryReader r(zip.data(), zip.size());
    // This assumes no archive comment, so the end record is the last 22 bytes.
    int64_t eocd = static_cast<int64_t>(zip.size()) - 22;
    EXPECT_EQ(r.U32LE(eocd), 0x06054b50u);
    // The end record holds the central directory's offset at +16, and the size field lies 24 bytes
    // into the first central entry.
    central = r.U32LE(eocd + 16) + 24;
  }
};

// Writes v little-endian over four existing bytes, so at + 3 must lie inside the vector.
void PutU32LE(std::vector<uint8_t>& bytes, int64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is a peak in kibibytes, so it never falls back during the process.
  return usage.ru_maxrss;
}

}  // namespace

TEST_F(ZipTest, StoredAndDeflatedEntriesRoundTripInOrder) {
  std::vector<uint8_t> zip = SamplePackage();
  auto package = TZipFile::OpenBytes(zip);
  EXPECT_EQ(package->Names(), (std::vector<UString>{u"[Content_Types].xml",
                                                    u"word/media/image1.png", u"word/empty.xml"}));
  EXPECT_EQ(package->Bytes(0), Text("<Types/>"));
  EXPECT_EQ(package->Bytes(1), Text(std::string(5000, 'x')));
  EXPECT_TRUE(package->Bytes(2).empty());
  // The stored entry's 5,000 bytes stand in the package as they are; a deflated copy would not.
  const std::string stored(5000, 'x');
  EXPECT_NE(std::search(zip.begin(), zip.end(), stored.begin(), stored.end()), zip.end());
}

TEST_F(ZipTest, EntriesAreFoundWithoutRegardToAsciiCase) {
  auto writer = TZipWriter::ToMemory();
  writer->Add(u"ppt/Slides/Slide1.xml", Text("a"), TZipCompression::Deflated);
  writer->Add(u"\u00DCber/\u00DF.txt", Text("b"), TZipCompression::Deflated);
  auto package = TZipFile::OpenBytes(writer->Close());
  // Folding applies to every path segment, so Slides matches slides.
  EXPECT_EQ(package->IndexOf(u"PPT/slides/slide1.XML"), 0);
  EXPECT_EQ(package->IndexOf(u"\u00DCBER/\u00DF.TXT"), 1);
  EXPECT_EQ(package->IndexOf(u"\u00FCber/\u00DF.txt"), -1) << "only ASCII letters fold";
  // A folder prefix is not an entry.
  EXPECT_EQ(package->IndexOf(u"ppt/slides"), -1);
  EXPECT_EQ(package->Bytes(u"PPT/SLIDES/SLIDE1.XML"), Text("a"));
  try {
    package->Bytes(u"word/document.xml");
    FAIL();
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "File \"word/document.xml\" not found in the ZIP package");
  }
  // Index 2 is past the two entries, and -1 below is before the first.
  EXPECT_THROW(package->Bytes(2), EHtOfficeException);
  EXPECT_THROW(package->Bytes(-1), EHtOfficeException);
}

TEST_F(ZipTest, OpensFromFileAndStreamAlike) {
  fs::path path = dir_ / "a.docx";
  {
    auto writer = TZipWriter::ToFile(path);
    writer->Add(u"one.txt", Text("1"), TZipCompression::Stored);
    writer->Add(u"two.txt", Text("22"), TZipCompression::Deflated);
    // A writer to a file returns no bytes from Close.
    EXPECT_TRUE(writer->Close().empty());
  }
  auto fromFile = TZipFile::OpenFile(path);
  EXPECT_EQ(fromFile->Bytes(u"two.txt"), Text("22"));

  // A stream positioned after a prefix: the package is the rest of the stream.
  std::vector<uint8_t> prefixed = Text("prefix");
  std::vector<uint8_t> zip = ReadFile(path);
  prefixed.insert(prefixed.end(), zip.begin(), zip.end());
  TMemoryStream stream(prefixed);
  // Six is the length of "prefix", so the stream now stands at the package's first byte.
  stream.Seek(6);
  auto fromStream = TZipFile::OpenStream(stream);
  EXPECT_EQ(fromStream->Names(), fromFile->Names());
  EXPECT_EQ(fromStream->Bytes(0), Text("1"));

  EXPECT_THROW(TZipFile::OpenFile(dir_ / "missing.zip"), EHtOfficeException);
}

TEST_F(ZipTest, DamagedInputRaises) {
  const std::vector<uint8_t> zip = SamplePackage();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Each case lacks a whole end record; most lack the directory as well.
  std::vector<Case> cases = {
      {"empty", {}},
      {"text", Text("This is not a ZIP package, only words.")},
      {"first 30 bytes", {zip.begin(), zip.begin() + 30}},
      {"half", {zip.begin(), zip.begin() + static_cast<long>(zip.size() / 2)}},
      {"last byte cut", {zip.begin(), zip.end() - 1}},
      {"directory cut", {zip.begin(), zip.end() - 30}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(TZipFile::OpenBytes(c.bytes), EHtOfficeException) << c.what;
  }
  try {
    // This text is longer than a 22-byte end record yet holds none, and this case's message is
    // pinned exactly.
    TZipFile::OpenBytes(Text("plain text, long enough to hold a ZIP directory end record"));
    FAIL();
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "Not a ZIP package");
  }
}

TEST_F(ZipTest, DamagedEntryRaisesWhenRead) {
  auto writer = TZipWriter::ToMemory();
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  writer->Add(u"a.txt", Text(text), TZipCompression::Deflated);
  writer->Add(u"b.txt", Text(text), TZipCompression::Stored);
  std::vector<uint8_t> zip = writer->Close();
  // The local headers are 30 bytes plus the name; damage the data right after each of them.
  TBinaryReader r(zip.data(), zip.size());
  // A local header is 30 bytes plus the 5-byte name a.txt, with no extra field assumed, and the
  // compressed size at +18 gives where b.txt's header starts.
  int64_t second = 30 + 5 + r.U32LE(18);
  // One byte ten bytes into each entry's data is flipped with 0x55.
  for (int64_t at : {int64_t{30 + 5 + 10}, second + 30 + 5 + 10})
    zip[static_cast<size_t>(at)] ^= 0x55;
  auto package = TZipFile::OpenBytes(zip);
  EXPECT_THROW(package->Bytes(0), EHtOfficeException) << "deflated: bad data or CRC";
  // A stored entry has nothing to decompress, so only its CRC can catch the change.
  EXPECT_THROW(package->Bytes(1), EHtOfficeException) << "stored: CRC";
}

// 200 MB of zeros deflate to about 200 KB. Read with a 1 MB cap the entry must raise, whether
// its header tells the truth or claims ten bytes, and memory must not grow by the 200 MB.
TEST_F(ZipTest, DecompressionBombRaisesAndMemoryStaysBounded) {
  fs::path zeros = dir_ / "zeros";
  {
    std::ofstream(zeros, std::ios::binary).flush();
    // 200u << 20 is 209715200 bytes.
    fs::resize_file(zeros, 200u << 20);  // sparse: no disk blocks
  }
  auto writer = TZipWriter::ToMemory();
  writer->AddFile(u"word/document.xml", zeros, TZipCompression::Deflated);
  std::vector<uint8_t> honest = writer->Close();
  // The package itself stays under 2 MiB, so the cap must bound what the reader inflates, not what
  // it takes in.
  ASSERT_LT(honest.size(), 2u << 20);

  std::vector<uint8_t> lying = honest;
  TSizeFields fields(lying);
  // The lying copy claims ten bytes in both the local header and the directory, so the cap must
  // hold against the bytes actually inflated, not against the size the headers give.
  PutU32LE(lying, fields.local, 10);
  PutU32LE(lying, fields.central, 10);

  const long before = PeakRssKiB();
  for (const auto* bytes : {&honest, &lying}) {
    auto package = TZipFile::OpenBytes(*bytes);
    // 1 << 20 is the 1048576-byte cap named in the message below.
    EXPECT_THROW(package->Bytes(0, 1 << 20), EHtOfficeException);
  }
  // 64 * 1024 KiB is 64 MiB of peak growth, far below the 200 MB that inflating in full would
  // take.
  EXPECT_LT(PeakRssKiB() - before, 64 * 1024) << "KiB of peak memory added";

  auto package = TZipFile::OpenBytes(honest);
  try {
    package->Bytes(u"word/document.xml", 1 << 20);
    FAIL();
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "ZIP entry \"word/document.xml\" is larger than 1048576 bytes");
  }
}

TEST_F(ZipTest, CapEqualToTheSizeIsEnough) {
  auto writer = TZipWriter::ToMemory();
  writer->Add(u"a", Text("12345"), TZipCompression::Deflated);
  auto package = TZipFile::OpenBytes(writer->Close());
  // The cap is inclusive: five bytes read under a cap of 5, while a cap of 4 raises.
  EXPECT_EQ(package->Bytes(0, 5), Text("12345"));
  EXPECT_THROW(package->Bytes(0, 4), EHtOfficeException);
}

TEST_F(ZipTest, FailedOrAbandonedSaveLeavesTheOldFile) {
  fs::path target = dir_ / "corpus.zip";
  std::ofstream(target, std::ios::binary) << "old content";

  {  // abandoned: never closed
    auto writer = TZipWriter::ToFile(target);
    writer->Add(u"a.txt", Text("new"), TZipCompression::Deflated);
  }
  // Destroying a writer without Close leaves the target as it was.
  EXPECT_EQ(ReadFile(target), Text("old content"));

  {  // failed: a source file vanishes before the package is written
    fs::path source = dir_ / "text.txt";
    std::ofstream(source) << "text";
    auto writer = TZipWriter::ToFile(target);
    writer->Add(u"a.txt", Text("new"), TZipCompression::Deflated);
    writer->AddFile(u"text.txt", source, TZipCompression::Deflated);
    // The source is only read at Close, so removing it after AddFile makes Close fail.
    fs::remove(source);
    EXPECT_THROW(writer->Close(), EHtOfficeException);
  }
  EXPECT_EQ(ReadFile(target), Text("old content"));
  // Only corpus.zip is left: text.txt was removed, and the failed save left no file of its own.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "no temporary file is left behind";

  {  // the old content is not read as a package: it is replaced
    auto writer = TZipWriter::ToFile(target);
    writer->Add(u"a.txt", Text("new"), TZipCompression::Deflated);
    writer->Close();
  }
  // The target held text, not a ZIP, and was replaced rather than read.
  EXPECT_EQ(TZipFile::OpenFile(target)->Bytes(u"a.txt"), Text("new"));

  auto nowhere = TZipWriter::ToFile(dir_ / "no such folder" / "x.zip");
  nowhere->Add(u"a.txt", Text("new"), TZipCompression::Stored);
  // A missing folder is only reported at Close; ToFile and Add succeed.
  EXPECT_THROW(nowhere->Close(), EHtOfficeException);
}

TEST_F(ZipTest, WriterRefusesDuplicatesAndWritesEmptyPackages) {
  auto writer = TZipWriter::ToMemory();
  writer->Add(u"a.txt", Text("1"), TZipCompression::Stored);
  // Names are checked at Add, and a repeated one raises.
  EXPECT_THROW(writer->Add(u"a.txt", Text("2"), TZipCompression::Stored), EHtOfficeException);

  std::vector<uint8_t> empty = TZipWriter::ToMemory()->Close();
  EXPECT_EQ(TZipFile::OpenBytes(empty)->Count(), 0);

  fs::path target = dir_ / "empty.zip";
  std::ofstream(target) << "old";
  TZipWriter::ToFile(target)->Close();
  // Closing a file writer with no entries writes the same bytes as an empty package in memory,
  // replacing the old text.
  EXPECT_EQ(ReadFile(target), empty);
  // The replaced file must carry the same others-read bit as the fixture folder, which was created
  // with default permissions.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::others_read,
            fs::status(dir_).permissions() & fs::perms::others_read);
}

TEST_F(ZipTest, FolderIsPackedWithRelativeNames) {
  fs::create_directories(dir_ / "corpus" / "fiction" / "empty");
  fs::create_directories(dir_ / "corpus" / "news");
  std::ofstream(dir_ / "corpus" / "fiction" / "text_001.txt") << "one";
  std::ofstream(dir_ / "corpus" / "news" / "text_002.txt") << "two";
  std::ofstream(dir_ / "corpus" / "QuorlinLog.xlsx") << "log";
  // A package saved inside the folder it packs is replaced, not packed into itself.
  std::ofstream(dir_ / "corpus" / "corpus.zip") << "old";
  fs::path zip = dir_ / "corpus" / "corpus.zip";

  // The zip path comes first and the folder second, and here the package lands inside the folder
  // it packs.
  TZipFile::ZipDirectoryContents(zip, dir_ / "corpus");
  auto package = TZipFile::OpenFile(zip);
  // The empty folder gives no entry and the package itself is left out. Names are relative to
  // corpus, use forward slashes and come in the order shown.
  EXPECT_EQ(package->Names(), (std::vector<UString>{u"QuorlinLog.xlsx", u"fiction/text_001.txt",
                                                    u"news/text_002.txt"}));
  EXPECT_EQ(package->Bytes(u"news/text_002.txt"), Text("two"));
  // A folder that does not exist raises.
  EXPECT_THROW(TZipFile::ZipDirectoryContents(dir_ / "x.zip", dir_ / "missing"),
               EHtOfficeException);
}

// A corpus package holds what lies inside the folder: links, to files or folders, inside it or
// outside, are left out.
TEST_F(ZipTest, FolderPackingLeavesLinksOut) {
  fs::create_directories(dir_ / "corpus" / "news");
  fs::create_directories(dir_ / "outside");
  std::ofstream(dir_ / "corpus" / "news" / "a.txt") << "a";
  std::ofstream(dir_ / "outside" / "secret.txt") << "secret";
  struct Link {
    const char* Name;
    fs::path Target;
  };
  // The links point to a file outside, a file inside, a relative target, a folder outside and
  // nothing at all; none may appear in the package.
  const Link links[] = {
      {"secret.txt", dir_ / "outside" / "secret.txt"},
      {"copy.txt", dir_ / "corpus" / "news" / "a.txt"},
      {"relative.txt", "news/a.txt"},
      {"outside", dir_ / "outside"},
      {"dangling.txt", dir_ / "nothing"},
  };
  for (const Link& link : links) {
    std::error_code error;
    fs::create_symlink(link.Target, dir_ / "corpus" / link.Name, error);
    // The test stops here rather than pass without the links it means to test.
    ASSERT_FALSE(error) << link.Name << ": " << error.message();
  }
  fs::path zip = dir_ / "corpus" / "corpus.zip";
  TZipFile::ZipDirectoryContents(zip, dir_ / "corpus");
  // Only the regular file, reached through the real news folder, is packed.
  EXPECT_EQ(TZipFile::OpenFile(zip)->Names(), (std::vector<UString>{u"news/a.txt"}));
}

// Where an entry's fields lie: its local header, its data and its central directory entry.
struct TEntryFields {
  int64_t local, data, central;
  TEntryFields(const std::vector<uint8_t>& zip, int index) {
    TBinaryReader r(zip.data(), zip.size());
    // The end record is taken to be the last 22 bytes, and its +16 field holds the offset of the
    // first central entry.
    central = r.U32LE(static_cast<int64_t>(zip.size()) - 22 + 16);
    for (int i = 0; i < index; ++i)
      central += 46 + r.U16LE(central + 28) + r.U16LE(central + 30) + r.U16LE(central + 32);
    // A central entry's +42 field holds the offset of its local header.
    local = r.U32LE(central + 42);
    // The data follows the 30-byte local header, its name (length at +26) and its extra field
    // (length at +28).
    data = local + 30 + r.U16LE(local + 26) + r.U16LE(local + 28);
  }
};

// Bytes that deflate to about as many: more than one read of a stream's chunk.
std::vector<uint8_t> Scrambled(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 12345;
  for (uint8_t& b : bytes) {
    // A linear congruential step from a fixed seed gives the same bytes on every run, and each
    // byte is taken from bits 16 to 23 of the state.
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

// Each package read from memory, from a file, from a stream after a prefix and through libzip
// alone gives the same names and bytes, however its directory is read.
TEST_F(ZipTest, PackagesReadAlikeFromEverySource) {
  struct Case {
    const char* what;
    std::vector<std::pair<UString, std::vector<uint8_t>>> entries;
    std::vector<uint8_t> comment;
    TZipCompression compression = TZipCompression::Deflated;
  };
  const std::vector<Case> cases = {
      {"plain", {{u"a.xml", Text("<a/>")}, {u"b/c.xml", Text(std::string(3000, 'c'))}}, {}},
      {"archive comment", {{u"a.xml", Text("<a/>")}}, Text("a comment")},
      {"end record signature in an entry",
       {{u"a.bin", Text("data PK\x05\x06 data")}},
       {},
       TZipCompression::Stored},
      {"name outside ASCII", {{u"\u00E9t\u00E9.xml", Text("<e/>")}}, {}},
      {"entry of many chunks", {{u"big.bin", Scrambled(300000)}, {u"z.xml", Text("z")}}, {}},
  };
  for (const Case& c : cases) {
    auto writer = TZipWriter::ToMemory();
    // All entries of a case share one compression method.
    for (const auto& [name, bytes] : c.entries) writer->Add(name, bytes, c.compression);
    std::vector<uint8_t> zip = writer->Close();
    if (!c.comment.empty()) {
      // With no comment, the last two bytes are the end record's comment length. Only the low byte
      // is set, which is enough because each comment here is shorter than 256 bytes.
      zip[zip.size() - 2] = static_cast<uint8_t>(c.comment.size());
      zip.insert(zip.end(), c.comment.begin(), c.comment.end());
    }
    const fs::path path = dir_ / "package.zip";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
    std::vector<uint8_t> prefixed = Text("prefix");
    prefixed.insert(prefixed.end(), zip.begin(), zip.end());
    TMemoryStream stream(prefixed);
    // OpenStream reads from the current position, so the stream starts past the 6-byte prefix.
    stream.Seek(6);
    std::unique_ptr<TZipFile> library;
    {
      // The package opened while this object lives is the library-only one; those opened after the
      // block read the direct way.
      TZipLibraryOnly only;
      library = TZipFile::OpenBytes(zip);
    }
    // Each case gets four packages: from memory, from a file, from a stream after a prefix, and
    // the library-only one.
    std::unique_ptr<TZipFile> packages[] = {TZipFile::OpenBytes(zip), TZipFile::OpenFile(path),
                                            TZipFile::OpenStream(stream), std::move(library)};
    for (const auto& package : packages) {
      ASSERT_EQ(package->Count(), static_cast<int>(c.entries.size())) << c.what;
      for (int i = 0; i < package->Count(); ++i) {
        EXPECT_EQ(package->Name(i), c.entries[static_cast<size_t>(i)].first) << c.what;
        EXPECT_EQ(package->Bytes(i), c.entries[static_cast<size_t>(i)].second) << c.what;
      }
    }
  }
}

// A damaged entry raises the same message, or reads the same bytes, from memory and from a
// file, and the entries beside it still read.
TEST_F(ZipTest, DamagedEntriesReadOrRaiseAlike) {
  auto writer = TZipWriter::ToMemory();
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  writer->Add(u"a.txt", Text(text), TZipCompression::Deflated);
  writer->Add(u"b.txt", Text(text), TZipCompression::Stored);
  writer->Add(u"c.txt", Text("c"), TZipCompression::Deflated);
  const std::vector<uint8_t> zip = writer->Close();
  // These are the field offsets of a.txt and b.txt in the undamaged package.
  const TEntryFields a(zip, 0), b(zip, 1);
  struct Case {
    const char* what;
    int64_t at;
    uint8_t mask;
    int entry;
    const char* message;  // null: the entry reads whole
  };
  // A flipped bit in the directory CRC is reported as a CRC error on read. A changed local
  // signature, or a changed byte of the directory size, still reads the whole text.
  const Case cases[] = {
      {"deflated data", a.data + 10, 0x55, 0,
       "ZIP entry \"a.txt\" cannot be read: Zlib error: data error"},
      {"deflated block header", a.data, 0xFF, 0,
       "ZIP entry \"a.txt\" cannot be read: Zlib error: data error"},
      {"stored data", b.data + 10, 0x55, 1, "ZIP entry \"b.txt\" cannot be read: CRC error"},
      {"CRC in the directory", a.central + 16, 0x01, 0,
       "ZIP entry \"a.txt\" cannot be read: CRC error"},
      {"local header signature", a.local, 0x01, 0, nullptr},
      {"size in the directory", a.central + 24 + 1, 0x01, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = zip;
    // Each case damages a fresh copy, so the damage never adds up across cases.
    damaged[static_cast<size_t>(c.at)] ^= c.mask;
    const fs::path path = dir_ / "damaged.zip";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
    std::unique_ptr<TZipFile> packages[] = {TZipFile::OpenBytes(damaged), TZipFile::OpenFile(path)};
    for (const auto& package : packages) {
      if (c.message == nullptr) {
        EXPECT_EQ(package->Bytes(c.entry), Text(text)) << c.what;
      } else {
        try {
          package->Bytes(c.entry);
          ADD_FAILURE() << c.what << ": read";
        } catch (const EHtOfficeException& e) {
          EXPECT_STREQ(e.what(), c.message) << c.what;
        }
      }
      // In every case, c.txt beside the damaged entry still reads.
      EXPECT_EQ(package->Bytes(2), Text("c")) << c.what;
    }
  }
}

// A package libzip does not open (an entry of a method it cannot read, named in the directory)
// is not opened by the direct reading either: both fail with libzip's message.
TEST_F(ZipTest, APackageLibzipRefusesIsRefusedAlike) {
  auto writer = TZipWriter::ToMemory();
  writer->Add(u"a.txt", Text("a"), TZipCompression::Deflated);
  writer->Add(u"b.txt", Text("b"), TZipCompression::Deflated);
  std::vector<uint8_t> zip = writer->Close();
  // Only the low byte of the 16-bit method field at central +10 is set.
  zip[static_cast<size_t>(TEntryFields(zip, 1).central + 10)] = 99;  // method 99 for b.txt
  // The lambda turns the outcome into one string: the first entry's text when opening and reading
  // succeed, the message otherwise.
  const auto opening = [&zip] {
    try {
      auto package = TZipFile::OpenBytes(zip);
      return std::string("opened: ") +
             std::string(package->Bytes(0).begin(), package->Bytes(0).end());
    } catch (const EHtOfficeException& e) {
      return std::string(e.what());
    }
  };
  // The package is opened once the direct way, then again while libraryOnly lives.
  const std::string direct = opening();
  TZipLibraryOnly libraryOnly;
  EXPECT_EQ(direct, opening());
  // Neither way may open the package.
  EXPECT_EQ(direct.rfind("opened", 0), std::string::npos) << direct;
}

}  // namespace zip_test
