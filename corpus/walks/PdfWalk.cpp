// The PDF walk: the runs of the reader's page markup, read as a tree or as the markup stands, the
// statistics of their baselines, and the lines with running headers, footers and page numbers left
// out.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/HtmlEncode.h"

#include "corpus/ReaderWalks.h"
#include "corpus/walks/WalkSupport.h"

using namespace walks;

namespace {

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

// The text of a PDF run as a line of the corpus. The reader marks a word gap that the file set by
// moving the pen (TeX and many others do, instead of showing a space) with U+200B, which a page
// shows as a gap but plain text would not: words would run together into one token. It becomes
// a space here. Where the characters shown are not what the run reads as (right-to-left script
// shown in visual order, substitute characters of a font), the reader gives the text in reading
// order in data-text.
uint32_t ClassNumber(TPdfRuns& runs, const UString& value) {
  if (value.empty()) return 0;
  constexpr uint64_t kGeneratedClass = 0x80000000u;
  // The reader's own classes are "f" and a number without leading zeros; a page whose colour
  // changes at each glyph has one per run, so they are read as their numbers (the high bit set)
  // rather than kept as names. Other names are numbered from 1 in the order they are met.
  if (value.size() >= 2 && value.size() <= 10 && value[0] == u'f' &&
      (value[1] != u'0' || value.size() == 2)) {
    uint64_t number = 0;
    size_t i = 1;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
      number = number * 10 + (value[i] - u'0');
    if (i == value.size() && number < kGeneratedClass) return uint32_t(kGeneratedClass | number);
  }
  return runs.Classes.try_emplace(value, uint32_t(runs.Classes.size() + 1)).first->second;
}

// A run of the walk from a `text` element's attributes (name and value pairs in document order,
// the first of a name counting), its text content and its data-text (null for none).
template <class Attributes>
TPdfRun RunOf(TPdfRuns& runs, const Attributes& attributes, UString content,
              const UString* dataText, bool inFormField) {
  TPdfRun run;
  run.InFormField = inFormField;
  bool seenY = false;
  for (const auto& attribute : attributes) {
    if (attribute.Name == u"class" && !run.HasClass) {
      run.HasClass = true;
      run.YBeforeClass = seenY;
      run.Class = ClassNumber(runs, attribute.Value);
    } else if (attribute.Name == u"y" && !seenY) {
      seenY = true;
      run.HasY = ReadNumber(attribute.Value, run.Y);
    }
  }
  run.ContentContinues = ContinuesRun(content);
  run.ContentBlank = IsBlank(content);
  run.Text = dataText ? *dataText : std::move(content);
  std::replace(run.Text.begin(), run.Text.end(), u'\u200B', u' ');
  return run;
}

// A filled-in text field of a form: the reader writes its value as a paragraph of this class.
bool IsFormFieldValue(const THtNode& n) {
  return n.FTag == u"p" && n.GetAttribute(u"class") == kPdfFormFieldClass;
}

}  // namespace

void AddPdfRuns(const THtDocument& document, TPdfRuns& runs) {
  const auto addRun = [&](const THtNode& n, bool inFormField) {
    const UString* dataText =
        n.HasAttribute(u"data-text") ? &n.GetAttribute(u"data-text") : nullptr;
    runs.Items.push_back(RunOf(runs, n.Attributes(), n.TextContent(), dataText, inFormField));
  };
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (IsFormFieldValue(n)) {
      TPdfRun field;
      field.Kind = TPdfRun::TKind::FormField;
      field.Text = Trim(n.TextContent());
      runs.Items.push_back(std::move(field));
      ForEachElement(&n, [&](const THtNode& inner) {
        if (inner.FTag != u"text") return true;
        addRun(inner, true);
        return false;
      });
      return false;
    }
    if (n.FTag == u"text") {
      addRun(n, false);
      return false;
    }
    for (const auto& attribute : n.Attributes()) {
      if (attribute.Name == u"_toc_id" && attribute.Value.starts_with(kPdfPageId)) {
        TPdfRun start;
        start.Kind = TPdfRun::TKind::PageStart;
        runs.Items.push_back(std::move(start));
      }
    }
    // The reader's notice about pages it could not read in full: the first one counts.
    if (!runs.HasNotice && n.FTag == u"div" && n.GetAttribute(u"class") == kPdfNoticeClass) {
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

namespace {

// Reads one part of the PDF reader's page markup as a stream of tags and text, without building
// a tree: a page of a million runs (a glyph per run, the colour changing at each) would take a
// kilobyte a run as a tree, the runs themselves a few dozen bytes. It reads what the tree walk
// above reads, as the HTML parser would give it: the runs' attributes and text, form field
// values, page starts and the notice. Markup whose reading would depend on the parser's tree
// building or on character handling this reader does not repeat (comments, tables, raw text
// elements, tags inside a run, U+0000, references outside the encoders' set, quotes missing
// around a value) is not read here: Run answers false and the part goes through the parser.
class TPdfMarkupReader {
 public:
  TPdfMarkupReader(UStringView markup, TPdfRuns& runs) : s_(markup), runs_(runs) {}

  bool Run() {
    if (!s_.empty() && s_[0] == u'\uFEFF') return false;
    while (i_ < s_.size()) {
      const size_t open = s_.find(u'<', i_);
      i_ = open == UStringView::npos ? s_.size() : open;
      if (i_ >= s_.size()) break;
      if (!ReadTag()) return false;
      if (!Act()) return false;
    }
    return true;
  }

 private:
  struct TAttribute {
    UString Name, Value;
  };

  static bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
  }
  static bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  }
  static bool IsAsciiAlnum(char16_t c) { return IsAsciiLetter(c) || (c >= u'0' && c <= u'9'); }
  static char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

  // A character a numeric reference may give that the parser gives back as it is.
  static bool PlainReference(uint32_t v) {
    if ((v & 0xFFFE) == 0xFFFE || (v >= 0xFDD0 && v <= 0xFDEF)) return false;
    return (v >= 1 && v <= 8) || (v >= 0x20 && v <= 0x7E) || (v >= 0xA0 && v < 0xD800) ||
           (v >= 0xE000 && v <= 0x10FFFF);
  }

  // What the parser reads in place of a character of the markup: U+FFFD for controls other than
  // TAB, LF, FF and CR and for noncharacters.
  static char32_t AsRead(char32_t c) {
    if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\f' && c != u'\r') ||
        (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
      return 0xFFFD;
    return c;
  }

  // Appends `text` as the parser reads text and attribute values: references decoded, CR LF and
  // CR as LF, controls, noncharacters and lone surrogates as U+FFFD. False for what it would read
  // otherwise.
  static bool Decode(UStringView text, UString& out) {
    for (size_t k = 0; k < text.size(); ++k) {
      const char16_t c = text[k];
      if (c == 0) return false;
      if (c == u'\r') {
        if (k + 1 < text.size() && text[k + 1] == u'\n') ++k;
        out += u'\n';
      } else if (c == u'&') {
        if (k + 1 >= text.size() || !(IsAsciiAlnum(text[k + 1]) || text[k + 1] == u'#')) {
          out += c;
          continue;
        }
        const size_t semi = text.find(u';', k + 1);
        if (semi == UStringView::npos || semi - k > 12) return false;
        const UStringView name = text.substr(k + 1, semi - k - 1);
        uint32_t value = 0;
        if (name[0] == u'#') {
          const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
          const size_t from = hex ? 2 : 1;
          if (name.size() <= from) return false;
          for (size_t d = from; d < name.size(); ++d) {
            const char16_t h = Lower(name[d]);
            const int digit = h >= u'0' && h <= u'9'          ? h - u'0'
                              : hex && h >= u'a' && h <= u'f' ? h - u'a' + 10
                                                              : -1;
            if (digit < 0) return false;
            value = value * (hex ? 16 : 10) + uint32_t(digit);
            if (value > 0x10FFFF) return false;
          }
          if (!PlainReference(value)) return false;
        } else {
          for (char16_t n : name)
            if (!IsAsciiAlnum(n)) return false;
          value = HtEncoderEntityChar(name);
          if (value == 0) return false;
        }
        if (value > 0xFFFF) {
          value -= 0x10000;
          out += char16_t(0xD800 + (value >> 10));
          out += char16_t(0xDC00 + (value & 0x3FF));
        } else {
          out += char16_t(value);
        }
        k = semi;
      } else if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.size() && text[k + 1] >= 0xDC00 &&
                 text[k + 1] <= 0xDFFF) {
        if (AsRead(0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[k + 1] - 0xDC00)) == 0xFFFD) {
          out += u'\uFFFD';
        } else {
          out += c;
          out += text[k + 1];
        }
        ++k;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        out += u'\uFFFD';
      } else {
        out += char16_t(AsRead(c));
      }
    }
    return true;
  }

  // Reads the tag at i_ into name_, attributes_, end_ and selfClosing_.
  bool ReadTag() {
    size_t k = i_ + 1;
    end_ = k < s_.size() && s_[k] == u'/';
    if (end_) ++k;
    if (k >= s_.size() || !IsAsciiLetter(s_[k])) return false;
    name_.clear();
    attributes_.clear();
    selfClosing_ = false;
    for (; k < s_.size() && !IsSpace(s_[k]) && s_[k] != u'/' && s_[k] != u'>'; ++k) {
      if (s_[k] == 0) return false;
      name_ += Lower(s_[k]);
    }
    for (;;) {
      while (k < s_.size() && IsSpace(s_[k])) ++k;
      if (k >= s_.size()) return false;
      if (s_[k] == u'>') break;
      if (s_[k] == u'/') {
        if (k + 1 < s_.size() && s_[k + 1] == u'>') {
          selfClosing_ = true;
          ++k;
          break;
        }
        ++k;
        continue;
      }
      if (end_) return false;
      UString name;
      for (; k < s_.size() && !IsSpace(s_[k]) && s_[k] != u'/' && s_[k] != u'>' && s_[k] != u'=';
           ++k) {
        const char16_t c = s_[k];
        if (c == 0 || c == u'"' || c == u'\'' || c == u'<') return false;
        name += Lower(c);
      }
      if (name.empty()) return false;
      while (k < s_.size() && IsSpace(s_[k])) ++k;
      UString value;
      if (k < s_.size() && s_[k] == u'=') {
        ++k;
        while (k < s_.size() && IsSpace(s_[k])) ++k;
        if (k >= s_.size() || s_[k] != u'"') return false;
        const size_t close = s_.find(u'"', k + 1);
        if (close == UStringView::npos) return false;
        if (!Decode(s_.substr(k + 1, close - k - 1), value)) return false;
        k = close + 1;
        if (k < s_.size() && !IsSpace(s_[k]) && s_[k] != u'/' && s_[k] != u'>') return false;
      }
      // The first of two attributes of one name is the one kept.
      if (std::none_of(attributes_.begin(), attributes_.end(),
                       [&](const TAttribute& a) { return a.Name == name; }))
        attributes_.push_back({std::move(name), std::move(value)});
    }
    i_ = k + 1;
    return true;
  }

  static const UString* Find(const std::vector<TAttribute>& attributes, UStringView name) {
    for (const TAttribute& a : attributes)
      if (a.Name == name) return &a.Value;
    return nullptr;
  }
  const UString* Attribute(UStringView name) const { return Find(attributes_, name); }
  bool ClassIs(UStringView value) const {
    const UString* cls = Attribute(u"class");
    return cls && *cls == value;
  }

  // The decoded text up to the end tag of `tag`, which must come next, with no other tag before it.
  bool TextUpTo(UStringView tag, UString& text) {
    const size_t open = s_.find(u'<', i_);
    if (open == UStringView::npos) return false;
    if (!Decode(s_.substr(i_, open - i_), text)) return false;
    i_ = open;
    return ReadTag() && end_ && name_ == tag;
  }

  bool Act() {
    static const std::u16string_view kRefused[] = {
        u"table",    u"caption",  u"colgroup", u"col",       u"tbody",  u"thead",    u"tfoot",
        u"tr",       u"td",       u"th",       u"select",    u"option", u"optgroup", u"template",
        u"frameset", u"frame",    u"script",   u"textarea",  u"title",  u"xmp",      u"iframe",
        u"noembed",  u"noframes", u"noscript", u"plaintext", u"math"};
    for (UStringView refused : kRefused)
      if (name_ == refused) return false;
    if (end_) return true;
    if (name_ == u"style") {
      // Its rules, up to its end: no tag may stand among them.
      const size_t open = s_.find(u'<', i_);
      if (selfClosing_ || open == UStringView::npos) return false;
      i_ = open;
      return ReadTag() && end_ && name_ == u"style";
    }
    if (name_ == u"text") {
      if (selfClosing_) return false;
      // The end tag's reading takes the place of the run's attributes.
      const std::vector<TAttribute> attributes = std::move(attributes_);
      UString content;
      if (!TextUpTo(u"text", content)) return false;
      runs_.Items.push_back(
          RunOf(runs_, attributes, std::move(content), Find(attributes, u"data-text"), false));
      return true;
    }
    if (name_ == u"p" && ClassIs(kPdfFormFieldClass)) {
      UString value;
      if (selfClosing_ || !TextUpTo(u"p", value)) return false;
      TPdfRun field;
      field.Kind = TPdfRun::TKind::FormField;
      field.Text = Trim(value);
      runs_.Items.push_back(std::move(field));
      return true;
    }
    // A formatting element the parser may open again further on would repeat its page start; the
    // attributes of a second `html` or `body` go onto the first, where the page would start early.
    static const std::u16string_view kFormatting[] = {
        u"a",     u"b",      u"big",    u"code", u"em", u"font", u"i",    u"nobr", u"s",
        u"small", u"strike", u"strong", u"tt",   u"u",  u"html", u"head", u"body"};
    if (const UString* id = Attribute(u"_toc_id"); id && id->starts_with(kPdfPageId)) {
      for (UStringView formatting : kFormatting)
        if (name_ == formatting) return false;
      TPdfRun start;
      start.Kind = TPdfRun::TKind::PageStart;
      runs_.Items.push_back(std::move(start));
    }
    if (!runs_.HasNotice && name_ == u"div" && ClassIs(kPdfNoticeClass)) {
      if (selfClosing_ || !TextUpTo(u"div", runs_.Notice)) return false;
      runs_.HasNotice = true;
    }
    return true;
  }

  UStringView s_;
  TPdfRuns& runs_;
  size_t i_ = 0;
  UString name_;
  std::vector<TAttribute> attributes_;
  bool end_ = false;
  bool selfClosing_ = false;
};

}  // namespace

bool ReadPdfMarkup(UStringView part, TPdfRuns& runs) {
  const size_t items = runs.Items.size();
  const bool hadNotice = runs.HasNotice;
  if (TPdfMarkupReader(part, runs).Run()) return true;
  runs.Items.resize(items);
  if (!hadNotice) {
    runs.HasNotice = false;
    runs.Notice.clear();
  }
  return false;
}

void AddPdfRuns(UString&& part, TPdfRuns& runs) {
  if (ReadPdfMarkup(part, runs)) return;
  THtDocument tree;
  tree.Parse(std::move(part));
  AddPdfRuns(tree, runs);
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

TWalkLines WalkPdfRuns(TPdfRuns runs, const TPdfWalkOptions& options) {
  using TKind = TPdfRun::TKind;
  const TPdfStatistics stats = PdfRunStatistics(runs);
  const bool hasHeader = stats.MinY < 10000;
  const bool hasFooter = stats.MaxY > -1;
  // A running header, footer or page number repeats from page to page: a document of one page
  // has none.
  const int64_t pageCount =
      std::count_if(runs.Items.begin(), runs.Items.end(),
                    [](const TPdfRun& run) { return run.Kind == TPdfRun::TKind::PageStart; });
  const bool removeRunning =
      options.RemoveHeadersFooters && (hasHeader || hasFooter) && pageCount > 1;
  auto inHeaderZone = [&](double y) { return hasHeader && y < stats.MinY + 10; };
  auto inFooterZone = [&](double y) { return hasFooter && y > stats.MaxY - 10; };

  // The line of a run in the header or footer zone with the text of the runs that go on from it
  // ("Page " and a bold "3" are one line), by the index of the run that starts it.
  // A line counts as running when it stands in its zone on more than one page (a title drawn
  // twice on one page to look bold is not a header): the pages of each line, counted once each.
  struct TPages {
    int64_t Last = -1;
    int64_t Count = 0;
  };
  std::unordered_map<size_t, UString> lineOf;
  std::vector<std::pair<size_t, int64_t>> heads;  // the index of each head line and its page
  std::unordered_map<UString, TPages> headerCount, footerCount;
  if (removeRunning) {
    bool haveHead = false;
    UString* headLine = nullptr;
    int64_t runPage = 0;
    for (size_t i = 0; i < runs.Items.size(); ++i) {
      const TPdfRun& run = runs.Items[i];
      if (run.Kind == TKind::PageStart) ++runPage;
      if (run.Kind != TKind::Run) continue;
      if (ContinuesRun(run.Text) && haveHead) {
        if (headLine) *headLine += UStringView(run.Text).substr(1);
        continue;
      }
      haveHead = true;
      headLine = nullptr;
      if (run.HasY && (inHeaderZone(run.Y) || inFooterZone(run.Y))) {
        headLine = &(lineOf[i] = run.Text);
        heads.emplace_back(i, runPage);
      }
    }
    for (const auto& [index, onPage] : heads) {
      UString& line = lineOf[index];
      line = Trim(line);
      TPages& pages = (inHeaderZone(runs.Items[index].Y) ? headerCount : footerCount)[line];
      if (pages.Last != onPage) ++pages.Count;
      pages.Last = onPage;
    }
  }

  const bool perRun = options.Joining == TPdfRunJoining::LinePerRun;
  const double typical = static_cast<double>(stats.TypicalStep);
  TWalkLines lines;
  UString pending;
  // The style of the run before; the document's first run follows no style, so its class is no
  // change (else the document would open with two empty paragraphs and lose its first mark).
  uint32_t prevClass = 0;
  bool haveClass = false;
  double prevY = 0;
  int64_t page = 0;
  bool inRange = true;
  bool classChanged = false;

  // Ends the paragraph being built: it gets its closing mark and, line per run, an empty line.
  // Joined per paragraph, a paragraph holds only runs of pages in the range, and it is written
  // even when the run that ends it lies on a page past the range.
  auto finishParagraph = [&] {
    pending += kParagraphMark;
    if (inRange || !perRun) {
      lines.push_back(std::move(pending));
      if (perRun) lines.emplace_back();
    }
    pending.clear();
  };
  // The index of the line the last run was written to, while nothing else came after it.
  size_t runLine = SIZE_MAX;
  bool seenRun = false, prevSkipped = false;
  auto flushRun = [&] {
    if (perRun && !pending.empty()) {
      if (inRange) {
        lines.push_back(std::move(pending));
        runLine = lines.size() - 1;
      }
      pending.clear();
    }
  };

  for (size_t index = 0; index < runs.Items.size(); ++index) {
    TPdfRun& n = runs.Items[index];
    if (n.InFormField) continue;
    flushRun();
    if (n.Kind == TKind::FormField) {
      const UString& value = n.Text;
      if (!value.empty() && inRange) {
        if (perRun) {
          lines.push_back(UString(kParagraphMark) + value);
        } else {
          if (!pending.empty()) finishParagraph();
          pending = value;
          finishParagraph();
        }
      }
      runLine = SIZE_MAX;
      seenRun = false;
      continue;
    }
    if (n.Kind == TKind::PageStart) {
      ++page;
      if (options.LimitPages) inRange = options.Pages.First <= page && page <= options.Pages.Last;
      continue;
    }
    if (!perRun && !inRange) continue;
    if (ContinuesRun(n.Text) && seenRun) {
      // Its baseline may be raised or lowered (the E of a TeX logo): that starts no line.
      const UStringView text = UStringView(n.Text).substr(1);
      prevClass = n.Class;
      haveClass = true;
      if (prevSkipped) continue;
      if (perRun && pending.empty() && inRange && !lines.empty() && runLine == lines.size() - 1)
        lines.back() += text;
      else pending += text;
      continue;
    }
    seenRun = true;
    // A run marked as going on from one the walk never joined (the first, the first after a form
    // field) starts its line: the mark is the reader's, not the document's.
    if (ContinuesRun(n.Text)) n.Text.erase(0, 1);
    bool skip = false;
    bool newLine = false;
    const auto readClass = [&] {
      if (!n.HasClass) return;
      if (haveClass && n.Class != prevClass) classChanged = true;
      prevClass = n.Class;
      haveClass = true;
    };
    const auto readY = [&] {
      if (!n.HasY) return;
      const double y = n.Y;
      const int64_t step = Step(y, prevY);
      if (removeRunning) {
        auto running = [&](const std::unordered_map<UString, TPages>& counts) {
          const auto joined = lineOf.find(index);
          const UString line = joined != lineOf.end() ? joined->second : Trim(n.Text);
          const auto found = counts.find(line);
          return (found != counts.end() && found->second.Count > 1) || IsPageNumberLine(line);
        };
        if (inHeaderZone(y)) skip = running(headerCount);
        else if (inFooterZone(y)) skip = running(footerCount);
      }
      if (static_cast<double>(step) > 1.25 * typical || step < -2) {
        if (!pending.empty()) finishParagraph();
        else pending = UString(kParagraphMark);
      }
      if (classChanged && -4 < step && step < 4) classChanged = false;
      newLine = step > 0;
      prevY = y;
    };
    if (n.YBeforeClass) {
      readY();
      readClass();
    } else {
      readClass();
      readY();
    }
    if (classChanged) {
      if (!pending.empty()) finishParagraph();
      classChanged = false;
    }
    prevSkipped = skip;
    // Joined into one line, a run that starts a new line of the page is a word of its own.
    if (!skip && !perRun && newLine && !pending.empty() && pending.back() > u' ' &&
        !pending.ends_with(kParagraphMark) && !n.Text.empty() && n.Text.front() > u' ')
      pending += u' ';
    // A run's text is not read again once it is in the line: a long document's text is held once.
    if (!skip && pending.empty()) pending = std::move(n.Text);
    else if (!skip) pending += n.Text;
  }
  if (perRun) flushRun();
  else if (!pending.empty()) lines.push_back(std::move(pending));
  return lines;
}
