// The paragraph loop of the Word reader: paragraphs, headings, list items, character runs, the
// mark characters of the text (breaks, fields, drawn objects) and footnotes, written as HTML
// nodes under the current node.
#include <algorithm>
#include <utility>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "officebin/word/WordDocument.h"
#include "officebin/word/WordSprms.h"
#include "officebin/word/WordTextScan.h"
#include "platform/CSSStyleSet.h"
#include "platform/Numbers.h"
#include "platform/OutputBudget.h"
#include "platform/TextSearch.h"
#include "platform/WorkMeter.h"

using namespace WordSprm;

namespace {

constexpr char16_t kNbsp = 0x00A0;
// Text boxes inside text boxes are rendered this deep at most.
constexpr int kMaxStoryDepth = 4;
// Fields nested deeper than this are not kept.
constexpr size_t kMaxFieldDepth = 256;

bool IsBlankText(UStringView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0x20; });
}

bool IsTag(const THtNode* node, UStringView tag) { return node != nullptr && node->HasTag(tag); }

void AppendStyle(THtNode* node, UStringView css) {
  if (css.empty()) return;
  node->SetAttribute(u"style", node->GetAttribute(u"style") + UString(css));
}

// The address of a HYPERLINK instruction: its first argument, quoted or not, and the bookmark a
// \l switch names as "#" + name.
UString HyperlinkAddress(UStringView instruction) {
  // Runs of blanks in the text reach the instruction as blank + no-break space.
  auto blank = [](char16_t c) { return c <= u' ' || c == kNbsp; };
  std::vector<std::pair<UString, bool>> args;  // text, quoted
  size_t i = 0;
  while (i < instruction.size()) {
    while (i < instruction.size() && blank(instruction[i])) ++i;
    if (i >= instruction.size()) break;
    UString arg;
    bool quoted = false;
    if (instruction[i] == u'"') {
      quoted = true;
      ++i;
      while (i < instruction.size() && instruction[i] != u'"') arg += instruction[i++];
      ++i;
    } else {
      while (i < instruction.size() && !blank(instruction[i])) arg += instruction[i++];
    }
    args.emplace_back(std::move(arg), quoted);
  }
  UString address, bookmark;
  bool haveAddress = false;
  for (size_t k = 1; k < args.size(); ++k) {
    const auto& [arg, quoted] = args[k];
    if (!quoted && arg.size() >= 2 && arg[0] == u'\\') {
      const char16_t sw = AsciiLower(arg[1]);
      if ((sw == u'l' || sw == u'o' || sw == u't') && k + 1 < args.size()) {
        if (sw == u'l') bookmark = args[k + 1].first;
        ++k;
      }
      continue;
    }
    if (!haveAddress) {
      address = arg;
      haveAddress = true;
    }
  }
  if (!bookmark.empty()) address += u"#" + bookmark;
  return address;
}

}  // namespace

TWordParaStyle* TWordDocument::ParagraphStyle(const TWordParagraph& paragraph) const {
  if (paragraph.Run < 0 || static_cast<size_t>(paragraph.Run) >= ParagraphRuns.size())
    return nullptr;
  return ParagraphRuns[static_cast<size_t>(paragraph.Run)].Style;
}

int32_t TWordDocument::ParagraphTableDepth(const TWordParagraph& paragraph) const {
  const TWordParaStyle* style = ParagraphStyle(paragraph);
  return style != nullptr ? style->TableDepth : 0;
}

const TWordPropertyList& TWordDocument::ParagraphList(const TWordParagraph& paragraph) const {
  static const TWordPropertyList kEmpty;
  const TWordParaStyle* style = ParagraphStyle(paragraph);
  return style != nullptr ? style->Resolved : kEmpty;
}

const TWordParaStyle::TMarks& TWordDocument::ParagraphMarks(const TWordParagraph& paragraph) const {
  static const TWordParaStyle::TMarks kNone;
  const TWordParaStyle* style = ParagraphStyle(paragraph);
  return style != nullptr ? style->Marks : kNone;
}

const TCSSStyleSet* TWordDocument::ConvertCharacterCSS(TWordParaStyle* owner,
                                                       const TWordPropertyList& list,
                                                       TCSSStyleSet& style) {
  // Work taken means styles converted now that later conversions copy or leave out: the result
  // is kept only from a conversion that took none.
  const int64_t workLeft = StyleWorkLeft;
  WordCharacterCSS(list, *this, style);
  if (owner == nullptr || StyleWorkLeft != workLeft) return nullptr;
  owner->CharacterCSS = std::move(style);
  style = TCSSStyleSet();
  return &*owner->CharacterCSS;
}

THtNode* TWordDocument::AddElement(UStringView tag) { return Current->AddElement(UString(tag)); }

bool TWordDocument::Attached(const THtNode* node) const {
  const THtNode* top = node;
  while (top != nullptr && top->Parent() != nullptr) top = top->Parent();
  return top != nullptr && top == Current->Root();
}

namespace {

// The characters text nodes keep: controls other than TAB, LF and CR are left out.
bool KeptInText(char16_t c) { return c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r'; }

bool AllKeptInText(UStringView text) {
  return !AnyTextUnit(text, [](char16_t c) { return c < 0x20 && !KeptInText(c); });
}

// Whether `text`, written as a text node, reads the same joined to the text nodes on either side:
// not empty, no character dropped from it, and none that pairs with a neighbouring one as read
// (CR and LF, the halves of a surrogate pair).
bool RunsOnWithoutSpan(UStringView text) {
  return !text.empty() && !AnyTextUnit(text, [](char16_t c) {
    return (c < 0x20 && c != u'\t') || (c >= 0xD800 && c <= 0xDFFF);
  });
}

// The same for text known to hold ordinary characters only where `ordinary`: then any that is
// not empty.
bool RunsOnWithoutSpan(UStringView text, bool ordinary) {
  return ordinary ? !text.empty() : RunsOnWithoutSpan(text);
}

}  // namespace

void TWordDocument::WriteText(UStringView text) {
  if (AllKeptInText(text)) {
    if (!text.empty()) AddTextView(text);
    return;
  }
  UString kept;
  kept.reserve(text.size());
  for (char16_t c : text)
    if (KeptInText(c)) kept += c;
  if (!kept.empty()) AddTextNode(std::move(kept));
}

void TWordDocument::WriteOwnText(UString&& text) {
  if (!AllKeptInText(text)) {
    WriteText(text);
    return;
  }
  if (!text.empty()) AddTextNode(std::move(text));
}

void TWordDocument::AddTextNode(UString&& text) {
  if (!JoinsTextBefore(text)) Current->AddText(std::move(text));
}

void TWordDocument::AddTextView(UStringView text, bool ordinary) {
  if (!JoinsTextBefore(text, ordinary)) Current->AddText(UString(text));
}

bool TWordDocument::JoinsTextBefore(UStringView text, bool ordinary) {
  if (plain_ != nullptr) {
    AddPlainText(text, ordinary);
    return true;
  }
  // Read for a walk, text that reads the same joined to the text before it joins that text's
  // node: the walk reads adjacent texts as one. Ordinary text, not empty, always does.
  if (!ForWalk() || !RunsOnWithoutSpan(text, ordinary)) return false;
  THtNode* last = Current->LastChild();
  if (last == nullptr || !last->IsText()) return false;
  last->AppendText(text);
  return true;
}

void TWordDocument::AddPlainText(UStringView text, bool ordinary) {
  // Charged as its node is.
  ChargeOutput(text.size());
  KeepPlainText(text, ordinary);
}

void TWordDocument::KeepPlainText(UStringView text, bool ordinary) {
  plain_->Texts += text;
  if (plain_->SpanOpen) {
    plain_->Nodes.back().Length = text.size();
    plain_->Nodes.back().Ordinary = ordinary;
    plain_->SpanOpen = false;
  } else if (!plain_->Nodes.empty() && !plain_->Nodes.back().InSpan &&
             RunsOnWithoutSpan(text, ordinary)) {
    // Text that reads the same joined to the text before it joins that node, as on the node road.
    plain_->Nodes.back().Length += text.size();
    plain_->Nodes.back().Ordinary = plain_->Nodes.back().Ordinary && ordinary;
  } else {
    plain_->Nodes.push_back({text.size(), false, ordinary});
  }
}

bool TWordDocument::OrdinaryRunJoins(UStringView text, TWordRunCSS& style) {
  if (!ForWalk() || (!fieldStack_.empty() && fieldStack_.back().Gathering) ||
      (plain_ != nullptr && plain_->SpanOpen) || !OrdinaryRunIsText(style))
    return false;
  // Charged as its node is, run by run: where the budget runs out, the runs before are kept.
  ChargeOutput(text.size());
  if (!heldRunText_.empty() && heldRunText_.data() + heldRunText_.size() == text.data()) {
    heldRunText_ = UStringView(heldRunText_.data(), heldRunText_.size() + text.size());
    return true;
  }
  KeepHeldRunText();
  heldRunText_ = text;
  return true;
}

void TWordDocument::KeepHeldRunText() {
  if (heldRunText_.empty()) return;
  // Ordinary text, not empty: it joins the text node before it as each run would have.
  const UStringView held = std::exchange(heldRunText_, UStringView());
  if (plain_ != nullptr) {
    KeepPlainText(held, true);
    return;
  }
  // Charged already, run by run.
  TUnchargedOutput uncharged;
  AddTextView(held, true);
}

void TWordDocument::RenderStory(int64_t first, int64_t last, THtNode* container) {
  if (storyDepth_ >= kMaxStoryDepth) return;
  ++storyDepth_;
  THtNode* saved = Current;
  std::vector<TWordField> fields;
  std::vector<TWordListStackItem> lists;
  fields.swap(fieldStack_);
  lists.swap(listStack_);
  const int skipped = std::exchange(skippedFields_, 0);
  Current = container;
  RenderStoryRange(first, last);
  // A field or list left open ends with its story.
  fieldStack_.swap(fields);
  listStack_.swap(lists);
  skippedFields_ = skipped;
  Current = saved;
  --storyDepth_;
}

void TWordDocument::RenderParagraphs(size_t first, size_t last) {
  TTableState state;
  for (size_t i = first; i <= last && i < Paragraphs.size(); ++i) {
    CheckWork();
    RenderParagraph(Paragraphs[i], state);
    // Back in the body with no table, list or field open, nothing can reach the blocks written
    // so far any more: later paragraphs only add blocks after them.
    // Only the body's own story cuts it: a text box's story that climbed back out of its holder
    // stands inside a paragraph the body's runs still write into.
    if (cuttingBody_ && storyDepth_ == 1 && Current == Root.get() && state.Tables == 0 &&
        listStack_.empty() && fieldStack_.empty() && skippedFields_ == 0)
      FlushBody(false);
  }
  // Tables still open at the end of the story are finished.
  if (state.Tables > 0) {
    static const TWordPropertyList kOutside;
    bool closed = false;
    SyncTableDepth(kOutside, 0, false, closed, state);
  }
}

namespace {

// A character the paragraph loop reads as more than text (a break, a field mark, a drawn object,
// a cell end), as it stands in a run's text after the run's own changes.
bool IsMarkCharacter(char16_t c) {
  return (c >= 0x01 && c <= 0x08) || (c >= 0x0A && c <= 0x15 && c != u'\r');
}

}  // namespace

bool TWordDocument::IsPlainBodyParagraph(const TWordParagraph& paragraph,
                                         const TWordPropertyList& list, UStringView text,
                                         const TTableState& state) {
  // The body read for a walk, cut after every paragraph, nothing open in it.
  if (!ForWalk() || walkInput_ == nullptr || !cuttingBody_ || InFooter || storyDepth_ != 1 ||
      Current != Root.get() || Root->ChildCount() > 0 || !listStack_.empty() ||
      !fieldStack_.empty() || skippedFields_ > 0 || state.Tables > 0 || state.Rows > 0 ||
      state.Cells > 0 || state.HasFrameWidth || state.HasFramePos)
    return false;
  // No table, row or cell end, frame or list item: what the paragraph's properties say of these
  // was read once, with them.
  const TWordParaStyle* style = ParagraphStyle(paragraph);
  if (text.back() == 0x0007 || (style != nullptr && !style->PlainProperties())) return false;
  int32_t ilfo = 0;
  int level = 0;
  if (style != nullptr && style->NamesList && ListItemOf(list, ilfo, level) != nullptr)
    return false;
  // Nothing but text in its runs: no mark character, no footnote mark. The runs read their
  // segments' pieces, which a damaged piece table may give otherwise than the paragraph's text.
  for (size_t s = 0; s < paragraph.SegmentCount; ++s) {
    const TWordSegment& segment = Segments[paragraph.FirstSegment + s];
    const TWordTextBlock& piece = Text.Pieces[static_cast<size_t>(segment.Piece)];
    const UStringView pieceText = piece.Text();
    const int64_t from = std::max<int64_t>(0, (segment.FirstFc - piece.Start) >> piece.Shift);
    const int64_t to = std::min<int64_t>(((segment.LastFc - piece.Start) >> piece.Shift) + 1,
                                         static_cast<int64_t>(pieceText.size()));
    if (from < to &&
        AnyTextUnit(pieceText.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)),
                    [](char16_t c) { return c <= 0x15 && IsMarkCharacter(c); }))
      return false;
  }
  if (!symbolMarks_) {
    symbolMarks_ = std::any_of(
        ParaStyles.begin(), ParaStyles.end(), [](const std::unique_ptr<TWordParaStyle>& style) {
          const TWordProperty* symbol = style->Own.Find(sprmCSymbol);
          return symbol != nullptr && IsMarkCharacter(static_cast<char16_t>(symbol->U16(2)));
        });
  }
  if (*symbolMarks_) return false;
  return FindFootnote(paragraph.FirstCp, paragraph.LastCp) < 0;
}

UStringView TWordDocument::ParagraphText(const TWordParagraph& paragraph, UString& joined) {
  // Mostly one part of one piece, read where it lies.
  UStringView text;
  size_t parts = 0;
  for (size_t s = 0; s < paragraph.SegmentCount; ++s) {
    const TWordSegment& segment = Segments[paragraph.FirstSegment + s];
    Text.ForEachOfRange(segment.FirstFc, segment.LastFc, [&](UStringView part) {
      if (++parts == 1) text = part;
      else (parts == 2 ? joined.assign(text) : joined).append(part);
    });
  }
  if (parts > 1) text = joined;
  return text;
}

void TWordDocument::PlaceFrame(const TWordPropertyList& list, const TWordParaStyle::TMarks& marks,
                               TTableState& state) {
  const TWordProperty* width = marks.Width;
  const TWordProperty* vertical = marks.Position;
  const bool hasWidth = width != nullptr, hasPos = vertical != nullptr;
  const uint16_t w = hasWidth ? width->U16() : 0;
  uint16_t v = hasPos ? vertical->U16() : 0;
  if (v > 65515) v = 0;
  if ((hasWidth && (!state.HasFrameWidth || w != state.FrameWidth)) ||
      (hasPos && (!state.HasFramePos || v != state.FramePos))) {
    if ((state.HasFrameWidth || state.HasFramePos) && IsTag(Current, u"div") &&
        Current->Parent() != nullptr)
      Current = Current->Parent();
    if (!IsTag(Current, u"td")) {
      THtNode* frame = AddElement(u"div");
      if (!ForWalk()) AppendStyle(frame, WordFrameCSS(list, *this));
      Current = frame;
    } else if (!ForWalk()) {
      THtNode* table = Current;
      while (table != nullptr && !IsTag(table, u"table")) table = table->Parent();
      if (table != nullptr) AppendStyle(table, WordFrameCSS(list, *this));
    }
    state.HasFrameWidth = hasWidth;
    state.FrameWidth = w;
    state.HasFramePos = hasPos;
    state.FramePos = v;
  } else if ((!hasWidth && state.HasFrameWidth) || (!hasPos && state.HasFramePos)) {
    state.HasFrameWidth = state.HasFramePos = false;
    if (IsTag(Current, u"div") && Current->Parent() != nullptr &&
        Current->Parent()->Parent() != nullptr)
      Current = Current->Parent();
  }
}

void TWordDocument::EndCell(const TWordParagraph& paragraph, const TWordPropertyList& list) {
  while (Current->Parent() != nullptr && !IsTag(Current, u"td")) Current = Current->Parent();
  if (IsTag(Current, u"td") && !Current->HasTextContent()) {
    if (list.Find(sprmTVertMerge) != nullptr) {
      Current->SetAttribute(u"vmerge", u"1");
    } else if (ForWalk()) {
      Current->AddText(UString(1, kNbsp));
    } else {
      TCSSStyleSet last;
      const TWordSegment& segment = Segments[paragraph.FirstSegment + paragraph.SegmentCount - 1];
      auto run = std::upper_bound(CharacterRuns.begin(), CharacterRuns.end(), segment.LastFc,
                                  [](int64_t f, const TWordPara& r) { return f < r.Start; });
      if (run != CharacterRuns.begin() && (run - 1)->Style != nullptr)
        WordCharacterCSS((run - 1)->Style->Own, *this, last);
      if (!last.Empty()) {
        THtNode* span = AddElement(u"span");
        span->SetAttribute(u"style", last.AsString());
        span->AddText(UString(1, kNbsp));
      } else {
        Current->AddText(UString(1, kNbsp));
      }
    }
  }
}

void TWordDocument::RenderParagraph(const TWordParagraph& paragraph, TTableState& state) {
  const TWordPropertyList& list = ParagraphList(paragraph);
  UString joined;
  const UStringView text = ParagraphText(paragraph, joined);
  if (text.empty()) return;
  if (IsPlainBodyParagraph(paragraph, list, text, state)) {
    // Its element's tag and what it says about the paragraph's outline level, as below.
    UString tag = u"div", tocLevel;
    if (const TWordProperty* outline = ParagraphMarks(paragraph).Outline;
        outline != nullptr && outline->Byte(0) < 6 && !IsBlankText(text) && text[0] != 0x0013) {
      const int level = outline->Byte(0);
      if (list.Istd >= 1 && list.Istd <= 9) tag = u"h" + IntToStrU(level + 1);
      else tocLevel = IntToStrU(level + 1);
    }
    WritePlainParagraphForWalk(paragraph, tag, tocLevel);
    return;
  }
  const TWordParaStyle::TMarks& marks = ParagraphMarks(paragraph);
  const bool cellEnd = text.back() == 0x0007 || marks.InnerCellEnd;
  bool closedTable = false;
  const int32_t depth = ParagraphTableDepth(paragraph);
  SyncTableDepth(list, depth, cellEnd, closedTable, state);
  if (closedTable && text == u"\r") return;
  const bool innerRowEnd = marks.InnerRowEnd, rowEnd = marks.RowEnd;
  if (innerRowEnd) {
    EndTableRow(list, state);
    if (rowEnd) EndTableRow(list, state);
    return;
  }
  if (rowEnd) {
    EndTableRow(list, state);
    return;
  }
  if (depth > state.Cells) {
    Current->AddText(u"\r\n");
    Current = AddElement(u"td");
    ++state.Cells;
  }

  PlaceFrame(list, marks, state);

  if (InFooter && text == u"\r") return;

  // The paragraph's look, none for a walk.
  TCSSStyleSet characters;
  TWordParaStyle* paragraphStyle = ParagraphStyle(paragraph);
  if (ForWalk()) {
  } else if (const TCSSStyleSet* kept = CharacterCSSOf(paragraphStyle, list, characters)) {
    characters = *kept;
  }
  const bool inCell = IsTag(Current, u"td");
  UString paragraphCSS;
  if (ForWalk()) {
  } else if (paragraphStyle == nullptr) {
    paragraphCSS = WordParagraphCSS(list, inCell);
  } else {
    std::optional<UString>& kept = paragraphStyle->ParagraphCSS[inCell ? 1 : 0];
    if (!kept) kept = WordParagraphCSS(list, inCell);
    paragraphCSS = *kept;
  }
  if (!cellEnd) Current = AddElement(u"div");
  PlaceListItem(list, paragraph);
  THtNode* element = Current;
  if (IsTag(Current, u"div") && Current->Parent() != nullptr &&
      (IsTag(Current->Parent(), u"ol") || IsTag(Current->Parent(), u"ul")) && !IsBlankText(text))
    LeaveList();

  if (const TWordProperty* outline = marks.Outline;
      outline != nullptr && outline->Byte(0) < 6 && !IsBlankText(text) && text[0] != 0x0013) {
    const int level = outline->Byte(0);
    if (IsTag(Current, u"div") && list.Istd >= 1 && list.Istd <= 9)
      Current->SetTag(u"h" + IntToStrU(level + 1));
    else Current->SetAttribute(u"_toc_level", IntToStrU(level + 1));
  }
  AppendStyle(Current, paragraphCSS);
  if (!characters.Empty()) {
    TCSSStyleSet shared = characters;
    const UString name = StyleIndexer->ClassForStyleSet(shared);
    if (!name.empty()) Current->SetAttribute(u"class", name);
    AppendStyle(Current, characters.AsString());
  }

  RenderRuns(paragraph);

  // A field whose separator never came stops gathering here; its instruction is written as text.
  for (TWordField& field : fieldStack_) {
    if (!field.Gathering) continue;
    field.Gathering = false;
    if (Attached(field.Node)) {
      THtNode* saved = Current;
      Current = field.Node;
      WriteText(field.Instruction);
      Current = saved;
    }
  }

  // A field still open inside the paragraph does not take the next paragraph in.
  for (THtNode* n = Current; n != nullptr; n = n->Parent())
    if (n == element) {
      Current = element;
      break;
    }
  if (cellEnd) EndCell(paragraph, list);
  if (Current->Parent() != nullptr) {
    if (IsTag(Current, u"td")) --state.Cells;
    if (IsTag(Current, u"tr")) --state.Rows;
    if (IsTag(Current, u"table")) --state.Tables;
    Current = Current->Parent();
  }
}

std::vector<TWordPara>::iterator TWordDocument::RunAfter(int64_t fc) {
  // The text is read in order: the run after the one found last, or the next, is the one.
  const size_t count = CharacterRuns.size();
  for (size_t h = runHint_; h <= runHint_ + 1 && h <= count; ++h)
    if ((h == count || fc < CharacterRuns[h].Start) &&
        (h == 0 || CharacterRuns[h - 1].Start <= fc)) {
      runHint_ = h;
      return CharacterRuns.begin() + static_cast<std::ptrdiff_t>(h);
    }
  auto at = std::upper_bound(CharacterRuns.begin(), CharacterRuns.end(), fc,
                             [](int64_t f, const TWordPara& r) { return f < r.Start; });
  runHint_ = static_cast<size_t>(at - CharacterRuns.begin());
  return at;
}

void TWordDocument::RenderRuns(const TWordParagraph& paragraph) {
  try {
    RenderRunsOf(paragraph);
  } catch (...) {
    // The runs charged before the reading stopped are written, as each was when it came.
    try {
      KeepHeldRunText();
    } catch (...) {
      // Past the memory's hard bound: the reading is over either way.
      heldRunText_ = UStringView();
    }
    throw;
  }
  KeepHeldRunText();
}

void TWordDocument::RenderRunsOf(const TWordParagraph& paragraph) {
  for (size_t s = 0; s < paragraph.SegmentCount; ++s) {
    const TWordSegment& segment = Segments[paragraph.FirstSegment + s];
    const TWordTextBlock& piece = Text.Pieces[static_cast<size_t>(segment.Piece)];
    const int shift = piece.Shift;
    int64_t o = segment.FirstFc;
    while (o <= segment.LastFc) {
      CheckWork();
      auto at = RunAfter(o);
      int run = -1;
      int64_t end = segment.LastFc;
      if (at != CharacterRuns.begin() && o <= (at - 1)->End) {
        run = static_cast<int>(at - CharacterRuns.begin()) - 1;
        end = std::min(end, (at - 1)->End);
      } else if (at != CharacterRuns.end()) {
        end = std::min(end, at->Start - 1);
      }
      // Whole characters only.
      if (shift == 1 && ((end - piece.Start) & 1) == 0) end = std::min(segment.LastFc, end + 1);
      const int64_t from = (o - piece.Start) >> shift, to = (end - piece.Start) >> shift;
      // The run's text where it lies in its piece; a text its blanks or its symbol change goes
      // into a buffer kept from run to run (taken while the run is written: a text box it holds
      // renders runs of its own).
      UStringView text;
      const UStringView pieceText = piece.Text();
      if (from >= 0 && from < static_cast<int64_t>(pieceText.size()))
        text = pieceText.substr(
            static_cast<size_t>(from),
            static_cast<size_t>(std::min<int64_t>(to + 1, static_cast<int64_t>(pieceText.size())) -
                                from));
      // The buffer is taken only by a run whose text changes.
      UString changed;
      bool symbolText = false;
      TWordRunCSS style;
      if (run >= 0 && CharacterRuns[static_cast<size_t>(run)].Style != nullptr) {
        TWordParaStyle* runStyle = CharacterRuns[static_cast<size_t>(run)].Style;
        const TWordPropertyList& own = runStyle->Own;
        if (const TCSSStyleSet* kept = CharacterCSSOf(runStyle, own, style.Own)) {
          style.Set = kept;
          style.Owner = runStyle;
        }
        if (const TWordProperty* symbol = own.Find(sprmCSymbol)) {
          changed = std::move(runText_);
          changed.assign(1, static_cast<char16_t>(symbol->U16(2)));
          symbolText = true;
        }
      }
      // Most runs hold ordinary characters only: what the writing checks for is then known.
      bool ordinary = false, buffered = symbolText;
      if (const TRunBlanks scan = symbolText ? TRunBlanks{true} : ScanRunBlanks(text);
          !scan.Change) {
        ordinary = scan.Ordinary;
      } else {
        if (!symbolText) {
          changed = std::move(runText_);
          changed.assign(text);
          buffered = true;
        }
        ordinary = SetRunBlanks(changed.data(), changed.size());
        text = changed;
      }
      // An ordinary run that lies in its piece joins the runs before it without a copy of its own,
      // written with them (a plain paragraph's runs hold no mark character: each is written
      // whole).
      if (!(ordinary && !buffered && !text.empty() && OrdinaryRunJoins(text, style))) {
        KeepHeldRunText();
        if (plain_ == nullptr) WriteRunText(text, o, shift, run, style, ordinary);
        else if (!text.empty()) WriteRunView(text, style, ordinary);
      }
      if (buffered) runText_ = std::move(changed);
      const int64_t firstCp = segment.Cp + ((o - segment.FirstFc) >> shift);
      const int64_t lastCp = segment.Cp + ((end - segment.FirstFc) >> shift);
      if (const int note = Footnotes.empty() ? -1 : FindFootnote(firstCp, lastCp); note >= 0) {
        KeepHeldRunText();
        THtNode* span = AddElement(u"span");
        span->SetAttribute(u"style", u"float:footnote");
        THtNode* saved = Current;
        Current = span;
        WriteText(ReplaceAll(Footnotes[static_cast<size_t>(note)].Text, u"\r", u" "));
        Current = saved;
      }
      o = end + 1;
    }
  }
}

void TWordDocument::WriteRunText(UStringView text, int64_t firstFc, int shift, int runIndex,
                                 TWordRunCSS& style, bool ordinary) {
  // No mark character among ordinary ones: the run is written whole.
  if (ordinary && ForWalk()) {
    if (!text.empty()) WriteRunView(text, style, true);
    return;
  }
  // Read for a walk, text is copied only where a node takes it.
  auto write = [&](UStringView part) {
    if (ForWalk()) WriteRunView(part, style);
    else WriteRun(UString(part), style);
  };
  size_t from = 0;
  for (size_t k = SkipOrdinaryText(text); k < text.size(); k = SkipOrdinaryText(text, k + 1)) {
    const char16_t c = text[k];
    if (c > 0x15) continue;
    if ((c >= 0x01 && c <= 0x08) || c >= 0x0A) {
      if (k > from) write(text.substr(from, k - from));
      HandleMarkCharacter(c, firstFc + (static_cast<int64_t>(k) << shift), runIndex);
      from = k + 1;
    }
  }
  if (from < text.size()) write(text.substr(from));
}

void TWordDocument::WriteRun(UString text, TWordRunCSS& style) {
  if (!fieldStack_.empty() && fieldStack_.back().Gathering) {
    // Keep instructions short: a damaged field could otherwise gather a whole document.
    if (fieldStack_.back().Instruction.size() < 65536) fieldStack_.back().Instruction += text;
    return;
  }
  if (style.Set->Empty() && text.find(u'\t') == UString::npos) {
    WriteOwnText(std::move(text));
    return;
  }
  UString converted = std::move(text);
  // What the kept declarations give a span is kept with them: it was made without the change
  // below.
  const TWordParaStyle::TSpan* kept =
      style.Owner != nullptr && style.Owner->RunSpan ? &*style.Owner->RunSpan : nullptr;
  // A symbol font's codes become the characters the font shows, or nothing where it has none.
  // Every piece of a run split at mark characters is converted alike, though the first one
  // changed the font.
  using TSymbolFont = TWordRunCSS::TSymbolFont;
  ReadSymbolFont(style);
  if (style.SymbolFont != TSymbolFont::None) {
    const bool wingdings = style.SymbolFont == TSymbolFont::Wingdings;
    if (kept == nullptr) style.Change().SetValue(u"font-family", u"Cambria");
    UString shown;
    shown.reserve(converted.size());
    for (const char16_t c : converted) {
      if ((c >= 0x20 && c <= 0xFF) || IsSymbolPrivateUse(c))
        shown += SymbolFontCodeText(c, wingdings);
      else shown += c;
    }
    converted = std::move(shown);
  }
  if (ForWalk()) {
    // No look: the span only keeps its text apart, as its markup does. Where the text reads the
    // same joined to the text around it (none of it dropped, no line break or surrogate to pair
    // with a neighbour's) and stands where text may, it needs no span.
    if (RunsOnWithoutSpan(converted) && !IsTag(Current, u"table") && !IsTag(Current, u"tr")) {
      AddTextNode(std::move(converted));
      return;
    }
    if (plain_ != nullptr) {
      // The span's element charged as its node is.
      ChargeOutput(UStringView(u"span").size());
      plain_->Nodes.push_back({0, true});
      plain_->SpanOpen = true;
      WriteOwnText(std::move(converted));
      plain_->SpanOpen = false;
      return;
    }
    THtNode* saved = Current;
    Current = AddElement(u"span");
    WriteOwnText(std::move(converted));
    Current = saved;
    return;
  }
  THtNode* span = AddElement(u"span");
  UString name, css;
  if (kept == nullptr) {
    TCSSStyleSet shared = *style.Set;
    name = StyleIndexer->ClassForStyleSet(shared);
    css = style.Set->AsString();
    if (style.Owner != nullptr)
      kept = &style.Owner->RunSpan.emplace(TWordParaStyle::TSpan{std::move(name), std::move(css)});
  }
  const UStringView className = kept != nullptr ? UStringView(kept->Class) : UStringView(name);
  const UStringView styleText = kept != nullptr ? UStringView(kept->Style) : UStringView(css);
  if (!className.empty()) {
    span->SetAttribute(u"class", className);
    if (IsTag(Current, u"li") && Current->ChildCount() == 1)
      Current->SetAttribute(u"class", Current->GetAttribute(u"class") + u" " + UString(className));
  }
  if (!styleText.empty()) span->SetAttribute(u"style", styleText);
  THtNode* saved = Current;
  Current = span;
  WriteOwnText(std::move(converted));
  Current = saved;
}

void TWordDocument::ReadSymbolFont(TWordRunCSS& style) {
  using TSymbolFont = TWordRunCSS::TSymbolFont;
  if (style.SymbolFont != TSymbolFont::Unread) return;
  // The declarations kept on the run's properties name one font for every run that has them.
  if (style.Owner != nullptr && style.Owner->SymbolFont != TSymbolFont::Unread) {
    style.SymbolFont = style.Owner->SymbolFont;
    return;
  }
  const TCSSProperty* font = style.Set->Find(u"font-family");
  const UStringView family = font != nullptr ? UStringView(font->Value) : UStringView();
  style.SymbolFont = family == u"'Wingdings'" || family == u"Wingdings" ? TSymbolFont::Wingdings
                     : family == u"'Symbol'" || family == u"Symbol"     ? TSymbolFont::Symbol
                                                                        : TSymbolFont::None;
  if (style.Owner != nullptr) style.Owner->SymbolFont = style.SymbolFont;
}

bool TWordDocument::OrdinaryRunIsText(TWordRunCSS& style) {
  if (style.Set->Empty()) return true;
  ReadSymbolFont(style);
  return style.SymbolFont == TWordRunCSS::TSymbolFont::None && !IsTag(Current, u"table") &&
         !IsTag(Current, u"tr");
}

void TWordDocument::WriteRunView(UStringView text, TWordRunCSS& style, bool ordinary) {
  // As WriteRun writes it read for a walk, the text copied only where a node of its own takes it.
  if (!fieldStack_.empty() && fieldStack_.back().Gathering) {
    if (fieldStack_.back().Instruction.size() < 65536) fieldStack_.back().Instruction += text;
    return;
  }
  // Ordinary characters hold no tab, none a text node drops and none that pairs with a
  // neighbour's: the checks below all pass.
  if (ordinary && !text.empty()) {
    if (OrdinaryRunIsText(style)) {
      AddTextView(text, true);
      return;
    }
    WriteRun(UString(text), style);
    return;
  }
  if (style.Set->Empty() && FindUnit(text, u'\t') == UStringView::npos) {
    if (AllKeptInText(text)) AddTextView(text);
    else WriteText(text);
    return;
  }
  ReadSymbolFont(style);
  if (style.SymbolFont == TWordRunCSS::TSymbolFont::None && RunsOnWithoutSpan(text) &&
      !IsTag(Current, u"table") && !IsTag(Current, u"tr")) {
    AddTextView(text);
    return;
  }
  WriteRun(UString(text), style);
}

int TWordDocument::FindFootnote(int64_t firstCp, int64_t lastCp) const {
  auto at = std::lower_bound(Footnotes.begin(), Footnotes.end(), firstCp + 1,
                             [](const TWordFootnote& f, int64_t cp) { return f.RefCp < cp; });
  if (at == Footnotes.end() || at->RefCp > lastCp + 1) return -1;
  return static_cast<int>(at - Footnotes.begin());
}

int TWordDocument::FindTextBox(int64_t anchorCp) const {
  if (anchorCp <= 0) return -1;
  auto at = std::lower_bound(boxAnchors_.begin(), boxAnchors_.end(), std::make_pair(anchorCp, -1));
  return at != boxAnchors_.end() && at->first == anchorCp ? at->second : -1;
}

void TWordDocument::HandleMarkCharacter(char16_t c, int64_t fc, int runIndex) {
  static const TWordPropertyList kNone;
  const TWordPropertyList& own =
      runIndex >= 0 && static_cast<size_t>(runIndex) < CharacterRuns.size() &&
              CharacterRuns[static_cast<size_t>(runIndex)].Style != nullptr
          ? CharacterRuns[static_cast<size_t>(runIndex)].Style->Own
          : kNone;
  switch (c) {
    case 0x0001:
      // A picture of the "Data" stream. The location of an embedded object's character names
      // the object's storage instead, and that of a character holding object data no picture.
      if (const TWordProperty* location = own.Find(sprmCPicLocation);
          location != nullptr && !own.IsOn(sprmCFData) && !own.IsOn(sprmCFOle2))
        WriteInlinePicture(location->U32());
      break;
    case 0x0008: {
      // A text box writes its story; any other drawn object its shape.
      const int64_t cp = Text.PositionOf(fc) - 1;
      if (RenderTextBox(cp) || !own.IsOn(sprmCFSpec)) break;
      const bool inShapeField =
          !fieldStack_.empty() && Trim(fieldStack_.back().Instruction).starts_with(u"SHAPE");
      WriteFloatingPicture(cp, cp, !inShapeField);
      break;
    }
    case 0x000B:
      if (!(!fieldStack_.empty() && fieldStack_.back().Gathering)) AddElement(u"br");
      break;
    case 0x000C: {
      const int64_t cp = Text.PositionOf(fc) - 1;
      // The break that ends a section ends its paragraph too; any other is a page break.
      const bool sectionEnd = static_cast<size_t>(sectionBreakCount_) < Sections.size() &&
                              cp + 1 == Sections[static_cast<size_t>(sectionBreakCount_)].EndCp;
      if (!sectionEnd) {
        THtNode* pageBreak = AddElement(u"div");
        pageBreak->SetAttribute(u"class", UString(reader_markup::kPageBreakClass));
        pageBreak->SetAttribute(u"style", u"page-break-after:always");
      }
      ++sectionBreakCount_;
      break;
    }
    case 0x000E:
      // A column break.
      if (!(!fieldStack_.empty() && fieldStack_.back().Gathering))
        AddElement(u"div")->SetAttribute(u"class", UString(reader_markup::kPageBreakClass));
      break;
    case 0x0013: {
      if (fieldStack_.size() >= kMaxFieldDepth) {
        ++skippedFields_;
        break;
      }
      THtNode* span = AddElement(u"span");
      TCSSStyleSet style;
      if (!ForWalk()) WordCharacterCSS(own, *this, style);
      if (!style.Empty()) {
        TCSSStyleSet shared = style;
        const UString name = StyleIndexer->ClassForStyleSet(shared);
        if (!name.empty()) span->SetAttribute(u"class", name);
        span->SetAttribute(u"style", style.AsString());
      }
      Current = span;
      fieldStack_.push_back({span, {}, true});
      break;
    }
    case 0x0014: {
      if (fieldStack_.empty() || skippedFields_ > 0) break;
      TWordField& field = fieldStack_.back();
      field.Gathering = false;
      UString instruction = Trim(field.Instruction);
      if (instruction.starts_with(u"HYPERLINK ")) {
        field.Node->SetTag(u"a");
        field.Node->SetAttribute(u"href", HyperlinkAddress(instruction));
        instruction = instruction.substr(std::min<size_t>(11, instruction.size()));
      }
      if (instruction.starts_with(u"PAGEREF ") && fieldStack_.size() >= 2 && !ForWalk())
        fieldStack_[fieldStack_.size() - 2].Node->SetAttribute(
            u"style", field.Node->GetAttribute(u"style") + u"border-bottom: dotted gray 1px");
      break;
    }
    case 0x0015:
      if (skippedFields_ > 0) {
        --skippedFields_;
        break;
      }
      if (fieldStack_.empty()) break;
      // A field that began in an earlier paragraph leaves the current paragraph where it is.
      for (THtNode* n = Current; n != nullptr; n = n->Parent())
        if (n == fieldStack_.back().Node) {
          if (n->Parent() != nullptr) Current = n->Parent();
          break;
        }
      fieldStack_.pop_back();
      break;
    default: break;
  }
}

TWordListOverrideData* TWordDocument::ListItemOf(const TWordPropertyList& list, int32_t& ilfo,
                                                 int& level) {
  if (list.Istd >= 1 && list.Istd <= 9) return nullptr;
  if (const TWordProperty* outline = list.Find(sprmPOutLvl);
      outline != nullptr && outline->Byte(0) < 6)
    return nullptr;
  const TWordProperty* ilfoEntry = list.Find(sprmPIlfo);
  if (ilfoEntry == nullptr) return nullptr;
  const uint16_t value = ilfoEntry->U16();
  if (value == 0 || value == 0xF801) return nullptr;
  ilfo = value > 0xF801 ? -static_cast<int16_t>(value) : value;
  if (ilfo < 1 || static_cast<size_t>(ilfo) > ListOverrides.size()) return nullptr;
  TWordListOverrideData& override = ListOverrides[static_cast<size_t>(ilfo) - 1];
  if (override.ListIndex < 0) return nullptr;
  const TWordProperty* ilvlEntry = list.Find(sprmPIlvl);
  if (ilvlEntry == nullptr || ilvlEntry->Byte(0) == 12) return nullptr;
  level = ilvlEntry->Byte(0);
  return &override;
}

void TWordDocument::PlaceListItem(const TWordPropertyList& list, const TWordParagraph& paragraph) {
  // Properties that name no list make no list item.
  if (const TWordParaStyle* style = ParagraphStyle(paragraph);
      style == nullptr || !style->NamesList)
    return;
  int32_t ilfo = 0;
  int level = 0;
  TWordListOverrideData* found = ListItemOf(list, ilfo, level);
  if (found == nullptr) return;
  TWordListOverrideData& override = *found;

  const TLVLF* definition = nullptr;
  for (const TWordListOverrideLevel& l : override.Levels)
    if (l.Formatting && l.Level == level) definition = &l.Definition;
  if (definition == nullptr) {
    const size_t index = ListFormats[static_cast<size_t>(override.ListIndex)].FirstLevel +
                         static_cast<size_t>(level);
    if (index < ListLevels.size()) definition = &ListLevels[index];
  }
  const bool ordered = definition != nullptr && definition->Nfc() != 23;

  THtNode* item = Current;
  if (IsTag(Current, u"div")) Current->SetTag(u"li");
  else Current = item = AddElement(u"li");
  if (definition != nullptr && !ForWalk())
    item->SetAttribute(u"style", WordParagraphCSS(definition->Properties(), false));
  int32_t counter = 0;
  if (level <= 10) {
    counter = ++override.Counters[level];
    for (int k = level + 1; k <= 10; ++k) override.Counters[k] = 0;
  }

  if (!listStack_.empty() && listStack_.back().Ilfo == ilfo && listStack_.back().Level == level &&
      item->Parent() == listStack_.back().List)
    return;
  THtNode* container = item->Parent();
  THtNode* receiver = nullptr;
  while (!listStack_.empty()) {
    const TWordListStackItem& top = listStack_.back();
    if (top.Ilfo == ilfo && top.Level <= level) {
      if (top.Level == level) receiver = top.List;
      else container = top.List;
      break;
    }
    if (top.List->Parent() != nullptr) container = top.List->Parent();
    listStack_.pop_back();
  }
  if (receiver == nullptr) {
    bool inside = false;
    for (const THtNode* p = item->Parent(); p != nullptr; p = p->Parent())
      if (p == container) inside = true;
    if (!inside) container = item->Parent();
    // An item that is the story's own root (a damaged document) has no place for a list.
    if (container == nullptr) return;
    receiver = container->AddElement(ordered ? u"ol" : u"ul");
    if (definition != nullptr && !ForWalk()) {
      if (definition->StartAt() != 1)
        receiver->SetAttribute(u"start", IntToStrU(definition->StartAt()));
      if (ordered)
        receiver->SetAttribute(u"style", receiver->GetAttribute(u"style") + u"list-style-type:" +
                                             ListNumberFormatToCSS(definition->Nfc()) + u";");
      receiver->SetAttribute(u"class", u"lfm" + IntToStrU(ilfo) + u"_" + IntToStrU(level));
    }
    if (counter > 1 && !ForWalk())
      receiver->SetAttribute(
          u"start",
          IntToStrU(definition != nullptr ? counter + definition->StartAt() - 1 : counter));
    receiver->SetAttribute(u"id", IntToStrU(ilfo));
    receiver->SetAttribute(u"level", IntToStrU(level));
    listStack_.push_back({receiver, ilfo, level});
  }
  if (THtNode* parent = item->Parent(); parent != nullptr && parent != receiver)
    receiver->AppendChild(parent->RemoveChild(item->IndexInParent()));
}

void TWordDocument::LeaveList() {
  if (listStack_.empty()) return;
  THtNode* target = listStack_.front().List->Parent();
  listStack_.clear();
  if (target == nullptr) return;
  THtNode* parent = Current->Parent();
  target->AppendChild(parent->RemoveChild(Current->IndexInParent()));
}
