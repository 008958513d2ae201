// Helpers of the reader-base and package tests: a minimal compound-file writer (top-level streams
// only, all in regular sectors), file and byte utilities, and the package fixtures' folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "docconv/cfb/CDFContainer.h"
#include "platform/Stream.h"
#include "platform/UString.h"
#include "platform/ZipPackage.h"

namespace ooxmltest {

using Bytes = std::vector<uint8_t>;

// Fixtures live in an "ooxml" folder below the directory that QUORLIN_FIXTURES names at build
// time.
inline std::filesystem::path Fixture(const char* name) {
  return std::filesystem::path(QUORLIN_FIXTURES) / "ooxml" / name;
}

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes little-endian and does not grow `b`, so the caller must have sized it to hold bytes at
// and at + 1; PutU32 needs the same for four bytes.
inline void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void AppendU32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  PutU32(b, b.size() - 4, v);
}

// A version 3 compound file with 512-byte sectors whose streams all lie in regular sectors (the
// mini-stream cutoff is 0). Top-level streams are chained through their right siblings.
inline Bytes CompoundFile(const std::vector<std::pair<UString, Bytes>>& streams) {
  // Chain end, free sector and FAT-sector markers of the FAT. Entry 0 is the FAT's own sector, so
  // data sectors start at sector 1.
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;
  const size_t entries = streams.size() + 1;
  // Directory entries take 128 bytes, four to a sector: 5 streams give 6 entries, 768 bytes, 2
  // sectors.
  const size_t dirSectors = (entries * 128 + 511) / 512;
  std::vector<uint32_t> fat = {kFatSect};
  std::vector<Bytes> sectors;
  // Gives data consecutive sectors chained in order and returns the first one. A 1000-byte stream
  // placed at sector 2 gets fat[2] = 3 and fat[3] = end. Empty data takes no sector and starts at
  // the end marker.
  auto place = [&](const Bytes& data) -> uint32_t {
    const size_t count = (data.size() + 511) / 512;
    if (count == 0) return kEnd;
    const auto start = static_cast<uint32_t>(fat.size());
    for (size_t i = 0; i + 1 < count; ++i) fat.push_back(start + static_cast<uint32_t>(i) + 1);
    fat.push_back(kEnd);
    Bytes padded = data;
    padded.resize(count * 512);
    sectors.push_back(std::move(padded));
    return start;
  };
  Bytes directory(dirSectors * 512);
  // The directory is placed first, while still zeroed, so it starts at sector 1. It is filled only
  // once the streams' start sectors are known, and copied over its placeholder below.
  const uint32_t dirStart = place(directory);
  std::vector<uint32_t> starts;
  for (const auto& stream : streams) starts.push_back(place(stream.second));
  // One FAT sector maps 128 sectors, and the header names just one, so a larger file cannot be
  // described.
  if (fat.size() > 128) throw std::runtime_error("test compound file too large");
  fat.resize(128, kFree);

  auto entry = [&](size_t index, const UString& name, uint8_t type, uint32_t right, uint32_t child,
                   uint32_t start, uint32_t size) {
    const size_t at = index * 128;
    // At most 31 UTF-16 units are copied, leaving the 32nd slot zero as the terminator. The length
    // field counts that terminator in bytes.
    for (size_t i = 0; i < name.size() && i < 31; ++i) PutU16(directory, at + 2 * i, name[i]);
    PutU16(directory, at + 64, static_cast<uint16_t>((name.size() + 1) * 2));
    directory[at + 66] = type;
    directory[at + 67] = 1;
    PutU32(directory, at + 68, kFree);
    PutU32(directory, at + 72, right);
    PutU32(directory, at + 76, child);
    PutU32(directory, at + 116, start);
    PutU32(directory, at + 120, size);
  };
  // The root has no stream of its own, since the mini-stream is never used. Its child is entry 1,
  // and each stream links to the next through its right sibling.
  entry(0, u"Root Entry", 5, kFree, streams.empty() ? kFree : 1, kEnd, 0);
  for (size_t i = 0; i < streams.size(); ++i) {
    entry(i + 1, streams[i].first, 2, i + 1 < streams.size() ? static_cast<uint32_t>(i + 2) : kFree,
          kFree, starts[i], static_cast<uint32_t>(streams[i].second.size()));
  }
  sectors[0] = directory;

  Bytes file(512);
  const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(signature, signature + 8, file.begin());
  PutU16(file, 24, 0x3E);
  PutU16(file, 26, 3);
  PutU16(file, 28, 0xFFFE);
  // Sector shift 9 gives 512-byte sectors; mini sector shift 6 gives 64.
  PutU16(file, 30, 9);
  PutU16(file, 32, 6);
  PutU32(file, 44, 1);
  PutU32(file, 48, dirStart);
  // A mini-stream cutoff of 0 sends every stream, however small, to regular sectors.
  PutU32(file, 56, 0);
  PutU32(file, 60, kEnd);
  PutU32(file, 68, kEnd);
  // The header's DIFAT names sector 0 as the only FAT sector.
  PutU32(file, 76, 0);
  for (size_t i = 1; i < 109; ++i) PutU32(file, 76 + 4 * i, kFree);
  // The FAT follows the 512-byte header directly, which makes it sector 0.
  for (uint32_t v : fat) AppendU32(file, v);
  for (const Bytes& s : sectors) file.insert(file.end(), s.begin(), s.end());
  return file;
}

// Every top-level stream of a compound file, by name.
inline std::vector<std::pair<UString, Bytes>> TopLevelStreams(const Bytes& file) {
  TMemoryViewStream stream(file);
  TCDFContainer container(stream);
  std::vector<std::pair<UString, Bytes>> out;
  const auto& entries = container.Entries();
  // Entry 0 is the root. Only stream entries (type 2) whose parent is the root are returned.
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].Parent == 0 && entries[i].ObjectType == 2) {
      auto data = container.StreamByIndex(static_cast<int>(i));
      auto bytes = data->Bytes();
      out.emplace_back(entries[i].Name, Bytes(bytes.begin(), bytes.end()));
    }
  }
  return out;
}

inline Bytes ZipOf(const std::vector<std::pair<UString, std::string>>& parts) {
  auto writer = TZipWriter::ToMemory();
  for (const auto& [name, text] : parts)
    writer->Add(name, Bytes(text.begin(), text.end()), TZipCompression::Deflated);
  return writer->Close();
}

}  // namespace ooxmltest
