// Reader of compound files: the structured-storage format of binary Office documents, a small file
// system of storages and streams inside one file. The Word and PowerPoint binary readers, embedded
// OLE objects and encrypted OOXML packages open their streams through it.
//
// The container reads the allocation tables and the directory once, when it is built, and hands
// out whole streams afterwards. Every chain (DIFAT, FAT, MiniFAT, directory, stream) is bounded by
// the sectors the input holds and ends at a revisited sector, so a damaged or crafted file yields
// short data or an EHtOfficeException, never a hang or an allocation out of proportion to the
// input. One container serves one thread: reading a stream moves the caller's input stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "docconv/cfb/CompoundFile.h"
#include "platform/Stream.h"
#include "platform/UString.h"

// One directory entry in file order. `Parent` is the index of the storage holding the entry (0 for
// the root's children) or -1 when the walk of the directory tree did not reach it.
struct TCDFDirEntry {
  UString Name;
  uint8_t ObjectType = 0;  // 1 storage, 2 stream, 5 root
  int32_t LeftSibling = -1;
  int32_t RightSibling = -1;
  int32_t Child = -1;
  int32_t StartSector = -1;
  uint32_t Size = 0;  // the low 32 bits of the stream size
  int32_t Parent = -1;
};

class TCDFContainer {
 public:
  // Reads the header at the stream's current position, which is where the container starts, and
  // loads the tables and the directory. The stream stays the caller's; it must outlive the
  // container and not be moved by others while the container is used, since streams are read
  // from it on request. Raises EHtOfficeException "Office container file is corrupted" for a
  // short or foreign header and "CDF header is corrupted" for a sector number beyond the 32-bit
  // offset range; every other failure, running out of memory included, also ends as an
  // EHtException.
  explicit TCDFContainer(TReadStream& stream);
  // A temporary stream would be gone before the first stream is read.
  explicit TCDFContainer(TReadStream&&) = delete;

  TCDFContainer(const TCDFContainer&) = delete;
  TCDFContainer& operator=(const TCDFContainer&) = delete;

  // The first entry, in file order, named exactly `name` whose parent is the root or unknown;
  // -1 when there is none.
  int IndexOf(UStringView name) const;
  // The first entry named exactly `name` inside the storage `parent`; -1 when there is none.
  int IndexOfChild(UStringView name, int parent) const;
  // The first stream, in file order, named `name` (ASCII case ignored) wherever it lies: in the
  // root, in a storage, or where the walk of the directory tree did not reach; -1 when there is
  // none.
  int IndexOfStreamAnywhere(UStringView name) const;

  // A new stream, owned by the caller, over the data of entry `index`, cut to the entry's size;
  // shorter when the file is damaged. With `asUnits` its bytes are kept as 16-bit units
  // (TMemoryStream::Units): a stream whose UTF-16 text is read where it lies.
  std::unique_ptr<TMemoryStream> StreamByIndex(int index, bool asUnits = false) const;
  // StreamByIndex(IndexOf(name)); raises "DirEntry <name> not found" when there is no such entry.
  std::unique_ptr<TMemoryStream> StreamByName(UStringView name) const;

  const std::array<uint8_t, cfb::kHeaderSize>& Header() const { return header_; }
  const std::vector<int32_t>& DIFAT() const { return difat_; }
  const std::vector<int32_t>& FAT() const { return fat_; }
  const std::vector<int32_t>& MiniFAT() const { return miniFat_; }
  const TByteBuffer& MiniStream() const { return miniStream_; }
  const std::vector<TCDFDirEntry>& Entries() const { return entries_; }
  uint32_t SectorSize() const { return sectorSize_; }
  uint32_t MiniSectorSize() const { return miniSectorSize_; }

 private:
  // Reads the first `count` (at most one sector) bytes of sector `n` into `buffer` and returns
  // how many the input holds: all of them, the rest of a truncated last sector, or none past the
  // end. Callers use only the bytes reported, so a truncated file never passes on bytes left in
  // the buffer by an earlier sector.
  size_t ReadSector(int32_t n, uint8_t* buffer, size_t count) const;
  // The same for `count` bytes of the sectors from `n` on, which follow each other in the file.
  size_t ReadSectors(int32_t n, uint8_t* buffer, size_t count) const;
  // The sectors of the chain starting at `start`, following `table`.
  std::vector<int32_t> Chain(int32_t start, const std::vector<int32_t>& table,
                             size_t maxLength) const;
  // Appends the sector's 32-bit entries to `table`; entries missing from a truncated sector read
  // as free (-1) so that later sectors keep their place in the table.
  void AppendTableSector(int32_t n, std::vector<int32_t>& table) const;
  // The chain of a stream of `size` bytes starting at `start`, and in `bound` the most bytes
  // reading it can give.
  std::vector<int32_t> ChainOf(int32_t start, uint32_t size, bool mini, size_t& bound) const;
  // Concatenates the chain's sectors into `out` until `size` bytes (at most the chain's bound)
  // are collected and returns how many were; stops at the first sector the input does not hold
  // in full, so data after a gap is never shifted into place.
  size_t ReadChainInto(const std::vector<int32_t>& chain, size_t size, bool mini,
                       uint8_t* out) const;
  // The chain's bytes in a buffer of whole elements (bytes or 16-bit units; an odd last byte
  // fills part of a unit), and in `got` how many bytes were read.
  template <typename Buffer>
  Buffer ReadChain(int32_t start, uint32_t size, bool mini, size_t& got) const;

  void LoadFAT();
  void LoadMiniFAT();
  void LoadDirectory();
  void LoadMiniStream();

  TReadStream* stream_;  // not owned
  int64_t start_ = 0;    // where the container begins in the stream
  std::array<uint8_t, cfb::kHeaderSize> header_{};
  uint32_t sectorSize_ = 512;
  uint32_t miniSectorSize_ = 64;
  uint32_t miniStreamCutoff_ = 4096;
  size_t sectorCount_ = 0;  // sectors the input holds, a truncated last one included
  std::vector<int32_t> difat_;
  std::vector<int32_t> fat_;
  std::vector<int32_t> miniFat_;
  TByteBuffer miniStream_;
  std::vector<TCDFDirEntry> entries_;
};
