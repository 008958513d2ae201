// The base of the readers whose input is an OOXML-style ZIP package (DOCX, PPTX, EPUB). Load opens
// the package, decrypting an encrypted package (a compound file) first, and the derived reader
// takes its parts as XML trees, a "dummy" element standing in for a missing part. The base also
// answers the theme questions of drawings (scheme colours, DrawingML colours with modifiers,
// theme fonts) and turns embedded OLE parts into SVG.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "docconv/base/OfficeDocument.h"
#include "docconv/ooxml/ChildIndex.h"
#include "docconv/ooxml/OORelations.h"
#include "platform/Stream.h"
#include "platform/UString.h"
#include "platform/XMLNode.h"
#include "platform/ZipPackage.h"

class TOODocument : public THtOfficeDocument {
 public:
  ~TOODocument() override;

  // Parts and relationships the derived readers fill; the base reads ThemePart and SettingsPart.
  std::unique_ptr<THtXMLNode> MainPart;
  std::unique_ptr<THtXMLNode> StylesPart;
  std::unique_ptr<THtXMLNode> ThemePart;
  std::unique_ptr<THtXMLNode> TableStylesPart;
  std::unique_ptr<THtXMLNode> FontTablePart;
  std::unique_ptr<THtXMLNode> SettingsPart;
  std::unique_ptr<TOORelations> MainRelations;
  std::unique_ptr<TOORelations> ThemeRelations;
  std::unique_ptr<TOORelations> FontTableRelations;
  std::unique_ptr<TZipFile> Package;
  // The plain package when the input was encrypted; Package reads from it.
  std::unique_ptr<TMemoryStream> DecryptedPackage;

  // Opens Stream as a package; input that starts with the compound-file signature is decrypted
  // first. Raises EHtOfficeException for input that is neither, and the decryption's errors;
  // running out of memory or a library's exception ends as EHtOfficeException too.
  void Load() override;

  // The part as a tree of `nodeClass` elements (the caller owns it), parsed in the encoding its
  // byte-order mark or declaration gives; a part the package lacks gives an empty "dummy"
  // element. The name is looked up without regard to ASCII case. Failures leave as EHtException
  // (EHtXML for malformed XML, EHtOfficeException for the package and for running out of memory).
  virtual std::unique_ptr<THtXMLNode> GetXMLPart(
      UStringView partName, THtXMLNodeClass nodeClass = XMLNodeClassOf<THtXMLNode>,
      void* tagObject = nullptr);
  std::unique_ptr<THtXMLNode> GetXMLPartByIndex(
      int index, THtXMLNodeClass nodeClass = XMLNodeClassOf<THtXMLNode>, void* tagObject = nullptr);

  // Title, Author, Keywords, LastModifiedBy, Created and Modified from a core properties part
  // (docProps/core.xml); what the part lacks reads as empty.
  void ReadCoreProperties(const THtXMLNode& core);

  // Charts are not converted: always empty.
  UString RenderChart(UStringView chartPart, int32_t width, int32_t height);
  // The presentation picture of an embedded object part; a missing part raises the package's
  // not-found error. A part is read once however many frames show it; a damaged one raises its
  // error each time.
  UString OLEPartToSVG(UStringView partName, int32_t width, int32_t height, const UString& style);

  // A theme colour name ("tx1", "accent2", ...) as "#rrggbb", through the settings' colour
  // mapping; "#000000" when the theme lacks it.
  UString ResolveSchemeColor(UStringView name);
  // The colour a DrawingML colour holder (a fill, a:fillRef, a:lnRef, ...) gives, modifiers
  // applied; empty when it holds none. `placeholderColor` stands for "phClr".
  UString ResolveDrawingMLColor(const THtXMLNode& node, const UString& placeholderColor,
                                bool inStyleReference, bool passthrough);
  // "+mn-lt"/"minorHAnsi" and "+mj-lt"/"majorHAnsi" as the theme's typefaces; other names as
  // they are.
  UString GetThemeFontName(const UString& name);
  // The first style of TableStylesPart with that styleId, found through an index (many tables
  // over many styles); null when there is none.
  const THtXMLNode* TableStyle(UStringView styleId);

 private:
  struct TOLEPart {
    TOLEPresentation Picture;
    std::exception_ptr Error;
  };
  std::unordered_map<int, TOLEPart> oleParts_;  // by the part's index in the package
  TChildIndex tableStyles_{u"styleId"};
  const THtXMLNode* tableStylesIndexed_ = nullptr;  // the part the index was made of
};

// Days since 1899-12-30 for "yyyy-mm-ddThh:nn:ssZ"; false for any other form or an impossible
// date.
bool ParseW3CDateTime(UStringView text, double& days);

// ---- DrawingML helpers the package readers share.

// "#" + `hex` for six hexadecimal digits, else "#000000": a colour value from a file never
// reaches markup as it was written.
UString HexColorToCSS(UStringView hex);
// A preset colour name ("red", "dkBlue", "ltGray", "medPurple") as "#rrggbb" after a leading
// "dk", "lt" or "med" becomes "dark", "light" or "medium"; an unknown name gives "#000000".
UString PresetColorToCSS(UStringView name);
// The first colour element among the children of a colour holder (a:srgbClr, a:schemeClr,
// a:sysClr, a:prstClr, a:scrgbClr, a:hslClr); null when there is none.
const THtXMLNode* FirstDrawingMLColor(const THtXMLNode& holder);
// The CSS colour of such an element, modifiers applied; an a:schemeClr's val is answered by
// `scheme`. Preset and system colour names are looked up (PresetColorToCSS) with `lookUpNames`,
// else kept as they are when they are plain words. a:scrgbClr (linear light) and a:hslClr are
// converted to sRGB; anything else gives black.
UString DrawingMLElementColor(const THtXMLNode& color,
                              const std::function<UString(const UString& val)>& scheme,
                              bool lookUpNames);
// `css` changed by the modifier children of a DrawingML colour element (lumMod with its sibling
// lumOff, tint, shade, satMod, alpha), in document order.
UString ApplyDrawingMLColorModifiers(const THtXMLNode& color, UString css);
