// The RTF engine (RTFProcessor.h). In this file, in order: the control-word table, the group
// state and the style sets it shares, the dispatch loop and group handling, runs and paragraphs,
// the font and colour tables, and the destinations text is sent to.
#include "officebin/rtf/RTFProcessor.h"

#include <algorithm>
#include <unordered_set>

#include "docconv/base/OfficeHelpers.h"
#include "officebin/rtf/RTFDocument.h"
#include "platform/CSSColor.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/OutputBudget.h"
#include "platform/UString.h"
#include "platform/WorkMeter.h"

namespace {

using TCommandMap = std::unordered_map<std::string_view, const TRTFCommandRec*>;

// The control-word table: built on first use (a function-local static, so two threads starting
// at once build it once) and only read afterwards.
const TCommandMap& RTFCommands() {
  static const TCommandMap table = [] {
    TCommandMap map;
    map.reserve(511);
    for (auto part : {RTFFormattingCommands(), RTFTableCommands(), RTFFieldCommands()})
      for (const TRTFCommandRec& rec : part) map.emplace(rec.Name, &rec);
    return map;
  }();
  return table;
}

}  // namespace

std::unique_ptr<TRTFState> TRTFState::Inherit() const {
  auto copy = std::make_unique<TRTFState>();
  copy->Destination = Destination;
  copy->ParaStyle = ParaStyle;
  copy->SpanStyle = SpanStyle;
  copy->CodePage = CodePage;
  copy->Font = Font;
  copy->SymbolFont = SymbolFont;
  copy->InTable = InTable;
  copy->CellEnd = CellEnd;
  copy->RowEnd = RowEnd;
  copy->ListOverride = ListOverride;
  copy->ListLevel = ListLevel;
  copy->UnicodeSkip = UnicodeSkip;
  copy->HtmlRtf = HtmlRtf;
  return copy;
}

bool TRTFParaState::SameAs(const TRTFParaState& other) const {
  return ParaStart == other.ParaStart && InTable == other.InTable && CellEnd == other.CellEnd &&
         RowEnd == other.RowEnd && ListOverride == other.ListOverride &&
         ListLevel == other.ListLevel && Border.Side == other.Border.Side &&
         std::equal(std::begin(Border.Widths), std::end(Border.Widths),
                    std::begin(other.Border.Widths)) &&
         std::equal(std::begin(Border.Colors), std::end(Border.Colors),
                    std::begin(other.Border.Colors)) &&
         ParaStyle.SameEntries(other.ParaStyle);
}

void BorderToCSS(const TRTFBorder& border, TCSSStyleSet& style) {
  static constexpr const char16_t* kSides[4] = {u"border-top", u"border-right", u"border-bottom",
                                                u"border-left"};
  if (border.Empty()) return;
  for (int side = 0; side < 4; ++side) {
    if (border.Widths[side] <= 0) continue;
    const uint32_t color = border.Colors[side] == 0 ? 0xFF000000u : border.Colors[side];
    style.SetValue(kSides[side],
                   u"solid " + HtColorToCSS(color) + u" " + IntToStrU(border.Widths[side]) + u"px");
  }
}

const TCSSStyleSet& TRTFSharedStyle::Empty() {
  static const TCSSStyleSet empty;
  return empty;
}

const UString& TRTFSharedStyle::AsString() const {
  static const UString empty;
  if (!data_) return empty;
  if (!data_->TextMade) {
    data_->Text = data_->Set.AsString();
    data_->TextMade = true;
  }
  return data_->Text;
}

bool TRTFSharedStyle::SameEntries(const TRTFSharedStyle& other) const {
  if (SameSet(other)) return true;
  const auto& mine = Set().Properties();
  const auto& theirs = other.Set().Properties();
  return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                    [](const TCSSProperty& a, const TCSSProperty& b) {
                      return a.Name == b.Name && a.Value == b.Value;
                    });
}

TCSSStyleSet& TRTFSharedStyle::Edit() {
  if (!data_) data_ = std::make_shared<TData>();
  else if (data_.use_count() > 1) data_ = std::make_shared<TData>(TData{data_->Set, {}, false});
  data_->TextMade = false;
  data_->Text.clear();
  return data_->Set;
}

void TRTFSharedStyle::SetValue(UStringView name, UStringView value) {
  const TCSSProperty* current = Find(name);
  if (current != nullptr && current->Value == value) return;
  Edit().SetValue(name, value);
}

void TRTFSharedStyle::Remove(UStringView name) {
  if (Has(name)) Edit().Remove(name);
}

const TRTFCommandRec* TRTFProcessor::FindCommand(std::string_view word) {
  const TCommandMap& table = RTFCommands();
  const auto it = table.find(word);
  return it == table.end() ? nullptr : it->second;
}

TRTFProcessor::TRTFProcessor(TReadStream& stream, TRTFDocument& document)
    : Walk(document.WalkInput != nullptr && !document.TextOnly),
      PropertiesOnly(document.PropertiesOnly),
      Tokenizer(stream),
      Document(document) {
  RTFCommands();
  GroupNames.resize(kMaxGroupDepth + 1);
  MainDestination = std::make_unique<TRTFMainDestination>(*this);
  State = std::make_unique<TRTFState>();
  InfoDestination = std::make_unique<TRTFInfoDestination>(*this);
  ShapeDestination = std::make_unique<TRTFShapeDestination>(*this);
  NoneDestination = std::make_unique<TRTFNoneDestination>(*this);
  ListDestination = std::make_unique<TRTFListDestination>(*this);
  HTMLDestination = std::make_unique<TRTFHTMLDestination>(*this);
}

TRTFProcessor::~TRTFProcessor() = default;

void TRTFProcessor::Run() {
  Destination = MainDestination.get();
  if (!Next()) return;
  ProcessGroup();
}

void TRTFProcessor::ProcessGroup() {
  const int32_t entryDepth = GroupDepth;
  while (!Tokenizer.AtEnd) {
    CheckWork();
    const TRTFToken& token = Tokenizer.Token;
    if (State->HtmlRtf && !token.Is(TRTFTokenKind::GroupStart) &&
        !token.Is(TRTFTokenKind::GroupEnd) && !token.IsWord("htmlrtf")) {
      Next();
      continue;
    }
    switch (token.Kind) {
      case TRTFTokenKind::GroupStart: {
        if (GroupDepth >= kMaxGroupDepth) {
          // No room for another level: the group is passed over whole, and the reader says so.
          Tokenizer.SkipOpenedGroup();
          GroupsTooDeep = true;
          Next();
          break;
        }
        if (!Next()) return;
        if (State->HtmlRtf) {
          // The group's words are not read: it names no destination.
          PushGroupName();
          GroupName.clear();
          PushState();
          break;
        }
        bool ignorable = false;
        if (token.Kind == TRTFTokenKind::ControlSymbol && token.Word == "*") {
          ignorable = true;
          if (!Next()) return;
        }
        PushGroupName();
        const TRTFCommandRec* rec =
            token.Kind == TRTFTokenKind::ControlWord ? FindCommand(token.Word) : nullptr;
        if (rec != nullptr) {
          PushState();
          const uint64_t before = Tokenizer.Position();
          rec->Handler(*this);
          if (Tokenizer.Position() == before) Next();
        } else if (ignorable && token.Kind == TRTFTokenKind::ControlWord) {
          SkipGroup();
          PopGroupName();
        } else {
          PushState();
        }
        break;
      }
      case TRTFTokenKind::GroupEnd:
        if (GroupDepth <= entryDepth) return;
        CloseGroup();
        PopGroupName();
        Next();
        break;
      case TRTFTokenKind::Text:
      case TRTFTokenKind::EscapedText:
        Destination->WriteText(token.Text);
        Next();
        break;
      case TRTFTokenKind::ControlWord:
        if (const TRTFCommandRec* rec = FindCommand(token.Word)) {
          const uint64_t before = Tokenizer.Position();
          rec->Handler(*this);
          // A handler that read on leaves the token it stopped at to be processed.
          if (Tokenizer.Position() == before) Next();
        } else {
          Next();
        }
        break;
      case TRTFTokenKind::ControlSymbol:
        // A backslash before a line end is a paragraph mark, as \par is.
        if (token.Word == "\r" || token.Word == "\n") ParagraphMark();
        else if (token.Word == "~") Destination->WriteText(u"\u00A0");
        Next();
        break;
      case TRTFTokenKind::Semicolon:
        // Outside the tables that read it as a separator, ";" is text.
        Destination->WriteText(u";");
        Next();
        break;
    }
  }
}

void TRTFProcessor::PushState() {
  State->Destination = Destination;
  auto next = State->Inherit();
  Stack.push_back(std::move(State));
  State = std::move(next);
}

void TRTFProcessor::CloseGroup() {
  if (Stack.empty()) return;
  if (!PendingRun.Empty() && !State->SpanStyle.SameSet(Stack.back()->SpanStyle) &&
      State->SpanStyle.AsString() != Stack.back()->SpanStyle.AsString())
    FlushRun();
  Destination->GroupEnded();
  State = std::move(Stack.back());
  Stack.pop_back();
  if (Destination != State->Destination) EndParagraph();
  Destination = State->Destination;
  Tokenizer.UnicodeSkip = State->UnicodeSkip;
  // The decoding font and code page belong to the group: text after it decodes as before it.
  Tokenizer.CodePage = State->CodePage;
  Tokenizer.Font = State->Font;
  Tokenizer.SymbolFont = State->SymbolFont;
}

void TRTFProcessor::SkipGroup() {
  Tokenizer.SkipRawGroup();
  Next();
}

void TRTFProcessor::SkipAndCloseGroup() {
  SkipGroup();
  CloseGroup();
  PopGroupName();
}

void TRTFProcessor::PushGroupName() {
  if (GroupDepth < kMaxGroupDepth) {
    GroupNames[static_cast<size_t>(GroupDepth)] = std::move(GroupName);
    ++GroupDepth;
  }
  const TRTFToken& token = Tokenizer.Token;
  if (token.Kind == TRTFTokenKind::ControlWord) GroupName = token.Word;
  else GroupName.clear();
}

void TRTFProcessor::PopGroupName() {
  if (GroupDepth == 0) return;
  --GroupDepth;
  GroupName = std::move(GroupNames[static_cast<size_t>(GroupDepth)]);
}

void TRTFProcessor::FlushRun() {
  if (PendingRun.Empty()) return;
  TRTFPara& para = CurrentParagraph();
  const size_t before = para.HTML.size();
  if (Document.TextOnly) {
    para.HTML += PendingRun.Str();
  } else if (Walk) {
    para.HTML += HtEncodedTextAsRead(PendingRun.Str());
    para.Written = true;
  } else {
    para.HTML += u"<span";
    if (const UString& style = State->SpanStyle.AsString(); !style.empty()) {
      para.HTML += u" style=\"";
      HtAttrEncodeTo(para.HTML, style);
      para.HTML += u'"';
    }
    para.HTML += u'>';
    HtHTMLEncodeTo(para.HTML, PendingRun.Str());
    para.HTML += u"</span>";
  }
  // The run is charged as it is collected, its text (charged as it came) and its markup with a
  // copy of a shared style, so that the paragraphs held until they are written stay within the
  // budget; the paragraph's writing does not charge it again.
  const size_t added = para.HTML.size() - before;
  ChargeOutput(added - std::min(added, PendingRun.Length()));
  para.Charged += added;
  PendingRun.Clear();
}

void TRTFPara::WriteHTML(TFastString& out) const {
  const size_t charged = std::min(Charged, HTML.size());
  {
    TUnchargedOutput uncharged;
    out.Append(UStringView(HTML).substr(0, charged));
  }
  out.Append(UStringView(HTML).substr(charged));
}

const TRTFRowCells& TRTFPara::Cells() const {
  static const TRTFRowCells none;
  return Rare ? Rare->Cells : none;
}

TRTFParaRare& TRTFPara::EditRare() {
  if (!Rare) Rare = std::make_unique<TRTFParaRare>();
  return *Rare;
}

void TRTFProcessor::SetSpanProperty(UStringView name, UStringView value) {
  const TCSSProperty* current = State->SpanStyle.Find(name);
  if ((current == nullptr ? UStringView() : UStringView(current->Value)) == value) return;
  FlushRun();
  State->SpanStyle.Edit().SetValue(name, value);
}

TRTFPara& TRTFProcessor::CurrentParagraph() {
  return Paragraph != nullptr ? *Paragraph : StartParagraph();
}

void TRTFProcessor::CountElements(int64_t count) {
  Elements += count;
  if (Elements > MaxElements)
    throw EHtOfficeException(
        "The RTF file holds more paragraphs and table cells than can be converted");
}

TRTFPara& TRTFProcessor::StartParagraph() {
  if (Paragraph != nullptr) EndParagraph();
  CountElements(1);
  ParagraphStartMark = false;
  auto para = std::make_unique<TRTFPara>();
  TRTFPara* raw = para.get();
  Destination->AddParagraph(std::move(para));
  Paragraph = raw;
  return *raw;
}

const TRTFParaState* TRTFProcessor::ParagraphState(TRTFParaState state) {
  if (ParaStates.empty() || !ParaStates.back()->SameAs(state))
    ParaStates.push_back(std::make_unique<TRTFParaState>(std::move(state)));
  return ParaStates.back().get();
}

void TRTFProcessor::EndParagraph() {
  FlushRun();
  if (Paragraph == nullptr) return;
  TRTFPara& para = *Paragraph;
  para.LevelFormat = -1;
  para.PnNumberType = ListNumberType;
  para.LastRow = State->LastRow;
  para.State =
      ParagraphState({State->ParaStyle, State->Border, State->ListOverride, State->ListLevel,
                      ParagraphStartMark, State->InTable, State->CellEnd, State->RowEnd});
  // A style with the same entries as the shared state's is let go for that one.
  State->ParaStyle = para.State->ParaStyle;
  // An empty paragraph holds a no-break space, as text (read for a walk or as text) or as markup.
  if (para.Empty() && !para.State->InTable)
    para.HTML = Walk || Document.TextOnly ? u"\u00A0" : u"&nbsp;";
  // The next paragraph starts as a group opened here would (TRTFState::Inherit); the cell and row
  // ends mark the paragraph that ended them, not the ones after it.
  State->Border = {};
  State->LastRow = false;
  State->CellEnd = false;
  State->RowEnd = false;
  Paragraph = nullptr;
  ParagraphStartMark = false;
}

void TRTFProcessor::ParagraphMark() {
  if (InStyleSheet) return;
  CurrentParagraph();
  // Encapsulated HTML keeps its own paragraphs.
  if (Destination != HTMLDestination.get()) EndParagraph();
}

void TRTFProcessor::AppendParagraphHTML(UStringView html, UStringView text) {
  FlushRun();
  TRTFPara& para = CurrentParagraph();
  if (Walk) {
    para.HTML += HtEncodedTextAsRead(text);
    para.Written = true;
  } else if (Document.TextOnly) {
    para.HTML += text;
  } else {
    para.HTML += html;
  }
}

void TRTFProcessor::SetCodePage(int32_t codePage) {
  State->CodePage = codePage;
  Tokenizer.CodePage = codePage;
}

int32_t TRTFProcessor::LanguageCodePage(int32_t language) const {
  const int32_t codePage = RTFLanguageCodePage(language);
  return codePage != 0 ? codePage : State->CodePage;
}

bool TRTFProcessor::ColorAt(int64_t index, uint32_t& color) const {
  if (index < 0 || static_cast<uint64_t>(index) >= Colors.size()) return false;
  color = Colors[static_cast<size_t>(index)] | 0xFF000000u;
  return true;
}

// ---- Font and colour tables.

void TRTFProcessor::ReadFontTable() {
  const TRTFToken& token = Tokenizer.Token;
  for (;;) {
    if (!Next()) return;
    if (token.Is(TRTFTokenKind::GroupStart) || token.Is(TRTFTokenKind::GroupEnd) ||
        token.Is(TRTFTokenKind::ControlWord))
      break;
  }
  if (token.Is(TRTFTokenKind::ControlWord)) {
    // Entries written without braces, each ended by ";".
    while (!Tokenizer.AtEnd && !token.Is(TRTFTokenKind::GroupEnd)) ReadFontEntry();
  }
  while (!Tokenizer.AtEnd) {
    if (token.Is(TRTFTokenKind::GroupStart)) {
      ReadFontEntry();
    } else if (token.Is(TRTFTokenKind::GroupEnd)) {
      CloseGroup();
      PopGroupName();
      Next();
      return;
    } else {
      Next();
    }
  }
}

void TRTFProcessor::ReadFontEntry() {
  const TRTFToken& token = Tokenizer.Token;
  bool braced = false;
  if (token.Is(TRTFTokenKind::GroupStart)) {
    braced = true;
    if (!Next()) return;
  }
  int32_t number = 0, codePage = 0;
  UString name;
  while (!Tokenizer.AtEnd) {
    if (token.Is(TRTFTokenKind::GroupStart)) {
      if (!Next()) break;
      SkipGroup();
      continue;
    }
    if (token.Is(TRTFTokenKind::GroupEnd)) {
      if (braced) Next();
      break;
    }
    if (token.Is(TRTFTokenKind::Text)) {
      name = Trim(ReplaceAll(token.Text, u";", u""));
      // An unbraced entry ends at its ";".
      const bool ends = !braced && token.Text.find(u';') != UString::npos;
      Next();
      if (ends) break;
      continue;
    }
    if (token.Is(TRTFTokenKind::Semicolon) && !braced) {
      Next();
      break;
    }
    if (token.IsWord("f")) number = token.Param32();
    else if (token.IsWord("fcharset")) codePage = RTFCharsetToCodePage(token.Param32());
    Next();
  }
  if (Fonts.find(number) == Fonts.end()) {
    auto font = std::make_unique<TRTFFont>();
    // Every run in the font names it: a longer name than any font has is cut (a pair of
    // surrogates kept whole).
    if (name.size() > kMaxFontName) {
      size_t cut = kMaxFontName;
      if (IsHighSurrogate(name[cut - 1])) --cut;
      name.resize(cut);
    }
    font->Name = std::move(name);
    font->CodePage = codePage;
    font->Symbol = RTFSymbolFontOf(font->Name);
    Fonts.emplace(number, std::move(font));
  }
}

void TRTFProcessor::ReadColorTable() {
  const TRTFToken& token = Tokenizer.Token;
  if (!Next()) return;
  while (!token.Is(TRTFTokenKind::GroupEnd) && !token.Is(TRTFTokenKind::ControlWord)) {
    if (!Next()) return;
    Colors.push_back(0);
  }
  int64_t red = 0, green = 0, blue = 0;
  while (!Tokenizer.AtEnd) {
    if (token.Is(TRTFTokenKind::GroupEnd)) {
      CloseGroup();
      PopGroupName();
      Next();
      return;
    }
    if (token.IsWord("red")) red = token.Param;
    else if (token.IsWord("green")) green = token.Param;
    else if (token.IsWord("blue")) blue = token.Param;
    else if (token.Is(TRTFTokenKind::Semicolon) ||
             (token.Is(TRTFTokenKind::Text) && token.Text.find(u';') != UString::npos))
      Colors.push_back(
          static_cast<uint32_t>(((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF)));
    Next();
  }
}

// ---- Destinations.

void TRTFProcessor::BodyText(UStringView text) const {
  if (PropertiesOnly && text.find_first_not_of(u" \t\r\n") != UStringView::npos)
    throw ERTFBodyReached{};
}

void TRTFDestination::WriteText(UStringView text) {
  Processor.BodyText(text);
  Processor.PendingRun.Append(text);
}

void TRTFDestination::WriteHTML(UStringView html) {
  Processor.FlushRun();
  if (Processor.Walk) {
    // The markup written here is a break: a line break or a page break's mark.
    TRTFPara& para = Processor.CurrentParagraph();
    para.EditRare().Breaks.push_back({para.HTML.size(), !html.starts_with(u"<br")});
    para.Written = true;
  } else if (!Processor.Document.TextOnly) {
    Processor.CurrentParagraph().HTML += html;
  } else {
    // Text has no markup, but the words on either side of a line break stay apart, and those on
    // either side of a page or column break too, as a walk reads them.
    Processor.CurrentParagraph().HTML += html.starts_with(u"<br") ? u'\n' : u' ';
  }
}

void TRTFDestination::GroupEnded() {
  if (Processor.GroupName != "field") return;
  if (Processor.LinkOpen) {
    Processor.FlushRun();
    if (Processor.Walk) Processor.CurrentParagraph().Written = true;
    else if (!Processor.Document.TextOnly) Processor.CurrentParagraph().HTML += u"</a>";
    Processor.LinkOpen = false;
  }
  // A page field without a result leaves nothing to drop in the next field.
  Processor.FieldResultSuppressed = false;
}

void TRTFDestination::AddParagraph(std::unique_ptr<TRTFPara> para) {
  Paragraphs.push_back(std::move(para));
}

void TRTFPlainDestination::WriteText(UStringView text) { Text += text; }

void TRTFPlainDestination::WriteHTML(UStringView html) { Text += html; }

void TRTFInfoDestination::WriteText(UStringView text) { Text += text; }

void TRTFInfoDestination::GroupEnded() {
  TRTFDestination::GroupEnded();
  const std::string& name = Processor.GroupName;
  if (name == "title") Processor.Document.Title = Text;
  else if (name == "author") Processor.Document.Author = Text;
  else if (name == "keywords") Processor.Document.Keywords = Text;
  const int32_t depth = Processor.GroupDepth;
  if (depth > 0 && Processor.GroupNames[static_cast<size_t>(depth - 1)] == "info") Text.clear();
}

void TRTFHTMLDestination::WriteText(UStringView text) {
  Processor.BodyText(text);
  Processor.FlushRun();
  Processor.CurrentParagraph().HTML += text;
}

void TRTFHTMLDestination::AddParagraph(std::unique_ptr<TRTFPara> para) {
  para->Raw = true;
  Processor.MainDestination->AddParagraph(std::move(para));
}

void TRTFShapeDestination::GroupEnded() {
  TRTFDestination::GroupEnded();
  if (Processor.GroupName != "shpinst") return;
  // The text box's own paragraphs are written now: none of them may stay open or stand for the
  // row being defined.
  Processor.EndParagraph();
  for (const auto& para : Paragraphs)
    if (para.get() == Processor.RowParagraph) Processor.RowParagraph = nullptr;
  auto para = std::make_unique<TRTFPara>();
  para->State = Processor.ParagraphState({});
  if (Processor.Walk) {
    // Written now, as the box's markup is: what is added to its paragraphs later is not shown.
    auto& box = para->EditRare().Box;
    box = std::make_unique<TRecordedWalkInput>();
    WriteParagraphsForWalk(Paragraphs, *box);
  } else if (Processor.Document.TextOnly) {
    // As text, the box's paragraphs are lines of their own.
    for (const auto& written : Paragraphs) {
      if (written->State == nullptr) continue;
      if (!para->HTML.empty()) para->HTML += u"\r\n";
      para->HTML += written->HTML;
    }
  } else {
    WriteTextBox(*para);
  }
  Processor.MainDestination->AddParagraph(std::move(para));
  Processor.ShapeStyle.Clear();
  // A field being read inside the box may still hold one of them as its paragraph: they are kept
  // until the processor ends.
  for (auto& written : Paragraphs) Processor.RetiredParagraphs.push_back(std::move(written));
  Paragraphs.clear();
}

void TRTFShapeDestination::WriteTextBox(TRTFPara& para) {
  TFastString box(65535);
  WriteParagraphs(Processor, Paragraphs, box);
  para.HTML = u"<div class=\"textbox\" style=\"position:absolute; ";
  HtAttrEncodeTo(para.HTML, Processor.ShapeStyle.AsString());
  para.HTML += u"\">";
  para.HTML += box.Str();
  para.HTML += u"</div>";
}
