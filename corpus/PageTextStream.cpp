// The page-text walk over markup as it streams past. A page of tiny paragraphs holds millions of
// elements; a tree of them costs far more than the page, so this reader tokenizes the markup
// (PageTextTokenizer.cpp) and keeps, of the HTML5 tree construction, only what decides where the
// walk's elements open and close: the stack of open elements (names only), the list of active
// formatting elements, the insertion mode and the few head values the metadata takes
// (PageTextStream.h). This file holds that tree construction and the entry point. Each element's
// open and close is handed to the walk (PageTextStreamWalk.h) as the parser would make it; the
// walk keeps the text of the element it is capturing and the lines it has made, nothing else.
// Character references are decoded by the parser itself (PageTextReferences.h).
//
// Where the parser's tree would not follow the stream (content moved out of a table before it,
// misnested formatting restructured around a block, templates, framesets, foreign content broken
// out of, script data with comment escapes, quirks unknown where they matter), the reading is
// marked as not exact: the caller reads a small page from the tree instead.
#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus/PageTextLines.h"
#include "corpus/PageTextStream.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/HtmlNames.h"

using page_text::TPageStream;
using page_text::TStreamWalk;

namespace {

using html_names::IsHtmlSpace;
using html_names::IsOneOf;
using html_names::StopsEndTag;

// Tells whether the parser's tag table knows the name; any unit past ASCII makes it unknown
// without a lookup. Push keeps the answer as the element's Unknown flag for AnyOtherEnd.
bool KnownToParser(UStringView tag) {
  std::string name;
  name.reserve(tag.size());
  for (char16_t c : tag) {
    if (c >= 0x80) return false;
    name.push_back(static_cast<char>(c));
  }
  return gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size())) != GUMBO_TAG_UNKNOWN;
}

bool IsHeadingTag(UStringView tag) {
  return IsOneOf(tag, {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"});
}

// These are the elements kept in the list of active formatting elements and reopened by
// Reconstruct.
bool IsFormattingTag(UStringView t) {
  return IsOneOf(t, {u"a", u"b", u"big", u"code", u"em", u"font", u"i", u"nobr", u"s", u"small",
                     u"strike", u"strong", u"tt", u"u"});
}

// Each of these is pushed and popped at once, so the walk still sees it open and close.
bool IsVoid(UStringView t) {
  return IsOneOf(t, {u"area", u"base", u"basefont", u"bgsound", u"br", u"col", u"embed", u"frame",
                     u"hr", u"img", u"input", u"keygen", u"link", u"meta", u"param", u"source",
                     u"track", u"wbr", u"menuitem"});
}

// Start tags that close an open `p` before they open.
bool ClosesParagraph(UStringView t) {
  return IsOneOf(t, {u"address", u"article", u"aside",   u"blockquote", u"center",     u"details",
                     u"dir",     u"div",     u"dl",      u"fieldset",   u"figcaption", u"figure",
                     u"footer",  u"header",  u"hgroup",  u"main",       u"menu",       u"nav",
                     u"ol",      u"p",       u"section", u"summary",    u"ul"});
}

// End tags of blocks that close what they hold when they are in scope.
bool IsBlockEnd(UStringView t) {
  return IsOneOf(
      t, {u"address", u"article", u"aside",   u"blockquote", u"button",     u"center", u"details",
          u"dir",     u"div",     u"dl",      u"fieldset",   u"figcaption", u"figure", u"footer",
          u"header",  u"hgroup",  u"listing", u"main",       u"menu",       u"nav",    u"ol",
          u"pre",     u"section", u"summary", u"ul"});
}

// These are the elements ImpliedEndTags closes without an end tag of their own.
bool HasImpliedEnd(UStringView t) {
  return IsOneOf(t,
                 {u"dd", u"dt", u"li", u"optgroup", u"option", u"p", u"rb", u"rp", u"rt", u"rtc"});
}

}  // namespace

namespace page_text {

// Gives an empty name when nothing is open; the static keeps the returned reference valid.
const UString& TPageStream::Current() const {
  static const UString none;
  return stack_.empty() ? none : stack_.back().Tag;
}

void TPageStream::Push(const UString& tag, bool foreign, bool step) {
  // Ids count up from 1, so 0 can mean none: no parent, no capture, or a marker in the formatting
  // list.
  const uint64_t id = ++lastId_;
  const uint64_t parent = stack_.empty() ? 0 : stack_.back().Id;
  // Only body and what opens inside it reaches the walk; html, head and the head's children are
  // kept on the stack alone.
  const bool inBody = tag == u"body" || (!stack_.empty() && stack_.back().InBody);
  stack_.push_back({tag, id, foreign, inBody, !KnownToParser(tag)});
  if (inBody) walk_.Open(id, parent, tag, step);
  // Only the first title opened in the head is captured, and only while Title is still empty.
  if (captureTitle_ == 0 && Title.empty() && tag == u"title" && InHead() && !titleSeen_) {
    titleSeen_ = true;
    captureTitle_ = id;
  }
  if (captureCopyright_ == 0 && !copyrightSeen_ && tag == u"copyright") {
    copyrightSeen_ = true;
    captureCopyright_ = id;
  }
}

void TPageStream::Pop() {
  const TElement& e = stack_.back();
  // The walk hears of the close before the element leaves the stack, while e still refers to it.
  if (e.InBody) walk_.Close(e.Id);
  if (e.Id == captureTitle_) captureTitle_ = 0;
  if (e.Id == captureCopyright_) captureCopyright_ = 0;
  stack_.pop_back();
}

void TPageStream::InsertText(UString text) {
  if (text.empty()) return;
  const bool space = std::all_of(text.begin(), text.end(), IsHtmlSpace);
  switch (mode_) {
    case TMode::Initial:
    case TMode::BeforeHead:
      // Space before the head is dropped. Other text opens html and head implicitly, with its
      // leading space cut, and is then read as head text.
      if (space) return;
      text.erase(0, std::find_if_not(text.begin(), text.end(), IsHtmlSpace) - text.begin());
      StartHead();
      [[fallthrough]];
    case TMode::InHead:
    case TMode::InHeadNoscript:
      // Text that is not space, outside raw text, ends the head. Its leading space stays in the
      // open head element, a head noscript is closed, and the rest goes into a new body.
      if (raw_ == TRaw::None && !space && !InRawElement()) {
        const size_t lead = static_cast<size_t>(
            std::find_if_not(text.begin(), text.end(), IsHtmlSpace) - text.begin());
        if (lead > 0) Append(text.substr(0, lead));
        text.erase(0, lead);
        if (mode_ == TMode::InHeadNoscript) Pop();
        EndHead();
        StartBody();
      }
      break;
    case TMode::AfterHead:
      // The text of a head element put back into the head stays in it.
      if (!space && raw_ == TRaw::None && !InRawElement()) {
        const size_t lead = static_cast<size_t>(
            std::find_if_not(text.begin(), text.end(), IsHtmlSpace) - text.begin());
        if (lead > 0) Append(text.substr(0, lead));
        text.erase(0, lead);
        StartBody();
      }
      break;
    case TMode::InTable:
    case TMode::InTableBody:
    case TMode::InRow:
      // Text in a table outside a cell would be moved in front of the table in the tree, so the
      // stream is no longer exact.
      if (!space && !InRawElement()) exact_ = false;
      break;
    case TMode::InColumnGroup:
      if (!space) exact_ = false;
      break;
    default: break;
  }
  // The flag is set after textarea, pre and listing. Only the first text that follows is checked,
  // and a single LF at its start is dropped; the flag clears either way.
  if (skipNewline_) {
    skipNewline_ = false;
    if (!text.empty() && text[0] == u'\n') text.erase(0, 1);
  }
  if (ForeignCurrent() && !IsOneOf(Current(), {u"mi", u"mo", u"mn", u"ms", u"mtext", u"desc",
                                               u"title", u"foreignobject"})) {
    // Text of foreign content keeps a NUL as U+FFFD and reopens no formatting.
    std::replace(text.begin(), text.end(), u'\0', u'\uFFFD');
  } else if (mode_ == TMode::InBody || mode_ == TMode::InCell || mode_ == TMode::InCaption) {
    text.erase(std::remove(text.begin(), text.end(), u'\0'), text.end());
    // Formatting is reopened for text of the body itself, spaces too, but not for the NULs
    // the tokenizer drops; the text of a raw text element (but `plaintext`, which the body's
    // rules read) goes into that element as it is.
    const bool own = raw_ == TRaw::None || raw_ == TRaw::PlainText;
    if (own && !text.empty() &&
        (!std::all_of(text.begin(), text.end(), IsHtmlSpace) || !formatting_.empty()))
      Reconstruct();
  }
  Append(text);
}

bool TPageStream::InRawElement() const {
  // The current element is one whose content is raw text, so text in it neither ends the head nor
  // counts as table text.
  return !stack_.empty() &&
         IsOneOf(stack_.back().Tag, {u"script", u"style", u"title", u"textarea", u"xmp", u"iframe",
                                     u"noembed", u"noframes", u"plaintext"});
}

void TPageStream::Append(UStringView text) {
  if (text.empty() || stack_.empty()) return;
  if (stack_.back().InBody) walk_.Text(text);
  if (captureTitle_ != 0) Title += text;
  if (captureCopyright_ != 0) Copyright += text;
}

void TPageStream::StartHead() {
  if (stack_.empty()) Push(u"html");
  Push(u"head");
  mode_ = TMode::InHead;
}

void TPageStream::EndHead() {
  while (!stack_.empty() && stack_.back().Tag != u"html") Pop();
  mode_ = TMode::AfterHead;
}

void TPageStream::StartBody() {
  Push(u"body");
  mode_ = TMode::InBody;
}

void TPageStream::BeforeBody(const TToken& t) {
  if (mode_ == TMode::Initial || mode_ == TMode::BeforeHead) {
    // Text or a tag before any doctype puts the page in quirks mode, which decides whether a table
    // closes an open paragraph.
    if (mode_ == TMode::Initial && !doctypeSeen_) quirks_ = TQuirks::Quirks;
    if (stack_.empty()) Push(u"html");
    mode_ = TMode::BeforeHead;
    // An html tag only opens html, and a head tag finds head already opened by StartHead. Any
    // other tag returns to the caller, which reads it in the head.
    if (t.Tag == u"html") return;
    StartHead();
    if (t.Tag == u"head") return;
  }
}

bool TPageStream::IsHeadElement(UStringView tag) const {
  return IsOneOf(tag, {u"base", u"basefont", u"bgsound", u"link", u"meta", u"noframes", u"script",
                       u"style", u"template", u"title"});
}

void TPageStream::HeadElement(const TToken& t) {
  if (t.Tag == u"template" || t.Tag == u"noframes") exact_ = false;
  // meta values count only in the head, including the head reopened after it closed.
  if (InHead()) HeadChild(t);
  if (IsVoid(t.Tag)) {
    Push(t.Tag);
    Pop();
    return;
  }
  Push(t.Tag);
  // title content is RCDATA and script content is script data; every other non-void head element
  // is raw text until its end tag.
  if (t.Tag == u"title") {
    Raw(TRaw::RcData, t.Tag);
  } else if (t.Tag == u"script") {
    Raw(TRaw::Script, t.Tag);
  } else {
    Raw(TRaw::RawText, t.Tag);
  }
}

void TPageStream::Raw(TRaw kind, const UString& tag) {
  raw_ = kind;
  rawTag_ = tag;
}

bool TPageStream::InHead() const {
  // headAgain_ covers a head element met after the head closed. Otherwise head must be the second
  // element on the stack, right above html.
  return headAgain_ || (stack_.size() > 1 && !stack_[1].Foreign && stack_[1].Tag == u"head");
}

void TPageStream::HeadChild(const TToken& t) {
  const int container = headNoscript_;
  // The first meta fixes its container: 0 for the head itself, n for the nth head noscript. Later
  // metas count only in that same container, so a meta directly in the head after one in noscript
  // 1 is skipped.
  if (metaContainer_ < 0 && t.Tag == u"meta") metaContainer_ = container;
  if (metaContainer_ != container) return;
  const TAttr* name = t.Find(u"name");
  const TAttr* content = t.Find(u"content");
  if (!name || !content) return;
  const UString key = AsciiLowerCase(Value(*name));
  // A later meta with the same name replaces the earlier value.
  if (key == u"author") Author = Value(*content);
  if (key == u"description") Description = Value(*content);
}

UString TPageStream::Value(const TAttr& a) {
  // Without '&' no decoding is needed: CR and CR LF become LF and NUL becomes U+FFFD, so "a\r\nb"
  // gives "a\nb". Otherwise the parser decodes the value.
  if (a.Raw.find(u'&') == UStringView::npos) {
    UString value;
    for (size_t i = 0; i < a.Raw.size(); ++i) {
      if (a.Raw[i] == u'\r') {
        value.push_back(u'\n');
        if (i + 1 < a.Raw.size() && a.Raw[i + 1] == u'\n') ++i;
      } else {
        value.push_back(a.Raw[i] == 0 ? u'\uFFFD' : a.Raw[i]);
      }
    }
    return value;
  }
  return references_.DecodeAttribute(a.Raw);
}

void TPageStream::StartTag(const TToken& tIn) {
  // The token is copied because an image tag is renamed below.
  TToken t = tIn;
  if (ForeignCurrent()) {
    // These HTML tags, or a current element that html_names::HoldsHtml accepts, close every
    // foreign element on top. The tag is then read by the HTML rules, with the reading marked
    // inexact.
    if (IsOneOf(t.Tag,
                {u"b",      u"big",    u"blockquote", u"body",    u"br",    u"center", u"code",
                 u"dd",     u"div",    u"dl",         u"dt",      u"em",    u"embed",  u"h1",
                 u"h2",     u"h3",     u"h4",         u"h5",      u"h6",    u"head",   u"hr",
                 u"i",      u"img",    u"li",         u"listing", u"menu",  u"meta",   u"nobr",
                 u"ol",     u"p",      u"pre",        u"ruby",    u"s",     u"small",  u"span",
                 u"strong", u"strike", u"sub",        u"sup",     u"table", u"tt",     u"u",
                 u"ul",     u"var",    u"font"}) ||
        html_names::HoldsHtml(Current())) {
      exact_ = false;
      while (!stack_.empty() && stack_.back().Foreign) Pop();
    } else {
      // Any other tag inside foreign content stays foreign; a self-closing one is closed at once.
      Push(t.Tag, true);
      if (t.SelfClosing) Pop();
      return;
    }
  }
  // An HTML `image` is an `img`; in SVG it keeps its name.
  if (t.Tag == u"image") t.Tag = u"img";
  switch (mode_) {
    case TMode::Initial:
    case TMode::BeforeHead:
      BeforeBody(t);
      if (t.Tag == u"html" || t.Tag == u"head") return;
      [[fallthrough]];
    case TMode::InHead:
      // A noscript in the head gets a number, so HeadChild can tell its metas from the head's own.
      if (t.Tag == u"noscript") {
        HeadChild(t);
        ++noscripts_;
        headNoscript_ = noscripts_;
        Push(t.Tag);
        mode_ = TMode::InHeadNoscript;
        return;
      }
      if (IsHeadElement(t.Tag)) {
        HeadElement(t);
        return;
      }
      if (t.Tag == u"head" || t.Tag == u"html") return;
      // Any other tag ends the head implicitly and is read as if after it.
      EndHead();
      [[fallthrough]];
    case TMode::AfterHead:
      if (mode_ == TMode::InHeadNoscript) {
        // Not reached: the noscript mode is handled below.
      }
      if (t.Tag == u"body") {
        StartBody();
        return;
      }
      // A frameset is ignored and marks the reading inexact.
      if (t.Tag == u"frameset") {
        exact_ = false;
        return;
      }
      if (IsHeadElement(t.Tag)) {
        // Put into the head, which is open again for it.
        exact_ = exact_ && t.Tag != u"template";
        headAgain_ = true;
        HeadElement(t);
        headAgain_ = false;
        return;
      }
      if (t.Tag == u"head" || t.Tag == u"html") return;
      // Any other tag opens the body implicitly and is read there.
      StartBody();
      InBodyStart(t);
      return;
    case TMode::InHeadNoscript:
      if (IsOneOf(t.Tag, {u"link", u"meta", u"noframes", u"style", u"basefont", u"bgsound"})) {
        HeadElement(t);
        return;
      }
      if (t.Tag == u"head" || t.Tag == u"noscript" || t.Tag == u"html") return;
      // Any other tag closes the noscript and is read again in the head.
      Pop();
      headNoscript_ = 0;
      mode_ = TMode::InHead;
      StartTag(t);
      return;
    case TMode::InTable:
    case TMode::InTableBody:
    case TMode::InRow:
    case TMode::InColumnGroup: TableStart(t); return;
    case TMode::InCell:
      if (IsOneOf(t.Tag, {u"caption", u"col", u"colgroup", u"tbody", u"td", u"tfoot", u"th",
                          u"thead", u"tr"})) {
        // A table-part tag in a cell closes the cell and is read again in the row. With no cell in
        // table scope, it is ignored.
        if (InScope({u"td", u"th"}, TScope::Table)) {
          CloseCell();
          StartTag(t);
        }
        return;
      }
      InBodyStart(t);
      return;
    case TMode::InCaption:
      if (IsOneOf(t.Tag, {u"caption", u"col", u"colgroup", u"tbody", u"td", u"tfoot", u"th",
                          u"thead", u"tr"})) {
        // CloseCaption fails when no caption is in scope, and the tag is then ignored.
        if (CloseCaption()) StartTag(t);
        return;
      }
      InBodyStart(t);
      return;
    case TMode::InSelect: SelectStart(t); return;
    case TMode::InBody: InBodyStart(t); return;
  }
}

bool TPageStream::IsScopeBoundary(const TElement& e, TScope scope) const {
  // In select scope, every element is a boundary except optgroup and option.
  if (scope == TScope::Select) return !e.Foreign && e.Tag != u"optgroup" && e.Tag != u"option";
  // Foreign elements bound a scope only at these integration points.
  if (e.Foreign)
    return IsOneOf(e.Tag, {u"mi", u"mo", u"mn", u"ms", u"mtext", u"annotation-xml",
                           u"foreignobject", u"desc", u"title"});
  // Table scope stops only at html, table and template. The default scope adds the elements listed
  // next, button scope adds button, and list-item scope adds ol and ul.
  if (scope == TScope::Table) return IsOneOf(e.Tag, {u"html", u"table", u"template"});
  if (IsOneOf(e.Tag, {u"applet", u"caption", u"html", u"table", u"td", u"th", u"marquee", u"object",
                      u"template"}))
    return true;
  if (scope == TScope::Button && e.Tag == u"button") return true;
  if (scope == TScope::ListItem && (e.Tag == u"ol" || e.Tag == u"ul")) return true;
  return false;
}

bool TPageStream::InScope(std::initializer_list<UStringView> tags, TScope scope) const {
  // The stack is read from the top. A matching HTML element counts before the boundary test, so a
  // table is in table scope of itself.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (!it->Foreign && IsOneOf(it->Tag, tags)) return true;
    if (IsScopeBoundary(*it, scope)) return false;
  }
  return false;
}

void TPageStream::ImpliedEndTags(UStringView except) {
  // Pops elements with implied ends from the top down, stopping at any other element, at a foreign
  // one, or at one named except.
  while (!stack_.empty() && !stack_.back().Foreign && HasImpliedEnd(stack_.back().Tag) &&
         stack_.back().Tag != except)
    Pop();
}

void TPageStream::PopUntil(std::initializer_list<UStringView> tags) {
  // Pops up to and including the first HTML element named. With none it empties the stack, so
  // callers check scope first.
  while (!stack_.empty()) {
    const bool found = !stack_.back().Foreign && IsOneOf(stack_.back().Tag, tags);
    Pop();
    if (found) return;
  }
}

void TPageStream::CloseParagraph() {
  // Without a p in button scope there is nothing to close.
  if (!InScope({u"p"}, TScope::Button)) return;
  ImpliedEndTags(u"p");
  PopUntil({u"p"});
}

bool TPageStream::InStack(uint64_t id) const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (it->Id == id) return true;
  return false;
}

// Reopens the formatting elements closed since they started. Example: with the list b (id 5) and i
// (id 7), both closed by </p>, the next text pushes b and then i as new elements, say ids 12 and
// 13, and their entries take those ids.
void TPageStream::Reconstruct() {
  if (formatting_.empty()) return;
  size_t i = formatting_.size();
  // There is nothing to do when the last entry is a marker or its element is still open.
  if (formatting_.back().Id == 0 || InStack(formatting_.back().Id)) return;
  while (i > 0) {
    const TFormatting& f = formatting_[i - 1];
    // Goes back to the entry after the last marker or open element; every entry from there on is
    // reopened in order.
    if (f.Id == 0 || InStack(f.Id)) break;
    --i;
  }
  for (; i < formatting_.size(); ++i) {
    Push(formatting_[i].Tag);
    formatting_[i].Id = stack_.back().Id;
  }
}

void TPageStream::PushFormatting(const TToken& t) {
  // The entry takes the id of the element just pushed, so this call must follow Push for the same
  // tag.
  TFormatting entry{stack_.back().Id, t.Tag, {}};
  for (const TAttr& a : t.Attributes) entry.Attributes.push_back({a.Name, UString(a.Raw)});
  // Attributes are sorted so their order does not matter when entries are compared; values are
  // compared as written, undecoded.
  std::sort(entry.Attributes.begin(), entry.Attributes.end());
  // No more than three alike after the last marker.
  int alike = 0;
  size_t earliest = formatting_.size();
  for (size_t i = formatting_.size(); i > 0; --i) {
    const TFormatting& f = formatting_[i - 1];
    if (f.Id == 0) break;
    if (f.Tag == entry.Tag && f.Attributes == entry.Attributes) {
      ++alike;
      earliest = i - 1;
    }
  }
  // Example: a fourth <b> with the same attributes finds three alike. The earliest is removed and
  // the new one appended, leaving three after the marker.
  if (alike >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
  formatting_.push_back(std::move(entry));
}

void TPageStream::ClearFormattingToMarker() {
  // Pops entries up to and including the last marker; with no marker, the list is emptied.
  while (!formatting_.empty()) {
    const bool marker = formatting_.back().Id == 0;
    formatting_.pop_back();
    if (marker) return;
  }
}

void TPageStream::Adopt(const UString& tag) {
  // When the current element has this tag and no entry in the list, it is closed outright.
  if (!stack_.empty() && !stack_.back().Foreign && stack_.back().Tag == tag) {
    const uint64_t id = stack_.back().Id;
    bool listed = false;
    for (const TFormatting& f : formatting_) listed = listed || f.Id == id;
    if (!listed) {
      Pop();
      return;
    }
  }
  size_t index = formatting_.size();
  for (size_t i = formatting_.size(); i > 0; --i) {
    if (formatting_[i - 1].Id == 0) break;
    if (formatting_[i - 1].Tag == tag) {
      index = i - 1;
      break;
    }
  }
  // With no entry after the last marker, the tag is read as an ordinary end tag.
  if (index == formatting_.size()) {
    AnyOtherEnd(tag);
    return;
  }
  const uint64_t id = formatting_[index].Id;
  size_t at = stack_.size();
  for (size_t i = stack_.size(); i > 0; --i)
    if (stack_[i - 1].Id == id) {
      at = i - 1;
      break;
    }
  // When the entry's element is no longer open, only the entry goes.
  if (at == stack_.size()) {
    formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(index));
    return;
  }
  bool inScope = false;
  for (size_t i = stack_.size(); i > 0; --i) {
    if (i - 1 == at) {
      inScope = true;
      break;
    }
    if (IsScopeBoundary(stack_[i - 1], TScope::Default)) break;
  }
  // When the element is out of scope, the end tag is ignored and the entry stays.
  if (!inScope) return;
  // A special or foreign element above the formatting element would make the parser restructure
  // the tree around it. The stream only closes everything from the formatting element up, so the
  // reading is marked inexact.
  for (size_t i = at + 1; i < stack_.size(); ++i)
    if (stack_[i].Foreign || StopsEndTag(stack_[i].Tag)) {
      exact_ = false;
      break;
    }
  while (stack_.size() > at) Pop();
  formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TPageStream::AnyOtherEnd(const UString& tag) {
  // Searches down for the nearest open element of this name. An unknown end tag also closes the
  // nearest open unknown element, whatever its name.
  for (size_t i = stack_.size(); i > 0; --i) {
    const TElement& e = stack_[i - 1];
    if (!e.Foreign && (e.Tag == tag || (e.Unknown && !KnownToParser(tag)))) {
      ImpliedEndTags(tag);
      while (stack_.size() >= i) Pop();
      return;
    }
    // A special element in the way makes the end tag ignored; a foreign one marks the reading
    // inexact.
    if (!e.Foreign && StopsEndTag(e.Tag)) return;
    if (e.Foreign) {
      exact_ = false;
      return;
    }
  }
}

void TPageStream::InBodyStart(const TToken& t) {
  const UString& tag = t.Tag;
  if (tag == u"html" || tag == u"body") return;
  if (tag == u"frameset" || tag == u"template") exact_ = false;
  if (IsHeadElement(tag)) {
    if (tag == u"template") exact_ = false;
    HeadElement(t);
    return;
  }
  if (BlockStart(t) || FormattingStart(t)) return;
  if (tag == u"table") {
    // In quirks mode a table does not close an open p. With the mode unknown, an open p makes the
    // outcome uncertain, so the reading is inexact.
    if (quirks_ != TQuirks::Quirks) {
      if (quirks_ == TQuirks::Unknown && InScope({u"p"}, TScope::Button)) exact_ = false;
      CloseParagraph();
    }
    Push(tag);
    mode_ = TMode::InTable;
    return;
  }
  // These void elements reopen formatting first; the next group opens without doing so.
  if (IsOneOf(tag, {u"area", u"br", u"embed", u"img", u"keygen", u"wbr", u"input"})) {
    Reconstruct();
    Push(tag);
    Pop();
    return;
  }
  if (IsOneOf(tag, {u"param", u"source", u"track", u"menuitem"})) {
    Push(tag);
    Pop();
    return;
  }
  // hr closes an open paragraph and is void.
  if (tag == u"hr") {
    CloseParagraph();
    Push(tag);
    Pop();
    return;
  }
  if (tag == u"textarea") {
    Push(tag);
    skipNewline_ = true;
    Raw(TRaw::RcData, tag);
    return;
  }
  if (tag == u"xmp") {
    CloseParagraph();
    Reconstruct();
    Push(tag);
    Raw(TRaw::RawText, tag);
    return;
  }
  if (tag == u"iframe" || tag == u"noembed") {
    if (tag == u"iframe") Reconstruct();
    Push(tag);
    Raw(TRaw::RawText, tag);
    return;
  }
  if (tag == u"select") {
    Reconstruct();
    Push(tag);
    // Select lists ignore most markup they hold; their text is followed only roughly.
    exact_ = false;
    mode_ = TMode::InSelect;
    return;
  }
  // An option or optgroup outside a select closes an open option.
  if (tag == u"optgroup" || tag == u"option") {
    if (Current() == u"option") Pop();
    Reconstruct();
    Push(tag);
    return;
  }
  // Ruby parts and isindex are not followed as the tree holds them.
  if (IsOneOf(tag, {u"rb", u"rp", u"rt", u"rtc", u"isindex"})) exact_ = false;
  if (tag == u"math" || tag == u"svg") {
    Reconstruct();
    Push(tag, true);
    if (t.SelfClosing) Pop();
    return;
  }
  // Table parts outside a table are ignored in the body.
  if (IsOneOf(tag, {u"caption", u"col", u"colgroup", u"frame", u"head", u"tbody", u"td", u"tfoot",
                    u"th", u"thead", u"tr"}))
    return;
  // Every other tag reopens formatting and opens an ordinary element.
  Reconstruct();
  Push(tag);
}

// Handles the start tags that close an open paragraph, plus headings, list items, forms, buttons
// and plaintext. False leaves the tag to the caller.
bool TPageStream::BlockStart(const TToken& t) {
  const UString& tag = t.Tag;
  if (ClosesParagraph(tag)) {
    CloseParagraph();
    Push(tag, false, tag == u"div" && IsStep(t));
    return true;
  }
  if (IsHeadingTag(tag)) {
    CloseParagraph();
    // A heading directly inside another heading closes it first.
    if (!stack_.empty() && !stack_.back().Foreign && IsHeadingTag(stack_.back().Tag)) Pop();
    Push(tag);
    return true;
  }
  if (tag == u"pre" || tag == u"listing") {
    CloseParagraph();
    Push(tag);
    skipNewline_ = true;
    return true;
  }
  if (tag == u"form") {
    // While a form is open, a nested form start tag is ignored; formOpen_ holds the open form's
    // id.
    if (formOpen_ != 0) return true;
    CloseParagraph();
    Push(tag);
    formOpen_ = stack_.back().Id;
    return true;
  }
  if (tag == u"li" || tag == u"dd" || tag == u"dt") {
    // Closes the nearest open item of the same kind (li for li, dd or dt for either). The search
    // goes down until it meets a special element other than address, div or p.
    for (size_t i = stack_.size(); i > 0; --i) {
      const TElement& e = stack_[i - 1];
      const bool match =
          !e.Foreign && (tag == u"li" ? e.Tag == u"li" : (e.Tag == u"dd" || e.Tag == u"dt"));
      if (match) {
        const UString name = e.Tag;
        ImpliedEndTags(name);
        PopUntil({name});
        break;
      }
      if (!e.Foreign && StopsEndTag(e.Tag) && !IsOneOf(e.Tag, {u"address", u"div", u"p"})) break;
    }
    CloseParagraph();
    Push(tag);
    return true;
  }
  if (tag == u"plaintext") {
    CloseParagraph();
    Push(tag);
    Raw(TRaw::PlainText, tag);
    return true;
  }
  if (tag == u"button") {
    if (InScope({u"button"})) {
      ImpliedEndTags();
      PopUntil({u"button"});
    }
    Reconstruct();
    Push(tag);
    return true;
  }
  return false;
}

bool TPageStream::FormattingStart(const TToken& t) {
  const UString& tag = t.Tag;
  if (tag == u"a") {
    // An a inside an open a closes the old one through Adopt and drops its entry. If the old
    // element is still open after that, the tree would differ, and the reading is marked inexact.
    for (size_t i = formatting_.size(); i > 0; --i) {
      if (formatting_[i - 1].Id == 0) break;
      if (formatting_[i - 1].Tag == u"a") {
        const uint64_t id = formatting_[i - 1].Id;
        Adopt(u"a");
        for (size_t k = 0; k < formatting_.size(); ++k)
          if (formatting_[k].Id == id) {
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(k));
            break;
          }
        if (InStack(id)) exact_ = false;
        break;
      }
    }
    Reconstruct();
    Push(tag);
    PushFormatting(t);
    return true;
  }
  if (tag == u"nobr") {
    Reconstruct();
    // A nobr in scope is closed first, and formatting is reopened again.
    if (InScope({u"nobr"})) {
      Adopt(u"nobr");
      Reconstruct();
    }
    Push(tag);
    PushFormatting(t);
    return true;
  }
  if (IsFormattingTag(tag)) {
    Reconstruct();
    Push(tag);
    PushFormatting(t);
    return true;
  }
  if (IsOneOf(tag, {u"applet", u"marquee", u"object"})) {
    Reconstruct();
    Push(tag);
    // applet, marquee and object push a marker (id 0), so formatting opened outside them is not
    // reopened inside.
    formatting_.push_back({0, UString(), {}});
    return true;
  }
  return false;
}

// The class must decode to exactly step; "step big" does not count.
bool TPageStream::IsStep(const TToken& t) {
  const TAttr* c = t.Find(u"class");
  return c && Value(*c) == u"step";
}

void TPageStream::SelectStart(const TToken& t) {
  // Inside a select only option, optgroup, select, input, keygen, textarea, script and template
  // act; every other start tag is ignored.
  if (t.Tag == u"option") {
    if (Current() == u"option") Pop();
    Push(t.Tag);
  } else if (t.Tag == u"optgroup") {
    if (Current() == u"option") Pop();
    if (Current() == u"optgroup") Pop();
    Push(t.Tag);
  } else if (t.Tag == u"select") {
    // A select inside a select acts as its end tag.
    EndSelect();
  } else if (IsOneOf(t.Tag, {u"input", u"keygen", u"textarea"})) {
    // input, keygen and textarea close the select and are read again.
    if (InScope({u"select"}, TScope::Select)) {
      EndSelect();
      StartTag(t);
    }
  } else if (t.Tag == u"script" || t.Tag == u"template") {
    HeadElement(t);
  }
}

void TPageStream::EndSelect() {
  if (!InScope({u"select"}, TScope::Select)) return;
  PopUntil({u"select"});
  ResetMode();
}

// Sets the insertion mode from the open elements, top down, after a select or table closes.
// Foreign elements are skipped, and a td or th at the bottom of the stack does not make a cell.
void TPageStream::ResetMode() {
  for (size_t i = stack_.size(); i > 0; --i) {
    const UString& tag = stack_[i - 1].Tag;
    if (stack_[i - 1].Foreign) continue;
    if (tag == u"select") {
      mode_ = TMode::InSelect;
      return;
    }
    if ((tag == u"td" || tag == u"th") && i > 1) {
      mode_ = TMode::InCell;
      return;
    }
    if (tag == u"tr") {
      mode_ = TMode::InRow;
      return;
    }
    if (tag == u"tbody" || tag == u"thead" || tag == u"tfoot") {
      mode_ = TMode::InTableBody;
      return;
    }
    if (tag == u"caption") {
      mode_ = TMode::InCaption;
      return;
    }
    if (tag == u"colgroup") {
      mode_ = TMode::InColumnGroup;
      return;
    }
    if (tag == u"table") {
      mode_ = TMode::InTable;
      return;
    }
    if (tag == u"body") {
      mode_ = TMode::InBody;
      return;
    }
  }
  mode_ = TMode::InBody;
}

void TPageStream::ClearTo(std::initializer_list<UStringView> tags) {
  // Pops down to the nearest listed element and leaves it open; the loop stops at html.
  while (!stack_.empty() && !IsOneOf(stack_.back().Tag, tags) && stack_.back().Tag != u"html")
    Pop();
}

// Closes the cell, then drops the formatting entries opened inside it up to the cell's marker.
void TPageStream::CloseCell() {
  ImpliedEndTags();
  PopUntil({u"td", u"th"});
  ClearFormattingToMarker();
  mode_ = TMode::InRow;
}

bool TPageStream::CloseCaption() {
  if (!InScope({u"caption"}, TScope::Table)) return false;
  ImpliedEndTags();
  PopUntil({u"caption"});
  ClearFormattingToMarker();
  mode_ = TMode::InTable;
  return true;
}

void TPageStream::TableStart(const TToken& t) {
  const UString& tag = t.Tag;
  // In a column group only col acts. Other tags close the colgroup and are read in the table, or
  // are ignored when the current element is not colgroup.
  if (mode_ == TMode::InColumnGroup) {
    if (tag == u"col") {
      Push(tag);
      Pop();
      return;
    }
    if (tag == u"html") return;
    if (Current() != u"colgroup") return;
    Pop();
    mode_ = TMode::InTable;
  }
  if (mode_ == TMode::InRow) {
    if (tag == u"td" || tag == u"th") {
      ClearTo({u"tr", u"template"});
      Push(tag);
      mode_ = TMode::InCell;
      // The marker keeps formatting opened outside the table from being reopened in the cell.
      formatting_.push_back({0, UString(), {}});
      return;
    }
    if (IsOneOf(tag, {u"caption", u"col", u"colgroup", u"tbody", u"tfoot", u"thead", u"tr"})) {
      // A table-part tag closes the row, when one is in scope, and is read again in the table
      // body.
      if (!InScope({u"tr"}, TScope::Table)) return;
      ClearTo({u"tr", u"template"});
      Pop();
      mode_ = TMode::InTableBody;
      StartTag(t);
      return;
    }
  }
  if (mode_ == TMode::InTableBody) {
    if (tag == u"tr") {
      ClearTo({u"tbody", u"thead", u"tfoot", u"template"});
      Push(tag);
      mode_ = TMode::InRow;
      return;
    }
    if (tag == u"td" || tag == u"th") {
      ClearTo({u"tbody", u"thead", u"tfoot", u"template"});
      // A cell with no row opens a tr implicitly.
      Push(u"tr");
      mode_ = TMode::InRow;
      StartTag(t);
      return;
    }
    if (IsOneOf(tag, {u"caption", u"col", u"colgroup", u"tbody", u"tfoot", u"thead"})) {
      if (!InScope({u"tbody", u"thead", u"tfoot"}, TScope::Table)) return;
      ClearTo({u"tbody", u"thead", u"tfoot", u"template"});
      Pop();
      mode_ = TMode::InTable;
      StartTag(t);
      return;
    }
  }
  // In the table itself.
  if (tag == u"caption") {
    ClearTo({u"table", u"template"});
    formatting_.push_back({0, UString(), {}});
    Push(tag);
    mode_ = TMode::InCaption;
    return;
  }
  if (tag == u"colgroup" || tag == u"col") {
    ClearTo({u"table", u"template"});
    // A col alone opens an implied colgroup and is read again inside it.
    Push(u"colgroup");
    mode_ = TMode::InColumnGroup;
    if (tag == u"col") StartTag(t);
    return;
  }
  if (IsOneOf(tag, {u"tbody", u"tfoot", u"thead", u"td", u"th", u"tr"})) {
    ClearTo({u"table", u"template"});
    // tr, td and th open an implied tbody and are then read again in it.
    Push(IsOneOf(tag, {u"td", u"th", u"tr"}) ? UString(u"tbody") : tag);
    mode_ = TMode::InTableBody;
    if (IsOneOf(tag, {u"td", u"th", u"tr"})) StartTag(t);
    return;
  }
  if (tag == u"table") {
    // A table start inside a table closes the open one before the new one opens.
    if (!InScope({u"table"}, TScope::Table)) return;
    PopUntil({u"table"});
    ResetMode();
    StartTag(t);
    return;
  }
  if (IsOneOf(tag, {u"style", u"script"})) {
    HeadElement(t);
    return;
  }
  if (tag == u"input") {
    const TAttr* type = t.Find(u"type");
    // A hidden input stays in the table; any other input is moved out.
    if (type && AsciiLowerCase(Value(*type)) == u"hidden") {
      Push(tag);
      Pop();
      return;
    }
  }
  // Anything else is moved out in front of the table.
  exact_ = false;
  // The tag is read by the body's rules, then the table mode comes back, unless the tag itself
  // chose a new mode, as select and table do.
  const TMode mode = mode_;
  mode_ = TMode::InBody;
  InBodyStart(t);
  if (mode_ == TMode::InBody) mode_ = mode;
}

void TPageStream::EndTag(const TToken& t) {
  const UString& tag = t.Tag;
  if (ForeignCurrent()) {
    // In foreign content, an end tag that names an open foreign element closes it and everything
    // above it. The search stops at the first HTML element.
    for (size_t i = stack_.size(); i > 0; --i) {
      const TElement& e = stack_[i - 1];
      if (!e.Foreign) break;
      if (e.Tag == tag) {
        while (stack_.size() >= i) Pop();
        return;
      }
    }
    if (stack_.back().Foreign && !IsOneOf(tag, {u"br", u"p"})) {
      // An end tag that matches no foreign element is ignored while the current node stays
      // foreign all the way down to the HTML parent.
      bool htmlBelow = false;
      for (size_t i = stack_.size(); i > 0; --i)
        if (!stack_[i - 1].Foreign) {
          htmlBelow = true;
          break;
        }
      if (htmlBelow) exact_ = false;
    } else {
      // Otherwise the reading is marked inexact. Either way, the end tag then goes on to the
      // mode's rules below.
      exact_ = false;
    }
  }
  switch (mode_) {
    case TMode::Initial:
    case TMode::BeforeHead:
      // Before the head, only head, body, html and br end tags act; they open html and head
      // implicitly.
      if (!IsOneOf(tag, {u"head", u"body", u"html", u"br"})) return;
      BeforeBody(TToken{});
      [[fallthrough]];
    case TMode::InHead:
      if (tag == u"head") {
        EndHead();
        return;
      }
      if (!IsOneOf(tag, {u"body", u"html", u"br"})) return;
      EndHead();
      [[fallthrough]];
    case TMode::AfterHead:
      // body, html and br open the body implicitly and are read there; other end tags after the
      // head are ignored.
      if (!IsOneOf(tag, {u"body", u"html", u"br"})) return;
      StartBody();
      InBodyEnd(t);
      return;
    case TMode::InHeadNoscript:
      if (tag == u"noscript") {
        Pop();
        headNoscript_ = 0;
        mode_ = TMode::InHead;
        return;
      }
      // A br end tag closes the noscript and is read again in the head; other end tags are
      // ignored.
      if (tag != u"br") return;
      Pop();
      headNoscript_ = 0;
      mode_ = TMode::InHead;
      EndTag(t);
      return;
    case TMode::InTable:
    case TMode::InTableBody:
    case TMode::InRow:
    case TMode::InColumnGroup: TableEnd(t); return;
    case TMode::InCell:
      if (tag == u"td" || tag == u"th") {
        if (!InScope({tag}, TScope::Table)) return;
        ImpliedEndTags();
        PopUntil({tag});
        ClearFormattingToMarker();
        mode_ = TMode::InRow;
        return;
      }
      if (IsOneOf(tag, {u"body", u"caption", u"col", u"colgroup", u"html"})) return;
      // Ending a table part closes the cell, and the tag is read again in the row.
      if (IsOneOf(tag, {u"table", u"tbody", u"tfoot", u"thead", u"tr"})) {
        if (!InScope({tag}, TScope::Table)) return;
        CloseCell();
        EndTag(t);
        return;
      }
      InBodyEnd(t);
      return;
    case TMode::InCaption:
      if (tag == u"caption") {
        CloseCaption();
        return;
      }
      if (tag == u"table") {
        if (CloseCaption()) EndTag(t);
        return;
      }
      if (IsOneOf(tag, {u"body", u"col", u"colgroup", u"html", u"tbody", u"td", u"tfoot", u"th",
                        u"thead", u"tr"}))
        return;
      InBodyEnd(t);
      return;
    case TMode::InSelect:
      if (tag == u"optgroup") {
        // An optgroup end tag also closes an option directly inside it.
        if (Current() == u"option" && stack_.size() > 1 &&
            stack_[stack_.size() - 2].Tag == u"optgroup")
          Pop();
        if (Current() == u"optgroup") Pop();
      } else if (tag == u"option") {
        if (Current() == u"option") Pop();
      } else if (tag == u"select") {
        EndSelect();
      }
      return;
    case TMode::InBody: InBodyEnd(t); return;
  }
}

// Each table level closes itself when the tag is in scope and passes ends of outer parts on, by
// reading the tag again in the new mode.
void TPageStream::TableEnd(const TToken& t) {
  const UString& tag = t.Tag;
  if (mode_ == TMode::InColumnGroup) {
    if (tag == u"colgroup") {
      if (Current() == u"colgroup") {
        Pop();
        mode_ = TMode::InTable;
      }
      return;
    }
    if (tag == u"col") return;
    if (Current() != u"colgroup") return;
    Pop();
    mode_ = TMode::InTable;
  }
  if (mode_ == TMode::InRow) {
    if (tag == u"tr") {
      if (!InScope({u"tr"}, TScope::Table)) return;
      ClearTo({u"tr", u"template"});
      Pop();
      mode_ = TMode::InTableBody;
      return;
    }
    // A table or section end in a row closes the row first, then is read again in the table body.
    if (tag == u"table" || IsOneOf(tag, {u"tbody", u"tfoot", u"thead"})) {
      if (!InScope({u"tr"}, TScope::Table)) return;
      if (tag != u"table" && !InScope({tag}, TScope::Table)) return;
      ClearTo({u"tr", u"template"});
      Pop();
      mode_ = TMode::InTableBody;
      EndTag(t);
      return;
    }
    if (IsOneOf(tag, {u"body", u"caption", u"col", u"colgroup", u"html", u"td", u"th"})) return;
  }
  if (mode_ == TMode::InTableBody) {
    if (IsOneOf(tag, {u"tbody", u"tfoot", u"thead"})) {
      if (!InScope({tag}, TScope::Table)) return;
      ClearTo({u"tbody", u"thead", u"tfoot", u"template"});
      Pop();
      mode_ = TMode::InTable;
      return;
    }
    if (tag == u"table") {
      if (!InScope({u"tbody", u"thead", u"tfoot"}, TScope::Table)) return;
      ClearTo({u"tbody", u"thead", u"tfoot", u"template"});
      Pop();
      mode_ = TMode::InTable;
      EndTag(t);
      return;
    }
    if (IsOneOf(tag, {u"body", u"caption", u"col", u"colgroup", u"html", u"td", u"th", u"tr"}))
      return;
  }
  if (tag == u"table") {
    if (!InScope({u"table"}, TScope::Table)) return;
    PopUntil({u"table"});
    ResetMode();
    return;
  }
  if (IsOneOf(tag, {u"body", u"caption", u"col", u"colgroup", u"html", u"tbody", u"td", u"tfoot",
                    u"th", u"thead", u"tr"}))
    return;
  // Other end tags are read by the body's rules and mark the reading inexact, as in TableStart.
  exact_ = false;
  const TMode mode = mode_;
  mode_ = TMode::InBody;
  InBodyEnd(t);
  if (mode_ == TMode::InBody) mode_ = mode;
}

void TPageStream::InBodyEnd(const TToken& t) {
  const UString& tag = t.Tag;
  if (tag == u"body" || tag == u"html") return;
  if (IsBlockEnd(tag)) {
    // A block end with no such element in scope is ignored.
    if (!InScope({tag})) return;
    ImpliedEndTags();
    PopUntil({tag});
    return;
  }
  if (tag == u"form") {
    // formOpen_ is cleared even when the end tag does nothing. If implied ends leave another
    // element above the form, the reading is marked inexact and the stack is left as it is.
    const uint64_t id = formOpen_;
    formOpen_ = 0;
    if (id == 0 || !InStack(id)) return;
    ImpliedEndTags();
    if (stack_.back().Id != id) {
      exact_ = false;
      return;
    }
    Pop();
    return;
  }
  if (tag == u"p") {
    // A </p> with no open p makes an empty p, pushed and popped, so the walk sees it open and
    // close.
    if (!InScope({u"p"}, TScope::Button)) {
      CloseParagraph();
      Push(u"p");
      Pop();
      return;
    }
    CloseParagraph();
    return;
  }
  if (tag == u"li") {
    if (!InScope({u"li"}, TScope::ListItem)) return;
    ImpliedEndTags(u"li");
    PopUntil({u"li"});
    return;
  }
  if (tag == u"dd" || tag == u"dt") {
    if (!InScope({tag})) return;
    ImpliedEndTags(tag);
    PopUntil({tag});
    return;
  }
  if (IsHeadingTag(tag)) {
    // Any heading end closes the nearest open heading of any level: <h2>x</h3> ends the h2.
    if (!InScope({u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"})) return;
    ImpliedEndTags();
    PopUntil({u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"});
    return;
  }
  if (IsFormattingTag(tag)) {
    Adopt(tag);
    return;
  }
  if (IsOneOf(tag, {u"applet", u"marquee", u"object"})) {
    if (!InScope({tag})) return;
    ImpliedEndTags();
    PopUntil({tag});
    ClearFormattingToMarker();
    return;
  }
  // </br> is read as <br>.
  if (tag == u"br") {
    TToken start;
    start.Tag = u"br";
    InBodyStart(start);
    return;
  }
  AnyOtherEnd(tag);
}

}  // namespace page_text

namespace {

// Characters the parser's decoder reads as U+FFFD: C0 controls but tab, line feed, form feed
// and carriage return (NUL is the tokenizer's to handle), DEL and the C1 controls, the
// noncharacters, and a surrogate without its pair.
bool ReadAsReplacement(char32_t c) {
  // (c & 0xFFFE) == 0xFFFE catches the last two code points of every plane, 0xFFFF and 0x1FFFE
  // alike. Surrogates arrive here only unpaired, since pairs are combined first.
  return (c >= 0x1 && c <= 0x8) || c == 0xB || (c >= 0xE && c <= 0x1F) ||
         (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE ||
         (c >= 0xD800 && c <= 0xDFFF);
}

// The page as the parser's decoder gives it to the tokenizer; empty when that is the page as it
// stands, which is the common case and costs no copy.
UString DecodedAsTheParserReadsIt(UStringView html) {
  // Copies nothing until the first replaced character; then the untouched prefix is copied and
  // every later unit appended. Example: "a", U+0001, "b" gives "a", U+FFFD, "b", while "ab" gives
  // an empty result.
  UString out;
  bool changed = false;
  for (size_t i = 0; i < html.size(); ++i) {
    char32_t c = html[i];
    size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < html.size() && html[i + 1] >= 0xDC00 &&
        html[i + 1] <= 0xDFFF) {
      // A surrogate pair is combined into one character, so a lone half is replaced by a single
      // U+FFFD.
      c = 0x10000 + ((c - 0xD800) << 10) + (html[i + 1] - 0xDC00);
      units = 2;
    }
    if (ReadAsReplacement(c)) {
      if (!changed) {
        out.reserve(html.size());
        out.assign(html.substr(0, i));
        changed = true;
      }
      out.push_back(u'\uFFFD');
    } else if (changed) {
      out.append(html.substr(i, units));
    }
    i += units - 1;
  }
  return out;
}

}  // namespace

bool StreamPageText(UStringView html, UStringView domain, const TWebSkipKeys& blocked,
                    int64_t maxChars, TPageText& text) {
  TStreamWalk walk(domain, blocked, maxChars);
  const UString decoded = DecodedAsTheParserReadsIt(html);
  // decoded owns the text the stream reads, so it stays alive until the stream is done.
  TPageStream stream(decoded.empty() ? html : UStringView(decoded), walk);
  stream.Run();
  text.Lines = walk.TakeLines();
  // The notice is set when walk.Spent() reports that the character bound was reached.
  if (walk.Spent()) text.Notice = UString(reader_markup::kOutputBudgetNotice);
  FillPageMetadata(text, stream.Title, stream.Description, stream.Author, stream.Copyright);
  // text is filled either way; the result only says whether the tree would read the same.
  return stream.Exact();
}
