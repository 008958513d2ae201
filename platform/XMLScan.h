// TXMLScan: a strict reading of the XML that packages are made of (a declaration, elements,
// attributes, text, the five predefined entities and character references, all in UTF-8), in
// front of expat. It takes on only what it is sure of and reads it into a flat list of events that
// the tree parse replays; anything else (a DOCTYPE, comments, processing instructions, CDATA,
// another encoding, a name outside ASCII, any error at all) makes it give up, and
// the whole document goes to expat, which then reads it, refuses it or names its error as always.
// Nothing is reported while the scan runs, so giving up leaves nothing to undo.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/UString.h"

class TXMLScan {
 public:
  // The kind of an event, in the low two bits of its first word:
  // - start tag: the name's string id above the kind bits, then the number of attributes, then
  //   the number of child elements, then the name's and the value's string id of each attribute
  //   in document order;
  // - end tag (also after the start tag of an empty element): the kind alone;
  // - text (the characters between two tags inside the document element, never empty): the kind
  //   with kPlainText above it when the bytes are ASCII without references or CRs, then the offset
  //   and the length of the bytes in the input.
  enum : uint32_t { kStart = 0, kEnd = 1, kText = 2 };
  static constexpr uint32_t kKindMask = 3;
  static constexpr uint32_t kPlainText = 4;
  static constexpr uint32_t kNoString = UINT32_MAX;

  // A name or attribute value as written: its bytes in the input. A plain string is ASCII without
  // references and without white space to normalise; its characters are its bytes.
  struct TString {
    uint32_t Offset;
    uint32_t Length;
    uint32_t Hash;
    bool Plain;
  };

  // Reads `utf8` to its end. False when the document holds anything the scan does not take on,
  // or elements nested deeper than `maxDepth`; the events are then of no use. Checks the work
  // meter once for every MB read.
  bool Read(std::string_view utf8, size_t maxDepth);

  const std::vector<uint32_t>& Events() const { return FEvents; }
  // Names and values by id. Names, of any length, and values up to kSharedValueBytes appear once
  // however often the document repeats them (an attribute's name is known again by its id); a
  // longer value has an id of its own at every use.
  const std::vector<TString>& Strings() const { return FStrings; }
  std::string_view Input() const { return FInput; }
  std::string_view Bytes(const TString& s) const { return FInput.substr(s.Offset, s.Length); }
  // How many elements and attributes the document has; how many texts and text bytes, leaving
  // out what looks like white space between tags (for the room a tree of it needs).
  size_t Elements() const { return FElements; }
  size_t Attributes() const { return FAttributes; }
  size_t Texts() const { return FTexts; }
  size_t TextBytes() const { return FTextBytes; }
  // The id of the name "xml:space", kNoString when the document has none.
  uint32_t XmlSpaceName() const { return FXmlSpace; }

  // The characters of bytes the scan took: references decoded, a CR LF pair or a lone CR made a
  // line feed and, in an attribute value, tab and line feed made blanks as XML normalises
  // attribute values. Appends to `out`.
  static void Decode(std::string_view bytes, bool attributeValue, UString& out);

  static constexpr size_t kSharedValueBytes = 64;

  // The storage of the scan's lists, which keep their room from one Read to the next (null for a
  // list that has none), and the bytes they have room for.
  std::array<const void*, 4> Buffers() const {
    return {FEvents.data(), FStrings.data(), FTable.data(), FOpen.data()};
  }
  size_t BufferBytes() const {
    return FEvents.capacity() * sizeof(uint32_t) + FStrings.capacity() * sizeof(TString) +
           FTable.capacity() * sizeof(uint32_t) + FOpen.capacity() * sizeof(TOpen);
  }

 private:
  // The open elements: the name's id and where the start event is.
  struct TOpen {
    uint32_t Name;
    uint32_t Head;
  };

  bool Declaration(const uint8_t*& p);
  bool StartTag(const uint8_t*& p, size_t maxDepth, bool& empty, TOpen& open);
  // `name`: the string is a name, kept once whatever its length.
  [[gnu::always_inline]] inline uint32_t Intern(const uint8_t* begin, size_t length, uint32_t hash,
                                                bool plain, bool name);
  void GrowTable();

  std::string_view FInput;
  const uint8_t* FBegin = nullptr;
  const uint8_t* FEnd = nullptr;
  std::vector<uint32_t> FEvents;
  std::vector<TString> FStrings;
  // Open addressing over FStrings: id + 1, 0 for a free slot; FInterned of them are taken.
  std::vector<uint32_t> FTable;
  size_t FInterned = 0;
  std::vector<TOpen> FOpen;
  uint32_t FXmlSpace = kNoString;
  size_t FElements = 0;
  size_t FAttributes = 0;
  size_t FTexts = 0;
  size_t FTextBytes = 0;
};
