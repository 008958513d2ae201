// The node class of an OOXML relationships part (".rels"): its `Relationship` children map ids
// to targets. It resolves an id to a package path against the folder of the part the
// relationships belong to, and creates new relationships for the DOCX writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/UString.h"
#include "platform/XMLNode.h"

class TOORelations : public THtXMLNode {
 public:
  // The package folder of the owning part with a trailing "/" ("word/"); the creator sets it.
  UString BasePath;

  // Indexes the Ids once the part is parsed.
  void ElementParsed() override;

  // Appends a `Relationship` with Type, Target and Id, in that order.
  THtXMLNode* AddRelation(UStringView type, UStringView target, UStringView id);
  // "rId" and the smallest number from 1 that no relationship of the part uses as its Id. The
  // number found is kept while the ids only grow through AddRelation, so creating N relationships
  // one after another takes time in proportion to N.
  UString GenRelID() const;
  // Whether a relationship has that Id; through the same index as Target.
  bool HasId(UStringView relId) const { return FindId(relId) != nullptr; }
  // The Target of the relationship with that Id, as written; empty when there is none. The
  // relationships are the root's children; the first with an Id wins. Ids are indexed at the
  // first look-up, so resolving every relationship of a part takes time in proportion to their
  // number; the index follows AddRelation and is rebuilt when the children change otherwise.
  UString Target(UStringView relId) const;
  // Target made a package path by RelativetoAbsolute; empty when there is none.
  UString GetFileName(UStringView relId) const;

  // "media/a.png" -> "word/media/a.png", "../x.xml" -> "x.xml", "/ppt/a.xml" -> "ppt/a.xml".
  // "." and ".." segments are resolved, and ".." never climbs above the package root
  // ("/../../etc/passwd" -> "etc/passwd").
  UString RelativetoAbsolute(UStringView relativePath) const;
  // The inverse for a package path: "customXml/x.xml" -> "../customXml/x.xml" from "word/".
  UString AbsolutetoRelative(UStringView absolutePath) const;

 private:
  const THtXMLNode* FindId(UStringView id) const;
  void IndexIds() const;

  // Id -> position among the children; FIndexedCount is the child count it was built for.
  mutable std::unordered_map<UString, size_t> FIds;
  mutable size_t FIndexedCount = 0;
  mutable bool FIndexed = false;
  // Every number below FFreeFrom is taken ("rId1" ...) as long as the index built FIndexBuilds-th
  // stands; a rebuild starts the search from 1 again.
  mutable uint64_t FFreeFrom = 1;
  mutable uint64_t FIndexBuilds = 0;
};
