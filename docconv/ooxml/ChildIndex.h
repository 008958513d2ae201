// Look-ups of an element's children by the value of one attribute, for a part that is asked the
// same question for every paragraph or shape: the first child with each value, found through a
// map built at the first look-up instead of a scan each time.
#pragma once

#include <unordered_map>

#include "platform/UString.h"
#include "platform/XMLNode.h"

class TChildIndex {
 public:
  explicit TChildIndex(UStringView attribute) : attribute_(attribute) {}

  // The first child of `parent` whose attribute has that value; null when there is none or no
  // parent. The parent's children must not change once it has been asked (Reset before asking
  // about another parent).
  const THtXMLNode* Find(const THtXMLNode* parent, UStringView value) {
    if (!parent) return nullptr;
    if (!indexed_) {
      for (size_t i = 0; i < parent->ChildCount(); ++i) {
        const THtXMLNode* child = parent->Child(i);
        if (child->HasAttribute(attribute_))
          children_.emplace(child->GetAttribute(attribute_), child);
      }
      indexed_ = true;
    }
    const auto found = children_.find(UString(value));
    return found == children_.end() ? nullptr : found->second;
  }
  void Reset() {
    children_.clear();
    indexed_ = false;
  }

 private:
  UString attribute_;
  bool indexed_ = false;
  std::unordered_map<UString, const THtXMLNode*> children_;
};
