#include "cleaning/CharacterFilters.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cleaning/CleaningText.h"
#include "platform/TextSearch.h"
#include "platform/UString.h"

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
    if (IsHighSurrogate(c)) {
      if (i + 1 < n && IsLowSurrogate(text[i + 1])) {
        text[write++] = c;
        text[write++] = text[++i];
      }
    } else if (!IsLowSurrogate(c)) {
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
// properties, so a deletion does not depend on what stands around it: each code unit of the Basic
// Multilingual Plane is asked once per filtering and its answer kept, while the code points of the
// other planes are asked as they come.
class TCodePointFilter {
 public:
  explicit TCodePointFilter(const pcre2_code* code)
      : code_(code), data_(pcre2_match_data_create_from_pattern(code, nullptr)), known_(0x10000) {
    if (!data_) throw std::bad_alloc();
  }

  // Deletes the matching code points of a text without lone surrogates, in place.
  void DeleteFrom(UString& text) {
    char16_t* units = text.data();
    const size_t n = text.size();
    size_t write = 0;
    for (size_t i = 0; i < n;) {
      const bool pair = IsHighSurrogate(units[i]) && i + 1 < n;
      const size_t length = pair ? 2 : 1;
      if (!(pair ? Matches(units + i, 2) : Deletes(units[i])))
        for (size_t k = 0; k < length; ++k) units[write++] = units[i + k];
      i += length;
    }
    text.resize(write);
  }

 private:
  enum : uint8_t { kUnknown, kKept, kDeleted };

  bool Deletes(char16_t unit) {
    uint8_t& known = known_[unit];
    if (known == kUnknown) known = Matches(&unit, 1) ? kDeleted : kKept;
    return known == kDeleted;
  }

  // The pattern consumes exactly one code point, so a subject of one matches only where it starts.
  bool Matches(const char16_t* units, size_t length) {
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(units), length, 0, 0, data_.get(),
                       nullptr) > 0;
  }

  const pcre2_code* code_;
  std::unique_ptr<pcre2_match_data, TMatchDataDeleter> data_;
  std::vector<uint8_t> known_;
};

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

void FilterWithProtectedTags(UString& text, TCodePointFilter& filter) {
  RemoveLoneSurrogates(text);
  // Every tag begins with "<" and every guard with "！。": one scan tells whether any can occur.
  if (FindUnit(text, u'<') != UString::npos)
    for (const TProtectedTag& t : kProtectedTags) ReplaceIn(text, t.tag, t.guard);
  filter.DeleteFrom(text);
  if (FindText(text, u"！。") != UString::npos)
    for (const TProtectedTag& t : kProtectedTags) ReplaceIn(text, t.guard, t.tag);
}

bool IsTokenSeparator(char16_t c) {
  if (c > u' ' && c < 0x0085) return false;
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

// What one filtering keeps of the character system it filters against.
struct TTarget {
  int32_t ScriptSet;
  std::unique_ptr<TCodePointFilter> Cjk;

  explicit TTarget(int32_t scriptset) : ScriptSet(scriptset) {
    if (scriptset == ssChinese) Cjk = std::make_unique<TCodePointFilter>(ChinesePattern());
    if (scriptset == ssJapanese) Cjk = std::make_unique<TCodePointFilter>(JapanesePattern());
  }
};

void FilterStretch(UString& text, TTarget& target) {
  switch (target.ScriptSet) {
    case ssEnglish: KeepBelow(text, 0x00FF); break;
    case ssLatin: KeepBelow(text, 0x0250); break;
    case ssChinese:
    case ssJapanese: FilterWithProtectedTags(text, *target.Cjk); break;
    default: break;  // no target chosen: nothing to filter against
  }
}

}  // namespace

void FilterTargetCharacters(UString& text, int32_t scriptset, UStringView marker) {
  TTarget target(scriptset);
  if (marker.empty() || FindText(text, marker) == UString::npos) {
    FilterStretch(text, target);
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
    FilterStretch(stretch, target);
    put(stretch, line.Start);
    put(UStringView(text).substr(line.Start, line.Length), line.Start + line.Length);
    from = line.Start + line.Length;
  }
  stretch.assign(text, from);
  FilterStretch(stretch, target);
  if (apart) {
    built.append(stretch);
    text = std::move(built);
    return;
  }
  text.resize(write);
  text.append(stretch);
}

void RemoveGarbledTokens(UString& text) {
  // Only the tokens around the marks change: what lies between them moves down in one piece.
  constexpr UStringView kMarks = u"\u00BB\u00AB^\u00AE";
  char16_t* data = text.data();
  const size_t n = text.size();
  size_t write = 0;
  size_t i = 0;  // always at the start of the text or at a separator
  for (size_t mark = FindUnitOf(text, kMarks); mark != UString::npos;
       mark = FindUnitOf(text, kMarks, i)) {
    size_t start = mark;
    while (start > i && !IsTokenSeparator(data[start - 1])) --start;
    size_t end = mark + 1;
    while (end < n && !IsTokenSeparator(data[end])) ++end;
    if (write != i) std::char_traits<char16_t>::move(data + write, data + i, start - i);
    write += start - i;
    i = end;
  }
  if (write != i) std::char_traits<char16_t>::move(data + write, data + i, n - i);
  text.resize(write + n - i);
}
