// Header and footer references of a WordprocessingML section (`w:headerReference`,
// `w:footerReference`): each loads its part through the document's relationships and writes it
// as a "pageheader" or "pagefooter" block, with the part's own relationships in force while it
// renders. The parts stay in the document's part catalog, which owns them.
#pragma once

#include "docconv/docx/DOCXNode.h"

class TOORelations;

enum THtHeaderFooterPageType { hfpNone, hfpDefault, hfpFirst, hfpEven, hfpOdd };

class TDOCXHeaderFooterNode : public TDOCXNode {
 public:
  bool IsHeader() const { return Tag() == u"w:headerReference"; }
  THtHeaderFooterPageType PageType() const;
  // Whether the section writes the part: a first-page part only when the section has a title page.
  bool Shown() const;
  // The name of the part to write where the reference stands: empty when the section does not
  // show it, it has no target, or it is being written already (a part inside itself).
  UString PartToWrite() const;
  // "word/" + the relationship's target; empty when the id has none.
  UString FileName() const;
  UString RelsFileName() const;
  // The part's tree, loaded on first use (null without a document or a target).
  THtXMLNode* Part();
  // The part's relationships, null when the package has none.
  TOORelations* Relations();
  void AsHTML(TFastString& out) override;
  void AsWalk(TDOCXWalkWriter& out) override;
  // Marks the part and its relationships deleted, removes the relationship and the node.
  std::unique_ptr<THtXMLNode> Delete() override;

 private:
  THtXMLNode* FPart = nullptr;
  TOORelations* FRelations = nullptr;
  bool FRelationsLoaded = false;
};

// A length of a section: "72pt" in points, else twips; pixels, rounded; 0 when not a number.
int32_t SectionLengthToPx(UStringView value);
