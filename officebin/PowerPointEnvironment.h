// What a PowerPoint presentation keeps beside its slides and that the slides' shapes ask about:
// the environment's font collection, the list of embedded OLE objects and where their storages
// are, and the records that hold them. The document and slide members that answer the shapes'
// questions (font names, scheme colours, embedded objects) are implemented with them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "officebin/PowerPointRecords.h"
#include "platform/UString.h"

// One font of the environment's font collection (the FontEntityAtom body).
struct TPPTFontCollectionEntry {
  std::array<char16_t, 32> FaceName{};  // ended by a 0 character when shorter
  uint8_t CharSet = 0;
  uint8_t Flags = 0;
  uint8_t FontType = 0;
  uint8_t PitchAndFamily = 0;

  // The face name up to its first 0 character.
  UString Name() const;
};

// An embedded OLE object of the document's object list: the id shapes name it by, and the persist
// object of its storage.
struct TPPTExObject {
  int32_t ExObjId = 0;
  uint32_t PersistIdRef = 0;
};

// The fonts and text styles of the document's environment.
struct TPPTTextInfoContainer {
  std::vector<TPPTFontCollectionEntry> Fonts;
};

// The fonts of a font collection container; a child other than a font or an embedded font's data
// is a structure error.
void ReadPPTFontCollection(std::span<const uint8_t> b, const ppt_records::TRecord& collection,
                           std::vector<TPPTFontCollectionEntry>& fonts);

// The embedded OLE objects of an external object list container (hyperlinks and other external
// objects are passed over).
void ReadPPTExObjList(std::span<const uint8_t> b, const ppt_records::TRecord& list,
                      std::vector<TPPTExObject>& objects);

// What an embedded object's storage may inflate to.
inline constexpr size_t kMaxPPTInflatedObject = size_t{64} << 20;
