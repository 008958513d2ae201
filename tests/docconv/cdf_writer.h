// A small compound-file writer for tests: lays out the header, FAT (and DIFAT sectors when more
// than 109 FAT sectors are needed), directory, MiniFAT, mini stream and regular streams, and
// records where each piece went so that a test can damage exactly one field afterwards.
//
// Layout, in sector order: FAT sectors, DIFAT sectors, directory, MiniFAT, mini stream, then the
// regular streams in entry order, so that cutting the file short cuts the last stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "docconv/cfb/CDFContainer.h"
#include "platform/Stream.h"

struct CdfTestEntry {
  std::u16string name;
  uint8_t type = 2;  // 1 storage, 2 stream, 5 root
  std::vector<uint8_t> data;
  int parent = 0;  // index of the storage holding it; ignored for the root (entry 0)
};

struct CdfTestFile {
  std::vector<uint8_t> bytes;
  uint32_t sectorSize = 512;
  std::vector<int32_t> fatSectors, difatSectors, dirSectors;
  std::vector<int32_t> start;                // starting (mini) sector of each entry, -2 when empty
  std::vector<std::vector<int32_t>> chains;  // regular sectors of each entry's stream

  size_t SectorOffset(int32_t n) const { return (static_cast<size_t>(n) + 1) * sectorSize; }
  void PutI32(size_t offset, int32_t value) { std::memcpy(&bytes[offset], &value, 4); }
  void PutU16(size_t offset, uint16_t value) { std::memcpy(&bytes[offset], &value, 2); }
  size_t FatEntryOffset(int32_t n) const {
    const uint32_t per = sectorSize / 4;
    return SectorOffset(fatSectors[n / per]) + (n % per) * 4;
  }
  void SetFat(int32_t n, int32_t next) { PutI32(FatEntryOffset(n), next); }
  size_t DirEntryOffset(int index) const {
    const uint32_t per = sectorSize / 128;
    return SectorOffset(dirSectors[index / per]) + (index % per) * 128;
  }
  void SetDirField(int index, size_t field, int32_t value) {
    PutI32(DirEntryOffset(index) + field, value);
  }
};

inline std::vector<uint8_t> CdfPattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return data;
}

// Entry 0 must be the root. Streams below the cutoff (4,096 bytes) go to the mini stream.
inline CdfTestFile WriteCdf(const std::vector<CdfTestEntry>& entries, uint16_t sectorShift = 9) {
  constexpr uint32_t kMini = 64, kCutoff = 4096;
  constexpr int32_t kEnd = -2, kFree = -1, kFatSect = -3, kDifSect = -4;
  CdfTestFile f;
  f.sectorSize = 1u << sectorShift;
  const uint32_t ss = f.sectorSize;
  auto sectorsFor = [&](size_t bytes) { return static_cast<int32_t>((bytes + ss - 1) / ss); };

  // The mini stream and its table.
  std::vector<uint8_t> miniStream;
  std::vector<int32_t> miniFat;
  f.start.assign(entries.size(), kEnd);
  for (size_t i = 1; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.type != 2 || e.data.empty() || e.data.size() >= kCutoff) continue;
    const auto first = static_cast<int32_t>(miniFat.size());
    const auto count = static_cast<int32_t>((e.data.size() + kMini - 1) / kMini);
    for (int32_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? first + k + 1 : kEnd);
    f.start[i] = first;
    miniStream.insert(miniStream.end(), e.data.begin(), e.data.end());
    miniStream.resize(miniFat.size() * kMini);
  }
  std::vector<uint8_t> miniFatBytes(miniFat.size() * 4);
  if (!miniFat.empty()) std::memcpy(miniFatBytes.data(), miniFat.data(), miniFatBytes.size());

  // Sector counts first, so that the FAT can sit at the front.
  const int32_t dirCount = sectorsFor(entries.size() * 128);
  const int32_t miniFatCount = sectorsFor(miniFatBytes.size());
  const int32_t miniStreamCount = sectorsFor(miniStream.size());
  int32_t streamCount = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].type == 2 && entries[i].data.size() >= kCutoff)
      streamCount += sectorsFor(entries[i].data.size());
  }
  const int32_t dataCount = dirCount + miniFatCount + miniStreamCount + streamCount;
  const int32_t perFat = static_cast<int32_t>(ss / 4), perDifat = perFat - 1;
  int32_t fatCount = 1, difatCount = 0;
  for (;;) {
    difatCount = fatCount > 109 ? (fatCount - 109 + perDifat - 1) / perDifat : 0;
    if (static_cast<int64_t>(fatCount) * perFat >= dataCount + fatCount + difatCount) break;
    ++fatCount;
  }
  const int32_t total = fatCount + difatCount + dataCount;
  std::vector<int32_t> fat(static_cast<size_t>(fatCount) * perFat, kFree);
  std::vector<uint8_t> body(static_cast<size_t>(total) * ss);
  int32_t next = 0;
  for (int32_t k = 0; k < fatCount; ++k) f.fatSectors.push_back(next), fat[next++] = kFatSect;
  for (int32_t k = 0; k < difatCount; ++k) f.difatSectors.push_back(next), fat[next++] = kDifSect;
  auto place = [&](const uint8_t* data, size_t size, std::vector<int32_t>* chain) {
    const int32_t first = next, count = sectorsFor(size);
    for (int32_t k = 0; k < count; ++k) {
      fat[next] = k + 1 < count ? next + 1 : kEnd;
      if (chain) chain->push_back(next);
      ++next;
    }
    if (size) std::memcpy(&body[static_cast<size_t>(first) * ss], data, size);
    return count ? first : kEnd;
  };

  // Directory links: each storage's children hang off its child link as a chain of right
  // siblings; the colour and balance of a real red-black tree do not matter to a reader.
  std::vector<uint8_t> dir(static_cast<size_t>(dirCount) * ss);
  std::vector<int32_t> child(entries.size(), -1), right(entries.size(), -1),
      lastChild(entries.size(), -1);
  for (size_t i = 1; i < entries.size(); ++i) {
    const int p = entries[i].parent;
    if (lastChild[p] < 0) child[p] = static_cast<int32_t>(i);
    else right[lastChild[p]] = static_cast<int32_t>(i);
    lastChild[p] = static_cast<int32_t>(i);
  }
  const int32_t dirStart = next;
  next += dirCount;
  const int32_t miniFatStart = place(miniFatBytes.data(), miniFatBytes.size(), nullptr);
  const int32_t miniStreamStart = place(miniStream.data(), miniStream.size(), nullptr);
  f.chains.resize(entries.size());
  for (size_t i = 1; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.type == 2 && e.data.size() >= kCutoff)
      f.start[i] = place(e.data.data(), e.data.size(), &f.chains[i]);
  }
  f.start[0] = miniStreamStart;
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* p = &dir[i * 128];
    const auto& e = entries[i];
    for (size_t c = 0; c < e.name.size() && c < 31; ++c) std::memcpy(p + c * 2, &e.name[c], 2);
    const uint16_t nameBytes = static_cast<uint16_t>((e.name.size() + 1) * 2);
    std::memcpy(p + 64, &nameBytes, 2);
    p[66] = e.type;
    p[67] = 1;
    const int32_t links[3] = {-1, right[i], child[i]};
    std::memcpy(p + 68, links, 12);
    std::memcpy(p + 116, &f.start[i], 4);
    const uint32_t size =
        i == 0 ? static_cast<uint32_t>(miniStream.size()) : static_cast<uint32_t>(e.data.size());
    std::memcpy(p + 120, &size, 4);
  }
  for (size_t i = entries.size(); i < static_cast<size_t>(dirCount) * ss / 128; ++i) {
    const int32_t none[3] = {-1, -1, -1};
    std::memcpy(&dir[i * 128 + 68], none, 12);
  }
  for (int32_t k = 0; k < dirCount; ++k) {
    f.dirSectors.push_back(dirStart + k);
    fat[dirStart + k] = k + 1 < dirCount ? dirStart + k + 1 : kEnd;
  }
  std::memcpy(&body[static_cast<size_t>(dirStart) * ss], dir.data(), dir.size());
  for (int32_t k = 0; k < fatCount; ++k) {
    std::memcpy(&body[static_cast<size_t>(f.fatSectors[k]) * ss],
                &fat[static_cast<size_t>(k) * perFat], ss);
  }

  // The DIFAT: 109 entries in the header, the rest in DIFAT sectors linked by their last entry.
  std::vector<int32_t> difat(109, kFree);
  for (int32_t k = 0; k < fatCount && k < 109; ++k) difat[k] = f.fatSectors[k];
  for (int32_t d = 0; d < difatCount; ++d) {
    std::vector<int32_t> sector(perFat, kFree);
    for (int32_t k = 0; k < perDifat; ++k) {
      const int32_t index = 109 + d * perDifat + k;
      if (index < fatCount) sector[k] = f.fatSectors[index];
    }
    sector[perDifat] = d + 1 < difatCount ? f.difatSectors[d + 1] : kEnd;
    std::memcpy(&body[static_cast<size_t>(f.difatSectors[d]) * ss], sector.data(), ss);
  }

  std::vector<uint8_t> header(ss);
  const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header.data(), signature, 8);
  auto u16 = [&](size_t o, uint16_t v) { std::memcpy(&header[o], &v, 2); };
  auto i32 = [&](size_t o, int32_t v) { std::memcpy(&header[o], &v, 4); };
  u16(24, 0x3E);
  u16(26, sectorShift == 12 ? 4 : 3);
  u16(28, 0xFFFE);
  u16(30, sectorShift);
  u16(32, 6);
  i32(40, sectorShift == 12 ? dirCount : 0);
  i32(44, fatCount);
  i32(48, dirStart);
  i32(56, kCutoff);
  i32(60, miniFatCount ? miniFatStart : kEnd);
  i32(64, miniFatCount);
  i32(68, difatCount ? f.difatSectors[0] : kEnd);
  i32(72, difatCount);
  std::memcpy(&header[76], difat.data(), 109 * 4);

  f.bytes = std::move(header);
  f.bytes.insert(f.bytes.end(), body.begin(), body.end());
  return f;
}

// A container over bytes in memory, with the stream it reads from kept beside it.
struct OpenedCdf {
  explicit OpenedCdf(const std::vector<uint8_t>& bytes) : stream(bytes), cdf(stream) {}
  TMemoryViewStream stream;
  TCDFContainer cdf;
};

inline std::vector<uint8_t> BytesOf(const std::unique_ptr<TMemoryStream>& stream) {
  const std::span<const uint8_t> bytes = stream->Bytes();
  return {bytes.begin(), bytes.end()};
}
