#include "cleaning/CleaningText.h"
#include "cleaning/TextSearch.h"

#include "platform/TextLines.h"

UString ReplaceUntilNone(UStringView text, UStringView from, UStringView to) {
  UString out(text);
  if (from.empty() || to.find(from) != UStringView::npos) return out;
  while (ReplaceIn(out, from, to)) {}
  return out;
}

UString CapRepeats(UStringView text, UStringView unit, size_t keep) {
  UString out;
  if (unit.empty()) return UString(text);
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (text.compare(i, unit.size(), unit) != 0) {
      out.push_back(text[i++]);
      continue;
    }
    size_t repeats = 0;
    while (i < n && text.compare(i, unit.size(), unit) == 0) {
      if (repeats < keep) out.append(unit);
      ++repeats;
      i += unit.size();
    }
  }
  return out;
}

UString DropRunsAfter(UStringView text, char16_t after, char16_t dropped) {
  UString out;
  out.reserve(text.size());
  bool dropping = false;
  for (char16_t c : text) {
    if (dropping && c == dropped) continue;
    dropping = c == after;
    out.push_back(c);
  }
  return out;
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
  const size_t n = text.size();
  size_t i = 0;
  size_t start = 0;
  while (i < n) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      ++count;
      i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  return count + (start < n ? 1 : 0);
}
