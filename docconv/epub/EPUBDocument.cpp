// The EPUB reader (EPUBDocument.h). In this file, in order: path helpers (URL decoding, joining,
// CSS scanning for font sources), entries of the package read within the book's budgets, loading
// (container, package document, metadata, manifest, the style sheets, then the spine's
// chapters), the text-only pass, and the fonts of @font-face rules embedded as data.
#include "docconv/epub/EPUBDocument.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "docconv/base/ReaderMarkup.h"
#include "docconv/base/SvgContent.h"
#include "drawing/fonts/FontEmbedding.h"
#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/HtmlNames.h"
#include "platform/Numbers.h"
#include "platform/OutputBudget.h"
#include "platform/WorkMeter.h"
#include "platform/XMLExpat.h"
#include "platform/XMLTextReader.h"

namespace {

using html_names::IsHtmlSpace;
using html_names::IsOneOf;

// The book as a whole outgrew its budget: unlike a damaged chapter, this ends the load.
class EBookTooLarge : public EHtOfficeException {
 public:
  EBookTooLarge() : EHtOfficeException("The book is too large to read") {}
};

// The first child whose tag, without any prefix, is `local`.
THtXMLNode* ChildByLocalName(const THtXMLNode& node, UStringView local) {
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    THtXMLNode* child = node.Child(i);
    if (child->LocalName() == local) return child;
  }
  return nullptr;
}

UString FolderOf(UStringView path) {
  const size_t slash = path.rfind(u'/');
  return slash == UStringView::npos ? UString() : UString(path.substr(0, slash + 1));
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A URL path with its %XX escapes decoded (as UTF-8), fragment and query cut off.
UString DecodeURLPath(UStringView url) {
  const size_t end = url.find_first_of(u"#?");
  if (end != UStringView::npos) url = url.substr(0, end);
  if (url.find(u'%') == UStringView::npos) return UString(url);
  std::string bytes;
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == u'%' && i + 2 < url.size() && HexValue(url[i + 1]) >= 0 &&
        HexValue(url[i + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
      i += 2;
    } else {
      bytes += Utf16ToUtf8(url.substr(i, 1));
    }
  }
  return Utf8ToUtf16(bytes);
}

// `relative` joined to `folder` with "." and ".." segments resolved; ".." never climbs above
// the package root.
UString JoinPath(UStringView folder, UStringView relative) {
  std::vector<UString> segments;
  auto push = [&](UStringView text) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t slash = text.find(u'/', start);
      if (slash == UStringView::npos) slash = text.size();
      const UStringView segment = text.substr(start, slash - start);
      if (segment == u"..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!segment.empty() && segment != u".") {
        segments.emplace_back(segment);
      }
      start = slash + 1;
    }
  };
  if (!relative.starts_with(u"/")) push(folder);
  push(relative);
  UString path;
  for (const UString& segment : segments) {
    if (!path.empty()) path += u'/';
    path += segment;
  }
  return path;
}

bool IsCSSSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

// The end of a declaration or block starting at `i`: the first `stop` character outside quotes,
// parentheses and comments, or the end of the text.
size_t ScanTo(const UString& css, size_t i, UStringView stops) {
  int depth = 0;
  while (i < css.size()) {
    const char16_t c = css[i];
    if (c == u'"' || c == u'\'') {
      for (++i; i < css.size() && css[i] != c; ++i)
        if (css[i] == u'\\') ++i;
      ++i;
      continue;
    }
    if (c == u'/' && i + 1 < css.size() && css[i + 1] == u'*') {
      const size_t end = css.find(u"*/", i + 2);
      i = end == UString::npos ? css.size() : end + 2;
      continue;
    }
    if (c == u'(') ++depth;
    else if (c == u')' && depth > 0) --depth;
    else if (depth == 0 && stops.find(c) != UStringView::npos) return i;
    ++i;
  }
  return css.size();
}

// The URL of a src value's first token: url(x), url("x") or a quoted string; "" otherwise.
UString FirstURL(UStringView value) {
  size_t i = 0;
  while (i < value.size() && IsCSSSpace(value[i])) ++i;
  value = value.substr(i);
  UStringView inner;
  if (value.size() > 4 && AsciiLowerCase(value.substr(0, 4)) == u"url(") {
    const size_t close = value.find(u')');
    if (close == UStringView::npos) return {};
    inner = value.substr(4, close - 4);
  } else if (!value.empty() && (value[0] == u'"' || value[0] == u'\'')) {
    const size_t close = value.find(value[0], 1);
    if (close == UStringView::npos) return {};
    return UString(value.substr(1, close - 1));
  } else {
    return {};
  }
  UString text = Trim(inner);
  if (text.size() >= 2 && (text[0] == u'"' || text[0] == u'\'') && text.back() == text[0])
    text = text.substr(1, text.size() - 2);
  return text;
}

// The children of `parent` from index `from` up to, not including, `to`, each with all it holds.
void WriteChildrenAsWalkInput(const THtNode& parent, size_t from, size_t to, TWalkInput& input) {
  for (size_t i = from; i < to; ++i) {
    const THtNode& child = *parent.Child(i);
    if (child.IsElement()) {
      input.Open(child.FTag, child.GetAttribute(u"class"), child.GetAttribute(u"id"));
      WriteTreeAsWalkInput(child, input);
      input.Close();
    } else if (child.IsText()) {
      input.Text(child.Text());
    }
  }
}

// ---- Chapters that close what they open

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Reads a chapter's markup as the HTML tokenizer splits it, tags and their nesting only, and
// answers whether its parse, set in the book's div, surely leaves nothing open after it: every
// element it opens it closes again, in order, and none is one whose parse does more than open
// and close it (forms, controls, raw text other than a title or style sheet, templates, frames,
// MathML, a link inside a link, a table holding anything but rows of cells, SVG holding HTML).
// What it cannot vouch for it answers false for, whether the parse would close it or not.
class TClosureScan {
 public:
  explicit TClosureScan(UStringView html) : html_(html) {}

  bool Closes() {
    size_t text = 0;
    while (true) {
      const size_t lt = html_.find(u'<', at_);
      if (!TextFits(text, lt == UStringView::npos ? html_.size() : lt)) return false;
      if (lt == UStringView::npos) return open_.empty();
      CheckWork();
      at_ = lt + 1;
      if (at_ >= html_.size()) return open_.empty();
      const char16_t c = html_[at_];
      bool fits = true;
      if (c == u'!') fits = SkipDeclaration();
      else if (c == u'?') fits = SkipTo(u">");
      else if (c == u'/') fits = EndTag();
      else if (IsAsciiLetter(c)) fits = StartTag();
      else continue;  // a "<" of the text
      if (!fits) return false;
      text = at_;
    }
  }

 private:
  // What an element may hold: text and elements of the body; parts of a table; SVG elements.
  enum class TContent : uint8_t { Flow, Table, RowGroup, Row, ColumnGroup, Foreign };
  struct TOpen {
    UString Name;
    TContent Content;
  };

  TContent Content() const { return open_.empty() ? TContent::Flow : open_.back().Content; }

  // Text directly in a table, its row groups or rows is moved in front of the table unless it is
  // white space.
  bool TextFits(size_t from, size_t to) const {
    const TContent content = Content();
    if (content == TContent::Flow || content == TContent::Foreign) return true;
    for (size_t i = from; i < to; ++i)
      if (!IsHtmlSpace(html_[i])) return false;
    return true;
  }

  // Past the first `end` from here; false when there is none (the rest would be swallowed).
  bool SkipTo(std::u16string_view end) {
    const size_t found = html_.find(end, at_);
    if (found == UStringView::npos) return false;
    at_ = found + end.size();
    return true;
  }

  // "<!": a comment, a CDATA section, or a doctype or bogus comment up to its ">".
  bool SkipDeclaration() {
    const UStringView rest = html_.substr(at_ + 1);
    if (rest.starts_with(u"--")) {
      at_ += 3;
      // "<!-->" and "<!--->" end at once; "--!>" ends a comment as "-->" does.
      if (html_.substr(at_).starts_with(u">") || html_.substr(at_).starts_with(u"->")) return false;
      // "--!>" matters only before the comment's "-->": the search stops there, so that a
      // chapter of many comments is scanned once, not once per comment.
      const size_t end = html_.find(u"-->", at_);
      if (end == UStringView::npos) return false;
      if (html_.substr(at_, end + 3 - at_).find(u"--!>") != UStringView::npos) return false;
      at_ = end + 3;
      return true;
    }
    // Inside SVG "<![CDATA[" opens a section of text.
    if (Content() == TContent::Foreign && rest.starts_with(u"[CDATA[")) return SkipTo(u"]]>");
    return SkipTo(u">");
  }

  // The tag's name, lower case, from here; then its attributes up to its end.
  UString TagName() {
    const size_t start = at_;
    while (at_ < html_.size() && !IsHtmlSpace(html_[at_]) && html_[at_] != u'/' &&
           html_[at_] != u'>')
      ++at_;
    return AsciiLowerCase(html_.substr(start, at_ - start));
  }
  // Reads over the attributes up to the tag's ">"; false when the markup ends first.
  bool SkipAttributes(bool& selfClosing) {
    selfClosing = false;
    const size_t size = html_.size();
    while (at_ < size) {
      const char16_t c = html_[at_];
      if (IsHtmlSpace(c)) {
        ++at_;
      } else if (c == u'>') {
        ++at_;
        return true;
      } else if (c == u'/') {
        ++at_;
        if (at_ < size && html_[at_] == u'>') {
          ++at_;
          selfClosing = true;
          return true;
        }
      } else {
        // A name (its first character may be "="), then perhaps "=" and a value.
        ++at_;
        while (at_ < size && !IsHtmlSpace(html_[at_]) && html_[at_] != u'/' && html_[at_] != u'>' &&
               html_[at_] != u'=')
          ++at_;
        while (at_ < size && IsHtmlSpace(html_[at_])) ++at_;
        if (at_ >= size || html_[at_] != u'=') continue;
        ++at_;
        while (at_ < size && IsHtmlSpace(html_[at_])) ++at_;
        if (at_ >= size) return false;
        const char16_t quote = html_[at_];
        if (quote == u'"' || quote == u'\'') {
          const size_t close = html_.find(quote, at_ + 1);
          if (close == UStringView::npos) return false;
          at_ = close + 1;
        } else {
          while (at_ < size && !IsHtmlSpace(html_[at_]) && html_[at_] != u'>') ++at_;
        }
      }
    }
    return false;
  }

  bool EndTag() {
    ++at_;
    if (at_ >= html_.size()) return false;
    if (html_[at_] == u'>') {
      ++at_;
      return true;
    }
    if (!IsAsciiLetter(html_[at_])) return SkipTo(u">");
    const UString name = TagName();
    bool selfClosing = false;
    if (!SkipAttributes(selfClosing)) return false;
    if (open_.empty() && IsOneOf(name, {u"html", u"head", u"body"})) return true;
    if (IsVoid(name)) return Content() == TContent::Flow;
    if (open_.empty() || open_.back().Name != name) return false;
    if (name == u"a" && open_.back().Content == TContent::Flow) --links_;
    open_.pop_back();
    return true;
  }

  bool StartTag() {
    const UString name = TagName();
    bool selfClosing = false;
    if (!SkipAttributes(selfClosing)) return false;
    switch (Content()) {
      case TContent::Flow: return FlowStart(name, selfClosing);
      case TContent::Table:
        if (name == u"col") return true;
        if (selfClosing) return false;
        if (name == u"caption") return Push(name, TContent::Flow);
        if (name == u"colgroup") return Push(name, TContent::ColumnGroup);
        if (IsOneOf(name, {u"thead", u"tbody", u"tfoot"})) return Push(name, TContent::RowGroup);
        if (name == u"tr") return Push(name, TContent::Row);
        return false;
      case TContent::RowGroup: return !selfClosing && name == u"tr" && Push(name, TContent::Row);
      case TContent::Row:
        return !selfClosing && (name == u"td" || name == u"th") && Push(name, TContent::Flow);
      case TContent::ColumnGroup: return name == u"col";
      case TContent::Foreign:
        // An HTML element's tag ends the SVG, and the content of some SVG elements is HTML.
        if (LeavesSvg(name) || name == u"script") return false;
        return selfClosing || Push(name, TContent::Foreign);
    }
    return false;
  }

  bool FlowStart(const UString& name, bool selfClosing) {
    if (IsOneOf(name, {u"applet",   u"button",   u"caption",   u"col",      u"colgroup", u"form",
                       u"frame",    u"frameset", u"iframe",    u"image",    u"isindex",  u"marquee",
                       u"math",     u"noembed",  u"noframes",  u"noscript", u"nobr",     u"object",
                       u"optgroup", u"option",   u"plaintext", u"script",   u"select",   u"tbody",
                       u"td",       u"template", u"textarea",  u"tfoot",    u"th",       u"thead",
                       u"tr",       u"xmp"}))
      return false;
    if (IsOneOf(name, {u"html", u"head", u"body"})) return open_.empty();
    if (IsVoid(name)) return true;
    // "<div/>" opens a div.
    if (selfClosing) return name == u"svg";
    if (name == u"title" || name == u"style") return SkipRawText(name);
    if (name == u"svg") return Push(name, TContent::Foreign);
    if (name == u"table") return Push(name, TContent::Table);
    if (name == u"a" && links_++ > 0) return false;
    return Push(name, TContent::Flow);
  }

  static bool IsVoid(UStringView name) {
    return IsOneOf(
        name, {u"area", u"base", u"basefont", u"bgsound", u"br", u"embed", u"hr", u"img", u"input",
               u"keygen", u"link", u"meta", u"param", u"source", u"track", u"wbr"});
  }

  bool Push(const UString& name, TContent content) {
    open_.push_back({name, content});
    return true;
  }

  // A title's or style sheet's text runs to the first end tag of its name, whatever it holds.
  bool SkipRawText(const UString& name) {
    while (true) {
      const size_t end = html_.find(u"</", at_);
      if (end == UStringView::npos) return false;
      at_ = end + 2;
      const size_t after = at_ + name.size();
      if (after >= html_.size()) return false;
      if (AsciiLowerCase(html_.substr(at_, name.size())) != name) continue;
      const char16_t c = html_[after];
      if (!IsHtmlSpace(c) && c != u'/' && c != u'>') continue;
      at_ = after;
      bool selfClosing = false;
      return SkipAttributes(selfClosing);
    }
  }

  UStringView html_;
  size_t at_ = 0;
  std::vector<TOpen> open_;
  int links_ = 0;
};

// The markup the book's part div and its chapter-file markers are written as.
constexpr std::u16string_view kBookOpen = u"<div class=\"part docbody\">";
UString ChapterFileMarker() {
  return u"<div class=\"" + UString(reader_markup::kChapterFileClass) + u"\"></div>";
}

// Whether the parse of what came before a `frameset` start tag would have it ignored (the parse
// replaces the page's body with a frameset only while the body holds nothing of these): text
// that is not blank, or an element that is the page's content by itself.
bool ShutsFrameset(const THtNode& top) {
  std::vector<const THtNode*> stack{&top};
  while (!stack.empty()) {
    const THtNode* node = stack.back();
    stack.pop_back();
    if (node->IsText()) {
      const THtNode* parent = node->Parent();
      if (parent && parent->IsElement() &&
          IsOneOf(parent->FTag, {u"script", u"style", u"title", u"noframes", u"noembed"}))
        continue;
      for (const char16_t c : node->Text())
        if (!IsHtmlSpace(c)) return true;
      continue;
    }
    if (!node->IsElement()) continue;
    if (IsOneOf(node->FTag,
                {u"pre",     u"listing", u"li",    u"dd",       u"dt",  u"button", u"applet",
                 u"marquee", u"object",  u"table", u"area",     u"br",  u"embed",  u"img",
                 u"keygen",  u"wbr",     u"hr",    u"textarea", u"xmp", u"iframe", u"select"}) ||
        (node->FTag == u"input" && AsciiLowerCase(node->GetAttribute(u"type")) != u"hidden"))
      return true;
    for (size_t i = node->ChildCount(); i > 0; --i) stack.push_back(node->Child(i - 1));
  }
  return false;
}

// The markup's parse, made without charging the output budget: the walk's own tree is charged.
std::unique_ptr<THtDocument> ParseUncharged(UString&& markup) {
  TUnchargedOutput uncharged;
  auto document = std::make_unique<THtDocument>();
  document->Parse(std::move(markup));
  return document;
}

}  // namespace

// ---- Entries

int TEPUBDocument::FindEntry(UStringView path) const {
  auto found = PackageDirectory.find(AsciiLowerCase(path));
  return found == PackageDirectory.end() ? -1 : found->second.Index;
}

std::vector<uint8_t> TEPUBDocument::ReadEntryBytes(int index) {
  const int64_t left = Limits.BookBytesFor(StreamSize) - FBytesUsed;
  if (left <= 0) throw EBookTooLarge();
  const int64_t entryBytes = Limits.EntryBytesFor(StreamSize);
  const bool budgetLimits = left < entryBytes;
  std::vector<uint8_t> bytes;
  try {
    bytes = Package->Bytes(index, std::min(entryBytes, left));
  } catch (const EHtOfficeException&) {
    if (budgetLimits) throw EBookTooLarge();
    throw;
  }
  FBytesUsed += static_cast<int64_t>(bytes.size());
  return bytes;
}

UString TEPUBDocument::ReadEntryText(UStringView path, bool* unreadable) {
  try {
    const int index = Package ? Package->IndexOf(path) : -1;
    if (index < 0) {
      if (unreadable) *unreadable = true;
      return {};
    }
    const std::vector<uint8_t> bytes = ReadEntryBytes(index);
    UString text =
        Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!text.empty() && text.front() == u'\uFEFF') text.erase(0, 1);
    return text;
  } catch (const EBookTooLarge&) {
    throw;
  } catch (const std::exception&) {
    if (unreadable) *unreadable = true;
    return {};
  }
}

void TEPUBDocument::ExtractEntryText(UStringView path) {
  const int index = FindEntry(path);
  if (index < 0) return;
  try {
    const std::vector<uint8_t> bytes = ReadEntryBytes(index);
    THtSAXXMLParser::ExtractText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), *Output);
  } catch (const EBookTooLarge&) {
    throw;
  } catch (const std::exception&) {
    // A chapter that is not well-formed gives the text read before the error.
  }
}

std::vector<uint8_t> TEPUBDocument::ImageData(const UString& name) {
  const int index = FindEntry(ContentFolder + name);
  if (index < 0) return {};
  return ReadEntryBytes(index);
}

// ---- Loading

const THtXMLNode* TEPUBDocument::ChapterItem(const THtXMLNode& itemref) const {
  if (!Manifest || itemref.Tag().empty()) return nullptr;
  auto found = ManifestIndex.find(itemref.GetAttribute(u"idref"));
  if (found == ManifestIndex.end()) return nullptr;
  const THtXMLNode* item = Manifest->Child(static_cast<size_t>(found->second.Index));
  if (!item || item->GetAttribute(u"media-type").find(u"html") == UString::npos) return nullptr;
  return item;
}

std::vector<TEPUBDocument::TChapterFile> TEPUBDocument::ChapterFiles() const {
  std::vector<TChapterFile> files;
  if (!Spine) return files;
  std::unordered_set<UString> seen;
  for (size_t i = 0; i < Spine->ChildCount(); ++i) {
    CheckWork();
    const THtXMLNode* item = ChapterItem(*Spine->Child(i));
    if (!item) continue;
    UString href = DecodeURLPath(item->GetAttribute(u"href"));
    UString path = JoinPath(ContentFolder, href);
    if (seen.insert(AsciiLowerCase(path)).second)
      files.push_back({std::move(href), std::move(path)});
  }
  return files;
}

void TEPUBDocument::Load() {
  TOODocument::Load();
  for (int i = 0; i < Package->Count(); ++i) {
    UString lower = AsciiLowerCase(Package->Name(i));
    PackageDirectory.emplace(lower, TZipFileRec{lower, i});
  }

  UString packagePath = u"oebps/content.opf";
  const int container = FindEntry(u"meta-inf/container.xml");
  if (container >= 0) {
    THtXMLNode root;
    const std::vector<uint8_t> bytes = ReadEntryBytes(container);
    if (CountXMLTagOpenings(bytes) > kMaxPackageTags)
      throw EHtOfficeException("The book's container holds too many elements to read");
    root.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (const THtXMLNode* rootfiles = ChildByLocalName(root, u"rootfiles")) {
      if (const THtXMLNode* rootfile = ChildByLocalName(*rootfiles, u"rootfile"))
        packagePath = rootfile->GetAttribute(u"full-path");
    }
  }
  ContentFolder = FolderOf(packagePath);
  const int packageIndex = FindEntry(packagePath);
  if (packageIndex < 0) return;
  MainPart = std::make_unique<THtXMLNode>();
  {
    const std::vector<uint8_t> bytes = ReadEntryBytes(packageIndex);
    if (CountXMLTagOpenings(bytes) > kMaxPackageTags)
      throw EHtOfficeException("The book's package document holds too many elements to read");
    MainPart->Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  Spine = ChildByLocalName(*MainPart, u"spine");
  Manifest = ChildByLocalName(*MainPart, u"manifest");
  if (!Spine || !Manifest) return;

  if (const THtXMLNode* metadata = ChildByLocalName(*MainPart, u"metadata")) {
    for (size_t i = 0; i < metadata->ChildCount(); ++i) {
      const THtXMLNode& child = *metadata->Child(i);
      const UString local = child.LocalName();
      if (local == u"creator") Author += child.TextContent() + u" ";
      else if (local == u"title") Title = child.TextContent();
    }
  }
  // The properties are the package document's: no chapter or style sheet is read for them.
  if (PropertiesOnly) return;
  for (size_t i = 0; i < Manifest->ChildCount(); ++i) {
    const UString& id = Manifest->Child(i)->GetAttribute(u"id");
    ManifestIndex.emplace(id, TZipFileRec{id, static_cast<int32_t>(i)});
  }

  // A walk reads the chapters alone: the style sheets and their fonts are left out for it.
  if (!TextOnly && !ForTextWalk) {
    Output->AppendAscii("<style> .docbody {margin: 10px 20px}");
    // A style sheet the manifest lists again adds nothing: it is written once.
    std::unordered_set<UString> sheets;
    for (size_t i = 0; i < Manifest->ChildCount(); ++i) {
      const THtXMLNode& item = *Manifest->Child(i);
      if (item.GetAttribute(u"media-type") != u"text/css") continue;
      const UString path = JoinPath(ContentFolder, DecodeURLPath(item.GetAttribute(u"href")));
      if (!sheets.insert(AsciiLowerCase(path)).second) continue;
      UString css = ReadEntryText(path);
      if (UseEmbeddedFonts) EmbedCSSFonts(css, path);
      // A style sheet must not end the style element it is written into.
      Output->Append(ReplaceAll(css, u"</", u"<\\/"));
    }
    Output->AppendAscii("</style>");
  }
  const bool toWalk = WalkInput != nullptr && !TextOnly && !Images;
  if (toWalk) OpenBookAsWalkInput();
  else if (!TextOnly) Output->AppendAscii("<div class=\"part docbody\">");
  for (const auto& [href, path] : ChapterFiles()) {
    if (TextOnly) {
      ExtractEntryText(path);
      continue;
    }
    bool unreadable = false;
    const UString html = ReadEntryText(path, &unreadable);
    if (unreadable) ++UnreadChapters;
    if (html.empty()) continue;
    FTagsUsed += std::count(html.begin(), html.end(), u'<');
    if (FTagsUsed > Limits.ChapterTagsFor(StreamSize))
      throw EHtOfficeException("The book holds too many elements to read");
    if (toWalk) {
      WriteChapterAsWalkInput(html);
      continue;
    }
    Output->Append(ChapterFileMarker());
    if (!Images) {
      Output->Append(html);
      continue;
    }
    THtDocument document;
    document.Parse(html);
    THtNode* body = document.FindFirst(u"body");
    if (!body) continue;
    const UString folder = FolderOf(href);
    auto rewrite = [&](THtNode& picture, UStringView attribute) {
      const UString source = picture.GetAttribute(attribute);
      if (source.empty() || source.starts_with(u"data:")) return;
      if (EmbedImages) {
        // A picture the book lacks keeps its reference; it costs the picture, not the book.
        const int index = FindEntry(JoinPath(ContentFolder + folder, DecodeURLPath(source)));
        if (index >= 0)
          picture.SetAttribute(attribute,
                               u"data:image/bitmap;base64," + Base64Encode(ReadEntryBytes(index)));
      } else {
        picture.SetAttribute(u"loading", u"lazy");
        picture.SetAttribute(attribute, ImagePrefix + folder + source);
      }
    };
    for (THtNode* img : body->FindAll(u"img")) rewrite(*img, u"src");
    for (THtNode* image : body->FindAll(u"image")) rewrite(*image, u"xlink:href");
    Output->Append(body->InnerHTML());
    Output->AppendAscii("<p>&nbsp;</p>");
  }
  if (!TextOnly) {
    // The book loads without what it lost, and says so.
    if (UnreadChapters > 0) AddNotice(IntToStrU(UnreadChapters) + u" chapter(s) could not be read");
    if (toWalk) CloseBookAsWalkInput();
    else Output->AppendAscii("</div>");
  }
}

// ---- Walk input

void TEPUBDocument::OpenBookAsWalkInput() {
  FWalkOut = std::make_unique<TDepthCountingInput>(*WalkInput);
  FWalkOut->Open(u"html", {}, {});
  FWalkOut->Open(u"head", {}, {});
  FWalkOut->Close();
  FWalkOut->Open(u"body", {}, {});
  FWalkOut->Open(u"div", u"part docbody", {});
}

void TEPUBDocument::WriteChapterAsWalkInput(UStringView html) {
  // From the first chapter that may leave something open, which would take in what follows it,
  // the rest of the book is kept as its markup, charged as the markup road charges it, and
  // parsed once at its end.
  if (!FWalkThroughTail && !TClosureScan(html).Closes()) FWalkThroughTail = true;
  if (FWalkThroughTail) {
    FWalkTail.Append(ChapterFileMarker());
    FWalkTail.Append(html);
    ++ChaptersThroughMarkup;
    return;
  }
  // The chapter as the book's markup sets it, in the book's div after its marker, with a probe
  // after it: when the probe stands last in the book's div holding its own text, the chapter
  // left nothing open that would take in what follows it.
  static constexpr std::u16string_view kProbe = u"<div class=\"probe\">x</div>";
  UString markup;
  markup.reserve(kBookOpen.size() + 64 + html.size() + kProbe.size());
  markup.append(kBookOpen).append(ChapterFileMarker()).append(html).append(kProbe);
  const std::unique_ptr<THtDocument> document = ParseUncharged(std::move(markup));
  const THtNode* body = document->FindFirst(u"body");
  const THtNode* book = body ? body->FirstChild() : nullptr;
  const size_t count = book ? book->ChildCount() : 0;
  const THtNode* marker = count >= 2 ? book->Child(0) : nullptr;
  const THtNode* probe = count >= 2 ? book->Child(count - 1) : nullptr;
  const bool closed =
      body && body->ChildCount() == 1 && book->IsElement() && book->FTag == u"div" && marker &&
      marker->IsElement() && marker->FTag == u"div" && marker->ChildCount() == 0 &&
      marker->GetAttribute(u"class") == reader_markup::kChapterFileClass && probe->IsElement() &&
      probe->GetAttribute(u"class") == u"probe" && probe->ChildCount() == 1 &&
      probe->FirstChild()->IsText() && probe->FirstChild()->Text() == u"x";
  if (!closed) {
    // The scan vouched for a chapter the parse left open: it goes with the rest of the book.
    ++ChaptersParsedTwice;
    FWalkThroughTail = true;
    WriteChapterAsWalkInput(html);
    return;
  }
  for (size_t i = 1; i + 1 < count && !FFramesetShut; ++i)
    FFramesetShut = ShutsFrameset(*book->Child(i));
  // What the walk keeps of the chapter is charged as its tree is built.
  WriteChildrenAsWalkInput(*book, 0, count - 1, *FWalkOut);
  FWalkOut->EndChapter();
}

void TEPUBDocument::CloseBookAsWalkInput() {
  if (FWalkThroughTail) {
    // The markup was charged as it was kept: its parse and what the walk keeps of it are not
    // charged again. Parsed as the book's markup from its div on: what the div holds goes into
    // the div written already, what a stray end tag left after it follows it in the body.
    TUnchargedOutput uncharged;
    FWalkThroughTail = false;
    // In the markup road's parse, what stood before the kept markup (the chapters handed over
    // already, a notice put in front) may have shut the frameset out: an empty element that does
    // the same stands first, and is not handed on.
    const bool shut = FFramesetShut || !Notices().empty();
    UString markup(kBookOpen);
    if (shut) markup += u"<wbr>";
    markup += FWalkTail.Take();
    markup += u"</div>";
    const std::unique_ptr<THtDocument> document = ParseUncharged(std::move(markup));
    const THtNode* body = document->FindFirst(u"body");
    if (body && body->ChildCount() > 0) {
      const THtNode& book = *body->FirstChild();
      const size_t first = shut && book.ChildCount() > 0 ? 1 : 0;
      WriteChildrenAsWalkInput(book, first, book.ChildCount(), *FWalkOut);
      FWalkOut->Close();
      WriteChildrenAsWalkInput(*body, 1, body->ChildCount(), *FWalkOut);
    }
  }
  FWalkOut->CloseAll();
}

void TEPUBDocument::WriteWalkInput(TWalkInput& input) {
  if (!FWalkOut) {
    THtOfficeDocument::WriteWalkInput(input);
    return;
  }
  // A load cut short leaves the chapter it stopped in open, or the rest of the book kept as
  // markup, ended after its last whole tag as the markup road ends its output.
  if (FWalkThroughTail) EndAfterWholeTag(FWalkTail);
  CloseBookAsWalkInput();
  WriteNoticesAsWalkInput(input);
  input.EndPart();
}

UString TEPUBDocument::GetText(const THtTextCallback& onText) {
  if (!Output->Empty() || !Spine || !Manifest) return Output->Str();
  for (const TChapterFile& chapter : ChapterFiles()) {
    CheckWork();
    if (!WriteWithinBudget([&] { ExtractEntryText(chapter.Path); })) break;
    if (onText && !onText(*this, *Output)) return {};
  }
  return Output->Str();
}

// ---- Embedded fonts

void TEPUBDocument::EmbedCSSFonts(UString& css, UStringView cssPath) {
  UString out;
  size_t copied = 0;
  bool changed = false;
  const UString lower = AsciiLowerCase(css);
  for (size_t at = lower.find(u"@font-face"); at != UString::npos;
       at = lower.find(u"@font-face", at + 1)) {
    const size_t open = css.find(u'{', at);
    if (open == UString::npos) break;
    const size_t close = ScanTo(css, open + 1, u"}");
    for (size_t start = open + 1; start < close;) {
      const size_t end = std::min(ScanTo(css, start, u";}"), close);
      const size_t colon = css.find(u':', start);
      if (colon != UString::npos && colon < end) {
        if (AsciiLowerCase(Trim(UStringView(css).substr(start, colon - start))) == u"src") {
          try {
            const UString url =
                DecodeURLPath(FirstURL(UStringView(css).substr(colon + 1, end - colon - 1)));
            int index = url.empty() || url.starts_with(u"data:")
                            ? -1
                            : FindEntry(JoinPath(FolderOf(cssPath), url));
            if (index < 0 && !url.empty()) {
              UStringView rest = url;
              while (rest.starts_with(u"../")) rest.remove_prefix(3);
              index = FindEntry(ContentFolder + UString(rest));
            }
            const bool isWOFF = AsciiLowerCase(url).ends_with(u".woff");
            if (index >= 0) {
              std::vector<uint8_t> font = ReadEntryBytes(index);
              if (!isWOFF) font = FontToWOFF(font);
              out.append(css, copied, colon + 1 - copied);
              out += u"url(\"data:font/woff;base64," + Base64Encode(font) + u"\") format('woff')";
              copied = end;
              changed = true;
            }
          } catch (const EBookTooLarge&) {
            throw;
          } catch (const std::exception&) {
            // A font that cannot be read or converted leaves its rule as the book wrote it.
          }
          break;
        }
      }
      start = end + 1;
    }
    at = close;
    if (at >= css.size()) break;
  }
  if (!changed) return;
  out.append(css, copied, UString::npos);
  css = std::move(out);
}
