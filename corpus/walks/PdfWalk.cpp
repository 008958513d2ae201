// The PDF walk. In this file: what a run of the reader's text is to the walk (its look as a
// number, its baseline, its text) and the two ways runs arrive: collected from the reader as it
// reads the pages (ReadPdf through TPdfRunCollector, a device of the PDF interpreter: no markup is
// written) and read from page markup through the parser's tree (AddPdfRuns); then the statistics
// of their baselines, the running headers, footers and page numbers, and the lines.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "docconv/base/DocumentConverter.h"
#include "pdf/PDFDevice.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFHtmlOutput.h"
#include "platform/Exceptions.h"
#include "platform/FastString.h"
#include "platform/HtmlEncode.h"
#include "platform/Stream.h"

#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

using namespace walks;

namespace {

// A run's look as the walk numbers it: the reader's own classes (kPdfStyleClassPrefix and the
// look's number) are their numbers with the high bit set; other names are numbered from 1 in the
// order they are met.
constexpr uint32_t kReaderLook = 0x80000000u;

// A run's baseline, when its `y` reads as a number with "." as the decimal separator.
bool ReadNumber(const UString& value, double& out) {
  std::string ascii;
  ascii.reserve(value.size());
  for (char16_t c : value) {
    if (c > 0x7F) return false;
    ascii += static_cast<char>(c);
  }
  double v = 0;
  const auto [end, error] =
      std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::general);
  if (error != std::errc() || end != ascii.data() + ascii.size() || ascii.empty() ||
      !std::isfinite(v))
    return false;
  out = v;
  return true;
}

// y − prevY rounded, halves to even; kept well inside the range of the step counts.
int64_t Step(double y, double prevY) {
  double step = std::nearbyint(y - prevY);
  if (step > 1e15) step = 1e15;
  if (step < -1e15) step = -1e15;
  return static_cast<int64_t>(step);
}

// A run the reader starts with U+2060 goes on where the run before it ends, in another style or
// on a raised or lowered baseline (a link, a bold syllable, the full stop after a link, the E of
// a TeX logo): its text belongs to the same line.
bool ContinuesRun(UStringView text) { return !text.empty() && text.front() == u'\u2060'; }

// The number of a class name. A page whose colour changes at each glyph has a look per run, so
// the reader's names are read as their numbers rather than kept as names.
uint32_t ClassNumber(TPdfRuns& runs, const UString& value) {
  if (value.empty()) return 0;
  const UStringView prefix = kPdfStyleClassPrefix;
  if (value.size() > prefix.size() && value.size() <= prefix.size() + 9 &&
      UStringView(value).starts_with(prefix) &&
      (value[prefix.size()] != u'0' || value.size() == prefix.size() + 1)) {
    uint64_t number = 0;
    size_t i = prefix.size();
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
      number = number * 10 + (value[i] - u'0');
    if (i == value.size() && number < kReaderLook) return uint32_t(kReaderLook | number);
  }
  return runs.Classes.try_emplace(value, uint32_t(runs.Classes.size() + 1)).first->second;
}

// The text of a PDF run as a line of the corpus, from its content (the characters shown) and,
// where the characters shown are not what the run reads as (right-to-left script shown in
// visual order, substitute characters of a font), the reader's text in reading order. The reader
// marks a word gap that the file set by moving the pen (TeX and many others do, instead of
// showing a space) with U+200B, which a page shows as a gap but plain text would not: words
// would run together into one token. It becomes a space here.
void SetRunText(TPdfRun& run, UString content, const UString* reading) {
  run.ContentContinues = ContinuesRun(content);
  run.ContentBlank = IsBlank(content);
  run.Text = reading ? *reading : std::move(content);
  std::replace(run.Text.begin(), run.Text.end(), u'\u200B', u' ');
}

// A run of the walk from a `text` element's attributes (name and value pairs in document order,
// the first of a name counting), its text content and its reading text (null for none).
template <class Attributes>
TPdfRun RunOf(TPdfRuns& runs, const Attributes& attributes, UString content, const UString* reading,
              bool inFormField) {
  TPdfRun run;
  run.InFormField = inFormField;
  bool seenY = false;
  for (const auto& attribute : attributes) {
    if (attribute.Name == u"class" && !run.HasClass) {
      run.HasClass = true;
      run.YBeforeClass = seenY;
      run.Class = ClassNumber(runs, attribute.Value);
    } else if (attribute.Name == kPdfBaselineAttribute && !seenY) {
      seenY = true;
      run.HasY = ReadNumber(attribute.Value, run.Y);
    }
  }
  SetRunText(run, std::move(content), reading);
  return run;
}

// A filled-in text field of a form: the reader writes its value as a paragraph of this class.
bool IsFormFieldValue(const THtNode& n) {
  return n.FTag == u"p" && n.GetAttribute(u"class") == kPdfFormFieldClass;
}

TPdfRun PageStart() {
  TPdfRun start;
  start.Kind = TPdfRun::TKind::PageStart;
  return start;
}

TPdfRun FormFieldValue(UString value) {
  TPdfRun field;
  field.Kind = TPdfRun::TKind::FormField;
  field.Text = Trim(value);
  return field;
}

// A device of the PDF reader (pdf/PDFDevice.h) that keeps what the walk reads: the runs, the
// values of filled-in form fields, the page starts and the notice, each as it reads from the page
// markup through the parser (AddPdfRuns), which the collector never writes. A run's look is its
// number with the high bit set, as the walk numbers the markup's class names.
class TPdfRunCollector final : public TPDFDevice {
 public:
  // `runs` outlives the collector.
  explicit TPdfRunCollector(TPdfRuns& runs) : runs_(runs) {}

  void BeginPage(TPDFPage& page) override;
  void TextRun(const TPDFTextRun& run) override;
  void FormField(const TPDFFormField& field) override;
  void Notice(const UString& text) override;

 private:
  // Text as the page markup reads, kept through an output buffer: what the collector keeps is
  // charged to the output budget of the document being read (a run as the element the page
  // markup would keep for it, see TextRun), so a PDF collects no more than its markup would hold.
  UString AsRead(UStringView text);

  TPdfRuns& runs_;
  TFastString text_{0};
  TFastString element_{256};  // the run's element, to be charged
};

}  // namespace

void AddPdfRuns(const THtDocument& document, TPdfRuns& runs) {
  const auto addRun = [&](const THtNode& n, bool inFormField) {
    const UString* reading =
        n.HasAttribute(kPdfReadingAttribute) ? &n.GetAttribute(kPdfReadingAttribute) : nullptr;
    runs.Items.push_back(RunOf(runs, n.Attributes(), n.TextContent(), reading, inFormField));
  };
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (IsFormFieldValue(n)) {
      runs.Items.push_back(FormFieldValue(n.TextContent()));
      ForEachElement(&n, [&](const THtNode& inner) {
        if (inner.FTag != kPdfRunElement) return true;
        addRun(inner, true);
        return false;
      });
      return false;
    }
    if (n.FTag == kPdfRunElement) {
      addRun(n, false);
      return false;
    }
    for (const auto& attribute : n.Attributes())
      if (attribute.Name == kPdfPageAttribute && attribute.Value.starts_with(kPdfPageId))
        runs.Items.push_back(PageStart());
    // The reader's notice of what it could not read: the first one counts.
    if (!runs.HasNotice && IsReaderNotice(n)) {
      runs.Notice = n.TextContent();
      runs.HasNotice = true;
    }
    return true;
  });
}

TPdfRuns PdfRunsOf(const THtDocument& document) {
  TPdfRuns runs;
  AddPdfRuns(document, runs);
  return runs;
}

void TPdfRunCollector::BeginPage(TPDFPage& page) {
  // The output budget is the page markup's: a page costs its frame as the markup writes it.
  {
    TUnchargedOutput uncharged;
    element_.Clear();
    AppendPdfPageStart(element_, page);
  }
  ChargeOutput(element_.Length() + std::u16string_view(kPdfPageEnd).size());
  runs_.Items.push_back(PageStart());
}

void TPdfRunCollector::TextRun(const TPDFTextRun& text) {
  // The output budget is the page markup's: a run costs the element the markup would keep for it,
  // so that the runs collected stop where the markup would be cut.
  {
    TUnchargedOutput uncharged;
    element_.Clear();
    AppendPdfRunElement(element_, text);
  }
  ChargeOutput(element_.Length() + 1);
  TUnchargedOutput uncharged;  // the element stands for the text kept
  TPdfRun run;
  run.HasClass = true;
  run.Class = kReaderLook | text.Style;
  if (!text.Transformed) {
    run.HasY = true;
    run.Y = text.Baseline();
  }
  UString reading;
  if (text.Reading) reading = AsRead(*text.Reading);
  SetRunText(run, AsRead(text.Chars), text.Reading ? &reading : nullptr);
  runs_.Items.push_back(std::move(run));
}

void TPdfRunCollector::FormField(const TPDFFormField& field) {
  // A text field with a value, which the page shows as a paragraph.
  if (field.Kind != TPDFFormField::TKind::Text || field.Value.empty()) return;
  runs_.Items.push_back(FormFieldValue(AsRead(field.Value)));
}

void TPdfRunCollector::Notice(const UString& text) {
  if (runs_.HasNotice) return;
  runs_.Notice = AsRead(text);
  runs_.HasNotice = true;
}

UString TPdfRunCollector::AsRead(UStringView text) {
  text_.Clear();
  text_ << HtEncodedTextAsRead(text);
  return text_.Take();
}

TPdfRuns CollectPdfRuns(TPDFDocument& document) {
  TPdfRuns runs;
  TPdfRunCollector collector(runs);
  document.ReadPages(collector);
  return runs;
}

namespace {

// The runs and properties of the PDF that `load` loads into the converter's reader. The
// registry's PDF converter may make a reader of other limits (a subclass of the PDF reader): the
// converter chooses the reader, the run collector needs the PDF reader's pages.
template <class Load>
TPdfRead ReadPdfWith(IHtDocumentConverter& converter, TInstalledFontLookup installedFont,
                     Load&& load) {
  const std::unique_ptr<THtOfficeDocument> reader = converter.DocumentClass()();
  auto* document = dynamic_cast<TPDFDocument*>(reader.get());
  if (!document) throw EHtException("The PDF converter has no PDF reader.");
  document->Options.InstalledFont = installedFont;
  load(*document);
  return {CollectPdfRuns(*document), PdfPropertiesOf(*document)};
}

}  // namespace

TPdfRead ReadPdf(IHtDocumentConverter& converter, const std::filesystem::path& file,
                 TInstalledFontLookup installedFont) {
  return ReadPdfWith(converter, installedFont,
                     [&](TPDFDocument& document) { document.LoadFromFile(file); });
}

TPdfRead ReadPdf(IHtDocumentConverter& converter, std::span<const uint8_t> bytes,
                 TInstalledFontLookup installedFont) {
  // The reader reads its pages from the stream: the stream outlives it.
  TMemoryViewStream stream(bytes);
  return ReadPdfWith(converter, installedFont,
                     [&](TPDFDocument& document) { document.LoadFromStream(stream); });
}

TPdfStatistics PdfRunStatistics(const TPdfRuns& runs) {
  TPdfStatistics stats;
  std::unordered_map<int64_t, int64_t> stepCount;
  double prevY = 0;
  for (const TPdfRun& run : runs.Items) {
    if (run.Kind != TPdfRun::TKind::Run || !run.HasY || run.ContentContinues) continue;
    const int64_t step = Step(run.Y, prevY);
    prevY = run.Y;
    if (run.ContentBlank) continue;
    stats.MinY = std::min(stats.MinY, run.Y);
    stats.MaxY = std::max(stats.MaxY, run.Y);
    if (step > 0) ++stepCount[step];
  }
  int64_t best = 0;
  for (const auto& [step, count] : stepCount) {
    if (count > best || (count == best && step < stats.TypicalStep)) {
      best = count;
      stats.TypicalStep = step;
    }
  }
  return stats;
}

TPdfStatistics PdfRunStatistics(const THtDocument& document) {
  return PdfRunStatistics(PdfRunsOf(document));
}

TWalkLines WalkPdfOutput(const THtDocument& document, const TPdfWalkOptions& options) {
  return WalkPdfRuns(PdfRunsOf(document), options);
}

namespace {

// The running headers, footers and page numbers of a document: lines in the header zone (within
// 10 of the smallest baseline) or the footer zone (within 10 of the largest) that stand there on
// more than one page (a title drawn twice on one page to look bold is no header), and page
// numbers there. A document of one page has none.
class TRunningLines {
 public:
  TRunningLines(const TPdfRuns& runs, const TPdfStatistics& stats, bool remove)
      : hasHeader_(stats.MinY < 10000),
        hasFooter_(stats.MaxY > -1),
        minY_(stats.MinY),
        maxY_(stats.MaxY) {
    const int64_t pageCount =
        std::count_if(runs.Items.begin(), runs.Items.end(),
                      [](const TPdfRun& run) { return run.Kind == TPdfRun::TKind::PageStart; });
    active_ = remove && (hasHeader_ || hasFooter_) && pageCount > 1;
    if (active_) CountLines(runs);
  }

  bool Active() const { return active_; }

  // Whether the run at `index` (its mark of going on from another taken off) is one to leave out.
  bool Skips(size_t index, const TPdfRun& run) const {
    if (!active_) return false;
    const auto running = [&](const std::unordered_map<UString, TPages>& counts) {
      const auto joined = lineOf_.find(index);
      const UString line = joined != lineOf_.end() ? joined->second : Trim(run.Text);
      const auto found = counts.find(line);
      return (found != counts.end() && found->second.Count > 1) || IsPageNumberLine(line);
    };
    if (InHeaderZone(run.Y)) return running(headerCount_);
    if (InFooterZone(run.Y)) return running(footerCount_);
    return false;
  }

 private:
  // The pages a line stands on, each counted once.
  struct TPages {
    int64_t Last = -1;
    int64_t Count = 0;
  };

  bool InHeaderZone(double y) const { return hasHeader_ && y < minY_ + 10; }
  bool InFooterZone(double y) const { return hasFooter_ && y > maxY_ - 10; }

  // The line of each run in a zone, with the text of the runs that go on from it ("Page " and a
  // bold "3" are one line), by the index of the run that starts it; then the pages of each line.
  void CountLines(const TPdfRuns& runs) {
    using TKind = TPdfRun::TKind;
    std::vector<std::pair<size_t, int64_t>> heads;  // the index of each head line and its page
    bool haveHead = false;
    UString* headLine = nullptr;
    int64_t page = 0;
    for (size_t i = 0; i < runs.Items.size(); ++i) {
      const TPdfRun& run = runs.Items[i];
      if (run.Kind == TKind::PageStart) ++page;
      if (run.Kind != TKind::Run) continue;
      if (ContinuesRun(run.Text) && haveHead) {
        if (headLine) *headLine += UStringView(run.Text).substr(1);
        continue;
      }
      haveHead = true;
      headLine = nullptr;
      if (run.HasY && (InHeaderZone(run.Y) || InFooterZone(run.Y))) {
        headLine = &(lineOf_[i] = run.Text);
        heads.emplace_back(i, page);
      }
    }
    for (const auto& [index, onPage] : heads) {
      UString& line = lineOf_[index];
      line = Trim(line);
      TPages& pages = (InHeaderZone(runs.Items[index].Y) ? headerCount_ : footerCount_)[line];
      if (pages.Last != onPage) ++pages.Count;
      pages.Last = onPage;
    }
  }

  bool hasHeader_, hasFooter_;
  double minY_, maxY_;
  bool active_ = false;
  std::unordered_map<size_t, UString> lineOf_;
  std::unordered_map<UString, TPages> headerCount_, footerCount_;
};

// Writes the runs as lines: a paragraph starts where the baseline steps down by more than a
// quarter over the typical step (or up), and where the look changes other than on the line
// (a raised or lowered mark); each run is a line of its own, or a paragraph one line.
class TPdfLineWriter {
 public:
  TPdfLineWriter(const TPdfWalkOptions& options, const TPdfStatistics& stats,
                 const TRunningLines& running)
      : options_(options),
        running_(running),
        perRun_(options.Joining == TPdfRunJoining::LinePerRun),
        typical_(static_cast<double>(stats.TypicalStep)) {}

  void Add(size_t index, TPdfRun& run) {
    if (run.InFormField) return;
    FlushRun();
    if (run.Kind == TPdfRun::TKind::FormField) return AddFormField(run.Text);
    if (run.Kind == TPdfRun::TKind::PageStart) return StartPage();
    if (!perRun_ && !inRange_) return;
    if (ContinuesRun(run.Text) && seenRun_) return AddContinuation(run);
    seenRun_ = true;
    // A run marked as going on from one the walk never joined (the first, the first after a form
    // field) starts its line: the mark is the reader's, not the document's.
    if (ContinuesRun(run.Text)) run.Text.erase(0, 1);
    AddRun(index, run);
  }

  TWalkLines Finish() {
    if (perRun_) FlushRun();
    else if (!pending_.empty()) lines_.push_back(std::move(pending_));
    return std::move(lines_);
  }

 private:
  // Ends the paragraph being built: it gets its closing mark and, line per run, an empty line.
  // Joined per paragraph, a paragraph holds only runs of pages in the range, and it is written
  // even when the run that ends it lies on a page past the range.
  void FinishParagraph() {
    pending_ += kParagraphMark;
    if (inRange_ || !perRun_) {
      lines_.push_back(std::move(pending_));
      if (perRun_) lines_.emplace_back();
    }
    pending_.clear();
  }

  // Line per run, the run before is a line of its own.
  void FlushRun() {
    if (perRun_ && !pending_.empty()) {
      if (inRange_) {
        lines_.push_back(std::move(pending_));
        runLine_ = lines_.size() - 1;
      }
      pending_.clear();
    }
  }

  void AddFormField(const UString& value) {
    if (!value.empty() && inRange_) {
      if (perRun_) {
        lines_.push_back(UString(kParagraphMark) + value);
      } else {
        if (!pending_.empty()) FinishParagraph();
        pending_ = value;
        FinishParagraph();
      }
    }
    runLine_ = SIZE_MAX;
    seenRun_ = false;
  }

  void StartPage() {
    ++page_;
    if (options_.LimitPages)
      inRange_ = options_.Pages.First <= page_ && page_ <= options_.Pages.Last;
  }

  // A run that goes on from the one before: its baseline may be raised or lowered (the E of a TeX
  // logo), which starts no line.
  void AddContinuation(const TPdfRun& run) {
    const UStringView text = UStringView(run.Text).substr(1);
    prevClass_ = run.Class;
    haveClass_ = true;
    if (prevSkipped_) return;
    if (perRun_ && pending_.empty() && inRange_ && !lines_.empty() && runLine_ == lines_.size() - 1)
      lines_.back() += text;
    else pending_ += text;
  }

  // A change of look counts from the first run on; the document's first run follows none (else
  // the document would open with two empty paragraphs and lose its first mark).
  void ReadClass(const TPdfRun& run) {
    if (!run.HasClass) return;
    if (haveClass_ && run.Class != prevClass_) classChanged_ = true;
    prevClass_ = run.Class;
    haveClass_ = true;
  }

  // The step from the baseline before: a paragraph break, a new line, a look change cancelled by a
  // small step. Answers whether the run is to be left out.
  bool ReadBaseline(size_t index, const TPdfRun& run, bool& newLine) {
    if (!run.HasY) return false;
    const int64_t step = Step(run.Y, prevY_);
    const bool skip = running_.Skips(index, run);
    if (static_cast<double>(step) > 1.25 * typical_ || step < -2) {
      if (!pending_.empty()) FinishParagraph();
      else pending_ = UString(kParagraphMark);
    }
    if (classChanged_ && -4 < step && step < 4) classChanged_ = false;
    newLine = step > 0;
    prevY_ = run.Y;
    return skip;
  }

  void AddRun(size_t index, TPdfRun& run) {
    bool skip = false, newLine = false;
    if (run.YBeforeClass) {
      skip = ReadBaseline(index, run, newLine);
      ReadClass(run);
    } else {
      ReadClass(run);
      skip = ReadBaseline(index, run, newLine);
    }
    if (classChanged_) {
      if (!pending_.empty()) FinishParagraph();
      classChanged_ = false;
    }
    prevSkipped_ = skip;
    if (skip) return;
    // Joined into one line, a run that starts a new line of the page is a word of its own.
    if (!perRun_ && newLine && !pending_.empty() && pending_.back() > u' ' &&
        !pending_.ends_with(kParagraphMark) && !run.Text.empty() && run.Text.front() > u' ')
      pending_ += u' ';
    // A run's text is not read again once it is in the line: a long document's text is held once.
    if (pending_.empty()) pending_ = std::move(run.Text);
    else pending_ += run.Text;
  }

  const TPdfWalkOptions& options_;
  const TRunningLines& running_;
  const bool perRun_;
  const double typical_;
  TWalkLines lines_;
  UString pending_;
  uint32_t prevClass_ = 0;
  bool haveClass_ = false;
  bool classChanged_ = false;
  double prevY_ = 0;
  int64_t page_ = 0;
  bool inRange_ = true;
  // The index of the line the last run was written to, while nothing else came after it.
  size_t runLine_ = SIZE_MAX;
  bool seenRun_ = false, prevSkipped_ = false;
};

}  // namespace

TWalkLines WalkPdfRuns(TPdfRuns runs, const TPdfWalkOptions& options) {
  const TPdfStatistics stats = PdfRunStatistics(runs);
  const TRunningLines running(runs, stats, options.RemoveHeadersFooters);
  TPdfLineWriter writer(options, stats, running);
  for (size_t index = 0; index < runs.Items.size(); ++index) writer.Add(index, runs.Items[index]);
  return writer.Finish();
}
