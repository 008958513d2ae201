// The page state. In this file: annotation text; the open run ended and handed to the device;
// text-only lines; clip levels and painted paths; the page's annotations (links, free text, form
// fields) read and reported.
#include "pdf/PDFPageState.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "docconv/base/ReaderMarkup.h"
#include "pdf/PDFDocument.h"
#include "pdf/PDFObjects.h"
#include "pdf/PDFProcessor.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"

// Gives an empty string for empty input and also when decoding fails, so callers never get partial
// text. The byte-order mark is skipped only when its own code page is used.
UString DecodeAnnotationText(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  UString text;
  const TByteOrderMark mark = DetectByteOrderMark(bytes);
  // Only the UTF-8 and UTF-16 pages are taken from a detected mark. Any other mark falls back to
  // the ANSI page, with skip 0, so its bytes are decoded as text.
  const int codePage = mark.CodePage == 65001 || mark.CodePage == 1200 || mark.CodePage == 1201
                           ? mark.CodePage
                           : kSystemAnsiCodePage;
  const size_t skip = codePage == kSystemAnsiCodePage ? 0 : mark.Length;
  if (!TryDecodeCodePage(bytes.subspan(skip), codePage, text)) return {};
  std::replace(text.begin(), text.end(), u'\0', u' ');
  return text;
}

namespace {

// Returns 0 for any name not listed. RichTextToPlain takes 0 to mean "not a reference" and copies
// the '&' as it stands.
char16_t NamedReference(std::u16string_view name) {
  if (name == u"amp") return u'&';
  if (name == u"lt") return u'<';
  if (name == u"gt") return u'>';
  if (name == u"quot") return u'"';
  if (name == u"apos") return u'\'';
  if (name == u"nbsp") return u'\u00A0';
  return 0;
}

// Only ASCII A–Z are folded, so the prefix must be written in lower case to match.
bool StartsWithNoCase(const UString& text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

// Uses strict comparisons, so rectangles that only share an edge do not overlap. Each rectangle
// needs Top below Bottom.
bool Overlap(const TRectF& a, const TRectF& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

UString RichTextToPlain(UStringView html) {
  UString out;
  size_t i = 0;
  while (i < html.size()) {
    const char16_t c = html[i];
    if (c == u'<') {
      const size_t close = html.find(u'>', i);
      // A '<' with no closing '>' ends the scan: everything from it onwards is dropped.
      if (close == UStringView::npos) break;
      // Block ends become line breaks so paragraphs of the comment stay apart.
      UStringView tag = html.substr(i + 1, close - i - 1);
      // Scripts and style sheets are not text of the comment.
      size_t skipTo = 0;
      // The tag name is compared by prefix and is case-sensitive. When no closing tag follows,
      // skipTo stays 0 and only the opening tag itself is dropped.
      for (std::u16string_view skipped : {u"script", u"style"}) {
        if (tag.substr(0, skipped.size()) != skipped) continue;
        const size_t end = html.find(u"</" + std::u16string(skipped), close);
        const size_t after = end == UStringView::npos ? end : html.find(u'>', end);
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
      // The name between '&' and ';' may be at most nine characters long. For example, "&#x1F600;"
      // has its ';' eight characters after the '&'.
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
            // Checking before each multiply keeps value below 0x10FFFF * 16 + 16, which cannot
            // overflow char32_t. Any non-digit resets value to 0, so the reference is copied
            // literally.
            if (digit < 0 || value > 0x10FFFF) {
              value = 0;
              break;
            }
            value = value * (hex ? 16 : 10) + char32_t(digit);
          }
        } else {
          value = NamedReference(name);
        }
        // Zero (for example "&#;" or an unknown name) and surrogate code points are rejected, and
        // the text falls through to the literal copy.
        if (value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
          // Astral code points become a surrogate pair. For example, U+1F600 less 0x10000 is
          // 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
          if (value > 0xFFFF) {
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
      // This is not a reference, so only the '&' is consumed. The name that follows is copied as
      // ordinary text on the next steps.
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

// Schemes are matched case-insensitively. A page anchor must be '#' followed by the reader's page
// id prefix, compared case-sensitively.
UString SafeLinkTarget(const UString& href) {
  if (StartsWithNoCase(href, u"http://") || StartsWithNoCase(href, u"https://") ||
      StartsWithNoCase(href, u"ftp://") || StartsWithNoCase(href, u"mailto:") ||
      (href.starts_with(u'#') &&
       UStringView(href).substr(1).starts_with(reader_markup::kPdfPageId)))
    return href;
  return {};
}

TPDFPageState::TPDFPageState(TPDFDocument& document, TPDFPage* page, TPDFDevice& device)
    : Document(document), Page(page), Device(device) {}

// ---- The open run

void TPDFPageState::ClearRun() {
  // Only the run's text is reset. RunStyle, RunFont, RunEnd, RunMatrix and RunSize stay, so the
  // next string can be compared with the run that just ended.
  RunChars.clear();
  RunOffsets.clear();
  ClearRunActual();
  RunTransformed = false;
}

void TPDFPageState::FinishRun() {
  // An empty run costs nothing and reaches neither the budget nor the device.
  if (RunCount() == 0) return;
  if (!Document.ChargeRun()) {
    // The document's budget of runs is spent: the read ends here.
    Budget = -1;
    ClearRun();
    return;
  }
  THtMatrixData m = RunMatrix;
  // The lead moves the run's origin along its x axis. For example, a lead of 2 with a = 10 moves e
  // by 20.
  if (RunLead != 0) {
    m.e += RunLead * m.a;
    m.f += RunLead * m.b;
    if (m.Kind == TMatrixKind::Identity) m.Kind = TMatrixKind::Translation;
  }
  const double x = m.e, y = m.f;
  // The box spans from the origin to the run's end, and its edges stand 0.8 of the size before the
  // baseline and 0.2 after it. For example, y = 100 and size 10 give 92 and 102.
  const TRectF box{x, y - 0.8 * RunSize, RunEnd.X, RunEnd.Y + 0.2 * RunSize};
  // A run that misses its clip rectangle is dropped whole; a run that meets it is sent whole.
  if (!RunHasClip || Overlap(RunClipRect, box)) {
    TPDFTextRun run;
    run.Chars = RunChars;
    run.Offsets = RunOffsets;
    run.Style = RunStyle;
    run.Matrix = m;
    run.Transformed = RunTransformed;
    run.Box = box;
    // The reading text lives on this frame, so run.Reading is valid only during Device.TextRun.
    UString reading;
    if (RunHasActual || HasLigatureLetters(RunChars)) {
      reading = RunReadingText(false);
      if (reading != RunChars) run.Reading = &reading;
    }
    Device.TextRun(run);
  }
  ClearRun();
}

void TPDFPageState::FlushTextOnly() {
  const size_t count = RunCount();
  if (count == 0) return;
  const UString& text = TextBuffer.Str();
  // A trailing hyphen or soft hyphen is removed so that a word split at a line end joins up.
  // Otherwise a pending space separates this run from the text before it.
  if (!text.empty() && (text.back() == u'-' || text.back() == u'\u00AD'))
    TextBuffer.Truncate(text.size() - 1);
  else if (PendingSpace) TextBuffer << u' ';
  if (RunHasActual || HasLigatureLetters(RunChars)) {
    TextBuffer << RunReadingText(true);
  } else {
    for (size_t i = 0; i < count; ++i) {
      TextBuffer << RunChars[i];
      // An offset above a sixth of the size counts as a word gap. For example, at size 12 any
      // offset beyond 2 adds a space.
      if (i + 1 < count && std::fabs(RunOffsets[i]) > RunSize / 6) TextBuffer << u' ';
    }
  }
  RunChars.clear();
  RunOffsets.clear();
  ClearRunActual();
  // ShowTextOnly overwrites this right after flushing, using the gap to the new run.
  PendingSpace = true;
}

// ---- Clips and paths

void TPDFPageState::SetClipPath(const THtCustomPath& path) {
  UString data = path.AsString();
  // A clip path without figures (a rectangle or curve while pictures are off) clips nothing that
  // a page can show; counting it as a level would close a group that was never opened.
  if (data.empty() || data == PendingClip) return;
  // The earlier distinct clip is opened first, so ClipDepth always counts the opened groups plus
  // one for a non-empty PendingClip.
  if (!PendingClip.empty()) OpenClipGroup();
  ++ClipDepth;
  PendingClip = std::move(data);
  // StartRun reads the last clip rectangle to decide whether a new run is clipped.
  LastClipIsRect = path.IsRect();
  if (LastClipIsRect) LastClipRect = path.GetBounds();
}

void TPDFPageState::OpenClipGroup() {
  if (PendingClip.empty()) return;
  // The open run goes out first, so text shown before the clip is not placed inside its group.
  FinishRun();
  Device.BeginClip(PendingClip);
  PendingClip.clear();
}

void TPDFPageState::AddPath(const TPDFPaint& paint, THtCustomPath path,
                            const THtMatrixData& matrix) {
  // Something is drawn under the pending clip, so its group opens now.
  OpenClipGroup();
  path.Transform(matrix);
  Device.Path(paint, path);
}

void TPDFPageState::CloseClipLevels(int32_t depth) {
  if (depth >= ClipDepth) return;
  // A pending clip never opened a group. It is dropped and uncounted without EndClip. For example,
  // with ClipDepth 2 and one clip pending, closing to 0 clears the pending clip and ends one
  // group.
  if (!PendingClip.empty()) {
    PendingClip.clear();
    --ClipDepth;
  }
  while (depth < ClipDepth) {
    Device.EndClip();
    --ClipDepth;
  }
  // After a restore, the earlier rectangle is no longer known to be the innermost clip.
  LastClipIsRect = false;
}

// ---- Annotations

void TPDFPageState::FinishPage() {
  // The run goes out while its clip groups are still open. The clips close before any annotation
  // is reported.
  FinishRun();
  CloseClipLevels(0);
  if (Page) {
    // A failure while reading Annots drops all annotations. Failures inside a single annotation
    // are caught in AddAnnotations.
    try {
      if (TPDFObject* annots = Page->Dictionary.GetItem("Annots"); annots && annots->AsArray())
        AddAnnotations(*annots->AsArray(), Document.PageMatrix);
    } catch (const EHtException&) {
    }
  }
}

void TPDFPageState::AddLink(TPDFDictionary& annot, const TRectF& box) {
  TPDFLinkTarget target;
  // A destination's first element must be a dictionary, taken as the page; otherwise this gives
  // -1.
  const auto pageOf = [this](TPDFArray* array) -> int32_t {
    TPDFObject* page = array && array->Count() ? array->GetItem(0) : nullptr;
    if (!page || !page->AsDictionary()) return -1;
    return Document.PageIndexOf(page);
  };
  // A Dest array takes precedence. A Dest in any other form falls through to the A action.
  TPDFObject* dest = annot.GetItem("Dest");
  if (dest && dest->AsArray()) {
    target.Page = pageOf(dest->AsArray());
  } else if (TPDFDictionary* action = annot.GetDictionary("A")) {
    if (TPDFObject* uri = action->GetItem("URI")) {
      TPDFBytes bytes = uri->GetBytes();
      if (bytes.empty()) {
        const std::string text = uri->GetText();  // a name, as some writers give it
        bytes.assign(text.begin(), text.end());
      }
      // Disallowed schemes give an empty URI, so they produce no link unless a page was also
      // found.
      target.Uri = SafeLinkTarget(DecodeAnnotationText(bytes));
    } else if (TPDFObject* d = action->GetItem("D"); d && d->AsArray()) {
      target.Page = pageOf(d->AsArray());
    }
  }
  if (target.Page >= 0 || !target.Uri.empty()) Device.Link(box, target);
}

void TPDFPageState::ReadAppearance(std::span<const uint8_t> da, TPDFFormField& field) {
  // The appearance string is content of its own: its operators set the font and the colour.
  TPDFDevice none;
  // A separate state on a device that does nothing, so the appearance's operators neither report
  // output nor disturb this page's run and clips. They still share the document's budgets.
  TPDFPageState state(Document, Page, none);
  TPDFProcessor processor(da, Page, Page ? Page->GetResources() : nullptr, state);
  processor.Run(THtMatrixData::Identity());
  field.HasAppearance = true;
  // The field takes whatever size and fill colour the appearance left in the processor's final
  // state; if it sets neither, these are the state's defaults.
  field.FontSize = processor.State.FontSize;
  field.Color = processor.State.FillColor;
}

void TPDFPageState::AddFormField(TPDFDictionary& annot, const TRectF& box) {
  const std::string ft = annot.GetString("FT");
  // Text fields, buttons and fields without FT are reported; other field types are skipped.
  if (ft != "Tx" && !ft.empty() && ft != "Btn") return;
  const auto text = [&annot](std::string_view key) {
    TPDFObject* value = annot.GetItem(key);
    return value ? DecodeAnnotationText(value->GetBytes()) : UString();
  };
  TPDFFormField field;
  field.Box = box;
  field.Name = text("T");
  if (TPDFObject* da = annot.GetItem("DA")) {
    const TPDFBytes bytes = da->GetBytes();
    ReadAppearance(bytes, field);
  }
  // A button takes its caption from MK/CA, and other fields take their value V.
  if (ft == "Btn") {
    field.Kind = TPDFFormField::TKind::Button;
    if (TPDFDictionary* mk = annot.GetDictionary("MK"))
      if (TPDFObject* ca = mk->GetItem("CA")) field.Value = DecodeAnnotationText(ca->GetBytes());
  } else {
    field.Value = text("V");
  }
  Device.FormField(field);
}

void TPDFPageState::AddAnnotations(TPDFArray& annots, const THtMatrixData& pageMatrix) {
  TRectF box;
  // An annotation listed more than once is shown once.
  std::unordered_set<const TPDFDictionary*> seen;
  for (size_t i = 0; i < annots.Count(); ++i) {
    TPDFDictionary* annot = nullptr;
    if (TPDFObject* item = annots.GetItem(i)) annot = item->AsDictionary();
    // Null entries, non-dictionaries and repeated objects are skipped; the set compares pointers,
    // so only the same object counts as a repeat.
    if (!annot || !seen.insert(annot).second) continue;
    try {
      if (TPDFArray* rect = annot->GetArray("Rect"); rect && rect->Count() >= 4) {
        const double x1 = rect->GetNumberAt(0), y1 = rect->GetNumberAt(1);
        const double x2 = rect->GetNumberAt(2), y2 = rect->GetNumberAt(3);
        // Corners are put in order first, so a reversed Rect such as [100 200 50 150] becomes (50,
        // 150, 100, 200) before the page matrix is applied.
        box = pageMatrix.TransformRect(
            {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
      }
      const std::string subtype = annot->GetString("Subtype");
      if (subtype == "Link") {
        AddLink(*annot, box);
      } else if (subtype == "FreeText") {
        UString text;
        if (TPDFObject* rc = annot->GetItem("RC"))
          text = RichTextToPlain(DecodeAnnotationText(rc->GetBytes()));
        // Contents is used only when RC is missing or reduces to empty text.
        if (text.empty())
          if (TPDFObject* contents = annot->GetItem("Contents"))
            text = DecodeAnnotationText(contents->GetBytes());
        // Free text with nothing left to show is not reported.
        if (!text.empty()) Device.FreeText(box, text);
      } else if (subtype == "Widget") {
        AddFormField(*annot, box);
      }
    } catch (const EHtException&) {
      // A damaged annotation costs that annotation only.
    }
  }
}
