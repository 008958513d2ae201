#include "cleaning/CharacterFilters.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <string>
#include <vector>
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

// Which code points a CJK pattern deletes. Both patterns judge one code point by its own
// properties, so a deletion does not depend on what stands around it: the answers for the Basic
// Multilingual Plane are taken once per pattern, and the other planes are asked as they come.
class TCodePointFilter {
 public:
  explicit TCodePointFilter(const pcre2_code* code) : code_(code) {
    const TMatchData data = MatchData();
    for (char32_t c = 0; c < 0x10000; ++c) {
      const char16_t unit = static_cast<char16_t>(c);
      if (unit < 0xD800 || unit > 0xDFFF) bmp_[c] = Matches(&unit, 1, data.get());
    }
  }

  // Deletes the matching code points of a text without lone surrogates, in place.
  void DeleteFrom(UString& text) const {
    const TMatchData data = MatchData();
    char16_t* units = text.data();
    const size_t n = text.size();
    size_t write = 0;
    for (size_t i = 0; i < n;) {
      const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < n;
      const size_t length = pair ? 2 : 1;
      const bool deleted =
          pair ? Matches(units + i, 2, data.get()) : bmp_[static_cast<size_t>(units[i])];
      if (!deleted)
        for (size_t k = 0; k < length; ++k) units[write++] = units[i + k];
      i += length;
    }
    text.resize(write);
  }

 private:
  using TMatchData = std::unique_ptr<pcre2_match_data, TMatchDataDeleter>;

  TMatchData MatchData() const {
    TMatchData data(pcre2_match_data_create_from_pattern(code_, nullptr));
    if (!data) throw std::bad_alloc();
    return data;
  }

  // The pattern consumes exactly one code point, so a subject of one matches only where it starts.
  bool Matches(const char16_t* units, size_t length, pcre2_match_data* data) const {
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(units), length, 0, 0, data, nullptr) > 0;
  }

  const pcre2_code* code_;
  std::bitset<0x10000> bmp_;
};

const TCodePointFilter& ChineseFilter() {
  static const TCodePointFilter filter(ChinesePattern());
  return filter;
}

const TCodePointFilter& JapaneseFilter() {
  static const TCodePointFilter filter(JapanesePattern());
  return filter;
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

void FilterWithProtectedTags(UString& text, const TCodePointFilter& filter) {
  RemoveLoneSurrogates(text);
  // Every tag begins with "<" and every guard with "！。": one scan tells whether any can occur.
  if (FindUnit(text, u'<') != UString::npos)
    for (const TProtectedTag& t : kProtectedTags) ReplaceIn(text, t.tag, t.guard);
  filter.DeleteFrom(text);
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
    case ssChinese: FilterWithProtectedTags(text, ChineseFilter()); break;
    case ssJapanese: FilterWithProtectedTags(text, JapaneseFilter()); break;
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
  struct TLine {
    size_t Start, Length;
  };
  std::vector<TLine> markerLines;
  ForEachLine(text, [&](UStringView line) {
    if (IsNewTextMarkerLine(line, marker))
      markerLines.push_back({static_cast<size_t>(line.data() - text.data()), line.size()});
  });
  // Each stretch is filtered apart and moves down into the text ahead of what is still to be
  // read. A filter shortens its stretch, bar a tag guard that stood in the text and is restored
  // as a longer tag: should a stretch outgrow its room, the rest of the text is built apart.
  UString stretch;
  UString built;
  bool apart = false;
  size_t write = 0;
  size_t from = 0;
  auto put = [&](UStringView piece, size_t room) {
    if (!apart && write + piece.size() > room) {
      apart = true;
      built.assign(text, 0, write);
    }
    if (apart) {
      built.append(piece);
    } else {
      std::char_traits<char16_t>::move(text.data() + write, piece.data(), piece.size());
      write += piece.size();
    }
  };
  for (const TLine& line : markerLines) {
    stretch.assign(text, from, line.Start - from);
    FilterStretch(stretch, scriptset);
    put(stretch, line.Start);
    put(UStringView(text).substr(line.Start, line.Length), line.Start + line.Length);
    from = line.Start + line.Length;
  }
  stretch.assign(text, from);
  FilterStretch(stretch, scriptset);
  if (apart) {
    built.append(stretch);
    text = std::move(built);
    return;
  }
  text.resize(write);
  text.append(stretch);
}

void RemoveGarbledTokens(UString& text) {
  // Nothing before the token that holds the first mark changes.
  const size_t n = text.size();
  size_t first = n;
  for (char16_t mark : {u'\u00BB', u'\u00AB', u'^', u'\u00AE'})
    first = std::min(first, FindUnit(UStringView(text).substr(0, first), mark));
  if (first == n) return;
  while (first > 0 && !IsTokenSeparator(text[first - 1])) --first;
  size_t write = first;
  size_t i = first;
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
