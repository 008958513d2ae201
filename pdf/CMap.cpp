#include "pdf/CMap.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/Resources.h"
#include "platform/WorkMeter.h"

namespace {

constexpr uint32_t kNoValueLimit = 0x100000;  // values at or above are not tracked for ambiguity
constexpr int kMaxUseCMapDepth = 8;

using TCodeIntervals = std::vector<std::pair<uint32_t, uint32_t>>;

// The codes the records hold, as intervals in order, those that touch or overlap joined.
TCodeIntervals CoveredCodes(const std::vector<THtCMapRec>& records) {
  TCodeIntervals own;
  own.reserve(records.size());
  for (const THtCMapRec& r : records)
    if (r.CEnd >= r.CStart) own.emplace_back(r.CStart, r.CEnd);
  std::sort(own.begin(), own.end());
  TCodeIntervals merged;
  for (auto& iv : own) {
    if (!merged.empty() && uint64_t(iv.first) <= uint64_t(merged.back().second) + 1)
      merged.back().second = std::max(merged.back().second, iv.second);
    else merged.push_back(iv);
  }
  return merged;
}

// Calls part(from, to, record) for each piece of the parent's records, in their order, that lies
// outside the covered codes. With a lastStart, the walk ends at the first record that starts
// after it (for records in order).
template <class Part>
void ForEachPartOutside(const std::vector<THtCMapRec>& parent, const TCodeIntervals& covered,
                        Part part, uint64_t lastStart = UINT64_MAX) {
  for (const THtCMapRec& r : parent) {
    if (r.CStart > lastStart) break;
    if (r.CEnd < r.CStart) continue;
    uint64_t from = r.CStart;
    auto it = std::lower_bound(covered.begin(), covered.end(), std::make_pair(r.CStart, 0u),
                               [](auto& a, auto& b) { return a.second < b.first; });
    for (; it != covered.end() && it->first <= r.CEnd && from <= r.CEnd; ++it) {
      if (it->first > from) part(uint32_t(from), it->first - 1, r);
      from = std::max<uint64_t>(from, uint64_t(it->second) + 1);
    }
    if (from <= r.CEnd) part(uint32_t(from), r.CEnd, r);
  }
}

// The value a piece of a record starting at from takes for its first code.
uint32_t PartBase(const THtCMapRec& r, uint32_t from) {
  return static_cast<uint32_t>(int64_t(r.CBase) + int64_t(from - r.CStart));
}

// Records in order, none empty and none overlapping the one before: a code lies in one record at
// most, which both the index and the binary search find.
bool InOrderApart(const std::vector<THtCMapRec>& records) {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].CEnd < records[i].CStart || (i > 0 && records[i].CStart <= records[i - 1].CEnd))
      return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// THtCMap

struct THtCMap::TLayered {
  std::once_flag Built;
  std::vector<THtCMapRec> Records;  // the merged records, built on the first call of Records

  // Only where the own records overlap or are empty, what a search of the merged list meets
  // without building it: the codes the own records hold; the gaps between them, each with the
  // run of base records that reach into it (each giving one piece there, the pieces of earlier
  // gaps counted in Before); and the place of each own record in the merged list.
  struct TGap {
    uint32_t First;
    size_t Lo, Count, Before;
  };
  bool Search = false;
  bool HasEmpty = false;  // an own record with no codes
  TCodeIntervals Covered;
  std::vector<TGap> Gaps;
  std::vector<size_t> OwnPlace;
  size_t Size = 0;  // records in the merged list
  // The merged list's index (Sort), each code's record being the own one or the base record
  // whose piece holds it.
  PCMAPRec Index[256] = {};
  uint32_t IndexLow = 0, IndexHi = 0;
};

// ---------------------------------------------------------------------------------------------
// TCodeSpace

// The ranges by the first byte of their codes, and the shortest length of all and of those a
// first byte starts, so that a code's length is found among the few ranges its first byte
// starts; ranges given again are known from a set of them.
struct TCodeSpace::TIndex {
  std::set<std::array<uint8_t, 9>> Given;
  std::array<std::vector<uint32_t>, 256> ByFirstByte;
  std::array<uint8_t, 256> ShortestByFirstByte{};  // 0 where no range starts
  uint8_t Shortest = 0;
};

void TCodeSpace::Add(std::span<const uint8_t> low, std::span<const uint8_t> high) {
  if (low.empty() || low.size() != high.size() || low.size() > 4) return;
  TCodeSpaceRange r;
  r.Length = uint8_t(low.size());
  for (size_t k = 0; k < low.size(); ++k) {
    r.Low[k] = low[k];
    r.High[k] = high[k];
  }
  if (!index_) index_ = std::make_shared<TIndex>();
  else if (index_.use_count() > 1) index_ = std::make_shared<TIndex>(*index_);
  TIndex& index = *index_;
  std::array<uint8_t, 9> key{r.Length};
  std::copy_n(r.Low, 4, key.begin() + 1);
  std::copy_n(r.High, 4, key.begin() + 5);
  if (!index.Given.insert(key).second) return;
  const auto at = uint32_t(Ranges.size());
  Ranges.push_back(r);
  if (index.Shortest == 0 || r.Length < index.Shortest) index.Shortest = r.Length;
  for (uint32_t b = r.Low[0]; b <= r.High[0]; ++b) {
    index.ByFirstByte[b].push_back(at);
    uint8_t& shortest = index.ShortestByFirstByte[b];
    if (shortest == 0 || r.Length < shortest) shortest = r.Length;
  }
}

void TCodeSpace::AddCodes(uint32_t low, uint32_t high, uint8_t length) {
  if (length < 1 || length > 4) return;
  uint8_t lo[4], hi[4];
  for (uint8_t k = 0; k < length; ++k) {
    const int shift = 8 * (length - 1 - k);
    lo[k] = uint8_t(low >> shift);
    hi[k] = uint8_t(high >> shift);
  }
  Add(std::span<const uint8_t>(lo, length), std::span<const uint8_t>(hi, length));
}

uint32_t TCodeSpace::CodeLength(std::span<const uint8_t> bytes, size_t at) const {
  // Called once per code of a string whose showing was charged.
  CheckWorkStop();
  if (at >= bytes.size() || !index_) return at >= bytes.size() ? 0 : 1;
  const size_t left = bytes.size() - at;
  const uint8_t first = bytes[at];
  uint32_t whole = 0;
  for (const uint32_t i : index_->ByFirstByte[first]) {
    const TCodeSpaceRange& r = Ranges[i];
    if (r.Length <= whole || r.Length > left) continue;
    uint32_t k = 1;
    while (k < r.Length && bytes[at + k] >= r.Low[k] && bytes[at + k] <= r.High[k]) ++k;
    if (k == r.Length) whole = r.Length;
  }
  const uint32_t partial = index_->ShortestByFirstByte[first];
  const uint32_t length = whole ? whole : partial ? partial : index_->Shortest;
  return uint32_t(std::clamp<size_t>(length, 1, left));
}

uint32_t TCodeSpace::MaxLength() const {
  uint32_t n = 0;
  for (const TCodeSpaceRange& r : Ranges) n = std::max<uint32_t>(n, r.Length);
  return n;
}

// ---------------------------------------------------------------------------------------------

THtCMap::THtCMap() { std::fill(std::begin(FMap), std::end(FMap), -1); }

THtCMap::~THtCMap() = default;

void THtCMap::Changed() {
  FMapHi = 0;
  FSeparate = false;
}

void THtCMap::Flatten() {
  if (!FBase) return;
  MergedRecords();
  FList = std::move(FLayered->Records);
  FBase = nullptr;
  FLayered.reset();
  Sort();
}

std::vector<THtCMapRec>& THtCMap::EditRecords() {
  Flatten();
  // The index stays: callers that change a record's values keep it valid, and callers that add
  // or move records sort afterwards.
  FSeparate = false;
  return FList;
}

const std::vector<THtCMapRec>& THtCMap::MergedRecords() const {
  std::call_once(FLayered->Built, [this] {
    THtCMap merged;
    merged.FList = FList;
    MergeCMapUnderAndSort(merged, *FBase);
    FLayered->Records = std::move(merged.FList);
  });
  return FLayered->Records;
}

void THtCMap::LayOver(const THtCMap& base) {
  Flatten();
  OrderRecords();
  // The lookups below take a base whose records are apart, so that the piece of the merged list
  // that holds a code is the base record that holds it; a glyph name would belong to the first
  // code of each piece. Other bases are merged in.
  if (!base.FSeparate) {
    MergeCMapUnderAndSort(*this, base);
    return;
  }
  CodeSpaceBytes = std::max(CodeSpaceBytes, base.CodeSpaceBytes);
  if (CodeSpace.Empty()) CodeSpace = base.CodeSpace;
  Sort();
  FBase = &base;
  FLayered = std::make_unique<TLayered>();
  if (!InOrderApart(FList)) PlanMergedSearch();
}

// The merged list is the own records and the base's pieces, each in order, merged by first code
// with own records first among equals. A base piece lies in a gap between the codes the own
// records hold, and there is one for each base record that reaches into a gap.
void THtCMap::PlanMergedSearch() {
  TLayered& m = *FLayered;
  const std::vector<THtCMapRec>& base = FBase->FList;
  m.Search = true;
  m.HasEmpty = std::any_of(FList.begin(), FList.end(),
                           [](const THtCMapRec& r) { return r.CEnd < r.CStart; });
  m.Covered = CoveredCodes(FList);
  size_t pieces = 0;
  auto gap = [&](int64_t first, int64_t last) {
    if (first > last) return;
    const auto lo = std::partition_point(
        base.begin(), base.end(), [&](const THtCMapRec& r) { return int64_t(r.CEnd) < first; });
    const auto hi = std::partition_point(
        lo, base.end(), [&](const THtCMapRec& r) { return int64_t(r.CStart) <= last; });
    const size_t count = size_t(hi - lo);
    m.Gaps.push_back({uint32_t(first), size_t(lo - base.begin()), count, pieces});
    pieces += count;
  };
  int64_t next = 0;
  for (const auto& [first, last] : m.Covered) {
    gap(next, int64_t(first) - 1);
    next = int64_t(last) + 1;
  }
  gap(next, 0xFFFFFFFFll);
  m.Size = FList.size() + pieces;
  m.OwnPlace.reserve(FList.size());
  for (size_t j = 0; j < FList.size(); ++j)
    m.OwnPlace.push_back(j + BasePiecesBelow(FList[j].CStart));

  // The index, as Sort builds it over the records of the merged list that start within 256
  // codes of its first one, in their order.
  uint32_t low = FList.front().CStart;
  for (const TLayered::TGap& g : m.Gaps)
    if (g.Count > 0) {
      low = std::min(low, std::max(g.First, base[g.Lo].CStart));
      break;
    }
  const uint64_t last = uint64_t(low) + 255;
  struct TEntry {
    uint32_t Start, End;
    PCMAPRec Record;
  };
  std::vector<TEntry> first, entries;
  ForEachPartOutside(
      base, m.Covered,
      [&](uint32_t from, uint32_t to, const THtCMapRec& r) {
        if (from <= last) first.push_back({from, to, &r});
      },
      last);
  size_t p = 0;
  for (const THtCMapRec& r : FList) {
    if (r.CStart > last) break;
    for (; p < first.size() && first[p].Start < r.CStart; ++p) entries.push_back(first[p]);
    entries.push_back({r.CStart, r.CEnd, &r});
  }
  entries.insert(entries.end(), first.begin() + std::ptrdiff_t(p), first.end());
  uint64_t hi = 0;
  for (const TEntry& e : entries) {
    for (uint64_t c = e.Start, end = std::min<uint64_t>(e.End, last); c <= end; ++c) {
      if (!m.Index[c - low]) m.Index[c - low] = e.Record;
      hi = c + 1;
    }
  }
  m.IndexLow = hi == 0 ? 0 : low;
  m.IndexHi = uint32_t(hi);
}

// The number of base pieces in the merged list that start below the code.
size_t THtCMap::BasePiecesBelow(uint64_t code) const {
  const std::vector<TLayered::TGap>& gaps = FLayered->Gaps;
  auto g = std::partition_point(gaps.begin(), gaps.end(),
                                [&](const TLayered::TGap& x) { return x.First < code; });
  if (g == gaps.begin()) return 0;
  --g;
  // Within the last gap that starts below the code, the pieces of the base records that do.
  const std::vector<THtCMapRec>& base = FBase->FList;
  const size_t below =
      size_t(std::partition_point(base.begin(), base.end(),
                                  [&](const THtCMapRec& r) { return r.CStart < code; }) -
             base.begin());
  return g->Before + (below > g->Lo ? std::min(below - g->Lo, g->Count) : 0);
}

PCMAPRec THtCMap::FindLayered(uint32_t code) const {
  const TLayered& m = *FLayered;
  if (!m.Search) {
    // Own records apart as well: the one record of either that holds the code.
    PCMAPRec r = FindOwn(code);
    return r ? r : FBase->Find(code);
  }
  if (m.IndexHi != 0) {
    if (code < m.IndexLow) return nullptr;
    if (code < m.IndexHi) return m.Index[code - m.IndexLow];
  }
  // A code the own records do not hold: the merged list's search finds the piece that holds it
  // unless an empty own record lies after that piece and breaks the order.
  auto c = std::partition_point(m.Covered.begin(), m.Covered.end(),
                                [&](const auto& iv) { return iv.second < code; });
  const bool covered = c != m.Covered.end() && c->first <= code;
  PCMAPRec piece = covered ? nullptr : FBase->Find(code);
  if (!covered && !m.HasEmpty) return piece;
  // The merged list's binary search. Base pieces are apart and in order: those before the piece
  // that holds the code (if any) end below it. An own record at a place decides by its end.
  const size_t piecesBelow = BasePiecesBelow(uint64_t(code) + 1) - (piece ? 1 : 0);
  auto ownAt = [&](size_t place) {
    return std::lower_bound(m.OwnPlace.begin(), m.OwnPlace.end(), place);
  };
  size_t lo = 0, hi = m.Size;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const auto own = ownAt(mid);
    const size_t ownBefore = size_t(own - m.OwnPlace.begin());
    const bool endsBelow = own != m.OwnPlace.end() && *own == mid ? FList[ownBefore].CEnd < code
                                                                  : mid - ownBefore < piecesBelow;
    if (endsBelow) lo = mid + 1;
    else hi = mid;
  }
  const auto own = ownAt(lo);
  const size_t ownBefore = size_t(own - m.OwnPlace.begin());
  if (own != m.OwnPlace.end() && *own == lo) {
    const THtCMapRec& r = FList[ownBefore];
    return r.CStart <= code && code <= r.CEnd ? &r : nullptr;
  }
  return lo < m.Size && lo - ownBefore == piecesBelow ? piece : nullptr;
}

void THtCMap::AddRec(uint32_t startChar, uint32_t endChar, int64_t cidBase, UStringView ligature,
                     UStringView name) {
  Flatten();
  FList.push_back(
      {startChar, endChar, static_cast<uint32_t>(cidBase), UString(name), UString(ligature)});
  Changed();
}

size_t THtCMap::InsertRec(uint32_t startChar, uint32_t endChar, int64_t cidBase,
                          UStringView ligature, UStringView name) {
  Flatten();
  auto at = std::lower_bound(FList.begin(), FList.end(), startChar,
                             [](const THtCMapRec& r, uint32_t c) { return r.CEnd < c; });
  size_t index = static_cast<size_t>(at - FList.begin());
  FList.insert(
      at, {startChar, endChar, static_cast<uint32_t>(cidBase), UString(name), UString(ligature)});
  Changed();
  return index;
}

void THtCMap::OrderRecords() {
  if (!std::is_sorted(FList.begin(), FList.end(), StartsBefore))
    std::stable_sort(FList.begin(), FList.end(), StartsBefore);
}

void THtCMap::Sort() {
  OrderRecords();
  std::fill(std::begin(FMap), std::end(FMap), -1);
  FSeparate =
      InOrderApart(FList) &&
      std::all_of(FList.begin(), FList.end(), [](const THtCMapRec& r) { return r.Name.empty(); });
  if (FList.empty()) {
    FMapLow = FMapHi = 0;
    return;
  }
  FMapLow = FList.front().CStart;
  const uint64_t last = uint64_t(FMapLow) + 255;
  uint64_t hi = 0;
  for (size_t i = 0; i < FList.size() && FList[i].CStart <= last; ++i) {
    const THtCMapRec& r = FList[i];
    const uint64_t end = std::min<uint64_t>(r.CEnd, last);
    for (uint64_t c = r.CStart; c <= end; ++c) {
      // Where two records give one code, the one added first answers, as binary search does.
      int32_t& slot = FMap[c - FMapLow];
      if (slot < 0) slot = static_cast<int32_t>(i);
      hi = c + 1;
    }
  }
  FMapHi = static_cast<uint32_t>(hi);
  if (hi == 0) FMapLow = 0;
}

void THtCMap::Clear() {
  FList.clear();
  FBase = nullptr;
  FLayered.reset();
  Changed();
}

PCMAPRec THtCMap::Find(uint32_t code) const {
  // Over a base, the record the merged list's lookup would find, or the base record its piece
  // comes from (which gives the code the same value and ligature).
  return FBase ? FindLayered(code) : FindOwn(code);
}

PCMAPRec THtCMap::FindOwn(uint32_t code) const {
  if (FMapHi != 0) {
    if (code < FMapLow) return nullptr;
    if (code < FMapHi) {
      const int32_t i = FMap[code - FMapLow];
      return i < 0 ? nullptr : &FList[static_cast<size_t>(i)];
    }
  }
  // The first record whose end reaches the code; it holds the code when it starts at or before it.
  size_t lo = 0;
  size_t hi = FList.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (FList[mid].CEnd < code) lo = mid + 1;
    else hi = mid;
  }
  if (lo < FList.size() && FList[lo].CStart <= code && code <= FList[lo].CEnd) return &FList[lo];
  return nullptr;
}

uint32_t THtCMap::Decode(uint32_t code) const {
  if (PCMAPRec r = Find(code)) return code - r->CStart + r->CBase;
  return IsIdentity ? code : 0;
}

namespace {

void AppendCodePoint(UString& out, uint32_t v) {
  if (v <= 0xFFFF) {
    out.push_back(static_cast<char16_t>(v));
  } else if (v <= 0x10FFFF) {
    out.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
  } else {
    out.push_back(u'\uFFFD');
  }
}

}  // namespace

void THtCMap::AppendValue(UString& out, uint32_t code) const {
  if (PCMAPRec r = Find(code)) {
    if (!r->Ligature.empty()) out += r->Ligature;
    else AppendCodePoint(out, code - r->CStart + r->CBase);
  } else {
    out.push_back(static_cast<char16_t>((code + static_cast<uint32_t>(CIDShift)) & 0xFFFF));
  }
}

UString THtCMap::DecodeANSIBytes(std::span<const uint8_t> bytes) const {
  UString out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) AppendValue(out, b);
  return out;
}

UString THtCMap::DecodeBytes(std::span<const uint8_t> bytes) const {
  UString out;
  out.reserve(bytes.size() / 2 + 1);
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) AppendValue(out, (uint32_t(bytes[i]) << 8) | bytes[i + 1]);
  if (i < bytes.size()) AppendValue(out, bytes[i]);
  return out;
}

void THtCMap::Assign(const THtCMap& source, int64_t lastChar) {
  if (lastChar == 0) lastChar = 0xFFFF;
  std::vector<THtCMapRec> records;
  for (const THtCMapRec& r : source.Records())
    if (int64_t(r.CStart) <= lastChar) records.push_back(r);
  FBase = nullptr;
  FLayered.reset();
  FList = std::move(records);
  IsIdentity = source.IsIdentity;
  Changed();
}

bool THtCMap::Unambiguous(int64_t lastChar) const {
  if (lastChar == 0) lastChar = 0xFFFF;
  // The values each record gives below the limit, as intervals sorted by their first value; only
  // the overlaps need looking at, so a map costs its records, not the values they span.
  std::vector<std::pair<uint32_t, uint32_t>> values;
  values.reserve(FList.size());
  auto give = [&](uint32_t start, uint32_t end, uint32_t base, const UString& ligature) {
    if (int64_t(end) > lastChar || !ligature.empty() || end < start || base >= kNoValueLimit)
      return;
    const uint64_t span = std::min<uint64_t>(uint64_t(end) - start, kNoValueLimit - 1 - base);
    values.emplace_back(base, uint32_t(base + span));
  };
  for (const THtCMapRec& r : FList) give(r.CStart, r.CEnd, r.CBase, r.Ligature);
  // The pieces of the base's records (in order) that the merged list would hold: only those that
  // start by lastChar can end by it.
  if (FBase)
    ForEachPartOutside(
        FBase->FList, CoveredCodes(FList),
        [&](uint32_t from, uint32_t to, const THtCMapRec& r) {
          give(from, to, PartBase(r, from), r.Ligature);
        },
        uint64_t(std::max<int64_t>(lastChar, 0)));
  std::sort(values.begin(), values.end());
  int64_t reach = -1;  // the highest value the intervals before this one give
  for (const auto& [first, last] : values) {
    if (int64_t(first) <= reach) {
      // The interval that reaches `reach` starts at or before `first`: every value from `first`
      // to the nearer end is given twice. Only a blank, a tilde or a bullet may be.
      const int64_t end = std::min<int64_t>(last, reach);
      if (end > int64_t(first) || (first != 32 && first != 126 && first != 8226)) return false;
    }
    reach = std::max<int64_t>(reach, last);
  }
  return true;
}

bool THtCMap::UnambiguousNames() const {
  std::unordered_map<uint32_t, const UString*> names;
  for (const THtCMapRec& r : Records()) {
    if (!r.Ligature.empty() || r.Name.empty() || r.CBase >= kNoValueLimit) continue;
    auto [it, added] = names.emplace(r.CBase, &r.Name);
    if (!added && *it->second != r.Name) return false;
  }
  return true;
}

bool THtCMap::FindName(UStringView name, size_t& index) const {
  const std::vector<THtCMapRec>& records = Records();
  for (size_t i = index; i < records.size(); ++i)
    if (records[i].Name == name) {
      index = i;
      return true;
    }
  return false;
}

bool THtCMap::FindLigature(UStringView ligature, size_t& index) const {
  const std::vector<THtCMapRec>& records = Records();
  for (size_t i = index; i < records.size(); ++i)
    if (records[i].Ligature == ligature) {
      index = i;
      return true;
    }
  return false;
}

bool THtCMap::HasSupplementaryPlane() const {
  const std::vector<THtCMapRec>& records = Records();
  return std::any_of(records.begin(), records.end(),
                     [](const THtCMapRec& r) { return r.CBase > 0xFFFF; });
}

uint32_t THtCMap::BaseMin() const {
  uint32_t result = 0xFFFF;
  for (const THtCMapRec& r : Records()) result = std::min(result, r.CBase);
  return result;
}

uint64_t THtCMap::CIDCount() const {
  uint64_t n = 0;
  for (const THtCMapRec& r : Records())
    if (r.CEnd >= r.CStart) n += uint64_t(r.CEnd) - r.CStart + 1;
  return n;
}

// ---------------------------------------------------------------------------------------------
// The binary form: a header byte, then records. A record byte holds the type (bits 7..5), the
// sequence flag (bit 4) and the data size minus one (bits 3..0); types 0-5 carry a count of
// entries, type 7 is metadata (0xE0 a comment, 0xE1 the name of the CMap this one builds on).
// Numbers are 7 bits per byte, most significant first, the top bit set on all but the last byte.

namespace {

class TBinaryCMapReader {
 public:
  explicit TBinaryCMapReader(std::span<const uint8_t> data) : data_(data) {}

  bool AtEnd() const { return pos_ >= data_.size(); }
  uint8_t Byte() { return AtEnd() ? 0 : data_[pos_++]; }

  // Stops at the end of the data; values beyond 32 bits are clamped so that no sum overflows.
  uint64_t Number() {
    uint64_t n = 0;
    while (!AtEnd()) {
      const uint8_t b = data_[pos_++];
      n = std::min<uint64_t>((n << 7) | (b & 0x7F), 0xFFFFFFFFull);
      if (!(b & 0x80)) break;
    }
    return n;
  }
  int64_t Signed() {
    const uint64_t n = Number();
    return (n & 1) ? -static_cast<int64_t>((n + 1) / 2) : static_cast<int64_t>(n / 2);
  }
  uint64_t Value(int size) {
    if (size < 1 || size > 4) throw EHtOfficeException("Wrong datasize in BCMAP");
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | Byte();
    return v;
  }
  std::string Text() {
    const uint64_t declared = Number();
    const uint64_t length =
        std::min<uint64_t>(declared, data_.size() - std::min(pos_, data_.size()));
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), length);
    pos_ += length;
    return s;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

uint32_t Clamp32(int64_t v) {
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 0xFFFFFFFFll));
}

}  // namespace

void ReadBinaryCMap(std::span<const uint8_t> data, THtCMap& map, std::string* useCMap) {
  if (useCMap) useCMap->clear();
  TBinaryCMapReader in(data);
  in.Byte();  // header: CMap type and writing mode
  while (!in.AtEnd()) {
    const uint8_t b = in.Byte();
    const int type = b >> 5;
    if (type == 7) {
      std::string text = in.Text();
      if (b == 0xE1 && useCMap) *useCMap = std::move(text);
      continue;
    }
    if (type == 6) throw EHtOfficeException("Incorrect rectype in BCMap");
    const bool sequence = (b & 0x10) != 0;
    const int size = (b & 15) + 1;
    const uint64_t count = in.Number();
    int64_t start = 0, end = -1, cid = 0;
    for (uint64_t i = 0; i < count && !in.AtEnd(); ++i) {
      const bool first = i == 0;
      switch (type) {
        case 0:  // code space ranges
          start = first ? int64_t(in.Value(size)) : end + int64_t(in.Number()) + 1;
          end = start + int64_t(in.Number());
          if (end >= 256) map.CodeSpaceBytes = 2;
          if (start >= 0 && end <= 0xFFFFFFFFll && start <= end)
            map.CodeSpace.AddCodes(uint32_t(start), uint32_t(end), uint8_t(size));
          break;
        case 1:  // notdef ranges: the start code is recorded
          start = first ? int64_t(in.Value(size)) : end + int64_t(in.Number()) + 1;
          end = start + int64_t(in.Number());
          cid = int64_t(in.Number());
          map.AddRec(Clamp32(start), Clamp32(start), Clamp32(cid));
          break;
        case 2:  // CID characters
          if (first) {
            start = int64_t(in.Value(size));
            cid = int64_t(in.Number());
          } else {
            start = sequence ? start + 1 : start + int64_t(in.Number()) + 1;
            cid = cid + in.Signed() + 1;
          }
          map.AddRec(Clamp32(start), Clamp32(start), Clamp32(cid));
          break;
        case 3:  // CID ranges
          if (first) start = int64_t(in.Value(size));
          else start = sequence ? end + 1 : end + int64_t(in.Number()) + 1;
          end = start + int64_t(in.Number());
          cid = int64_t(in.Number());
          map.AddRec(Clamp32(start), Clamp32(end), Clamp32(cid));
          break;
        case 4:  // Unicode characters
          if (first) {
            start = int64_t(in.Value(2));
            cid = int64_t(in.Value(size));
          } else {
            start = sequence ? start + 1 : start + int64_t(in.Number()) + 1;
            cid = cid + in.Signed() + 1;
          }
          map.AddRec(Clamp32(start), Clamp32(start), Clamp32(cid));
          break;
        case 5:  // Unicode ranges
          if (first) start = int64_t(in.Value(2));
          else start = sequence ? end + 1 : end + int64_t(in.Number()) + 1;
          end = start + int64_t(in.Number());
          cid = int64_t(in.Value(size));
          map.AddRec(Clamp32(start), Clamp32(end), Clamp32(cid));
          break;
      }
      // Codes past 32 bits cannot come from a code space; stop before sums run away.
      if (start > 0xFFFFFFFFll || end > 0xFFFFFFFFll) break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Predefined CMaps

namespace {

std::string UpperName(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

void MergeCMapUnder(THtCMap& child, const THtCMap& parent) {
  std::vector<THtCMapRec>& list = child.EditRecords();
  const std::vector<THtCMapRec>& from = parent.Records();
  list.reserve(list.size() + from.size());
  ForEachPartOutside(from, CoveredCodes(list),
                     [&](uint32_t first, uint32_t last, const THtCMapRec& r) {
                       child.AddRec(first, last, PartBase(r, first), r.Ligature, r.Name);
                     });
  child.CodeSpaceBytes = std::max(child.CodeSpaceBytes, parent.CodeSpaceBytes);
  if (child.CodeSpace.Empty()) child.CodeSpace = parent.CodeSpace;
}

void MergeCMapUnderAndSort(THtCMap& child, const THtCMap& parent) {
  // The child's own records are put in order first, as a stable sort leaves them; the parent's
  // pieces then follow in the parent's order, which for a sorted parent is mostly in order too,
  // and a stable merge of the two gives what a stable sort of the whole list would, without
  // sorting the parent's many records again. Pieces out of order (a parent whose records
  // overlap) are left to Sort.
  const auto startsBefore = THtCMap::StartsBefore;
  std::vector<THtCMapRec>& list = child.EditRecords();
  child.OrderRecords();
  const size_t ownCount = list.size();
  MergeCMapUnder(child, parent);
  const auto middle = list.begin() + std::ptrdiff_t(ownCount);
  if (std::is_sorted(middle, list.end(), startsBefore))
    std::inplace_merge(list.begin(), middle, list.end(), startsBefore);
  child.Sort();
}

namespace {

// The CMap of that upper-case name with the chain of CMaps it builds on merged under it. A chain
// deeper than kMaxUseCMapDepth, or one that comes back to a name it already holds, ends there.
std::unique_ptr<THtCMap> ReadChain(const std::string& upper, std::vector<std::string>& chain) {
  auto bytes = FindResource("C" + upper);
  if (!bytes) return nullptr;
  auto map = std::make_unique<THtCMap>();
  std::string use;
  ReadBinaryCMap(*bytes, *map, &use);
  if (!use.empty()) {
    std::string parentName = UpperName(use);
    chain.push_back(upper);
    if (chain.size() < kMaxUseCMapDepth &&
        std::find(chain.begin(), chain.end(), parentName) == chain.end()) {
      if (auto parent = ReadChain(parentName, chain)) MergeCMapUnder(*map, *parent);
    }
    chain.pop_back();
  }
  return map;
}

struct TCMapCache {
  std::shared_mutex Lock;
  std::unordered_map<std::string, std::unique_ptr<THtCMap>> Maps;
  std::unordered_map<std::string, std::unique_ptr<THtCMap>> CIDMaps;  // GB names, code to CID
};

TCMapCache& Cache() {
  static TCMapCache cache;
  return cache;
}

std::unique_ptr<THtCMap> BuildPredefined(const std::string& upper) {
  std::vector<std::string> chain;
  std::unique_ptr<THtCMap> map = ReadChain(upper, chain);
  if (!map) return nullptr;
  if (upper.starts_with("GB")) {
    const std::span<const uint32_t> table = GB2312Table();
    auto unicode = std::make_unique<THtCMap>();
    for (const THtCMapRec& r : map->Records()) {
      if (r.CEnd < r.CStart || r.CBase >= table.size()) continue;
      const uint64_t last =
          std::min<uint64_t>(uint64_t(r.CEnd) - r.CStart, table.size() - 1 - r.CBase);
      for (uint64_t off = 0; off <= last; ++off)
        unicode->AddRec(uint32_t(r.CStart + off), uint32_t(r.CStart + off), table[r.CBase + off]);
    }
    unicode->CodeSpaceBytes = map->CodeSpaceBytes;
    unicode->CodeSpace = map->CodeSpace;
    map = std::move(unicode);
  }
  map->Sort();
  return map;
}

}  // namespace

std::shared_mutex& CMapCacheLock() { return Cache().Lock; }

std::span<const uint32_t> GB2312Table() {
  static const std::vector<uint32_t> table = [] {
    // Shared by every document: charged to none.
    TUnmeteredWork unmetered;
    std::vector<uint32_t> t;
    auto bytes = FindResource("GB2312");
    if (!bytes) return t;
    auto u32 = [&](size_t at) {
      const uint8_t* p = bytes->data() + at;
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    const size_t pairs = bytes->size() / 8;
    uint32_t highest = 0;
    for (size_t i = 0; i < pairs; ++i) highest = std::max(highest, u32(i * 8));
    // The resource is the program's own; its CIDs stay within Adobe-GB1.
    t.assign(std::min<size_t>(size_t(highest) + 1, 0x10000), 0);
    for (size_t i = 0; i < pairs; ++i)
      if (u32(i * 8) < t.size()) t[u32(i * 8)] = u32(i * 8 + 4);
    return t;
  }();
  return table;
}

const THtCMap* LoadPredefinedCMap(std::string_view name) {
  const std::string upper = UpperName(name);
  TCMapCache& cache = Cache();
  {
    std::shared_lock lock(cache.Lock);
    auto it = cache.Maps.find(upper);
    if (it != cache.Maps.end()) return it->second.get();
  }
  // Built outside the lock: two threads may build the same map, and the second keeps the first's.
  // Shared by every document, it is charged to none: a document costs the same whether it is read
  // first in the process or after others.
  TUnmeteredWork unmetered;
  std::unique_ptr<THtCMap> map;
  try {
    map = BuildPredefined(upper);
  } catch (const EHtException&) {
    return nullptr;
  }
  if (!map) return nullptr;
  std::unique_lock lock(cache.Lock);
  auto [it, added] = cache.Maps.try_emplace(upper, std::move(map));
  return it->second.get();
}

std::unique_ptr<THtCMap> ReadPredefinedCIDCMap(std::string_view name) {
  std::vector<std::string> chain;
  try {
    auto map = ReadChain(UpperName(name), chain);
    if (map) map->Sort();
    return map;
  } catch (const EHtException&) {
    return nullptr;
  }
}

const THtCMap* PredefinedCIDCMap(std::string_view name) {
  const std::string upper = UpperName(name);
  // Only the GB maps of the cache hold Unicode values; the others are code to CID already.
  if (upper.rfind("GB", 0) != 0) return LoadPredefinedCMap(upper);
  TCMapCache& cache = Cache();
  {
    std::shared_lock lock(cache.Lock);
    auto it = cache.CIDMaps.find(upper);
    if (it != cache.CIDMaps.end()) return it->second.get();
  }
  TUnmeteredWork unmetered;
  std::unique_ptr<THtCMap> map = ReadPredefinedCIDCMap(upper);
  if (!map) return nullptr;
  std::unique_lock lock(cache.Lock);
  return cache.CIDMaps.try_emplace(upper, std::move(map)).first->second.get();
}

const THtCMap* CIDToUnicodeMap(std::string_view ordering) {
  const std::string upper = UpperName(ordering);
  if (upper != "GB1" && upper != "CNS1" && upper != "JAPAN1" && upper != "KOREA1") return nullptr;
  return LoadPredefinedCMap("Adobe-" + upper + "-UCS2");
}
