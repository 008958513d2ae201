// The RTF walk: one line and a blank per paragraph and list item.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

using namespace walks;

namespace {

bool IsRtfParagraph(const THtNode& n) { return n.FTag == u"p" || n.FTag == u"li"; }

}  // namespace

TWalkLines WalkRtfOutput(const THtDocument& document) {
  TWalkLines lines;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (IsRtfParagraph(n)) {
      // A line break inside a paragraph separates its words.
      UString para = OwnText(n, IsRtfParagraph, TBreakText::Space);
      if (!IsNbspOnly(para)) {
        lines.push_back(std::move(para));
        lines.emplace_back();
      }
    }
    return true;
  });
  return lines;
}
