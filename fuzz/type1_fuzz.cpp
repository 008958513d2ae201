// Runs arbitrary bytes as a Type 1 font program (PFA, PFB or raw .t1) and takes its font
// dictionary apart, as the PDF fonts do. Only the interpreter's and font reader's exceptions may
// come out; anything else (a crash, a hang, unbounded memory) is a finding.
#include <cstddef>
#include <cstdint>

#include "drawing/fonts/CFFFont.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TCFFFont font;
    font.LoadType1Font({data, size});
    font.GlyphIndexOfName("A");
  } catch (const EHtException&) {
  }
  return 0;
}
