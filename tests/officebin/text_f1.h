// Word-level F1 between two texts over runs of letters and digits (multisets of words), the
// measure the fixture tests compare a reader's lines with a reference text by.
#pragma once

#include <algorithm>
#include <map>

#include "platform/UString.h"

inline std::map<UString, int> Words(UStringView text) {
  std::map<UString, int> words;
  UString word;
  auto isWordChar = [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           c >= 0xC0;
  };
  for (char16_t c : UString(text) + u' ') {
    if (isWordChar(c) && c != 0xFEFF && c != 0x00A0 && !(c >= 0x2000 && c <= 0x206F) &&
        !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFF00 && c <= 0xFF0F)) {
      word += c;
    } else if (!word.empty()) {
      ++words[word];
      word.clear();
    }
  }
  return words;
}

inline double F1(UStringView ours, UStringView theirs) {
  const auto a = Words(ours), b = Words(theirs);
  int common = 0, na = 0, nb = 0;
  for (const auto& [w, n] : a) {
    na += n;
    if (auto it = b.find(w); it != b.end()) common += std::min(n, it->second);
  }
  for (const auto& [w, n] : b) nb += n;
  if (na == 0 && nb == 0) return 1;
  if (common == 0) return 0;
  const double p = static_cast<double>(common) / na, r = static_cast<double>(common) / nb;
  return 2 * p * r / (p + r);
}
