// The record layer of the PowerPoint binary reader: the record types it reads, and the 8-byte
// record header with its body cut to the container that holds it. Shared by the reader's document,
// slide and environment code, which read the fields of a stream's bytes with a TBinaryReader that
// takes a field cut off by the end as zero (TPastEnd::ZeroWhole).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/BinaryReader.h"
#include "platform/Exceptions.h"

namespace ppt_records {

// Record types, by the names the published format gives them.
inline constexpr uint16_t RT_Document = 0x03E8;
inline constexpr uint16_t RT_DocumentAtom = 0x03E9;
inline constexpr uint16_t RT_Slide = 0x03EE;
inline constexpr uint16_t RT_SlideAtom = 0x03EF;
inline constexpr uint16_t RT_Notes = 0x03F0;
inline constexpr uint16_t RT_Environment = 0x03F2;
inline constexpr uint16_t RT_SlidePersistAtom = 0x03F3;
inline constexpr uint16_t RT_MainMaster = 0x03F8;
inline constexpr uint16_t RT_ExternalObjectList = 0x0409;
inline constexpr uint16_t RT_DrawingGroup = 0x040B;
inline constexpr uint16_t RT_Drawing = 0x040C;
inline constexpr uint16_t RT_FontCollection = 0x07D5;
inline constexpr uint16_t RT_ColorSchemeAtom = 0x07F0;
inline constexpr uint16_t RT_ExternalObjectRefAtom = 0x0BC1;
inline constexpr uint16_t RT_PlaceholderAtom = 0x0BC3;
inline constexpr uint16_t RT_OutlineTextRefAtom = 0x0F9E;
inline constexpr uint16_t RT_TextHeaderAtom = 0x0F9F;
inline constexpr uint16_t RT_TextCharsAtom = 0x0FA0;
inline constexpr uint16_t RT_StyleTextPropAtom = 0x0FA1;
inline constexpr uint16_t RT_MasterTextPropAtom = 0x0FA2;
inline constexpr uint16_t RT_TextMasterStyleAtom = 0x0FA3;
inline constexpr uint16_t RT_TextCharFormatExceptionAtom = 0x0FA4;
inline constexpr uint16_t RT_TextBytesAtom = 0x0FA8;
inline constexpr uint16_t RT_FontEntityAtom = 0x0FB7;
inline constexpr uint16_t RT_FontEmbedDataBlob = 0x0FB8;
inline constexpr uint16_t RT_CString = 0x0FBA;
inline constexpr uint16_t RT_ExternalOleObjectAtom = 0x0FC3;
inline constexpr uint16_t RT_ExternalOleEmbed = 0x0FCC;
inline constexpr uint16_t RT_SlideListWithText = 0x0FF0;
inline constexpr uint16_t RT_UserEditAtom = 0x0FF5;
inline constexpr uint16_t RT_CurrentUserAtom = 0x0FF6;
inline constexpr uint16_t RT_ExternalOleObjectStg = 0x1011;
inline constexpr uint16_t RT_PersistDirectoryAtom = 0x1772;
inline constexpr uint16_t RT_CryptSession10Container = 0x2F14;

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
  const TBinaryReader header(b.subspan(at, 8));
  r.VerInstance = header.U16LE(0);
  r.Type = header.U16LE(2);
  r.Length = header.U32LE(4);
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
