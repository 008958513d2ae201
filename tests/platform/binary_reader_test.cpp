#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/BinaryReader.h"
#include "platform/Exceptions.h"

namespace binary_reader_test {

namespace {

// Eight bytes in their own heap block, so that AddressSanitizer sees any byte read beside them.
std::unique_ptr<uint8_t[]> Data() {
  auto data = std::make_unique<uint8_t[]>(8);
  const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x80};
  std::memcpy(data.get(), bytes, 8);
  return data;
}

}  // namespace

TEST(BinaryReader, ValuesInBothByteOrders) {
  auto data = Data();
  TBinaryReader r(data.get(), 8);
  EXPECT_EQ(r.U8(7), 0x80);
  EXPECT_EQ(r.U16LE(0), 0x0201);
  EXPECT_EQ(r.U16BE(0), 0x0102);
  EXPECT_EQ(r.U32LE(4), 0x80070605u);
  EXPECT_EQ(r.U32BE(4), 0x05060780u);
  EXPECT_EQ(r.U64LE(0), 0x8007060504030201u);
  EXPECT_EQ(r.U64BE(0), 0x0102030405060780u);
  EXPECT_EQ(r.I16LE(6), static_cast<int16_t>(0x8007));
  EXPECT_EQ(r.I16BE(6), 0x0780);
  EXPECT_EQ(r.I32LE(4), static_cast<int32_t>(0x80070605));
  EXPECT_EQ(r.I32BE(4), 0x05060780);

  const uint8_t floats[] = {0x00, 0x00, 0xC0, 0x3F, 0x3F, 0xC0, 0x00, 0x00,  // 1.5f LE, BE
                            0,    0,    0,    0,    0,    0,    0x04, 0xC0,
                            0xC0, 0x04, 0,    0,    0,    0,    0,    0};  // -2.5
  TBinaryReader f(floats, sizeof floats);
  EXPECT_EQ(f.F32LE(0), 1.5f);
  EXPECT_EQ(f.F32BE(4), 1.5f);
  EXPECT_EQ(f.F64LE(8), -2.5);
  EXPECT_EQ(f.F64BE(16), -2.5);
}

TEST(BinaryReader, SequentialReadsMoveThePosition) {
  auto data = Data();
  TBinaryReader r(data.get(), 8);
  EXPECT_EQ(r.ReadU8(), 0x01);
  EXPECT_EQ(r.ReadU16BE(), 0x0203);
  r.Skip(1);
  auto bytes = r.ReadBytes(2);
  ASSERT_EQ(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0x05);
  EXPECT_EQ(r.Position(), 6);
  EXPECT_EQ(r.Remaining(), 2);
  EXPECT_EQ(r.ReadU16LE(), 0x8007);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_THROW(r.ReadU8(), EHtOfficeException);
  EXPECT_EQ(r.Position(), 8) << "a failed read does not move";
  r.Seek(0);
  EXPECT_EQ(r.ReadU32LE(), 0x04030201u);
}

// Every way an offset or count taken from a file can point outside the data: past the end,
// straddling it, negative, huge, and counts whose sum with the offset wraps 32 or 64 bits.
// In Raise mode each raises; in Zero mode each yields zeros for the missing bytes; in ZeroWhole
// mode a value yields zero also for the bytes of it that exist, a byte range as in Zero mode; in
// none does a byte outside the data get read (the asan build checks that).
TEST(BinaryReader, NoReadLeavesTheData) {
  auto data = Data();
  struct Case {
    const char* what;
    std::function<uint64_t(const TBinaryReader&)> read;
    uint64_t zeroModeValue;
    uint64_t wholeModeValue;
  };
  const int64_t k4G = int64_t{1} << 32;
  const Case cases[] = {
      {"u8 at the end", [](auto& r) { return r.U8(8); }, 0, 0},
      {"u16 straddling the end", [](auto& r) { return r.U16LE(7); }, 0x0080, 0},
      {"u32 straddling the end BE", [](auto& r) { return r.U32BE(6); }, 0x07800000, 0},
      {"u64 at offset 1", [](auto& r) { return r.U64LE(1); }, 0x0080070605040302, 0},
      {"u32 at -1", [](auto& r) { return r.U32LE(-1); }, 0x00030201 << 8, 0},
      {"u16 at INT64_MIN", [](auto& r) { return r.U16LE(INT64_MIN); }, 0, 0},
      {"u64 at INT64_MAX", [](auto& r) { return r.U64BE(INT64_MAX); }, 0, 0},
      {"u32 at INT64_MAX - 2", [](auto& r) { return r.U32LE(INT64_MAX - 2); }, 0, 0},
      {"u32 at 2^32 + 2", [=](auto& r) { return r.U32LE(k4G + 2); }, 0, 0},
      {"u32 at 0xFFFFFFFE", [](auto& r) { return r.U32LE(0xFFFFFFFE); }, 0, 0},
      {"bytes 2^32 - 1 at 2", [](auto& r) { return r.Bytes(2, 0xFFFFFFFF).size(); }, 6, 6},
      {"bytes 2^32 + 2 at 2", [=](auto& r) { return r.Bytes(2, k4G + 2).size(); }, 6, 6},
      {"bytes INT64_MAX at 1", [](auto& r) { return r.Bytes(1, INT64_MAX).size(); }, 7, 7},
      {"bytes 4 at INT64_MAX", [](auto& r) { return r.Bytes(INT64_MAX, 4).size(); }, 0, 0},
      {"bytes -1 at 0", [](auto& r) { return r.Bytes(0, -1).size(); }, 0, 0},
      {"bytes 4 at -2", [](auto& r) { return r.Bytes(-2, 4).size(); }, 0, 0},
      {"bytes 1 at 8", [](auto& r) { return r.Bytes(8, 1).size(); }, 0, 0},
  };
  TBinaryReader raising(data.get(), 8);
  TBinaryReader zeroing(data.get(), 8, TPastEnd::Zero);
  TBinaryReader wholeZeroing(data.get(), 8, TPastEnd::ZeroWhole);
  for (const Case& c : cases) {
    EXPECT_THROW(c.read(raising), EHtOfficeException) << c.what;
    EXPECT_EQ(c.read(zeroing), c.zeroModeValue) << c.what;
    EXPECT_EQ(c.read(wholeZeroing), c.wholeModeValue) << c.what;
  }
  // A value wholly inside reads the same in every mode.
  EXPECT_EQ(wholeZeroing.U32LE(4), 0x80070605u);
  EXPECT_EQ(wholeZeroing.U16BE(6), 0x0780);
}

TEST(BinaryReader, RangesAtTheEdgesAreInside) {
  auto data = Data();
  TBinaryReader r(data.get(), 8);
  EXPECT_TRUE(r.InRange(0, 8));
  EXPECT_TRUE(r.InRange(8, 0));
  EXPECT_FALSE(r.InRange(9, 0));
  EXPECT_FALSE(r.InRange(1, 8));
  EXPECT_EQ(r.Bytes(8, 0).size(), 0u);
  EXPECT_EQ(r.U64LE(0), 0x8007060504030201u);
  TBinaryReader empty(nullptr, 0);
  EXPECT_TRUE(empty.InRange(0, 0));
  EXPECT_THROW(empty.U8(0), EHtOfficeException);
}

TEST(BinaryReader, PositionsThatCannotExistRaiseInBothModes) {
  auto data = Data();
  for (TPastEnd mode : {TPastEnd::Raise, TPastEnd::Zero, TPastEnd::ZeroWhole}) {
    TBinaryReader r(data.get(), 8, mode);
    EXPECT_THROW(r.Seek(-1), EHtOfficeException);
    r.Seek(INT64_MAX - 1);
    EXPECT_THROW(r.Skip(2), EHtOfficeException);
    EXPECT_THROW(r.Skip(INT64_MIN), EHtOfficeException);
    EXPECT_EQ(r.Position(), INT64_MAX - 1);
    EXPECT_EQ(r.Remaining(), 0);
  }
  // Zero mode reads on past the end; the position follows what was asked for.
  TBinaryReader z(data.get(), 8, TPastEnd::Zero);
  z.Seek(6);
  EXPECT_EQ(z.ReadU32LE(), 0x8007u);
  EXPECT_EQ(z.Position(), 10);
  EXPECT_EQ(z.ReadU16LE(), 0);
}

// A negative count taken from a length field: Raise mode raises, Zero mode reads nothing and
// stays put; neither mode ever moves backwards.
TEST(BinaryReader, NegativeCountsNeverMoveBackwards) {
  auto data = Data();
  struct Case {
    const char* What;
    TPastEnd Mode;
    std::function<size_t(TBinaryReader&)> Read;
    bool Raises;
  };
  const Case cases[] = {
      {"ReadBytes(-4), raise", TPastEnd::Raise, [](auto& r) { return r.ReadBytes(-4).size(); },
       true},
      {"ReadBytes(-4), zero", TPastEnd::Zero, [](auto& r) { return r.ReadBytes(-4).size(); },
       false},
      {"ReadBytes(INT64_MIN), zero", TPastEnd::Zero,
       [](auto& r) { return r.ReadBytes(INT64_MIN).size(); }, false},
      {"Skip(-4), raise", TPastEnd::Raise,
       [](auto& r) {
         r.Skip(-4);
         return size_t{0};
       },
       true},
      {"Skip(-1), zero", TPastEnd::Zero,
       [](auto& r) {
         r.Skip(-1);
         return size_t{0};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TBinaryReader r(data.get(), 8, c.Mode);
    r.Seek(6);
    if (c.Raises) {
      EXPECT_THROW(c.Read(r), EHtOfficeException);
    } else {
      EXPECT_EQ(c.Read(r), 0u);
    }
    EXPECT_EQ(r.Position(), 6);
  }

  // Length-prefixed records whose second length is -4: the loop ends instead of reading the same
  // length again and again.
  const uint8_t records[] = {2, 0, 0, 0, 'a', 'b', 0xFC, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'c'};
  for (TPastEnd mode : {TPastEnd::Raise, TPastEnd::Zero}) {
    TBinaryReader r(records, sizeof records, mode);
    int rounds = 0;
    try {
      for (; !r.AtEnd() && rounds < 100; ++rounds) r.ReadBytes(r.ReadI32LE());
    } catch (const EHtOfficeException&) {
    }
    EXPECT_LT(rounds, 10);
  }
}

TEST(BinaryReader, RaisesWithTheReadersMessage) {
  auto data = Data();
  try {
    TBinaryReader(data.get(), 8).U32LE(6);
    FAIL();
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "Office container file is corrupted");
  }
  try {
    TBinaryReader(data.get(), 8, TPastEnd::Raise, "Picture data is truncated").U8(9);
    FAIL();
  } catch (const EHtOfficeException& e) {
    EXPECT_STREQ(e.what(), "Picture data is truncated");
  }
}

}  // namespace binary_reader_test
