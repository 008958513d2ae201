#include "cleaning/CleaningText.h"

#include <algorithm>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/TextLines.h"
#include "platform/TextSearch.h"

size_t FindUnitInRanges(UStringView text, std::span<const TUnitRange> ranges, size_t from) {
  const size_t n = text.size();
  if (from >= n || ranges.empty()) return UStringView::npos;
  // Up to four ranges; missing ones repeat the first.
  TUnitRange r[4];
  for (size_t k = 0; k < 4; ++k) r[k] = ranges[k < ranges.size() ? k : 0];
  auto inRanges = [&](char16_t c) {
    for (const TUnitRange& range : r)
      if (c >= range.First && c <= range.Last) return true;
    return false;
  };
  size_t i = from;
#if defined(__SSE2__)
  // A unit is in a range when, less the range's first unit, it is no more than the range's width:
  // the saturated difference of that and the width is then zero.
  __m128i first[4], width[4];
  for (size_t k = 0; k < 4; ++k) {
    first[k] = _mm_set1_epi16(static_cast<short>(r[k].First));
    width[k] = _mm_set1_epi16(static_cast<short>(r[k].Last - r[k].First));
  }
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i hit = zero;
    for (size_t k = 0; k < 4; ++k)
      hit = _mm_or_si128(
          hit, _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(u, first[k]), width[k]), zero));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  for (; i < n; ++i)
    if (inRanges(text[i])) return i;
  return UStringView::npos;
}

void ReplaceUntilNone(UString& text, UStringView from, UStringView to) {
  if (from.empty() || FindText(to, from) != UStringView::npos) return;
  while (ReplaceIn(text, from, to)) {
  }
}

void CapRepeats(UString& text, UStringView unit, size_t keep) {
  if (unit.empty()) return;
  // Only runs of more than `keep` units change: each is found whole and what lies between two of
  // them moves down in one piece.
  UString tooMany;
  for (size_t k = 0; k <= keep; ++k) tooMany.append(unit);
  size_t hit = FindText(text, tooMany);
  if (hit == UString::npos) return;
  char16_t* data = text.data();
  const UStringView in(text);
  size_t write = hit;
  size_t read = hit;
  while (hit != UString::npos) {
    // The run is measured before its first units move down over what may be its own start.
    size_t end = hit;
    while (in.compare(end, unit.size(), unit) == 0) end += unit.size();
    std::char_traits<char16_t>::move(data + write, data + hit, keep * unit.size());
    write += keep * unit.size();
    read = end;
    hit = FindText(in, tooMany, read);
    const size_t next = hit == UString::npos ? in.size() : hit;
    std::char_traits<char16_t>::move(data + write, data + read, next - read);
    write += next - read;
    read = next;
  }
  text.resize(write);
}

void DropRunsAfter(UString& text, char16_t after, char16_t dropped) {
  const char16_t pair[] = {after, dropped};
  const UStringView pattern(pair, 2);
  size_t hit = FindText(text, pattern);
  if (hit == UString::npos) return;
  char16_t* data = text.data();
  const UStringView in(text);
  size_t write = hit + 1;
  size_t read = hit + 1;
  while (hit != UString::npos) {
    while (read < in.size() && in[read] == dropped) ++read;
    hit = FindText(in, pattern, read);
    const size_t next = hit == UString::npos ? in.size() : hit + 1;
    std::char_traits<char16_t>::move(data + write, data + read, next - read);
    write += next - read;
    read = next;
  }
  text.resize(write);
}

UString TakeBuildBuffer(TCleaningJob& job) {
  UString buffer = std::move(job.newtext);
  job.newtext = UString();
  buffer.clear();
  return buffer;
}

void PutBuiltText(TCleaningJob& job, UString built) {
  job.newtext = std::move(job.outtext);
  job.outtext = std::move(built);
}

namespace {

// Checks the edits of one rewrite in the order they come.
class TEditOrder {
 public:
  explicit TEditOrder(size_t size) : size_(size) {}

  void Check(const TEdit& e) {
    if (e.At < next_) throw std::invalid_argument("text edits out of order or overlapping");
    if (e.Length > size_ || e.At > size_ - e.Length)
      throw std::invalid_argument("text edit past the end of the text");
    if (e.With.size() < e.Length) throw std::invalid_argument("text edit shortens the text");
    next_ = e.At + e.Length;
  }

 private:
  size_t size_;
  size_t next_ = 0;
};

// Applies `edits` (in order) from the last to the first: the input not yet moved is [0, end) and
// the output already in place is [write, size). Every edit lies below `end`.
void ApplyBackwards(char16_t* data, const std::vector<TEdit>& edits, size_t& end, size_t& write) {
  for (size_t k = edits.size(); k-- > 0;) {
    const TEdit& e = edits[k];
    const size_t after = e.At + e.Length;
    write -= end - after;
    std::char_traits<char16_t>::move(data + write, data + after, end - after);
    write -= e.With.size();
    std::char_traits<char16_t>::copy(data + write, e.With.data(), e.With.size());
    end = e.At;
  }
}

}  // namespace

void ApplyLengtheningEdits(UString& text, const std::vector<TEdit>& edits) {
  if (edits.empty()) return;
  TEditOrder order(text.size());
  size_t growth = 0;
  for (const TEdit& e : edits) {
    order.Check(e);
    growth += e.With.size() - e.Length;
  }
  size_t end = text.size();
  text.resize(end + growth);
  size_t write = text.size();
  ApplyBackwards(text.data(), edits, end, write);
}

void LengthenInPlace(UString& text, const TEditFinder& find) {
  constexpr size_t kStretch = size_t{1} << 14;
  // The stretches that hold edits: where the scan that meets the first of them starts, and how
  // many there are.
  struct TStretch {
    size_t Index, From, Count;
  };
  std::vector<TStretch> stretches;
  const size_t n = text.size();
  TEditOrder order(n);
  size_t growth = 0;
  TEdit edit{};
  for (size_t from = 0, next; (next = find(UStringView(text), from, edit)) != UString::npos;
       from = next) {
    order.Check(edit);
    growth += edit.With.size() - edit.Length;
    if (stretches.empty() || stretches.back().Index != edit.At / kStretch)
      stretches.push_back({edit.At / kStretch, from, 0});
    ++stretches.back().Count;
  }
  if (stretches.empty()) return;
  text.resize(n + growth);
  // The input stays below `end`: a stretch's edits, and the few units a scan reads past them, lie
  // below the first edit of the next stretch, so each stretch is scanned again while that one is
  // still unwritten.
  auto collect = [&](const TStretch& s, std::vector<TEdit>& edits) {
    edits.clear();
    const UStringView in(text.data(), n);
    size_t from = s.From;
    for (size_t k = 0; k < s.Count; ++k) {
      from = find(in, from, edit);
      edits.push_back(edit);
    }
  };
  std::vector<TEdit> current, before;
  collect(stretches.back(), current);
  size_t end = n;
  size_t write = text.size();
  for (size_t k = stretches.size(); k-- > 0;) {
    if (k > 0) collect(stretches[k - 1], before);
    ApplyBackwards(text.data(), current, end, write);
    current.swap(before);
  }
}

bool IsNewTextMarkerLine(UStringView line, UStringView marker) {
  if (marker.empty() || !line.starts_with(marker)) return false;
  line.remove_prefix(marker.size());
  return std::all_of(line.begin(), line.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool MarkerLineFollowsBreak(UStringView text, size_t at, UStringView marker) {
  const size_t n = text.size();
  if (marker.empty() || at >= n || (text[at] != u'\r' && text[at] != u'\n')) return false;
  size_t start = at + 1;
  if (text[at] == u'\r' && start < n && text[start] == u'\n') ++start;
  if (text.compare(start, marker.size(), marker) != 0) return false;
  size_t end = start + marker.size();
  while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
  return IsNewTextMarkerLine(text.substr(start, end - start), marker);
}

TStringList SplitLines(UStringView text) {
  TTextLines lines(text);
  return std::move(lines.Lines());
}

UString JoinLinesCrLf(const TStringList& lines, UString buffer) {
  size_t total = 0;
  for (const UString& line : lines) total += line.size() + 2;
  UString out = std::move(buffer);
  out.clear();
  out.reserve(total);
  for (const UString& line : lines) {
    out.append(line);
    out.append(u"\r\n");
  }
  return out;
}

size_t CountLines(UStringView text) {
  size_t count = 0;
  ForEachLine(text, [&](UStringView) { ++count; });
  return count;
}
