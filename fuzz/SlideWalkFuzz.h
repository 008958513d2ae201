// The slide walk as item loading reads it from a walk input as it comes (TSlideWalk), checked on
// every input against the slide walk of the tree the same input builds (TWalkTree, a part at a
// time): other lines or another notice is a finding libFuzzer reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "fuzz/ReaderFuzz.h"
#include "platform/HtDocument.h"
#include "platform/OutputBudget.h"
#include "platform/UString.h"

// The output budget is charged once, by the walk as it comes, as item loading charges it: the
// tree is built uncharged from what that walk took. Both charging the one budget would spend it
// twice as fast, and it could run out between the two walks' handling of one element, which then
// one walk would hold and the other not.
class TCheckedSlideWalk final : public TWalkInput {
 public:
  void Open(UStringView tag, UStringView cls, UStringView id) override {
    stream_.Open(tag, cls, id);
    TUnchargedOutput uncharged;
    tree_.Open(tag, cls, id);
  }
  void Text(UStringView text) override {
    stream_.Text(text);
    TUnchargedOutput uncharged;
    tree_.Text(text);
  }
  void Close() override {
    stream_.Close();
    TUnchargedOutput uncharged;
    tree_.Close();
  }
  // The walk as it comes charges the next part's tree last, once it has ended the part.
  void EndPart() override {
    {
      TUnchargedOutput uncharged;
      tree_.EndPart();
    }
    stream_.EndPart();
  }

  // The lines read as they came, once found to be the tree's.
  std::vector<UString> TakeLines() {
    std::vector<UString> lines = stream_.TakeLines();
    if (lines != treeLines_ || stream_.TakeNotice() != treeNotice_) {
      std::fprintf(stderr, "the slide walk read as it comes differs from the tree's\n");
      std::abort();
    }
    return lines;
  }

 private:
  std::vector<UString> treeLines_;
  UString treeNotice_;
  TWalkTree tree_{[this](const THtDocument& part) {
    for (UString& line : WalkSlideOutput(part)) treeLines_.push_back(std::move(line));
    if (UString given = ReaderNotice(part); !given.empty()) treeNotice_ = std::move(given);
  }};
  TSlideWalk stream_;
};

// The lines of a presentation loaded from `bytes` with the fuzzer's limits and read for a walk as
// item loading reads it, checked against the tree's walk; the meter checked after the reading.
template <class TDocument>
std::vector<UString> CheckedSlideLines(TDocument& document, const std::vector<uint8_t>& bytes) {
  LowerFuzzLimits(document, bytes.size());
  TCheckedSlideWalk walk;
  document.ForTextWalk = true;
  document.WalkInput = &walk;
  document.LoadFromBytes(bytes);
  document.WriteWalkInput(walk);
  document.WalkInput = nullptr;
  CheckWorkMeter(document);
  return walk.TakeLines();
}
