// The record layer of the PowerPoint binary reader: little-endian numbers read from a stream's
// bytes (0 past the end), and the 8-byte record header with its body cut to the container that
// holds it. Shared by the reader's document, slide and environment code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/Exceptions.h"

namespace ppt_records {

// Record types of the text atoms, read both by the slide lists and by the shapes' text boxes.
inline constexpr uint16_t kTextHeaderAtom = 0x0F9F;
inline constexpr uint16_t kTextCharsAtom = 0x0FA0;
inline constexpr uint16_t kStyleTextPropAtom = 0x0FA1;
inline constexpr uint16_t kTextBytesAtom = 0x0FA8;
inline constexpr uint16_t kTextMasterStyleAtom = 0x0FA3;

inline uint16_t U16(std::span<const uint8_t> b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline uint32_t U32(std::span<const uint8_t> b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A record header and where its body lies in its stream.
struct TRecord {
  uint16_t VerInstance = 0;
  uint16_t Type = 0;
  uint32_t Length = 0;
  size_t Body = 0;
  size_t End = 0;  // the body's end, within the enclosing container
  uint16_t Instance() const { return VerInstance >> 4; }
};

// The record at `at`, its body ending no later than `limit`; false when no full header fits.
inline bool ReadRecord(std::span<const uint8_t> b, size_t at, size_t limit, TRecord& r) {
  limit = std::min(limit, b.size());
  if (at > limit || limit - at < 8) return false;
  r.VerInstance = U16(b, at);
  r.Type = U16(b, at + 2);
  r.Length = U32(b, at + 4);
  r.Body = at + 8;
  r.End = r.Body + std::min<size_t>(r.Length, limit - r.Body);
  return true;
}

// The record at `offset` of the whole stream, which must be of `type` and fit in the stream.
inline TRecord RecordAt(std::span<const uint8_t> b, size_t offset, uint16_t type,
                        const char* what) {
  TRecord r;
  if (!ReadRecord(b, offset, b.size(), r) || r.Type != type)
    throw EHtOfficeException(std::string("The presentation is damaged: no ") + what +
                             " at offset " + std::to_string(offset));
  if (r.Body + r.Length > b.size())
    throw EHtOfficeException(std::string("The presentation is damaged: the ") + what +
                             " runs past its stream");
  return r;
}

}  // namespace ppt_records
