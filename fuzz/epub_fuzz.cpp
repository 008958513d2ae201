// Loads arbitrary bytes as an EPUB book the way the converter does (pictures off, embedded fonts
// on), then with pictures on and embedded, then in text-only mode through its callback.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "docconv/EPUBDocument.h"
#include "docconv/FontEmbedding.h"
#include "pdf/OTFFont.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool fontsInstalled = (SetFontToWOFF(&TOTFFont::ConvertToWOFF), true);
  (void)fontsInstalled;
  const std::vector<uint8_t> bytes(data, data + size);
  for (int mode = 0; mode < 3; ++mode) {
    try {
      TEPUBDocument book;
      if (mode == 1) {
        book.Images = true;
        book.EmbedImages = true;
      }
      book.SetTextOnly(mode == 2);
      book.LoadFromBytes(bytes);
      if (mode == 2) {
        book.Output->Clear();
        int chapters = 0;
        book.GetText([&](THtOfficeDocument&, TFastString&) { return ++chapters < 3; });
      } else {
        book.HTMLWithStyle();
        book.ImageData(u"cover.jpg");
      }
    } catch (const EHtException&) {
    }
  }
  return 0;
}
