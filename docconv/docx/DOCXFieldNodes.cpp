/*
 * Writes the fields, links, bookmarks, comment ranges, content controls, embedded objects and
 * Office Math of a paragraph, each node once as appended HTML (AsHTML) and once through a walk
 * writer (AsWalk). Complex fields share one piece of state, the document's CurrentField: a begin
 * `w:fldChar` collects its instruction, ends any field still open and becomes current, and an end
 * clears it. A HYPERLINK begin opens an `a` that stays open until CloseDOCXField or
 * SuspendDOCXField ends it. DOCXFieldHidesResult and DOCXLinkFieldOpen read the instruction stored
 * at the begin, so they depend on StepField having run there. When the walk writer exposes its
 * markup string, the walk overloads hand the work to the string overloads so that both write the
 * same tags.
 */
#include "docconv/docx/DOCXFieldNodes.h"

#include <utility>

#include "docconv/docx/DOCXDocument.h"
#include "docconv/docx/DOCXParagraphNode.h"
#include "docconv/docx/DOCXWalkWriter.h"
#include "platform/CSSStyleSet.h"
#include "platform/HtmlEncode.h"
#include "platform/UString.h"

namespace {

// A field's instruction is its instruction texts up to its separate or end; a damaged field
// without either is read no further than this many nodes.
constexpr int kMaxInstructionNodes = 10000;

// Hands back the instruction the begin stored, or a static empty string when the cast yields no
// field node; the empty string starts with none of the keywords tested below.
const UString& InstructionOf(const THtXMLNode* field) {
  static const UString kNone;
  const auto* node = DOCXCast<TDOCXFieldNode>(field);
  return node ? node->Instruction : kNone;
}

}  // namespace

// Walks forward in document order within the root, appending each `w:instrText` and stopping at
// the next `w:fldChar` (the separate, the end, or a nested field's begin). Example: begin, "
// HYPERLINK ", "\"doc.htm\" ", separate gives `HYPERLINK "doc.htm"` once trimmed.
UString DOCXFieldInstruction(const THtXMLNode& begin) {
  UString instruction;
  const THtXMLNode* scope = begin.Root();
  int visited = 0;
  for (const THtXMLNode* n = begin.NextInDocument(scope); n && visited < kMaxInstructionNodes;
       n = n->NextInDocument(scope), ++visited) {
    if (n->Tag() == u"w:instrText") instruction += n->Text();
    else if (n->Tag() == u"w:fldChar") break;
  }
  return Trim(instruction);
}

// The tests are prefix tests on the trimmed, stored instruction.
bool DOCXFieldHidesResult(const TDOCXDocument& document) {
  const UString& instruction = InstructionOf(document.CurrentField);
  // A DATE field's stored result is the date it was last updated: today's date stands for it.
  return instruction.starts_with(u"PAGE") || instruction.starts_with(u"NUMPAGES") ||
         instruction.starts_with(u"DATE");
}

// CurrentField is checked first, so only a field actually set is asked for its instruction.
bool DOCXLinkFieldOpen(const TDOCXDocument& document) {
  return document.CurrentField && InstructionOf(document.CurrentField).starts_with(u"HYPERLINK");
}

// The `</a>` is written before CurrentField is cleared, because DOCXLinkFieldOpen reads that
// field; in the other order the link would stay open.
void CloseDOCXField(TDOCXDocument& document, TFastString& out) {
  if (DOCXLinkFieldOpen(document)) out.AppendAscii("</a>");
  document.CurrentField = nullptr;
}

void CloseDOCXField(TDOCXDocument& document, TDOCXWalkWriter& out) {
  if (TFastString* markup = out.Markup()) {
    CloseDOCXField(document, *markup);
    return;
  }
  if (DOCXLinkFieldOpen(document)) out.EndLink();
  document.CurrentField = nullptr;
}

namespace {

// Moves the document's current field on at a field character: a begin starts a field, ending one
// still open first (so that links never nest), an end ends it. True at a begin.
template <class Out>
bool StepField(TDOCXFieldNode& field, TDOCXDocument& document, Out& out) {
  // Only "begin" and "end" change state. A "separate" returns false and leaves the field current,
  // so the result runs after it are written inside the open link. Closing before storing keeps a
  // begin inside an unfinished field from leaving two links open.
  const UString& type = field.GetAttribute(u"w:fldCharType");
  if (type == u"begin") {
    CloseDOCXField(document, out);
    field.Instruction = DOCXFieldInstruction(field);
    document.CurrentField = &field;
    return true;
  }
  if (type == u"end") CloseDOCXField(document, out);
  return false;
}

// The `a` a link field's begin opens.
void OpenLink(const TDOCXFieldNode& field, TFastString& out) {
  // Skips the first 10 characters ("HYPERLINK" plus one blank). For `HYPERLINK "doc.htm" \o tip`
  // the rest trims to `"doc.htm" \o tip`; the opening quote is dropped and the closing one is
  // found at 7, so the target is `doc.htm` and the title `\o tip` becomes ` tip`. A title without
  // `\o` is cleared, and an unquoted target keeps all the text. The min guards instructions
  // shorter than 10.
  const UString& instruction = field.Instruction;
  UString target = Trim(UStringView(instruction).substr(std::min<size_t>(instruction.size(), 10)));
  UString title;
  if (target.starts_with(u"\"")) {
    target.erase(0, 1);
    const size_t quote = target.find(u'"');
    if (quote != UString::npos) {
      title = Trim(UStringView(target).substr(quote + 1));
      target.resize(quote);
      if (title.starts_with(u"\\o")) title.erase(0, 2);
      else title.clear();
    }
  }
  // Both values are attribute-encoded, so a quote in the document cannot end the attribute.
  out.AppendAscii("<a href=\"");
  out.Append(HtAttrEncode(target));
  out.AppendAscii("\" title=\"");
  out.Append(HtAttrEncode(title));
  out.AppendAscii("\">");
}

// The same `a` as it parses, measured in its markup.
void OpenLink(const TDOCXFieldNode& field, TDOCXWalkWriter& out) {
  // Writes the same tag as the HTML path into a scratch string, only to tell the walk writer its
  // length.
  TFastString markup(0);
  OpenLink(field, markup);
  out.OpenLink(markup.Length());
}

}  // namespace

// The node's own content is written first. The link opens only at a begin whose stored instruction
// is HYPERLINK. A node without a document does nothing more.
void TDOCXFieldNode::AsHTML(TFastString& out) {
  TDOCXNode::AsHTML(out);
  TDOCXDocument* document = GetDocument();
  if (document && StepField(*this, *document, out) && Instruction.starts_with(u"HYPERLINK"))
    OpenLink(*this, out);
}

// Ends the link while the field is still current, then clears CurrentField and returns its old
// value for ResumeDOCXField.
THtXMLNode* SuspendDOCXField(TDOCXDocument& document, TFastString& out) {
  if (DOCXLinkFieldOpen(document)) out.AppendAscii("</a>");
  return std::exchange(document.CurrentField, nullptr);
}

THtXMLNode* SuspendDOCXField(TDOCXDocument& document, TDOCXWalkWriter& out) {
  if (TFastString* markup = out.Markup()) return SuspendDOCXField(document, *markup);
  if (DOCXLinkFieldOpen(document)) out.EndLink();
  return std::exchange(document.CurrentField, nullptr);
}

// The cast is reached only when DOCXLinkFieldOpen found a HYPERLINK instruction, and InstructionOf
// yields one only for a TDOCXFieldNode. The stored instruction gives the reopened `a` the same
// href and title.
void ResumeDOCXField(TDOCXDocument& document, THtXMLNode* field, TFastString& out) {
  document.CurrentField = field;
  if (DOCXLinkFieldOpen(document)) OpenLink(static_cast<const TDOCXFieldNode&>(*field), out);
}

void ResumeDOCXField(TDOCXDocument& document, THtXMLNode* field, TDOCXWalkWriter& out) {
  if (TFastString* markup = out.Markup()) {
    ResumeDOCXField(document, field, *markup);
    return;
  }
  document.CurrentField = field;
  if (DOCXLinkFieldOpen(document)) OpenLink(static_cast<const TDOCXFieldNode&>(*field), out);
}

void TDOCXFieldNode::AsWalk(TDOCXWalkWriter& out) {
  TDOCXNode::AsWalk(out);
  TDOCXDocument* document = GetDocument();
  if (document && StepField(*this, *document, out) && Instruction.starts_with(u"HYPERLINK"))
    OpenLink(*this, out);
}

// Each instruction text writes on its own: PAGE and NUMPAGES leave empty spans that are filled in
// later, and DATE writes today's text from the options (default options when there is no
// document). With an instruction split over several texts, only a text that starts with the
// keyword writes. AsText writes nothing, so instructions never reach plain text.
void TDOCXInstrNode::AsWalk(TDOCXWalkWriter& out) {
  const UString text = Trim(Text());
  if (text.starts_with(u"PAGE")) out.Empty(u"span", u"pagenum");
  else if (text.starts_with(u"NUMPAGES")) out.Empty(u"span", u"pagecount");
  else if (text.starts_with(u"DATE")) {
    const TDOCXDocument* document = GetDocument();
    out.EncodedText(document ? document->Options.TodayText() : TReaderOptions().TodayText());
  }
}

void TDOCXInstrNode::AsHTML(TFastString& out) {
  const UString text = Trim(Text());
  if (text.starts_with(u"PAGE")) out.AppendAscii("<span class=\"pagenum\"></span>");
  else if (text.starts_with(u"NUMPAGES")) out.AppendAscii("<span class=\"pagecount\"></span>");
  else if (text.starts_with(u"DATE")) {
    const TDOCXDocument* document = GetDocument();
    out.Append(
        HtHTMLEncode(document ? document->Options.TodayText() : TReaderOptions().TodayText()));
  }
}

// Only bookmark targets become links. Without `w:anchor` the content is written unwrapped. The
// href is "#" plus the attribute-encoded name, the same encoding WriteBookmarkAnchor gives the
// bookmark's id.
void TDOCXHyperlinkNode::AsHTML(TFastString& out) {
  const UString& anchor = GetAttribute(u"w:anchor");
  if (anchor.empty()) {
    TDOCXNode::AsHTML(out);
    return;
  }
  out.AppendAscii("<a href=\"#");
  out.Append(HtAttrEncode(anchor));
  out.AppendAscii("\">");
  TDOCXNode::AsHTML(out);
  out.AppendAscii("</a>");
}

// A bookmark whose parent is a `w:tr` writes no anchor; its children are still written.
void TDOCXBookmarkNode::AsHTML(TFastString& out) {
  if (!Parent() || Parent()->Tag() != u"w:tr") WriteBookmarkAnchor(GetAttribute(u"w:name"), out);
  TDOCXNode::AsHTML(out);
}

// id and _toc_id carry the same encoded name, so a "#name" href from TDOCXHyperlinkNode resolves
// to this element.
void WriteBookmarkAnchor(const UString& name, TFastString& out) {
  const UString encoded = HtAttrEncode(name);
  out.AppendAscii("<a class=\"bookmark\" id=\"");
  out.Append(encoded);
  out.AppendAscii("\" _toc_id=\"");
  out.Append(encoded);
  out.AppendAscii("\"></a>");
}

// Unlike AsHTML, the walk opens its `a` without a target.
void TDOCXHyperlinkNode::AsWalk(TDOCXWalkWriter& out) {
  if (GetAttribute(u"w:anchor").empty()) {
    TDOCXNode::AsWalk(out);
    return;
  }
  out.Open(u"a");
  TDOCXNode::AsWalk(out);
  out.Close();
}

void TDOCXBookmarkNode::AsWalk(TDOCXWalkWriter& out) {
  if (!Parent() || Parent()->Tag() != u"w:tr") WriteBookmarkAnchor(GetAttribute(u"w:name"), out);
  TDOCXNode::AsWalk(out);
}

void WriteBookmarkAnchor(const UString& name, TDOCXWalkWriter& out) {
  out.Open(u"a", u"bookmark", HtEncodedTextAsRead(name));
  out.Close();
}

// Enter decides whether children are written. A range end clears the current comment and writes
// nothing.
void TDOCXCommentNode::AsHTML(TFastString& out) {
  TDOCXDocument* document = GetDocument();
  if (document && Enter(*document)) TDOCXNode::AsHTML(out);
}

void TDOCXCommentNode::AsWalk(TDOCXWalkWriter& out) {
  TDOCXDocument* document = GetDocument();
  if (document && Enter(*document)) TDOCXNode::AsWalk(out);
}

// An id with no matching comment sets an empty title. Truncation example: a 2000-unit comment
// keeps 1024 units plus "…", or 1023 when unit 1024 is a low surrogate, so the high half at 1023
// goes with it. text[cut] is in range because size exceeds 1024.
bool TDOCXCommentNode::Enter(TDOCXDocument& document) const {
  if (Tag() == u"w:commentRangeEnd") {
    document.CurrentComment.clear();
    return false;
  }
  UString text;
  if (const THtXMLNode* comment = document.Comment(GetAttribute(u"w:id")))
    text = Trim(comment->TextContent());
  // Every run in the range repeats the comment as its title: a long comment over many runs would
  // multiply the output, so the title keeps the comment's first characters only.
  constexpr size_t kMaxTitle = 1024;
  if (text.size() > kMaxTitle) {
    size_t cut = kMaxTitle;
    if (IsLowSurrogate(text[cut])) --cut;  // not between the halves of a pair
    text.resize(cut);
    text += u'\u2026';
  }
  document.CurrentComment = text;
  return true;
}

// Inside a paragraph the document is left null, so list tags are closed only around block-level
// controls: before the div opens and again before it closes, so no list straddles the div. sd-id
// is written even when empty; sd-tag only when present.
void TDOCXSDTNode::AsHTML(TFastString& out) {
  // A control around paragraphs holds its lists as a cell does.
  TDOCXDocument* document = FindAncestor(u"w:p") ? nullptr : GetDocument();
  if (document) CloseDOCXListTags(*document, out);
  out.AppendAscii("<div class=\"sdt\" sd-id=\"");
  out.Append(HtAttrEncode(Value(u"w:sdtPr/w:id/@w:val")));
  out.AppendAscii("\"");
  const UString tag = Value(u"w:sdtPr/w:tag/@w:val");
  if (!tag.empty()) {
    out.AppendAscii(" sd-tag=\"");
    out.Append(HtAttrEncode(tag));
    out.AppendAscii("\"");
  }
  out.AppendAscii(">");
  TDOCXNode::AsHTML(out);
  if (document) CloseDOCXListTags(*document, out);
  out.AppendAscii("</div>");
}

// Same list handling as AsHTML, but the div carries neither id nor tag.
void TDOCXSDTNode::AsWalk(TDOCXWalkWriter& out) {
  TDOCXDocument* document = FindAncestor(u"w:p") ? nullptr : GetDocument();
  if (document) CloseDOCXListTags(*document, out);
  out.Open(u"div", u"sdt");
  TDOCXNode::AsWalk(out);
  if (document) CloseDOCXListTags(*document, out);
  out.Close();
}

// The document writes the object's picture; there is no output without a document.
void TDOCXObjectNode::AsWalk(TDOCXWalkWriter& out) {
  if (TDOCXDocument* document = GetDocument()) document->WriteObjectPicture(*this, out);
}

void TDOCXObjectNode::AsHTML(TFastString& out) {
  if (TDOCXDocument* document = GetDocument()) document->WriteObjectPicture(*this, out);
}

namespace {

// The MathML element an Office Math element is written as; an `m:r` is an `mi`, an `m:t` its text.
UStringView MathElementOf(UStringView tag) {
  // Any Office Math element not named here falls back to `mrow`, so its children are still
  // written, grouped.
  if (tag == u"m:oMath") return u"math";
  if (tag == u"m:sSub") return u"msub";
  if (tag == u"m:sSup") return u"msup";
  if (tag == u"m:f") return u"mfrac";
  return u"mrow";
}

}  // namespace

// `m:t` writes only encoded text. `m:r` becomes `mi`, with a style attribute only when the run has
// `w:rPr`; a "Cambria Math" family, quoted or not, is written as "Cambria". Other tags wrap their
// children in their MathML element.
void TDOCXMathElementNode::AsHTML(TFastString& out) {
  const UString& tag = Tag();
  if (tag == u"m:t") {
    out.Append(HtHTMLEncode(Text()));
    return;
  }
  if (tag == u"m:r") {
    out.AppendAscii("<mi");
    if (const THtXMLNode* props = NodebyName(u"w:rPr")) {
      TCSSStyleSet style;
      ParseStyle(*props, style, GetDocument(), false);
      const UString family = style.GetValue(u"font-family");
      if (family == u"Cambria Math" || family == u"'Cambria Math'")
        style.SetValue(u"font-family", u"Cambria");
      out.AppendAscii(" ");
      out.Append(style.AsStyleAttr());
    }
    out.AppendAscii(">");
    TDOCXNode::AsHTML(out);
    out.AppendAscii("</mi>");
    return;
  }
  const UStringView element = MathElementOf(tag);
  out.Append(u'<').Append(element).Append(u'>');
  TDOCXNode::AsHTML(out);
  out.AppendAscii("</").Append(element).Append(u'>');
}

void TDOCXMathElementNode::AsWalk(TDOCXWalkWriter& out) {
  const UString& tag = Tag();
  if (tag == u"m:t") {
    out.EncodedText(Text());
    return;
  }
  // `m:r` opens `mi` here without the run's style.
  out.Open(tag == u"m:r" ? UStringView(u"mi") : MathElementOf(tag));
  TDOCXNode::AsWalk(out);
  out.Close();
}
