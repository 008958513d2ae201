/*
 * Turns what a page's content-stream processors report into page markup: runs of text become SVG
 * `text` elements held in the Markup buffer, and paths and clip groups become items in an ordered
 * deque. Annotations add links and HTML elements at the end of the page. Runs are built with
 * AppendRunChar and closed by WriteTextRun, or by FlushTextOnly in text-only mode. A clip path
 * waits in PendingClip and only becomes a group item once something is drawn under it. FinishPage
 * must run before WriteGraphics and WriteText: it closes the run, every clip level and the
 * annotations, whose link boxes reach text items through a grid.
 */
#include "pdf/PDFOutput.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_set>

#include "docconv/base/ReaderMarkup.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFObjects.h"
#include "pdf/PDFProcessor.h"
#include "platform/CSSColor.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

void AddPDFNumber(TFastString& out, double value, int digits) {
  // NaN and infinities are written as 0, so no attribute ever holds "nan" or "inf".
  if (!std::isfinite(value)) value = 0;
  std::string text = FormatFloat(value, digits);
  // Only the zero before the point goes: "0.5" becomes ".5" and "-0.25" becomes "-.25", while a
  // lone "0" has size 1 and stays.
  if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  else if (text.size() > 2 && text[0] == '-' && text[1] == '0' && text[2] == '.') text.erase(1, 1);
  out.AppendAscii(text);
}

UString DecodeAnnotationText(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  UString text;
  const TByteOrderMark mark = DetectByteOrderMark(bytes);
  // Only the Windows code pages for UTF-8 (65001) and UTF-16 little- and big-endian (1200, 1201)
  // are taken from a mark; anything else decodes as the system ANSI page.
  const int codePage = mark.CodePage == 65001 || mark.CodePage == 1200 || mark.CodePage == 1201
                           ? mark.CodePage
                           : kSystemAnsiCodePage;
  // The mark's bytes are skipped only when the mark chose the encoding; ANSI text keeps its first
  // bytes.
  const size_t skip = codePage == kSystemAnsiCodePage ? 0 : mark.Length;
  // Bytes that fail to decode give an empty string, and callers treat that as no text.
  if (!TryDecodeCodePage(bytes.subspan(skip), codePage, text)) return {};
  std::replace(text.begin(), text.end(), u'\0', u' ');
  return text;
}

namespace {

// Only these six names are known; any other gives 0, and the caller then keeps the '&' as a
// literal character.
char16_t NamedReference(std::u16string_view name) {
  if (name == u"amp") return u'&';
  if (name == u"lt") return u'<';
  if (name == u"gt") return u'>';
  if (name == u"quot") return u'"';
  if (name == u"apos") return u'\'';
  if (name == u"nbsp") return u'\u00A0';
  return 0;
}

// Only ASCII capitals are folded, so `prefix` must be given in lower case to match.
bool StartsWithNoCase(const UString& text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

bool Overlap(const TRectF& a, const TRectF& b) {
  // Strict comparisons: boxes that merely touch at an edge do not overlap. Each box needs Left <=
  // Right and Top <= Bottom.
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

// A '<' with no later '>' ends the output there, since the rest cannot be told apart from a tag.
UString RichTextToPlain(UStringView html) {
  UString out;
  size_t i = 0;
  while (i < html.size()) {
    const char16_t c = html[i];
    if (c == u'<') {
      const size_t close = html.find(u'>', i);
      if (close == UStringView::npos) break;
      // Block ends become line breaks so paragraphs of the comment stay apart.
      UStringView tag = html.substr(i + 1, close - i - 1);
      // Scripts and style sheets are not text of the comment.
      size_t skipTo = 0;
      for (std::u16string_view skipped : {u"script", u"style"}) {
        if (tag.substr(0, skipped.size()) != skipped) continue;
        const size_t end = html.find(u"</" + std::u16string(skipped), close);
        const size_t after = end == UStringView::npos ? end : html.find(u'>', end);
        // When the closing tag or its '>' is missing, skipTo stays 0 and the opening tag is
        // dropped like any other tag, keeping the following text.
        if (after != UStringView::npos) skipTo = after + 1;
      }
      if (skipTo) {
        i = skipTo;
        continue;
      }
      if (tag.starts_with(u"/p") || tag.starts_with(u"br") || tag.starts_with(u"/div"))
        out.push_back(u'\n');
      i = close + 1;
    } else if (c == u'&') {
      const size_t semi = html.find(u';', i);
      // A reference is only looked for within ten characters of the '&', so a stray '&' in prose
      // does not swallow text up to a distant ';'.
      if (semi != UStringView::npos && semi - i <= 10) {
        UStringView name = html.substr(i + 1, semi - i - 1);
        char32_t value = 0;
        if (!name.empty() && name[0] == u'#') {
          const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
          for (size_t k = hex ? 2 : 1; k < name.size(); ++k) {
            const char16_t d = name[k];
            int digit = d >= u'0' && d <= u'9'          ? d - u'0'
                        : hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                        : hex && d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                        : -1;
            // Stopping once the value passes U+10FFFF keeps a long digit string from wrapping
            // char32_t around to a valid code point.
            if (digit < 0 || value > 0x10FFFF) {
              value = 0;
              break;
            }
            value = value * (hex ? 16 : 10) + char32_t(digit);
          }
        } else {
          value = NamedReference(name);
        }
        // Zero, values past U+10FFFF and lone surrogates are refused, and the reference then stays
        // as written.
        if (value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
          if (value > 0xFFFF) {
            // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // giving 0xD800 + 0x3D and 0xDC00 + 0x200, that is D83D DE00.
            value -= 0x10000;
            out.push_back(char16_t(0xD800 + (value >> 10)));
            out.push_back(char16_t(0xDC00 + (value & 0x3FF)));
          } else {
            out.push_back(char16_t(value));
          }
          i = semi + 1;
          continue;
        }
      }
      out.push_back(c);
      ++i;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  while (!out.empty() && (out.back() == u'\n' || out.back() == u' ')) out.pop_back();
  return out;
}

UString SafeLinkTarget(const UString& href) {
  // The scheme is matched without regard to case, while the page anchor must be lower case as
  // AddAnnotations writes it.
  if (StartsWithNoCase(href, u"http://") || StartsWithNoCase(href, u"https://") ||
      StartsWithNoCase(href, u"ftp://") || StartsWithNoCase(href, u"mailto:") ||
      href.starts_with(u"#pdfpage"))
    return href;
  return {};
}

TPDFOutput::TPDFOutput(TPDFDocument& document, TPDFPage* page) : Document(document), Page(page) {}

TPDFRec& TPDFOutput::AddItem(uint8_t kind) {
  Items.emplace_back();
  Items.back().Kind = kind;
  return Items.back();
}

TPDFRec& TPDFOutput::AddMarkup(UStringView markup) {
  // At is taken before appending, so the item addresses exactly its own characters. The CR that
  // AppendMarkup adds is not counted in Length.
  TPDFRec& item = AddItem(0);
  item.At = Markup.Length();
  // The length is capped at UINT32_MAX to fit the field; AppendMarkup cuts the markup at the same
  // bound, so the two agree.
  item.Length = uint32_t(std::min<size_t>(markup.size(), UINT32_MAX));
  AppendMarkup(markup);
  return item;
}

void TPDFOutput::AppendMarkup(UStringView markup) {
  // Each element ends in CR, as the page's text writes it.
  Markup.Append(markup.substr(0, UINT32_MAX)).Append(u'\r');
}

void TPDFOutput::WriteTextRun() {
  const size_t count = RunCount();
  if (count == 0) return;
  // When the budget is refused, the run is discarded, and Budget at -1 tells the processors to
  // stop.
  if (!Document.ChargeRun()) {
    // The document's budget of text elements is spent: the read ends here.
    Budget = -1;
    RunChars.clear();
    RunOffsets.clear();
    ClearRunActual();
    RunTransformed = false;
    return;
  }
  TFastString& e = element_;
  e.Clear();
  e << u"<text class=\"" << RunClass << u"\"";
  // g is the run's scale along its baseline, rounded. For a = 12, g is 12, which is over 10, so
  // offsets below 0.001 are dropped and up to 3 decimals are written. For a = 5, the tolerance is
  // 0.06 with 2 decimals. Below 2 the defaults of 0.2 and 1 decimal hold.
  double g = std::round(std::max(std::fabs(RunMatrix.a), std::fabs(RunMatrix.b)));
  if (g < 2) g = 1;
  double tolerance = 0.2;
  int digits = 1;
  if (g > 10) {
    tolerance = 0.001;
    digits = 3;
  } else if (g > 2) {
    tolerance = 0.3 / g;
    digits = 2;
  }
  ptrdiff_t last = -1;
  // The scan starts at count - 2 because the offset after the last character places nothing. last
  // is the final offset that matters, and smaller trailing offsets are left out of dx.
  for (ptrdiff_t i = ptrdiff_t(count) - 2; i >= 0; --i) {
    if (std::fabs(RunOffsets[size_t(i)]) > tolerance) {
      last = i;
      break;
    }
  }
  THtMatrixData m = RunMatrix;
  // The lead moves the run's origin along its baseline direction (a, b). The kind is raised from
  // Identity so the matrix no longer reads as having no translation.
  if (RunLead != 0) {
    m.e += RunLead * m.a;
    m.f += RunLead * m.b;
    if (m.Kind == TMatrixKind::Identity) m.Kind = TMatrixKind::Translation;
  }
  const double x = m.e, y = m.f;
  // An untransformed run keeps class, y, then x or dx in that order, as the line reader expects; a
  // transformed run carries its position in the transform.
  if (!RunTransformed) {
    e << u" y=\"";
    AddPDFNumber(e, y, 1);
    e << u"\"";
    // With no offset worth writing, x alone places the run. Otherwise dx's first value is the
    // start x, or 0 under a transform, followed by the offsets.
    if (last < 0) {
      e << u" x=\"";
      AddPDFNumber(e, x, 1);
      e << u"\"";
    }
  } else {
    e << u" transform=\"" << m.SVGTransform() << u"\"";
  }
  if (last >= 0) {
    e << u" dx=\"";
    AddPDFNumber(e, RunTransformed ? 0 : x, 1);
    for (ptrdiff_t i = 0; i <= last; ++i) {
      e << u' ';
      AddPDFNumber(e, RunOffsets[size_t(i)], digits);
    }
    e << u"\"";
  }
  if (RunHasActual || HasLigatureLetters(RunChars)) {
    // The characters stay as shown (the offsets place them); what they read as goes beside them.
    const UString reading = RunReadingText(false);
    if (reading != RunChars) {
      e << u" data-text=\"";
      e.AppendAttrEncoded(reading);
      e << u"\"";
    }
  }
  e << u">";
  // Besides the markup characters, the encoder leaves U+0000 out (raw, the parser reads it as
  // U+FFFD in one place and drops it in another) and writes U+0001..U+0008 as references (raw,
  // they read as U+FFFD): a run holding any of them goes through it, so that each character reads
  // the same whatever else its run holds.
  static constexpr char16_t kEncoded[] = {u'&', u'<', u'>', 0, 1, 2, 3, 4, 5, 6, 7, 8};
  if (RunChars.find_first_of(UStringView(kEncoded, std::size(kEncoded))) != std::u16string::npos)
    e << HtHTMLEncode(RunChars);
  else e << RunChars;
  e << u"</text>";
  // The run's box reaches from 0.8 of the font size above the baseline to 0.2 below its end point.
  // Link matching and clip culling both use it.
  TRectF box{x, y - 0.8 * RunSize, RunEnd.X, RunEnd.Y + 0.2 * RunSize};
  // A run lying wholly outside its clip rectangle is left out; without a clip it is always kept.
  if (!RunHasClip || Overlap(RunClipRect, box)) {
    if (TextItems) AddMarkup(e.Str()).Box = box;
    else AppendMarkup(e.Str());
  }
  RunChars.clear();
  RunOffsets.clear();
  ClearRunActual();
  RunTransformed = false;
}

void TPDFOutput::FlushTextOnly() {
  const size_t count = RunCount();
  if (count == 0) return;
  const UString& text = TextBuffer.Str();
  // A trailing hyphen or soft hyphen is removed and the next run joins it without a space,
  // rejoining a word split across lines.
  if (!text.empty() && (text.back() == u'-' || text.back() == u'\u00AD'))
    TextBuffer.Truncate(text.size() - 1);
  else if (PendingSpace) TextBuffer << u' ';
  if (RunHasActual || HasLigatureLetters(RunChars)) {
    TextBuffer << RunReadingText(true);
  } else {
    for (size_t i = 0; i < count; ++i) {
      TextBuffer << RunChars[i];
      // An offset larger than a sixth of the font size counts as a word gap: at size 12, any gap
      // over 2 adds a space.
      if (i + 1 < count && std::fabs(RunOffsets[i]) > RunSize / 6) TextBuffer << u' ';
    }
  }
  RunChars.clear();
  RunOffsets.clear();
  ClearRunActual();
  // The next run starts with a space unless the text then ends in a hyphen.
  PendingSpace = true;
}

void TPDFOutput::SetClipPath(const THtCustomPath& path) {
  UString data = path.AsString();
  // A clip path without figures (a rectangle or curve while pictures are off) clips nothing that
  // this output can show; counting it as a level would close a group that was never opened.
  if (data.empty() || data == PendingClip) return;
  // A different clip that is still pending is opened first, so the nesting already counted in
  // ClipDepth is written before the new level is added.
  if (!PendingClip.empty()) OpenClipGroup();
  ++ClipDepth;
  PendingClip = std::move(data);
  LastClipIsRect = path.IsRect();
  if (LastClipIsRect) LastClipRect = path.GetBounds();
}

void TPDFOutput::OpenClipGroup() {
  if (PendingClip.empty()) return;
  // The open run is written before the group starts, so it lands outside the group rather than
  // inside it.
  WriteTextRun();
  auto found = clipIndex_.find(PendingClip);
  int32_t number;
  // Clip paths are numbered once per distinct path data on the page, and a repeat reuses the
  // existing number and definition.
  if (found == clipIndex_.end()) {
    number = Document.ClipCounter++;
    clipIndex_.emplace(PendingClip, clips_.size());
    clips_.push_back({PendingClip, number});
  } else {
    number = clips_[found->second].Number;
    // When the group just closed uses this same clip, its end item is taken back so the group
    // carries on: [start cl5, path, end] followed by cl5 again becomes [start cl5, path]. The scan
    // skips nested groups and text items to find that group's start.
    if (!Items.empty() && Items.back().Kind == 4) {
      int nesting = 0;
      for (size_t i = Items.size() - 1; i-- > 0;) {
        const TPDFRec& item = Items[i];
        if (item.Kind == 4) {
          ++nesting;
        } else if (item.Kind == 3) {
          if (nesting == 0) {
            if (item.ClipNumber == number) {
              Items.pop_back();
              PendingClip.clear();
              return;
            }
          }
          // A start item that does not match at depth 0 drives nesting below zero, and the scan
          // stops at that start.
          if (--nesting < 0) break;
        }
      }
    }
  }
  AddItem(3).ClipNumber = number;
  ++Document.ClipCounter;
  PendingClip.clear();
}

void TPDFOutput::AddPath(const UString& head, THtCustomPath path, const THtMatrixData* matrix) {
  OpenClipGroup();
  if (matrix) path.Transform(*matrix);
  const UString data = path.AsString();
  // A path sharing its head with the last non-text item is appended to that item's data, so
  // consecutive runs of one style become one element. A clip item in between stops the merge.
  for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
    if (it->Kind == 0) continue;
    if (it->Kind == 1 && Paths[it->Path].Start == head) {
      Paths[it->Path].Data += u' ';
      Paths[it->Path].Data += data;
      return;
    }
    break;
  }
  AddItem(1).Path = uint32_t(Paths.size());
  Paths.push_back({head, data});
}

void TPDFOutput::CloseClipLevels(int32_t depth) {
  // Only levels above `depth` close, so asking for the current depth or a deeper one does nothing.
  if (depth >= ClipDepth) return;
  // A pending clip was counted in ClipDepth but never opened, so it goes without an end item. For
  // example, depth 3 with a pending clip, closed to depth 1, becomes 2 and then writes one end
  // item.
  if (!PendingClip.empty()) {
    PendingClip.clear();
    --ClipDepth;
  }
  while (depth < ClipDepth) {
    AddItem(4);
    --ClipDepth;
  }
  LastClipIsRect = false;
}

namespace {

bool Linkable(const TPDFRec& item) { return item.Kind == 0 && item.Box.Right > item.Box.Left; }

bool Finite(const TRectF& box) {
  return std::isfinite(box.Left) && std::isfinite(box.Right) && std::isfinite(box.Top) &&
         std::isfinite(box.Bottom);
}

// The cell of a coordinate along one side of the link grid.
int32_t GridCell(double at, double origin, double size, int32_t count) {
  return int32_t(std::clamp((at - origin) / size, 0.0, double(count - 1)));
}

// The columns and rows of the link grid a finite box covers, whichever way round its sides are
// given (a run of text drawn upwards ends above where it starts).
struct TCellSpan {
  int32_t C0, C1, R0, R1;
};
TCellSpan CellSpan(const TRectF& box, double left, double top, double width, double height,
                   int32_t side) {
  return {GridCell(std::min(box.Left, box.Right), left, width, side),
          GridCell(std::max(box.Left, box.Right), left, width, side),
          GridCell(std::min(box.Top, box.Bottom), top, height, side),
          GridCell(std::max(box.Top, box.Bottom), top, height, side)};
}

}  // namespace

void TPDFOutput::MakeLinkGrid() {
  constexpr int32_t kMaxSide = 128;  // cells per side at most
  constexpr int64_t kMaxCells = 64;  // an item over more cells is looked at by every link
  auto grid = std::make_unique<TLinkGrid>();
  grid->ItemCount = Items.size();
  grid->Seen.assign(Items.size(), 0);
  double left = 0, top = 0, right = 0, bottom = 0;
  size_t placed = 0;
  for (const TPDFRec& item : Items) {
    if (!Linkable(item) || !Finite(item.Box)) continue;
    // The first placed item sets the bounds, and each later one widens them, so the grid spans
    // exactly the finite linkable boxes.
    left = placed ? std::min(left, item.Box.Left) : item.Box.Left;
    top = placed ? std::min(top, item.Box.Top) : item.Box.Top;
    right = placed ? std::max(right, item.Box.Right) : item.Box.Right;
    bottom = placed ? std::max(bottom, item.Box.Bottom) : item.Box.Bottom;
    ++placed;
  }
  if (placed) {
    // About one item per cell: a page of a few runs gets a few cells, not the full grid.
    int32_t side = 1;
    while (side < kMaxSide && size_t(side) * size_t(side) < placed) side *= 2;
    grid->Left = left;
    grid->Top = top;
    grid->Columns = side;
    // The 1e-9 floor keeps a page whose boxes are all on one line or column from dividing by zero.
    grid->CellWidth = std::max((right - left) / side, 1e-9);
    grid->CellHeight = std::max((bottom - top) / side, 1e-9);
    grid->Cells.resize(size_t(side) * side);
    for (size_t i = 0; i < Items.size(); ++i) {
      const TPDFRec& item = Items[i];
      if (!Linkable(item)) continue;
      if (!Finite(item.Box)) {
        grid->Large.push_back(uint32_t(i));
        continue;
      }
      const TCellSpan span = CellSpan(item.Box, left, top, grid->CellWidth, grid->CellHeight, side);
      // An item spanning more than 64 cells goes into Large, which every link checks, instead of
      // being copied into each of its cells.
      if (int64_t(span.C1 - span.C0 + 1) * (span.R1 - span.R0 + 1) > kMaxCells) {
        grid->Large.push_back(uint32_t(i));
        continue;
      }
      for (int32_t r = span.R0; r <= span.R1; ++r)
        for (int32_t c = span.C0; c <= span.C1; ++c)
          grid->Cells[size_t(r) * side + size_t(c)].push_back(uint32_t(i));
    }
  }
  linkGrid_ = std::move(grid);
}

void TPDFOutput::SetLink(const TRectF& box, const UString& href) {
  if (!linkGrid_) MakeLinkGrid();
  TLinkGrid& grid = *linkGrid_;
  // number is the index the href will take in Links. It is only pushed when some item took the
  // link, so Link - 1 always indexes a stored target.
  const uint32_t number = uint32_t(Links.size() + 1);
  const uint32_t stamp = ++grid.Stamp;
  bool used = false;
  const auto visit = [&](size_t i) {
    TPDFRec& item = Items[i];
    if (i < grid.Seen.size()) {
      // An item listed in several of the link's cells is tested once; each link gets a new stamp,
      // so Seen never needs to be cleared.
      if (grid.Seen[i] == stamp) return;
      grid.Seen[i] = stamp;
    }
    if (Linkable(item) && Overlap(item.Box, box)) {
      // A later link over the same item replaces an earlier one.
      item.Link = number;
      used = true;
    }
  };
  if (!Finite(box)) {
    // A box without a place on the grid is compared with every item.
    for (size_t i = 0; i < Items.size(); ++i) visit(i);
  } else if (grid.Columns > 0) {
    const TCellSpan span =
        CellSpan(box, grid.Left, grid.Top, grid.CellWidth, grid.CellHeight, grid.Columns);
    for (int32_t r = span.R0; r <= span.R1; ++r)
      for (int32_t c = span.C0; c <= span.C1; ++c)
        for (uint32_t i : grid.Cells[size_t(r) * size_t(grid.Columns) + size_t(c)]) visit(i);
  }
  for (uint32_t i : grid.Large) visit(i);
  // Items added since the grid was made (annotations' own elements) are looked at one by one.
  for (size_t i = grid.ItemCount; i < Items.size(); ++i) visit(i);
  if (used) Links.push_back(href);
}

UString TPDFOutput::FormFieldStyle(std::span<const uint8_t> da) {
  // The DA string runs through a processor writing into a throwaway output, so only its final
  // graphics state (font size and fill colour) is used.
  TPDFOutput output(Document, Page);
  TPDFProcessor processor(da, Page, Page ? Page->GetResources() : nullptr, output);
  processor.Run(THtMatrixData::Identity());
  const double size = processor.State.FontSize;
  const UString color = HtColorToCSS(processor.State.FillColor);
  // A font size of 0 (automatic sizing) leaves the size to the page's style.
  if (size == 0) return u"color:" + color + u";";
  // Points become CSS pixels at 96/72: 12 pt gives about 16px.
  return u"font-size:" + FormatFloatU(size * 1.3333, 2) + u"px;color:" + color + u";";
}

void TPDFOutput::AddAnnotations(TPDFArray& annots, const THtMatrixData& pageMatrix) {
  TRectF box;
  // An annotation listed more than once is shown once.
  std::unordered_set<const TPDFDictionary*> seen;
  for (size_t i = 0; i < annots.Count(); ++i) {
    TPDFDictionary* annot = nullptr;
    if (TPDFObject* item = annots.GetItem(i)) annot = item->AsDictionary();
    // seen holds dictionary pointers, so the same object listed twice is skipped, while equal but
    // separate dictionaries are both shown.
    if (!annot || !seen.insert(annot).second) continue;
    try {
      if (TPDFArray* rect = annot->GetArray("Rect"); rect && rect->Count() >= 4) {
        const double x1 = rect->GetNumberAt(0), y1 = rect->GetNumberAt(1);
        const double x2 = rect->GetNumberAt(2), y2 = rect->GetNumberAt(3);
        // The corners are put in order before the page matrix transforms them, so a Rect given in
        // either corner order gives the same box.
        box = pageMatrix.TransformRect(
            {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
      }
      const std::string subtype = annot->GetString("Subtype");
      if (subtype == "Link") {
        UString href;
        TPDFObject* dest = annot->GetItem("Dest");
        auto pageAnchor = [this](TPDFArray* array) -> UString {
          TPDFObject* target = array && array->Count() ? array->GetItem(0) : nullptr;
          if (!target || !target->AsDictionary()) return {};
          const int32_t index = Document.PageIndexOf(target);
          return index >= 0 ? u"#pdfpage" + IntToStrU(index) : UString();
        };
        // A direct destination takes precedence over an action. Both forms lead only to a page
        // anchor, and targets that are not page dictionaries or lie off this document's pages give
        // nothing.
        if (dest && dest->AsArray()) {
          href = pageAnchor(dest->AsArray());
        } else if (TPDFDictionary* action = annot->GetDictionary("A")) {
          if (TPDFObject* uri = action->GetItem("URI")) {
            TPDFBytes bytes = uri->GetBytes();
            if (bytes.empty()) {
              const std::string text = uri->GetText();  // a name, as some writers give it
              bytes.assign(text.begin(), text.end());
            }
            href = DecodeAnnotationText(bytes);
          } else if (TPDFObject* d = action->GetItem("D"); d && d->AsArray()) {
            href = pageAnchor(d->AsArray());
          }
        }
        href = SafeLinkTarget(href);
        // The href is attribute-encoded here, once, because WriteText writes Links as they are.
        if (!href.empty()) SetLink(box, HtAttrEncode(href));
      } else if (subtype == "FreeText") {
        UString text;
        // Rich text is preferred, and plain Contents is used only when the rich text is missing or
        // turns out empty.
        if (TPDFObject* rc = annot->GetItem("RC"))
          text = RichTextToPlain(DecodeAnnotationText(rc->GetBytes()));
        if (text.empty())
          if (TPDFObject* contents = annot->GetItem("Contents"))
            text = DecodeAnnotationText(contents->GetBytes());
        if (!text.empty()) {
          AddMarkup(u"<div class=\"ann xfreetext\" style=\"position:absolute;left:" +
                    IntToStrU(RoundHalfEven(box.Left)) + u"px;top:" +
                    IntToStrU(RoundHalfEven(box.Top - (box.Bottom - box.Top) * 0.3)) + u"px;\">" +
                    HtHTMLEncode(text) + u"</div>");
        }
      } else if (subtype == "Widget") {
        const std::string ft = annot->GetString("FT");
        auto text = [annot](std::string_view key) {
          TPDFObject* value = annot->GetItem(key);
          return value ? DecodeAnnotationText(value->GetBytes()) : UString();
        };
        auto place = [&box](const UString& name, const UString& style) {
          return u" name=\"" + HtAttrEncode(name) + u"\" style=\"margin:0;position:absolute;left:" +
                 FormatFloatU(box.Left, 2) + u"px;top:" + FormatFloatU(box.Top, 2) + u"px;width:" +
                 IntToStrU(RoundHalfEven(box.Right - box.Left)) + u"px;" + style + u"\"";
        };
        // Text fields, fields with no type and buttons are shown; other field types (choices,
        // signatures) add nothing.
        if (ft == "Tx" || ft.empty() || ft == "Btn") {
          const UString name = text("T");
          UString style;
          if (TPDFObject* da = annot->GetItem("DA")) {
            const TPDFBytes bytes = da->GetBytes();
            style = FormFieldStyle(bytes);
          }
          if (ft == "Btn") {
            UString caption;
            if (TPDFDictionary* mk = annot->GetDictionary("MK"))
              if (TPDFObject* ca = mk->GetItem("CA"))
                caption = DecodeAnnotationText(ca->GetBytes());
            AddMarkup(u"<button class=\"" + UString(reader_markup::kPdfFormFieldClass) + u"\"" +
                      place(name, style) + u">" + HtHTMLEncode(caption) + u"</button>");
          } else {
            const UString value = text("V");
            // In input mode every text field becomes an input, even an empty one; otherwise only a
            // field that has a value is shown, as a paragraph.
            if (Document.FormFieldInputs) {
              AddMarkup(u"<input type=\"text\" class=\"" +
                        UString(reader_markup::kPdfFormFieldClass) + u"\"" + place(name, style) +
                        u" value=\"" + HtAttrEncode(value) + u"\"/>");
            } else if (!value.empty()) {
              AddMarkup(u"<p class=\"" + UString(reader_markup::kPdfFormFieldClass) + u"\"" +
                        place(name, style) + u">" + HtHTMLEncode(value) + u"</p>");
            }
          }
        }
      }
    } catch (const EHtException&) {
      // A damaged annotation costs that annotation only.
    }
  }
}

void TPDFOutput::AssemblePage() {
  // FinishPage must come first: it writes the open run, closes the clip groups and adds the
  // annotations that both writers read.
  FinishPage();
  WriteGraphics(GraphicsBuffer);
  WriteText(TextBuffer);
}

void TPDFOutput::FinishPage() {
  // The run is written before the clip levels close, so it stays inside the groups it was drawn
  // in.
  WriteTextRun();
  CloseClipLevels(0);
  if (Page) {
    try {
      // Annotations come after CloseClipLevels, so their elements fall outside every clip group. A
      // damaged Annots entry costs the annotations only, not the page.
      if (TPDFObject* annots = Page->Dictionary.GetItem("Annots"); annots && annots->AsArray())
        AddAnnotations(*annots->AsArray(), Document.PageMatrix);
    } catch (const EHtException&) {
    }
  }
}

void TPDFOutput::WriteGraphics(TFastString& out) {
  if (!clips_.empty()) {
    out << u"<defs>";
    for (const TClip& clip : clips_) {
      // Each definition's id is "cl" plus the clip number, the same form the group and clip-path
      // references below use.
      out << u"<clipPath id=\"cl" << IntToStrU(clip.Number) << u"\"><path d=\"" << clip.PathData
          << u"\"/></clipPath>";
    }
    out << DefsExtra << u"</defs>";
  }
  for (size_t i = 0; i < Items.size(); ++i) {
    const TPDFRec& item = Items[i];
    if (item.Kind == 0) continue;
    // A group holding a single path is written as that path with its own clip-path attribute, with
    // no `g` wrapper; the group's end item is skipped with it.
    if (item.Kind == 3 && i + 2 < Items.size() && Items[i + 1].Kind == 1 &&
        Items[i + 2].Kind == 4) {
      const TPDFPathRec& path = Paths[Items[i + 1].Path];
      // Start ends inside the path's data attribute, so the closing quote is written here.
      out << path.Start << path.Data << u"\" clip-path=\"url(#cl" << IntToStrU(item.ClipNumber)
          << u")\"/>\r";
      i += 2;
    } else if (item.Kind == 1) {
      const TPDFPathRec& path = Paths[item.Path];
      out << path.Start << path.Data << u"\"/>\r";
    } else if (item.Kind == 3) {
      out << u"<g clip-path=\"url(#cl" << IntToStrU(item.ClipNumber) << u")\">\r";
    } else {
      out << u"</g>\r";
    }
  }
}

void TPDFOutput::WriteText(TFastString& out, size_t tail) {
  // The size is known: the text goes into room made once, not into a buffer that doubles.
  // Without text items (a page without annotations has no links) the markup is the text.
  size_t size = TextItems ? 0 : Markup.Length();
  bool linked = false;
  for (const TPDFRec& item : Items) {
    if (item.Kind != 0 || !TextItems) continue;
    // Each item is counted with its CR. A link adds its href plus 15 characters: 11 for `<a
    // href="">` and 4 for `</a>`.
    size += item.Length + 1;
    if (item.Link) {
      linked = true;
      size += Links[item.Link - 1].size() + 15;  // <a href="..."> and </a>
    }
  }
  // Without links the text is the markup as it stands. When the markup's buffer has room for what
  // `out` holds and for the tail, `out` takes that buffer over: a page of a million runs is then
  // not held twice. What `out` holds is moved along, so only a little of it (a whole document
  // written page after page would be moved again at every page).
  if (!linked && size == Markup.Length() && out.Length() <= size / 4 &&
      Markup.Capacity() >= out.Length() + size + tail) {
    Markup.Prepend(out.Str());
    out = std::move(Markup);
    // Markup is cleared after the move, so this output must not be written a second time.
    Markup.Clear();
    return;
  }
  out.Reserve(size + tail);
  // Without text items the whole Markup goes out at once, including annotation elements, which
  // were appended in order.
  if (!TextItems) {
    out << Markup.Str();
    return;
  }
  for (const TPDFRec& item : Items) {
    if (item.Kind != 0) continue;
    if (item.Link) out << u"<a href=\"" << Links[item.Link - 1] << u"\">";
    // Items are written in the order they were added, so annotation elements follow the page's
    // runs.
    out << MarkupOf(item) << u'\r';
    if (item.Link) out << u"</a>";
  }
}
