// TDOCXDocument: the WordprocessingML reader. It opens the package, keeps every part it loads as
// an XML tree in a part catalog (so the DOCX writer can edit and save the same object), reads the
// core properties, builds the style sheet from the styles part, and writes the body through the
// node classes as one HTML frame whose paragraphs the workspace reads. A text-only pass streams
// the text of the body and the comments without building a tree. The node classes ask the
// document for styles, numberings, the list stack, relationship targets, pictures and the page
// size.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "docconv/docx/DOCXNumbering.h"
#include "docconv/ooxml/ChildIndex.h"
#include "docconv/ooxml/OODocument.h"
#include "platform/CSSStyleSet.h"
#include "platform/FastString.h"
#include "platform/StyleIndexer.h"

class TDOCXNode;
class TDOCXWalkWriter;

// One package part. A part loaded from the package is owned by whoever loaded it (the document's
// part fields) unless it was handed to the catalog; Bytes holds parts added as raw data.
struct TFileCatalogItem {
  UString Name;
  THtXMLNode* Node = nullptr;
  std::unique_ptr<THtXMLNode> OwnedNode;
  std::vector<uint8_t> Bytes;
  bool Added = false;
  bool Deleted = false;
};

// One list the rendering is in. TagOpen is false while the list's element is closed around a
// block (a table, a cell, a content control, a paragraph wrapper); the list itself goes on, and its
// next item opens the element again.
struct TDOCXListStackItem {
  TDOCXNumbering* Numbering = nullptr;
  int32_t Level = 0;
  bool TagOpen = true;
};

class TDOCXDocument : public TOODocument {
 public:
  // What the XML parts of one document may inflate to together at least, a larger package in
  // proportion to its size (Limits.XMLBytesFor): enough for books of thousands of pages, small
  // enough that a package of compressed zeros ends as an error.
  static constexpr int64_t kMaxXMLBytes = TReaderLimits::kXMLBytes;
  // What the parts may hold in tags ("<") together at least (Limits.XMLTagsFor): a tree costs a
  // few hundred bytes per element, so a part of nothing but tiny elements is refused before it is
  // built.
  static constexpr int64_t kMaxXMLTags = TReaderLimits::kXMLTags;

  TDOCXDocument();
  ~TDOCXDocument() override;

  std::unique_ptr<THtXMLNode> NumberingPart;
  std::unique_ptr<THtXMLNode> CorePart;
  std::unique_ptr<THtXMLNode> ContentTypesPart;
  std::unique_ptr<THtXMLNode> CommentsPart;
  // The first comment of CommentsPart with that w:id, through an index built at the first
  // look-up (every commented range asks); null when there is none.
  const THtXMLNode* Comment(UStringView id);
  const THtXMLNode* DefaultTableStyle = nullptr;
  int32_t TableCounter = 0;
  UString DocumentCSS;
  std::vector<TDOCXListStackItem> ListStack;
  // The paragraph wrappers (a text frame's, a border group's) opened and not yet closed.
  int32_t WrappersOpen = 0;
  TStyleIndexer StyleIndexer;
  UString CurrentComment;
  int32_t CurrentSection = 0;
  TCSSStyleSet DefaultStyle;
  std::vector<THtXMLNode*> Sections;
  THtXMLNode* ActiveSection = nullptr;
  int32_t SectionCount = 0;
  THtXMLNode* CurrentField = nullptr;
  // The header and footer parts being rendered, innermost last: a part that refers to itself
  // is not rendered again inside itself.
  std::vector<UString> RenderingParts;
  // Each section writes its header and footer parts again. What those repeats may write in all:
  // past it, a part written once before is left as an empty frame, so that a small document
  // whose many sections share one large header cannot grow its output without end.
  static constexpr int64_t kMaxRepeatedPartChars = int64_t{8} << 20;
  int64_t RepeatedPartCharsLeft = kMaxRepeatedPartChars;
  std::unordered_set<UString> RenderedParts;
  // Left, top, right, bottom, in pixels.
  std::array<float, 4> PageMargins{};
  // Left, header distance, right, footer distance, in pixels.
  std::array<float, 4> HeaderFooterMargins{};

  // ---- Reader.
  void Load() override;
  int32_t GetPartCount() override { return 0; }
  TOfficeObject& GetPart(int32_t) override { return *this; }
  bool SupportsTextOnly() const override { return true; }
  bool IsPagedMedia() const override { return false; }
  std::vector<uint8_t> ImageData(const UString& name) override;
  UString GetCSS() override { return DocumentCSS; }
  // The style block and Output in one string, without a copy of the HTML on the way.
  UString HTMLWithStyle() override;
  // Output taken, the style block put in front of it in place: the body's markup is the bulk of
  // what a load holds besides the tree.
  UString TakeHTMLWithStyle() override;
  // The notices after a body written as walk input while it loaded; otherwise the markup's walk
  // input.
  void WriteWalkInput(TWalkInput& input) override;
  // In text-only mode the text of the pass as it stands; otherwise the text of the HTML.
  UString GetText(const THtTextCallback& onText = {}) override;
  // The part as a tree (see TOODocument), recorded in the part catalog whether or not the
  // package holds it. Parts share the document's budgets of Limits.MaxXMLBytes and MaxXMLTags.
  std::unique_ptr<THtXMLNode> GetXMLPart(UStringView partName,
                                         THtXMLNodeClass nodeClass = XMLNodeClassOf<THtXMLNode>,
                                         void* tagObject = nullptr) override;

  // ---- Metadata and parts.
  UString GetSubject() const;
  // The w:body element; null when the document has none.
  THtXMLNode* GetBody() const;
  void AddCSS(UStringView text);
  // The w:style child of the styles part with this id (exact comparison), or null.
  const THtXMLNode* FindStyle(UStringView styleId) const;
  // The w:abstractNum element of the numbering part with this id, or null.
  const THtXMLNode* FindAbstractNum(const UString& abstractNumId);
  // The class a style's declarations were registered under.
  UString StyleClass(UStringView styleId) const;

  // ---- Part catalog, in the order parts were added.
  TFileCatalogItem& AddCatalogItem(UStringView partName, THtXMLNode* node, bool added);
  // As AddCatalogItem, the catalog owning the node.
  TFileCatalogItem& AdoptCatalogItem(UStringView partName, std::unique_ptr<THtXMLNode> node,
                                     bool added);
  TFileCatalogItem* FindCatalogItem(UStringView partName);
  const std::vector<std::unique_ptr<TFileCatalogItem>>& PartCatalog() const { return FCatalog; }
  void MarkPartDeleted(UStringView partName);

  // ---- Services of the node classes.
  // The numbering of a w:numId, created on first use.
  TDOCXNumbering* GetNumbering(UStringView numId);
  const TDOCXNumberingList& Numberings() const { return FNumberings; }
  void PushList(TDOCXNumbering* numbering, int32_t level);
  // Raises EHtOfficeException "Pop from empty DOCX list stack" on an empty stack.
  TDOCXListStackItem PopList();
  int32_t NextTableNumber() { return ++TableCounter; }
  int32_t PageWidthPx() const;
  int32_t PageHeightPx() const;
  // The package path of a relationship of the body; empty when the id has none.
  UString RelationPath(UStringView relId) const;
  // Resolves relId as RelationPath does; reads the picture when the package holds it and either
  // EmbedImages is set or it is a metafile (".wmf", ".emf").
  void ReadRelatedPicture(UStringView relId, std::vector<uint8_t>& bytes, UString& path);
  // The same picture bytes, inflated once per part and shared by every element that names it;
  // null when ReadRelatedPicture would read nothing.
  std::shared_ptr<const std::vector<uint8_t>> RelatedPicture(UStringView relId, UString& path);
  // Picture bytes the document's objects may use in all, charged at each use: a part named a
  // thousand times is inflated once, but written (as an SVG or data) each time it is named.
  static constexpr int64_t kMaxPictureBytesUsed = int64_t{256} << 20;
  // RelatedPicture charged to that budget: false, with no bytes, once a picture would overspend it.
  bool ChargePicture(UStringView relId, UString& path,
                     std::shared_ptr<const std::vector<uint8_t>>& bytes);
  // The SVG of the metafile part at `path` drawn with these bounds, style and choice; converted
  // once per part and drawing, so the caller charges each use with ChargePicture first.
  std::shared_ptr<const UString> MetafileSVG(const UString& path, std::span<const uint8_t> bytes,
                                             int32_t left, int32_t top, int32_t right,
                                             int32_t bottom, const UString& style,
                                             bool skipDrawing);
  // The picture of an embedded object (`w:object`): metafile pictures as SVG, others as `img`.
  void WriteObjectPicture(const THtXMLNode& node, TFastString& out);
  void WriteObjectPicture(const THtXMLNode& node, TDOCXWalkWriter& out);
  // An outline entry for a paragraph of a "TOC1".."TOC9" style.
  void AddTOCEntry(TDOCXNode& paragraph, UStringView styleId);

  // ---- What the parts the writer adds (DOCXWriter.h) ask for. A content type for the
  // extension of a new part, unless the package has one.
  void AddContentTypeDefault(UStringView partName);
  // A relationship id of the body not used yet: one more than the highest "rIdN" at the first
  // call, counting up.
  UString NextRelationId();
  // A drawing id (`wp:docPr` `id`) not used yet: one more than the highest of the loaded parts at
  // the first call, counting up.
  int64_t NextDrawingId();

  // ---- Style sheet (built once per load, before the body is rendered).
  virtual void BuildDocumentCSS();
  void BuildDefaultParagraphCSS();
  void StyleToCSS(const THtXMLNode& styleNode, bool isPara);
  const TCSSStyleSet& ResolvedStyle(const THtXMLNode& styleNode, bool isPara);
  void ApplyStyleProperties(const THtXMLNode& source, TCSSStyleSet& style, bool isPara);
  UString PropertiesToCSS(const THtXMLNode& propertiesNode);

 private:
  // Styles resolved with their basedOn chains while the style sheet is built.
  std::unordered_map<const THtXMLNode*, TCSSStyleSet> resolvedStyles_;
  void LoadParts();
  // The body as walk input (WalkInput) in place of its markup.
  void WriteBodyAsWalkInput();
  bool FBodyWalked = false;

 public:
  // What the last load for a walk wrote directly of the blocks of its body and parts, and what it
  // wrote as markup and parsed (DOCXWalkWriter.h).
  size_t WalkBlocksDirect = 0, WalkBlocksAsMarkup = 0;

 private:
  void ExtractPartText(UStringView partName);
  UString EmbeddedFontRules();

  std::vector<std::unique_ptr<TFileCatalogItem>> FCatalog;
  std::unordered_map<UString, size_t> FCatalogIndex;
  // Style ids to their index in the styles part (the first style of an id), built on the first
  // look-up and again when the part or its child count changes.
  mutable std::unordered_map<UString, size_t> FStyleCache;
  mutable size_t FStyleCacheCount = 0;
  mutable const THtXMLNode* FStyleCachePart = nullptr;
  TDOCXNumberingList FNumberings;
  std::unordered_map<UString, TDOCXNumbering*> FNumberingById;
  // The numbering part's w:num elements by numId and w:abstractNum elements by abstractNumId (the
  // first of an id), built on the first look-up of the part.
  struct TNumberingIndex {
    const THtXMLNode* Part = nullptr;
    std::unordered_map<UString, const THtXMLNode*> Nums, AbstractNums;
  };
  TNumberingIndex FNumberingIndex;
  const TNumberingIndex& NumberingIndex();
  int64_t FNextRelId = 0;
  int64_t FNextDrawingId = 0;
  std::unordered_set<int64_t> FUsedDrawingIds;  // the drawing ids of the loaded parts
  // What the parts read so far took of Limits.MaxXMLBytes and MaxXMLTags.
  int64_t FXMLBytesUsed = 0;
  int64_t FXMLTagsUsed = 0;
  std::unordered_map<UString, std::shared_ptr<const std::vector<uint8_t>>> FPictures;
  int64_t FPictureBytesLeft = kMaxPictureBytesUsed;
  TChildIndex FComments{u"w:id"};
};
