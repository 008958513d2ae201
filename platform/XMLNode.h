// THtXMLNode: the XML element tree that the OOXML, EPUB and DOCX readers work on, parsed without
// namespace processing ("w:p" stays "w:p"): by a strict scan of the common case
// (platform/XMLScan.h), by expat wherever the scan gives up, with the same tree either way. Readers
// subclass the node: every element gets its class from its parent's GetElementClass, and virtual
// hooks extend the parse. Paths, the serialiser and the text helpers never recurse, so no tree
// depth can overflow the stack.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UString.h"

class THtXMLNode;

// A node class: creates an empty element of that class. The element tables of the readers map
// element names to these.
using THtXMLNodeClass = std::unique_ptr<THtXMLNode> (*)();

// The alignment the storage of elements has (see THtXMLNode::operator new).
inline constexpr size_t kXMLNodeAlignment = alignof(void*);

template <class T>
std::unique_ptr<THtXMLNode> XMLNodeClassOf() {
  static_assert(alignof(T) <= kXMLNodeAlignment, "element storage is aligned for pointers only");
  return std::make_unique<T>();
}

// An attribute as the node hands it out: views of the name and value the node keeps.
struct THtXMLAttribute {
  const UString& Name;
  const UString& Value;
};

// A tag, attribute name or attribute value as a node keeps it: a string that the elements of one
// parse share (owned by the blocks the parse carves its elements from, see THtXMLNode::operator
// new), or a string of the holder's own. A copy owns its string.
class TXMLString {
 public:
  TXMLString() noexcept = default;
  explicit TXMLString(UStringView text) : FBits(Own(text)) {}
  // Refers to `text` without owning it; `text` must outlive this object.
  static TXMLString Shared(const UString& text) noexcept {
    TXMLString s;
    s.FBits = reinterpret_cast<uintptr_t>(&text);
    return s;
  }
  TXMLString(const TXMLString& other) : FBits(other.FBits ? Own(other.Str()) : 0) {}
  TXMLString(TXMLString&& other) noexcept : FBits(other.FBits) { other.FBits = 0; }
  TXMLString& operator=(const TXMLString& other) {
    if (this != &other) Assign(other.Str());
    return *this;
  }
  TXMLString& operator=(TXMLString&& other) noexcept {
    if (this != &other) {
      Reset();
      FBits = other.FBits;
      other.FBits = 0;
    }
    return *this;
  }
  ~TXMLString() { Reset(); }

  const UString& Str() const noexcept {
    return FBits ? *reinterpret_cast<const UString*>(FBits & ~kOwned) : NoText();
  }
  // Replaces the text with an own copy of `text`.
  void Assign(UStringView text) {
    if (FBits & kOwned) *reinterpret_cast<UString*>(FBits & ~kOwned) = text;
    else FBits = Own(text);
  }
  void Reset() noexcept {
    if (FBits & kOwned) delete reinterpret_cast<UString*>(FBits & ~kOwned);
    FBits = 0;
  }

 private:
  static constexpr uintptr_t kOwned = 1;
  static uintptr_t Own(UStringView text) {
    return reinterpret_cast<uintptr_t>(new UString(text)) | kOwned;
  }
  static const UString& NoText() noexcept;

  uintptr_t FBits = 0;
};

// The storage of a node's attribute and child lists: taken like the nodes themselves (see
// THtXMLNode::operator new).
template <class T>
struct TXMLNodeAllocator {
  using value_type = T;
  TXMLNodeAllocator() noexcept = default;
  template <class U>
  TXMLNodeAllocator(const TXMLNodeAllocator<U>&) noexcept {}
  T* allocate(size_t n);
  void deallocate(T* p, size_t) noexcept;
  friend bool operator==(const TXMLNodeAllocator&, const TXMLNodeAllocator&) noexcept {
    return true;
  }
};

// The attribute or child list of a node: storage taken like the nodes themselves, size and room
// in 32 bits each, so that the many small elements of a document stay small. Elements move
// without throwing.
template <class T>
class TXMLList {
 public:
  TXMLList() noexcept = default;
  TXMLList(TXMLList&& other) noexcept
      : FData(other.FData), FSize(other.FSize), FCapacity(other.FCapacity) {
    other.FData = nullptr;
    other.FSize = other.FCapacity = 0;
  }
  TXMLList& operator=(TXMLList&& other) noexcept {
    if (this != &other) {
      Release();
      FData = other.FData;
      FSize = other.FSize;
      FCapacity = other.FCapacity;
      other.FData = nullptr;
      other.FSize = other.FCapacity = 0;
    }
    return *this;
  }
  TXMLList(const TXMLList&) = delete;
  TXMLList& operator=(const TXMLList&) = delete;
  ~TXMLList() { Release(); }

  bool empty() const noexcept { return FSize == 0; }
  size_t size() const noexcept { return FSize; }
  T* begin() const noexcept { return FData; }
  T* end() const noexcept { return FData + FSize; }
  T& operator[](size_t index) const noexcept { return FData[index]; }
  T& at(size_t index) const {
    if (index >= FSize) throw std::out_of_range("XML list index out of range");
    return FData[index];
  }
  T& front() const noexcept { return FData[0]; }
  T& back() const noexcept { return FData[FSize - 1]; }

  void reserve(size_t capacity) {
    if (capacity <= FCapacity) return;
    if (capacity > UINT32_MAX) throw std::length_error("XML list too long");
    T* data = TXMLNodeAllocator<T>().allocate(capacity);
    for (uint32_t i = 0; i < FSize; ++i) {
      new (data + i) T(std::move(FData[i]));
      FData[i].~T();
    }
    TXMLNodeAllocator<T>().deallocate(FData, FCapacity);
    FData = data;
    FCapacity = static_cast<uint32_t>(capacity);
  }
  void push_back(T&& value) {
    if (FSize == FCapacity) reserve(FCapacity ? size_t{FCapacity} * 2 : 1);
    new (FData + FSize) T(std::move(value));
    ++FSize;
  }
  void pop_back() noexcept { FData[--FSize].~T(); }
  T* insert(T* at, T&& value) {
    const size_t index = static_cast<size_t>(at - FData);
    push_back(std::move(value));
    std::rotate(FData + index, FData + FSize - 1, FData + FSize);
    return FData + index;
  }
  T* erase(T* at) noexcept {
    std::move(at + 1, end(), at);
    pop_back();
    return at;
  }
  void clear() noexcept {
    while (FSize) pop_back();
  }

 private:
  void Release() noexcept {
    clear();
    if (FData) TXMLNodeAllocator<T>().deallocate(FData, FCapacity);
    FData = nullptr;
    FCapacity = 0;
  }

  T* FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCapacity = 0;
};

class THtXMLNode {
 public:
  // Elements nested deeper than this make the parse fail with EHtXML. Real documents stay far
  // below it (Word tables in tables reach a few dozen levels).
  static constexpr int kMaxParseDepth = 256;

  THtXMLNode() = default;
  explicit THtXMLNode(UStringView tag) : FTag(tag) {}
  virtual ~THtXMLNode();

  // Elements made while a parse runs (of any node class) are carved from blocks that the parse
  // takes from the heap in large pieces; the blocks go back once the last of those elements is
  // freed, on whatever thread and in whatever tree it is by then. Other nodes come from the heap
  // one by one. Either storage is aligned for kXMLNodeAlignment, not more.
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;
  THtXMLNode(const THtXMLNode&) = delete;
  THtXMLNode& operator=(const THtXMLNode&) = delete;

  // ---- Parsing. The document element becomes this object: its tag, attributes, text and
  // children replace what the node held; the tag object stays. Raises EHtXML for malformed XML
  // (expat's message and line), a DOCTYPE that declares entities, nesting beyond
  // kMaxParseDepth and an encoding that cannot be converted. A hook that stops the parse
  // leaves the rest of the tree unbuilt. Hooks run only once the whole input is known to take
  // one road or the other: none runs twice.

  // Bytes as stored: the encoding comes from the byte-order mark (UTF-8, UTF-16 LE/BE), else
  // from the XML declaration (any encoding ICU knows by that name), else UTF-8.
  void Parse(std::string_view bytes);
  // Text that is already decoded; an encoding declaration in it is ignored.
  void ParseText(UStringView text);

  // The class of a new child element with this tag, used by the parse and by Add, Insert,
  // GetCreateNode and SetNode. The base answers THtXMLNode. The answer must depend on the tag
  // and the node's class only: the parse asks once per tag and parent class.
  virtual THtXMLNodeClass GetElementClass(const UString& tag) const;
  // Called when the parse has read this element's end tag: attributes, text and children are
  // complete.
  virtual void ElementParsed() {}
  // Called on the parent after a child's ElementParsed. Answering false stops the whole parse.
  virtual bool ChildParsed(THtXMLNode& child);

  // ---- Name.
  const UString& Tag() const { return FTag.Str(); }
  void SetTag(UStringView tag) {
    Changed();
    FTag.Assign(tag);
  }
  // The tag after its first ":" (the whole tag when it has none).
  UString LocalName() const;

  // ---- Attributes, in document order; a new attribute is appended.
  size_t AttributeCount() const { return FAttributes.size(); }
  THtXMLAttribute AttributeAt(size_t index) const {
    const TAttribute& a = FAttributes.at(index);
    return {a.Name.Str(), a.Value.Str()};
  }
  bool HasAttribute(UStringView name) const;
  // The value, or an empty string when the attribute is absent.
  const UString& GetAttribute(UStringView name) const;
  void SetAttribute(UStringView name, UStringView value);
  // Returns false when there was no such attribute.
  bool RemoveAttribute(UStringView name);
  // True when the value is "1", "true" or "on".
  bool GetAttrB(UStringView name) const;

  // ---- Children, in document order. The node owns them.
  size_t ChildCount() const { return FChildren.size(); }
  // Null when index is out of range.
  THtXMLNode* Child(size_t index) const;
  THtXMLNode* FirstChild() const { return Child(0); }
  THtXMLNode* LastChild() const { return FChildren.empty() ? nullptr : FChildren.back().get(); }
  THtXMLNode* Parent() const {
    return FUp & kRootMark ? nullptr : reinterpret_cast<THtXMLNode*>(FUp);
  }
  // The position among the parent's children (0 for a root).
  size_t IndexInParent() const { return Parent() ? FIndex : 0; }
  THtXMLNode* PreviousSibling() const;
  THtXMLNode* NextSibling() const;

  // New elements whose class comes from GetElementClass(tag). An index past the end appends.
  THtXMLNode* Add(const UString& tag);
  THtXMLNode* Insert(size_t index, const UString& tag);
  // Takes ownership of a detached node; returns it.
  THtXMLNode* AppendChild(std::unique_ptr<THtXMLNode> child);
  THtXMLNode* InsertChild(size_t index, std::unique_ptr<THtXMLNode> child);
  // Takes the child out of the tree and hands it over (null when index is out of range). Text
  // that followed it stays in place.
  std::unique_ptr<THtXMLNode> DetachChild(size_t index);
  // Removes and frees one child (a pointer that is not a child is ignored); returns whether it was.
  bool RemoveChild(THtXMLNode* child);
  void ClearChildren();

  // ---- Text. The own text is the text the element holds directly, wherever it stands between
  // its children; the text content is all text of the subtree in document order.
  UString Text() const;
  // Replaces the own text: it then stands before the children, and text between or after them
  // is gone.
  void SetText(UStringView text);
  void AppendText(UStringView text);
  UString TextContent() const;

  // ---- Tree.
  THtXMLNode* Root();
  const THtXMLNode* Root() const;
  // The object that owns the tree (a document), kept on the root; not owned. A node taken out of
  // its tree starts without one.
  void* TagObject() const { return reinterpret_cast<void*>(Root()->FUp & ~kRootMark); }
  void SetTagObject(void* object) {
    // Any object of a class is aligned to two bytes at least: the mark bit stays free.
    Root()->FUp = reinterpret_cast<uintptr_t>(object) | kRootMark;
  }
  // The nearest proper ancestor with that tag, or null.
  THtXMLNode* FindAncestor(UStringView tag) const;
  // The first proper descendant with that tag in document order, or null.
  THtXMLNode* FindDescendant(UStringView tag) const;
  // The first direct child whose attribute `name` equals `value`, or null.
  THtXMLNode* ChildByAttribute(UStringView name, UStringView value) const;
  // Document order: the first child, else the next sibling of this node or of its nearest
  // ancestor that has one. Never leaves `scope`'s subtree (null scope: the whole tree).
  THtXMLNode* NextInDocument(const THtXMLNode* scope = nullptr) const;

  // ---- Paths: ["//" | ".//"] step ("/" step)* ["/@" name], step = name or "*", optionally
  // followed by [@name="value"] or [@name='value']. A path that starts with "//" or ".//" lets
  // its first step match at any depth below this node; later steps are children. Searches stay
  // in this node's subtree. A malformed path raises EHtXML.

  // The first element in document order, or null. A path ending in an attribute gives the
  // element that carries it.
  THtXMLNode* SelectNode(UStringView path) const;
  std::vector<THtXMLNode*> SelectNodes(UStringView path) const;
  // The attribute's value for a path ending in "/@name", else the text content of the first
  // element; empty when there is none.
  UString Value(UStringView path) const;
  // A plain child path ("w:sectPr/w:pgSz"); null when any level is missing.
  THtXMLNode* NodebyName(UStringView path) const;
  // As NodebyName, creating the missing levels (through GetElementClass of each parent). A step
  // with a condition creates its element with that attribute. Steps that cannot be created ("*",
  // a leading "//") raise EHtXML when nothing matches.
  THtXMLNode* GetCreateNode(UStringView path);
  // A path ending in "/@name" creates the missing elements and sets that attribute; any other
  // path sets the own text of the (created) element.
  THtXMLNode* SetNode(UStringView path, UStringView value);

  // ---- Serialising. Attributes in their order; "&", "<", ">" escaped in text and "&", "<", '"'
  // plus TAB, LF and CR as character references in attributes; characters XML 1.0 forbids are
  // written as U+FFFD. Comments and processing instructions are not kept by the parse, so they
  // are not written.

  // The element's markup (no declaration), used to compare two elements.
  UString XMLText() const;
  // The whole document as stored in a package: UTF-8, with an XML declaration.
  std::string SaveToBytes() const;

 private:
  friend class TXMLTreeSink;
  template <class T>
  friend struct TXMLNodeAllocator;
  using TChildList = TXMLList<std::unique_ptr<THtXMLNode>>;

  void Adopt(THtXMLNode* child, size_t index);
  // Appends a child without ending the root's claim to a whole parse (see kWholeParse).
  THtXMLNode* AppendParsed(std::unique_ptr<THtXMLNode> child);
  // The tree is about to change: its root no longer holds a whole parse.
  void Changed() noexcept;
  // Lets go of the children of a root that holds a whole parse, or takes them apart one by one.
  void ReleaseChildren() noexcept;
  // Frees the elements of the list and their subtrees.
  static void DestroyChildren(TChildList& list) noexcept;
  void Renumber(size_t from);
  void ResetForParse();
  void ParseUtf8(std::string_view utf8);
  void WriteXML(UString& out) const;

  // Visits the subtree in document order without recursion: enter(node) before a node's
  // children, leave(node) after them.
  template <class Enter, class Leave>
  void Walk(Enter&& enter, Leave&& leave) const {
    const THtXMLNode* n = this;
    enter(*n);
    for (;;) {
      if (!n->FChildren.empty()) {
        n = n->FChildren.front().get();
        enter(*n);
        continue;
      }
      for (;;) {
        leave(*n);
        if (n == this) return;
        const THtXMLNode* parent = n->Parent();
        if (n->FIndex + 1 < parent->FChildren.size()) {
          n = parent->FChildren[n->FIndex + 1].get();
          enter(*n);
          break;
        }
        n = parent;
      }
    }
  }

  // A text of the node: its characters are taken like the node itself (see operator new), so
  // that the texts of a parse lie in the parse's blocks beside its elements.
  class TText {
   public:
    TText() noexcept = default;
    TText(const TText&) = delete;
    TText& operator=(const TText&) = delete;
    ~TText() { Free(FData); }
    UStringView View() const noexcept { return {FData, FSize}; }
    bool empty() const noexcept { return FSize == 0; }
    void clear() noexcept { FSize = 0; }
    void Assign(UStringView text) {
      clear();
      Append(text);
    }
    void Append(UStringView text);

   private:
    char16_t* FData = nullptr;
    uint32_t FSize = 0;
    uint32_t FCapacity = 0;
  };

  // Text before the first child (Own) and after the element's end tag, up to the next sibling or
  // the parent's end (Tail). Most elements hold neither, so the texts live apart from the node
  // and only once there is text.
  struct TTexts {
    TText Own;
    TText Tail;
    static void* operator new(size_t size) { return Allocate(size); }
    static void operator delete(void* p) noexcept { Free(p); }
  };
  static void* Allocate(size_t size);
  static void Free(void* p) noexcept;
  static const UString& NoText();
  UStringView OwnText() const { return FTexts ? FTexts->Own.View() : UStringView(); }
  UStringView TailText() const { return FTexts ? FTexts->Tail.View() : UStringView(); }
  TTexts& Texts() {
    if (!FTexts) FTexts = std::make_unique<TTexts>();
    return *FTexts;
  }

  struct TAttribute {
    TXMLString Name;
    TXMLString Value;
  };

  TXMLString FTag;
  TXMLList<TAttribute> FAttributes;
  TChildList FChildren;
  std::unique_ptr<TTexts> FTexts;
  // The parent; a root keeps its tag object here instead, marked by the low bit.
  static constexpr uintptr_t kRootMark = 1;
  uintptr_t FUp = kRootMark;
  // Last, so that a subclass's first small member fits in the room after it. A root, which has
  // no place, keeps kWholeParse here while its children are just what the strict scan's parse
  // built: every element a plain THtXMLNode carved from that parse's blocks with all it holds,
  // and every block of the parse still in use one of theirs. Such children go with the blocks at
  // once, without visiting each. Any change to the tree ends the claim.
  static constexpr uint32_t kWholeParse = 1;
  uint32_t FIndex = 0;
};

// For tests that compare the two readings of a parse: while an object of this class lives, parses
// on its thread go through expat alone, without the strict scan (platform/XMLScan.h) in front.
class TXMLExpatOnly {
 public:
  TXMLExpatOnly();
  ~TXMLExpatOnly();
  TXMLExpatOnly(const TXMLExpatOnly&) = delete;
  TXMLExpatOnly& operator=(const TXMLExpatOnly&) = delete;

 private:
  bool FOuter;
};

template <class T>
T* TXMLNodeAllocator<T>::allocate(size_t n) {
  static_assert(alignof(T) <= kXMLNodeAlignment, "element storage is aligned for pointers only");
  if (n > static_cast<size_t>(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
  return static_cast<T*>(THtXMLNode::Allocate(n * sizeof(T)));
}

template <class T>
void TXMLNodeAllocator<T>::deallocate(T* p, size_t) noexcept {
  THtXMLNode::Free(p);
}
