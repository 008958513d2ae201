/*
 * Builds, in memory, the whole byte image of a compound file whose root holds the given streams.
 * CompoundFileBytes checks the names first. It then sizes each region (large-stream sectors, the
 * mini stream, its mini FAT and the directory) and lets FatAndDifatSectors settle how many FAT and
 * DIFAT sectors cover them all. In one pass it hands out sector numbers in layout order, fills the
 * mini FAT, and sorts the entries with NameBefore so Balance can hang them as a balanced tree
 * under the root. Last, it writes the header, DIFAT, FAT, mini FAT, directory and stream contents
 * into one zero-filled buffer.
 */
#include "workspace/workbook/CompoundFileWriter.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "docconv/cfb/CompoundFile.h"
#include "platform/Exceptions.h"

namespace {

using namespace cfb;

// What this writer chooses: version 3, 512-byte sectors, 64-byte mini sectors.
constexpr uint32_t kSectorSize = 512;
// The mini-sector size: a short stream takes whole 64-byte pieces of the mini stream.
constexpr uint32_t kMiniSectorSize = 64;
// A stream shorter than this many bytes goes into the mini stream; one of exactly 4096 bytes or
// more gets sectors of its own.
constexpr uint32_t kMiniStreamCutoff = 4096;
// 512 / 4 = 128 four-byte sector numbers fit in one sector of the FAT, mini FAT or DIFAT.
constexpr uint32_t kIdsPerSector = kSectorSize / 4;
// Sector numbers above this are markers, not sectors.
constexpr uint64_t kMaxSectors = 0xFFFFFFFA;

// Writes the low 16 bits little-endian; higher bits of `value` are dropped, and `at + 1` must lie
// inside `out`.
void Put16(std::string& out, size_t at, uint32_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Ceiling division: 100 bytes in 64-byte mini sectors take 2, 512 bytes in 512-byte sectors take
// 1, and 0 bytes take 0.
uint32_t SectorsFor(uint64_t bytes, uint32_t size) {
  return static_cast<uint32_t>((bytes + size - 1) / size);
}

// Entry names order by length first, then by their upper-case letters.
bool NameBefore(const UString& a, const UString& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII a-z are raised, so "abc" and "ABC" compare equal, and "Book" sorts before
    // "Workbook" because it is shorter.
    auto up = [](char16_t ch) { return ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch; };
    if (up(a[i]) != up(b[i])) return up(a[i]) < up(b[i]);
  }
  return false;
}

struct TEntry {
  const TCompoundStream* Stream = nullptr;  // null for the root
  uint32_t Left = kNoStream, Right = kNoStream, Child = kNoStream;
  uint32_t Start = kEndOfChain;
  uint64_t Size = 0;
};

// Makes entries [first, last) (sorted) a balanced tree; returns its top entry's number.
uint32_t Balance(std::vector<TEntry>& entries, const std::vector<uint32_t>& order, size_t first,
                 size_t last) {
  if (first >= last) return kNoStream;
  // The middle entry of the sorted range becomes the top, and each half becomes its subtree: for
  // five sorted entries, the third is the top, the first two its left side and the last two its
  // right.
  const size_t middle = first + (last - first) / 2;
  TEntry& top = entries[order[middle]];
  top.Left = Balance(entries, order, first, middle);
  top.Right = Balance(entries, order, middle + 1, last);
  return order[middle];
}

// Each stream's name is 1 to 31 characters long and no two streams share one.
void CheckStreamNames(const std::vector<TCompoundStream>& streams) {
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].Name.empty() || streams[i].Name.size() > 31)
      throw EHtOfficeException("A compound-file stream name must be 1 to 31 characters long");
    // Two names clash when neither sorts before the other, so names that differ only in ASCII case
    // are refused too. Every pair is compared, so the check grows with the square of the stream
    // count.
    for (size_t k = 0; k < i; ++k)
      if (!NameBefore(streams[i].Name, streams[k].Name) &&
          !NameBefore(streams[k].Name, streams[i].Name))
        throw EHtOfficeException("Two compound-file streams have the name \"" +
                                 Utf16ToUtf8(streams[i].Name) + "\"");
  }
}

// The FAT and DIFAT sectors a file of `dataSectors` other sectors needs: the FAT covers every
// sector, its own and the DIFAT's included.
std::pair<uint64_t, uint64_t> FatAndDifatSectors(uint64_t dataSectors) {
  uint64_t fatSectors = 0, difatSectors = 0;
  // The FAT must also number its own sectors and the DIFAT's, so adding them can raise the count
  // again; the loop repeats until nothing changes. For 10 data sectors: 1 FAT sector, 0 DIFAT, and
  // the second round confirms it.
  for (;;) {
    const uint64_t total = dataSectors + fatSectors + difatSectors;
    const uint64_t fat = (total + kIdsPerSector - 1) / kIdsPerSector;
    // The header holds the first kHeaderDifatEntries FAT sector numbers; each DIFAT sector holds
    // 127 more and spends its last slot on the link to the next.
    const uint64_t difat =
        fat > kHeaderDifatEntries
            ? (fat - kHeaderDifatEntries + kIdsPerSector - 2) / (kIdsPerSector - 1)
            : 0;
    if (fat == fatSectors && difat == difatSectors) return {fatSectors, difatSectors};
    fatSectors = fat;
    difatSectors = difat;
  }
}

}  // namespace

std::string CompoundFileBytes(const std::vector<TCompoundStream>& streams) {
  CheckStreamNames(streams);

  // Entry 0 is the root; stream i is entry i + 1.
  std::vector<TEntry> entries(streams.size() + 1);
  // miniBytes counts whole mini sectors, not stream bytes; bigSectors counts the sectors of the
  // streams at or above the cutoff.
  uint64_t miniBytes = 0, bigSectors = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    TEntry& entry = entries[i + 1];
    entry.Stream = &streams[i];
    entry.Size = streams[i].Bytes.size();
    // The directory stores a stream's size in 32 bits.
    if (entry.Size > 0xFFFFFFFFu) throw EHtOfficeException("A compound-file stream is too long");
    // A 100-byte stream adds 2 mini sectors, that is 128 bytes.
    if (entry.Size < kMiniStreamCutoff) miniBytes += SectorsFor(entry.Size, kMiniSectorSize) * 64;
    else bigSectors += SectorsFor(entry.Size, kSectorSize);
  }
  const uint32_t miniSectors = static_cast<uint32_t>(miniBytes / kMiniSectorSize);
  // The mini FAT holds one 4-byte number per mini sector, so up to 128 mini sectors fit in one of
  // its sectors.
  const uint32_t miniFatSectors = SectorsFor(uint64_t(miniSectors) * 4, kSectorSize);
  const uint32_t miniStreamSectors = SectorsFor(miniBytes, kSectorSize);
  const uint32_t dirSectors = SectorsFor(uint64_t(entries.size()) * kDirEntrySize, kSectorSize);
  const uint64_t dataSectors = bigSectors + miniStreamSectors + miniFatSectors + dirSectors;

  const auto [fatSectors, difatSectors] = FatAndDifatSectors(dataSectors);
  const uint64_t totalSectors = dataSectors + fatSectors + difatSectors;
  // Sector numbers from 0xFFFFFFFB upward are reserved as markers, so a file needing that many
  // sectors cannot be numbered.
  if (totalSectors > kMaxSectors) throw EHtOfficeException("The compound file is too large");

  // Layout: FAT, DIFAT, directory, mini FAT, mini stream, then the large streams.
  std::vector<uint32_t> fat(static_cast<size_t>(fatSectors * kIdsPerSector), kFreeSect);
  // The next free sector number. The FAT sectors are handed out first, so firstFat is always 0.
  uint32_t next = 0;
  // Gives `count` consecutive sectors, each linked to the next and the last ending the chain; a
  // count of 0 takes no sector and yields kEndOfChain.
  auto chain = [&](uint32_t count) {
    const uint32_t first = count ? next : kEndOfChain;
    for (uint32_t k = 0; k < count; ++k, ++next) fat[next] = k + 1 < count ? next + 1 : kEndOfChain;
    return first;
  };
  const uint32_t firstFat = next;
  for (uint64_t k = 0; k < fatSectors; ++k) fat[next++] = kFatSect;
  const uint32_t firstDifat = difatSectors ? next : kEndOfChain;
  for (uint64_t k = 0; k < difatSectors; ++k) fat[next++] = kDifSect;
  const uint32_t firstDir = chain(dirSectors);
  const uint32_t firstMiniFat = chain(miniFatSectors);
  // The root entry owns the mini stream: its start sector and its size, which is the mini stream's
  // length in whole mini sectors.
  entries[0].Start = chain(miniStreamSectors);
  entries[0].Size = miniBytes;
  std::vector<uint32_t> miniFat(static_cast<size_t>(miniFatSectors) * kIdsPerSector, kFreeSect);
  uint32_t nextMini = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    TEntry& entry = entries[i];
    // An empty stream owns no sector and no mini sector.
    if (entry.Size == 0) {
      entry.Start = kEndOfChain;
    } else if (entry.Size < kMiniStreamCutoff) {
      const uint32_t count = SectorsFor(entry.Size, kMiniSectorSize);
      entry.Start = nextMini;
      // Mini chains are numbered in mini sectors, so Start is an offset into the mini stream in
      // units of 64 bytes.
      for (uint32_t k = 0; k < count; ++k, ++nextMini)
        miniFat[nextMini] = k + 1 < count ? nextMini + 1 : kEndOfChain;
    } else {
      entry.Start = chain(SectorsFor(entry.Size, kSectorSize));
    }
  }

  std::vector<uint32_t> order;
  for (uint32_t i = 1; i < entries.size(); ++i) order.push_back(i);
  // The sort puts the streams in the order NameBefore keeps, which Balance relies on to build a
  // search tree.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return NameBefore(entries[a].Stream->Name, entries[b].Stream->Name);
  });
  entries[0].Child = Balance(entries, order, 0, order.size());

  // The header takes the first 512 bytes, so sector s begins at 512 * (s + 1); the zero fill
  // leaves every unwritten byte 0.
  std::string out(static_cast<size_t>(kSectorSize + totalSectors * kSectorSize), '\0');
  auto sectorAt = [](uint64_t sector) { return static_cast<size_t>(kSectorSize * (sector + 1)); };

  // Header.
  std::copy(std::begin(kSignature), std::end(kSignature), out.begin());
  Put16(out, kHeaderMinorVersion, 0x003E);
  Put16(out, kHeaderMajorVersion, 0x0003);
  Put16(out, kHeaderByteOrder, 0xFFFE);   // little-endian
  Put16(out, kHeaderSectorShift, 9);      // 512-byte sectors
  Put16(out, kHeaderMiniSectorShift, 6);  // 64-byte mini sectors
  Put32(out, kHeaderFatSectors, static_cast<uint32_t>(fatSectors));
  Put32(out, kHeaderFirstDirSector, firstDir);
  Put32(out, kHeaderMiniStreamCutoff, kMiniStreamCutoff);
  // With no mini FAT sectors, chain(0) returned kEndOfChain.
  Put32(out, kHeaderFirstMiniFatSector, miniFatSectors ? firstMiniFat : kEndOfChain);
  Put32(out, kHeaderMiniFatSectors, miniFatSectors);
  Put32(out, kHeaderFirstDifatSector, firstDifat);
  Put32(out, kHeaderDifatSectors, static_cast<uint32_t>(difatSectors));
  // The header's own DIFAT array lists the first FAT sectors in order and marks the unused slots
  // free.
  for (uint32_t k = 0; k < kHeaderDifatEntries; ++k)
    Put32(out, kHeaderDifat + 4 * k, k < fatSectors ? firstFat + k : kFreeSect);

  // DIFAT sectors: 127 FAT sector numbers each, then the next DIFAT sector.
  for (uint64_t d = 0; d < difatSectors; ++d) {
    const size_t at = sectorAt(firstDifat + d);
    for (uint32_t k = 0; k < kIdsPerSector - 1; ++k) {
      // Picks up after the header's entries: DIFAT sector 0, slot 0 names FAT sector
      // kHeaderDifatEntries.
      const uint64_t fatIndex = kHeaderDifatEntries + d * (kIdsPerSector - 1) + k;
      Put32(out, at + 4 * k,
            fatIndex < fatSectors ? firstFat + static_cast<uint32_t>(fatIndex) : kFreeSect);
    }
    // The last slot links to the following DIFAT sector, or ends the chain at the last one.
    Put32(out, at + 4 * (kIdsPerSector - 1),
          d + 1 < difatSectors ? firstDifat + static_cast<uint32_t>(d) + 1 : kEndOfChain);
  }
  for (size_t k = 0; k < fat.size(); ++k) Put32(out, sectorAt(firstFat) + 4 * k, fat[k]);
  for (size_t k = 0; k < miniFat.size(); ++k)
    Put32(out, sectorAt(firstMiniFat) + 4 * k, miniFat[k]);

  // Directory; unused entries name no siblings.
  const size_t dirAt = sectorAt(firstDir);
  // Every slot in the directory sectors starts with no siblings and no child, including the slots
  // past the last entry, which are otherwise left zero.
  for (size_t e = 0; e < size_t(dirSectors) * (kSectorSize / kDirEntrySize); ++e) {
    const size_t at = dirAt + e * kDirEntrySize;
    Put32(out, at + kEntryLeftSibling, kNoStream);
    Put32(out, at + kEntryRightSibling, kNoStream);
    Put32(out, at + kEntryChild, kNoStream);
    if (e >= entries.size()) continue;
    const TEntry& entry = entries[e];
    const UString name = entry.Stream ? entry.Stream->Name : UString(u"Root Entry");
    for (size_t k = 0; k < name.size(); ++k) Put16(out, at + kEntryName + 2 * k, name[k]);
    // The length is in bytes and counts the terminating zero: "Root Entry", 10 characters, gives
    // 22.
    Put16(out, at + kEntryNameLength, static_cast<uint32_t>(name.size() + 1) * 2);
    // Object type 2 marks a stream and 5 the root; every entry is coloured black.
    out[at + kEntryObjectType] = static_cast<char>(entry.Stream ? 2 : 5);  // stream or root
    out[at + kEntryColor] = 1;                                             // black
    Put32(out, at + kEntryLeftSibling, entry.Left);
    Put32(out, at + kEntryRightSibling, entry.Right);
    Put32(out, at + kEntryChild, entry.Child);
    Put32(out, at + kEntryStartSector, entry.Start);
    Put32(out, at + kEntryStreamSize, static_cast<uint32_t>(entry.Size));
  }

  // Stream contents.
  const size_t miniAt = miniStreamSectors ? sectorAt(entries[0].Start) : 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    const TEntry& entry = entries[i];
    if (entry.Size == 0) continue;
    const std::string& bytes = entry.Stream->Bytes;
    // A short stream goes to its mini offset within the mini stream; a large one starts at its
    // first sector. Both chains are contiguous, so one copy fills each.
    if (entry.Size < kMiniStreamCutoff)
      std::copy(bytes.begin(), bytes.end(), out.begin() + miniAt + entry.Start * kMiniSectorSize);
    else std::copy(bytes.begin(), bytes.end(), out.begin() + sectorAt(entry.Start));
  }
  return out;
}
