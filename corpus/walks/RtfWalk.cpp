// The RTF walk: one line and a blank per paragraph and list item, read from a parsed output or
// from a reader's walk input as it comes.
#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"
#include "platform/OutputBudget.h"

#include <cstddef>
#include <utility>

using namespace walks;

namespace {

bool IsRtfParagraphTag(UStringView tag) { return tag == u"p" || tag == u"li"; }
bool IsRtfParagraph(const THtNode& n) { return IsRtfParagraphTag(n.FTag); }

// What a tree of the walk input charges for an element's attributes and for a part's document
// node, as THtNode charges them.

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

// ---- The walk read as the walk input comes

void TRtfWalk::Open(UStringView tag, UStringView cls, UStringView id) {
  OpenCharged(
      tag, cls, id, [this](UStringView t, UStringView c) { Push(t, c); }, [this] { Pop(); });
}

void TRtfWalk::Push(UStringView tag, UStringView cls) {
  const int32_t outer = open_.empty() ? -1 : open_.back().Paragraph;
  if (open_.empty()) {
    ++topNodes_;
    topText_ = false;
  }
  // The part's notice is the first notice element that holds text.
  if (noticeDepth_ == 0 && partNotice_.empty() && tag == u"div" && cls == kReaderNoticeClass) {
    noticeDepth_ = open_.size() + 1;
    noticeText_.clear();
  }
  // A page or column break: a blank between the words on either side, its own text none of the
  // paragraph's.
  const bool isBreak = cls == kPageBreakClass;
  if (isBreak && outer >= 0) paragraphs_[static_cast<size_t>(outer)].Gap = true;
  if (IsRtfParagraphTag(tag)) {
    if (pendingUsed_ == pending_.size()) pending_.emplace_back();
    pending_[pendingUsed_].clear();
    paragraphs_.push_back({pendingUsed_++, false});
    open_.push_back({static_cast<int32_t>(paragraphs_.size() - 1), true});
    return;
  }
  // A line break inside a paragraph separates its words.
  if (tag == u"br" && !isBreak && outer >= 0)
    pending_[paragraphs_[static_cast<size_t>(outer)].Slot] += u' ';
  open_.push_back({isBreak ? -1 : outer, false});
}

void TRtfWalk::Text(UStringView text) {
  if (text.empty()) return;
  ChargeOutput(text.size());
  if (open_.empty()) {
    // Texts one after another are one node.
    if (!topText_) ++topNodes_;
    topText_ = true;
    return;
  }
  if (noticeDepth_ > 0) noticeText_ += text;
  const int32_t at = open_.back().Paragraph;
  if (at < 0) return;
  TParagraph& paragraph = paragraphs_[static_cast<size_t>(at)];
  UString& own = pending_[paragraph.Slot];
  if (paragraph.Gap && !own.empty() && own.back() > u' ' && text.front() > u' ') own += u' ';
  paragraph.Gap = false;
  own += text;
}

void TRtfWalk::Close() {
  if (open_.empty()) return;
  Pop();
  // A part also ends where enough blocks stand at its top level.
  if (blocksPerPart_ > 0 && open_.empty() && topNodes_ >= blocksPerPart_) EndPart();
}

void TRtfWalk::Pop() {
  const TFrame frame = open_.back();
  open_.pop_back();
  if (noticeDepth_ == open_.size() + 1) {
    noticeDepth_ = 0;
    if (!noticeText_.empty()) partNotice_ = std::move(noticeText_);
    noticeText_.clear();
  }
  if (!frame.IsParagraph) return;
  paragraphs_.pop_back();
  if (paragraphs_.empty()) Flush();
}

void TRtfWalk::Flush() {
  // The lines go in the order their paragraphs began, each taking only its own memory; the slots
  // keep theirs.
  for (size_t i = 0; i < pendingUsed_; ++i) {
    if (IsNbspOnly(pending_[i])) continue;
    lines_.emplace_back(pending_[i]);
    lines_.emplace_back();
  }
  pendingUsed_ = 0;
}

void TRtfWalk::EndPart() {
  while (!open_.empty()) Pop();
  endedLines_ = lines_.size();
  TellFinishedLines(progress_, lines_, endedLines_, given_);
  if (notice_.empty()) notice_ = std::move(partNotice_);
  partNotice_.clear();
  topNodes_ = 0;
  topText_ = false;
  // The next part's tree.
  ChargeOutput(kDocumentTag);
}

TWalkLines TRtfWalk::TakeLines() {
  // What came after the last part's end was never a part.
  lines_.resize(endedLines_);
  open_.clear();
  paragraphs_.clear();
  pendingUsed_ = 0;
  topNodes_ = 0;
  topText_ = false;
  noticeDepth_ = 0;
  noticeText_.clear();
  partNotice_.clear();
  endedLines_ = given_ = 0;
  return std::move(lines_);
}
