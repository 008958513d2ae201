// Word-level agreement of a reader's text with a peer tool's: the F1 score of the two multisets
// of lower-cased word tokens, or of adjacent-character pairs for scripts written without spaces.
// The corpus tests of several folders compare their readers this way.
#pragma once

#include <algorithm>
#include <map>

#include "platform/UString.h"

// Which characters make words.
using TWordCharacter = bool (*)(char16_t);

// Word tokens in lower case; with `bigrams`, pairs of adjacent word characters.
inline std::map<UString, int> WordTokens(const UString& text, bool bigrams, TWordCharacter isWord) {
  std::map<UString, int> tokens;
  if (bigrams) {
    UString kept;
    for (char16_t c : text)
      if (isWord(c)) kept += c;
    for (size_t i = 0; i + 1 < kept.size(); ++i) ++tokens[kept.substr(i, 2)];
    return tokens;
  }
  UString word;
  for (char16_t c : text + u" ") {
    if (isWord(c)) {
      word += AsciiLowerCase(UString(1, c));
    } else if (!word.empty()) {
      ++tokens[word];
      word.clear();
    }
  }
  return tokens;
}

// 0 when one side has no tokens.
inline double WordF1(const UString& ours, const UString& theirs, bool bigrams, TWordCharacter isWord) {
  const auto a = WordTokens(ours, bigrams, isWord), b = WordTokens(theirs, bigrams, isWord);
  double overlap = 0, na = 0, nb = 0;
  for (const auto& [token, count] : a) {
    na += count;
    if (const auto it = b.find(token); it != b.end()) overlap += std::min(count, it->second);
  }
  for (const auto& [token, count] : b) nb += count;
  if (na == 0 || nb == 0) return 0;
  const double precision = overlap / na, recall = overlap / nb;
  return precision + recall == 0 ? 0 : 2 * precision * recall / (precision + recall);
}
