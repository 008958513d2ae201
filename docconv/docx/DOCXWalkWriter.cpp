// The DOCX reader's walk input: the writer, and whether a part can be written that way.
#include "docconv/docx/DOCXWalkWriter.h"

#include <typeinfo>
#include <vector>

#include "docconv/docx/DOCXFieldNodes.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXRunNodes.h"
#include "docconv/docx/DOCXSectionNodes.h"
#include "docconv/docx/DOCXTableNodes.h"
#include "platform/HtmlEncode.h"

void TDOCXWalkWriter::EncodedText(UStringView text) { Text(HtEncodedTextAsRead(text)); }

namespace {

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
  Instruction,  // a field's instruction
  Other         // writes markup only: a document that holds one is read through its markup
};

TKind KindOf(const THtXMLNode& node) {
  const std::type_info& type = typeid(node);
  if (type == typeid(TDOCXNode) || type == typeid(TDOCXRootNode)) return TKind::Plain;
  if (type == typeid(TDOCXPNode)) return TKind::Paragraph;
  if (type == typeid(TDOCXRNode)) return TKind::Run;
  // A CR ending one text reads as one line break with an LF starting the next only where no tag
  // stands between them in the markup, as it may not for the text of two runs: text with a CR is
  // left to the markup.
  if (type == typeid(TDOCXTNode))
    return node.Tag() == u"w:sym" || node.Text().find(u'\r') != UString::npos ? TKind::Other
                                                                              : TKind::Text;
  if (type == typeid(TDOCXBrNode)) return TKind::Break;
  if (type == typeid(TDOCXTableNode)) return TKind::Table;
  if (type == typeid(TDOCXTableRowNode)) return TKind::Row;
  if (type == typeid(TDOCXTableCellNode)) return TKind::Cell;
  if (type == typeid(TDOCXSectionNode)) return TKind::Section;
  if (type == typeid(TDOCXHeaderFooterNode)) return TKind::HeaderFooter;
  if (type == typeid(TDOCXHyperlinkNode)) return TKind::Link;
  if (type == typeid(TDOCXBookmarkNode)) return TKind::Bookmark;
  // A link field writes an `a` from its begin to its end, which may stand in another paragraph.
  if (type == typeid(TDOCXFieldNode))
    return node.GetAttribute(u"w:fldCharType") == u"begin" &&
                   DOCXFieldInstruction(node).starts_with(u"HYPERLINK")
               ? TKind::Other
               : TKind::Field;
  if (type == typeid(TDOCXInstrNode)) return TKind::Instruction;
  // Not a node of this reader: neither it nor what it holds is written.
  if (dynamic_cast<const TDOCXNode*>(&node) == nullptr) return TKind::Plain;
  return TKind::Other;
}

// Whether a link or bookmark writes an `a` element.
bool WritesAnchor(const THtXMLNode& node, TKind kind) {
  if (kind == TKind::Link) return !node.GetAttribute(u"w:anchor").empty();
  if (kind == TKind::Bookmark) return !node.Parent() || node.Parent()->Tag() != u"w:tr";
  return false;
}

class TPartCheck {
 public:
  bool Part(THtXMLNode& root) {
    for (const THtXMLNode* part : parts_)
      if (part == &root) return true;  // rendered inside itself: left out there
    parts_.push_back(&root);
    bool direct = true;
    for (THtXMLNode* n = root.NextInDocument(&root); n != nullptr && direct;
         n = n->NextInDocument(&root))
      direct = Node(*n);
    parts_.pop_back();
    return direct;
  }

 private:
  bool Node(THtXMLNode& node) {
    const TKind kind = KindOf(node);
    if (kind == TKind::Plain) return true;
    if (kind == TKind::Other) return false;
    // The nearest ancestor that writes, and whether a paragraph or an `a` holds the node.
    const THtXMLNode* holder = nullptr;
    TKind holderKind = TKind::Plain;
    bool inParagraph = false, inAnchor = false;
    for (const THtXMLNode* p = node.Parent(); p != nullptr; p = p->Parent()) {
      const TKind k = KindOf(*p);
      if (k == TKind::Plain) continue;
      if (holder == nullptr) {
        holder = p;
        holderKind = k;
      }
      inParagraph = inParagraph || k == TKind::Paragraph;
      inAnchor = inAnchor || WritesAnchor(*p, k);
    }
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
      // in a heading, an item in an item).
      case TKind::Paragraph:
      case TKind::Table: return !inParagraph;
      case TKind::Run:
      case TKind::Instruction: return inParagraph;
      // An `a` inside another would be closed by the parse.
      case TKind::Link:
      case TKind::Bookmark: return !inAnchor || !WritesAnchor(node, kind);
      case TKind::Section: {
        const THtXMLNode* parent = node.Parent();
        if (parent && parent->Tag() == u"w:body") return true;
        return parent && parent->Tag() == u"w:pPr" && parent->Parent() &&
               KindOf(*parent->Parent()) == TKind::Paragraph &&
               parent->Parent()->FirstChild() == parent;
      }
      case TKind::HeaderFooter: {
        auto& reference = static_cast<TDOCXHeaderFooterNode&>(node);
        if (holderKind != TKind::Section || node.Parent() != holder) return false;
        if (!reference.Shown()) return true;
        THtXMLNode* part = reference.Part();
        return part == nullptr || Part(*part);
      }
      default: return true;
    }
  }

  std::vector<const THtXMLNode*> parts_;
};

}  // namespace

bool DOCXPartWalksDirectly(THtXMLNode& part) { return TPartCheck().Part(part); }
