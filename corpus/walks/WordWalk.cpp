// The Word binary walk: one line and a blank per paragraph element.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

#include <cstddef>
#include <iterator>
#include <utility>

using namespace walks;

namespace {

bool IsWordParagraph(const THtNode& n) {
  const UString& t = n.FTag;
  return t == u"div" || t == u"p" || t == u"li" || t == u"td" || IsHeadingTag(t);
}

// A paragraph's line and the blank after it, unless it holds nothing but white space.
void AddParagraph(UString para, TWalkLines& lines) {
  if (!para.empty() && para.back() == kNbsp) para.pop_back();
  if (!IsBlank(para)) {
    lines.push_back(std::move(para));
    lines.emplace_back();
  }
}

}  // namespace

TWalkLines WalkWordOutput(const THtDocument& document) {
  TWalkLines lines;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (IsReaderNotice(n)) return false;
    if (IsWordParagraph(n)) AddParagraph(OwnText(n, IsWordParagraph, TBreakText::Space), lines);
    return true;
  });
  return lines;
}

namespace {

// Adds the line of element `n` of a part; false to leave its subtree out.
bool AddWordElement(const THtNode& n, TWordLines& lines) {
  if (IsReaderNotice(n)) return false;
  if (!IsWordParagraph(n)) return true;
  UString para = OwnText(n, IsWordParagraph, TBreakText::Space);
  if (n.HasAttributeValue(u"class", kWordBodyClass)) {
    // Each part holds some of the body's blocks: the body's own text is gathered over them
    // and its line goes where the body begins.
    if (!lines.BodyStart) lines.BodyStart = lines.Lines.size();
    lines.BodyText += para;
  } else {
    AddParagraph(std::move(para), lines.Lines);
  }
  return true;
}

}  // namespace

void AddWordLines(const THtDocument& part, TWordLines& lines) {
  ForEachElement(part.Root(), [&lines](const THtNode& n) { return AddWordElement(n, lines); });
}

TWalkLines TakeWordLines(TWordLines lines) {
  if (lines.BodyStart) {
    TWalkLines body;
    AddParagraph(std::move(lines.BodyText), body);
    lines.Lines.insert(lines.Lines.begin() + static_cast<std::ptrdiff_t>(*lines.BodyStart),
                       std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
  }
  return std::move(lines.Lines);
}
