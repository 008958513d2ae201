// The DOCX reader's walk input: the writer, and whether a part can be written that way.
#include "docconv/docx/DOCXWalkWriter.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXDrawingNodes.h"
#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXRunNodes.h"
#include "docconv/docx/DOCXSectionNodes.h"
#include "docconv/docx/DOCXTableNodes.h"
#include "docconv/docx/DOCXVMLNodes.h"
#include "platform/HtDocument.h"
#include "platform/HtmlEncode.h"
#include "platform/HtmlNames.h"
#include "platform/OutputBudget.h"

namespace {

using html_names::IsOneOf;

enum class TKind : uint8_t {
  Plain,  // writes nothing of its own (properties, unknown elements), its children what they do
  Paragraph,
  Run,
  Text,
  Break,
  Table,
  Row,
  Cell,
  Section,
  HeaderFooter,
  Link,
  Bookmark,
  Field,        // a field character, but for the begin of a link field
  LinkField,    // the begin of a link field: an `a` the parse may carry on past its paragraph
  Instruction,  // a field's instruction
  Comment,      // a comment's start or end
  Choice,       // alternate content: the branch it chooses is written, the others never
  Box,          // a drawing, shape, picture or content control: boxes around what it holds
  Math,         // an Office Math element: MathML elements around its text
  Other         // writes markup only: the block that holds one is written as markup
};

TKind KindOf(const THtXMLNode& node) {
  switch (DOCXClassOf(node)) {
    // Not a node of this reader: neither it nor what it holds is written.
    case TDOCXClass::None:
    case TDOCXClass::Node:
    case TDOCXClass::Root: return TKind::Plain;
    case TDOCXClass::Paragraph: return TKind::Paragraph;
    case TDOCXClass::Run: return TKind::Run;
    // A CR ending one text reads as one line break with an LF starting the next only where no
    // tag stands between them in the markup, as it may not for the text of two runs: text with a
    // CR is left to the markup.
    case TDOCXClass::Text:
      return node.Text().find(u'\r') != UString::npos ? TKind::Other : TKind::Text;
    case TDOCXClass::Break: return TKind::Break;
    case TDOCXClass::Table: return TKind::Table;
    case TDOCXClass::Row: return TKind::Row;
    case TDOCXClass::Cell: return TKind::Cell;
    case TDOCXClass::Section: return TKind::Section;
    case TDOCXClass::HeaderFooter: return TKind::HeaderFooter;
    case TDOCXClass::Hyperlink: return TKind::Link;
    case TDOCXClass::Bookmark: return TKind::Bookmark;
    // A link field writes an `a` from its begin to its end, which may stand in another paragraph.
    case TDOCXClass::Field:
      return node.GetAttribute(u"w:fldCharType") == u"begin" &&
                     DOCXFieldInstruction(node).starts_with(u"HYPERLINK")
                 ? TKind::LinkField
                 : TKind::Field;
    case TDOCXClass::Instruction: return TKind::Instruction;
    // A comment's start or end: its runs write an `abbr` in place of a span.
    case TDOCXClass::Comment: return TKind::Comment;
    case TDOCXClass::AlternateContent: return TKind::Choice;
    case TDOCXClass::Math: return TKind::Math;
    case TDOCXClass::Drawing:
    case TDOCXClass::WordShape:
    case TDOCXClass::Picture:
    case TDOCXClass::ShapeGroup:
    case TDOCXClass::SDT:
    case TDOCXClass::Object:
    case TDOCXClass::VML:
    case TDOCXClass::Pict:
    case TDOCXClass::VGroup:
    case TDOCXClass::Rect:
    case TDOCXClass::RoundRect:
    case TDOCXClass::Line:
    case TDOCXClass::VShape:
    case TDOCXClass::VTextPath:
    case TDOCXClass::VImage: return TKind::Box;
    // Derived elsewhere: a box for a VML shape, else markup.
    case TDOCXClass::Other:
    case TDOCXClass::Count: break;
  }
  return DOCXCast<TDOCXVMLNode>(&node) ? TKind::Box : TKind::Other;
}

// Whether a paragraph is a list's item (or ends the lists before it), and whether a wrapper may
// open or close at it.
bool ParagraphInList(const THtXMLNode& node) {
  return const_cast<TDOCXPNode&>(static_cast<const TDOCXPNode&>(node)).InList();
}

bool ParagraphAboveInList(const THtXMLNode& node) {
  for (const THtXMLNode* p = node.Parent(); p != nullptr; p = p->Parent())
    if (DOCXClassOf(*p) == TDOCXClass::Paragraph && ParagraphInList(*p)) return true;
  return false;
}

// Where the last paragraph that is no list's item stands among one element's children, found once
// for all the children a check asks about.
struct TListEnds {
  const THtXMLNode* Parent = nullptr;
  size_t LastPlain = 0;  // its index + 1; 0 when there is none
};

// Whether a paragraph after this one among its siblings is no list's item, ending the lists
// opened before it, or the paragraph stands in a cell, whose end ends their elements.
bool ListsEndAfter(const THtXMLNode& node, TListEnds& ends) {
  const THtXMLNode* parent = node.Parent();
  if (!parent) return false;
  if (DOCXClassOf(*parent) == TDOCXClass::Cell) return true;
  if (ends.Parent != parent) {
    ends.Parent = parent;
    ends.LastPlain = 0;
    for (size_t i = parent->ChildCount(); i > 0; --i) {
      const THtXMLNode* n = parent->Child(i - 1);
      if (DOCXClassOf(*n) == TDOCXClass::Paragraph && !ParagraphInList(*n)) {
        ends.LastPlain = i;
        break;
      }
    }
  }
  return ends.LastPlain > node.IndexInParent() + 1;
}

// Whether a link or bookmark writes an `a` element.
bool WritesAnchor(const THtXMLNode& node, TKind kind) {
  if (kind == TKind::Link) return !node.GetAttribute(u"w:anchor").empty();
  if (kind == TKind::Bookmark) return !node.Parent() || node.Parent()->Tag() != u"w:tr";
  return false;
}

using TAbove = TDOCXWalkWriter::TAbove;

// Sums up what the ancestors of a node say (TAbove), taking them from its parent upwards.
class TAboveScan {
 public:
  void Add(const THtXMLNode& ancestor, TKind kind) {
    if (kind == TKind::Plain) return;
    if (above_.Holder == nullptr) {
      above_.Holder = &ancestor;
      above_.HolderKind = static_cast<uint8_t>(kind);
    }
    if (kind == TKind::Paragraph && !above_.InParagraph) above_.Boxed = above_.InBox;
    above_.InParagraph = above_.InParagraph || kind == TKind::Paragraph;
    above_.InBox = above_.InBox || kind == TKind::Box;
    above_.InAnchor = above_.InAnchor || WritesAnchor(ancestor, kind);
    above_.InMath = above_.InMath || kind == TKind::Math;
  }
  // The sum, the ancestors above those added summed up in `rest` (none when null).
  TAbove Done(const TAbove* rest) const {
    if (rest == nullptr) return above_;
    TAbove out = above_;
    if (out.Holder == nullptr) {
      out.Holder = rest->Holder;
      out.HolderKind = rest->HolderKind;
    }
    // With no paragraph among those added, the nearest one is above them: a box among them
    // stands between.
    if (!above_.InParagraph) out.Boxed = rest->Boxed || (above_.InBox && rest->InParagraph);
    out.InParagraph = out.InParagraph || rest->InParagraph;
    out.InBox = out.InBox || rest->InBox;
    out.InAnchor = out.InAnchor || rest->InAnchor;
    out.InMath = out.InMath || rest->InMath;
    return out;
  }

 private:
  TAbove above_;
};

// What the children of `node`, of kind `kind`, whose own ancestors say `above`, have above them.
TAbove Below(const TAbove& above, const THtXMLNode& node, TKind kind) {
  TAboveScan scan;
  scan.Add(node, kind);
  return scan.Done(&above);
}

// What the ancestors of `node` say, read up to `stop` when it is one of them, whose children have
// `stopBelow` above them.
TAbove AboveOf(const THtXMLNode& node, const THtXMLNode* stop, const TAbove* stopBelow) {
  TAboveScan scan;
  for (const THtXMLNode* p = node.Parent(); p != nullptr; p = p->Parent()) {
    if (p == stop) return scan.Done(stopBelow);
    scan.Add(*p, KindOf(*p));
  }
  return scan.Done(nullptr);
}

// Whether the node, written directly, stands where the parse of its markup would leave it, as far
// as the nodes around it in the part tell (a header or footer part's own blocks are checked when
// it is written). With `linkPending`, a link's `a` may be pending or open around it: the writer
// follows the parse through text, inline elements, runs and paragraphs, not through what would
// make the parse move the `a` (a block inside it, another `a`, a section's parts) or take it
// into foreign content.
bool StandsAsParsed(const THtXMLNode& node, TKind kind, bool linkPending, TListEnds& ends,
                    const TAbove& above) {
  if (kind == TKind::Plain) return true;
  if (kind == TKind::Other) return false;
  if (linkPending && (kind == TKind::Box || kind == TKind::Math || kind == TKind::Section ||
                      kind == TKind::HeaderFooter || WritesAnchor(node, kind)))
    return false;
  const THtXMLNode* holder = above.Holder;
  const auto holderKind = static_cast<TKind>(above.HolderKind);
  const bool inParagraph = above.InParagraph, inAnchor = above.InAnchor, inBox = above.InBox,
             boxed = above.Boxed, inMath = above.InMath;
  // Inside MathML an HTML element (a run's span, a break, a block) would end the math for the
  // parse: math holds math, and comment ranges, which write nothing of their own.
  if (inMath && kind != TKind::Math && kind != TKind::Comment) return false;
  // A table holds rows and a row cells (and bookmarks, which it does not write), each directly:
  // anything else there the parse would move out of the table.
  if (holderKind == TKind::Table && (kind != TKind::Row || node.Parent() != holder)) return false;
  if (holderKind == TKind::Row &&
      ((kind != TKind::Cell && kind != TKind::Bookmark) || node.Parent() != holder))
    return false;
  switch (kind) {
    case TKind::Row: return holderKind == TKind::Table;
    case TKind::Cell: return holderKind == TKind::Row;
    // A paragraph or table inside a paragraph would be closed or moved by the parse (a heading
    // in a heading, an item in an item). Inside a box (a text box) it stands where it is written
    // while the lists it opens or closes are the box's own: not inside a list item, whose lists
    // ended inside the box would end the box for the parse, and an item only where a paragraph
    // after it in the box ends its lists (else the parse ends them with the box, the writing
    // after it).
    case TKind::Paragraph:
      return !inParagraph || (boxed && !linkPending && !ParagraphAboveInList(node) &&
                              (!ParagraphInList(node) || ListsEndAfter(node, ends)));
    case TKind::Table:
      return !inParagraph || (boxed && !linkPending && !ParagraphAboveInList(node));
    case TKind::Run:
    case TKind::Instruction: return inParagraph;
    // Its `a` stands in a paragraph, outside others, boxes and math.
    case TKind::LinkField: return inParagraph && !inAnchor && !inBox;
    // An `a` inside another would be closed by the parse.
    case TKind::Link:
    case TKind::Bookmark: return !inAnchor || !WritesAnchor(node, kind);
    // A section's parts inside a box hold their own lists.
    case TKind::Section: {
      const THtXMLNode* parent = node.Parent();
      if (parent && parent->Tag() == u"w:body") return true;
      return parent && parent->Tag() == u"w:pPr" && parent->Parent() &&
             KindOf(*parent->Parent()) == TKind::Paragraph &&
             parent->Parent()->FirstChild() == parent;
    }
    case TKind::HeaderFooter: return holderKind == TKind::Section && node.Parent() == holder;
    default: return true;
  }
}

// The node after `node` below `root` in document order, past what `node` holds.
const THtXMLNode* NextPast(const THtXMLNode* node, const THtXMLNode& root) {
  for (; node != nullptr && node != &root; node = node->Parent())
    if (const THtXMLNode* sibling = node->NextSibling()) return sibling;
  return nullptr;
}

// The first of `root` and what it holds that does not stand as parsed, null when all do; with
// intoCells false, what its cells hold is left to be checked as it is written. Of alternate
// content only the branch it chooses is written, and checked.
// `above` is what the ancestors of `root` say.
const THtXMLNode* FirstNotAsParsed(const THtXMLNode& root, TKind rootKind, bool intoCells,
                                   bool linkPending, const TAbove& above) {
  TListEnds ends;
  if (!StandsAsParsed(root, rootKind, linkPending, ends, above)) return &root;
  linkPending = linkPending || rootKind == TKind::LinkField;
  // The way down from the root to the node checked: each node on it with what its children have
  // above them, so that a node's check reads its parent's entry alone.
  std::vector<std::pair<const THtXMLNode*, TAbove>> path;
  path.reserve(16);
  path.emplace_back(&root, Below(above, root, rootKind));
  for (const THtXMLNode* n = root.FirstChild(); n != nullptr;) {
    const THtXMLNode* parent = n->Parent();
    while (path.back().first != parent) path.pop_back();
    if (DOCXClassOf(*parent) == TDOCXClass::AlternateContent &&
        static_cast<const TDOCXAlternateContentNode*>(parent)->Chosen() != n) {
      n = NextPast(n, root);
      continue;
    }
    const TKind kind = KindOf(*n);
    const TAbove nodeAbove = path.back().second;
    if (!StandsAsParsed(*n, kind, linkPending, ends, nodeAbove)) return n;
    // From a link field's begin on, its `a` may be pending.
    linkPending = linkPending || kind == TKind::LinkField;
    if (!intoCells && kind == TKind::Cell) {
      n = NextPast(n, root);
      continue;
    }
    if (n->FirstChild() != nullptr) path.emplace_back(n, Below(nodeAbove, *n, kind));
    n = n->NextInDocument(const_cast<THtXMLNode*>(&root));
  }
  return nullptr;
}

enum class TRoute : uint8_t {
  Direct,     // the node and all it holds are written directly
  Container,  // the node is written directly, what it holds block by block
  Markup      // the node is written as markup
};

// `above` is what the ancestors of `node`, of kind `kind`, say.
TRoute RouteOf(const THtXMLNode& node, TKind kind, bool linkPending, const TAbove& above) {
  switch (kind) {
    case TKind::Plain: return TRoute::Container;
    case TKind::Table:
      return FirstNotAsParsed(node, kind, false, linkPending, above) ? TRoute::Markup
                                                                     : TRoute::Container;
    case TKind::Row:
    case TKind::Cell: {
      TListEnds ends;
      return StandsAsParsed(node, kind, linkPending, ends, above) ? TRoute::Container
                                                                  : TRoute::Markup;
    }
    default:
      return FirstNotAsParsed(node, kind, true, linkPending, above) ? TRoute::Markup
                                                                    : TRoute::Direct;
  }
}

bool IsVoidTag(UStringView tag) {
  return tag == u"br" || tag == u"col" || tag == u"img" || tag == u"hr" || tag == u"wbr";
}

// Elements that put a marker among the elements the parse opens again: what was open outside one
// is not opened inside it, and what opened inside it is forgotten when it ends.
bool IsMarkerTag(UStringView tag) {
  return IsOneOf(tag, {u"td", u"th", u"caption", u"object", u"applet", u"marquee", u"template"});
}

// Whether the parse opens pending formatting elements again in front of the element: in front of
// inline ones, not of blocks, lists, tables and their parts.
bool OpensPendingBefore(UStringView tag) {
  if (tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6') return false;
  return !IsOneOf(
      tag,
      {u"address",  u"article",  u"aside",     u"blockquote", u"center",     u"details", u"dialog",
       u"dir",      u"div",      u"dl",        u"fieldset",   u"figcaption", u"figure",  u"footer",
       u"header",   u"hgroup",   u"main",      u"menu",       u"nav",        u"ol",      u"p",
       u"section",  u"summary",  u"ul",        u"pre",        u"listing",    u"form",    u"li",
       u"dd",       u"dt",       u"plaintext", u"table",      u"hr",         u"caption", u"col",
       u"colgroup", u"tbody",    u"td",        u"tfoot",      u"th",         u"thead",   u"tr",
       u"html",     u"body",     u"head",      u"frameset",   u"frame",      u"param",   u"source",
       u"track",    u"textarea", u"iframe",    u"noembed",    u"noscript",   u"base",    u"link",
       u"meta",     u"script",   u"style",     u"title",      u"template"});
}

// Elements that text goes beside, not into, for the parse: text there opens nothing again.
bool IsTableContext(UStringView tag) {
  return IsOneOf(tag, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"colgroup"});
}

// The element put in front of the markup to leave an `a` pending for its parse, and left out when
// the parse is handed on.
constexpr std::u16string_view kPending = u"docx-walk-pending";

bool IsPendingMaker(const THtNode* node) {
  return node != nullptr && node->IsElement() && node->FTag == u"b" &&
         node->GetAttribute(u"id") == kPending;
}

const THtNode* PastPendingMakers(const THtNode* node) {
  while (IsPendingMaker(node)) node = node->NextSibling();
  return node;
}

// The comment put behind the markup to find where its parse stands.
constexpr std::u16string_view kMark = u"docx-walk-mark";

// The comment kMark at the end of the parse below `body`: on its last branch, the last child of
// its parent or followed only by what the text after it made.
const THtNode* FindMark(const THtNode& body) {
  for (const THtNode* at = &body; at != nullptr && at->IsElement();) {
    const THtNode* last = at->LastChild();
    const THtNode* n = last;
    for (int k = 0; k < 3 && n != nullptr; ++k, n = n->PreviousSibling())
      if (n->IsComment() && n->Text() == kMark) return n;
    at = last;
  }
  return nullptr;
}

}  // namespace

TDOCXWalkWriter::~TDOCXWalkWriter() = default;

void TDOCXWalkWriter::EncodedText(UStringView text) { Text(HtEncodedTextAsRead(text)); }

void TDOCXWalkWriter::OpenAs(UStringView tag, UStringView cls, UStringView id, TOpened kind) {
  if (markup_) {
    markup_->Append(u'<').Append(tag);
    if (!cls.empty()) markup_->AppendAscii(" class=\"").AppendAttrEncoded(cls).Append(u'"');
    if (!id.empty()) markup_->AppendAscii(" id=\"").AppendAttrEncoded(id).Append(u'"');
    markup_->Append(u'>');
    nominal_.push_back({UString(tag), kind});
    return;
  }
  if (OpensPendingBefore(tag)) Reconstruct();
  Push(tag, cls, id, kind);
  // "<tag class="…" id="…"></tag>"
  written_ += static_cast<int64_t>(2 * tag.size() + 5 + (cls.empty() ? 0 : cls.size() + 9) +
                                   (id.empty() ? 0 : id.size() + 6));
}

void TDOCXWalkWriter::Push(UStringView tag, UStringView cls, UStringView id, TOpened kind) {
  to_.Open(tag, cls, id);
  open_.push_back({UString(tag), kind});
  if (IsMarkerTag(tag)) ++markers_;
}

void TDOCXWalkWriter::Pop() {
  to_.Close();
  if (IsMarkerTag(open_.back().Tag)) {
    // What opened inside the cell is forgotten with it.
    --markers_;
    while (!anchors_.empty() && anchors_.back().Markers > markers_) anchors_.pop_back();
  }
  open_.pop_back();
  for (TAnchor& anchor : anchors_)
    if (anchor.OpenAt != UString::npos && anchor.OpenAt >= open_.size())
      anchor.OpenAt = UString::npos;
}

void TDOCXWalkWriter::Reconstruct() {
  if (anchors_.empty() || anchors_.back().Markers != markers_ ||
      anchors_.back().OpenAt != UString::npos)
    return;
  Push(u"a", {}, {}, TOpened::Element);
  anchors_.back().OpenAt = open_.size() - 1;
}

void TDOCXWalkWriter::DropVisibleAnchor() {
  if (anchors_.empty() || anchors_.back().Markers != markers_) return;
  const size_t at = anchors_.back().OpenAt;
  anchors_.pop_back();
  if (at != UString::npos) CloseTo(at);
}

size_t TDOCXWalkWriter::BeginRunElement() {
  if (!markup_) Reconstruct();
  return Depth();
}

void TDOCXWalkWriter::OpenLink(size_t length) {
  // An `a` pending ends before another opens.
  DropVisibleAnchor();
  OpenAs(u"a", {}, {}, TOpened::Element);
  anchors_.push_back({markers_, open_.size() - 1});
  written_ += static_cast<int64_t>(length) - 3;
}

void TDOCXWalkWriter::EndLink() {
  // The parse ends the `a` pending in the cell the writing stands in. With none pending there, a
  // cell or a paragraph stands between the end tag and any `a` still open, and the end tag is
  // ignored. (A hyperlink's own `a` is the one other `a` that could stand open: StandsAsParsed
  // sends a block to markup where a link field meets one.)
  DropVisibleAnchor();
}

void TDOCXWalkWriter::Text(UStringView text) {
  if (markup_) {
    markup_->AppendHTMLEncoded(text);
    return;
  }
  if (!text.empty() && (open_.empty() || !IsTableContext(open_.back().Tag))) Reconstruct();
  to_.Text(text);
  written_ += static_cast<int64_t>(text.size());
}

void TDOCXWalkWriter::Close() {
  if (markup_) {
    // Lists and wrappers open when the markup began were ended in it by the list stack's own
    // markup: an element's end passes them.
    while (!nominal_.empty() && nominal_.back().Kind != TOpened::Element) nominal_.pop_back();
    if (nominal_.empty()) return;
    if (!IsVoidTag(nominal_.back().Tag))
      markup_->AppendAscii("</").Append(nominal_.back().Tag).Append(u'>');
    nominal_.pop_back();
    prefixKept_ = std::min(prefixKept_, nominal_.size());
    return;
  }
  if (!open_.empty()) Pop();
}

void TDOCXWalkWriter::EndPart() {
  // The reader writes its body as one part, which the document ends after the notices: no input
  // ends one here. What is open closes, as the interface asks.
  EndMarkup();
  CloseTo(0);
  to_.EndPart();
}

void TDOCXWalkWriter::Write(TDOCXNode& node) {
  if (markup_) {
    ++MarkupBlocks;
    node.AsHTML(*markup_);
    TryHandOnMarkup();
    return;
  }
  if (direct_ > 0) {
    node.AsWalk(*this);
    return;
  }
  const TDOCXDocument* document = node.GetDocument();
  const TKind kind = KindOf(node);
  const TAbove above = containers_.empty()
                           ? AboveOf(node, nullptr, nullptr)
                           : AboveOf(node, containers_.back().first, &containers_.back().second);
  switch (RouteOf(node, kind, LinkPending() || (document && DOCXLinkFieldOpen(*document)), above)) {
    case TRoute::Direct: {
      ++DirectBlocks;
      struct TDirect {
        int& Count;
        explicit TDirect(int& count) : Count(count) { ++Count; }
        ~TDirect() { --Count; }
      } direct(direct_);
      node.AsWalk(*this);
      return;
    }
    case TRoute::Container: {
      // The blocks it holds read their ancestors up to it.
      containers_.emplace_back(&node, Below(above, node, kind));
      struct TContainer {
        std::vector<std::pair<const THtXMLNode*, TAbove>>& Containers;
        ~TContainer() { Containers.pop_back(); }
      } container{containers_};
      node.AsWalk(*this);
      return;
    }
    case TRoute::Markup:
      ++MarkupBlocks;
      BeginMarkup(node.GetDocument());
      node.AsHTML(*markup_);
      TryHandOnMarkup();
      return;
  }
}

void TDOCXWalkWriter::BeginMarkup(TDOCXDocument* document) {
  markup_ = std::make_unique<TFastString>();
  nominal_ = open_;
  prefix_ = prefixKept_ = open_.size();
  document_ = document;
  triedAt_ = 0;
}

void TDOCXWalkWriter::TryHandOnMarkup() {
  // Not while a link field goes on: its `a` would open again in what follows. Else tried again
  // once the markup has doubled, so that a long stretch is parsed a few times only.
  if (document_ && DOCXLinkFieldOpen(*document_)) return;
  if (markup_->Length() >= 2 * triedAt_) HandOnMarkup(false);
}

void TDOCXWalkWriter::EndMarkup() {
  if (markup_) HandOnMarkup(true);
}

bool TDOCXWalkWriter::HandOnMarkup(bool always) {
  triedAt_ = markup_->Length();
  // The elements open below the body start the markup, so that it parses as it would where it
  // stands; the mark and a text after it show where the parse stands at its end.
  const size_t top =
      open_.size() >= 2 && open_[0].Tag == u"html" && open_[1].Tag == u"body" ? 2 : 0;
  THtDocument document;
  {
    TUnchargedOutput uncharged;
    UString html;
    // Each pending `a` is left pending in the cell it belongs to (before the first element when
    // it belongs to none): an `a` opened inside a `b` that ends.
    size_t markers = 0;
    auto pending = [&] {
      for (const TAnchor& anchor : anchors_)
        if (anchor.Markers == markers)
          html.append(u"<b id=\"").append(kPending).append(u"\"><a></b>");
    };
    pending();
    for (size_t i = top; i < prefix_; ++i) {
      html.append(u"<").append(open_[i].Tag).push_back(u'>');
      if (IsMarkerTag(open_[i].Tag)) {
        ++markers;
        pending();
      }
    }
    html.append(markup_->Str()).append(u"<!--").append(kMark).append(u"-->.");
    document.Parse(std::move(html));
  }
  const THtNode* body = document.FindFirst(u"body");
  const THtNode* mark = body ? FindMark(*body) : nullptr;
  // The open elements as parsed, each the first child of the one before while nothing went in
  // front of them.
  std::vector<const THtNode*> before;
  for (const THtNode* at = body; at != nullptr && before.size() + top < prefix_;) {
    const THtNode* child = PastPendingMakers(at->FirstChild());
    if (child == nullptr || !child->IsElement() || child->FTag != open_[top + before.size()].Tag)
      break;
    before.push_back(child);
    at = child;
  }
  // The elements open at the end of the markup, outermost first.
  std::vector<const THtNode*> after;
  for (const THtNode* n = mark ? mark->Parent() : nullptr; n != nullptr && n != body;
       n = n->Parent())
    after.push_back(n);
  std::reverse(after.begin(), after.end());

  // What the direct writing takes to be open next: the elements it opened, then the wrappers and
  // lists the document holds open.
  std::vector<TOpen> expected;
  size_t kept = nominal_.size();
  while (kept > 0 && nominal_[kept - 1].Kind != TOpened::Element) --kept;
  expected.assign(nominal_.begin() + static_cast<std::ptrdiff_t>(std::min(top, kept)),
                  nominal_.begin() + static_cast<std::ptrdiff_t>(kept));
  kept = std::min(kept, prefixKept_);
  if (document_) {
    for (int32_t i = 0; i < document_->WrappersOpen; ++i)
      expected.push_back({u"div", TOpened::Wrapper});
    for (const TDOCXListStackItem& item : document_->ListStack)
      if (item.TagOpen) expected.push_back({UString(DOCXListTag(item)), TOpened::List});
  }
  bool stands = mark != nullptr && before.size() + top == prefix_ &&
                // No formatting element (a link) left to be opened again by the text after.
                mark->NextSibling() != nullptr && mark->NextSibling()->IsText() &&
                after.size() == expected.size();
  for (size_t i = 0; stands && i < after.size(); ++i)
    stands = after[i]->FTag == expected[i].Tag && (i + top >= kept || after[i] == before[i]);
  // An `a` pending outside the cell the parse stands in is known to be pending still only when
  // the markup never left the cell it is pending in.
  for (size_t i = 0, markers = 0; stands && i < prefix_; ++i) {
    if (!IsMarkerTag(open_[i].Tag)) continue;
    ++markers;
    if (!anchors_.empty() && anchors_.front().Markers < markers && i >= kept) stands = false;
  }
  if (!stands && !always) return false;

  // What the parse holds up to the mark, past the elements open already; those of them it ended
  // end, and those it leaves open stay so.
  written_ += static_cast<int64_t>(markup_->Length());
  markup_.reset();
  nominal_.clear();
  document_ = nullptr;
  TUnchargedOutput uncharged;
  while (open_.size() > top + before.size()) Pop();
  // The elements open before are the first the walk meets, each the first child of the one
  // before: they are passed in order, not looked up.
  size_t passed = 0;
  const THtNode* node = body ? body->FirstChild() : nullptr;
  while (node != nullptr && node != mark) {
    if (node->IsText()) {
      to_.Text(node->Text());
    } else if (node->IsElement() && !IsPendingMaker(node)) {
      if (passed < before.size() && node == before[passed]) {
        ++passed;
      } else {
        Push(node->FTag, node->GetAttribute(u"class"), node->GetAttribute(u"id"), TOpened::Element);
      }
      if (node->FirstChild() != nullptr) {
        node = node->FirstChild();
        continue;
      }
      Pop();
    }
    while (node != body && node->NextSibling() == nullptr) {
      node = node->Parent();
      if (node != body) Pop();
    }
    node = node == body ? nullptr : node->NextSibling();
  }
  if (stands) {
    for (size_t i = 0; i < expected.size(); ++i) open_[top + i].Kind = expected[i].Kind;
    // None is pending in the cell the parse stands in (the text after the mark would be in it).
    while (!anchors_.empty() && anchors_.back().Markers >= markers_) anchors_.pop_back();
  } else {
    anchors_.clear();
  }
  return true;
}
