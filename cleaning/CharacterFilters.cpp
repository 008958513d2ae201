#include "cleaning/CharacterFilters.h"
#include "cleaning/TextSearch.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr char16_t kLeftSingle = 0x2018, kRightSingle = 0x2019, kLeftDouble = 0x201C,
                   kRightDouble = 0x201D;

bool IsCurlyQuote(char16_t c) {
  return c == kLeftSingle || c == kRightSingle || c == kLeftDouble || c == kRightDouble;
}

UString KeepBelow(UStringView text, char16_t limit) {
  UString out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (c < limit || IsCurlyQuote(c)) out.push_back(c);
  return out;
}

// A surrogate without its partner belongs to no script; dropping it first also keeps PCRE2 from
// refusing the whole text as invalid UTF-16.
UString WithoutLoneSurrogates(UStringView text) {
  UString out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        out.push_back(c);
        out.push_back(text[++i]);
      }
    } else if (c < 0xDC00 || c > 0xDFFF) {
      out.push_back(c);
    }
  }
  return out;
}

struct TCodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using TCode = std::unique_ptr<pcre2_code, TCodeDeleter>;

// \p{Han}, \p{Katakana} and \p{Hiragana} are script extensions in PCRE2, so the prolonged sound mark
// U+30FC and the voicing marks, shared by both kana, are kept as Japanese.
TCode Compile(const char16_t* pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset,
                                   nullptr);
  if (!code) throw std::logic_error("cleaning filter pattern does not compile");
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter still matches
  return TCode(code);
}

const pcre2_code* ChinesePattern() {
  static const TCode code = Compile(u"(?=\\P{Han})(?=\\P{Cc})(?=\\P{N})\\P{P}");
  return code.get();
}

const pcre2_code* JapanesePattern() {
  static const TCode code =
      Compile(u"(?=\\P{Han})(?=\\P{Katakana})(?=\\P{Hiragana})(?=\\P{Cc})(?=\\P{N})\\P{P}");
  return code.get();
}

UString DeleteMatches(const pcre2_code* code, UStringView text) {
  if (text.empty()) return UString();
  std::unique_ptr<pcre2_match_data, TMatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code, nullptr));
  if (!data) throw std::bad_alloc();
  // Deleting never lengthens the text, so the subject's size always suffices.
  UString out(text.size() + 1, u'\0');
  PCRE2_SIZE length = out.size();
  const int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                  PCRE2_SUBSTITUTE_GLOBAL | PCRE2_NOTEMPTY, data.get(), nullptr,
                                  reinterpret_cast<PCRE2_SPTR>(u""), 0,
                                  reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
  if (rc < 0) return UString(text);
  out.resize(length);
  return out;
}

struct TProtectedTag {
  UStringView tag;
  UStringView guard;
};

// Markup the paragraph steps rely on, written as characters both CJK filters keep.
constexpr TProtectedTag kProtectedTags[] = {
    {u"<p/>", u"！。一！"}, {u"<p>", u"！。二！"},  {u"</p>", u"！。三！"}, {u"<h1>", u"！。四！"},
    {u"</h1>", u"！。五！"}, {u"<h2>", u"！。六！"}, {u"</h2>", u"！。七！"},
};

UString FilterWithProtectedTags(UStringView text, const pcre2_code* code) {
  UString out = WithoutLoneSurrogates(text);
  for (const TProtectedTag& t : kProtectedTags) ReplaceIn(out, t.tag, t.guard);
  out = DeleteMatches(code, out);
  for (const TProtectedTag& t : kProtectedTags) ReplaceIn(out, t.guard, t.tag);
  return out;
}

bool IsTokenSeparator(char16_t c) {
  switch (c) {
    case u'\r': case u'\n': case u' ': case u'\t': case 0x000C: case 0x0085: case 0x00A0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool IsGarbleMark(char16_t c) { return c == 0x00BB || c == 0x00AB || c == u'^' || c == 0x00AE; }

}  // namespace

UString FilterTargetCharacters(UStringView text, int32_t scriptset) {
  switch (scriptset) {
    case ssEnglish: return KeepBelow(text, 0x00FF);
    case ssLatin: return KeepBelow(text, 0x0250);
    case ssChinese: return FilterWithProtectedTags(text, ChinesePattern());
    case ssJapanese: return FilterWithProtectedTags(text, JapanesePattern());
    default: return UString(text);
  }
}

UString RemoveGarbledTokens(UStringView text) {
  UString out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (IsTokenSeparator(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    size_t end = i;
    bool garbled = false;
    for (; end < n && !IsTokenSeparator(text[end]); ++end) garbled = garbled || IsGarbleMark(text[end]);
    if (!garbled) out.append(text.substr(i, end - i));
    i = end;
  }
  return out;
}
