// The walk of both presentation formats: one line and a blank per slide with text.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

using namespace walks;

namespace {

// The blocks of a slide whose texts must not run together. A picture (`svg`) is one; its `text`
// elements are not: a metafile draws a word a glyph or a run at a time, and its converter already
// puts a blank between labels that stand apart.
bool IsSlideBlock(const THtNode& n) {
  const UString& t = n.FTag;
  return t == u"p" || t == u"li" || t == u"br" || t == u"div" || t == u"td" || t == u"svg" ||
         IsHeadingTag(t);
}

// The slide's text with a space where one block ends and the next begins.
UString SlideText(const THtNode& slide) {
  UString text;
  bool separate = false;
  const THtNode* node = slide.FirstChild();
  while (node != nullptr) {
    if (node->IsElement() && IsSlideBlock(*node)) {
      separate = true;
    } else if (node->IsText() && IsNbspOnly(node->Text())) {
      // A lone no-break space is the empty text cell a drawn shape outline carries, or a run of
      // one blank: no text, but the words on either side of it stay apart.
      separate = true;
    } else if (node->IsText() && !node->Text().empty()) {
      if (separate && !text.empty() && text.back() > u' ' && node->Text().front() > u' ')
        text += u' ';
      separate = false;
      // Line breaks in the markup between a slide's shapes are white space: a slide stays one line.
      for (char16_t c : node->Text()) text += c == u'\r' || c == u'\n' || c == u'\t' ? u' ' : c;
    }
    if (node->FirstChild() != nullptr) {
      node = node->FirstChild();
      continue;
    }
    // Leaving a block separates it from what follows.
    const THtNode* closed = node;
    node = nullptr;
    for (; closed != nullptr && closed != &slide; closed = closed->Parent()) {
      if (closed->IsElement() && IsSlideBlock(*closed)) separate = true;
      if (const THtNode* sibling = closed->NextSibling()) {
        node = sibling;
        break;
      }
    }
  }
  return text;
}

}  // namespace

TWalkLines WalkSlideOutput(const THtDocument& document) {
  TWalkLines lines;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (n.FTag != u"div") return true;
    if (n.GetAttribute(u"class").starts_with(kSlideClass)) {
      UString para = SlideText(n);
      if (!IsBlank(para)) {
        lines.push_back(std::move(para));
        lines.emplace_back();
      }
    }
    return false;
  });
  return lines;
}
