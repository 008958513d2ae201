/*
 * Manages a relationships part as an XML node whose Relationship children tie an Id to a Type and
 * a Target. Targets are converted between paths relative to BasePath and package paths without a
 * leading slash. Lookups scan every node below this one in document order, so the first node with
 * a matching Id wins.
 */
#include "docconv/OORelations.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace {

UString WithoutTrailingSlash(UStringView path) {
  if (!path.empty() && path.back() == u'/') path.remove_suffix(1);
  return UString(path);
}

// The folder without its last segment; empty when it has a single one.
void DropLastSegment(UString& folder) {
  const size_t slash = folder.rfind(u'/');
  // "word/media" becomes "word", and "word" becomes an empty string.
  folder.resize(slash == UString::npos ? 0 : slash);
}

}  // namespace

THtXMLNode* TOORelations::AddRelation(UStringView type, UStringView target, UStringView id) {
  THtXMLNode* node = Add(u"Relationship");
  node->SetAttribute(u"Type", type);
  node->SetAttribute(u"Target", target);
  node->SetAttribute(u"Id", id);
  return node;
}

const THtXMLNode* TOORelations::FindId(UStringView id) const {
  for (const THtXMLNode* node = this; node; node = node->NextInDocument(this)) {
    if (node->HasAttribute(u"Id") && node->GetAttribute(u"Id") == id) return node;
  }
  return nullptr;
}

UString TOORelations::GenRelID() const {
  std::unordered_set<UString> used;
  for (const THtXMLNode* node = this; node; node = node->NextInDocument(this)) {
    if (node->HasAttribute(u"Id")) used.insert(node->GetAttribute(u"Id"));
  }
  // At most one number per node is taken, so this ends within the node count + 1.
  for (uint64_t n = 1;; ++n) {
    UString id = u"rId" + AsciiToUtf16(std::to_string(n));
    if (!used.contains(id)) return id;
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
  // A leading slash marks a package-absolute target; the slash is stripped because the resulting
  // paths carry none.
  if (!relativePath.empty() && relativePath.front() == u'/') return UString(relativePath.substr(1));
  UString base = WithoutTrailingSlash(BasePath);
  // Each "../" climbs one folder: with BasePath "word/", "../media/a.png" gives "media/a.png".
  while (relativePath.starts_with(u"../")) {
    relativePath.remove_prefix(3);
    DropLastSegment(base);
  }
  if (base.empty()) return UString(relativePath);
  return base + u"/" + UString(relativePath);
}

UString TOORelations::AbsolutetoRelative(UStringView absolutePath) const {
  UString base = WithoutTrailingSlash(BasePath);
  UString result;
  // Climbs from BasePath, adding "../" each time, until it prefixes the path: BasePath "word/sub"
  // and "word/media/x" give "../media/x".
  while (!base.empty() && !absolutePath.starts_with(base + u"/")) {
    DropLastSegment(base);
    result.insert(0, u"../");
  }
  if (base.empty()) return result + UString(absolutePath);
  return result + UString(absolutePath.substr(base.size() + 1));
}
