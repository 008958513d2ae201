#include "docconv/ooxml/OORelations.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

UString WithoutTrailingSlash(UStringView path) {
  if (!path.empty() && path.back() == u'/') path.remove_suffix(1);
  return UString(path);
}

// The folder without its last segment; empty when it has a single one.
void DropLastSegment(UString& folder) {
  const size_t slash = folder.rfind(u'/');
  folder.resize(slash == UString::npos ? 0 : slash);
}

}  // namespace

void TOORelations::ElementParsed() { IndexIds(); }

THtXMLNode* TOORelations::AddRelation(UStringView type, UStringView target, UStringView id) {
  // Indexed first, so that the new child can join an index that is current.
  if (!FIndexed || FIndexedCount != ChildCount()) IndexIds();
  THtXMLNode* node = Add(u"Relationship");
  node->SetAttribute(u"Type", type);
  node->SetAttribute(u"Target", target);
  node->SetAttribute(u"Id", id);
  FIds.emplace(UString(id), node->IndexInParent());
  FIndexedCount = ChildCount();
  return node;
}

void TOORelations::IndexIds() const {
  FIds.clear();
  for (size_t i = 0; i < ChildCount(); ++i) {
    const THtXMLNode* child = Child(i);
    if (child->HasAttribute(u"Id")) FIds.emplace(child->GetAttribute(u"Id"), i);
  }
  FIndexedCount = ChildCount();
  FIndexed = true;
  FFreeFrom = 1;
  ++FIndexBuilds;
}

const THtXMLNode* TOORelations::FindId(UStringView id) const {
  // A tree changed through the base class since indexing shows as a changed child count or as
  // an indexed child that no longer carries the id; either way the index is built again.
  for (int pass = 0; pass < 2; ++pass) {
    if (!FIndexed || FIndexedCount != ChildCount()) IndexIds();
    const auto it = FIds.find(UString(id));
    if (it == FIds.end()) return nullptr;
    const THtXMLNode* node = Child(it->second);
    if (node && node->HasAttribute(u"Id") && node->GetAttribute(u"Id") == id) return node;
    FIndexed = false;
  }
  return nullptr;
}

UString TOORelations::GenRelID() const {
  // At most one number per child is taken, so this ends within the child count + 1. While the
  // index stands ids are only added, so the numbers below FFreeFrom stay taken; a look-up that
  // rebuilds the index starts the search again from 1.
  for (uint64_t n = FFreeFrom;; ++n) {
    const uint64_t builds = FIndexBuilds;
    UString id = u"rId" + AsciiToUtf16(std::to_string(n));
    const bool taken = HasId(id);
    if (builds != FIndexBuilds) {
      n = 0;
    } else if (!taken) {
      FFreeFrom = n;
      return id;
    }
  }
}

UString TOORelations::Target(UStringView relId) const {
  const THtXMLNode* node = FindId(relId);
  return node ? node->GetAttribute(u"Target") : UString();
}

UString TOORelations::GetFileName(UStringView relId) const {
  UString target = Target(relId);
  return target.empty() ? target : RelativetoAbsolute(target);
}

UString TOORelations::RelativetoAbsolute(UStringView relativePath) const {
  // Package paths have no empty segments; "." is dropped, ".." goes up one folder but never above
  // the root.
  std::vector<UStringView> segments;
  auto walk = [&segments](UStringView path) {
    for (size_t start = 0; start <= path.size();) {
      size_t slash = path.find(u'/', start);
      if (slash == UStringView::npos) slash = path.size();
      const UStringView segment = path.substr(start, slash - start);
      if (segment == u"..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!segment.empty() && segment != u".") {
        segments.push_back(segment);
      }
      start = slash + 1;
    }
  };
  const bool fromRoot = !relativePath.empty() && relativePath.front() == u'/';
  if (!fromRoot) walk(BasePath);
  walk(relativePath);
  UString result;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) result.push_back(u'/');
    result.append(segments[i]);
  }
  return result;
}

UString TOORelations::AbsolutetoRelative(UStringView absolutePath) const {
  UString base = WithoutTrailingSlash(BasePath);
  UString result;
  while (!base.empty() && !absolutePath.starts_with(base + u"/")) {
    DropLastSegment(base);
    result.insert(0, u"../");
  }
  if (base.empty()) return result + UString(absolutePath);
  return result + UString(absolutePath.substr(base.size() + 1));
}
