#include "docconv/cfb/PropertySet.h"

#include <algorithm>
#include <array>
#include <memory>

#include "docconv/cfb/CDFContainer.h"
#include "platform/BinaryReader.h"
#include "platform/CodePages.h"

namespace {

// The property set stream header: byte order, version, system identifier, class id, then the
// number of sets and, for each, its format id and offset.
constexpr uint16_t kByteOrderMark = 0xFFFE;
constexpr int64_t kNumPropertySetsOffset = 24;
constexpr int64_t kFirstSetEntryOffset = 28;
constexpr int64_t kSetEntrySize = 20;
constexpr uint32_t kMaxPropertySets = 2;

// FMTID_SummaryInformation, {F29F85E0-4FF9-1068-AB91-08002B27B3D9}, as its bytes are stored.
constexpr std::array<uint8_t, 16> kFmtidSummaryInformation = {
    0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10, 0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};

// Property identifiers of the summary information set.
constexpr uint32_t PID_CODEPAGE = 0x01;
constexpr uint32_t PIDSI_TITLE = 0x02;
constexpr uint32_t PIDSI_AUTHOR = 0x04;
constexpr uint32_t PIDSI_KEYWORDS = 0x05;
constexpr uint32_t PIDSI_LASTAUTHOR = 0x08;

// Property types (the first field of a typed property value).
constexpr uint16_t VT_I2 = 0x0002;
constexpr uint16_t VT_LPSTR = 0x001E;
constexpr uint16_t VT_LPWSTR = 0x001F;

// The code page of a set whose strings are UTF-16 (CP_WINUNICODE).
constexpr int kCodePageUnicode = 1200;

// One property set: the bytes from its size field to its end, as far as the stream holds them.
class TPropertySet {
 public:
  explicit TPropertySet(std::span<const uint8_t> bytes) : set_(bytes) {
    const TBinaryReader reader(set_);
    if (!reader.InRange(0, 8)) return;
    const uint32_t size = reader.U32LE(0);
    if (size < 8) return;
    set_ = set_.first(std::min<size_t>(set_.size(), size));
    // Each entry is a property identifier and an offset: the count cannot exceed what the set
    // holds, whatever it claims.
    count_ = std::min<uint64_t>(reader.U32LE(4), (set_.size() - 8) / 8);
  }

  // Where the value of the property starts in the set (its type field), or -1.
  int64_t ValueOffset(uint32_t id) const {
    const TBinaryReader reader(set_);
    for (uint64_t i = 0; i < count_; ++i) {
      const auto entry = static_cast<int64_t>(8 + i * 8);
      if (reader.U32LE(entry) != id) continue;
      const int64_t offset = reader.U32LE(entry + 4);
      return reader.InRange(offset, 4) ? offset : -1;
    }
    return -1;
  }

  int CodePage() const {
    const int64_t at = ValueOffset(PID_CODEPAGE);
    const TBinaryReader reader(set_);
    // Stored as a signed 16-bit value: 65001 reads as -535.
    if (at < 0 || reader.U16LE(at) != VT_I2 || !reader.InRange(at + 4, 2)) return 0;
    return reader.U16LE(at + 4);
  }

  UString String(uint32_t id, int codePage) const {
    const int64_t at = ValueOffset(id);
    if (at < 0) return {};
    const TBinaryReader reader(set_, TPastEnd::Zero);
    const uint16_t type = reader.U16LE(at);
    const int64_t count = reader.U32LE(at + 4);
    if (type == VT_LPWSTR) return Utf16(reader.Bytes(at + 8, count * 2));
    if (type != VT_LPSTR) return {};
    const std::span<const uint8_t> bytes = reader.Bytes(at + 8, count);
    if (codePage == kCodePageUnicode) return Utf16(bytes);
    const std::span<const uint8_t> text =
        bytes.first(static_cast<size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin()));
    UString decoded;
    if (TryDecodeCodePage(text, codePage, decoded)) return decoded;
    return DecodeCodePage(text, kSystemAnsiCodePage);
  }

 private:
  // Little-endian UTF-16 up to its first U+0000.
  static UString Utf16(std::span<const uint8_t> bytes) {
    UString text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
      if (unit == 0) break;
      text += unit;
    }
    return text;
  }

  std::span<const uint8_t> set_;
  uint64_t count_ = 0;
};

}  // namespace

TSummaryInformation ParseSummaryInformation(std::span<const uint8_t> bytes) {
  TSummaryInformation info;
  const TBinaryReader reader(bytes);
  if (!reader.InRange(0, kFirstSetEntryOffset) || reader.U16LE(0) != kByteOrderMark) return info;
  const uint32_t sets = std::min(reader.U32LE(kNumPropertySetsOffset), kMaxPropertySets);
  for (uint32_t i = 0; i < sets; ++i) {
    const int64_t entry = kFirstSetEntryOffset + i * kSetEntrySize;
    if (!reader.InRange(entry, kSetEntrySize)) break;
    const std::span<const uint8_t> fmtid = reader.Bytes(entry, 16);
    if (!std::equal(fmtid.begin(), fmtid.end(), kFmtidSummaryInformation.begin())) continue;
    const int64_t offset = reader.U32LE(entry + 16);
    if (!reader.InRange(offset, 1)) break;
    const TPropertySet set(bytes.subspan(static_cast<size_t>(offset)));
    const int codePage = set.CodePage();
    info.Title = set.String(PIDSI_TITLE, codePage);
    info.Author = set.String(PIDSI_AUTHOR, codePage);
    info.Keywords = set.String(PIDSI_KEYWORDS, codePage);
    info.LastAuthor = set.String(PIDSI_LASTAUTHOR, codePage);
    break;
  }
  return info;
}

TSummaryInformation ReadSummaryInformation(const TCDFContainer& container) {
  const int index = container.IndexOf(u"\u0005SummaryInformation");
  if (index < 0) return {};
  const std::unique_ptr<TMemoryStream> stream = container.StreamByIndex(index);
  return ParseSummaryInformation(stream->Bytes());
}
