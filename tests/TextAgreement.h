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

// Precision: the share of our tokens the peer has too; recall: the share of the peer's tokens
// we have; all 0 when one side has no tokens.
struct TTextAgreement {
  double Precision = 0;
  double Recall = 0;
  double F1 = 0;
};

inline TTextAgreement TokenAgreement(const std::map<UString, int>& ours,
                                     const std::map<UString, int>& theirs) {
  double overlap = 0, na = 0, nb = 0;
  for (const auto& [token, count] : ours) {
    na += count;
    if (const auto it = theirs.find(token); it != theirs.end())
      overlap += std::min(count, it->second);
  }
  for (const auto& [token, count] : theirs) nb += count;
  TTextAgreement agreement;
  if (na == 0 || nb == 0) return agreement;
  agreement.Precision = overlap / na;
  agreement.Recall = overlap / nb;
  if (overlap > 0)
    agreement.F1 =
        2 * agreement.Precision * agreement.Recall / (agreement.Precision + agreement.Recall);
  return agreement;
}

// 0 when one side has no tokens.
inline double WordF1(const UString& ours, const UString& theirs, bool bigrams,
                     TWordCharacter isWord) {
  return TokenAgreement(WordTokens(ours, bigrams, isWord), WordTokens(theirs, bigrams, isWord)).F1;
}
