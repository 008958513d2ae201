// The control words of fields (hyperlinks, page numbers, symbols), headers and footers, shapes
// with their text boxes, the page background, embedded-object placeholders and pictures. Pictures
// are always passed over: this program reads documents with pictures switched off.
#include "docconv/base/OfficeHelpers.h"
#include "officebin/rtf/RTFDocument.h"
#include "officebin/rtf/RTFProcessor.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

namespace {

using P = TRTFProcessor;

const TRTFToken& Tok(P& p) { return p.Tokenizer.Token; }

// The quoted or bare argument after a field switch such as \f: "Symbol" or Symbol.
UString SwitchArgument(UStringView instruction, UStringView name) {
  const size_t at = instruction.find(name);
  if (at == UStringView::npos) return {};
  UStringView rest = instruction.substr(at + name.size());
  while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == u'"') {
    rest.remove_prefix(1);
    return UString(rest.substr(0, rest.find(u'"')));
  }
  return UString(rest.substr(0, rest.find(u' ')));
}

// SYMBOL code [\f "font"]: the code in decimal or 0x hexadecimal, up to a blank or the end.
void WriteSymbol(P& p, UStringView instruction) {
  UStringView rest = instruction.substr(6);
  while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  const UStringView number = rest.substr(0, rest.find(u' '));
  int64_t code = 0;
  bool valid = !number.empty();
  if (valid && (number.starts_with(u"0x") || number.starts_with(u"0X"))) {
    valid = number.size() > 2 && number.size() <= 10;
    for (char16_t c : number.substr(2)) {
      const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                        : c >= u'a' && c <= u'f' ? c - u'a' + 10
                        : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                 : -1;
      if (digit < 0) valid = false;
      code = code * 16 + std::max(digit, 0);
    }
  } else if (valid) {
    valid = TryParseInt(number, code);
  }
  if (!valid || code <= 0 || code > 0x10FFFF) return;
  const UString font = SwitchArgument(instruction, u"\\f");
  UString character;
  // A code of the symbol font (a byte, or its private-use copy, in any font) shows the font's
  // character; any other code is a character of its own.
  const bool wingdings = SameTextAscii(font, u"Wingdings");
  const bool symbolFont = font.empty() || SameTextAscii(font, u"Symbol") || wingdings;
  if (IsSymbolPrivateUse(static_cast<char32_t>(code)) || (symbolFont && code <= 0xFF))
    character = SymbolFontCodeText(static_cast<uint32_t>(code), wingdings);
  else AppendCodePoint(character, static_cast<char32_t>(code));
  UString html = u"<span style=\"font-family: ";
  HtAttrEncodeTo(html, font.empty() ? UString(u"Symbol") : font);
  html += u"\">";
  HtHTMLEncodeTo(html, character);
  html += u"</span>";
  p.AppendParagraphHTML(html, character);
}

// HYPERLINK "address" [\l "place"]: the address, with a place in it after "#".
UString HyperlinkTarget(UStringView instruction) {
  UString target = Trim(instruction.substr(std::min<size_t>(10, instruction.size())));
  if (target.starts_with(u"\\l") && (target.size() == 2 || target[2] == u' ' || target[2] == u'"'))
    target = u"#" + Trim(UStringView(target).substr(2));
  target = ReplaceAll(target, u" \\l ", u"#");
  return ReplaceAll(target, u"\"", u"");
}

void On_fldinst(P& p) {
  if (p.NestedGroupReads >= TRTFProcessor::kMaxNestedGroupReads) {
    p.SkipAndCloseGroup();
    return;
  }
  // Text before the field belongs to the paragraph the field stands in.
  p.FlushRun();
  if (!p.Next()) return;
  TRTFDestination* saved = p.Destination;
  TRTFPara* savedParagraph = p.Paragraph;
  auto plain = std::make_unique<TRTFPlainDestination>(p);
  TRTFPlainDestination& instruction = *plain;
  // Group states read inside may name it: it lives as long as the processor.
  p.RetiredDestinations.push_back(std::move(plain));
  p.Destination = &instruction;
  ++p.NestedGroupReads;
  p.ProcessGroup();
  --p.NestedGroupReads;
  p.Destination = saved;
  p.Paragraph = savedParagraph;
  const UString text = Trim(instruction.Text);
  instruction.Text.clear();
  instruction.Text.shrink_to_fit();
  if (text.starts_with(u"SYMBOL")) {
    WriteSymbol(p, text);
  } else if (text.starts_with(u"HYPERLINK")) {
    UString html = u"<a href=\"";
    HtAttrEncodeTo(html, HyperlinkTarget(text));
    html += u"\">";
    p.AppendParagraphHTML(html);
    p.LinkOpen = true;
  } else if (text.starts_with(u"PAGE")) {
    p.AppendParagraphHTML(u"<span class=\"pagenum\"></span>");
    p.FieldResultSuppressed = true;
  } else if (text.starts_with(u"NUMPAGES")) {
    p.AppendParagraphHTML(u"<span class=\"pagecount\"></span>");
    p.FieldResultSuppressed = true;
  }
}

void On_fldrslt(P& p) {
  if (!p.FieldResultSuppressed) return;
  p.FieldResultSuppressed = false;
  p.SkipAndCloseGroup();
}

void WriteSection(P& p) {
  TRTFPara& section = *p.SectionParagraph;
  section.Raw = true;
  section.HTML = u"<doc-section>";
  if (p.SectionHeader != nullptr)
    section.HTML += u"<header ref=\"" + p.SectionHeader->Name + u"\"/>";
  if (p.SectionFooter != nullptr)
    section.HTML += u"<footer ref=\"" + p.SectionFooter->Name + u"\"/>";
  section.HTML += u"</doc-section>";
}

void HeaderOrFooter(P& p, bool header) {
  if (p.InStyleSheet) return;
  p.EndParagraph();
  auto destination = std::make_unique<TRTFDestination>(p);
  destination->Name =
      (header ? u"header" : u"footer") + IntToStrU(static_cast<int64_t>(p.HeaderFooters.size()));
  TRTFDestination* d = destination.get();
  p.HeaderFooters.push_back(std::move(destination));
  (header ? p.LastHeader : p.LastFooter) = d;
  TRTFDestination*& named = header ? p.SectionHeader : p.SectionFooter;
  if (named != nullptr || p.SectionParagraph == nullptr) {
    auto section = std::make_unique<TRTFPara>();
    p.SectionParagraph = section.get();
    p.MainDestination->AddParagraph(std::move(section));
    p.SectionHeader = header ? d : nullptr;
    p.SectionFooter = header ? nullptr : d;
    WriteSection(p);
  }
  p.Destination = d;
}

void On_header(P& p) { HeaderOrFooter(p, true); }
void On_footer(P& p) { HeaderOrFooter(p, false); }

void FirstPage(P& p, std::unique_ptr<TRTFDestination>& destination) {
  if (p.InStyleSheet) return;
  p.EndParagraph();
  if (destination == nullptr) destination = std::make_unique<TRTFDestination>(p);
  p.Destination = destination.get();
}
void On_headerf(P& p) { FirstPage(p, p.FirstPageHeader); }
void On_footerf(P& p) { FirstPage(p, p.FirstPageFooter); }

void On_shpinst(P& p) {
  if (p.InStyleSheet) return;
  p.Destination = p.ShapeDestination.get();
  p.ShapeStyle.Clear();
  p.Next();
}

UString Px(int64_t pixels) { return IntToStrU(pixels) + u"px"; }
void On_shpleft(P& p) { p.ShapeStyle.SetValue(u"left", Px(TwipsToPixels(Tok(p).Param32()))); }
void On_shptop(P& p) { p.ShapeStyle.SetValue(u"top", Px(TwipsToPixels(Tok(p).Param32()))); }
void On_shpright(P& p) {
  const int64_t left = RoundHalfEven(p.ShapeStyle.GetLength(u"left"));
  p.ShapeStyle.SetValue(u"width", Px(TwipsToPixels(Tok(p).Param32()) - left));
}
void On_shpbottom(P& p) {
  const int64_t top = RoundHalfEven(p.ShapeStyle.GetLength(u"top"));
  p.ShapeStyle.SetValue(u"height", Px(TwipsToPixels(Tok(p).Param32()) - top));
}

// {\sp{\sn name}{\sv value}}: a shape property. Only the line of a text box is kept. The group's
// "}" is left for the dispatch loop to close.
void On_sp(P& p) {
  const TRTFToken& t = Tok(p);
  UString name, value;
  int depth = 0;
  while (p.Next()) {
    if (t.Is(TRTFTokenKind::GroupStart)) {
      ++depth;
    } else if (t.Is(TRTFTokenKind::GroupEnd)) {
      if (depth == 0) break;
      --depth;
    } else if (t.IsWord("sn")) {
      if (!p.Next()) break;
      if (t.Is(TRTFTokenKind::Text)) name = t.Text;
      if (t.Is(TRTFTokenKind::GroupEnd)) {
        if (depth == 0) break;
        --depth;
      } else if (t.Is(TRTFTokenKind::GroupStart)) {
        ++depth;
      }
    } else if (t.IsWord("sv")) {
      if (!p.Next()) break;
      if (t.Is(TRTFTokenKind::Text)) value = t.Text;
      if (depth > 0) {
        // The rest of the value's group, pictures included, is passed over.
        p.Tokenizer.SkipRawGroup();
        --depth;
      } else if (t.Is(TRTFTokenKind::GroupEnd)) {
        break;
      } else if (t.Is(TRTFTokenKind::GroupStart)) {
        ++depth;
      }
    }
  }
  if (name == u"fLine" && Trim(value) == u"1") p.ShapeStyle.SetValue(u"border", u"solid black 1px");
}

void On_background(P& p) {
  const TRTFToken& t = Tok(p);
  if (!p.Next()) return;
  if (t.Is(TRTFTokenKind::GroupStart)) {
    if (!p.Next()) return;
    const bool shape = t.IsWord("shp");
    // The shape inside is read only for its picture, and pictures are off.
    p.SkipGroup();
    if (shape) return;
  }
  p.SkipAndCloseGroup();
}

void On_objattph(P& p) {
  if (!p.InStyleSheet) p.AppendParagraphHTML(u"<img src=\"_embedded\"/>");
}

void On_pict(P& p) { p.SkipAndCloseGroup(); }

const TRTFCommandRec kFieldCommands[] = {
    {"fldinst", On_fldinst}, {"fldrslt", On_fldrslt},       {"header", On_header},
    {"headerr", On_header},  {"headerl", On_header},        {"headerf", On_headerf},
    {"footer", On_footer},   {"footerr", On_footer},        {"footerl", On_footer},
    {"footerf", On_footerf}, {"shpinst", On_shpinst},       {"shpleft", On_shpleft},
    {"shptop", On_shptop},   {"shpright", On_shpright},     {"shpbottom", On_shpbottom},
    {"sp", On_sp},           {"background", On_background}, {"objattph", On_objattph},
    {"pict", On_pict},       {"shppict", On_pict},
};

}  // namespace

std::span<const TRTFCommandRec> RTFFieldCommands() { return kFieldCommands; }
