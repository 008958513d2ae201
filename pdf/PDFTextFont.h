// What text showing asks of a PDF font, in one place: the font of a /Font resource entry, the
// decoding of a string's bytes into characters and codes, widths, and the font's style name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class TPDFDocument;
class TPDFFont;
class TPDFObject;
struct TPDFTextLine;

// The document's font for a font dictionary (cached by object number), or a fallback that reads
// the codes as Latin-1 when the font cannot be built; null only when `dictionary` is not one.
TPDFFont* PDFFontForResource(TPDFDocument& document, TPDFObject* dictionary);
// Appends the characters and codes of `bytes`; each appended character gets a 0 adjustment slot.
void PDFFontDecode(TPDFFont& font, std::span<const uint8_t> bytes, TPDFTextLine& line);
// The advance of the line's codes at `size`, in text-space units.
double PDFFontLineWidth(TPDFFont& font, const TPDFTextLine& line, double size);
bool PDFFontHasWidths(const TPDFFont& font);
uint32_t PDFFontSpaceWidth(const TPDFFont& font);
// 1 or 2 when codes become Unicode through an encoding or ToUnicode map, 0 for raw codes.
int PDFFontDecodeMode(const TPDFFont& font);
// The family for the style text, reduced to characters that cannot end a CSS string or rule.
std::string PDFFontFamily(const TPDFFont& font);
bool PDFFontBold(const TPDFFont& font);
bool PDFFontItalic(const TPDFFont& font);
uint32_t PDFFontObjectNumber(const TPDFFont& font);
