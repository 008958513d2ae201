// A checked reader of little- and big-endian values over bytes it does not own. Every offset and
// count comes from untrusted input, so each read is checked against the data without forming an
// out-of-range pointer or an overflowing sum; what happens past the end is chosen per reader:
// raise (the default), read the missing bytes as zero, or read a value cut off by the end as zero,
// as the lenient binary formats ask.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

enum class TPastEnd {
  Raise,  // a read outside the data raises EHtOfficeException
  Zero,   // missing bytes read as zero; a byte range is cut to the bytes that exist
  // A value not wholly inside the data reads as zero, the bytes of it that exist too (a field cut
  // off by the end of its record counts as absent); anything else as in Zero mode.
  ZeroWhole,
};

class TBinaryReader {
 public:
  static constexpr const char* kDefaultMessage = "Office container file is corrupted";

  // `message` is what a read outside the data raises with (Raise mode only).
  TBinaryReader(const uint8_t* data, size_t size, TPastEnd pastEnd = TPastEnd::Raise,
                const char* message = kDefaultMessage)
      : data_(data), size_(size), pastEnd_(pastEnd), message_(message) {}
  explicit TBinaryReader(std::span<const uint8_t> bytes, TPastEnd pastEnd = TPastEnd::Raise,
                         const char* message = kDefaultMessage)
      : TBinaryReader(bytes.data(), bytes.size(), pastEnd, message) {}

  int64_t Size() const { return static_cast<int64_t>(size_); }
  std::span<const uint8_t> Data() const { return {data_, size_}; }
  // True when `count` bytes at `offset` lie wholly inside the data (false for negative values).
  bool InRange(int64_t offset, int64_t count) const;

  // Reads at an absolute offset; the position is not used or moved.
  // The little-endian reads, the most frequent, read in place when wholly inside the data.
  uint8_t U8(int64_t offset) const { return static_cast<uint8_t>(InPlaceLE<1>(offset)); }
  uint16_t U16LE(int64_t offset) const { return static_cast<uint16_t>(InPlaceLE<2>(offset)); }
  uint16_t U16BE(int64_t offset) const;
  uint32_t U32LE(int64_t offset) const { return static_cast<uint32_t>(InPlaceLE<4>(offset)); }
  uint32_t U32BE(int64_t offset) const;
  uint64_t U64LE(int64_t offset) const { return InPlaceLE<8>(offset); }
  uint64_t U64BE(int64_t offset) const;
  int16_t I16LE(int64_t offset) const { return static_cast<int16_t>(U16LE(offset)); }
  int16_t I16BE(int64_t offset) const { return static_cast<int16_t>(U16BE(offset)); }
  int32_t I32LE(int64_t offset) const { return static_cast<int32_t>(U32LE(offset)); }
  int32_t I32BE(int64_t offset) const { return static_cast<int32_t>(U32BE(offset)); }
  float F32LE(int64_t offset) const;
  float F32BE(int64_t offset) const;
  double F64LE(int64_t offset) const;
  double F64BE(int64_t offset) const;
  // `count` bytes at `offset`, as a view into the data. In the zero modes the view is cut at the
  // end of the data, and a range with a negative offset or count is empty.
  std::span<const uint8_t> Bytes(int64_t offset, int64_t count) const;

  // Sequential reads from the position, which then moves past what was asked for (also in the
  // zero modes, where it may move past the end).
  int64_t Position() const { return position_; }
  // A negative position raises in every mode; a position past the end is allowed, the next read
  // there decides.
  void Seek(int64_t position);
  // A negative count raises in every mode: a length taken from input never moves backwards, so a
  // loop over length-prefixed records always ends.
  void Skip(int64_t count);
  int64_t Remaining() const;
  bool AtEnd() const { return position_ >= Size(); }

  uint8_t ReadU8() { return Advance(U8(position_), 1); }
  uint16_t ReadU16LE() { return Advance(U16LE(position_), 2); }
  uint16_t ReadU16BE() { return Advance(U16BE(position_), 2); }
  uint32_t ReadU32LE() { return Advance(U32LE(position_), 4); }
  uint32_t ReadU32BE() { return Advance(U32BE(position_), 4); }
  uint64_t ReadU64LE() { return Advance(U64LE(position_), 8); }
  uint64_t ReadU64BE() { return Advance(U64BE(position_), 8); }
  int16_t ReadI16LE() { return Advance(I16LE(position_), 2); }
  int16_t ReadI16BE() { return Advance(I16BE(position_), 2); }
  int32_t ReadI32LE() { return Advance(I32LE(position_), 4); }
  int32_t ReadI32BE() { return Advance(I32BE(position_), 4); }
  float ReadF32LE() { return Advance(F32LE(position_), 4); }
  float ReadF32BE() { return Advance(F32BE(position_), 4); }
  double ReadF64LE() { return Advance(F64LE(position_), 8); }
  double ReadF64BE() { return Advance(F64BE(position_), 8); }
  // A negative count raises in Raise mode and reads nothing, without moving, in the zero modes.
  std::span<const uint8_t> ReadBytes(int64_t count);

 private:
  // Copies `count` (at most 8) bytes at `offset` into `out`; when they are not all inside the
  // data, raises (Raise), zero-fills what lies outside (Zero) or zero-fills them all (ZeroWhole).
  void Fetch(int64_t offset, int count, uint8_t* out) const;
  uint64_t LE(int64_t offset, int count) const;
  template <int Count>
  uint64_t InPlaceLE(int64_t offset) const {
    if (offset >= 0 && static_cast<uint64_t>(offset) + Count <= size_) {
      const uint8_t* bytes = data_ + offset;
      if constexpr (std::endian::native == std::endian::little) {
        // One load of the value's own width.
        using TValue = std::conditional_t<
            Count == 1, uint8_t,
            std::conditional_t<Count == 2, uint16_t,
                               std::conditional_t<Count == 4, uint32_t, uint64_t>>>;
        static_assert(sizeof(TValue) == Count);
        TValue v;
        std::memcpy(&v, bytes, Count);
        return v;
      } else {
        uint64_t v = 0;
        for (int i = Count - 1; i >= 0; --i) v = (v << 8) | bytes[i];
        return v;
      }
    }
    return LE(offset, Count);
  }
  uint64_t BE(int64_t offset, int count) const;
  [[noreturn]] void Fail() const;
  template <typename T>
  T Advance(T value, int64_t count) {
    Skip(count);
    return value;
  }

  const uint8_t* data_;
  size_t size_;
  TPastEnd pastEnd_;
  const char* message_;
  int64_t position_ = 0;
};
