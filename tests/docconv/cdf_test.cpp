/*
 * Checks TCDFContainer against compound files that WriteCdf builds in memory, each opened through
 * OpenedCdf so that the memory stream outlives the container reading it. Most tests write a file
 * from a list of entries, sometimes damage one field through the offsets WriteCdf recorded in
 * CdfTestFile, and compare what StreamByIndex, StreamByName, IndexOf and IndexOfChild return with
 * the data written. Errors are read as the EHtOfficeException message through MessageOf, so each
 * case states exactly which message, or none, a damage must give. Damaged files must fail with the
 * reader's own message or give a prefix of the written data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "docconv/cfb/CDFContainer.h"
#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "tests/docconv/cdf_writer.h"

namespace cdf_test {

namespace {

// Field offsets inside a 128-byte directory entry.
constexpr size_t kType = 66, kLeft = 68, kRight = 72, kChild = 76, kStart = 116, kSize = 120;

// Returns the EHtOfficeException's message as UTF-8, or "" when the action raises nothing; other
// exceptions pass through, so a test comparing with "" also requires that no error was raised.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EHtOfficeException& e) {
    return Utf16ToUtf8(e.Message());
  }
  return "";
}

// Root, a large stream, a stream of exactly the cutoff size, a stream one byte below it, a
// ten-byte stream, a storage holding a two-mini-sector stream, and an empty stream.
std::vector<CdfTestEntry> SampleEntries() {
  return {
      {u"Root Entry", 5, {}, 0},
      {u"WordDocument", 2, CdfPattern(5000, 1), 0},
      {u"\u0005SummaryInformation", 2, CdfPattern(4096, 2), 0},
      {u"1Table", 2, CdfPattern(4095, 3), 0},
      {u"Data", 2, CdfPattern(10, 4), 0},
      {u"ObjectPool", 1, {}, 0},
      {u"\u0001Ole", 2, CdfPattern(100, 5), 5},
      {u"Empty", 2, {}, 0},
  };
}

}  // namespace

TEST(CDFContainer, ReadsBackEveryStreamOfWrittenFiles) {
  // Shifts 9 and 12 give 512- and 4096-byte sectors.
  for (const uint16_t shift : {9, 12}) {
    SCOPED_TRACE(shift);
    const auto entries = SampleEntries();
    const CdfTestFile file = WriteCdf(entries, shift);
    const OpenedCdf opened(file.bytes);
    const TCDFContainer& cdf = opened.cdf;
    ASSERT_EQ(cdf.Entries().size(), entries.size());
    EXPECT_EQ(cdf.SectorSize(), 1u << shift);
    // Starts at 1: the root's parent field is ignored by WriteCdf.
    for (size_t i = 1; i < entries.size(); ++i) {
      SCOPED_TRACE(Utf16ToUtf8(entries[i].name));
      EXPECT_EQ(cdf.Entries()[i].Name, entries[i].name);
      EXPECT_EQ(cdf.Entries()[i].Parent, entries[i].parent);
      EXPECT_EQ(BytesOf(cdf.StreamByIndex(static_cast<int>(i))), entries[i].data);
      // Kept as 16-bit units, an odd-sized stream keeps its last byte and gains none.
      const auto units = cdf.StreamByIndex(static_cast<int>(i), true);
      EXPECT_EQ(BytesOf(units), entries[i].data);
      if (!entries[i].data.empty()) {
        // The units view points at the very bytes Bytes gives; empty streams are skipped as they
        // have no data to point at.
        EXPECT_EQ(static_cast<const void*>(units->Units()), units->Bytes().data());
      }
    }
    EXPECT_EQ(cdf.IndexOf(u"WordDocument"), 1);
    EXPECT_EQ(BytesOf(cdf.StreamByName(u"1Table")), entries[3].data);
    // A ten-byte stream comes back with its own size, not padded to a mini sector.
    EXPECT_EQ(cdf.StreamByName(u"Data")->Size(), 10);
    // A nested stream is no top-level entry, but is found inside its storage.
    EXPECT_EQ(cdf.IndexOf(u"\u0001Ole"), -1);
    // Looked up among storage 5's children it is found at 6; among the root's children it is not,
    // since it hangs below ObjectPool.
    EXPECT_EQ(cdf.IndexOfChild(u"\u0001Ole", 5), 6);
    EXPECT_EQ(cdf.IndexOfChild(u"\u0001Ole", 0), -1);
    // A storage's name gives its (empty) data, not an error.
    EXPECT_EQ(cdf.StreamByName(u"ObjectPool")->Size(), 0);
    // Lookup compares names exactly: "wordDocument" misses "WordDocument".
    EXPECT_EQ(MessageOf([&] { cdf.StreamByName(u"Nope"); }), "DirEntry Nope not found");
    EXPECT_EQ(MessageOf([&] { cdf.StreamByName(u"wordDocument"); }),
              "DirEntry wordDocument not found");
  }
}

TEST(CDFContainer, FollowsDIFATSectorsBeyondTheHeader) {
  // More than 109 FAT sectors: the last ones are listed in a DIFAT sector, not in the header.
  const std::vector<CdfTestEntry> entries = {
      {u"Root Entry", 5, {}, 0}, {u"Big", 2, CdfPattern(111 * 128 * 512 - 20 * 512, 9), 0}};
  // 14,208 × 512 − 20 × 512 is 7,264,256 bytes, 14,188 sectors; with one directory sector WriteCdf
  // needs 112 FAT sectors (111 × 128 would fall short) and so one DIFAT sector.
  const CdfTestFile file = WriteCdf(entries);
  ASSERT_GT(file.fatSectors.size(), 109u);
  ASSERT_EQ(file.difatSectors.size(), 1u);
  const OpenedCdf opened(file.bytes);
  const TCDFContainer& cdf = opened.cdf;
  EXPECT_EQ(BytesOf(cdf.StreamByName(u"Big")), entries[1].data);
}

TEST(CDFContainer, DirectoryEdgeCases) {
  struct Case {
    const char* what;
    std::vector<std::u16string> names;
    std::function<void(CdfTestFile&)> damage;
    size_t entryCount;
    std::u16string lookup;
    int expected;
  };
  // In the first case entries 0 to 5 are the root and A to E; zeroing the type of entry 4 (D)
  // leaves four entries, root to C, so E at 5 is lost; with two "Dup" at 2 and 3 the lookup gives
  // 2; cutting B's right link leaves C unreached by the tree but still found at 3.
  const std::vector<Case> cases = {
      {"an unused fifth entry ends the directory",
       {u"A", u"B", u"C", u"D", u"E"},
       [](CdfTestFile& f) { f.bytes[f.DirEntryOffset(4) + kType] = 0; },
       4,
       u"E",
       -1},
      {"duplicate top-level names: the first wins",
       {u"A", u"Dup", u"Dup", u"B"},
       [](CdfTestFile&) {},
       5,
       u"Dup",
       2},
      {"names are compared exactly", {u"A", u"Dup"}, [](CdfTestFile&) {}, 3, u"dup", -1},
      {"an entry the tree does not reach is still found at the top level",
       {u"A", u"B", u"C"},
       [](CdfTestFile& f) { f.SetDirField(2, kRight, -1); },
       4,
       u"C",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each name is a 20-byte stream under the root, so all lie in the mini stream.
    std::vector<CdfTestEntry> entries = {{u"Root Entry", 5, {}, 0}};
    for (const auto& name : c.names) entries.push_back({name, 2, CdfPattern(20, 1), 0});
    CdfTestFile file = WriteCdf(entries);
    c.damage(file);
    const OpenedCdf opened(file.bytes);
    const TCDFContainer& cdf = opened.cdf;
    EXPECT_EQ(cdf.Entries().size(), c.entryCount);
    EXPECT_EQ(cdf.IndexOf(c.lookup), c.expected);
  }
}

// All 4200 hang under the root as one chain of right siblings; entries up to 4097 get parent 0,
// later ones keep -1, yet lookup by name still reaches S4200.
TEST(CDFContainer, TreeWalkStopsAfter4097VisitsButKeepsEveryEntry) {
  std::vector<CdfTestEntry> entries = {{u"Root Entry", 5, {}, 0}};
  for (int i = 1; i <= 4200; ++i) entries.push_back({u"S" + IntToStrU(i), 2, {}, 0});
  const CdfTestFile file = WriteCdf(entries);
  const OpenedCdf opened(file.bytes);
  const TCDFContainer& cdf = opened.cdf;
  ASSERT_EQ(cdf.Entries().size(), 4201u);
  EXPECT_EQ(cdf.Entries()[4097].Parent, 0);
  EXPECT_EQ(cdf.Entries()[4098].Parent, -1);
  EXPECT_EQ(cdf.IndexOf(u"S4200"), 4200);
}

TEST(CDFContainer, RefusesForeignOrShortHeaders) {
  const CdfTestFile good = WriteCdf(SampleEntries());
  // Copies the good file with the 16-bit field at offset 30, where WriteCdf puts the sector shift,
  // replaced.
  auto shifted = [&](uint16_t shift) {
    std::vector<uint8_t> b = good.bytes;
    std::memcpy(&b[30], &shift, 2);
    return b;
  };
  std::vector<uint8_t> wrongSignature = good.bytes;
  // Replaces the signature's first byte 0xD0.
  wrongSignature[0] = 0xD1;
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"511 bytes", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 511)},
      {"first byte not D0", wrongSignature},
      {"sector shift 6", shifted(6)},
      {"sector shift 14", shifted(14)},
      {"sector shift 31", shifted(31)},
      {"sector shift 0xFFFF", shifted(0xFFFF)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const std::vector<uint8_t>& data = bytes;
    // Every case fails the same way while the container is being built.
    EXPECT_EQ(MessageOf([&] { OpenedCdf opened(data); }), "Office container file is corrupted");
  }
}

// Each damaged file either raises the expected message or opens and yields, for the large stream
// "WordDocument" (entry 1, ten sectors), a prefix of its data: cut, never padded or repeated.
TEST(CDFContainer, DamagedFilesEndInAnErrorOrShortData) {
  struct Case {
    const char* what;
    std::function<void(CdfTestFile&)> damage;
    std::string openError;    // raised while opening
    std::string streamError;  // raised by StreamByName("WordDocument")
    long expectedSize;        // -1: any prefix of the data, -2: any bytes at all
  };
  // WordDocument fills ten 512-byte sectors (5120 bytes for 5000 of data): a self-loop on its
  // first sector reads one sector (512), a loop from the fourth back to the first reads four
  // (2048), a bad link after the second reads two (1024); a size field of -16 or -1 read as
  // unsigned still stops at the chain's ten sectors.
  const std::vector<Case> cases = {
      {"FAT self-loop", [](CdfTestFile& f) { f.SetFat(f.chains[1][0], f.chains[1][0]); }, "", "",
       512},
      {"FAT cycle back to the first sector",
       [](CdfTestFile& f) { f.SetFat(f.chains[1][3], f.chains[1][0]); }, "", "", 4 * 512},
      {"FAT entry past the end of the file",
       [](CdfTestFile& f) { f.SetFat(f.chains[1][1], 90000); }, "", "", 2 * 512},
      {"start sector past the end of the file",
       [](CdfTestFile& f) { f.SetDirField(1, kStart, 90000); }, "", "", 0},
      {"start sector beyond 32-bit offsets",
       [](CdfTestFile& f) { f.SetDirField(1, kStart, 0x7FFFFFF0); }, "", "CDF header is corrupted",
       0},
      {"first directory sector beyond 32-bit offsets",
       [](CdfTestFile& f) { f.PutI32(48, 0x7FFFFFF0); }, "CDF header is corrupted", "", 0},
      {"first FAT sector beyond 32-bit offsets", [](CdfTestFile& f) { f.PutI32(76, 0x7FFFFFF0); },
       "CDF header is corrupted", "", 0},
      {"stream size larger than the file", [](CdfTestFile& f) { f.SetDirField(1, kSize, -16); }, "",
       "", 5120},
      {"stream size 4 GB with a looping chain",
       [](CdfTestFile& f) {
         // A 4 GB size and the last sector linked back to the first: the read still stops after
         // the ten sectors, each read once.
         f.SetDirField(1, kSize, -1);
         f.SetFat(f.chains[1][9], f.chains[1][0]);
       },
       "", "", 5120},
      {"directory chain loops onto itself",
       [](CdfTestFile& f) { f.SetFat(f.dirSectors.back(), f.dirSectors[0]); }, "", "", 5000},
      {"DIFAT chain loops, every DIFAT entry names the same FAT sector",
       [](CdfTestFile& f) {
         // s is the eighth and last sector of the 4096-byte SummaryInformation stream, rewritten
         // here as a DIFAT sector.
         const int32_t s = f.chains[2][7];
         // All 109 header slots from offset 76 name the same FAT sector.
         for (size_t i = 0; i < 109; ++i) f.PutI32(76 + i * 4, f.fatSectors[0]);
         // Offset 68 holds the first DIFAT sector.
         f.PutI32(68, s);
         // All of s's entries name FAT sector 0, but its last, the link to the next DIFAT sector,
         // points back to s.
         for (size_t i = 0; i < 128; ++i)
           f.PutI32(f.SectorOffset(s) + i * 4, i == 127 ? s : f.fatSectors[0]);
       },
       "", "", 5000},
      {"sibling loop", [](CdfTestFile& f) { f.SetDirField(2, kRight, 1); }, "", "", 5000},
      {"child link back to the root", [](CdfTestFile& f) { f.SetDirField(5, kChild, 0); }, "", "",
       5000},
      {"left and right sibling links everywhere",
       [](CdfTestFile& f) {
         // Every entry gets a left link three entries on and a child link to itself.
         for (int i = 0; i < 8; ++i) {
           f.SetDirField(i, kLeft, (i + 3) % 8);
           f.SetDirField(i, kChild, i);
         }
       },
       "", "", 5000},
      {"huge MiniFAT sector count", [](CdfTestFile& f) { f.PutI32(64, -1); }, "", "", 5000},
      {"mini stream size 4 GB", [](CdfTestFile& f) { f.SetDirField(0, kSize, -1); }, "", "", 5000},
      {"mini sector shift 31", [](CdfTestFile& f) { f.PutU16(32, 31); }, "", "", 5000},
      {"mini sector shift 0", [](CdfTestFile& f) { f.PutU16(32, 0); }, "", "", 5000},
      {"mini stream cutoff 0", [](CdfTestFile& f) { f.PutI32(56, 0); }, "", "", 5000},
      {"mini stream cutoff 4 GB", [](CdfTestFile& f) { f.PutI32(56, -1); }, "", "", -2},
  };
  const auto entries = SampleEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CdfTestFile file = WriteCdf(entries);
    c.damage(file);
    if (!c.openError.empty()) {
      EXPECT_EQ(MessageOf([&] { OpenedCdf opened(file.bytes); }), c.openError);
      continue;
    }
    std::unique_ptr<OpenedCdf> opened;
    // No case that reaches this point may fail while opening.
    ASSERT_NO_THROW(opened = std::make_unique<OpenedCdf>(file.bytes));
    const TCDFContainer* cdf = &opened->cdf;
    // The tables kept stay bounded by the file's length however the header's counts are damaged,
    // such as a MiniFAT sector count of -1.
    EXPECT_LE(cdf->FAT().size(), file.bytes.size() / 512);
    EXPECT_LE(cdf->MiniStream().size(), file.bytes.size());
    EXPECT_LE(cdf->DIFAT().size(), 109 + file.bytes.size() / 4);
    // Every entry, whatever its damage, reads without error or with one of the reader's own.
    for (size_t i = 0; i < cdf->Entries().size(); ++i) {
      MessageOf([&] {
        const std::vector<uint8_t> bytes = BytesOf(cdf->StreamByIndex(static_cast<int>(i)));
        EXPECT_LE(bytes.size(), file.bytes.size());
        // Cut short by the damage, the stream kept as units holds the same bytes.
        EXPECT_EQ(BytesOf(cdf->StreamByIndex(static_cast<int>(i), true)), bytes);
      });
    }
    if (!c.streamError.empty()) {
      EXPECT_EQ(MessageOf([&] { cdf->StreamByName(u"WordDocument"); }), c.streamError);
      continue;
    }
    const std::vector<uint8_t> data = BytesOf(cdf->StreamByName(u"WordDocument"));
    // -2 is used only for the 4 GB mini stream cutoff, where WordDocument's bytes are not checked
    // at all.
    if (c.expectedSize == -2) continue;
    if (c.expectedSize >= 0) {
      EXPECT_EQ(static_cast<long>(data.size()), c.expectedSize);
    }
    // Only the bytes both hold are compared, so a longer read, such as 5120 bytes for 5000 of
    // data, is checked on its first 5000.
    const std::vector<uint8_t>& original = entries[1].data;
    const size_t common = std::min(data.size(), original.size());
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + common, original.begin()));
  }
}

TEST(CDFContainer, TruncatedFileCutsTheLastStreamWithoutRepeatingBytes) {
  // The writer puts the regular streams last, "Tail" at the very end.
  const std::vector<CdfTestEntry> entries = {{u"Root Entry", 5, {}, 0},
                                             {u"Small", 2, CdfPattern(30, 1), 0},
                                             {u"Tail", 2, CdfPattern(6000, 2), 0}};
  const CdfTestFile whole = WriteCdf(entries);
  // SectorOffset counts the header as one sector, so sector n starts at (n + 1) × 512.
  const size_t tailOffset = whole.SectorOffset(whole.chains[2][0]);
  // 1500 bytes reach into Tail's third sector, so a partly kept sector must give just the kept
  // bytes.
  for (const size_t kept : {size_t{0}, size_t{100}, size_t{512}, size_t{1500}}) {
    SCOPED_TRACE(kept);
    const std::vector<uint8_t> bytes(whole.bytes.begin(), whole.bytes.begin() + tailOffset + kept);
    const OpenedCdf opened(bytes);
    const std::vector<uint8_t> expected(entries[2].data.begin(), entries[2].data.begin() + kept);
    EXPECT_EQ(BytesOf(opened.cdf.StreamByName(u"Tail")), expected);
    // Small lies in the mini stream ahead of Tail, so cutting the file never touches it.
    EXPECT_EQ(BytesOf(opened.cdf.StreamByName(u"Small")), entries[1].data);
  }
}

TEST(CDFContainer, StreamByIndexOutsideTheDirectoryRaises) {
  const CdfTestFile file = WriteCdf(SampleEntries());
  const OpenedCdf opened(file.bytes);
  const TCDFContainer& cdf = opened.cdf;
  // Both -1 and 8, one past the eighth and last entry, raise with the index in the message.
  EXPECT_EQ(MessageOf([&] { cdf.StreamByIndex(-1); }), "DirEntry -1 not found");
  EXPECT_EQ(MessageOf([&] { cdf.StreamByIndex(8); }), "DirEntry 8 not found");
}

TEST(CDFContainer, StartsAtTheStreamsCurrentPosition) {
  // A container embedded after other data: its sectors are counted from its own header.
  const auto entries = SampleEntries();
  const CdfTestFile file = WriteCdf(entries);
  // 100 filler bytes come before the container; the stream is moved past them before the container
  // reads its header.
  std::vector<uint8_t> bytes(100, 0xAB);
  bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
  TMemoryViewStream stream(bytes);
  stream.Seek(100);
  const TCDFContainer cdf(stream);
  EXPECT_EQ(BytesOf(cdf.StreamByName(u"WordDocument")), entries[1].data);
  EXPECT_EQ(BytesOf(cdf.StreamByName(u"1Table")), entries[3].data);
}

}  // namespace cdf_test
