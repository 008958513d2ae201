// Code-range maps: the one structure through which the PDF reader turns character codes into
// values. A map holds ranges (codes CStart..CEnd have the values CBase..CBase + CEnd - CStart) and
// serves as a font's ToUnicode CMap, a simple font's encoding, a composite font's code-to-CID CMap,
// the predefined CMaps a font names, the standard encodings and the symbol-font maps.
//
// Predefined CMaps come from the program's resources in a compact binary form (ReadBinaryCMap) and
// are shared by every document: LoadPredefinedCMap returns a map owned by a process-wide cache,
// built on first use under CMapCacheLock and read-only afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UString.h"

struct THtCMapRec {
  uint32_t CStart = 0;
  uint32_t CEnd = 0;  // a range with CEnd < CStart covers nothing
  uint32_t CBase = 0;
  UString Name;      // glyph name of the first code, may be empty
  UString Ligature;  // text that stands for the value when not empty
};

// A reference to a record of a map; valid until the map's records change.
using PCMAPRec = const THtCMapRec*;

// One range of a CMap's code space: codes of Length bytes (1 to 4) whose k-th byte lies within
// Low[k]..High[k].
struct TCodeSpaceRange {
  uint8_t Length = 1;
  uint8_t Low[4] = {0, 0, 0, 0};
  uint8_t High[4] = {0, 0, 0, 0};
  bool operator==(const TCodeSpaceRange&) const = default;
};

// The code space of a CMap: how the bytes of a string split into codes. Without ranges every code
// takes the fixed length the caller gives.
class TCodeSpace {
 public:
  // Adds the range from low to high (strings of equal length, 1 to 4 bytes); other pairs and
  // ranges given before are passed over.
  void Add(std::span<const uint8_t> low, std::span<const uint8_t> high);
  // Adds the range of codes low..high (as integers) of length bytes.
  void AddCodes(uint32_t low, uint32_t high, uint8_t length);
  bool Empty() const { return Ranges.empty(); }
  // The length of the code that starts at bytes[at]: the longest range whose bytes all match;
  // without one, the shortest range whose first byte matches (the code then has no value), else
  // the shortest range. Never more than the bytes left, never 0 while bytes are left. Only the
  // ranges whose first byte matches are looked at.
  uint32_t CodeLength(std::span<const uint8_t> bytes, size_t at) const;
  // The longest code the ranges hold (0 without ranges).
  uint32_t MaxLength() const;
  bool operator==(const TCodeSpace& other) const { return Ranges == other.Ranges; }

  // In the order added; changed only through Add.
  std::vector<TCodeSpaceRange> Ranges;

 private:
  struct TIndex;
  // Built as the ranges are added, shared by copies of the code space (copied when one of them
  // adds a range).
  std::shared_ptr<TIndex> index_;
};

class THtCMap {
 public:
  THtCMap();
  virtual ~THtCMap();
  THtCMap(const THtCMap&) = delete;
  THtCMap& operator=(const THtCMap&) = delete;

  // Appends a record. Records must be sorted (Sort) before lookups are fast; until then every
  // lookup is a binary search over records in the order given.
  void AddRec(uint32_t startChar, uint32_t endChar, int64_t cidBase, UStringView ligature = {},
              UStringView name = {});
  // Inserts before the first record whose CEnd >= startChar, which keeps a sorted map sorted;
  // returns the new record's index.
  size_t InsertRec(uint32_t startChar, uint32_t endChar, int64_t cidBase, UStringView ligature = {},
                   UStringView name = {});
  // Orders the records by CStart (records with equal CStart keep the order they were added in)
  // and builds the direct index over the 256 codes from the lowest one.
  void Sort();
  // Orders the records as Sort does, without the index.
  void OrderRecords();
  // The order of records: by CStart.
  static bool StartsBefore(const THtCMapRec& a, const THtCMapRec& b) { return a.CStart < b.CStart; }
  void Clear();
  size_t Count() const { return Records().size(); }

  // The records. For a map laid over a base (LayOver) these are its own records with the base's
  // merged under them, as MergeCMapUnderAndSort gives them, built on the first call.
  const std::vector<THtCMapRec>& Records() const { return FBase ? MergedRecords() : FList; }
  // The records, to be changed; Sort afterwards when records are added or their codes change. A
  // map laid over a base becomes a map of the merged records first.
  std::vector<THtCMapRec>& EditRecords();

  // Sorts this map and lays it over base, which is shared, never changed and outlives this map:
  // the same map as MergeCMapUnderAndSort(*this, base) gives (its own codes keep their values,
  // its other codes read through base, and lookups answer as that map's do), without copying
  // base's records. A base whose records overlap, are empty or carry glyph names is merged in
  // instead.
  void LayOver(const THtCMap& base);

  PCMAPRec Find(uint32_t code) const;
  // The value of code; the code itself for an identity map; 0 when no record holds it.
  uint32_t Decode(uint32_t code) const;
  // One code per byte / big-endian two-byte codes (a trailing odd byte is a code by itself).
  // A record's ligature replaces its value; codes without a record give code + CIDShift, kept to
  // 16 bits; values above U+FFFF become surrogate pairs.
  UString DecodeANSIBytes(std::span<const uint8_t> bytes) const;
  UString DecodeBytes(std::span<const uint8_t> bytes) const;

  // Copies the records of source whose CStart <= lastChar (0 means 0xFFFF) and its IsIdentity.
  void Assign(const THtCMap& source, int64_t lastChar);
  // False when two codes up to lastChar (0 means 0xFFFF) give one value other than space, tilde
  // and bullet; records with a ligature are not counted.
  bool Unambiguous(int64_t lastChar) const;
  // False when one value comes under two different non-empty glyph names.
  bool UnambiguousNames() const;
  // The first record from index on whose Name (Ligature) equals the text; index is set to it.
  bool FindName(UStringView name, size_t& index) const;
  bool FindLigature(UStringView ligature, size_t& index) const;
  bool HasSupplementaryPlane() const;
  // The smallest CBase, starting from 0xFFFF.
  uint32_t BaseMin() const;
  // The number of codes the records cover.
  uint64_t CIDCount() const;

  int32_t FMap[256];
  uint32_t FMapLow = 0;
  uint32_t FMapHi = 0;  // one past the last indexed code; 0 while there is no index
  bool IsIdentity = false;
  int32_t CIDShift = 0;
  int32_t CodeSpaceBytes = 1;
  // The code space ranges as the CMap declares them (empty for maps built without them).
  TCodeSpace CodeSpace;

 private:
  struct TLayered;

  void AppendValue(UString& out, uint32_t code) const;
  PCMAPRec FindOwn(uint32_t code) const;
  PCMAPRec FindLayered(uint32_t code) const;
  void PlanMergedSearch();
  size_t BasePiecesBelow(uint64_t code) const;
  const std::vector<THtCMapRec>& MergedRecords() const;
  // A map laid over a base becomes a map of the merged records.
  void Flatten();
  // After any change: the index and the mark of separate records no longer hold.
  void Changed();

  std::vector<THtCMapRec> FList;
  // Sort found the records in order, none empty, none overlapping and none named.
  bool FSeparate = false;
  // The map this one lies over, and what lookups and Records need of the two; none for a plain map.
  const THtCMap* FBase = nullptr;
  std::unique_ptr<TLayered> FLayered;
};

// Adds the records of a binary CMap to map (unsorted). Sets map.CodeSpaceBytes to 2 when a code
// space range ends at 256 or above. When useCMap is given it receives the name of the CMap this
// one builds on (empty when none). Raises EHtOfficeException for a record type or data size the
// form does not have.
void ReadBinaryCMap(std::span<const uint8_t> data, THtCMap& map, std::string* useCMap = nullptr);

// Adds to child (unsorted) the parts of parent's records whose codes child does not map itself,
// as a CMap that names parent with usecmap: the child's own records win.
void MergeCMapUnder(THtCMap& child, const THtCMap& parent);

// MergeCMapUnder, then Sort: the same records in the same order, for a child that is complete
// (an embedded CMap over the predefined one it names), without sorting all of the parent's
// records again when the parent is sorted.
void MergeCMapUnderAndSort(THtCMap& child, const THtCMap& parent);

// The predefined CMap of that name (looked up without regard to ASCII case), with the CMap it
// builds on merged under it; nothing for a name the program does not have. Maps whose name begins
// with "GB" map codes to Unicode values through the GB2312 table. The map is owned by the
// process-wide cache and must not be changed.
const THtCMap* LoadPredefinedCMap(std::string_view name);

// The predefined code-to-CID CMap of that name, freshly read and not cached (no GB conversion):
// the base for a CMap stream that names it with usecmap. Nothing for an unknown name.
std::unique_ptr<THtCMap> ReadPredefinedCIDCMap(std::string_view name);

// The same code-to-CID map, built once per process and shared (never to be changed); nothing for
// an unknown name.
const THtCMap* PredefinedCIDCMap(std::string_view name);

// The CID-to-Unicode map of an Adobe character collection ("GB1", "CNS1", "Japan1", "Korea1"),
// nothing for another one.
const THtCMap* CIDToUnicodeMap(std::string_view ordering);

// CID-indexed Unicode values of Adobe-GB1, 0 where a CID has none. Built once on first use.
std::span<const uint32_t> GB2312Table();

// Guards the cache of predefined CMaps: searches take the shared side, stores the exclusive one.
std::shared_mutex& CMapCacheLock();
