#include "corpus/PageText.h"

#include <cctype>
#include <span>
#include <string>

#include "corpus/PageTextLines.h"
#include "docconv/base/ReaderLimits.h"
#include "platform/CodePages.h"
#include "platform/HtDocument.h"

namespace {

const UString kBullet = u"\u2022 ";

// Pages up to this size (in UTF-16 units) whose markup the streaming walk cannot follow exactly
// are read again from the parser's tree, which costs some 80 bytes per unit: about 160 MB here.
constexpr size_t kTreeFallbackChars = size_t{2} << 20;

}  // namespace

UString MetadataLines(const UString& first, const UString& second) {
  UString joined = first;
  if (!second.empty()) {
    if (!joined.empty()) joined += u"\r\n";
    joined += second;
  }
  UString out;
  size_t start = 0;
  // The condition is <= so the segment after the last break is read too. When the text ends in a
  // break, that segment is empty and dropped, and start passing the size ends the loop. Example:
  // first "A\r\n\r\nB" and an empty second give the segments "A", "" and "B", and the result
  // "A\r\nB".
  while (start <= joined.size()) {
    size_t end = joined.find_first_of(u"\r\n", start);
    if (end == UString::npos) end = joined.size();
    UStringView line(joined.data() + start, end - start);
    if (!Trim(line).empty()) {
      if (!out.empty()) out += u"\r\n";
      out += line;
    }
    if (end < joined.size() && joined[end] == u'\r' && end + 1 < joined.size() &&
        joined[end + 1] == u'\n')
      ++end;
    start = end + 1;
  }
  return out;
}

bool AddPageLine(std::vector<UString>& lines, const UString& line, bool emptyLineAfter,
                 UStringView domain, const TWebSkipKeys& blocked) {
  UString kept;
  bool blockedAny = false, keptText = false, first = true;
  size_t start = 0;
  while (true) {
    size_t end = line.find_first_of(u"\r\n", start);
    if (end == UString::npos) end = line.size();
    const UStringView part(line.data() + start, end - start);
    const UString trimmed = Trim(part);
    // The key has the same form the Web Skip set is built from: domain, a bar, the trimmed part.
    // An empty part is looked up as the domain and the bar alone.
    UString key(domain);
    key += u'|';
    key += trimmed;
    if (blocked.count(key)) {
      blockedAny = true;
    } else {
      // The separator goes before each kept part but the first, so a blocked part leaves no empty
      // line behind.
      if (!first) kept += u'\n';
      kept += part;
      first = false;
      keptText = keptText || !trimmed.empty();
    }
    if (end == line.size()) break;
    if (line[end] == u'\r' && end + 1 < line.size() && line[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  // Example: "Ad\n" with domain "d" and "d|Ad" blocked splits into "Ad", which is blocked, and "",
  // which is kept but blank. The text goes, and its empty line is not added either.
  if (blockedAny && !keptText) return false;
  // When nothing was blocked, the line goes in as given, CR LF breaks and all. Otherwise the kept
  // parts go in, joined by LF.
  lines.push_back(blockedAny ? kept : line);
  if (emptyLineAfter) lines.emplace_back();
  return true;
}

void FillPageMetadata(TPageText& text, const UString& title, const UString& description,
                      const UString& author, const UString& copyright) {
  text.TextMetadata = MetadataLines(title, description);
  text.ProducerMetadata = MetadataLines(author, copyright);
}

namespace {

class TPageWalk {
 public:
  TPageWalk(UStringView domain, const TWebSkipKeys& blocked, std::vector<UString>& lines)
      : domain_(domain), blocked_(blocked), lines_(lines) {}

  void Run(THtNode* start) {
    THtNode* node = start;
    while (node) {
      const bool handled = Visit(*node);
      // A handled node's subtree is skipped; any other node is descended into.
      THtNode* child = handled ? nullptr : node->FirstChildTag();
      if (child && child != node) {
        node = child;
        continue;
      }
      // The walk goes on past the start node to the rest of the page.
      while (node && !node->NextSibling()) node = node->Parent();
      node = node ? node->NextSibling() : nullptr;
    }
  }

 private:
  // True when the node's subtree is done with.
  bool Visit(THtNode& node) {
    if (!node.IsElement()) return false;
    const UString& tag = node.Tag();
    if (tag == u"h1") {
      textSeen_ = true;
      AddPageLine(u"<h1>" + node.TextContent() + u"</h1>", true);
      return true;
    }
    // Every other heading level, and `hr` with it, becomes a second-level heading.
    if (tag.size() == 2 && tag[0] == u'h') {
      textSeen_ = true;
      AddPageLine(u"<h2>" + node.TextContent() + u"</h2>", true);
      return true;
    }
    if (tag == u"li") return ListItem(node);
    if (tag == u"p") {
      textSeen_ = true;
      AddPageLine(node.TextContent(), true);
      return true;
    }
    // The subtrees of script, noscript and nav give no text; every other element is descended
    // into.
    return tag == u"noscript" || tag == u"script" || tag == u"nav";
  }

  // List items before the first heading or paragraph are menus, not text.
  bool ListItem(THtNode& node) {
    // Returning true skips the whole item, nested paragraphs included.
    if (!textSeen_) return true;
    if (!node.FirstChildTag()) {
      UString text = node.TextContent();
      // A leaf item needs more than four units once trimmed: "Home" is dropped and "About" is
      // kept.
      if (Trim(text).size() > 4) AddPageLine(kBullet + text, true);
      return true;
    }
    std::vector<UString> collected;
    for (size_t i = 0; i < node.ChildCount(); ++i) {
      const THtNode* child = node.Child(i);
      if (!child->IsElement()) continue;
      const UString& tag = child->Tag();
      if (tag == u"span" || tag == u"a" ||
          (tag == u"div" && child->HasAttributeValue(u"class", u"step")))
        collected.push_back(child->InnerText());
    }
    // With no span, link or step div among its children, the walk descends into the item to find
    // its paragraphs and headings.
    if (collected.empty()) return false;
    bool added = false;
    for (const UString& text : collected)
      if (Trim(text).size() >= 5) added = AddPageLine(kBullet + text, false) || added;
    // The items of one group share a single empty line after them.
    if (added) lines_.emplace_back();
    return true;
  }

  bool AddPageLine(const UString& line, bool emptyLineAfter) {
    return ::AddPageLine(lines_, line, emptyLineAfter, domain_, blocked_);
  }

  // This is a view, so the caller's domain must outlive the walk.
  UStringView domain_;
  const TWebSkipKeys& blocked_;
  std::vector<UString>& lines_;
  bool textSeen_ = false;
};

}  // namespace

UString UrlDomain(UStringView url) {
  const size_t slashes = url.find(u"//");
  if (slashes == UStringView::npos) return {};
  const size_t hostStart = slashes + 2;
  const size_t end = url.find(u'/', hostStart);
  if (end == UStringView::npos) return {};
  return UString(url.substr(hostStart, end + 1 - hostStart));
}

TPageText ExtractPageTextFromTree(UStringView html, UStringView domain,
                                  const TWebSkipKeys& blocked) {
  THtDocument document;
  document.ShowImages = false;
  document.Parse(html);
  TPageText result;

  UString title, description, author, copyright;
  if (THtNode* head = document.FindFirst(u"head")) {
    if (THtNode* found = head->FindFirst(u"title")) title = found->TextContent();
    // Only the first meta element and its later siblings are scanned, and a later author or
    // description replaces an earlier one. Names compare case-insensitively.
    for (THtNode* node = head->FindFirst(u"meta"); node; node = node->NextSibling()) {
      if (!node->IsElement() || !node->HasAttribute(u"name")) continue;
      const UString name = AsciiLowerCase(node->GetAttribute(u"name"));
      if (name == u"author" && node->HasAttribute(u"content"))
        author = node->GetAttribute(u"content");
      if (name == u"description" && node->HasAttribute(u"content"))
        description = node->GetAttribute(u"content");
    }
    // An HTML5 parser (the browser's as much as ours) moves an unknown element out of `head`
    // into `body`, so a `copyright` element written in the head is found wherever it ended up.
    if (THtNode* found = document.FindFirst(u"copyright")) copyright = found->TextContent();
  }

  // The walk starts at the first main element, else body, else the document root.
  THtNode* start = document.FindFirst(u"main");
  if (!start) start = document.FindFirst(u"body");
  if (!start) start = document.Root();
  TPageWalk(domain, blocked, result.Lines).Run(start);

  FillPageMetadata(result, title, description, author, copyright);
  return result;
}

TPageText ExtractPageText(UStringView html, UStringView domain, const TWebSkipKeys& blocked,
                          int64_t maxChars) {
  // A zero or negative bound means the readers' output budget for a document of this length.
  if (maxChars <= 0) maxChars = TReaderLimits().OutputCharsFor(static_cast<int64_t>(html.size()));
  TPageText text;
  // The streamed reading stands when it is exact or when the page is over 2 << 20 (2,097,152)
  // units. Otherwise it is thrown away and the page is read again from the tree, which keeps no
  // character bound and sets no notice.
  if (StreamPageText(html, domain, blocked, maxChars, text) || html.size() > kTreeFallbackChars)
    return text;
  return ExtractPageTextFromTree(html, domain, blocked);
}

UString DecodeSavedPage(std::string_view bytes) {
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const TByteOrderMark mark = DetectByteOrderMark(data);
  // A byte-order mark wins, and its bytes are cut off before decoding.
  if (mark.CodePage != 0) return DecodeCodePage(data.subspan(mark.Length), mark.CodePage);
  // Only the first 4096 bytes are searched for a declaration, lowered in ASCII only.
  std::string head(bytes.substr(0, 4096));
  for (char& c : head)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Example: content="text/html; Charset=UTF-8" lowers to charset=utf-8". The quotes and spaces
  // after the sign are skipped, and "utf-8" is taken up to the closing quote.
  const size_t at = head.find("charset=");
  if (at != std::string::npos) {
    size_t start = at + 8;
    while (start < head.size() && (head[start] == '"' || head[start] == '\'' || head[start] == ' '))
      ++start;
    size_t end = start;
    while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) ||
                                 head[end] == '-' || head[end] == '_' || head[end] == ':'))
      ++end;
    UString text;
    // An empty or unrecognised name falls through to UTF-8.
    if (end > start && TryDecodeCharset(data, head.substr(start, end - start), text)) return text;
  }
  return Utf8ToUtf16(bytes);
}

UString JoinPageLines(const std::vector<UString>& lines) {
  UString out;
  for (const UString& line : lines) {
    out += line;
    out += u"\r\n";
  }
  return out;
}
