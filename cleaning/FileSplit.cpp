#include "cleaning/FileSplit.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cleaning/CleaningText.h"
#include "platform/Numbers.h"
#include "platform/TextLines.h"
#include "platform/TextSearch.h"

namespace {

bool LineMatches(UStringView line, UStringView entry, TLineMatchMode mode) {
  switch (mode) {
    case TLineMatchMode::WholeLine: return line == entry;
    case TLineMatchMode::Start: return line.starts_with(entry);
    case TLineMatchMode::Anywhere: return !entry.empty() && line.find(entry) != UStringView::npos;
  }
  return false;
}

struct TCodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Caseless literal removal, in place. A text with lone surrogates is still matched (they are never
// part of a match); an entry that is not valid UTF-16 cannot be case-folded and is removed as it
// stands.
void RemoveCaselessIn(UString& text, UStringView entry) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, TCodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(entry.data()), entry.size(),
                    PCRE2_LITERAL | PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error,
                    &offset, nullptr));
  if (!code) {
    ReplaceIn(text, entry, u"");
    return;
  }
  // The interpreter checks the rest of the subject again at every match under invalid-UTF
  // matching, which is quadratic in the number of occurrences; the JIT matcher is not.
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  std::unique_ptr<pcre2_match_data, TMatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!data) throw std::bad_alloc();
  // Each search goes on where the last match ended, as a global substitution's do, and reads
  // the text from there on only: a match of a literal is never empty and ends between two
  // characters, so what stands before it cannot change what follows. A first walk over the
  // matches makes sure that every search succeeds or finds nothing, since a failed substitution
  // leaves the text as it was; the second moves the text kept between them down.
  char16_t* units = text.data();
  const size_t n = text.size();
  enum TFound { fMatch, fNone, fFailed };
  // The next match at or after `read`: [begin, end).
  auto next = [&](size_t read, size_t& begin, size_t& end) {
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(units + read), n - read, 0,
                               0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return fNone;
    const PCRE2_SIZE* found = pcre2_get_ovector_pointer(data.get());
    if (rc < 0 || found[1] <= found[0]) return fFailed;
    begin = read + found[0];
    end = read + found[1];
    return fMatch;
  };
  size_t begin = 0, end = 0;
  TFound found = fNone;
  for (size_t read = 0; (found = next(read, begin, end)) == fMatch;) read = end;
  if (found == fFailed) return;
  size_t write = 0;
  size_t read = 0;
  while (next(read, begin, end) == fMatch) {
    std::char_traits<char16_t>::move(units + write, units + read, begin - read);
    write += begin - read;
    read = end;
  }
  std::char_traits<char16_t>::move(units + write, units + read, n - read);
  write += n - read;
  text.resize(write);
}

TLineMatchMode FileSplitMode(const TCleaningJob& job) {
  if (job.radiobutton2ischecked) return TLineMatchMode::Anywhere;
  if (job.radiobutton3ischecked) return TLineMatchMode::Start;
  return TLineMatchMode::WholeLine;
}

TLineMatchMode CutLineMode(const TCleaningJob& job) {
  if (job.radiobutton12ischecked) return TLineMatchMode::Anywhere;
  if (job.radiobutton13ischecked) return TLineMatchMode::Start;
  return TLineMatchMode::WholeLine;
}

}  // namespace

TLineMatcher::TLineMatcher(const TStringList& entries, TLineMatchMode mode, bool matchCase)
    : entries_(entries), mode_(mode), matchCase_(matchCase) {
  if (!matchCase_)
    for (UString& entry : entries_) entry = AsciiLowerCase(entry);
}

size_t TLineMatcher::FirstMatch(UStringView line) const {
  const UString folded = matchCase_ ? UString() : AsciiLowerCase(line);
  const UStringView subject = matchCase_ ? line : UStringView(folded);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (LineMatches(subject, entries_[i], mode_)) return i + 1;
  return 0;
}

UString RemoveAllOccurrences(UStringView text, UStringView entry, bool matchCase) {
  UString out(text);
  if (entry.empty()) return out;
  if (matchCase) ReplaceIn(out, entry, u"");
  else RemoveCaselessIn(out, entry);
  return out;
}

void MarkFileSplits(TCleaningJob& job) {
  const TLineMatcher matcher(job.wasmemo1, FileSplitMode(job), job.checkbox32IsChecked);
  job.wasoutputmemo.clear();
  for (UString& line : SplitLines(job.outtext)) {
    const size_t entry = matcher.FirstMatch(line);
    if (entry == 0) {
      job.wasoutputmemo.push_back(std::move(line));
      continue;
    }
    if (job.radiobutton9ischecked) job.wasoutputmemo.push_back(line);
    job.wasoutputmemo.push_back(job.checkbox38IsChecked ? job.wasnewchapterstring +
                                                              IntToStrU(static_cast<int64_t>(entry))
                                                        : job.wasnewchapterstring);
    if (job.radiobutton10ischecked) job.wasoutputmemo.push_back(std::move(line));
  }
  PutBuiltText(job, JoinLinesCrLf(job.wasoutputmemo, TakeBuildBuffer(job)));
}

void CutStrings(TCleaningJob& job) {
  job.wasoutputmemo.clear();
  if (job.radiobutton15ischecked) {
    // The text stays the join of its lines after every removal, and so it is the join of the
    // lines it leaves in the work list.
    // Removing an entry without line breaks from such a text leaves every CR LF standing whole
    // and the last one last, so only an entry that holds a line break makes the breaks need
    // another pass.
    UString& text = job.outtext;
    MakeLineBreaksCrLf(text, true);
    for (const UString& entry : job.wasmemo2) {
      if (entry.empty()) continue;
      if (job.checkbox41ischecked) ReplaceIn(text, entry, u"");
      else RemoveCaselessIn(text, entry);
      if (FindLineBreak(entry) != UString::npos) MakeLineBreaksCrLf(text, true);
    }
    job.wasoutputmemo = SplitLines(text);
    return;
  }
  const TLineMatcher matcher(job.wasmemo2, CutLineMode(job), job.checkbox41ischecked);
  for (UString& line : SplitLines(job.outtext))
    if (matcher.FirstMatch(line) == 0) job.wasoutputmemo.push_back(std::move(line));
  PutBuiltText(job, JoinLinesCrLf(job.wasoutputmemo, TakeBuildBuffer(job)));
}
