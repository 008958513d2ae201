// The text-line buffer: the workspace's hidden working buffers and every "memo" of plain lines.
// Setting its text splits at CR LF, a lone CR and a lone LF; reading it joins the lines with CR LF
// and puts no line break after the last line.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/UString.h"

// A line of its own in loaded and cleaned text that marks a paragraph boundary: the walks of the
// readers' output write it, the cleaning steps keep it (and may write it between paragraphs), and
// the DOCX and XML outputs of a saved text take it for markup, not for text.
inline constexpr UStringView kParagraphMark = u"<p/>";

// No line holds anything but white space and paragraph marks: the text is empty.
bool HoldsNoText(std::span<const UString> lines);

// Makes every CR and LF that is not half of a CR LF a CR LF, in the text's own memory. With
// `breakAfterLast` a last line without a line break gains one, as joining the line editor's lines
// gives; without, a line break at the very end is dropped, as a buffer's Text() gives.
void MakeLineBreaksCrLf(UString& text, bool breakAfterLast);

// The lines joined with CR LF, no line break after the last: the text a buffer of them gives.
UString JoinLinesCrLf(const std::vector<UString>& lines);

class TTextLines {
 public:
  TTextLines() = default;
  explicit TTextLines(UStringView text) { SetText(text); }

  // A line break at the very end does not start another line; "" gives no lines.
  void SetText(UStringView text);
  UString Text() const;

  size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }
  const UString& operator[](size_t i) const { return lines_[i]; }
  UString& operator[](size_t i) { return lines_[i]; }
  void Add(UString line) { lines_.push_back(std::move(line)); }
  void Insert(size_t index, UString line);
  void Delete(size_t index);
  void Clear() { lines_.clear(); }

  const std::vector<UString>& Lines() const { return lines_; }
  std::vector<UString>& Lines() { return lines_; }

 private:
  std::vector<UString> lines_;
};
