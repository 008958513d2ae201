#include "cleaning/CharacterFilters.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

#include "cleaning/CleaningText.h"
#include "platform/TextSearch.h"

namespace {

constexpr char16_t kLeftSingle = 0x2018, kRightSingle = 0x2019, kLeftDouble = 0x201C,
                   kRightDouble = 0x201D;

bool IsCurlyQuote(char16_t c) {
  return c == kLeftSingle || c == kRightSingle || c == kLeftDouble || c == kRightDouble;
}

void KeepBelow(UString& text, char16_t limit) {
  std::erase_if(text, [limit](char16_t c) { return c >= limit && !IsCurlyQuote(c); });
}

// A surrogate without its partner belongs to no script; dropping it first also keeps PCRE2 from
// refusing the whole text as invalid UTF-16.
void RemoveLoneSurrogates(UString& text) {
  size_t write = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        text[write++] = c;
        text[write++] = text[++i];
      }
    } else if (c < 0xDC00 || c > 0xDFFF) {
      text[write++] = c;
    }
  }
  text.resize(write);
}

struct TCodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using TCode = std::unique_ptr<pcre2_code, TCodeDeleter>;

// \p{Han}, \p{Katakana} and \p{Hiragana} are script extensions in PCRE2, so the prolonged sound
// mark U+30FC and the voicing marks, shared by both kana, are kept as Japanese.
TCode Compile(const char16_t* pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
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

void DeleteMatches(const pcre2_code* code, UString& text) {
  if (text.empty()) return;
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
  if (rc < 0) return;
  out.resize(length);
  text = std::move(out);
}

struct TProtectedTag {
  UStringView tag;
  UStringView guard;
};

// Markup the paragraph steps rely on, written as characters both CJK filters keep.
constexpr TProtectedTag kProtectedTags[] = {
    {u"<p/>", u"！。一！"},  {u"<p>", u"！。二！"},   {u"</p>", u"！。三！"},
    {u"<h1>", u"！。四！"},  {u"</h1>", u"！。五！"}, {u"<h2>", u"！。六！"},
    {u"</h2>", u"！。七！"},
};

void FilterWithProtectedTags(UString& text, const pcre2_code* code) {
  RemoveLoneSurrogates(text);
  // Every tag begins with "<" and every guard with "！。": one scan tells whether any can occur.
  if (FindUnit(text, u'<') != UString::npos)
    for (const TProtectedTag& t : kProtectedTags) ReplaceIn(text, t.tag, t.guard);
  DeleteMatches(code, text);
  if (FindText(text, u"！。") != UString::npos)
    for (const TProtectedTag& t : kProtectedTags) ReplaceIn(text, t.guard, t.tag);
}

bool IsTokenSeparator(char16_t c) {
  switch (c) {
    case u'\r':
    case u'\n':
    case u' ':
    case u'\t':
    case 0x000C:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

bool IsGarbleMark(char16_t c) { return c == 0x00BB || c == 0x00AB || c == u'^' || c == 0x00AE; }

void FilterStretch(UString& text, int32_t scriptset) {
  switch (scriptset) {
    case ssEnglish: KeepBelow(text, 0x00FF); break;
    case ssLatin: KeepBelow(text, 0x0250); break;
    case ssChinese: FilterWithProtectedTags(text, ChinesePattern()); break;
    case ssJapanese: FilterWithProtectedTags(text, JapanesePattern()); break;
    default: break;  // no target chosen: nothing to filter against
  }
}

}  // namespace

void FilterTargetCharacters(UString& text, int32_t scriptset, UStringView marker) {
  if (marker.empty() || FindText(text, marker) == UString::npos) {
    FilterStretch(text, scriptset);
    return;
  }
  // Every filter judges characters one by one and keeps line breaks, so filtering the stretches
  // between marker lines apart gives what filtering the whole text would, less the marker damage.
  const UStringView all(text);
  UString out;
  out.reserve(all.size());
  size_t from = 0;
  ForEachLine(all, [&](UStringView line) {
    if (!IsNewTextMarkerLine(line, marker)) return;
    const size_t start = static_cast<size_t>(line.data() - all.data());
    UString stretch(all.substr(from, start - from));
    FilterStretch(stretch, scriptset);
    out.append(stretch);
    out.append(line);
    from = start + line.size();
  });
  UString rest(all.substr(from));
  FilterStretch(rest, scriptset);
  out.append(rest);
  text = std::move(out);
}

void RemoveGarbledTokens(UString& text) {
  size_t write = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (IsTokenSeparator(text[i])) {
      text[write++] = text[i++];
      continue;
    }
    size_t end = i;
    bool garbled = false;
    for (; end < n && !IsTokenSeparator(text[end]); ++end)
      garbled = garbled || IsGarbleMark(text[end]);
    if (!garbled) {
      std::copy(text.begin() + static_cast<std::ptrdiff_t>(i),
                text.begin() + static_cast<std::ptrdiff_t>(end),
                text.begin() + static_cast<std::ptrdiff_t>(write));
      write += end - i;
    }
    i = end;
  }
  text.resize(write);
}
