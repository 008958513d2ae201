/*
 * Answers every font question with an empty result: no font for any resource, nothing decoded,
 * zero widths, mode and object number, and no family, bold or italic.
 */
#include "pdf/PDFTextFont.h"

#include "pdf/PDFProcessor.h"

// Placeholder until the font layer lands: no font, so no text is shown.
TPDFFont* PDFFontForResource(TPDFDocument&, TPDFObject*) { return nullptr; }
void PDFFontDecode(TPDFFont&, std::span<const uint8_t>, TPDFTextLine&) {}
double PDFFontLineWidth(TPDFFont&, const TPDFTextLine&, double) { return 0; }
bool PDFFontHasWidths(const TPDFFont&) { return false; }
uint32_t PDFFontSpaceWidth(const TPDFFont&) { return 0; }
// 0: codes count as raw, read through no encoding.
int PDFFontDecodeMode(const TPDFFont&) { return 0; }
std::string PDFFontFamily(const TPDFFont&) { return {}; }
bool PDFFontBold(const TPDFFont&) { return false; }
bool PDFFontItalic(const TPDFFont&) { return false; }
uint32_t PDFFontObjectNumber(const TPDFFont&) { return 0; }
