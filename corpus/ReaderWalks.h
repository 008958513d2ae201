// The walks that turn a reader's HTML output into the intake lines: one rule per document format,
// each picking the paragraphs the reader writes and marking paragraph starts with "<p/>" lines or
// prefixes (the cleaning steps turn them into line spacing). The PDF walk also learns the typical
// line spacing, drops running headers, footers and page numbers and keeps a page range; the
// download of PDF files shares it with a different way of joining runs. It takes its runs from
// the PDF reader as it reads (ReadPdf, CollectPdfRuns), not from markup. No Qt: the window, the
// command-line converter and the tests call the same functions.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docconv/base/ReaderOptions.h"
#include "docconv/base/WalkInput.h"
#include "platform/UString.h"
#include "readers/DocumentProperties.h"

class IHtDocumentConverter;
class THtDocument;
class THtNode;
class TPDFDocument;

using TWalkLines = std::vector<UString>;

// Told of a walk's lines as they are finished while the reader reads: each call's lines follow
// those of the calls before, and none of them changes again. The walks that read their input as
// it comes tell it at the end of each part (SetProgress); item loading tells its caller through it
// (LoadItemFile).
class TLineProgress {
 public:
  virtual void Add(std::span<const UString> lines) = 0;

 protected:
  ~TLineProgress() = default;
};

// Tells `progress`, when there is one, of lines [given, upTo) and moves `given` to `upTo`.
inline void TellFinishedLines(TLineProgress* progress, const TWalkLines& lines, size_t upTo,
                              size_t& given) {
  if (upTo <= given) return;
  if (progress) progress->Add(std::span(lines).subspan(given, upTo - given));
  given = upTo;
}

// The tree a walk reads, built from a reader's walk input (docconv/base/WalkInput.h) as the parse
// of the same output's markup would hold it: the elements with their class and id, adjacent
// texts as one. With a part event, each part's tree is handed to it at the part's end and let go;
// without one, the parts add up to one tree (Document). With `blocksPerPart` as well, a part also
// ends where that many blocks stand at its top level and none is open: for a walk that reads each
// top-level block on its own, so that a document of many blocks is never held whole.
class TWalkTree final : public TWalkInput {
 public:
  using TPartEvent = std::function<void(const THtDocument& part)>;
  explicit TWalkTree(TPartEvent part = {}, size_t blocksPerPart = 0);
  ~TWalkTree() override;

  void Open(UStringView tag, UStringView cls, UStringView id) override;
  void Text(UStringView text) override;
  void Close() override;
  void EndPart() override;

  // The tree so far (without a part event: every part's).
  const THtDocument& Document() const { return *document_; }

 private:
  TPartEvent part_;
  size_t blocksPerPart_;
  std::unique_ptr<THtDocument> document_;
  THtNode* open_;  // the element open last, or the document node
};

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
// How many of the lines added so far stand where TakeWordLines leaves them: those before the
// place of the body's own line, which is known only once every part is added.
size_t FinishedWordLines(const TWordLines& lines);

// The Word walk read straight from the reader's walk input, with no tree: the lines and the notice
// that each part's tree walked with AddWordLines and ReaderNotice gives (the notice of the last
// part that has one). A paragraph's line is kept from its start, its text gathered until it ends;
// a part that never ends gives nothing, as its tree is never handed on. What a tree of the input
// would hold is charged to the output budget as the tree charges it.
class TWordWalk final : public TWalkInput {
 public:
  TWordWalk();
  ~TWordWalk() override;

  void Open(UStringView tag, UStringView cls, UStringView id) override;
  void Text(UStringView text) override;
  void Close() override;
  void EndPart() override;

  // The lines of the parts ended, as TakeWordLines gives them.
  TWalkLines TakeLines();
  // What the reader told about what it did not read; empty when it told nothing.
  const UString& Notice() const { return notice_; }
  // Told of the lines before the body's own line at each part's end: that line goes where the
  // body began once all its parts are read, so the lines after its place are final only then.
  void SetProgress(TLineProgress* progress) { progress_ = progress; }

 private:
  // A paragraph element open: where its text goes (a pending line, or the body's text) and
  // whether a break stands between its text so far and what comes next.
  struct TParagraph {
    size_t Slot = 0;  // pending_ for a paragraph; for a body, its text if queued (nested)
    size_t From = 0;  // where a body's own text begins in its text
    bool Body = false;
    bool Queued = false;  // a body inside another body: its text follows the outer one's
    bool Gap = false;
  };
  // An element open: the paragraph its text goes to (-1: none) and what it is.
  enum class TKind : uint8_t { Inline, Paragraph, Notice, InNotice };
  struct TFrame {
    int32_t Paragraph;
    TKind Kind;
  };
  // A line kept in document order until every paragraph holding it has ended; a mark is where
  // the body began.
  struct TSlot {
    UString Text;
    bool BodyMark = false;
  };

  UString& TextOf(const TParagraph& paragraph);
  void AddOwnText(TParagraph& paragraph, UStringView text);
  void Push(UStringView tag, UStringView cls);
  // A slot for the next line (or the body's mark) after those pending.
  size_t NewSlot(bool bodyMark);
  void Flush();

  TWordLines lines_;
  std::vector<TFrame> open_;
  std::vector<TParagraph> paragraphs_;
  std::vector<TSlot> pending_;  // the first pendingUsed_ are in use
  size_t pendingUsed_ = 0;
  std::vector<UString> queuedBodies_;
  size_t openLines_ = 0;  // paragraphs open that keep a line (not bodies)
  size_t openBodies_ = 0;
  bool inNotice_ = false;
  UString noticeText_, partNotice_, notice_;
  // What the parts ended hold, to go back to when the last part never ends.
  size_t endedLines_ = 0, endedBodyText_ = 0;
  std::optional<size_t> endedBodyStart_;
  TLineProgress* progress_ = nullptr;
  size_t given_ = 0;  // lines told to progress_
};
// How many top-level blocks of an RTF document's walk input make a part where item loading reads
// it (TRtfWalk, as TWalkTree's blocksPerPart cuts a tree: the RTF walk reads each paragraph on its
// own, so the tree need not be held whole).
inline constexpr size_t kRtfBlocksPerPart = 256;

// RTF: one line and a blank per `p` or `li`.
TWalkLines WalkRtfOutput(const THtDocument& document);
// The same walk read from a reader's walk input as it comes, without a tree: the lines and the
// notice that a TWalkTree of the input with `blocksPerPart`, each part walked with WalkRtfOutput
// and ReaderNotice, gives (the notice of the first part that has one). A paragraph's line is kept
// from its start, its text gathered until it ends; a part that never ends gives nothing, as its
// tree is never handed on. What the tree would hold is charged to the output budget as the tree
// charges it, so that the reading is cut where it would be.
class TRtfWalk final : public TWalkInput {
 public:
  explicit TRtfWalk(size_t blocksPerPart = 0) : blocksPerPart_(blocksPerPart) {}

  void Open(UStringView tag, UStringView cls, UStringView id) override;
  void Text(UStringView text) override;
  void Close() override;
  void EndPart() override;

  // The lines of the parts ended.
  TWalkLines TakeLines();
  // What the reader told about what it did not read; empty when it told nothing.
  const UString& Notice() const { return notice_; }
  // Told of each part's lines at its end.
  void SetProgress(TLineProgress* progress) { progress_ = progress; }

 private:
  // An element open: the paragraph its text goes to (-1: none), and whether it is a paragraph.
  struct TFrame {
    int32_t Paragraph;
    bool IsParagraph;
  };
  struct TParagraph {
    size_t Slot;  // its line in pending_
    bool Gap;     // a page break stands between its text and the next
  };

  void Push(UStringView tag, UStringView cls);
  void Pop();
  void Flush();

  size_t blocksPerPart_;
  TWalkLines lines_;
  std::vector<TFrame> open_;
  std::vector<TParagraph> paragraphs_;
  // The lines of the paragraphs begun since none was open, in the order they began; the first
  // pendingUsed_ are in use, the others keep their memory.
  std::vector<UString> pending_;
  size_t pendingUsed_ = 0;
  // The part's top-level nodes as its tree counts them, and whether the last one is text (a text
  // after it joins it).
  size_t topNodes_ = 0;
  bool topText_ = false;
  // The notice: how deep the one being read stands (0: none), its text, the part's.
  size_t noticeDepth_ = 0;
  UString noticeText_, partNotice_, notice_;
  // Lines of the parts ended, and of those the lines told to progress_.
  size_t endedLines_ = 0;
  TLineProgress* progress_ = nullptr;
  size_t given_ = 0;
};
// PowerPoint (both formats): one line and a blank per slide with text.
TWalkLines WalkSlideOutput(const THtDocument& document);
// The same walk read from a reader's walk input as it comes, without a tree: each part gives
// the lines WalkSlideOutput gives for its tree, and the notice is the last one ReaderNotice
// finds in a part's tree.
class TSlideWalk final : public TWalkInput {
 public:
  void Open(UStringView tag, UStringView cls, UStringView id) override;
  void Text(UStringView text) override;
  void Close() override;
  void EndPart() override;

  // The lines of the parts ended.
  TWalkLines TakeLines();
  UString TakeNotice() { return std::move(notice_); }
  // Told of each part's lines at its end.
  void SetProgress(TLineProgress* progress) { progress_ = progress; }

 private:
  // What an open element is to the walk: outside the slides, a `div` left out with all it holds,
  // a slide, or an element inside one that separates texts or not.
  enum class TOpen : uint8_t { Outer, LeftOut, Slide, Block, Inline };

  bool InSlide() const { return !open_.empty() && open_.back() >= TOpen::Slide; }
  // A text node of the slide ends where an element opens or closes.
  void EndTextNode();
  void EndSlide();
  void EndNotice();
  void Push(UStringView tag, UStringView cls);
  void Pop();

  std::vector<TOpen> open_;
  TWalkLines lines_;
  // The open slide's text, whether a block stands between it and the next text, whether a text
  // node is being read and whether it is, so far, a lone no-break space.
  UString text_;
  bool separate_ = false;
  bool inTextNode_ = false;
  bool loneNbsp_ = false;
  // The part's notice: how deep its element stands (0: none being read), its text so far, and
  // whether the part has given one.
  size_t noticeDepth_ = 0;
  UString partNotice_;
  bool partNoticeFound_ = false;
  UString notice_;
  // The output budget is charged as a tree of the input would be (THtNode). Lines of the parts
  // ended, and of those the lines told to progress_.
  size_t endedLines_ = 0;
  TLineProgress* progress_ = nullptr;
  size_t given_ = 0;
};
// EPUB: headings, paragraphs and list items of the book's parts (`div` or `section` of class
// "chapter", "preface" or "appendix"), each heading a paragraph of its own; a book without such
// parts is one chapter.
TWalkLines WalkEpubOutput(const THtDocument& document);
// Builds a book's tree (the EPUB reader's walk input, into `tree`) and tells `progress` of the
// lines WalkEpubOutput gives for it as the reader ends each chapter file (EndChapter), from the
// book's first part on (a `div` or `section` of a part's class). The lines of a book without
// parts, and those before its first, are not known to stay until it is read whole, as a part
// anywhere later leaves them out: they come from the walk at the end, as do those of the chapter
// files the reader keeps as markup to parse with the rest of the book.
class TEpubProgress final : public TWalkInput {
 public:
  TEpubProgress(TWalkTree& tree, TLineProgress& progress);
  ~TEpubProgress() override;

  void Open(UStringView tag, UStringView cls, UStringView id) override;
  void Text(UStringView text) override;
  void Close() override;
  void EndPart() override;
  void EndChapter() override;

 private:
  struct TWalked;

  TWalkTree& tree_;
  TLineProgress& progress_;
  // The walk of a book with parts over the book's children read so far.
  size_t walkedChildren_ = 0;
  std::unique_ptr<TWalked> walked_;
};
// The text of the first `div` of the readers' notice class (docconv/base/ReaderMarkup.h), what
// the reader tells about what it did not read; empty when there is none.
UString ReaderNotice(const THtDocument& document);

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

// What the PDF walk reads of the reader's output, in document order: a PDF of many pages is read a
// page at a time, and only its runs are kept.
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
  // is 0, the reader's names of looks (kPdfStyleClassPrefix and N) are N with the high bit set,
  // other names their number in TPdfRuns::Classes.
  uint32_t Class = 0;
  double Y = 0;
  UString Text;  // a run's text as the corpus gets it; a form field's value

  bool operator==(const TPdfRun&) const = default;
};

struct TPdfRuns {
  // A deque: the runs of a long page are added without moving (and holding twice) those before.
  std::deque<TPdfRun> Items;
  // The number of each class seen so far other than the reader's names of looks.
  std::unordered_map<UString, uint32_t> Classes;
  // What the reader tells after the pages about what it could not read (in markup, the text of
  // the first `div` of the readers' notice class), and whether it told anything.
  UString Notice;
  bool HasNotice = false;

  bool operator==(const TPdfRuns&) const = default;
};

// Adds what the PDF walk reads of page markup parsed into `document` to `runs`.
void AddPdfRuns(const THtDocument& document, TPdfRuns& runs);
TPdfRuns PdfRunsOf(const THtDocument& document);
TPdfStatistics PdfRunStatistics(const TPdfRuns& runs);
// Takes the runs: their text moves into the lines.
TWalkLines WalkPdfRuns(TPdfRuns runs, const TPdfWalkOptions& options);

// A PDF read by the reader of a converter (the registry's PDF converter): the runs of every page
// and its notices, read a page at a time with no markup written, within the document's output
// budget; and the document's properties. The reader is let go before it returns. Raises
// EHtException when the converter makes another kind of document, and what the reader raises.
struct TPdfRead {
  TPdfRuns Runs;
  TDocumentProperties Properties;
};
// `installedFont`: where a font without a program or a map may borrow an installed font's map
// (TReaderOptions::InstalledFont).
TPdfRead ReadPdf(IHtDocumentConverter& converter, const std::filesystem::path& file,
                 TInstalledFontLookup installedFont);
TPdfRead ReadPdf(IHtDocumentConverter& converter, std::span<const uint8_t> bytes,
                 TInstalledFontLookup installedFont);
// The runs of a loaded PDF, as ReadPdf reads them.
TPdfRuns CollectPdfRuns(TPDFDocument& document);
