#include "platform/XMLNode.h"

#include <malloc.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "platform/Exceptions.h"
#include "platform/WorkMeter.h"
#include "platform/XMLExpat.h"
#include "platform/XMLScan.h"

namespace {

// Text decoded from UTF-8 gets room for one unit per byte: text outside ASCII would keep up to
// three times what it needs for as long as the tree lives.
void FitToSize(UString& text) {
  if (text.capacity() - text.size() > text.size() / 4 + 16) text.shrink_to_fit();
}

// The room in front of every node that names its block; it keeps the node at the alignment of
// the storage (kXMLNodeAlignment).
constexpr size_t kBlockHeader = kXMLNodeAlignment;
static_assert(sizeof(void*) <= kBlockHeader);

// The blocks one parse carves its elements from. Every element carved holds a reference, and so
// does the parse while it runs; the last release frees the blocks. Only the parse's own thread
// carves, so the references taken are counted without atomic operations and added at the end of
// the parse; until then the parse holds so many that no release can bring the count to zero.
class TXMLNodeArena {
 public:
  void* Allocate(size_t size) {
    if (size > (size_t{1} << 40)) throw std::bad_alloc();
    const size_t need = (size + kBlockHeader + kBlockHeader - 1) / kBlockHeader * kBlockHeader;
    char* block;
    if (need > kOwnPiece) {
      block = OwnPiece(need);
    } else {
      if (need > FLeft) Grow(need);
      block = FNext;
      FNext += need;
      FLeft -= need;
    }
    ++FCarved;
    *reinterpret_cast<TXMLNodeArena**>(block) = this;
    return block + kBlockHeader;
  }

  // The one copy of `text` among the strings of this parse; it lives as long as the arena.
  const UString& Share(UString&& text) {
    if (auto found = FStrings.find(text); found != FStrings.end()) return *found;
    FitToSize(text);
    return *FStrings.insert(std::move(text)).first;
  }

  // The parse will carve about `bytes`: the first piece has that size, within bounds, so that the
  // many small parts of a package (relationships, properties) take no more than they need.
  void Expect(size_t bytes) {
    FPieceSize =
        std::clamp((bytes + kBlockHeader + 255) / 256 * 256, kSmallestPiece, kLargestPiece);
  }

  // Keeps `text` as long as the arena lives.
  const UString& Keep(UString&& text) {
    FitToSize(text);
    return FKept.emplace_back(std::move(text));
  }
  // A string, empty, that lives as long as the arena: filled in place by the caller.
  UString& KeepNew() { return FKept.emplace_back(); }

  void Release(size_t references) noexcept {
    if (FLive.fetch_sub(references, std::memory_order_acq_rel) == references) delete this;
  }

  // The parse is over: its references go, those of the elements carved come.
  void EndParse() noexcept {
    FParseOver = true;
    Release(kParseHold - FCarved);
  }
  bool ParseOver() const noexcept { return FParseOver; }
  // How many blocks the parse has carved so far.
  size_t Carved() const noexcept { return FCarved; }

  // Every block still in use goes at once: the one tree that holds them all lets go of them.
  void ReleaseAll() noexcept { Release(FLive.load(std::memory_order_acquire)); }

  ~TXMLNodeArena() {
    for (void* piece : FPieces) ::operator delete(piece);
  }

 private:
  // A long child list gets a piece of its own; the current piece goes on being filled.
  [[gnu::noinline]] char* OwnPiece(size_t need) {
    FPieces.reserve(FPieces.size() + 1);
    char* block = static_cast<char*>(::operator new(need));
    FPieces.push_back(block);
    return block;
  }

  // Pieces grow from 8 KB (or the size expected) to 64 KB, so that a small part does not take
  // much and no piece is so large that the C library maps fresh pages for it at every parse.
  [[gnu::noinline]] void Grow(size_t need) {
    const size_t size = std::max(FPieceSize, need);
    FPieceSize = std::clamp(FPieceSize * 2, kGrownPiece, kLargestPiece);
    if (FPieces.size() == FPieces.capacity()) FPieces.reserve(FPieces.size() * 2 + 4);
    FNext = static_cast<char*>(::operator new(size));
    FPieces.push_back(FNext);
    FLeft = size;
  }

  static constexpr size_t kOwnPiece = size_t{16} << 10;
  static constexpr size_t kSmallestPiece = 256;
  static constexpr size_t kGrownPiece = size_t{8} << 10;
  static constexpr size_t kLargestPiece = size_t{64} << 10;

  std::vector<void*> FPieces;
  // Tags, attribute names and short attribute values, each kept once: a document repeats a few
  // hundred of them over hundreds of thousands of elements.
  std::unordered_set<UString> FStrings;
  // Strings kept as they are, without looking for a copy.
  std::deque<UString> FKept;
  char* FNext = nullptr;
  size_t FLeft = 0;
  size_t FPieceSize = kGrownPiece;
  static constexpr size_t kParseHold = SIZE_MAX / 2;
  size_t FCarved = 0;
  bool FParseOver = false;
  std::atomic<size_t> FLive{kParseHold};
};

// The arena a block was carved from; null for a block of its own from the heap.
TXMLNodeArena* ArenaOf(const void* p) noexcept {
  return *reinterpret_cast<TXMLNodeArena* const*>(static_cast<const char*>(p) - kBlockHeader);
}

// The arena of the parse running on this thread, if any.
thread_local TXMLNodeArena* tParseArena = nullptr;

// What the root of a parse holds of its own (its lists and texts) is taken from the heap while
// this lives, not from the parse's blocks: the blocks may go before the root does.
class TOutsideArena {
 public:
  explicit TOutsideArena(bool outside) : FArena(tParseArena) {
    if (outside) tParseArena = nullptr;
  }
  ~TOutsideArena() { tParseArena = FArena; }
  TOutsideArena(const TOutsideArena&) = delete;
  TOutsideArena& operator=(const TOutsideArena&) = delete;

 private:
  TXMLNodeArena* FArena;
};

// Gives the parse on this thread its own arena for as long as it runs; a parse started from a
// parse hook gets another and gives the outer one back at its end.
class TParseArenaScope {
 public:
  TParseArenaScope() : FOuter(tParseArena) { tParseArena = new TXMLNodeArena; }
  ~TParseArenaScope() {
    tParseArena->EndParse();
    tParseArena = FOuter;
  }
  TParseArenaScope(const TParseArenaScope&) = delete;
  TParseArenaScope& operator=(const TParseArenaScope&) = delete;

 private:
  TXMLNodeArena* FOuter;
};

// The releases of storage made while a tree is taken apart on this thread: counted here, one
// atomic operation per arena instead of one per element, and handed over when the outermost
// destructor's body ends. Nothing is held back past it.
struct TReleaseBatch {
  TXMLNodeArena* Arena = nullptr;
  size_t Count = 0;
  int Depth = 0;
  void Flush() noexcept {
    if (Arena) Arena->Release(Count);
    Arena = nullptr;
    Count = 0;
  }
};

thread_local TReleaseBatch tReleases;

std::unique_ptr<THtXMLNode> CreatePlainNode() { return std::make_unique<THtXMLNode>(); }

// The storage of an element made outside any parse: a block of its own from the heap.
[[gnu::noinline]] void* AllocateOutside(size_t size) {
  char* block = static_cast<char*>(::operator new(size + kBlockHeader));
  *reinterpret_cast<TXMLNodeArena**>(block) = nullptr;
  return block + kBlockHeader;
}

}  // namespace

void* THtXMLNode::Allocate(size_t size) {
  if (TXMLNodeArena* arena = tParseArena) return arena->Allocate(size);
  return AllocateOutside(size);
}

void THtXMLNode::Free(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - kBlockHeader;
  TXMLNodeArena* arena = *reinterpret_cast<TXMLNodeArena**>(block);
  if (!arena) {
    ::operator delete(block);
  } else if (tReleases.Depth > 0) {
    if (arena != tReleases.Arena) {
      tReleases.Flush();
      tReleases.Arena = arena;
    }
    ++tReleases.Count;
  } else {
    arena->Release(1);
  }
}

void* THtXMLNode::operator new(size_t size) { return Allocate(size); }

void THtXMLNode::operator delete(void* p) noexcept { Free(p); }

// Builds the tree of one parse into the caller's root object, from expat's events or from the
// strict scan's. Names and shared values handed in live as long as the parse's arena: children
// refer to them, the root (which may outlive the arena) copies them.
class TXMLTreeSink {
 public:
  explicit TXMLTreeSink(THtXMLNode& root) : FArena(*tParseArena), FRoot(root) {}

  // The root claims a whole parse (THtXMLNode::kWholeParse) until anything the claim does not
  // allow happens.
  void ClaimWholeParse() {
    if (!FRoot.Parent()) FRoot.FIndex = THtXMLNode::kWholeParse;
  }

 protected:
  // The room the texts of one element take beside their characters.
  static constexpr size_t kTextsSize = sizeof(THtXMLNode::TTexts);

  // `children`: how many child elements the element has, kUnknown when that is not known yet.
  static constexpr size_t kUnknown = SIZE_MAX;
  THtXMLNode* Open(const UString& name, size_t attributes, size_t children) {
    if (FStack.empty()) return OpenRoot(name, attributes, children);
    THtXMLNode* parent = FStack.back();
    std::unique_ptr<THtXMLNode> child = ElementClass(*parent, name)();
    child->FTag = TXMLString::Shared(name);
    // Most elements that have children have one or two.
    if (parent->FChildren.empty()) {
      TOutsideArena outside(parent == &FRoot);
      parent->FChildren.reserve(2);
    }
    THtXMLNode* node = parent->AppendParsed(std::move(child));
    node->FAttributes.reserve(attributes);
    if (children != kUnknown) node->FChildren.reserve(children);
    FStack.push_back(node);
    return node;
  }

  void Attribute(THtXMLNode& node, const UString& name, TXMLString&& value) {
    if (&node == &FRoot) {
      TOutsideArena outside(true);
      node.FAttributes.push_back({TXMLString(name), TXMLString(value.Str())});
    } else {
      node.FAttributes.push_back({TXMLString::Shared(name), std::move(value)});
    }
  }

  // Ends the element opened last; false when a hook asks to stop the parse.
  bool Close() {
    THtXMLNode* node = FStack.back();
    FStack.pop_back();
    // What a hook carves from the parse's blocks (an element of its own, a list grown elsewhere)
    // belongs to no element of this tree, so the tree can no longer let go of the blocks at once.
    struct TCarvedByHooks {
      TXMLTreeSink& Sink;
      size_t Before;
      ~TCarvedByHooks() {
        if (Sink.FArena.Carved() != Before && !Sink.FRoot.Parent()) Sink.FRoot.FIndex = 0;
      }
    } check{*this, FArena.Carved()};
    node->ElementParsed();
    return FStack.empty() || FStack.back()->ChildParsed(*node);
  }

  void Text(UStringView text) {
    THtXMLNode* node = FStack.back();
    if (!node->FChildren.empty()) {
      node->FChildren.back()->Texts().Tail.Append(text);
      return;
    }
    TOutsideArena outside(node == &FRoot);
    node->Texts().Own.Append(text);
  }

  TXMLNodeArena& FArena;

 private:
  // GetElementClass answers from the tag and the parent's class alone, and each name comes as one
  // string object per parse: the answers are kept by those two.
  struct TClassSlot {
    const std::type_info* ParentType = nullptr;
    const UString* Name = nullptr;
    THtXMLNodeClass Class = nullptr;
  };

  THtXMLNode* OpenRoot(const UString& name, size_t attributes, size_t children) {
    FRoot.FTag.Assign(name);
    TOutsideArena outside(true);
    FRoot.FAttributes.reserve(attributes);
    if (children != kUnknown) FRoot.FChildren.reserve(children);
    FStack.push_back(&FRoot);
    return &FRoot;
  }

  THtXMLNodeClass ElementClass(const THtXMLNode& parent, const UString& name) {
    const std::type_info* type = &typeid(parent);
    const auto key = reinterpret_cast<uintptr_t>(&name) ^ reinterpret_cast<uintptr_t>(type);
    TClassSlot& slot = FClasses[(key >> 4) % FClasses.size()];
    if (slot.Name != &name || slot.ParentType != type) {
      slot = {type, &name, parent.GetElementClass(name)};
      // An element of another class may hold more than its blocks.
      if (slot.Class != CreatePlainNode && !FRoot.Parent()) FRoot.FIndex = 0;
    }
    return slot.Class;
  }

  THtXMLNode& FRoot;
  std::vector<THtXMLNode*> FStack;
  std::array<TClassSlot, 128> FClasses{};
};

// The tree from expat's events.
class TXMLTreeBuilder : public TXMLExpatSession, private TXMLTreeSink {
 public:
  explicit TXMLTreeBuilder(THtXMLNode& root) : TXMLTreeSink(root) {}

 protected:
  void OnStartElement(const UString& name, std::vector<TAttribute>& attributes) override {
    THtXMLNode* node = Open(SharedName(name), attributes.size(), kUnknown);
    for (auto& a : attributes)
      Attribute(*node, SharedName(*a.Name), SharedValue(std::move(a.Value)));
  }

  void OnEndElement(const UString&) override {
    if (!Close()) Stop();
  }

  void OnText(UString&& text) override { Text(text); }

 private:
  // The session hands each name over as one string object: the arena's copy is found by its
  // address.
  const UString& SharedName(const UString& name) {
    auto [at, added] = FNames.try_emplace(&name, nullptr);
    if (added) at->second = &FArena.Share(UString(name));
    return *at->second;
  }

  // Values up to this length are shared: style ids, sizes, colours, switches and revision ids
  // repeat; long values (links, field codes) seldom do.
  static constexpr size_t kSharedValueLength = 64;

  TXMLString SharedValue(UString&& value) {
    if (value.size() > kSharedValueLength) return TXMLString(value);
    return TXMLString::Shared(FArena.Share(std::move(value)));
  }

  std::unordered_map<const UString*, const UString*> FNames;
};

// The tree from the strict scan's events, with expat's white-space policy. Each name and value of
// the scan becomes one string of the arena, at its first use.
class TXMLScanTreeBuilder : private TXMLTreeSink {
 public:
  TXMLScanTreeBuilder(THtXMLNode& root, const TXMLScan& scan)
      : TXMLTreeSink(root), FScan(scan), FStrings(scan.Strings().size(), nullptr) {}

  void Run() {
    ClaimWholeParse();
    // An element takes its node and a place in its parent's list, an attribute its two strings,
    // a text its place and its characters.
    FArena.Expect(FScan.Elements() * (sizeof(THtXMLNode) + 3 * sizeof(void*)) +
                  FScan.Attributes() * 2 * sizeof(void*) +
                  FScan.Texts() * (kTextsSize + 2 * sizeof(void*)) +
                  FScan.TextBytes() * sizeof(char16_t));
    const std::vector<uint32_t>& events = FScan.Events();
    const uint32_t xmlSpace = FScan.XmlSpaceName();
    const size_t n = events.size();
    for (size_t i = 0; i < n;) {
      const uint32_t word = events[i];
      switch (word & TXMLScan::kKindMask) {
        case TXMLScan::kText: {
          const std::string_view bytes = FScan.Input().substr(events[i + 1], events[i + 2]);
          i += 3;
          // Text inside the document element always stands before a tag.
          const bool atEnd = (events[i] & TXMLScan::kKindMask) == TXMLScan::kEnd;
          AddText(bytes, (word & TXMLScan::kPlainText) != 0, atEnd);
          break;
        }
        case TXMLScan::kStart: {
          CheckWork();
          const uint32_t count = events[i + 1];
          const uint32_t children = events[i + 2];
          const uint32_t* attributes = events.data() + i + 3;
          i += 3 + size_t{count} * 2;
          bool preserve = !FFrames.empty() && FFrames.back().Preserve;
          if (xmlSpace != TXMLScan::kNoString) {
            for (uint32_t k = 0; k < count; ++k) {
              if (attributes[2 * k] != xmlSpace) continue;
              const UString& value = String(attributes[2 * k + 1]);
              if (value == u"preserve") preserve = true;
              else if (value == u"default") preserve = false;
            }
          }
          if (!FFrames.empty()) FFrames.back().HasChild = true;
          FFrames.push_back({false, preserve});
          THtXMLNode* node = Open(String(word >> 2), count, children);
          for (uint32_t k = 0; k < count; ++k)
            Attribute(*node, String(attributes[2 * k]),
                      TXMLString::Shared(String(attributes[2 * k + 1])));
          break;
        }
        default:
          ++i;
          FFrames.pop_back();
          if (!Close()) return;
      }
    }
  }

 private:
  struct TFrame {
    bool HasChild;
    bool Preserve;
  };

  const UString& String(uint32_t id) {
    const UString* s = FStrings[id];
    return s ? *s : FirstString(id);
  }

  // A string at its first use: made once, kept by the arena.
  [[gnu::noinline]] const UString& FirstString(uint32_t id) {
    const TXMLScan::TString& raw = FScan.Strings()[id];
    const std::string_view bytes = FScan.Bytes(raw);
    UString& text = FArena.KeepNew();
    if (raw.Plain) {
      text.assign(bytes.begin(), bytes.end());
    } else {
      TXMLScan::Decode(bytes, true, text);
      FitToSize(text);
    }
    FStrings[id] = &text;
    return text;
  }

  // Text after the white-space policy: white space alone between elements is dropped; it is kept
  // when it is an element's only content or lies under xml:space="preserve".
  void AddText(std::string_view bytes, bool plain, bool atEnd) {
    const TFrame& frame = FFrames.back();
    const bool keepSpace = frame.Preserve || (atEnd && !frame.HasChild);
    if (plain) {
      if (!keepSpace && AllSpace(bytes)) return;
      FText.assign(bytes.begin(), bytes.end());
    } else {
      FText.clear();
      TXMLScan::Decode(bytes, false, FText);
      if (!keepSpace && AllSpace(FText)) return;
    }
    Text(FText);
  }

  template <class T>
  static bool AllSpace(const T& text) {
    for (auto c : text)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
  }

  const TXMLScan& FScan;
  std::vector<const UString*> FStrings;
  std::vector<TFrame> FFrames;
  // The characters of the text at hand, before they go to their node.
  UString FText;
};

// The scan of the last parse on this thread, kept with the room its lists took so that the next
// parse (a document's parts are parsed one after another) does not grow them again from nothing.
// Its storage counts as freed while it waits, on the meter then in place, and as allocated again
// when a parse takes it.
// A scan is kept for the parses of one load only: the room a parse takes over (and the meter
// charges) then follows from the document alone, not from what the thread read before it.
class TSpareScan {
 public:
  std::unique_ptr<TXMLScan> Take() {
    std::unique_ptr<TXMLScan> scan = std::move(FScan);
    if (scan && (LoadNow() != FLoad || !Account(*scan, true))) Drop(std::move(scan));
    return scan ? std::move(scan) : std::make_unique<TXMLScan>();
  }

  void Give(std::unique_ptr<TXMLScan> scan) noexcept {
    // A scan of a large part keeps the room it took only while it is used.
    if (FScan || scan->BufferBytes() > kMostBytes) return;
    Account(*scan, false);
    FScan = std::move(scan);
    FLoad = LoadNow();
  }

  ~TSpareScan() { Drop(std::move(FScan)); }

 private:
  static constexpr size_t kMostBytes = size_t{1} << 20;

  // Charges (or credits) the meter for the scan's storage as the allocation functions do; false
  // when the meter refuses it.
  static bool Account(const TXMLScan& scan, bool charge) noexcept {
    TWorkMeter* meter = TWorkMeterScope::Current();
    if (!meter) return true;
    size_t bytes = 0;
    for (const void* buffer : scan.Buffers())
      if (buffer) bytes += malloc_usable_size(const_cast<void*>(buffer));
    if (!charge) {
      meter->Freed(bytes);
      return true;
    }
    if (!meter->MayAllocate(bytes)) return false;
    meter->Allocated(bytes);
    return true;
  }

  // Frees a scan whose storage the meter already counts as freed.
  static void Drop(std::unique_ptr<TXMLScan> scan) noexcept {
    if (!scan) return;
    TUnmeteredWork unmetered;
    scan.reset();
  }

  // The load of the meter in place (0: none).
  static uint64_t LoadNow() noexcept {
    const TWorkMeter* meter = TWorkMeterScope::Current();
    return meter ? meter->Load() : 0;
  }

  std::unique_ptr<TXMLScan> FScan;
  uint64_t FLoad = 0;
};

thread_local TSpareScan tSpareScan;

// Parses on this thread go through expat alone while a TXMLExpatOnly lives.
thread_local bool tExpatOnly = false;

const UString& THtXMLNode::NoText() {
  static const UString empty;
  return empty;
}

const UString& TXMLString::NoText() noexcept {
  static const UString empty;
  return empty;
}

THtXMLNode::~THtXMLNode() {
  if (!FChildren.empty()) ReleaseChildren();
}

void THtXMLNode::ReleaseChildren() noexcept {
  if (FChildren.empty() || Parent() || FIndex != kWholeParse) {
    DestroyChildren(FChildren);
    return;
  }
  FIndex = 0;
  TXMLNodeArena* arena = ArenaOf(FChildren.front().get());
  // A parse hook that clears the tree while its parse runs finds the blocks still held.
  if (!arena || !arena->ParseOver()) {
    DestroyChildren(FChildren);
    return;
  }
  for (auto& child : FChildren) static_cast<void>(child.release());
  FChildren.clear();
  arena->ReleaseAll();
}

void THtXMLNode::DestroyChildren(TChildList& list) noexcept {
  ++tReleases.Depth;
  // Taken apart from the last leaf back, so that no element freed has children left and no depth
  // of the tree makes the destructors recurse. An element's link to its parent is followed only
  // below the list's own elements (theirs may name a parent that let go of the list).
  THtXMLNode* n = nullptr;
  for (;;) {
    TChildList& children = n ? n->FChildren : list;
    if (!children.empty()) {
      n = children.back().get();
      continue;
    }
    if (!n) break;
    THtXMLNode* parent = list.back().get() == n ? nullptr : n->Parent();
    (parent ? parent->FChildren : list).pop_back();
    n = parent;
  }
  if (--tReleases.Depth == 0) tReleases.Flush();
}

void THtXMLNode::TText::Append(UStringView text) {
  const size_t size = size_t{FSize} + text.size();
  if (size > FCapacity) {
    if (size > UINT32_MAX) throw std::length_error("XML text too long");
    // The parse gives a text its characters at once; texts that grow afterwards double.
    const size_t capacity =
        FCapacity ? std::min<size_t>(std::max<size_t>(size, size_t{FCapacity} * 2), UINT32_MAX)
                  : size;
    auto* data = static_cast<char16_t*>(Allocate(capacity * sizeof(char16_t)));
    std::copy_n(FData, FSize, data);
    std::copy(text.begin(), text.end(), data + FSize);
    Free(FData);
    FData = data;
    FCapacity = static_cast<uint32_t>(capacity);
  } else {
    std::copy(text.begin(), text.end(), FData + FSize);
  }
  FSize = static_cast<uint32_t>(size);
}

void THtXMLNode::ResetForParse() {
  ClearChildren();
  FAttributes.clear();
  if (FTexts) FTexts->Own.clear();
  FTag.Reset();
  // Parsed into, an element of a tree holds what the tree's blocks do not.
  Changed();
}

TXMLExpatOnly::TXMLExpatOnly() : FOuter(tExpatOnly) { tExpatOnly = true; }

TXMLExpatOnly::~TXMLExpatOnly() { tExpatOnly = FOuter; }

void THtXMLNode::ParseUtf8(std::string_view utf8) {
  ResetForParse();
  TParseArenaScope arena;
  if (!tExpatOnly) {
    // The scan goes back to the spare however the parse ends.
    struct TLease {
      std::unique_ptr<TXMLScan> Scan = tSpareScan.Take();
      ~TLease() { tSpareScan.Give(std::move(Scan)); }
    } lease;
    if (lease.Scan->Read(utf8, kMaxParseDepth)) {
      TXMLScanTreeBuilder(*this, *lease.Scan).Run();
      return;
    }
  }
  TXMLTreeBuilder builder(*this);
  builder.Run(utf8);
}

void THtXMLNode::Parse(std::string_view bytes) {
  std::string storage;
  ParseUtf8(XMLBytesToUtf8(bytes, storage));
}

void THtXMLNode::ParseText(UStringView text) {
  if (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
  ParseUtf8(Utf16ToUtf8(text));
}

THtXMLNodeClass THtXMLNode::GetElementClass(const UString&) const { return CreatePlainNode; }

bool THtXMLNode::ChildParsed(THtXMLNode&) { return true; }

UString THtXMLNode::LocalName() const {
  const UString& tag = FTag.Str();
  const size_t colon = tag.find(u':');
  return colon == UString::npos ? tag : tag.substr(colon + 1);
}

bool THtXMLNode::HasAttribute(UStringView name) const {
  for (const auto& a : FAttributes)
    if (a.Name.Str() == name) return true;
  return false;
}

const UString& THtXMLNode::GetAttribute(UStringView name) const {
  for (const auto& a : FAttributes)
    if (a.Name.Str() == name) return a.Value.Str();
  return NoText();
}

void THtXMLNode::SetAttribute(UStringView name, UStringView value) {
  Changed();
  for (auto& a : FAttributes)
    if (a.Name.Str() == name) {
      a.Value.Assign(value);
      return;
    }
  FAttributes.push_back({TXMLString(name), TXMLString(value)});
}

bool THtXMLNode::RemoveAttribute(UStringView name) {
  Changed();
  for (auto it = FAttributes.begin(); it != FAttributes.end(); ++it)
    if (it->Name.Str() == name) {
      FAttributes.erase(it);
      return true;
    }
  return false;
}

bool THtXMLNode::GetAttrB(UStringView name) const {
  const UString& v = GetAttribute(name);
  return v == u"1" || v == u"true" || v == u"on";
}

THtXMLNode* THtXMLNode::Child(size_t index) const {
  return index < FChildren.size() ? FChildren[index].get() : nullptr;
}

THtXMLNode* THtXMLNode::PreviousSibling() const {
  const THtXMLNode* parent = Parent();
  return parent && FIndex > 0 ? parent->FChildren[FIndex - 1].get() : nullptr;
}

THtXMLNode* THtXMLNode::NextSibling() const {
  const THtXMLNode* parent = Parent();
  return parent ? parent->Child(FIndex + 1) : nullptr;
}

void THtXMLNode::Renumber(size_t from) {
  for (size_t i = from; i < FChildren.size(); ++i) FChildren[i]->FIndex = static_cast<uint32_t>(i);
}

THtXMLNode* THtXMLNode::Add(const UString& tag) { return Insert(FChildren.size(), tag); }

THtXMLNode* THtXMLNode::Insert(size_t index, const UString& tag) {
  std::unique_ptr<THtXMLNode> child = GetElementClass(tag)();
  child->FTag.Assign(tag);
  return InsertChild(index, std::move(child));
}

THtXMLNode* THtXMLNode::AppendChild(std::unique_ptr<THtXMLNode> child) {
  return InsertChild(FChildren.size(), std::move(child));
}

THtXMLNode* THtXMLNode::AppendParsed(std::unique_ptr<THtXMLNode> child) {
  // Positions are kept in 32 bits: no parse comes near this many elements under one parent.
  if (FChildren.size() >= UINT32_MAX - 1) throw std::length_error("too many child elements");
  THtXMLNode* raw = child.get();
  raw->FUp = reinterpret_cast<uintptr_t>(this);
  raw->FIndex = static_cast<uint32_t>(FChildren.size());
  FChildren.push_back(std::move(child));
  return raw;
}

THtXMLNode* THtXMLNode::InsertChild(size_t index, std::unique_ptr<THtXMLNode> child) {
  if (!child) return nullptr;
  Changed();
  // Appending: no sibling moves.
  if (index >= FChildren.size()) return AppendParsed(std::move(child));
  if (FChildren.size() >= UINT32_MAX - 1) throw std::length_error("too many child elements");
  THtXMLNode* raw = child.get();
  raw->FUp = reinterpret_cast<uintptr_t>(this);
  FChildren.insert(FChildren.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  Renumber(index);
  return raw;
}

std::unique_ptr<THtXMLNode> THtXMLNode::DetachChild(size_t index) {
  if (index >= FChildren.size()) return nullptr;
  Changed();
  std::unique_ptr<THtXMLNode> child = std::move(FChildren[index]);
  FChildren.erase(FChildren.begin() + static_cast<std::ptrdiff_t>(index));
  Renumber(index);
  // The text after the child belongs to this element, not to the detached node.
  if (!child->TailText().empty()) {
    TText& before = index == 0 ? Texts().Own : FChildren[index - 1]->Texts().Tail;
    before.Append(child->FTexts->Tail.View());
    child->FTexts->Tail.clear();
  }
  child->FUp = kRootMark;
  child->FIndex = 0;
  return child;
}

bool THtXMLNode::RemoveChild(THtXMLNode* child) {
  if (!child || child->Parent() != this) return false;
  DetachChild(child->FIndex);
  return true;
}

void THtXMLNode::ClearChildren() {
  if (!Parent() && FIndex == kWholeParse) {
    ReleaseChildren();
    return;
  }
  TChildList old = std::move(FChildren);
  DestroyChildren(old);
}

UString THtXMLNode::Text() const {
  UString out(OwnText());
  for (const auto& child : FChildren) out += child->TailText();
  return out;
}

void THtXMLNode::SetText(UStringView text) {
  Changed();
  Texts().Own.Assign(text);
  for (auto& child : FChildren)
    if (child->FTexts) child->FTexts->Tail.clear();
}

void THtXMLNode::AppendText(UStringView text) {
  Changed();
  if (FChildren.empty()) Texts().Own.Append(text);
  else FChildren.back()->Texts().Tail.Append(text);
}

UString THtXMLNode::TextContent() const {
  UString out;
  Walk([&](const THtXMLNode& n) { out += n.OwnText(); },
       [&](const THtXMLNode& n) {
         if (&n != this) out += n.TailText();
       });
  return out;
}

void THtXMLNode::Changed() noexcept {
  // A tree that holds a whole parse is no deeper than a parse may nest, and any change that made
  // it deeper ended its claim already: past that depth the walk up stops, so that building a deep
  // tree by code costs each change a bounded walk, not one as long as the tree is deep.
  THtXMLNode* n = this;
  for (int up = 0; up <= kMaxParseDepth + 1; ++up) {
    THtXMLNode* parent = n->Parent();
    if (parent == nullptr) {
      n->FIndex = 0;
      return;
    }
    n = parent;
  }
}

THtXMLNode* THtXMLNode::Root() {
  THtXMLNode* n = this;
  while (THtXMLNode* parent = n->Parent()) n = parent;
  return n;
}

const THtXMLNode* THtXMLNode::Root() const {
  const THtXMLNode* n = this;
  while (THtXMLNode* parent = n->Parent()) n = parent;
  return n;
}

THtXMLNode* THtXMLNode::FindAncestor(UStringView tag) const {
  for (THtXMLNode* n = Parent(); n; n = n->Parent())
    if (n->FTag.Str() == tag) return n;
  return nullptr;
}

THtXMLNode* THtXMLNode::FindDescendant(UStringView tag) const {
  for (THtXMLNode* n = NextInDocument(this); n; n = n->NextInDocument(this))
    if (n->FTag.Str() == tag) return n;
  return nullptr;
}

THtXMLNode* THtXMLNode::ChildByAttribute(UStringView name, UStringView value) const {
  for (const auto& child : FChildren)
    if (child->HasAttribute(name) && child->GetAttribute(name) == value) return child.get();
  return nullptr;
}

THtXMLNode* THtXMLNode::NextInDocument(const THtXMLNode* scope) const {
  if (!FChildren.empty()) return FChildren.front().get();
  for (const THtXMLNode* n = this; n != scope; n = n->Parent()) {
    const THtXMLNode* parent = n->Parent();
    if (!parent) break;
    if (n->FIndex + 1 < parent->FChildren.size()) return parent->FChildren[n->FIndex + 1].get();
  }
  return nullptr;
}
