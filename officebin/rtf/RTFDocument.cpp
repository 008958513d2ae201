#include "officebin/rtf/RTFDocument.h"

#include <algorithm>
#include <cstring>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "officebin/rtf/RTFProcessor.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"

namespace {

// The number format of a level of the override's list; a list the table lacks, or one without
// levels, has nothing to number with.
int32_t LevelFormatOf(const TRTFListOverride& override, int32_t level) {
  const TRTFListStyle* list = override.List;
  if (list == nullptr || list->Levels.empty()) return kRTFNumberNone;
  const size_t index =
      std::min<size_t>(static_cast<size_t>(std::max(level, 0)), list->Levels.size() - 1);
  return list->Levels[index].NumberFormat;
}

// Gives the list paragraphs of a destination their override, the format of each level that opens
// before a paragraph, and the levels to close after one.
void ResolveLists(TRTFProcessor& processor, TRTFParaList& paragraphs) {
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    TRTFPara& p = *paragraphs[i];
    if (p.State == nullptr || p.State->ListOverride == 0 || p.ListOverride != nullptr) continue;
    const auto found = processor.ListOverrides.find(p.State->ListOverride);
    if (found == processor.ListOverrides.end()) continue;
    const TRTFListOverride& r = *found->second;
    p.ListOverride = &r;
    p.LevelFormat = LevelFormatOf(r, 0);
    // The levels whose list is open, innermost last; each opened list is closed once.
    std::vector<int32_t> open{p.State->ListLevel};
    TRTFPara* last = &p;
    for (size_t j = i + 1; j < paragraphs.size(); ++j) {
      TRTFPara& q = *paragraphs[j];
      if (q.State == nullptr || q.State->ListOverride == 0) continue;
      if (q.State->ListOverride != r.Number) break;
      q.ListOverride = &r;
      const int32_t level = q.State->ListLevel;
      if (level > open.back()) {
        last->KeepItemOpen = true;
        q.LevelFormat = LevelFormatOf(r, level);
        open.push_back(level);
      } else if (level < open.back()) {
        int32_t close = 0;
        while (open.size() > 1 && open.back() > level) {
          open.pop_back();
          ++close;
        }
        last->CloseLevels = close;
      }
      last = &q;
    }
    last->CloseLevels = static_cast<int32_t>(open.size());
  }
}

// margin-left takes in text-indent, which is taken away: list items are indented by their list.
void FoldIndent(TRTFSharedStyle& style) {
  const double margin = style.GetLength(u"margin-left") + style.GetLength(u"text-indent");
  style.SetValue(u"margin-left", FormatFloatU(margin, 2) + u"px");
  style.Remove(u"text-indent");
}

void AppendStyled(TFastString& out, const TCSSStyleSet& style) {
  out.AppendAttrEncoded(style.AsString());
}

void WriteDocumentText(TRTFProcessor& processor, TFastString& out) {
  for (const auto& para : processor.MainDestination->Paragraphs) {
    // Section markers are markup for the HTML only.
    if (para->State == nullptr) continue;
    para->WriteHTML(out);
    out.AppendAscii("\r\n");
  }
}

// A header or footer part as a running block of its class: one of the first page without an id,
// placed on the first page; any other with its destination's name for id.
void WriteHeaderFooter(TRTFProcessor& processor, const TRTFDestination* destination, bool firstPage,
                       bool header, TFastString& out) {
  if (destination == nullptr || destination->Paragraphs.empty()) return;
  out.AppendAscii("<div ");
  if (!firstPage) {
    out.AppendAscii("id=\"");
    out.AppendAttrEncoded(destination->Name);
    out.AppendAscii("\" ");
  }
  out.AppendAscii("class=\"");
  out.Append(header ? reader_markup::kPageHeaderClass : reader_markup::kPageFooterClass);
  out.AppendAscii("\" style=\"");
  if (firstPage) out.AppendAscii("page:0;");
  out.AppendAscii(header ? "position:running(heading);" : "position:running(footer);");
  out.AppendAscii("left: 0%; width: 100%;\">");
  WriteParagraphs(processor, destination->Paragraphs, out);
  out.AppendAscii("</div>");
}

// A walk reads the paragraphs and list items: the blocks around them (header and footer blocks,
// lists, bordered blocks, section marks) hold no text of their own. The paragraphs are let go as
// they are written: nothing reads them afterwards.
void WriteDocumentForWalk(TRTFProcessor& processor, TWalkInput& input) {
  for (auto* destination : {processor.FirstPageFooter.get(), processor.FirstPageHeader.get()})
    if (destination != nullptr) WriteParagraphsForWalk(destination->Paragraphs, input, true);
  for (const auto& destination : processor.HeaderFooters)
    WriteParagraphsForWalk(destination->Paragraphs, input, true);
  WriteParagraphsForWalk(processor.MainDestination->Paragraphs, input, true);
}

void WriteDocumentHTML(TRTFProcessor& processor, TFastString& out) {
  WriteHeaderFooter(processor, processor.FirstPageFooter.get(), true, false, out);
  WriteHeaderFooter(processor, processor.FirstPageHeader.get(), true, true, out);
  for (const auto& destination : processor.HeaderFooters)
    WriteHeaderFooter(processor, destination.get(), false, destination->Name.starts_with(u"header"),
                      out);
  WriteParagraphs(processor, processor.MainDestination->Paragraphs, out);
}

UString BuildCSS(const TRTFProcessor& processor, const TRTFDocument& document) {
  TFastString css(1024);
  auto px = [&css](int32_t value) {
    css.AppendInt(value);
    css.AppendAscii("px");
  };
  css.AppendAscii("@page {margin: ");
  px(document.MarginTop);
  css.Append(u' ');
  px(document.MarginRight);
  css.Append(u' ');
  px(document.MarginBottom);
  css.Append(u' ');
  px(document.MarginLeft);
  css.AppendAscii(";}.");
  css.Append(reader_markup::kPageHeaderClass);
  css.AppendAscii(", .");
  css.Append(reader_markup::kPageFooterClass);
  css.AppendAscii(" {padding-left:");
  px(document.MarginLeft);
  css.AppendAscii(";padding-right:");
  px(document.MarginRight);
  css.AppendAscii(";box-sizing:border-box}");
  const auto font = processor.Fonts.find(processor.DefaultFont);
  if (processor.DefaultFont >= 0 &&
      static_cast<size_t>(processor.DefaultFont) < processor.Fonts.size() &&
      font != processor.Fonts.end()) {
    // The font name and background come from the file: they are kept inside their quotes and
    // out of the rule's syntax.
    UString name;
    for (char16_t c : font->second->Name)
      if (c != u'\'' && c != u'\\' && c != u'<' && c != u'>' && c != u'{' && c != u'}' && c != u';')
        name += c;
    css.AppendAscii(".docbody {font-family: '");
    css.Append(name);
    css.Append(u'\'');
    if (!processor.PageBackground.empty()) {
      css.AppendAscii(";background: ");
      css.Append(processor.PageBackground);
    }
    css.Append(u'}');
  }
  css.AppendAscii(
      ".pagenum:before {content:counter(page)} .pagecount:before {content:counter(pagecount)}"
      ".textbox {padding: 5px 9px 5px 9px;box-sizing:border-box;}"
      ".MsoNormal{\tmargin-top:0px;\tmargin-right:0px;\t"
      "margin-bottom: 1.0pt; margin-left:0cm;line-height:1.07;\tfont-size:11.0pt; white-space: pre-wrap; "
      "tab-interval:48px}");
  // The paragraphs' and cells' own formatting comes after, and so wins over the rule above.
  processor.StyleClasses.WriteCSS(css);
  return css.Take();
}

// Whether the bytes start like an RTF file: "{\rtf", after blanks and a UTF-8 byte-order mark.
bool LooksLikeRTF(TReadStream& stream) {
  const int64_t start = stream.Position();
  uint8_t head[64];
  const size_t got = stream.Read(head, sizeof head);
  stream.Seek(start);
  size_t i = 0;
  if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) i = 3;
  while (i < got && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  return got - i >= 5 && std::memcmp(head + i, "{\\rtf", 5) == 0;
}

}  // namespace

void AppendStyleClass(TRTFProcessor& processor, TFastString& out, std::string_view fixedClass,
                      const TRTFSharedStyle& style) {
  const UString& declarations = style.AsString();
  if (fixedClass.empty() && declarations.empty()) return;
  out.AppendAscii(" class=\"");
  out.AppendAscii(fixedClass);
  if (!declarations.empty()) {
    if (!fixedClass.empty()) out.Append(u' ');
    out.AppendAttrEncoded(processor.StyleClasses.ClassForStyle(declarations));
  }
  out.Append(u'"');
}

void WriteParagraphs(TRTFProcessor& processor, const TRTFParaList& paragraphs, TFastString& out) {
  for (size_t i = 0; i < paragraphs.size();) {
    TRTFPara& p = *paragraphs[i];
    if (p.State == nullptr) {
      if (p.Raw) p.WriteHTML(out);
      ++i;
      continue;
    }
    if (processor.BorderBlockOpen && (p.State->ParaStart || p.RowStart)) {
      out.AppendAscii("</div>");
      processor.BorderBlockOpen = false;
    }
    if (p.State->InTable) {
      RTFTableToHTML(processor, paragraphs, i, out);
      continue;
    }
    // A copy: the state may be shared with other paragraphs, and the list's changes are this
    // paragraph's alone.
    TRTFSharedStyle style = p.State->ParaStyle;
    if (p.LevelFormat >= 0) {
      FoldIndent(style);
      out.AppendAscii("<ul class=\"MsoNormal\" style=\"list-style-type:");
      out.Append(ListNumberFormatToCSS(std::max(p.LevelFormat, p.PnNumberType)));
      out.Append(u';');
      if (style.GetValue(u"margin-left") == u"0px") out.AppendAscii("padding-left:0;");
      out.AppendAscii("\">");
    }
    if (p.State->ParaStart) {
      TCSSStyleSet borders;
      BorderToCSS(p.State->Border, borders);
      if (!borders.AsString().empty()) {
        out.AppendAscii("<div style=\"");
        AppendStyled(out, borders);
        out.AppendAscii("\">");
        processor.BorderBlockOpen = true;
      }
    }
    if (p.ListOverride != nullptr || p.PnNumberType != -1) {
      FoldIndent(style);
      if (p.ListOverride == nullptr)
        style.SetValue(u"list-style-type",
                       ListNumberFormatToCSS(std::max(p.LevelFormat, p.PnNumberType)));
      out.AppendAscii("<li");
      AppendStyleClass(processor, out, "MsoNormal", style);
      out.Append(u'>');
      p.WriteHTML(out);
      if (!p.KeepItemOpen) out.AppendAscii("</li>");
    } else if (p.Raw) {
      p.WriteHTML(out);
    } else {
      out.AppendAscii("<p");
      AppendStyleClass(processor, out, "MsoNormal", style);
      out.Append(u'>');
      p.WriteHTML(out);
      out.AppendAscii("</p>");
    }
    for (int32_t level = 0; level < p.CloseLevels; ++level) {
      if (level > 0) out.AppendAscii("</li>");
      out.AppendAscii("</ul>");
    }
    ++i;
  }
  // A bordered block ends with the paragraphs it was opened among.
  if (processor.BorderBlockOpen) {
    out.AppendAscii("</div>");
    processor.BorderBlockOpen = false;
  }
}

void WriteParagraphForWalk(const TRTFPara& para, UStringView tag, TWalkInput& input) {
  const UStringView text = para.HTML;
  input.Open(tag);
  size_t at = 0;
  for (const TRTFBreak& mark : para.Breaks()) {
    input.Text(text.substr(at, mark.At - at));
    at = mark.At;
    if (mark.Page) input.Empty(u"span", reader_markup::kPageBreakClass);
    else input.Empty(u"br");
  }
  input.Text(text.substr(at));
  input.Close();
}

void WriteParagraphsForWalk(TRTFParaList& paragraphs, TWalkInput& input, bool release) {
  size_t written = 0;
  for (size_t i = 0; i < paragraphs.size();) {
    if (release)
      for (; written < i; ++written) paragraphs[written].reset();
    const TRTFPara& p = *paragraphs[i];
    // Section marks hold no paragraph; a table's paragraphs are its cells'.
    if (p.State == nullptr) {
      ++i;
    } else if (p.State->InTable) {
      WriteRTFTableForWalk(paragraphs, i, input);
    } else if (p.Box() != nullptr) {
      // The box's block ends the paragraph it is written in, which holds nothing, and the
      // paragraph's end tag then stands for another empty one.
      input.Empty(u"p");
      p.Box()->Replay(input);
      input.Empty(u"p");
      ++i;
    } else {
      WriteParagraphForWalk(p, p.ListOverride != nullptr || p.PnNumberType != -1 ? u"li" : u"p",
                            input);
      ++i;
    }
  }
}

void TRTFDocument::Load() {
  MarginTop = MarginRight = MarginBottom = MarginLeft = 48;
  CSS.clear();
  Pictures.clear();
  if (!Output) Output = std::make_unique<TFastString>();
  Output->Clear();
  wroteWalkInput_ = false;
  if (Stream == nullptr || !LooksLikeRTF(*Stream))
    throw EHtOfficeException("The file is not an RTF document");
  if (PropertiesOnly) {
    LoadProperties();
    return;
  }
  if (WalkInput != nullptr && !TextOnly) {
    const int64_t start = Stream->Position();
    try {
      LoadForWalk(*WalkInput);
      return;
    } catch (const ERTFMarkupNeeded&) {
      // The file's own markup is for the parser: it is read again for its markup.
      Stream->Seek(start);
      Title.clear();
      Author.clear();
      Keywords.clear();
      WalkInput = nullptr;
    }
  }
  TRTFProcessor processor(*Stream, *this);
  processor.MaxElements = Limits.RTFElementsFor(StreamSize);
  // Past the output budget the paragraphs read so far are still written.
  WriteWithinBudget([&] { processor.Run(); });
  processor.EndParagraph();
  if (TextOnly) {
    WriteDocumentText(processor, *Output);
  } else {
    ResolveLists(processor, processor.MainDestination->Paragraphs);
    WriteDocumentHTML(processor, *Output);
    // What was passed over is said in the notice item loading reads.
    if (processor.GroupsTooDeep) AddNotice(kGroupsTooDeepNotice);
  }
  CSS = BuildCSS(processor, *this);
}

void TRTFDocument::LoadProperties() {
  // The same processor reads the header as a whole load does, so that the information group's
  // text is decoded alike (code page, fonts, escapes), and stops where the body's text begins.
  TRTFProcessor processor(*Stream, *this);
  processor.MaxElements = Limits.RTFElementsFor(StreamSize);
  try {
    processor.Run();
  } catch (const ERTFBodyReached&) {
  }
}

void TRTFDocument::LoadForWalk(TWalkInput& input) {
  TRTFProcessor processor(*Stream, *this);
  WriteWithinBudget([&] { processor.Run(); });
  processor.EndParagraph();
  ResolveLists(processor, processor.MainDestination->Paragraphs);
  wroteWalkInput_ = true;
  WriteDocumentForWalk(processor, input);
  if (processor.GroupsTooDeep) AddNotice(kGroupsTooDeepNotice);
}

void TRTFDocument::WriteWalkInput(TWalkInput& input) {
  if (!wroteWalkInput_) {
    THtOfficeDocument::WriteWalkInput(input);
    return;
  }
  // What the body left open (its writing cut by the budget) ends before the notices.
  input.EndPart();
  WriteNoticesAsWalkInput(input);
  input.EndPart();
}

UString TRTFDocument::GetHTML() { return Output ? Output->Str() : UString(); }

UString TRTFDocument::GetText(const THtTextCallback& onText) {
  if (TextOnly) return GetHTML();
  return THtOfficeDocument::GetText(onText);
}

std::vector<uint8_t> TRTFDocument::ImageData(const UString& name) {
  int64_t index = 0;
  if (!TryParseInt(name, index) || index < 0 || static_cast<uint64_t>(index) >= Pictures.size())
    return {};
  return Pictures[static_cast<size_t>(index)];
}

UString TRTFDocument::TakeHTMLWithStyle() {
  if (!Output) return HTMLWithStyle();
  return WithStyleInFront(Output->Take(), CSS);
}
