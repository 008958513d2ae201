#include "corpus/ReaderWalks.h"

#include <unicode/uchar.h>
#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "docconv/base/ReaderNotice.h"
#include "platform/HtDocument.h"
#include "platform/HtmlEncode.h"

namespace {

constexpr char16_t kNbsp = 0x00A0;
constexpr UStringView kParagraphMark = u"<p/>";

bool StartsWith(UStringView text, UStringView prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool IsNbspOnly(UStringView text) { return text.size() == 1 && text[0] == kNbsp; }

// A DOCX paragraph that shows nothing: the reader's "&nbsp;" of an empty paragraph, or only the
// zero-width spaces it writes for runs without text (a page break, say) among white space.
bool IsEmptyDocxParagraph(UStringView text) {
  if (IsNbspOnly(text)) return true;
  bool zeroWidth = false;
  for (char16_t c : text) {
    if (c == u'\u200B') zeroWidth = true;
    else if (c > u' ' && c != kNbsp) return false;
  }
  return zeroWidth;
}

// What a reader tells about what it did not read: no text of the document.
bool IsReaderNotice(const THtNode& n) {
  return n.FTag == u"div" && n.GetAttribute(u"class") == kReaderNoticeClass;
}

bool IsBlank(UStringView text) {
  for (char16_t c : text)
    if (c > u' ') return false;
  return true;
}

bool IsHeadingTag(UStringView tag) {
  return tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6';
}

// The node after `node` and its subtree in document order, or nullptr at the end of `root`.
const THtNode* NextAfterSubtree(const THtNode* node, const THtNode* root) {
  for (; node != nullptr && node != root; node = node->Parent())
    if (const THtNode* sibling = node->NextSibling()) return sibling;
  return nullptr;
}

// Visits every element below `root` in document order, each before its children; `visit` returns
// false to leave an element's subtree out.
template <class Visit>
void ForEachElement(const THtNode* root, Visit&& visit) {
  const THtNode* node = root->FirstChild();
  while (node != nullptr) {
    const bool descend = node->IsElement() ? visit(*node) : false;
    if (descend && node->FirstChild() != nullptr) node = node->FirstChild();
    else node = NextAfterSubtree(node, root);
  }
}

// What a `br` gives in a paragraph's text: nothing, a space, or a blank between the words on
// either side of it (none where white space already stands there).
enum class TBreakText { None, Space, WordGap };

// The text of `element`'s subtree without the subtrees `excluded` says are elements of their own,
// each `br` as `breaks` says. Where breaks are word gaps, the text of an `svg` (a drawing's own
// text: WordArt, a metafile's labels) is kept apart from the text around it, while the text on
// either side of a drawing that shows none stays as it runs.
template <class Excluded>
UString OwnText(const THtNode& element, Excluded&& excluded, TBreakText breaks) {
  UString text;
  bool gap = false;
  // The drawings being read, innermost last: where the text stood on entering and the gap then.
  struct TOpenDrawing {
    const THtNode* Node;
    size_t Length;
    bool Gap;
  };
  std::vector<TOpenDrawing> drawings;
  const THtNode* node = element.FirstChild();
  while (node != nullptr) {
    bool descend = true;
    if (node->IsText()) {
      const UString& part = node->Text();
      if (gap && !part.empty() && !text.empty() && text.back() > u' ' && part.front() > u' ')
        text += u' ';
      if (!part.empty()) gap = false;
      text += part;
    } else if (node->IsElement()) {
      if (excluded(*node)) {
        descend = false;
      } else if (breaks == TBreakText::Space && node->IsLineBreak()) {
        text += u' ';
      } else if (breaks == TBreakText::WordGap && node->IsLineBreak()) {
        gap = true;
      } else if (breaks == TBreakText::WordGap && node->FTag == u"svg") {
        drawings.push_back({node, text.size(), gap});
        gap = true;
      }
    }
    if (descend && node->FirstChild() != nullptr) {
      node = node->FirstChild();
      continue;
    }
    // Leave the node, and each ancestor it ends, up to the next sibling.
    for (; node != nullptr && node != &element; node = node->Parent()) {
      if (!drawings.empty() && drawings.back().Node == node) {
        gap = text.size() > drawings.back().Length || drawings.back().Gap;
        drawings.pop_back();
      }
      if (const THtNode* sibling = node->NextSibling()) {
        node = sibling;
        break;
      }
    }
    if (node == &element) node = nullptr;
  }
  return text;
}

bool IsDocxParagraph(const THtNode& n) {
  return (n.FTag == u"div" && StartsWith(n.GetAttribute(u"class"), u"docpara")) ||
         n.FTag == u"li" || IsHeadingTag(n.FTag);
}

// The elements that give lines of their own.
bool IsDocxLineElement(const THtNode& n) {
  return (n.FTag == u"div" && StartsWith(n.GetAttribute(u"class"), u"docpara")) || n.FTag == u"li";
}

bool IsDocxLooseHolder(const THtNode& n) { return IsDocxParagraph(n) || n.FTag == u"span"; }

}  // namespace

namespace {

// Whether an element lies inside a paragraph or a span, remembered per element so that deep
// nesting costs one step per element.
class TDocxHolders {
 public:
  bool Inside(const THtNode& node) {
    std::vector<const THtNode*> path;
    bool inside = false;
    for (const THtNode* p = node.Parent(); p != nullptr; p = p->Parent()) {
      if (const auto known = inside_.find(p); known != inside_.end()) {
        inside = known->second;
        break;
      }
      path.push_back(p);
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      inside = inside || ((*it)->IsElement() && IsDocxLooseHolder(**it));
      inside_[*it] = inside;
    }
    return inside;
  }

 private:
  // For each element: it or an ancestor holds paragraph text.
  std::unordered_map<const THtNode*, bool> inside_;
};

}  // namespace

TWalkLines WalkDocxOutput(const THtDocument& document) {
  TWalkLines lines;
  UString loose;
  TDocxHolders holders;
  // The reader writes a section's header and footer blocks where the section starts and again
  // where it ends, so the block of one part (named by its id) can stand more than once: a header
  // gives its text where it first stands, a footer where it last stands (after the body of a
  // document of one section).
  std::unordered_map<UString, const THtNode*> lastFooter;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (n.FTag == u"div" && n.GetAttribute(u"class") == u"pagefooter")
      lastFooter[n.GetAttribute(u"id")] = &n;
    return true;
  });
  std::unordered_set<UString> headersTaken;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (n.FTag == u"div") {
      if (!IsNbspOnly(loose) && loose.size() > 1) {
        lines.push_back(loose);
        lines.emplace_back();
        loose.clear();
      }
      const UString& kind = n.GetAttribute(u"class");
      if (kind == u"pageheader" && !headersTaken.insert(n.GetAttribute(u"id")).second) return false;
      if (kind == u"pagefooter") {
        const auto last = lastFooter.find(n.GetAttribute(u"id"));
        if (last == lastFooter.end() || last->second != &n) return false;
      }
      if (StartsWith(kind, u"docpara")) {
        loose.clear();
        UString para = OwnText(n, IsDocxLineElement, TBreakText::WordGap);
        if (!IsEmptyDocxParagraph(para)) {
          lines.push_back(std::move(para));
          lines.emplace_back();
        }
      }
    } else if (n.FTag == u"span") {
      // Text outside every paragraph (a link between paragraphs, say) waits for the next `div`;
      // text inside one is already part of that paragraph's line.
      if (!holders.Inside(n)) loose += n.TextContent();
    } else if (n.FTag == u"li") {
      UString para = OwnText(n, IsDocxLineElement, TBreakText::WordGap);
      if (!IsEmptyDocxParagraph(para)) {
        lines.push_back(std::move(para));
        lines.emplace_back(kParagraphMark);
      }
    }
    return true;
  });
  return lines;
}

namespace {

bool IsWordParagraph(const THtNode& n) {
  const UString& t = n.FTag;
  return t == u"div" || t == u"p" || t == u"li" || t == u"td" || IsHeadingTag(t);
}

}  // namespace

TWalkLines WalkWordOutput(const THtDocument& document) {
  TWalkLines lines;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (IsReaderNotice(n)) return false;
    if (!IsWordParagraph(n)) return true;
    UString para = OwnText(n, IsWordParagraph, TBreakText::Space);
    if (!para.empty() && para.back() == kNbsp) para.pop_back();
    if (!IsBlank(para)) {
      lines.push_back(std::move(para));
      lines.emplace_back();
    }
    return true;
  });
  return lines;
}

namespace {

bool IsRtfParagraph(const THtNode& n) { return n.FTag == u"p" || n.FTag == u"li"; }

}  // namespace

TWalkLines WalkRtfOutput(const THtDocument& document) {
  TWalkLines lines;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (IsRtfParagraph(n)) {
      // A line break inside a paragraph separates its words.
      UString para = OwnText(n, IsRtfParagraph, TBreakText::Space);
      if (!IsNbspOnly(para)) {
        lines.push_back(std::move(para));
        lines.emplace_back();
      }
    }
    return true;
  });
  return lines;
}

namespace {

// The blocks of a slide whose texts must not run together. A picture (`svg`) is one; its `text`
// elements are not: a metafile draws a word a glyph or a run at a time, and its converter already
// puts a blank between labels that stand apart.
bool IsSlideBlock(const THtNode& n) {
  const UString& t = n.FTag;
  return t == u"p" || t == u"li" || t == u"br" || t == u"div" || t == u"td" || t == u"svg" ||
         IsHeadingTag(t);
}

// The slide's text with a space where one block ends and the next begins.
UString SlideText(const THtNode& slide) {
  UString text;
  bool separate = false;
  const THtNode* node = slide.FirstChild();
  while (node != nullptr) {
    if (node->IsElement() && IsSlideBlock(*node)) {
      separate = true;
    } else if (node->IsText() && IsNbspOnly(node->Text())) {
      // A lone no-break space is the empty text cell a drawn shape outline carries, or a run of
      // one blank: no text, but the words on either side of it stay apart.
      separate = true;
    } else if (node->IsText() && !node->Text().empty()) {
      if (separate && !text.empty() && text.back() > u' ' && node->Text().front() > u' ')
        text += u' ';
      separate = false;
      // Line breaks in the markup between a slide's shapes are white space: a slide stays one line.
      for (char16_t c : node->Text()) text += c == u'\r' || c == u'\n' || c == u'\t' ? u' ' : c;
    }
    if (node->FirstChild() != nullptr) {
      node = node->FirstChild();
      continue;
    }
    // Leaving a block separates it from what follows.
    const THtNode* closed = node;
    node = nullptr;
    for (; closed != nullptr && closed != &slide; closed = closed->Parent()) {
      if (closed->IsElement() && IsSlideBlock(*closed)) separate = true;
      if (const THtNode* sibling = closed->NextSibling()) {
        node = sibling;
        break;
      }
    }
  }
  return text;
}

}  // namespace

TWalkLines WalkSlideOutput(const THtDocument& document) {
  TWalkLines lines;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (n.FTag != u"div") return true;
    if (StartsWith(n.GetAttribute(u"class"), u"slide")) {
      UString para = SlideText(n);
      if (!IsBlank(para)) {
        lines.push_back(std::move(para));
        lines.emplace_back();
      }
    }
    return false;
  });
  return lines;
}

namespace {

// A part of a book's body: a chapter, and the preface and appendices around the chapters.
bool IsBookPart(const THtNode& n) {
  return (n.FTag == u"div" || n.FTag == u"section") &&
         (n.HasAttributeValue(u"class", u"chapter") || n.HasAttributeValue(u"class", u"preface") ||
          n.HasAttributeValue(u"class", u"appendix"));
}

}  // namespace

TWalkLines WalkEpubOutput(const THtDocument& document) {
  TWalkLines lines;
  bool hasChapters = false;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (IsBookPart(n)) hasChapters = true;
    return !hasChapters;
  });
  bool inChapter = !hasChapters;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    const UString& t = n.FTag;
    if (inChapter) {
      const bool heading = IsHeadingTag(t);
      if (heading || t == u"p" || t == u"li" || t == u"dt" || t == u"dd") {
        // A heading is a paragraph of its own: it must not run on from the text before it.
        if (heading && !lines.empty() && lines.back() != kParagraphMark)
          lines.emplace_back(kParagraphMark);
        lines.push_back(n.TextContent());
        if (heading) lines.emplace_back(kParagraphMark);
        return false;  // what it holds is already in its line
      }
      if ((t == u"div" || t == u"ul") &&
          (n.HasAttributeValue(u"class", u"footnotes") || n.HasAttributeValue(u"class", u"index")))
        inChapter = false;
    } else if (IsBookPart(n)) {
      inChapter = true;
    }
    return true;
  });
  return lines;
}

UString ReaderNotice(const THtDocument& document) {
  UString notice;
  ForEachElement(document.Root(), [&](const THtNode& n) {
    if (notice.empty() && IsReaderNotice(n)) notice = n.TextContent();
    return notice.empty();
  });
  return notice;
}

TPdfPageRange ParsePdfPageRange(UStringView text) {
  auto readInt = [](UStringView digits, int64_t& out) {
    std::string ascii;
    for (char16_t c : digits) {
      if (c > 0x7F) return;
      ascii += static_cast<char>(c);
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc() && end == ascii.data() + ascii.size() && !ascii.empty()) out = value;
  };
  TPdfPageRange range;
  const size_t dash = text.find(u'-');
  if (!StartsWith(text, u"-"))
    readInt(dash == UStringView::npos ? text : text.substr(0, dash), range.First);
  if (text.empty() || text.back() != u'-')
    readInt(dash == UStringView::npos ? text : text.substr(dash + 1), range.Last);
  return range;
}

UString ValidPageRangeText(UStringView typed) {
  bool dashSeen = false;
  size_t i = 0;
  for (; i < typed.size(); ++i) {
    const char16_t c = typed[i];
    if (c >= u'0' && c <= u'9') continue;
    if (c == u'-' && !dashSeen) {
      dashSeen = true;
      continue;
    }
    break;
  }
  return UString(typed.substr(0, i));
}

namespace {

// A Roman numeral as page numbers are written: well formed, all in one case.
bool IsRomanNumber(UStringView word) {
  if (word.empty()) return false;
  const bool lower = word[0] >= u'a';
  std::string upper;
  for (char16_t c : word) {
    if ((c >= u'a') != lower) return false;
    upper += char(lower ? c - (u'a' - u'A') : c);
  }
  // Thousands, hundreds, tens and units, each as a numeral writes them.
  static const char* const kDigits[4][10] = {
      {"", "M", "MM", "MMM"},
      {"", "C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"},
      {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"},
      {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"}};
  std::string_view rest = upper;
  for (const auto& place : kDigits) {
    size_t best = 0;
    for (const char* digit : place) {
      if (!digit) continue;
      const size_t n = std::char_traits<char>::length(digit);
      if (n > best && rest.substr(0, n) == digit) best = n;
    }
    rest.remove_prefix(best);
  }
  return rest.empty();
}

// An Arabic number, a Roman numeral, or a number in CJK numerals, "第" allowed in front.
bool IsPageNumberWord(UStringView word) {
  constexpr UStringView kCJKNumerals = u"一二三四五六七八九十百千";
  if (word.starts_with(u'第')) word.remove_prefix(1);
  if (word.empty()) return false;
  if (std::all_of(word.begin(), word.end(),
                  [](char16_t c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }))
    return true;
  if (std::all_of(word.begin(), word.end(),
                  [&](char16_t c) { return kCJKNumerals.find(c) != UStringView::npos; }))
    return true;
  return IsRomanNumber(word);
}

bool IsSpaceChar(char16_t c) {
  const int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

bool IsPageNumberLine(UStringView line) {
  static const UStringView kPageWords[] = {u"Page ", u"页",   u"頁",     u"ページ", u"Página ",
                                           u" of ",  u"，共", u"、合計", u" de ",   u" sur "};
  constexpr UStringView kNumerals = u"iIvVxXlLcCmM一二三四五六七八九十第百千";
  // The page words stand apart from the numbers they name.
  UString rest(line);
  for (UStringView word : kPageWords) rest = ReplaceAll(rest, word, u" ");
  for (char16_t c : rest) {
    if (kNumerals.find(c) != UStringView::npos || c == 0x00AD) continue;
    switch (u_charType(c)) {
      case U_DECIMAL_DIGIT_NUMBER:
      case U_SPACE_SEPARATOR:
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
      case U_CONNECTOR_PUNCTUATION:
      case U_DASH_PUNCTUATION:
      case U_START_PUNCTUATION:
      case U_END_PUNCTUATION:
      case U_INITIAL_PUNCTUATION:
      case U_FINAL_PUNCTUATION:
      case U_OTHER_PUNCTUATION: continue;
      default: return false;
    }
  }
  // What is left must read as a page number: one number, or two ("3 of 10", "3 / 10"), each a
  // word of its own with at most punctuation around it. "1,250", "12.03.2024" and "Civil" are
  // text, not page numbers.
  int numbers = 0;
  size_t i = 0;
  while (i < rest.size()) {
    if (IsSpaceChar(rest[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < rest.size() && !IsSpaceChar(rest[end])) ++end;
    UStringView word = UStringView(rest).substr(i, end - i);
    i = end;
    const auto isPunctuation = [](char16_t c) {
      return c == 0x00AD || (u_ispunct(c) && c != u'第');
    };
    while (!word.empty() && isPunctuation(word.front())) word.remove_prefix(1);
    while (!word.empty() && isPunctuation(word.back())) word.remove_suffix(1);
    if (word.empty()) continue;
    if (!IsPageNumberWord(word)) return false;
    ++numbers;
  }
  return numbers <= 2;
}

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
  return n.FTag == u"p" && n.GetAttribute(u"class") == u"pdfformfield";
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
      if (attribute.Name == u"_toc_id" && StartsWith(attribute.Value, u"pdfpage")) {
        TPdfRun start;
        start.Kind = TPdfRun::TKind::PageStart;
        runs.Items.push_back(std::move(start));
      }
    }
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
    if (name_ == u"p" && ClassIs(u"pdfformfield")) {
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
    if (const UString* id = Attribute(u"_toc_id"); id && StartsWith(*id, u"pdfpage")) {
      for (UStringView formatting : kFormatting)
        if (name_ == formatting) return false;
      TPdfRun start;
      start.Kind = TPdfRun::TKind::PageStart;
      runs_.Items.push_back(std::move(start));
    }
    if (!runs_.HasNotice && name_ == u"div" && ClassIs(kReaderNoticeClass)) {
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
