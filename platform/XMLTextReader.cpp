/*
 * Extracts a document's text in one streaming pass. The bytes are first turned into UTF-8, with
 * `storage` holding any converted copy for the run, and then fed to a TSAXSession. The session
 * passes each start tag, end tag and text to a callback that writes into `out`, and it keeps a
 * stack of open element names so that each text is reported with its enclosing element. Without a
 * callback, TPlainLayout lays the text out as lines, keeping counters of open hidden elements and
 * open "pre" elements.
 */
#include "platform/XMLTextReader.h"

#include <vector>

#include "platform/XMLExpat.h"

namespace {

bool IsXMLSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The layout without a callback: XHTML rendered as plain lines. Block elements end a line, white
// space collapses outside "pre", and the head, scripts and style sheets give nothing.
class TPlainLayout : public THtSAXXMLParser::TCallback {
 public:
  void StartElement(const UString& name, TFastString& out) override {
    const UStringView local = Local(name);
    if (local == u"head" || local == u"script" || local == u"style") ++FHidden;
    if (local == u"pre") ++FPre;
    // A "br" ends a line even at a line start, so "<br/><br/>" gives a blank line; a block's end
    // adds no empty line.
    if (local == u"br") EndLine(out, true);
  }

  void EndElement(const UString& name, TFastString& out) override {
    const UStringView local = Local(name);
    if (local == u"head" || local == u"script" || local == u"style") --FHidden;
    if (local == u"pre") --FPre;
    if (IsBlock(local)) EndLine(out, false);
  }

  void Text(const UString& text, const UString&, TFastString& out) override {
    if (FHidden > 0) return;
    if (FPre > 0) {
      out.Append(text);
      return;
    }
    // Starting as if after a blank drops leading white space at a line start and avoids doubling
    // across pieces: with "a " already written, the text " b" adds only "b".
    bool space = AtLineStart(out) || (!out.Empty() && out.Str().back() == u' ');
    for (char16_t c : text) {
      if (IsXMLSpace(c)) {
        if (!space) out.Append(u' ');
        space = true;
      } else {
        out.Append(c);
        space = false;
      }
    }
  }

 private:
  static UStringView Local(const UString& name) {
    const size_t colon = name.find(u':');
    // Only the part after the first colon counts, so "h:p" matches "p".
    return colon == UString::npos ? UStringView(name) : UStringView(name).substr(colon + 1);
  }

  static bool IsBlock(UStringView local) {
    // No block name has more than 10 characters ("blockquote", "figcaption"), so longer names skip
    // the loop.
    if (local.empty() || local.size() > 10) return false;
    static constexpr UStringView kBlocks[] = {
        u"p",       u"div",     u"h1",      u"h2",         u"h3",     u"h4",     u"h5",
        u"h6",      u"li",      u"tr",      u"blockquote", u"pre",    u"dt",     u"dd",
        u"caption", u"section", u"article", u"aside",      u"header", u"footer", u"figcaption",
        u"table",   u"ul",      u"ol",      u"dl",         u"hr",     u"title"};
    for (UStringView b : kBlocks)
      if (local == b) return true;
    return false;
  }

  static bool AtLineStart(const TFastString& out) {
    return out.Empty() || out.Str().back() == u'\n';
  }

  static void EndLine(TFastString& out, bool always) {
    size_t n = out.Length();
    while (n > 0 && out.Str()[n - 1] == u' ') --n;
    out.Truncate(n);
    if (always || !AtLineStart(out)) out.AppendAscii("\r\n");
  }

  int FHidden = 0;
  int FPre = 0;
};

class TSAXSession : public TXMLExpatSession {
 public:
  TSAXSession(TFastString& out, THtSAXXMLParser::TCallback& callback)
      : FOut(out), FCallback(callback) {}

 protected:
  void OnStartElement(const UString& name, std::vector<TAttribute>&) override {
    FNames.push_back(&name);
    FCallback.StartElement(name, FOut);
  }
  void OnEndElement(const UString& name) override {
    // The guard keeps an unbalanced end event from popping an empty stack.
    if (!FNames.empty()) FNames.pop_back();
    FCallback.EndElement(name, FOut);
  }
  void OnText(UString&& text) override {
    static const UString kNone;
    // Text outside any element is reported with an empty name.
    FCallback.Text(text, FNames.empty() ? kNone : *FNames.back(), FOut);
  }

 private:
  TFastString& FOut;
  THtSAXXMLParser::TCallback& FCallback;
  // Names are interned by the session for its whole life, so pointers to them stay valid.
  std::vector<const UString*> FNames;
};

}  // namespace

void THtSAXXMLParser::ExtractText(std::string_view bytes, TFastString& out, TCallback* callback) {
  std::string storage;
  const std::string_view utf8 = XMLBytesToUtf8(bytes, storage);
  TPlainLayout plain;
  TSAXSession session(out, callback ? *callback : plain);
  session.Run(utf8);
}
