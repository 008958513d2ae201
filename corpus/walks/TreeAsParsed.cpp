// Whether a reader's own tree reads to a walk as the parse of its markup would: the HTML tree
// builder moves, closes or drops elements in many places, and a tree is taken as it is only where
// none of those rules can apply.
#include <cstddef>
#include <vector>

#include "corpus/walks/WalkSupport.h"
#include "platform/HtmlEncode.h"

namespace walks {

namespace {

enum class TKind : uint8_t {
  Other,      // not read as it is: the tree is not taken
  Block,      // div, ol, ul
  Inline,     // span, a
  Void,       // br, img, col
  Paragraph,  // p
  ListItem,   // li
  Heading,    // h1..h6
  Table,      // table
  Section,    // tbody, thead, tfoot
  Row,        // tr
  Cell,       // td, th
  Svg,        // svg (in the SVG namespace)
};

TKind HtmlKind(UStringView tag) {
  switch (tag.size()) {
    case 1:
      if (tag == u"a") return TKind::Inline;
      if (tag == u"p") return TKind::Paragraph;
      break;
    case 2:
      if (tag == u"ol" || tag == u"ul") return TKind::Block;
      if (tag == u"li") return TKind::ListItem;
      if (tag == u"br") return TKind::Void;
      if (tag == u"tr") return TKind::Row;
      if (tag == u"td" || tag == u"th") return TKind::Cell;
      if (IsHeadingTag(tag)) return TKind::Heading;
      break;
    case 3:
      if (tag == u"div") return TKind::Block;
      if (tag == u"img" || tag == u"col") return TKind::Void;
      break;
    case 4:
      if (tag == u"span") return TKind::Inline;
      break;
    case 5:
      if (tag == u"table") return TKind::Table;
      if (tag == u"tbody" || tag == u"thead" || tag == u"tfoot") return TKind::Section;
      break;
    default: break;
  }
  return TKind::Other;
}

// SVG elements whose start tag ends the SVG content (or would: `font` with some attributes), and
// those whose content is read as HTML.
bool BreaksOutOfSvg(UStringView tag) {
  UString lower = AsciiLowerCase(UString(tag));
  for (UStringView t : {u"b",          u"big",
                        u"blockquote", u"body",
                        u"br",         u"center",
                        u"code",       u"dd",
                        u"div",        u"dl",
                        u"dt",         u"em",
                        u"embed",      u"h1",
                        u"h2",         u"h3",
                        u"h4",         u"h5",
                        u"h6",         u"head",
                        u"hr",         u"i",
                        u"img",        u"li",
                        u"listing",    u"menu",
                        u"meta",       u"nobr",
                        u"ol",         u"p",
                        u"pre",        u"ruby",
                        u"s",          u"small",
                        u"span",       u"strong",
                        u"strike",     u"sub",
                        u"sup",        u"table",
                        u"tt",         u"u",
                        u"ul",         u"var",
                        u"font",       u"foreignobject",
                        u"desc",       u"title",
                        u"math"})
    if (lower == t) return true;
  return false;
}

bool IsAttributeName(UStringView name) {
  if (name.empty()) return false;
  for (char16_t c : name) {
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (c >= u'0' && c <= u'9') || c == u'_' || c == u':' || c == u'.' || c == u'-';
    if (!ok) return false;
  }
  return true;
}

// A value the parser reads back as written.
bool IsPlainValue(UStringView value) {
  for (char16_t c : value)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c >= 0xD800) return false;
  return true;
}

bool IsHtmlSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

// What an element's children inherit of where it stands.
struct TContext {
  TKind Kind = TKind::Block;
  bool InSvg = false;
  bool InParagraph = false;    // a `p` is open: no block may start
  bool LinkOpen = false;       // an `a` is open in the same cell: another `a` would close it
  bool ListItemReach = false;  // an `li` start tag here would close an open `li`
};

// The context `child` gives its children, or false when its start tag is not read as it stands.
bool Enter(const THtNode& child, const TContext& parent, TContext& own) {
  for (const THtAttributes::TAttribute& a : child.FAttributes)
    if (!IsAttributeName(a.Name) || (a.Name == u"class" && !IsPlainValue(a.Value))) return false;
  if (child.FTag == u"div" && child.GetAttribute(u"class") == kReaderNoticeClass) return false;
  own = parent;
  if (parent.InSvg) {
    // Integration points (foreignObject, desc, title) are refused above: SVG all the way down.
    if (child.Namespace() != THtNamespace::Svg || BreaksOutOfSvg(child.FTag)) return false;
    own.Kind = TKind::Svg;
    return true;
  }
  if (child.Namespace() == THtNamespace::Svg) {
    if (child.FTag != u"svg") return false;
    own.Kind = TKind::Svg;
  } else if (child.Namespace() == THtNamespace::Html) {
    own.Kind = HtmlKind(child.FTag);
  } else {
    return false;
  }
  const TKind kind = own.Kind;
  // Table structure only in its places, and only it there.
  switch (parent.Kind) {
    case TKind::Table:
      if (child.FTag != u"col" && kind != TKind::Section && kind != TKind::Row) return false;
      break;
    case TKind::Section:
      if (kind != TKind::Row) return false;
      break;
    case TKind::Row:
      if (kind != TKind::Cell) return false;
      break;
    default:
      if (kind == TKind::Section || kind == TKind::Row || kind == TKind::Cell ||
          child.FTag == u"col")
        return false;
  }
  switch (kind) {
    case TKind::Other: return false;
    case TKind::Inline:
      if (child.FTag == u"a") {
        if (parent.LinkOpen) return false;
        own.LinkOpen = true;
      }
      break;
    case TKind::Void:
      if (child.ChildCount() > 0) return false;
      break;
    case TKind::Svg: own.InSvg = true; break;
    case TKind::Cell: own.LinkOpen = false; break;
    case TKind::ListItem:
      if (parent.ListItemReach) return false;
      break;
    case TKind::Heading:
      if (parent.Kind == TKind::Heading) return false;
      break;
    default: break;
  }
  // In a paragraph only inline content.
  if (parent.InParagraph && kind != TKind::Inline && kind != TKind::Void && kind != TKind::Svg)
    return false;
  if (kind == TKind::Paragraph) own.InParagraph = true;
  // The list item's search for an open one passes `span`, `a`, `div` and `p` only.
  own.ListItemReach = kind == TKind::ListItem ||
                      (parent.ListItemReach &&
                       (kind == TKind::Inline || kind == TKind::Paragraph || child.FTag == u"div"));
  return true;
}

// Text the parser may read otherwise than written: a superset of what HtEncodedTextAsRead
// changes (NUL, CR, controls, surrogates, noncharacters), checked first because most text reads
// as written.
bool MayReadOtherwise(UStringView text) {
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) continue;  // printable ASCII, most of any text
    if ((c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F) || c >= 0xD800)
      return true;
  }
  return false;
}

bool InTable(const TContext& context) {
  return context.Kind == TKind::Table || context.Kind == TKind::Section ||
         context.Kind == TKind::Row;
}

// A run of adjacent text nodes as the parser reads it: into its first node, the nodes up to `End`
// (exclusive) left empty.
struct TTextRead {
  THtNode* First;
  size_t End;
  UString Text;
};

// Reads the run of adjacent text nodes that begins at `first` as the parser does, adding to
// `reads` where that is not the run as it stands; false when it would not stay where it stands.
bool ReadTextRun(THtNode& first, const TContext& context, std::vector<TTextRead>& reads) {
  THtNode* parent = first.Parent();
  const size_t begin = first.IndexInParent();
  size_t end = begin + 1;
  while (end < parent->ChildCount() && parent->Child(end)->IsText()) ++end;
  const UString* read = &first.Text();
  if (end == begin + 1) {
    if (MayReadOtherwise(first.Text())) {
      reads.push_back({&first, end, HtEncodedTextAsRead(first.Text())});
      read = &reads.back().Text;
    }
  } else {
    UString joined;
    for (size_t i = begin; i < end; ++i) joined += parent->Child(i)->Text();
    reads.push_back(
        {&first, end, MayReadOtherwise(joined) ? HtEncodedTextAsRead(joined) : std::move(joined)});
    read = &reads.back().Text;
  }
  // Text other than white space in a table is moved in front of it.
  if (InTable(context))
    for (char16_t c : *read)
      if (!IsHtmlSpace(c)) return false;
  return true;
}

}  // namespace

bool ReadsAsItsMarkup(THtNode& root) {
  if (!root.IsElement() || root.Namespace() != THtNamespace::Html || root.FTag != u"div")
    return false;
  TContext top;
  TContext rootContext;
  if (!Enter(root, top, rootContext)) return false;
  // Depth first, each element's context on a stack beside it. The text is read into the tree
  // only once the whole tree is taken: a tree refused is left as it was.
  std::vector<std::pair<THtNode*, TContext>> open{{&root, rootContext}};
  std::vector<TTextRead> reads;
  THtNode* node = root.FirstChild();
  while (node != nullptr) {
    const TContext& context = open.back().second;
    if (node->IsText()) {
      const THtNode* previous = node->PreviousSibling();
      if ((previous == nullptr || !previous->IsText()) && !ReadTextRun(*node, context, reads))
        return false;
    } else if (node->IsElement()) {
      TContext own;
      if (!Enter(*node, context, own)) return false;
      if (node->FirstChild() != nullptr) {
        open.emplace_back(node, own);
        node = node->FirstChild();
        continue;
      }
    } else {
      return false;
    }
    // Up to the next sibling, leaving each element whose children are done.
    while (node != &root && node->NextSibling() == nullptr) {
      node = node->Parent();
      open.pop_back();
    }
    node = node == &root ? nullptr : node->NextSibling();
  }
  for (TTextRead& read : reads) {
    THtNode* parent = read.First->Parent();
    for (size_t i = read.First->IndexInParent() + 1; i < read.End; ++i)
      parent->Child(i)->SetText({});
    read.First->SetText(std::move(read.Text));
  }
  return true;
}

}  // namespace walks
