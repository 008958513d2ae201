// Loads arbitrary bytes as a DOCX document the way the converter does (HTML with its style sheet),
// with embedded fonts converted and drawing shapes and metafiles drawn, then in text-only mode,
// each within the output budget of a fuzzed input, then asks for the numberings, relationship
// targets and outline entries the node classes ask for, and walks the reader's walk input beside
// its markup parsed, which must give the same lines. Input that starts like a ZIP package is
// read as one; any other input is cut at "\n--\n" into the body, styles, numbering, comments,
// header, footer, settings, theme, font table and core properties of a fixed package (an empty
// piece leaves its part out), so that the mutations reach the XML readers instead of the inflater.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXNode.h"
#include "fuzz/PackageParts.h"
#include "fuzz/ReaderFuzz.h"
#include "fuzz/WalkRoadsFuzz.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "platform/ZipPackage.h"

namespace {

using namespace std::string_view_literals;

constexpr const char16_t* kCutParts[] = {
    u"word/document.xml",  u"word/styles.xml",  u"word/numbering.xml", u"word/comments.xml",
    u"word/header1.xml",   u"word/footer1.xml", u"word/settings.xml",  u"word/theme/theme1.xml",
    u"word/fontTable.xml", u"docProps/core.xml"};
constexpr size_t kCutPartCount = sizeof(kCutParts) / sizeof(kCutParts[0]);

// The package's fixed parts, written once.
TFuzzPackage FixedPackage() {
  TFuzzPackage package;
  package.AddFixed(
      "[Content_Types].xml",
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  package.AddFixed(
      "_rels/.rels",
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"t/officeDocument\" Target=\"word/document.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"t/core-properties\" Target=\"docProps/core.xml\"/>"
      "</Relationships>");
  package.AddFixed(
      "word/_rels/document.xml.rels",
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"t/image\" Target=\"media/image1.png\"/>"
      "<Relationship Id=\"rId2\" Type=\"t/hyperlink\" Target=\"https://example.org/a?b=1#c\" "
      "TargetMode=\"External\"/>"
      "<Relationship Id=\"rId3\" Type=\"t/styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId4\" Type=\"t/numbering\" Target=\"numbering.xml\"/>"
      "<Relationship Id=\"rId5\" Type=\"t/comments\" Target=\"comments.xml\"/>"
      "<Relationship Id=\"rId6\" Type=\"t/header\" Target=\"header1.xml\"/>"
      "<Relationship Id=\"rId7\" Type=\"t/footer\" Target=\"footer1.xml\"/>"
      "<Relationship Id=\"rId8\" Type=\"t/settings\" Target=\"settings.xml\"/>"
      "<Relationship Id=\"rId9\" Type=\"t/theme\" Target=\"theme/theme1.xml\"/>"
      "<Relationship Id=\"rId10\" Type=\"t/fontTable\" Target=\"fontTable.xml\"/>"
      "<Relationship Id=\"rId11\" Type=\"t/image\" Target=\"/word/media/missing.png\"/>"
      "<Relationship Id=\"rId12\" Type=\"t/image\" Target=\"media/chart.wmf\"/>"
      "</Relationships>");
  package.AddFixed(
      "word/_rels/header1.xml.rels",
      "<Relationships><Relationship Id=\"rId1\" Type=\"t/image\" Target=\"media/image1.png\"/>"
      "</Relationships>");
  package.AddFixed(
      "word/_rels/fontTable.xml.rels",
      "<Relationships><Relationship Id=\"rId1\" Type=\"t/font\" Target=\"fonts/font1.odttf\"/>"
      "</Relationships>");
  package.AddFixed("word/media/image1.png", "\x89PNG\r\n\x1a\n");
  // An empty placeable metafile.
  package.AddFixed(
      "word/media/chart.wmf",
      "\xd7\xcd\xc6\x9a\x00\x00\x00\x00\x00\x00\x64\x00\x64\x00\xa0\x05\x00\x00\x00\x00\xb1\x52\x01\x00\x09\x00\x00\x03\x0c\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00"sv);
  package.AddFixed("word/fonts/font1.odttf", "\x00\x01\x00\x00 not a font, but its name says so"sv);
  return package;
}

std::vector<uint8_t> PackageFromParts(std::string_view input) {
  static const TFuzzPackage package = FixedPackage();
  return package.Build(CutFuzzParts(input, kCutPartCount), kCutParts);
}

// The lines of the document's walk input, or of its markup parsed, and whether the output budget
// cut the reading short; nullopt when the document does not load.
TRoadLines DocxLinesOf(const std::vector<uint8_t>& bytes, bool throughMarkup) {
  return WholeDocumentRoadLines<TDOCXDocument>(bytes, throughMarkup, WalkDocxOutput);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes = FuzzPackageBytes(data, size, PackageFromParts);
  try {
    TDOCXDocument document;
    document.EmbedFonts = true;
    LowerFuzzLimits(document, bytes.size());
    document.LoadFromBytes(bytes);
    CheckOutputBudget(document.HTMLWithStyle().size(), bytes.size());
    CheckWorkMeter(document);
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
    LowerFuzzLimits(text, bytes.size());
    text.LoadFromBytes(bytes);
    CheckOutputBudget(text.GetText().size(), bytes.size());
    CheckWorkMeter(text);
  } catch (const EHtException&) {
  }
  AbortUnlessRoadsAgree(DocxLinesOf(bytes, false), DocxLinesOf(bytes, true));
  return 0;
}
