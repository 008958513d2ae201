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
#include "platform/TextLines.h"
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

  // Moves what the filter keeps of units [from, to) down to `write`, dropping the lone surrogates
  // as well; returns the new write position. `write` is at most `from`.
  size_t KeepFrom(char16_t* units, size_t from, size_t to, size_t write) {
    for (size_t i = from; i < to;) {
      const char16_t c = units[i];
      if (!IsSurrogate(c)) {
        if (!Deletes(c)) units[write++] = c;
        ++i;
      } else if (IsHighSurrogate(c) && i + 1 < to && IsLowSurrogate(units[i + 1])) {
        if (!Matches(units + i, 2)) {
          units[write++] = c;
          units[write++] = units[i + 1];
        }
        i += 2;
      } else {
        ++i;
      }
    }
    return write;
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
    {kParagraphMark, u"！。一！"}, {u"<p>", u"！。二！"},   {u"</p>", u"！。三！"},
    {u"<h1>", u"！。四！"},        {u"</h1>", u"！。五！"}, {u"<h2>", u"！。六！"},
    {u"</h2>", u"！。七！"},
};

// Whether a guard stands in the text, so that restoring the tags would change it.
bool HoldsTagGuard(UStringView text) {
  constexpr UStringView kNumbers = u"一二三四五六七";
  for (size_t at = FindText(text, u"！。"); at != UStringView::npos;
       at = FindText(text, u"！。", at + 2))
    if (at + 3 < text.size() && text[at + 3] == u'！' &&
        kNumbers.find(text[at + 2]) != UStringView::npos)
      return true;
  return false;
}

void RestoreProtectedTags(UString& text) {
  for (const TProtectedTag& t : kProtectedTags) ReplaceIn(text, t.guard, t.tag);
}

void FilterWithProtectedTags(UString& text, TCodePointFilter& filter) {
  RemoveLoneSurrogates(text);
  // Every tag begins with "<" and every guard with "！。": one scan tells whether any can occur.
  if (FindUnit(text, u'<') != UString::npos)
    for (const TProtectedTag& t : kProtectedTags) ReplaceIn(text, t.tag, t.guard);
  filter.DeleteFrom(text);
  if (FindText(text, u"！。") != UString::npos) RestoreProtectedTags(text);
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

namespace {

// The new-text marker lines of a text, in order: lines that the marker begins and decimal digits
// complete, found where the marker occurs rather than line by line.
struct TLine {
  size_t Start, Length;
};

std::vector<TLine> MarkerLines(UStringView text, UStringView marker) {
  std::vector<TLine> lines;
  if (marker.empty() || FindLineBreak(marker) != UStringView::npos) return lines;
  const size_t n = text.size();
  for (size_t at = FindText(text, marker); at != UStringView::npos;) {
    const size_t end = std::min(n, FindLineBreak(text, at));
    if ((at == 0 || text[at - 1] == u'\r' || text[at - 1] == u'\n') &&
        IsNewTextMarkerLine(text.substr(at, end - at), marker)) {
      lines.push_back({at, end - at});
      at = FindText(text, marker, end);
    } else {
      at = FindText(text, marker, at + 1);
    }
  }
  return lines;
}

// The filtered text, written over the text it is read from: each stretch between marker lines is
// filtered where it stands and moves down ahead of what is still to be read. Only a stretch that
// may hold a protected tag or a tag guard goes through a copy; a filter shortens its stretch, bar
// a tag guard that stood in the text and is restored as a longer tag: should a stretch outgrow
// its room, the rest of the text is built apart.
class TFilteredText {
 public:
  TFilteredText(UString& text, TTarget& target) : text_(text), target_(target) {}

  // Filters the stretch [from, to).
  void Filter(size_t from, size_t to) {
    const bool cjk = target_.Cjk != nullptr;
    if (apart_ ||
        (cjk && FindUnit(UStringView(text_).substr(0, to), u'<', from) != UString::npos)) {
      stretch_.assign(text_, from, to - from);
      FilterStretch(stretch_, target_);
      Put(stretch_, to);
      return;
    }
    const size_t start = write_;
    char16_t* data = text_.data();
    if (cjk) {
      write_ = target_.Cjk->KeepFrom(data, from, to, write_);
    } else {
      const char16_t limit = target_.ScriptSet == ssEnglish ? 0x00FF : 0x0250;
      for (size_t i = from; i < to; ++i) {
        const char16_t c = data[i];
        if (c < limit || IsCurlyQuote(c)) data[write_++] = c;
      }
    }
    if (cjk && HoldsTagGuard(UStringView(data + start, write_ - start))) {
      stretch_.assign(data + start, write_ - start);
      write_ = start;
      RestoreProtectedTags(stretch_);
      Put(stretch_, to);
    }
  }

  // Keeps [from, to) as it stands.
  void Keep(size_t from, size_t to) { Put(UStringView(text_).substr(from, to - from), to); }

  void Finish() {
    if (apart_) text_ = std::move(built_);
    else text_.resize(write_);
  }

 private:
  // `room`: where the input still to be read begins.
  void Put(UStringView piece, size_t room) {
    if (!apart_ && write_ + piece.size() > room) {
      apart_ = true;
      built_.assign(text_, 0, write_);
    }
    if (apart_) {
      built_.append(piece);
    } else {
      std::char_traits<char16_t>::move(text_.data() + write_, piece.data(), piece.size());
      write_ += piece.size();
    }
  }

  UString& text_;
  TTarget& target_;
  size_t write_ = 0;
  bool apart_ = false;
  UString built_;
  UString stretch_;
};

}  // namespace

void FilterTargetCharacters(UString& text, int32_t scriptset, UStringView marker) {
  if (scriptset < ssEnglish || scriptset > ssJapanese) return;  // no target to filter against
  TTarget target(scriptset);
  // Every filter judges characters one by one and keeps line breaks, so filtering the stretches
  // between marker lines apart gives what filtering the whole text would, less the marker damage.
  TFilteredText filtered(text, target);
  size_t from = 0;
  for (const TLine& line : MarkerLines(text, marker)) {
    filtered.Filter(from, line.Start);
    filtered.Keep(line.Start, line.Start + line.Length);
    from = line.Start + line.Length;
  }
  filtered.Filter(from, text.size());
  filtered.Finish();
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
