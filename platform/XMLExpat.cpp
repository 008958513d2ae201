#include "platform/XMLExpat.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <gumbo.h>

#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/WorkMeter.h"
#include "platform/XMLNode.h"

namespace {

// Expat takes an int length; large inputs are fed in pieces. Expat keeps the token it has not seen
// the end of at the front of its buffer, growing the buffer for it, and scans it again, with
// every piece: once a piece ends inside a token that began before it (a comment of many MB), the
// rest of the input is fed at once, so that the token is copied and scanned once more, not once
// per piece.
constexpr size_t kChunk = 1 << 20;
constexpr size_t kLargestChunk = size_t{1} << 30;

bool IsXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllSpace(std::string_view text) {
  for (char c : text)
    if (!IsXMLSpace(c)) return false;
  return true;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  UString text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    text.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
  }
  return Utf16ToUtf8(text);
}

// The encoding pseudo-attribute of a leading XML declaration, or "" when there is none.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  const size_t end = bytes.find("?>");
  const std::string_view decl = bytes.substr(0, end == std::string_view::npos ? 256 : end);
  const size_t key = decl.find("encoding");
  if (key == std::string_view::npos) return {};
  size_t i = key + 8;
  while (i < decl.size() && IsXMLSpace(decl[i])) ++i;
  if (i >= decl.size() || decl[i] != '=') return {};
  ++i;
  while (i < decl.size() && IsXMLSpace(decl[i])) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const char quote = decl[i++];
  const size_t close = decl.find(quote, i);
  if (close == std::string_view::npos) return {};
  return std::string(decl.substr(i, close - i));
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string LegacyToUtf8(std::string_view bytes, const std::string& encoding) {
  UString text;
  const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!TryDecodeCharset(raw, encoding, text)) throw EHtXML("Unsupported XML encoding: " + encoding);
  return Utf16ToUtf8(text);
}

// HTML's named character references, as gumbo decodes them. Undefined names give "": gumbo
// also reads a name that merely begins with a legacy one ("&notit;" as "\u00ACit;"), which
// leaves the ";" of the source behind.
std::string DecodeHtmlEntity(std::string_view name) {
  if (name.empty() || name.size() > 32) return {};
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
  const std::string source = "&" + std::string(name) + ";";
  GumboOutput* output =
      gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size());
  std::string result;
  const GumboNode* root = output->root;
  if (root->type == GUMBO_NODE_ELEMENT) {
    const GumboVector& top = root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
      const auto* body = static_cast<const GumboNode*>(top.data[i]);
      if (body->type != GUMBO_NODE_ELEMENT || body->v.element.tag != GUMBO_TAG_BODY) continue;
      const GumboVector& kids = body->v.element.children;
      if (kids.length == 1) {
        const auto* text = static_cast<const GumboNode*>(kids.data[0]);
        if (text->type == GUMBO_NODE_TEXT) result = text->v.text.text;
      }
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  if (result == source || (result.size() > 1 && result.back() == ';')) return {};
  return result;
}

// The character a reference ("#233", "#xE9", "amp") stands for when XML itself defines it; false
// for other names. Expat has checked numeric references before the element is reported.
bool XMLReference(std::string_view ref, UString& out) {
  if (!ref.empty() && ref[0] == '#') {
    const bool hex = ref.size() > 1 && ref[1] == 'x';
    uint32_t c = 0;
    const char* first = ref.data() + (hex ? 2 : 1);
    std::from_chars(first, ref.data() + ref.size(), c, hex ? 16 : 10);
    AppendCodePoint(out, static_cast<char32_t>(c));
    return true;
  }
  static constexpr std::pair<std::string_view, char16_t> kPredefined[] = {
      {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}};
  for (const auto& [name, c] : kPredefined)
    if (ref == name) {
      out.push_back(c);
      return true;
    }
  return false;
}

}  // namespace

int64_t CountXMLTagOpenings(std::span<const uint8_t> bytes) {
  constexpr size_t kBlock = 64;
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();
  int64_t total = 0;
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    uint8_t block = 0;
    for (size_t k = 0; k < kBlock; ++k) block = static_cast<uint8_t>(block + (p[i + k] == '<'));
    total += block;
  }
  for (; i < n; ++i) total += p[i] == '<';
  return total;
}

std::string_view XMLBytesToUtf8(std::string_view bytes, std::string& storage) {
  auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : -1; };
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return bytes.substr(3);
  // FF FE 00 00 is the UTF-32 LE mark, not UTF-16 LE followed by U+0000: both UTF-32 forms are
  // decoded as such before the UTF-16 marks are looked at.
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  const TByteOrderMark mark = DetectByteOrderMark({raw, bytes.size()});
  if (mark.CodePage == 12000 || mark.CodePage == 12001) {
    storage =
        Utf16ToUtf8(DecodeCodePage({raw + mark.Length, bytes.size() - mark.Length}, mark.CodePage));
    return storage;
  }
  if (at(0) == 0xFF && at(1) == 0xFE) {
    storage = Utf16BytesToUtf8(bytes.substr(2), false);
    return storage;
  }
  if (at(0) == 0xFE && at(1) == 0xFF) {
    storage = Utf16BytesToUtf8(bytes.substr(2), true);
    return storage;
  }
  if (at(0) == '<' && at(1) == 0 && at(2) == '?' && at(3) == 0) {
    storage = Utf16BytesToUtf8(bytes, false);
    return storage;
  }
  if (at(0) == 0 && at(1) == '<' && at(2) == 0 && at(3) == '?') {
    storage = Utf16BytesToUtf8(bytes, true);
    return storage;
  }
  const std::string encoding = DeclaredEncoding(bytes);
  // A UTF-16 declaration on bytes that are not UTF-16 (no mark, ASCII first characters) is wrong;
  // the bytes are read as UTF-8, which is what such files hold.
  for (const char* utf8Like :
       {"", "UTF-8", "UTF8", "US-ASCII", "ASCII", "UTF-16", "UTF-16LE", "UTF-16BE", "UCS-2"})
    if (SameAscii(encoding, utf8Like)) return bytes;
  storage = LegacyToUtf8(bytes, encoding);
  return storage;
}

TXMLExpatSession::TXMLExpatSession() {
  // The explicit encoding overrides the declaration: the input has been converted to UTF-8.
  FParser = XML_ParserCreate("UTF-8");
  if (!FParser) throw std::bad_alloc();
  XML_SetUserData(FParser, this);
  XML_SetElementHandler(FParser, StartHandler, EndHandler);
  XML_SetCharacterDataHandler(FParser, CharHandler);
  XML_SetEntityDeclHandler(FParser, EntityDeclHandler);
  XML_SetAttlistDeclHandler(FParser, AttlistDeclHandler);
  XML_SetStartDoctypeDeclHandler(FParser, StartDoctypeHandler);
  XML_SetParamEntityParsing(FParser, XML_PARAM_ENTITY_PARSING_NEVER);
  // An assumed external DTD (never read: there is no external entity handler) makes expat report
  // entities XML does not define as "skipped" instead of failing, with or without a DOCTYPE; the
  // handler decides. In attribute values expat drops them without a word; DecodeAttributeEntities
  // reads those from the markup.
  XML_UseForeignDTD(FParser, XML_TRUE);
  XML_SetSkippedEntityHandler(FParser, SkippedEntityHandler);
}

TXMLExpatSession::~TXMLExpatSession() { XML_ParserFree(FParser); }

bool TXMLExpatSession::Run(std::string_view utf8) {
  size_t offset = 0;
  size_t chunk = kChunk;
  XML_Size lastLine = 0, lastColumn = 0;
  do {
    CheckWork();
    const size_t n = std::min(chunk, utf8.size() - offset);
    const bool last = offset + n == utf8.size();
    const XML_Status status =
        XML_Parse(FParser, utf8.data() + offset, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    offset += n;
    if (FException) std::rethrow_exception(FException);
    if (!FError.empty()) throw EHtXML(FError);
    if (FStoppedEarly) return false;
    if (status != XML_STATUS_OK)
      throw EHtXML(std::string("XML error: ") + XML_ErrorString(XML_GetErrorCode(FParser)) +
                   Position());
    // Where the parser stands: the start of what it holds unfinished. Where a piece did not move
    // it, a token runs on past the piece.
    const XML_Size line = XML_GetCurrentLineNumber(FParser);
    const XML_Size column = XML_GetCurrentColumnNumber(FParser);
    if (line == lastLine && column == lastColumn) chunk = kLargestChunk;
    lastLine = line;
    lastColumn = column;
  } while (offset < utf8.size());
  return true;
}

void TXMLExpatSession::Stop() {
  if (FHalted) return;
  FHalted = true;
  FStoppedEarly = true;
  XML_StopParser(FParser, XML_FALSE);
}

void TXMLExpatSession::Fail(const std::string& message) {
  if (FHalted) return;
  FHalted = true;
  FError = message + Position();
  XML_StopParser(FParser, XML_FALSE);
}

void TXMLExpatSession::Capture() {
  FException = std::current_exception();
  FHalted = true;
  XML_StopParser(FParser, XML_FALSE);
}

std::string TXMLExpatSession::Position() const {
  return " at line " + std::to_string(XML_GetCurrentLineNumber(FParser)) + ", column " +
         std::to_string(XML_GetCurrentColumnNumber(FParser) + 1);
}

const UString& TXMLExpatSession::Name(const char* utf8) {
  const std::string_view name(utf8);
  const uint64_t hash = TNameHash::Of(name);
  TNameSlot& slot = FNameCache[hash % FNameCache.size()];
  if (slot.Key && slot.Hash == hash && *slot.Key == name) return *slot.Value;
  auto it = FNames.find(name);
  if (it == FNames.end()) it = FNames.emplace(name, Utf8ToUtf16(name)).first;
  slot = {hash, &it->first, &it->second};
  return it->second;
}

void TXMLExpatSession::FlushText(bool atEnd) {
  if (FPending.empty()) return;
  const bool keep = !AllSpace(FPending) || FFrames.empty() || FFrames.back().Preserve ||
                    (atEnd && !FFrames.back().HasChild);
  if (keep && !FFrames.empty()) OnText(Utf8ToUtf16(FPending));
  FPending.clear();
}

void TXMLExpatSession::Start(const XML_Char* name, const XML_Char** atts) {
  FlushText(false);
  CheckWork();
  if (FFrames.size() >= static_cast<size_t>(THtXMLNode::kMaxParseDepth)) {
    Fail("XML elements nested deeper than " + std::to_string(THtXMLNode::kMaxParseDepth) +
         " levels");
    return;
  }
  bool preserve = !FFrames.empty() && FFrames.back().Preserve;
  FAttributes.clear();
  for (size_t i = 0; atts[i] && atts[i + 1]; i += 2) {
    if (std::strcmp(atts[i], "xml:space") == 0) {
      if (std::strcmp(atts[i + 1], "preserve") == 0) preserve = true;
      else if (std::strcmp(atts[i + 1], "default") == 0) preserve = false;
    }
    FAttributes.push_back({&Name(atts[i]), Utf8ToUtf16(atts[i + 1])});
  }
  DecodeAttributeEntities();
  if (FHalted) return;
  if (!FFrames.empty()) FFrames.back().HasChild = true;
  const UString& element = Name(name);
  FFrames.push_back({&element, false, preserve});
  OnStartElement(element, FAttributes);
}

void TXMLExpatSession::End(const XML_Char* name) {
  FlushText(true);
  // Expat reports end tags only for the element it opened last, so the frame holds its name.
  if (FFrames.empty()) {
    OnEndElement(Name(name));
    return;
  }
  const UString& element = *FFrames.back().Name;
  FFrames.pop_back();
  OnEndElement(element);
}

void XMLCALL TXMLExpatSession::StartHandler(void* self, const XML_Char* name,
                                            const XML_Char** atts) {
  auto* s = static_cast<TXMLExpatSession*>(self);
  if (s->FHalted) return;
  try {
    s->Start(name, atts);
  } catch (...) {
    s->Capture();
  }
}

void XMLCALL TXMLExpatSession::EndHandler(void* self, const XML_Char* name) {
  auto* s = static_cast<TXMLExpatSession*>(self);
  if (s->FHalted) return;
  try {
    s->End(name);
  } catch (...) {
    s->Capture();
  }
}

void XMLCALL TXMLExpatSession::CharHandler(void* self, const XML_Char* text, int len) {
  auto* s = static_cast<TXMLExpatSession*>(self);
  if (s->FHalted || len <= 0) return;
  try {
    s->FPending.append(text, static_cast<size_t>(len));
  } catch (...) {
    s->Capture();
  }
}

void XMLCALL TXMLExpatSession::EntityDeclHandler(void* self, const XML_Char*, int, const XML_Char*,
                                                 int, const XML_Char*, const XML_Char*,
                                                 const XML_Char*, const XML_Char*) {
  // Entity declarations are how expansion bombs and external entities get in; no document the
  // readers take needs them.
  static_cast<TXMLExpatSession*>(self)->Fail("XML entity declarations are not allowed");
}

void XMLCALL TXMLExpatSession::AttlistDeclHandler(void* self, const XML_Char*, const XML_Char*,
                                                  const XML_Char*, const XML_Char*, int) {
  // A declared default is copied into every element that leaves the attribute out: a few KB of
  // declaration and empty elements become gigabytes. No document the readers take declares any.
  static_cast<TXMLExpatSession*>(self)->Fail("XML attribute-list declarations are not allowed");
}

void XMLCALL TXMLExpatSession::StartDoctypeHandler(void* self, const XML_Char* doctypeName,
                                                   const XML_Char*, const XML_Char* publicId, int) {
  auto* s = static_cast<TXMLExpatSession*>(self);
  s->FXhtml = (doctypeName && SameAscii(doctypeName, "html")) ||
              (publicId && std::strstr(publicId, "XHTML") != nullptr);
}

void XMLCALL TXMLExpatSession::SkippedEntityHandler(void* self, const XML_Char* entityName,
                                                    int isParameter) {
  auto* s = static_cast<TXMLExpatSession*>(self);
  if (s->FHalted || isParameter) return;
  try {
    if (const std::string* text = s->NamedEntity(entityName)) s->FPending += *text;
  } catch (...) {
    s->Capture();
  }
}

const std::string* TXMLExpatSession::NamedEntity(const std::string& name) {
  if (FXhtml) {
    auto it = FEntities.find(name);
    if (it == FEntities.end()) it = FEntities.emplace(name, DecodeHtmlEntity(name)).first;
    if (!it->second.empty()) return &it->second;
  }
  Fail("XML error: undefined entity");
  return nullptr;
}

void TXMLExpatSession::DecodeAttributeEntities() {
  int offset = 0, size = 0;
  const char* buffer = XML_GetInputContext(FParser, &offset, &size);
  const int count = XML_GetCurrentByteCount(FParser);
  if (!buffer || count <= 0 || offset < 0 || count > size - offset) return;
  // The start tag as written; expat has checked it, so the attributes follow the name as
  // name = "value" pairs in the order expat reported them.
  const std::string_view tag(buffer + offset, static_cast<size_t>(count));
  if (tag.find('&') == std::string_view::npos) return;
  size_t i = 1;
  while (i < tag.size() && !IsXMLSpace(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  for (TAttribute& attribute : FAttributes) {
    const size_t equals = tag.find('=', i);
    if (equals == std::string_view::npos) return;
    size_t open = equals + 1;
    while (open < tag.size() && IsXMLSpace(tag[open])) ++open;
    if (open >= tag.size()) return;
    const size_t close = tag.find(tag[open], open + 1);
    if (close == std::string_view::npos) return;
    const std::string_view raw = tag.substr(open + 1, close - open - 1);
    i = close + 1;
    if (raw.find('&') == std::string_view::npos) continue;
    // Normalised as XML normalises a CDATA attribute: each white-space character (a CR LF pair
    // counting as one) becomes a blank, references keep what they stand for.
    UString value;
    bool named = false;
    size_t run = 0;
    auto flush = [&](size_t end) {
      if (end > run) value += Utf8ToUtf16(raw.substr(run, end - run));
    };
    for (size_t k = 0; k < raw.size(); ++k) {
      const char c = raw[k];
      if (c == '&') {
        flush(k);
        const size_t semicolon = raw.find(';', k);
        if (semicolon == std::string_view::npos) return;
        const std::string_view ref = raw.substr(k + 1, semicolon - k - 1);
        if (!XMLReference(ref, value)) {
          const std::string* text = NamedEntity(std::string(ref));
          if (!text) return;
          value += Utf8ToUtf16(*text);
          named = true;
        }
        k = semicolon;
        run = k + 1;
      } else if (IsXMLSpace(c)) {
        flush(k);
        value.push_back(u' ');
        if (c == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
        run = k + 1;
      }
    }
    flush(raw.size());
    if (named) attribute.Value = std::move(value);
  }
}
