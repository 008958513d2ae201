// Loads arbitrary bytes as a DOCX document the way the converter does (HTML with its style sheet),
// with embedded fonts converted, then in text-only mode, then asks for the numberings,
// relationship targets and outline entries the node classes ask for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "docconv/DOCXDocument.h"
#include "docconv/DOCXNode.h"
#include "docconv/FontEmbedding.h"
#include "pdf/OTFFont.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool fontsInstalled = (SetFontToWOFF(&TOTFFont::ConvertToWOFF), true);
  (void)fontsInstalled;
  const std::vector<uint8_t> bytes(data, data + size);
  try {
    TDOCXDocument document;
    document.EmbedFonts = true;
    document.LoadFromBytes(bytes);
    document.HTMLWithStyle();
    if (document.NumberingPart) {
      for (THtXMLNode* num : document.NumberingPart->SelectNodes(u"w:num")) {
        TDOCXNumbering* numbering = document.GetNumbering(num->GetAttribute(u"w:numId"));
        for (int level = -1; level <= TDOCXNumbering::kLevels; ++level) {
          numbering->Advance(level);
          numbering->MarkerText(level);
        }
      }
    }
    if (THtXMLNode* body = document.GetBody()) {
      for (THtXMLNode* node = body; node; node = node->NextInDocument(body)) {
        if (node->Tag() == u"w:object") {
          TFastString out(0);
          document.WriteObjectPicture(*node, out);
        }
        if (auto* p = dynamic_cast<TDOCXNode*>(node); p && node->Tag() == u"w:p")
          document.AddTOCEntry(*p, node->Value(u"w:pPr/w:pStyle/@w:val"));
      }
    }
  } catch (const EHtException&) {
  }
  try {
    TDOCXDocument text;
    text.SetTextOnly(true);
    text.LoadFromBytes(bytes);
    text.GetText();
  } catch (const EHtException&) {
  }
  return 0;
}
