// The page-text walk over markup as it streams past. A page of tiny paragraphs holds millions of
// elements; a tree of them costs far more than the page, so this reader tokenizes the markup and
// keeps, of the HTML5 tree construction, only what decides where the walk's elements open and
// close: the stack of open elements (names only), the list of active formatting elements, the
// insertion mode and the few head values the metadata takes. Each element's open and close is
// handed to the walk as the parser would make it; the walk keeps the text of the element it is
// capturing and the lines it has made, nothing else.
//
// Where the parser's tree would not follow the stream (content moved out of a table before it,
// misnested formatting restructured around a block, templates, framesets, foreign content broken
// out of, script data with comment escapes, quirks unknown where they matter), the reading is
// marked as not exact: the caller reads a small page from the tree instead.
#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corpus/PageTextLines.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/HtDocument.h"
#include "platform/HtmlNames.h"

namespace {

const UString kBullet = u"\u2022 ";

using html_names::IsHtmlSpace;
using html_names::IsOneOf;
using html_names::StopsEndTag;

bool IsAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiAlnum(char16_t c) { return IsAsciiAlpha(c) || (c >= u'0' && c <= u'9'); }
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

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

bool IsFormattingTag(UStringView t) {
  return IsOneOf(t, {u"a", u"b", u"big", u"code", u"em", u"font", u"i", u"nobr", u"s", u"small",
                     u"strike", u"strong", u"tt", u"u"});
}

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

bool HasImpliedEnd(UStringView t) {
  return IsOneOf(t,
                 {u"dd", u"dt", u"li", u"optgroup", u"option", u"p", u"rb", u"rp", u"rt", u"rtc"});
}

// Decodes one character reference as the parser does (the snippet is "&" and the name or
// number the tokenizer took), through the parser itself, with the answers kept.
class TReferences {
 public:
  const UString& Decode(UStringView snippet) {
    UString key(snippet);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    if (cache_.size() > 4096) cache_.clear();
    const std::string utf8 = Utf16ToUtf8(snippet);
    UString text;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
    if (const GumboNode* body = Body(output)) {
      const GumboVector& kids = body->v.element.children;
      for (unsigned i = 0; i < kids.length; ++i) {
        const auto* node = static_cast<const GumboNode*>(kids.data[i]);
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE)
          text += Utf8ToUtf16(node->v.text.text);
      }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return cache_.emplace(std::move(key), std::move(text)).first->second;
  }

  // An attribute value as written, decoded as the parser decodes attribute values.
  UString DecodeAttribute(UStringView raw) {
    UString quoted = u"<div a=\"";
    for (char16_t c : raw) {
      if (c == u'"') {
        quoted += u"&quot;";
      } else {
        quoted.push_back(c);
      }
    }
    quoted += u"\">";
    // Converted whole, so that a character outside the first plane keeps both its halves.
    const std::string source = Utf16ToUtf8(quoted);
    UString value;
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size());
    if (const GumboNode* body = Body(output)) {
      const GumboVector& kids = body->v.element.children;
      if (kids.length > 0) {
        const auto* div = static_cast<const GumboNode*>(kids.data[0]);
        if (div->type == GUMBO_NODE_ELEMENT && div->v.element.attributes.length > 0)
          value =
              Utf8ToUtf16(static_cast<GumboAttribute*>(div->v.element.attributes.data[0])->value);
      }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return value;
  }

 private:
  static const GumboNode* Body(const GumboOutput* output) {
    const GumboNode* root = output ? output->root : nullptr;
    if (!root || root->type != GUMBO_NODE_ELEMENT) return nullptr;
    const GumboVector& top = root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
      const auto* node = static_cast<const GumboNode*>(top.data[i]);
      if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY) return node;
    }
    return nullptr;
  }

  std::unordered_map<UString, UString> cache_;
};

struct TAttr {
  UString Name;
  UStringView Raw;
};

// ---------------------------------------------------------------------------------------------
// The walk: what the tree walk does at each element, done as the element opens and closes.

class TStreamWalk {
 public:
  TStreamWalk(UStringView domain, const TWebSkipKeys& blocked, int64_t maxChars)
      : domain_(domain), blocked_(blocked), maxChars_(maxChars) {}

  // An element of the body (or the body itself) opens under `parent`.
  void Open(uint64_t id, uint64_t parent, const UString& tag, bool step) {
    if (tag == u"main" && !mainSeen_) {
      // The walk starts over at the first `main`; what stood before it and around it is not read.
      mainSeen_ = true;
      lines_.clear();
      frames_.clear();
      textSeen_ = false;
      used_ = 0;
      return;
    }
    // Every list item being read watches its children.
    for (TFrame& f : frames_) {
      if (f.Kind != TKind::Item) continue;
      if (parent == f.Id) {
        f.ElementChild = true;
        UString().swap(f.Text);
        if (tag == u"span" || tag == u"a" || (tag == u"div" && step)) {
          f.Collecting = id;
          f.Writer = TInnerTextWriter();
          f.Hidden = 0;
          f.Open.clear();
        }
      } else if (f.Collecting != 0) {
        CollectorOpen(f, tag);
      }
    }
    if (IsPreformattedTag(tag)) ++preformatted_;
    preStack_.push_back({id, IsPreformattedTag(tag)});
    if (!frames_.empty() && frames_.back().Kind != TKind::Item) return;
    // The element is visited.
    if (tag == u"h1" || (tag.size() == 2 && tag[0] == u'h')) {
      textSeen_ = true;
      frames_.push_back(NewFrame(TKind::Capture, id));
      frames_.back().Prefix = tag == u"h1" ? u"<h1>" : u"<h2>";
      return;
    }
    if (tag == u"p") {
      textSeen_ = true;
      frames_.push_back(NewFrame(TKind::Capture, id));
      return;
    }
    if (tag == u"li") {
      if (!textSeen_) {
        frames_.push_back(NewFrame(TKind::Skip, id));
      } else if (frames_.size() >= kMaxFrames) {
        approximate_ = true;
      } else {
        frames_.push_back(NewFrame(TKind::Item, id));
      }
      return;
    }
    if (tag == u"noscript" || tag == u"script" || tag == u"nav")
      frames_.push_back(NewFrame(TKind::Skip, id));
  }

  void Close(uint64_t id) {
    if (!preStack_.empty() && preStack_.back().first == id) {
      if (preStack_.back().second) --preformatted_;
      preStack_.pop_back();
    }
    if (!frames_.empty() && frames_.back().Id == id) {
      TFrame frame = std::move(frames_.back());
      frames_.pop_back();
      Finish(frame);
    }
    for (TFrame& f : frames_) {
      if (f.Kind != TKind::Item || f.Collecting == 0) continue;
      if (f.Collecting == id) {
        UString text = f.Writer.Take();
        Charge(text.size());
        f.Collected.push_back(std::move(text));
        f.Collecting = 0;
        f.Hidden = 0;
        f.Open.clear();
      } else {
        CollectorClose(f);
      }
    }
  }

  void Text(UStringView text) {
    for (TFrame& f : frames_) {
      if (f.Kind == TKind::Item) {
        if (!f.ElementChild) {
          f.Text += text;
          Charge(text.size());
        }
        if (f.Collecting != 0 && f.Hidden == 0) f.Writer.Text(text, preformatted_ > 0);
      }
    }
    if (!frames_.empty() && frames_.back().Kind == TKind::Capture) {
      frames_.back().Text += text;
      Charge(text.size());
    }
  }

  bool Spent() const { return used_ > maxChars_; }
  bool Approximate() const { return approximate_; }
  std::vector<UString> TakeLines() { return std::move(lines_); }

 private:
  enum class TKind { Capture, Skip, Item };
  struct TFrame {
    TKind Kind = TKind::Skip;
    uint64_t Id = 0;
    UString Text;
    UStringView Prefix;
    // A list item: whether an element stands among its children, the texts of its collected
    // children, the child being collected, and the lines its content gave as if walked.
    bool ElementChild = false;
    std::vector<UString> Collected;
    uint64_t Collecting = 0;
    TInnerTextWriter Writer;
    // The collected child's open descendants: hidden ('h', with all they hold), `br` ('b') or
    // any other ('n') with its tag.
    std::vector<std::pair<char, UString>> Open;
    int Hidden = 0;
    std::vector<UString> Lines;
  };
  static constexpr size_t kMaxFrames = 256;

  static TFrame NewFrame(TKind kind, uint64_t id) {
    TFrame frame;
    frame.Kind = kind;
    frame.Id = id;
    return frame;
  }

  void CollectorOpen(TFrame& f, const UString& tag) {
    if (tag == u"td" || tag == u"th") approximate_ = true;
    if (f.Hidden > 0 || IsHiddenTag(tag)) {
      ++f.Hidden;
      f.Open.push_back({'h', UString()});
      return;
    }
    if (tag == u"br") {
      f.Writer.LineBreak();
      f.Open.push_back({'b', UString()});
      return;
    }
    f.Writer.RequireBreaks(BlockBreaks(tag));
    f.Open.push_back({'n', tag});
  }

  void CollectorClose(TFrame& f) {
    if (f.Open.empty()) return;
    const std::pair<char, UString> entry = std::move(f.Open.back());
    f.Open.pop_back();
    if (entry.first == 'h') --f.Hidden;
    if (entry.first == 'n') f.Writer.RequireBreaks(BlockBreaks(entry.second));
  }

  std::vector<UString>& Sink() {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
      if (it->Kind == TKind::Item) return it->Lines;
    return lines_;
  }

  void Finish(TFrame& frame) {
    if (frame.Kind == TKind::Capture) {
      if (frame.Prefix.empty()) {
        AddPageLine(Sink(), frame.Text, true, domain_, blocked_);
      } else {
        UString line(frame.Prefix);
        line += frame.Text;
        line += frame.Prefix.substr(0, 1);
        line += u'/';
        line += frame.Prefix.substr(1);
        Charge(9);
        AddPageLine(Sink(), line, true, domain_, blocked_);
      }
      return;
    }
    if (frame.Kind != TKind::Item) return;
    std::vector<UString>& sink = Sink();
    if (!frame.ElementChild) {
      if (Trim(frame.Text).size() > 4) {
        Charge(2);
        AddPageLine(sink, kBullet + frame.Text, true, domain_, blocked_);
      }
      return;
    }
    if (frame.Collected.empty()) {
      for (UString& line : frame.Lines) sink.push_back(std::move(line));
      return;
    }
    bool added = false;
    for (const UString& text : frame.Collected)
      if (Trim(text).size() >= 5)
        added = AddPageLine(sink, kBullet + text, false, domain_, blocked_) || added;
    if (added) sink.emplace_back();
  }

  void Charge(size_t count) { used_ += static_cast<int64_t>(count); }

  UStringView domain_;
  const TWebSkipKeys& blocked_;
  const int64_t maxChars_;
  int64_t used_ = 0;
  std::vector<UString> lines_;
  std::vector<TFrame> frames_;
  std::vector<std::pair<uint64_t, bool>> preStack_;
  int preformatted_ = 0;
  bool textSeen_ = false;
  bool mainSeen_ = false;
  bool approximate_ = false;
};

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// The tokenizer and the part of tree construction the walk depends on.

class TPageStream {
 public:
  TPageStream(UStringView html, TStreamWalk& walk) : in_(html), walk_(walk) {}

  void Run() {
    while (pos_ < in_.size() && !walk_.Spent()) {
      if (raw_ != TRaw::None) {
        RawText();
        continue;
      }
      const size_t lt = in_.find(u'<', pos_);
      const size_t end = lt == UStringView::npos ? in_.size() : lt;
      if (end > pos_) {
        Characters(in_.substr(pos_, end - pos_), true);
        pos_ = end;
        continue;
      }
      Markup();
    }
    // The end of the page closes what is open.
    while (!stack_.empty()) Pop();
  }

  bool Exact() const { return exact_ && !walk_.Approximate(); }
  UString Title, Description, Author, Copyright;

 private:
  enum class TRaw { None, RawText, RcData, Script, PlainText };
  enum class TMode {
    Initial,
    BeforeHead,
    InHead,
    InHeadNoscript,
    AfterHead,
    InBody,
    InTable,
    InTableBody,
    InRow,
    InCell,
    InCaption,
    InColumnGroup,
    InSelect
  };
  struct TElement {
    UString Tag;
    uint64_t Id;
    bool Foreign;
    bool InBody;
    // A name the parser has no tag for: it tells such elements apart by their tag only, so an
    // end tag of any name it does not know closes the nearest of them.
    bool Unknown;
  };
  struct TFormatting {
    uint64_t Id;  // 0: a marker
    UString Tag;
    std::vector<std::pair<UString, UString>> Attributes;
  };
  struct TToken {
    bool End = false;
    bool SelfClosing = false;
    UString Tag;
    std::vector<TAttr> Attributes;
    const TAttr* Find(UStringView name) const {
      for (const TAttr& a : Attributes)
        if (a.Name == name) return &a;
      return nullptr;
    }
  };

  // --- Tokenizer -------------------------------------------------------------------------------

  void Markup() {
    const size_t at = pos_;
    const char16_t next = at + 1 < in_.size() ? in_[at + 1] : 0;
    if (IsAsciiAlpha(next)) {
      TToken token;
      if (ReadTag(at + 1, token)) StartTag(token);
      return;
    }
    if (next == u'/') {
      const char16_t after = at + 2 < in_.size() ? in_[at + 2] : 0;
      if (IsAsciiAlpha(after)) {
        TToken token;
        token.End = true;
        if (ReadTag(at + 2, token)) EndTag(token);
        return;
      }
      if (after == u'>') {
        pos_ = at + 3;
        return;
      }
      if (at + 2 >= in_.size()) {
        Characters(in_.substr(at), true);
        pos_ = in_.size();
        return;
      }
      SkipBogusComment(at + 2);
      return;
    }
    if (next == u'!') {
      if (in_.substr(at, 4) == u"<!--") {
        Comment(at + 4);
        return;
      }
      if (ForeignCurrent() && in_.substr(at, 9) == u"<![CDATA[") {
        const size_t close = in_.find(u"]]>", at + 9);
        const size_t stop = close == UStringView::npos ? in_.size() : close;
        Characters(in_.substr(at + 9, stop - at - 9), false);
        pos_ = close == UStringView::npos ? in_.size() : close + 3;
        return;
      }
      if (in_.size() - at >= 9 && SameAscii(in_.substr(at + 2, 7), u"doctype")) Doctype(at + 9);
      SkipBogusComment(at + 2);
      return;
    }
    if (next == u'?') {
      SkipBogusComment(at + 1);
      return;
    }
    Characters(in_.substr(at, 1), true);
    pos_ = at + 1;
  }

  static bool SameAscii(UStringView a, UStringView lowered) {
    if (a.size() != lowered.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (Lower(a[i]) != lowered[i]) return false;
    return true;
  }

  void SkipBogusComment(size_t from) {
    const size_t close = in_.find(u'>', from);
    pos_ = close == UStringView::npos ? in_.size() : close + 1;
  }

  void Comment(size_t from) {
    // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>" ends the comment.
    if (from < in_.size() && in_[from] == u'>') {
      pos_ = from + 1;
      return;
    }
    if (in_.substr(from, 2) == u"->") {
      pos_ = from + 2;
      return;
    }
    for (size_t i = from; i < in_.size(); ++i) {
      if (in_[i] != u'-' || in_.substr(i, 2) != u"--") continue;
      if (in_.substr(i, 3) == u"-->") {
        pos_ = i + 3;
        return;
      }
      if (in_.substr(i, 4) == u"--!>") {
        pos_ = i + 4;
        return;
      }
    }
    pos_ = in_.size();
  }

  // Quirks decide whether a table closes an open paragraph: a page without a doctype, or with one
  // of another name, is read in quirks mode; one with identifiers may be either.
  void Doctype(size_t from) {
    doctypeSeen_ = true;
    if (mode_ != TMode::Initial) return;
    size_t i = from;
    while (i < in_.size() && IsHtmlSpace(in_[i])) ++i;
    size_t j = i;
    while (j < in_.size() && !IsHtmlSpace(in_[j]) && in_[j] != u'>') ++j;
    const bool html = SameAscii(in_.substr(i, j - i), u"html");
    while (j < in_.size() && IsHtmlSpace(in_[j])) ++j;
    const bool identifiers = j < in_.size() && in_[j] != u'>';
    quirks_ = !html ? TQuirks::Quirks : identifiers ? TQuirks::Unknown : TQuirks::No;
  }

  // Reads a tag from its name at `from`; false when the page ends inside it (the parser drops it).
  bool ReadTag(size_t from, TToken& token) {
    size_t i = from;
    while (i < in_.size() && !IsHtmlSpace(in_[i]) && in_[i] != u'/' && in_[i] != u'>') {
      const char16_t c = in_[i++];
      token.Tag.push_back(c == 0 ? u'\uFFFD' : Lower(c));
    }
    while (true) {
      while (i < in_.size() && (IsHtmlSpace(in_[i]) || in_[i] == u'/')) {
        if (in_[i] == u'/' && i + 1 < in_.size() && in_[i + 1] == u'>') token.SelfClosing = true;
        ++i;
      }
      if (i >= in_.size()) {
        pos_ = in_.size();
        return false;
      }
      if (in_[i] == u'>') {
        pos_ = i + 1;
        return true;
      }
      // A NUL that starts an attribute's name starts the attribute and is dropped; one further
      // in the name reads as U+FFFD, as the tree's parser reads them.
      TAttr attr;
      const size_t nameStart = i;
      do {
        const char16_t c = in_[i];
        if (c != 0) attr.Name.push_back(Lower(c));
        else if (i != nameStart) attr.Name.push_back(u'\uFFFD');
        ++i;
      } while (i < in_.size() && !IsHtmlSpace(in_[i]) && in_[i] != u'/' && in_[i] != u'>' &&
               in_[i] != u'=');
      while (i < in_.size() && IsHtmlSpace(in_[i])) ++i;
      if (i < in_.size() && in_[i] == u'=') {
        ++i;
        while (i < in_.size() && IsHtmlSpace(in_[i])) ++i;
        if (i < in_.size() && (in_[i] == u'"' || in_[i] == u'\'')) {
          const char16_t quote = in_[i];
          const size_t close = in_.find(quote, i + 1);
          if (close == UStringView::npos) {
            pos_ = in_.size();
            return false;
          }
          attr.Raw = in_.substr(i + 1, close - i - 1);
          i = close + 1;
        } else {
          const size_t start = i;
          while (i < in_.size() && !IsHtmlSpace(in_[i]) && in_[i] != u'>') ++i;
          attr.Raw = in_.substr(start, i - start);
        }
      }
      if (!token.End && !token.Find(attr.Name)) token.Attributes.push_back(std::move(attr));
    }
  }

  // Text between tags: character references decoded (when `references`), line ends as LF.
  void Characters(UStringView raw, bool references) {
    UString text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      const char16_t c = raw[i];
      if (c == u'\r') {
        text.push_back(u'\n');
        if (i + 1 < raw.size() && raw[i + 1] == u'\n') ++i;
        continue;
      }
      if (c >= 0xD800 && c <= 0xDFFF) {
        const bool pair =
            c <= 0xDBFF && i + 1 < raw.size() && raw[i + 1] >= 0xDC00 && raw[i + 1] <= 0xDFFF;
        if (pair) {
          text.push_back(c);
          text.push_back(raw[++i]);
        } else {
          text.push_back(u'\uFFFD');
        }
        continue;
      }
      // Character data of a title or text area keeps a NUL as U+FFFD; in markup the tree
      // decides.
      if (c == 0 && raw_ == TRaw::RcData) {
        text.push_back(u'\uFFFD');
        continue;
      }
      if (c == u'&' && references) {
        size_t j = i + 1;
        if (j < raw.size() && raw[j] == u'#') {
          ++j;
          const bool hex = j < raw.size() && (raw[j] == u'x' || raw[j] == u'X');
          if (hex) ++j;
          const size_t digits = j;
          while (j < raw.size() &&
                 (hex ? (IsAsciiAlnum(raw[j]) && (raw[j] <= u'9' || Lower(raw[j]) <= u'f'))
                      : (raw[j] >= u'0' && raw[j] <= u'9')))
            ++j;
          if (j == digits) {
            text.push_back(c);
            continue;
          }
        } else {
          while (j < raw.size() && IsAsciiAlnum(raw[j])) ++j;
          if (j == i + 1) {
            text.push_back(c);
            continue;
          }
        }
        if (j < raw.size() && raw[j] == u';') ++j;
        text += references_.Decode(raw.substr(i, j - i));
        i = j - 1;
        continue;
      }
      text.push_back(c);
    }
    InsertText(std::move(text));
  }

  void RawText() {
    const UString& name = rawTag_;
    size_t i = pos_;
    size_t end = in_.size();
    if (raw_ != TRaw::PlainText) {
      for (size_t at = in_.find(u"</", i); at != UStringView::npos; at = in_.find(u"</", at + 2)) {
        if (at + 2 + name.size() > in_.size()) break;
        if (!SameAscii(in_.substr(at + 2, name.size()), name)) continue;
        const size_t k = at + 2 + name.size();
        // An end tag cut off by the end of the page right after its name is text.
        if (k >= in_.size()) break;
        if (!IsHtmlSpace(in_[k]) && in_[k] != u'/' && in_[k] != u'>') continue;
        end = at;
        break;
      }
    }
    const UStringView body = in_.substr(i, end - i);
    if (raw_ == TRaw::Script && body.find(u"<!--") != UStringView::npos) exact_ = false;
    if (!body.empty()) {
      if (raw_ == TRaw::RcData) {
        Characters(body, true);
      } else {
        UString text;
        for (size_t k = 0; k < body.size(); ++k) {
          if (body[k] == u'\r') {
            text.push_back(u'\n');
            if (k + 1 < body.size() && body[k + 1] == u'\n') ++k;
          } else {
            text.push_back(body[k] == 0 ? u'\uFFFD' : body[k]);
          }
        }
        InsertText(std::move(text));
      }
    }
    raw_ = TRaw::None;
    if (end == in_.size()) {
      pos_ = end;
      return;
    }
    // The end tag closes the element whose text this was, whatever the insertion mode.
    TToken token;
    token.End = true;
    if (ReadTag(end + 2, token) && !stack_.empty()) Pop();
  }

  // --- Tree construction -----------------------------------------------------------------------

  enum class TQuirks { No, Quirks, Unknown };

  bool ForeignCurrent() const { return !stack_.empty() && stack_.back().Foreign; }
  const UString& Current() const {
    static const UString none;
    return stack_.empty() ? none : stack_.back().Tag;
  }

  void Push(const UString& tag, bool foreign = false, bool step = false) {
    const uint64_t id = ++lastId_;
    const uint64_t parent = stack_.empty() ? 0 : stack_.back().Id;
    const bool inBody = tag == u"body" || (!stack_.empty() && stack_.back().InBody);
    stack_.push_back({tag, id, foreign, inBody, !KnownToParser(tag)});
    if (inBody) walk_.Open(id, parent, tag, step);
    if (captureTitle_ == 0 && Title.empty() && tag == u"title" && InHead() && !titleSeen_) {
      titleSeen_ = true;
      captureTitle_ = id;
    }
    if (captureCopyright_ == 0 && !copyrightSeen_ && tag == u"copyright") {
      copyrightSeen_ = true;
      captureCopyright_ = id;
    }
  }

  void Pop() {
    const TElement& e = stack_.back();
    if (e.InBody) walk_.Close(e.Id);
    if (e.Id == captureTitle_) captureTitle_ = 0;
    if (e.Id == captureCopyright_) captureCopyright_ = 0;
    stack_.pop_back();
  }

  void InsertText(UString text) {
    if (text.empty()) return;
    const bool space = std::all_of(text.begin(), text.end(), IsHtmlSpace);
    switch (mode_) {
      case TMode::Initial:
      case TMode::BeforeHead:
        if (space) return;
        text.erase(0, std::find_if_not(text.begin(), text.end(), IsHtmlSpace) - text.begin());
        StartHead();
        [[fallthrough]];
      case TMode::InHead:
      case TMode::InHeadNoscript:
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
        if (!space && !InRawElement()) exact_ = false;
        break;
      case TMode::InColumnGroup:
        if (!space) exact_ = false;
        break;
      default: break;
    }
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

  bool InRawElement() const {
    return !stack_.empty() &&
           IsOneOf(stack_.back().Tag, {u"script", u"style", u"title", u"textarea", u"xmp",
                                       u"iframe", u"noembed", u"noframes", u"plaintext"});
  }

  void Append(UStringView text) {
    if (text.empty() || stack_.empty()) return;
    if (stack_.back().InBody) walk_.Text(text);
    if (captureTitle_ != 0) Title += text;
    if (captureCopyright_ != 0) Copyright += text;
  }

  void StartHead() {
    if (stack_.empty()) Push(u"html");
    Push(u"head");
    mode_ = TMode::InHead;
  }
  void EndHead() {
    while (!stack_.empty() && stack_.back().Tag != u"html") Pop();
    mode_ = TMode::AfterHead;
  }
  void StartBody() {
    Push(u"body");
    mode_ = TMode::InBody;
  }

  void BeforeBody(const TToken& t) {
    if (mode_ == TMode::Initial || mode_ == TMode::BeforeHead) {
      if (mode_ == TMode::Initial && !doctypeSeen_) quirks_ = TQuirks::Quirks;
      if (stack_.empty()) Push(u"html");
      mode_ = TMode::BeforeHead;
      if (t.Tag == u"html") return;
      StartHead();
      if (t.Tag == u"head") return;
    }
  }

  bool IsHeadElement(UStringView tag) const {
    return IsOneOf(tag, {u"base", u"basefont", u"bgsound", u"link", u"meta", u"noframes", u"script",
                         u"style", u"template", u"title"});
  }

  // Elements of the head, wherever they stand.
  void HeadElement(const TToken& t) {
    if (t.Tag == u"template" || t.Tag == u"noframes") exact_ = false;
    if (InHead()) HeadChild(t);
    if (IsVoid(t.Tag)) {
      Push(t.Tag);
      Pop();
      return;
    }
    Push(t.Tag);
    if (t.Tag == u"title") {
      Raw(TRaw::RcData, t.Tag);
    } else if (t.Tag == u"script") {
      Raw(TRaw::Script, t.Tag);
    } else {
      Raw(TRaw::RawText, t.Tag);
    }
  }

  void Raw(TRaw kind, const UString& tag) {
    raw_ = kind;
    rawTag_ = tag;
  }

  // Whether an element opened now goes into the head: the head is open (it is always the second
  // element when it is), or an element met after it is put back into it.
  bool InHead() const {
    return headAgain_ || (stack_.size() > 1 && !stack_[1].Foreign && stack_[1].Tag == u"head");
  }

  // The metadata reads the first `meta` of the head and every element beside it (any element
  // with a name and content, as a `link` whose attributes swallowed the `meta` after it).
  void HeadChild(const TToken& t) {
    const int container = headNoscript_;
    if (metaContainer_ < 0 && t.Tag == u"meta") metaContainer_ = container;
    if (metaContainer_ != container) return;
    const TAttr* name = t.Find(u"name");
    const TAttr* content = t.Find(u"content");
    if (!name || !content) return;
    const UString key = AsciiLowerCase(Value(*name));
    if (key == u"author") Author = Value(*content);
    if (key == u"description") Description = Value(*content);
  }

  UString Value(const TAttr& a) {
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

  void StartTag(const TToken& tIn) {
    TToken t = tIn;
    if (ForeignCurrent()) {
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
        StartBody();
        InBodyStart(t);
        return;
      case TMode::InHeadNoscript:
        if (IsOneOf(t.Tag, {u"link", u"meta", u"noframes", u"style", u"basefont", u"bgsound"})) {
          HeadElement(t);
          return;
        }
        if (t.Tag == u"head" || t.Tag == u"noscript" || t.Tag == u"html") return;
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
          if (CloseCaption()) StartTag(t);
          return;
        }
        InBodyStart(t);
        return;
      case TMode::InSelect: SelectStart(t); return;
      case TMode::InBody: InBodyStart(t); return;
    }
  }

  enum class TScope { Default, Button, ListItem, Table, Select };

  bool IsScopeBoundary(const TElement& e, TScope scope) const {
    if (scope == TScope::Select) return !e.Foreign && e.Tag != u"optgroup" && e.Tag != u"option";
    if (e.Foreign)
      return IsOneOf(e.Tag, {u"mi", u"mo", u"mn", u"ms", u"mtext", u"annotation-xml",
                             u"foreignobject", u"desc", u"title"});
    if (scope == TScope::Table) return IsOneOf(e.Tag, {u"html", u"table", u"template"});
    if (IsOneOf(e.Tag, {u"applet", u"caption", u"html", u"table", u"td", u"th", u"marquee",
                        u"object", u"template"}))
      return true;
    if (scope == TScope::Button && e.Tag == u"button") return true;
    if (scope == TScope::ListItem && (e.Tag == u"ol" || e.Tag == u"ul")) return true;
    return false;
  }

  bool InScope(std::initializer_list<UStringView> tags, TScope scope = TScope::Default) const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (!it->Foreign && IsOneOf(it->Tag, tags)) return true;
      if (IsScopeBoundary(*it, scope)) return false;
    }
    return false;
  }

  void ImpliedEndTags(UStringView except = {}) {
    while (!stack_.empty() && !stack_.back().Foreign && HasImpliedEnd(stack_.back().Tag) &&
           stack_.back().Tag != except)
      Pop();
  }

  void PopUntil(std::initializer_list<UStringView> tags) {
    while (!stack_.empty()) {
      const bool found = !stack_.back().Foreign && IsOneOf(stack_.back().Tag, tags);
      Pop();
      if (found) return;
    }
  }

  void CloseParagraph() {
    if (!InScope({u"p"}, TScope::Button)) return;
    ImpliedEndTags(u"p");
    PopUntil({u"p"});
  }

  bool InStack(uint64_t id) const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
      if (it->Id == id) return true;
    return false;
  }

  void Reconstruct() {
    if (formatting_.empty()) return;
    size_t i = formatting_.size();
    if (formatting_.back().Id == 0 || InStack(formatting_.back().Id)) return;
    while (i > 0) {
      const TFormatting& f = formatting_[i - 1];
      if (f.Id == 0 || InStack(f.Id)) break;
      --i;
    }
    for (; i < formatting_.size(); ++i) {
      Push(formatting_[i].Tag);
      formatting_[i].Id = stack_.back().Id;
    }
  }

  void PushFormatting(const TToken& t) {
    TFormatting entry{stack_.back().Id, t.Tag, {}};
    for (const TAttr& a : t.Attributes) entry.Attributes.push_back({a.Name, UString(a.Raw)});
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
    if (alike >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
    formatting_.push_back(std::move(entry));
  }

  void ClearFormattingToMarker() {
    while (!formatting_.empty()) {
      const bool marker = formatting_.back().Id == 0;
      formatting_.pop_back();
      if (marker) return;
    }
  }

  // The adoption agency, where it leaves the stream's order as it is; where it would move a
  // block out of the formatting element, the reading is no longer exact.
  void Adopt(const UString& tag) {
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
    if (!inScope) return;
    for (size_t i = at + 1; i < stack_.size(); ++i)
      if (stack_[i].Foreign || StopsEndTag(stack_[i].Tag)) {
        exact_ = false;
        break;
      }
    while (stack_.size() > at) Pop();
    formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  void AnyOtherEnd(const UString& tag) {
    for (size_t i = stack_.size(); i > 0; --i) {
      const TElement& e = stack_[i - 1];
      if (!e.Foreign && (e.Tag == tag || (e.Unknown && !KnownToParser(tag)))) {
        ImpliedEndTags(tag);
        while (stack_.size() >= i) Pop();
        return;
      }
      if (!e.Foreign && StopsEndTag(e.Tag)) return;
      if (e.Foreign) {
        exact_ = false;
        return;
      }
    }
  }

  void InBodyStart(const TToken& t) {
    const UString& tag = t.Tag;
    if (tag == u"html" || tag == u"body") return;
    if (tag == u"frameset" || tag == u"template") exact_ = false;
    if (IsHeadElement(tag)) {
      if (tag == u"template") exact_ = false;
      HeadElement(t);
      return;
    }
    if (ClosesParagraph(tag)) {
      CloseParagraph();
      Push(tag, false, tag == u"div" && IsStep(t));
      return;
    }
    if (IsHeadingTag(tag)) {
      CloseParagraph();
      if (!stack_.empty() && !stack_.back().Foreign && IsHeadingTag(stack_.back().Tag)) Pop();
      Push(tag);
      return;
    }
    if (tag == u"pre" || tag == u"listing") {
      CloseParagraph();
      Push(tag);
      skipNewline_ = true;
      return;
    }
    if (tag == u"form") {
      if (formOpen_ != 0) return;
      CloseParagraph();
      Push(tag);
      formOpen_ = stack_.back().Id;
      return;
    }
    if (tag == u"li" || tag == u"dd" || tag == u"dt") {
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
      return;
    }
    if (tag == u"plaintext") {
      CloseParagraph();
      Push(tag);
      Raw(TRaw::PlainText, tag);
      return;
    }
    if (tag == u"button") {
      if (InScope({u"button"})) {
        ImpliedEndTags();
        PopUntil({u"button"});
      }
      Reconstruct();
      Push(tag);
      return;
    }
    if (tag == u"a") {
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
      return;
    }
    if (tag == u"nobr") {
      Reconstruct();
      if (InScope({u"nobr"})) {
        Adopt(u"nobr");
        Reconstruct();
      }
      Push(tag);
      PushFormatting(t);
      return;
    }
    if (IsFormattingTag(tag)) {
      Reconstruct();
      Push(tag);
      PushFormatting(t);
      return;
    }
    if (IsOneOf(tag, {u"applet", u"marquee", u"object"})) {
      Reconstruct();
      Push(tag);
      formatting_.push_back({0, UString(), {}});
      return;
    }
    if (tag == u"table") {
      if (quirks_ != TQuirks::Quirks) {
        if (quirks_ == TQuirks::Unknown && InScope({u"p"}, TScope::Button)) exact_ = false;
        CloseParagraph();
      }
      Push(tag);
      mode_ = TMode::InTable;
      return;
    }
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
    if (tag == u"optgroup" || tag == u"option") {
      if (Current() == u"option") Pop();
      Reconstruct();
      Push(tag);
      return;
    }
    if (IsOneOf(tag, {u"rb", u"rp", u"rt", u"rtc", u"isindex"})) exact_ = false;
    if (tag == u"math" || tag == u"svg") {
      Reconstruct();
      Push(tag, true);
      if (t.SelfClosing) Pop();
      return;
    }
    if (IsOneOf(tag, {u"caption", u"col", u"colgroup", u"frame", u"head", u"tbody", u"td", u"tfoot",
                      u"th", u"thead", u"tr"}))
      return;
    Reconstruct();
    Push(tag);
  }

  bool IsStep(const TToken& t) {
    const TAttr* c = t.Find(u"class");
    return c && Value(*c) == u"step";
  }

  void SelectStart(const TToken& t) {
    if (t.Tag == u"option") {
      if (Current() == u"option") Pop();
      Push(t.Tag);
    } else if (t.Tag == u"optgroup") {
      if (Current() == u"option") Pop();
      if (Current() == u"optgroup") Pop();
      Push(t.Tag);
    } else if (t.Tag == u"select") {
      EndSelect();
    } else if (IsOneOf(t.Tag, {u"input", u"keygen", u"textarea"})) {
      if (InScope({u"select"}, TScope::Select)) {
        EndSelect();
        StartTag(t);
      }
    } else if (t.Tag == u"script" || t.Tag == u"template") {
      HeadElement(t);
    }
  }

  void EndSelect() {
    if (!InScope({u"select"}, TScope::Select)) return;
    PopUntil({u"select"});
    ResetMode();
  }

  void ResetMode() {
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

  void ClearTo(std::initializer_list<UStringView> tags) {
    while (!stack_.empty() && !IsOneOf(stack_.back().Tag, tags) && stack_.back().Tag != u"html")
      Pop();
  }

  void CloseCell() {
    ImpliedEndTags();
    PopUntil({u"td", u"th"});
    ClearFormattingToMarker();
    mode_ = TMode::InRow;
  }

  bool CloseCaption() {
    if (!InScope({u"caption"}, TScope::Table)) return false;
    ImpliedEndTags();
    PopUntil({u"caption"});
    ClearFormattingToMarker();
    mode_ = TMode::InTable;
    return true;
  }

  void TableStart(const TToken& t) {
    const UString& tag = t.Tag;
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
        formatting_.push_back({0, UString(), {}});
        return;
      }
      if (IsOneOf(tag, {u"caption", u"col", u"colgroup", u"tbody", u"tfoot", u"thead", u"tr"})) {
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
      Push(u"colgroup");
      mode_ = TMode::InColumnGroup;
      if (tag == u"col") StartTag(t);
      return;
    }
    if (IsOneOf(tag, {u"tbody", u"tfoot", u"thead", u"td", u"th", u"tr"})) {
      ClearTo({u"table", u"template"});
      Push(IsOneOf(tag, {u"td", u"th", u"tr"}) ? UString(u"tbody") : tag);
      mode_ = TMode::InTableBody;
      if (IsOneOf(tag, {u"td", u"th", u"tr"})) StartTag(t);
      return;
    }
    if (tag == u"table") {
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
      if (type && AsciiLowerCase(Value(*type)) == u"hidden") {
        Push(tag);
        Pop();
        return;
      }
    }
    // Anything else is moved out in front of the table.
    exact_ = false;
    const TMode mode = mode_;
    mode_ = TMode::InBody;
    InBodyStart(t);
    if (mode_ == TMode::InBody) mode_ = mode;
  }

  void EndTag(const TToken& t) {
    const UString& tag = t.Tag;
    if (ForeignCurrent()) {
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
        exact_ = false;
      }
    }
    switch (mode_) {
      case TMode::Initial:
      case TMode::BeforeHead:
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

  void TableEnd(const TToken& t) {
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
    exact_ = false;
    const TMode mode = mode_;
    mode_ = TMode::InBody;
    InBodyEnd(t);
    if (mode_ == TMode::InBody) mode_ = mode;
  }

  void InBodyEnd(const TToken& t) {
    const UString& tag = t.Tag;
    if (tag == u"body" || tag == u"html") return;
    if (IsBlockEnd(tag)) {
      if (!InScope({tag})) return;
      ImpliedEndTags();
      PopUntil({tag});
      return;
    }
    if (tag == u"form") {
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
    if (tag == u"br") {
      TToken start;
      start.Tag = u"br";
      InBodyStart(start);
      return;
    }
    AnyOtherEnd(tag);
  }

  UStringView in_;
  size_t pos_ = 0;
  TStreamWalk& walk_;
  TReferences references_;
  TRaw raw_ = TRaw::None;
  UString rawTag_;
  TMode mode_ = TMode::Initial;
  TQuirks quirks_ = TQuirks::Quirks;
  bool doctypeSeen_ = false;
  std::vector<TElement> stack_;
  std::vector<TFormatting> formatting_;
  uint64_t lastId_ = 0;
  uint64_t formOpen_ = 0;
  uint64_t captureTitle_ = 0;
  uint64_t captureCopyright_ = 0;
  bool titleSeen_ = false;
  bool copyrightSeen_ = false;
  bool headAgain_ = false;
  int noscripts_ = 0;
  int headNoscript_ = 0;
  int metaContainer_ = -1;
  bool skipNewline_ = false;
  bool exact_ = true;
};

}  // namespace

namespace {

// Characters the parser's decoder reads as U+FFFD: C0 controls but tab, line feed, form feed
// and carriage return (NUL is the tokenizer's to handle), DEL and the C1 controls, the
// noncharacters, and a surrogate without its pair.
bool ReadAsReplacement(char32_t c) {
  return (c >= 0x1 && c <= 0x8) || c == 0xB || (c >= 0xE && c <= 0x1F) ||
         (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE ||
         (c >= 0xD800 && c <= 0xDFFF);
}

// The page as the parser's decoder gives it to the tokenizer; empty when that is the page as it
// stands, which is the common case and costs no copy.
UString DecodedAsTheParserReadsIt(UStringView html) {
  UString out;
  bool changed = false;
  for (size_t i = 0; i < html.size(); ++i) {
    char32_t c = html[i];
    size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < html.size() && html[i + 1] >= 0xDC00 &&
        html[i + 1] <= 0xDFFF) {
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
  TPageStream stream(decoded.empty() ? html : UStringView(decoded), walk);
  stream.Run();
  text.Lines = walk.TakeLines();
  if (walk.Spent()) text.Notice = UString(reader_markup::kOutputBudgetNotice);
  FillPageMetadata(text, stream.Title, stream.Description, stream.Author, stream.Copyright);
  return stream.Exact();
}
