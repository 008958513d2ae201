// Installed fonts by family name, over fontconfig. The PDF reader borrows the character map of an
// installed font of a document font's family; only a font of exactly that family will do, so this
// lists fonts instead of asking fontconfig for its best match (which substitutes another family).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/UString.h"

// An installed font: its file and, in a collection, the face.
struct TInstalledFont {
  std::string File;
  uint32_t Face = 0;
  auto operator<=>(const TInstalledFont&) const = default;
};

// The installed TrueType or OpenType font whose family name equals `family` (ASCII letters
// compared without regard to case), preferring the regular upright face, found without reading
// it; nothing when no such font is installed. Type 1 and bitmap fonts are not candidates: the
// caller reads the result as a TrueType/OpenType program. Every spelling of a family that differs
// in the case of its letters finds the same font.
std::optional<TInstalledFont> FindInstalledFont(UStringView family);
// The bytes of the font's face (a face of a collection as a standalone font file); nothing when
// its file cannot be read.
std::optional<std::vector<uint8_t>> ReadInstalledFont(const TInstalledFont& font);
// The bytes of the installed font of `family` (FindInstalledFont, then ReadInstalledFont).
std::optional<std::vector<uint8_t>> InstalledFontData(UStringView family);

// One face of a TrueType/OpenType collection ('ttcf') as a standalone font file: its table
// directory followed by its tables. Bytes that are no collection come back unchanged; nothing for
// a face the collection does not have or a directory that points outside the data.
std::optional<std::vector<uint8_t>> SfntFace(const std::vector<uint8_t>& bytes, uint32_t index);
