// The filters that remove characters outside the target character system (English up to U+00FE,
// Latin with its extensions up to U+024F, Chinese, Japanese) and the words that hold marks typical
// of mis-decoded text. The CJK filters match Unicode script and category classes through PCRE2;
// their patterns are compiled once and shared, each call brings its own match state.
#pragma once

#include <cstdint>

#include "platform/UString.h"

// Indices of the target character system.
enum : int32_t {
  ssEnglish = 0,
  ssLatin = 1,
  ssChinese = 2,
  ssJapanese = 3,
};

// A `scriptset` outside 0 to 3 names no target: the text is returned unchanged. Lines that are the
// new-text marker `marker` (with or without a group number) are kept as they stand: the CJK filters
// would otherwise strip the marker's Latin letters and symbols.
void FilterTargetCharacters(UString& text, int32_t scriptset, UStringView marker);

// Drops every white-space-separated token holding one of "»«^®"; the white space stays.
void RemoveGarbledTokens(UString& text);
