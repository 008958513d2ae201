// The path subset of THtXMLNode: look-ups, queries in document order, and creation along a path.
#include <algorithm>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/XMLNode.h"

namespace {

// A parsed path refers into the path's text, which outlives it in every caller.
struct TStep {
  UStringView Name;  // "*" matches any element
  bool HasCondition = false;
  UStringView ConditionName;
  UStringView ConditionValue;
};

struct TPath {
  bool Deep = false;
  std::vector<TStep> Steps;
  bool HasAttribute = false;
  UStringView Attribute;
};

[[noreturn]] void BadPath(UStringView path) {
  throw EHtXML("Invalid XML path: " + Utf16ToUtf8(path));
}

size_t NameEnd(UStringView path, size_t i) {
  while (i < path.size() && path[i] != u'/' && path[i] != u'[' && path[i] != u']' &&
         path[i] != u'=' && path[i] != u'@')
    ++i;
  return i;
}

TPath ParsePath(UStringView path) {
  TPath result;
  result.Steps.reserve(static_cast<size_t>(std::count(path.begin(), path.end(), u'/')) + 1);
  size_t i = 0;
  if (path.starts_with(u".//")) {
    result.Deep = true;
    i = 3;
  } else if (path.starts_with(u"//")) {
    result.Deep = true;
    i = 2;
  }
  for (;;) {
    if (i < path.size() && path[i] == u'@') {
      if (result.Steps.empty()) BadPath(path);
      const size_t end = NameEnd(path, i + 1);
      if (end == i + 1 || end != path.size()) BadPath(path);
      result.HasAttribute = true;
      result.Attribute = path.substr(i + 1);
      return result;
    }
    TStep step;
    const size_t end = NameEnd(path, i);
    if (end == i) BadPath(path);
    step.Name = path.substr(i, end - i);
    i = end;
    if (i < path.size() && path[i] == u'[') {
      if (i + 1 >= path.size() || path[i + 1] != u'@') BadPath(path);
      const size_t nameEnd = NameEnd(path, i + 2);
      if (nameEnd == i + 2 || nameEnd + 1 >= path.size() || path[nameEnd] != u'=') BadPath(path);
      const char16_t quote = path[nameEnd + 1];
      if (quote != u'"' && quote != u'\'') BadPath(path);
      const size_t close = path.find(quote, nameEnd + 2);
      if (close == UStringView::npos || close + 1 >= path.size() || path[close + 1] != u']')
        BadPath(path);
      step.HasCondition = true;
      step.ConditionName = path.substr(i + 2, nameEnd - i - 2);
      step.ConditionValue = path.substr(nameEnd + 2, close - nameEnd - 2);
      i = close + 2;
    }
    result.Steps.push_back(std::move(step));
    if (i == path.size()) return result;
    if (path[i] != u'/' || i + 1 == path.size()) BadPath(path);
    ++i;
  }
}

bool Matches(const THtXMLNode& node, const TStep& step) {
  if (step.Name != u"*" && UStringView(node.Tag()) != step.Name) return false;
  if (!step.HasCondition) return true;
  return node.HasAttribute(step.ConditionName) &&
         UStringView(node.GetAttribute(step.ConditionName)) == step.ConditionValue;
}

bool Carries(const THtXMLNode& node, const TPath& path) {
  return !path.HasAttribute || node.HasAttribute(path.Attribute);
}

// Matches in document order; stops after the first when firstOnly. `out` may be null when
// firstOnly: the first match is then only returned.
THtXMLNode* Collect(const THtXMLNode& context, const TPath& path, bool firstOnly,
                    std::vector<THtXMLNode*>* out) {
  const size_t count = path.Steps.size();
  if (path.Deep) {
    // Every descendant is a candidate; its ancestors must match the earlier steps, all of them
    // below the context node. This keeps document order also when matches nest.
    for (THtXMLNode* n = context.NextInDocument(&context); n; n = n->NextInDocument(&context)) {
      const THtXMLNode* cur = n;
      bool ok = Carries(*n, path);
      for (size_t k = count; ok && k-- > 0;) {
        if (cur == &context || !Matches(*cur, path.Steps[k])) ok = false;
        else if (k > 0) cur = cur->Parent();
      }
      if (ok) {
        if (out) out->push_back(n);
        if (firstOnly) return n;
      }
    }
    return nullptr;
  }
  // Child steps: a depth-first walk over the elements that match each level, which meets the
  // results (all at the same depth) in document order.
  std::vector<std::pair<const THtXMLNode*, size_t>> stack;
  stack.reserve(count);
  stack.emplace_back(&context, 0);
  while (!stack.empty()) {
    const size_t level = stack.size() - 1;
    const THtXMLNode* node = stack.back().first;
    const size_t index = stack.back().second++;
    THtXMLNode* child = node->Child(index);
    if (!child) {
      stack.pop_back();
      continue;
    }
    if (!Matches(*child, path.Steps[level])) continue;
    if (level + 1 < count) {
      stack.emplace_back(child, 0);
    } else if (Carries(*child, path)) {
      if (out) out->push_back(child);
      if (firstOnly) return child;
    }
  }
  return nullptr;
}

THtXMLNode* First(const THtXMLNode& context, const TPath& path) {
  return Collect(context, path, true, nullptr);
}

}  // namespace

THtXMLNode* THtXMLNode::SelectNode(UStringView path) const { return First(*this, ParsePath(path)); }

std::vector<THtXMLNode*> THtXMLNode::SelectNodes(UStringView path) const {
  std::vector<THtXMLNode*> out;
  Collect(*this, ParsePath(path), false, &out);
  return out;
}

UString THtXMLNode::Value(UStringView path) const {
  const TPath parsed = ParsePath(path);
  const THtXMLNode* node = First(*this, parsed);
  if (!node) return {};
  return parsed.HasAttribute ? node->GetAttribute(parsed.Attribute) : node->TextContent();
}

namespace {

// Whether `path` is names alone joined by single slashes: no search below, wildcard, condition
// or attribute, and no empty step.
bool IsPlainChildPath(UStringView path) {
  if (path.empty() || path.front() == u'/' || path.back() == u'/') return false;
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c == u'[' || c == u']' || c == u'=' || c == u'@' || c == u'*') return false;
    if (c == u'/' && path[i + 1] == u'/') return false;
  }
  return true;
}

}  // namespace

THtXMLNode* THtXMLNode::NodebyName(UStringView path) const {
  // The look-up of most callers, answered without building the parsed path: the first match in
  // document order, as Collect finds it, the children of each step's name tried in order with the
  // steps left. The lists are read in place: this runs for most look-ups of most readers.
  auto first = [](auto& self, const THtXMLNode& node, UStringView steps) -> THtXMLNode* {
    const size_t slash = steps.find(u'/');
    const UStringView name = steps.substr(0, slash);
    for (const auto& child : node.FChildren) {
      const UString& tag = child->FTag.Str();
      if (tag.size() != name.size() || !std::equal(name.begin(), name.end(), tag.begin())) continue;
      if (slash == UStringView::npos) return child.get();
      if (THtXMLNode* found = self(self, *child, steps.substr(slash + 1))) return found;
    }
    return nullptr;
  };
  if (IsPlainChildPath(path)) return first(first, *this, path);
  const TPath parsed = ParsePath(path);
  if (parsed.HasAttribute) BadPath(path);
  return First(*this, parsed);
}

namespace {

THtXMLNode* CreateAlong(THtXMLNode& context, TPath parsed, UStringView text) {
  parsed.HasAttribute = false;
  if (THtXMLNode* found = First(context, parsed)) return found;
  if (parsed.Deep) BadPath(text);
  THtXMLNode* cur = &context;
  for (const TStep& step : parsed.Steps) {
    THtXMLNode* next = nullptr;
    for (size_t i = 0; i < cur->ChildCount() && !next; ++i)
      if (Matches(*cur->Child(i), step)) next = cur->Child(i);
    if (!next) {
      if (step.Name == u"*") BadPath(text);
      next = cur->Add(UString(step.Name));
      if (step.HasCondition) next->SetAttribute(step.ConditionName, step.ConditionValue);
    }
    cur = next;
  }
  return cur;
}

}  // namespace

THtXMLNode* THtXMLNode::GetCreateNode(UStringView path) {
  TPath parsed = ParsePath(path);
  if (parsed.HasAttribute) BadPath(path);
  return CreateAlong(*this, std::move(parsed), path);
}

THtXMLNode* THtXMLNode::SetNode(UStringView path, UStringView value) {
  TPath parsed = ParsePath(path);
  const bool attribute = parsed.HasAttribute;
  const UStringView name = parsed.Attribute;
  THtXMLNode* node = CreateAlong(*this, std::move(parsed), path);
  if (attribute) node->SetAttribute(name, value);
  else node->SetText(value);
  return node;
}
