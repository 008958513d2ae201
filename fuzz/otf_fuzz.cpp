// Reads arbitrary bytes as a TrueType/OpenType program (with a CFF program inside when it has one),
// asks its character maps, and writes it as WOFF, as the PDF fonts and the DOCX reader do. Only the
// font reader's exception may come out; anything else is a finding.
#include <cstddef>
#include <cstdint>

#include "drawing/fonts/OTFFont.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TOTFFont font;
    font.SkipLayoutTables = true;
    font.LoadFromBytes({data, size});
    if (font.cmap) {
      for (uint32_t code : {0x20u, 0x41u, 0xE9u, 0x4E00u, 0xFFFFu, 0x1F600u})
        font.cmap->UnicodeToGlyph(code);
      if (font.cmap->Format4) {
        font.cmap->Format4->GlyphToChar(3);
        font.cmap->Format4->LastCode();
      }
      for (const auto& table : font.cmap->Subtables) table->GlyphToChar(1);
    }
    font.FontFaceRule(u"F'<>");
  } catch (const EHtFontException&) {
  }
  return 0;
}
