// The DOCX reader (DOCXDocument.h). In this file, in order: loading (the package, its parts,
// the core properties, the text-only pass, the HTML with its style block), metadata and the part
// catalog, the services the node classes ask for (numberings and the list stack, relationships,
// pictures and metafile pictures, the outline, embedded fonts), and what the parts the DOCX
// writer adds ask for (content types, relationship and drawing ids). The style sheet is built in
// DOCXDocumentCSS.cpp, the writer is DOCXWriter.cpp.
#include "docconv/docx/DOCXDocument.h"

#include <algorithm>

#include "docconv/base/DocumentConverter.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXMeasures.h"
#include "docconv/docx/DOCXNode.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXWalkWriter.h"
#include "drawing/fonts/FontEmbedding.h"
#include "drawing/pictures/PictureConversion.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/XMLExpat.h"
#include "platform/XMLTextReader.h"

namespace {

// A picture is read only to convert it; anything larger is not a picture worth the memory.
constexpr int64_t kMaxPictureBytes = int64_t{64} << 20;

// The text pass: a line break after each paragraph and table cell, the text of w:t as it stands.
class TDOCXTextPass : public THtSAXXMLParser::TCallback {
 public:
  void EndElement(const UString& name, TFastString& out) override {
    if (name == u"w:p" || name == u"w:tc") out.AppendAscii("\r\n");
  }
  void Text(const UString& text, const UString& element, TFastString& out) override {
    if (element == u"w:t") out.Append(text);
  }
};

// The lower-case extension of a package path, with its dot ("" without one).
UString ExtensionOf(UStringView path) {
  const size_t slash = path.rfind(u'/');
  const size_t dot = path.rfind(u'.');
  if (dot == UStringView::npos || (slash != UStringView::npos && dot < slash)) return {};
  return AsciiLowerCase(path.substr(dot));
}

bool HexDigit(char16_t c, uint8_t& value) {
  if (c >= u'0' && c <= u'9') value = static_cast<uint8_t>(c - u'0');
  else if (c >= u'a' && c <= u'f') value = static_cast<uint8_t>(c - u'a' + 10);
  else if (c >= u'A' && c <= u'F') value = static_cast<uint8_t>(c - u'A' + 10);
  else return false;
  return true;
}

// Undoes the obfuscation of an embedded font: the key is the GUID's 32 hex digits in the order
// written; the first 32 bytes are XORed with the key read backwards.
void Deobfuscate(std::vector<uint8_t>& font, UStringView guid) {
  uint8_t key[16] = {};
  size_t digits = 0;
  for (char16_t c : guid) {
    uint8_t v = 0;
    if (!HexDigit(c, v)) continue;
    if (digits >= 32) break;
    key[digits / 2] = static_cast<uint8_t>(key[digits / 2] << 4 | v);
    ++digits;
  }
  if (digits != 32) throw EHtOfficeException("Malformed font key");
  for (size_t j = 0; j < font.size() && j < 32; ++j) font[j] ^= key[15 - (j % 16)];
}

}  // namespace

TDOCXDocument::TDOCXDocument() = default;

TDOCXDocument::~TDOCXDocument() {
  // Numberings and the catalog refer into the parts, so they go first.
  FNumberings.clear();
  FCatalog.clear();
}

// ---- Loading

void TDOCXDocument::Load() {
  // Every node read and written here belongs to a part of this document.
  TDOCXDocumentScope scope(*this);
  TOODocument::Load();
  FPictures.clear();
  MetafileSVGs.Clear();
  FPictureBytesLeft = kMaxPictureBytesUsed;
  if (PropertiesOnly) {
    CorePart = GetXMLPart(u"docProps/core.xml");
    ReadCoreProperties(*CorePart);
    return;
  }
  if (TextOnly) {
    ExtractPartText(u"word/document.xml");
    if (Package->IndexOf(u"word/comments.xml") >= 0) ExtractPartText(u"word/comments.xml");
    return;
  }
  LoadParts();
  ReadCoreProperties(*CorePart);
  Sections = MainPart->SelectNodes(u"//w:sectPr");
  BuildDocumentCSS();
  FBodyWalked = false;
  if (WalkInput) {
    WriteBodyAsWalkInput();
    return;
  }

  Output->AppendAscii("<div class=\"docbody part\">\r\n");
  // Past the output budget what was written stays, and the closing tags and the style sheet are
  // still written.
  WriteWithinBudget([this] {
    if (!Sections.empty()) {
      if (auto* section = DOCXCast<TDOCXSectionNode>(Sections.front())) {
        section->Leading = true;
        section->AsHTML(*Output);
        section->Leading = false;
      }
    }
    for (size_t i = 0; i < MainPart->ChildCount() && static_cast<int64_t>(i) <= MaxElements; ++i) {
      if (auto* child = DOCXCast<TDOCXNode>(MainPart->Child(i))) child->AsHTML(*Output);
    }
  });
  CloseDOCXField(*this, *Output);
  CurrentComment.clear();
  CloseDOCXLists(*this, *Output);
  Output->AppendAscii("</div>");
  if (EmbedFonts) AddCSS(EmbeddedFontRules());
  AddCSS(StyleIndexer.CSS());
}

void TDOCXDocument::WriteBodyAsWalkInput() {
  // What the parse of the markup Load writes gives, element for element, but the runs' spans
  // (see TDOCXRNode::AsWalk); the notices follow the body (WriteWalkInput).
  TDOCXWalkWriter out(*WalkInput);
  WrappersOpen = 0;
  out.Open(u"html");
  out.Open(u"head");
  out.Close();
  out.Open(u"body");
  out.Open(u"div", u"docbody part");
  out.Text(u"\n");
  const size_t depth = out.Depth();
  const bool whole = WriteWithinBudget([&] {
    if (!Sections.empty()) {
      if (auto* section = DOCXCast<TDOCXSectionNode>(Sections.front())) {
        section->Leading = true;
        section->AsWalk(out);
        section->Leading = false;
      }
    }
    for (size_t i = 0; i < MainPart->ChildCount() && static_cast<int64_t>(i) <= MaxElements; ++i) {
      if (auto* child = DOCXCast<TDOCXNode>(MainPart->Child(i))) out.Write(*child);
    }
  });
  CloseDOCXField(*this, out);
  CurrentComment.clear();
  // Cut short, the output ends where it stands: what was open closes, lists and all.
  if (whole) CloseDOCXLists(*this, out);
  else ListStack.clear();
  out.CloseTo(depth - 1);
  // Markup still being written ends with the body's end.
  out.EndMarkup();
  out.CloseTo(depth - 1);
  WalkBlocksDirect = out.DirectBlocks;
  WalkBlocksAsMarkup = out.MarkupBlocks;
  FBodyWalked = true;
}

void TDOCXDocument::WriteWalkInput(TWalkInput& input) {
  if (!FBodyWalked) {
    THtOfficeDocument::WriteWalkInput(input);
    return;
  }
  WriteNoticesAsWalkInput(input);
  input.EndPart();
}

UString TDOCXDocument::HTMLWithStyle() {
  if (!Output || DocumentCSS.empty()) return THtOfficeDocument::HTMLWithStyle();
  const UString& html = Output->Str();
  UString out;
  out.reserve(DocumentCSS.size() + html.size() + 15);
  out.append(u"<style>").append(DocumentCSS).append(u"</style>").append(html);
  return out;
}

UString TDOCXDocument::TakeHTMLWithStyle() {
  if (!Output) return THtOfficeDocument::HTMLWithStyle();
  // A walk reads no style.
  if (ForTextWalk) return Output->Take();
  return WithStyleInFront(Output->Take(), DocumentCSS);
}

const THtXMLNode* TDOCXDocument::Comment(UStringView id) {
  return FComments.Find(CommentsPart.get(), id);
}

void TDOCXDocument::LoadParts() {
  MainPart = GetXMLPart(u"word/document.xml", XMLNodeClassOf<TDOCXRootNode>, this);
  CommentsPart = GetXMLPart(u"word/comments.xml", XMLNodeClassOf<TDOCXNode>, this);
  FComments.Reset();
  CurrentSection = 1;
  StylesPart = GetXMLPart(u"word/styles.xml");
  MainRelations.reset(static_cast<TOORelations*>(
      GetXMLPart(u"word/_rels/document.xml.rels", XMLNodeClassOf<TOORelations>).release()));
  MainRelations->BasePath = u"word/";
  ThemePart = GetXMLPart(u"word/theme/theme1.xml");
  ThemeRelations.reset(static_cast<TOORelations*>(
      GetXMLPart(u"word/theme/_rels/theme1.xml.rels", XMLNodeClassOf<TOORelations>).release()));
  ThemeRelations->BasePath = u"word/theme/";
  NumberingPart = GetXMLPart(u"word/numbering.xml");
  SettingsPart = GetXMLPart(u"word/settings.xml");
  CorePart = GetXMLPart(u"docProps/core.xml");
  FontTablePart = GetXMLPart(u"word/fontTable.xml");
  FontTableRelations.reset(static_cast<TOORelations*>(
      GetXMLPart(u"word/_rels/fontTable.xml.rels", XMLNodeClassOf<TOORelations>).release()));
  FontTableRelations->BasePath = u"word/";
  ContentTypesPart = GetXMLPart(u"[Content_Types].xml");
}

std::unique_ptr<THtXMLNode> TDOCXDocument::GetXMLPart(UStringView partName,
                                                      THtXMLNodeClass nodeClass, void* tagObject) {
  std::unique_ptr<THtXMLNode> node;
  const int index = Package ? Package->IndexOf(partName) : -1;
  if (index < 0) {
    node = TOODocument::GetXMLPart(partName, nodeClass, tagObject);
  } else {
    const int64_t maxBytes = Limits.XMLBytesFor(StreamSize);
    if (FXMLBytesUsed >= maxBytes) throw EHtOfficeException("The document is too large to read");
    const std::vector<uint8_t> bytes = Package->Bytes(index, maxBytes - FXMLBytesUsed);
    FXMLBytesUsed += static_cast<int64_t>(bytes.size());
    FXMLTagsUsed += CountXMLTagOpenings(bytes);
    if (FXMLTagsUsed > Limits.XMLTagsFor(StreamSize))
      throw EHtOfficeException("The document holds too many elements to read");
    node = nodeClass();
    node->SetTagObject(tagObject);
    node->Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The HTML of a body runs to somewhat less than its XML: room for that many characters
    // lets a large body be written without moving what is already written.
    if (partName == u"word/document.xml" && !WalkInput && Output && Output->Empty() &&
        bytes.size() > TFastString::kInitialCapacity)
      Output = std::make_unique<TFastString>(bytes.size());
  }
  AddCatalogItem(partName, node.get(), false);
  return node;
}

void TDOCXDocument::ExtractPartText(UStringView partName) {
  if (!Package) return;
  const int64_t maxBytes = Limits.XMLBytesFor(StreamSize);
  if (FXMLBytesUsed >= maxBytes) throw EHtOfficeException("The document is too large to read");
  const std::vector<uint8_t> bytes = Package->Bytes(partName, maxBytes - FXMLBytesUsed);
  FXMLBytesUsed += static_cast<int64_t>(bytes.size());
  TDOCXTextPass pass;
  THtSAXXMLParser::ExtractText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), *Output, &pass);
}

std::vector<uint8_t> TDOCXDocument::ImageData(const UString& name) {
  if (!Package) return {};
  const int index = Package->IndexOf(name);
  if (index < 0) return {};
  return Package->Bytes(index, kMaxPictureBytes);
}

UString TDOCXDocument::GetText(const THtTextCallback& onText) {
  if (!TextOnly) return TOODocument::GetText(onText);
  if (onText && !onText(*this, *Output)) return {};
  return Output->Str();
}

// ---- Metadata and parts

UString TDOCXDocument::GetSubject() const {
  return CorePart ? CorePart->Value(u"dc:subject") : UString();
}

THtXMLNode* TDOCXDocument::GetBody() const {
  return MainPart ? MainPart->NodebyName(u"w:body") : nullptr;
}

void TDOCXDocument::AddCSS(UStringView text) {
  DocumentCSS += text;
  DocumentCSS += u"\r\n";
}

const THtXMLNode* TDOCXDocument::FindStyle(UStringView styleId) const {
  if (!StylesPart) return nullptr;
  const size_t count = StylesPart->ChildCount();
  if (FStyleCachePart != StylesPart.get() || FStyleCacheCount != count) {
    FStyleCache.clear();
    for (size_t i = 0; i < count; ++i) {
      const THtXMLNode* style = StylesPart->Child(i);
      if (style->HasAttribute(u"w:styleId"))
        FStyleCache.emplace(style->GetAttribute(u"w:styleId"), i);
    }
    FStyleCacheCount = count;
    FStyleCachePart = StylesPart.get();
  }
  const auto found = FStyleCache.find(UString(styleId));
  return found == FStyleCache.end() ? nullptr : StylesPart->Child(found->second);
}

UString TDOCXDocument::StyleClass(UStringView styleId) const {
  return StyleIndexer.MappedName(StyleClassName(styleId));
}

TFileCatalogItem& TDOCXDocument::AddCatalogItem(UStringView partName, THtXMLNode* node,
                                                bool added) {
  const UString name(partName);
  if (auto found = FCatalogIndex.find(name); found != FCatalogIndex.end()) {
    TFileCatalogItem& item = *FCatalog[found->second];
    item.OwnedNode.reset();
    item.Node = node;
    item.Added = added;
    return item;
  }
  auto item = std::make_unique<TFileCatalogItem>();
  item->Name = name;
  item->Node = node;
  item->Added = added;
  FCatalogIndex.emplace(name, FCatalog.size());
  FCatalog.push_back(std::move(item));
  return *FCatalog.back();
}

TFileCatalogItem& TDOCXDocument::AdoptCatalogItem(UStringView partName,
                                                  std::unique_ptr<THtXMLNode> node, bool added) {
  THtXMLNode* raw = node.get();
  TFileCatalogItem& item = AddCatalogItem(partName, raw, added);
  item.OwnedNode = std::move(node);
  return item;
}

TFileCatalogItem* TDOCXDocument::FindCatalogItem(UStringView partName) {
  auto found = FCatalogIndex.find(UString(partName));
  return found == FCatalogIndex.end() ? nullptr : FCatalog[found->second].get();
}

void TDOCXDocument::MarkPartDeleted(UStringView partName) {
  TFileCatalogItem* item = FindCatalogItem(partName);
  if (!item) {
    std::unique_ptr<THtXMLNode> node = GetXMLPart(partName, XMLNodeClassOf<TDOCXNode>, this);
    item = &AdoptCatalogItem(partName, std::move(node), false);
  }
  item->Deleted = true;
}

// ---- Services of the node classes

const TDOCXDocument::TNumberingIndex& TDOCXDocument::NumberingIndex() {
  if (FNumberingIndex.Part != NumberingPart.get()) {
    FNumberingIndex.Nums.clear();
    FNumberingIndex.AbstractNums.clear();
    FNumberingIndex.Part = NumberingPart.get();
    for (size_t i = 0; NumberingPart && i < NumberingPart->ChildCount(); ++i) {
      const THtXMLNode* child = NumberingPart->Child(i);
      if (child->Tag() == u"w:num")
        FNumberingIndex.Nums.emplace(child->GetAttribute(u"w:numId"), child);
      else if (child->Tag() == u"w:abstractNum")
        FNumberingIndex.AbstractNums.emplace(child->GetAttribute(u"w:abstractNumId"), child);
    }
  }
  return FNumberingIndex;
}

const THtXMLNode* TDOCXDocument::FindAbstractNum(const UString& abstractNumId) {
  const auto& abstractNums = NumberingIndex().AbstractNums;
  const auto found = abstractNums.find(abstractNumId);
  return found == abstractNums.end() ? nullptr : found->second;
}

TDOCXNumbering* TDOCXDocument::GetNumbering(UStringView numId) {
  const UString id(numId);
  if (auto found = FNumberingById.find(id); found != FNumberingById.end()) return found->second;
  const auto& nums = NumberingIndex().Nums;
  const auto foundNum = nums.find(id);
  const THtXMLNode* num = foundNum == nums.end() ? nullptr : foundNum->second;
  auto numbering = std::make_unique<TDOCXNumbering>(num, FNumberings, *this);
  TDOCXNumbering* result = numbering.get();
  FNumberings.push_back(std::move(numbering));
  FNumberingById.emplace(id, result);
  return result;
}

void TDOCXDocument::PushList(TDOCXNumbering* numbering, int32_t level) {
  ListStack.push_back({numbering, level});
}

TDOCXListStackItem TDOCXDocument::PopList() {
  if (ListStack.empty()) throw EHtOfficeException("Pop from empty DOCX list stack");
  TDOCXListStackItem item = ListStack.back();
  ListStack.pop_back();
  return item;
}

namespace {

int32_t PageSizePx(const THtXMLNode* section, const THtXMLNode* body, UStringView attribute) {
  UString value;
  if (section) value = section->Value(u"w:pgSz/@" + UString(attribute));
  else if (body) value = body->Value(u"w:sectPr/w:pgSz/@" + UString(attribute));
  int64_t twips = 0;
  if (!TryParseInt(value, twips) || twips < INT32_MIN || twips > INT32_MAX) return 0;
  return static_cast<int32_t>(twips / 15);
}

}  // namespace

int32_t TDOCXDocument::PageWidthPx() const { return PageSizePx(ActiveSection, GetBody(), u"w:w"); }

int32_t TDOCXDocument::PageHeightPx() const { return PageSizePx(ActiveSection, GetBody(), u"w:h"); }

UString TDOCXDocument::RelationPath(UStringView relId) const {
  return MainRelations ? MainRelations->GetFileName(relId) : UString();
}

std::shared_ptr<const std::vector<uint8_t>> TDOCXDocument::RelatedPicture(UStringView relId,
                                                                          UString& path) {
  path = RelationPath(relId);
  if (path.empty() || !Package) return nullptr;
  const UString extension = ExtensionOf(path);
  if (!EmbedImages && extension != u".wmf" && extension != u".emf") return nullptr;
  if (auto found = FPictures.find(path); found != FPictures.end()) return found->second;
  const int index = Package->IndexOf(path);
  if (index < 0) return nullptr;
  auto bytes =
      std::make_shared<const std::vector<uint8_t>>(Package->Bytes(index, kMaxPictureBytes));
  FPictures.emplace(path, bytes);
  return bytes;
}

void TDOCXDocument::ReadRelatedPicture(UStringView relId, std::vector<uint8_t>& bytes,
                                       UString& path) {
  const auto shared = RelatedPicture(relId, path);
  if (shared) bytes = *shared;
  else bytes.clear();
}

bool TDOCXDocument::ChargePicture(UStringView relId, UString& path,
                                  std::shared_ptr<const std::vector<uint8_t>>& bytes) {
  bytes = RelatedPicture(relId, path);
  if (bytes && int64_t(bytes->size()) > FPictureBytesLeft) {
    FPictureBytesLeft = 0;
    bytes.reset();
    return false;
  }
  if (bytes) FPictureBytesLeft -= int64_t(bytes->size());
  return true;
}

std::shared_ptr<const UString> TDOCXDocument::MetafileSVG(const UString& path,
                                                          std::span<const uint8_t> bytes,
                                                          int32_t left, int32_t top, int32_t right,
                                                          int32_t bottom, const UString& style,
                                                          bool skipDrawing) {
  UString key = TMetafileSVGCache::Key(path, left, top, right, bottom, style, skipDrawing);
  if (auto svg = MetafileSVGs.Find(key)) return svg;
  return MetafileSVGs.Add(std::move(key),
                          MetafileToSVG(bytes, left, top, right, bottom, style, skipDrawing));
}

namespace {

// What an embedded object shows: nothing (false: no picture, or past the document's picture
// budget, where the object keeps its place but not its picture), a metafile's SVG (`svg`), or
// else an img of the part at `path`.
bool ObjectPicture(TDOCXDocument& document, const THtXMLNode& node, UString& path,
                   std::shared_ptr<const std::vector<uint8_t>>& bytes,
                   std::shared_ptr<const UString>& svg) {
  const UString relId = node.Value(u"v:shape/v:imagedata/@r:id");
  if (relId.empty() || !document.ChargePicture(relId, path, bytes)) return false;
  const UString extension = ExtensionOf(path);
  if ((extension == u".emf" || extension == u".wmf") && THtDocumentConverter::ImageConverter()) {
    static const std::vector<uint8_t> kNone;
    svg = document.MetafileSVG(path, bytes ? *bytes : kNone, 0, 0, 0, 0,
                               node.Value(u"v:shape/@style"), false);
    if (svg->empty()) svg.reset();
  }
  return true;
}

}  // namespace

void TDOCXDocument::WriteObjectPicture(const THtXMLNode& node, TDOCXWalkWriter& out) {
  UString path;
  std::shared_ptr<const std::vector<uint8_t>> shared;
  std::shared_ptr<const UString> svg;
  if (!ObjectPicture(*this, node, path, shared, svg)) return;
  if (svg) WriteSVGAsWalkInput(*svg, out);
  else out.Empty(u"img");
}

void TDOCXDocument::WriteObjectPicture(const THtXMLNode& node, TFastString& out) {
  UString path;
  std::shared_ptr<const std::vector<uint8_t>> shared;
  std::shared_ptr<const UString> svg;
  if (!ObjectPicture(*this, node, path, shared, svg)) return;
  if (svg) {
    out.Append(*svg);
    return;
  }
  static const std::vector<uint8_t> kNone;
  const std::vector<uint8_t>& bytes = shared ? *shared : kNone;
  const UString style = node.Value(u"v:shape/@style");
  out.AppendAscii("<img ");
  if (!style.empty()) {
    out.AppendAscii("style=\"");
    out.Append(HtAttrEncode(ReplaceAll(style, u"absolute", u"static")));
    out.AppendAscii("\"");
  }
  if (EmbedImages) {
    out.AppendAscii(" src=\"data:image/bitmap;base64,");
    out.Append(Base64Encode(bytes));
    out.AppendAscii("\">");
  } else {
    out.AppendAscii(" loading=\"lazy\" src=\"");
    out.Append(HtAttrEncode(ImagePrefix + path));
    out.AppendAscii("\">");
  }
}

void TDOCXDocument::AddTOCEntry(TDOCXNode& paragraph, UStringView styleId) {
  const UString id = AsciiUpperCase(styleId);
  if (id.size() != 4 || !id.starts_with(u"TOC")) return;
  THtTOCRec entry;
  if (id[3] >= u'0' && id[3] <= u'9') entry.Level = id[3] - u'0';
  if (THtXMLNode* link = paragraph.FindDescendant(u"w:hyperlink")) {
    entry.Link = link->GetAttribute(u"w:anchor");
    for (THtXMLNode* n = link->NextInDocument(link); n; n = n->NextInDocument(link)) {
      auto* run = DOCXCast<TDOCXNode>(n);
      if (!run || n->Tag() != u"w:r") continue;
      const THtXMLNode* hidden = n->NodebyName(u"w:rPr/w:webHidden");
      if (hidden) {
        const UString& val = hidden->GetAttribute(u"w:val");
        if (val != u"0" && val != u"none" && val != u"false" && val != u"off") continue;
      }
      entry.Text = Trim(entry.Text + u" " + run->PlainText());
    }
  } else {
    entry.Text = HtHTMLEncode(paragraph.PlainText());
  }
  TOC.push_back(std::move(entry));
}

UString TDOCXDocument::EmbeddedFontRules() {
  UString rules;
  if (!FontTablePart) return rules;
  for (size_t i = 0; i < FontTablePart->ChildCount(); ++i) {
    const THtXMLNode& font = *FontTablePart->Child(i);
    try {
      const THtXMLNode* embed = font.NodebyName(u"w:embedRegular");
      if (!embed) embed = font.NodebyName(u"w:embedBold");
      if (!embed) continue;
      const UString path = FontTableRelations
                               ? FontTableRelations->GetFileName(embed->GetAttribute(u"r:id"))
                               : UString();
      if (path.empty() || Package->IndexOf(path) < 0) continue;
      std::vector<uint8_t> bytes = Package->Bytes(path, kMaxPictureBytes);
      if (embed->HasAttribute(u"w:fontKey")) Deobfuscate(bytes, embed->GetAttribute(u"w:fontKey"));
      const std::vector<uint8_t> woff = FontToWOFF(bytes);
      rules += u"@font-face {font-family: " + CSSQuoted(font.GetAttribute(u"w:name")) +
               u"; src:url('data:font/woff;base64," + Base64Encode(woff) +
               u"') format('woff');}\r\n";
    } catch (const std::exception&) {
      // A font that cannot be read is left out; the others are still written.
    }
  }
  return rules;
}

// ---- What the parts the writer adds ask for.

void TDOCXDocument::AddContentTypeDefault(UStringView partName) {
  static const std::pair<const char16_t*, const char16_t*> kTypes[] = {
      {u"bin", u"application/vnd.openxmlformats-officedocument.oleObject"},
      {u"emf", u"image/x-emf"},
      {u"jpeg", u"image/jpeg"},
      {u"jpg", u"image/jpeg"},
      {u"png", u"image/png"},
      {u"rels", u"application/vnd.openxmlformats-package.relationships+xml"},
      {u"tiff", u"image/tiff"},
      {u"wmf", u"image/x-wmf"},
      {u"xml", u"application/xml"},
      {u"gif", u"image/gif"},
      {u"bmp", u"image/bmp"},
  };
  // Extensions are matched whatever their case, in the part's name and in the package's defaults.
  const UString dotted = ExtensionOf(partName);
  if (dotted.empty()) return;
  const UStringView extension = UStringView(dotted).substr(1);
  for (const auto& [known, type] : kTypes) {
    if (extension != known) continue;
    for (size_t i = 0; i < ContentTypesPart->ChildCount(); ++i) {
      const THtXMLNode* item = ContentTypesPart->Child(i);
      if (item->Tag() == u"Default" && SameTextAscii(item->GetAttribute(u"Extension"), extension))
        return;
    }
    THtXMLNode* item = ContentTypesPart->Add(u"Default");
    item->SetAttribute(u"ContentType", type);
    item->SetAttribute(u"Extension", known);
    return;
  }
}

UString TDOCXDocument::NextRelationId() {
  // Numbers run up from one more than the highest of the package; a package whose highest leaves
  // no room above it (a number near the top of the range) has its numbers taken from 1 up, past
  // the ids it uses.
  constexpr int64_t kMaxNumber = INT64_MAX;
  if (FNextRelId == 0) {
    int64_t highest = 0;
    for (size_t i = 0; i < MainRelations->ChildCount(); ++i) {
      const UString& id = MainRelations->Child(i)->GetAttribute(u"Id");
      int64_t n = 0;
      if (id.size() > 3 && id.starts_with(u"rId") && TryParseInt(UStringView(id).substr(3), n))
        highest = std::max(highest, n);
    }
    FNextRelId = highest < kMaxNumber ? highest + 1 : 1;
  }
  UString id;
  // An id written by hand in another form ("rId0012") could still take the number.
  do {
    if (FNextRelId <= 0) throw EHtOfficeException("The document has no relationship id left");
    id = u"rId" + IntToStrU(FNextRelId);
    FNextRelId = FNextRelId < kMaxNumber ? FNextRelId + 1 : -1;
  } while (MainRelations->HasId(id));
  return id;
}

int64_t TDOCXDocument::NextDrawingId() {
  // A drawing id is an unsigned 32-bit number. Numbers run up from one more than the highest of
  // the loaded parts; when that is the largest there is, from 1 up, past the ids in use.
  constexpr int64_t kMaxId = UINT32_MAX;
  if (FNextDrawingId == 0) {
    int64_t highest = 0;
    for (const auto& item : PartCatalog()) {
      if (!item->Node) continue;
      for (const THtXMLNode* n = item->Node; n; n = n->NextInDocument(item->Node)) {
        int64_t id = 0;
        if (n->Tag() == u"wp:docPr" && TryParseInt(n->GetAttribute(u"id"), id) && id > 0 &&
            id <= kMaxId) {
          highest = std::max(highest, id);
          FUsedDrawingIds.insert(id);
        }
      }
    }
    FNextDrawingId = highest < kMaxId ? highest + 1 : 1;
  }
  while (FNextDrawingId <= kMaxId && FUsedDrawingIds.count(FNextDrawingId) != 0) ++FNextDrawingId;
  if (FNextDrawingId > kMaxId) throw EHtOfficeException("The document has no drawing id left");
  return FNextDrawingId++;
}
