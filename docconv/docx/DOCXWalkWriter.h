// What the DOCX reader writes when it reads for a walk (docconv/base/WalkInput.h): the elements and
// text its markup parses into, handed on to the walk input while the body is read, with the count
// of the elements open (so that a cut output can be closed) and an estimate of the markup the same
// output takes (what repeated header and footer parts are measured in).
#pragma once

#include <cstddef>
#include <cstdint>

#include "docconv/base/WalkInput.h"

class THtXMLNode;

class TDOCXWalkWriter final : public TWalkInput {
 public:
  explicit TDOCXWalkWriter(TWalkInput& to) : to_(to) {}

  void Open(UStringView tag, UStringView cls = {}, UStringView id = {}) override {
    to_.Open(tag, cls, id);
    ++depth_;
    // "<tag class="…" id="…"></tag>"
    written_ += static_cast<int64_t>(2 * tag.size() + 5 + (cls.empty() ? 0 : cls.size() + 9) +
                                     (id.empty() ? 0 : id.size() + 6));
  }
  void Text(UStringView text) override {
    to_.Text(text);
    written_ += static_cast<int64_t>(text.size());
  }
  void Close() override {
    if (depth_ == 0) return;
    to_.Close();
    --depth_;
  }
  void EndPart() override {
    to_.EndPart();
    depth_ = 0;
  }
  // Text as the parse of its HTML-encoded form reads it (CR LF and CR as LF, no NUL, ...).
  void EncodedText(UStringView text);
  // Closes the elements opened since the writer stood `depth` deep.
  void CloseTo(size_t depth) {
    while (depth_ > depth) Close();
  }
  size_t Depth() const { return depth_; }
  int64_t Written() const { return written_; }

 private:
  TWalkInput& to_;
  size_t depth_ = 0;
  int64_t written_ = 0;
};

// Whether every element of `part` (a body, header or footer) that the reader writes has its walk
// input written directly (TDOCXNode::AsWalk), and stands where the parse of its markup would leave
// it where it is; header and footer parts the part's sections render are loaded and asked too.
// Without, the document's markup is written and parsed for the walk.
bool DOCXPartWalksDirectly(THtXMLNode& part);
