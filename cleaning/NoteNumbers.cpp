#include "cleaning/NoteNumbers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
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

// The text with deletions marked in place, so that positions never shift. Skip links find the
// nearest live character on either side in near-constant time. They hold distances, 0 for a live
// character, in zero-filled memory: only the pages around deletions are ever written.
class TMarkedText {
 public:
  explicit TMarkedText(UString& text)
      : text_(text), next_(ZeroedLinks(text.size() + 1)), prev_(ZeroedLinks(text.size() + 1)) {}

  size_t Size() const { return text_.size(); }
  char16_t At(size_t i) const { return text_[i]; }
  bool Alive(size_t i) const { return next_[i] == 0; }

  // First live position >= i (Size() when none).
  size_t NextAlive(size_t i) {
    size_t root = i;
    while (next_[root] != 0) root += next_[root];
    while (next_[i] != 0) {
      const size_t up = i + next_[i];
      next_[i] = static_cast<uint32_t>(root - i);
      i = up;
    }
    return root;
  }

  // Last live position below `limit`, as position + 1; 0 when there is none. prev_[j] describes
  // position j - 1, and prev_[0] stands for "nothing before".
  size_t PrevAliveEnd(size_t limit) {
    size_t root = limit;
    while (prev_[root] != 0) root -= prev_[root];
    while (prev_[limit] != 0) {
      const size_t down = limit - prev_[limit];
      prev_[limit] = static_cast<uint32_t>(limit - root);
      limit = down;
    }
    return root;
  }

  void Delete(size_t i) {
    next_[i] = 1;
    prev_[i + 1] = 1;
    deleted_.push_back(i);
  }

  // Moves the live characters together; the marked text is not used afterwards.
  void Compact() {
    if (deleted_.empty()) return;
    std::sort(deleted_.begin(), deleted_.end());
    size_t write = deleted_[0];
    for (size_t d = 0; d < deleted_.size(); ++d) {
      const size_t from = deleted_[d] + 1;
      const size_t to = d + 1 < deleted_.size() ? deleted_[d + 1] : text_.size();
      std::copy(text_.begin() + static_cast<std::ptrdiff_t>(from),
                text_.begin() + static_cast<std::ptrdiff_t>(to),
                text_.begin() + static_cast<std::ptrdiff_t>(write));
      write += to - from;
    }
    text_.resize(write);
  }

 private:
  struct TFree {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  using TLinks = std::unique_ptr<uint32_t[], TFree>;

  static TLinks ZeroedLinks(size_t count) {
    auto* links = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
    if (!links) throw std::bad_alloc();
    return TLinks(links);
  }

  UString& text_;
  TLinks next_;
  TLinks prev_;
  std::vector<size_t> deleted_;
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
        for (size_t m = 0; m < matches.size(); ++m)
          for (size_t i = firsts[m]; i <= matches[m]; i = text_.NextAlive(i + 1)) text_.Delete(i);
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
  if (text.size() >= UINT32_MAX) return NaiveRemoveNoteNumbers(text, endnotePrefixes);
  TNoteRemover remover(text, endnotePrefixes);
  remover.Run();
}
