#include "platform/HtmlEncode.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

struct TEntityName {
  char16_t code;
  const char16_t* name;
};

// The HTML 4.01 character entity names (W3C, HTMLlat1/HTMLsymbol/HTMLspecial, public) for the
// characters above U+00FF that the encoder may name, sorted by code. "lang" and "rang" are left
// out: HTML 4 gives them U+2329/U+232A but the HTML5 parser reads them as U+27E8/U+27E9, so naming
// them would change the text on the way back.
constexpr TEntityName kEntityNames[] = {
    {0x02C6, u"circ"},   {0x02DC, u"tilde"}, {0x20AC, u"euro"},   {0x2111, u"image"},
    {0x2118, u"weierp"}, {0x211C, u"real"},  {0x2122, u"trade"},  {0x2135, u"alefsym"},
    {0x2190, u"larr"},   {0x2191, u"uarr"},  {0x2192, u"rarr"},   {0x2193, u"darr"},
    {0x2194, u"harr"},   {0x21B5, u"crarr"}, {0x21D0, u"lArr"},   {0x21D1, u"uArr"},
    {0x21D2, u"rArr"},   {0x21D3, u"dArr"},  {0x21D4, u"hArr"},   {0x2200, u"forall"},
    {0x2202, u"part"},   {0x2203, u"exist"}, {0x2205, u"empty"},  {0x2207, u"nabla"},
    {0x2208, u"isin"},   {0x2209, u"notin"}, {0x220B, u"ni"},     {0x220F, u"prod"},
    {0x2211, u"sum"},    {0x2212, u"minus"}, {0x2217, u"lowast"}, {0x221A, u"radic"},
    {0x221D, u"prop"},   {0x221E, u"infin"}, {0x2220, u"ang"},    {0x2227, u"and"},
    {0x2228, u"or"},     {0x2229, u"cap"},   {0x222A, u"cup"},    {0x222B, u"int"},
    {0x2234, u"there4"}, {0x223C, u"sim"},   {0x2245, u"cong"},   {0x2248, u"asymp"},
    {0x2260, u"ne"},     {0x2261, u"equiv"}, {0x2264, u"le"},     {0x2265, u"ge"},
    {0x2282, u"sub"},    {0x2283, u"sup"},   {0x2284, u"nsub"},   {0x2286, u"sube"},
    {0x2287, u"supe"},   {0x2295, u"oplus"}, {0x2297, u"otimes"}, {0x22A5, u"perp"},
    {0x22C5, u"sdot"},   {0x2308, u"lceil"}, {0x2309, u"rceil"},  {0x230A, u"lfloor"},
    {0x230B, u"rfloor"}, {0x25CA, u"loz"},   {0x2660, u"spades"}, {0x2663, u"clubs"},
    {0x2665, u"hearts"}, {0x2666, u"diams"},
};

const char16_t* EntityName(char16_t c) {
  const auto* end = std::end(kEntityNames);
  const auto* it = std::lower_bound(std::begin(kEntityNames), end, c,
                                    [](const TEntityName& e, char16_t v) { return e.code < v; });
  return (it != end && it->code == c) ? it->name : nullptr;
}

bool InUnnamedRange(char16_t c) {
  return (c >= 0x0100 && c <= 0x024F) || (c >= 0x0370 && c <= 0x04FF) ||
         (c >= 0x0530 && c <= 0x074F) || (c >= 0x2000 && c <= 0x209F);
}

// Where the encoders write: the markup itself, or only its length (TLengthOnly), so that a
// length asked for is always that of the markup the same rules write.
struct TLengthOnly {
  size_t Length = 0;
  void push_back(char16_t) { ++Length; }
  void append(UStringView text) { Length += text.size(); }
};

template <class TOut>
void AppendAsciiLiteral(TOut& out, const char* text) {
  while (*text) out.push_back(static_cast<char16_t>(*text++));
}

template <class TOut>
void AppendDecimalRef(TOut& out, unsigned value) {
  AppendAsciiLiteral(out, "&#");
  if (value >= 10) out.push_back(static_cast<char16_t>(u'0' + value / 10));
  out.push_back(static_cast<char16_t>(u'0' + value % 10));
  out.push_back(u';');
}

template <class TOut>
void AppendHexRef6(TOut& out, char32_t cp) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  AppendAsciiLiteral(out, "&#x");
  for (int shift = 20; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
  out.push_back(u';');
}

// Text characters the encoder below writes as they are, taken a run at a time: most text is
// nothing else. Looked up in a table made from the rule.
constexpr bool PlainTextRule(char16_t c) {
  return c > 0x0008 && c < 0x0100 && c != u'&' && c != u'<' && c != u'>' && c != 0x00A0;
}

template <bool (*Rule)(char16_t)>
struct TLatin1Table {
  bool Plain[256] = {};
  constexpr TLatin1Table() {
    for (unsigned c = 0; c < 256; ++c) Plain[c] = Rule(static_cast<char16_t>(c));
  }
};

constexpr TLatin1Table<PlainTextRule> kPlainText;

bool PlainInText(char16_t c) { return c < 0x0100 && kPlainText.Plain[c]; }

template <class TOut>
void EncodeHTMLText(TOut& out, UStringView text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (PlainInText(text[i])) {
      size_t end = i + 1;
      while (end < n && PlainInText(text[end])) ++end;
      out.append(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    const char16_t c = text[i];
    switch (c) {
      case u'&': AppendAsciiLiteral(out, "&amp;"); continue;
      case u'<': AppendAsciiLiteral(out, "&lt;"); continue;
      case u'>': AppendAsciiLiteral(out, "&gt;"); continue;
      case 0x00A0: AppendAsciiLiteral(out, "&nbsp;"); continue;
      default: break;
    }
    if (c == 0x0000) {
      continue;  // see the header: no reference reads back as U+0000
    } else if (c <= 0x0008) {
      AppendDecimalRef(out, c);
    } else if (c < 0x0100) {
      out.push_back(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // A noncharacter stays as it is: the parser reads it, as it reads every noncharacter in text
      // and attributes, as U+FFFD, but a reference to it as itself.
      if (HtIsNoncharacter(cp)) out.append(text.substr(i, 2));
      else AppendHexRef6(out, cp);
      ++i;
    } else if (const char16_t* name = InUnnamedRange(c) ? nullptr : EntityName(c)) {
      out.push_back(u'&');
      out.append(UStringView(name));
      out.push_back(u';');
    } else {
      out.push_back(c);
    }
  }
}

// Attribute characters the encoder below writes as they are, taken a run at a time.
constexpr bool PlainAttrRule(char16_t c) {
  return c > 0x0008 && c != u'&' && c != u'<' && c != u'>' && c != u'"';
}

constexpr TLatin1Table<PlainAttrRule> kPlainAttr;

bool PlainInAttr(char16_t c) { return c >= 0x0100 || kPlainAttr.Plain[c]; }

template <class TOut>
void EncodeAttrValue(TOut& out, UStringView text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (PlainInAttr(text[i])) {
      size_t end = i + 1;
      while (end < n && PlainInAttr(text[end])) ++end;
      out.append(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    const char16_t c = text[i];
    switch (c) {
      case u'&': AppendAsciiLiteral(out, "&amp;"); break;
      case u'<': AppendAsciiLiteral(out, "&lt;"); break;
      case u'>': AppendAsciiLiteral(out, "&gt;"); break;
      case u'"': AppendAsciiLiteral(out, "&quot;"); break;
      default:
        if (c == 0x0000) break;
        if (c <= 0x0008) AppendDecimalRef(out, c);
        else out.push_back(c);
    }
  }
}

// Each encoder writes into a string, counts, or makes a new string.
constexpr auto kHTMLText = [](auto& out, UStringView text) { EncodeHTMLText(out, text); };
constexpr auto kAttrValue = [](auto& out, UStringView text) { EncodeAttrValue(out, text); };

template <class TEncode>
size_t EncodedLength(UStringView text, TEncode encode) {
  TLengthOnly length;
  encode(length, text);
  return length.Length;
}

template <class TEncode>
UString Encoded(UStringView text, TEncode encode) {
  UString out;
  out.reserve(text.size());
  encode(out, text);
  return out;
}

}  // namespace

void HtHTMLEncodeTo(UString& out, UStringView text) { kHTMLText(out, text); }
size_t HtHTMLEncodedLength(UStringView text) { return EncodedLength(text, kHTMLText); }
UString HtHTMLEncode(UStringView text) { return Encoded(text, kHTMLText); }

void HtAttrEncodeTo(UString& out, UStringView text) { kAttrValue(out, text); }
size_t HtAttrEncodedLength(UStringView text) { return EncodedLength(text, kAttrValue); }
UString HtAttrEncode(UStringView text) { return Encoded(text, kAttrValue); }

namespace {

// Every name the encoders write, with its character, sorted by name.
using TNamedChar = std::pair<std::u16string_view, char16_t>;
constexpr auto kCharsByName = [] {
  std::array<TNamedChar, std::size(kEntityNames) + 5> names = {
      {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"nbsp", 0x00A0}}};
  for (size_t i = 0; i < std::size(kEntityNames); ++i)
    names[i + 5] = {kEntityNames[i].name, kEntityNames[i].code};
  std::sort(names.begin(), names.end());
  return names;
}();

}  // namespace

bool HtIsNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

char16_t HtEncodedEntityChar(UStringView name) {
  const auto* it = std::lower_bound(kCharsByName.begin(), kCharsByName.end(), name,
                                    [](const TNamedChar& e, UStringView v) { return e.first < v; });
  return it != kCharsByName.end() && it->first == name ? it->second : 0;
}

namespace {

// What the parser reads in place of a character other than a surrogate: U+FFFD for controls
// other than TAB, LF, FF and CR (U+0001..U+0008 come from the encoders as references, which
// read as themselves) and for noncharacters.
bool ReadsAsReplacement(char16_t c) {
  if (c < 0x20) return c > 0x08 && c != u'\t' && c != u'\n' && c != u'\f' && c != u'\r';
  return (c >= 0x7F && c <= 0x9F) || HtIsNoncharacter(c);
}

bool ReadsAsWritten(UStringView text) {
  for (const char16_t c : text)
    if (c == 0 || c == u'\r' || (c >= 0xD800 && c <= 0xDFFF) || ReadsAsReplacement(c)) return false;
  return true;
}

}  // namespace

UString HtEncodedTextAsRead(UStringView text) {
  if (ReadsAsWritten(text)) return UString(text);
  UString out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == 0) continue;
    if (c == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') ++i;
      out.push_back(u'\n');
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      if (HtIsNoncharacter(0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00))) {
        out.push_back(u'\uFFFD');
      } else {
        out.push_back(c);
        out.push_back(text[i + 1]);
      }
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || ReadsAsReplacement(c)) {
      out.push_back(u'\uFFFD');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void HtAppendReferenceAsRead(UString& out, char32_t code) {
  static constexpr char16_t kWindows1252[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) out += u'\uFFFD';
  else if (code >= 0x80 && code <= 0x9F) out += kWindows1252[code - 0x80];
  else AppendCodePoint(out, code);
}
