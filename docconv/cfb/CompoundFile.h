// The fixed numbers of the compound-file format, shared by its reader (TCDFContainer) and its
// writer (workspace/workbook/CompoundFileWriter.h): the signature, the header's fields, a
// directory entry's fields, and the sector numbers that name no sector. Offsets are in bytes from
// the start of the header or of the entry; every number in the file is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cfb {

// The file's first eight bytes.
inline constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The header fills the first 512 bytes, whatever the sector size; the sectors follow it.
inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kHeaderMinorVersion = 24;      // 16 bits
inline constexpr size_t kHeaderMajorVersion = 26;      // 16 bits: 3 for 512-byte sectors
inline constexpr size_t kHeaderByteOrder = 28;         // 16 bits: 0xFFFE
inline constexpr size_t kHeaderSectorShift = 30;       // 16 bits: log2 of the sector size
inline constexpr size_t kHeaderMiniSectorShift = 32;   // 16 bits: log2 of the mini sector size
inline constexpr size_t kHeaderFatSectors = 44;        // how many sectors the FAT takes
inline constexpr size_t kHeaderFirstDirSector = 48;    // where the directory's chain starts
inline constexpr size_t kHeaderMiniStreamCutoff = 56;  // streams shorter lie in the mini stream
inline constexpr size_t kHeaderFirstMiniFatSector = 60;
inline constexpr size_t kHeaderMiniFatSectors = 64;
// The DIFAT lists the FAT's sectors: the header holds the first 109 numbers, DIFAT sectors the
// rest, each linking to the next through its last entry rather than through the FAT.
inline constexpr size_t kHeaderFirstDifatSector = 68;
inline constexpr size_t kHeaderDifatSectors = 72;
inline constexpr size_t kHeaderDifat = 76;
inline constexpr size_t kHeaderDifatEntries = 109;

// A directory entry: 128 bytes, several to a sector.
inline constexpr size_t kDirEntrySize = 128;
inline constexpr size_t kEntryName = 0;          // up to 32 UTF-16 units, ending with a NUL
inline constexpr size_t kEntryNameLength = 64;   // 16 bits: the name's bytes with the NUL
inline constexpr size_t kEntryObjectType = 66;   // 1 storage, 2 stream, 5 root; 0 unused
inline constexpr size_t kEntryColor = 67;        // of the red-black tree: 0 red, 1 black
inline constexpr size_t kEntryLeftSibling = 68;  // a storage's entries form a tree
inline constexpr size_t kEntryRightSibling = 72;
inline constexpr size_t kEntryChild = 76;  // a storage's top entry
inline constexpr size_t kEntryStartSector = 116;
inline constexpr size_t kEntryStreamSize = 120;  // 64 bits; a version 3 file uses the low 32

// Sector numbers that name no sector, and the entry number that names no entry.
inline constexpr uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFatSect = 0xFFFFFFFD;  // a sector of the FAT itself
inline constexpr uint32_t kDifSect = 0xFFFFFFFC;  // a DIFAT sector
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;

}  // namespace cfb
