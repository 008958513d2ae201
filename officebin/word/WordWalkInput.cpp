// The Word reader's page headers and footers and its body handed to a walk: each frame and each
// finished block as the parse of its markup reads it. The tree the paragraph loop builds
// serialises to markup the parser reads back element for element wherever its elements stand
// where HTML lets them: there the blocks are written as they are, each run of text read as the
// parser reads it. A block holding an element the parser would move, close or drop (a damaged
// table, a link inside a link) is written as markup and parsed.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "docconv/base/ReaderMarkup.h"
#include "docconv/base/SvgContent.h"
#include "docconv/base/WalkInput.h"
#include "officebin/word/WordDocument.h"
#include "officebin/word/WordTextScan.h"
#include "platform/HtDocument.h"
#include "platform/HtmlEncode.h"
#include "platform/HtmlNames.h"
#include "platform/OutputBudget.h"

namespace {

using html_names::IsHtmlSpace;

enum class TKind : uint8_t {
  Other,      // written as markup and parsed
  Block,      // div, ol, ul
  Span,       // span
  Link,       // a
  Void,       // br, img
  Column,     // col
  Paragraph,  // p
  ListItem,   // li
  Heading,    // h1..h6
  Table,      // table
  Row,        // tr
  Cell,       // td
  Svg,        // svg and what it holds
};

TKind HtmlKind(UStringView tag) {
  switch (tag.size()) {
    case 1:
      if (tag == u"a") return TKind::Link;
      if (tag == u"p") return TKind::Paragraph;
      break;
    case 2:
      if (tag == u"ol" || tag == u"ul") return TKind::Block;
      if (tag == u"li") return TKind::ListItem;
      if (tag == u"br") return TKind::Void;
      if (tag == u"tr") return TKind::Row;
      if (tag == u"td") return TKind::Cell;
      if (tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6') return TKind::Heading;
      break;
    case 3:
      if (tag == u"div") return TKind::Block;
      if (tag == u"img") return TKind::Void;
      if (tag == u"col") return TKind::Column;
      break;
    case 4:
      if (tag == u"span") return TKind::Span;
      break;
    case 5:
      if (tag == u"table") return TKind::Table;
      break;
    default: break;
  }
  return TKind::Other;
}

// What an element's children inherit of where it stands.
struct TPlace {
  TKind Kind = TKind::Block;
  bool InParagraph = false;    // a `p` is open: only phrasing content stays in it
  bool InLink = false;         // an `a` is open in the same cell: another would close it
  bool ListItemReach = false;  // an `li` start tag here would close an open `li`
};

// The place `child` makes for its children; false where the parser would not keep its start tag
// where it stands.
bool Enter(const THtNode& child, const TPlace& parent, TPlace& own) {
  own = parent;
  if (parent.Kind == TKind::Svg)
    return child.Namespace() == THtNamespace::Svg && !LeavesSvg(child.FTag);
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
      if (kind != TKind::Row && kind != TKind::Column) return false;
      break;
    case TKind::Row:
      if (kind != TKind::Cell) return false;
      break;
    default:
      if (kind == TKind::Row || kind == TKind::Cell || kind == TKind::Column) return false;
  }
  if (parent.InParagraph && kind != TKind::Span && kind != TKind::Link && kind != TKind::Void &&
      kind != TKind::Svg)
    return false;
  switch (kind) {
    case TKind::Other: return false;
    case TKind::Link:
      if (parent.InLink) return false;
      own.InLink = true;
      break;
    case TKind::Void:
    case TKind::Column:
      if (child.FirstChild() != nullptr) return false;
      break;
    case TKind::Cell: own.InLink = false; break;
    case TKind::ListItem:
      if (parent.ListItemReach) return false;
      break;
    case TKind::Heading:
      if (parent.Kind == TKind::Heading) return false;
      break;
    case TKind::Paragraph: own.InParagraph = true; break;
    default: break;
  }
  // The search of an `li` start tag for an open one passes `span`, `a`, `div` and `p` only.
  own.ListItemReach = kind == TKind::ListItem ||
                      (parent.ListItemReach && (kind == TKind::Span || kind == TKind::Link ||
                                                kind == TKind::Paragraph || child.FTag == u"div"));
  return true;
}

// Text the parser may read otherwise than written (a superset of what HtEncodedTextAsRead
// changes), checked first because most text reads as written.
bool MayReadOtherwise(UStringView text) {
  return AnyTextUnit(text, [](char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F) || c >= 0xD800;
  });
}

// The run of adjacent text nodes from `first` on as the parser reads its markup, and the node after
// the run. The text is the first node's where it reads as it stands (most often), else it is
// gathered in `own`.
std::pair<UStringView, const THtNode*> ReadTextRun(const THtNode& first, UString& own) {
  const THtNode* next = first.NextSibling();
  if ((next == nullptr || !next->IsText()) && !MayReadOtherwise(first.Text()))
    return {first.Text(), next};
  own = first.Text();
  for (; next != nullptr && next->IsText(); next = next->NextSibling()) own += next->Text();
  if (MayReadOtherwise(own)) own = HtEncodedTextAsRead(own);
  return {own, next};
}

bool OnlySpace(UStringView text) {
  for (char16_t c : text)
    if (!IsHtmlSpace(c)) return false;
  return true;
}

}  // namespace

bool BodyBlockParsesAsItStands(const THtNode& block) {
  if (block.IsText()) return true;
  if (!block.IsElement()) return false;
  TPlace own;
  if (!Enter(block, TPlace(), own)) return false;
  std::vector<std::pair<const THtNode*, TPlace>> open{{&block, own}};
  const THtNode* node = block.FirstChild();
  while (node != nullptr) {
    const TPlace& at = open.back().second;
    if (node->IsText()) {
      const THtNode* previous = node->PreviousSibling();
      // Text in a table's structure other than white space moves in front of the table.
      UString own;
      if ((at.Kind == TKind::Table || at.Kind == TKind::Row) &&
          (previous == nullptr || !previous->IsText()) && !OnlySpace(ReadTextRun(*node, own).first))
        return false;
    } else if (node->IsElement()) {
      TPlace inner;
      if (!Enter(*node, at, inner)) return false;
      if (node->FirstChild() != nullptr) {
        open.emplace_back(node, inner);
        node = node->FirstChild();
        continue;
      }
    } else {
      return false;
    }
    while (node != &block && node->NextSibling() == nullptr) {
      node = node->Parent();
      open.pop_back();
    }
    node = node == &block ? nullptr : node->NextSibling();
  }
  return true;
}

namespace {

// Whether an element is handed to the walk: a `span` of no class or id adds nothing to what a walk
// reads (its text runs on in its parent's).
bool Handed(const THtNode& element) {
  return element.FTag != u"span" || element.Namespace() != THtNamespace::Html ||
         element.GetAttribute(u"class").size() + element.GetAttribute(u"id").size() > 0;
}

}  // namespace

size_t WriteBodyBlock(const THtNode& element, TWalkInput& input) {
  size_t chars = 0;
  UString own;  // text gathered from several nodes or read otherwise than written
  // The elements open, innermost last, with whether each was handed to the input.
  std::vector<std::pair<const THtNode*, bool>> open;
  auto enter = [&](const THtNode& e) {
    const bool hand = Handed(e);
    if (hand) input.Open(e.FTag, e.GetAttribute(u"class"), e.GetAttribute(u"id"));
    open.emplace_back(&e, hand);
  };
  enter(element);
  const THtNode* node = element.FirstChild();
  while (!open.empty()) {
    if (node == nullptr) {
      // The innermost element open is done.
      const auto [done, hand] = open.back();
      open.pop_back();
      if (hand) input.Close();
      node = open.empty() ? nullptr : done->NextSibling();
    } else if (node->IsText()) {
      // Adjacent text nodes that each read as written read so joined as well: they are handed
      // one by one, and the walk input joins them.
      const THtNode* after = node;
      bool asWritten = true;
      for (; after != nullptr && after->IsText(); after = after->NextSibling())
        asWritten = asWritten && !MayReadOtherwise(after->Text());
      if (asWritten) {
        for (; node != after; node = node->NextSibling()) {
          chars += node->Text().size();
          if (!node->Text().empty()) input.Text(node->Text());
        }
        continue;
      }
      auto [text, next] = ReadTextRun(*node, own);
      chars += text.size();
      if (!text.empty()) input.Text(text);
      node = next;
    } else if (node->IsElement()) {
      enter(*node);
      node = node->FirstChild();
    } else {
      node = node->NextSibling();
    }
  }
  return chars;
}

void TWordDocument::EndWalkPart() {
  if (!walkPartOpen_) return;
  walkPartOpen_ = false;
  walkPartChars_ = 0;
  walkInput_->EndPart();
}

void TWordDocument::WriteMarkupForWalk(UStringView markup) {
  EndWalkPart();
  ++WalkPartsAsMarkup;
  THtDocument document;
  {
    TUnchargedOutput uncharged;
    document.Parse(UString(markup));
  }
  WriteTreeAsWalkInput(*document.Root(), *walkInput_);
  walkInput_->EndPart();
}

void TWordDocument::WriteHeadersFootersForWalk(UStringView front) {
  // The frames in the order of their markup: the headers, then the footers. Frames that repeat a
  // story share its rendered frame, which is checked once.
  std::vector<const TWordPageHeaderFooter*> frames;
  std::unordered_set<const THtNode*> checked;
  for (const THtHeaderFooterList* list : {&Headers, &Footers})
    for (const auto& item : *list) {
      const auto* frame = dynamic_cast<const TWordPageHeaderFooter*>(item.get());
      if (frame == nullptr ||
          (frame->Rendered != nullptr && checked.insert(frame->Rendered).second &&
           !BodyBlockParsesAsItStands(*frame->Rendered))) {
        WriteMarkupForWalk(front);
        return;
      }
      frames.push_back(frame);
    }
  EndWalkPart();
  for (const TWordPageHeaderFooter* frame : frames) {
    if (frame->Rendered != nullptr) {
      WriteBodyBlock(*frame->Rendered, *walkInput_);
    } else {
      walkInput_->Open(u"div", frame->IsHeader ? reader_markup::kPageHeaderClass
                                               : reader_markup::kPageFooterClass);
      walkInput_->Close();
    }
  }
  walkInput_->EndPart();
}

void TWordDocument::WriteWholeBodyForWalk() {
  if (!BodyBlockParsesAsItStands(*Root)) {
    WalkBlocksAsMarkup += Root->ChildCount();
    WriteMarkupForWalk(Root->OuterHTML());
    return;
  }
  EndWalkPart();
  WalkBlocksDirect += Root->ChildCount();
  WriteBodyBlock(*Root, *walkInput_);
  walkInput_->EndPart();
}

void TWordDocument::WriteBodyBlocksForWalk(bool last) {
  bool asItStands = true;
  for (const THtNode* block = Root->FirstChild(); block != nullptr && asItStands;
       block = block->NextSibling())
    asItStands = BodyBlockParsesAsItStands(*block);
  if (!asItStands) {
    // In a part of their own, as the markup of a part of the body.
    UString markup = bodyOpenTag_;
    WalkBlocksAsMarkup += Root->ChildCount();
    for (size_t i = 0; i < Root->ChildCount(); ++i) Root->Child(i)->AppendOuterHTML(markup);
    markup.append(u"</").append(Root->FTag).push_back(u'>');
    while (Root->ChildCount() > 0) Root->RemoveChild(Root->ChildCount() - 1);
    WriteMarkupForWalk(markup);
    return;
  }
  if (!walkPartOpen_ && (Root->ChildCount() > 0 || last)) {
    walkInput_->Open(Root->FTag, Root->GetAttribute(u"class"), Root->GetAttribute(u"id"));
    walkPartOpen_ = true;
  }
  // The blocks are taken out of the body before they are handed on; those not handed on when
  // the output budget runs out go back, to be handed on within what closes the output.
  std::vector<std::unique_ptr<THtNode>> blocks;
  blocks.reserve(Root->ChildCount());
  while (Root->ChildCount() > 0) blocks.push_back(Root->RemoveChild(Root->ChildCount() - 1));
  std::reverse(blocks.begin(), blocks.end());
  size_t i = 0;
  try {
    while (i < blocks.size()) {
      const THtNode& block = *blocks[i++];
      ++WalkBlocksDirect;
      if (block.IsElement()) {
        walkPartChars_ += WriteBodyBlock(block, *walkInput_);
      } else if (block.IsText()) {
        // Text of the body's own, read as one with the text nodes after it.
        UString text = block.Text();
        for (; i < blocks.size() && blocks[i]->IsText(); ++i) text += blocks[i]->Text();
        if (MayReadOtherwise(text)) text = HtEncodedTextAsRead(text);
        walkPartChars_ += text.size();
        if (!text.empty()) walkInput_->Text(text);
      }
    }
  } catch (const EOutputSpent&) {
    for (; i < blocks.size(); ++i) Root->AppendChild(std::move(blocks[i]));
    throw;
  }
  if (last || walkPartChars_ >= kBodyPartChars) EndWalkPart();
}

void TWordDocument::WritePlainParagraphForWalk(const TWordParagraph& paragraph, UStringView tag,
                                               UStringView tocLevel) {
  TPlainParagraph& plain = plainParagraph_;
  plain.Texts.clear();
  plain.Nodes.clear();
  plain.SpanOpen = false;
  bool made = false, tocSet = false, rendered = false;
  // What the paragraph loop would have left in the body when the reading stops here.
  auto leaveNodes = [&] {
    // The runs charged before the reading stopped have their text already (RenderRuns).
    plain_ = nullptr;
    if (!made) return;
    TUnchargedOutput uncharged;
    THtNode* element = Root->AddElement(UString(tag));
    if (tocSet) element->SetAttribute(u"_toc_level", tocLevel);
    Current = element;
    size_t at = 0;
    for (const TPlainParagraph::TNode& node : plain.Nodes) {
      const UStringView text = UStringView(plain.Texts).substr(at, node.Length);
      at += node.Length;
      THtNode* holder = element;
      if (node.InSpan) Current = holder = element->AddElement(u"span");
      if (!text.empty()) holder->AddText(UString(text));
    }
    if (!plain.SpanOpen) Current = element;
    // A paragraph rendered whole has left its element.
    if (rendered) Current = Root.get();
  };
  try {
    // The element and its attribute charged as their nodes are: a heading's element is made as a
    // `div` and renamed.
    ChargeOutput(UStringView(u"div").size());
    made = true;
    if (!tocLevel.empty()) {
      ChargeOutput(UStringView(u"_toc_level").size() + tocLevel.size());
      tocSet = true;
    }
    plain_ = &plain;
    RenderRuns(paragraph);
    plain_ = nullptr;
    rendered = true;
    // Handed on as a finished block of the body (WriteBodyBlocksForWalk).
    if (!walkPartOpen_) {
      walkInput_->Open(Root->FTag, Root->GetAttribute(u"class"), Root->GetAttribute(u"id"));
      walkPartOpen_ = true;
    }
  } catch (...) {
    leaveNodes();
    throw;
  }
  ++WalkBlocksDirect;
  walkInput_->Open(tag, {}, {});
  size_t chars = 0;
  UString own;
  auto hand = [&](UStringView text) {
    chars += text.size();
    if (!text.empty()) walkInput_->Text(text);
  };
  // Each run of adjacent text nodes as the parser reads its markup (WriteBodyBlock).
  const std::vector<TPlainParagraph::TNode>& nodes = plain.Nodes;
  const UStringView texts = plain.Texts;
  auto readsAsWritten = [&](size_t k, size_t from) {
    return nodes[k].Ordinary || !MayReadOtherwise(texts.substr(from, nodes[k].Length));
  };
  size_t at = 0;
  for (size_t i = 0; i < nodes.size();) {
    size_t next = i + 1, end = at + nodes[i].Length;
    bool asWritten = readsAsWritten(i, at);
    if (!nodes[i].InSpan)
      for (; next < nodes.size() && !nodes[next].InSpan; end += nodes[next++].Length)
        asWritten = asWritten && readsAsWritten(next, end);
    if (asWritten) {
      for (; i < next; at += nodes[i++].Length) hand(texts.substr(at, nodes[i].Length));
      continue;
    }
    own = HtEncodedTextAsRead(texts.substr(at, end - at));
    hand(own);
    at = end;
    i = next;
  }
  walkInput_->Close();
  walkPartChars_ += chars;
  if (walkPartChars_ >= kBodyPartChars) EndWalkPart();
}
