// Presentations built in memory for the PPTX reader tests: one master, one layout and the slides
// given as shape-tree content, each part replaceable.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "presentation/pptx/PPTXDocument.h"
#include "tests/docconv/package_builder.h"

namespace pptxtest {

// The DrawingML, relationships and PresentationML namespace declarations that Part and the
// presentation part put on their root elements, so the a:, r: and p: prefixes in the built markup
// resolve.
inline const std::string kNS =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// A text shape: `ph` is the inside of p:nvPr, `body` the paragraphs, `spPr` the inside of p:spPr.
inline std::string Shape(const std::string& body, const std::string& ph = "",
                         const std::string& spPr = "", const std::string& bodyPr = "<a:bodyPr/>") {
  // Every shape built here carries id 2 and name "s". `ph` goes into p:nvPr as given, so passing
  // "<p:ph type=\"title\"/>" makes the shape a title placeholder. An empty a:lstStyle always
  // follows `bodyPr`.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + ph +
         "</p:nvPr></p:nvSpPr><p:spPr>" + spPr + "</p:spPr><p:txBody>" + bodyPr + "<a:lstStyle/>" +
         body + "</p:txBody></p:sp>";
}

// `text` with the first `from` replaced by `to`.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. Example: Replace("a<b>a", "a", "x") gives "x<b>a".
  const size_t at = text.find(from);
  // When `from` is absent, the text comes back unchanged.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A user-drawn text shape: master and layout shapes that show their text on every slide.
inline std::string DrawnShape(const std::string& body) {
  // Relies on Shape writing exactly one "<p:nvPr>". With `ph` left empty, a drawn shape is never a
  // placeholder.
  return Replace(Shape(body), "<p:nvPr>", "<p:nvPr userDrawn=\"1\">");
}

// One paragraph holding a single run; `pPr` is placed before the run as given.
inline std::string Para(const std::string& text, const std::string& pPr = "",
                        const std::string& rPr = "") {
  // An empty `rPr` becomes an a:rPr of lang en-US alone, so each run has properties. `text` is
  // inserted unescaped, so markup characters must already be references such as "&amp;".
  return "<a:p>" + pPr + "<a:r>" + (rPr.empty() ? "<a:rPr lang=\"en-US\"/>" : rPr) + "<a:t>" +
         text + "</a:t></a:r></a:p>";
}

// `attrs` follow kNS directly and so must start with a space. `cSldHead` goes inside p:cSld before
// the shape tree (a p:bg). `tail` goes after p:cSld (a p:clrMap).
inline std::string Part(const std::string& root, const std::string& tree,
                        const std::string& attrs = "", const std::string& cSldHead = "",
                        const std::string& tail = "") {
  // The tree's own group properties, with id 1, come first, so `tree` holds only the shapes.
  return "<" + root + " " + kNS + attrs + "><p:cSld>" + cSldHead +
         "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         tree + "</p:spTree></p:cSld>" + tail + "</" + root + ">";
}

inline std::string Rels(const std::string& inner) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         inner + "</Relationships>";
}

inline std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
  // `type` is the last segment of the relationship type, such as "slide" or "image"; `target` is
  // relative to the part that owns the relationship.
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
         "\" Target=\"" + target + "\"/>";
}

// A deck described field by field; Entries turns it into the package's file list for
// packagetest::Zip.
struct TDeck {
  // Slide i, counted from 0, is written to slide{i+1}.xml.
  std::vector<std::string>
      Slides;  // shape-tree content, or a whole part when it starts with "<p:sld "
  std::string Layout = Part("p:sldLayout", "");
  // The default master carries a colour map that maps bg1 to lt1 and tx1 to dk1.
  std::string Master = Part("p:sldMaster", "", "", "",
                            "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"/>");
  // When Theme or TableStyles is empty, that part is left out of the package.
  std::string Theme;
  std::string TableStyles;
  std::string PresentationExtra = "<p:sldSz cx=\"9144000\" cy=\"6858000\"/>";
  // Appended to every slide's relationships after the layout's rId1, so its ids must differ from
  // rId1.
  std::string SlideRelsExtra;
  // Relationships the layout and the master add (pictures, charts, objects).
  std::string LayoutRelsExtra, MasterRelsExtra;
  // Slides (by index) shown on a layout other than slideLayout1.xml: the layout's file name in
  // ppt/slideLayouts/, its part and relationships added through Extra.
  std::map<size_t, std::string> SlideLayouts;
  // Written last, after every generated entry.
  packagetest::Entries Extra;

  packagetest::Entries Entries() const {
    packagetest::Entries e;
    // The presentation's rId1 names the master; slides take rId10 and up, so they cannot clash
    // with it.
    std::string ids, rels = Rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml");
    for (size_t i = 0; i < Slides.size(); ++i) {
      // Example: index 0 gives slide1.xml, relationship rId10 and slide id 256.
      const std::string n = std::to_string(i + 1), id = "rId" + std::to_string(i + 10);
      ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + id + "\"/>";
      rels += Rel(id, "slide", "slides/slide" + n + ".xml");
      const std::string& s = Slides[i];
      // rfind at position 0 tests for a prefix: a string starting "<p:sld " is kept whole, and
      // anything else is wrapped by Part.
      e.push_back(
          {"ppt/slides/slide" + n + ".xml", s.rfind("<p:sld ", 0) == 0 ? s : Part("p:sld", s)});
      // Looked up by zero-based slide index; a slide not found here uses slideLayout1.xml.
      const auto layout = SlideLayouts.find(i);
      e.push_back({"ppt/slides/_rels/slide" + n + ".xml.rels",
                   Rels(Rel("rId1", "slideLayout",
                            "../slideLayouts/" + (layout == SlideLayouts.end() ? "slideLayout1.xml"
                                                                               : layout->second)) +
                        SlideRelsExtra)});
    }
    e.push_back({"ppt/presentation.xml",
                 "<p:presentation " + kNS +
                     "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/>"
                     "</p:sldMasterIdLst><p:sldIdLst>" +
                     ids + "</p:sldIdLst>" + PresentationExtra + "</p:presentation>"});
    e.push_back({"ppt/_rels/presentation.xml.rels", Rels(rels)});
    // slideLayout1.xml is written even when SlideLayouts sends every slide elsewhere.
    e.push_back({"ppt/slideLayouts/slideLayout1.xml", Layout});
    e.push_back(
        {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
         Rels(Rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml") + LayoutRelsExtra)});
    e.push_back({"ppt/slideMasters/slideMaster1.xml", Master});
    // The master's relationships part exists only when MasterRelsExtra is set.
    if (!MasterRelsExtra.empty())
      e.push_back({"ppt/slideMasters/_rels/slideMaster1.xml.rels", Rels(MasterRelsExtra)});
    if (!Theme.empty()) e.push_back({"ppt/theme/theme1.xml", Theme});
    if (!TableStyles.empty()) e.push_back({"ppt/tableStyles.xml", TableStyles});
    for (const auto& x : Extra) e.push_back(x);
    return e;
  }
};

inline std::unique_ptr<TPPTXDocument> Load(const TDeck& deck,
                                           int32_t maxParts = THtOfficeDocument::kUnlimited) {
  auto document = std::make_unique<TPPTXDocument>();
  // Set before loading, so the part limit applies to the load itself.
  document->MaxParts = maxParts;
  document->LoadFromBytes(packagetest::Zip(deck.Entries()));
  return document;
}

// Loads the deck with unlimited parts and converts the UTF-16 markup to UTF-8.
inline std::string Html(const TDeck& deck) { return Utf16ToUtf8(Load(deck)->GetHTML()); }

// A theme with the usual scheme colours and style lists.
inline const std::string kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme name=\"t\">"
    "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
    "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2>"
    "</a:clrScheme><a:fontScheme name=\"f\"><a:majorFont><a:latin typeface=\"Major Face\"/></a:majorFont>"
    "<a:minorFont><a:latin typeface=\"Minor Face\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"m\">"
    "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:gradFill><a:gsLst><a:gs pos=\"0\">"
    "<a:schemeClr val=\"phClr\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"FFFFFF\"/></a:gs></a:gsLst>"
    "<a:lin ang=\"0\"/></a:gradFill></a:fillStyleLst><a:lnStyleLst><a:ln w=\"9525\"><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst><a:bgFillStyleLst><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";

}  // namespace pptxtest
