#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/CMap.h"
#include "pdf/CMapStream.h"
#include "platform/Exceptions.h"

namespace cmap_test {

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

struct TRange {
  uint32_t Start, End, Base;
};

void Fill(THtCMap& map, std::initializer_list<TRange> ranges, bool sort = true) {
  for (const TRange& r : ranges) map.AddRec(r.Start, r.End, r.Base);
  if (sort) map.Sort();
}

}  // namespace

TEST(CodeRangeMap, LookupsThroughTheIndexAndBySearchAgree) {
  // Ranges given out of order; codes within the 256 from the lowest are answered by the index,
  // the others by binary search, and both must give the same answers as an unsorted walk.
  THtCMap map;
  Fill(map, {{65, 70, 97}, {32, 32, 32}, {300, 310, 1000}, {0x10000, 0x10010, 5}});
  EXPECT_EQ(map.FMapLow, 32u);
  EXPECT_EQ(map.FMapHi, 71u);
  struct {
    uint32_t Code, Value;
  } cases[] = {{66, 98},    {71, 0},  {32, 32},        {31, 0},      {33, 0},        {300, 1000},
               {305, 1005}, {311, 0}, {0x10010, 0x15}, {0x10011, 0}, {0xFFFFFFFF, 0}};
  for (auto c : cases) EXPECT_EQ(map.Decode(c.Code), c.Value) << c.Code;
  map.IsIdentity = true;
  EXPECT_EQ(map.Decode(71), 71u);
  EXPECT_EQ(map.Decode(66), 98u);

  THtCMap empty;
  empty.Sort();
  EXPECT_EQ(empty.Find(0), nullptr);
  EXPECT_EQ(empty.Decode(5), 0u);
}

TEST(CodeRangeMap, RecordsAddedAfterSortingAreFoundAtOnce) {
  // A font's Differences go into a copy of a sorted encoding with InsertRec; a stale direct index
  // would keep answering the old value for those codes.
  THtCMap base;
  Fill(base, {{32, 126, 32}});
  THtCMap map;
  map.Assign(base, 0);
  map.Sort();
  ASSERT_EQ(map.Decode(65), 65u);
  map.InsertRec(200, 200, 0x263A);
  EXPECT_EQ(map.Decode(200), 0x263Au);
  map.AddRec(20, 20, 0x2022);
  map.Sort();
  EXPECT_EQ(map.Decode(20), 0x2022u);
  EXPECT_EQ(map.Decode(200), 0x263Au);
  EXPECT_EQ(map.Decode(65), 65u);
}

TEST(CodeRangeMap, InsertKeepsTheOrderAndAssignCopiesUpToLastChar) {
  THtCMap map;
  Fill(map, {{10, 10, 1}, {30, 30, 3}});
  EXPECT_EQ(map.InsertRec(20, 20, 2), 1u);
  EXPECT_EQ(map.InsertRec(40, 40, 4), 3u);
  EXPECT_EQ(map.InsertRec(5, 5, 0), 0u);
  std::vector<uint32_t> starts;
  for (const THtCMapRec& r : map.Records()) starts.push_back(r.CStart);
  EXPECT_EQ(starts, (std::vector<uint32_t>{5, 10, 20, 30, 40}));

  THtCMap source;
  Fill(source, {{0x41, 0x41, 1}, {0xFFFF, 0xFFFF, 2}, {0x10000, 0x10000, 3}});
  source.IsIdentity = true;
  THtCMap copy;
  copy.Assign(source, 0);
  EXPECT_EQ(copy.Count(), 2u);
  EXPECT_TRUE(copy.IsIdentity);
  copy.Assign(source, 0x41);
  EXPECT_EQ(copy.Count(), 1u);
}

TEST(CodeRangeMap, DecodesStrings) {
  THtCMap shifted;
  shifted.CIDShift = 0xE000;
  EXPECT_EQ(shifted.DecodeANSIBytes(Bytes({'A', 'B', 'C'})), u"\uE041\uE042\uE043");

  THtCMap map;
  map.AddRec(1, 1, 0x1D400);
  map.AddRec(2, 2, 0x66, u"ff");
  map.AddRec(0x0102, 0x0102, 0x263A);
  map.AddRec(3, 3, 0x110000);
  map.Sort();
  struct {
    std::vector<uint8_t> In;
    bool TwoByte;
    std::u16string Out;
  } cases[] = {
      {Bytes({1}), false, u"\U0001D400"},
      {Bytes({2}), false, u"ff"},
      {Bytes({3}), false, u"\uFFFD"},
      {Bytes({1, 2}), true, u"\u263A"},
      {Bytes({1, 2, 2}), true, u"\u263Aff"},  // a trailing odd byte is a code by itself
      {Bytes({0, 0x41}), true, u"A"},         // no record, no shift: the code itself
      {{}, true, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.TwoByte ? map.DecodeBytes(c.In) : map.DecodeANSIBytes(c.In), c.Out);
}

TEST(CodeRangeMap, Ambiguity) {
  struct {
    std::vector<TRange> Ranges;
    bool Unambiguous;
  } cases[] = {
      {{{1, 1, 32}, {2, 2, 32}}, true},  // two spaces are fine
      {{{1, 1, 65}, {2, 2, 65}}, false},
      {{{1, 2, 126}, {5, 5, 126}}, true},
      {{{1, 3, 8226}, {9, 9, 8226}}, true},
      {{{1, 10, 65}, {20, 20, 70}}, false},  // 70 comes from code 6 of the range too
      {{{1, 10, 65}, {20, 20, 75}}, true},
      {{{0x10000, 0x10000, 65}, {2, 2, 65}}, true},  // beyond LastChar: not counted
      {{{1, 1, 0x100000}, {2, 2, 0x100000}}, true},  // values from 0x100000 on are not tracked
      {{{0, 0xFFFF, 0xFFFFF}}, true},                // only one code of the range is tracked
      {{{1, 3, 30}, {9, 9, 32}}, true},              // the range's last value is a blank
      {{{1, 3, 31}, {9, 10, 32}}, false},            // 33 comes twice besides the blank
      // 35 comes from the first range again, past a blank that the first range also gives.
      {{{1, 11, 30}, {20, 20, 32}, {21, 21, 35}}, false},
      {{{1, 11, 30}, {20, 20, 32}, {21, 21, 41}}, true},
  };
  for (const auto& c : cases) {
    THtCMap map;
    for (const TRange& r : c.Ranges) map.AddRec(r.Start, r.End, r.Base);
    map.Sort();
    EXPECT_EQ(map.Unambiguous(0), c.Unambiguous) << c.Ranges.size() << " " << c.Ranges[0].Base;
  }
  THtCMap liga;
  liga.AddRec(1, 1, 0x66, u"ff");
  liga.AddRec(2, 2, 0x66);
  EXPECT_TRUE(liga.Unambiguous(0));

  THtCMap names;
  names.AddRec(1, 1, 65, {}, u"A");
  names.AddRec(2, 2, 65, {}, u"A");
  EXPECT_TRUE(names.UnambiguousNames());
  names.AddRec(3, 3, 65, {}, u"Alpha");
  EXPECT_FALSE(names.UnambiguousNames());
}

// A child over a sorted parent, merged and sorted, or laid over it, reads as merging and a stable
// sort of the whole list do: the child's own codes win, records starting at one code keep the
// order they were added in, and a parent whose records overlap still ends in order. Lookups,
// the merged records and the ambiguity checks agree, whether the child lies over the parent or
// (records that overlap, are empty or carry names) has it merged in.
TEST(CodeRangeMap, MergeUnderAndLayOverReadAsAMergeAndASort) {
  struct TNamed {
    uint32_t Start, End, Base;
    const char16_t* Ligature = u"";
    const char16_t* Name = u"";
  };
  struct {
    std::vector<TNamed> Child, Parent;
  } cases[] = {
      {{{10, 20, 1}}, {{0, 100, 500}}},
      {{{50, 50, 1}, {10, 20, 2}, {10, 12, 3}}, {{0, 9, 100}, {10, 30, 200}, {31, 90, 300}}},
      {{{10, 20, 1}}, {{0, 100, 500}, {0, 5, 600}, {21, 30, 700}}},  // overlapping parent
      {{}, {{0, 10, 1}, {5, 20, 2}}},
      {{{3, 4, 1}}, {}},
      // An embedded map over part of a predefined range, with codes on both sides of it.
      {{{60, 60, 7}, {62, 70, 8, u"", u"x"}, {71, 71, 9, u"ab"}},
       {{0, 40, 1000}, {41, 80, 2000, u"cd"}, {81, 99, 3000}}},
      {{{60, 61, 7}, {20, 30, 5}}, {{25, 26, 10}, {40, 65, 20}}},
      {{{5, 4, 1}, {8, 8, 2}}, {{0, 50, 100}}},               // empty child record
      {{{8, 8, 2}}, {{0, 5, 100, u"", u"a"}, {6, 50, 200}}},  // named parent
      {{{0, 0, 32}, {2, 2, 32}}, {{1, 1, 32}, {3, 9, 65}, {10, 10, 65}}},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    THtCMap parent;
    for (const TNamed& r : cases[k].Parent)
      parent.AddRec(r.Start, r.End, r.Base, r.Ligature, r.Name);
    parent.Sort();
    THtCMap merged, laid, expected;
    for (THtCMap* map : {&merged, &laid, &expected})
      for (const TNamed& r : cases[k].Child)
        map->AddRec(r.Start, r.End, r.Base, r.Ligature, r.Name);
    MergeCMapUnderAndSort(merged, parent);
    laid.LayOver(parent);
    MergeCMapUnder(expected, parent);
    expected.Sort();
    for (const THtCMap* map : {&merged, &laid}) {
      const std::vector<THtCMapRec>& got = map->Records();
      const std::vector<THtCMapRec>& want = expected.Records();
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].CStart, want[i].CStart) << i;
        EXPECT_EQ(got[i].CEnd, want[i].CEnd) << i;
        EXPECT_EQ(got[i].CBase, want[i].CBase) << i;
        EXPECT_EQ(got[i].Name, want[i].Name) << i;
        EXPECT_EQ(got[i].Ligature, want[i].Ligature) << i;
      }
      for (uint32_t code = 0; code <= 101; ++code) {
        EXPECT_EQ(map->Decode(code), expected.Decode(code)) << code;
        PCMAPRec a = map->Find(code), b = expected.Find(code);
        ASSERT_EQ(a != nullptr, b != nullptr) << code;
        if (!a) continue;
        EXPECT_EQ(a->Ligature, b->Ligature) << code;
        EXPECT_EQ(a->Name.empty() || a->CStart != code, b->Name.empty() || b->CStart != code)
            << code;
      }
      for (int64_t last : {0, 9, 20, 61, 70, 255})
        EXPECT_EQ(map->Unambiguous(last), expected.Unambiguous(last)) << last;
      EXPECT_EQ(map->CIDCount(), expected.CIDCount());
      const std::vector<uint8_t> codes = Bytes({0, 8, 0, 61, 0, 62, 0, 71, 0, 90, 0, 200, 7});
      EXPECT_EQ(map->DecodeBytes(codes), expected.DecodeBytes(codes));
      EXPECT_EQ(map->DecodeANSIBytes(codes), expected.DecodeANSIBytes(codes));
    }
  }
}

// Own records that overlap, are empty or start at one code, over a base of many records: the map
// laid over the base answers each lookup as the merged map does, beyond the merged list's index
// (where its binary search meets the overlaps) as within it.
TEST(CodeRangeMap, LaidOverMapLooksUpAsTheMergedMap) {
  uint32_t seed = 20261214;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    THtCMap base;
    for (uint32_t code = next(40); code < 4000; code += 2 + next(60)) {
      const uint32_t end = code + next(50);
      base.AddRec(code, end, 1000 + next(5000));
      code = end;
    }
    base.Sort();
    THtCMap laid, merged;
    uint32_t start = 0;
    for (uint32_t i = 0, n = next(14); i < n; ++i) {
      start = next(5) == 0 ? start : next(4100);
      const uint32_t end = next(8) == 0 ? start - 1 : start + next(next(3) == 0 ? 1500 : 40);
      for (THtCMap* map : {&laid, &merged}) map->AddRec(start, end, 50000 + 1000 * i);
    }
    laid.LayOver(base);
    MergeCMapUnderAndSort(merged, base);
    for (uint32_t code = 0; code < 4600; ++code) {
      PCMAPRec a = laid.Find(code), b = merged.Find(code);
      ASSERT_EQ(a != nullptr, b != nullptr) << code;
      ASSERT_EQ(laid.Decode(code), merged.Decode(code)) << code;
    }
    EXPECT_EQ(laid.Records().size(), merged.Records().size());
  }
}

TEST(CodeRangeMap, Counts) {
  THtCMap map;
  EXPECT_EQ(map.BaseMin(), 0xFFFFu);
  map.AddRec(40, 40, 9, {}, u"x");
  Fill(map, {{1, 10, 500}, {20, 20, 0x1F600}, {30, 29, 7}});
  EXPECT_EQ(map.CIDCount(), 12u);
  EXPECT_EQ(map.BaseMin(), 7u);
  EXPECT_TRUE(map.HasSupplementaryPlane());
  size_t index = 0;
  EXPECT_TRUE(map.FindName(u"x", index));
  EXPECT_EQ(index, 3u);
  index = 0;
  EXPECT_FALSE(map.FindLigature(u"x", index));
}

TEST(BinaryCMap, ReadsEveryRecordType) {
  // Header 2; a comment; the name of a parent CMap; then one record of each type.
  auto data = Bytes({
      0x02, 0xE0, 3, 'a', 'b', 'c', 0xE1, 5, 'P', 'a', 'r', 'e', 'n', 0x01, 2, 0x00, 0x00, 0x00,
      0x00, 0x83, 0xFF, 0x7E,                 // code space 0000-0000,
                                              // 0001-FFFF
      0x20, 1, 0x10, 0x02, 0x07,              // notdef 10..12 -> 7: 10 is recorded
      0x50, 3, 0x20, 0x30, 0x00, 0x00,        // CID chars in sequence: 20..22 -> 30..32
      0x40, 2, 0x40, 0x05, 0x03, 0x03,        // CID chars: 40 -> 5, 44 -> 5 - 2 + 1
      0x70, 2, 0x50, 0x01, 0x64, 0x02, 0x65,  // CID ranges in sequence: 50-51, 52-54
      0x61, 2, 0x01, 0x00, 0x00, 0x81, 0x48, 0x01, 0x10, 0x0A,  // 0100 -> 200, 0102-0112 -> 10
      0x81, 2, 0x03, 0x00, 0x4E, 0x00, 0x02, 0x00,              // Unicode chars: 0300, 0303
      0xA2, 1, 0x02, 0x00, 0x02, 0x01, 0xF6, 0x00,  // Unicode range 0200-0202 -> U+1F600
  });
  THtCMap map;
  std::string parent;
  ReadBinaryCMap(data, map, &parent);
  map.Sort();
  EXPECT_EQ(parent, "Paren");
  EXPECT_EQ(map.CodeSpaceBytes, 2);
  struct {
    uint32_t Code, Value;
  } cases[] = {{0x10, 7},       {0x11, 0},       {0x20, 0x30}, {0x21, 0x31},     {0x22, 0x32},
               {0x40, 5},       {0x44, 4},       {0x41, 0},    {0x50, 100},      {0x51, 101},
               {0x52, 101},     {0x54, 103},     {0x100, 200}, {0x102, 10},      {0x112, 26},
               {0x300, 0x4E00}, {0x303, 0x4E01}, {0x301, 0},   {0x200, 0x1F600}, {0x202, 0x1F602}};
  for (auto c : cases) EXPECT_EQ(map.Decode(c.Code), c.Value) << std::hex << c.Code;
}

TEST(BinaryCMap, BadRecordsRaiseAndTruncatedDataStops) {
  struct {
    std::vector<uint8_t> Data;
    const char* Error;  // nullptr: reads without raising
  } cases[] = {
      {Bytes({0x02, 0xC0, 1}), "Incorrect rectype in BCMap"},
      {Bytes({0x04, 0x84, 1, 0x00, 0x01, 1, 2, 3, 4, 5}), "Wrong datasize in BCMAP"},
      {Bytes({0x02, 0x60, 1, 0x10, 0x82}), nullptr},  // ends inside a number
      {Bytes({0x02, 0x60, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x10, 0x01, 0x02}), nullptr},
      {Bytes({0x02, 0xE0, 0x7F, 'a'}), nullptr},  // comment longer than the data
      {Bytes({0x02, 0x63, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1}), nullptr},
      {Bytes({}), nullptr},
  };
  for (const auto& c : cases) {
    THtCMap map;
    if (c.Error) {
      try {
        ReadBinaryCMap(c.Data, map);
        ADD_FAILURE() << "no exception for " << c.Error;
      } catch (const EHtOfficeException& e) {
        EXPECT_STREQ(e.what(), c.Error);
      }
    } else {
      EXPECT_NO_THROW(ReadBinaryCMap(c.Data, map));
      EXPECT_LE(map.Count(), 1u);
    }
  }
}

}  // namespace cmap_test
