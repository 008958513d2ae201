#include "cleaning/FileSplit.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <new>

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

// Caseless literal removal. A text with lone surrogates is still matched (they are never part of
// a match); an entry that is not valid UTF-16 cannot be case-folded and is removed as it stands.
UString RemoveCaseless(UStringView text, UStringView entry) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, TCodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(entry.data()), entry.size(),
                    PCRE2_LITERAL | PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error,
                    &offset, nullptr));
  if (!code) return ReplaceAll(text, entry, u"");
  // The interpreter checks the rest of the subject again at every match under invalid-UTF
  // matching, which is quadratic in the number of occurrences; the JIT matcher is not.
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  std::unique_ptr<pcre2_match_data, TMatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!data) throw std::bad_alloc();
  // Removing never lengthens the text.
  UString out(text.size() + 1, u'\0');
  PCRE2_SIZE length = out.size();
  const int rc = pcre2_substitute(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                                  text.size(), 0, PCRE2_SUBSTITUTE_GLOBAL, data.get(), nullptr,
                                  reinterpret_cast<PCRE2_SPTR>(u""), 0,
                                  reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
  if (rc < 0) return UString(text);
  out.resize(length);
  return out;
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
  if (entry.empty()) return UString(text);
  return matchCase ? ReplaceAll(text, entry, u"") : RemoveCaseless(text, entry);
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
    UString& text = job.outtext;
    MakeLineBreaksCrLf(text, true);
    for (const UString& entry : job.wasmemo2) {
      if (entry.empty()) continue;
      if (job.checkbox41ischecked) ReplaceIn(text, entry, u"");
      else text = RemoveAllOccurrences(text, entry, false);
      MakeLineBreaksCrLf(text, true);
    }
    job.wasoutputmemo = SplitLines(text);
    return;
  }
  const TLineMatcher matcher(job.wasmemo2, CutLineMode(job), job.checkbox41ischecked);
  for (UString& line : SplitLines(job.outtext))
    if (matcher.FirstMatch(line) == 0) job.wasoutputmemo.push_back(std::move(line));
  PutBuiltText(job, JoinLinesCrLf(job.wasoutputmemo, TakeBuildBuffer(job)));
}
