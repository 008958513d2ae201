// The DOCX walk: one line per paragraph and list item, headers where they first stand and footers
// where they last stand.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

using namespace walks;

namespace {

// A DOCX paragraph that shows nothing: the reader's "&nbsp;" of an empty paragraph, or only the
// zero-width spaces it writes for runs without text (a page break, say) among white space.
bool IsEmptyDocxParagraph(UStringView text) {
  if (IsNbspOnly(text)) return true;
  bool zeroWidth = false;
  for (char16_t c : text) {
    if (c == u'\u200B') zeroWidth = true;
    else if (c > u' ' && c != kNbsp) return false;
  }
  return zeroWidth;
}

bool IsDocxParagraph(const THtNode& n) {
  return (n.FTag == u"div" && n.GetAttribute(u"class").starts_with(kDocParagraphClass)) ||
         n.FTag == u"li" || IsHeadingTag(n.FTag);
}

// The elements that give lines of their own.
bool IsDocxLineElement(const THtNode& n) {
  return (n.FTag == u"div" && n.GetAttribute(u"class").starts_with(kDocParagraphClass)) ||
         n.FTag == u"li";
}

bool IsDocxLooseHolder(const THtNode& n) { return IsDocxParagraph(n) || n.FTag == u"span"; }

// Whether an element lies inside a paragraph or a span, remembered per element so that deep
// nesting costs one step per element.
class TDocxHolders {
 public:
  bool Inside(const THtNode& node) {
    std::vector<const THtNode*> path;
    bool inside = false;
    for (const THtNode* p = node.Parent(); p != nullptr; p = p->Parent()) {
      if (const auto known = inside_.find(p); known != inside_.end()) {
        inside = known->second;
        break;
      }
      path.push_back(p);
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      inside = inside || ((*it)->IsElement() && IsDocxLooseHolder(**it));
      inside_[*it] = inside;
    }
    return inside;
  }

 private:
  // For each element: it or an ancestor holds paragraph text.
  std::unordered_map<const THtNode*, bool> inside_;
};

}  // namespace

TWalkLines WalkDocxOutput(const THtDocument& document) {
  TWalkLines lines;
  UString loose;
  TDocxHolders holders;
  // The reader writes a section's header and footer blocks where the section starts and again
  // where it ends, so the block of one part (named by its id) can stand more than once: a header
  // gives its text where it first stands, a footer where it last stands (after the body of a
  // document of one section).
  std::unordered_map<UString, const THtNode*> lastFooter;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (n.FTag == u"div" && n.GetAttribute(u"class") == kPageFooterClass)
      lastFooter[n.GetAttribute(u"id")] = &n;
    return true;
  });
  std::unordered_set<UString> headersTaken;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (n.FTag == u"div") {
      if (!IsNbspOnly(loose) && loose.size() > 1) {
        lines.push_back(loose);
        lines.emplace_back();
        loose.clear();
      }
      const UString& kind = n.GetAttribute(u"class");
      if (kind == kPageHeaderClass && !headersTaken.insert(n.GetAttribute(u"id")).second)
        return false;
      if (kind == kPageFooterClass) {
        const auto last = lastFooter.find(n.GetAttribute(u"id"));
        if (last == lastFooter.end() || last->second != &n) return false;
      }
      if (kind.starts_with(kDocParagraphClass)) {
        loose.clear();
        UString para = OwnText(n, IsDocxLineElement, TBreakText::WordGap);
        if (!IsEmptyDocxParagraph(para)) {
          lines.push_back(std::move(para));
          lines.emplace_back();
        }
      }
    } else if (n.FTag == u"span") {
      // Text outside every paragraph (a link between paragraphs, say) waits for the next `div`;
      // text inside one is already part of that paragraph's line.
      if (!holders.Inside(n)) loose += n.TextContent();
    } else if (n.FTag == u"li") {
      UString para = OwnText(n, IsDocxLineElement, TBreakText::WordGap);
      if (!IsEmptyDocxParagraph(para)) {
        lines.push_back(std::move(para));
        lines.emplace_back(kParagraphMark);
      }
    }
    return true;
  });
  return lines;
}
