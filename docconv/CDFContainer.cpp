#include "docconv/CDFContainer.h"

#include <algorithm>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/Numbers.h"

namespace {

constexpr size_t kHeaderSize = 512;
constexpr size_t kDirEntrySize = 128;
constexpr size_t kHeaderDIFATEntries = 109;
// A chain longer than this is taken as damaged, whatever the file size.
constexpr size_t kMaxChainLength = 1000001;
// The directory walk refuses further visits after this many; a sound tree of a larger container
// still lists its entries, only their parents stay unknown.
constexpr int kMaxTreeVisits = 4097;

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }

[[noreturn]] void RaiseCorrupted() { throw EHtOfficeException("Office container file is corrupted"); }

}  // namespace

TCDFContainer::TCDFContainer(std::span<const uint8_t> data) : data_(data) {
  if (data_.size() < kHeaderSize || data_[0] != 0xD0) RaiseCorrupted();
  std::memcpy(header_.data(), data_.data(), kHeaderSize);
  const uint64_t sectorSize = uint64_t{1} << (ReadU16(&header_[30]) % 32);
  if (sectorSize < 128 || sectorSize > 8192) RaiseCorrupted();
  sectorSize_ = static_cast<uint32_t>(sectorSize);
  miniSectorSize_ = uint32_t{1} << (ReadU16(&header_[32]) % 32);
  miniStreamCutoff_ = ReadU32(&header_[56]);
  // The header takes the place of sector -1; a truncated last sector still counts.
  sectorCount_ = static_cast<size_t>((data_.size() + sectorSize_ - 1) / sectorSize_ - 1);

  LoadFAT();
  LoadMiniFAT();
  LoadDirectory();
  LoadMiniStream();
}

std::span<const uint8_t> TCDFContainer::Sector(int32_t n) const {
  if (n < 0) return {};
  // Sectors are placed by 32-bit offsets; a number beyond them is no damaged chain but a broken
  // header or table.
  if (static_cast<uint32_t>(n) >= 0x7FFFFFFFu / sectorSize_) {
    throw EHtOfficeException("CDF header is corrupted");
  }
  const uint64_t offset = (static_cast<uint64_t>(n) + 1) * sectorSize_;
  if (offset >= data_.size()) return {};
  return data_.subspan(offset, std::min<uint64_t>(sectorSize_, data_.size() - offset));
}

std::span<const uint8_t> TCDFContainer::MiniSector(int32_t n) const {
  if (n < 0) return {};
  const uint64_t offset = static_cast<uint64_t>(n) * miniSectorSize_;
  if (offset >= miniStream_.size()) return {};
  return std::span<const uint8_t>(miniStream_)
      .subspan(offset, std::min<uint64_t>(miniSectorSize_, miniStream_.size() - offset));
}

std::vector<int32_t> TCDFContainer::Chain(int32_t start, const std::vector<int32_t>& table,
                                          size_t maxLength) const {
  std::vector<int32_t> chain;
  std::vector<bool> visited(table.size());
  maxLength = std::min(maxLength, kMaxChainLength);
  for (int32_t n = start; n >= 0 && chain.size() < maxLength;) {
    chain.push_back(n);
    const auto index = static_cast<size_t>(n);
    if (index >= table.size() || visited[index]) {
      if (index < table.size()) chain.pop_back();  // a revisited sector is not read twice
      break;
    }
    visited[index] = true;
    n = table[index];
  }
  return chain;
}

void TCDFContainer::AppendTableSector(int32_t n, std::vector<int32_t>& table) const {
  const std::span<const uint8_t> sector = Sector(n);
  const size_t entries = sectorSize_ / 4;
  for (size_t i = 0; i < entries; ++i) {
    table.push_back(i * 4 + 4 <= sector.size() ? ReadI32(&sector[i * 4]) : -1);
  }
}

void TCDFContainer::LoadFAT() {
  difat_.reserve(kHeaderDIFATEntries);
  for (size_t i = 0; i < kHeaderDIFATEntries; ++i) difat_.push_back(ReadI32(&header_[76 + i * 4]));

  // The DIFAT sectors link to each other through their last entry, not through the FAT.
  std::vector<bool> visited(sectorCount_);
  const size_t perSector = (sectorSize_ - 4) / 4;
  for (int32_t n = ReadI32(&header_[68]); n >= 0;) {
    const std::span<const uint8_t> sector = Sector(n);
    if (static_cast<size_t>(n) >= sectorCount_ || visited[n]) break;
    visited[n] = true;
    for (size_t i = 0; i < perSector; ++i) {
      difat_.push_back(i * 4 + 4 <= sector.size() ? ReadI32(&sector[i * 4]) : -1);
    }
    if (sector.size() < sectorSize_) break;
    n = ReadI32(&sector[sectorSize_ - 4]);
  }

  // The FAT needs no entry for a sector the file does not hold, which caps it at the file size
  // whatever the DIFAT claims.
  for (const int32_t n : difat_) {
    if (n < 0 || fat_.size() >= sectorCount_) break;
    AppendTableSector(n, fat_);
  }
  if (fat_.size() > sectorCount_) fat_.resize(sectorCount_);
}

void TCDFContainer::LoadMiniFAT() {
  const uint32_t count = ReadU32(&header_[64]);
  if (count == 0) return;
  for (const int32_t n : Chain(ReadI32(&header_[60]), fat_, count)) AppendTableSector(n, miniFat_);
}

void TCDFContainer::LoadDirectory() {
  std::vector<TCDFDirEntry> entries;
  bool ended = false;
  for (const int32_t n : Chain(ReadI32(&header_[48]), fat_, kMaxChainLength)) {
    const std::span<const uint8_t> sector = Sector(n);
    for (size_t offset = 0; offset + kDirEntrySize <= sector.size(); offset += kDirEntrySize) {
      const uint8_t* p = &sector[offset];
      if (p[66] == 0) {
        ended = true;
        break;
      }
      TCDFDirEntry entry;
      for (size_t i = 0; i < 32; ++i) {
        const auto c = static_cast<char16_t>(ReadU16(p + i * 2));
        if (c == 0) break;
        entry.Name.push_back(c);
      }
      entry.ObjectType = p[66];
      entry.LeftSibling = ReadI32(p + 68);
      entry.RightSibling = ReadI32(p + 72);
      entry.Child = ReadI32(p + 76);
      entry.StartSector = ReadI32(p + 116);
      entry.Size = ReadU32(p + 120);
      entries.push_back(std::move(entry));
    }
    if (ended || sector.size() < sectorSize_) break;
  }
  entries_ = std::move(entries);
  if (entries_.empty()) return;

  // Each entry is visited at most once: a link back into the tree (a cycle) is ignored, so the
  // first parent found stays and the walk needs no more steps than there are entries. The walk
  // keeps its own stack, so a deep crafted tree cannot exhaust the call stack.
  struct Visit {
    int32_t entry, parent;
  };
  std::vector<Visit> pending{{entries_[0].Child, 0}};
  std::vector<bool> visited(entries_.size());
  visited[0] = true;  // the root is nobody's child
  int visits = 0;
  while (!pending.empty()) {
    const Visit v = pending.back();
    pending.pop_back();
    if (v.entry < 0 || static_cast<size_t>(v.entry) >= entries_.size() || visited[v.entry]) continue;
    if (visits >= kMaxTreeVisits) break;
    ++visits;
    visited[v.entry] = true;
    TCDFDirEntry& e = entries_[v.entry];
    e.Parent = v.parent;
    // Pushed in reverse so that the left sibling's subtree is walked first.
    pending.push_back({e.Child, v.entry});
    pending.push_back({e.RightSibling, v.parent});
    pending.push_back({e.LeftSibling, v.parent});
  }
}

void TCDFContainer::LoadMiniStream() {
  if (entries_.empty() || entries_[0].Size == 0) return;
  miniStream_ = ReadChain(entries_[0].StartSector, entries_[0].Size, false);
}

std::vector<uint8_t> TCDFContainer::ReadChain(int32_t start, uint32_t size, bool mini) const {
  std::vector<uint8_t> result;
  const std::vector<int32_t>& table = mini ? miniFat_ : fat_;
  const uint32_t unit = mini ? miniSectorSize_ : sectorSize_;
  for (const int32_t n : Chain(start, table, size / unit + 1)) {
    const std::span<const uint8_t> sector = mini ? MiniSector(n) : Sector(n);
    const size_t take = std::min<size_t>(sector.size(), size - result.size());
    result.insert(result.end(), sector.begin(), sector.begin() + take);
    if (result.size() >= size || sector.size() < unit) break;
  }
  return result;
}

int TCDFContainer::IndexOf(UStringView name) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Parent < 1 && entries_[i].Name == name) return static_cast<int>(i);
  }
  return -1;
}

int TCDFContainer::IndexOfChild(UStringView name, int parent) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Parent == parent && entries_[i].Name == name) return static_cast<int>(i);
  }
  return -1;
}

std::vector<uint8_t> TCDFContainer::StreamByIndex(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
    throw EHtOfficeException(u"DirEntry " + IntToStrU(index) + u" not found");
  }
  const TCDFDirEntry& entry = entries_[index];
  if (entry.Size == 0) return {};
  return ReadChain(entry.StartSector, entry.Size, entry.Size < miniStreamCutoff_);
}

std::vector<uint8_t> TCDFContainer::StreamByName(UStringView name) const {
  const int index = IndexOf(name);
  if (index < 0) throw EHtOfficeException(u"DirEntry " + UString(name) + u" not found");
  return StreamByIndex(index);
}
