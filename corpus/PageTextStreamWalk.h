// The page-text walk as the markup streams past: what the tree walk of PageText.cpp does at each
// element of the body, done as the element opens and closes. The page stream (PageTextStream.cpp)
// hands it each element's open and close as the parser would make them, and the text between;
// it keeps the text of the element it is capturing and the lines it has made, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "corpus/PageText.h"
#include "platform/HtDocument.h"
#include "platform/UString.h"

namespace page_text {

class TStreamWalk {
 public:
  TStreamWalk(UStringView domain, const TWebSkipKeys& blocked, int64_t maxChars)
      : domain_(domain), blocked_(blocked), maxChars_(maxChars) {}

  // An element of the body (or the body itself) opens under `parent`.
  void Open(uint64_t id, uint64_t parent, const UString& tag, bool step);

  // The element `id` closes.
  void Close(uint64_t id);
  // Text of the body, in the element opened last and not yet closed.
  void Text(UStringView text);

  // The kept text has passed `maxChars`: the rest of the page is not read.
  bool Spent() const { return used_ > maxChars_; }
  // The reading only comes close to the tree walk's (list items nested past the frames kept, a
  // table cell inside a collected child).
  bool Approximate() const { return approximate_; }
  std::vector<UString> TakeLines() { return std::move(lines_); }

 private:
  enum class TKind { Capture, Skip, Item };
  struct TFrame {
    TKind Kind = TKind::Skip;
    uint64_t Id = 0;
    UString Text;
    UStringView Prefix;
    // A list item: whether an element stands among its children, the texts of its collected
    // children, the child being collected, and the lines its content gave as if walked.
    bool ElementChild = false;
    std::vector<UString> Collected;
    uint64_t Collecting = 0;
    TInnerTextWriter Writer;
    // The collected child's open descendants: hidden ('h', with all they hold), `br` ('b') or
    // any other ('n') with its tag.
    std::vector<std::pair<char, UString>> Open;
    int Hidden = 0;
    std::vector<UString> Lines;
  };
  static constexpr size_t kMaxFrames = 256;

  static TFrame NewFrame(TKind kind, uint64_t id) {
    TFrame frame;
    frame.Kind = kind;
    frame.Id = id;
    return frame;
  }

  void CollectorOpen(TFrame& f, const UString& tag);

  void CollectorClose(TFrame& f);

  std::vector<UString>& Sink();

  void Finish(TFrame& frame);

  void Charge(size_t count) { used_ += static_cast<int64_t>(count); }

  UStringView domain_;
  const TWebSkipKeys& blocked_;
  const int64_t maxChars_;
  int64_t used_ = 0;
  std::vector<UString> lines_;
  std::vector<TFrame> frames_;
  std::vector<std::pair<uint64_t, bool>> preStack_;
  int preformatted_ = 0;
  bool textSeen_ = false;
  bool mainSeen_ = false;
  bool approximate_ = false;
};

}  // namespace page_text
