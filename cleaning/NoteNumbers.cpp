#include "cleaning/NoteNumbers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TextSearch.h"

namespace {

constexpr int kLastNote = 999;

UString Decimal(int k) {
  const std::string digits = std::to_string(k);
  return UString(digits.begin(), digits.end());
}

// The patterns of one round, in the order the round replaces them: "[k]", each prefix + "k]",
// "{k}", "[p.k]", "[FN#k]". Every one ends in "]" or "}" and holds no other "]" or "}".
std::vector<UString> RoundPatterns(int k, const TStringList& prefixes) {
  const UString number = Decimal(k);
  std::vector<UString> patterns;
  patterns.reserve(prefixes.size() + 4);
  patterns.push_back(u"[" + number + u"]");
  for (const UString& prefix : prefixes) patterns.push_back(prefix + number + u"]");
  patterns.push_back(u"{" + number + u"}");
  patterns.push_back(u"[p." + number + u"]");
  patterns.push_back(u"[FN#" + number + u"]");
  return patterns;
}

bool IsCloser(char16_t c) { return c == u']' || c == u'}'; }

void NaiveRemoveNoteNumbers(UString& out, const TStringList& prefixes) {
  for (int k = 1; k <= kLastNote; ++k) {
    const UString number = Decimal(k);
    ReplaceIn(out, u"[" + number + u"]", u"");
    RemoveNumberedMarkers(out, prefixes, number + u"]");
    ReplaceIn(out, u"{" + number + u"}", u"");
    ReplaceIn(out, u"[p." + number + u"]", u"");
    ReplaceIn(out, u"[FN#" + number + u"]", u"");
  }
}

// The text with deletions marked in place, so that positions never shift. A bit per position
// says whether it is deleted, and a bit per 64 positions whether all of them are, so the nearest
// live character on either side is found a word at a time; the marks take an eighth of the
// text's own memory.
class TMarkedText {
 public:
  explicit TMarkedText(UString& text)
      : text_(text), dead_(text.size() / 64 + 1), full_(dead_.size() / 64 + 1) {}

  size_t Size() const { return text_.size(); }
  char16_t At(size_t i) const { return text_[i]; }
  bool Alive(size_t i) const { return (dead_[i / 64] >> (i % 64) & 1) == 0; }

  // First live position >= i (Size() when none).
  size_t NextAlive(size_t i) const {
    const size_t n = Size();
    if (i >= n) return n;
    size_t word = i / 64;
    uint64_t alive = ~dead_[word] & (~uint64_t{0} << (i % 64));
    if (alive == 0) {
      word = NextWordNotFull(word + 1);
      if (word == kNone) return n;
      alive = ~dead_[word];
    }
    return std::min(n, word * 64 + static_cast<size_t>(std::countr_zero(alive)));
  }

  // Last live position below `limit`, as position + 1; 0 when there is none.
  size_t PrevAliveEnd(size_t limit) const {
    if (limit == 0) return 0;
    const size_t i = limit - 1;
    size_t word = i / 64;
    const unsigned bit = i % 64;
    uint64_t alive = ~dead_[word] & (bit == 63 ? ~uint64_t{0} : (uint64_t{1} << (bit + 1)) - 1);
    if (alive == 0) {
      if (word == 0) return 0;
      word = PrevWordNotFull(word - 1);
      if (word == kNone) return 0;
      alive = ~dead_[word];
    }
    return word * 64 + 63 - static_cast<size_t>(std::countl_zero(alive)) + 1;
  }

  // Deletes [from, to).
  void Delete(size_t from, size_t to) {
    for (size_t i = from; i < to;) {
      const size_t word = i / 64;
      const size_t end = std::min(to, word * 64 + 64);
      const unsigned first = i % 64, count = static_cast<unsigned>(end - i);
      dead_[word] |= (count == 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1)) << first;
      if (dead_[word] == ~uint64_t{0}) full_[word / 64] |= uint64_t{1} << (word % 64);
      i = end;
    }
  }

  // Moves the live characters together; the marked text is not used afterwards.
  void Compact() {
    char16_t* data = text_.data();
    const size_t n = Size();
    size_t write = 0;
    for (size_t start = NextAlive(0); start < n;) {
      size_t end = start + 1;
      while (end < n && Alive(end)) {
        // Whole live words at a time.
        if (end % 64 == 0 && dead_[end / 64] == 0) end += 64;
        else ++end;
      }
      end = std::min(end, n);
      if (write != start) std::char_traits<char16_t>::move(data + write, data + start, end - start);
      write += end - start;
      start = NextAlive(end);
    }
    text_.resize(write);
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;

  // The first word from `word` on, or the last up to it, that is not wholly deleted.
  size_t NextWordNotFull(size_t word) const {
    for (size_t group = word / 64; group < full_.size(); ++group) {
      uint64_t open = ~full_[group];
      if (group == word / 64) open &= ~uint64_t{0} << (word % 64);
      if (open != 0) {
        const size_t found = group * 64 + static_cast<size_t>(std::countr_zero(open));
        return found < dead_.size() ? found : kNone;
      }
    }
    return kNone;
  }
  size_t PrevWordNotFull(size_t word) const {
    for (size_t group = word / 64 + 1; group-- > 0;) {
      uint64_t open = ~full_[group];
      if (group == word / 64 && word % 64 != 63) open &= (uint64_t{1} << (word % 64 + 1)) - 1;
      if (open != 0) return group * 64 + 63 - static_cast<size_t>(std::countl_zero(open));
    }
    return kNone;
  }

  UString& text_;
  std::vector<uint64_t> dead_;
  std::vector<uint64_t> full_;
};

class TNoteRemover {
 public:
  TNoteRemover(UString& text, const TStringList& prefixes)
      : text_(text), prefixes_(prefixes), buckets_(kLastNote + 1) {
    size_t longestPrefix = 4;  // "[FN#"
    for (const UString& prefix : prefixes) longestPrefix = std::max(longestPrefix, prefix.size());
    reach_ = longestPrefix + 4;
    for (size_t i = FindUnitOf(text, u"]}"); i != UString::npos; i = FindUnitOf(text, u"]}", i + 1))
      IndexCloser(i, 1);
  }

  void Run() {
    std::vector<size_t> matches;
    std::vector<size_t> firsts;
    for (int k = 1; k <= kLastNote; ++k) {
      if (buckets_[k].empty()) continue;
      current_ = k;
      size_t sorted = 0;  // how many candidates are known to be in order and unique
      for (const UString& pattern : RoundPatterns(k, prefixes_)) {
        std::vector<size_t>& candidates = buckets_[k];
        if (sorted != candidates.size()) {
          std::sort(candidates.begin(), candidates.end());
          candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
          sorted = candidates.size();
        }
        // All matches of one pass are found before any is deleted: one replacement pass does not
        // see the markers its own deletions bring together.
        matches.clear();
        firsts.clear();
        for (size_t closer : candidates) {
          size_t first = 0;
          if (text_.Alive(closer) && text_.At(closer) == pattern.back() &&
              EndsWith(closer, pattern, first)) {
            matches.push_back(closer);
            firsts.push_back(first);
          }
        }
        for (size_t m = 0; m < matches.size(); ++m) text_.Delete(firsts[m], matches[m] + 1);
        for (size_t closer : matches) IndexAfterJoin(closer + 1);
      }
      buckets_[k].clear();
    }
    text_.Compact();
  }

 private:
  // True when the live characters ending at `closer` spell `pattern`; `first` is then the position
  // of its first character.
  bool EndsWith(size_t closer, const UString& pattern, size_t& first) {
    size_t limit = closer + 1;
    for (size_t j = pattern.size(); j-- > 0;) {
      const size_t end = text_.PrevAliveEnd(limit);
      if (end == 0 || text_.At(end - 1) != pattern[j]) return false;
      limit = first = end - 1;
    }
    return true;
  }

  // Files the closer under every number, from `minNumber` on (earlier rounds are over), that the
  // live digits before it spell without a leading zero.
  void IndexCloser(size_t closer, int minNumber) {
    int value = 0;
    int scale = 1;
    size_t limit = closer;
    for (int digits = 0; digits < 3; ++digits) {
      const size_t end = text_.PrevAliveEnd(limit);
      if (end == 0) return;
      const char16_t c = text_.At(end - 1);
      if (c < u'0' || c > u'9') return;
      value += (c - u'0') * scale;
      scale *= 10;
      if (c != u'0' && value >= minNumber) buckets_[value].push_back(closer);
      limit = end - 1;
    }
  }

  // A deletion joins the text before it to the text after it. A marker that now spans the join
  // ends at the first closer after it, within the length of the longest marker; the digits before
  // that closer may also have changed.
  void IndexAfterJoin(size_t join) {
    size_t i = text_.NextAlive(join);
    for (size_t steps = 0; steps < reach_ && i < text_.Size(); ++steps) {
      if (IsCloser(text_.At(i))) {
        IndexCloser(i, current_);
        return;
      }
      i = text_.NextAlive(i + 1);
    }
  }

  TMarkedText text_;
  const TStringList& prefixes_;
  std::vector<std::vector<size_t>> buckets_;
  size_t reach_ = 0;
  int current_ = 1;
};

// Whether any closer follows a digit: a text without one keeps every marker, and the common case
// of a book without notes costs one scan and no index.
bool MayHoldMarkers(UStringView text) {
  for (size_t i = FindUnitOf(text, u"]}"); i != UStringView::npos;
       i = FindUnitOf(text, u"]}", i + 1))
    if (i > 0 && text[i - 1] >= u'0' && text[i - 1] <= u'9') return true;
  return false;
}

}  // namespace

void RemoveNumberedMarkers(UString& text, const TStringList& prefixes, UStringView suffix) {
  for (const UString& prefix : prefixes) ReplaceIn(text, prefix + UString(suffix), u"");
}

void RemoveNoteNumbers(UString& text, const TStringList& endnotePrefixes) {
  // The fast form relies on a marker holding no closer but its last character.
  for (const UString& prefix : endnotePrefixes)
    if (prefix.find_first_of(u"]}") != UString::npos)
      return NaiveRemoveNoteNumbers(text, endnotePrefixes);
  if (!MayHoldMarkers(text)) return;
  TNoteRemover remover(text, endnotePrefixes);
  remover.Run();
}
