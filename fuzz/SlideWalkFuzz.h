// The slide walk as item loading reads it from a walk input as it comes (TSlideWalk), checked on
// every input against the slide walk of the tree the same input builds (TWalkTree, a part at a
// time): other lines or another notice is a finding libFuzzer reports.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "corpus/ReaderWalks.h"
#include "platform/HtDocument.h"
#include "platform/UString.h"

class TCheckedSlideWalk final : public TWalkInput {
 public:
  void Open(UStringView tag, UStringView cls, UStringView id) override {
    tree_.Open(tag, cls, id);
    stream_.Open(tag, cls, id);
  }
  void Text(UStringView text) override {
    tree_.Text(text);
    stream_.Text(text);
  }
  void Close() override {
    tree_.Close();
    stream_.Close();
  }
  void EndPart() override {
    tree_.EndPart();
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
