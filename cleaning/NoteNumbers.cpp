#include "cleaning/NoteNumbers.h"

#include <algorithm>
#include <iterator>
#include <map>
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

// The text with deletions marked in place, so that positions never shift. The deleted spans are
// kept as ordered intervals, merged when they touch, so finding the nearest live character on
// either side costs the logarithm of their number, and the memory follows the deletions rather
// than the text.
class TMarkedText {
 public:
  explicit TMarkedText(UString& text) : text_(text) {}

  size_t Size() const { return text_.size(); }
  char16_t At(size_t i) const { return text_[i]; }
  bool Alive(size_t i) const { return NextAlive(i) == i; }

  // First live position >= i (Size() when none).
  size_t NextAlive(size_t i) const {
    const auto span = SpanHolding(i);
    return span == dead_.end() ? i : span->second;
  }

  // Last live position below `limit`, as position + 1; 0 when there is none.
  size_t PrevAliveEnd(size_t limit) const {
    if (limit == 0) return 0;
    const auto span = SpanHolding(limit - 1);
    return span == dead_.end() ? limit : span->first;
  }

  // Deletes what is still live in [from, to).
  void Delete(size_t from, size_t to) {
    auto next = dead_.upper_bound(from);
    if (next != dead_.begin()) {
      const auto before = std::prev(next);
      if (before->second >= from) {
        from = before->first;
        to = std::max(to, before->second);
        dead_.erase(before);
      }
    }
    while (next != dead_.end() && next->first <= to) {
      to = std::max(to, next->second);
      next = dead_.erase(next);
    }
    dead_.emplace(from, to);
  }

  // Moves the live characters together; the marked text is not used afterwards.
  void Compact() {
    if (dead_.empty()) return;
    char16_t* data = text_.data();
    size_t write = dead_.begin()->first;
    for (auto span = dead_.begin(); span != dead_.end(); ++span) {
      const auto next = std::next(span);
      const size_t end = next == dead_.end() ? text_.size() : next->first;
      std::char_traits<char16_t>::move(data + write, data + span->second, end - span->second);
      write += end - span->second;
    }
    text_.resize(write);
  }

 private:
  // The deleted span that holds position i, or end().
  std::map<size_t, size_t>::const_iterator SpanHolding(size_t i) const {
    auto span = dead_.upper_bound(i);
    if (span == dead_.begin()) return dead_.end();
    --span;
    return i < span->second ? span : dead_.end();
  }

  UString& text_;
  std::map<size_t, size_t> dead_;  // start -> end of each deleted span
};

class TNoteRemover {
 public:
  TNoteRemover(UString& text, const TStringList& prefixes)
      : text_(text), prefixes_(prefixes), buckets_(kLastNote + 1) {
    size_t longestPrefix = 4;  // "[FN#"
    for (const UString& prefix : prefixes) longestPrefix = std::max(longestPrefix, prefix.size());
    reach_ = longestPrefix + 4;
    for (size_t i = 0; i < text.size(); ++i)
      if (IsCloser(text[i])) IndexCloser(i, 1);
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
  for (size_t i = 1; i < text.size(); ++i)
    if (IsCloser(text[i]) && text[i - 1] >= u'0' && text[i - 1] <= u'9') return true;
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
