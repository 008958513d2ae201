/*
 * Writes section breaks and the header and footer parts of a WordprocessingML document, both as
 * HTML text and through a walk writer. A section node puts its page size and margins in force on
 * the document, then writes a doc-section element that lists the headers and footers it shows. A
 * header or footer reference loads its part and the part's relationships once, keeps them in the
 * document's part catalog, and writes the part inside a page-header or page-footer div. While a
 * part is written, TPartScope swaps the document's main relationships, open field, comment and
 * list state for the part's own, and puts them back afterwards. The document's RenderingParts list
 * stops a part from being written inside itself, and its RenderedParts set and
 * RepeatedPartCharsLeft limit how much output repeated parts may add.
 */
#include "docconv/docx/DOCXSectionNodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXWalkWriter.h"
#include "docconv/ooxml/OORelations.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

namespace {

// A w:titlePg element turns the title page on unless its w:val is "0" or "false"; a null section
// or a missing element leaves it off.
bool TitlePageOn(const THtXMLNode* section) {
  const THtXMLNode* titlePg = section ? section->NodebyName(u"w:titlePg") : nullptr;
  if (!titlePg) return false;
  const UString& val = titlePg->GetAttribute(u"w:val");
  return val != u"0" && val != u"false";
}

UString Px(float value) { return IntToStrU(static_cast<int64_t>(std::nearbyint(value))); }

// Puts the part's relationships in force for as long as it renders, and the document's own back
// on every way out; also closes what the part leaves open.
class TPartScope {
 public:
  // The unique_ptr is given the part's relations without owning them; the catalog owns them. A
  // null relations pointer leaves the document with no main relations while the part renders.
  TPartScope(TDOCXDocument& document, TOORelations* relations, UString partName)
      : FDocument(document), FSaved(document.MainRelations.release()) {
    document.MainRelations.reset(relations);
    document.RenderingParts.push_back(std::move(partName));
    document.CurrentField = nullptr;
    // Saves the open comment and clears it, so a comment range open in the body does not turn the
    // part's runs into abbr elements.
    FSavedComment = std::move(document.CurrentComment);
    document.CurrentComment.clear();
  }
  ~TPartScope() {
    (void)FDocument.MainRelations.release();
    FDocument.MainRelations.reset(FSaved);
    // Popping the part's name lets PartToWrite accept this part again, for example in the next
    // section.
    FDocument.RenderingParts.pop_back();
    FDocument.CurrentField = nullptr;
    FDocument.CurrentComment = std::move(FSavedComment);
  }
  TPartScope(const TPartScope&) = delete;
  TPartScope& operator=(const TPartScope&) = delete;

 private:
  TDOCXDocument& FDocument;
  TOORelations* FSaved;
  UString FSavedComment;
};

void Write(TDOCXNode& node, TFastString& out) { node.AsHTML(out); }

void Write(TDOCXNode& node, TDOCXWalkWriter& out) {
  // The TCheckAgain object is held for the whole walk of the node.
  TDOCXWalkWriter::TCheckAgain again(out);
  node.AsWalk(out);
}

// Writes a header or footer part. The part's lists are its own: the body's open lists wait, and
// the part's close at its end.
template <class Out>
void WritePart(TDOCXDocument& document, TOORelations* relations, const UString& name,
               THtXMLNode& part, Out& out) {
  // The body's open lists are moved aside, so a list opened in the body cannot absorb the part's
  // list items.
  std::vector<TDOCXListStackItem> bodyLists;
  std::swap(bodyLists, document.ListStack);
  const int32_t bodyWrappers = std::exchange(document.WrappersOpen, 0);
  {
    // The inner block ends the scope first, so the relations and comment are back in place before
    // the list state is restored.
    TPartScope scope(document, relations, name);
    try {
      if (auto* root = DOCXCast<TDOCXNode>(&part)) Write(*root, out);
      // Closes the part's leftover field and lists while the part's relationships are still in
      // force.
      CloseDOCXField(document, out);
      CloseDOCXLists(document, out);
    } catch (...) {
      // The body's list state is also restored when writing fails, before the exception goes on.
      document.ListStack = std::move(bodyLists);
      document.WrappersOpen = bodyWrappers;
      throw;
    }
  }
  document.ListStack = std::move(bodyLists);
  document.WrappersOpen = bodyWrappers;
}

}  // namespace

int32_t SectionLengthToPx(UStringView value) {
  double number = 0;
  // A trailing "pt" marks points. Any other text is read as twips: 1440 twips per inch at 96
  // pixels per inch gives 15 twips per pixel.
  const bool points = value.size() >= 2 && value.substr(value.size() - 2) == u"pt";
  if (!TryParseDouble(points ? value.substr(0, value.size() - 2) : value, number) ||
      !std::isfinite(number))
    return 0;
  // For example, "72pt" gives 72 × 96 / 72 = 96 and "1440" gives 1440 / 15 = 96.
  const double px = points ? number * 96 / 72 : number / 15;
  // Results beyond ±10,000,000 give 0, which keeps the cast to int32_t in range.
  if (px > 1e7 || px < -1e7) return 0;
  return static_cast<int32_t>(std::nearbyint(px));
}

// ---- TDOCXSectionNode

THtXMLNode* TDOCXSectionNode::NextSection() const {
  const TDOCXDocument* document = GetDocument();
  if (!document) return nullptr;
  const auto& sections = document->Sections;
  // Returns the section after this one in the document's Sections list, or null when this node is
  // not in the list or is the last one.
  auto at = std::find(sections.begin(), sections.end(), this);
  if (at == sections.end() || at + 1 == sections.end()) return nullptr;
  return *(at + 1);
}

namespace {

// Puts the section's page in force; answers its margins in pixels: top, right, bottom, left.
std::array<int32_t, 4> EnterSection(TDOCXDocument& document, THtXMLNode& section) {
  document.ActiveSection = &section;
  document.Width = static_cast<float>(document.PageWidthPx());
  document.Height = static_cast<float>(document.PageHeightPx());
  const std::array<int32_t, 4> sides = {SectionLengthToPx(section.Value(u"w:pgMar/@w:top")),
                                        SectionLengthToPx(section.Value(u"w:pgMar/@w:right")),
                                        SectionLengthToPx(section.Value(u"w:pgMar/@w:bottom")),
                                        SectionLengthToPx(section.Value(u"w:pgMar/@w:left"))};
  // PageMargins is stored as left, top, right, bottom, while the array returned here is top,
  // right, bottom, left. Header and footer padding read PageMargins[0] as the left margin and
  // PageMargins[2] as the right one.
  document.PageMargins = {static_cast<float>(sides[3]), static_cast<float>(sides[0]),
                          static_cast<float>(sides[1]), static_cast<float>(sides[2])};
  return sides;
}

// Calls each(reference, header) for the header and footer references the section shows.
template <class F>
void ForEachShownReference(const THtXMLNode& section, F each) {
  for (size_t i = 0; i < section.ChildCount(); ++i) {
    const THtXMLNode& reference = *section.Child(i);
    const bool header = reference.Tag() == u"w:headerReference";
    if (!header && reference.Tag() != u"w:footerReference") continue;
    // Follows the same rule as TDOCXHeaderFooterNode::Shown: a "first" reference is skipped unless
    // the section turns its title page on.
    if (reference.GetAttribute(u"w:type") == u"first" && !TitlePageOn(&section)) continue;
    each(reference, header);
  }
}

}  // namespace

void TDOCXSectionNode::AsHTML(TFastString& out) {
  // The children are written before the doc-section element, so the element follows the content it
  // closes.
  TDOCXNode::AsHTML(out);
  TDOCXDocument* document = GetDocument();
  // A section that is not leading describes the page of the section after it.
  THtXMLNode* section = Leading ? this : NextSection();
  if (!section || !document) return;
  const std::array<int32_t, 4> sides = EnterSection(*document, *section);
  out.AppendAscii("<doc-section");
  const int32_t width = SectionLengthToPx(section->Value(u"w:pgSz/@w:w"));
  const int32_t height = SectionLengthToPx(section->Value(u"w:pgSz/@w:h"));
  // A size is written only when both pgSz lengths are nonzero numbers.
  if (width != 0 && height != 0) {
    out.AppendAscii(" size=\"");
    out.Append(HtAttrEncode(PageSizeName(static_cast<float>(width), static_cast<float>(height))));
    out.AppendAscii("\"");
  }
  out.AppendAscii(" margins=\"");
  // Top, right, bottom and left, a blank between each two.
  for (size_t i = 0; i < sides.size(); ++i) {
    if (i > 0) out.AppendAscii(" ");
    out.Append(IntToStrU(sides[i]));
    out.AppendAscii("px");
  }
  out.AppendAscii("\">");
  ForEachShownReference(*section, [&out](const THtXMLNode& reference, bool header) {
    const UString& type = reference.GetAttribute(u"w:type");
    const char* name = header ? "header" : "footer";
    out.AppendAscii("<");
    out.AppendAscii(name);
    out.AppendAscii(" ref=\"");
    out.Append(HtAttrEncode(reference.GetAttribute(u"r:id")));
    out.AppendAscii("\"");
    // Only references whose type is not "default" get a style. For example, type "even" gives
    // style="page:even".
    if (type != u"default") {
      out.AppendAscii(" style=\"page:");
      out.Append(HtAttrEncode(type));
      out.AppendAscii("\"");
    }
    out.AppendAscii("></");
    out.AppendAscii(name);
    out.AppendAscii(">");
  });
  out.AppendAscii("</doc-section>");
}

void TDOCXSectionNode::AsWalk(TDOCXWalkWriter& out) {
  TDOCXNode::AsWalk(out);
  TDOCXDocument* document = GetDocument();
  THtXMLNode* section = Leading ? this : NextSection();
  if (!section || !document) return;
  // Applies the same page state as AsHTML, because header and footer references later read
  // ActiveSection and PageMargins.
  EnterSection(*document, *section);
  out.Open(u"doc-section");
  ForEachShownReference(*section, [&out](const THtXMLNode&, bool header) {
    out.Empty(header ? u"header" : u"footer");
  });
  out.Close();
}

// ---- TDOCXHeaderFooterNode

THtHeaderFooterPageType TDOCXHeaderFooterNode::PageType() const {
  const UString& type = GetAttribute(u"w:type");
  if (type == u"default") return hfpDefault;
  if (type == u"first") return hfpFirst;
  if (type == u"even") return hfpEven;
  if (type == u"odd") return hfpOdd;
  return hfpNone;
}

UString TDOCXHeaderFooterNode::FileName() const {
  const TDOCXDocument* document = GetDocument();
  return document ? document->RelationPath(GetAttribute(u"r:id")) : UString();
}

UString TDOCXHeaderFooterNode::RelsFileName() const {
  const UString path = FileName();
  if (path.empty()) return {};
  const size_t slash = path.rfind(u'/');
  const UString folder = slash == UString::npos ? UString() : path.substr(0, slash + 1);
  // For example, "word/header1.xml" gives "word/_rels/header1.xml.rels", and a name with no slash
  // gets a rels path that starts with "_rels/".
  return folder + u"_rels/" + path.substr(slash == UString::npos ? 0 : slash + 1) + u".rels";
}

TOORelations* TDOCXHeaderFooterNode::Relations() {
  if (FRelationsLoaded) return FRelations;
  // The flag is set before any check, so a failed lookup is remembered and later calls return null
  // at once.
  FRelationsLoaded = true;
  TDOCXDocument* document = GetDocument();
  const UString name = RelsFileName();
  if (!document || name.empty() || !document->Package || document->Package->IndexOf(name) < 0)
    return nullptr;
  if (TFileCatalogItem* item = document->FindCatalogItem(name); item && item->Node) {
    // A catalog entry for this name that holds some other node type gives null through
    // dynamic_cast.
    FRelations = dynamic_cast<TOORelations*>(item->Node);
    return FRelations;
  }
  std::unique_ptr<THtXMLNode> part = document->GetXMLPart(name, XMLNodeClassOf<TOORelations>);
  FRelations = static_cast<TOORelations*>(part.get());
  const size_t slash = name.find(u"_rels/");
  // BasePath is the part of the rels name before "_rels/", which is "word/" for
  // "word/_rels/header1.xml.rels".
  FRelations->BasePath = slash == UString::npos ? UString(u"word/") : name.substr(0, slash);
  // The catalog takes ownership of the tree, and FRelations stays a non-owning pointer into it.
  document->AdoptCatalogItem(name, std::move(part), false);
  return FRelations;
}

THtXMLNode* TDOCXHeaderFooterNode::Part() {
  if (FPart) return FPart;
  TDOCXDocument* document = GetDocument();
  const UString name = FileName();
  if (!document || name.empty()) return nullptr;
  // Two sections that refer to one part share the tree the catalog holds.
  if (TFileCatalogItem* item = document->FindCatalogItem(name); item && item->Node) {
    FPart = item->Node;
  } else {
    std::unique_ptr<THtXMLNode> part =
        document->GetXMLPart(name, XMLNodeClassOf<TDOCXNode>, document);
    FPart = part.get();
    document->AdoptCatalogItem(name, std::move(part), false);
  }
  // Loads the relationships together with the part, so both are ready before WritePart puts them
  // in force.
  Relations();
  return FPart;
}

bool TDOCXHeaderFooterNode::Shown() const {
  return PageType() != hfpFirst || TitlePageOn(Parent());
}

UString TDOCXHeaderFooterNode::PartToWrite() const {
  const TDOCXDocument* document = GetDocument();
  if (!Shown() || !document) return {};
  UString name = FileName();
  const auto& rendering = document->RenderingParts;
  // A part that is already on the RenderingParts stack gives an empty name, so a header that
  // refers to itself is not written inside itself.
  if (std::find(rendering.begin(), rendering.end(), name) != rendering.end()) return {};
  return name;
}

void TDOCXHeaderFooterNode::AsHTML(TFastString& out) {
  TDOCXDocument* document = GetDocument();
  const UString name = PartToWrite();
  if (name.empty()) return;
  const bool header = IsHeader();
  // The body's open field is suspended so that the header or footer div does not land inside it.
  // It is resumed after the div is closed.
  THtXMLNode* bodyField = SuspendDOCXField(*document, out);
  out.AppendAscii("<div class=\"")
      .Append(header ? reader_markup::kPageHeaderClass : reader_markup::kPageFooterClass)
      .AppendAscii("\" id=\"");
  out.Append(HtAttrEncode(GetAttribute(u"r:id")));
  out.AppendAscii("\" style=\"");
  // Every section after the first gets the fixed value page:9922. Only the first section's
  // references write a value taken from their type.
  if (document->ActiveSection && !document->Sections.empty() &&
      document->ActiveSection != document->Sections.front()) {
    out.AppendAscii("page:9922;");
  } else {
    switch (PageType()) {
      case hfpFirst: out.AppendAscii("page:1;"); break;
      case hfpEven: out.AppendAscii("page:even;"); break;
      case hfpOdd: out.AppendAscii("page:odd;"); break;
      default: out.AppendAscii("page:0;"); break;
    }
  }
  out.AppendAscii("padding-left:");
  // The left padding is the page's left margin plus HeaderFooterMargins[0], and the right padding
  // uses index 2 of both arrays in the same way.
  out.Append(Px(document->PageMargins[0] + document->HeaderFooterMargins[0]));
  out.AppendAscii("px;padding-right:");
  out.Append(Px(document->PageMargins[2] + document->HeaderFooterMargins[2]));
  out.AppendAscii("px;box-sizing:border-box;");
  out.AppendAscii(header ? "padding-top:" : "padding-bottom:");
  out.Append(FormatFloatU(document->HeaderFooterMargins[header ? 1 : 3], 2));
  out.AppendAscii("px;\">");
  // The first time a part name is written it is not counted. Each later write of it uses up
  // RepeatedPartCharsLeft.
  const bool repeat = !document->RenderedParts.insert(name).second;
  const size_t start = out.Length();
  // Once the allowance has reached zero or less, a repeated part is not loaded and its div is
  // written empty.
  if (THtXMLNode* part = repeat && document->RepeatedPartCharsLeft <= 0 ? nullptr : Part())
    WritePart(*document, Relations(), name, *part, out);
  // The allowance drops by the number of characters the repeat added. For example, 300 characters
  // left and a 500-character repeat leave -200, which stops later repeats.
  if (repeat && out.Length() > start)
    document->RepeatedPartCharsLeft -= static_cast<int64_t>(out.Length() - start);
  out.AppendAscii("</div>");
  ResumeDOCXField(*document, bodyField, out);
  TDOCXNode::AsHTML(out);
}

void TDOCXHeaderFooterNode::AsWalk(TDOCXWalkWriter& out) {
  TDOCXDocument* document = GetDocument();
  const UString name = PartToWrite();
  if (name.empty()) return;
  THtXMLNode* bodyField = SuspendDOCXField(*document, out);
  out.Open(u"div", IsHeader() ? reader_markup::kPageHeaderClass : reader_markup::kPageFooterClass,
           HtEncodedTextAsRead(GetAttribute(u"r:id")));
  const bool repeat = !document->RenderedParts.insert(name).second;
  // A repeat is measured in what its walk input would take as markup.
  const int64_t start = out.Written();
  if (THtXMLNode* part = repeat && document->RepeatedPartCharsLeft <= 0 ? nullptr : Part())
    WritePart(*document, Relations(), name, *part, out);
  if (repeat && out.Written() > start) document->RepeatedPartCharsLeft -= out.Written() - start;
  out.Close();
  ResumeDOCXField(*document, bodyField, out);
  TDOCXNode::AsWalk(out);
}

std::unique_ptr<THtXMLNode> TDOCXHeaderFooterNode::Delete() {
  if (TDOCXDocument* document = GetDocument()) {
    const UString name = FileName(), rels = RelsFileName();
    // Both the part and its relationships part are marked deleted, then the relationship whose Id
    // equals this reference's r:id is removed from the current main relationships.
    if (!name.empty()) document->MarkPartDeleted(name);
    if (!rels.empty()) document->MarkPartDeleted(rels);
    if (document->MainRelations) {
      if (THtXMLNode* relation =
              document->MainRelations->ChildByAttribute(u"Id", GetAttribute(u"r:id")))
        document->MainRelations->RemoveChild(relation);
    }
  }
  return TDOCXNode::Delete();
}
