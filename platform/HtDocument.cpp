#include "platform/HtDocument.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/HtmlEncode.h"
#include "platform/HtmlNames.h"
#include "platform/OutputBudget.h"
#include "platform/WorkMeter.h"

// ---------------------------------------------------------------------------------------------
// Attributes

const THtAttributes::TAttribute* THtAttributes::Find(UStringView name) const {
  for (const TAttribute& a : items_) {
    if (a.Name == name) return &a;
  }
  return nullptr;
}

const UString& THtAttributes::GetAttribute(UStringView name) const {
  static const UString kEmpty;
  const TAttribute* a = Find(name);
  return a ? a->Value : kEmpty;
}

void THtAttributes::SetAttribute(UStringView name, UStringView value) {
  for (TAttribute& a : items_) {
    if (a.Name == name) {
      ChargeOutput(value.size());
      a.Value.assign(value);
      return;
    }
  }
  ChargeOutput(name.size() + value.size());
  items_.push_back({UString(name), UString(value)});
}

void THtAttributes::RemoveAttribute(UStringView name) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const TAttribute& a) { return a.Name == name; });
  if (it != items_.end()) items_.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Node

namespace {

using html_names::IsOneOf;

bool IsVoidTag(UStringView tag) {
  return IsOneOf(
      tag, {u"area", u"base", u"basefont", u"bgsound", u"br", u"col", u"embed", u"frame", u"hr",
            u"img", u"input", u"keygen", u"link", u"meta", u"param", u"source", u"track", u"wbr"});
}

// HTML elements whose text the parser takes literally, so it must be written back literally. The
// same names in SVG or MathML hold ordinary text, with its entities decoded.
bool IsRawTextElement(const THtNode* n) {
  return n && n->IsElement() && n->Namespace() == THtNamespace::Html &&
         IsOneOf(n->FTag,
                 {u"script", u"style", u"xmp", u"iframe", u"noembed", u"noframes", u"plaintext"});
}

// HTML elements without content or end tag; in SVG and MathML the same names may have both.
bool IsVoidElement(const THtNode* n) {
  return n->Namespace() == THtNamespace::Html && IsVoidTag(n->FTag);
}

}  // namespace

bool IsHiddenTag(UStringView tag) {
  return IsOneOf(tag, {u"head", u"script", u"style", u"template", u"noscript", u"title"});
}

bool IsPreformattedTag(UStringView tag) {
  return IsOneOf(tag, {u"pre", u"textarea", u"listing", u"plaintext", u"xmp"});
}

int BlockBreaks(UStringView tag) {
  if (tag == u"p") return 2;
  static constexpr UStringView kBlocks[] = {
      u"address",  u"article",    u"aside",  u"blockquote", u"body",    u"caption", u"center",
      u"dd",       u"details",    u"dialog", u"dir",        u"div",     u"dl",      u"dt",
      u"fieldset", u"figcaption", u"figure", u"footer",     u"form",    u"h1",      u"h2",
      u"h3",       u"h4",         u"h5",     u"h6",         u"header",  u"hgroup",  u"hr",
      u"html",     u"legend",     u"li",     u"listing",    u"main",    u"menu",    u"nav",
      u"ol",       u"plaintext",  u"pre",    u"section",    u"summary", u"table",   u"text",
      u"tr",       u"ul",         u"xmp"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), tag) != std::end(kBlocks) ? 1 : 0;
}

void TInnerTextWriter::Text(UStringView text, bool preformatted) {
  for (char16_t c : text) {
    if (!preformatted && html_names::IsHtmlSpace(c)) {
      pendingSpace_ = true;
      continue;
    }
    FlushBreaks();
    if (pendingSpace_ && !atBoundary_) out_.push_back(u' ');
    pendingSpace_ = false;
    out_.push_back(c);
    atBoundary_ = (c == u'\n' || c == u'\r');
  }
}

void TInnerTextWriter::LineBreak() {
  FlushBreaks();
  out_.append(u"\r\n");
  atBoundary_ = true;
  pendingSpace_ = false;
}

void TInnerTextWriter::Tab() {
  FlushBreaks();
  out_.push_back(u'\t');
  atBoundary_ = true;
  pendingSpace_ = false;
}

void TInnerTextWriter::FlushBreaks() {
  if (pendingBreaks_ == 0) return;
  if (!out_.empty()) {
    for (int i = 0; i < pendingBreaks_; ++i) out_.append(u"\r\n");
    atBoundary_ = true;
    pendingSpace_ = false;
  }
  pendingBreaks_ = 0;
}

namespace {

bool IsTableCell(const THtNode* n) {
  return n && n->IsElement() && (n->FTag == u"td" || n->FTag == u"th");
}

}  // namespace

// ---- Node memory

// Under a sanitizer every node takes memory of its own, so that a node used after it was let go of
// is caught.
#if defined(__SANITIZE_ADDRESS__)
#define HT_KEEP_NODES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define HT_KEEP_NODES 0
#endif
#endif
#ifndef HT_KEEP_NODES
#define HT_KEEP_NODES 1
#endif

#if HT_KEEP_NODES
namespace {

// The blocks of nodes let go of on this thread, chained through their first bytes, at most
// kKeptNodes of them: malloc keeps only a few blocks of a size at hand, and a tree is let go of
// node by node. Plain data, so that it can be read at any time of the thread's life; the blocks
// are given back when the thread ends (TKeptNodesRelease), and after that none is kept.
struct TKeptNodes {
  void* Head;
  size_t Count;
  bool Released;
};
constexpr size_t kKeptNodes = 4096;
constinit thread_local TKeptNodes keptNodes{nullptr, 0, false};

struct TKeptNodesRelease {
  bool Armed = false;
  ~TKeptNodesRelease() {
    TKeptNodes& kept = keptNodes;
    kept.Released = true;
    while (kept.Head != nullptr) {
      void* next = *static_cast<void**>(kept.Head);
      std::free(kept.Head);
      kept.Head = next;
    }
    kept.Count = 0;
  }
};
thread_local TKeptNodesRelease keptNodesRelease;

}  // namespace
#endif

void* THtNode::operator new(size_t size) {
#if HT_KEEP_NODES
  if (size == sizeof(THtNode)) {
    // Charged as the allocation functions charge a block of malloc's (WorkMeter.cpp).
    if (!MayTake(size)) throw EWorkSpent{};
    TKeptNodes& kept = keptNodes;
    void* p = kept.Head;
    if (p != nullptr) {
      kept.Head = *static_cast<void**>(p);
      --kept.Count;
    } else {
      p = std::malloc(size);
      if (p == nullptr) throw std::bad_alloc();
    }
    ChargeTaken(p);
    return p;
  }
#endif
  return ::operator new(size);
}

void THtNode::operator delete(void* p, [[maybe_unused]] size_t size) noexcept {
  if (p == nullptr) return;
#if HT_KEEP_NODES
  if (size == sizeof(THtNode)) {
    ChargeGiven(p);
    TKeptNodes& kept = keptNodes;
    if (kept.Count < kKeptNodes && !kept.Released) {
      // The first block kept on a thread has the thread give them back when it ends.
      if (kept.Count == 0) keptNodesRelease.Armed = true;
      *static_cast<void**>(p) = kept.Head;
      kept.Head = p;
      ++kept.Count;
      return;
    }
    std::free(p);
    return;
  }
#endif
  ::operator delete(p);
}

// A tree a reader builds is its output until it is written out: each node charges its tag and
// text as it is made.
THtNode::THtNode(THtNodeKind kind, UString&& tag) : FTag(std::move(tag)), kind_(kind) {
  ChargeOutput(FTag.size());
}

THtNode::THtNode(THtNodeKind kind, UString&& tag, UString&& text)
    : FTag(std::move(tag)), kind_(kind), text_(std::move(text)) {
  ChargeOutput(FTag.size() + text_.size());
}

THtNode::THtNode(TTextOnly, UString&& text) : kind_(THtNodeKind::Text), text_(std::move(text)) {
  ChargeOutput(text_.size());
}

// Children are released from a work list, not by nested destructors, so that a tree of any depth
// is freed without deep recursion.
THtNode::~THtNode() {
  if (children_.empty()) return;
  std::vector<std::unique_ptr<THtNode>> pending = std::move(children_);
  children_.clear();
  while (!pending.empty()) {
    std::unique_ptr<THtNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children_) pending.push_back(std::move(child));
    node->children_.clear();
  }
}

std::unique_ptr<THtNode> THtNode::NewElement(UString tag) {
  return std::make_unique<THtNode>(THtNodeKind::Element, std::move(tag));
}

std::unique_ptr<THtNode> THtNode::NewText(UString text) {
  return std::unique_ptr<THtNode>(new THtNode(TTextOnly{}, std::move(text)));
}

std::unique_ptr<THtNode> THtNode::NewComment(UString text) {
  return std::make_unique<THtNode>(THtNodeKind::Comment, UString(u"!"), std::move(text));
}

THtNode* THtNode::Root() {
  THtNode* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

THtNode* THtNode::FirstChildTag() const {
  for (const auto& child : children_) {
    if (!child->FTag.empty() && child->FTag != u"!") return child.get();
  }
  return nullptr;
}

THtNode* THtNode::NextSibling() const {
  if (!parent_ || index_ + 1 >= parent_->children_.size()) return nullptr;
  return parent_->children_[index_ + 1].get();
}

THtNode* THtNode::PreviousSibling() const {
  if (!parent_ || index_ == 0) return nullptr;
  return parent_->children_[index_ - 1].get();
}

THtNode* THtNode::NextNode() const {
  if (!children_.empty()) return children_.front().get();
  for (const THtNode* n = this; n; n = n->parent_) {
    if (THtNode* sibling = n->NextSibling()) return sibling;
  }
  return nullptr;
}

// The node after `n` in document order without leaving the subtree of `top`.
static THtNode* NextInSubtree(const THtNode* n, const THtNode* top) {
  if (n->ChildCount() > 0) return n->FirstChild();
  while (n != top) {
    if (THtNode* sibling = n->NextSibling()) return sibling;
    n = n->Parent();
  }
  return nullptr;
}

THtNode* THtNode::FindFirst(UStringView tag) {
  for (THtNode* n = this; n; n = NextInSubtree(n, this)) {
    if (n->IsElement() && n->FTag == tag) return n;
  }
  return nullptr;
}

std::vector<THtNode*> THtNode::FindAll(UStringView tag) {
  std::vector<THtNode*> found;
  for (THtNode* n = NextInSubtree(this, this); n; n = NextInSubtree(n, this)) {
    if (n->IsElement() && n->FTag == tag) found.push_back(n);
  }
  return found;
}

THtNode* THtNode::AppendChild(std::unique_ptr<THtNode> child) {
  return InsertChild(children_.size(), std::move(child));
}

THtNode* THtNode::InsertChild(size_t index, std::unique_ptr<THtNode> child) {
  index = std::min(index, children_.size());
  THtNode* raw = child.get();
  raw->parent_ = this;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  for (size_t i = index; i < children_.size(); ++i) children_[i]->index_ = i;
  return raw;
}

std::unique_ptr<THtNode> THtNode::RemoveChild(size_t index) {
  if (index >= children_.size()) return nullptr;
  std::unique_ptr<THtNode> child = std::move(children_[index]);
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  for (size_t i = index; i < children_.size(); ++i) children_[i]->index_ = i;
  child->parent_ = nullptr;
  child->index_ = 0;
  return child;
}

bool THtNode::HasAttributeValue(UStringView name, UStringView value) const {
  return FAttributes.HasAttribute(name) && FAttributes.GetAttribute(name) == value;
}

bool THtNode::GetAttrB(UStringView name) const {
  const UString& v = FAttributes.GetAttribute(name);
  return v == u"1" || SameTextAscii(v, u"true") || SameTextAscii(v, u"on");
}

namespace {

// Depth-first over the children of `root` without recursion: enter(child) is called for each child
// in document order and its children follow when it returns true; leave(node) is called once a
// node's children are done, `root` last.
template <class Enter, class Leave>
void WalkChildren(const THtNode* root, Enter enter, Leave leave) {
  std::vector<std::pair<const THtNode*, size_t>> stack;
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    const THtNode* node = stack.back().first;
    const size_t i = stack.back().second;
    if (i < node->ChildCount()) {
      ++stack.back().second;
      const THtNode* child = node->Child(i);
      if (enter(child)) stack.emplace_back(child, 0);
      continue;
    }
    stack.pop_back();
    leave(node);
  }
}

}  // namespace

UString THtNode::TextContent() const {
  if (IsText() || IsComment()) return text_;
  UString out;
  for (const THtNode* n = NextInSubtree(this, this); n; n = NextInSubtree(n, this)) {
    if (n->IsText()) out.append(n->text_);
  }
  return out;
}

bool THtNode::HasTextContent() const {
  if (IsText() || IsComment()) return !text_.empty();
  for (const THtNode* n = NextInSubtree(this, this); n; n = NextInSubtree(n, this))
    if (n->IsText() && !n->text_.empty()) return true;
  return false;
}

UString THtNode::InnerText() const {
  if (IsText()) return text_;
  if (IsComment()) return {};
  TInnerTextWriter writer;
  int preformatted = 0;
  for (const THtNode* a = this; a; a = a->parent_) {
    if (a->IsElement() && IsPreformattedTag(a->FTag)) ++preformatted;
  }
  auto enter = [&](const THtNode* child) {
    if (child->IsText()) {
      writer.Text(child->text_, preformatted > 0);
      return false;
    }
    if (!child->IsElement() || IsHiddenTag(child->FTag)) return false;
    if (child->FTag == u"br") {
      writer.LineBreak();
      return false;
    }
    writer.RequireBreaks(BlockBreaks(child->FTag));
    if (IsPreformattedTag(child->FTag)) ++preformatted;
    return true;
  };
  auto leave = [&](const THtNode* node) {
    if (node == this) return;
    if (IsPreformattedTag(node->FTag)) --preformatted;
    writer.RequireBreaks(BlockBreaks(node->FTag));
    if (IsTableCell(node)) {
      for (const THtNode* s = node->NextSibling(); s; s = s->NextSibling()) {
        if (IsTableCell(s)) {
          writer.Tab();
          break;
        }
      }
    }
  };
  WalkChildren(this, enter, leave);
  return writer.Take();
}

UString THtNode::InnerHTML() const {
  UString out;
  AppendMarkup(out, false);
  return out;
}

UString THtNode::OuterHTML() const {
  UString out;
  AppendMarkup(out, true);
  return out;
}

namespace {

// Where the serialiser writes: the markup, or only its length.
struct TMarkupText {
  UString& Out;
  void Raw(UStringView text) { Out.append(text); }
  void Raw(char16_t c) { Out.push_back(c); }
  void Text(UStringView text) { HtHTMLEncodeTo(Out, text); }
  void Attr(UStringView value) { HtAttrEncodeTo(Out, value); }
};

struct TMarkupLength {
  size_t Length = 0;
  void Raw(UStringView text) { Length += text.size(); }
  void Raw(char16_t) { ++Length; }
  void Text(UStringView text) { Length += HtHTMLEncodedLength(text); }
  void Attr(UStringView value) { Length += HtAttrEncodedLength(value); }
};

}  // namespace

void THtNode::AppendMarkup(UString& out, bool includeSelf) const {
  TMarkupText text{out};
  WriteMarkup(text, includeSelf);
}

size_t THtNode::OuterHTMLLength() const {
  TMarkupLength length;
  WriteMarkup(length, true);
  return length.Length;
}

template <class TOut>
void THtNode::WriteMarkup(TOut& out, bool includeSelf) const {
  // Writes the node's opening markup; true when its children and closing tag follow.
  auto enter = [&](const THtNode* n) {
    switch (n->kind_) {
      case THtNodeKind::Text:
        if (IsRawTextElement(n->parent_)) {
          out.Raw(n->text_);
        } else {
          out.Text(n->text_);
        }
        return false;
      case THtNodeKind::Comment:
        out.Raw(u"<!--");
        out.Raw(n->text_);
        out.Raw(u"-->");
        return false;
      case THtNodeKind::Document: return true;
      case THtNodeKind::Element: break;
    }
    out.Raw(u'<');
    out.Raw(n->FTag);
    for (const auto& a : n->FAttributes) {
      out.Raw(u' ');
      out.Raw(a.Name);
      out.Raw(u"=\"");
      out.Attr(a.Value);
      out.Raw(u'"');
    }
    out.Raw(u'>');
    return !IsVoidElement(n);
  };

  if (includeSelf) {
    if (!enter(this)) return;
  }
  WalkChildren(this, enter, [&](const THtNode* node) {
    if (node->IsElement() && (node != this || includeSelf)) {
      out.Raw(u"</");
      out.Raw(node->FTag);
      out.Raw(u'>');
    }
  });
}
