// What a PowerPoint presentation keeps beside its slides and that the slides' shapes ask about:
// the environment's font collection, the list of embedded OLE objects and where their storages
// are, and the records that hold them. The document and slide members that answer the shapes'
// questions (font names, scheme colours, embedded objects) are implemented with them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "officebin/officeart/OfficeArtShape.h"
#include "officebin/ppt/PowerPointRecords.h"
#include "platform/CSSStyleSet.h"
#include "platform/UString.h"

class TOfficeObject;
class TPowerPointSlide;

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

// Text styles by text type (0 title, 1 body, 2 notes, 4 other, 5 centred body, 6 centred title,
// 7 half body, 8 quarter body), each an array by indent level of runs whose Style, Prefix, Color
// and FontIndex hold that level's formatting.
using TStyleTypeLevelArray = std::vector<std::vector<TOfficeTextRun>>;

// The fonts and text styles of the document's environment.
struct TPPTTextInfoContainer {
  std::vector<TPPTFontCollectionEntry> Fonts;
  TStyleTypeLevelArray ParagraphLevels;
  TStyleTypeLevelArray CharacterLevels;
  TCSSStyleSet DefaultCharacterStyle;
};

// The text types a master style names, and the indent levels it holds for one type.
inline constexpr size_t kPPTTextTypes = 9;
inline constexpr size_t kPPTStyleLevels = 5;

// Overlays a text master style atom (its instance the text type) onto the level arrays: each
// level's paragraph and character formats replace the properties they set. `fonts` names bullet
// fonts. Types past the last one and levels past the fifth are passed over.
void ReadPPTTextMasterStyle(std::span<const uint8_t> b, const ppt_records::TRecord& atom,
                            TOfficeObject* fonts, TStyleTypeLevelArray& paragraphs,
                            TStyleTypeLevelArray& characters);

// Completes text type `to` from type `from`: every level of `from` gives the same level of `to`
// the properties it lacks, and its colour, prefix and font when `to` has none.
void MergePPTTextType(TStyleTypeLevelArray& levels, size_t to, size_t from);
// The centred, half and quarter types completed from the title and body types.
void CompletePPTTextTypes(TStyleTypeLevelArray& levels);

// Gives the shapes of a slide or master their inherited formatting: from the master shape each
// names (looked up in `masterShapes`, which may be null), then from the text styles of each
// member of `chain` (the slide, its master, that master's master ...) for the shape's text type
// and each run's level. Shapes without runs get one run over their whole text.
void StylePPTShapes(TOfficeArtShapes& shapes, const TOfficeArtShapes* masterShapes,
                    const std::vector<TPowerPointSlide*>& chain);

// The fonts of a font collection container; a child other than a font or an embedded font's data
// is a structure error.
void ReadPPTFontCollection(std::span<const uint8_t> b, const ppt_records::TRecord& collection,
                           std::vector<TPPTFontCollectionEntry>& fonts);

// The embedded OLE objects of an external object list container (hyperlinks and other external
// objects are passed over).
void ReadPPTExObjList(std::span<const uint8_t> b, const ppt_records::TRecord& list,
                      std::vector<TPPTExObject>& objects);

// A slide's master chain (a title master, its slide master ...) is cut after this many members.
inline constexpr size_t kMaxPPTMasterChain = 16;

// What the slides may take of the drawings they share (master shapes, embedded objects' pictures)
// in all: this many characters for each byte of the "PowerPoint Document" stream, and never less
// than the floor. Decks as PowerPoint and LibreOffice write them take less than one.
inline constexpr size_t kPPTSharedDrawingPerByte = 8;
inline constexpr size_t kMinPPTSharedDrawing = size_t{4} << 20;

// What the pictures of a BLIP store may inflate to together.
inline constexpr size_t kMaxPPTPictureStore = size_t{256} << 20;
