// The walk of both presentation formats: one line and a blank per slide with text, read from a
// parsed output or from a reader's walk input as it comes.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"
#include "platform/OutputBudget.h"

#include <cstddef>

using namespace walks;

namespace {

// The blocks of a slide whose texts must not run together. A picture (`svg`) is one; its `text`
// elements are not: a metafile draws a word a glyph or a run at a time, and its converter already
// puts a blank between labels that stand apart.
bool IsSlideBlock(UStringView t) {
  return t == u"p" || t == u"li" || t == u"br" || t == u"div" || t == u"td" || t == u"svg" ||
         IsHeadingTag(t);
}
bool IsSlideBlock(const THtNode& n) { return IsSlideBlock(n.FTag); }

// Where a text node begins after a block: a blank between the words on either side.
void SeparateBefore(UString& text, bool separate, char16_t first) {
  if (separate && !text.empty() && text.back() > u' ' && first > u' ') text += u' ';
}

// Line breaks in the markup between a slide's shapes are white space: a slide stays one line.
void AppendSlideText(UString& text, UStringView part) {
  const size_t at = text.size();
  text += part;
  for (auto c = text.begin() + static_cast<std::ptrdiff_t>(at); c != text.end(); ++c)
    if (*c == u'\r' || *c == u'\n' || *c == u'\t') *c = u' ';
}

void AddSlideLine(UString text, TWalkLines& lines) {
  if (!IsBlank(text)) {
    lines.push_back(std::move(text));
    lines.emplace_back();
  }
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
      SeparateBefore(text, separate, node->Text().front());
      separate = false;
      AppendSlideText(text, node->Text());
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
    if (n.GetAttribute(u"class").starts_with(kSlideClass)) AddSlideLine(SlideText(n), lines);
    return false;
  });
  return lines;
}

void TSlideWalk::Open(UStringView tag, UStringView cls, UStringView id) {
  OpenCharged(
      tag, cls, id, [this](UStringView t, UStringView c) { Push(t, c); }, [this] { Pop(); });
}

void TSlideWalk::Push(UStringView tag, UStringView cls) {
  EndTextNode();
  TOpen kind = TOpen::Outer;
  if (InSlide()) {
    kind = IsSlideBlock(tag) ? TOpen::Block : TOpen::Inline;
    if (kind == TOpen::Block) separate_ = true;
  } else if (!open_.empty() && open_.back() == TOpen::LeftOut) {
    kind = TOpen::LeftOut;
  } else if (tag == u"div") {
    // A `div` that is no slide is not entered.
    kind = cls.starts_with(kSlideClass) ? TOpen::Slide : TOpen::LeftOut;
    if (kind == TOpen::Slide) {
      text_.clear();
      separate_ = false;
    }
  }
  open_.push_back(kind);
  if (noticeDepth_ == 0 && !partNoticeFound_ && tag == u"div" && cls == kReaderNoticeClass)
    noticeDepth_ = open_.size();
}

void TSlideWalk::Text(UStringView text) {
  if (text.empty()) return;
  ChargeOutput(text.size());
  if (noticeDepth_ > 0) partNotice_ += text;
  if (!InSlide()) return;
  // Texts given one after another are one text node: whether it is a lone no-break space is
  // known only when it ends, so a no-break space that begins one waits for what follows it.
  if (!inTextNode_) {
    inTextNode_ = true;
    if (IsNbspOnly(text)) {
      loneNbsp_ = true;
      return;
    }
    SeparateBefore(text_, separate_, text.front());
    separate_ = false;
  } else if (loneNbsp_) {
    loneNbsp_ = false;
    SeparateBefore(text_, separate_, kNbsp);
    separate_ = false;
    text_ += kNbsp;
  }
  AppendSlideText(text_, text);
}

void TSlideWalk::Close() {
  if (open_.empty()) return;
  Pop();
}

void TSlideWalk::Pop() {
  EndTextNode();
  if (noticeDepth_ == open_.size()) EndNotice();
  const TOpen kind = open_.back();
  open_.pop_back();
  if (kind == TOpen::Block) separate_ = true;
  if (kind == TOpen::Slide) EndSlide();
}

void TSlideWalk::EndPart() {
  EndTextNode();
  for (const TOpen kind : open_)
    if (kind == TOpen::Slide) EndSlide();
  open_.clear();
  if (noticeDepth_ > 0) EndNotice();
  endedLines_ = lines_.size();
  TellFinishedLines(progress_, lines_, endedLines_, given_);
  if (partNoticeFound_) notice_ = std::move(partNotice_);
  partNotice_.clear();
  partNoticeFound_ = false;
  // The next part's tree.
  ChargeOutput(kDocumentTag);
}

TWalkLines TSlideWalk::TakeLines() {
  // What came after the last part's end was never a part.
  lines_.resize(endedLines_);
  endedLines_ = given_ = 0;
  return std::move(lines_);
}

void TSlideWalk::EndTextNode() {
  // A lone no-break space is no text, but the words on either side of it stay apart.
  if (loneNbsp_) separate_ = true;
  loneNbsp_ = false;
  inTextNode_ = false;
}

void TSlideWalk::EndSlide() {
  AddSlideLine(std::move(text_), lines_);
  text_.clear();
}

void TSlideWalk::EndNotice() {
  noticeDepth_ = 0;
  partNoticeFound_ = !partNotice_.empty();
}
