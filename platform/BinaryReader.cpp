/*
 * Carries out the reader's checked reads: Fetch copies up to eight bytes or applies the past-end
 * mode, and the endian helpers assemble them; Bytes gives a view; the sequential reads and Skip
 * move the position through Seek, which rejects negatives in every mode.
 */
#include "platform/BinaryReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Exceptions.h"

namespace {

// First byte least significant: bytes 01 02 give 0x0201.
uint64_t AssembleLE(const uint8_t* b, int count) {
  uint64_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

// First byte most significant: bytes 01 02 give 0x0102.
uint64_t AssembleBE(const uint8_t* b, int count) {
  uint64_t v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | b[i];
  return v;
}

}  // namespace

void TBinaryReader::Fail() const { throw EHtOfficeException(message_); }

// With 10 bytes, offset 8 and count 4 fail, since 8 > 10 - 4.
bool TBinaryReader::InRange(int64_t offset, int64_t count) const {
  // Compared without forming offset + count, which could overflow.
  return offset >= 0 && count >= 0 && static_cast<uint64_t>(count) <= size_ &&
         static_cast<uint64_t>(offset) <= size_ - static_cast<uint64_t>(count);
}

void TBinaryReader::Fetch(int64_t offset, int count, uint8_t* out) const {
  if (InRange(offset, count)) {
    std::memcpy(out, data_ + offset, static_cast<size_t>(count));
    return;
  }
  // Fail throws, so Raise mode never reaches the zero-filling below.
  if (pastEnd_ == TPastEnd::Raise) Fail();
  if (pastEnd_ == TPastEnd::ZeroWhole) {
    std::memset(out, 0, static_cast<size_t>(count));
    return;
  }
  // Zero mode: with offset -1 and count 2, out[0] is 0 and out[1] is the first byte of the data.
  for (int i = 0; i < count; ++i) {
    // Each byte checked on its own: the run may start before the data or end after it.
    int64_t at;
    bool inside =
        !__builtin_add_overflow(offset, i, &at) && at >= 0 && static_cast<uint64_t>(at) < size_;
    out[i] = inside ? data_[at] : 0;
  }
}

uint64_t TBinaryReader::LE(int64_t offset, int count) const {
  uint8_t b[8];
  Fetch(offset, count, b);
  return AssembleLE(b, count);
}

uint64_t TBinaryReader::BE(int64_t offset, int count) const {
  uint8_t b[8];
  Fetch(offset, count, b);
  return AssembleBE(b, count);
}

uint16_t TBinaryReader::U16BE(int64_t offset) const { return static_cast<uint16_t>(BE(offset, 2)); }
uint32_t TBinaryReader::U32BE(int64_t offset) const { return static_cast<uint32_t>(BE(offset, 4)); }
uint64_t TBinaryReader::U64BE(int64_t offset) const { return BE(offset, 8); }

float TBinaryReader::F32LE(int64_t offset) const { return std::bit_cast<float>(U32LE(offset)); }
float TBinaryReader::F32BE(int64_t offset) const { return std::bit_cast<float>(U32BE(offset)); }
double TBinaryReader::F64LE(int64_t offset) const { return std::bit_cast<double>(U64LE(offset)); }
double TBinaryReader::F64BE(int64_t offset) const { return std::bit_cast<double>(U64BE(offset)); }

std::span<const uint8_t> TBinaryReader::Bytes(int64_t offset, int64_t count) const {
  if (InRange(offset, count)) return {data_ + offset, static_cast<size_t>(count)};
  if (pastEnd_ == TPastEnd::Raise) Fail();
  // Zero modes: with 10 bytes, offset 8 and count 4 are cut to 2 bytes; a range starting at or
  // past the end is empty.
  if (offset < 0 || count <= 0 || static_cast<uint64_t>(offset) >= size_) return {};
  size_t available = size_ - static_cast<size_t>(offset);
  return {data_ + offset, std::min(available, static_cast<size_t>(count))};
}

void TBinaryReader::Seek(int64_t position) {
  if (position < 0) Fail();
  position_ = position;
}

void TBinaryReader::Skip(int64_t count) {
  int64_t target;
  if (count < 0 || __builtin_add_overflow(position_, count, &target)) Fail();
  Seek(target);
}

std::span<const uint8_t> TBinaryReader::ReadBytes(int64_t count) {
  if (count < 0) {
    if (pastEnd_ == TPastEnd::Raise) Fail();
    return {};
  }
  // Advance moves by the count asked for, not by the length of a cut view, so the position may
  // pass the end.
  return Advance(Bytes(position_, count), count);
}

// Past the end, none remains rather than a negative count.
int64_t TBinaryReader::Remaining() const { return position_ >= Size() ? 0 : Size() - position_; }
