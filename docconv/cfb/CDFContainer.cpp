#include "docconv/cfb/CDFContainer.h"

#include <algorithm>

#include "docconv/cfb/CompoundFile.h"
#include "platform/BinaryReader.h"
#include "platform/Exceptions.h"
#include "platform/LargeBuffers.h"
#include "platform/Numbers.h"
#include "platform/WorkMeter.h"

namespace {

// A chain longer than this is taken as damaged, whatever the file size.
constexpr size_t kMaxChainLength = 1000001;
// The directory walk refuses further visits after this many; the entries of a larger container
// are still listed, only their parents stay unknown.
constexpr int kMaxTreeVisits = 4097;

[[noreturn]] void RaiseCorrupted() {
  throw EHtOfficeException("Office container file is corrupted");
}

// Appends the 32-bit entries of one table sector; entries missing from a truncated sector read as
// free (-1), so that the following sectors keep their place in the table.
void AppendEntries(std::span<const uint8_t> sector, size_t entries, std::vector<int32_t>& table) {
  const TBinaryReader reader(sector);
  for (size_t i = 0; i < entries; ++i) {
    const auto offset = static_cast<int64_t>(i * 4);
    table.push_back(reader.InRange(offset, 4) ? reader.I32LE(offset) : -1);
  }
}

}  // namespace

TCDFContainer::TCDFContainer(TReadStream& stream) try
    : stream_(&stream), start_(stream.Position()) {
  size_t got = 0;
  while (got < cfb::kHeaderSize) {
    const size_t n = stream_->Read(header_.data() + got, cfb::kHeaderSize - got);
    if (n == 0) break;
    got += n;
  }
  if (got < cfb::kHeaderSize || header_[0] != cfb::kSignature[0]) RaiseCorrupted();
  const TBinaryReader header(header_.data(), header_.size());
  const uint64_t sectorSize = uint64_t{1} << (header.U16LE(cfb::kHeaderSectorShift) % 32);
  if (sectorSize < 128 || sectorSize > 8192) RaiseCorrupted();
  sectorSize_ = static_cast<uint32_t>(sectorSize);
  miniSectorSize_ = uint32_t{1} << (header.U16LE(cfb::kHeaderMiniSectorShift) % 32);
  miniStreamCutoff_ = header.U32LE(cfb::kHeaderMiniStreamCutoff);
  // The header takes the place of sector -1; a truncated last sector still counts. Sectors past
  // the 32-bit offset range are refused when read, so they need no place in the tables.
  const auto available = static_cast<uint64_t>(std::max<int64_t>(0, stream_->Size() - start_));
  const uint64_t sectors = (available + sectorSize_ - 1) / sectorSize_;
  sectorCount_ = static_cast<size_t>(
      std::min<uint64_t>(sectors > 0 ? sectors - 1 : 0, 0x7FFFFFFFu / sectorSize_));

  LoadFAT();
  LoadMiniFAT();
  LoadDirectory();
  LoadMiniStream();
} catch (...) {
  RethrowAsOwnException();
}

size_t TCDFContainer::ReadSector(int32_t n, uint8_t* buffer, size_t count) const {
  return ReadSectors(n, buffer, std::min<size_t>(count, sectorSize_));
}

size_t TCDFContainer::ReadSectors(int32_t n, uint8_t* buffer, size_t count) const {
  if (n < 0) return 0;
  // Sectors are placed by 32-bit offsets; a number beyond them is no damaged chain but a broken
  // header or table.
  if (static_cast<uint32_t>(n) >= 0x7FFFFFFFu / sectorSize_) {
    throw EHtOfficeException("CDF header is corrupted");
  }
  if (static_cast<size_t>(n) >= sectorCount_) return 0;
  // Not past the sectors the input holds (the last one may be cut short).
  count = std::min<size_t>(count, (sectorCount_ - static_cast<size_t>(n)) * sectorSize_);
  stream_->Seek(start_ + (static_cast<int64_t>(n) + 1) * sectorSize_);
  size_t got = 0;
  while (got < count) {
    const size_t read = stream_->Read(buffer + got, count - got);
    if (read == 0) break;
    got += read;
  }
  return got;
}

std::vector<int32_t> TCDFContainer::Chain(int32_t start, const std::vector<int32_t>& table,
                                          size_t maxLength) const {
  std::vector<int32_t> chain;
  std::vector<bool> visited(table.size());
  maxLength = std::min(maxLength, kMaxChainLength);
  for (int32_t n = start; n >= 0 && chain.size() < maxLength;) {
    CheckWork();
    const auto index = static_cast<size_t>(n);
    if (index < table.size()) {
      if (visited[index]) break;  // a revisited sector is not read twice
      visited[index] = true;
    }
    chain.push_back(n);
    if (index >= table.size()) break;
    n = table[index];
  }
  return chain;
}

void TCDFContainer::AppendTableSector(int32_t n, std::vector<int32_t>& table) const {
  std::vector<uint8_t> sector(sectorSize_);
  sector.resize(ReadSector(n, sector.data(), sector.size()));
  AppendEntries(sector, sectorSize_ / 4, table);
}

void TCDFContainer::LoadFAT() {
  const TBinaryReader header(header_.data(), header_.size());
  difat_.reserve(cfb::kHeaderDifatEntries);
  for (size_t i = 0; i < cfb::kHeaderDifatEntries; ++i)
    difat_.push_back(header.I32LE(static_cast<int64_t>(cfb::kHeaderDifat + i * 4)));

  // The DIFAT sectors link to each other through their last entry, not through the FAT.
  std::vector<bool> visited(sectorCount_);
  std::vector<uint8_t> sector(sectorSize_);
  for (int32_t n = header.I32LE(cfb::kHeaderFirstDifatSector); n >= 0;) {
    const size_t got = ReadSector(n, sector.data(), sector.size());
    if (static_cast<size_t>(n) >= sectorCount_ || visited[n]) break;
    visited[n] = true;
    AppendEntries(std::span<const uint8_t>(sector.data(), got), (sectorSize_ - 4) / 4, difat_);
    if (got < sectorSize_) break;
    n = TBinaryReader(sector).I32LE(sectorSize_ - 4);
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
  const TBinaryReader header(header_.data(), header_.size());
  const uint32_t count = header.U32LE(cfb::kHeaderMiniFatSectors);
  if (count == 0) return;
  for (const int32_t n : Chain(header.I32LE(cfb::kHeaderFirstMiniFatSector), fat_, count))
    AppendTableSector(n, miniFat_);
}

void TCDFContainer::LoadDirectory() {
  const TBinaryReader header(header_.data(), header_.size());
  std::vector<uint8_t> sector(sectorSize_);
  bool ended = false;
  for (const int32_t n : Chain(header.I32LE(cfb::kHeaderFirstDirSector), fat_, kMaxChainLength)) {
    const size_t got = ReadSector(n, sector.data(), sector.size());
    for (size_t offset = 0; offset + cfb::kDirEntrySize <= got && !ended;
         offset += cfb::kDirEntrySize) {
      const TBinaryReader p(&sector[offset], cfb::kDirEntrySize);
      if (p.U8(cfb::kEntryObjectType) == 0) {
        ended = true;
        break;
      }
      TCDFDirEntry entry;
      for (int i = 0; i < 32; ++i) {
        const auto c = static_cast<char16_t>(p.U16LE(cfb::kEntryName + i * 2));
        if (c == 0) break;
        entry.Name.push_back(c);
      }
      entry.ObjectType = p.U8(cfb::kEntryObjectType);
      entry.LeftSibling = p.I32LE(cfb::kEntryLeftSibling);
      entry.RightSibling = p.I32LE(cfb::kEntryRightSibling);
      entry.Child = p.I32LE(cfb::kEntryChild);
      entry.StartSector = p.I32LE(cfb::kEntryStartSector);
      entry.Size = p.U32LE(cfb::kEntryStreamSize);
      entries_.push_back(std::move(entry));
    }
    if (ended || got < sectorSize_) break;
  }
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
    CheckWork();
    const Visit v = pending.back();
    pending.pop_back();
    if (v.entry < 0 || static_cast<size_t>(v.entry) >= entries_.size() || visited[v.entry])
      continue;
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
  size_t got = 0;
  miniStream_ = ReadChain<TByteBuffer>(entries_[0].StartSector, entries_[0].Size, false, got);
}

std::vector<int32_t> TCDFContainer::ChainOf(int32_t start, uint32_t size, bool mini,
                                            size_t& bound) const {
  const uint32_t unit = mini ? miniSectorSize_ : sectorSize_;
  std::vector<int32_t> chain = Chain(start, mini ? miniFat_ : fat_, size / unit + 1);
  // No more than the chain the file holds, so a size field claiming 4 GB costs no more than that
  // chain; nor more than the bytes that hold the chain: the mini stream, or the sectors of the
  // input (a header may claim mini sectors of up to 2 GB).
  const uint64_t held = mini ? miniStream_.size() : uint64_t{sectorCount_} * unit;
  bound = static_cast<size_t>(std::min<uint64_t>({size, uint64_t{chain.size()} * unit, held}));
  return chain;
}

size_t TCDFContainer::ReadChainInto(const std::vector<int32_t>& chain, size_t size, bool mini,
                                    uint8_t* out) const {
  const uint32_t unit = mini ? miniSectorSize_ : sectorSize_;
  size_t written = 0;
  if (mini) {
    for (const int32_t n : chain) {
      const size_t want = std::min<size_t>(unit, size - written);
      const uint64_t offset = static_cast<uint64_t>(n) * unit;
      const size_t got =
          offset < miniStream_.size()
              ? static_cast<size_t>(std::min<uint64_t>(want, miniStream_.size() - offset))
              : 0;
      if (got > 0)
        std::copy_n(miniStream_.begin() + static_cast<std::ptrdiff_t>(offset), got, out + written);
      written += got;
      if (got < want || written >= size) break;
    }
    return written;
  }
  // Sectors that follow each other in the file are read together: a stream written in one piece
  // costs one read, not one per sector.
  for (size_t i = 0; i < chain.size() && written < size;) {
    CheckWork();
    size_t run = 1;
    while (i + run < chain.size() &&
           int64_t{chain[i + run]} == int64_t{chain[i]} + static_cast<int64_t>(run) &&
           static_cast<size_t>(chain[i + run]) < sectorCount_)
      ++run;
    const size_t want = std::min<size_t>(run * unit, size - written);
    const size_t got = ReadSectors(chain[i], out + written, want);
    written += got;
    if (got < want) break;
    i += run;
  }
  return written;
}

template <typename Buffer>
Buffer TCDFContainer::ReadChain(int32_t start, uint32_t size, bool mini, size_t& got) const {
  constexpr size_t kElement = sizeof(typename Buffer::value_type);
  // The bytes are read over, never cleared first.
  size_t bound = 0;
  const std::vector<int32_t> chain = ChainOf(start, size, mini, bound);
  Buffer result;
  ReserveLarge(result, (bound + kElement - 1) / kElement);
  result.resize((bound + kElement - 1) / kElement);
  got = ReadChainInto(chain, bound, mini, reinterpret_cast<uint8_t*>(result.data()));
  result.resize((got + kElement - 1) / kElement);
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

int TCDFContainer::IndexOfStreamAnywhere(UStringView name) const {
  const UString lower = AsciiLowerCase(name);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].ObjectType == 2 && AsciiLowerCase(entries_[i].Name) == lower)
      return static_cast<int>(i);
  }
  return -1;
}

std::unique_ptr<TMemoryStream> TCDFContainer::StreamByIndex(int index, bool asUnits) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
    throw EHtOfficeException(u"DirEntry " + IntToStrU(index) + u" not found");
  }
  const TCDFDirEntry& entry = entries_[index];
  if (entry.Size == 0) return std::make_unique<TMemoryStream>();
  const bool mini = entry.Size < miniStreamCutoff_;
  size_t got = 0;
  if (asUnits) {
    TUnitBuffer units = ReadChain<TUnitBuffer>(entry.StartSector, entry.Size, mini, got);
    return std::make_unique<TMemoryStream>(std::move(units), got);
  }
  return std::make_unique<TMemoryStream>(
      ReadChain<TByteBuffer>(entry.StartSector, entry.Size, mini, got));
}

std::unique_ptr<TMemoryStream> TCDFContainer::StreamByName(UStringView name) const {
  const int index = IndexOf(name);
  if (index < 0) throw EHtOfficeException(u"DirEntry " + UString(name) + u" not found");
  return StreamByIndex(index);
}
