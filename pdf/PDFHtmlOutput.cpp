// The page markup. In this file: numbers as the markup writes them; the page frame; the text
// elements of runs; paths and clip groups; links matched to the runs they cover through a grid;
// the elements of free-text annotations and form fields; the notice; the page's graphics and
// text written out; the style sheet of the document's looks.
#include "pdf/PDFHtmlOutput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFFont.h"
#include "pdf/PDFStyles.h"
#include "platform/CSSColor.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

using namespace reader_markup;

namespace {

std::string PDFNumberText(double value, int digits) {
  if (!std::isfinite(value)) value = 0;
  std::string text = FormatFloat(value, digits);
  if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  else if (text.size() > 2 && text[0] == '-' && text[1] == '0' && text[2] == '.') text.erase(1, 1);
  return text;
}

bool Overlap(const TRectF& a, const TRectF& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The declarations of a look.
UString StyleDeclarations(const TPDFStyles::TStyle& style) {
  if (style.Kind == TPDFStyles::TStyle::TKind::Stroke)
    return u"stroke:" + HtColorToCSS(style.Color) + u";stroke-width:" +
           FormatFloatU(style.Size, 2) + u"px";
  const UString color = style.Invisible ? UString(u"transparent") : HtColorToCSS(style.Color);
  UString text = u"font-size:" + FormatFloatU(style.Size, 2) + u"px;font-family:" +
                 style.Font->CSSFamily() + u";fill:" + color;
  if (style.Font->Bold()) text += u";font-weight:bold";
  if (style.Font->Italic()) text += u";font-style:italic";
  return text;
}

void AppendStyleClass(TFastString& out, uint32_t style) {
  out << kPdfStyleClassPrefix;
  out.AppendInt(style);
}

}  // namespace

void AddPDFNumber(TFastString& out, double value, int digits) {
  out.AppendAscii(PDFNumberText(value, digits));
}

double TPDFTextRun::Baseline() const {
  const std::string text = PDFNumberText(Matrix.f, 1);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return value;
}

TPDFHtmlOutput::TPDFHtmlOutput(TPDFDocument& document, TFastString& out)
    : document_(document), out_(out) {}

// ---- The page frame

void TPDFHtmlOutput::BeginPage(TPDFPage& page) {
  ClearPage();
  TextItems = page.HasAnnotations();
  // Room for the page's markup, guessed from the size of its contents and made once: a page of a
  // million runs would otherwise hold its markup twice while the buffer doubles. Large room that
  // is never written is never touched.
  Markup.Reserve(std::min<size_t>(page.ContentBytes.size() * 2, size_t(1) << 26));
  AppendPdfPageStart(out_, page);
}

void AppendPdfPageStart(TFastString& out, const TPDFPage& page) {
  const bool landscape = page.Width > page.Height;
  out << u"<doc-section size=\"" << FormatFloatU(page.Width, 2) << u"px "
      << FormatFloatU(page.Height, 2) << u"px"
      << (landscape ? u" landscape\"/>" : u" portrait\"/>");
  const UString index = IntToStrU(page.Index);
  out << u"<div class=\"part pdfpage\" "
      << (landscape ? u"orientation=\"landscape\"" : u"orientation=\"portrait\"") << u' '
      << kPdfPageAttribute << u"=\"" << kPdfPageId << index << u"\" index=\"" << index
      << u"\" id=\"" << kPdfPageId << index << u"\" style=\"width:"
      << IntToStrU(RoundHalfEven(page.Width)) << u"px;height:"
      << IntToStrU(RoundHalfEven(page.Height)) << u"px;\">\r\n";
  out << u"<svg xmlns=\"http://www.w3.org/2000/svg\" "
         u"xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100%\" height=\"100%\">"
      << u"<style>image {position:absolute;left:0px;top:0px;width:1px;height:1px;"
         u"transform-origin:0 0}</style>";
}

void TPDFHtmlOutput::EndPage(TPDFPage& page) {
  // A page the budget runs out on is still ended: its text (charged as it was kept) follows the
  // graphics written, and its closing tags close the output.
  document_.WriteWithinBudget([&] { WriteGraphics(out_); });
  document_.WriteWithinBudget([&] { WriteText(out_, 64); });  // and the page's closing tags
  {
    std::optional<TUnchargedOutput> closing;
    if (document_.ReadInPart()) closing.emplace();
    out_ << kPdfPageEnd;
  }
  ClearPage();
  // A page written on its own has its style sheet at once.
  if (document_.LastPageIndex < page.Index) document_.StyleSheet = StyleSheet(document_);
}

void TPDFHtmlOutput::ClearPage() {
  Items = {};
  Markup = TFastString(1 << 10);
  Paths = {};
  Links = {};
  clips_ = {};
  clipIndex_ = {};
  linkGrid_.reset();
}

// ---- Text

TPDFRec& TPDFHtmlOutput::AddItem(uint8_t kind) {
  Items.emplace_back();
  Items.back().Kind = kind;
  return Items.back();
}

TPDFRec& TPDFHtmlOutput::AddMarkup(UStringView markup) {
  const size_t at = Markup.Length();
  AppendMarkup(markup);
  TPDFRec& item = AddItem(0);
  item.At = at;
  item.Length = uint32_t(std::min<size_t>(markup.size(), UINT32_MAX));
  return item;
}

void TPDFHtmlOutput::AppendMarkup(UStringView markup) {
  // Each element ends in CR, as the page's text writes it. The element is charged here, once, as
  // the page's text is kept: WriteText moves it to the output uncharged.
  markup = markup.substr(0, UINT32_MAX);
  ChargeOutput(markup.size() + 1);
  TUnchargedOutput uncharged;
  Markup.Append(markup).Append(u'\r');
}

void TPDFHtmlOutput::TextRun(const TPDFTextRun& run) {
  {
    // Made uncharged: what is kept of it is charged once, as it is kept.
    TUnchargedOutput uncharged;
    element_.Clear();
    AppendPdfRunElement(element_, run);
  }
  if (TextItems) AddMarkup(element_.Str()).Box = run.Box;
  else AppendMarkup(element_.Str());
}

void AppendPdfRunElement(TFastString& e, const TPDFTextRun& run) {
  const size_t count = run.Chars.size();
  e << u'<' << kPdfRunElement << u" class=\"";
  AppendStyleClass(e, run.Style);
  e << u"\"";
  // Offsets are written to a precision that follows the scale of the run.
  double g = std::round(std::max(std::fabs(run.Matrix.a), std::fabs(run.Matrix.b)));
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
  for (ptrdiff_t i = ptrdiff_t(count) - 2; i >= 0; --i) {
    if (std::fabs(run.Offsets[size_t(i)]) > tolerance) {
      last = i;
      break;
    }
  }
  const double x = run.Matrix.e, y = run.Matrix.f;
  if (!run.Transformed) {
    e << u' ' << kPdfBaselineAttribute << u"=\"";
    AddPDFNumber(e, y, 1);
    e << u"\"";
    if (last < 0) {
      e << u" x=\"";
      AddPDFNumber(e, x, 1);
      e << u"\"";
    }
  } else {
    e << u" transform=\"" << run.Matrix.SVGTransform() << u"\"";
  }
  if (last >= 0) {
    e << u" dx=\"";
    AddPDFNumber(e, run.Transformed ? 0 : x, 1);
    for (ptrdiff_t i = 0; i <= last; ++i) {
      e << u' ';
      AddPDFNumber(e, run.Offsets[size_t(i)], digits);
    }
    e << u"\"";
  }
  if (run.Reading) {
    // The characters stay as shown (the offsets place them); what they read as goes beside them.
    e << u' ' << kPdfReadingAttribute << u"=\"";
    e.AppendAttrEncoded(*run.Reading);
    e << u"\"";
  }
  e << u">";
  // Besides the markup characters, the encoder leaves U+0000 out (raw, the parser reads it as
  // U+FFFD in one place and drops it in another) and writes U+0001..U+0008 as references (raw,
  // they read as U+FFFD): a run holding any of them goes through it, so that each character reads
  // the same whatever else its run holds.
  static constexpr char16_t kEncoded[] = {u'&', u'<', u'>', 0, 1, 2, 3, 4, 5, 6, 7, 8};
  if (run.Chars.find_first_of(UStringView(kEncoded, std::size(kEncoded))) != UStringView::npos)
    e.AppendHTMLEncoded(run.Chars);
  else e << run.Chars;
  e << u"</" << kPdfRunElement << u'>';
}

// ---- Paths and clip groups

void TPDFHtmlOutput::Path(const TPDFPaint& paint, const THtCustomPath& path) {
  UString head;
  const UString fill = HtColorToCSS(paint.FillColor);
  if (!paint.Stroke) {
    head = UString(paint.EvenOdd ? u" <path fill-rule=\"evenodd\" " : u" <path ") + u"fill=\"" +
           fill + u"\" d=\"";
  } else {
    head =
        u" <path class=\"" + UString(kPdfStyleClassPrefix) + IntToStrU(paint.StrokeStyle) + u"\"" +
        (paint.Fill ? u" fill=\"" + fill + u"\"" + (paint.EvenOdd ? u" fill-rule=\"evenodd\"" : u"")
                    : UString()) +
        u" d=\"";
  }
  UString data = path.AsString();
  // A path painted like the one before it, with nothing between them, joins it.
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
  Paths.push_back({std::move(head), std::move(data)});
}

void TPDFHtmlOutput::BeginClip(const UString& pathData) {
  auto found = clipIndex_.find(pathData);
  int32_t number;
  if (found == clipIndex_.end()) {
    number = document_.ClipCounter++;
    clipIndex_.emplace(pathData, clips_.size());
    clips_.push_back({pathData, number});
  } else {
    // The group of the same clip that has just ended goes on instead.
    number = clips_[found->second].Number;
    if (!Items.empty() && Items.back().Kind == 4) {
      int nesting = 0;
      for (size_t i = Items.size() - 1; i-- > 0;) {
        const TPDFRec& item = Items[i];
        if (item.Kind == 4) {
          ++nesting;
        } else if (item.Kind == 3) {
          if (nesting == 0 && item.ClipNumber == number) {
            Items.pop_back();
            return;
          }
          if (--nesting < 0) break;
        }
      }
    }
  }
  AddItem(3).ClipNumber = number;
  ++document_.ClipCounter;
}

void TPDFHtmlOutput::EndClip() { AddItem(4); }

// ---- Links and annotations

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

void TPDFHtmlOutput::MakeLinkGrid() {
  constexpr int32_t kMaxSide = 128;  // cells per side at most
  constexpr int64_t kMaxCells = 64;  // an item over more cells is looked at by every link
  auto grid = std::make_unique<TLinkGrid>();
  grid->ItemCount = Items.size();
  grid->Seen.assign(Items.size(), 0);
  double left = 0, top = 0, right = 0, bottom = 0;
  size_t placed = 0;
  for (const TPDFRec& item : Items) {
    if (!Linkable(item) || !Finite(item.Box)) continue;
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

void TPDFHtmlOutput::SetLink(const TRectF& box, const UString& href) {
  if (!linkGrid_) MakeLinkGrid();
  TLinkGrid& grid = *linkGrid_;
  const uint32_t number = uint32_t(Links.size() + 1);
  const uint32_t stamp = ++grid.Stamp;
  bool used = false;
  const auto visit = [&](size_t i) {
    TPDFRec& item = Items[i];
    if (i < grid.Seen.size()) {
      if (grid.Seen[i] == stamp) return;
      grid.Seen[i] = stamp;
    }
    if (Linkable(item) && Overlap(item.Box, box)) {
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

void TPDFHtmlOutput::Link(const TRectF& box, const TPDFLinkTarget& target) {
  const UString href =
      target.Page >= 0 ? u"#" + UString(kPdfPageId) + IntToStrU(target.Page) : target.Uri;
  SetLink(box, HtAttrEncode(href));
}

void TPDFHtmlOutput::FreeText(const TRectF& box, const UString& text) {
  AddMarkup(u"<div class=\"ann xfreetext\" style=\"position:absolute;left:" +
            IntToStrU(RoundHalfEven(box.Left)) + u"px;top:" +
            IntToStrU(RoundHalfEven(box.Top - (box.Bottom - box.Top) * 0.3)) + u"px;\">" +
            HtHTMLEncode(text) + u"</div>");
}

void TPDFHtmlOutput::FormField(const TPDFFormField& field) {
  UString style;
  if (field.HasAppearance) {
    const UString color = HtColorToCSS(field.Color);
    style = field.FontSize == 0 ? u"color:" + color + u";"
                                : u"font-size:" + FormatFloatU(field.FontSize * 1.3333, 2) +
                                      u"px;color:" + color + u";";
  }
  const TRectF& box = field.Box;
  const UString place = u" name=\"" + HtAttrEncode(field.Name) +
                        u"\" style=\"margin:0;position:absolute;left:" + FormatFloatU(box.Left, 2) +
                        u"px;top:" + FormatFloatU(box.Top, 2) + u"px;width:" +
                        IntToStrU(RoundHalfEven(box.Right - box.Left)) + u"px;" + style + u"\"";
  const UString cls = UString(kPdfFormFieldClass);
  if (field.Kind == TPDFFormField::TKind::Button) {
    AddMarkup(u"<button class=\"" + cls + u"\"" + place + u">" + HtHTMLEncode(field.Value) +
              u"</button>");
  } else if (document_.FormFieldInputs) {
    AddMarkup(u"<input type=\"text\" class=\"" + cls + u"\"" + place + u" value=\"" +
              HtAttrEncode(field.Value) + u"\"/>");
  } else if (!field.Value.empty()) {
    AddMarkup(u"<p class=\"" + cls + u"\"" + place + u">" + HtHTMLEncode(field.Value) + u"</p>");
  }
}

void TPDFHtmlOutput::Notice(const UString&) {
  // The notices in the markup every reader gives them, which holds the text told.
  out_ << document_.NoticeHTML();
}

// ---- The page written out

void TPDFHtmlOutput::WriteGraphics(TFastString& out) {
  if (!clips_.empty()) {
    out << u"<defs>";
    for (const TClip& clip : clips_) {
      out << u"<clipPath id=\"cl" << IntToStrU(clip.Number) << u"\"><path d=\"" << clip.PathData
          << u"\"/></clipPath>";
    }
    out << u"</defs>";
  }
  for (size_t i = 0; i < Items.size(); ++i) {
    const TPDFRec& item = Items[i];
    if (item.Kind == 0) continue;
    if (item.Kind == 3 && i + 2 < Items.size() && Items[i + 1].Kind == 1 &&
        Items[i + 2].Kind == 4) {
      const TPDFPathRec& path = Paths[Items[i + 1].Path];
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

void TPDFHtmlOutput::WriteText(TFastString& out, size_t tail) {
  // The size is known: the text goes into room made once, not into a buffer that doubles.
  // Without text items (a page without annotations has no links) the markup is the text.
  size_t size = TextItems ? 0 : Markup.Length();
  bool linked = false;
  for (const TPDFRec& item : Items) {
    if (item.Kind != 0 || !TextItems) continue;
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
  // The page's text was charged as it was kept: it goes over uncharged, and only the links
  // around it are charged here.
  if (!linked && size == Markup.Length() && out.Length() <= size / 4 &&
      Markup.Capacity() >= out.Length() + size + tail) {
    TUnchargedOutput uncharged;
    Markup.Prepend(out.Str());
    out = std::move(Markup);
    Markup.Clear();
    return;
  }
  out.Reserve(size + tail);
  if (!TextItems) {
    TUnchargedOutput uncharged;
    out << Markup.Str();
    return;
  }
  for (const TPDFRec& item : Items) {
    if (item.Kind != 0) continue;
    if (item.Link) out << u"<a href=\"" << Links[item.Link - 1] << u"\">";
    {
      TUnchargedOutput uncharged;
      out << MarkupOf(item) << u'\r';
    }
    if (item.Link) out << u"</a>";
  }
}

// ---- The style sheet

UString TPDFHtmlOutput::StyleSheet(TPDFDocument& document) {
  TFastString css(4096);
  if (document.PageCount() > 0) {
    const TPDFPage& first = *document.GetPage(0);
    float w = first.Width, h = first.Height;
    if (first.Rotate % 180 != 0) std::swap(w, h);
    css << u"@page {size:" << PageSizeName(w, h) << u"; margin:0}\r\n";
  }
  css << u"@media screen {.pdfpage{margin:10px;}}"
      << u".pdfpage{position:relative;background:white;overflow:hidden;transform-origin:50% 50%;}"
         u" .pdfpage p {position:absolute;white-space:pre;transform-origin:0 0;margin:0 0;}"
      << u".pdfpage .ce {shape-rendering: crispEdges;} .pdfpage .ann p {margin:0} .pdfpage a "
         u"{color:inherit; text-decoration:inherit;} .pdfpage .pdfformfield {white-space: "
         u"pre-wrap}"
      << u".pdfpage image {position:absolute;left:0px;top:0px;width:1px;height:1px;"
         u"transform-origin:0 0} .pdfpage svg {position:absolute;stroke:none;fill:none;"
         u"white-space:pre}"
      << u"clipPath path {clip-rule: evenodd}";
  const TPDFStyles& styles = document.Styles;
  for (size_t number = 0; number < styles.Count(); ++number) {
    css << u'.';
    AppendStyleClass(css, uint32_t(number));
    css << u'{' << StyleDeclarations(styles[number]);
    css.AppendAscii("}\r\n");
  }
  return css.Take();
}
