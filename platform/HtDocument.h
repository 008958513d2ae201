// The HTML document and node tree that the workspace walks over reader output and web pages, and
// that readers build and serialise. `THtDocument::Parse` runs the HTML5 algorithm (gumbo) and
// copies the result into this tree; every operation here is iterative, so any nesting depth is
// safe, and look-ups that find nothing give nullptr or an empty string.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/OutputBudget.h"
#include "platform/UString.h"

// Name and value pairs in document order. Names are compared exactly as stored.
class THtAttributes {
 public:
  struct TAttribute {
    UString Name;
    UString Value;
  };

  // The value of the first attribute with this name; empty when there is none.
  const UString& GetAttribute(UStringView name) const;
  bool HasAttribute(UStringView name) const { return Find(name) != nullptr; }
  // Replaces the value of an existing attribute, otherwise appends a new one.
  void SetAttribute(UStringView name, UStringView value);
  void RemoveAttribute(UStringView name);

  size_t Count() const { return items_.size(); }
  const TAttribute& operator[](size_t index) const { return items_[index]; }
  std::vector<TAttribute>::const_iterator begin() const { return items_.begin(); }
  std::vector<TAttribute>::const_iterator end() const { return items_.end(); }

  void Append(UString name, UString value) {
    ChargeOutput(name.size() + value.size());
    items_.push_back({std::move(name), std::move(value)});
  }
  void Reserve(size_t count) { items_.reserve(count); }

 private:
  const TAttribute* Find(UStringView name) const;
  std::vector<TAttribute> items_;
};

// Rendered text as InnerText builds it: white space runs become one blank, breaks requested by
// blocks are merged and written only between pieces of text, so none lead or trail. A walk that
// reads markup as it streams past feeds it the same calls the tree walk makes.
class TInnerTextWriter {
 public:
  void Text(UStringView text, bool preformatted);
  void LineBreak();
  // Between table cells; white space around a cell is not rendered.
  void Tab();
  void RequireBreaks(int count) { pendingBreaks_ = std::max(pendingBreaks_, count); }
  UString Take() { return std::move(out_); }

 private:
  void FlushBreaks();

  UString out_;
  int pendingBreaks_ = 0;
  bool pendingSpace_ = false;
  // At the start of a line or after a tab, where a collapsed blank is dropped.
  bool atBoundary_ = true;
};

// Elements whose text InnerText leaves out, with all they hold.
bool IsHiddenTag(UStringView tag);
// Elements whose white space InnerText keeps.
bool IsPreformattedTag(UStringView tag);
// Line breaks an element asks for around its text in InnerText: 0 for inline content.
int BlockBreaks(UStringView tag);

enum class THtNodeKind { Document, Element, Text, Comment };

// The namespace an element lives in: the parser puts `svg` and `math` and what they contain (up
// to an HTML integration point such as `foreignObject`) in SVG and MathML. The serialiser needs
// it: `style` is raw text in HTML only.
enum class THtNamespace { Html, Svg, MathML };

// One node of the tree. Elements carry a lower-case tag; text nodes an empty tag; comments the tag
// "!"; the document node "#document". A node owns its children.
class THtNode {
 public:
  // A node of `kind` with its tag and text, each empty where it is not given. The strings are moved
  // in once, and one left out is not made at all: past the node's own allocation functions (below)
  // gcc no longer sees that an empty string moved in holds no block, and warns at -O3.
  THtNode(THtNodeKind kind, UString&& tag);
  THtNode(THtNodeKind kind, UString&& tag, UString&& text);
  ~THtNode();
  THtNode(const THtNode&) = delete;
  THtNode& operator=(const THtNode&) = delete;

  // Nodes are made and let go of by the thousand as a tree is built and handed on: the memory of
  // those let go of is kept for the next (HtDocument.cpp).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;

  static std::unique_ptr<THtNode> NewElement(UString tag);
  static std::unique_ptr<THtNode> NewText(UString text);
  static std::unique_ptr<THtNode> NewComment(UString text);

  THtNodeKind Kind() const { return kind_; }
  bool IsElement() const { return kind_ == THtNodeKind::Element; }
  bool IsText() const { return kind_ == THtNodeKind::Text; }
  bool IsComment() const { return kind_ == THtNodeKind::Comment; }
  // A `br` element: a line break where the text flows.
  bool IsLineBreak() const { return IsElement() && FTag == u"br"; }

  const UString& Tag() const { return FTag; }
  // Whether the tag is `tag`, compared unit by unit (most tags are a few units long).
  bool HasTag(UStringView tag) const {
    if (FTag.size() != tag.size()) return false;
    for (size_t i = 0; i < tag.size(); ++i)
      if (FTag[i] != tag[i]) return false;
    return true;
  }
  void SetTag(UString tag) { FTag = std::move(tag); }
  // HTML unless the parser or the caller says otherwise.
  THtNamespace Namespace() const { return namespace_; }
  void SetNamespace(THtNamespace ns) { namespace_ = ns; }
  // The text of a text or comment node (raw, entities decoded); empty for other nodes.
  const UString& Text() const { return text_; }
  void SetText(UString text) {
    ChargeOutput(text.size());
    text_ = std::move(text);
  }
  void AppendText(UStringView more) {
    ChargeOutput(more.size());
    text_ += more;
  }

  // Navigation. NextSibling and NextNode visit nodes of every kind; FirstChildTag only elements.
  THtNode* Parent() const { return parent_; }
  THtNode* Root();
  size_t ChildCount() const { return children_.size(); }
  THtNode* Child(size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
  }
  size_t IndexInParent() const { return index_; }
  THtNode* FirstChild() const { return Child(0); }
  THtNode* LastChild() const { return children_.empty() ? nullptr : children_.back().get(); }
  // The first child whose tag is neither empty nor "!".
  THtNode* FirstChildTag() const;
  THtNode* NextSibling() const;
  THtNode* PreviousSibling() const;
  // In document order: the first child when there is one, else the next sibling of this node or
  // of its nearest ancestor that has one; nullptr at the end.
  THtNode* NextNode() const;
  // The first element with this tag at or below this node in document order (this node included).
  THtNode* FindFirst(UStringView tag);
  // Every element with this tag below this node, in document order (the node itself excluded).
  std::vector<THtNode*> FindAll(UStringView tag);

  // Building. The returned pointers stay owned by this node.
  THtNode* AppendChild(std::unique_ptr<THtNode> child);
  THtNode* InsertChild(size_t index, std::unique_ptr<THtNode> child);
  std::unique_ptr<THtNode> RemoveChild(size_t index);
  THtNode* AddElement(UString tag) { return AppendChild(NewElement(std::move(tag))); }
  THtNode* AddText(UString text) { return AppendChild(NewText(std::move(text))); }
  void ReserveChildren(size_t count) { children_.reserve(count); }

  // Attributes.
  THtAttributes& Attributes() { return FAttributes; }
  const THtAttributes& Attributes() const { return FAttributes; }
  bool HasAttribute(UStringView name) const { return FAttributes.HasAttribute(name); }
  // True when the attribute exists and its value equals `value` exactly.
  bool HasAttributeValue(UStringView name, UStringView value) const;
  const UString& GetAttribute(UStringView name) const { return FAttributes.GetAttribute(name); }
  void SetAttribute(UStringView name, UStringView value) { FAttributes.SetAttribute(name, value); }
  // "1", "true" or "on" (letters in any case).
  bool GetAttrB(UStringView name) const;

  // The text of every text node of the subtree, in order, without separators.
  UString TextContent() const;
  // Whether TextContent() would be other than empty, found without gathering it.
  bool HasTextContent() const;
  // The text as a browser would render it: white space collapsed (kept in `pre`), `br` and block
  // boundaries as line breaks (CR LF; two around `p`), table cells separated by TAB, SVG `text`
  // runs on lines of their own; `head`, `script`, `style`, `template`, `noscript`, `title` and
  // comments give nothing.
  UString InnerText() const;
  // The markup of the children (InnerHTML) or of the node itself (OuterHTML); text through the
  // HTML encoder, attribute values through the attribute encoder in double quotes, the content of
  // the HTML elements `script`, `style` and the other raw-text elements unchanged (an SVG or
  // MathML `style` is ordinary text).
  UString InnerHTML() const;
  UString OuterHTML() const;
  // OuterHTML added to the end of `out`, for a writer that serialises a tree a piece at a time.
  void AppendOuterHTML(UString& out) const { AppendMarkup(out, true); }
  // The length of OuterHTML, nothing written: what a writer charges for markup it may not need.
  size_t OuterHTMLLength() const;

  // Public for the walks, which read them the way the framework's fields are read.
  UString FTag;
  THtAttributes FAttributes;

 private:
  // A text node: the text without a tag (NewText).
  struct TTextOnly {};
  THtNode(TTextOnly, UString&& text);

  void AppendMarkup(UString& out, bool includeSelf) const;
  // The serialiser, writing the markup or only counting it (HtDocument.cpp).
  template <class TOut>
  void WriteMarkup(TOut& out, bool includeSelf) const;

  THtNodeKind kind_;
  THtNamespace namespace_ = THtNamespace::Html;
  UString text_;
  THtNode* parent_ = nullptr;
  size_t index_ = 0;
  std::vector<std::unique_ptr<THtNode>> children_;
};

// The name the framework gives the same node where it is used as a standalone HTML fragment.
using THtmlNode = THtNode;

// A parsed HTML page. The flags are kept for callers that set them; no rendering reads them.
class THtDocument {
 public:
  THtDocument();
  ~THtDocument();

  bool ShowImages = false;
  bool ShowPageBreaks = false;
  bool Paged = false;

  // Replaces the tree with the parse of `html`. Raises EHtException, leaving the tree as it was,
  // when parsing takes far longer than a page of that size can (5 s plus 1 s per MB) or holds
  // far more memory (128 MB plus 64 times the page's UTF-8 size): deep nesting makes the HTML5
  // tree builder quadratic, and unclosed formatting elements make it re-create them without end.
  void Parse(UStringView html);
  // The same for markup the caller has no further use for: it is let go before gumbo runs.
  void Parse(UString&& html);
  void Parse(const char16_t* html) { Parse(UStringView(html)); }

  // The document node; its children are the `html` element and any top-level comments.
  THtNode* Root() const { return root_.get(); }
  THtNode* FindFirst(UStringView tag) const { return root_->FindFirst(tag); }

 private:
  void ParseUtf8(std::string utf8);

  std::unique_ptr<THtNode> root_;
};
