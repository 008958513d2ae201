// Loads arbitrary bytes as a PDF document and builds a font from every font dictionary in it,
// then decodes strings through each font and measures them, as text showing does. Objects are
// parsed on first use, so every numbered object is asked for first. Half of the inputs (by the
// low bit of their size) are read for their text only, as the corpus tools read them, which takes
// other decoding paths. Fonts whose dictionaries cannot be read raise the reader's own
// exceptions; anything else is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/PDFDocument.h"
#include "pdf/PDFFont.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TPDFDocument doc;
    doc.MaxStreamBytes = size_t(4) << 20;
    doc.MaxDocumentDecodedBytes = size_t(32) << 20;
    doc.TextOnly = (size & 1) != 0;
    doc.Options.InstalledFont = nullptr;  // the same on every machine
    doc.LoadFromBytes(std::vector<uint8_t>(data, data + size));
    std::vector<uint32_t> numbers;
    for (const auto& [number, offset] : doc.OffsetMap) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    if (numbers.size() > 4096) numbers.resize(4096);
    for (uint32_t number : numbers) {
      try {
        doc.GetObject(number);
      } catch (const EHtException&) {
      }
    }
    std::vector<uint8_t> sample(256);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = uint8_t(i);
    sample.push_back(0x4E);  // an odd trailing byte for two-byte fonts
    const size_t count = doc.Objects.size();
    for (size_t i = 0; i < count && i < doc.Objects.size(); ++i) {
      TPDFObject* object = ResolvePDFObject(doc.Objects[i].get());
      TPDFDictionary* dict = object ? object->AsDictionary() : nullptr;
      if (!dict || dict->GetString("Type") != "Font") continue;
      try {
        TPDFFont* font = CreatePDFFont(doc, *dict);
        TPDFLine line;
        line.Clear();
        font->DecodeString(sample, line);
        font->DecodeString({data, size < 64 ? size : 64}, line);
        for (int32_t k = 0; k < line.Count; ++k) {
          font->MarkGlyphUsed(line.Codes[size_t(k)]);
          font->HasGlyph(line.Codes[size_t(k)]);
          font->GlyphName(line.Codes[size_t(k)]);
        }
        font->LineWidth(line, 12);
        font->TextWidth(u"Text \u00E9");
        font->GIDtoCID(3);
        font->CSSFamily();
      } catch (const EHtException&) {
      }
    }
  } catch (const EHtException&) {
  }
  return 0;
}
