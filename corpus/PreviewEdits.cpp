/*
 * Cuts the preview's lines at a caret, finds where the next or previous marker jump lands, and
 * fingerprints clipboard text. Both cuts check the caret with CaretInside and join the lines they
 * keep with "\n". Both jumps return the marker's offset and, when a newline lies near it, an
 * offset to scroll to first.
 */
#include "corpus/PreviewEdits.h"

namespace {

bool CaretInside(const std::vector<UString>& lines, int line, int column) {
  // Only the line is checked against the lines; any non-negative column passes, and each cut
  // handles a column past the line's end.
  return line >= 0 && column >= 0 && static_cast<size_t>(line) < lines.size();
}

UString Joined(const std::vector<UString>& lines, size_t from, size_t to) {
  UString out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += u"\n";
    out += lines[i];
  }
  return out;
}

}  // namespace

std::optional<UString> CutAboveCaret(const std::vector<UString>& lines, int line, int column) {
  if (!CaretInside(lines, line, column)) return std::nullopt;
  std::vector<UString> kept(lines.begin() + line, lines.end());
  kept[0] = static_cast<size_t>(column) < kept[0].size()
                ? kept[0].substr(static_cast<size_t>(column))
                : UString();
  return Joined(kept, 0, kept.size());
}

std::optional<UString> CutBelowCaret(const std::vector<UString>& lines, int line, int column) {
  if (!CaretInside(lines, line, column)) return std::nullopt;
  std::vector<UString> kept(lines.begin(), lines.begin() + line + 1);
  kept.back() = kept.back().substr(0, static_cast<size_t>(column));
  return Joined(kept, 0, kept.size());
}

std::optional<TMarkerJump> NextMarkerJump(UStringView text, UStringView marker,
                                          int selectionStart) {
  if (marker.empty() || selectionStart < 0) return std::nullopt;
  // The search starts one past selectionStart, so a marker at the selection itself is passed over.
  // The scroll target is the first newline at least 250 characters beyond the marker.
  const size_t at = text.find(marker, static_cast<size_t>(selectionStart) + 1);
  if (at == UStringView::npos || at == 0) return std::nullopt;
  TMarkerJump jump{static_cast<int>(at), std::nullopt};
  const size_t feed = text.find(u'\n', at + 250);
  if (feed != UStringView::npos) jump.Scroll = static_cast<int>(feed);
  return jump;
}

std::optional<TMarkerJump> PreviousMarkerJump(UStringView text, UStringView marker, int caret) {
  if (marker.empty()) return std::nullopt;
  std::optional<size_t> taken;
  // Keeps the last marker that starts more than 25 before the caret, stepping two past each hit.
  // With the caret at 100 and markers at 10, 70 and 80, it takes 70, since 80 is not below 75.
  for (size_t at = text.find(marker, 0);
       at != UStringView::npos && static_cast<int64_t>(at) < static_cast<int64_t>(caret) - 25;
       at = text.find(marker, at + 2))
    taken = at;
  if (!taken) return std::nullopt;
  TMarkerJump jump{static_cast<int>(*taken), std::nullopt};
  const size_t feed = text.find(u'\n', *taken < 250 ? 0 : *taken - 250);
  if (feed != UStringView::npos) jump.Scroll = static_cast<int>(feed);
  return jump;
}

TClipIdentity IdentifyClip(UStringView text) {
  // 64-bit FNV-1a over the UTF-16 code units, with the length beside it.
  uint64_t hash = 0xcbf29ce484222325ull;
  // Each code unit is fed as two bytes, low byte first, so every character affects the hash.
  for (char16_t c : text) {
    hash ^= static_cast<uint64_t>(c & 0xFF);
    hash *= 0x100000001b3ull;
    hash ^= static_cast<uint64_t>(c >> 8);
    hash *= 0x100000001b3ull;
  }
  return {hash, text.size()};
}
