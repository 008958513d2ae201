#include "cleaning/CleaningText.h"

#include <algorithm>

#include "platform/TextLines.h"
#include "platform/TextSearch.h"

void ReplaceUntilNone(UString& text, UStringView from, UStringView to) {
  if (from.empty() || FindText(to, from) != UStringView::npos) return;
  while (ReplaceIn(text, from, to)) {
  }
}

void CapRepeats(UString& text, UStringView unit, size_t keep) {
  if (unit.empty()) return;
  const UStringView in(text);
  const size_t n = in.size();
  size_t write = 0;
  size_t i = 0;
  while (i < n) {
    if (in.compare(i, unit.size(), unit) != 0) {
      text[write++] = in[i++];
      continue;
    }
    for (size_t repeats = 0; i < n && in.compare(i, unit.size(), unit) == 0;
         ++repeats, i += unit.size()) {
      if (repeats < keep) {
        for (char16_t c : unit) text[write++] = c;
      }
    }
  }
  text.resize(write);
}

void DropRunsAfter(UString& text, char16_t after, char16_t dropped) {
  size_t write = 0;
  bool dropping = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (dropping && c == dropped) continue;
    dropping = c == after;
    text[write++] = c;
  }
  text.resize(write);
}

bool IsNewTextMarkerLine(UStringView line, UStringView marker) {
  if (marker.empty() || !line.starts_with(marker)) return false;
  line.remove_prefix(marker.size());
  return std::all_of(line.begin(), line.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool MarkerLineFollowsBreak(UStringView text, size_t at, UStringView marker) {
  const size_t n = text.size();
  if (marker.empty() || at >= n || (text[at] != u'\r' && text[at] != u'\n')) return false;
  size_t start = at + 1;
  if (text[at] == u'\r' && start < n && text[start] == u'\n') ++start;
  if (text.compare(start, marker.size(), marker) != 0) return false;
  size_t end = start + marker.size();
  while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
  return IsNewTextMarkerLine(text.substr(start, end - start), marker);
}

TStringList SplitLines(UStringView text) {
  TTextLines lines(text);
  return std::move(lines.Lines());
}

UString JoinLinesCrLf(const TStringList& lines) {
  size_t total = 0;
  for (const UString& line : lines) total += line.size() + 2;
  UString out;
  out.reserve(total);
  for (const UString& line : lines) {
    out.append(line);
    out.append(u"\r\n");
  }
  return out;
}

size_t CountLines(UStringView text) {
  size_t count = 0;
  ForEachLine(text, [&](UStringView) { ++count; });
  return count;
}
