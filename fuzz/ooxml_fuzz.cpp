// Opens arbitrary bytes as an OOXML package the way the readers do: a ZIP package, or a compound
// file taken for an encrypted package (tried under the default password and, through the
// handler, one more). Then reads the package relationships, the main part they name, its
// relationships and the theme, and asks the theme for colours and fonts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "docconv/ooxml/OODocument.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TOODocument doc;
    // Standard encryption always takes 50,000 rounds; the agile seeds ask for 1,000. A mutated
    // count above 50,000 is refused at once rather than hashed for a long while.
    doc.Limits.MaxSpinCount = 50'000;
    doc.OnPassword = [](THtOfficeDocument&, UString& password) {
      password = u"secret";
      return true;
    };
    doc.LoadFromBytes(std::vector<uint8_t>(data, data + size));
    auto rels = doc.GetXMLPart(u"_rels/.rels", XMLNodeClassOf<TOORelations>);
    auto& packageRels = static_cast<TOORelations&>(*rels);
    for (size_t i = 0; i < packageRels.ChildCount() && i < 16; ++i) {
      const UString part = packageRels.GetFileName(packageRels.Child(i)->GetAttribute(u"Id"));
      doc.MainPart = doc.GetXMLPart(part);
    }
    doc.ThemePart = doc.GetXMLPart(u"word/theme/theme1.xml");
    doc.SettingsPart = doc.GetXMLPart(u"word/settings.xml");
    doc.GetThemeFontName(u"minorHAnsi");
    doc.ResolveSchemeColor(u"accent1");
    if (const THtXMLNode* fill =
            doc.MainPart ? doc.MainPart->SelectNode(u"//a:solidFill") : nullptr)
      doc.ResolveDrawingMLColor(*fill, u"#000000", false, false);
    packageRels.GenRelID();
  } catch (const EHtException&) {
  }
  return 0;
}
