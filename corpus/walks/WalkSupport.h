// What the walks of the readers' output share: a walk over a parsed output's elements and the text
// of a paragraph with its nested blocks left out. Internal to the walks (corpus/walks/).
#pragma once

#include <string_view>
#include <vector>

#include "docconv/base/ReaderMarkup.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "platform/TextLines.h"
#include "platform/UString.h"

namespace walks {

using namespace reader_markup;

inline constexpr char16_t kNbsp = 0x00A0;

// What a tree of a reader's walk input (THtNode) charges the output budget for an element's class
// and id attributes and for a part's document node ("#document"), beside their texts.
inline constexpr size_t kClassName = 5, kIdName = 2, kDocumentTag = 9;

// A walk that reads the walk input as it comes opens an element as a tree of the input would add
// it, charged as the tree charges it: its tag, its class and its id. An attribute the budget cannot
// pay leaves the element in the tree without it and not open: `push` opens it, `pop` closes it.
template <class Push, class Pop>
void OpenCharged(UStringView tag, UStringView cls, UStringView id, Push&& push, Pop&& pop) {
  ChargeOutput(tag.size());
  if (!cls.empty()) {
    try {
      ChargeOutput(kClassName + cls.size());
    } catch (...) {
      push(tag, UStringView());
      pop();
      throw;
    }
  }
  push(tag, cls);
  if (!id.empty()) {
    try {
      ChargeOutput(kIdName + id.size());
    } catch (...) {
      pop();
      throw;
    }
  }
}

inline bool IsNbspOnly(UStringView text) { return text.size() == 1 && text[0] == kNbsp; }

// What a reader tells about what it did not read: no text of the document.
inline bool IsReaderNotice(const THtNode& n) {
  return n.FTag == u"div" && n.GetAttribute(u"class") == kReaderNoticeClass;
}

inline bool IsBlank(UStringView text) {
  for (char16_t c : text)
    if (c > u' ') return false;
  return true;
}

inline bool IsHeadingTag(UStringView tag) {
  return tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6';
}

// The node after `node` and its subtree in document order, or nullptr at the end of `root`.
inline const THtNode* NextAfterSubtree(const THtNode* node, const THtNode* root) {
  for (; node != nullptr && node != root; node = node->Parent())
    if (const THtNode* sibling = node->NextSibling()) return sibling;
  return nullptr;
}

// Visits every element below `root` in document order, each before its children; `visit` returns
// false to leave an element's subtree out.
template <class Visit>
void ForEachElement(const THtNode* root, Visit&& visit) {
  const THtNode* node = root->FirstChild();
  while (node != nullptr) {
    const bool descend = node->IsElement() ? visit(*node) : false;
    if (descend && node->FirstChild() != nullptr) node = node->FirstChild();
    else node = NextAfterSubtree(node, root);
  }
}

// What a `br` gives in a paragraph's text: nothing, a space, or a blank between the words on
// either side of it (none where white space already stands there).
enum class TBreakText { None, Space, WordGap };

// A page or column break a reader wrote inside a paragraph.
inline bool IsBreakInParagraph(const THtNode& n) {
  return n.IsElement() && n.GetAttribute(u"class") == kPageBreakClass;
}

// The text of `element`'s subtree without the subtrees `excluded` says are elements of their own,
// each `br` as `breaks` says. Where breaks are word gaps, the text of an `svg` (a drawing's own
// text: WordArt, a metafile's labels) is kept apart from the text around it, while the text on
// either side of a drawing that shows none stays as it runs.
template <class Excluded>
UString OwnText(const THtNode& element, Excluded&& excluded, TBreakText breaks) {
  UString text;
  // Measured first (each element may add a blank): the text takes one block of memory.
  size_t length = 0;
  for (const THtNode* node = element.FirstChild(); node != nullptr;) {
    const bool descend = node->IsText() ? (length += node->Text().size(), false)
                                        : node->IsElement() && !excluded(*node);
    length += node->IsElement();
    if (descend && node->FirstChild() != nullptr) node = node->FirstChild();
    else node = NextAfterSubtree(node, &element);
  }
  text.reserve(length);
  bool gap = false;
  // The drawings being read, innermost last: where the text stood on entering and the gap then.
  struct TOpenDrawing {
    const THtNode* Node;
    size_t Length;
    bool Gap;
  };
  std::vector<TOpenDrawing> drawings;
  const THtNode* node = element.FirstChild();
  while (node != nullptr) {
    bool descend = true;
    if (node->IsText()) {
      const UString& part = node->Text();
      if (gap && !part.empty() && !text.empty() && text.back() > u' ' && part.front() > u' ')
        text += u' ';
      if (!part.empty()) gap = false;
      text += part;
    } else if (node->IsElement()) {
      if (IsBreakInParagraph(*node)) {
        // A page or column break: a blank between the words on either side, none at the ends.
        gap = true;
        descend = false;
      } else if (excluded(*node)) {
        descend = false;
      } else if (breaks == TBreakText::Space && node->IsLineBreak()) {
        text += u' ';
      } else if (breaks == TBreakText::WordGap && node->IsLineBreak()) {
        gap = true;
      } else if (breaks == TBreakText::WordGap && node->FTag == u"svg") {
        drawings.push_back({node, text.size(), gap});
        gap = true;
      }
    }
    if (descend && node->FirstChild() != nullptr) {
      node = node->FirstChild();
      continue;
    }
    // Leave the node, and each ancestor it ends, up to the next sibling.
    for (; node != nullptr && node != &element; node = node->Parent()) {
      if (!drawings.empty() && drawings.back().Node == node) {
        gap = text.size() > drawings.back().Length || drawings.back().Gap;
        drawings.pop_back();
      }
      if (const THtNode* sibling = node->NextSibling()) {
        node = sibling;
        break;
      }
    }
    if (node == &element) node = nullptr;
  }
  return text;
}

}  // namespace walks
