/*
 * Provides font metrics and font-name helpers. Standard14Widths reads fixed widths for the
 * standard PDF fonts from a resource table. ReadCIDWidths turns a /W array, first converted by
 * WidthsElements, into TWidthRuns: sorted runs that either share one width or index into a flat
 * values vector. LineWidth, NormalizeAscentDescent and NormalizeFontName compute text width, scale
 * vertical metrics and map font names to system family names with bold and italic flags.
 */
#include "pdf/FontMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>

#include "pdf/PDFObjects.h"
#include "platform/Resources.h"

namespace {

// Table order of the STD14WIDTHS resource: 226 signed 16-bit little-endian widths each.
enum TWidthTable {
  kHelvetica,
  kHelveticaBold,
  kTimesRoman,
  kTimesItalic,
  kTimesBold,
  kTimesBoldItalic,
  kSymbol,
  kZapfDingbats,
  kWidthTableCount
};
constexpr int kCodes = kStandard14LastChar - kStandard14FirstChar + 1;

struct TNamedTable {
  const char* Name;
  int Table;  // -1: every width 600
};
// Oblique styles share the upright widths.
constexpr TNamedTable kStandardFonts[] = {
    {"Helvetica", kHelvetica},
    {"Arial", kHelvetica},
    {"Helvetica-Bold", kHelveticaBold},
    {"Helvetica-Oblique", kHelvetica},
    {"Helvetica-BoldOblique", kHelveticaBold},
    {"Times", kTimesRoman},
    {"Times-Roman", kTimesRoman},
    {"Times-Bold", kTimesBold},
    {"Times-Oblique", kTimesItalic},
    {"Times-Italic", kTimesItalic},
    {"Times-BoldOblique", kTimesBoldItalic},
    {"Times-BoldItalic", kTimesBoldItalic},
    {"Courier", -1},
    {"Courier-Bold", -1},
    {"Courier-Oblique", -1},
    {"Courier-BoldOblique", -1},
    {"Symbol", kSymbol},
    {"ZapfDingbats", kZapfDingbats},
};

// Rounds to the nearest integer in the current rounding mode; NaN fails both comparisons, so it
// gives 0, as does any value outside int32_t.
int32_t Rounded(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int32_t>(r);
}

}  // namespace

std::vector<int32_t> Standard14Widths(std::string_view baseFont) {
  for (const TNamedTable& font : kStandardFonts) {
    if (baseFont != font.Name) continue;
    // The Courier styles need no resource: every code is 600 wide.
    if (font.Table < 0) return std::vector<int32_t>(kCodes, 600);
    auto bytes = FindResource("STD14WIDTHS");
    // Each table is kCodes two-byte widths; a resource too short for all eight tables gives an
    // empty vector, as an unknown name does.
    if (!bytes || bytes->size() < size_t(kWidthTableCount) * kCodes * 2) return {};
    std::vector<int32_t> widths(kCodes);
    const uint8_t* p = bytes->data() + size_t(font.Table) * kCodes * 2;
    for (int i = 0; i < kCodes; ++i)
      widths[i] = static_cast<int16_t>(uint16_t(p[2 * i]) | uint16_t(p[2 * i + 1]) << 8);
    return widths;
  }
  return {};
}

TWidthRuns::TWidthRuns(std::vector<int32_t> widths)
    : values_(std::move(widths)), size_(values_.size()) {
  // The whole vector becomes one list run from index 0 into values_ at offset 0.
  if (!values_.empty()) runs_.push_back({0, uint32_t(values_.size() - 1), 0, 0});
}

int32_t TWidthRuns::operator[](size_t i) const {
  // Only the last run starting at or before i can hold it, provided runs are sorted by First and
  // disjoint, as Finish and ReadCIDWidths leave them.
  auto run = std::upper_bound(runs_.begin(), runs_.end(), i,
                              [](size_t at, const TRun& r) { return at < r.First; });
  if (run == runs_.begin()) return default_;
  --run;
  if (i > run->Last) return default_;
  // ValuesAt below 0 marks a single-width run; otherwise it is an offset, e.g. First 10, ValuesAt
  // 5, i 12 reads values_[7].
  return run->ValuesAt < 0 ? run->Width : values_[size_t(run->ValuesAt) + (i - run->First)];
}

void TWidthRuns::AddRun(uint32_t first, uint32_t last, int32_t width) {
  runs_.push_back({first, last, width, -1});
}

std::vector<int32_t>& TWidthRuns::AddListRun(uint32_t first, uint32_t last) {
  // The run's widths start at the current end of values_, so the caller must append exactly last -
  // first + 1 widths before adding another list run.
  runs_.push_back({first, last, 0, int64_t(values_.size())});
  return values_;
}

void TWidthRuns::Finish(size_t size, int32_t defaultWidth) {
  std::sort(runs_.begin(), runs_.end(),
            [](const TRun& a, const TRun& b) { return a.First < b.First; });
  size_ = size;
  default_ = defaultWidth;
}

TCIDWidths ReadCIDWidths(std::span<const TWidthsElement> w, int32_t dw) {
  // The array is read as spans of CIDs first; a later span overrides an earlier one. The spans
  // are then painted from the last to the first, each CID once, into runs: an array that sets
  // the same CIDs over and over costs its length plus the runs it leaves, and a range over every
  // CID is one run, not a table of 65,536 widths.
  struct TSpan {
    int64_t First, Last;              // CIDs, within 0..kMaxWidthCID
    int32_t Width;                    // a range's width
    const std::vector<double>* List;  // a list's widths, the first of them for CID ListFirst
    int64_t ListFirst;
  };
  std::vector<TSpan> spans;
  TCIDWidths result;
  size_t size = 0;  // the table's size grows in steps of 64 past each CID beyond it, as CIDs come
  auto add = [&](const TSpan& span) {
    if (span.First > span.Last) return;
    // This is the first span in array order, not the smallest CID.
    if (result.FirstWidthCID < 0) result.FirstWidthCID = static_cast<int32_t>(span.First);
    if (size_t(span.Last) >= size) {
      const size_t from = std::max(size_t(span.First), size);
      // For example, size 0 and span 0..99 give 128; a following span 200..210 gives 200 + 64 =
      // 264.
      size = from + 64 * ((size_t(span.Last) - from) / 64 + 1);
    }
    spans.push_back(span);
  };
  auto number = [](const TWidthsElement& e) {
    return std::holds_alternative<double>(e) ? std::get<double>(e) : 0.0;
  };
  size_t j = 0;
  // Element j is a first CID; an array at j + 1 is a list of widths, otherwise j + 1 is the last
  // CID and j + 2 the width. Non-numbers count as 0.
  while (j + 1 < w.size()) {
    const double first = std::nearbyint(number(w[j]));
    if (const auto* list = std::get_if<std::vector<double>>(&w[j + 1])) {
      // The span is clipped to 0..kMaxWidthCID, but ListFirst keeps the unclipped start so that c
      // - ListFirst indexes the list: first -2 with five widths gives CIDs 0..2, and CID 0 reads
      // element 2.
      if (!list->empty() && first <= double(kMaxWidthCID) &&
          first + double(list->size() - 1) >= 0) {
        const int64_t from = int64_t(first);
        add({std::max<int64_t>(from, 0),
             std::min<int64_t>(from + int64_t(list->size()) - 1, kMaxWidthCID), 0, list, from});
      }
      j += 2;
    } else {
      // A range missing its width ends the reading.
      if (j + 2 >= w.size()) break;
      const double last = std::min(std::nearbyint(number(w[j + 1])), double(kMaxWidthCID));
      if (last >= 0 && first <= last)
        add({int64_t(std::max(first, 0.0)), int64_t(last), Rounded(number(w[j + 2])), nullptr, 0});
      j += 3;
    }
  }
  // The CIDs painted so far, as disjoint intervals (first to last) that do not touch: a span
  // paints only the gaps it finds between them and then joins them into one interval.
  std::map<int64_t, int64_t> painted;
  auto paint = [&](const TSpan& span, int64_t from, int64_t to) {
    if (from > to) return;
    if (!span.List) {
      result.Widths.AddRun(uint32_t(from), uint32_t(to), span.Width);
      return;
    }
    std::vector<int32_t>& values = result.Widths.AddListRun(uint32_t(from), uint32_t(to));
    for (int64_t c = from; c <= to; ++c)
      values.push_back(Rounded((*span.List)[size_t(c - span.ListFirst)]));
  };
  // Later spans paint first and earlier ones only fill the gaps left, so the last entry for a CID
  // wins and each CID is painted once.
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    int64_t lo = span->First, hi = span->Last, c = span->First;
    auto it = painted.upper_bound(span->First);
    // An interval that starts before the span but reaches or touches its first CID is merged too.
    if (it != painted.begin() && std::prev(it)->second + 1 >= span->First) --it;
    // For example, painted {5..9} and span 0..20 paint 0..4, skip to 10, paint 10..20 below, and
    // leave {0..20}.
    while (it != painted.end() && it->first <= span->Last + 1) {
      paint(*span, c, std::min(span->Last, it->first - 1));
      c = std::max(c, it->second + 1);
      lo = std::min(lo, it->first);
      hi = std::max(hi, it->second);
      it = painted.erase(it);
    }
    paint(*span, c, span->Last);
    painted.emplace(lo, hi);
  }
  result.Widths.Finish(size, dw);
  return result;
}

std::vector<TWidthsElement> WidthsElements(TPDFArray& w) {
  std::vector<TWidthsElement> out;
  out.reserve(w.Count());
  for (size_t i = 0; i < w.Count(); ++i) {
    TPDFObject* item = w.GetItem(i);
    if (TPDFArray* list = item ? item->AsArray() : nullptr) {
      std::vector<double> numbers(list->Count());
      for (size_t k = 0; k < list->Count(); ++k) numbers[k] = list->GetNumberAt(k);
      out.emplace_back(std::move(numbers));
    } else {
      out.emplace_back(item ? item->GetNumber() : 0.0);
    }
  }
  return out;
}

float LineWidth(std::span<const int32_t> widths, int32_t firstChar, int32_t missingWidth,
                std::span<const uint32_t> codes, float size) {
  double sum = 0;
  for (uint32_t code : codes) {
    // Widths are in thousandths of the size; codes outside the table or with width 0 take
    // missingWidth, e.g. widths 500 and 600 at size 12 give 13.2.
    const int64_t i = int64_t(code) - firstChar;
    const int32_t width = i >= 0 && i < int64_t(widths.size()) ? widths[size_t(i)] : 0;
    sum += width != 0 ? width : missingWidth;
  }
  return static_cast<float>(sum * size / 1000);
}

TAscentDescent NormalizeAscentDescent(int32_t ascent, int32_t descent) {
  // Scales so that ascent plus the magnitude of descent is 1000: 900 and -300 give 750 and -250; a
  // total of 0 or less is returned unchanged.
  const double l = std::abs(double(descent)) + ascent;
  if (l <= 0) return {ascent, descent};
  return {Rounded(ascent / l * 1000), Rounded(descent / l * 1000)};
}

UString NormalizeFontName(UStringView fontName, bool hasProgram, int64_t objectNumber, bool& bold,
                          bool& italic) {
  UString name(fontName);
  // A style after a comma sets the flags; the suffix is removed only when the font has no program.
  const size_t comma = name.find(u',');
  if (comma != UString::npos) {
    const UString style = Trim(UStringView(name).substr(comma + 1));
    if (style == u"Bold" || style == u"BoldMT") bold = true;
    if (style == u"Italic") italic = true;
    if (style == u"BoldItalic") bold = italic = true;
    if (!hasProgram) name.resize(comma);
  }
  // With a program the name is cut at its first dash and the object number appended, e.g.
  // "Foo-Bold" in object 12 becomes "Foo12", and bold is cleared.
  if (hasProgram) {
    // The program draws its own weight; the name stays apart per font dictionary.
    bold = false;
    const size_t dash = name.find(u'-');
    if (dash != UString::npos) name.resize(dash);
    name += AsciiToUtf16(std::to_string(objectNumber));
    return name;
  }
  for (char16_t& c : name)
    if (c == u'-') c = u' ';
  // The name is cut at the first " Bold", wherever it occurs.
  if (name.ends_with(u" Bold") || name.ends_with(u" BoldMT")) {
    bold = true;
    name.resize(name.find(u" Bold"));
  }
  if (name.empty()) name = u"Arial";
  auto has = [&](UStringView part) { return name.find(part) != UString::npos; };
  // Prefix and substring checks run in this order and the first match decides; any other name is
  // returned with dashes turned to spaces.
  if (name.starts_with(u"Helvetica")) return u"Arial";
  if (name == u"ArialMT") return u"Arial";
  if (name.starts_with(u"Times") || name.starts_with(u"Roman")) return u"Times New Roman";
  if (has(u"Verdana")) return u"Verdana";
  if (has(u"Cambria")) return u"Cambria";
  if (has(u"Wingdings")) return u"Wingdings";
  if (has(u"TrebuchetMS")) return u"Trebuchet MS";
  if (has(u"LucidaConsole")) return u"Lucida Console";
  if (has(u"OpenSans")) return u"Lucida Sans";
  if (name.starts_with(u"Courier")) return u"Courier New";
  return name;
}
