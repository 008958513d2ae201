// Reads arbitrary bytes as a CFF program (FontFile3) and looks glyph names up, as the PDF fonts
// do. Only the font reader's exception may come out; anything else is a finding.
#include <cstddef>
#include <cstdint>

#include "drawing/fonts/CFFFont.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TCFFFont font;
    font.LoadCFFFont({data, size});
    font.GlyphIndexOfName("A");
    font.GlyphIndexOfName(".notdef");
    font.SIDString(391);
  } catch (const EHtFontException&) {
  }
  return 0;
}
