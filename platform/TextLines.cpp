/*
 * Splits text into lines at CR, LF or CR LF, and builds or normalises text with CR LF breaks.
 * MakeLineBreaksCrLf counts lone breaks first, resizes the string once and rewrites it in place
 * from the end.
 */
#include "platform/TextLines.h"

#include <stdexcept>

#include "platform/TextSearch.h"

void TTextLines::SetText(UStringView text) {
  lines_.clear();
  size_t start = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines_.emplace_back(text.substr(start, i - start));
      // A CR LF pair counts as one break. A trailing break adds no empty line: "a\n" gives one
      // line, "a\n\nb" gives "a", "" and "b", and empty text gives none.
      i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) lines_.emplace_back(text.substr(start));
}

void MakeLineBreaksCrLf(UString& text, bool breakAfterLast) {
  const size_t n = text.size();
  size_t lone = 0;
  for (size_t i = FindLineBreak(text); i != UString::npos; i = FindLineBreak(text, i + 1)) {
    // Each lone CR or lone LF needs one extra unit when it becomes CR LF.
    if (text[i] == u'\r') lone += i + 1 == n || text[i + 1] != u'\n';
    else lone += i == 0 || text[i - 1] != u'\r';
  }
  const bool endsOpen = n > 0 && text[n - 1] != u'\r' && text[n - 1] != u'\n';
  const size_t added = breakAfterLast && endsOpen ? 2 : 0;
  if (lone > 0 || added > 0) {
    text.resize(n + lone + added);
    char16_t* data = text.data();
    if (added > 0) {
      data[n + lone] = u'\r';
      data[n + lone + 1] = u'\n';
    }
    // Filled from the end: [0, i) still holds the input, as the write position never falls below
    // i; the unit after i may already be overwritten, so it is remembered from the step before.
    size_t write = n + lone;
    char16_t after = 0;
    // Stops as soon as write reaches i, since everything before that point is already in place.
    for (size_t i = n; write != i;) {
      const char16_t c = data[--i];
      // A lone LF or lone CR is written as CR LF. For the last input unit, `after` is 0, so a
      // final CR counts as lone.
      if ((c == u'\n' && (i == 0 || data[i - 1] != u'\r')) || (c == u'\r' && after != u'\n')) {
        data[--write] = u'\n';
        data[--write] = u'\r';
      } else {
        data[--write] = c;
      }
      after = c;
    }
  }
  // Without breakAfterLast, one final break is removed: "a\n" becomes "a\r\n" and then "a".
  if (!breakAfterLast && n > 0 && !endsOpen) text.resize(text.size() - 2);
}

UString JoinLinesCrLf(const std::vector<UString>& lines) {
  size_t total = 0;
  // Reserves 2 units per line, slightly more than the breaks that only go between lines need.
  for (const auto& l : lines) total += l.size() + 2;
  UString out;
  out.reserve(total);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.append(u"\r\n");
    out.append(lines[i]);
  }
  return out;
}

UString TTextLines::Text() const { return JoinLinesCrLf(lines_); }

void TTextLines::Insert(size_t index, UString line) {
  // Inserting at index == size() appends.
  if (index > lines_.size()) throw std::out_of_range("TTextLines::Insert: index out of range");
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void TTextLines::Delete(size_t index) {
  if (index >= lines_.size()) throw std::out_of_range("TTextLines::Delete: index out of range");
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool HoldsNoText(std::span<const UString> lines) {
  for (const UString& line : lines)
    if (!Trim(ReplaceAll(line, kParagraphMark, u"")).empty()) return false;
  return true;
}
