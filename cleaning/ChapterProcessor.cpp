#include "cleaning/ChapterProcessor.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>

#include "cleaning/UnicodeCase.h"
#include "platform/TextSearch.h"

namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr UStringView kCrLf = u"\r\n";
constexpr UStringView kProtectedAmpersand = u"&AMP;";
constexpr size_t kLongestHeading = 80;

UStringView TrimStartView(UStringView s) {
  size_t begin = 0;
  while (begin < s.size() && s[begin] <= u' ') ++begin;
  return s.substr(begin);
}

UStringView TrimView(UStringView s) {
  s = TrimStartView(s);
  size_t end = s.size();
  while (end > 0 && s[end - 1] <= u' ') --end;
  return s.substr(0, end);
}

UString StripLineBreaks(UStringView s) {
  UString out;
  out.reserve(s.size());
  for (char16_t c : s)
    if (c != kCr && c != kLf) out.push_back(c);
  return out;
}

bool IsNumeralChar(char16_t c) {
  constexpr UStringView kNumeralLetters = u"iIvVxXlLcCmM一二三四五六七八九十第百千";
  return kNumeralLetters.find(c) != UStringView::npos || u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}

// Numeral characters and punctuation only (an empty string passes).
bool IsNumeralText(UStringView s, bool allowSeparators) {
  return std::all_of(s.begin(), s.end(), [&](char16_t c) {
    return IsNumeralChar(c) || IsPunctuation(c) || (allowSeparators && IsSpaceSeparator(c));
  });
}

bool IsNumeral(UStringView s, bool needNumeral) {
  if (!IsNumeralText(s, false)) return false;
  return !needNumeral || std::any_of(s.begin(), s.end(), IsNumeralChar);
}

// The first word of the trimmed string and what follows it there (beginning with the space).
struct TNumeralWord {
  UStringView word;
  UStringView rest;
};

TNumeralWord SplitNumeralWord(UStringView s) {
  const UStringView trimmed = TrimView(s);
  const size_t space = trimmed.find(u' ');
  if (space == UStringView::npos) return {trimmed, {}};
  return {trimmed.substr(0, space), trimmed.substr(space)};
}

// A word list of the chapter tests, with the units its entries start and end with: a line is
// compared only with the entries that can match it there. Each set is a bit per unit folded to
// 1,024 bits, so a unit it lets through may still match nothing; an empty entry matches wherever
// it is tried, and a list that holds one lets every unit through.
class TListedWords {
 public:
  explicit TListedWords(TStringList entries) : entries_(std::move(entries)) {
    for (const UString& e : entries_) {
      if (e.empty()) {
        hasEmpty_ = true;
        continue;
      }
      Mark(firsts_, e.front());
      Mark(lasts_, e.back());
    }
  }

  const TStringList& Entries() const { return entries_; }
  size_t Size() const { return entries_.size(); }
  const UString& operator[](size_t i) const { return entries_[i]; }

  // Whether an entry may start with `unit`, or may end with it.
  bool MayStart(char16_t unit) const { return hasEmpty_ || Marked(firsts_, unit); }
  bool MayEnd(char16_t unit) const { return hasEmpty_ || Marked(lasts_, unit); }
  // Whether an entry may start where `s` starts, or end where it ends.
  bool MayStartOf(UStringView s) const { return s.empty() ? hasEmpty_ : MayStart(s.front()); }
  bool MayEndOf(UStringView s) const { return s.empty() ? hasEmpty_ : MayEnd(s.back()); }

 private:
  using TUnitSet = std::array<uint64_t, 16>;
  static void Mark(TUnitSet& set, char16_t unit) {
    set[unit / 64 % 16] |= uint64_t{1} << unit % 64;
  }
  static bool Marked(const TUnitSet& set, char16_t unit) {
    return (set[unit / 64 % 16] >> unit % 64 & 1) != 0;
  }

  TStringList entries_;
  TUnitSet firsts_{};
  TUnitSet lasts_{};
  bool hasEmpty_ = false;
};

// The line classes of the chapter tests, each over a word list tried in order.

bool StartsWithAny(UStringView line, const TListedWords& list) {
  if (!list.MayStartOf(line)) return false;
  return std::any_of(list.Entries().begin(), list.Entries().end(),
                     [&](const UString& e) { return line.starts_with(e); });
}

bool ContainsAny(UStringView line, const TStringList& list) {
  return std::any_of(list.begin(), list.end(),
                     [&](const UString& e) { return line.find(e) != UStringView::npos; });
}

// The line ends with an entry, optionally followed by "_", then by the closing CR when `withCr`;
// every entry is tried with the underscore before any is tried without.
bool EndsWithAny(UStringView line, const TListedWords& list, bool tryUnderscore, bool withCr) {
  if (withCr) {
    if (line.empty() || line.back() != kCr) return false;
    line.remove_suffix(1);
  }
  for (int underscore = tryUnderscore ? 1 : 0; underscore >= 0; --underscore) {
    UStringView before = line;
    if (underscore) {
      if (before.empty() || before.back() != u'_') continue;
      before.remove_suffix(1);
    }
    if (!list.MayEndOf(before)) continue;
    for (const UString& e : list.Entries())
      if (before.ends_with(e)) return true;
  }
  return false;
}

// A heading in capitals is written in capital letters. A CJK line whose only cased letter is a
// full-width capital, as in "阿Ｑ不開口。", is in capitals in the narrow sense (no lower-case
// letter), yet it is prose: letters that have no case keep a line from counting as one.
bool IsWrittenInCapitals(UStringView s) {
  for (size_t i = 0; i < s.size();) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    if (u_isalpha(c) && !u_hasBinaryProperty(c, UCHAR_CASED)) return false;
  }
  return IsInCapitals(s);
}

// Ends with an entry and the closing CR, the part before that ending being in capitals.
bool EndsWithAnyAfterCapitals(UStringView line, const TListedWords& list) {
  if (line.empty() || line.back() != kCr) return false;
  const UStringView before = line.substr(0, line.size() - 1);
  if (!list.MayEndOf(before)) return false;
  for (const UString& e : list.Entries())
    if (before.ends_with(e) && IsWrittenInCapitals(before.substr(0, before.size() - e.size())))
      return true;
  return false;
}

// Starts with an entry whose following word is numeral text; gives what follows that word.
bool StartsWithNumeralAfter(UStringView line, const TListedWords& list, UStringView* rest) {
  if (!list.MayStartOf(line)) return false;
  for (const UString& e : list.Entries()) {
    if (!line.starts_with(e)) continue;
    const TNumeralWord numeral = SplitNumeralWord(line.substr(e.size()));
    if (IsNumeralText(numeral.word, true)) {
      if (rest) *rest = numeral.rest;
      return true;
    }
  }
  return false;
}

bool OccursNearStart(UStringView line, const TListedWords& list) {
  for (size_t at = 0; at < 3; ++at) {
    if (at < line.size() ? !list.MayStart(line[at]) : !list.MayStartOf({})) continue;
    for (const UString& e : list.Entries())
      if (at + e.size() <= line.size() && line.compare(at, e.size(), e) == 0) return true;
  }
  return false;
}

// Whether `line` without its CR and LF units equals `entry`.
bool EqualsStripped(UStringView line, UStringView entry) {
  size_t j = 0;
  for (char16_t c : line) {
    if (c == kCr || c == kLf) continue;
    if (j == entry.size() || entry[j++] != c) return false;
  }
  return j == entry.size();
}

bool EqualsAnyStripped(UStringView line, const TListedWords& list) {
  const size_t first = line.find_first_not_of(kCrLf);
  if (!list.MayStartOf(first == UStringView::npos ? UStringView() : line.substr(first)))
    return false;
  return std::any_of(list.Entries().begin(), list.Entries().end(),
                     [&](const UString& e) { return EqualsStripped(line, e); });
}

TStringList UpperCased(const TStringList& list) {
  TStringList upper;
  upper.reserve(list.size());
  for (const UString& e : list) upper.push_back(FullUpperCase(e));
  return upper;
}

bool HasAsciiLowerLetter(UStringView s) {
  return std::any_of(s.begin(), s.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
}

bool IsStarLineChar(char16_t c) {
  return c == kLf || c == kCr || c == u' ' || c == u'*' || c == 0x3000 || c == 0xFF0A;
}

// The first list index of an entry that the text holds right after a CR LF, or after a CR LF and
// one or two spaces; the list's size when none. One pass over the line starts serves every entry.
size_t FirstEntryAfterLineBreaks(UStringView text, const TListedWords& list) {
  size_t best = list.Size();
  for (size_t at = text.find(kCrLf); at != UStringView::npos && best > 0;
       at = text.find(kCrLf, at + 1)) {
    size_t start = at + 2;
    for (int spaces = 0; spaces <= 2; ++spaces) {
      if (spaces > 0) {
        if (start >= text.size() || text[start] != u' ') break;
        ++start;
      }
      const UStringView from = text.substr(start);
      if (!list.MayStartOf(from)) continue;
      for (size_t i = 0; i < best; ++i)
        if (from.starts_with(list[i])) {
          best = i;
          break;
        }
    }
  }
  return best;
}

// The word lists that are compared with keys. A key is upper-cased, so these lists are upper-cased
// too, once for the run: a mixed-case entry such as "Notes du transcripteur", "Book 1 Chapter" or
// "Catalogue" would otherwise never match any line. Tests on the raw line or the whole text keep
// using the job's lists as they stand (the raw lists below).
struct TChapterLists {
  explicit TChapterLists(const TCleaningJob& job)
      : transcribersNotes(UpperCased(job.Start_TranscribersNotes)),
        illustration(UpperCased(job.Start_Illustration)),
        footnote(UpperCased(job.Start_Footnote)),
        bookPhase(UpperCased(job.Start_BookPhase)),
        end(UpperCased(job.Start_End)),
        contents(UpperCased(job.Start_Contents)),
        book1Chapter(UpperCased(job.Start_Book1Chapter)),
        chapter(UpperCased(job.Start_Chapter)),
        the(UpperCased(job.Start_The)),
        rawChapter(job.Start_Chapter),
        rawBook1Chapter(job.Start_Book1Chapter),
        rawFirstChapter(job.Start_FirstChapter),
        rawContinued(job.End_Continued),
        rawLetter(job.Start_Letter),
        rawDiary(job.End_Diary) {}

  const TListedWords transcribersNotes;
  const TListedWords illustration;
  const TListedWords footnote;
  const TListedWords bookPhase;
  const TListedWords end;
  const TListedWords contents;
  const TListedWords book1Chapter;
  const TListedWords chapter;  // in the same order as the job's list
  const TListedWords the;
  const TListedWords rawChapter;
  const TListedWords rawBook1Chapter;
  const TListedWords rawFirstChapter;
  const TListedWords rawContinued;
  const TListedWords rawLetter;
  const TListedWords rawDiary;
};

// The processed text, written over the text it is read from. Output that would overtake the
// reading (a chapter marker is longer than the line break it stands at) waits until the reading
// has moved on or the text has ended, so the text is never copied whole.
class TOutputOverInput {
 public:
  explicit TOutputOverInput(UString& text) : text_(text) {}

  // The input below `read` is no longer needed.
  void ReadUpTo(size_t read) {
    read_ = read;
    if (waitingFrom_ < waiting_.size()) Catch();
  }
  void Append(UStringView units) {
    if (waitingFrom_ == waiting_.size() && write_ + units.size() <= read_) {
      std::char_traits<char16_t>::copy(text_.data() + write_, units.data(), units.size());
      write_ += units.size();
      return;
    }
    waiting_.append(units);
  }
  void Clear() {
    write_ = 0;
    waiting_.clear();
    waitingFrom_ = 0;
  }
  // Leaves the output as the text.
  void Finish() {
    text_.resize(write_);
    text_.append(UStringView(waiting_).substr(waitingFrom_));
  }

 private:
  void Catch() {
    const size_t moved = std::min(read_ - write_, waiting_.size() - waitingFrom_);
    std::char_traits<char16_t>::copy(text_.data() + write_, waiting_.data() + waitingFrom_, moved);
    write_ += moved;
    waitingFrom_ += moved;
    if (waitingFrom_ == waiting_.size()) {
      waiting_.clear();
      waitingFrom_ = 0;
    } else if (waitingFrom_ > 4096 && waitingFrom_ * 2 > waiting_.size()) {
      // Once behind, the output stays as far behind as its markers made it: what waits is only
      // that much, and the moved part is let go.
      waiting_.erase(0, waitingFrom_);
      waitingFrom_ = 0;
    }
  }

  UString& text_;
  size_t write_ = 0;
  size_t read_ = 0;
  UString waiting_;
  size_t waitingFrom_ = 0;
};

class TChapterProcessor {
 public:
  TChapterProcessor(UString& text, TCleaningJob& job)
      : job_(job), minimumGap_(job.CheckBox9IsChecked ? 50 : 5), lists_(job), result_(text) {}

  // The input is only read ahead of what has been written, bar one walk back over the lines
  // after an unclosed note, over which nothing has been written (see ReadUpTo below).
  void Run(const UString& textBuffer) {
    const UStringView text(textBuffer);
    ChooseStyle(text);
    const size_t n = text.size();
    size_t i = 0;
    size_t blockStart = 0;
    for (;;) {
      for (; i < n; ++i) {
        // The units up to the next LF join the line.
        const size_t lf = std::min(n, FindUnit(text, kLf, i));
        const UStringView piece = text.substr(i, lf - i);
        line_.append(piece);
        lineHasBracket_ = lineHasBracket_ || FindUnit(piece, u']') != UStringView::npos;
        i = lf;
        if (i == n) break;
        if (skippingNote_) {
          if (lineHasBracket_) {
            ClearLine();
            skippingNote_ = false;
          }
        } else if (!line_.empty()) {
          // The line is a copy now; while a note is skipped the reading stays at its start.
          result_.ReadUpTo(i + 1);
          ProcessLine();
          if (skippingNote_) blockStart = i + 1;
          // A superseded run's result is dropped at the next checkpoint: stop building it.
          if (++linesSincePoll_ == kLinesPerPoll) {
            linesSincePoll_ = 0;
            if (job_.superseded && job_.superseded()) {
              result_.Clear();
              result_.Finish();
              return;
            }
          }
        }
      }
      if (!skippingNote_) break;
      skippingNote_ = false;
      if (lineHasBracket_) {
        // The note's last line, with no line break after it, closes the note.
        ClearLine();
        break;
      }
      // No closing bracket follows the note line anywhere: the lines after it are text, and no
      // later note line can start a block either. One more walk over them keeps this linear.
      ClearLine();
      notesOpenBlocks_ = false;
      i = blockStart;
    }
    result_.ReadUpTo(n);
    if (!line_.empty()) {
      result_.Append(line_);
      sinceBreak_ += line_.size();
    }
    result_.Finish();
    job_.lastnewchapterposition = static_cast<int32_t>(std::min<size_t>(sinceBreak_, INT32_MAX));
  }

 private:
  static constexpr size_t kLinesPerPoll = 256;
  size_t linesSincePoll_ = 0;

  void ChooseStyle(UStringView text) {
    const size_t chapter = FirstEntryAfterLineBreaks(text, lists_.rawChapter);
    if (chapter < lists_.rawChapter.Size()) {
      style_ = 1;
      // The style word is compared with keys: "Chapter 1" headings match the entry "Chapter" as
      // well as "CHAPTER 1" ones match "CHAPTER".
      styleWord_ = lists_.chapter[chapter];
    } else if (FirstEntryAfterLineBreaks(text, lists_.rawBook1Chapter) <
               lists_.rawBook1Chapter.Size()) {
      style_ = 4;
    } else if (FirstEntryAfterLineBreaks(text, lists_.rawFirstChapter) <
               lists_.rawFirstChapter.Size()) {
      style_ = 5;
    } else {
      style_ = 3;
    }
  }

  void ClearLine() {
    line_.clear();
    lineHasBracket_ = false;
  }

  void ProcessLine() {
    // The key is the trimmed line upper-cased, built in the same memory for every line.
    UString& key = key_;
    AssignFullUpperCase(TrimView(line_), key);
    ApplyRemovals(key);
    if (line_.empty()) key.clear();
    if (inContents_ && key.size() > 5 && line_[0] != u' ') contentsBlock_ = false;
    if (!line_.empty()) {
      if (style_ == 3) TestChapterStyle3(key);
      else TestChapterListedStyles(key);
    }
    result_.Append(line_);
    result_.Append(UStringView(&kLf, 1));
    sinceBreak_ += line_.size();
    if (line_.size() > 10 && HasAsciiLowerLetter(line_)) allowHeading_ = false;
    ClearLine();
  }

  // Each removal empties the line; the tests after it still look at the unchanged key.
  void ApplyRemovals(UString& key) {
    if (job_.CheckBox23IsChecked && OccursNearStart(key, lists_.transcribersNotes)) line_.clear();
    if (job_.CheckBox16IsChecked && StartsWithAny(key, lists_.illustration)) line_.clear();
    if (job_.checkbox14ischecked && StartsWithAny(key, lists_.footnote)) {
      if (line_.find(u']') == UString::npos && notesOpenBlocks_) skippingNote_ = true;
      line_.clear();
    }
    if (job_.checkbox19ischecked && StartsWithNumeralAfter(key, lists_.bookPhase, nullptr))
      line_.clear();
    if (job_.checkbox19ischecked && key.size() <= kLongestHeading && StartsWithAny(key, lists_.end))
      line_.clear();
    if (job_.checkbox15ischecked && !key.empty()) {
      if (key[0] == u'[') {
        KeepTextAfterBracket(key);
      } else if (key.back() == u']') {
        line_.clear();
      }
    }
    if (job_.checkbox12ischecked && key.size() >= 3 && key.size() <= kLongestHeading &&
        (key.find(u'*') != UString::npos || key.find(u'\uFF0A') != UString::npos) &&
        std::all_of(key.begin(), key.end(), IsStarLineChar))
      line_.clear();
  }

  // A line that opens with a bracketed remark: an unclosed remark goes whole; after a closed one
  // the text that follows it stays, in its own case, and is what the later tests look at.
  void KeepTextAfterBracket(UString& key) {
    const size_t close = line_.find(u']');
    if (close == UString::npos) {
      line_.clear();
      return;
    }
    UStringView after = UStringView(line_).substr(close + 1);
    while (!after.empty() && after.front() <= u' ') after.remove_prefix(1);
    line_ = UString(after);
    AssignFullUpperCase(TrimView(line_), key);
  }

  void TestChapterListedStyles(const UString& key) {
    const size_t rawLength = line_.size();
    const bool heading = rawLength <= kLongestHeading &&
                         static_cast<int64_t>(rawLength) >= job_.minlengthfortypicalheading &&
                         StyleHeadingHolds(key);
    // An indented contents block ends at a line of more than five characters at the margin. A
    // chapter heading there ends it too: a CJK heading such as "第一章　序" can be that short, and
    // held back as contents it would leave the next chapter as the first one, so that dropping
    // the text above the first chapter would drop the whole real first chapter.
    if (heading && line_[0] != u' ') contentsBlock_ = false;
    if (heading && sinceBreak_ >= minimumGap_ && !contentsBlock_) {
      inContents_ = false;
      job_.wasoutputmemo.push_back(line_);
      if (job_.checkbox3ischecked && job_.wasoutputmemo.size() == 1) result_.Clear();
      Break(true);
      return;
    }
    if (job_.checkbox8ischecked && EqualsAnyStripped(key, lists_.contents)) {
      inContents_ = contentsBlock_ = true;
      return;
    }
    if (inContents_) {
      RecordContentsEntry();
      return;
    }
    if (!allowHeading_ || rawLength < 5 || rawLength > kLongestHeading) return;
    const bool typical = IsTypicalHeading(line_);
    const bool gapPassed = sinceBreak_ >= minimumGap_;
    if ((contentsEntries_.empty() && !typical) || line_.back() != kCr) return;
    if (ContainsAny(line_, job_.Sentence_Endings) && !(typical && gapPassed)) return;
    if (!gapPassed) return;
    if (contentsEntries_.count(UString(TrimView(StripLineBreaks(line_)))) != 0 || typical)
      Break(true);
  }

  bool StyleHeadingHolds(const UString& key) const {
    switch (style_) {
      case 1: return key.starts_with(styleWord_);
      case 4:
        return StartsWithAny(key, lists_.book1Chapter) &&
               ContainsAny(key, lists_.chapter.Entries());
      default:
        return StartsWithAny(key, lists_.the) && EndsWithAny(line_, lists_.rawChapter, true, true);
    }
  }

  void TestChapterStyle3(const UString& key) {
    if (line_.size() <= 1) return;
    if (!IsInCapitals(line_)) {
      if (inContents_) RecordContentsEntry();
      return;
    }
    const UStringView gap = job_.CheckBox18IsChecked ? UStringView(u"  ") : UStringView(u"   ");
    const size_t titleLength = line_.find(gap);
    if (titleLength != UString::npos && titleLength >= 1) {
      const size_t end = line_.back() == kCr ? line_.size() - 1 : line_.size();
      if (IsNumeral(UStringView(line_).substr(end - 1, 1), false)) {
        RecordPageNumberedTitle(line_.substr(0, titleLength));
        return;
      }
    }
    if (job_.checkbox8ischecked && EqualsAnyStripped(key, lists_.contents)) {
      inContents_ = contentsBlock_ = true;
      return;
    }
    if (sinceBreak_ < minimumGap_) return;
    const UString stripped = StripLineBreaks(line_);
    if (titleMatches_.count(stripped) != 0) {
      inContents_ = false;
      job_.wasmemo3.push_back(line_);
      if (job_.checkbox3ischecked && job_.wasmemo3.size() == 1) result_.Clear();
      Break(false);
      return;
    }
    if (job_.checkbox20ischecked) {
      const UStringView beforeStop = UStringView(stripped).substr(0, stripped.find(u'.'));
      if (IsNumeral(beforeStop, true)) Break(false);
    }
  }

  // A later line equal to the title, or to the title with "&AMP;" written as a word for "and",
  // starts a chapter. The forms are kept in a set so that long contents cost nothing per line.
  void RecordPageNumberedTitle(UString title) {
    if (title.find(kProtectedAmpersand) != UString::npos)
      for (const UString& word : job_.Mid_And)
        titleMatches_.insert(ReplaceAll(title, kProtectedAmpersand, word));
    titleMatches_.insert(title);
    job_.wasmemo4.push_back(std::move(title));
  }

  void RecordContentsEntry() {
    UStringView rest;
    // Contents lines are mostly indented ("   CHAPTER I. Down the Rabbit-Hole"), so the chapter
    // word is looked for after the indentation, as the leading numeral word below is; case is
    // kept, since the entry is later compared with a line as it is written.
    if (!StartsWithNumeralAfter(TrimStartView(line_), lists_.rawChapter, &rest)) {
      const TNumeralWord numeral = SplitNumeralWord(line_);
      rest = IsNumeralText(numeral.word, false) ? numeral.rest : UStringView();
    }
    if (rest.empty()) return;
    // The entry is recorded as it follows the numeral, opening space included, but a heading line
    // matches it whatever its indentation: compared as recorded, an entry would only ever match a
    // line indented by exactly one space.
    const UStringView title = TrimView(rest);
    if (!title.empty()) contentsEntries_.insert(UString(title));
    job_.wasmemo6.emplace_back(rest);
  }

  bool IsTypicalHeading(UStringView raw) const {
    if (IsWrittenInCapitals(raw)) return true;
    if (EndsWithAnyAfterCapitals(raw, lists_.rawContinued)) return true;
    const size_t paren = raw.find(u'(');
    if (paren == UStringView::npos || paren < 10)
      return StartsWithAny(raw, lists_.rawLetter) || EndsWithAny(raw, lists_.rawDiary, false, true);
    return IsWrittenInCapitals(raw.substr(0, paren));
  }

  // Listed styles leave an empty line between the marker and the heading; style 3 does not.
  void Break(bool emptyLineAfterMarker) {
    result_.Append(kCrLf);
    result_.Append(job_.wasnewchapterstring);
    if (emptyLineAfterMarker) result_.Append(kCrLf);
    if (job_.CheckBox24IsChecked) {
      result_.Append(kCrLf);
      result_.Append(StripLineBreaks(line_));
    }
    sinceBreak_ = 0;
    ClearLine();
    allowHeading_ = true;
  }

  TCleaningJob& job_;
  const size_t minimumGap_;
  const TChapterLists lists_;
  int style_ = 3;
  UString styleWord_;
  TOutputOverInput result_;
  UString line_;
  UString key_;
  bool lineHasBracket_ = false;
  size_t sinceBreak_ = 0;
  bool inContents_ = false;
  bool contentsBlock_ = false;
  bool allowHeading_ = true;
  bool skippingNote_ = false;
  bool notesOpenBlocks_ = true;
  std::unordered_set<UString> contentsEntries_;
  std::unordered_set<UString> titleMatches_;
};

}  // namespace

void ProcessChapters(UString& text, TCleaningJob& job) {
  job.lastnewchapterposition = 0;
  job.wasoutputmemo.clear();
  job.wasmemo3.clear();
  job.wasmemo4.clear();
  job.wasmemo6.clear();
  TChapterProcessor(text, job).Run(text);
}
