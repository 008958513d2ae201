// The Word binary walk: one line and a blank per paragraph element.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"
#include "platform/OutputBudget.h"

#include <algorithm>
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

// The same for text kept elsewhere: the line takes only its own memory.
void AddParagraphCopy(UStringView para, TWalkLines& lines) {
  if (!para.empty() && para.back() == kNbsp) para.remove_suffix(1);
  if (!IsBlank(para)) {
    lines.emplace_back(para);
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

size_t FinishedWordLines(const TWordLines& lines) {
  return lines.BodyStart ? std::min(*lines.BodyStart, lines.Lines.size()) : lines.Lines.size();
}

// ---- The walk read as the walk input comes

namespace {

bool IsWordParagraphTag(UStringView tag) {
  return tag == u"div" || tag == u"p" || tag == u"li" || tag == u"td" || IsHeadingTag(tag);
}

}  // namespace

TWordWalk::TWordWalk() = default;
TWordWalk::~TWordWalk() = default;

UString& TWordWalk::TextOf(const TParagraph& paragraph) {
  if (!paragraph.Body) return pending_[paragraph.Slot].Text;
  return paragraph.Queued ? queuedBodies_[paragraph.Slot] : lines_.BodyText;
}

void TWordWalk::AddOwnText(TParagraph& paragraph, UStringView text) {
  UString& own = TextOf(paragraph);
  // A page or column break: a blank between the words on either side, none at the ends.
  if (paragraph.Gap && own.size() > paragraph.From && own.back() > u' ' && text.front() > u' ')
    own += u' ';
  paragraph.Gap = false;
  own += text;
}

void TWordWalk::Open(UStringView tag, UStringView cls, UStringView id) {
  OpenCharged(
      tag, cls, id, [this](UStringView t, UStringView c) { Push(t, c); }, [this] { Close(); });
}

void TWordWalk::Push(UStringView tag, UStringView cls) {
  const TFrame* parent = open_.empty() ? nullptr : &open_.back();
  const int32_t outer = parent != nullptr ? parent->Paragraph : -1;
  if (inNotice_) {
    open_.push_back({-1, TKind::InNotice});
    return;
  }
  if (tag == u"div" && cls == kReaderNoticeClass) {
    // What the reader tells: no text of the document, nor any paragraph inside it.
    inNotice_ = true;
    noticeText_.clear();
    open_.push_back({-1, TKind::Notice});
    return;
  }
  const bool isBreak = cls == kPageBreakClass;
  if (isBreak && outer >= 0) paragraphs_[static_cast<size_t>(outer)].Gap = true;
  if (!IsWordParagraphTag(tag)) {
    if (tag == u"br" && !isBreak && outer >= 0) {
      TParagraph& paragraph = paragraphs_[static_cast<size_t>(outer)];
      TextOf(paragraph) += u' ';
    }
    open_.push_back({isBreak ? -1 : outer, TKind::Inline});
    return;
  }
  TParagraph paragraph;
  if (cls == kWordBodyClass) {
    // The body's own text is gathered over the parts, and its line goes where it began.
    paragraph.Body = true;
    if (!lines_.BodyStart) {
      if (openLines_ == 0) lines_.BodyStart = lines_.Lines.size();
      else NewSlot(true);
    }
    if (openBodies_ > 0) {
      paragraph.Queued = true;
      paragraph.Slot = queuedBodies_.size();
      queuedBodies_.emplace_back();
    } else {
      paragraph.From = lines_.BodyText.size();
    }
    ++openBodies_;
  } else {
    paragraph.Slot = NewSlot(false);
    ++openLines_;
  }
  paragraphs_.push_back(paragraph);
  open_.push_back({static_cast<int32_t>(paragraphs_.size() - 1), TKind::Paragraph});
}

void TWordWalk::Text(UStringView text) {
  if (text.empty()) return;
  ChargeOutput(text.size());
  if (open_.empty()) return;
  const TFrame& frame = open_.back();
  if (inNotice_) {
    noticeText_ += text;
  } else if (frame.Paragraph >= 0) {
    AddOwnText(paragraphs_[static_cast<size_t>(frame.Paragraph)], text);
  }
}

void TWordWalk::Close() {
  if (open_.empty()) return;
  const TFrame frame = open_.back();
  open_.pop_back();
  switch (frame.Kind) {
    case TKind::Inline:
    case TKind::InNotice: return;
    case TKind::Notice:
      // The first notice of a part that tells something is the part's.
      inNotice_ = false;
      if (partNotice_.empty()) partNotice_ = std::move(noticeText_);
      noticeText_.clear();
      return;
    case TKind::Paragraph: break;
  }
  const TParagraph paragraph = paragraphs_.back();
  paragraphs_.pop_back();
  if (paragraph.Body) {
    if (--openBodies_ == 0) {
      for (UString& text : queuedBodies_) lines_.BodyText += text;
      queuedBodies_.clear();
    }
    return;
  }
  if (--openLines_ == 0) Flush();
}

size_t TWordWalk::NewSlot(bool bodyMark) {
  // The slots keep their memory from line to line.
  if (pendingUsed_ == pending_.size()) pending_.emplace_back();
  TSlot& slot = pending_[pendingUsed_];
  slot.Text.clear();
  slot.BodyMark = bodyMark;
  return pendingUsed_++;
}

void TWordWalk::Flush() {
  for (size_t i = 0; i < pendingUsed_; ++i) {
    const TSlot& slot = pending_[i];
    if (!slot.BodyMark) AddParagraphCopy(slot.Text, lines_.Lines);
    else if (!lines_.BodyStart) lines_.BodyStart = lines_.Lines.size();
  }
  pendingUsed_ = 0;
}

void TWordWalk::EndPart() {
  while (!open_.empty()) Close();
  if (!partNotice_.empty()) notice_ = std::move(partNotice_);
  partNotice_.clear();
  endedLines_ = lines_.Lines.size();
  endedBodyText_ = lines_.BodyText.size();
  endedBodyStart_ = lines_.BodyStart;
  TellFinishedLines(progress_, lines_.Lines, FinishedWordLines(lines_), given_);
  // The next part's tree.
  ChargeOutput(kDocumentTag);
}

TWalkLines TWordWalk::TakeLines() {
  // What came after the last part's end was never a part.
  lines_.Lines.resize(endedLines_);
  lines_.BodyText.resize(endedBodyText_);
  lines_.BodyStart = endedBodyStart_;
  open_.clear();
  paragraphs_.clear();
  pendingUsed_ = 0;
  queuedBodies_.clear();
  openLines_ = openBodies_ = 0;
  inNotice_ = false;
  noticeText_.clear();
  partNotice_.clear();
  endedLines_ = endedBodyText_ = given_ = 0;
  endedBodyStart_.reset();
  return TakeWordLines(std::exchange(lines_, TWordLines()));
}
