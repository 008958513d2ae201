#include "platform/TextLines.h"

#include <stdexcept>

void TTextLines::SetText(UStringView text) {
  lines_.clear();
  size_t start = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines_.emplace_back(text.substr(start, i - start));
      i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) lines_.emplace_back(text.substr(start));
}

UString TTextLines::Text() const {
  size_t total = 0;
  for (const auto& l : lines_) total += l.size() + 2;
  UString out;
  out.reserve(total);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out.append(u"\r\n");
    out.append(lines_[i]);
  }
  return out;
}

void TTextLines::Insert(size_t index, UString line) {
  if (index > lines_.size()) throw std::out_of_range("TTextLines::Insert: index out of range");
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void TTextLines::Delete(size_t index) {
  if (index >= lines_.size()) throw std::out_of_range("TTextLines::Delete: index out of range");
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}
