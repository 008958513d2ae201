// The tokenizer of the page stream: markup, comments, the doctype, tags with their attributes,
// character data with its references decoded, and the text of raw text elements, each handed to
// the tree construction as it is read.
#include <utility>

#include "corpus/PageTextStream.h"
#include "platform/HtmlNames.h"

using html_names::IsHtmlSpace;

namespace {

bool IsAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiAlnum(char16_t c) { return IsAsciiAlpha(c) || (c >= u'0' && c <= u'9'); }
// Folds only ASCII 'A' to 'Z', by adding 32 ('A' 0x41 becomes 'a' 0x61); every other character,
// non-ASCII letters included, keeps its case.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

namespace page_text {

// Each turn takes one of three things: the text of an open raw-text element, the character data up
// to the next '<', or one piece of markup at '<'. Every branch moves pos_ forward, so the loop
// ends at the end of the page or once the walk reports its budget spent.
void TPageStream::Run() {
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

// Chooses by the character after '<'. A letter starts a tag, and "</" with a letter an end tag.
// "</>" is dropped, "<!" is a comment, CDATA or doctype, and "<?" a bogus comment. Any other '<'
// is one character of text, so "a < b" keeps its '<'.
void TPageStream::Markup() {
  const size_t at = pos_;
  const char16_t next = at + 1 < in_.size() ? in_[at + 1] : 0;
  if (IsAsciiAlpha(next)) {
    TToken token;
    if (!ReadTag(at + 1, token)) return;
    skipNewline_ = false;
    StartTag(token);
    return;
  }
  if (next == u'/') {
    const char16_t after = at + 2 < in_.size() ? in_[at + 2] : 0;
    if (IsAsciiAlpha(after)) {
      TToken token;
      token.End = true;
      if (!ReadTag(at + 2, token)) return;
      skipNewline_ = false;
      EndTag(token);
      return;
    }
    if (after == u'>') {
      pos_ = at + 3;
      return;
    }
    // "</" as the last two characters of the page is kept as text.
    if (at + 2 >= in_.size()) {
      Characters(in_.substr(at), true);
      pos_ = in_.size();
      return;
    }
    // "</" before anything but a letter or '>', such as "</ 3>", is skipped up to the next '>'.
    SkipBogusComment(at + 2);
    return;
  }
  if (next == u'!') {
    if (in_.substr(at, 4) == u"<!--") {
      Comment(at + 4);
      return;
    }
    // CDATA is read only in foreign content: its text goes in without references decoded, up to
    // "]]>" or the end of the page. Elsewhere "<![CDATA[" falls to the bogus-comment skip below.
    if (ForeignCurrent() && in_.substr(at, 9) == u"<![CDATA[") {
      const size_t close = in_.find(u"]]>", at + 9);
      const size_t stop = close == UStringView::npos ? in_.size() : close;
      Characters(in_.substr(at + 9, stop - at - 9), false);
      pos_ = close == UStringView::npos ? in_.size() : close + 3;
      return;
    }
    // The doctype is read for the quirks mode only; the declaration itself is then skipped to its
    // '>' like a bogus comment.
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

// `lowered` must already be lower case; only `a` is folded. For example, "DocType" matches
// "doctype", and strings of different lengths never match.
bool TPageStream::SameAscii(UStringView a, UStringView lowered) {
  if (a.size() != lowered.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != lowered[i]) return false;
  return true;
}

void TPageStream::SkipBogusComment(size_t from) {
  skipNewline_ = false;
  const size_t close = in_.find(u'>', from);
  pos_ = close == UStringView::npos ? in_.size() : close + 1;
}

void TPageStream::Comment(size_t from) {
  skipNewline_ = false;
  // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>" ends the comment.
  if (from < in_.size() && in_[from] == u'>') {
    pos_ = from + 1;
    return;
  }
  if (in_.substr(from, 2) == u"->") {
    pos_ = from + 2;
    return;
  }
  // Only "--" pairs are tested; a "--" followed by neither '>' nor "!>" stays inside the comment.
  // A comment with no end takes the rest of the page.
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

// Records that a doctype was seen in any mode, but sets the quirks mode only in the initial mode.
// A missing name or one other than "html" gives Quirks. "html" followed by anything before '>',
// such as a public identifier, gives Unknown, and a bare "<!DOCTYPE html>" gives No.
void TPageStream::Doctype(size_t from) {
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

// On reaching the end of the page without '>', or inside an unclosed quoted value, it consumes the
// rest of the page and returns false, so the cut-off tag is dropped. On success pos_ stands just
// past '>'.
bool TPageStream::ReadTag(size_t from, TToken& token) {
  size_t i = from;
  while (i < in_.size() && !IsHtmlSpace(in_[i]) && in_[i] != u'/' && in_[i] != u'>') {
    const char16_t c = in_[i++];
    token.Tag.push_back(c == 0 ? u'\uFFFD' : Lower(c));
  }
  while (true) {
    while (i < in_.size() && (IsHtmlSpace(in_[i]) || in_[i] == u'/')) {
      // Only a '/' directly before '>' makes the tag self-closing: "<br / >" is not.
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
    // The first character is always taken, even '=': "<a =x>" gives an attribute named "=x".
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
      // A quoted value may hold '>' and spaces. An unquoted value ends only at a space or '>', so
      // "<a href=/x/>" gives "/x/". Values are kept raw, without their references decoded.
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
    // End tags keep no attributes; on a start tag a repeated name keeps its first value.
    if (!token.End && !token.Find(attr.Name)) token.Attributes.push_back(std::move(attr));
  }
}

// Line ends become LF (CR LF as one), valid surrogate pairs pass and lone surrogates become
// U+FFFD. References are decoded when `references` is set, and the result goes to InsertText as
// one string.
void TPageStream::Characters(UStringView raw, bool references) {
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
    // Decode receives the whole span from '&', e.g. "&amp;" or "&#x41;", with one optional ';'.
    // When no digit or name follows, only the '&' is taken as text and the rest is read as
    // ordinary characters: "&#x;" stays as it is. Setting i to j - 1 lets the loop's step land on
    // j.
    if (c == u'&' && references) {
      size_t j = i + 1;
      if (j < raw.size() && raw[j] == u'#') {
        ++j;
        const bool hex = j < raw.size() && (raw[j] == u'x' || raw[j] == u'X');
        if (hex) ++j;
        const size_t digits = j;
        // Hex digits are ASCII digits and the letters a to f in either case; "&#x4g" decodes the
        // span "&#x4" and leaves "g" as text.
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

// Outside plain text, the element's text ends at the first "</" plus its name, in any case,
// followed by a space, '/' or '>'. With no such end tag, as always in plain text, it runs to the
// end of the page.
void TPageStream::RawText() {
  const UString& name = rawTag_;
  size_t i = pos_;
  size_t end = in_.size();
  if (raw_ != TRaw::PlainText) {
    for (size_t at = in_.find(u"</", i); at != UStringView::npos; at = in_.find(u"</", at + 2)) {
      // If the name no longer fits after this "</", it cannot fit after any later one either.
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
  // Under the HTML standard, "<!--" in script data enters escaped states in which the script may
  // end elsewhere than at the first matching end tag; exact_ records that this reading may differ.
  if (raw_ == TRaw::Script && body.find(u"<!--") != UStringView::npos) exact_ = false;
  if (!body.empty()) {
    if (raw_ == TRaw::RcData) {
      // Title and text area text decodes references; other raw text only has CR turned to LF and
      // NUL to U+FFFD.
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
  // Cleared before the end tag is read, so that Run tokenizes normally next, even when that tag
  // turns out cut off.
  raw_ = TRaw::None;
  if (end == in_.size()) {
    pos_ = end;
    return;
  }
  // The end tag closes the element whose text this was, whatever the insertion mode.
  TToken token;
  token.End = true;
  // An end tag cut off by the end of the page pops nothing here; the closing loop of Run closes
  // the element.
  if (!ReadTag(end + 2, token)) return;
  skipNewline_ = false;
  if (!stack_.empty()) Pop();
}

}  // namespace page_text
