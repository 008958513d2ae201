// The Word binary walk: one line and a blank per paragraph element.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

using namespace walks;

namespace {

bool IsWordParagraph(const THtNode& n) {
  const UString& t = n.FTag;
  return t == u"div" || t == u"p" || t == u"li" || t == u"td" || IsHeadingTag(t);
}

}  // namespace

TWalkLines WalkWordOutput(const THtDocument& document) {
  TWalkLines lines;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (!IsWordParagraph(n)) return true;
    UString para = OwnText(n, IsWordParagraph, TBreakText::Space);
    if (!para.empty() && para.back() == kNbsp) para.pop_back();
    if (!IsBlank(para)) {
      lines.push_back(std::move(para));
      lines.emplace_back();
    }
    return true;
  });
  return lines;
}
