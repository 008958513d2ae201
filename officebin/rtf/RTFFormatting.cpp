// The control words of document settings, character and paragraph formatting, borders, lists and
// the style sheet.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "officebin/rtf/RTFDocument.h"
#include "officebin/rtf/RTFProcessor.h"
#include "platform/CSSColor.h"
#include "platform/Numbers.h"

namespace {

using P = TRTFProcessor;

// The token the tokenizer read last. Each handler below runs while its control word is there, so
// Tok(p).Param is that word's number.
const TRTFToken& Tok(P& p) { return p.Tokenizer.Token; }
int32_t Param(P& p) { return Tok(p).Param32(); }
// A toggle is on without a number or with any number but 0.
bool On(P& p) { return Tok(p).Param != 0; }

// Takes the file's twips and returns a whole-pixel CSS length such as "24px", so the paragraph
// handlers pass their parameter unchanged.
UString Px(int32_t twips) { return IntToStrU(TwipsToPixels(twips)) + u"px"; }

// The most stops On_tx keeps in a paragraph's tab-stops value; any stop past it is dropped.
constexpr size_t kMaxTabStops = 64;
// Line spacing (\sl) of a single line, in twips.
constexpr int64_t kSingleLine = 240;

// ---- Document level.

void On_ansicpg(P& p) {
  // A negative parameter is taken as a number wrapped below zero: -1 gives code page 0, and other
  // negatives keep their low 16 bits, so -64284 gives 1252.
  const int64_t param = Tok(p).Param;
  const int32_t codePage = param < 0 ? (param == -1 ? 0 : static_cast<int32_t>(param & 0xFFFF))
                                     : static_cast<int32_t>(param);
  p.SetCodePage(codePage);
  // Kept apart from the current code page so that \plain and \pard, which return to it, undo a
  // \lang that changed the page in between.
  p.DocumentCodePage = codePage;
}
// Changes only the current code page, not DocumentCodePage, so the next \plain or \pard goes back
// to the \ansicpg page.
void On_lang(P& p) { p.SetCodePage(p.LanguageCodePage(Param(p))); }
void On_deff(P& p) { p.DefaultFont = Param(p); }
void On_uc(P& p) {
  // The count lives in the group state and also in the tokenizer, which reads with its own copy,
  // so both are set together.
  p.State->UnicodeSkip = Param(p);
  p.Tokenizer.UnicodeSkip = Param(p);
}
void On_fonttbl(P& p) { p.ReadFontTable(); }
void On_colortbl(P& p) { p.ReadColorTable(); }
// Sends what follows to InfoDestination instead of the body.
void On_info(P& p) { p.Destination = p.InfoDestination.get(); }
void On_htmltag(P& p) {
  // A walk writes no markup, so it has no place for text meant for HTMLDestination; the read stops
  // by throwing ERTFMarkupNeeded.
  if (p.Walk) throw ERTFMarkupNeeded{};
  p.Destination = p.HTMLDestination.get();
}
void On_fromhtml(P& p) { p.FromHtml = true; }
void On_htmlrtf(P& p) {
  // Takes effect only after \fromhtml has marked the file. On makes "\htmlrtf" switch on and
  // "\htmlrtf0" switch off.
  if (p.FromHtml) p.State->HtmlRtf = On(p);
}
// Margins are kept in pixels on the document; any margin the file leaves unset keeps its starting
// value.
void On_margl(P& p) { p.Document.MarginLeft = TwipsToPixels(Param(p)); }
void On_margr(P& p) { p.Document.MarginRight = TwipsToPixels(Param(p)); }
void On_margt(P& p) { p.Document.MarginTop = TwipsToPixels(Param(p)); }
void On_margb(P& p) { p.Document.MarginBottom = TwipsToPixels(Param(p)); }

// ---- Character formatting.

void On_b(P& p) { p.SetSpanProperty(u"font-weight", On(p) ? u"bold" : u""); }
void On_i(P& p) { p.SetSpanProperty(u"font-style", On(p) ? u"italic" : u""); }
void On_ul(P& p) { p.SetSpanProperty(u"text-decoration", On(p) ? u"underline" : u""); }
void On_strike(P& p) { p.SetSpanProperty(u"text-decoration", On(p) ? u"line-through" : u""); }
void On_ulnone(P& p) { p.SetSpanProperty(u"text-decoration", u""); }
void On_caps(P& p) { p.SetSpanProperty(u"text-transform", On(p) ? u"uppercase" : u""); }
void On_embo(P& p) { p.SetSpanProperty(u"text-shadow", On(p) ? u"-1px -1px white" : u""); }
// The parameter is in half-points: \fs24 gives "12.0pt" and \fs23 gives "11.5pt".
void On_fs(P& p) { p.SetSpanProperty(u"font-size", FormatFloatU(Param(p) / 2.0, 1) + u"pt"); }
void On_ltrch(P& p) { p.SetSpanProperty(u"direction", u""); }
void On_rtlch(P& p) { p.SetSpanProperty(u"direction", u"rtl"); }

// The symbol-font flag is held in the group state and in the tokenizer; setting both here keeps
// the tokenizer in step with the group.
void SetSymbolFont(P& p, TRTFSymbolFont font) {
  p.State->SymbolFont = font;
  p.Tokenizer.SymbolFont = font;
}

void On_f(P& p) {
  // A font number that is missing from the font table changes nothing.
  const auto found = p.Fonts.find(Param(p));
  if (found == p.Fonts.end()) return;
  SetSymbolFont(p, found->second->Symbol);
  // A Symbol font only sets the flag. No font-family is written, and Tokenizer.Font and
  // State->Font keep the font that came before it.
  if (found->second->Symbol == TRTFSymbolFont::Symbol) return;
  p.SetSpanProperty(u"font-family", u"'" + found->second->Name + u"'");
  p.Tokenizer.Font = found->second.get();
  p.State->Font = found->second.get();
}

// Sets the top byte of the table's color to 0xFF before HtColorToCSS turns it into CSS.
UString ColorCSS(uint32_t color) { return HtColorToCSS(color | 0xFF000000u); }

void On_cf(P& p) {
  const int64_t index = Tok(p).Param;
  uint32_t color = 0;
  // Index 0, a failed lookup, or a color whose red, green and blue are all 0 clear the color, so
  // black text is written with no color of its own.
  if (index > 0 && p.ColorAt(index, color) && (color & 0xFFFFFF) != 0)
    p.SetSpanProperty(u"color", ColorCSS(color));
  else p.SetSpanProperty(u"color", u"");
}

void On_highlight(P& p) {
  const int64_t index = Tok(p).Param;
  uint32_t color = 0;
  // Unlike \cf, black is set here. Only an index of 0 or below, or one ColorAt rejects, clears the
  // background.
  if (index > 0 && p.ColorAt(index, color)) p.SetSpanProperty(u"background-color", ColorCSS(color));
  else p.SetSpanProperty(u"background-color", u"");
}

void ShiftVertically(P& p, int32_t halfPoints) {
  // Flushing first keeps the text already read in its old position; the shift applies only from
  // here on.
  p.FlushRun();
  p.State->SpanStyle.SetValue(u"position", u"relative");
  p.State->SpanStyle.SetValue(u"top", FormatFloatU(halfPoints / 2.0, 1) + u"pt;");
}
void On_dn(P& p) { ShiftVertically(p, Param(p)); }
void On_up(P& p) { ShiftVertically(p, -Param(p)); }

void SetVerticalAlign(P& p, UStringView align) {
  TRTFSharedStyle& span = p.State->SpanStyle;
  // Asking again for the alignment already in place returns before saving, so the saved values are
  // not overwritten with the smaller size set below.
  if (span.GetValue(u"vertical-align") == align) return;
  p.FlushRun();
  // The values from before the shift are held on the processor, not in the group state, for
  // \nosupersub to put back.
  p.SavedVerticalAlign = span.GetValue(u"vertical-align");
  p.SavedFontSize = span.GetValue(u"font-size");
  span.SetValue(u"vertical-align", align);
  span.SetValue(u"font-size", u".83em");
}
void On_sub(P& p) { SetVerticalAlign(p, u"sub"); }
void On_super(P& p) { SetVerticalAlign(p, u"super"); }
void On_nosupersub(P& p) {
  // Flushes so the raised or lowered text already read keeps that style, then restores the size
  // and alignment that SetVerticalAlign saved.
  p.FlushRun();
  p.State->SpanStyle.SetValue(u"font-size", p.SavedFontSize);
  p.State->SpanStyle.SetValue(u"vertical-align", p.SavedVerticalAlign);
}

void On_plain(P& p) {
  // The run read so far is written with the old formatting before the span style is cleared.
  p.FlushRun();
  p.SetCodePage(p.DocumentCodePage);
  p.State->SpanStyle.Clear();
  // The run is in the default font again.
  const auto font = p.Fonts.find(p.DefaultFont);
  // If \deff names a font the table lacks, the symbol flag is switched off.
  SetSymbolFont(p, font == p.Fonts.end() ? TRTFSymbolFont::None : font->second->Symbol);
}
void On_deleted(P&) {}

// ---- Special characters.

void On_emdash(P& p) { p.Destination->WriteText(u"\u2014"); }
void On_endash(P& p) { p.Destination->WriteText(u"\u2013"); }
void On_lquote(P& p) { p.Destination->WriteText(u"\u2018"); }
void On_rquote(P& p) { p.Destination->WriteText(u"\u2019"); }
void On_ldblquote(P& p) { p.Destination->WriteText(u"\u201C"); }
void On_rdblquote(P& p) { p.Destination->WriteText(u"\u201D"); }
void On_bullet(P& p) {
  // Outside the style sheet, the bullet goes to the paragraph as both its HTML and its text form,
  // the same character in each.
  if (!p.InStyleSheet) p.AppendParagraphHTML(u"\u2022", u"\u2022");
}
void On_tab(P& p) {
  // The HTML wraps the tab in an Arial span, while the text form is a bare tab.
  if (!p.InStyleSheet)
    p.AppendParagraphHTML(u"<span style=\"font-family: Arial\">\t</span>", u"\t");
}
void On_line(P& p) {
  if (p.InStyleSheet) return;
  // Flushing first puts the run's text before the break and not after it.
  p.FlushRun();
  p.Destination->WriteHTML(u"<br>");
}

// ---- Paragraphs.

void On_par(P& p) { p.ParagraphMark(); }

void On_pard(P& p) {
  TRTFState& s = *p.State;
  s.ParaStyle.Clear();
  // A \pard while a row is being defined keeps the paragraph in its table. The flag is then
  // dropped, so the next \pard leaves the table.
  if (!p.DefiningRow) s.InTable = false;
  p.DefiningRow = false;
  s.ListLevel = 0;
  s.ListOverride = 0;
  // Border widths go back to 0, but colors and the selected side stay, so a later border with no
  // \brdrcf takes the old color.
  std::fill(std::begin(s.Border.Widths), std::end(s.Border.Widths), 0);
  p.SetCodePage(p.DocumentCodePage);
  p.ParagraphStartMark = true;
  // Drops a \pnlvlblt bullet set for the previous paragraph.
  p.ListNumberType = -1;
}

// A page or column break inside a paragraph keeps the words on either side apart; one before
// anything of its paragraph parts nothing and leaves an empty paragraph empty.
void WriteBreakMark(P& p) {
  p.FlushRun();
  // Flushing before the test lets text still in the run count toward the paragraph not being
  // empty.
  if (p.Paragraph == nullptr || p.Paragraph->Empty()) return;
  p.Destination->WriteHTML(u"<span class=\"" + UString(reader_markup::kPageBreakClass) +
                           u"\"></span>");
}
void On_page(P& p) {
  // The paragraph style gets the break even inside the style sheet, so a style can carry it; the
  // mark itself is written only in the body.
  p.State->ParaStyle.SetValue(u"page-break-after", u"always");
  if (!p.InStyleSheet) WriteBreakMark(p);
}
void On_column(P& p) {
  if (!p.InStyleSheet) WriteBreakMark(p);
}
void On_ql(P& p) { p.State->ParaStyle.SetValue(u"text-align", u"left"); }
void On_qc(P& p) { p.State->ParaStyle.SetValue(u"text-align", u"center"); }
void On_qr(P& p) { p.State->ParaStyle.SetValue(u"text-align", u"right"); }
void On_qj(P& p) { p.State->ParaStyle.SetValue(u"text-align", u"justify"); }
void On_li(P& p) { p.State->ParaStyle.SetValue(u"margin-left", Px(Param(p))); }
// Twips divided by 20 give whole points, rounded toward zero: \fi360 gives 18pt, \fi-180 gives
// -9pt and \fi30 gives 1pt.
void On_fi(P& p) { p.State->ParaStyle.SetValue(u"text-indent", IntToStrU(Param(p) / 20) + u"pt"); }
void On_sb(P& p) { p.State->ParaStyle.SetValue(u"margin-top", Px(Param(p))); }
void On_sa(P& p) { p.State->ParaStyle.SetValue(u"margin-bottom", Px(Param(p))); }

void On_sl(P& p) {
  const int64_t v = Tok(p).Param;
  // One line, and 0 or 1000, which set no spacing of their own.
  if (v == 0 || v == kSingleLine || v == 1000) {
    p.State->ParaStyle.SetValue(u"line-height", u"normal");
    return;
  }
  // The spacing as a percentage of a single line: \sl360 gives 150.
  const int64_t percent = static_cast<int64_t>(Param(p)) * 100 / kSingleLine;
  // A negative value is taken by its size, so \sl-360 gives 150%. A positive one is never less
  // than 100%, so \sl120, which works out to 50, gives 100%.
  const int64_t value =
      v < 0 ? (percent < 0 ? -percent : percent) : std::max<int64_t>(percent, 100);
  p.State->ParaStyle.SetValue(u"line-height", IntToStrU(value) + u"%");
}

// The tab stops of a paragraph: " " before each, in the order the file sets them.
void On_tx(P& p) {
  // The stop in the same form as the value's entries, such as "36px"; existing stops are compared
  // with it as text.
  const UString stop = Px(Param(p));
  const TCSSProperty* found = p.State->ParaStyle.Find(u"tab-stops");
  const UStringView stops = found != nullptr ? UStringView(found->Value) : UStringView();
  size_t count = 0;
  // at is the index of a blank and end is the next blank or the end, so for " 36px 72px" the loop
  // compares "36px" and then "72px". A stop that is already there returns without a change.
  for (size_t at = 0; at < stops.size();) {
    const size_t end = std::min(stops.find(u' ', at + 1), stops.size());
    if (stops.substr(at + 1, end - at - 1) == stop) return;
    ++count;
    at = end;
  }
  // A paragraph keeps its first stops, as many as the file formats allow one paragraph.
  if (count >= kMaxTabStops) return;
  p.State->ParaStyle.SetValue(u"tab-stops", UString(stops) + u" " + stop);
}

void On_cbpat(P& p) {
  const int64_t index = Tok(p).Param;
  uint32_t color = 0;
  // \cbpat0 removes the background. A negative index, or one ColorAt rejects, leaves the earlier
  // background in place.
  if (index == 0) p.State->ParaStyle.Remove(u"background-color");
  else if (index > 0 && p.ColorAt(index, color))
    p.State->ParaStyle.SetValue(u"background-color", ColorCSS(color));
}

// ---- Borders.

void SelectSide(P& p, int32_t side) { p.State->Border.Side = side; }
// The side is masked to 0..3, so any value picks one of four slots: 0 top, 1 right, 2 bottom, 3
// left, matching the handlers below.
void SetWidth(P& p, int32_t width) { p.State->Border.Widths[p.State->Border.Side & 3] = width; }
void On_brdrt(P& p) { SelectSide(p, 0); }
void On_brdrr(P& p) { SelectSide(p, 1); }
void On_brdrb(P& p) { SelectSide(p, 2); }
void On_brdrl(P& p) { SelectSide(p, 3); }
// The slots hold pixels, like the widths \brdrw converts. A thin style counts as 1 and a thick one
// as 2 until a \brdrw after it sets the width.
void On_brdrthin(P& p) { SetWidth(p, 1); }
void On_brdrthick(P& p) { SetWidth(p, 2); }
void On_brdrnone(P& p) { SetWidth(p, 0); }
void On_brdrw(P& p) {
  // Widths beyond any border a page shows are held at that.
  const int32_t twips = std::clamp(Param(p), 0, 1 << 20);
  // Rounding up makes any width above zero at least one pixel, so \brdrw1 still shows.
  SetWidth(p, static_cast<int32_t>(std::ceil(TwipsToPixelsF(twips))));
}
void On_brdrcf(P& p) {
  uint32_t color = 0;
  // The color goes to the side selected last. An index ColorAt rejects leaves that side's color
  // unchanged.
  if (p.ColorAt(Tok(p).Param, color)) p.State->Border.Colors[p.State->Border.Side & 3] = color;
}

// ---- Lists.

void On_ls(P& p) { p.State->ListOverride = Param(p); }
void On_ilvl(P& p) { p.State->ListLevel = Param(p); }
void On_pn(P& p) {
  // Sends the old-style numbering group to ListDestination and steps past \pn.
  p.Destination = p.ListDestination.get();
  p.Next();
}
// The next \pard resets it to -1.
void On_pnlvlblt(P& p) { p.ListNumberType = kRTFNumberBullet; }
// The group's number text is passed over and not written.
void On_pntext(P& p) { p.SkipAndCloseGroup(); }

void ReadListLevel(P& p, TRTFListStyle& list) {
  // The level is added before it is read, so a level cut short by the end of input still counts,
  // with whatever values were read.
  list.Levels.emplace_back();
  TRTFListLevel& level = list.Levels.back();
  const TRTFToken& t = Tok(p);
  while (p.Next()) {
    // Groups nested in the level are passed over whole; several groups in a row are each skipped
    // before the next word is looked at.
    while (t.Is(TRTFTokenKind::GroupStart)) {
      if (!p.Next()) return;
      p.SkipGroup();
      if (p.Tokenizer.AtEnd) return;
    }
    if (t.Is(TRTFTokenKind::GroupEnd)) {
      // Steps past the level's "}" so ReadList goes on from the token after it.
      p.Next();
      return;
    }
    if (t.IsWord("levelstartat")) level.StartAt = t.Param32();
    else if (t.IsWord("levelnfc") || t.IsWord("levelnfcn")) level.NumberFormat = t.Param32();
    else if (t.IsWord("leveljc")) level.Justification = t.Param32();
    else if (t.IsWord("levelfollow")) level.Follow = t.Param32();
    else if (t.IsWord("levelpicture")) level.Picture = t.Param32();
  }
}

void ReadList(P& p) {
  const TRTFToken& t = Tok(p);
  bool braced = false;
  // The reader may start on the list's "{" or just after it. braced records which, so only a list
  // that opened its own group steps past its "}".
  if (t.Is(TRTFTokenKind::GroupStart)) {
    braced = true;
    if (!p.Next()) return;
  }
  auto list = std::make_unique<TRTFListStyle>();
  while (!p.Tokenizer.AtEnd) {
    if (t.Is(TRTFTokenKind::GroupStart)) {
      if (!p.Next()) break;
      // Any group other than a level is skipped whole.
      if (t.IsWord("listlevel")) {
        // A list has at most nine levels; more are read over.
        if (list->Levels.size() < 64) ReadListLevel(p, *list);
        else p.SkipGroup();
      } else {
        p.SkipGroup();
      }
      continue;
    }
    if (t.Is(TRTFTokenKind::GroupEnd)) {
      if (braced) p.Next();
      break;
    }
    if (t.IsWord("listid")) list->ListId = t.Param;
    else if (t.IsWord("listtemplateid")) list->TemplateId = t.Param;
    else if (t.IsWord("liststyleid")) list->StyleId = t.Param;
    else if (t.IsWord("listsimple")) list->Simple = t.Param == 1;
    p.Next();
  }
  // The 64-bit id is cut to its low 32 bits and read as signed, so \listid4294967295 gives -1.
  const int32_t id =
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(list->ListId)));
  // An override already resolved points at the list it replaces: that one is kept alive.
  auto& slot = p.Lists[id];
  // A list already stored under this id is moved to RetiredLists and not freed, so overrides that
  // point at it still point at a live list.
  if (slot != nullptr) p.RetiredLists.push_back(std::move(slot));
  slot = std::move(list);
}

// Reads the entries of a list table or list override table up to its "}", then closes it.
template <class ReadEntry>
void ReadListTableOf(P& p, ReadEntry&& readEntry) {
  const TRTFToken& t = Tok(p);
  // Text before the first group, word or "}" is stepped over.
  do {
    if (!p.Next()) return;
  } while (!t.Is(TRTFTokenKind::GroupStart) && !t.Is(TRTFTokenKind::GroupEnd) &&
           !t.Is(TRTFTokenKind::ControlWord));
  while (!p.Tokenizer.AtEnd) {
    if (t.Is(TRTFTokenKind::GroupStart)) {
      readEntry();
    } else if (t.Is(TRTFTokenKind::GroupEnd)) {
      // The table's group is closed and its name popped, and the pending run is cleared so nothing
      // gathered inside the table reaches the body.
      p.CloseGroup();
      p.PopGroupName();
      p.Next();
      p.PendingRun.Clear();
      return;
    } else {
      p.Next();
    }
  }
}

void On_listtable(P& p) {
  // Each group of the table is one list, and ReadList reads it through its "}".
  ReadListTableOf(p, [&p] { ReadList(p); });
}

void ReadListOverride(P& p) {
  auto entry = std::make_unique<TRTFListOverride>();
  p.ReadEntry([&](const TRTFToken& t) {
    if (t.IsWord("listid")) {
      const auto found = p.Lists.find(t.Param32());
      // Only lists already read can be found, so an override table that comes before the list
      // table gets null lists.
      entry->List = found == p.Lists.end() ? nullptr : found->second.get();
    } else if (t.IsWord("ls")) {
      entry->Number = t.Param32();
    }
  });
  // try_emplace keeps the first override for a number; a later one with the same \ls is dropped
  // along with its entry.
  p.ListOverrides.try_emplace(entry->Number, std::move(entry));
}

void On_listoverridetable(P& p) {
  ReadListTableOf(p, [&p] {
    // Steps past the entry's "{" before its words are read.
    if (p.Next()) ReadListOverride(p);
  });
}

// ---- Style sheet.

void ReadStyle(P& p) {
  // Clearing both styles first keeps one style's formatting from leaking into the next.
  p.State->ParaStyle.Clear();
  p.State->SpanStyle.Clear();
  std::string key;
  if (!p.Next()) return;
  p.ReadEntry([&](const TRTFToken& t) {
    if (t.IsWord("s") || t.IsWord("cs") || t.IsWord("ts")) {
      // The key is the word with its number, such as "s12", "cs3" or "ts5". A style with none of
      // these words gets no key and is not kept.
      key = t.Word + IntToStr(t.Param);
    } else if (t.Is(TRTFTokenKind::ControlWord) && IsRTFStyleWord(t.Word)) {
      // Only the words IsRTFStyleWord names run their handlers here, so nothing inside a style
      // definition can switch destinations or write text.
      if (const TRTFCommandRec* rec = TRTFProcessor::FindCommand(t.Word)) rec->Handler(p);
    }
  });
  // The first definition of a key wins; a duplicate later in the sheet is ignored.
  if (!key.empty() && p.Styles.find(key) == p.Styles.end())
    p.Styles.emplace(key, p.State->Inherit());
  p.PendingRun.Clear();
}

void On_stylesheet(P& p) {
  const TRTFToken& t = Tok(p);
  // The flag stays set for the whole sheet, so the handlers that write, such as bullet, tab and
  // break, do nothing while style words run.
  p.InStyleSheet = true;
  p.Next();
  while (!p.Tokenizer.AtEnd) {
    if (t.Is(TRTFTokenKind::GroupStart)) {
      ReadStyle(p);
      continue;
    }
    const bool end = t.Is(TRTFTokenKind::GroupEnd);
    p.Next();
    // The loop ends after stepping past the sheet's "}".
    if (end) break;
  }
  p.InStyleSheet = false;
  p.CloseGroup();
  p.PopGroupName();
  p.PendingRun.Clear();
}

void On_s(P& p) {
  const auto found = p.Styles.find("s" + IntToStr(Tok(p).Param));
  // A \s number with no style read for it changes nothing.
  if (found == p.Styles.end()) return;
  // Only the paragraph formatting and the border widths and colors come from the style; \s does
  // not apply its character formatting.
  p.State->ParaStyle = found->second->ParaStyle;
  std::copy(std::begin(found->second->Border.Widths), std::end(found->second->Border.Widths),
            std::begin(p.State->Border.Widths));
  std::copy(std::begin(found->second->Border.Colors), std::end(found->second->Border.Colors),
            std::begin(p.State->Border.Colors));
}
void On_cs(P&) {}

// Several words share a handler: every dotted or dashed border style counts as thin, and \clbrdrt
// to \clbrdrl select sides the way \brdrt to \brdrl do.
const TRTFCommandRec kFormattingCommands[] = {
    {"pard", On_pard},
    {"par", On_par},
    {"plain", On_plain},
    {"pntext", On_pntext},
    {"fonttbl", On_fonttbl},
    {"colortbl", On_colortbl},
    {"listtable", On_listtable},
    {"listoverridetable", On_listoverridetable},
    {"uc", On_uc},
    {"stylesheet", On_stylesheet},
    {"info", On_info},
    {"b", On_b},
    {"cf", On_cf},
    {"caps", On_caps},
    {"dn", On_dn},
    {"embo", On_embo},
    {"fs", On_fs},
    {"f", On_f},
    {"highlight", On_highlight},
    {"i", On_i},
    {"ltrch", On_ltrch},
    {"rtlch", On_rtlch},
    {"sub", On_sub},
    {"super", On_super},
    {"strike", On_strike},
    {"ul", On_ul},
    {"ulnone", On_ulnone},
    {"up", On_up},
    {"nosupersub", On_nosupersub},
    {"brdrs", On_brdrthin},
    {"brdrdot", On_brdrthin},
    {"brdrdash", On_brdrthin},
    {"brdrdashsm", On_brdrthin},
    {"brdrdashd", On_brdrthin},
    {"brdrdashdd", On_brdrthin},
    {"brdrth", On_brdrthick},
    {"brdrdb", On_brdrthick},
    {"brdrtbl", On_brdrnone},
    {"brdrnone", On_brdrnone},
    {"brdrnil", On_brdrnone},
    {"brdrw", On_brdrw},
    {"brdrcf", On_brdrcf},
    {"brdrt", On_brdrt},
    {"brdrr", On_brdrr},
    {"brdrb", On_brdrb},
    {"brdrl", On_brdrl},
    {"clbrdrt", On_brdrt},
    {"clbrdrr", On_brdrr},
    {"clbrdrb", On_brdrb},
    {"clbrdrl", On_brdrl},
    {"cbpat", On_cbpat},
    {"fi", On_fi},
    {"li", On_li},
    {"line", On_line},
    {"column", On_column},
    {"qr", On_qr},
    {"qc", On_qc},
    {"qj", On_qj},
    {"ql", On_ql},
    {"sl", On_sl},
    {"sb", On_sb},
    {"sa", On_sa},
    {"ansicpg", On_ansicpg},
    {"bullet", On_bullet},
    {"deff", On_deff},
    {"deleted", On_deleted},
    {"emdash", On_emdash},
    {"endash", On_endash},
    {"ilvl", On_ilvl},
    {"lang", On_lang},
    {"ls", On_ls},
    {"lquote", On_lquote},
    {"ldblquote", On_ldblquote},
    {"margl", On_margl},
    {"margt", On_margt},
    {"margr", On_margr},
    {"margb", On_margb},
    {"rquote", On_rquote},
    {"rdblquote", On_rdblquote},
    {"s", On_s},
    {"tab", On_tab},
    {"htmltag", On_htmltag},
    {"fromhtml", On_fromhtml},
    {"htmlrtf", On_htmlrtf},
    {"pn", On_pn},
    {"pnlvlblt", On_pnlvlblt},
    {"tx", On_tx},
    {"page", On_page},
    {"cs", On_cs},
};

}  // namespace

std::span<const TRTFCommandRec> RTFFormattingCommands() { return kFormattingCommands; }

bool IsRTFStyleWord(std::string_view word) {
  // The words that set formatting and neither read on nor write output.
  static const std::unordered_set<std::string_view> kWords = {
      "plain",    "b",          "cf",        "caps",       "dn",         "embo",   "fs",
      "f",        "highlight",  "i",         "ltrch",      "rtlch",      "sub",    "super",
      "strike",   "ul",         "ulnone",    "up",         "nosupersub", "brdrs",  "brdrdot",
      "brdrdash", "brdrdashsm", "brdrdashd", "brdrdashdd", "brdrth",     "brdrdb", "brdrtbl",
      "brdrnone", "brdrnil",    "brdrw",     "brdrcf",     "brdrt",      "brdrr",  "brdrb",
      "brdrl",    "cbpat",      "fi",        "li",         "qr",         "qc",     "qj",
      "ql",       "sl",         "sb",        "sa",         "lang",       "ls",     "ilvl",
      "deleted",  "tx",         "page",      "pard",       "cs"};
  // The set includes \pard, \page, \ls and \ilvl, so a style can reset paragraph state, carry a
  // page break or name a list.
  return kWords.contains(word);
}
