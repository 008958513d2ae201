// The walks that turn a reader's HTML output into the intake lines: one rule per document format,
// each picking the paragraphs the reader writes and marking paragraph starts with "<p/>" lines or
// prefixes (the cleaning steps turn them into line spacing). The PDF walk also learns the typical
// line spacing, drops running headers, footers and page numbers and keeps a page range; the
// download of PDF files shares it with a different way of joining runs. No Qt: the window, the
// command-line converter and the tests call the same functions.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/UString.h"

class THtDocument;

using TWalkLines = std::vector<UString>;

// DOCX: paragraphs (`div` of class "docpara…") and list items; headings add nothing.
TWalkLines WalkDocxOutput(const THtDocument& document);

// Word binary: one line and a blank per paragraph element, its trailing paragraph mark removed.
TWalkLines WalkWordOutput(const THtDocument& document);
// The same walk over the reader's output read a part at a time (THtOfficeDocument::WriteHTMLParts):
// the lines so far, and the body's own text (outside its paragraphs) gathered over the parts
// that each hold some of its blocks, with where its line goes.
struct TWordLines {
  TWalkLines Lines;
  UString BodyText;
  std::optional<size_t> BodyStart;
};
// Adds the lines of one part, after the parts before it.
void AddWordLines(const THtDocument& part, TWordLines& lines);
// The lines of all parts added, as WalkWordOutput gives them for the whole output.
TWalkLines TakeWordLines(TWordLines lines);
// RTF: one line and a blank per `p` or `li`.
TWalkLines WalkRtfOutput(const THtDocument& document);
// PowerPoint (both formats): one line and a blank per slide with text.
TWalkLines WalkSlideOutput(const THtDocument& document);
// EPUB: headings, paragraphs and list items of the book's parts (`div` or `section` of class
// "chapter", "preface" or "appendix"), each heading a paragraph of its own; a book without such
// parts is one chapter.
TWalkLines WalkEpubOutput(const THtDocument& document);
// The reader's notice about chapters it could not read; empty when it lost none.
UString EpubNotice(const THtDocument& document);
// The text of the first `div` of class `noticeClass`, a reader's notice of what it left out; empty
// when there is none.
UString ReaderNotice(const THtDocument& document, UStringView noticeClass);

// The pages of a PDF to keep, 1-based and inclusive.
struct TPdfPageRange {
  int64_t First = 1;
  int64_t Last = 999999999;
};

// The page range typed in the range field: "5" is page 5, "3-" page 3 onwards, "-7" pages 1 to 7,
// "3-7" pages 3 to 7; a bound that does not read as a number keeps its default.
TPdfPageRange ParsePdfPageRange(UStringView text);

// What the range field keeps of a typed value: its leading digits and at most one "-".
UString ValidPageRangeText(UStringView typed);

// True when a line near the top or bottom of a page is only a page number: once the page words
// ("Page ", " of ", "頁", …) are removed, what is left is one or two numbers (Arabic, well-formed
// Roman in one case, or CJK numerals), each a word with at most punctuation around it.
bool IsPageNumberLine(UStringView line);

// How a PDF walk writes the runs of a paragraph.
enum class TPdfRunJoining {
  // Every run is a line of its own, a paragraph start prefixed with "<p/>", and an empty line
  // follows each finished paragraph (local files).
  LinePerRun,
  // The runs of a paragraph are joined into one line ending with "<p/>", with no empty line
  // after it; the last paragraph is written without a marker (downloaded files).
  LinePerParagraph,
};

struct TPdfWalkOptions {
  bool RemoveHeadersFooters = true;
  // Applied when set; otherwise every page is kept.
  bool LimitPages = false;
  TPdfPageRange Pages;
  TPdfRunJoining Joining = TPdfRunJoining::LinePerRun;
};

// What the first pass learns about a PDF's runs.
struct TPdfStatistics {
  double MinY = 10000;  // smallest baseline of a run with visible text; 10000 when there is none
  double MaxY = -1;     // largest such baseline; -1 when there is none
  int64_t TypicalStep =
      10;  // the most frequent positive step between baselines (the smallest on a tie)
};
TPdfStatistics PdfRunStatistics(const THtDocument& document);

TWalkLines WalkPdfOutput(const THtDocument& document, const TPdfWalkOptions& options);

// What the PDF walk reads of the reader's output, in document order, without the tree: a PDF of
// many pages is read a page at a time, so only one page's tree is ever held.
struct TPdfRun {
  enum class TKind : uint8_t {
    Run,        // a `text` element
    FormField,  // the value of a filled-in form field (Text, trimmed)
    PageStart,  // an element that starts a page
  };
  TKind Kind = TKind::Run;
  // A run inside a form field's paragraph: it counts towards the statistics and the running
  // headers, but the field's value stands for its text.
  bool InFormField = false;
  bool HasClass = false;
  bool HasY = false;  // a `y` that reads as a number
  bool YBeforeClass = false;
  // What the statistics read of a run's content (not of data-text): it starts with U+2060, it is
  // only white space.
  bool ContentContinues = false;
  bool ContentBlank = false;
  // Its class as a number: equal classes have equal numbers. "" (and a run without the attribute)
  // is 0, the reader's "f" + N names are N with the high bit set, other names their number in
  // TPdfRuns::Classes.
  uint32_t Class = 0;
  double Y = 0;
  UString Text;  // a run's text as the corpus gets it; a form field's value
};

struct TPdfRuns {
  // A deque: the runs of a long page are added without moving (and holding twice) those before.
  std::deque<TPdfRun> Items;
  // The number of each class seen so far other than the reader's "f" + N names, kept from part
  // to part.
  std::unordered_map<UString, uint32_t> Classes;
  // What the reader tells after the pages about pages it could not read in full (the text of the
  // first `div` of class "pdfnotice"), and whether it told anything.
  UString Notice;
  bool HasNotice = false;
};

// Adds what the PDF walk reads of `document` to `runs`: a whole output, or one part of it after
// the parts before it.
void AddPdfRuns(const THtDocument& document, TPdfRuns& runs);
TPdfRuns PdfRunsOf(const THtDocument& document);
TPdfStatistics PdfRunStatistics(const TPdfRuns& runs);
// Takes the runs: their text moves into the lines.
TWalkLines WalkPdfRuns(TPdfRuns runs, const TPdfWalkOptions& options);

// Reads one part of the reader's output (a page, written while the reader goes on) and adds what
// the walk reads of it, as AddPdfRuns of the part's parse would. The reader's own markup is read
// as it stands, in time and memory linear in the part without a tree; other markup is parsed
// (with THtDocument::Parse's limits of time and memory) and the tree let go at once.
void AddPdfRuns(UString&& part, TPdfRuns& runs);
// The reading without a tree: false, with `runs` as they were, for markup it leaves to the parser
// (comments, tables, raw text elements, a tag inside a run, U+0000, references other than the
// encoders' and plain numeric ones, attribute values without double quotes).
bool ReadPdfMarkup(UStringView part, TPdfRuns& runs);
