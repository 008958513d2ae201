// The PDF page range field, and the lines the PDF walk takes for page numbers.
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

using namespace walks;

TPdfPageRange ParsePdfPageRange(UStringView text) {
  auto readInt = [](UStringView digits, int64_t& out) {
    std::string ascii;
    for (char16_t c : digits) {
      if (c > 0x7F) return;
      ascii += static_cast<char>(c);
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc() && end == ascii.data() + ascii.size() && !ascii.empty()) out = value;
  };
  TPdfPageRange range;
  const size_t dash = text.find(u'-');
  if (!text.starts_with(u"-"))
    readInt(dash == UStringView::npos ? text : text.substr(0, dash), range.First);
  if (text.empty() || text.back() != u'-')
    readInt(dash == UStringView::npos ? text : text.substr(dash + 1), range.Last);
  return range;
}

UString ValidPageRangeText(UStringView typed) {
  bool dashSeen = false;
  size_t i = 0;
  for (; i < typed.size(); ++i) {
    const char16_t c = typed[i];
    if (c >= u'0' && c <= u'9') continue;
    if (c == u'-' && !dashSeen) {
      dashSeen = true;
      continue;
    }
    break;
  }
  return UString(typed.substr(0, i));
}

namespace {

// A Roman numeral as page numbers are written: well formed, all in one case.
bool IsRomanNumber(UStringView word) {
  if (word.empty()) return false;
  const bool lower = word[0] >= u'a';
  std::string upper;
  for (char16_t c : word) {
    if ((c >= u'a') != lower) return false;
    upper += char(lower ? c - (u'a' - u'A') : c);
  }
  // Thousands, hundreds, tens and units, each as a numeral writes them.
  static const char* const kDigits[4][10] = {
      {"", "M", "MM", "MMM"},
      {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"},
      {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"},
      {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"}};
  std::string_view rest = upper;
  for (const auto& place : kDigits) {
    size_t best = 0;
    for (const char* digit : place) {
      if (!digit) continue;
      const size_t n = std::char_traits<char>::length(digit);
      if (n > best && rest.substr(0, n) == digit) best = n;
    }
    rest.remove_prefix(best);
  }
  return rest.empty();
}

// An Arabic number, a Roman numeral, or a number in CJK numerals, "第" allowed in front.
bool IsPageNumberWord(UStringView word) {
  constexpr UStringView kCJKNumerals = u"一二三四五六七八九十百千";
  if (word.starts_with(u'第')) word.remove_prefix(1);
  if (word.empty()) return false;
  if (std::all_of(word.begin(), word.end(),
                  [](char16_t c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }))
    return true;
  if (std::all_of(word.begin(), word.end(),
                  [&](char16_t c) { return kCJKNumerals.find(c) != UStringView::npos; }))
    return true;
  return IsRomanNumber(word);
}

}  // namespace

bool IsPageNumberLine(UStringView line) {
  static const UStringView kPageWords[] = {u"Page ", u"页",   u"頁",     u"ページ", u"Página ",
                                           u" of ",  u"，共", u"、合計", u" de ",   u" sur "};
  constexpr UStringView kNumerals = u"iIvVxXlLcCmM一二三四五六七八九十第百千";
  // The page words stand apart from the numbers they name.
  UString rest(line);
  for (UStringView word : kPageWords) rest = ReplaceAll(rest, word, u" ");
  for (char16_t c : rest) {
    if (kNumerals.find(c) != UStringView::npos || c == 0x00AD) continue;
    switch (u_charType(c)) {
      case U_DECIMAL_DIGIT_NUMBER:
      case U_SPACE_SEPARATOR:
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
      case U_CONNECTOR_PUNCTUATION:
      case U_DASH_PUNCTUATION:
      case U_START_PUNCTUATION:
      case U_END_PUNCTUATION:
      case U_INITIAL_PUNCTUATION:
      case U_FINAL_PUNCTUATION:
      case U_OTHER_PUNCTUATION: continue;
      default: return false;
    }
  }
  // What is left must read as a page number: one number, or two ("3 of 10", "3 / 10"), each a
  // word of its own with at most punctuation around it. "1,250", "12.03.2024" and "Civil" are
  // text, not page numbers.
  int numbers = 0;
  size_t i = 0;
  while (i < rest.size()) {
    if (IsSpaceSeparator(rest[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < rest.size() && !IsSpaceSeparator(rest[end])) ++end;
    UStringView word = UStringView(rest).substr(i, end - i);
    i = end;
    const auto isPunctuation = [](char16_t c) {
      return c == 0x00AD || (u_ispunct(c) && c != u'第');
    };
    while (!word.empty() && isPunctuation(word.front())) word.remove_prefix(1);
    while (!word.empty() && isPunctuation(word.back())) word.remove_suffix(1);
    if (word.empty()) continue;
    if (!IsPageNumberWord(word)) return false;
    ++numbers;
  }
  return numbers <= 2;
}
