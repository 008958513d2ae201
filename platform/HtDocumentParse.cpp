// THtDocument: gumbo parses, the result is copied into THtNode, and gumbo's memory goes at once.
//
// gumbo 0.10.1 has no depth limit: its tree destruction recurses once per nesting level, and its
// scope checks walk the whole stack of open elements, so 100,000 nested `div`s take about half a
// minute and a few MB of them would take hours. So every block gumbo allocates comes from a
// tracking allocator that also checks a deadline; past it the allocator throws, the exception
// leaves gumbo (which keeps no state outside the blocks it allocated), and the allocator frees
// every block it still holds (gumbo's C frames are crossed by the unwinder through the unwind
// tables every x86-64 object carries; they run no cleanups, which is why nothing may be left to
// them). The same allocator frees gumbo's output after a successful parse,
// so gumbo's own recursive destruction never runs.
#include <gumbo.h>

#include <chrono>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/HtDocument.h"

namespace {

// Parse time allowed: a base plus a time per MB of input, far above gumbo's normal speed.
constexpr double kSecondsBase = 5.0;
constexpr double kSecondsPerMB = 1.0;
constexpr unsigned kAllocationsPerClockCheck = 64;

class TGumboArena {
 public:
  explicit TGumboArena(size_t inputBytes)
      : deadline_(std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                      kSecondsBase + kSecondsPerMB * static_cast<double>(inputBytes) / 1048576.0))) {
    head_.prev = head_.next = &head_;
  }
  ~TGumboArena() {
    for (THeader* h = head_.next; h != &head_;) {
      THeader* next = h->next;
      ::operator delete(h);
      h = next;
    }
  }
  TGumboArena(const TGumboArena&) = delete;
  TGumboArena& operator=(const TGumboArena&) = delete;

  static void* Allocate(void* userdata, size_t size) {
    return static_cast<TGumboArena*>(userdata)->DoAllocate(size);
  }
  static void Deallocate(void* userdata, void* ptr) {
    if (ptr) static_cast<TGumboArena*>(userdata)->DoDeallocate(ptr);
  }

 private:
  // 16 bytes keep the caller's block aligned as malloc's own.
  struct alignas(16) THeader {
    THeader* prev;
    THeader* next;
  };

  void* DoAllocate(size_t size) {
    if (++countdown_ >= kAllocationsPerClockCheck) {
      countdown_ = 0;
      if (std::chrono::steady_clock::now() > deadline_) {
        throw EHtException("The HTML page takes too long to parse");
      }
    }
    auto* h = static_cast<THeader*>(::operator new(sizeof(THeader) + size));
    h->prev = &head_;
    h->next = head_.next;
    head_.next->prev = h;
    head_.next = h;
    return h + 1;
  }

  void DoDeallocate(void* ptr) {
    THeader* h = static_cast<THeader*>(ptr) - 1;
    h->prev->next = h->next;
    h->next->prev = h->prev;
    ::operator delete(h);
  }

  THeader head_{};
  const std::chrono::steady_clock::time_point deadline_;
  unsigned countdown_ = 0;
};

UString FromUtf8(const char* text) { return text ? Utf8ToUtf16(text) : UString(); }

// The tag of an element gumbo does not know (SVG `text`, custom tags): the name in its source tag,
// lower-cased, so that `<text …>`, `<TEXT/>` and `<textPath>` read as "text" and "textpath".
UString UnknownTagName(const GumboStringPiece& original) {
  std::string_view s(original.data ? original.data : "", original.data ? original.length : 0);
  size_t i = 0;
  if (i < s.size() && s[i] == '<') ++i;
  if (i < s.size() && s[i] == '/') ++i;
  size_t j = i;
  while (j < s.size() && s[j] != '>' && s[j] != '/' && s[j] != ' ' && s[j] != '\t' && s[j] != '\n' &&
         s[j] != '\r' && s[j] != '\f') {
    ++j;
  }
  UString name = AsciiLowerCase(Utf8ToUtf16(s.substr(i, j - i)));
  // Only reachable for an element gumbo made up itself; never give an element the text node's tag.
  return name.empty() ? UString(u"unknown") : name;
}

UString TagName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return AsciiLowerCase(FromUtf8(gumbo_normalized_tagname(e.tag)));
  return UnknownTagName(e.original_tag);
}

// gumbo stores "xlink:href" in SVG and MathML as the local name with a namespace; the prefix is put
// back so that the name reads as written.
UString AttributeName(const GumboAttribute& a) {
  UString name = FromUtf8(a.name);
  switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return u"xlink:" + name;
    case GUMBO_ATTR_NAMESPACE_XML: return u"xml:" + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS: return name == u"xmlns" ? name : u"xmlns:" + name;
    case GUMBO_ATTR_NAMESPACE_NONE: break;
  }
  return name;
}

void CopyTree(const GumboNode* document, THtNode* root) {
  struct TFrame {
    const GumboVector* children;
    unsigned next;
    THtNode* into;
  };
  std::vector<TFrame> stack;
  stack.push_back({&document->v.document.children, 0, root});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.next >= top.children->length) {
      stack.pop_back();
      continue;
    }
    const auto* g = static_cast<const GumboNode*>(top.children->data[top.next++]);
    THtNode* into = top.into;
    switch (g->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = g->v.element;
        THtNode* node = into->AddElement(TagName(e));
        node->FAttributes.Reserve(e.attributes.length);
        node->ReserveChildren(e.children.length);
        for (unsigned i = 0; i < e.attributes.length; ++i) {
          const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
          node->FAttributes.Append(AttributeName(*a), FromUtf8(a->value));
        }
        if (e.children.length > 0) stack.push_back({&e.children, 0, node});
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        into->AddText(FromUtf8(g->v.text.text));
        break;
      case GUMBO_NODE_COMMENT:
        into->AppendChild(THtNode::NewComment(FromUtf8(g->v.text.text)));
        break;
      case GUMBO_NODE_DOCUMENT:
        break;
    }
  }
}

}  // namespace

THtDocument::THtDocument() : root_(std::make_unique<THtNode>(THtNodeKind::Document, u"#document")) {}

THtDocument::~THtDocument() = default;

void THtDocument::Parse(UStringView html) {
  const std::string utf8 = Utf16ToUtf8(html);
  TGumboArena arena(utf8.size());
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &TGumboArena::Allocate;
  options.deallocator = &TGumboArena::Deallocate;
  options.userdata = &arena;
  // Parse errors are not reported to anyone; recording them only costs memory.
  options.max_errors = 0;
  const GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
  if (!output || !output->document) throw EHtException("The HTML page could not be parsed");
  auto root = std::make_unique<THtNode>(THtNodeKind::Document, u"#document");
  root->ReserveChildren(output->document->v.document.children.length);
  CopyTree(output->document, root.get());
  root_ = std::move(root);
}
