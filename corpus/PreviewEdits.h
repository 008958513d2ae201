// Edits and look-ups of the preview tools that need no window: cutting the text above or below
// the caret, the marker positions of the plain preview's next and previous new-text jumps, and
// the identity of a clipboard text (a hash of all of it, so that two long clips sharing their
// first part are two clips).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/UString.h"

// The lines from the caret on: the caret line from `column`, then every later line. Empty
// optional when the caret lies outside the lines.
std::optional<UString> CutAboveCaret(const std::vector<UString>& lines, int line, int column);
// The lines up to the caret: every earlier line, then the caret line before `column`.
std::optional<UString> CutBelowCaret(const std::vector<UString>& lines, int line, int column);

// Where the plain preview jumps: first `Scroll` (when set, so that the view passes the marker),
// then the caret to `Caret`.
struct TMarkerJump {
  int Caret = 0;
  std::optional<int> Scroll;
};
// The next marker after `selectionStart`; none at position 0 or when there is no further one.
std::optional<TMarkerJump> NextMarkerJump(UStringView text, UStringView marker, int selectionStart);
// The last marker lying more than 25 characters before `caret`.
std::optional<TMarkerJump> PreviousMarkerJump(UStringView text, UStringView marker, int caret);

// Identifies a clipboard text by all of its characters.
struct TClipIdentity {
  uint64_t Hash = 0;
  uint64_t Length = 0;
  bool operator==(const TClipIdentity& o) const { return Hash == o.Hash && Length == o.Length; }
  bool operator!=(const TClipIdentity& o) const { return !(*this == o); }
};
TClipIdentity IdentifyClip(UStringView text);
// The part of a clip shown in the clipboard preview.
constexpr size_t kClipPreviewLength = 1024;
