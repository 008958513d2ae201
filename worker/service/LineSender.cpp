#include "worker/service/LineSender.h"

#include <unistd.h>

#include "platform/TextLines.h"

using namespace reader_protocol;

void TLineSender::Add(std::span<const UString> lines) {
  given_ += lines.size();
  if (!sendable_ && !HoldsNoText(lines)) sendable_ = true;
  Keep(lines);
  // The part has ended: what it finished goes now, so that a reading stopped from here on has
  // sent it.
  if (!sendable_) return;
  EndFrame();
  SendKept();
}

void TLineSender::Send(std::span<const UString> lines) {
  sendable_ = true;
  Add(lines);
}

void TLineSender::End(std::span<const UString> lines, TFrameWriter& last) {
  sendable_ = true;
  Keep(lines);
  EndFrame();
  if (unsent_.empty()) unsent_ = last.Take();
  else unsent_ += last.Bytes();
  SendKept();
}

void TLineSender::DropKept() {
  frame_.reset();
  frameLines_ = 0;
  unsent_.clear();
}

void TLineSender::Keep(std::span<const UString> lines) {
  for (const UString& line : lines) {
    if (!frame_) {
      frame_.emplace(TFrame::Lines);
      StartLines(*frame_);
      frameLines_ = 0;
    }
    AddLine(*frame_, line);
    ++frameLines_;
    if (frame_->Size() >= kLinesFrameBytes) {
      EndFrame();
      if (sendable_) SendKept();
    }
  }
}

void TLineSender::EndFrame() {
  if (!frame_) return;
  EndLines(*frame_, frameLines_);
  if (unsent_.empty()) unsent_ = frame_->Take();
  else unsent_ += frame_->Bytes();
  frame_.reset();
}

void TLineSender::SendKept() {
  if (unsent_.empty()) return;
  // The pool is gone: nobody waits for the answer.
  if (!SendAll(fd_, unsent_)) _exit(0);
  unsent_.clear();
}
